// Fog, rainbows and the sky sphere through the real program, against their closed forms, and the errors
// and warnings of their statements.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "parser/scene_run.h"
#include "render/ppm_render.h"

namespace {

using namespace ppm_render;

int Sample(double v)
{
    return static_cast<int>(std::floor(v * 255.0));
}

Pixel One_Pixel(const std::string& scene)
{
    const Render render = Render_Scene(scene, 1, 1);
    EXPECT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
    return render.pixels.size() == 1 ? render.pixels[0] : Pixel{-1, -1, -1};
}

// The default camera looks along +z at a black wall at distance 5 that shows only its own ambient colour.
const std::string BLACK_WALL = "plane { -z, -5 pigment { rgb 0 } finish { ambient 1 diffuse 0 } }\n";

TEST(Fog, ConstantAndGroundFogFollowTheDistance)
{
    const double k5 = std::exp(-1.0);  // 5 units of fog of distance 5
    const struct
    {
        const char* fog;
        Pixel expected;
    } cases[] = {
        {"distance 5 rgb 1", Grey(Sample(1 - k5))},
        {"distance 5 rgb <1,0.5,0>", {Sample(1 - k5), Sample(0.5 * (1 - k5)), 0}},
        {"distance 0 rgb 1", Grey(0)},
        {"distance 5 rgbt <1,1,1,1>", Grey(0)},
        {"distance 2 rgbt <1,1,1,0.5>", Grey(Sample(0.5))},  // k = max(exp(-2.5), 0.5)
        // Up along the ray: the segment climbs from height 0 to 5.
        {"fog_type 2 distance 5 rgb 1 up z fog_offset 6", Grey(Sample(1 - k5))},
        {"fog_type 2 distance 5 rgb 1 up z fog_offset 2.5", Grey(Sample(1 - std::exp(-0.5)))},
        {"fog_type 2 distance 5 rgb 1 up z fog_offset 2.5 fog_alt 1",
         Grey(Sample(1 - std::exp(-(std::atan(2.5) + 2.5) / 5.0)))},
        {"fog_type 2 distance 5 rgb 1 up z fog_offset -1 fog_alt 1",
         Grey(Sample(1 - std::exp(-(std::atan(6.0) - std::atan(1.0)) / 5.0)))},
        {"fog_type 2 distance 5 rgb 1 up x fog_offset -1 fog_alt 1", Grey(Sample(1 - std::exp(-0.5)))},
        {"fog_type 7 distance 5 rgb 1", Grey(Sample(1 - k5))},
        {"fog_type 2 distance 5 rgb 1 up 0 fog_offset 6", Grey(Sample(1 - k5))},
        // Turbulence of no depth leaves the length of fog as it is.
        {"distance 5 rgb 1 turbulence 0.5 turb_depth 0", Grey(Sample(1 - k5))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(One_Pixel("fog { " + std::string(c.fog) + " }\n" + BLACK_WALL), c.expected) << c.fog;
    // Two fogs: each attenuates, both add their colour.
    EXPECT_EQ(One_Pixel("fog { distance 10 rgb 1 } fog { distance 10 rgb 1 }\n" + BLACK_WALL),
              Grey(Sample(2 * (1 - std::exp(-0.5)))));
}

// A lamp at the camera lights a white wall through the fog: the light ray loses light only when the lamp
// lets the atmosphere attenuate it, and never gains fog colour.
TEST(Fog, ShadowRaysLoseLightButGainNoColour)
{
    const std::string wall = "plane { -z, -5 pigment { rgb 1 } finish { ambient 0 diffuse 1 } }\n";
    const double k = std::exp(-0.5);
    EXPECT_EQ(One_Pixel("fog { distance 10 rgb 0 }\nlight_source { 0, rgb 1 }\n" + wall), Grey(Sample(k)));
    EXPECT_EQ(One_Pixel("fog { distance 10 rgb 0 }\nlight_source { 0, rgb 1 media_attenuation on }\n" + wall),
              Grey(Sample(k * k)));
    EXPECT_EQ(One_Pixel("fog { distance 10 rgb 1 }\nlight_source { 0, rgb 1 media_attenuation on }\n" + wall),
              Grey(Sample(k * k + (1 - k))));
}

// Seen along its direction, the rainbow's band is at its middle: angle 0 and width 2 put the ray at h = 0.5
// of a map from black to red. The wall at 5 with distance 5 lets 1 - 1/e of the band show.
TEST(Rainbow, BandsFadeByDistanceAndAverage)
{
    const std::string map = "colour_map { [0 rgb 0] [1 rgb <1,0,0>] }";
    const std::string rainbow = "rainbow { angle 0 width 2 distance 5 direction z " + map + " }\n";
    const Pixel half{Sample(0.5 * (1 - std::exp(-1.0))), 0, 0};
    const struct
    {
        std::string scene;
        Pixel expected;
    } cases[] = {
        {rainbow, half},
        {"rainbow { angle 0 width 2 distance 5 direction -z " + map + " }\n", Grey(0)},
        {"rainbow { angle 30 width 2 distance 5 direction z " + map + " }\n", Grey(0)},
        {"#declare R = " + rainbow + "rainbow { R }\n", half},
        // Averaged with a rainbow that does not fade, its black band shows whole.
        {rainbow + "rainbow { angle 0 width 2 distance 1e-3 direction z " + map + " }\n",
         {Sample(0.5 * (0.5 * (1 - std::exp(-1.0)) + 0.5 * (1 - std::exp(-5000.0)))), 0, 0}},
        {"rainbow { angle 0 width 2 distance 5 direction z colour_map { [0 rgb 1] [1 rgb 1] } " + map + " }\n", half},
        // Straight along the direction the arc angle from up is 90 degrees: half an arc of 45 leaves it out.
        {"rainbow { angle 0 width 2 distance 5 direction z arc_angle 90 " + map + " }\n", Grey(0)},
        {"rainbow { angle 0 width 2 distance 5 direction z arc_angle 200 " + map + " }\n", half},
    };
    for (const auto& c : cases)
        EXPECT_EQ(One_Pixel(c.scene + BLACK_WALL), c.expected) << c.scene;
}

TEST(SkySphere, PigmentsLieOverTheBackground)
{
    const struct
    {
        const char* scene;
        Pixel expected;
    } cases[] = {
        {"sky_sphere { pigment { rgb <0.25,0.5,0.75> } }", {Sample(0.25), Sample(0.5), Sample(0.75)}},
        {"background { rgb <1,0,0> } sky_sphere { pigment { rgbt <0,1,0,1> } }", {255, 0, 0}},
        {"background { rgb <1,1,0> } sky_sphere { pigment { rgbf <0,1,1,1> } }", {0, 255, 0}},
        // The ray <0,0,1> moved back by the translation meets the gradient at x = 0.5.
        {"sky_sphere { pigment { gradient x colour_map { [0 rgb 0] [1 rgb 1] } } translate -0.5*x }",
         Grey(Sample(0.5))},
        // The last pigment is evaluated first and covers the ones before.
        {"sky_sphere { pigment { rgb 1 } pigment { rgb <0,0,1> } }", {0, 0, 255}},
        {"#declare S = sky_sphere { pigment { rgb <0,0,1> } } sky_sphere { S }", {0, 0, 255}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(One_Pixel(c.scene), c.expected) << c.scene;
}

TEST(Atmosphere, StatementsRefuseWhatCannotBeDrawn)
{
    const struct
    {
        const char* scene;
        const char* message;
    } cases[] = {
        {"sky_sphere { }", "Empty sky_sphere statement."},
        {"rainbow { arc_angle 400 direction z }", "Illegal arc angle in rainbow (Use value from 0 to 360 degrees)."},
        {"rainbow { falloff_angle -1 direction z }",
         "Illegal falloff angle in rainbow (Use value from 0 to 360 degrees)."},
        {"rainbow { arc_angle 90 falloff_angle 120 direction z }",
         "Arc angle is smaller than falloff angle in rainbow."},
        {"rainbow { }", "Rainbow's direction vector is zero."},
        {"rainbow { direction z up 0 }", "Rainbow's up vector is zero."},
        {"rainbow { direction -z up z }", "Rainbow's up and direction vector are co-linear."},
    };
    for (const auto& c : cases) {
        const auto result = scene_run::Run_Scene(std::string(c.scene) + "\n");
        EXPECT_EQ(result.run.exit_code, 1) << c.scene;
        EXPECT_TRUE(Contains(result.run.err, c.message)) << c.scene << "\n" << result.run.err;
    }
    const struct
    {
        const char* scene;
        const char* warning;
    } warnings[] = {
        {"#version 3.5; fog { 100 rgb 1 }", "Should use distance keyword."},
        {"fog { distance 1 fog_type 3 }", "Unknown fog type."},
        {"fog { distance 1 translate y }", "A fog's up vector can't be translated."},
    };
    for (const auto& w : warnings) {
        const auto result = scene_run::Run_Scene(std::string(w.scene) + "\n");
        EXPECT_EQ(result.run.exit_code, 0) << w.scene << "\n" << result.run.err;
        EXPECT_TRUE(Contains(result.run.err, w.warning)) << w.scene << "\n" << result.run.err;
    }
}

}  // namespace
