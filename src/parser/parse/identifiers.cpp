// The kinds of identifier values, one row each: copying a value, destroying it, and naming its kind in
// messages all go through this table, keyed by the identifier type code.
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
    auto* copy = New_Counted<T>("identifier value");
    *copy = *static_cast<const T*>(data);
    return copy;
}

template <class T> void Destroy_Plain(void* data)
{
    Delete_Counted(static_cast<T*>(data));
}

void* Copy_String(void* data)
{
    const auto* units = static_cast<const UCS2*>(data);
    const size_t count = UCS2_strlen(units) + 1;
    if (count > SIZE_MAX / sizeof(UCS2))
        MAError("UCS2 String", SIZE_MAX);
    auto* copy = static_cast<UCS2*>(qvx_malloc(count * sizeof(UCS2), __FILE__, __LINE__, "UCS2 String"));
    std::memcpy(copy, units, count * sizeof(UCS2));
    return copy;
}

void Destroy_Block(void* data)
{
    qvx_free(data, __FILE__, __LINE__);
}

void Destroy_Macro_Value(void* data)
{
    Destroy_Macro(static_cast<Qvx_Macro_Struct*>(data));
}

void Destroy_Parameter_Value(void* data)
{
    Destroy_Parameter_Ref(static_cast<Macro_Parameter_Ref_Struct*>(data));
}

// ---- Scene records: copied and destroyed by their modules, read by their parsers ----

template <class T, T* (*Copy_Record)(const T*)> void* Copy_Const(void* data)
{
    return Copy_Record(static_cast<const T*>(data));
}

template <class T, T* (*Copy_Record)(T*)> void* Copy_Mutable(void* data)
{
    return Copy_Record(static_cast<T*>(data));
}

template <class T, void (*Destroy_Record)(T*)> void Destroy_Record_Value(void* data)
{
    Destroy_Record(static_cast<T*>(data));
}

void* Parse_Camera_Value()
{
    Camera_Struct* camera = Copy_Camera(Default_Camera);
    Parse_Camera(&camera);
    return camera;
}

void* Parse_Finish_Value()
{
    Finish_Struct* finish = Copy_Finish(Default_Texture->Finish);
    Parse_Finish(&finish);
    return finish;
}

void* Parse_Pigment_Value()
{
    Pigment_Struct* pigment = Copy_Pigment(Default_Texture->Pigment);
    Parse_Begin();
    Parse_Pigment(&pigment);
    Parse_End();
    return pigment;
}

void* Parse_Tnormal_Value()
{
    Tnormal_Struct* tnormal = Copy_Tnormal(Default_Texture->Tnormal);
    Parse_Begin();
    Parse_Tnormal(&tnormal);
    Parse_End();
    return tnormal;
}

void* Parse_Density_Value()
{
    Pigment_Struct* density = nullptr;
    Parse_Begin();
    Parse_Media_Density_Pattern(&density);
    Parse_End();
    return density;
}

// Further `texture` blocks put their layers on top; the look-ahead reads a "#" as a token.
void* Parse_Texture_Value()
{
    Parse_Begin();
    Texture_Struct* texture = Parse_Texture();
    Parse_End();
    const short saved_ok = Ok_To_Declare;
    for (;;) {
        Ok_To_Declare = 0;
        Get_Token();
        Ok_To_Declare = saved_ok;
        if (Token.Token_Id != TEXTURE_TOKEN) {
            Unget_Token();
            break;
        }
        Parse_Begin();
        Texture_Struct* layer = Parse_Texture();
        Parse_End();
        Link_Textures(&texture, layer);
    }
    return texture;
}

void* Parse_Transform_Value()
{
    return Parse_Transform(nullptr);
}

void* Parse_Interior_Value()
{
    Interior_Struct* interior = nullptr;
    Parse_Interior(&interior);
    return interior;
}

void* Parse_Material_Value()
{
    Material_Struct* material = Create_Material();
    Parse_Material(material);
    return material;
}

void* Parse_Colour_Map_Value()
{
    return Parse_Colour_Map();
}

template <int Map_Type> void* Parse_Map_Value()
{
    return Parse_Blend_Map(Map_Type, PATTERN_NONE);
}

void* Parse_Media_Value()
{
    Media_Struct* media = nullptr;
    Parse_Media(&media);
    return media;
}

template <class T, T* (*Parse_Record)()> void* Parse_Record_Value()
{
    return Parse_Record();
}

void Destroy_One_Object(void* data)
{
    Destroy_Single_Object(reinterpret_cast<Object_Struct**>(&data));
}

void* Copy_Function_Value(void* data)
{
    return Copy_Function(static_cast<const Function_ID*>(data));
}

void Destroy_Function_Value(void* data)
{
    Destroy_Function(static_cast<Function_ID*>(data));
}

void* Copy_Spline_Value(void* data)
{
    return Copy_Spline(static_cast<const Spline_Struct*>(data));
}

void Destroy_Spline_Value(void* data)
{
    Destroy_Spline(static_cast<Spline_Struct*>(data));
}

constexpr auto Copy_Map = Copy_Mutable<Blend_Map_Struct, Copy_Blend_Map>;
constexpr auto Destroy_Map = Destroy_Record_Value<Blend_Map_Struct, Destroy_Blend_Map>;

constexpr Identifier_Kind Identifier_Kinds[] = {
    {TOKEN_FLOAT_IDENTIFIER, "float identifier", Copy_Plain<double>, Destroy_Plain<double>},
    {TOKEN_VECTOR_IDENTIFIER, "vector identifier", Copy_Plain<Vector>, Destroy_Plain<Vector>},
    {TOKEN_COLOUR_IDENTIFIER, "colour identifier", Copy_Plain<Colour>, Destroy_Plain<Colour>},
    {TOKEN_UV_VECTOR_IDENTIFIER, "uv vector identifier", Copy_Plain<UV_Vect>, Destroy_Plain<UV_Vect>},
    {TOKEN_4D_VECTOR_IDENTIFIER, "4d-vector identifier", Copy_Plain<Vector_4D>, Destroy_Plain<Vector_4D>},
    {TOKEN_STRING_IDENTIFIER, "string identifier", Copy_String, Destroy_Block},
    {TOKEN_ARRAY_IDENTIFIER, "array identifier", Copy_Array, Destroy_Array},
    {TOKEN_FILE_IDENTIFIER, "file identifier", nullptr, Destroy_Data_File},
    {TOKEN_MACRO_IDENTIFIER, "macro identifier", nullptr, Destroy_Macro_Value},
    {TOKEN_UNFINISHED_MACRO, "unfinished macro declaration", nullptr, Destroy_Macro_Value},
    {TOKEN_PARAMETER_IDENTIFIER, "parameter identifier", nullptr, Destroy_Parameter_Value},
    {TOKEN_FUNCTION_IDENTIFIER, "function identifier", Copy_Function_Value, Destroy_Function_Value},
    {TOKEN_VECTOR_FUNCTION_IDENTIFIER, "vector function identifier", Copy_Function_Value, Destroy_Function_Value},
    {TOKEN_SPLINE_IDENTIFIER, "spline identifier", Copy_Spline_Value, Destroy_Spline_Value},
    // An object value is read by the object dispatcher, which no single keyword starts.
    {TOKEN_OBJECT_IDENTIFIER, "object identifier", Copy_Mutable<Object_Struct, Copy_Object>, Destroy_One_Object},
    {TOKEN_TRANSFORM_IDENTIFIER, "transform identifier", Copy_Const<Transform_Struct, Copy_Transform>,
     Destroy_Record_Value<Transform_Struct, Destroy_Transform>, TRANSFORM_TOKEN, Parse_Transform_Value},
    {TOKEN_CAMERA_IDENTIFIER, "camera identifier", Copy_Const<Camera_Struct, Copy_Camera>,
     Destroy_Record_Value<Camera_Struct, Destroy_Camera>, CAMERA_TOKEN, Parse_Camera_Value},
    {TOKEN_TEXTURE_IDENTIFIER, "texture identifier", Copy_Const<Texture_Struct, Copy_Textures>,
     Destroy_Record_Value<Texture_Struct, Destroy_Textures>, TEXTURE_TOKEN, Parse_Texture_Value},
    {TOKEN_PIGMENT_IDENTIFIER, "pigment identifier", Copy_Const<Pigment_Struct, Copy_Pigment>,
     Destroy_Record_Value<Pigment_Struct, Destroy_Pigment>, PIGMENT_TOKEN, Parse_Pigment_Value},
    {TOKEN_NORMAL_IDENTIFIER, "normal identifier", Copy_Const<Tnormal_Struct, Copy_Tnormal>,
     Destroy_Record_Value<Tnormal_Struct, Destroy_Tnormal>, NORMAL_TOKEN, Parse_Tnormal_Value},
    {TOKEN_FINISH_IDENTIFIER, "finish identifier", Copy_Const<Finish_Struct, Copy_Finish>,
     Destroy_Record_Value<Finish_Struct, Destroy_Finish>, FINISH_TOKEN, Parse_Finish_Value},
    {TOKEN_DENSITY_IDENTIFIER, "density identifier", Copy_Const<Pigment_Struct, Copy_Pigment>,
     Destroy_Record_Value<Pigment_Struct, Destroy_Pigment>, DENSITY_TOKEN, Parse_Density_Value},
    {TOKEN_INTERIOR_IDENTIFIER, "interior identifier", Copy_Const<Interior_Struct, Copy_Interior>,
     Destroy_Record_Value<Interior_Struct, Destroy_Interior>, INTERIOR_TOKEN, Parse_Interior_Value},
    {TOKEN_MATERIAL_IDENTIFIER, "material identifier", Copy_Const<Material_Struct, Copy_Material>,
     Destroy_Record_Value<Material_Struct, Destroy_Material>, MATERIAL_TOKEN, Parse_Material_Value},
    {TOKEN_MEDIA_IDENTIFIER, "media identifier", Copy_Const<Media_Struct, Copy_Media>,
     Destroy_Record_Value<Media_Struct, Destroy_Media>, MEDIA_TOKEN, Parse_Media_Value},
    {TOKEN_FOG_IDENTIFIER, "fog identifier", Copy_Const<Fog_Struct, Copy_Fog>,
     Destroy_Record_Value<Fog_Struct, Destroy_Fog>, FOG_TOKEN, Parse_Record_Value<Fog_Struct, Parse_Fog>},
    {TOKEN_RAINBOW_IDENTIFIER, "rainbow identifier", Copy_Const<Rainbow_Struct, Copy_Rainbow>,
     Destroy_Record_Value<Rainbow_Struct, Destroy_Rainbow>, RAINBOW_TOKEN,
     Parse_Record_Value<Rainbow_Struct, Parse_Rainbow>},
    {TOKEN_SKY_SPHERE_IDENTIFIER, "sky sphere identifier", Copy_Const<Skysphere_Struct, Copy_Skysphere>,
     Destroy_Record_Value<Skysphere_Struct, Destroy_Skysphere>, SKY_SPHERE_TOKEN,
     Parse_Record_Value<Skysphere_Struct, Parse_Skysphere>},
    {TOKEN_COLOUR_MAP_IDENTIFIER, "colour map identifier", Copy_Map, Destroy_Map, COLOR_MAP_TOKEN,
     Parse_Colour_Map_Value},
    {TOKEN_PIGMENT_MAP_IDENTIFIER, "pigment_map identifier", Copy_Map, Destroy_Map, PIGMENT_MAP_TOKEN,
     Parse_Map_Value<BLEND_MAP_PIGMENT>},
    {TOKEN_NORMAL_MAP_IDENTIFIER, "normal_map identifier", Copy_Map, Destroy_Map, NORMAL_MAP_TOKEN,
     Parse_Map_Value<BLEND_MAP_NORMAL>},
    {TOKEN_SLOPE_MAP_IDENTIFIER, "slope_map identifier", Copy_Map, Destroy_Map, SLOPE_MAP_TOKEN,
     Parse_Map_Value<BLEND_MAP_SLOPE>},
    {TOKEN_TEXTURE_MAP_IDENTIFIER, "texture_map identifier", Copy_Map, Destroy_Map, TEXTURE_MAP_TOKEN,
     Parse_Map_Value<BLEND_MAP_TEXTURE>},
    {TOKEN_DENSITY_MAP_IDENTIFIER, "density_map identifier", Copy_Map, Destroy_Map, DENSITY_MAP_TOKEN,
     Parse_Map_Value<BLEND_MAP_DENSITY>},
};

}  // namespace

const Identifier_Kind* Find_Identifier_Kind(int type)
{
    for (const Identifier_Kind& kind : Identifier_Kinds)
        if (kind.Type == type)
            return &kind;
    return nullptr;
}

const Identifier_Kind* Find_Keyword_Kind(int keyword)
{
    for (const Identifier_Kind& kind : Identifier_Kinds)
        if (kind.Keyword != 0 && kind.Keyword == keyword)
            return &kind;
    return nullptr;
}

const char* Identifier_Kind_Name(int type)
{
    const Identifier_Kind* kind = Find_Identifier_Kind(type);
    return kind != nullptr ? kind->Name : Get_Token_String(type);
}

void* Copy_Identifier(void* data, int type)
{
    if (data == nullptr)
        return nullptr;
    const Identifier_Kind* kind = Find_Identifier_Kind(type);
    if (kind == nullptr || kind->Copy == nullptr)
        Error("Cannot copy identifier");
    return kind->Copy(data);
}

void Destroy_Ident_Data(void* data, int type)
{
    if (data == nullptr)
        return;
    const Identifier_Kind* kind = Find_Identifier_Kind(type);
    if (kind == nullptr)
        Error("Do not know how to free memory for identifier type %d", type);
    kind->Destroy(data);
}
