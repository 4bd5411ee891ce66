// The entry points through which the other parsers read floats and vectors: a parameter is a sum of
// products (a single factor in scenes older than version 1.50), and identifiers of functions never stand
// for themselves inside one.
#include "foundation/userio.h"
#include "frontend/options.h"
#include "parser/express/internal.h"
#include "parser/parse.h"
#include "parser/tokenize.h"

char Allow_Identifier_In_Call = 0;
// Parse_Unknown_Vector clears this before it reads a value and afterwards reports whether it has
// become nonzero.
char Identifier_In_Call = 0;

namespace {

// The level of a float or vector parameter; the token after it is current.
void Read_Parameter(EXPRESS value, int* count)
{
    // Language_Version is the version times 100. From 150 on, "2 + 3" is read as 5; below that the
    // value is 2 and the "+" stays current for the caller.
    if (opts.Language_Version > 149)
        Read_Sum(value, count);
    else
        Read_Factor(value, count);
}

// A vector parameter of `expected` components; missing components of a shorter vector are 0.
void Read_Vector_Parameter(EXPRESS value, int expected, const char* too_long)
{
    Identifier_Rule rule(0);
    int count = expected;
    // The plain-literal reader returns false with nothing read, so the general path can start from
    // the same token. When it succeeds, the first factor is already consumed and just the rest of
    // the sum is left to read.
    if (!Read_Plain_Vector_Factor(value, &count))
        Read_Parameter(value, &count);
    else if (opts.Language_Version > 149)
        Finish_Sum(value, &count);
    Unget_Token();
    if (count > expected)
        Error("%s", too_long);
    // A lone float was already spread over the expected count by its factor, so 2 becomes <2,2,2>.
    // This padding affects real vectors: <1,2> read as three components becomes <1,2,0>.
    for (int i = count; i < expected; i++)
        value[i] = 0.0;
}

}  // namespace

// Judges the current token and reads nothing, so a caller has to fetch the token first and push it
// back before parsing.
bool Token_Begins_Expression()
{
    switch (Token.Token_Category) {
    case TOKEN_FLOAT_FUNCTION:
    case TOKEN_VECTOR_FUNCTION:
    case TOKEN_COLOR_KEYWORD:
    case COLOR_TOKEN:
    case COLOUR_ID_TOKEN:
    case PLUS_TOKEN:
    case DASH_TOKEN:
    case EXCLAMATION_TOKEN:
    case LEFT_ANGLE_TOKEN:
    case LEFT_PAREN_TOKEN:
    case U_TOKEN:
    case V_TOKEN:
    case UV_ID_TOKEN:
    case VECTOR_4D_ID_TOKEN:
    case FUNCT_ID_TOKEN:
    case VECTFUNCT_ID_TOKEN:
    case SPLINE_ID_TOKEN:
        return true;
    default:
        return false;
    }
}

bool Token_Begins_Float()
{
    switch (Token.Token_Id) {
    case PLUS_TOKEN:
    case DASH_TOKEN:
    case LEFT_PAREN_TOKEN:
    case EXCLAMATION_TOKEN:
    case FUNCT_ID_TOKEN:
        return true;
    default:
        return Token.Token_Category == FLOAT_FUNCT_TOKEN;
    }
}

double Read_Float_Parameter()
{
    Identifier_Rule rule(0);
    EXPRESS value = {};
    // Asking for one component leaves a lone float at count 1, so Float_Of can take a larger count
    // as a vector and raise its error.
    int count = 1;
    Read_Parameter(value, &count);
    return Float_Of(value, count);
}

double Parse_Float()
{
    const double result = Read_Float_Parameter();
    Unget_Token();
    return result;
}

// Looks one token ahead and pushes it back in either case. With no expression there, the default
// is returned and the input is unchanged.
double Allow_Float(double default_value)
{
    Get_Token();
    const bool begins = Token_Begins_Expression();
    Unget_Token();
    return begins ? Parse_Float() : default_value;
}

// Inside the parentheses a whole expression is allowed, comparisons and conditionals included,
// unlike the plain sum of Parse_Float. Read_Express leaves the closing parenthesis current, so it
// is checked without another Get_Token and counts as consumed on return.
double Parse_Float_Param()
{
    Identifier_Rule rule(0);
    Get_Expected(LEFT_PAREN_TOKEN);
    EXPRESS value = {};
    int count = 1;
    Read_Express(value, &count);
    const double result = Float_Of(value, count);
    if (Token.Token_Id != RIGHT_PAREN_TOKEN)
        Parse_Error(RIGHT_PAREN_TOKEN);
    return result;
}

void Parse_Float_Param2(double* a, double* b)
{
    Identifier_Rule rule(0);
    Get_Expected(LEFT_PAREN_TOKEN);
    *a = Parse_Float();
    Parse_Comma();
    *b = Parse_Float();
    Get_Expected(RIGHT_PAREN_TOKEN);
}

// Accepts a literal with its signs and no expression: leading pluses are skipped, then one minus
// is allowed. "+ + -2" gives -2, while "- -2" is an error. The literal is consumed and nothing
// after it is read.
double Parse_Signed_Float()
{
    Get_Token();
    while (Token.Token_Id == PLUS_TOKEN)
        Get_Token();
    double sign = 1.0;
    if (Token.Token_Id == DASH_TOKEN) {
        sign = -1.0;
        Get_Token();
    }
    if (Token.Token_Id != FLOAT_CONST_TOKEN)
        Parse_Error(FLOAT_CONST_TOKEN);
    return sign * Token.Token_Float;
}

void Parse_Vector(Vector& vector)
{
    EXPRESS value = {};
    Read_Vector_Parameter(value, 3, "Vector expected but color expression found.");
    vector = {value[0], value[1], value[2]};
}

void Parse_Vector4D(Vector_4D& vector)
{
    EXPRESS value = {};
    Read_Vector_Parameter(value, 4, "Vector expected but color expression found.");
    vector = {value[0], value[1], value[2], value[3]};
}

void Parse_UV_Vect(UV_Vect& vector)
{
    EXPRESS value = {};
    Read_Vector_Parameter(value, 2, "UV_Vector expected but vector or color expression found.");
    vector = {value[0], value[1]};
}

void Parse_Scale_Vector(Vector& vector)
{
    Parse_Vector(vector);
    const char* const axis_names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; i++) {
        // The comparison is exact, so <2,0,1> becomes <2,1,1> while a tiny nonzero factor is kept.
        if (vector[i] == 0.0) {
            vector[i] = 1.0;
            Warning(0, "Illegal Value: Scale %s by 0.0. Changed to 1.0.", axis_names[i]);
        }
    }
}

int Allow_Vector(Vector& vector)
{
    Get_Token();
    const bool begins = Token_Begins_Expression();
    Unget_Token();
    // Returning 0 means that the caller's vector was not touched and the token is still to be
    // read.
    if (!begins)
        return 0;
    Parse_Vector(vector);
    return 1;
}

int Parse_Unknown_Vector(EXPRESS value, bool allow_identifier, bool* had_identifier)
{
    for (int i = 0; i < EXPRESS_SIZE; i++)
        value[i] = 0.0;
    Identifier_Rule rule(allow_identifier ? 1 : 0);
    Identifier_In_Call = 0;
    // Starting from one component lets the value show its own width: 5 returns 1 and <1,2,3>
    // returns 3. A start of 3 would spread the 5 and hide the difference. The components past the
    // returned count were cleared above.
    int count = 1;
    Read_Parameter(value, &count);
    Unget_Token();
    if (had_identifier != nullptr)
        *had_identifier = Identifier_In_Call != 0;
    return count;
}
