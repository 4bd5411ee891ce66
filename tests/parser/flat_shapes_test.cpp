// Triangles, smooth triangles and polygons through the real program: where they stand in a tiny unlit
// render, and the warnings and errors their values give.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "parser/shape_render.h"

namespace {

using namespace shape_render;

// A square of side 4 round a hole of side 2 in the plane z = 3, centred on the camera's axis; %s is the
// outer outline's closing point.
std::string Ring(const std::string& outer_close, const std::string& modifiers)
{
    return "polygon { 10, <-2,-2,3>, <2,-2,3>, <2,2,3>, <-2,2,3>, " + outer_close +
           ", <-1,-1,3>, <1,-1,3>, <1,1,3>, <-1,1,3>, <-1,-1,3> pigment { P } " + modifiers + " }";
}

TEST(FlatShapes, StandWhereTheirPointsPutThem)
{
    const struct
    {
        std::string scene;
        Pixel centre;
    } cases[] = {
        {"triangle { <-1,-1,3>, <1,-1,3>, <0,1,3> pigment { P } }", RED},
        {"triangle { <-1,-1,3> <0,1,3> <1,-1,3> pigment { P } }", RED},  // either winding, commas optional
        {"triangle { <0.5,0.5,3>, <1,0.5,3>, <0.5,1,3> pigment { P } }", BLACK},
        {"triangle { <-1,-1,0>, <1,-1,0>, <0,1,0> pigment { P } rotate x*90 translate z*3 }", BLACK},  // edge-on
        {"triangle { <-1,-1,0>, <1,-1,0>, <0,1,0> pigment { P } rotate x*60 translate z*3 }", RED},
        {"triangle { <-1,-1,0>, <1,-1,0>, <0,1,0> pigment { P } translate <3,0,3> }", BLACK},
        {"smooth_triangle { <-1,-1,3>, <0,0,-1>, <1,-1,3>, <0,1,-1>, <0,1,3>, <1,0,-1> pigment { P } }", RED},
        {"smooth_triangle { <-1,-1,0> <0,0,-1> <1,-1,0> <0,1,-1> <0,1,0> <1,0,-1> pigment { P } translate z*3 }", RED},
        {"#declare T = triangle { <-1,-1,0>, <1,-1,0>, <0,1,0> pigment { P } }\nobject { T translate z*3 }", RED},
        {Ring("<-2,-2,3>", ""), BLACK},  // through the hole
        {Ring("<-2,-2,3>", "translate x*-1.5"), RED},
        {Ring("<-2,-2,3>", "translate <1.5,0,-3> rotate y*40 translate z*3"), RED},
        {"polygon { 4, <-1,-1,3>, <1,-1,3>, <0,1,3>, <-1,-1,3> pigment { P } }", RED},
        {"polygon { 3 <-1,-1,3> <1,-1,3> <0,1,3> pigment { P } }", RED},  // closed with a warning
        {"#declare Q = polygon { 4, <-1,-1,0>, <1,-1,0>, <0,1,0>, <-1,-1,0> pigment { P } }\n"
         "object { Q translate z*3 } object { Q translate z*-3 }",
         RED},
        // Two triangles side by side as two outlines of one polygon, the centre in the first.
        {"polygon { 8, <-1,-1,3>, <1,-1,3>, <0,1,3>, <-1,-1,3>, <3,-1,3>, <5,-1,3>, <4,1,3>, <3,-1,3> pigment { P } }",
         RED},
        {"polygon { 8, <-5,-1,3>, <-3,-1,3>, <-4,1,3>, <-5,-1,3>, <3,-1,3>, <5,-1,3>, <4,1,3>, <3,-1,3> pigment { P } "
         "}",
         BLACK},
    };
    for (const auto& [scene, centre] : cases) {
        const Render render = Render_Scene(scene);
        ASSERT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
        ASSERT_EQ(render.pixels.size(), size_t{SIZE * SIZE}) << scene;
        EXPECT_EQ(render.centre(), centre) << scene;
    }
}

// An outline that comes back to its first point only to within 1e-10 is closed exactly: no false edge
// runs from it to the next outline. That edge would cut the ring along the diagonal from (-2,-2) to
// (-1,-1), and the ring's point (-1.8,-1.2), moved onto the camera's axis here, would count as outside.
TEST(FlatShapes, ANearlyClosedOutlineIsClosedExactly)
{
    for (const char* close : {"<-2,-2,3>", "<-2,-2+1e-11,3>", "<-2-5e-11,-2,3+5e-11>"}) {
        const Render render = Render_Scene(Ring(close, "translate <1.8,1.2,0>"));
        ASSERT_EQ(render.run.exit_code, 0) << close << "\n" << render.run.err;
        ASSERT_EQ(render.pixels.size(), size_t{SIZE * SIZE}) << close;
        EXPECT_EQ(render.centre(), RED) << close;
        EXPECT_EQ(Occurrences(render.run.err, "Polygon not closed"), 0) << close;
        EXPECT_EQ(Occurrences(render.run.err, "co-planar"), 0) << close;
    }
}

TEST(FlatShapes, BadValuesWarnOrStop)
{
    const struct
    {
        const char* what;
        std::string scene;
        int exit_code;
        const char* message;  // shown exactly this often (once for a fatal error)
        int times;
        Pixel centre;  // for a picture
    } cases[] = {
        {"collinear triangle", "triangle { <-1,-1,3>, <0,0,3>, <1,1,3> pigment { P } }", 0,
         "Degenerate triangle. Please remove.", 1, BLACK},
        {"smooth triangle with a zero normal",
         "smooth_triangle { <-1,-1,3>, <0,0,-1>, <1,-1,3>, <0,0,0>, <0,1,3>, <0,0,-1> pigment { P } }", 0,
         "Degenerate triangle. Please remove.", 1, BLACK},
        {"moved smooth triangle with a zero normal",
         "smooth_triangle { <-1,-1,0>, 0, <1,-1,0>, z, <0,1,0>, z pigment { P } translate z*3 rotate y*10 }", 0,
         "Degenerate triangle. Please remove.", 1, BLACK},
        {"smooth triangle with a normal along its face",
         "smooth_triangle { <-1,-1,3>, <0,0,-1>, <1,-1,3>, <1,0,0>, <0,1,3>, <0,0,-1> pigment { P } }", 0,
         "Degenerate triangle. Please remove.", 1, BLACK},
        {"unclosed polygon", "polygon { 3, <-1,-1,3>, <1,-1,3>, <0,1,3> pigment { P } }", 0,
         "Polygon not closed. Closing it.", 1, RED},
        {"closed polygon", "polygon { 4, <-1,-1,3>, <1,-1,3>, <0,1,3>, <-1,-1,3> pigment { P } }", 0,
         "Polygon not closed", 0, RED},
        {"collinear polygon", "polygon { 4, <-1,-1,3>, <0,0,3>, <1,1,3>, <-1,-1,3> pigment { P } }", 0,
         "Points in polygon are co-linear. Ignoring polygon.", 1, BLACK},
        {"collinear polygon, no plane to leave", "polygon { 4, <-1,-1,3>, <0,0,3>, <1,1,3>, <-1,-1,3> pigment { P } }",
         0, "co-planar", 0, BLACK},
        {"polygon leaving its plane",
         "polygon { 5, <-1,-1,3>, <1,-1,3>, <1,1,3>, <-1,1,3.5>, <-1,-1,3> pigment { P } }", 0,
         "Points in polygon are not co-planar. Ignoring polygons.", 1, BLACK},
        {"two points", "polygon { 2, <0,0,3>, <1,0,3> }", 1, "Polygon needs at least three points.", 1, BLACK},
        {"a count truncated to 2", "polygon { 2.9, <0,0,3>, <1,0,3>, <1,1,3> }", 1,
         "Polygon needs at least three points.", 1, BLACK},
        {"a count beyond any integer", "polygon { 1e30, <0,0,3>, <1,0,3>, <1,1,3> }", 1,
         "Polygon needs at least three points.", 1, BLACK},
        {"a negative count", "polygon { -4, <0,0,3>, <1,0,3>, <1,1,3> }", 1, "Polygon needs at least three points.", 1,
         BLACK},
        // The points are read before room is made for them: the missing fourth one stops the parse.
        {"a count far beyond the points written", "polygon { 1000000000, <0,0,3>, <1,0,3>, <1,1,3> }", 1,
         "Parse Error: ", 1, BLACK},
    };
    for (const auto& c : cases) {
        const Render render = Render_Scene(c.scene);
        EXPECT_EQ(render.run.exit_code, c.exit_code) << c.what << "\n" << render.run.err;
        EXPECT_EQ(Occurrences(render.run.err, c.message), c.times) << c.what << "\n" << render.run.err;
        if (c.exit_code == 0) {
            ASSERT_EQ(render.pixels.size(), size_t{SIZE * SIZE}) << c.what;
            EXPECT_EQ(render.centre(), c.centre) << c.what;
        }
    }
}

}  // namespace
