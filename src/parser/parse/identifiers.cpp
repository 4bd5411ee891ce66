// The kinds of identifier values, one row each: copying a value, destroying it, and naming its kind in
// messages all go through this table, keyed by the identifier type code.
#include <cstring>

#include "foundation/colour.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "foundation/vector.h"
#include "parser/parse.h"
#include "parser/parse/internal.h"
#include "parser/parsestr.h"
#include "parser/symbols.h"
#include "parser/tokenize.h"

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

// Objects, textures, cameras, functions and the other scene records join with their parsers.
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
};

}  // namespace

const Identifier_Kind* Find_Identifier_Kind(int type)
{
    for (const Identifier_Kind& kind : Identifier_Kinds)
        if (kind.Type == type)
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
