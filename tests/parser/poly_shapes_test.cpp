// Superellipsoids and polynomial surfaces through the real program: where they stand in a tiny unlit
// render, and the errors their values give.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "parser/shape_render.h"

namespace {

using namespace shape_render;

const std::string SPHERE_10 = "<1, 0, 0, 0, 1, 0, 0, 1, 0, -1>";  // x^2 + y^2 + z^2 - 1, as poly order 2

// x^2 + y^2 + z^2 - 1 in the twenty terms of a cubic, whose x^3 ... z^3 terms are all 0.
const std::string SPHERE_20 = "<0,0,0,1, 0,0,0,0,0,0, 0,0,1,0,0,0, 0,1,0,-1>";

// z = x^3 + 3: on the axis a linear ray polynomial; to the left the surface bends towards the camera.
const std::string CUBIC_20 = "<1,0,0,0, 0,0,0,0,0,0, 0,0,0,0,0,0, 0,0,-1,3>";

// The torus (x^2 + y^2 + z^2 + 3.75)^2 - 16 (x^2 + z^2) round y (R 2, r 0.5) in the 35 terms of a quartic.
std::string Torus_35()
{
    // x^4, x^3y, x^3z, x^3, x^2y^2, x^2yz, x^2y, x^2z^2, x^2z, x^2, xy^3 ... x, y^4, y^3z, y^3, y^2z^2, ... 1
    std::vector<std::string> c(35, "0");
    c[0] = "1";         // x^4
    c[4] = "2";         // x^2 y^2
    c[7] = "2";         // x^2 z^2
    c[9] = "-8.5";      // x^2: 2 * 3.75 - 16
    c[20] = "1";        // y^4
    c[23] = "2";        // y^2 z^2
    c[25] = "7.5";      // y^2
    c[30] = "1";        // z^4
    c[32] = "-8.5";     // z^2
    c[34] = "14.0625";  // 3.75^2
    std::string text = "<";
    for (size_t i = 0; i < c.size(); i++)
        text += (i ? ", " : "") + c[i];
    return text + ">";
}

TEST(PolyShapes, StandWhereTheirValuesPutThem)
{
    const struct
    {
        std::string scene;
        std::vector<std::pair<std::pair<int, int>, Pixel>> pixels;  // (column, row) and colour
    } cases[] = {
        // <1,1> is the sphere; <0.1,0.1> a rounded box that also fills the near corner pixel (1,1).
        {"superellipsoid { <1, 1> pigment { P } scale <2, 2, 1> translate z*5 }", {{{4, 4}, RED}, {{1, 1}, BLACK}}},
        {"superellipsoid { <0.1, 0.1> pigment { P } scale <2, 2, 1> translate z*5 }", {{{4, 4}, RED}, {{1, 1}, RED}}},
        {"superellipsoid { <0.1 0.1> pigment { P } translate <5, 0, 5> }", {{{4, 4}, BLACK}}},
        {"#declare S = superellipsoid { <0.5, 0.5> pigment { P } }\nobject { S translate z*3 }", {{{4, 4}, RED}}},
        // Degenerate exponents render, and give no NaN.
        {"superellipsoid { <0, 1> pigment { P } translate z*3 }", {}},
        {"superellipsoid { <1, 0> pigment { P } translate z*3 }", {{{4, 4}, RED}}},
        {"superellipsoid { <0, 0> pigment { P } translate z*3 }", {}},
        {"poly { 2, " + SPHERE_10 + " pigment { P } translate z*3 }", {{{4, 4}, RED}, {{1, 1}, BLACK}}},
        {"poly { 2 " + SPHERE_10 + " pigment { P } scale 0.5 translate <0.5, 0, 3> }", {{{4, 4}, RED}}},
        {"cubic { " + SPHERE_20 + " pigment { P } translate z*3 }", {{{4, 4}, RED}, {{1, 1}, BLACK}}},
        {"cubic { " + CUBIC_20 + " pigment { P } }", {{{4, 4}, RED}, {{1, 4}, RED}, {{7, 4}, BLACK}}},
        {"cubic { " + CUBIC_20 + " sturm pigment { P } }", {{{4, 4}, RED}, {{1, 4}, RED}, {{7, 4}, BLACK}}},
        {"poly { 3, " + CUBIC_20 + " pigment { P } }", {{{4, 4}, RED}, {{1, 4}, RED}, {{7, 4}, BLACK}}},
        // Seen along its axis the torus shows its hole in the centre and its ring to the side.
        {"quartic { " + Torus_35() + " pigment { P } rotate x*90 translate z*5 }", {{{4, 4}, BLACK}, {{7, 4}, RED}}},
        {"quartic { " + Torus_35() + " sturm pigment { P } rotate x*90 translate z*5 }",
         {{{4, 4}, BLACK}, {{7, 4}, RED}, {{1, 4}, RED}, {{4, 1}, RED}, {{4, 7}, RED}}},
        {"poly { 4, " + Torus_35() + " pigment { P } rotate x*90 translate z*5 }", {{{4, 4}, BLACK}, {{1, 4}, RED}}},
        // Clipped to its left half.
        {"quartic { " + Torus_35() + " pigment { P } rotate x*90 translate z*5 clipped_by { plane { x, 0 } } }",
         {{{1, 4}, RED}, {{7, 4}, BLACK}}},
    };
    for (const auto& [scene, pixels] : cases) {
        const Render render = Render_Scene(scene);
        ASSERT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
        ASSERT_EQ(render.pixels.size(), size_t{SIZE * SIZE}) << scene;
        for (const auto& [where, colour] : pixels)
            EXPECT_EQ(render.at(where.first, where.second), colour)
                << scene << " at " << where.first << ", " << where.second;
    }
}

TEST(PolyShapes, BadValuesStop)
{
    const struct
    {
        std::string scene;
        const char* message;
    } cases[] = {
        {"poly { 1, <1, 0, 0, 0> }", "Order of poly is out of range."},
        {"poly { 16, <1> }", "Order of poly is out of range."},
        {"poly { 1.9, " + SPHERE_10 + " }", "Order of poly is out of range."},  // truncated to 1
        {"poly { -3, <1> }", "Order of poly is out of range."},
        {"quartic { " + SPHERE_20 + " }", ""},  // twenty values where 35 are wanted
        {"cubic { " + Torus_35() + " }", ""},   // too many
        {"superellipsoid { <1, 1> sturm }", "sturm"},
    };
    for (const auto& [scene, message] : cases) {
        const Render render = Render_Scene(scene);
        EXPECT_EQ(render.run.exit_code, 1) << scene << "\n" << render.run.err;
        EXPECT_NE(render.run.err.find(message), std::string::npos) << scene << "\n" << render.run.err;
    }
}

}  // namespace
