// Light sources as the scene gives them: a white wall lit only by diffuse light, seen through one pixel
// at its centre, where the light from straight in front arrives at a right angle; and the messages of
// what the parser refuses.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "parser/scene_run.h"
#include "support/harness.h"

namespace {

using scene_run::Pixel;
using Render_Result = scene_run::Pixel_Run;

Render_Result Render(const std::string& scene, const std::string& option = "-D")
{
    return scene_run::Render_One_Pixel(scene, option);
}

int Byte(double channel)
{
    return static_cast<int>(channel * 255.0);
}

Pixel Grey(double level)
{
    return {Byte(level), Byte(level), Byte(level)};
}

std::string Lit_Wall(const std::string& light)
{
    return "#version 3.5;\ncamera { location <0,0,-5> look_at 0 }\n"
           "plane { -z, 0 pigment { rgb 1 } finish { ambient 0 diffuse 1 } }\n" +
           light + "\n";
}

TEST(LightParse, KindsColoursAndFading)
{
    const struct
    {
        const char* light;
        Pixel expected;
    } cases[] = {
        {"light_source { <0,0,-10>, rgb <1,0.5,0.25> }", {255, 127, 63}},
        // Entry values times entry colours: (0.5, 0.25, 0).
        {"light_source { <0,0,-10>, 1 colour_map { [0.5 rgb <1,0,0>] [0.25 rgb <0,1,0>] } }", {127, 63, 0}},
        {"light_source { <0,0,-10>, 1 spotlight point_at 0 radius 10 falloff 20 }", Grey(1)},
        {"light_source { <0,0,-10>, 1 spotlight point_at <0,0,-20> radius 10 falloff 20 }", Grey(0)},
        {"light_source { <0,0,-10>, 1 cylinder point_at 0 radius 1 falloff 2 }", Grey(1)},
        {"light_source { <0,0,-10>, 1 cylinder point_at <0,5,-10> radius 1 falloff 2 }", Grey(0)},
        {"light_source { <0,0,-10>, 1 parallel point_at 0 }", Grey(1)},
        // 2 / (1 + (10 / 5)^2)
        {"light_source { <0,0,-10>, 1 fade_distance 5 fade_power 2 }", Grey(0.4)},
        // Moved behind the wall, the light reaches only its back.
        {"light_source { <0,0,-10>, 1 translate <0,0,20> }", Grey(0)},
        {"light_source { <0,0,-10>, 1 rotate <0,180,0> }", Grey(0)},
        {"light_source { <0,0,-10>, 1 scale <1,1,-1> }", Grey(0)},
        // A cylinder light aimed at its own location has no direction and gives no light.
        {"light_source { <0,0,-10>, 1 cylinder point_at <0,0,-10> }", Grey(0)},
        {"light_source { <0,0,-10>, 1 media_attenuation media_interaction off photons { refraction on "
         "reflection off area_light } }",
         Grey(1)},
    };
    for (const auto& [light, expected] : cases) {
        const Render_Result result = Render(Lit_Wall(light));
        EXPECT_EQ(result.run.exit_code, 0) << light << "\n" << result.run.err;
        EXPECT_EQ(result.centre, expected) << light;
    }
}

TEST(LightParse, ShadowlessLightPassesABlocker)
{
    // Shadows searched object by object (-UL), behind the camera.
    const std::string blocker = "sphere { <0,0,-7>, 1 }\n";
    EXPECT_EQ(Render(Lit_Wall("light_source { <0,0,-10>, 1 }\n" + blocker), "-UL").centre, Grey(0));
    EXPECT_EQ(Render(Lit_Wall("light_source { <0,0,-10>, 1 shadowless }\n" + blocker), "-UL").centre, Grey(1));
}

// The visible shape stands at the light and casts no shadow of its light.
TEST(LightParse, LooksLikeShapeMovesToTheLight)
{
    const std::string shape =
        " looks_like { sphere { 0, 0.5 pigment { rgb <0,1,0> } finish { ambient 1 diffuse 0 } } }";
    EXPECT_EQ(Render(Lit_Wall("light_source { <0,0,-1>, 1" + shape + " }")).centre, (Pixel{0, 255, 0}));
    // Off the line of sight, the shape is not seen and the light reaches the wall through it.
    const Render_Result aside = Render(Lit_Wall("light_source { <0,3,-4>, 1" + shape + " }"));
    EXPECT_EQ(aside.run.exit_code, 0) << aside.run.err;
    EXPECT_EQ(aside.centre, Grey(4.0 / 5.0));
}

TEST(LightParse, AreaLights)
{
    // Two grids: the second replaces the first.
    const Render_Result twice = Render(
        Lit_Wall("light_source { <0,0,-1e6>, 1 area_light x, y, 2, 2 area_light x, y, 3, 3 jitter adaptive 1 }"));
    EXPECT_EQ(twice.run.exit_code, 0) << twice.run.err;
    EXPECT_EQ(twice.centre, Grey(1));

    const struct
    {
        const char* light;
        const char* message;
    } refused[] = {
        {"area_light x, y, 0, 4", "Area light needs at least one point per axis."},
        {"area_light x, y, 4, -1", "Area light needs at least one point per axis."},
        {"area_light x, y, 1, 4 circular", "Circular area light must have more than 1 point per axis"},
    };
    for (const auto& [light, message] : refused) {
        const Render_Result result = Render("#version 3.5;\nlight_source {\n 0, 1 " + std::string(light) + " }\n");
        EXPECT_EQ(result.run.exit_code, 1) << light;
        EXPECT_TRUE(Contains(result.run.err, message)) << light << "\n" << result.run.err;
        EXPECT_TRUE(Contains(result.run.err, "File: s.qvx  Line: 3")) << light << "\n" << result.run.err;
    }
    for (const char* warned : {"orient", "circular"}) {
        const Render_Result result = Render(Lit_Wall("light_source { <0,0,-10>, 1 " + std::string(warned) + " }"));
        EXPECT_TRUE(Contains(result.run.err, std::string(warned == std::string("orient") ? "Orient" : "Circular") +
                                                 " only affects area_light"))
            << result.run.err;
    }
}

TEST(LightParse, Refusals)
{
    const struct
    {
        const char* light;
        const char* message;
    } cases[] = {
        {"radius 30", "Keyword 'radius' cannot be used with standard light source."},
        {"tightness 3", "Keyword 'tightness' cannot be used with standard light source."},
        {"point_at y", "Keyword 'point_at' cannot be used with standard light source."},
        {"looks_like { sphere { 0, 1 } } looks_like { sphere { 0, 1 } }",
         "Only one looks_like allowed per light_source."},
        {"projected_through { sphere { 0, 1 } } projected_through { sphere { 0, 1 } }",
         "Only one projected through allowed per light_source."},
        {"looks_like { }", "Expected 'object'"},
        {"spotlight foo", "No matching } in 'light_source'"},
    };
    for (const auto& [light, message] : cases) {
        const Render_Result result = Render("#version 3.5;\nlight_source {\n 0, 1 " + std::string(light) + " }\n");
        EXPECT_EQ(result.run.exit_code, 1) << light;
        EXPECT_TRUE(Contains(result.run.err, message)) << light << "\n" << result.run.err;
    }
}

}  // namespace
