// Text set in a TrueType font: the font reader, which keeps every font and glyph outline read in a frame
// in one cache, and the text shape, a union of one extruded glyph object per character.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/objects.h"
#include "foundation/qvx_mem.h"

template <class T> using Counted_Vector = std::vector<T, Counting_Allocator<T>>;

// One closed contour in em units: entries 0 to count, entry count repeating entry 0. Flag bit 0x01 marks a
// point on the curve; a point off it is the control point of a quadratic segment.
struct ContourStruct
{
    uint16_t count = 0;
    Counted_Vector<unsigned char> flags;
    Counted_Vector<double> x;
    Counted_Vector<double> y;
};

// A glyph's outline, shared by every text object of the frame that shows it; freed only with its font.
struct GlyphStruct
{
    int numContours = 0;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // font units
    uint16_t glyph_index = 0;
    Counted_Vector<ContourStruct> contours;
    uint16_t unitsPerEm = 0;
    GlyphStruct* next = nullptr;
    uint16_t c = 0;              // the character code it was first read for
    uint16_t metrics_index = 0;  // the glyph whose horizontal metrics it uses
};

struct FontFileInfoStruct;

// One character: the glyph's outline in the x-y plane, extruded from z = 0 to z = Depth. Trans holds the
// character's place in its text and every later transform.
struct TrueTypeFont_Struct : Object_Struct
{
    GlyphStruct* Glyph = nullptr;  // owned by the font cache
    double Depth = 1.0;

    static constexpr const char* What = "ttf";  // the allocation
};

extern const Methods_Struct TTF_Methods;

// ---- The font reader ----

// The font of that name with its tables read; read from the file the first time a frame names it. Every
// failure is fatal.
FontFileInfoStruct* ProcessFontFile(const char* name);
// The glyph of a character code, read on first use; glyph_index receives its index in the font (0 when
// the font has no glyph for the code, which then shows glyph 0).
GlyphStruct* ProcessCharacter(FontFileInfoStruct* font, unsigned code, unsigned* glyph_index);
// Empties the cache: every font, its tables and its glyphs. The end of each frame calls it.
void FreeFontInfo();

// ---- The text shape ----

// One glyph object per character of text (UCS-2, ended by 0) as children of the union, placed with the
// font's advances and kerning plus offset after every character.
void ProcessNewTTF(Object_Struct* csg_union, const char* font_name, const unsigned short* text, double depth,
                   const Vector& offset);
TrueTypeFont_Struct* Create_TTF();
void Compute_TTF_BBox(TrueTypeFont_Struct* ttf);

// Pushes every hit of the local ray P + t D (t as along the world ray) with the extruded glyph.
bool GlyphIntersect(Object_Struct* object, const Vector& P, const Vector& D, const GlyphStruct* glyph, double depth,
                    const Ray_Struct& ray, istack_struct& hits);
// Even-odd: inside when the half-line toward +x crosses the outline an odd number of times.
bool Inside_Glyph(double x, double y, const GlyphStruct* glyph);
// The roots of a u^2 + b u + c (coefficients a, b, c) within [low, high], 0 to 2 of them.
int solve_quad(const double* coefficients, double* roots, double low, double high);
