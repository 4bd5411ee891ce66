// #declare and #local: the target of a declaration, the right side (also read for macro arguments and
// array initialisers), and the store of the value. The target and the value read are kept alive until the
// store, because the tokens after a value may end the macro or include file that owns the target, and the
// right side may run code that undefines or redeclares it.
#include <cstring>

#include "foundation/colour.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "foundation/vector.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "function/function.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/parse/internal.h"
#include "parser/parsestr.h"
#include "parser/symbols.h"
#include "parser/tokenize.h"

namespace {

constexpr int NO_TABLE_LIMIT = 100;  // old_table_index outside macro arguments

// The registered holds, kept in a block that is never given back while one is open, so that a fatal error
// leaves everything they keep reachable.
Value_Hold** Holds = nullptr;
size_t Hold_Count = 0;
size_t Hold_Capacity = 0;

// From version 3.50 a colour identifier starts an expression, as a vector would.
bool Is_Numeric_Start(const Token_Struct& token)
{
    return Token_Begins_Number() || (token.Token_Id == COLOUR_ID_TOKEN && opts.Language_Version > 349);
}

bool Is_Colour_Start(const Token_Struct& token)
{
    return token.Token_Category == COLOUR_KEY_TOKEN || token.Token_Id == COLOR_TOKEN ||
           (token.Token_Id == COLOUR_ID_TOKEN && opts.Language_Version <= 349);
}

// Identifiers whose value is a record, copied (or passed by reference) as a whole.
bool Is_Record_Identifier(int id)
{
    switch (id) {
    case CAMERA_ID_TOKEN:
    case COLOUR_MAP_ID_TOKEN:
    case FINISH_ID_TOKEN:
    case OBJECT_ID_TOKEN:
    case PIGMENT_ID_TOKEN:
    case TEXTURE_ID_TOKEN:
    case TNORMAL_ID_TOKEN:
    case TRANSFORM_ID_TOKEN:
    case PIGMENT_MAP_ID_TOKEN:
    case NORMAL_MAP_ID_TOKEN:
    case SLOPE_MAP_ID_TOKEN:
    case TEXTURE_MAP_ID_TOKEN:
    case RAINBOW_ID_TOKEN:
    case FOG_ID_TOKEN:
    case SKYSPHERE_ID_TOKEN:
    case STRING_ID_TOKEN:
    case MEDIA_ID_TOKEN:
    case DENSITY_ID_TOKEN:
    case INTERIOR_ID_TOKEN:
    case ARRAY_ID_TOKEN:
    case DENSITY_MAP_ID_TOKEN:
    case MATERIAL_ID_TOKEN:
        return true;
    default:
        return false;
    }
}

// A right side that begins an expression. A lone identifier (nothing consumed after it: no operator,
// member or call) may stand for itself; it is held from the start, because the look-ahead after it may
// end the macro whose #local it is.
void Read_Numeric_RValue(Value_Hold& out, bool par_flag, bool semi_flag, int old_table_index)
{
    const int id = Token.Token_Id;
    const bool function = id == FUNCT_ID_TOKEN || id == VECTFUNCT_ID_TOKEN;
    const bool may_stand_alone = function || id == SPLINE_ID_TOKEN ||
                                 (par_flag && (id == FLOAT_ID_TOKEN || id == VECTOR_ID_TOKEN || id == COLOUR_ID_TOKEN ||
                                               id == UV_ID_TOKEN || id == VECTOR_4D_ID_TOKEN));

    Value_Hold identifier;
    int* type_ptr = nullptr;
    void** data_ptr = nullptr;
    int table = 0;
    uint64_t start = 0;
    if (may_stand_alone) {
        identifier.Hold_Entry(Token.Entry);
        identifier.Hold_Array(Token.Array);
        type_ptr = Token.Type_Ptr;
        data_ptr = Token.Data_Ptr;
        table = Token.Symbol_Table_Index;
        start = Tokens_Read();
    }

    Unget_Token();
    Ok_To_Declare = 0;
    EXPRESS value;
    bool had_identifier = false;
    const int count = Parse_Unknown_Vector(value, true, &had_identifier);
    // Only the look-ahead token was read after the identifier itself.
    const bool alone = may_stand_alone && type_ptr != nullptr && Tokens_Read() == start + 1;

    if (semi_flag)
        Parse_Semi_Colon(true);

    if (alone) {
        const int type = *type_ptr;
        if (par_flag && !function && table <= old_table_index) {
            auto* ref = New_Counted<Macro_Parameter_Ref_Struct>("parameter");
            ref->Type_Ptr = type_ptr;
            ref->Data_Ptr = data_ptr;
            ref->Symbol_Table_Index = table;
            ref->Entry = identifier.Entry;  // the references held so far become the parameter's
            ref->Array = identifier.Array;
            identifier.Entry = nullptr;
            identifier.Array = nullptr;
            out.Hold_Value(ref, TOKEN_PARAMETER_IDENTIFIER);
        } else {
            out.Hold_Value(Copy_Identifier(*data_ptr, type), type);
        }
        return;
    }
    if (had_identifier)
        Error("Identifier expected, incomplete function call or spline call found instead.");
    Hold_Expression_Value(out, value, count);
}

// Reads one right side into `out`; false when there is none (the token is pushed back).
bool Read_RValue(Value_Hold& out, bool par_flag, bool semi_flag, int old_table_index, const char* name = nullptr,
                 bool is_local = true)
{
    const short saved_ok = Ok_To_Declare;
    Get_Token();
    const int id = Token.Token_Id;
    bool found = true;

    if (Is_Numeric_Start(Token)) {
        Read_Numeric_RValue(out, par_flag, semi_flag, old_table_index);
    } else if (Is_Colour_Start(Token)) {
        Unget_Token();
        Ok_To_Declare = 0;
        Colour colour;
        Parse_Colour(colour);
        if (semi_flag)
            Parse_Semi_Colon(true);
        out.Hold_Value(New_Value(colour, "colour value"), TOKEN_COLOUR_IDENTIFIER);
    } else if (Is_Record_Identifier(id)) {
        if (par_flag && Token.Symbol_Table_Index <= old_table_index)
            out.Hold_Value(Make_Parameter_Ref(), TOKEN_PARAMETER_IDENTIFIER);
        else
            out.Hold_Value(Copy_Identifier(Token.Data, id), id);
    } else if (id == ARRAY_TOKEN) {
        out.Hold_Value(Parse_Array_Declare(), TOKEN_ARRAY_IDENTIFIER);
    } else if (Is_String_Start(id)) {
        Unget_Token();
        out.Hold_Value(Parse_String(false), TOKEN_STRING_IDENTIFIER);
    } else if (id == FUNCTION_TOKEN) {
        int type = TOKEN_FUNCTION_IDENTIFIER;
        Function_ID* function = Parse_DeclareFunction(&type, name, is_local);
        out.Hold_Value(function, type);
    } else if (id == SPLINE_TOKEN) {
        Experimental_Flag |= EXPERIMENTAL_SPLINE_FLAG;
        Parse_Begin();
        Spline_Struct* spline = Parse_Spline();
        Parse_End();
        out.Hold_Value(spline, TOKEN_SPLINE_IDENTIFIER);
    } else if (const Identifier_Kind* kind = Find_Keyword_Kind(id); kind != nullptr) {
        // A scene record: the identifier-kind table says how the keyword's value is read.
        out.Hold_Value(kind->Parse(), kind->Type);
    } else if (id == IDENTIFIER_TOKEN) {
        if (par_flag)
            Error("Cannot pass uninitialized identifier as macro parameter.\nInitialize identifier first.");
        Error("Cannot assign uninitialized identifier.");
    } else {
        Unget_Token();
        Object_Struct* object = Parse_Object();
        if (object != nullptr)
            out.Hold_Value(object, TOKEN_OBJECT_IDENTIFIER);
        else
            found = false;
    }
    Ok_To_Declare = saved_ok;
    return found;
}

}  // namespace

// ---- Values read ----

bool Token_Begins_Number()
{
    return Token_Begins_Expression() && Token.Token_Category != COLOUR_KEY_TOKEN && Token.Token_Id != COLOR_TOKEN &&
           Token.Token_Id != COLOUR_ID_TOKEN;
}

void Hold_Expression_Value(Value_Hold& out, const double* value, int count)
{
    switch (count) {
    case 1:
        out.Hold_Number(value[0]);
        return;
    case 2:
        out.Hold_Value(New_Value(UV_Vect(value[0], value[1]), "uv vector value"), TOKEN_UV_VECTOR_IDENTIFIER);
        return;
    case 3:
        out.Hold_Value(New_Value(Vector(value[0], value[1], value[2]), "vector value"), TOKEN_VECTOR_IDENTIFIER);
        return;
    case 4:
        out.Hold_Value(New_Value(Vector_4D(value[0], value[1], value[2], value[3]), "4d vector value"),
                       TOKEN_4D_VECTOR_IDENTIFIER);
        return;
    default:
        out.Hold_Value(
            New_Value(Colour(static_cast<float>(value[0]), static_cast<float>(value[1]), static_cast<float>(value[2]),
                             static_cast<float>(value[3]), static_cast<float>(value[4])),
                      "colour value"),
            TOKEN_COLOUR_IDENTIFIER);
        return;
    }
}

// ---- Holds ----

void Value_Hold::Register()
{
    if (Registered)
        return;
    if (Hold_Count == Hold_Capacity) {
        const size_t capacity = Hold_Capacity == 0 ? 64 : Hold_Capacity * 2;
        if (capacity > SIZE_MAX / sizeof(Value_Hold*))
            MAError("declaration holds", SIZE_MAX);
        Holds = static_cast<Value_Hold**>(
            qvx_realloc(Holds, capacity * sizeof(Value_Hold*), __FILE__, __LINE__, "declaration holds"));
        Hold_Capacity = capacity;
    }
    Holds[Hold_Count++] = this;
    Registered = true;
}

void Value_Hold::Unregister()
{
    if (!Registered)
        return;
    for (size_t i = Hold_Count; i > 0; i--) {
        if (Holds[i - 1] == this) {
            std::memmove(Holds + i - 1, Holds + i, (Hold_Count - i) * sizeof(Value_Hold*));
            Hold_Count--;
            break;
        }
    }
    Registered = false;
}

void Destroy_Value_Holds()
{
    if (Hold_Count != 0 || Holds == nullptr)
        return;
    qvx_free(Holds, __FILE__, __LINE__);
    Holds = nullptr;
    Hold_Capacity = 0;
}

void Value_Hold::Hold_Entry(Sym_Table_Entry* entry)
{
    if (entry == nullptr)
        return;
    Acquire_Entry(entry);
    Release_Entry(Entry);
    Entry = entry;
    Register();
}

void Value_Hold::Adopt_Entry(Sym_Table_Entry* entry)
{
    Release_Entry(Entry);
    Entry = entry;
    Register();
}

void Value_Hold::Hold_Array(Qvx_Array_Struct* array)
{
    if (array == nullptr)
        return;
    array->References++;
    if (Array != nullptr)
        Destroy_Ident_Data(Array, TOKEN_ARRAY_IDENTIFIER);
    Array = array;
    Register();
}

void Value_Hold::Hold_Value(void* data, int type)
{
    if (Data != nullptr)
        Destroy_Ident_Data(Data, Type);
    Has_Number = false;
    Data = data;
    Type = type;
    Register();
}

void Value_Hold::Hold_Number(double number)
{
    if (Data != nullptr)
        Destroy_Ident_Data(Data, Type);
    Data = nullptr;
    Has_Number = true;
    Number = number;
    Type = TOKEN_FLOAT_IDENTIFIER;
}

void* Value_Hold::Take_Value()
{
    if (Has_Number) {
        Has_Number = false;
        return New_Value(Number, "float value");
    }
    void* data = Data;
    Data = nullptr;
    return data;
}

void Value_Hold::Release()
{
    Sym_Table_Entry* entry = Entry;
    Qvx_Array_Struct* array = Array;
    void* data = Data;
    const int type = Type;
    Entry = nullptr;
    Array = nullptr;
    Data = nullptr;
    Has_Number = false;
    Unregister();
    Destroy_Ident_Data(data, type);
    if (array != nullptr)
        Destroy_Ident_Data(array, TOKEN_ARRAY_IDENTIFIER);
    Release_Entry(entry);
}

// ---- Storing ----

void Store_Value(int* type_ptr, void** data_ptr, int new_type, void* new_data, bool allow_redefine, bool removed)
{
    if (removed) {
        Destroy_Ident_Data(new_data, new_type);
        return;
    }
    const int old_type = *type_ptr;
    const bool had_value = old_type != TOKEN_UNDECLARED_IDENTIFIER && old_type != TOKEN_EMPTY_ARRAY;
    if (had_value && !allow_redefine && new_type != old_type) {
        Destroy_Ident_Data(new_data, new_type);
        Error("Attempted to redefine %s as %s.", Get_Token_String(old_type), Get_Token_String(new_type));
    }
    // The slot never shows the old data under the new type, nor freed data: swap first, then destroy.
    void* old_data = *data_ptr;
    *data_ptr = new_data;
    *type_ptr = new_type;
    if (had_value)
        Destroy_Ident_Data(old_data, old_type);
}

void Test_Redefine(int previous, int* type_ptr, void* old_data, bool allow_redefine)
{
    if (previous == TOKEN_UNDECLARED_IDENTIFIER || previous == TOKEN_EMPTY_ARRAY)
        return;
    if (allow_redefine || *type_ptr == previous) {
        Destroy_Ident_Data(old_data, previous);
        return;
    }
    const int new_type = *type_ptr;
    *type_ptr = previous;
    Error("Attempted to redefine %s as %s.", Get_Token_String(previous), Get_Token_String(new_type));
}

// ---- Entry points ----

bool Parse_RValue(int /*previous: read again when the value is stored*/, int* type_ptr, void** data_ptr,
                  Sym_Table_Entry* /*entry*/, bool par_flag, bool semi_flag, bool /*is_local*/, bool allow_redefine,
                  int old_table_index)
{
    Value_Hold value;
    if (!Read_RValue(value, par_flag, semi_flag, old_table_index))
        return false;
    const int type = value.Type;
    Store_Value(type_ptr, data_ptr, type, value.Take_Value(), allow_redefine, false);
    return true;
}

void Parse_Declare(bool is_local, bool after_hash)
{
    Ok_To_Declare = 0;
    if (!after_hash && opts.Language_Version > 349)
        Warning(0, "'declare' should be changed to '#declare'.\nFuture versions may not support 'declare' and may "
                   "require '#declare'.");
    const int table = is_local ? Table_Index : 1;

    LValue_Ok = 1;
    Get_Token();
    const int id = Token.Token_Id;
    const bool element = Token.Is_Array_Element != 0;
    Value_Hold target;
    int* type_ptr = nullptr;
    void** data_ptr = nullptr;
    bool allow_redefine = true;

    if (id == IDENTIFIER_TOKEN) {
        // A declaration of this name still under way in this table (the right side of `#declare R=M();`
        // declaring R again) is the target itself: no second entry hides it.
        Sym_Table_Entry* entry = Find_Symbol(table, Token.Token_String);
        if (entry != nullptr) {
            target.Hold_Entry(entry);
        } else {
            entry = Add_Symbol(table, Token.Token_String, TOKEN_UNDECLARED_IDENTIFIER);
            target.Hold_Entry(entry);
        }
        type_ptr = &entry->Type;
        data_ptr = &entry->Data;
    } else if (id == FUNCT_ID_TOKEN || id == VECTFUNCT_ID_TOKEN) {
        if (!element || Token.Data != nullptr)
            Error("Redeclaring functions is not allowed - #undef the function first!");
        target.Hold_Entry(Token.Entry);
        target.Hold_Array(Token.Array);
        type_ptr = Token.Type_Ptr;
        data_ptr = Token.Data_Ptr;
        allow_redefine = false;
    } else if (element && (id == TOKEN_EMPTY_ARRAY || Is_Identifier_Type(id))) {
        // The element itself, also through a parameter passed by reference: its type is the array's.
        target.Hold_Entry(Token.Entry);
        target.Hold_Array(Token.Array);
        type_ptr = Token.Type_Ptr;
        data_ptr = Token.Data_Ptr;
        allow_redefine = false;
    } else if (Is_Identifier_Type(id)) {
        // Where the name was found decides, not where its value lives: a parameter passed by reference is
        // an entry of the call's own table, and a #local of it changes the caller's identifier.
        if (is_local && Find_Symbol(Table_Index, Token.Token_String) == nullptr) {
            // A #local hides the outer identifier; the new entry starts undeclared.
            Sym_Table_Entry* entry = Add_Symbol(Table_Index, Token.Token_String, TOKEN_UNDECLARED_IDENTIFIER);
            target.Hold_Entry(entry);
            type_ptr = &entry->Type;
            data_ptr = &entry->Data;
        } else {
            target.Hold_Entry(Token.Entry);
            type_ptr = Token.Type_Ptr;
            data_ptr = Token.Data_Ptr;
        }
    } else {
        Parse_Error(IDENTIFIER_TOKEN);
    }

    LValue_Ok = 0;
    Get_Token();
    if (Token.Token_Id != EQUALS_TOKEN)
        Parse_Error(EQUALS_TOKEN);

    Ok_To_Declare = 1;
    Value_Hold value;
    const char* name = target.Entry != nullptr && target.Array == nullptr ? target.Entry->Name : nullptr;
    if (!Read_RValue(value, false, true, NO_TABLE_LIMIT, name, is_local))
        Expectation_Error("RValue to declare");
    const int type = value.Type;
    // A function never takes over a name that holds a value of another kind.
    if (type == TOKEN_FUNCTION_IDENTIFIER || type == TOKEN_VECTOR_FUNCTION_IDENTIFIER)
        allow_redefine = false;
    const bool removed = target.Array == nullptr && target.Entry != nullptr && target.Entry->Table_Index < 0;
    if (value.Has_Number && !removed && *type_ptr == TOKEN_FLOAT_IDENTIFIER && *data_ptr != nullptr) {
        // A float over a float: the slot keeps its block (what reads the slot sees the new value).
        *static_cast<double*>(*data_ptr) = value.Number;
        value.Has_Number = false;
    } else {
        Store_Value(type_ptr, data_ptr, type, value.Take_Value(), allow_redefine, removed);
    }
    target.Release();

    if (after_hash) {
        Ok_To_Declare = 0;
        Get_Token();
        if (Token.Token_Id != SEMI_COLON_TOKEN)
            Unget_Token();
        Ok_To_Declare = 1;
    }
}
