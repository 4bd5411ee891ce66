// Glyph outlines from the glyf table: simple glyphs (contour end points, flags and delta-coded points) and
// composite glyphs (components placed by offsets and a 2x2 matrix), converted into closed contours in em
// units. Counts and nesting from the file are checked, so that a damaged font is reported, never trusted.
#include <algorithm>
#include <cmath>

#include "foundation/userio.h"
#include "shapes/truetype/internal.h"

namespace {

constexpr unsigned SPACE = 32;
constexpr size_t MAX_POINTS = 65535;    // a glyph's points are counted in 16 bits
constexpr size_t MAX_CONTOURS = 32767;  // and its contours in signed 16 bits
// Stops a composite glyph that contains itself, directly or through others. The top-level glyph
// has depth 0, and depth 32 is still accepted.
constexpr int MAX_COMPONENT_DEPTH = 32;
// The depth limit alone would not bound the work: glyphs that each name the next one several times
// multiply at every level.
constexpr size_t MAX_COMPONENTS = 65535;  // in one glyph, nested ones included
constexpr double BOX_LIMIT = 1e9;         // font units; far beyond any real outline

// Simple glyph flags.
constexpr uint8_t X_SHORT = 0x02;
constexpr uint8_t Y_SHORT = 0x04;
constexpr uint8_t REPEAT = 0x08;
constexpr uint8_t X_SAME_OR_POSITIVE = 0x10;
constexpr uint8_t Y_SAME_OR_POSITIVE = 0x20;

// Composite component flags.
constexpr uint16_t ARGS_ARE_WORDS = 0x0001;
constexpr uint16_t ARGS_ARE_XY_VALUES = 0x0002;
constexpr uint16_t HAVE_A_SCALE = 0x0008;
constexpr uint16_t MORE_COMPONENTS = 0x0020;
constexpr uint16_t HAVE_X_AND_Y_SCALE = 0x0040;
constexpr uint16_t HAVE_TWO_BY_TWO = 0x0080;
constexpr uint16_t USE_MY_METRICS = 0x0200;

// Scales are signed fixed-point numbers with 14 fraction bits: 0x4000 is 1.0, 0x2000 is 0.5 and
// 0xC000 is -1.0.
constexpr double F2DOT14 = 16384.0;

// The raw outline as read; temporary.
struct GlyphOutline
{
    // The box is in font units, while x and y are in em units. endPoints holds the index of each
    // contour's last point and never decreases.
    size_t numContours = 0;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    Counted_Vector<size_t> endPoints;
    Counted_Vector<unsigned char> flags;
    Counted_Vector<double> x, y;
    uint16_t metrics_index = 0;

    // flags stands for all three point arrays, so flags, x and y must always have the same length.
    size_t numPoints() const { return flags.size(); }
};

// What one top-level glyph has read so far of its components.
struct Component_Budget
{
    size_t components = 0;
};

void Grow_Box(GlyphOutline& outline, double x, double y, unsigned units_per_em)
{
    // Clamped before the cast, because converting a double outside the range of int is undefined.
    // With 2048 units per em, x = 0.25 gives 512; fractions are cut toward zero.
    const int fx = static_cast<int>(std::clamp(x * units_per_em, -BOX_LIMIT, BOX_LIMIT));
    const int fy = static_cast<int>(std::clamp(y * units_per_em, -BOX_LIMIT, BOX_LIMIT));
    outline.xMax = std::max(outline.xMax, fx);
    outline.xMin = std::min(outline.xMin, fx);
    outline.yMax = std::max(outline.yMax, fy);
    outline.yMin = std::min(outline.yMin, fy);
}

// One axis of delta-coded coordinates: a short delta's sign comes from same_or_positive, a long delta is
// read unless same_or_positive says the value repeats.
void Read_Coordinates(Font_Reader& in, GlyphOutline& outline, Counted_Vector<double>& values, uint8_t short_bit,
                      uint8_t same_or_positive, int& low, int& high, unsigned units_per_em)
{
    // s is the running coordinate in font units. From s = 100, a short delta of 20 gives 120 with
    // the same_or_positive bit set and 80 without it. A long delta with that bit set reads no
    // bytes and leaves s at 100.
    int16_t s = 0;
    for (size_t i = 0; i < outline.numPoints(); i++) {
        const uint8_t flag = outline.flags[i];
        if ((flag & short_bit) != 0) {
            const uint8_t b = in.Byte();
            s = static_cast<int16_t>((flag & same_or_positive) != 0 ? s + b : s - b);
        } else if ((flag & same_or_positive) == 0)
            s = static_cast<int16_t>(s + in.S16());
        // The box starts from the glyph header's values and is only widened, so a header box that
        // is too small still ends up covering every point.
        high = std::max<int>(high, s);
        low = std::min<int>(low, s);
        values[i] = static_cast<double>(s) / units_per_em;
    }
}

void Read_Simple_Glyph(const FontFileInfoStruct& font, Font_Reader& in, GlyphOutline& outline, size_t contours)
{
    outline.numContours = contours;
    outline.endPoints.resize(contours);
    size_t previous = 0;
    for (size_t i = 0; i < contours; i++) {
        const size_t end = in.U16();
        // An end point equal to the one before is accepted and makes an empty contour. The upper
        // limit keeps the point count within the 16 bits of ContourStruct::count.
        if ((i > 0 && end < previous) || end + 1 > MAX_POINTS)
            Invalid_Font_Data(font);
        outline.endPoints[i] = previous = end;
    }
    in.Skip(in.U16());  // instructions

    // Needs at least one contour, which the caller ensures. End points 3 and 7 mean 8 points, the
    // first 4 in contour 0.
    const size_t count = outline.endPoints[contours - 1] + 1;
    outline.flags.resize(count);
    outline.x.resize(count);
    outline.y.resize(count);
    for (size_t i = 0; i < count;) {
        const uint8_t flag = in.Byte();
        outline.flags[i++] = flag;
        // A repeat count that runs past the last point is cut off at count, so the flags array
        // cannot be overrun.
        if ((flag & REPEAT) != 0)
            for (unsigned repeats = in.Byte(); repeats > 0 && i < count; repeats--)
                outline.flags[i++] = flag;
    }
    // The file stores all x deltas before the first y delta, and the flags decide how many bytes
    // each takes. All flags must therefore be read first, then x, then y.
    Read_Coordinates(in, outline, outline.x, X_SHORT, X_SAME_OR_POSITIVE, outline.xMin, outline.xMax, font.unitsPerEm);
    Read_Coordinates(in, outline, outline.y, Y_SHORT, Y_SAME_OR_POSITIVE, outline.yMin, outline.yMax, font.unitsPerEm);
}

GlyphOutline* ExtractGlyphOutline(const FontFileInfoStruct& font, unsigned glyph_index, unsigned code, int depth,
                                  Component_Budget& budget);

void Append_Component(const FontFileInfoStruct& font, GlyphOutline& outline, const GlyphOutline& component,
                      const double (&m)[6])
{
    const size_t base = outline.numPoints();
    if (outline.numContours + component.numContours > MAX_CONTOURS || base + component.numPoints() > MAX_POINTS)
        Invalid_Font_Data(font);
    // The component's points go behind those already present, so its end points shift by their
    // number: with 10 points in the outline, an end point 3 becomes 13.
    for (const size_t end : component.endPoints)
        outline.endPoints.push_back(end + base);
    outline.numContours += component.numContours;
    // x' = a x + c y + e and y' = b x + d y + f, with the offsets e and f in em units like the
    // points.
    const auto [a, b, c, d, e, f] = m;
    for (size_t i = 0; i < component.numPoints(); i++) {
        const double x = a * component.x[i] + c * component.y[i] + e;
        const double y = b * component.x[i] + d * component.y[i] + f;
        outline.flags.push_back(component.flags[i]);
        outline.x.push_back(x);
        outline.y.push_back(y);
        Grow_Box(outline, x, y, font.unitsPerEm);
    }
}

void Read_Composite_Glyph(const FontFileInfoStruct& font, Font_Reader& in, GlyphOutline& outline, unsigned code,
                          int depth, Component_Budget& budget)
{
    // The starting value only lets the loop in once; after that the flags just read decide. A
    // continue goes to the same test, so a skipped component does not end the glyph early.
    for (uint16_t flags = MORE_COMPONENTS; (flags & MORE_COMPONENTS) != 0;) {
        if (++budget.components > MAX_COMPONENTS)
            Invalid_Font_Data(font);
        flags = in.U16();
        const uint16_t index = in.U16();
        // ExtractGlyphOutline reads loca_table at index and index + 1, so the index must be
        // checked before the call.
        if (index >= font.numGlyphs)
            Invalid_Font_Data(font);

        int argument1 = 0, argument2 = 0;
        if ((flags & ARGS_ARE_WORDS) != 0) {
            argument1 = in.S16();
            argument2 = in.S16();
        } else {
            const uint16_t both = in.U16();
            // Going through int8_t restores the sign of each packed argument: the byte 0xF6
            // becomes -10.
            argument1 = static_cast<int8_t>(both >> 8);
            argument2 = static_cast<int8_t>(both & 0xFF);
        }

        double m[6] = {1, 0, 0, 1, 0, 0};  // a, b, c, d, e, f
        if ((flags & HAVE_A_SCALE) != 0)
            m[0] = m[3] = in.S16() / F2DOT14;
        else if ((flags & HAVE_X_AND_Y_SCALE) != 0) {
            m[0] = in.S16() / F2DOT14;
            m[3] = in.S16() / F2DOT14;
        } else if ((flags & HAVE_TWO_BY_TWO) != 0)
            for (int i = 0; i < 4; i++)
                m[i] = in.S16() / F2DOT14;

        // Without this flag the arguments are point numbers to align, not offsets, and the
        // component is left out. The test waits until the scale values are consumed, so that the
        // reader stands at the next component.
        if ((flags & ARGS_ARE_XY_VALUES) == 0) {
            Warning(0, "Cannot handle part of glyph %d (0x%X).", code, code);
            continue;
        }
        m[4] = static_cast<double>(argument1) / font.unitsPerEm;
        m[5] = static_cast<double>(argument2) / font.unitsPerEm;
        // If several components carry the flag, the last one supplies the metrics.
        if ((flags & USE_MY_METRICS) != 0)
            outline.metrics_index = index;

        // The nested call works with its own reader, so this one keeps its position. The returned
        // outline belongs to the caller and is deleted below.
        GlyphOutline* component = ExtractGlyphOutline(font, index, code, depth + 1, budget);
        if (component->numContours > 0)
            Append_Component(font, outline, *component, m);
        Delete_Counted(component);
    }
}

GlyphOutline* ExtractGlyphOutline(const FontFileInfoStruct& font, unsigned glyph_index, unsigned code, int depth,
                                  Component_Budget& budget)
{
    if (depth > MAX_COMPONENT_DEPTH)
        Invalid_Font_Data(font);
    auto* outline = New_Counted<GlyphOutline>("ttf");
    // The glyph uses its own metrics unless a component replaces them in Read_Composite_Glyph.
    outline->metrics_index = static_cast<uint16_t>(glyph_index);
    // The space, and any glyph whose data is empty, has no outline.
    if (code == SPACE || font.loca_table[glyph_index] == font.loca_table[glyph_index + 1])
        return outline;

    Font_Reader in(font, size_t{font.glyf_table_offset} + font.loca_table[glyph_index]);
    const int16_t numberOfContours = in.S16();
    outline->xMin = in.S16();
    outline->yMin = in.S16();
    outline->xMax = in.S16();
    outline->yMax = in.S16();
    // A count of 0 leaves an outline with the header's box and no contours.
    if (numberOfContours > 0)
        Read_Simple_Glyph(font, in, *outline, static_cast<size_t>(numberOfContours));
    else if (numberOfContours < 0)
        Read_Composite_Glyph(font, in, *outline, code, depth, budget);
    return outline;
}

// Contour i takes the points after the end of contour i - 1 up to its own end, and its first point again.
GlyphStruct* ConvertOutlineToGlyph(const FontFileInfoStruct& font, const GlyphOutline& outline)
{
    auto* glyph = New_Counted<GlyphStruct>("ttf");
    glyph->numContours = static_cast<int>(outline.numContours);
    glyph->xMin = outline.xMin;
    glyph->yMin = outline.yMin;
    glyph->xMax = outline.xMax;
    glyph->yMax = outline.yMax;
    glyph->unitsPerEm = font.unitsPerEm;
    glyph->contours.resize(outline.numContours);
    size_t first = 0;
    for (size_t i = 0; i < outline.numContours; i++) {
        ContourStruct& contour = glyph->contours[i];
        // End points 3 and 7 give contour 0 the points 0 to 3 and contour 1 the points 4 to 7;
        // each has count 4 and stores 5 entries.
        const size_t end = outline.endPoints[i] + 1;
        const size_t count = end - first;
        contour.count = static_cast<uint16_t>(count);
        contour.flags.assign(outline.flags.begin() + first, outline.flags.begin() + end);
        contour.x.assign(outline.x.begin() + first, outline.x.begin() + end);
        contour.y.assign(outline.y.begin() + first, outline.y.begin() + end);
        // A contour without points (an end point repeated) gets one point that no segment uses.
        contour.flags.push_back(count > 0 ? contour.flags[0] : 0);
        contour.x.push_back(count > 0 ? contour.x[0] : 0.0);
        contour.y.push_back(count > 0 ? contour.y[0] : 0.0);
        first = end;
    }
    return glyph;
}

}  // namespace

GlyphStruct* ExtractGlyphInfo(FontFileInfoStruct* font, unsigned glyph_index, unsigned code)
{
    // Each top-level glyph starts with a fresh budget, which all its nested components share by
    // reference.
    Component_Budget budget;
    GlyphOutline* outline = ExtractGlyphOutline(*font, glyph_index, code, 0, budget);
    GlyphStruct* glyph = ConvertOutlineToGlyph(*font, *outline);
    // next stays null here; ProcessCharacter links the glyph into the font's list, which then owns
    // it.
    glyph->c = static_cast<uint16_t>(code);
    glyph->glyph_index = static_cast<uint16_t>(glyph_index);
    glyph->metrics_index = outline->metrics_index;
    Delete_Counted(outline);
    return glyph;
}

void Destroy_Glyphs(GlyphStruct* glyph)
{
    while (glyph != nullptr) {
        // The link is read before the glyph is deleted. A null list is accepted, as for a font
        // from which no character was read.
        GlyphStruct* next = glyph->next;
        Delete_Counted(glyph);
        glyph = next;
    }
}
