// Participating media through the real program: absorption and emission through a slab against the
// closed forms, the light a scattering medium takes from lamps that reach it, shadow rays through media,
// scene media, density patterns and the media block's errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "parser/scene_run.h"
#include "render/ppm_render.h"

namespace {

using namespace ppm_render;

int Sample(double v)
{
    return static_cast<int>(std::floor(v * 255.0));
}

// The default camera at the origin looks along +z through a see-through hollow slab 1 < z < 1 + depth that
// holds the media, at `behind`.
std::string Slab(const std::string& media, double depth, const std::string& behind = "background { rgb 1 }")
{
    return behind + "\nbox { <-10,-10,1>, <10,10," + std::to_string(1.0 + depth) +
           "> hollow pigment { rgbt 1 } finish { ambient 0 diffuse 0 } interior { media { " + media + " } } }\n";
}

Pixel One_Pixel(const std::string& scene)
{
    const Render render = Render_Scene(scene, 1, 1);
    EXPECT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
    return render.pixels.size() == 1 ? render.pixels[0] : Pixel{-1, -1, -1};
}

TEST(Media, AbsorptionThroughASlabFollowsBeersLaw)
{
    const struct
    {
        const char* media;
        double depth;
        double a[3];
    } cases[] = {
        {"absorption rgb <0.5,1,2>", 2, {0.5, 1, 2}},
        {"absorption rgb 0.5 method 1", 2, {0.5, 0.5, 0.5}},
        {"absorption rgb 0.5 method 2 samples 3 jitter 0.5", 2, {0.5, 0.5, 0.5}},
        {"absorption rgb 0.5 method 3 intervals 4", 3, {0.5, 0.5, 0.5}},
        {"absorption rgb 1 density { rgb 0.5 }", 1, {0.5, 0.5, 0.5}},
        {"absorption rgb 1 density { rgb 0.5 } density { rgb <0.5,1,1> }", 1, {0.25, 0.5, 0.5}},
        {"scattering { 1, rgb 1 extinction 0.25 }", 2, {0.25, 0.25, 0.25}},
        {"absorption rgb <0.5,1,2> ratio 7 intervals 3", 2, {0.5, 1, 2}},
    };
    for (const auto& c : cases) {
        const Pixel expected{Sample(std::exp(-c.a[0] * c.depth)), Sample(std::exp(-c.a[1] * c.depth)),
                             Sample(std::exp(-c.a[2] * c.depth))};
        EXPECT_EQ(One_Pixel(Slab(c.media, c.depth)), expected) << c.media;
    }
}

TEST(Media, EmissionAddsItsColourTimesTheLength)
{
    const struct
    {
        const char* media;
        double depth;
        Pixel expected;
    } cases[] = {
        {"emission rgb <0.25,0.125,0> method 1", 2, {Sample(0.5), Sample(0.25), 0}},
        {"emission rgb 0.1 method 2 intervals 5", 3, Grey(Sample(0.3))},
        {"emission rgb 0.1 method 3", 3, Grey(Sample(0.3))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(One_Pixel(Slab(c.media, c.depth, "background { rgb 0 }")), c.expected) << c.media;
}

TEST(Media, SceneMediaFillTheWholeRay)
{
    // A wall at distance 5 that shows its ambient white.
    const std::string wall = "plane { -z, -5 pigment { rgb 1 } finish { ambient 1 diffuse 0 } }\n";
    EXPECT_EQ(One_Pixel("media { absorption 0.2 }\n" + wall), Grey(Sample(std::exp(-1.0))));
    EXPECT_EQ(One_Pixel("media { absorption 0.1 } media { absorption 0.1 }\n" + wall), Grey(Sample(std::exp(-1.0))));
}

// A scattering medium only scatters the light of lamps that reach it: a light that does not interact with
// media, a spot light whose cone begins beyond the slab, or a shadowless light, leave extinction alone.
TEST(Media, ScatteringTakesLightOnlyFromLampsThatReachTheMedium)
{
    const std::string media = "scattering { 1, rgb 0.25 } intervals 2";
    const struct
    {
        const char* light;
        bool lit;
    } cases[] = {
        {"light_source { <0,0,2>, rgb 1 media_interaction off }", false},
        {"light_source { <0,0,5>, rgb 1 spotlight point_at <0,0,10> radius 5 falloff 10 }", false},
        {"light_source { <0,5,2>, rgb 1 shadowless }", false},
        {"light_source { <0,0,2>, rgb 1 }", true},
        {"light_source { <0,1,-1>, rgb 1 spotlight point_at <0,1,10> radius 40 falloff 60 }", true},
        {"light_source { <0,3,2>, rgb 1 cylinder point_at <0,-3,2> radius 1 falloff 2 }", true},
    };
    for (const auto& c : cases) {
        const Pixel pixel = One_Pixel(Slab(media, 2, "background { rgb 0.5 }") + c.light);
        const Pixel behind = Grey(Sample(0.5 * std::exp(-0.25 * 2)));
        if (c.lit)
            EXPECT_GT(pixel.r, behind.r) << c.light;
        else
            EXPECT_EQ(pixel, behind) << c.light;
    }
}

// A spot or cylinder light without tightness lights the medium inside its hotspot as a point light at its
// place does, wherever the ray runs in the beam: along the axis away from the light or toward it, or beside
// the axis.
TEST(Media, SpotAndCylinderLightsLightTheirBeamAsAPointLightDoes)
{
    const std::string media = "scattering { 1, rgb 0.25 } intervals 2";
    const struct
    {
        const char* location;
        const char* kind;
    } cases[] = {
        {"<0,0,-1>", "spotlight point_at <0,0,10> radius 30 falloff 40"},
        {"<0,0,-1>", "spotlight point_at <0,0.01,10> radius 30 falloff 40"},
        {"<0,0,10>", "spotlight point_at <0,0,0> radius 30 falloff 40"},
        {"<0.3,0,-1>", "spotlight point_at <0.3,0,10> radius 30 falloff 40"},
        {"<0,0,-1>", "cylinder point_at <0,0,10> radius 1 falloff 2"},
        {"<0,0,-1>", "cylinder point_at <0,0.01,10> radius 1 falloff 2"},
        {"<0,0,10>", "cylinder point_at <0,0,0> radius 1 falloff 2"},
        {"<0,0,10>", "cylinder point_at <0,0.01,0> radius 1 falloff 2"},
    };
    for (const auto& [location, kind] : cases) {
        const std::string scene = Slab(media, 2, "background { rgb 0.5 }");
        const Pixel point = One_Pixel(scene + "light_source { " + location + ", rgb 1 }");
        const Pixel beam = One_Pixel(scene + "light_source { " + location + ", rgb 1 " + kind + " tightness 0 }");
        EXPECT_GT(point.r, Sample(0.5 * std::exp(-0.25 * 2))) << location;
        EXPECT_EQ(beam, point) << location << " " << kind;
    }
}

// The light reaches the wall through the slab and the wall is seen through it again.
TEST(Media, ShadowRaysThroughAMediumAreAttenuated)
{
    const std::string scene = Slab("absorption 0.25", 2, "") + "light_source { <0,0,0>, rgb 1 }\n" +
                              "plane { -z, -5 pigment { rgb 1 } finish { ambient 0 diffuse 1 } }\n";
    EXPECT_EQ(One_Pixel(scene), Grey(Sample(std::exp(-0.25 * 2 * 2))));
}

// Looking towards a lamp through a scattering slab, light scattered forward: the phase functions rank by how
// much they favour the forward direction, and a list's phase values add up.
TEST(Media, PhaseFunctionsFavourTheForwardDirectionInTurn)
{
    auto seen = [](const std::string& media) {
        return One_Pixel(Slab(media + " method 2 intervals 20 samples 2", 2, "background { rgb 0 }") +
                         "light_source { <0, 0.5, 8>, rgb 1 }")
            .r;
    };
    const int backward = seen("scattering { 5, rgb 0.02 eccentricity -0.5 }");
    const int isotropic = seen("scattering { 1, rgb 0.02 }");
    const int rayleigh = seen("scattering { 4, rgb 0.02 }");
    const int hazy = seen("scattering { 2, rgb 0.02 }");
    const int forward = seen("scattering { 5, rgb 0.02 eccentricity 0.5 }");
    const int murky = seen("scattering { 3, rgb 0.02 }");
    EXPECT_GT(isotropic, 0);
    EXPECT_LT(backward, isotropic);
    EXPECT_LT(isotropic, rayleigh);
    EXPECT_LT(rayleigh, hazy);
    EXPECT_LT(hazy, forward);
    EXPECT_LT(forward, murky);
    // Two media of one list: their scattering adds, and so do their phase values.
    const int two = One_Pixel(Slab("scattering { 1, rgb 0.02 } method 2 intervals 20 samples 2 } media { "
                                   "scattering { 1, rgb 0.02 } method 2 intervals 20 samples 2",
                                   2, "background { rgb 0 }") +
                              "light_source { <0, 0.5, 8>, rgb 1 }")
                        .r;
    const int one = seen("scattering { 1, rgb 0.04 }");
    EXPECT_NEAR(two, 2 * one, 2);
}

// With more samples allowed than required, intervals whose samples vary take more, at most one past the
// maximum; a lamp lights a patchy medium so that they vary.
TEST(Media, TheVarianceTestAddsSamplesWhereTheyVary)
{
    const Render render =
        Render_Scene(Slab("emission 0.1 absorption 0.3 scattering { 1, rgb 0.02 } method 1 samples 2, 6 confidence 0.5 "
                          "variance 1e-7 intervals 3 density { bozo }",
                          2, "background { rgb 0 }") +
                         "light_source { <0, 0.5, 8>, rgb 1 media_attenuation off }",
                     4, 4);
    ASSERT_EQ(render.run.exit_code, 0) << render.run.err;
    const std::string text = render.run.err + render.run.out;
    const size_t at = text.find("Media Intervals:");
    ASSERT_NE(at, std::string::npos) << text;
    double intervals = 0, samples = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "Media Intervals: %lf Media Samples: %lf", &intervals, &samples), 2);
    EXPECT_GT(samples, 2 * intervals);
    EXPECT_LE(samples, 7 * intervals);
}

// A scene of version 3.5 starts a medium with one interval of ten samples by adaptive sampling; older
// scenes keep ten intervals of one sample.
TEST(Media, TheSceneVersionChoosesTheSamplingDefaults)
{
    const struct
    {
        const char* version;
        long intervals, samples;
    } cases[] = {
        // Adaptive: trunc(10 x 0.5) + 1 = 6 steps, each with one more sample and one in its middle.
        {"#version 3.5;", 1, 1 + 6 + 6},
        {"#version 3.1;", 10, 10},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.write("scene.qvx", std::string(c.version) +
                                   "\nmedia { absorption 0.1 }\n"
                                   "plane { -z, -5 pigment { rgb 1 } finish { ambient 1 diffuse 0 } }\n");
        const Run_Result run = box.run({"+Iscene.qvx", "-D", "+W1", "+H1", "+FP", "+Oout.ppm"});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const std::string text = run.err + run.out;
        const size_t at = text.find("Media Intervals:");
        ASSERT_NE(at, std::string::npos) << text;
        long intervals = 0, samples = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "Media Intervals: %ld Media Samples: %ld", &intervals, &samples), 2);
        EXPECT_EQ(intervals, c.intervals) << c.version;
        EXPECT_EQ(samples, c.samples) << c.version;
    }
}

TEST(Media, TheBlockRefusesWhatCannotBeSampled)
{
    const struct
    {
        const char* media;
        const char* message;
    } cases[] = {
        {"intervals 0", "At least one interval is needed in media."},
        {"samples 0", "At least one sample per interval is needed in media."},
        {"samples 5, 3", "Maximum number of samples per interval smaller than minimum number."},
        {"method 4", "Sample method choices are 1, 2, or 3."},
        {"aa_threshold 0", "aa_threshold in media must be greater than zero."},
        {"aa_level 0", "aa_level in media must be at least one."},
        {"confidence 1", "Illegal confidence value in media."},
        {"scattering { 1, rgb 1 eccentricity 0.5 }", "Eccentricity cannot be used with this scattering type."},
    };
    for (const auto& c : cases) {
        const auto result = scene_run::Run_Scene("media { " + std::string(c.media) + " }\n");
        EXPECT_EQ(result.run.exit_code, 1) << c.media;
        EXPECT_TRUE(Contains(result.run.err, c.message)) << c.media << "\n" << result.run.err;
    }
    const auto unknown = scene_run::Run_Scene("media { scattering { 7, rgb 1 } }\nmedia { scattering { 5, rgb 1 "
                                              "eccentricity 0.5 } }\n");
    EXPECT_EQ(unknown.run.exit_code, 0) << unknown.run.err;
    EXPECT_TRUE(Contains(unknown.run.err, "Unknown atmospheric scattering type.")) << unknown.run.err;
}

TEST(Media, DeclaredMediaAndInteriorsCarryTheirMediaIntoCopies)
{
    const std::string scene = "#declare M = media { absorption rgb <0.5,1,2> }\n"
                              "#declare I = interior { media { M } }\n"
                              "background { rgb 1 }\n"
                              "#declare B = box { <-10,-10,1>, <10,10,3> hollow pigment { rgbt 1 } "
                              "finish { ambient 0 diffuse 0 } interior { I } }\n"
                              "object { B }\n";
    EXPECT_EQ(One_Pixel(scene), (Pixel{Sample(std::exp(-1.0)), Sample(std::exp(-2.0)), Sample(std::exp(-4.0))}));
}

}  // namespace
