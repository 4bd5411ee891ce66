// The binary levels of expressions, lowest first: the conditional operator, "&" and "|", comparisons,
// "+" and "-", "*" and "/". Every level is left-associative and takes its operators at equal precedence;
// both operands are promoted to the larger count and the operator works component by component.
#include <array>
#include <cmath>
#include <limits>

#include "foundation/userio.h"
#include "parser/express/internal.h"
#include "parser/parse.h"
#include "parser/tokenize.h"

namespace {

// The tolerance makes rounding residue count as false: 1e-11 is false, -0.5 is true. A NaN is
// false too.
bool Is_True(double value)
{
    return std::fabs(value) > TRUTH_EPSILON;
}

double Truth(bool value)
{
    return value ? 1.0 : 0.0;
}

// The tokens that continue an expression after an operand; anything else ends it. A lone literal or
// identifier is tested against this once and goes straight back to its caller.
constexpr std::array<bool, TOKEN_COUNT> Continuation_Tokens()
{
    std::array<bool, TOKEN_COUNT> table{};
    // A token that starts an operator at any level below must be listed here, or Read_Express
    // would stop in front of it. The question mark is included so that a conditional right after a
    // single factor is noticed.
    for (const int id : {STAR_TOKEN, SLASH_TOKEN, PLUS_TOKEN, DASH_TOKEN, EQUALS_TOKEN, REL_NE_TOKEN, LEFT_ANGLE_TOKEN,
                         REL_LE_TOKEN, RIGHT_ANGLE_TOKEN, REL_GE_TOKEN, AMPERSAND_TOKEN, BAR_TOKEN, QUESTION_TOKEN})
        table[id] = true;
    return table;
}
constexpr std::array<bool, TOKEN_COUNT> CONTINUES_EXPRESSION = Continuation_Tokens();

bool Continues_Expression(int id)
{
    // The range test protects the table lookup from an id outside the token range.
    return id >= 0 && id < TOKEN_COUNT && CONTINUES_EXPRESSION[id];
}

// Brings both operands to the larger count.
void Promote_Both(EXPRESS left, int* left_count, EXPRESS right, int* right_count)
{
    // At most one side is widened. With 2 and <1,2,3> the float becomes <2,2,2>; with <1,2> and
    // <1,2,3> the shorter one becomes <1,2,0>.
    if (*left_count < *right_count)
        Promote_Express(left, left_count, *right_count);
    else if (*right_count < *left_count)
        Promote_Express(right, right_count, *left_count);
}

template <class Operation> void For_Each_Component(EXPRESS left, const EXPRESS right, int count, Operation operation)
{
    // The result replaces the left operand in place, which works because each component depends on
    // no other component.
    for (int i = 0; i < count; i++)
        left[i] = operation(left[i], right[i]);
}

double Quotient(double a, double b)
{
    // The whole component is replaced, so -1/0 and 0/0 are +infinity too.
    if (b == 0.0) {
        // Called once per component, so <1,2,3> / 0 warns three times: the 0 has been spread over
        // three components by then.
        Warning(0, "Divide by zero.");
        return std::numeric_limits<double>::infinity();
    }
    return a / b;
}

void Apply_Operator(int id, EXPRESS left, const EXPRESS right, int count)
{
    switch (id) {
    case STAR_TOKEN:
        For_Each_Component(left, right, count, [](double a, double b) { return a * b; });
        break;
    case SLASH_TOKEN:
        For_Each_Component(left, right, count, Quotient);
        break;
    case PLUS_TOKEN:
        For_Each_Component(left, right, count, [](double a, double b) { return a + b; });
        break;
    case DASH_TOKEN:
        For_Each_Component(left, right, count, [](double a, double b) { return a - b; });
        break;
    case EQUALS_TOKEN:
        // Comparisons give one truth value per component: <1,2,3> = <1,0,3> yields <1,0,1>.
        For_Each_Component(left, right, count,
                           [](double a, double b) { return Truth(std::fabs(a - b) <= TRUTH_EPSILON); });
        break;
    case REL_NE_TOKEN:
        For_Each_Component(left, right, count,
                           [](double a, double b) { return Truth(std::fabs(a - b) > TRUTH_EPSILON); });
        break;
    case LEFT_ANGLE_TOKEN:
        // Strict comparisons have no tolerance, while the two inclusive ones below accept a
        // difference of up to TRUTH_EPSILON in the wrong direction.
        For_Each_Component(left, right, count, [](double a, double b) { return Truth(a < b); });
        break;
    case RIGHT_ANGLE_TOKEN:
        For_Each_Component(left, right, count, [](double a, double b) { return Truth(a > b); });
        break;
    case REL_LE_TOKEN:
        For_Each_Component(left, right, count, [](double a, double b) { return Truth(!(a - b > TRUTH_EPSILON)); });
        break;
    case REL_GE_TOKEN:
        For_Each_Component(left, right, count, [](double a, double b) { return Truth(!(b - a > TRUTH_EPSILON)); });
        break;
    case AMPERSAND_TOKEN:
        // Both operands were parsed and evaluated before this point, so a false left side does not
        // skip the right one.
        For_Each_Component(left, right, count, [](double a, double b) { return Truth(Is_True(a) && Is_True(b)); });
        break;
    default:  // BAR_TOKEN
        For_Each_Component(left, right, count, [](double a, double b) { return Truth(Is_True(a) || Is_True(b)); });
        break;
    }
}

// The operand so far and the right one, promoted to one count, combined by the operator.
void Combine(int id, EXPRESS value, int* count, EXPRESS right, int right_count)
{
    Promote_Both(value, count, right, &right_count);
    Apply_Operator(id, value, right, *count);
}

bool Is_Term_Operator(int id)
{
    return id == STAR_TOKEN || id == SLASH_TOKEN;
}
bool Is_Sum_Operator(int id)
{
    return id == PLUS_TOKEN || id == DASH_TOKEN;
}
bool Is_Relation_Operator(int id)
{
    return id == EQUALS_TOKEN || id == REL_NE_TOKEN || id == LEFT_ANGLE_TOKEN || id == REL_LE_TOKEN ||
           id == RIGHT_ANGLE_TOKEN || id == REL_GE_TOKEN;
}
bool Is_Logical_Operator(int id)
{
    return id == AMPERSAND_TOKEN || id == BAR_TOKEN;
}

// Each level after its first operand, which is already read: while the current token is one of the
// level's operators, the right operand is read at the next higher level and combined.
void Continue_Term(EXPRESS value, int* count)
{
    while (Is_Term_Operator(Token.Token_Id)) {
        // The operator has to be saved now, because reading the right operand overwrites Token.
        const int id = Token.Token_Id;
        EXPRESS right = {};
        // The right operand is read at the width of the left one, so in <1,2,3> * 2 the factor
        // reader already spreads the 2. A wider right operand raises the count, and Combine then
        // widens the left side.
        int right_count = *count;
        Read_Factor(right, &right_count);
        Combine(id, value, count, right, right_count);
    }
}

void Continue_Sum(EXPRESS value, int* count)
{
    // The operand already read may be the start of a product, so its "*" and "/" are finished
    // first. In 2*3+4 this makes 6 before the "+" is seen; in 1+2*3 it does nothing and Read_Term
    // below delivers the 6.
    Continue_Term(value, count);
    while (Is_Sum_Operator(Token.Token_Id)) {
        const int id = Token.Token_Id;
        EXPRESS right = {};
        int right_count = *count;
        Read_Term(right, &right_count);
        Combine(id, value, count, right, right_count);
    }
}

void Continue_Relation(EXPRESS value, int* count)
{
    Continue_Sum(value, count);
    // Comparisons chain from the left on truth values: 3 > 2 > 1 is (3 > 2) > 1, that is 1 > 1,
    // which gives 0.
    while (Is_Relation_Operator(Token.Token_Id)) {
        const int id = Token.Token_Id;
        EXPRESS right = {};
        int right_count = *count;
        Read_Sum(right, &right_count);
        Combine(id, value, count, right, right_count);
    }
}

void Continue_Logical(EXPRESS value, int* count)
{
    Continue_Relation(value, count);
    // "&" and "|" share one level, so 1 | 1 & 0 is (1 | 1) & 0 and gives 0.
    while (Is_Logical_Operator(Token.Token_Id)) {
        const int id = Token.Token_Id;
        EXPRESS right = {};
        int right_count = *count;
        Read_Relation(right, &right_count);
        Combine(id, value, count, right, right_count);
    }
}

// After "?": both branches are always read; the condition picks one.
void Read_Conditional(EXPRESS value, int* count, int expected)
{
    // Read_Express reads its first operand at count 1, so a plain float passes this test whatever
    // width the caller expects.
    if (*count != 1)
        Error("Conditional must evaluate to a float.");
    const bool condition = Is_True(value[0]);

    // Both branches must be read to get past their tokens, so warnings and errors arise from the
    // branch not chosen as well. Each is a full expression, so a ? b : c ? d : e groups as a ? b :
    // (c ? d : e).
    EXPRESS first = {};
    int first_count = expected;
    Read_Express(first, &first_count);
    if (Token.Token_Id != COLON_TOKEN)
        Parse_Error(COLON_TOKEN);
    EXPRESS second = {};
    int second_count = expected;
    Read_Express(second, &second_count);

    const double* chosen = condition ? first : second;
    for (int i = 0; i < EXPRESS_SIZE; i++)
        value[i] = chosen[i];
    *count = condition ? first_count : second_count;
}

}  // namespace

void Promote_Express(EXPRESS value, int* count, int target)
{
    // A value is never narrowed. A caller that asked for three components can get five back and
    // has to check the count itself.
    if (*count >= target)
        return;
    const double fill = *count == 1 ? value[0] : 0.0;
    for (int i = *count; i < target; i++)
        value[i] = fill;
    *count = target;
}

void Spread_Float(EXPRESS value, int count, double number)
{
    for (int i = 0; i < count; i++)
        value[i] = number;
}

double Float_Of(const EXPRESS value, int count)
{
    if (count > 1)
        Error("Float expected but vector or color expression found.");
    return value[0];
}

void Get_Expected(int id)
{
    Get_Token();
    if (Token.Token_Id != id)
        Parse_Error(id);
}

void Read_Term(EXPRESS value, int* count)
{
    Read_Factor(value, count);
    Continue_Term(value, count);
}

// Reads one factor and not a term, since Continue_Sum begins by finishing the product that the
// factor may start.
void Read_Sum(EXPRESS value, int* count)
{
    Read_Factor(value, count);
    Finish_Sum(value, count);
}

void Finish_Sum(EXPRESS value, int* count)
{
    if (Is_Term_Operator(Token.Token_Id) || Is_Sum_Operator(Token.Token_Id))  // most sums are one factor
        Continue_Sum(value, count);
}

// Starts from a factor in the same way; Continue_Relation completes the product and then the sum
// before it looks for a comparison.
void Read_Relation(EXPRESS value, int* count)
{
    Read_Factor(value, count);
    Continue_Relation(value, count);
}

void Read_Logical(EXPRESS value, int* count)
{
    Read_Factor(value, count);
    Continue_Logical(value, count);
}

void Read_Express(EXPRESS value, int* count)
{
    // The caller's width is set aside and the first factor read at count 1. Spreading it at once
    // would turn the 1 in "1 ? a : b" into a vector, and the condition would be refused. With 3
    // expected, 2 + <1,2,3> still gives <3,4,5>, and a lone 2 is widened at the end.
    const int expected = *count;
    *count = 1;
    Read_Factor(value, count);
    if (Continues_Expression(Token.Token_Id)) {
        Continue_Logical(value, count);
        if (Token.Token_Id == QUESTION_TOKEN) {
            Read_Conditional(value, count, expected);
            // No promotion is needed on this path: each branch was read with the caller's width
            // and has been widened already.
            return;
        }
    }
    Promote_Express(value, count, expected);
}

// Pushes back the one look-ahead token that the internal reader leaves current, so the next
// Get_Token of the caller returns it. The wrappers below do the same for their levels.
void Parse_Express(EXPRESS value, int* count)
{
    Read_Express(value, count);
    Unget_Token();
}

void Parse_Logical(EXPRESS value, int* count)
{
    Read_Logical(value, count);
    Unget_Token();
}

// Reads sums joined by comparisons and stops before "&", "|" or "?".
void Parse_Rel_Term(EXPRESS value, int* count)
{
    Read_Relation(value, count);
    Unget_Token();
}

// Reads a whole sum of products, despite the word Factor in the name.
void Parse_Rel_Factor(EXPRESS value, int* count)
{
    Read_Sum(value, count);
    Unget_Token();
}

void Parse_Num_Term(EXPRESS value, int* count)
{
    Read_Term(value, count);
    Unget_Token();
}

// Reads a single factor with its member, so in 2*3 the value is 2 and the "*" is left for the
// caller.
void Parse_Num_Factor(EXPRESS value, int* count)
{
    Read_Factor(value, count);
    Unget_Token();
}
