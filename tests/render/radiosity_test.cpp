// Radiosity through the real program: a grey plane under a uniform sky against the closed form, colour
// bleeding, the save and load files, and the ".rca" cache of an interrupted render with damaged lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/ppm_render.h"
#include "support/harness.h"

namespace {

using namespace ppm_render;

int Sample(double v)
{
    return static_cast<int>(std::floor(v * 255.0));
}

// A camera looks down at a plane that shows only the ambient light radiosity brings it: every gather ray
// sees the sky, so the plane is its pigment times the sky's colour (times brightness, after the grey
// adjustment).
std::string Plane_Under_Sky(const std::string& radiosity, const std::string& sky, const std::string& pigment)
{
    return "global_settings { radiosity { count 30 " + radiosity +
           " } }\n"
           "camera { location <0, 5, 0> look_at 0 angle 40 }\n"
           "background { " +
           sky +
           " }\n"
           "plane { y, 0 pigment { " +
           pigment + " } finish { ambient 0 diffuse 1 } }\n";
}

TEST(Radiosity, APlaneUnderAUniformSkyTakesTheSkysLight)
{
    const double grey = 0.297 * 0.8 + 0.589 * 0.4 + 0.114 * 0.2;
    const struct
    {
        std::string scene;
        Pixel expected;
    } cases[] = {
        {Plane_Under_Sky("", "rgb 0.7", "rgb 0.5"), Grey(Sample(0.35))},
        {Plane_Under_Sky("brightness 2", "rgb 0.3", "rgb 0.5"), Grey(Sample(0.3))},
        {Plane_Under_Sky("gray_threshold 0", "rgb <0.8,0.4,0.2>", "rgb 0.9"),
         {Sample(0.72), Sample(0.36), Sample(0.18)}},
        {Plane_Under_Sky("gray_threshold 1", "rgb <0.8,0.4,0.2>", "rgb 0.9"), Grey(Sample(0.9 * grey))},
        // Pretrace sizes beyond any int: the smallest and the largest block.
        {Plane_Under_Sky("pretrace_start -1e300", "rgb 0.7", "rgb 0.5"), Grey(Sample(0.35))},
        {Plane_Under_Sky("pretrace_start 0.5 pretrace_end -1e300", "rgb 0.7", "rgb 0.5"), Grey(Sample(0.35))},
        {Plane_Under_Sky("pretrace_start 1e300 pretrace_end 1e300", "rgb 0.7", "rgb 0.5"), Grey(Sample(0.35))},
    };
    for (const auto& c : cases) {
        const Render render = Render_Scene(c.scene, 4, 4);
        ASSERT_EQ(render.run.exit_code, 0) << c.scene << "\n" << render.run.err;
        ASSERT_EQ(render.pixels.size(), 16u);
        for (const Pixel& pixel : render.pixels)
            EXPECT_EQ(pixel, c.expected) << c.scene;
    }
}

// A white floor beside a red wall, lit from above: radiosity carries red onto the floor.
TEST(Radiosity, LightBleedsColourFromWallToFloor)
{
    const std::string room = "camera { location <0, 2, -3> look_at <1, 0, 0> angle 30 }\n"
                             "light_source { <0, 5, 0>, rgb 1 }\n"
                             "plane { y, 0 pigment { rgb 1 } finish { ambient 0 diffuse 0.5 } }\n"
                             "plane { -x, -1.2 pigment { rgb <1,0,0> } finish { ambient 0 diffuse 1 } }\n";
    const Render plain = Render_Scene(room, 1, 1);
    const Render bled = Render_Scene("global_settings { radiosity { count 60 } }\n" + room, 1, 1);
    ASSERT_EQ(bled.run.exit_code, 0) << bled.run.err;
    ASSERT_EQ(plain.pixels.size(), 1u);
    ASSERT_EQ(bled.pixels.size(), 1u);
    EXPECT_GT(bled.pixels[0].r - bled.pixels[0].g, plain.pixels[0].r - plain.pixels[0].g);
}

const std::string SKY = Plane_Under_Sky("", "rgb 0.7", "rgb 0.5");

TEST(Radiosity, ASavedTreeLoadsAgain)
{
    Sandbox box;
    box.write("scene.qvx", "global_settings { radiosity { save_file \"tree.rad\" } }\n" + SKY);
    Run_Result run = box.run({"+Iscene.qvx", "-D", "+W4", "+H4", "+FP", "+Oa.ppm"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string tree = box.read("tree.rad");
    ASSERT_FALSE(tree.empty());
    EXPECT_EQ(tree.substr(0, 3), "C1\t");
    // The plane's normal +y packs as 7f, fe, 7f.
    EXPECT_TRUE(Contains(tree, "\t7ffe7f\t")) << tree.substr(0, 200);
    box.write("scene.qvx", "global_settings { radiosity { load_file \"tree.rad\" } }\n" + SKY);
    run = box.run({"+Iscene.qvx", "-D", "+W4", "+H4", "+FP", "+Ob.ppm"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(Contains(run.err + run.out, "Reloaded")) << run.err;
    EXPECT_EQ(box.read("b.ppm"), box.read("a.ppm"));
}

// The cache of an interrupted render: read on continuing, its damaged lines skipped, removed when the
// render finishes.
TEST(Radiosity, AContinuedRenderReadsTheCacheAndSkipsDamagedLines)
{
    const std::string good = "C1\t0\t0\t0\t7f7ffe\t0.7000\t0.7000\t0.7000\t2\t2\t7f7ffe\n";
    const struct
    {
        const char* what;
        std::string cache;
        const char* message;
    } cases[] = {
        {"a good sample", good, "Reloaded 1 values from radiosity cache file."},
        {"a field missing", "C1\t0\t0\t0\t7f7ffe\t0.7\t0.7\t0.7\t2\t2\n" + good, "Reloaded 1 values"},
        {"a short normal", "C1\t0\t0\t0\t7f7f\t0.7\t0.7\t0.7\t2\t2\t7f7ffe\n" + good, "Reloaded 1 values"},
        {"a long direction", "C1\t0\t0\t0\t7f7ffe\t0.7\t0.7\t0.7\t2\t2\t" + std::string(200, 'f') + "\n" + good,
         "Reloaded 1 values"},
        {"not hex", "C1\t0\t0\t0\t7g7ffe\t0.7\t0.7\t0.7\t2\t2\t7f7ffe\n" + good, "Reloaded 1 values"},
        {"no mean distance", "C1\t0\t0\t0\t7f7ffe\t0.7\t0.7\t0.7\t0\t2\t7f7ffe\n" + good, "Reloaded 1 values"},
        {"an infinite point", "C1\tinf\t0\t0\t7f7ffe\t0.7\t0.7\t0.7\t2\t2\t7f7ffe\n" + good, "Reloaded 1 values"},
        {"a point too far out", "C1\t-1e308\t0\t0\t7f7ffe\t0.7\t0.7\t0.7\t2\t2\t7f7ffe\n" + good, "Reloaded 1 values"},
        {"a huge reach", "C1\t0\t0\t0\t7f7ffe\t0.7\t0.7\t0.7\t1e38\t2\t7f7ffe\n" + good, "Reloaded"},
        {"brightness and pretrace only", "B1\nP\n", "Unable to read any values from the radiosity cache file."},
        {"cut in the middle", good + "C1\t0\t0", "Reloaded 1 values"},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.write("scene.qvx", SKY);
        box.write("scene.rca", c.cache);
        const Run_Result run = box.run({"+Iscene.qvx", "-D", "+W4", "+H4", "+FP", "+Oout.ppm", "+C"});
        EXPECT_EQ(run.exit_code, 0) << c.what << "\n" << run.err;
        EXPECT_TRUE(Contains(run.err + run.out, c.message)) << c.what << "\n" << run.err << run.out;
        EXPECT_FALSE(box.exists("scene.rca")) << c.what;
        const std::vector<Pixel> pixels = Read_PPM(box.read("out.ppm"), 4, 4);
        ASSERT_EQ(pixels.size(), 16u) << c.what;
        EXPECT_EQ(pixels[5], Grey(Sample(0.35))) << c.what;
    }
}

// A render that does not get to trace leaves the cache of an interrupted render and an earlier save file
// as they were; a render without continuing starts a cache afresh.
TEST(Radiosity, AFailedRunLeavesTheCacheAndTheSaveFileAlone)
{
    Sandbox box;
    box.write("scene.rca", "C1\t0\t0\t0\t7f7ffe\t0.7\t0.7\t0.7\t2\t2\t7f7ffe\n");
    box.write("tree.rad", "an earlier tree");
    box.write("scene.qvx", "global_settings { radiosity { save_file \"tree.rad\" } }\n" + SKY + "sphere { 0, 1\n");
    const Run_Result run = box.run({"+Iscene.qvx", "-D", "+W4", "+H4", "+FP", "+Oout.ppm"});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_TRUE(box.exists("scene.rca"));
    EXPECT_EQ(box.read("tree.rad"), "an earlier tree");
}

}  // namespace

namespace {

// Every effect of the atmosphere, photons and radiosity together over two frames of an animation: each
// frame sets up and releases its own state.
TEST(Radiosity, AnAnimationWithEveryEffectRendersEachFrame)
{
    const std::string scene = "#version 3.5;\n"
                              "global_settings { radiosity { count 10 } photons { spacing 0.1 media 5 } }\n"
                              "camera { location <0, 2, -5> look_at <0, 1, 0> }\n"
                              "light_source { <0, 4, 0>, rgb 1 spotlight point_at 0 radius 20 falloff 30 }\n"
                              "fog { fog_type 2 distance 20 fog_offset 0.5 fog_alt 0.5 rgb 0.5 }\n"
                              "rainbow { angle 42 width 5 direction <0, -0.3, 1> "
                              "colour_map { [0 rgbt <1,0,0,0.5>] [1 rgbt <0,0,1,0.5>] } }\n"
                              "sky_sphere { pigment { gradient y colour_map { [0 rgb 1] [1 rgb <0.3,0.4,1>] } } }\n"
                              "plane { y, 0 pigment { rgb 0.8 } }\n"
                              "sphere { <0, 1 + clock, 0>, 0.7 pigment { rgbf <1,1,1,1> } interior { ior 1.4 } "
                              "photons { target } }\n"
                              "box { <-3, -0.1, -3>, <3, 4.5, 3> hollow pigment { rgbt 1 } interior { media { "
                              "scattering { 2, rgb 0.05 } absorption 0.02 } } }\n";
    Sandbox box;
    box.write("scene.qvx", scene);
    const Run_Result run = box.run({"+Iscene.qvx", "-D", "+W8", "+H6", "+FP", "+Oanim.ppm", "+KFI1", "+KFF2"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(box.exists("anim1.ppm"));
    EXPECT_TRUE(box.exists("anim2.ppm"));
    EXPECT_FALSE(box.exists("scene.rca"));
}

}  // namespace

namespace {

// Stopped by the user while it traces, a render keeps its cache; continued, it reads the samples back.
TEST(Radiosity, AnInterruptedRenderKeepsItsCache)
{
    Sandbox box;
    box.write("scene.qvx", "global_settings { radiosity { count 20 } }\n"
                           "camera { location <0, 5, 0> look_at 0 angle 40 }\n"
                           "background { rgb 0.7 }\n"
                           "plane { y, 0 pigment { rgb 0.5 } finish { ambient 0 diffuse 1 } }\n");
    // Started in the background; interrupted once the pretrace has finished its first row of blocks.
    const std::string command = "'" + Program_Path() +
                                "' +Iscene.qvx -D +V +W3000 +H3000 +FP +Oout.ppm 2>err.txt >out.txt & pid=$!; "
                                "n=0; while ! grep -q 'Rendering line *241 of' err.txt out.txt 2>/dev/null; do "
                                "sleep 0.05; n=$((n+1)); [ $n -gt 1200 ] && break; done; "
                                "kill -INT $pid; wait $pid; echo $?";
    const Run_Result stopped = box.shell(command, 120);
    ASSERT_EQ(stopped.out, "2\n") << box.read("err.txt");
    ASSERT_TRUE(box.exists("scene.rca"));
    const std::string cache = box.read("scene.rca");
    ASSERT_EQ(cache.substr(0, 2), "C1") << cache.substr(0, 200);

    box.write("scene.qvx", Plane_Under_Sky("", "rgb 0.7", "rgb 0.5"));
    const Run_Result continued = box.run({"+Iscene.qvx", "-D", "+W4", "+H4", "+FP", "+Onext.ppm", "+C"});
    EXPECT_EQ(continued.exit_code, 0) << continued.err;
    EXPECT_TRUE(Contains(continued.err + continued.out, "values from radiosity cache file.")) << continued.err;
    EXPECT_FALSE(box.exists("scene.rca"));
}

}  // namespace
