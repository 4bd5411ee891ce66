// Compiled functions against the scene language's own evaluation: many generated expressions are written
// once as a function body of x, y, z and once as a scene expression of declared values, and both results
// must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "parser/scene_run.h"

namespace {

// A fixed stream, so every run tests the same expressions.
struct Generator
{
    uint64_t state = 0x9E3779B97F4A7C15u;
    // Returns a value from 0 to n - 1, so n must not be zero. The unsigned product wraps modulo
    // 2^64 by definition, and the shift drops the low bits, which repeat with short periods in
    // this kind of generator.
    unsigned Next(unsigned n)
    {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<unsigned>((state >> 33) % n);
    }
};

// The same expression twice: with the names x, y, z for the function and X, Y, Z for the scene.
struct Expression
{
    std::string function;
    std::string scene;
};

Expression Join(const std::string& before, const Expression& a, const std::string& between, const Expression& b,
                const std::string& after)
{
    return {before + a.function + between + b.function + after, before + a.scene + between + b.scene + after};
}

Expression Wrap(const std::string& before, const Expression& a, const std::string& after)
{
    return {before + a.function + after, before + a.scene + after};
}

// Each draw advances the shared generator, so adding or reordering one changes the later
// expressions. At depth 0 the short circuit skips the Next(10) draw, and a leaf ends the
// recursion.
Expression Generate(Generator& g, int depth)
{
    if (depth == 0 || g.Next(10) < 2) {
        const unsigned pick = g.Next(5);
        if (pick < 3) {
            const std::string name(1, static_cast<char>('x' + pick));
            return {name, std::string(1, static_cast<char>('X' + pick))};
        }
        // Gives -3000 to 3000, written as an integer with an exponent so that no digits are
        // rounded. -250 becomes (-250e-3); the parentheses keep two minus signs apart in
        // (-(-250e-3)).
        const int thousandths = static_cast<int>(g.Next(6001)) - 3000;
        std::string number = std::to_string(thousandths) + "e-3";
        if (thousandths < 0)
            number = "(" + number + ")";
        return {number, number};
    }
    // Separate statements fix the order of the draws, which would be unspecified between function
    // arguments. b is drawn even when a one-operand case drops it.
    const Expression a = Generate(g, depth - 1);
    const Expression b = Generate(g, depth - 1);
    switch (g.Next(14)) {
    case 0:
        return Join("(", a, " + ", b, ")");
    case 1:
        return Join("(", a, " - ", b, ")");
    case 2:
        return Join("(", a, " * ", b, ")");
    case 3:
        // The divisor is at least 1, so it cannot be zero; sqrt and pow below keep their arguments
        // in range the same way.
        return Join("(", a, " / (abs(", b, ") + 1))");
    case 4:
        return Wrap("(-", a, ")");
    case 5:
        return Wrap("sin(", a, ")");
    case 6:
        return Wrap("cos(", a, ")");
    case 7:
        return Wrap("sqrt(abs(", a, ") + 0.5)");
    case 8:
        return Join("min(", a, ", ", b, ")");
    case 9:
        return Join("max(", a, ", ", Join("", b, ", ", a, " * 0.5"), ")");
    case 10:
        return Join("atan2(", a, ", ", b, ")");
    case 11:
        return Wrap("exp(sin(", a, "))");
    case 12:
        return Join("pow(abs(", a, ") + 1, ", Wrap("sin(", b, ")"), ")");
    default:
        // 2 * 3 is 6 and 4 / 8 is 0.5, so folding the constants must still give a + 6 - 0.5 * b.
        return Join("(", a, " + 2 * 3 - 4 / 8 * ", b, ")");
    }
}

TEST(FunctionCompare, CompiledFunctionsAgreeWithTheSceneLanguage)
{
    constexpr int COUNT = 300;
    Generator g;
    std::string scene = "#declare X = 0.37;\n#declare Y = -1.23;\n#declare Z = 2.71;\n";
    std::vector<std::string> written;
    for (int i = 0; i < COUNT; i++) {
        const Expression e = Generate(g, 1 + static_cast<int>(g.Next(5)));
        written.push_back(e.function);
        const std::string name = "F" + std::to_string(i);
        scene += "#declare " + name + " = function { " + e.function + " }\n";
        scene +=
            "#debug concat(\"<<\", str(" + name + "(X, Y, Z), 0, 17), \" \", str(" + e.scene + ", 0, 17), \">>\")\n";
    }
    const auto result = scene_run::Run_Scene(scene);
    ASSERT_EQ(result.run.exit_code, 0) << result.run.err;

    int compared = 0;
    size_t at = 0;
    while ((at = result.run.err.find("<<", at)) != std::string::npos) {
        char* end = nullptr;
        const double compiled = std::strtod(result.run.err.c_str() + at + 2, &end);
        const double evaluated = std::strtod(end, nullptr);
        // The tolerance is absolute near zero and relative for large values: 2e-9 at 1, about 1e-6
        // at 1000.
        EXPECT_NEAR(compiled, evaluated, 1e-9 * (1.0 + std::fabs(evaluated))) << written[compared];
        compared++;
        at += 2;
    }
    // Without this count, a run that printed no pairs would pass.
    EXPECT_EQ(compared, COUNT);
}

}  // namespace
