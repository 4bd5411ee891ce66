// Declared functions compiled and run at parse time: operators, built-ins, calls, loops, members, folding,
// and the compiler's and the machine's errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "parser/scene_run.h"

namespace {

struct Value_Case
{
    // Pasted into the scene before the expression. All cases of one table share a scene, so later
    // cases may use earlier names and leave this empty, but a function name can be declared only
    // once per table.
    const char* declarations;
    const char* expression;  // a float expression of the scene language
    double expected;
};

// Runs every case in one scene; each prints "<<value>>".
std::vector<double> Run_Values(const std::vector<Value_Case>& cases)
{
    std::string scene;
    for (const Value_Case& c : cases) {
        scene += c.declarations;
        // Nine decimals round by at most 5e-10, well within the 1e-8 that Expect_Values allows.
        scene += "\n#debug concat(\"<<\", str(";
        scene += c.expression;
        scene += ", 0, 9), \">>\")\n";
    }
    // One fatal error in any declaration ends the run for the whole table, so the printed error
    // text is the guide to the case at fault.
    const auto result = scene_run::Run_Scene(scene);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(result.run.exit_code, 0) << result.run.err;
    std::vector<double> values;
    size_t at = 0;
    while ((at = result.run.err.find("<<", at)) != std::string::npos) {
        values.push_back(std::strtod(result.run.err.c_str() + at + 2, nullptr));
        at += 2;
    }
    return values;
}

void Expect_Values(const std::vector<Value_Case>& cases)
{
    const std::vector<double> values = Run_Values(cases);
    // Values are matched to cases by position only, so a missing one would shift the rest and let
    // the loop read past the end.
    ASSERT_EQ(values.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++)
        EXPECT_NEAR(values[i], cases[i].expected, 1e-8) << cases[i].declarations << " " << cases[i].expression;
}

TEST(Functions, EvaluateAtParseTime)
{
    // The comparison function C gives each operator its own power of two, so a wrong sum shows
    // which operator failed: C(1, 2) is 1 + 2 + 8 for <, <= and !=. F(1 G(2, 0, 0)) is 1 * 2 + 4 =
    // 6. In B any nonzero value counts as true, so B(-1, 3) gives 1 + 2 = 3.
    Expect_Values({
        {"#declare F = function(a, b) { a * 2 + b }", "F(3, 4)", 10.0},
        {"#declare G = function { x*x + y - z }", "G(2, 3, 1)", 6.0},
        {"", "F(1 G(2, 0, 0))", 6.0},  // commas are optional; the inner call does not overwrite a
        {"", "F(G(1, 1, 1), G(2, 0, 0))", 6.0},
        {"#declare U = function(u, v) { u - v }", "U(5, 2)", 3.0},
        {"#declare Z = function(a) { x + y + z + a }", "Z(4)", 4.0},  // unnamed registers read 0
        {"#declare C = function(a, b) { (a < b) + 2*(a <= b) + 4*(a = b) + 8*(a != b) + 16*(a > b) + 32*(a >= b) }",
         "C(1, 2)", 1 + 2 + 8},
        {"", "C(2, 2)", 2 + 4 + 32},
        {"", "C(3, 2)", 8 + 16 + 32},
        {"#declare B = function(a, b) { (a | b) + 2*(a & b) }", "B(0, 3)", 1.0},
        {"", "B(-1, 3)", 3.0},
        {"", "B(0, 0)", 0.0},
        {"#declare N = function(a) { -a * -2 - -a }", "N(3)", 9.0},
    });
}

TEST(Functions, BuiltInsFollowTheirFormulas)
{
    // Where results are combined, factors such as 10 and 100 keep the parts apart. R(-2.5) tells
    // floor (-3) from int, which cuts towards zero (-2). P(7, 2) adds mod 1, div 3 times 10 and
    // 2^7 = 128 to the arctangent. For select, zero goes with the positive side in the
    // three-argument form but has its own value in the four-argument form: S(0) is 20 + 2. The
    // arguments near 3e9 exceed a 32-bit integer, so a conversion through one would spoil the
    // result.
    Expect_Values({
        {"#declare T = function(a) { sin(a) + cos(a) + tan(a) }", "T(0.5)",
         std::sin(0.5) + std::cos(0.5) + std::tan(0.5)},
        {"#declare H = function(a) { sinh(a) + cosh(a) - tanh(a) + asinh(a) + atanh(a / 2) }", "H(0.5)",
         std::sinh(0.5) + std::cosh(0.5) - std::tanh(0.5) + std::asinh(0.5) + std::atanh(0.25)},
        {"#declare A = function(a) { asin(a) + acos(a) + atan(a) + acosh(a + 1) }", "A(0.5)",
         std::asin(0.5) + std::acos(0.5) + std::atan(0.5) + std::acosh(1.5)},
        {"#declare R = function(a) { floor(a) + 10*ceil(a) + 100*int(a) + 1000*abs(a) }", "R(-2.5)",
         -3 + 10 * -2 + 100 * -2 + 1000 * 2.5},
        {"#declare E = function(a) { sqrt(a) + exp(a) + ln(a) + log(a) + sqr(a) }", "E(4)",
         2 + std::exp(4.0) + std::log(4.0) + std::log10(4.0) + 16},
        {"#declare D = function(a) { degrees(a) + radians(180) }", "D(1)", 57.29577951308232 + M_PI},
        {"#declare P = function(a, b) { atan2(a, b) + mod(a, b) + 10 * div(a, b) + pow(b, a) }", "P(7, 2)",
         std::atan2(7.0, 2.0) + 1 + 30 + 128},
        {"#declare I = function(a) { int(a) - a }", "I(3e9 + 0.5)", -0.5},  // truncated in double
        {"#declare Q = function(a) { div(a, 1) }", "Q(-3e9 - 0.5)", -3e9},
        {"#declare Mx = function(a) { max(1, a, 2) + 10 * min(3, a, 5) }", "Mx(4)", 4 + 30},
        {"", "Mx(0)", 2 + 0},
        {"#declare S = function(a) { select(a, 10, 20) + select(a, 1, 2, 3) }", "S(-1)", 11.0},
        {"", "S(0)", 22.0},
        {"", "S(1)", 23.0},
        {"#declare Pw = function(a) { pow(a, 2) + pow(a, 3) + pow(a, 4) + pow(a, 5) + pow(a, 6) + pow(a, 7) + "
         "pow(a, 8) + pow(a, 0.5) }",
         "Pw(2)", 4 + 8 + 16 + 32 + 64 + 128 + 256 + std::sqrt(2.0)},
        {"#declare K = function { pi + clock }", "K(0, 0, 0)", M_PI},
        {"#declare Fl = 2.5;\n#declare Fv = function(a) { a * Fl }", "Fv(2)", 5.0},
    });
}

TEST(Functions, LoopsKeepTheEnclosingValues)
{
    // A loop runs while outer operands are still waiting, and these must survive it. S5(2) has
    // inner sums 2 for i = 1 and 2 + 4 = 6 for i = 2, so it is 2 * (2 + 2 + 6) = 20. S4 starts
    // above its end and gives the empty sum, 0. In S6 the end value is itself a call, Fn(0.2) = 2,
    // and the body calls Fn again: (1 + 10) + (2 + 20) = 33. S8 keeps six operands waiting around
    // its loop.
    Expect_Values({
        {"#declare S1 = function { 1 + sum(i, 1, 3, i) }", "S1(0, 0, 0)", 7.0},
        {"#declare S2 = function { sum(i, 1, 3, i * 2) }", "S2(0, 0, 0)", 12.0},
        {"#declare S3 = function { prod(i, 1, 4, i) }", "S3(0, 0, 0)", 24.0},
        {"#declare S4 = function { sum(i, 3, 1, i) }", "S4(0, 0, 0)", 0.0},
        {"#declare S5 = function(a) { a * (2 + sum(i, 1, 2, sum(j, 1, i, j * a))) }", "S5(2)", 2 * (2 + 2 + 6)},
        {"#declare Fn = function(a) { a * 10 }\n#declare S6 = function { sum(i, 1, Fn(0.2), i + Fn(i)) }",
         "S6(0, 0, 0)", 11 + 22},
        {"#declare S7 = function(a, b, c) { a + b * (c + sum(i, a, b, i * c)) }", "S7(1, 2, 3)", 1 + 2 * (3 + 9)},
        {"#declare S8 = function { 1 + 2 * (3 + 4 * (5 + 6 * (7 + sum(i, 1, 2, i)))) }", "S8(0, 0, 0)",
         1 + 2 * (3 + 4 * (5 + 6 * (7 + 3)))},
    });
}

TEST(Functions, FoldingKeepsTheChainsValue)
{
    // Constants may be joined only where the left-to-right value stays the same. F1(0) is 0 - 6 +
    // 4 = -2; joining 6 + 4 first would give -10. F2 is 8 / 2 / 2 = 2, while dividing 2 / 2 first
    // would give 8. F6(8) is 4 * 3 / 4 = 3, so the 2 and the 3 must not become one divisor of 6.
    // F12 folds 2 < 3 to 1 and then compares 1 < a, which is 0 for 0.5 and 1 for 2.
    Expect_Values({
        {"#declare F1 = function(a) { a - 2*3 + 4 }", "F1(0)", -2.0},
        {"#declare F2 = function { (8)/2/2 }", "F2(0, 0, 0)", 2.0},
        {"#declare F3 = function { sin(1)/2*3 }", "F3(0, 0, 0)", 1.5 * std::sin(1.0)},
        {"#declare F4 = function(a) { a + 2 + 3 - 10 }", "F4(1)", -4.0},
        {"#declare F5 = function(a) { 2 * 3 * a / 4 / 2 }", "F5(4)", 3.0},
        {"#declare F6 = function(a) { a / 2 * 3 / 4 }", "F6(8)", 3.0},
        {"#declare F7 = function(a) { -3 * a + -(3) }", "F7(1)", -6.0},
        {"#declare F8 = function { pow(2, 10) + 2 + 3 * 4 }", "F8(0, 0, 0)", 1038.0},
        {"#declare F9 = function(a) { 1 / 2 / a }", "F9(4)", 0.125},
        // A comparison chain reads left to right: (5 < 2) < 3 is 1, (1 = 2) = 2 is 0; a leading pair still joins.
        {"#declare F10 = function(a) { a < 2 < 3 }", "F10(5)", 1.0},
        {"#declare F11 = function(a) { a = 2 = 2 }", "F11(1)", 0.0},
        {"#declare F12 = function(a) { 2 < 3 < a }", "F12(0.5) + 10 * F12(2)", 10.0},
    });
}

TEST(Functions, UserCallsAndMembers)
{
    // Calls are placed deep inside sums and products so that waiting operands must survive them:
    // Outer(5, 1, 2) is 1 + 2 * (3 + 4 * 2) = 23. Tm(1, 1, 1) scales before it translates, giving
    // x = 2 + 1 = 3 and z = 2 + 3 = 5. Fp(3, 0, 0) has a pattern value of 1.5, which wraps to 0.5.
    // The spline case interpolates halfway to <5, 6>, and the z it never set reads 0.
    Expect_Values({
        {"#declare Inner = function(a, b) { a - b }\n#declare Outer = function { 1 + 2 * (3 + Inner(x, y) * z) }",
         "Outer(5, 1, 2)", 1 + 2 * (3 + 4 * 2)},
        {"#declare Deep = function { 1 + 2 * (3 + 4 * (5 + Inner(x, 1))) }", "Deep(4, 0, 0)",
         1 + 2 * (3 + 4 * (5 + 3))},
        {"#declare Pg = function { pigment { color rgbft <0.25, 0.5, 0.75, 0.125, 0.375> } }", "Pg(0, 0, 0).green",
         0.5},
        {"#declare Pm = function { Pg(x, y, z).red + 10 * Pg(x, y, z).filter + 100 * Pg(x, y, z).transmit + "
         "Pg(x, y, z).gray }",
         "Pm(0, 0, 0)", 0.25 + 1.25 + 37.5 + (0.297 * 0.25 + 0.589 * 0.5 + 0.114 * 0.75)},
        // A transform has three results: .t reads 0, not a stale slot.
        {"#declare Tr = function { transform { scale 2 translate <1, 2, 3> } }\n"
         "#declare Tm = function { Tr(x, y, z).x + 10 * Tr(x, y, z).z + 100 * Tr(x, y, z).t }",
         "Tm(1, 1, 1)", 3 + 50},
        // Pattern functions and function patterns; a function pattern above 1 wraps.
        {"#declare Pa = function { pattern { gradient x } }", "Pa(0.25, 0, 0) + 10 * Pa(1.75, 0, 0)", 0.25 + 7.5},
        {"#declare Fp = function { pigment { function { x * 0.5 } color_map { [0 rgb 0] [1 rgb 1] } } }",
         "Fp(0.5, 0, 0).red + 10 * Fp(3, 0, 0).green", 0.25 + 5},
        {"#declare Sp = spline { linear_spline 0, <0, 1> 1, <10, 11> }\n#declare Sf = function { spline { Sp } }\n"
         "#declare Sm = function { Sf(x).u + 10 * Sf(x).v + 100 * Sf(x).z }",
         "Sm(0.5, 0, 0)", 5 + 60},
    });
}

TEST(Functions, InternalFunctionsFollowTheirFormulas)
{
    // This string must outlive the table below, which keeps only its c_str pointer. It is pasted
    // by the first case, and the others rely on the names it declares.
    const std::string internals =
        "#declare f_sphere = function { internal(61) }\n#declare f_torus = function { internal(70) }\n"
        "#declare f_polytubes = function { internal(52) }\n#declare f_r = function { internal(57) }\n"
        "#declare f_rounded_box = function { internal(60) }\n#declare f_paraboloid = function { internal(45) }\n"
        "#declare f_algbr_cyl1 = function { internal(0) }\n#declare f_ellipsoid = function { internal(17) }\n"
        "#declare f_devils_curve_2d = function { internal(15) }\n#declare f_ridged_mf = function { internal(59) }\n"
        "#declare f_superellipsoid = function { internal(68) }\n#declare f_noise3d = function { internal(76) }\n";
    // f_sphere and f_torus give a distance: the point (2, 0, 0) lies on the ring of radius 2, so
    // the torus value is minus its tube radius, -0.5. f_paraboloid(10, 0, 10, 1) would be -200 and
    // is cut to -10. The multifractal cases compare two calls and expect a difference of 0, so no
    // reference value is needed; they depend on the order of declarations, with Rb run between Ra
    // and Rc using other parameters, and each fresh wrapper declared for its comparison alone.
    Expect_Values({
        {internals.c_str(), "f_sphere(0, 0, 1, 1)", 0.0},
        {"", "f_torus(2, 0, 0, 2, 0.5)", -0.5},
        {"", "f_polytubes(1, 2, 3, 0, 1, 1, 1, 1, 1)", 10000.0},
        {"", "f_r(3, 4, 12)", 13.0},
        {"", "f_rounded_box(2, 0, 0, 0.25, 1, 1, 1)", 1.0 - 1e-6},
        {"", "f_paraboloid(1, 2, 3, 0.5)", -0.5 * (1 - 2 + 9)},
        {"", "f_paraboloid(10, 0, 10, 1)", -10.0},  // clamped
        // The field limit P1 bounds algbr_cyl1, with the opposite sign.
        {"", "f_algbr_cyl1(3, 0, 0, 1, 2, 0, 0, 0)", 2.0},
        {"", "f_ellipsoid(1, 2, 3, 2, 1, 0)", std::sqrt(4.0 + 4.0)},
        // Revolved about y (S = 1) at distance R = 3: X = 5 - 3, Y = 1.
        {"", "f_devils_curve_2d(5, 1, 0, 0.1, 1, 1, 1, 3, 0)", 0.1 * (1 * (1 - 1) - 4 * (4 - 1))},
        {"", "f_superellipsoid(0.5, 0.5, 0, 1, 1)", 1.0 - std::sqrt(0.25 + 0.25 + 0.0)},
        {"", "(f_noise3d(0, 0, 0) >= 0 & f_noise3d(0.3, 0.2, 0.1) <= 1)", 1.0},
        // The exponents follow the present call: a call with other parameters between two equal ones.
        {"#declare Ra = f_ridged_mf(0.3, 0.2, 0.1, 0.5, 2, 3, 1, 2, 0);\n"
         "#declare Rb = f_ridged_mf(0.3, 0.2, 0.1, 1.5, 3, 6, 1, 2, 0);\n"
         "#declare Rc = f_ridged_mf(0.3, 0.2, 0.1, 0.5, 2, 3, 1, 2, 0);",
         "Ra - Rc", 0.0},
        // A wrapper that has run with other parameters gives what a fresh wrapper gives.
        {"#declare f_ridged_fresh = function { internal(59) }", "Rb - f_ridged_fresh(0.3, 0.2, 0.1, 1.5, 3, 6, 1, 2, 0)",
         0.0},
        {"#declare f_hetero_mf = function { internal(29) }\n#declare f_hetero_fresh = function { internal(29) }\n"
         "#declare Ha = f_hetero_mf(0.3, 0.2, 0.1, 0.5, 2, 3, 1, 1, 0);",
         "f_hetero_mf(0.3, 0.2, 0.1, 1.5, 3, 5.5, 1, 2, 0) - f_hetero_fresh(0.3, 0.2, 0.1, 1.5, 3, 5.5, 1, 2, 0)", 0.0},
    });
}

TEST(Functions, SplineValuesAndCalls)
{
    // A spline with one point returns it everywhere, so S(5) is <1, 1>. S3 takes the points of S2
    // with another type: halfway from x = 0 to x = 3 is 1.5. In C the outer two cubic points only
    // steer the curve, so before 1 it holds 5 and after 2 it holds 7. The type given in C(0.5,
    // linear_spline) applies to that call alone: it gives 2.5, while the plain call beside it
    // still gives 5.
    Expect_Values({
        {"#declare S = spline { cubic_spline linear_spline 0, 1 }", "S(5).x + 10 * S(5).y", 11.0},
        {"#declare S2 = spline { natural_spline 0, <0, 1, 2> 1, 3 2, <4, 5> }", "S2(2).z + 10 * S2(1).y",
         0.0 + 30},  // 3 is <3, 3>: its z is 0
        {"#declare S3 = spline { S2 linear_spline }", "S3(0.5).x", 1.5},
        {"#declare C = spline { cubic_spline 0, 0 1, 5 2, 7 3, 1 }", "C(0.5, linear_spline).x + 100 * C(0.5).x",
         2.5 + 500},
        {"#declare Sf = function { spline { C } }", "Sf(2.5).u", 7.0},
    });
}

struct Error_Case
{
    // A std::string rather than a pointer, because one case builds its text from 2100 repeated
    // parentheses.
    std::string scene;
    const char* message;
};

void Expect_Errors(const std::vector<Error_Case>& cases)
{
    // A fatal error ends a run, so each case gets its own scene; that is also why the cases can
    // all declare F.
    for (const Error_Case& c : cases) {
        const auto result = scene_run::Run_Scene(c.scene);
        EXPECT_EQ(result.run.exit_code, 1) << c.scene;
        // Only a part of the output is matched, so the text around the message is left open.
        EXPECT_NE(result.run.err.find(c.message), std::string::npos) << c.scene << "\n" << result.run.err;
    }
}

TEST(Functions, CompilerErrors)
{
    // The functions at fault are only declared and not called, so the errors must come from
    // compiling them. A wrong count is reported differently for too few and too many arguments, as
    // the two pow cases show. In sum(i, i, 2, 3) the second i is the start value, where the loop
    // variable does not exist yet. internal(1e30) is far beyond any integer type, so the number
    // has to be checked before it is used as an index.
    Expect_Errors({
        {"#declare F = function { x / 0 }", "Division by zero."},
        {"#declare F = function { pow(x) }", "Invalid number of parameters for 'pow': Two parameters expected!"},
        {"#declare F = function { pow(x, 2, 3) }",
         "Invalid number of parameters for 'pow': Only two parameters expected!"},
        {"#declare F = function { sin(x, y) }", "Invalid number of parameters for 'sin': Only one parameter expected!"},
        {"#declare F = function { max(x) }",
         "Invalid number of parameters for 'max': At least two parameters expected!"},
        {"#declare F = function { select(x, y) }", "Invalid number of parameters: Three or four parameters expected!"},
        {"#declare F = function { sum(i, 1, 2) }", "Invalid number of parameters: Four parameters expected!"},
        {"#declare F = function { sum(2, 1, 2, 3) }", "Local variable name expected!"},
        // The loop variable is visible only in the body.
        {"#declare F = function { sum(i, i, 2, 3) }", "parameter identifier or floating-point constant identifier"},
        {"#declare G = function(a, b) { a }\n#declare F = function { G(x) }",
         "Invalid number of parameters: 1 supplied, 2 required!"},
        {"#declare F = function { q }", "parameter identifier or floating-point constant identifier"},
        {"#declare F = function { !x }", "sign or operand"},
        {"#declare G = function { x }\n#declare F = function { G(x) y }", "Suspicious identifier found in function!"},
        {"#declare F = function { pigment { rgb 1 } }\n#declare G = function { F(x, y, z).q }",
         "Invalid member access"},
        {"#declare F = function { internal(79) }", "Function 'internal(79)' does not exist."},
        {"#declare F = function { internal(1e30) }", "does not exist."},
        {"#declare F = function { \"a\", \"b\" }", "valid function expression"},
        {"#declare F = function(a, b) { pigment { rgb 1 } }",
         "Function parameters for pigment functions are not allowed."},
        {"#declare F = function() { x }", "parameter identifier"},
        {"#declare F = function { x }\n#declare F = function { y }",
         "Redeclaring functions is not allowed - #undef the function first!"},
        {"#declare F = function { " + std::string(2100, '(') + "x" + std::string(2100, ')') + " }",
         "Function too complex!"},
    });
}

TEST(Functions, MachineErrorsNameTheFunctionAndLine)
{
    Expect_Errors({
        {"#declare F = function(a) { 1 / a }\n#debug str(F(0), 0, 3)",
         "Floating-point exception detected in function 'F'"},
        {"#declare F =\nfunction(a) { ln(a) }\n#declare V = F(-1);", "Line: 2"},
        {"#declare F = function(a) { sum(i, 0, a, i) }\n#declare V = F(exp(1000));", "Floating-point exception"},
        {"#declare F = function(a) { sum(i, a, 1, i) }\n#declare N = function { sqrt(x) }\n#declare V = F(N(-1, 0, "
         "0));",
         "Floating-point exception"},
        {"#declare F = function(a) { sum(i, a, a + 10, i) }\n#declare V = F(1e17);", "Floating-point exception"},
        {"#declare F = function(a) { pow(a, a) }\n#declare V = F(0);", "Floating-point exception"},
    });
}

}  // namespace
