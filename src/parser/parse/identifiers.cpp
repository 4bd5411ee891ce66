// The kinds of identifier values, one row each: copying a value, destroying it and reading it after its
// keyword all go through this table, keyed by the identifier type code. Messages name a kind by its token
// text.
#include <cstring>

#include "foundation/colour.h"
#include "foundation/colutils.h"
#include "foundation/matrices.h"
#include "foundation/objects.h"
#include "foundation/qvx_mem.h"
#include "foundation/splines.h"
#include "foundation/userio.h"
#include "foundation/vector.h"
#include "function/function.h"
#include "parser/parse.h"
#include "parser/parse/internal.h"
#include "parser/parsestr.h"
#include "parser/symbols.h"
#include "parser/tokenize.h"
#include "render/atmosph.h"
#include "render/camera.h"
#include "texture/interior.h"
#include "texture/media.h"
#include "texture/pigment.h"
#include "texture/texture.h"

namespace {

// Plain values: a record of numbers, copied whole.
template <class T> void* Copy_Plain(void* data)
{
    // T comes from the table row, so the cast is right only when the row's type code matches what
    // the pointer really holds; the same T goes to Destroy_Plain.
    return New_Value(*static_cast<const T*>(data), "identifier value");
}

// Strings can't go through Copy_Plain, since their length is known only from the terminator. The
// copy is a single qvx_malloc block, which is why the string row pairs it with Destroy_Block and
// not with Destroy_Plain.
void* Copy_String(void* data)
{
    const auto* units = static_cast<const UCS2*>(data);
    // The extra unit is the terminating zero, so an empty string still copies one unit.
    const size_t count = UCS2_strlen(units) + 1;
    // Checked before the multiplication below, which would otherwise wrap and ask for a block
    // smaller than the memcpy fills.
    if (count > SIZE_MAX / sizeof(UCS2))
        MAError("UCS2 String", SIZE_MAX);
    auto* copy = static_cast<UCS2*>(qvx_malloc(count * sizeof(UCS2), __FILE__, __LINE__, "UCS2 String"));
    std::memcpy(copy, units, count * sizeof(UCS2));
    return copy;
}

template <class T> void Destroy_Plain(void* data)
{
    Delete_Counted(static_cast<T*>(data));
}

void Destroy_Block(void* data)
{
    qvx_free(data, __FILE__, __LINE__);
}

// The call takes the address of an object pointer, and here that is the address of this function's
// own parameter. Whatever it writes back stays local, so the caller's pointer keeps its old value
// and must not be used again.
void Destroy_One_Object(void* data)
{
    Destroy_Single_Object(reinterpret_cast<Object_Struct**>(&data));
}

// Records of the other modules: copied and destroyed by their own calls.
template <class T, auto Copy_Record> void* Copy_Value(void* data)
{
    // The copy function is a template argument, so each pairing becomes a plain function with the
    // void* signature the table stores, and the typed call is made only here.
    return Copy_Record(static_cast<T*>(data));
}

template <class T, auto Destroy_Record> void Destroy_Value(void* data)
{
    Destroy_Record(static_cast<T*>(data));
}

// ---- Reading a value after its keyword ----

Pigment_Struct* Default_Pigment()
{
    // A copy is handed out because the parser changes the record it is given; parsing into
    // Default_Texture's own pigment would alter the default for later declarations.
    return Copy_Pigment(Default_Texture->Pigment);
}

Tnormal_Struct* Default_Tnormal()
{
    return Copy_Tnormal(Default_Texture->Tnormal);
}

Finish_Struct* Default_Finish()
{
    return Copy_Finish(Default_Texture->Finish);
}

Camera_Struct* Default_Camera_Copy()
{
    return Copy_Camera(Default_Camera);
}

// Stands in for a default where the record has none: density, interior and media values start from
// a null pointer, and their parsers receive the address of that pointer.
template <class T> T* No_Record()
{
    return nullptr;
}

// A record that its parser changes from a start (a copy of a default, or none); on the right of a
// declaration the pigment, normal and density parsers want their braces read for them.
template <class T, T* (*Start)(), void (*Parse_Record)(T**), bool Braced = false> void* Parse_Value()
{
    // Example: the pigment row starts from Default_Pigment, reads the opening brace, lets
    // Parse_Pigment change the copy, then reads the closing brace. The finish row has Braced
    // false, so no brace is read here.
    T* record = Start();
    if (Braced)
        Parse_Begin();
    // The address is passed so that the parser can put another record in place of the start, which
    // it must do where the start is null. The pointer is therefore read again only afterwards, for
    // the return.
    Parse_Record(&record);
    if (Braced)
        Parse_End();
    return record;
}

// For parsers that take no start and return the record themselves; the wrapper only turns the
// typed result into the void* the table expects.
template <class T, T* (*Parse_Record)()> void* Parse_New()
{
    return Parse_Record();
}

// Further `texture` blocks put their layers on top; the look-ahead reads a "#" as a token.
void* Parse_Texture_Value()
{
    Parse_Begin();
    Texture_Struct* texture = Parse_Texture();
    Parse_End();
    // Saved once before the loop, so that each look-ahead can clear the flag and put back the
    // value the caller had.
    const short saved_ok = Ok_To_Declare;
    for (;;) {
        // Cleared for this one Get_Token call only, as the token after the closing brace may
        // already belong to what follows the declaration.
        Ok_To_Declare = 0;
        Get_Token();
        // Restored before the token is tested, so both ways on, leaving the loop or parsing
        // another layer, run with the caller's value.
        Ok_To_Declare = saved_ok;
        if (Token.Token_Id != TEXTURE_TOKEN) {
            // The token that ends the layers is not part of this value and goes back for the
            // caller to read.
            Unget_Token();
            break;
        }
        Parse_Begin();
        Texture_Struct* layer = Parse_Texture();
        Parse_End();
        // Takes the address of the head pointer, so the return below gives whatever head the
        // linking leaves.
        Link_Textures(&texture, layer);
    }
    return texture;
}

void* Parse_Transform_Value()
{
    return Parse_Transform(nullptr);
}

void* Parse_Material_Value()
{
    // Unlike the parsers used with Parse_Value, Parse_Material takes the record itself and not its
    // address, so the record must exist first and stays the one returned.
    Material_Struct* material = Create_Material();
    Parse_Material(material);
    return material;
}

// The map type is a template argument because a table entry is called with no arguments; each map
// kind gets its own function this way.
template <int Map_Type> void* Parse_Map_Value()
{
    return Parse_Blend_Map(Map_Type, PATTERN_NONE);
}

// ---- The table ----

template <class T> constexpr Identifier_Kind Plain_Kind(int type)
{
    // Gives no keyword and no parse function, so these kinds can be copied and destroyed but are
    // not read through the table.
    return {type, Copy_Plain<T>, Destroy_Plain<T>};
}

// Rows that leave out the last two arguments get keyword 0 and a null parse function, as the two
// function kinds do; Find_Keyword_Kind passes over them.
template <class T, auto Copy_Record, auto Destroy_Record>
constexpr Identifier_Kind Record_Kind(int type, int keyword = 0, void* (*parse)() = nullptr)
{
    return {type, Copy_Value<T, Copy_Record>, Destroy_Value<T, Destroy_Record>, keyword, parse};
}

constexpr Identifier_Kind Map_Kind(int type, int keyword, void* (*parse)())
{
    return Record_Kind<Blend_Map_Struct, Copy_Blend_Map, Destroy_Blend_Map>(type, keyword, parse);
}

// Type codes must be unique here, as must nonzero keywords, because both lookups return the first
// match. A null copy function marks a kind that can't be copied, such as files and macros, but
// each row needs a destroy function, since Destroy_Ident_Data calls it unchecked.
constexpr Identifier_Kind Identifier_Kinds[] = {
    Plain_Kind<double>(TOKEN_FLOAT_IDENTIFIER),
    Plain_Kind<Vector>(TOKEN_VECTOR_IDENTIFIER),
    Plain_Kind<Colour>(TOKEN_COLOUR_IDENTIFIER),
    Plain_Kind<UV_Vect>(TOKEN_UV_VECTOR_IDENTIFIER),
    Plain_Kind<Vector_4D>(TOKEN_4D_VECTOR_IDENTIFIER),
    {TOKEN_STRING_IDENTIFIER, Copy_String, Destroy_Block},
    {TOKEN_ARRAY_IDENTIFIER, Copy_Array, Destroy_Array},
    {TOKEN_FILE_IDENTIFIER, nullptr, Destroy_Data_File},
    {TOKEN_MACRO_IDENTIFIER, nullptr, Destroy_Value<Qvx_Macro_Struct, Destroy_Macro>},
    {TOKEN_UNFINISHED_MACRO, nullptr, Destroy_Value<Qvx_Macro_Struct, Destroy_Macro>},
    {TOKEN_PARAMETER_IDENTIFIER, nullptr, Destroy_Value<Macro_Parameter_Ref_Struct, Destroy_Parameter_Ref>},
    Record_Kind<Function_ID, Copy_Function, Destroy_Function>(TOKEN_FUNCTION_IDENTIFIER),
    Record_Kind<Function_ID, Copy_Function, Destroy_Function>(TOKEN_VECTOR_FUNCTION_IDENTIFIER),
    Record_Kind<Spline_Struct, Copy_Spline, Destroy_Spline>(TOKEN_SPLINE_IDENTIFIER),
    // An object value is read by the object dispatcher, which no single keyword starts.
    {TOKEN_OBJECT_IDENTIFIER, Copy_Value<Object_Struct, Copy_Object>, Destroy_One_Object},
    Record_Kind<Transform_Struct, Copy_Transform, Destroy_Transform>(TOKEN_TRANSFORM_IDENTIFIER, TRANSFORM_TOKEN,
                                                                     Parse_Transform_Value),
    Record_Kind<Camera_Struct, Copy_Camera, Destroy_Camera>(
        TOKEN_CAMERA_IDENTIFIER, CAMERA_TOKEN, Parse_Value<Camera_Struct, Default_Camera_Copy, Parse_Camera>),
    Record_Kind<Texture_Struct, Copy_Textures, Destroy_Textures>(TOKEN_TEXTURE_IDENTIFIER, TEXTURE_TOKEN,
                                                                 Parse_Texture_Value),
    Record_Kind<Pigment_Struct, Copy_Pigment, Destroy_Pigment>(
        TOKEN_PIGMENT_IDENTIFIER, PIGMENT_TOKEN, Parse_Value<Pigment_Struct, Default_Pigment, Parse_Pigment, true>),
    Record_Kind<Tnormal_Struct, Copy_Tnormal, Destroy_Tnormal>(
        TOKEN_NORMAL_IDENTIFIER, NORMAL_TOKEN, Parse_Value<Tnormal_Struct, Default_Tnormal, Parse_Tnormal, true>),
    Record_Kind<Finish_Struct, Copy_Finish, Destroy_Finish>(TOKEN_FINISH_IDENTIFIER, FINISH_TOKEN,
                                                            Parse_Value<Finish_Struct, Default_Finish, Parse_Finish>),
    Record_Kind<Pigment_Struct, Copy_Pigment, Destroy_Pigment>(
        TOKEN_DENSITY_IDENTIFIER, DENSITY_TOKEN,
        Parse_Value<Pigment_Struct, No_Record<Pigment_Struct>, Parse_Media_Density_Pattern, true>),
    Record_Kind<Interior_Struct, Copy_Interior, Destroy_Interior>(
        TOKEN_INTERIOR_IDENTIFIER, INTERIOR_TOKEN,
        Parse_Value<Interior_Struct, No_Record<Interior_Struct>, Parse_Interior>),
    Record_Kind<Material_Struct, Copy_Material, Destroy_Material>(TOKEN_MATERIAL_IDENTIFIER, MATERIAL_TOKEN,
                                                                  Parse_Material_Value),
    Record_Kind<Media_Struct, Copy_Media, Destroy_Media>(
        TOKEN_MEDIA_IDENTIFIER, MEDIA_TOKEN, Parse_Value<Media_Struct, No_Record<Media_Struct>, Parse_Media>),
    Record_Kind<Fog_Struct, Copy_Fog, Destroy_Fog>(TOKEN_FOG_IDENTIFIER, FOG_TOKEN, Parse_New<Fog_Struct, Parse_Fog>),
    Record_Kind<Rainbow_Struct, Copy_Rainbow, Destroy_Rainbow>(TOKEN_RAINBOW_IDENTIFIER, RAINBOW_TOKEN,
                                                               Parse_New<Rainbow_Struct, Parse_Rainbow>),
    Record_Kind<Skysphere_Struct, Copy_Skysphere, Destroy_Skysphere>(TOKEN_SKY_SPHERE_IDENTIFIER, SKY_SPHERE_TOKEN,
                                                                     Parse_New<Skysphere_Struct, Parse_Skysphere>),
    Map_Kind(TOKEN_COLOUR_MAP_IDENTIFIER, COLOR_MAP_TOKEN, Parse_New<Blend_Map_Struct, Parse_Colour_Map>),
    Map_Kind(TOKEN_PIGMENT_MAP_IDENTIFIER, PIGMENT_MAP_TOKEN, Parse_Map_Value<BLEND_MAP_PIGMENT>),
    Map_Kind(TOKEN_NORMAL_MAP_IDENTIFIER, NORMAL_MAP_TOKEN, Parse_Map_Value<BLEND_MAP_NORMAL>),
    Map_Kind(TOKEN_SLOPE_MAP_IDENTIFIER, SLOPE_MAP_TOKEN, Parse_Map_Value<BLEND_MAP_SLOPE>),
    Map_Kind(TOKEN_TEXTURE_MAP_IDENTIFIER, TEXTURE_MAP_TOKEN, Parse_Map_Value<BLEND_MAP_TEXTURE>),
    Map_Kind(TOKEN_DENSITY_MAP_IDENTIFIER, DENSITY_MAP_TOKEN, Parse_Map_Value<BLEND_MAP_DENSITY>),
};

}  // namespace

// Returns null for a type without a row, which callers must test. The pointer leads into the
// constant table, so it stays valid and is not to be freed.
const Identifier_Kind* Find_Identifier_Kind(int type)
{
    for (const Identifier_Kind& kind : Identifier_Kinds)
        if (kind.Type == type)
            return &kind;
    return nullptr;
}

// Zero means "no keyword" in the table. Without the test for it, a lookup of 0 would match a row
// that has no keyword, and the caller would get a kind with nothing to parse it.
const Identifier_Kind* Find_Keyword_Kind(int keyword)
{
    for (const Identifier_Kind& kind : Identifier_Kinds)
        if (kind.Keyword != 0 && kind.Keyword == keyword)
            return &kind;
    return nullptr;
}

void* Copy_Identifier(void* data, int type)
{
    // A null value is accepted before the type is looked up, so it copies to null even for kinds
    // that can't be copied.
    if (data == nullptr)
        return nullptr;
    const Identifier_Kind* kind = Find_Identifier_Kind(type);
    if (kind == nullptr || kind->Copy == nullptr)
        Error("Cannot copy identifier");
    // Reached only with a valid row, which relies on Error not returning.
    return kind->Copy(data);
}

// Frees the value by the rule of its type, so the type must be the one the value was made with.
// Null is ignored whatever the type; an unknown type with a value is an error.
void Destroy_Ident_Data(void* data, int type)
{
    if (data == nullptr)
        return;
    const Identifier_Kind* kind = Find_Identifier_Kind(type);
    if (kind == nullptr)
        Error("Do not know how to free memory for identifier type %d", type);
    kind->Destroy(data);
}
