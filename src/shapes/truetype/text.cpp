// Setting a text: one glyph object per character, placed one after another with the font's advance
// widths and kerning pairs and the scene's offset per character, as the children of a union.
#include <algorithm>

#include "foundation/matrices.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "shapes/truetype/internal.h"

namespace {

// Kern subtable coverage bits.
constexpr uint16_t KERN_HORIZONTAL = 0x0001;
constexpr uint16_t KERN_MINIMUM = 0x0002;
constexpr uint16_t KERN_CROSS_STREAM = 0x0004;
constexpr uint16_t KERN_OVERRIDE = 0x0008;
constexpr int16_t KERN_RESET = static_cast<int16_t>(0x8000);  // a cross-stream value that resets ky

struct Kerning
{
    // Both values are in font units and start at zero, which means no adjustment; ProcessNewTTF
    // scales them to em units.
    int16_t x = 0, y = 0;
};

// The pairs of each subtable are sorted by their left glyph; the first pair of both glyphs applies.
Kerning Kern_Pair(const FontFileInfoStruct& font, unsigned previous, unsigned right)
{
    Kerning k;
    // The floors start at minus one em and are applied after the loop, so a minimum subtable works
    // wherever it stands among the others. With 1000 units per em, values of -700 and -600 add up
    // to -1300 and come back as -1000.
    int16_t min_x = static_cast<int16_t>(-font.unitsPerEm);
    int16_t min_y = min_x;
    for (const KernTableStruct& table : font.kern_tables) {
        if ((table.coverage & KERN_HORIZONTAL) == 0)
            continue;
        for (const KernPairStruct& pair : table.pairs) {
            if (pair.left > previous)
                break;
            if (pair.left != previous || pair.right != right)
                continue;
            const bool cross = (table.coverage & KERN_CROSS_STREAM) != 0;
            if ((table.coverage & KERN_MINIMUM) != 0)
                (cross ? min_y : min_x) = pair.value;
            else if (cross) {
                // The reset value is tested before the override and sum cases because it is a
                // marker here, not a distance.
                if (pair.value == KERN_RESET)
                    k.y = 0;
                else
                    k.y = (table.coverage & KERN_OVERRIDE) != 0 ? pair.value : static_cast<int16_t>(k.y + pair.value);
            } else
                k.x = (table.coverage & KERN_OVERRIDE) != 0 ? pair.value : static_cast<int16_t>(k.x + pair.value);
            // This leaves the current subtable only; a later one can still add to the sum, replace
            // it or set a floor.
            break;
        }
    }
    k.x = std::max(min_x, k.x);
    k.y = std::max(min_y, k.y);
    return k;
}

// The call goes through the method table, so the offset enters Trans and the bounding box is
// computed again from the outline and the depth. Glyph and Depth must be set before it.
void Translate_Glyph(TrueTypeFont_Struct* glyph, const Vector& offset)
{
    Transform_Struct trans;
    Compute_Translation_Transform(trans, offset);
    glyph->Methods->Translate(glyph, offset, trans);
}

}  // namespace

void ProcessNewTTF(Object_Struct* csg_union, const char* font_name, const unsigned short* text, double depth,
                   const Vector& offset)
{
    FontFileInfoStruct* font = ProcessFontFile(font_name);
    if (opts.Language_Version <= 349 && opts.String_Encoding == 0)
        Warning(0, "Text may not be displayed as expected.\nPlease refer to the user manual regarding changes\n"
                   "in Quvix 3.5 and later.");

    auto& children = static_cast<Compound_Object_Struct*>(csg_union)->Children;
    children = nullptr;
    double pen_x = 0.0, pen_y = 0.0;
    unsigned previous = 0;
    const double s = 1.0 / font->unitsPerEm;
    for (const unsigned short* code = text; *code != 0; code++) {
        TrueTypeFont_Struct* g = Create_TTF();
        g->Depth = depth;
        unsigned index = 0;
        g->Glyph = ProcessCharacter(font, *code, &index);
        const LongHorMetric& metrics = font->hmtx_table[g->Glyph->metrics_index];
        const double xMin = g->Glyph->xMin;

        // The first glyph's left edge is put at x = 0, so the pen advances by the width less the
        // left bearing: width 600 and bearing 50 at 1000 units per em leave it at 0.55.
        if (code == text) {
            Translate_Glyph(g, {-xMin * s, 0.0, 0.0});
            pen_x = (metrics.advanceWidth - metrics.lsb) * s;
        } else {
            const Kerning k = Kern_Pair(*font, previous, g->Glyph->metrics_index);
            // Subtracting xMin puts the outline's left edge at the pen plus bearing and kerning.
            Translate_Glyph(g, {pen_x + (metrics.lsb - xMin + k.x) * s, pen_y + k.y * s, 0.0});
            pen_x += (metrics.advanceWidth + k.x) * s;
        }
        pen_x += offset.x;
        pen_y += offset.y;

        csg_union->Type |= g->Type & (PATCH_TYPE_FLAG | TEXTURED_TYPE_FLAG);
        g->Type |= CSG_CHILD_TYPE_FLAG;
        // Each glyph goes to the head of the list, so the text "AB" is stored as B, then A.
        g->Sibling = children;
        children = g;
        previous = index;
    }
}
