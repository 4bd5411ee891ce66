// Pigment, normal and media density bodies, and the maps that pattern-driven records blend between:
// colour maps, maps of pigments, normals, textures, slopes and densities, and the short list form that
// checker, brick, hexagon and object patterns take.
#include <vector>

#include "foundation/colutils.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "texture/pigment.h"
#include "texture/texture.h"

namespace {

// Fills pigment, normal and density records and builds the Blend_Map_Struct objects they blend
// between. Record bodies take an optional identifier to start from and leave the rest to
// Parse_Pattern. Map parsers collect entries in a local Entry_List, where Parse_Map_Entry calls
// the record parsers again for nested bodies, and Make_Blend_Map turns the finished list into a
// map. Pigment and normal entries start from Default_Texture where there is one, so its contents
// affect what a short entry means.
constexpr size_t MAX_BLEND_MAP_ENTRIES = 256;
constexpr size_t MAX_COLOUR_MAP_ENTRIES = 255;

using Entry_List = std::vector<Blend_Map_Entry, Counting_Allocator<Blend_Map_Entry>>;

// The array is sized exactly to the list and the count is fixed here, so merging and filling up
// must be finished before the call.
Blend_Map_Struct* Make_Blend_Map(const Entry_List& entries, int type)
{
    Blend_Map_Struct* map = Create_Blend_Map();
    map->Number_Of_Entries = entries.size();
    map->Parsed_Flag = 1;
    map->Blend_Map_Type = static_cast<short>(type);
    map->Map_Entries = New_Counted_Array<Blend_Map_Entry>(entries.size(), "blend map entries");
    for (size_t i = 0; i < entries.size(); i++)
        map->Map_Entries[i] = entries[i];
    return map;
}

Blend_Map_Entry Entry_At(double value)
{
    // The braces clear the whole entry, so data that a caller does not set has a defined value.
    Blend_Map_Entry entry{};
    entry.Value = static_cast<float>(value);
    return entry;
}

// Falls back to a new pigment when there is no default texture or it has no pigment, so callers
// need no null check.
Pigment_Struct* Default_Pigment_Copy()
{
    Pigment_Struct* pigment = Copy_Pigment(Default_Texture != nullptr ? Default_Texture->Pigment : nullptr);
    return pigment != nullptr ? pigment : Create_Pigment();
}

// Unlike the pigment version this may return null; Parse_Tnormal copes with that by creating a
// normal.
Tnormal_Struct* Default_Tnormal_Copy()
{
    return Default_Texture != nullptr ? Copy_Tnormal(Default_Texture->Tnormal) : nullptr;
}

// The entry of a map of type T inside "[ value ... ]": no braces of its own.
void Parse_Map_Entry(Blend_Map_Entry& entry, int type)
{
    switch (type) {
    case BLEND_MAP_PIGMENT:
        entry.Entry_Data.Pigment = Default_Pigment_Copy();
        Parse_Pigment(&entry.Entry_Data.Pigment);
        break;
    case BLEND_MAP_NORMAL:
        entry.Entry_Data.Tnormal = Default_Tnormal_Copy();
        Parse_Tnormal(&entry.Entry_Data.Tnormal);
        break;
    case BLEND_MAP_TEXTURE:
        entry.Entry_Data.Texture = Parse_Texture();
        break;
    case BLEND_MAP_SLOPE: {
        // A slope entry is a pair, not a record: "[0.3 <0.5, 1.0>]" stores 0.5 as the first number
        // and 1.0 as the second.
        UV_Vect point;
        Parse_UV_Vect(point);
        entry.Entry_Data.Point_Slope[0] = point.u;
        entry.Entry_Data.Point_Slope[1] = point.v;
        break;
    }
    case BLEND_MAP_DENSITY:
        // Parse_Media_Density_Pattern links its result in front of the list it is given, so the
        // pointer must start as null to give a list of one.
        entry.Entry_Data.Pigment = nullptr;
        Parse_Media_Density_Pattern(&entry.Entry_Data.Pigment);
        break;
    default:
        Error("Type not implemented yet.");
    }
}

// The body of a pigment, normal, texture or density block: "{" body "}", its keyword current. A slope
// entry has no block form.
void Parse_Braced_Entry(Blend_Map_Entry& entry, int type)
{
    Parse_Begin();
    if (type == BLEND_MAP_SLOPE)
        Error("Type not implemented yet.");
    Parse_Map_Entry(entry, type);
    Parse_End();
}

// Accepts identifiers of several map kinds; Parse_Blend_Map then compares the kind of the map
// itself with the one it needs.
bool Is_Map_Identifier(int id)
{
    switch (id) {
    case COLOUR_MAP_ID_TOKEN:
    case PIGMENT_MAP_ID_TOKEN:
    case NORMAL_MAP_ID_TOKEN:
    case SLOPE_MAP_ID_TOKEN:
    case TEXTURE_MAP_ID_TOKEN:
        return true;
    default:
        return false;
    }
}

void Require_Token(int id)
{
    Get_Token();
    if (Token.Token_Id != id)
        Parse_Error(id);
}

// A match is consumed, anything else is pushed back, so a loop can use this as its condition and
// leave the ending token for the next step.
bool Next_Token_Is(int id)
{
    Get_Token();
    const bool found = Token.Token_Id == id;
    if (!found)
        Unget_Token();
    return found;
}

// Only looks at the current token; the caller must push it back before Parse_Colour.
bool Token_Begins_Colour()
{
    return Token.Token_Category == COLOUR_KEY_TOKEN || Token.Token_Id == COLOR_TOKEN ||
           Token.Token_Id == COLOUR_ID_TOKEN;
}

Colour Colour_Of(const EXPRESS value)
{
    return Colour(static_cast<float>(value[0]), static_cast<float>(value[1]), static_cast<float>(value[2]),
                  static_cast<float>(value[3]), static_cast<float>(value[4]));
}

// Entries equal in value and colour to the entry kept before them say nothing new.
void Merge_Repeated_Entries(Entry_List& entries)
{
    // kept is the index of the last entry retained, and survivors move down over the dropped ones.
    // Entries A, A, B skip index 1, copy B to index 1 and shrink to two. Equal values with
    // different colours both stay, which preserves a sharp step. The list must not be empty, as
    // the final resize would then add an entry; the caller checks that.
    size_t kept = 0;
    for (size_t i = 1; i < entries.size(); i++) {
        const Blend_Map_Entry& last = entries[kept];
        if (entries[i].Value == last.Value && entries[i].Entry_Data.Colour_Value == last.Entry_Data.Colour_Value)
            continue;
        entries[++kept] = entries[i];
    }
    entries.resize(kept + 1);
}

void Add_Colour_Entry(Entry_List& entries, const Blend_Map_Entry& entry)
{
    entries.push_back(entry);
    // Tested after the push, so 255 entries pass and the 256th is an error.
    if (entries.size() > MAX_COLOUR_MAP_ENTRIES)
        Error("Blend_Map too long.");
}

}  // namespace

// ---- Record bodies ----

void Parse_Pigment(Pigment_Struct** pigment)
{
    Get_Token();
    if (Token.Token_Id == PIGMENT_ID_TOKEN) {
        // The record passed in is destroyed and replaced, so callers must not keep their own
        // pointer to it across the call. Without an identifier it stays and the body modifies it.
        Destroy_Pigment(*pigment);
        *pigment = Copy_Pigment(static_cast<const Pigment_Struct*>(Token.Data));
    } else
        Unget_Token();
    // A null record becomes a new pigment, not a copy of the default one; callers who want the
    // default pass it in, as Parse_Map_Entry does.
    if (*pigment == nullptr)
        *pigment = Create_Pigment();

    Parse_Pattern(*pigment, BLEND_MAP_PIGMENT);
    if (Not_In_Default && (*pigment)->Type == PATTERN_NONE)
        Warning(155, "Pigment type unspecified or not 1st item.");
}

void Parse_Tnormal(Tnormal_Struct** tnormal)
{
    Get_Token();
    if (Token.Token_Id == TNORMAL_ID_TOKEN) {
        Destroy_Tnormal(*tnormal);
        *tnormal = Copy_Tnormal(static_cast<const Tnormal_Struct*>(Token.Data));
    } else
        Unget_Token();
    // A null record first takes the default normal, and only if there is none a new one.
    if (*tnormal == nullptr) {
        *tnormal = Default_Tnormal_Copy();
        if (*tnormal == nullptr)
            *tnormal = Create_Tnormal();
    }
    Parse_Pattern(*tnormal, BLEND_MAP_NORMAL);
}

// Parses one density and puts it at the head of the list, so the list runs in reverse source
// order: A followed by B gives B, then A.
void Parse_Media_Density_Pattern(Pigment_Struct** density_list)
{
    Pigment_Struct* density = nullptr;
    Get_Token();
    if (Token.Token_Id == DENSITY_ID_TOKEN)
        density = Copy_Pigment(static_cast<const Pigment_Struct*>(Token.Data));
    else {
        Unget_Token();
        density = Create_Pigment();
    }
    Parse_Pattern(density, BLEND_MAP_DENSITY);
    // Linked only after its body is parsed, so the list never shows a half-read density.
    density->Next = *density_list;
    *density_list = density;
}

// ---- Maps ----
// They read identifiers as values: a function identifier inside a map is always called.

Blend_Map_Struct* Parse_Blend_Map(int type, int pattern_type)
{
    Identifier_Rule rule(0);
    Parse_Begin();

    Get_Token();
    if (Is_Map_Identifier(Token.Token_Id)) {
        auto* shared = static_cast<Blend_Map_Struct*>(Token.Data);
        // The identifier may name a map of another kind, for example a slope map where a normal
        // map is needed. Its entries hold different data, so it is refused.
        if (shared->Blend_Map_Type != type)
            Error("Wrong identifier type");
        Blend_Map_Struct* map = Copy_Blend_Map(shared);
        Parse_End();
        return map;
    }
    Unget_Token();

    Entry_List entries;
    while (Next_Token_Is(LEFT_SQUARE_TOKEN)) {
        // Tested before the entry is read, so exactly 256 entries are allowed.
        if (entries.size() >= MAX_BLEND_MAP_ENTRIES)
            Error("Too many entries in map. The maximum is %d entries per map.",
                  static_cast<int>(MAX_BLEND_MAP_ENTRIES));
        // The number may be left out in an average map, where it defaults to 1.0; other patterns
        // require it.
        const double value = pattern_type == PATTERN_AVERAGE ? Allow_Float(1.0) : Parse_Float();
        Parse_Comma();
        entries.push_back(Entry_At(value));
        // The reference to the last entry stays valid during the parse, because nested maps
        // collect into lists of their own.
        Parse_Map_Entry(entries.back(), type);
        Require_Token(RIGHT_SQUARE_TOKEN);
    }
    if (entries.empty())
        Error("Must have at least one entry in map.");

    Blend_Map_Struct* map = Make_Blend_Map(entries, type);
    Parse_End();
    return map;
}

// Each bracket holds one value and a colour, or two values and two colours. Which form it is shows
// only after the first value and the optional comma.
Blend_Map_Struct* Parse_Colour_Map()
{
    Identifier_Rule rule(0);
    Parse_Begin();

    Get_Token();
    if (Token.Token_Id == COLOUR_MAP_ID_TOKEN) {
        Blend_Map_Struct* map = Copy_Blend_Map(static_cast<Blend_Map_Struct*>(Token.Data));
        Parse_End();
        return map;
    }
    Unget_Token();

    Entry_List entries;
    while (Next_Token_Is(LEFT_SQUARE_TOKEN)) {
        Blend_Map_Entry entry = Entry_At(Parse_Float());
        Parse_Comma();

        Get_Token();
        if (Token_Begins_Float()) {
            Unget_Token();
            EXPRESS value = {};
            int count = 1;
            // The number of components read decides the form: one is a second map value, five a
            // complete colour, and other counts are errors.
            Parse_Express(value, &count);
            if (count == 1) {
                // [value1, value2 colour1 colour2]: two entries in one bracket.
                if (entries.size() >= MAX_COLOUR_MAP_ENTRIES)
                    Error("Blend_Map too long.");
                // For "[0.2, 0.5 color A color B]" the first entry already holds 0.2 and this one
                // takes 0.5, so A lands at 0.2 and B at 0.5.
                Blend_Map_Entry second = Entry_At(value[0]);
                Parse_Colour(entry.Entry_Data.Colour_Value);
                Get_Token();
                if (Token.Token_Id != COLOR_TOKEN)
                    Parse_Error(COLOR_TOKEN);
                Parse_Colour(second.Entry_Data.Colour_Value);
                Add_Colour_Entry(entries, entry);
                Add_Colour_Entry(entries, second);
            } else if (count == 5) {
                entry.Entry_Data.Colour_Value = Colour_Of(value);
                Add_Colour_Entry(entries, entry);
            } else
                Error("Illegal expression syntax in color_map.");
        } else if (Token_Begins_Colour()) {
            Unget_Token();
            Parse_Colour(entry.Entry_Data.Colour_Value);
            Add_Colour_Entry(entries, entry);
        } else
            Expectation_Error("color");

        Require_Token(RIGHT_SQUARE_TOKEN);
    }
    if (entries.empty())
        Error("Must have at least one color in color map.");

    // Runs on the complete list, so repeats across brackets merge too: a bracket that ends at 0.5
    // in A and a next one that starts at 0.5 in A share one entry.
    Merge_Repeated_Entries(entries);
    Blend_Map_Struct* map = Make_Blend_Map(entries, BLEND_MAP_COLOUR);
    Parse_End();
    return map;
}

// Reads up to count entries without brackets, numbered 0, 1, 2 as their values, and fills the rest
// from defaults. With count 2 and one colour written, entry 1 comes from default_map.
Blend_Map_Struct* Parse_Blend_List(int count, const Blend_Map_Struct* default_map, int type)
{
    Identifier_Rule rule(0);

    if (type == BLEND_MAP_PIGMENT) {
        Get_Token();
        // A pigment list that does not begin with the pigment keyword is a colour list, and so is
        // an empty one. The choice is made once, so the two forms cannot be mixed in one list.
        if (Token.Token_Id != PIGMENT_TOKEN)
            type = BLEND_MAP_COLOUR;
        Unget_Token();
    }

    const int item_keyword = type == BLEND_MAP_PIGMENT   ? PIGMENT_TOKEN
                             : type == BLEND_MAP_NORMAL  ? NORMAL_TOKEN
                             : type == BLEND_MAP_TEXTURE ? TEXTURE_TOKEN
                             : type == BLEND_MAP_DENSITY ? DENSITY_TOKEN
                                                         : -1;
    Entry_List entries;
    while (entries.size() < static_cast<size_t>(count)) {
        Blend_Map_Entry entry = Entry_At(static_cast<double>(entries.size()));
        Get_Token();
        if (type == BLEND_MAP_COLOUR) {
            if (!Token_Begins_Expression()) {
                Unget_Token();
                break;
            }
            Unget_Token();
            Parse_Colour(entry.Entry_Data.Colour_Value);
        } else {
            if (Token.Token_Id != item_keyword) {
                Unget_Token();
                break;
            }
            Parse_Braced_Entry(entry, type);
        }
        entries.push_back(entry);
        Parse_Comma();
    }

    // A normal without written entries gets no map at all, so no defaults are filled in for it.
    // One written entry is enough to have the others filled.
    if (type == BLEND_MAP_NORMAL && entries.empty())
        return nullptr;

    while (entries.size() < static_cast<size_t>(count)) {
        const size_t i = entries.size();
        Blend_Map_Entry entry = Entry_At(static_cast<double>(i));
        switch (type) {
        case BLEND_MAP_COLOUR:
            if (default_map != nullptr && i < default_map->Number_Of_Entries)
                entry.Entry_Data.Colour_Value = default_map->Map_Entries[i].Entry_Data.Colour_Value;
            break;
        case BLEND_MAP_PIGMENT:
            entry.Entry_Data.Pigment = Default_Pigment_Copy();
            break;
        case BLEND_MAP_NORMAL:
            entry.Entry_Data.Tnormal = Default_Tnormal_Copy();
            break;
        case BLEND_MAP_TEXTURE:
            entry.Entry_Data.Texture = Copy_Textures(Default_Texture);
            break;
        default:
            entry.Entry_Data.Pigment = nullptr;
            break;
        }
        entries.push_back(entry);
    }
    return Make_Blend_Map(entries, type);
}

// Makes a map with a single entry at 0.0 for uv_mapping, whose item has neither brackets nor a
// value. Colours are handled here because Parse_Map_Entry has no case for them.
Blend_Map_Struct* Parse_Item_Into_Blend_List(int type)
{
    Identifier_Rule rule(0);
    Entry_List entries(1, Entry_At(0.0));
    if (type == BLEND_MAP_COLOUR)
        Parse_Colour(entries[0].Entry_Data.Colour_Value);
    else
        Parse_Map_Entry(entries[0], type);
    return Make_Blend_Map(entries, type);
}
