// Numeric expressions, vectors and colours, seen from outside: each value is written by #debug through
// str() or vstr(), and every mistake must stop the parse with its message and exit code 1.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "parser/scene_run.h"
#include "support/harness.h"

namespace {

using Scene_Run = scene_run::Debug_Run;

// Thin wrapper that lets the tests below pass only a scene. They read three things from the
// result: `debug` for the text #debug wrote, `err` for the messages and `exit_code`.
Scene_Run Run_Scene(const std::string& scene, const scene_run::Files& files = {})
{
    return scene_run::Run_With_Debug_File(scene, files);
}

// The end of the messages, where the error is.
std::string Tail(const std::string& text)
{
    // The size test comes first because `text.size() - 600` is unsigned: for a shorter text it
    // would wrap round and substr would throw. A text of 600 characters or fewer comes back whole.
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

// One row of a table: scene text to evaluate and the exact line it must print. The comparison is
// on text, so `expected` must carry the decimals that the `show` pattern asks for, as in
// "7.000000".
struct Shown
{
    const char* expression;
    const char* expected;
};

// One scene that shows every expression on a line of its own through `show`, which holds "E" where the
// expression goes; `prelude` declares what the expressions use.
void Expect_Shown(const std::string& prelude, const std::string& show, const std::vector<Shown>& cases)
{
    // All rows share one scene, so `prelude` runs once and anything a row changes stays changed
    // for the rows after it. The fixed version also feeds the row that shows `version` as
    // 3.500000.
    std::string scene = "#version 3.5;\n" + prelude + "\n";
    for (const Shown& row : cases) {
        std::string line = show;
        // Only the first capital E is replaced, so `show` must hold one and none may come before
        // the placeholder; without any, find gives npos and replace throws. With FLOAT, "1 + 2 *
        // 3" becomes `str((1 + 2 * 3), 0, 6)`. An E inside the expression itself does no harm.
        line.replace(line.find('E'), 1, row.expression);
        // The doubled backslash leaves `\n` for the scene's own string to turn into a line break.
        // Each row must print exactly one line, since the loop below pairs lines with rows by
        // position alone.
        scene += "#debug concat(" + line + ", \"\\n\")\n";
    }
    const Scene_Run run = Run_Scene(scene);
    std::istringstream lines(run.debug);
    for (const Shown& row : cases) {
        std::string line;
        // A fatal mistake in one row ends the whole run, so its line and those of later rows are
        // absent. The first absent line therefore points at the row to look at, and returning here
        // spares a failure for each row after it.
        if (!std::getline(lines, line)) {
            ADD_FAILURE() << row.expression << ": no output; the run ended with\n" << Tail(run.err);
            return;
        }
        EXPECT_EQ(line, row.expected) << row.expression;
    }
}

// Comparisons and "?" need parentheses inside a parameter.
const char* const FLOAT = "str((E), 0, 6)";
// Five components are always printed, so a shorter value ends in zeros: `V.y` shows as
// "2.200,0.000,0.000,0.000,0.000". A row shown this way cannot tell a float from a vector whose
// other components are 0.
const char* const VALUE = "vstr(5, (E), \",\", 0, 3)";

}  // namespace

// The rows are picked so that wrong grouping changes the result: `8 / 2 / 2` grouped from the
// right would be 8, and `1 - 2 - 3` would be 2. Division by zero sits among ordinary rows because
// it only warns, and the rows after it must still print.
TEST(Expressions, Arithmetic)
{
    Expect_Shown("", FLOAT,
                 {
                     {"1 + 2 * 3", "7.000000"},
                     {"2 + 3 * 4 - 6 / 2", "11.000000"},
                     {"1 - 2 - 3", "-4.000000"},  // left-associative
                     {"8 / 2 / 2", "2.000000"},
                     {"(1 + 2) * 3", "9.000000"},
                     {"- -3", "3.000000"},
                     {"+ + 3", "3.000000"},
                     {"-2 * -3", "6.000000"},
                     {"1 / 0", "inf"},  // the whole component is replaced, sign and all
                     {"-1 / 0", "inf"},
                     {"0 / 0", "inf"},
                     {"1e3 + .5", "1000.500000"},
                 });
}

// Equality, `<=` and `>=` allow a small difference, while `<` does not. So 3 and 3.00000000001 are
// equal and yet the first is also less than the second. `1 < 2 < 3` compares the result of `1 <
// 2`, which is 1, with 3. "?" groups from the right: `1 ? 2 : 3 ? 4 : 5` gives 2, where grouping
// from the left would give 4.
TEST(Expressions, ComparisonsAndLogic)
{
    Expect_Shown("", FLOAT,
                 {
                     {"3 = 3.00000000001", "1.000000"},
                     {"3 = 3.0000001", "0.000000"},
                     {"3 < 3.00000000001", "1.000000"},  // exact
                     {"3.00000000001 <= 3", "1.000000"},
                     {"3.0000001 <= 3", "0.000000"},
                     {"2 >= 2.00000000001", "1.000000"},
                     {"2 > 2", "0.000000"},
                     {"1 != 1.00000000001", "0.000000"},
                     {"1 != 2", "1.000000"},
                     {"1 < 2 < 3", "1.000000"},
                     {"1 | 0 & 0", "0.000000"},  // "&" and "|" bind equally, from the left
                     {"1 | (0 & 0)", "1.000000"},
                     {"!0.00000000001", "1.000000"},
                     {"!2", "0.000000"},
                     {"1 ? 2 : 3 ? 4 : 5", "2.000000"},
                     {"0 ? 2 : 0 ? 4 : 5", "5.000000"},
                     {"0.00000000001 ? 2 : 3", "3.000000"},
                 });
}

// `select` goes by the sign of its first argument. With three values they stand for negative, zero
// and positive; with two, zero shares the second. `div` and `int` cut towards zero, so div(7, -2)
// is -3 and not -4, and `mod` keeps the sign of its first argument.
TEST(Expressions, FloatFunctions)
{
    // The array exists for the dimension rows: two dimensions, the second of size 7, and asking
    // for a third gives 0 rather than an error. The rows for image size, clock and "scene.qvx"
    // depend on how the harness starts the program, so changing its settings or scene name changes
    // them.
    Expect_Shown("#declare A = array[3][7];", FLOAT,
                 {
                     {"abs(-3)", "3.000000"},
                     {"ceil(1.2) + floor(-1.2)", "0.000000"},
                     {"max(4)", "4.000000"},
                     {"max(1, 7, 3)", "7.000000"},
                     {"min(5, -2, 3)", "-2.000000"},
                     {"select(0, 1, 2)", "2.000000"},
                     {"select(0, 1, 2, 3)", "2.000000"},
                     {"select(1, 1, 2, 3)", "3.000000"},
                     {"select(-1 1 2, 3)", "1.000000"},
                     {"div(7, -2)", "-3.000000"},
                     {"mod(-7, 2)", "-1.000000"},
                     {"int(-2.5)", "-2.000000"},
                     // Out of range and NaN truncate to the lowest int.
                     {"int(1e10)", "-2147483648.000000"},
                     {"div(1, 0)", "-2147483648.000000"},
                     // mod(a, 0) is NaN: neither equal to 0 nor different from it.
                     {"(mod(1, 0) = 0) + (mod(1, 0) != 0)", "0.000000"},
                     {"pow(2, 10)", "1024.000000"},
                     {"pow(0, 1)", "0.000000"},
                     {"sqr(-1.5)", "2.250000"},
                     {"sqrt(16)", "4.000000"},
                     {"ln(exp(2))", "2.000000"},
                     {"log(1000)", "3.000000"},
                     {"acos(2)", "0.000000"},  // clamped, with a warning
                     {"asin(-2)", "-1.570796"},
                     {"atan2(1, 1)", "0.785398"},
                     {"degrees(pi)", "180.000000"},
                     {"radians(180)", "3.141593"},
                     {"cosh(0) + sinh(0) + tanh(0)", "1.000000"},
                     {"acosh(1) + asinh(0) + atanh(0)", "0.000000"},
                     {"true + yes + on", "3.000000"},
                     {"false + no + off", "0.000000"},
                     {"version", "3.500000"},
                     {"image_width + image_height", "14.000000"},
                     {"clock + clock_on", "0.000000"},
                     {"vdot(<1,2,3>, <4,5,6>)", "32.000000"},
                     {"vlength(<3,4,0>)", "5.000000"},
                     {"strlen(\"hello\")", "5.000000"},
                     {"asc(\"A\") + asc(\"\")", "65.000000"},
                     {"strcmp(\"abc\", \"abd\")", "-1.000000"},
                     {"val(\"  3.5e2xyz\")", "350.000000"},
                     {"val(\"abc\")", "0.000000"},
                     {"dimensions(A)", "2.000000"},
                     {"dimension_size(A, 2)", "7.000000"},
                     {"dimension_size(A 3)", "0.000000"},
                     {"defined(A) + defined(Nothing)", "1.000000"},
                     {"file_exists(\"scene.qvx\")", "1.000000"},
                     {"file_exists(\"missing.txt\")", "0.000000"},
                 });
}

// A stream's value is its index in order of creation, hence 0 and 1. `First` takes the first
// number of R in the prelude, so the row `rand(R)` gets the second: 2621932709 / 4294967295 =
// 0.610466. Each call advances its stream, so another `rand(R)` row placed before this one would
// change what it shows.
TEST(Expressions, RandomStreams)
{
    // state = state * 1812433253 + 12345 (mod 2^32), divided by 2^32 - 1: from 7, 4097110524 then 2621932709.
    Expect_Shown("#declare R = seed(7); #declare S = seed(7); #declare First = rand(R);", FLOAT,
                 {
                     {"R", "0.000000"},
                     {"S", "1.000000"},
                     {"First", "0.953933"},
                     {"rand(R)", "0.610466"},
                     {"rand(S)", "0.953933"},  // an independent stream with the same seed
                 });
}

// Operators work component by component, comparison included, which is why `=` between vectors
// gives a vector of ones and zeros. In `<1, -2 3>` the missing comma still separates two
// components. The long literal with `.y` picks 2*3-1 = 5 and adds the 3 from `.z`, giving 8.
TEST(Expressions, VectorsAndMembers)
{
    // The last turbulence row must give zeros: it shows that the number of octaves matters at all,
    // so the two clamping rows above it cannot pass merely because the argument is ignored. T
    // holds its 0.5 in the fifth place, as rgbt leaves filter at 0, and so `T + x` keeps it there.
    Expect_Shown("#declare V = <1.3,2.2,3.7>; #declare B = box { <-1,0,2>, <1,3,4> }; #declare C = rgbft "
                 "<0.2,0.4,0.6,0.8,1>; #declare T = rgbt <1,1,1,0.5>;",
                 VALUE,
                 {
                     {"2 * <1,2,3>", "2.000,4.000,6.000,0.000,0.000"},
                     {"<1,2,3> * 2", "2.000,4.000,6.000,0.000,0.000"},
                     {"<1,2> + <1,2,3>", "2.000,4.000,3.000,0.000,0.000"},
                     {"<1,2,3> = <1,2,4>", "1.000,1.000,0.000,0.000,0.000"},
                     {"-V", "-1.300,-2.200,-3.700,0.000,0.000"},
                     {"x + t", "1.000,0.000,0.000,1.000,0.000"},
                     {"u + v", "1.000,1.000,0.000,0.000,0.000"},
                     {"<1,2,3,4,5>", "1.000,2.000,3.000,4.000,5.000"},
                     {"<1, -2 3>", "1.000,-2.000,3.000,0.000,0.000"},
                     // Commas may be left out or follow the last component; any sum is a component.
                     {"<1 2 3 4>", "1.000,2.000,3.000,4.000,0.000"},
                     {"<1,2,3,>", "1.000,2.000,3.000,0.000,0.000"},
                     {"<1,2,3,4,5,>", "1.000,2.000,3.000,4.000,5.000"},
                     {"<V.x, 2*3-1, (4), -V.z>.y + <1,2,3>.z", "8.000,0.000,0.000,0.000,0.000"},
                     {"T + x", "2.000,1.000,1.000,0.000,0.500"},  // x widens with zeros
                     {"vcross(x, y)", "0.000,0.000,1.000,0.000,0.000"},
                     {"vrotate(x, <0,0,90>)", "0.000,1.000,0.000,0.000,0.000"},
                     {"vaxis_rotate(x, z, 90)", "0.000,1.000,0.000,0.000,0.000"},
                     {"vaxis_rotate(<1,2,3>, <0,0,0>, 45)", "1.000,2.000,3.000,0.000,0.000"},
                     {"vnormalize(<3,0,4>)", "0.600,0.000,0.800,0.000,0.000"},
                     {"vnormalize(<0,0,0>)", "0.000,0.000,0.000,0.000,0.000"},
                     {"min_extent()", "0.000,0.000,0.000,0.000,0.000"},
                     {"max_extent()", "0.000,0.000,0.000,0.000,0.000"},
                     {"min_extent(B)", "-1.000,0.000,2.000,0.000,0.000"},
                     {"max_extent(B)", "1.000,3.000,4.000,0.000,0.000"},
                     // Octaves are clamped to 1..10; a comma may follow the point.
                     {"vturbulence(2, 0.5, 0, V) = vturbulence(2, 0.5, 1, V,)", "1.000,1.000,1.000,0.000,0.000"},
                     {"vturbulence(2, 0.5, 20, V) = vturbulence(2, 0.5, 10, V)", "1.000,1.000,1.000,0.000,0.000"},
                     {"vturbulence(2, 0.5, 1, V) = vturbulence(2, 0.5, 6, V)", "0.000,0.000,0.000,0.000,0.000"},
                     {"V.y", "2.200,0.000,0.000,0.000,0.000"},
                     {"-V.y", "-2.200,0.000,0.000,0.000,0.000"},
                     {"<1,2,3,4,5>.transmit", "5.000,0.000,0.000,0.000,0.000"},
                     {"t.t + V.red", "2.300,0.000,0.000,0.000,0.000"},
                     // 0.2 * 0.297 + 0.4 * 0.589 + 0.6 * 0.114
                     {"C.gray", "0.363,0.000,0.000,0.000,0.000"},
                     // A float or a uv vector is promoted first: 5 * (0.297 + 0.589 + 0.114), 3 * 0.297 + 4 * 0.589.
                     {"(5).gray", "5.000,0.000,0.000,0.000,0.000"},
                     {"<3,4>.gray", "3.247,0.000,0.000,0.000,0.000"},
                 });
}

// Where a vector parameter is read, a float operand fills three components before it meets a shorter
// vector; a declaration expects one component, so there the same text is a uv vector.
TEST(Expressions, ExpectedCountShapesTheValue)
{
    // P is 1 + <1,2> = <2,3>, with nothing in z, so its product with z is 0 and with <1,1,0> is 5.
    // Written directly in vdot, the 1 becomes <1,1,1> and the sum <2,3,1>, whose product with z is
    // 1.
    Expect_Shown("#declare P = 1 + <1,2>;", FLOAT,
                 {
                     {"vdot(1 + <1,2>, z)", "1.000000"},
                     {"vdot(P, z)", "0.000000"},
                     {"vdot(P, <1,1,0>)", "5.000000"},
                     {"vdot(5, <1,1,1>)", "15.000000"},
                 });
}

// The fourth number lands where the keyword says: filter for rgb and rgbf, transmit for rgbt.
// Named components may come in any order, and those not named are 0 unless a colour comes first:
// `color C filter 0.25` changes only the filter of C and keeps its transmit of 1.
TEST(Expressions, Colours)
{
    const struct
    {
        const char* colour;
        const char* expected;
    } cases[] = {
        {"color 5", "5.000,5.000,5.000,5.000,5.000"},  // a float fills filter and transmit too
        {"color <1,2>", "1.000,2.000,0.000,0.000,0.000"},
        {"rgb 0.5", "0.500,0.500,0.500,0.000,0.000"},
        {"rgb <1,0,0,0.5>", "1.000,0.000,0.000,0.500,0.000"},
        {"rgbf <0.1,0.2,0.3,0.4>", "0.100,0.200,0.300,0.400,0.000"},
        {"rgbt <1,1,1,0.3>", "1.000,1.000,1.000,0.000,0.300"},
        {"rgbft <1,2,3,4,5>", "1.000,2.000,3.000,4.000,5.000"},
        {"color rgb <1,0,0> filter 0.5", "1.000,0.000,0.000,0.500,0.000"},
        {"color red 1 green 0.5", "1.000,0.500,0.000,0.000,0.000"},
        {"colour transmit 0.5 red 1", "1.000,0.000,0.000,0.000,0.500"},
        {"color C filter 0.25", "0.200,0.400,0.600,0.250,1.000"},
    };
    std::string scene = "#version 3.5;\n#declare C = rgbft <0.2,0.4,0.6,0.8,1>;\n";
    // The colour goes through a #declare instead of standing inside vstr. D is declared anew for
    // each row and shown before the next row replaces it.
    for (const auto& row : cases)
        scene += std::string("#declare D = ") + row.colour + ";\n#debug concat(vstr(5, D, \",\", 0, 3), \"\\n\")\n";
    const Scene_Run run = Run_Scene(scene);
    std::istringstream lines(run.debug);
    for (const auto& row : cases) {
        std::string line;
        // The result of getline is not tested: `line` is new for each row, so after an early end
        // of the run it stays empty and fails against the expected text, with the row's colour in
        // the message.
        std::getline(lines, line);
        EXPECT_EQ(line, row.expected) << row.colour << "\n" << Tail(run.err);
    }
    // The row `rgb <1,0,0,0.5>` gives rgb a fourth component. That earns a warning, yet the value
    // is kept as filter.
    EXPECT_TRUE(Contains(run.err, "Suspicious expression after rgb.")) << run.err;
}

TEST(Expressions, WarningsLetTheParseGoOn)
{
    const struct
    {
        const char* expression;
        const char* warning;
    } cases[] = {
        {"1/0", "Divide by zero."},
        {"acos(2)", "Domain error in acos."},
        {"asin(-2)", "Domain error in asin."},
        {"vlength(vnormalize(<0,0,0>))", "Normalizing zero-length vector."},
    };
    // Each expression gets a scene to itself, so a warning found in the messages belongs to that
    // expression and not to a neighbour.
    for (const auto& [expression, warning] : cases) {
        const Scene_Run run =
            Run_Scene(std::string("#version 3.5;\n#debug str(") + expression + ", 0, 1)\n#debug \"|after\"\n");
        EXPECT_TRUE(Contains(run.err, warning)) << expression << "\n" << run.err;
        // The text comes from a second #debug after the warning, so finding it shows that the
        // parser carried on past the expression.
        EXPECT_TRUE(Contains(run.debug, "|after")) << expression;
    }
}

TEST(Expressions, MistakesStopTheParse)
{
    // One level more than the 2000 that the nesting test below reads successfully; the parentheses
    // added around each expression in the loop make it 2002.
    const std::string deep_parentheses = std::string(2001, '(') + "1" + std::string(2001, ')');
    const struct
    {
        // A std::string and not a pointer as in the other tables, because the deep rows are built
        // at run time; a pointer into such a temporary would dangle once the table is initialised.
        std::string expression;
        const char* message;
    } cases[] = {
        {"<1,2> ? 1 : 2", "Conditional must evaluate to a float."},
        {"1 ? 2 3", "Expected ':'"},
        {"(<1,2,3> = <1,2,4>)", "Float expected but vector or color expression found."},
        {"max(1 2)", "Expected ')'"},
        {"select(1, 2, 3 4)", "Expected ')'"},
        {"rand(0)", "Illegal random number generator."},
        {"rand(seed(1) + 1)", "Illegal random number generator."},
        {"pow(0, 0)", "Domain error."},
        {"ln(0)", "ln of negative number 0.000000"},
        {"log(-1)", "log of negative number -1.000000"},
        {"sqrt(-1)", "sqrt of negative number -1.000000"},
        {"atan2(0, 0)", "Domain error in atan2!"},
        {"<1,2>.z", "Bad operands for period operator."},
        {"<1>", "Expected 'numeric expression'"},
        {"<1,2,3,4,5,6>", "Expected '>'"},
        {"<1,2;", "Expected '>'"},
        {"<1,<2,3>,4>", "Float expected but vector or color expression found."},
        {"x.vcross", "Expected 'x, y, or z'"},
        {"x.rgb", "Expected 'red, green, blue, filter, or transmit'"},
        {"x.sphere", "Expected 'x, y, z or color component'"},
        {"sum", "Expected 'numeric expression'"},
        {"prod(1)", "Expected 'numeric expression'"},
        {"1 +", "Expected 'numeric expression'"},
        {"vlength(<1,2,3,4>)", "Vector expected but color expression found."},
        {"dimensions(x)", "Expected 'array identifier'"},
        {"min_extent(1)", "Expected ')'"},
        {"abs 1", "Expected '('"},
        {deep_parentheses, "Expected 'numeric expression'"},
        {std::string(5000, '-') + "1", "Expected 'numeric expression'"},
    };
    for (const auto& [expression, message] : cases) {
        // The extra parentheses let comparisons and "?" be read inside str(), so that `1 ? 2 3`
        // fails at its missing ":" and not already at the "?".
        const Scene_Run run = Run_Scene("#version 3.5;\n#debug str((" + expression + "), 0, 1)\n");
        // Some rows are thousands of characters long, so failure messages show only the first 80.
        EXPECT_EQ(run.exit_code, 1) << expression.substr(0, 80);
        EXPECT_TRUE(Contains(run.err, message)) << expression.substr(0, 80) << "\n" << Tail(run.err);
        EXPECT_TRUE(Contains(run.err, "scene.qvx")) << expression.substr(0, 80);
    }
}

TEST(Expressions, NestingUpToTheLimitIsRead)
{
    // Here str() gets the text without extra parentheses, so the count is exactly 2000.
    const std::string parentheses = std::string(2000, '(') + "7" + std::string(2000, ')');
    const std::string minus = std::string(2000, '-') + "7";  // an even count
    const Scene_Run run =
        Run_Scene("#version 3.5;\n#debug str(" + parentheses + ", 0, 0)\n#debug str(" + minus + ", 0, 0)\n");
    // The two #debug calls print 7 each with no line break between them. The signs cancel in
    // pairs, which is why the second value is not negative.
    EXPECT_EQ(run.debug, "77") << Tail(run.err);
}

// Scenes older than version 1.50 read a parameter as a single factor.
TEST(Expressions, OldScenesReadSingleFactors)
{
    // After the factor `<3,4,0>` the old parameter is complete, so the parser wants ")" and meets
    // "+". The later versions accept a sum there, as the vdot rows under version 3.5 show.
    const Scene_Run run = Run_Scene("#version 1.0;\n#debug str(vlength(<3,4,0> + <1,1,1>), 0, 0)\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(Contains(run.err, "Expected ')', + found instead")) << run.err;
}

// A literal of plain numbers is read straight from the text; with a comment after its "<" the same
// literal is read token by token. Both ways give the same components, the same messages and the same
// line for the mistake after them, also at the nesting limit, where the sign of a component is one level.
TEST(Expressions, PlainLiteralsReadAsTheirTokens)
{
    // The list mixes spacing, signs, line breaks, numbers with more digits than a double holds
    // (9007199254740993 is 2^53 + 1), text following the ">" and malformed literals. In the first
    // scene below, which adds a pair of its own, 1998 parentheses plus the sign make 2000 levels,
    // 1999 plus the sign make 2001, and 1999 without a sign make 2000.
    const std::string literals[] = {
        "<1,2,3>",
        "< -1 , +2,- 3 >",
        "<.5e3,\n1e-05,\n\n0.30000000000000004>",
        "<1,2>",
        "<1,2,3,4,5>",
        "<1e,2E+,7.,0.>",
        "<123456789012345678901, 0.00000000000000000000001, 9007199254740993>",
        "<0.123456789012345,0.12345678,.000000001,7.00000000>",
        "<0.1234567890123456,0.949893,-0.0237476,1234567.1234567>",
        "<1,2,3>.y",
        "<1,2,3>*2",
        "<1,2,3>-1",
        "<1,2,3,4,5,6>",
        "<1,2,3,>",
        "<1,2 3>",
        "<1,--2,3>",
        "<1>",
        "<1,2,3>=2",
        "<1,2,3.5.5>",
        "<1,2,\n3",
        std::string(1998, '(') + "<1,-2,3>" + std::string(1998, ')'),
        std::string(1999, '(') + "<1,-2,3>" + std::string(1999, ')'),
        std::string(1999, '(') + "<1,2,3>" + std::string(1999, ')'),
    };
    // As an operand, and as the vector parameter of 300 translations (enough tokens for progress dots).
    const auto outcome = [](const std::string& literal) {
        std::string translations;
        for (int i = 0; i < 300; i++)
            translations += " translate " + literal;
        // Seventeen decimals expose differences in the last digits, and the factor 1e25 lifts
        // components too small to show up even there. The closing `mistake` stands after a blank
        // line and forces an error, whose line number is right only if the line breaks inside the
        // literal were counted.
        const std::string scenes[] = {
            "#version 3.5;\n#debug vstr(5, (" + literal + "), \",\", 0, 17)\n#debug vstr(5, (" + literal +
                ") * 1e25, \",\", 0, 3)\n\nmistake\n",
            "#version 3.5;\n#declare B = box { 0, 1" + translations +
                " }\n#debug vstr(3, min_extent(B), \",\", 0, 17)\n\nmistake\n",
        };
        std::vector<std::string> seen;
        for (const std::string& scene : scenes) {
            const Scene_Run run = Run_Scene(scene);
            // The progress dots are compared too, so both ways of reading must advance the token
            // count alike. "Parsing" has 7 letters, so the search for the end of the dots starts
            // at `dots + 7`, the first dot.
            const size_t dots = run.err.find("Parsing.");
            const size_t line = run.err.find("Line: ");
            const size_t message = run.err.find("Parse Error: ");
            // Five entries are added per scene, in this order: exit code, debug text, dots, line
            // and message. A piece that is not found becomes an empty string, so the positions
            // stay fixed, and the check on `plain[4]` below relies on that.
            seen.insert(seen.end(),
                        {std::to_string(run.exit_code), run.debug,
                         dots == std::string::npos ? "" : run.err.substr(dots, run.err.find_first_not_of(".\n", dots + 7) - dots),
                         line == std::string::npos ? "" : run.err.substr(line, run.err.find('\n', line) - line),
                         message == std::string::npos ? "" : run.err.substr(message, 60)});
        }
        return seen;
    };
    for (const std::string& literal : literals) {
        std::string by_tokens = literal;
        // An empty comment adds no token and no line break, so only the way of reading changes.
        // The search finds the first "<", which in the deeply nested literals stands behind all
        // the opening parentheses.
        by_tokens.insert(by_tokens.find('<') + 1, "/**/");
        const std::vector<std::string> plain = outcome(literal);
        EXPECT_EQ(plain, outcome(by_tokens)) << literal.substr(0, 80);
        // Entry 4 is the message of the first scene. Without this check, two runs that both
        // reported nothing would count as equal and the comparison above would prove little.
        EXPECT_NE(plain[4], "") << literal.substr(0, 80);  // the mistake or one in the literal
    }
}
