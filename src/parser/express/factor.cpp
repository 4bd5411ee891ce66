// One factor of an expression: unary operators, parentheses, the atoms of every kind and the "." member
// that selects one component of any factor.
#include <cmath>

#include "foundation/userio.h"
#include "parser/express/internal.h"
#include "parser/parse.h"
#include "parser/tokenize.h"

namespace {

int Factor_Depth = 0;  // factors enclosing the one being read

constexpr double GREY_RED = 0.297;
constexpr double GREY_GREEN = 0.589;
constexpr double GREY_BLUE = 0.114;

// The component a member token names, or -1 with its expectation error given.
int Member_Index()
{
    switch (Token.Token_Id) {
    case X_TOKEN:
    case U_TOKEN:
    case RED_TOKEN:
        return 0;
    case Y_TOKEN:
    case V_TOKEN:
    case GREEN_TOKEN:
        return 1;
    case Z_TOKEN:
    case BLUE_TOKEN:
        return 2;
    case T_TOKEN:
    case FILTER_TOKEN:
        return 3;
    case TRANSMIT_TOKEN:
        return 4;
    default:
        break;
    }
    if (Token.Token_Category == TOKEN_VECTOR_FUNCTION)
        Expectation_Error("x, y, or z");
    if (Token.Token_Category == TOKEN_COLOR_KEYWORD)
        Expectation_Error("red, green, blue, filter, or transmit");
    Expectation_Error("x, y, z or color component");
}

// After ".": the value becomes the one component named, spread over the count the caller expects.
void Select_Member(EXPRESS value, int* count, int expected)
{
    Get_Token();
    double component;
    if (Token.Token_Id == GRAY_TOKEN) {
        // A float or a uv vector is first promoted like any operand, so all three channels are defined.
        Promote_Express(value, count, 3);
        component = value[0] * GREY_RED + value[1] * GREY_GREEN + value[2] * GREY_BLUE;
    } else {
        const int index = Member_Index();
        if (index >= *count)
            Error("Bad operands for period operator.");
        component = value[index];
    }
    *count = expected;
    Spread_Float(value, expected, component);
}

// The end of a factor: the token after it, and a "." member with the token after that.
void Read_Member(EXPRESS value, int* count, int expected)
{
    Get_Token();
    if (Token.Token_Id == PERIOD_TOKEN) {
        Select_Member(value, count, expected);
        Get_Token();
    }
}

void Negate(EXPRESS value)
{
    for (int i = 0; i < EXPRESS_SIZE; i++)
        value[i] = -value[i];
}

void Logical_Not(EXPRESS value)
{
    for (int i = 0; i < EXPRESS_SIZE; i++)
        value[i] = std::fabs(value[i]) > TRUTH_EPSILON ? 0.0 : 1.0;
}

// Step 2 of a factor: its first token is current; on return the factor's own tokens are read and nothing
// more. Ok_To_Declare is 1 here and `saved_ok` is the caller's.
void Read_Atom(EXPRESS value, int* count, short saved_ok)
{
    // The common case first: a literal or a float identifier.
    if (Token.Token_Id == FLOAT_CONST_TOKEN) {
        Spread_Float(value, *count, Token.Token_Float);
        return;
    }
    if (Token.Token_Id == FLOAT_ID_TOKEN) {
        Spread_Float(value, *count, *static_cast<const double*>(Token.Data));
        return;
    }
    for (;;) {
        switch (Token.Token_Category) {
        case PLUS_TOKEN:
            Get_Token();
            continue;
        case DASH_TOKEN:
        case EXCLAMATION_TOKEN: {
            const bool negate = Token.Token_Category == DASH_TOKEN;
            Ok_To_Declare = saved_ok;
            Read_Factor(value, count);
            Unget_Token();
            Ok_To_Declare = 1;
            if (negate)
                Negate(value);
            else
                Logical_Not(value);
            return;
        }
        case LEFT_PAREN_TOKEN:
            Read_Express(value, count);
            if (Token.Token_Id != RIGHT_PAREN_TOKEN)
                Parse_Error(RIGHT_PAREN_TOKEN);
            return;
        case TOKEN_FLOAT_FUNCTION:
            Spread_Float(value, *count, Parse_Float_Function());
            return;
        case TOKEN_VECTOR_FUNCTION:
            Parse_Vector_Function(value, count);
            return;
        case LEFT_ANGLE_TOKEN:
            // A literal of plain numbers nests one factor deeper at most (a component's sign).
            if (Factor_Depth < MAX_EXPRESSION_NESTING && Read_Plain_Vector_Literal(value, count))
                return;
            Parse_Vector_Literal(value, count);
            return;
        case U_TOKEN:
            value[0] = 1.0;
            value[1] = 0.0;
            *count = 2;
            return;
        case V_TOKEN:
            value[0] = 0.0;
            value[1] = 1.0;
            *count = 2;
            return;
        case T_TOKEN:
            value[0] = value[1] = value[2] = 0.0;
            value[3] = 1.0;
            *count = 4;
            return;
        case UV_ID_TOKEN: {
            const auto& uv = *static_cast<const UV_Vect*>(Token.Data);
            value[0] = uv.u;
            value[1] = uv.v;
            *count = 2;
            return;
        }
        case VECTOR_4D_ID_TOKEN: {
            const auto& vector = *static_cast<const Vector_4D*>(Token.Data);
            for (int i = 0; i < 4; i++)
                value[i] = vector[i];
            *count = 4;
            return;
        }
        case COLOUR_ID_TOKEN: {
            const auto& colour = *static_cast<const Colour*>(Token.Data);
            for (int i = 0; i < 5; i++)
                value[i] = colour[i];
            *count = 5;
            return;
        }
        case FUNCT_ID_TOKEN:
        case VECTFUNCT_ID_TOKEN:
        case SPLINE_ID_TOKEN:
            Parse_Call_Atom(value, count);
            return;
        default:
            Expectation_Error("numeric expression");
        }
    }
}

}  // namespace

void Read_Factor(EXPRESS value, int* count)
{
    // Refused at the opening token of the level too many, before anything inside it is read.
    if (Factor_Depth > MAX_EXPRESSION_NESTING)
        Expectation_Error("numeric expression");
    Factor_Depth++;
    const int expected = *count;
    const short saved_ok = Ok_To_Declare;
    Ok_To_Declare = 1;

    Get_Token();
    Read_Atom(value, count, saved_ok);

    Ok_To_Declare = saved_ok;
    Read_Member(value, count, expected);
    Factor_Depth--;
}

bool Read_Plain_Vector_Factor(EXPRESS value, int* count)
{
    // The literal's own factor and the sign of a component nest two levels deeper.
    if (Factor_Depth >= MAX_EXPRESSION_NESTING - 1)
        return false;
    const int expected = *count;
    bool next_read = false;
    if (!Read_Plain_Vector(value, count, next_read))
        return false;
    if (!next_read) {
        Factor_Depth++;
        Read_Member(value, count, expected);
        Factor_Depth--;
    }
    return true;
}
