// Isosurfaces and parametric surfaces from scenes: where `trace` finds them, their statements' checks,
// and the ray tests that start inside the container.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "parser/scene_run.h"

namespace {

// The numbers of the first "<<...>>", separated by commas or spaces.
std::vector<double> Numbers(const std::string& debug)
{
    // The whole string is scanned, not just the part between the markers, so any other number in
    // it would be collected too. "<<0.5,-1>>" gives 0.5 and -1.
    std::vector<double> numbers;
    const char* p = debug.c_str();
    while (*p != '\0') {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        // strtod leaves end at p when no number starts there. Stepping one character passes
        // brackets and separators; without it the loop would never advance.
        if (end == p) {
            p++;
            continue;
        }
        numbers.push_back(v);
        p = end;
    }
    return numbers;
}

struct Trace_Case
{
    const char* object;  // declares O
    const char* start;
    const char* direction;
    // A miss is expected as 0, 0, 0, because trace returns the zero vector when it hits nothing.
    double x, y, z;  // the expected hit point
    // Zero asks for exact equality, which suits a miss.
    double tolerance;
};

TEST(FunctionShapes, TraceFindsTheSurface)
{
    // Values below the threshold count as inside. For x - 2 the whole default box, -1 to 1, is
    // inside, so the ray stops at the box face z = -1; with `open` that face is gone and the ray
    // misses. The threshold case leaves the origin along x and meets sqrt(x*x) = 0.5 at x = 0.5.
    // For sin(u) the hit at x = 0.5 lies at u of about 0.524, within its range of 0 to 1.
    const Trace_Case cases[] = {
        {"isosurface { function { x*x + y*y + z*z - 1 } }", "<0, 0, -5>", "z", 0, 0, -1, 0.002},
        // The closed box container's entry face lies inside the surface: the face is the hit.
        {"isosurface { function { x - 2 } }", "<0.2, 0.1, -5>", "z", 0.2, 0.1, -1, 1e-9},
        {"isosurface { function { x - 2 } open }", "<0.2, 0.1, -5>", "z", 0, 0, 0, 0},
        {"isosurface { function { sqrt(x*x + y*y + z*z) - 1 } contained_by { sphere { 0, 3 } } }", "<0, 0, -2>", "z", 0,
         0, -1, 0.002},
        {"isosurface { function { sqrt(x*x + y*y + z*z) } threshold 0.5 contained_by { box { 2, -2 } } }", "<0, 0, 0>",
         "x", 0.5, 0, 0, 0.002},
        // Evaluate mode raises a bound set too low as it meets the steeper function.
        {"isosurface { function { 3 * (x*x + y*y + z*z - 1) } evaluate 1, 1.2, 0.95 }", "<0, 0, -5>", "z", 0, 0, -1,
         0.002},
        {"parametric { function { u } function { v } function { 0.5 } <-1, -1>, <1, 1> }", "<0.3, 0.2, -3>", "z", 0.3,
         0.2, 0.5, 0.01},
        // Written without the keyword, the whole expression is compiled: x runs over -1 to 0.
        {"parametric { -u, v, 0.5, <0, -1>, <1, 1> }", "<-0.5, 0.2, -3>", "z", -0.5, 0.2, 0.5, 0.01},
        {"parametric { sin(u), v, 0.5, <0, -1>, <1, 1> }", "<0.5, 0.2, -3>", "z", 0.5, 0.2, 0.5, 0.01},
        // The origin inside a sphere container: the hit ahead, not the one behind.
        {"parametric { function { cos(u) * cos(v) } function { sin(v) } function { sin(u) * cos(v) } <0, -pi/2>, "
         "<2*pi, pi/2> contained_by { sphere { 0, 1.5 } } max_gradient 1.5 }",
         "<0, 0, 0>", "z", 0, 0, 1, 0.02},
        {"parametric { function { u } function { v } function { 0.5 } <-1, -1>, <1, 1> max_gradient 0 accuracy 0 }",
         "<0.3, 0.2, -3>", "z", 0.3, 0.2, 0.5, 0.01},
        // Far more halvings than the 32 pieces a fixed stack would hold.
        {"parametric { function { u } function { v } function { 0.5 } <-1, -1>, <1, 1> accuracy 1e-7 }",
         "<0.3, 0.2, -3>", "z", 0.3, 0.2, 0.5, 1e-5},
        {"parametric { function { u } function { v } function { 0.5 } <-1, -1>, <1, 1> precompute 10 x, y, z }",
         "<0.3, 0.2, -3>", "z", 0.3, 0.2, 0.5, 0.01},
    };
    for (const Trace_Case& c : cases) {
        // The object text must work as the right side of a #declare. Nine decimals are printed
        // because the tightest nonzero tolerance in the table is 1e-9.
        const std::string scene = std::string("#declare O = ") + c.object + "\n#declare P = trace(O, " + c.start +
                                  ", " + c.direction + ");\n#debug concat(\"<<\", vstr(3, P, \",\", 0, 9), \">>\")\n";
        const auto result = scene_run::Run_Scene(scene);
        // A failed scene prints no usable point, so the test stops here instead of going on to the
        // number checks.
        ASSERT_EQ(result.run.exit_code, 0) << c.object << "\n" << result.run.err;
        const std::vector<double> p = Numbers(result.debug);
        // Guards the three index reads below.
        ASSERT_EQ(p.size(), 3u) << c.object << " " << result.debug;
        EXPECT_NEAR(p[0], c.x, c.tolerance) << c.object;
        EXPECT_NEAR(p[1], c.y, c.tolerance) << c.object;
        EXPECT_NEAR(p[2], c.z, c.tolerance) << c.object;
    }
}

// Rays from one point inside the container: a miss must not hide the surface from the next ray.
TEST(FunctionShapes, AMissFromInsideTheContainerKeepsTheSurface)
{
    // The surface is a sphere of radius 0.2 around x = 0.5, and the container holds the origin. A
    // goes towards -x and misses; B goes towards +x and must enter at 0.5 - 0.2 = 0.3. Both trace
    // the same O, and A has to come first, since the test is about what a miss leaves behind for
    // the next ray.
    const auto result = scene_run::Run_Scene(
        "#declare O = isosurface { function { sqrt((x - 0.5)*(x - 0.5) + y*y + z*z) - 0.2 } "
        "contained_by { sphere { 0, 3 } } }\n"
        "#declare A = trace(O, <0, 0, 0>, -x);\n#declare B = trace(O, <0, 0, 0>, x);\n"
        "#debug concat(\"<<\", vstr(3, A, \",\", 0, 6), \",\", vstr(3, B, \",\", 0, 6), \">>\")\n");
    ASSERT_EQ(result.run.exit_code, 0) << result.run.err;
    const std::vector<double> p = Numbers(result.debug);
    ASSERT_EQ(p.size(), 6u) << result.debug;
    // p[0] is the x of A, exactly zero for a miss; p[3] is the x of B.
    EXPECT_EQ(p[0], 0.0);
    EXPECT_NEAR(p[3], 0.3, 0.002);
}

TEST(FunctionShapes, StatementChecks)
{
    const struct
    {
        const char* object;
        const char* message;  // a warning, or the fatal error when `fatal`
        bool fatal;
    } cases[] = {
        {"isosurface { function { x } max_trace 20 }", "Isosurface 'max_trace' exceeds maximum of 10. Using maximum.",
         false},
        {"isosurface { function { x } max_trace 0 }", "Isosurface 'max_trace' is not positive. Using 1 (default).",
         false},
        {"isosurface { function { x } accuracy 0 }", "Isosurface 'accuracy' is not positive. Using 0.001 (default).",
         false},
        {"isosurface { function { x } max_gradient -1 }",
         "Isosurface 'max_gradient' is not positive. Using 1.1 (default).", false},
        {"isosurface { x }", "Expected 'function'", true},
        {"parametric { function { u } function { v } function { 0 } <0, 0>, <1, 1> precompute 0 x }",
         "Precompute: invalid depth", true},
        {"parametric { function { u } function { v } function { 0 } <0, 0>, <1, 1> precompute 21 x }",
         "Precompute: invalid depth", true},
        {"#declare O = triangle { 0, x, y }\n#declare V = inside(O, 0);", "Solid object identifier expected.", true},
        {"#declare V = trace(3, 0, z);", "Object identifier expected.", true},
    };
    for (const auto& c : cases) {
        // A case that starts with '#' is a complete scene text, while any other is only an object
        // and gets a declaration in front. This lets the last two cases test the inside and trace
        // calls themselves.
        const std::string scene = std::string(c.object[0] == '#' ? "" : "#declare O = ") + c.object + "\n";
        const auto result = scene_run::Run_Scene(scene);
        // A warning must leave the exit code at 0, so the scene still runs with the replaced
        // value; a fatal error must give 1.
        EXPECT_EQ(result.run.exit_code, c.fatal ? 1 : 0) << c.object << "\n" << result.run.err;
        EXPECT_NE(result.run.err.find(c.message), std::string::npos) << c.object << "\n" << result.run.err;
    }
}

// The max_gradient advice comes once per isosurface at the end of the frame, however many copies it has.
TEST(FunctionShapes, GradientAdviceOnceForAllCopies)
{
    // The function x has a gradient of 1, far below the declared 30, which brings the advice for a
    // faster rendering. x * 3 has a gradient of 3, above the declared 0.5, which brings the
    // warning about holes.
    const struct
    {
        const char* function;
        const char* advice;
    } cases[] = {
        {"function { x } max_gradient 30", "Adjust max_gradient to\nget a faster rendering of the isosurface."},
        {"function { x * 3 } max_gradient 0.5", "The isosurface may contain holes!"},
    };
    for (const auto& c : cases) {
        // The advice comes from rendering, so this scene has a camera and places objects instead
        // of calling trace. The three copies share one declared isosurface and stand at x = 0, 1
        // and -1.
        const std::string scene = std::string("camera { location <0, 0, -4> look_at 0 }\n#declare I = isosurface { ") +
                                  c.function +
                                  " }\nobject { I }\nobject { I translate x }\nobject { I translate -x }\n";
        const auto result = scene_run::Run_Scene(scene);
        ASSERT_EQ(result.run.exit_code, 0) << result.run.err;
        const std::string& err = result.run.err;
        const size_t first = err.find(c.advice);
        EXPECT_NE(first, std::string::npos) << err;
        // Searching from first + 1 finds a second copy of the advice. If there was no first one,
        // npos + 1 wraps to 0 and the search again finds nothing, so only the check above fails.
        EXPECT_EQ(err.find(c.advice, first + 1), std::string::npos) << err;
    }
}

TEST(FunctionShapes, TraceAndInsideAtParseTime)
{
    // N and M start as <9, 9, 9> so that an untouched normal would show. The hit must write <0, 0,
    // -1> to N although the direction <0, 0, 3> is not of unit length. B passes above the sphere
    // and C has a zero direction; both count as misses, and M must be zero after them.
    const auto result = scene_run::Run_Scene(
        "#declare S = sphere { 0, 1 }\n#declare N = <9, 9, 9>;\n"
        "#declare A = trace(S, <0, 0, -5>, <0, 0, 3>, N);\n#declare M = <9, 9, 9>;\n"
        "#declare B = trace(S, <0, 5, -5>, z, M);\n#declare C = trace(S, <0, 0, -5>, 0, M);\n"
        "#debug concat(\"<<\", vstr(3, A, \",\", 0, 3), \",\", vstr(3, N, \",\", 0, 3), \",\", vstr(3, B, \",\", 0, "
        "3), "
        "\",\", vstr(3, M, \",\", 0, 3), \",\", vstr(3, C, \",\", 0, 3), \",\", str(inside(S, <0, 0, 0.5>), 0, 0), "
        "\",\", str(inside(S, <0, 0, 1.5>), 0, 0), \",\", str(trace(S, <0, 0, -5>, z).z, 0, 3), \">>\")\n");
    ASSERT_EQ(result.run.exit_code, 0) << result.run.err;
    const std::vector<double> p = Numbers(result.debug);
    // In printed order: A, N, B, M and C with three numbers each, then inside at z = 0.5 (1) and
    // at z = 1.5 (0), and last the z of a trace called without a normal.
    const std::vector<double> expected = {0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, -1};
    EXPECT_EQ(p, expected) << result.debug;
}

}  // namespace
