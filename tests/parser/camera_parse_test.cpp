// The camera statement as the scene gives it: which pixels see a white target against black, for the
// projections, the two grammars and the orthographic size; and the messages of what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace {

struct Picture
{
    Run_Result run;
    std::string pixels;  // 0 for black, 1 for any other pixel, row by row from the top
};

Picture Render(const std::string& scene, int size)
{
    Sandbox box;
    box.write("s.qvx", scene);
    const std::string side = std::to_string(size);
    Picture result{box.run({"+Is.qvx", "-D", "+FP", "+Os.ppm", "+W" + side, "+H" + side}), ""};
    const std::string header = "P6\n" + side + " " + side + "\n255\n";
    if (result.run.exit_code != 0 || !box.exists("s.ppm"))
        return result;
    const std::string ppm = box.read("s.ppm");
    if (ppm.compare(0, header.size(), header) != 0)
        return result;
    for (size_t i = header.size(); i + 2 < ppm.size(); i += 3)
        result.pixels += (ppm[i] == 0 && ppm[i + 1] == 0 && ppm[i + 2] == 0) ? '0' : '1';
    return result;
}

const std::string WHITE = " pigment { rgb 1 } finish { ambient 1 diffuse 0 }";

int Lit_Count(const std::string& pixels)
{
    int count = 0;
    for (char pixel : pixels)
        count += pixel == '1';
    return count;
}

// Every projection sees the target ahead and not all around it; all but the dome projection, whose
// centre lies below the middle of the image, see it at the centre.
TEST(CameraParse, EveryProjectionSeesAheadAtTheCentre)
{
    const char* const projections[] = {
        "perspective", "orthographic", "fisheye",    "ultra_wide_angle", "ultra_wide_angle 2", "omnimax",   "panoramic",
        "cylinder 1",  "cylinder 2",   "cylinder 3", "cylinder 4",       "cylinder 5",         "spherical",
    };
    for (const char* projection : projections) {
        const Picture picture = Render("#version 3.5;\ncamera { " + std::string(projection) +
                                           " location <0,0,-2> look_at 0 }\n"
                                           "box { <-0.6,-0.6,0>, <0.6,0.6,1>" +
                                           WHITE + " }\n",
                                       5);
        ASSERT_EQ(picture.run.exit_code, 0) << projection << "\n" << picture.run.err;
        ASSERT_EQ(picture.pixels.size(), 25u) << projection;
        EXPECT_GT(Lit_Count(picture.pixels), 0) << projection;
        EXPECT_LT(Lit_Count(picture.pixels), 25) << projection;
        if (std::string(projection) != "omnimax") {
            EXPECT_EQ(picture.pixels[12], '1') << projection << " " << picture.pixels;
        }
    }
}

TEST(CameraParse, NewGrammarIgnoresOrderOldGrammarDoesNot)
{
    // Aimed at a target off to the side: the new grammar turns towards it whatever the order, the old one
    // turns first from the origin and then moves, so it looks straight ahead and misses.
    const std::string target = "sphere { <0,0,1>, 1" + WHITE + " }\n";
    const Picture aimed = Render("#version 3.5;\ncamera { location <5,0,-5> look_at <0,0,1> }\n" + target, 5);
    const Picture reversed = Render("#version 3.5;\ncamera { look_at <0,0,1> location <5,0,-5> }\n" + target, 5);
    const Picture old = Render("#version 3.1;\ncamera { look_at <0,0,1> location <5,0,-5> }\n" + target, 5);
    ASSERT_EQ(aimed.run.exit_code, 0) << aimed.run.err;
    EXPECT_EQ(aimed.pixels[12], '1');
    EXPECT_EQ(reversed.pixels, aimed.pixels);
    ASSERT_EQ(old.run.exit_code, 0) << old.run.err;
    EXPECT_EQ(Lit_Count(old.pixels), 0) << old.pixels;
}

TEST(CameraParse, OrthographicSizeFollowsLookAtDistance)
{
    // Ten units to the look_at point: the view is 13.3 by 10 units, so a 2 by 2 box covers the middle
    // 2 by 2 of 10 by 10 pixels. With up and right given and no angle the view stays 1.33 by 1: all box.
    const std::string box = "box { <-1,-1,0>, <1,1,1>" + WHITE + " }\n";
    const Picture scaled = Render("#version 3.5;\ncamera { orthographic location <0,0,-10> look_at 0 }\n" + box, 10);
    const Picture given =
        Render("#version 3.5;\ncamera { orthographic location <0,0,-10> look_at 0 up y right 1.33*x }\n" + box, 10);
    ASSERT_EQ(scaled.run.exit_code, 0) << scaled.run.err;
    EXPECT_EQ(Lit_Count(scaled.pixels), 4) << scaled.pixels;
    ASSERT_EQ(given.run.exit_code, 0) << given.run.err;
    EXPECT_EQ(Lit_Count(given.pixels), 100);
}

// angle 0 with the linear projections leaves Direction as it was instead of dividing by zero.
TEST(CameraParse, ZeroAngleKeepsTheLinearProjections)
{
    for (const char* projection : {"ultra_wide_angle 2", "cylinder 5"}) {
        const std::string scene_start = "#version 3.5;\ncamera { " + std::string(projection) + " location <0,0,-2>";
        const std::string scene_end = " }\nbox { <-0.2,-0.2,0>, <0.2,0.2,1>" + WHITE + " }\n";
        const Picture plain = Render(scene_start + scene_end, 7);
        const Picture zero = Render(scene_start + " angle 0" + scene_end, 7);
        ASSERT_EQ(zero.run.exit_code, 0) << projection << "\n" << zero.run.err;
        EXPECT_EQ(zero.pixels, plain.pixels) << projection;
        EXPECT_GT(Lit_Count(zero.pixels), 0) << projection;
    }
}

TEST(CameraParse, FocalBlurOfAFlatWall)
{
    const Picture picture = Render("#version 3.5;\ncamera { location <0,0,-5> look_at 0 aperture 0.5 blur_samples 4 "
                                   "focal_point 0 confidence 0.5 variance 0.5 }\nplane { -z, 0" +
                                       WHITE + " }\n",
                                   3);
    ASSERT_EQ(picture.run.exit_code, 0) << picture.run.err;
    EXPECT_EQ(picture.pixels, "111111111");
}

TEST(CameraParse, Refusals)
{
    const struct
    {
        const char* camera;
        const char* message;
    } cases[] = {
        {"perspective angle 180", "Viewing angle has to be smaller than 180 degrees."},
        {"angle -1", "Negative viewing angle."},
        {"location 0 look_at 0", "Camera location and look_at point must be different."},
        {"fisheye angle 180 perspective", "Expected 'fisheye camera modifier', perspective found instead"},
        {"cylinder 1 angle 90 cylinder 2", "No matching } in 'camera'"},
        {"cylinder 6", "Invalid cylinder camera type, valid are types 1 to 5."},
        {"ultra_wide_angle 3", "Invalid ultra wide angle camera type, valid are types 1 or 2."},
        {"blur_samples 0", "Illegal number of focal blur samples."},
        {"spherical angle -1", "Negative horizontal angle not allowed."},
        {"spherical angle 90, -1", "Negative vertical angle not allowed."},
        {"stereo_base 1", "This feature requies #version unofficial ridaruver 0.1"},
    };
    for (const auto& [camera, message] : cases) {
        const Picture picture = Render("#version 3.5;\n\ncamera {\n " + std::string(camera) + " }\n", 1);
        EXPECT_EQ(picture.run.exit_code, 1) << camera;
        EXPECT_TRUE(Contains(picture.run.err, message)) << camera << "\n" << picture.run.err;
        EXPECT_TRUE(Contains(picture.run.err, "File: s.qvx  Line: 4")) << camera << "\n" << picture.run.err;
    }
    const Picture old = Render("#version 3.1;\ncamera { window_distance 1 }\n", 1);
    EXPECT_TRUE(Contains(old.run.err, "convienience shortcuts \"window_distance\" and \"screen_width\" not supported "
                                      "in old-style (QVX3.1) camera definition."));
}

TEST(CameraParse, Warnings)
{
    const struct
    {
        const char* camera;
        const char* warning;
    } cases[] = {
        {"up <0,1,0.5>", "Camera vectors are not perpendicular.\nMaking look_at the last statement may help."},
        {"confidence 1", "Illegal confidence value. Default is used."},
        {"variance 2", "Illegal variance value. Default is used."},
    };
    for (const auto& [camera, warning] : cases) {
        const Picture picture =
            Render("#version 3.5;\ncamera { " + std::string(camera) + " }\nplane { -z, 0" + WHITE + " }\n", 1);
        EXPECT_EQ(picture.run.exit_code, 0) << camera << "\n" << picture.run.err;
        EXPECT_TRUE(Contains(picture.run.err, warning)) << camera << "\n" << picture.run.err;
    }
}

}  // namespace
