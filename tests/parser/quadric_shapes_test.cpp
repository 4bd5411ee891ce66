// Quadrics and tori through the real program: where they stand in a tiny unlit render, how their clipping
// lists and intersections bound them, and the boxes of solids that lie outside their surface.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "parser/shape_render.h"

namespace {

using namespace shape_render;

// Bounding from one object on, so that a box too small shows as a missing surface.
Render Render_Bounded(const std::string& scene)
{
    return shape_render::Render_Scene(scene, {"+MB1"});
}

// The pixel (6, 4) looks along (0.296, 0, 1): it meets a unit sphere at z = 3 at x = 0.67, outside the
// sphere of radius 0.5 about the same centre and outside that sphere's box.
constexpr int SIDE_COLUMN = 6;
// A sphere of radius 0.5 whose solid is its outside.
const std::string HOLLOW = "quadric { <-1,-1,-1>, <0,0,0>, <0,0,0>, 0.25 }";

TEST(QuadricShapes, StandWhereTheirCoefficientsPutThem)
{
    const struct
    {
        std::string scene;
        Pixel centre, side, corner;
    } cases[] = {
        {"quadric { <1,1,1>, <0,0,0>, <0,0,0>, -1 pigment { P } translate z*3 }", RED, RED, BLACK},
        {"quadric { <1,1,1> <0,0,0> <0,0,0> 1 pigment { P } translate z*3 }", BLACK, BLACK, BLACK},  // no points
        // The sphere moved by its coefficients: (x - 0.8)^2 + y^2 + (z - 3)^2 = 0.25.
        {"quadric { <1,1,1>, <0,0,0>, <-1.6,0,-6>, 9.39 pigment { P } }", BLACK, RED, BLACK},
        // An infinite cylinder along y, cut to a band around the camera's height or away from it.
        {"quadric { <1,0,1>, <0,0,0>, <0,0,0>, -1 clipped_by { box { <-5,-0.2,-5>, <5,0.2,5> } } pigment { P } "
         "translate z*3 }",
         RED, RED, BLACK},
        {"quadric { <1,0,1>, <0,0,0>, <0,0,0>, -1 clipped_by { box { <-5,0.5,-5>, <5,1,5> } } pigment { P } "
         "translate z*3 }",
         BLACK, BLACK, BLACK},
        // Inside the cone x^2 + y^2 = 0.01 (z + 3)^2: the rays steeper than its slope meet its wall.
        {"quadric { <1,1,-0.01>, <0,0,0>, <0,0,-0.06>, -0.09 pigment { P } }", BLACK, RED, RED},
        // A box with a round hollow: the solid outside the quadric's surface still bounds nothing.
        {"intersection { box { -1, 1 } " + HOLLOW + " pigment { P } translate z*3 }", RED, RED, BLACK},
        {"sphere { 0, 1 clipped_by { " + HOLLOW + " } pigment { P } translate z*3 }", RED, RED, BLACK},
        // A disc's solid is the half-space behind it; its flat box of radius 0.1 bounds only the disc.
        {"intersection { box { -1, 1 } disc { 0, z, 0.1 } pigment { P } translate z*3 }", RED, RED, BLACK},
        {"sphere { 0, 1 clipped_by { disc { 0, z, 0.1 } } pigment { P } translate z*3 }", RED, RED, BLACK},
        {"#declare Q = quadric { <1,1,1>, <0,0,0>, <0,0,0>, -1 pigment { P } }\nobject { Q translate z*3 }", RED, RED,
         BLACK},
    };
    for (const auto& c : cases) {
        const Render render = Render_Bounded(c.scene);
        ASSERT_EQ(render.run.exit_code, 0) << c.scene << "\n" << render.run.err;
        ASSERT_EQ(render.pixels.size(), size_t{SIZE * SIZE}) << c.scene;
        EXPECT_EQ(render.at(SIZE / 2, SIZE / 2), c.centre) << c.scene;
        EXPECT_EQ(render.at(SIDE_COLUMN, SIZE / 2), c.side) << c.scene;
        EXPECT_EQ(render.at(0, 0), c.corner) << c.scene;
    }
}

// A ring of radius 1 facing the camera at z = 3: the centre looks through its hole, the side pixel meets
// it at x = 0.89, within the tube.
TEST(QuadricShapes, TheTorusStandsWhereItsRadiiPutIt)
{
    const struct
    {
        std::string scene;
        Pixel centre, side, corner;
    } cases[] = {
        {"torus { 1, 0.3 rotate x*90 pigment { P } translate z*3 }", BLACK, RED, BLACK},
        {"torus { 1 0.3 sturm rotate x*90 pigment { P } translate z*3 }", BLACK, RED, BLACK},
        {"torus { 1, 0.3 pigment { P } translate z*3 }", RED, RED, BLACK},  // edge-on
        {"torus { 1, 0.3 rotate x*90 pigment { P } translate <1,0,3> }", RED, BLACK, BLACK},
        {"torus { 1, 0.3 rotate x*90 clipped_by { plane { x, 0 } } pigment { P } translate z*3 }", BLACK, BLACK, BLACK},
        // A plate of 4 x 4 facing the camera, the ring cut out of it.
        {"difference { box { <-2,-0.1,-2>, <2,0.1,2> } torus { 1, 0.3 } rotate x*90 pigment { P } translate z*3 }", RED,
         BLACK, RED},
    };
    for (const auto& c : cases) {
        const Render render = Render_Bounded(c.scene);
        ASSERT_EQ(render.run.exit_code, 0) << c.scene << "\n" << render.run.err;
        ASSERT_EQ(render.pixels.size(), size_t{SIZE * SIZE}) << c.scene;
        EXPECT_EQ(render.at(SIZE / 2, SIZE / 2), c.centre) << c.scene;
        EXPECT_EQ(render.at(SIDE_COLUMN, SIZE / 2), c.side) << c.scene;
        EXPECT_EQ(render.at(0, 0), c.corner) << c.scene;
    }
}

}  // namespace
