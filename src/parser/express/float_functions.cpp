// The float atoms of expressions: literals, float identifiers, constants of the animation and the image,
// and the built-in float functions of the scene language.
#include <cmath>
#include <cstdlib>

#include "foundation/file_qvx.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "parser/express/internal.h"
#include "parser/frame.h"
#include "parser/parse.h"
#include "parser/parsestr.h"
#include "parser/symbols.h"
#include "parser/tokenize.h"

namespace {

constexpr double PI_VALUE = 3.141592653589793;
constexpr double DEGREES_PER_RADIAN = 57.29577951308232;
constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;
// The test applies to both arguments together; one of them may be zero.
constexpr double ATAN2_ZERO = 1e-10;  // both arguments this small have no direction

// "(x)": one float expression in parentheses.
double One_Argument()
{
    return Parse_Float_Param();
}

// "(a, b)": two float parameters, the comma optional.
void Two_Arguments(double& a, double& b)
{
    Parse_Float_Param2(&a, &b);
}

// The largest or smallest of one or more floats; here the commas are required.
double Extreme(bool largest)
{
    Get_Expected(LEFT_PAREN_TOKEN);
    double result = Parse_Float();
    for (;;) {
        Get_Token();
        if (Token.Token_Id == RIGHT_PAREN_TOKEN)
            return result;
        // Parse_Float pushed its look-ahead back, so this token directly follows the argument: a
        // parenthesis ends the list and a comma asks for another value. For max(3, 7, 5) the
        // result goes 3, 7, 7.
        if (Token.Token_Id != COMMA_TOKEN)
            Parse_Error(RIGHT_PAREN_TOKEN);
        const double next = Parse_Float();
        if (largest ? next > result : next < result)
            result = next;
    }
}

// select(a, b, c [, d]): the first two commas optional, the third required when d is given.
double Select()
{
    Get_Expected(LEFT_PAREN_TOKEN);
    const double a = Parse_Float();
    Parse_Comma();
    const double b = Parse_Float();
    Parse_Comma();
    const double c = Parse_Float();
    Get_Token();
    // The comma decides between the two forms. With four arguments, a of -1, 0 or 5 picks b, c or
    // d; with three, zero and positive values both pick c. Every argument given is read and
    // evaluated, whichever one is returned.
    if (Token.Token_Id == COMMA_TOKEN) {
        const double d = Parse_Float();
        Get_Expected(RIGHT_PAREN_TOKEN);
        return a < 0.0 ? b : (a == 0.0 ? c : d);
    }
    if (Token.Token_Id != RIGHT_PAREN_TOKEN)
        Parse_Error(RIGHT_PAREN_TOKEN);
    return a < 0.0 ? b : c;
}

// Returns radians. An argument pushed just outside the domain by rounding, such as 1.0000001,
// draws a warning and is treated as 1, where the library function would give NaN.
double Clamped_Arc(bool cosine)
{
    double x = One_Argument();
    if (x > 1.0) {
        Warning(0, cosine ? "Domain error in acos." : "Domain error in asin.");
        x = 1.0;
    } else if (x < -1.0) {
        Warning(0, cosine ? "Domain error in acos." : "Domain error in asin.");
        x = -1.0;
    }
    return cosine ? std::acos(x) : std::asin(x);
}

double Vector_Dot()
{
    Get_Expected(LEFT_PAREN_TOKEN);
    Vector a;
    Vector b;
    // Parse_Vector spreads a float, so an argument of 2 acts as <2,2,2>.
    Parse_Vector(a);
    Parse_Comma();
    Parse_Vector(b);
    Get_Expected(RIGHT_PAREN_TOKEN);
    return Dot(a, b);
}

double Vector_Length()
{
    Get_Expected(LEFT_PAREN_TOKEN);
    Vector a;
    Parse_Vector(a);
    Get_Expected(RIGHT_PAREN_TOKEN);
    return Length(a);
}

// The string functions of floats take their string in parentheses and free it.
UCS2* String_Argument()
{
    Get_Expected(LEFT_PAREN_TOKEN);
    return Parse_String(false);
}

double First_Unit()
{
    UCS2* text = String_Argument();
    Get_Expected(RIGHT_PAREN_TOKEN);
    // The unit is taken before the string is freed. An empty string gives 0, the value of its
    // terminator.
    const double result = text[0];
    qvx_free(text, __FILE__, __LINE__);
    return result;
}

double String_Length()
{
    UCS2* text = String_Argument();
    Get_Expected(RIGHT_PAREN_TOKEN);
    const double result = static_cast<double>(UCS2_strlen(text));
    qvx_free(text, __FILE__, __LINE__);
    return result;
}

double String_Compare()
{
    UCS2* a = String_Argument();
    Parse_Comma();
    UCS2* b = Parse_String(false);
    Get_Expected(RIGHT_PAREN_TOKEN);
    // Both strings are owned here and must stay alive until the comparison is done. The sign of
    // the result carries the order, and 0 means equal.
    const double result = UCS2_strcmp(a, b);
    qvx_free(a, __FILE__, __LINE__);
    qvx_free(b, __FILE__, __LINE__);
    return result;
}

double String_Value()
{
    Get_Expected(LEFT_PAREN_TOKEN);
    char* text = Parse_C_String(false);
    Get_Expected(RIGHT_PAREN_TOKEN);
    // strtod takes the longest leading number and ignores the rest: "12abc" gives 12, and text
    // with no number at its start gives 0.
    const double result = std::strtod(text, nullptr);
    qvx_free(text, __FILE__, __LINE__);
    return result;
}

double File_Exists()
{
    Get_Expected(LEFT_PAREN_TOKEN);
    char* name = Parse_C_String(true);
    Get_Expected(RIGHT_PAREN_TOKEN);
    // Found by the search and a regular file: a pipe or a device is never opened to answer.
    const std::string found = Locate_Filename(name, FILE_TYPE_DATA, false);
    // The name can be freed before the test below because the search result is held in its own
    // string.
    qvx_free(name, __FILE__, __LINE__);
    return !found.empty() && QVX_File_Exist(found.c_str()) ? 1.0 : 0.0;
}

// dimensions(A) and dimension_size(A, n). The sizes are taken before n is read: the expression of n
// may call a macro that undefines the array.
double Array_Dimensions(bool size_of_one)
{
    Get_Expected(LEFT_PAREN_TOKEN);
    Get_Token();
    if (Token.Token_Id != ARRAY_ID_TOKEN)
        Parse_Error(ARRAY_ID_TOKEN);
    // This reference points at the array behind the current token, so it must not be used once
    // another expression has been read.
    const auto& array = *static_cast<const Qvx_Array_Struct*>(Token.Data);
    // Dimensions holds one less than the number of dimensions: a stored 1 means a two-dimensional
    // array.
    const int dimensions = array.Dimensions + 1;
    int sizes[MAX_ARRAY_DIMENSIONS];
    for (int i = 0; i < dimensions; i++)
        sizes[i] = array.Sizes[i];

    double result = dimensions;
    if (size_of_one) {
        Parse_Comma();
        const int n = Truncate_To_Int(Parse_Float());
        // The index n counts from 1. For sizes 4 and 7, n = 2 gives 7, while n = 0 or n = 3 gives
        // 0 and no error.
        result = n >= 1 && n <= dimensions ? sizes[n - 1] : 0.0;
    }
    Get_Expected(RIGHT_PAREN_TOKEN);
    return result;
}

double Random_Value()
{
    const int index = Truncate_To_Int(One_Argument());
    // Checked before the generator is used, so stream_rand receives an index from 0 up to one
    // below the number of generators.
    if (index < 0 || index >= Number_Of_Random_Generators)
        Error("Illegal random number generator.");
    return stream_rand(index);
}

double Natural_Log(double x)
{
    // Zero is refused together with the negatives, since std::log would return minus infinity for
    // it.
    if (x <= 0.0)
        Error("ln of negative number %lf", x);
    return std::log(x);
}

double Decimal_Log(double x)
{
    if (x <= 0.0)
        Error("log of negative number %lf", x);
    return std::log10(x);
}

double Square_Root(double x)
{
    // Zero is allowed here, unlike in the logarithms.
    if (x < 0.0)
        Error("sqrt of negative number %lf", x);
    return std::sqrt(x);
}

double Arc_Tangent2(double a, double b)
{
    if (std::fabs(a) <= ATAN2_ZERO && std::fabs(b) <= ATAN2_ZERO)
        Error("Domain error in atan2!");
    // The first argument is the y of the direction and the second its x, so (1, 0) gives a quarter
    // turn, about 1.5708 radians.
    return std::atan2(a, b);
}

double Power(double a, double b)
{
    // std::pow would return 1 for this pair; the scene language treats it as an error.
    if (a == 0.0 && b == 0.0)
        Error("Domain error.");
    return std::pow(a, b);
}

}  // namespace

// Chooses by the current token. Constants consume nothing more, and functions read through their
// closing parenthesis and leave the token after it unread, as Read_Factor relies on when it looks
// for a "." member. The single number returned is spread by the caller over the components it
// wants.
double Parse_Float_Function()
{
    double a;
    double b;
    switch (Token.Token_Id) {
    case FLOAT_CONST_TOKEN:
        return Token.Token_Float;
    case FLOAT_ID_TOKEN:
        return *static_cast<const double*>(Token.Data);
    case ABS_TOKEN:
        return std::fabs(One_Argument());
    case ACOS_TOKEN:
        return Clamped_Arc(true);
    case ASIN_TOKEN:
        return Clamped_Arc(false);
    case ACOSH_TOKEN: {
        // The argument is read once and kept, because each call of One_Argument consumes tokens.
        // Multiplying two roots avoids squaring x, which could overflow for a large x. x = 1 gives
        // log(1) = 0, and x below 1 gives NaN.
        const double x = One_Argument();
        return std::log(x + std::sqrt(x + 1.0) * std::sqrt(x - 1.0));
    }
    case ASINH_TOKEN:
        return std::asinh(One_Argument());
    case ATANH_TOKEN:
        return std::atanh(One_Argument());
    case COSH_TOKEN:
        return std::cosh(One_Argument());
    case SINH_TOKEN:
        return std::sinh(One_Argument());
    case TANH_TOKEN:
        return std::tanh(One_Argument());
    case ATAN_TOKEN:
        return std::atan(One_Argument());
    case COS_TOKEN:
        return std::cos(One_Argument());
    case SIN_TOKEN:
        return std::sin(One_Argument());
    case TAN_TOKEN:
        return std::tan(One_Argument());
    case EXP_TOKEN:
        return std::exp(One_Argument());
    case CEIL_TOKEN:
        return std::ceil(One_Argument());
    case FLOOR_TOKEN:
        return std::floor(One_Argument());
    case ATAN2_TOKEN:
        Two_Arguments(a, b);
        return Arc_Tangent2(a, b);
    case DEGREES_TOKEN:
        // The trigonometric functions here work in radians, and this converts their results: pi
        // becomes 180.
        return One_Argument() * DEGREES_PER_RADIAN;
    case RADIANS_TOKEN:
        return One_Argument() * RADIANS_PER_DEGREE;
    case DIV_TOKEN:
        Two_Arguments(a, b);
        return Truncate_To_Int(a / b);
    case INT_TOKEN:
        return Truncate_To_Int(One_Argument());
    case MOD_TOKEN:
        // fmod truncates the quotient toward zero; a zero divisor gives NaN.
        Two_Arguments(a, b);
        // The result takes the sign of the dividend: -7 and 3 give -1, 7 and -3 give 1.
        return std::fmod(a, b);
    case POW_TOKEN:
        Two_Arguments(a, b);
        return Power(a, b);
    case LN_TOKEN:
        return Natural_Log(One_Argument());
    case LOG_TOKEN:
        return Decimal_Log(One_Argument());
    case SQRT_TOKEN:
        return Square_Root(One_Argument());
    case SQR_TOKEN: {
        // Writing One_Argument() twice in the product would demand a second parenthesised argument
        // from the scene text.
        const double x = One_Argument();
        return x * x;
    }
    case MAX_TOKEN:
        return Extreme(true);
    case MIN_TOKEN:
        return Extreme(false);
    case SELECT_TOKEN:
        return Select();
    case PI_TOKEN:
        return PI_VALUE;
    case TRUE_TOKEN:
    case YES_TOKEN:
    case ON_TOKEN:
        return 1.0;
    case FALSE_TOKEN:
    case NO_TOKEN:
    case OFF_TOKEN:
        return 0.0;
    case CLOCK_TOKEN:
        return opts.Clock;
    case CLOCK_DELTA_TOKEN:
        return Clock_Delta;
    case CLOCK_ON_TOKEN:
        return opts.Animation_Mode == 1 ? 1.0 : 0.0;
    case INITIAL_CLOCK_TOKEN:
        return opts.Initial_Clock;
    case FINAL_CLOCK_TOKEN:
        return opts.Final_Clock;
    case INITIAL_FRAME_TOKEN:
        return opts.Initial_Frame;
    case FINAL_FRAME_TOKEN:
        return opts.Final_Frame;
    case FRAME_NUMBER_TOKEN:
        return opts.Frame_Number;
    case IMAGE_WIDTH_TOKEN:
        return Frame.Image_Width;
    case IMAGE_HEIGHT_TOKEN:
        return Frame.Image_Height;
    case VERSION_TOKEN:
        // Turns the stored integer back into the version as written: 150 becomes 1.5.
        return opts.Language_Version * 0.01;
    case SEED_TOKEN:
        return stream_seed(Truncate_To_Int(One_Argument()));
    case RAND_TOKEN:
        return Random_Value();
    case VDOT_TOKEN:
        return Vector_Dot();
    case VLENGTH_TOKEN:
        return Vector_Length();
    case ASC_TOKEN:
        return First_Unit();
    case STRLEN_TOKEN:
        return String_Length();
    case STRCMP_TOKEN:
        return String_Compare();
    case VAL_TOKEN:
        return String_Value();
    case FILE_EXISTS_TOKEN:
        return File_Exists();
    case DEFINED_TOKEN:
        return Parse_Ifdef_Param() ? 1.0 : 0.0;
    case DIMENSIONS_TOKEN:
        return Array_Dimensions(false);
    case DIMENSION_SIZE_TOKEN:
        return Array_Dimensions(true);
    case INSIDE_TOKEN:
        return Parse_Inside();
    default:
        // `sum` and `prod` belong to function bodies; as a factor they have no value.
        Expectation_Error("numeric expression");
    }
}
