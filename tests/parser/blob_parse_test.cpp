// The blob statement through the real program: where its components put the surface in a tiny unlit
// render, their own transforms and textures, copies of a declared blob, and its errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/shape_render.h"

namespace {

using namespace shape_render;

constexpr Pixel BLUE{0, 0, 255};
constexpr Pixel GREEN{0, 255, 0};

TEST(BlobParse, ComponentsStandWhereTheirValuesPutThem)
{
    // With threshold 1 (the default) and strength 2 a lone sphere's surface lies at 0.54 of its radius;
    // with threshold 0.5 and strength 1 at 0.54 too.
    const std::string two = "blob { threshold 0.5 sphere { <-2, 0, 6>, 1, 1 texture { pigment { rgb <0, 0, 1> } } }\n"
                            "  sphere { <2, 0, 6>, 1, strength 1 pigment { rgb <0, 1, 0> } }\n";
    const struct
    {
        std::string scene;
        std::vector<std::pair<std::pair<int, int>, Pixel>> pixels;  // (column, row) and colour
    } cases[] = {
        {"blob { sphere { <0, 0, 5>, 1, 2 } pigment { P } }", {{{4, 4}, RED}, {{1, 1}, BLACK}}},
        {"blob { threshold 1.5 sphere { <0, 0, 5>, 1, 1 } pigment { P } }", {{{4, 4}, BLACK}}},
        {"blob { threshold 0.5 component 1, 1, <0, 0, 5> pigment { P } }", {{{4, 4}, RED}, {{1, 1}, BLACK}}},
        {"blob { threshold 0.5 cylinder { <-3, 0, 5>, <3, 0, 5>, 1, 1 } pigment { P } }",
         {{{1, 4}, RED}, {{4, 4}, RED}, {{4, 1}, BLACK}}},
        {"blob { threshold 0.5 sphere { 0, 1, 1 scale <4, 1, 1> translate z * 6 } pigment { P } }",
         {{{2, 4}, RED}, {{4, 4}, RED}, {{4, 2}, BLACK}}},
        {"blob { threshold 0.5 sphere { 0, 1, 1 scale <4, 1, 1> rotate z * 90 translate z * 6 } pigment { P } "
         "sturm hierarchy off }",
         {{{2, 4}, BLACK}, {{4, 2}, RED}}},
        // Each component shows its own texture, pigment alone included; the blob's own shows elsewhere.
        {two + " pigment { P } }", {{{2, 4}, BLUE}, {{6, 4}, GREEN}}},
        {two + " sphere { <0, 0, 6>, 0.8, 1 } pigment { P } }", {{{2, 4}, BLUE}, {{6, 4}, GREEN}, {{4, 4}, RED}}},
        // A declared blob given a new pattern is finished again as a new object.
        {"#declare B = blob { threshold 0.5 sphere { <0, 0, 5>, 1, 1 } pigment { rgb <0, 1, 0> } }\n"
         "object { B pigment { bozo } }",
         {}},
        {"#declare B = blob { threshold 0.5 sphere { <0, 0, 5>, 1, 1 } pigment { rgb <0, 1, 0> } }\n"
         "object { B pigment { P } translate x * 2.2 }",
         {{{7, 4}, RED}, {{4, 4}, BLACK}}},
        {"#declare B = blob { threshold 0.5 sphere { <0, 0, 5>, 1, 1 } pigment { P } }\nobject { B }", {{{4, 4}, RED}}},
        // A copy owns its components' textures, and they move with it: blue on the left of x = 2, green on
        // the right, where they would be the other way round if the texture stayed behind.
        {"#declare B = blob { threshold 0.5 sphere { <0, 0, 6>, 3, 1 pigment { gradient x colour_map { "
         "[0.5 rgb <0, 0, 1>] [0.5 rgb <0, 1, 0>] } scale 4 } } }\nobject { B translate x * 2 }",
         {{{6, 4}, GREEN}, {{8, 4}, BLUE}}},
    };
    for (const auto& [scene, pixels] : cases) {
        const Render render = Render_Scene(scene);
        ASSERT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
        ASSERT_EQ(render.pixels.size(), size_t{SIZE * SIZE}) << scene;
        for (const auto& [where, colour] : pixels)
            EXPECT_EQ(render.at(where.first, where.second), colour)
                << scene << " at " << where.first << "," << where.second;
    }
}

TEST(BlobParse, ErrorsAndWarnings)
{
    const struct
    {
        std::string scene;
        int exit_code;
        std::string message;
    } cases[] = {
        {"blob { cylinder { 0, 0, 1, 1 } }", 1, "Degenerate cylindrical component in blob."},
        {"blob { threshold 0.5 }", 1, "Need at least one component in a blob."},
        {"blob { sphere { 0, 1 } }", 1, "Parse Error"},
        {"blob { sphere { <0, 0, 5>, 1, 0 } sphere { <0, 0, 5>, 1, 2 } pigment { P } }", 0, "Degenerate Blob element"},
        {"blob { sphere { <0, 0, 5>, 0, 2 } sphere { <0, 0, 5>, 1, 2 } pigment { P } }", 0, "Degenerate Blob element"},
    };
    for (const auto& [scene, exit_code, message] : cases) {
        const Render render = Render_Scene(scene);
        EXPECT_EQ(render.run.exit_code, exit_code) << scene << "\n" << render.run.err;
        EXPECT_TRUE(Contains(render.run.err, message)) << scene << "\n" << render.run.err;
    }
}

}  // namespace
