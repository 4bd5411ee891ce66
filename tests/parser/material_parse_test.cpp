// The material and media blocks through the real program: a material's texture, interior texture and
// interior given together, a declared material, and what the transformations of either block move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/shape_render.h"

namespace {

using namespace shape_render;

constexpr Pixel BLUE{0, 0, 255};
constexpr Pixel GREEN{0, 255, 0};
constexpr Pixel WHITE{255, 255, 255};

// Blue where x / 4 has a fractional part below 0.5, green elsewhere. On the plane z = 5 the pixels of the
// middle row stand at x = 0.74 (column 5) and x = 2.96 (column 8): blue and green; moved by x * 2 the
// pattern gives them green and blue.
const std::string G = "#declare G = texture { pigment { gradient x colour_map { [0.5 rgb <0, 0, 1>] "
                      "[0.5 rgb <0, 1, 0>] } scale 4 } }\n";

// A thin slab of glowing medium at z = 5 whose density is the same pattern: 0 where G is blue, 1 where it
// is green, and 10 x 1 x 0.1 of emission where it is 1.
const std::string GLOW = "box { <-10, -10, 5>, <10, 10, 5.1> hollow pigment { rgbt 1 } material { interior { media "
                         "{ emission 10 density { gradient x colour_map { [0.5 rgb 0] [0.5 rgb 1] } scale 4 } } }";

TEST(MaterialParse, TransformationsMoveTheTextureAndTheMediaButNotTheInteriorTexture)
{
    const struct
    {
        std::string scene;
        Pixel at_5, at_8;
    } cases[] = {
        {"plane { -z, -5 material { texture { G } } }", BLUE, GREEN},
        {"plane { -z, -5 material { texture { G } translate x * 2 } }", GREEN, BLUE},
        // A declared material, moved where it is used.
        {"#declare M = material { texture { G } interior { ior 1.5 } }\nplane { -z, -5 material { M } }", BLUE, GREEN},
        {"#declare M = material { texture { G } interior { ior 1.5 } }\nplane { -z, -5 material { M translate x * 2 } }",
         GREEN, BLUE},
        // The camera sees the back of this plane, so its interior texture, which stays where it was.
        {"plane { z, 5 material { texture { pigment { P } } interior_texture { G } translate x * 2 } }", BLUE, GREEN},
        {GLOW + " } }", BLACK, WHITE},
        {GLOW + " translate x * 2 } }", WHITE, BLACK},
    };
    for (const auto& [scene, at_5, at_8] : cases) {
        const Render render = Render_Scene(G + scene);
        ASSERT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
        ASSERT_EQ(render.pixels.size(), size_t{SIZE * SIZE}) << scene;
        EXPECT_EQ(render.at(5, 4), at_5) << scene;
        EXPECT_EQ(render.at(8, 4), at_8) << scene;
    }
}

// A transformation in a media block moves the densities written before it only. Densities multiply, and the
// pattern is 1 on half of each 4 units of x: moved by 2 units it is 1 exactly where the unmoved one is 0.
TEST(MediaParse, ATransformationMovesOnlyTheDensitiesBeforeIt)
{
    const std::string density = " density { gradient x colour_map { [0.5 rgb 0] [0.5 rgb 1] } scale 4 }";
    const std::string slab = "box { <-10, -10, 5>, <10, 10, 5.1> hollow pigment { rgbt 1 } interior { media { emission 10";
    const struct
    {
        std::string media;
        Pixel at_5, at_8;
    } cases[] = {
        {density + density, BLACK, WHITE},
        {density + density + " translate x * 2", WHITE, BLACK},
        {density + " translate x * 2" + density, BLACK, BLACK},
    };
    for (const auto& [media, at_5, at_8] : cases) {
        const Render render = Render_Scene(slab + media + " } } }");
        ASSERT_EQ(render.run.exit_code, 0) << media << "\n" << render.run.err;
        ASSERT_EQ(render.pixels.size(), size_t{SIZE * SIZE}) << media;
        EXPECT_EQ(render.at(5, 4), at_5) << media;
        EXPECT_EQ(render.at(8, 4), at_8) << media;
    }
}

}  // namespace
