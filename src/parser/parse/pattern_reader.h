// What the two halves of the pattern reader share: the record being read and its kind, and the small
// helpers that both the pattern keywords (patterns.cpp) and the modifiers (pattern_modifiers.cpp) use.
#pragma once

#include "foundation/userio.h"
#include "parser/express.h"
#include "parser/tokenize.h"
#include "texture/pattern.h"
#include "texture/pigment.h"
#include "texture/texture.h"

namespace pattern_reader {

struct Pattern_Reader
{
    Pattern_Struct* pattern;
    int kind;            // the blend map type of the record
    bool function_form;  // a pattern function: no maps, colours, images or bump amount
};

inline bool Is_Pigment_Like(int kind)
{
    return kind == BLEND_MAP_PIGMENT || kind == BLEND_MAP_DENSITY;
}

inline Pigment_Struct& As_Pigment(Pattern_Struct* pattern)
{
    return *static_cast<Pigment_Struct*>(pattern);
}

inline Tnormal_Struct& As_Tnormal(Pattern_Struct* pattern)
{
    return *static_cast<Tnormal_Struct*>(pattern);
}

// Patterns whose entries are fixed by the pattern itself: no map may replace them.
inline bool Has_Fixed_Entries(unsigned type)
{
    switch (type) {
    case PATTERN_CHECKER:
    case PATTERN_BRICK:
    case PATTERN_HEXAGON:
    case PATTERN_PLAIN:
    case PATTERN_OBJECT:
    case PATTERN_BITMAP:
        return true;
    default:
        return false;
    }
}

// What the record's old type owned goes before a new type is set, so nothing is kept that no type frees.
inline void Set_Type(Pattern_Struct* pattern, unsigned type)
{
    if (pattern->Type != type)
        Release_TPat_Values(pattern);
    pattern->Type = static_cast<unsigned short>(type);
}

inline void Replace_Map(Pattern_Struct* pattern, Blend_Map_Struct* map)
{
    Destroy_Blend_Map(pattern->Blend_Map);
    pattern->Blend_Map = map;
}

inline int Parse_Int()
{
    return Truncate_To_Int(Parse_Float());
}

// Keywords that only the full pattern reader knows; a pattern function ends at them.
inline bool Is_Record_Only_Keyword(int id)
{
    switch (id) {
    case AVERAGE_TOKEN:
    case BUMP_MAP_TOKEN:
    case FACETS_TOKEN:
    case IMAGE_MAP_TOKEN:
    case IMAGE_PATTERN_TOKEN:
    case SLOPE_TOKEN:
    case UV_MAPPING_TOKEN:
    case COLOR_TOKEN:
    case COLOUR_ID_TOKEN:
    case COLOR_MAP_TOKEN:
    case PIGMENT_MAP_TOKEN:
    case NORMAL_MAP_TOKEN:
    case SLOPE_MAP_TOKEN:
    case TEXTURE_MAP_TOKEN:
    case DENSITY_MAP_TOKEN:
    case QUICK_COLOR_TOKEN:
    case BUMP_SIZE_TOKEN:
    case ACCURACY_TOKEN:
        return true;
    default:
        return Token.Token_Category == COLOUR_KEY_TOKEN;
    }
}

// A modifier of the record (maps, turbulence, wave form, transformations, warps, fractal and noise
// settings); false, with the token pushed back, for anything else.
bool Parse_Pattern_Modifier(Pattern_Reader& reader);

}  // namespace pattern_reader
