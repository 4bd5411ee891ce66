// Arrays of one to five dimensions: the `array` right side with its optional initialiser, and copying and
// destroying an array value. Subscripts are read by the tokenizer as part of the identifier.
#include <cmath>
#include <cstdint>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/parse/internal.h"
#include "parser/symbols.h"
#include "parser/tokenize.h"

namespace {

// Builds array values for the parser and later copies and destroys them. Elements sit in one flat
// block of pointers, last subscript fastest, and the sizes and strides worked out at declaration
// give every element its place. A braced initialiser fills that block by recursion, one call for
// each brace group. One element type serves the whole array, and copying and destroying go by it.
// Records are reference counted, and each new one starts with a single reference.
constexpr double INDEX_NUDGE = 1e-8;  // added to sizes and subscripts before truncation
constexpr uint64_t MAX_ELEMENTS = 2147483647;

// The type stays TOKEN_EMPTY_ARRAY until a first element gives the array its real one. The single
// reference belongs to the caller.
Qvx_Array_Struct* New_Array()
{
    auto* array = New_Counted<Qvx_Array_Struct>("array");
    array->Element_Type = TOKEN_EMPTY_ARRAY;
    array->References = 1;
    return array;
}

void Free_Array_Record(Qvx_Array_Struct* array)
{
    Free_Counted_Array(array->Elements);
    Delete_Counted(array);
}

}  // namespace

// Reads the bracketed sizes first, since the total must be known before the element block is
// allocated, and then the optional initialiser. The new record stays in `hold` until Take_Value
// hands it to the caller.
Qvx_Array_Struct* Parse_Array_Declare()
{
    Value_Hold hold;
    Qvx_Array_Struct* array = New_Array();
    hold.Hold_Value(array, TOKEN_ARRAY_IDENTIFIER);
    Ok_To_Declare = 0;

    int dimensions = 0;
    uint64_t count = 1;  // 64 bits: the product of five sizes never wraps before it is tested
    Get_Token();
    while (Token.Token_Id == LEFT_SQUARE_TOKEN) {
        if (dimensions == MAX_ARRAY_DIMENSIONS)
            Error("Too many array dimensions");
        // The nudge keeps a size that rounding left just short of a whole number: 2.9999999999
        // becomes 3.0000000099 and truncates to 3, while 2.5 still gives 2.
        const double size = Parse_Float() + INDEX_NUDGE;
        // Both tests are written negated so that a NaN, which fails every comparison, is rejected
        // too. The cast to an integer below needs a value in this range.
        if (!(size >= 1.0) || !(size < static_cast<double>(MAX_ELEMENTS) + 1.0))
            Error("Invalid dimension size for an array");
        const auto whole = static_cast<uint64_t>(std::trunc(size));
        count *= whole;
        if (count > MAX_ELEMENTS)
            Error("Invalid dimension size for an array");
        array->Sizes[dimensions++] = static_cast<int>(whole);
        Get_Token();
        if (Token.Token_Id != RIGHT_SQUARE_TOKEN)
            Parse_Error(RIGHT_SQUARE_TOKEN);
        Get_Token();
    }
    Unget_Token();
    if (dimensions == 0)
        Error("An array declaration must have at least one dimension");

    // Dimensions holds the highest valid dimension index, not the number of dimensions, so a
    // one-dimensional array has 0 here. The loops below and Parse_Initalizer rely on that.
    array->Dimensions = dimensions - 1;
    array->Element_Count = static_cast<int>(count);
    int stride = 1;
    // Runs from the last dimension outwards. Sizes 2, 3, 4 give strides 12, 4, 1, so subscripts 1,
    // 2, 3 reach element 12 + 8 + 3 = 23, the last of 24.
    for (int dim = array->Dimensions; dim >= 0; dim--) {
        array->Strides[dim] = stride;
        stride *= array->Sizes[dim];  // at most the element count
    }
    array->Elements = New_Counted_Array<void*>(static_cast<size_t>(count), "array");

    // Only looks ahead: Token still describes the token after Unget_Token, and Parse_Initalizer
    // reads the brace again through Parse_Begin.
    Get_Token();
    Unget_Token();
    if (Token.Token_Id == LEFT_CURLY_TOKEN)
        Parse_Initalizer(0, 0, array);

    Ok_To_Declare = 1;
    return static_cast<Qvx_Array_Struct*>(hold.Take_Value());
}

// Handles one brace group of dimension `dim`, whose elements start at `offset` in the flat block.
// Outer dimensions recurse once per index; with sizes 2 and 3 the second inner group starts at
// offset 3. Every group must supply exactly as many entries as its dimension has.
void Parse_Initalizer(int dim, size_t offset, Qvx_Array_Struct* array)
{
    Parse_Begin();
    const size_t size = static_cast<size_t>(array->Sizes[dim]);
    const size_t stride = static_cast<size_t>(array->Strides[dim]);
    if (dim < array->Dimensions) {
        for (size_t i = 0; i < size; i++)
            Parse_Initalizer(dim + 1, offset + i * stride, array);
    } else {
        for (size_t i = 0; i < size; i++) {
            // The element type goes in by value and by address, so a type set while reading one
            // element is the type the next one is read with.
            if (!Parse_RValue(array->Element_Type, &array->Element_Type, &array->Elements[offset + i], nullptr, false,
                              false, true, false, 100))
                Error("Insufficent number of initializers");
            Parse_Comma();
        }
    }
    Parse_End();
    Parse_Comma();
}

// Makes a deep copy: each element is duplicated according to the element type, and the copy starts
// with its own reference count of 1 whatever the source's count is.
void* Copy_Array(void* data)
{
    const auto* source = static_cast<const Qvx_Array_Struct*>(data);
    Value_Hold hold;
    Qvx_Array_Struct* copy = New_Array();
    hold.Hold_Value(copy, TOKEN_ARRAY_IDENTIFIER);
    copy->Dimensions = source->Dimensions;
    copy->Element_Type = source->Element_Type;
    copy->Element_Count = source->Element_Count;
    for (int dim = 0; dim < MAX_ARRAY_DIMENSIONS; dim++) {
        copy->Sizes[dim] = source->Sizes[dim];
        copy->Strides[dim] = source->Strides[dim];
    }
    const auto count = static_cast<size_t>(source->Element_Count);
    copy->Elements = New_Counted_Array<void*>(count, "array");
    for (size_t i = 0; i < count; i++)
        copy->Elements[i] = Copy_Identifier(source->Elements[i], source->Element_Type);
    return hold.Take_Value();
}

// Drops one reference; the last one destroys every element by the element type.
void Destroy_Array(void* data)
{
    auto* array = static_cast<Qvx_Array_Struct*>(data);
    if (--array->References > 0)
        return;
    if (array->Elements != nullptr) {
        const auto count = static_cast<size_t>(array->Element_Count);
        for (size_t i = 0; i < count; i++) {
            void* element = array->Elements[i];
            // The slot is cleared first, so the array no longer points at an element while that
            // element is being destroyed.
            array->Elements[i] = nullptr;
            Destroy_Ident_Data(element, array->Element_Type);
        }
    }
    Free_Array_Record(array);
}
