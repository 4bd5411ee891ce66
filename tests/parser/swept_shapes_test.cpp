// The swept shapes through the real program: where lathes, surfaces of revolution, prisms, sphere sweeps
// and bicubic patches stand in a tiny unlit render, and the errors their values give.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "parser/shape_render.h"

namespace {

using namespace shape_render;

struct Render_Case
{
    std::string scene;
    std::vector<std::pair<std::pair<int, int>, Pixel>> pixels;  // (column, row) and colour
};

void Expect_Renders(const std::vector<Render_Case>& cases)
{
    for (const auto& [scene, pixels] : cases) {
        const Render render = Render_Scene(scene);
        ASSERT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
        ASSERT_EQ(render.pixels.size(), size_t{SIZE * SIZE}) << scene;
        for (const auto& [where, colour] : pixels)
            EXPECT_EQ(render.at(where.first, where.second), colour)
                << scene << " at " << where.first << ", " << where.second;
    }
}

void Expect_Fatal(const std::vector<std::pair<std::string, std::string>>& cases)
{
    for (const auto& [scene, message] : cases) {
        const Render render = Render_Scene(scene);
        EXPECT_EQ(render.run.exit_code, 1) << scene << "\n" << render.run.err;
        EXPECT_NE(render.run.err.find(message), std::string::npos) << scene << "\n" << render.run.err;
    }
}

const std::string DIAMOND = "3, <0, -1>, <1, 0>, <0, 1>";
// The cylinder of radius 1 from y = 0 to 1 as a surface of revolution, turned to run along +z from z = 5.
const std::string SOR_TUBE = "4, <1, -1>, <1, 0>, <1, 1>, <1, 2>";
const std::string ALONG_Z = "rotate x*90 translate z*5";

TEST(SweptShapes, LathesAndSurfacesOfRevolution)
{
    Expect_Renders({
        {"lathe { " + DIAMOND + " pigment { P } scale 2 translate z*5 }", {{{4, 4}, RED}, {{0, 0}, BLACK}}},
        {"lathe { linear_spline " + DIAMOND + " sturm pigment { P } translate <3, 0, 5> }", {{{4, 4}, BLACK}}},
        {"lathe { quadratic_spline 5, <0.5, -2>, <0, -1>, <1, 0>, <0, 1>, <0.5, 2> pigment { P } translate z*3 }",
         {{{4, 4}, RED}}},
        {"lathe { cubic_spline 6, <0, -2>, <0, -1>, <1, 0>, <1, 0.5>, <0, 1>, <0, 2> pigment { P } translate z*3 }",
         {{{4, 4}, RED}}},
        {"lathe { bezier_spline 4, <0, 1>, <1, 1>, <1, -1>, <0, -1> pigment { P } translate z*3 }", {{{4, 4}, RED}}},
        // The ends may lie left of the axis.
        {"lathe { linear_spline 2, <-1, 0>, <1, 1> pigment { P } rotate x*-90 translate z*3 }", {{{4, 4}, RED}}},
        {"#declare L = lathe { " + DIAMOND + " pigment { P } }\nobject { L translate z*3 }", {{{4, 4}, RED}}},
        {"difference { box { <-1, -1, 2>, <1, 1, 4> } lathe { " + DIAMOND +
             " scale 0.5 translate z*2 } pigment { P } }",
         {{{4, 4}, RED}}},
        // Seen along its axis a closed tube shows its base cap; an open one is seen through.
        {"sor { " + SOR_TUBE + " pigment { P } " + ALONG_Z + " }", {{{4, 4}, RED}}},
        {"sor { " + SOR_TUBE + " open pigment { P } " + ALONG_Z + " }", {{{4, 4}, BLACK}}},
        {"sor { " + SOR_TUBE + " sturm pigment { P } translate <0, -0.5, 5> }", {{{4, 4}, RED}, {{4, 0}, BLACK}}},
    });
}

TEST(SweptShapes, BadLathesAndSurfacesOfRevolutionStop)
{
    Expect_Fatal({
        {"lathe { 1, <1, 0> }", "Lathe with linear splines must have at least two points."},
        {"lathe { quadratic_spline 2, <1, 0>, <1, 1> }",
         "Lathe with quadratic splines must have at least three points."},
        {"lathe { cubic_spline 3, <1, 0>, <1, 1>, <1, 2> }",
         "Lathe with cubic splines must have at least four points."},
        {"lathe { bezier_spline 6, <1, 0>, <1, 1>, <1, 2>, <1, 3>, <1, 4>, <1, 5> }",
         "Lathe with Bezier splines must have four points per segment."},
        {"lathe { bezier_spline 0 }", "Lathe with Bezier splines must have four points per segment."},
        {"lathe { bezier_spline -4 }", "Lathe with Bezier splines must have four points per segment."},
        {"lathe { 3, <1, 0>, <-0.1, 1>, <1, 2> }", "Incorrect point in lathe."},
        {"sor { 3, <1, 0>, <1, 1>, <1, 2> }", "Surface of revolution must have at least four points."},
        {"sor { 4, <0, 0>, <1, 1>, <1, 1>, <0, 2> }", "Incorrect point in surface of revolution."},
        {"sor { 4, <0, 0>, <1, 1>, <-1, 2>, <0, 3> }", "Incorrect point in surface of revolution."},
        // The slope at an end needs two different heights around it.
        {"sor { 5, <1, 1>, <1, 0>, <1, 1>, <1, 2>, <1, 3> }", "Incorrect point in surface of revolution."},
    });
}

// Turned so that the outline faces the camera, its upper height nearest, at z = 4.
const std::string FACING = "rotate x*-90 translate z*5";
const std::string RING =
    "10, <-2, -2>, <2, -2>, <2, 2>, <-2, 2>, <-2, -2>, <-1, -1>, <1, -1>, <1, 1>, <-1, 1>, <-1, -1>";

TEST(SweptShapes, Prisms)
{
    // Pixel (1, 4) looks at x = -1.77 on the near face: on the ring; the centre looks into the hole.
    Expect_Renders({
        {"prism { 0, 1, " + RING + " pigment { P } " + FACING + " }", {{{1, 4}, RED}, {{4, 4}, BLACK}}},
        {"prism { 1, 0, " + RING + " pigment { P } " + FACING + " }", {{{1, 4}, RED}, {{4, 4}, BLACK}}},
        {"prism { linear_sweep linear_spline 0, 1, " + RING + " sturm pigment { P } " + FACING + " }",
         {{{1, 4}, RED}, {{4, 4}, BLACK}}},
        {"prism { quadratic_spline 0, 1, 7, <-1, 0>, <0, -1>, <1, 0>, <0, 1>, <-1, 0>, <0, -1>, <1, 0> pigment { P } " +
             FACING + " }",
         {{{4, 4}, RED}, {{0, 0}, BLACK}}},
        {"prism { cubic_spline 0, 1, 7, <-1, 0>, <0, -1>, <1, 0>, <0, 1>, <-1, 0>, <0, -1>, <1, 0> pigment { P } " +
             FACING + " }",
         {{{4, 4}, RED}, {{0, 0}, BLACK}}},
        {"prism { bezier_spline 0, 1, 8, <1, 0>, <1, 1>, <0, 1>, <0, 1>, <0, 1>, <-1, 0>, <0, -1>, <1, 0> pigment { P "
         "} " +
             FACING + " }",
         {{{4, 4}, RED}}},
        // A cone from its apex at the origin: at height 4 the unit square is 8 across.
        {"prism { conic_sweep 0, 4, 5, <-1, -1>, <1, -1>, <1, 1>, <-1, 1>, <-1, -1> pigment { P } "
         "rotate x*90 translate z }",
         {{{4, 4}, RED}, {{0, 0}, RED}}},
        // Open, it is seen through along its axis.
        {"prism { conic_sweep 0, 4, 5, <-1, -1>, <1, -1>, <1, 1>, <-1, 1>, <-1, -1> open pigment { P } "
         "rotate x*90 translate z }",
         {{{4, 4}, BLACK}, {{0, 0}, RED}}},
        // Closed at its second on-curve point, with no point after the control point that follows.
        {"prism { quadratic_spline 0, 1, 5, <0, 0>, <1, 0>, <0, 1>, <1, 0>, <5, 5> sturm pigment { P } }", {}},
        {"union { prism { 0, 1, " + RING + " } sphere { 0, 0.5 } pigment { P } " + FACING + " }",
         {{{1, 4}, RED}, {{4, 4}, RED}}},
    });

    // An unclosed linear outline is closed; any other is ignored.
    const Render linear =
        Render_Scene("prism { 0, 1, 4, <-2, -2>, <2, -2>, <2, 2>, <-2, 2> pigment { P } " + FACING + " }");
    EXPECT_EQ(linear.run.exit_code, 0) << linear.run.err;
    EXPECT_NE(linear.run.err.find("Linear prism not closed. Closing it."), std::string::npos) << linear.run.err;
    EXPECT_EQ(linear.centre(), RED);
    for (const std::string outline :
         {"quadratic_spline 0, 1, 5, <0, -1>, <1, 0>, <0, 1>, <-1, 0>, <0, -0.5>",
          "bezier_spline 0, 1, 8, <1, 0>, <1, 1>, <0, 1>, <0, 1>, <0, 1>, <-1, 0>, <0, -1>, <1, 0.5>"}) {
        const Render ignored = Render_Scene("prism { " + outline + " pigment { P } " + FACING + " }");
        EXPECT_EQ(ignored.run.exit_code, 0) << ignored.run.err;
        EXPECT_NE(ignored.run.err.find("Prism not closed. Ignoring it."), std::string::npos) << ignored.run.err;
        EXPECT_EQ(ignored.centre(), BLACK) << outline;
    }
}

// A count far beyond the points written stops at the first point missing, before any large allocation.
TEST(SweptShapes, ACountBeyondThePointsStopsAtTheEnd)
{
    for (const std::string scene :
         {"lathe { 1000000000, <1, 0>, <1, 1> }", "sor { 1000000000, <1, 0>, <1, 1>, <1, 2>, <1, 3> }",
          "prism { 0, 1, 1000000000, <0, 0>, <1, 0>, <1, 1> }",
          "sphere_sweep { linear_spline 1000000000, <0, 0, 0>, 1, <1, 0, 0>, 1 }"}) {
        const Render render = Render_Scene(scene);
        EXPECT_EQ(render.run.exit_code, 1) << scene << "\n" << render.run.err;
        EXPECT_NE(render.run.err.find("Parse Error"), std::string::npos) << scene << "\n" << render.run.err;
        EXPECT_EQ(render.run.err.find("Out of memory"), std::string::npos) << scene << "\n" << render.run.err;
    }
}

TEST(SweptShapes, BadPrismsStop)
{
    Expect_Fatal({
        {"prism { 0, 1, 2, <0, 0>, <1, 0> }", "Prism with linear splines must have at least three points."},
        {"prism { quadratic_spline 0, 1, 4, <0, 0>, <1, 0>, <1, 1>, <0, 0> }",
         "Prism with quadratic splines must have at least five points."},
        {"prism { cubic_spline 0, 1, 5, <0, 0>, <1, 0>, <1, 1>, <0, 0>, <1, 0> }",
         "Prism with cubic splines must have at least six points."},
        {"prism { bezier_spline 0, 1, 6, <0, 0>, <1, 0>, <1, 1>, <0, 0>, <1, 0>, <1, 1> }",
         "Prism with Bezier splines must have four points per segment."},
        {"prism { bezier_spline 0, 1, 0 }", "Prism with Bezier splines must have four points per segment."},
        {"prism { bezier_spline 0, 1, -4 }", "Prism with Bezier splines must have four points per segment."},
    });
}

TEST(SweptShapes, SphereSweeps)
{
    Expect_Renders({
        {"sphere_sweep { linear_spline 2, <-1, 0, 3>, 0.5, <1, 0, 3>, 0.5 pigment { P } }",
         {{{4, 4}, RED}, {{4, 0}, BLACK}}},
        {"sphere_sweep { cubic_spline, 4, <-3, 0, 3>, 0.5, <-1, 0, 3>, 0.5, <1, 0, 3>, 0.5, <3, 0, 3>, 0.5 "
         "pigment { P } }",
         {{{4, 4}, RED}, {{4, 0}, BLACK}}},
        {"sphere_sweep { b_spline 4 <-3, 0, 3> 0.5 <-1, 0, 3> 0.5 <1, 0, 3> 0.5 <3, 0, 3> 0.5 tolerance 1e-4 "
         "pigment { P } scale <1, 2, 1> }",
         {{{4, 4}, RED}}},
        {"intersection { sphere_sweep { linear_spline 2, <-1, 0, 3>, 0.5, <1, 0, 3>, 0.5 } "
         "plane { x, 0 } pigment { P } }",
         {{{3, 4}, RED}, {{5, 4}, BLACK}}},
    });
}

TEST(SweptShapes, BadSphereSweepsStop)
{
    Expect_Fatal({
        {"sphere_sweep { 2, <0, 0, 0>, 1, <1, 0, 0>, 1 }", "Invalid type of interpolation."},
        {"sphere_sweep { linear_spline 1, <0, 0, 0>, 1 }", "Too few spheres in sphere sweep."},
        {"sphere_sweep { linear_spline 0 }", "Too few spheres in sphere sweep."},
        {"sphere_sweep { linear_spline -5 }", "Too few spheres in sphere sweep."},
        {"sphere_sweep { cubic_spline 3, <0, 0, 0>, 1, <1, 0, 0>, 1, <2, 0, 0>, 1 }",
         "Too few spheres in sphere sweep."},
        {"sphere_sweep { b_spline 2, <0, 0, 0>, 1, <1, 0, 0>, 1 }", "Too few spheres in sphere sweep."},
    });
}

// Shadow rays from a lit wall pass back through a transparent sweep. A negative tolerance would keep
// hits behind the ray and at its origin, where the shadow search stands still: it is refused and the
// sweep renders as with the default.
TEST(SweptShapes, ANegativeSweepToleranceIsRefused)
{
    const auto scene = [](const std::string& tolerance) {
        return "light_source { <0, 0, -1>, rgb 1 }\n"
               "plane { z, 6 pigment { rgb 1 } finish { ambient 0 diffuse 1 } }\n"
               "sphere_sweep { linear_spline 2, <-1, 0, 3>, 0.5, <1, 0, 3>, 0.5 " +
               tolerance + " pigment { rgbt <1, 1, 1, 0.5> } finish { ambient 0 diffuse 0 } }";
    };
    const Render plain = Render_Scene(scene(""));
    ASSERT_EQ(plain.run.exit_code, 0) << plain.run.err;
    for (const char* tolerance : {"tolerance -1", "tolerance -1e-300"}) {
        const Render render = Render_Scene(scene(tolerance));
        ASSERT_FALSE(render.run.timed_out) << tolerance;
        ASSERT_EQ(render.run.exit_code, 0) << tolerance << "\n" << render.run.err;
        EXPECT_TRUE(Contains(render.run.err, "Sphere sweep 'tolerance' is negative. Using 1e-6 (default)."))
            << tolerance;
        EXPECT_EQ(render.pixels, plain.pixels) << tolerance;
    }
}

// A flat net facing the camera at z = 3, from -1 to 1 in x and y.
std::string Flat_Net()
{
    std::string net;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            net += " <" + std::to_string(-1 + 2.0 * i / 3) + ", " + std::to_string(-1 + 2.0 * j / 3) + ", 3>";
    return net;
}

TEST(SweptShapes, BicubicPatches)
{
    Expect_Renders({
        {"bicubic_patch { type 1 flatness 0.01 u_steps 3 v_steps 3" + Flat_Net() + " pigment { P } }",
         {{{4, 4}, RED}, {{0, 0}, BLACK}}},
        {"bicubic_patch { type 0 u_steps 2 v_steps 2 accuracy 0.001 uv_vectors <0, 0> <1, 0> <1, 1> <0, 1>" +
             Flat_Net() + " pigment { P } translate x*5 }",
         {{{4, 4}, BLACK}}},
        {"#declare B = bicubic_patch { type 1" + Flat_Net() + " pigment { P } }\nobject { B rotate z*45 }",
         {{{4, 4}, RED}}},
    });

    const struct
    {
        std::string settings;
        const char* warning;  // or null
    } cases[] = {
        {"1, 3, 3,", "Should use keywords for bicubic parameters."},
        {"2, 0.05, 3, 3,", "Patch type no longer supported. Using type 1."},
        {"type 3 flatness 0.1", "Patch type no longer supported. Using type 1."},
        {"type 0", nullptr},
    };
    for (const auto& c : cases) {
        const Render render = Render_Scene("bicubic_patch { " + c.settings + Flat_Net() + " pigment { P } }");
        ASSERT_EQ(render.run.exit_code, 0) << c.settings << "\n" << render.run.err;
        EXPECT_EQ(render.centre(), RED) << c.settings;
        if (c.warning != nullptr)
            EXPECT_NE(render.run.err.find(c.warning), std::string::npos) << c.settings << "\n" << render.run.err;
        else
            EXPECT_EQ(render.run.err.find("Warning:"), std::string::npos) << c.settings << "\n" << render.run.err;
    }

    Expect_Fatal({
        {"bicubic_patch {" + Flat_Net() + " }", "Undefined bicubic patch type."},
        {"bicubic_patch { type -1" + Flat_Net() + " }", "Undefined bicubic patch type."},
    });
}

// A type 1 patch builds its whole tree while the scene is read: a net of a thousand units with no
// flatness is cut some twenty times each way, far more than the memory allowed here, and the run stops
// with a parse error before the output file is begun.
TEST(SweptShapes, APatchTreeTooLargeForMemoryStopsTheParse)
{
    if (ADDRESS_SANITIZER)
        GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
    std::string net;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            net += " <" + std::to_string(-500 + 1000 * i / 3) + ", " + std::to_string(-500 + 1000 * j / 3) + ", " +
                   std::to_string((i * j) % 3 * 100) + ">";
    Sandbox box;
    box.write("scene.qvx", "camera { location <0, 0, -2000> look_at 0 }\n"
                           "bicubic_patch { type 1 flatness 0 u_steps 30 v_steps 30" +
                               net + " pigment { rgb 1 } }\n");
    const Run_Result run =
        box.shell("ulimit -v 400000; exec '" + Program_Path() + "' +Iscene.qvx -D +W8 +H8 +FP +Oout.ppm");
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "Parse Error: Out of memory.")) << run.err;
    EXPECT_FALSE(box.exists("out.ppm"));
}

}  // namespace
