// The parser of `julia_fractal { <4-D parameter> keywords ... }`: the algebra, the function, the
// iteration limit, the march precision and the slice, then the modifiers and the fractal's set-up.
#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/userio.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "shapes/fractal.h"

namespace {

// Parse_Slice applies this to two different quantities: the squared length of the normal, so a
// length under 1e-5 counts as zero, and the bare t component, which must reach 1e-10 itself.
constexpr double ZERO_SLICE_EPSILON = 1e-10;

// Pairs a keyword with the function kind it selects. `pwr` is not in the table because two numbers
// follow it, so Parse_Fractal_Keyword handles it in its switch.
struct Function_Keyword
{
    int token;
    int kind;
};

constexpr Function_Keyword FUNCTION_KEYWORDS[] = {
    {SQR_TOKEN, FRACTAL_FUNC_SQR},     {CUBE_TOKEN, FRACTAL_FUNC_CUBE},   {RECIPROCAL_TOKEN, FRACTAL_FUNC_RECIPROCAL},
    {EXP_TOKEN, FRACTAL_FUNC_EXP},     {LN_TOKEN, FRACTAL_FUNC_LN},       {SIN_TOKEN, FRACTAL_FUNC_SIN},
    {ASIN_TOKEN, FRACTAL_FUNC_ASIN},   {COS_TOKEN, FRACTAL_FUNC_COS},     {ACOS_TOKEN, FRACTAL_FUNC_ACOS},
    {TAN_TOKEN, FRACTAL_FUNC_TAN},     {ATAN_TOKEN, FRACTAL_FUNC_ATAN},   {SINH_TOKEN, FRACTAL_FUNC_SINH},
    {ASINH_TOKEN, FRACTAL_FUNC_ASINH}, {COSH_TOKEN, FRACTAL_FUNC_COSH},   {ACOSH_TOKEN, FRACTAL_FUNC_ACOSH},
    {TANH_TOKEN, FRACTAL_FUNC_TANH},   {ATANH_TOKEN, FRACTAL_FUNC_ATANH},
};

// Leaves Slice_Normal at unit length; the distance is stored as written and is not divided. For
// <0, 0, 3, 4> the squared length is 25, so the normal becomes <0, 0, 0.6, 0.8>.
void Parse_Slice(Fractal_Struct* fractal)
{
    Parse_Vector4D(fractal->Slice_Normal);
    Parse_Comma();
    fractal->Slice_Distance = Parse_Float();
    Vector_4D& n = fractal->Slice_Normal;
    const double length2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2] + n[3] * n[3];
    if (length2 < ZERO_SLICE_EPSILON)
        Error("Slice vector is zero.");
    // Tested before the normal is scaled, on the component as written; a negative t passes because
    // of the absolute value.
    if (std::abs(n[3]) < ZERO_SLICE_EPSILON)
        Error("Slice t component is zero.");
    const double length = std::sqrt(length2);
    for (int i = 0; i < 4; i++)
        n[i] /= length;
}

// One keyword as the current token; false when it is none of them.
bool Parse_Fractal_Keyword(Fractal_Struct* fractal)
{
    // These keywords take no arguments, so a match is complete here. A later function keyword
    // replaces an earlier one.
    for (const Function_Keyword& keyword : FUNCTION_KEYWORDS)
        if (Token.Token_Id == keyword.token) {
            fractal->Function_Kind = keyword.kind;
            return true;
        }
    switch (Token.Token_Id) {
    case QUATERNION_TOKEN:
        fractal->Algebra = FRACTAL_QUATERNION;
        return true;
    case HYPERCOMPLEX_TOKEN:
        fractal->Algebra = FRACTAL_HYPERCOMPLEX;
        return true;
    case PWR_TOKEN:
        fractal->Function_Kind = FRACTAL_FUNC_PWR;
        Parse_Float_Param2(&fractal->Power_Exponent.x, &fractal->Power_Exponent.y);
        return true;
    case MAX_ITERATION_TOKEN: {
        // Beyond the range of int the largest int: its stacks are then too large to allocate.
        const double value = std::floor(Parse_Float());
        constexpr int LARGEST = std::numeric_limits<int>::max();
        // The negated test also sends NaN to 1, and the cast sees just values that fit an int. So
        // 7.9 gives 7, while 0.5 floors to 0 and gives 1.
        fractal->Max_Iteration = !(value > 0.0) ? 1 : value >= LARGEST ? LARGEST : static_cast<int>(value);
        return true;
    }
    case PRECISION_TOKEN:
        // The march precision is the reciprocal of the number written: 20 gives 0.05. Raising it
        // to at least 1 first keeps 0 or a negative number from reaching the division; both give
        // 1.
        fractal->Precision = 1.0 / std::max(Parse_Float(), 1.0);
        return true;
    case SLICE_TOKEN:
        Parse_Slice(fractal);
        return true;
    default:
        // A token of this category is reported here as an error; other unknown tokens end the
        // keyword list quietly.
        if (Token.Token_Category == FLOAT_FUNCT_TOKEN)
            Expectation_Error("fractal keyword");
        return false;
    }
}

}  // namespace

Object_Struct* Parse_Julia_Fractal()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Fractal_Struct* fractal = Create_Fractal();
    Parse_Vector4D(fractal->Julia_Parameter);
    // Keywords may come in any order. The first token that is none of them is pushed back, so that
    // Parse_Object_Mods reads it as its own first token.
    for (;;) {
        Get_Token();
        if (!Parse_Fractal_Keyword(fractal)) {
            Unget_Token();
            break;
        }
    }
    Parse_Object_Mods(fractal);
    // Runs last, once the parameter, the keywords and the modifiers are all stored in the object.
    SetUp_Fractal(fractal);
    return fractal;
}
