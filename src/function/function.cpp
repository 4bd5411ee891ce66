// Function declarations: the body is chosen by its first token, compiled, registered, and handed back
// as a new Function_ID cell that owns one reference of the registry entry.
#include "function/function.h"

#include <cmath>

#include "foundation/matrices.h"
#include "foundation/qvx_mem.h"
#include "foundation/splines.h"
#include "foundation/userio.h"
#include "frontend/quvix.h"
#include "function/fncode.h"
#include "function/fnsyntax.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/symbols.h"
#include "parser/tokenize.h"
#include "texture/pattern.h"
#include "texture/pigment.h"

namespace {

// Each of these numbers stands in for a body with no expression text. Parse_DeclareFunction turns
// it into a tree through FNSyntax_GetTrapExpression, the same call that receives the number of
// `internal(n)`, so every kind of body is compiled and registered by one route.
constexpr unsigned TRAP_PIGMENT = 0;
constexpr unsigned TRAP_TRANSFORM = 1;
constexpr unsigned TRAP_SPLINE = 2;
constexpr unsigned INTERNAL_PATTERN = 77;

// FunctionCode keeps its private data as an untyped pointer, so each pair of wrappers casts it
// back to one type. The cast is unchecked: Private_Copy, Private_Destroy and Private_Data must be
// set together and for the same type.
void* Copy_Pigment_Data(void* data)
{
    return Copy_Pigment(static_cast<const Pigment_Struct*>(data));
}
void Destroy_Pigment_Data(void* data)
{
    Destroy_Pigment(static_cast<Pigment_Struct*>(data));
}
void* Copy_Transform_Data(void* data)
{
    return Copy_Transform(static_cast<const Transform_Struct*>(data));
}
void Destroy_Transform_Data(void* data)
{
    Destroy_Transform(static_cast<Transform_Struct*>(data));
}
void* Copy_Spline_Data(void* data)
{
    return Copy_Spline(static_cast<const Spline_Struct*>(data));
}
void Destroy_Spline_Data(void* data)
{
    Destroy_Spline(static_cast<Spline_Struct*>(data));
}

// Takes no registry reference itself. The caller passes an index whose reference it already holds,
// or 0 as a placeholder until Compile_And_Register fills the cell.
Function_ID* New_Cell(unsigned index)
{
    Function_ID* id = New_Counted<Function_ID>("Function ID");
    *id = index;
    return id;
}

// Relies on compiler.Parameter() having run, since that call comes before the first body token is
// read.
void No_Parameters(const FunctionCode& code, const char* message)
{
    if (code.Parameter_Count != 0)
        Error("%s", message);
}

// The number of `internal(n)`: a float literal, range-tested as a double so no cast sees a huge value.
unsigned Parse_Internal_Number()
{
    Get_Token();
    if (Token.Token_Id != LEFT_PAREN_TOKEN)
        Parse_Error(LEFT_PAREN_TOKEN);
    Get_Token();
    if (Token.Token_Id != FLOAT_CONST_TOKEN)
        Expectation_Error("internal function identifier");
    const double number = std::trunc(Token.Token_Float);
    // The value is already truncated, so 76.9 selects 76. The negated form also rejects a NaN, and
    // the message clips the number to 1e9 so that its own cast fits an int.
    if (!(number >= 0.0 && number < static_cast<double>(QVXFPU_TrapTableSize)))
        Error("Function 'internal(%d)' does not exist.", number < 0.0 ? -1 : static_cast<int>(std::fmin(number, 1e9)));
    Get_Token();
    if (Token.Token_Id != RIGHT_PAREN_TOKEN)
        Parse_Error(RIGHT_PAREN_TOKEN);
    return static_cast<unsigned>(number);
}

// The pigment that a pigment function colours with, or that a pattern function takes its pattern from,
// read between its braces and kept as the function's private data.
void Parse_Function_Pigment(FunctionCode& code, bool pattern_only)
{
    code.Private_Copy = Copy_Pigment_Data;
    code.Private_Destroy = Destroy_Pigment_Data;
    Pigment_Struct* pigment = Create_Pigment();
    code.Private_Data = pigment;
    Parse_Begin();
    if (pattern_only)
        Parse_PatternFunction(pigment);
    else
        Parse_Pigment(&pigment);  // may hand back another pigment
    Parse_End();
    // Stored a second time because Parse_Pigment gets the pointer's address and may replace it;
    // otherwise the function would keep the earlier pigment. Post_Pigment then works on the final
    // one.
    code.Private_Data = pigment;
    Post_Pigment(pigment);
}

// Takes over the tree and frees it once compiled. `compiler` must have been built on this same
// `code`, because only `code` is passed to the registry, and the cell gets its real index last.
Function_ID* Compile_And_Register(FNCode& compiler, FunctionCode& code, ExprNodeStruct* tree, Function_ID* id)
{
    compiler.Compile(tree);
    FNSyntax_DeleteExpression(tree);
    *id = QVXFPU_AddFunction(&code);
    return id;
}

}  // namespace

Function_ID* Parse_DeclareFunction(int* token_type, const char* name, bool is_local)
{
    Function_ID* id = New_Cell(0);
    *token_type = TOKEN_FUNCTION_IDENTIFIER;
    FunctionCode code;
    FNCode compiler(&code, is_local, name);
    // The parameter list stands before the opening brace, so it has to be read ahead of
    // Parse_Begin.
    compiler.Parameter();

    Parse_Begin();
    Get_Token();
    ExprNodeStruct* tree = nullptr;
    switch (Token.Token_Id) {
    case INTERNAL_TOKEN:
        // The number is parsed first, as the argument, up to its closing parenthesis. The token
        // type stays that of a float function.
        tree = FNSyntax_GetTrapExpression(Parse_Internal_Number());
        code.Flags |= FUNCTION_INTERNAL_FLAG;
        break;
    case PIGMENT_TOKEN:
        No_Parameters(code, "Function parameters for pigment functions are not allowed.");
        tree = FNSyntax_GetTrapExpression(TRAP_PIGMENT);
        Parse_Function_Pigment(code, false);
        // The result is a vector, so both the size and the token type change from the float
        // defaults set above.
        code.Return_Size = 5;
        *token_type = TOKEN_VECTOR_FUNCTION_IDENTIFIER;
        break;
    case TRANSFORM_TOKEN:
        No_Parameters(code, "Function parameters for transform functions are not allowed.");
        tree = FNSyntax_GetTrapExpression(TRAP_TRANSFORM);
        code.Private_Copy = Copy_Transform_Data;
        code.Private_Destroy = Destroy_Transform_Data;
        code.Private_Data = Parse_Transform_Block(nullptr);
        code.Return_Size = 3;
        *token_type = TOKEN_VECTOR_FUNCTION_IDENTIFIER;
        break;
    case SPLINE_TOKEN: {
        No_Parameters(code, "Function parameters for spline functions are not allowed.");
        Experimental_Flag |= EXPERIMENTAL_SPLINE_FLAG;
        tree = FNSyntax_GetTrapExpression(TRAP_SPLINE);
        code.Private_Copy = Copy_Spline_Data;
        code.Private_Destroy = Destroy_Spline_Data;
        // The spline has braces of its own inside those of the function, hence this inner pair
        // besides the outer Parse_Begin and Parse_End.
        Parse_Begin();
        Spline_Struct* spline = Parse_Spline();
        Parse_End();
        code.Private_Data = spline;
        // The result is as wide as the spline that was just read: one with 3 terms makes a
        // function returning 3 values.
        code.Return_Size = static_cast<char>(spline->Terms);
        *token_type = TOKEN_VECTOR_FUNCTION_IDENTIFIER;
        break;
    }
    case PATTERN_TOKEN:
        No_Parameters(code, "Function parameters for pattern functions are not allowed.");
        tree = FNSyntax_GetTrapExpression(INTERNAL_PATTERN);
        // Pigment data is kept here too, but the token type is left alone, so a pattern gives a
        // float function.
        Parse_Function_Pigment(code, true);
        break;
    case STRING_LITERAL_TOKEN:
        compiler.SetFlag(2, Token.Token_String);
        Get_Token();
        if (Token.Token_Id == COMMA_TOKEN) {
            Get_Token();
            if (Token.Token_Id != STRING_LITERAL_TOKEN)
                Expectation_Error("valid function expression");
            compiler.SetFlag(1, Token.Token_String);
            // Two strings leave no expression to compile.
            Expectation_Error("valid function expression");
        }
        // The token after the string was read only to look for a comma. It already belongs to the
        // expression, so it goes back.
        Unget_Token();
        tree = FNSyntax_ParseExpression();
        break;
    default:
        // The token that chose this case is the first of the expression itself and must be read
        // again by the parser.
        Unget_Token();
        tree = FNSyntax_ParseExpression();
        break;
    }
    Compile_And_Register(compiler, code, tree, id);
    Parse_End();
    return id;
}

Function_ID* Parse_Function()
{
    Parse_Begin();
    Function_ID* id = Parse_FunctionContent();
    Parse_End();
    return id;
}

// Reads no braces and no parameter list, so the caller deals with whatever surrounds the
// expression. Parse_Function adds the braces.
Function_ID* Parse_FunctionContent()
{
    Function_ID* id = New_Cell(0);
    FunctionCode code;
    FNCode compiler(&code, false, nullptr);
    return Compile_And_Register(compiler, code, FNSyntax_ParseExpression(), id);
}

// Shares the registry entry instead of duplicating the compiled code. The extra reference belongs
// to the new cell and is given back by Destroy_Function, so each copy needs its own destroy.
Function_ID* Copy_Function(const Function_ID* id)
{
    QVXFPU_GetFunctionAndReference(*id);
    return New_Cell(*id);
}

void Destroy_Function(Function_ID* id)
{
    if (id == nullptr)
        return;
    // The index is read from the cell, so the registry reference must be released before the cell
    // is freed.
    QVXFPU_RemoveFunction(*id);
    Delete_Counted(id);
}
