// Whole renders of tiny scenes through the real program: projections, anti-aliasing, fields, windows,
// quality levels, every kind of light, light groups, fade, dispersion, Fresnel reflection and animation,
// read back as pixels of a PPM file. Expected values follow from the formulas; a sample v is written as
// floor(v x 255).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/ppm_render.h"
#include "support/harness.h"

namespace {

using namespace ppm_render;

// The one pixel of a 1 x 1 render: the default camera at the origin looks along +z at a white wall z = 5
// that only diffuse light shows, facing the camera, so a light at the origin falls on it at N . L = 1.
Pixel Wall_Pixel(const std::string& scene, std::vector<std::string> extra = {})
{
    const std::string wall = "plane { -z, -5 pigment { rgb 1 } finish { ambient 0 diffuse 1 } }\n";
    const Render render = Render_Scene(scene + "\n" + wall, 1, 1, extra);
    EXPECT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
    return render.pixels.size() == 1 ? render.pixels[0] : Pixel{-1, -1, -1};
}

std::string Statistics_Line(const Run_Result& run, const std::string& start)
{
    const size_t at = run.err.find(start) != std::string::npos ? run.err.find(start) : run.out.find(start);
    const std::string& text = run.err.find(start) != std::string::npos ? run.err : run.out;
    return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
}

// Six planes one unit from the camera in the colour of their axis, seen with ambient light only: a pixel
// shows the dominant axis of its ray.
const std::string CUBE = "default { finish { ambient 1 diffuse 0 } }\n"
                         "plane { z, 1 pigment { rgb <1,0,0> } }  plane { -z, 1 pigment { rgb <0,1,1> } }\n"
                         "plane { x, 1 pigment { rgb <0,1,0> } }  plane { -x, 1 pigment { rgb <1,0,1> } }\n"
                         "plane { y, 1 pigment { rgb <0,0,1> } }  plane { -y, 1 pigment { rgb <1,1,0> } }\n";
constexpr Pixel FRONT{255, 0, 0}, BACK{0, 255, 255}, RIGHT{0, 255, 0}, LEFT{255, 0, 255}, TOP{0, 0, 255},
    BOTTOM{255, 255, 0}, NONE{0, 0, 0};

TEST(Scenes, EveryProjectionAimsItsRays)
{
    // An 8 x 3 image: the middle row at columns 0, 3 and 7, the top-left corner and row 2 at column 3.
    const struct
    {
        const char* camera;
        Pixel left, middle, right, corner, below;
    } cases[] = {
        // u = -0.4375 at column 0: D - 0.58 R stays in front.
        {"perspective", FRONT, FRONT, FRONT, FRONT, FRONT},
        {"orthographic", FRONT, FRONT, FRONT, FRONT, FRONT},
        // px x 1.33 = -1.16 at column 0 lies outside the image circle; row 2 looks 61 deg down.
        {"fisheye angle 180", NONE, FRONT, NONE, NONE, BOTTOM},
        // h = 200 deg x u: column 0 at -87.5 deg, column 3 at -12.5 deg.
        {"ultra_wide_angle angle 200", LEFT, FRONT, RIGHT, LEFT, BOTTOM},
        {"ultra_wide_angle 2 angle 200", LEFT, FRONT, RIGHT, TOP, BOTTOM},
        // a = (1 - x/W) pi: column 0 looks 84 deg left, whatever the angle.
        {"panoramic", LEFT, FRONT, RIGHT, TOP, BOTTOM},
        // Horizontal cylinders: the height is v' = v |U|, never above the cosine of 45 deg.
        {"cylinder 1 angle 200", LEFT, FRONT, RIGHT, LEFT, FRONT},
        {"cylinder 3 angle 200", LEFT, FRONT, RIGHT, LEFT, FRONT},
        {"cylinder 5 angle 200", LEFT, FRONT, RIGHT, LEFT, FRONT},
        // Vertical cylinders: across the width the rays stay within |u'| <= 0.58.
        {"cylinder 2 angle 200", FRONT, FRONT, FRONT, TOP, BOTTOM},
        {"cylinder 4 angle 200", FRONT, FRONT, FRONT, TOP, BOTTOM},
        // 360 deg across: both edges look backwards.
        {"spherical angle 360, 180", BACK, FRONT, BACK, TOP, BOTTOM},
    };
    for (const auto& [camera, left, middle, right, corner, below] : cases) {
        const Render render = Render_Scene(CUBE + "camera { " + camera + " location 0 }", 8, 3);
        ASSERT_EQ(render.pixels.size(), 24u) << camera << "\n" << render.run.err;
        EXPECT_EQ(render.pixels[8], left) << camera;
        EXPECT_EQ(render.pixels[11], middle) << camera;
        EXPECT_EQ(render.pixels[15], right) << camera;
        EXPECT_EQ(render.pixels[0], corner) << camera;
        EXPECT_EQ(render.pixels[19], below) << camera;
    }
    // The omnimax rejects the corners and looks ahead in the middle.
    const Render omnimax = Render_Scene(CUBE + "camera { omnimax angle 180 location 0 }", 8, 3);
    ASSERT_EQ(omnimax.pixels.size(), 24u);
    EXPECT_EQ(omnimax.pixels[0], NONE);
    EXPECT_EQ(omnimax.pixels[11], FRONT);
}

// A red box covers the screen left of u = 0.05 / 1.33 at z = 1, which is image position 1.6128 of a 3 x 1
// image: pixel 0 red, pixel 1 red at its centre (1.5), pixel 2 black.
const std::string EDGE = "default { finish { ambient 1 diffuse 0 } }\n"
                         "box { <-10,-10,1>, <0.05,10,2> pigment { rgb <1,0,0> } }\n";

TEST(Scenes, AntialiasingRefinesTheEdge)
{
    const struct
    {
        std::vector<std::string> options;
        Pixel middle;
        const char* pixels_and_samples;
    } cases[] = {
        {{"-A"}, {255, 0, 0}, "Pixels:               3   Samples:               3"},
        // Method 1, depth 3: pixels 1 and 2 get 8 more samples each, at 1/3 steps; in pixel 1 the column at
        // +1/3 (1.833) is black, so 6 of 9 are red. The extra row above the image counts the same again.
        {{"+A0.1", "+AM1", "+R3"}, {170, 0, 0}, "Pixels:               6   Samples:              38"},
        // Method 2, depth 1: corners at 1.0 (red) and 2.0 (black) differ; the quadrants' corners add 1.5
        // (red): (1 + 1 + 0.5 + 0.5) / 4. Cells are shared: 4 + 7 + 2 samples.
        {{"+A0.1", "+AM2", "+R1"}, {191, 0, 0}, "Pixels:               3   Samples:              13"},
        // Depth 2: the right quadrant splits once more at 1.75 (black): (1 + 1 + 0.25 + 0.25) / 4.
        {{"+A0.1", "+AM2", "+R2"}, {159, 0, 0}, "Pixels:               3   Samples:"},
    };
    for (const auto& [options, middle, counts] : cases) {
        std::vector<std::string> extra = options;
        extra.push_back("-J");
        const Render render = Render_Scene(EDGE, 3, 1, extra);
        ASSERT_EQ(render.pixels.size(), 3u) << render.run.err;
        EXPECT_EQ(render.pixels[0], (Pixel{255, 0, 0}));
        EXPECT_EQ(render.pixels[1], middle) << options[0] << " " << options.back();
        EXPECT_EQ(render.pixels[2], (Pixel{0, 0, 0}));
        EXPECT_TRUE(Contains(render.run.err + render.run.out, counts)) << Statistics_Line(render.run, "Pixels:");
    }
}

// Four horizontal bands, one per row of a 1 x 4 image: red, green, blue, white.
const std::string BANDS = "default { finish { ambient 1 diffuse 0 } }\n"
                          "box { <-10,0.25,1>, <10,10,2> pigment { rgb <1,0,0> } }\n"
                          "box { <-10,0,1>, <10,0.25,2> pigment { rgb <0,1,0> } }\n"
                          "box { <-10,-0.25,1>, <10,0,2> pigment { rgb <0,0,1> } }\n"
                          "box { <-10,-10,1>, <10,-0.25,2> pigment { rgb 1 } }\n";
constexpr Pixel RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255}, WHITE{255, 255, 255};

TEST(Scenes, FieldRenderingRepeatsTheOtherRows)
{
    const struct
    {
        std::vector<std::string> options;
        std::vector<Pixel> rows;
    } cases[] = {
        {{}, {RED, GREEN, BLUE, WHITE}},
        // Frame 0 is even: the even field traces rows 0 and 2 and repeats each in the row below.
        {{"+UF"}, {RED, RED, BLUE, BLUE}},
        // The odd field traces rows 1 and 3; row 2 repeats row 1, and row 0 is the cleared previous row.
        {{"+UF", "+UO"}, {NONE, GREEN, GREEN, WHITE}},
        // With anti-aliasing every row is traced; only the refinement follows the field.
        {{"+UF", "+A0.1", "-J"}, {RED, GREEN, BLUE, WHITE}},
    };
    for (const auto& [options, rows] : cases) {
        const Render render = Render_Scene(BANDS, 1, 4, options);
        EXPECT_EQ(render.pixels, rows) << (options.empty() ? "" : options[0]) << " " << options.size();
    }
}

TEST(Scenes, RenderingWindowWritesItsRows)
{
    const struct
    {
        std::vector<std::string> options;
        std::vector<Pixel> pixels;  // the rows written, 4 wide
    } cases[] = {
        {{"+SR2", "+ER3", "+SC2", "+EC3"}, {NONE, GREEN, GREEN, NONE, NONE, BLUE, BLUE, NONE}},
        // Fractions of the size: row 0.5 x 4 = 2, column 0.25 x 4 = 1 (counted from 1).
        {{"+SR0.5", "+ER0.75", "+SC0.25", "+EC0.5"}, {GREEN, GREEN, NONE, NONE, BLUE, BLUE, NONE, NONE}},
        {{"+SR0.5", "+ER0.75", "+SC0.25", "+EC0.5", "+A0.1", "-J"}, {GREEN, GREEN, NONE, NONE, BLUE, BLUE, NONE, NONE}},
    };
    for (const auto& [options, pixels] : cases) {
        const Render render = Render_Scene(BANDS, 4, 4, options);
        EXPECT_EQ(render.run.exit_code, 0) << render.run.err;
        EXPECT_EQ(render.pixels, pixels) << options[0] << " " << options.size();
    }
}

TEST(Scenes, QualityLevelsSwitchFeatures)
{
    // Two lights of 0.5 fall on the wall at N . L = 0.7071 each; a ball shades the upper one. The wall's
    // quick colour is red, and it mirrors half of the blue background.
    const std::string scene = "background { rgb <0,0,1> }\n"
                              "light_source { <0,5,0>, rgb 0.5 }  light_source { <0,-5,0>, rgb 0.5 }\n"
                              "sphere { <0,2.5,2.5>, 0.5 pigment { rgb 1 } }\n"
                              "plane { -z, -5 pigment { rgb 1 quick_color rgb <1,0,0> }\n"
                              "  finish { ambient 0 diffuse 1 reflection 0.5 } }\n";
    const Pixel expected[] = {
        {255, 0, 0},   {255, 0, 0},    // colour only, quick colour
        {180, 0, 0},   {180, 0, 0},    // lit by both: 0.7071
        {90, 0, 0},    {90, 0, 0},     // shadows: 0.3536
        {90, 90, 90},  {90, 90, 90},   // the real pigment
        {90, 90, 217}, {90, 90, 217},  // reflection: 0.3536 + 0.5
    };
    for (int quality = 0; quality <= 9; quality++) {
        const Render render = Render_Scene(scene, 1, 1, {"+Q" + std::to_string(quality)});
        ASSERT_EQ(render.pixels.size(), 1u) << render.run.err;
        EXPECT_EQ(render.pixels[0], expected[quality]) << "quality " << quality;
    }
}

TEST(Scenes, EveryKindOfLight)
{
    // A box that, from the wall's centre, hides the area-light samples at x = 2 (but not at x = 0 or -2)
    // and not the circular grid's corners, which lie at x = 1.417.
    const std::string box = " box { <0.8,-2,2.4>, <1.5,2,3> pigment { rgb 1 } }";
    const struct
    {
        std::string scene;
        Pixel expected;
    } cases[] = {
        {"light_source { 0, 1 }", Grey(255)},
        // Spotlight 40 deg off its axis: k = (cos 40 - cos 45) / (cos 30 - cos 45) = 0.3709, k^2 (3 - 2k).
        {"light_source { 0, 1 spotlight radius 30 falloff 45 point_at <5*tan(radians(40)),0,5> }", Grey(79)},
        {"light_source { 0, 1 spotlight radius 30 falloff 45 point_at <5*tan(radians(20)),0,5> }", Grey(255)},
        {"light_source { 0, 1 spotlight radius 30 falloff 45 point_at <5*tan(radians(50)),0,5> }", Grey(0)},
        {"light_source { 0, 1 spotlight radius 30 falloff 45 tightness 2 point_at <5*tan(radians(20)),0,5> }",
         Grey(225)},  // cos^2 20
        // Cylinder light 0.9 from its axis: b = 0.1, J = 0.25, k = 0.4, k^2 (3 - 2k) = 0.352.
        {"light_source { <0.5,0,0>, 1 cylinder point_at <0.5,0,5> }", Grey(255)},
        {"light_source { <0.9,0,0>, 1 cylinder point_at <0.9,0,5> }", Grey(89)},
        {"light_source { <1,0,0>, 1 cylinder point_at <1,0,5> }", Grey(0)},
        {"light_source { <0,0,6>, 1 cylinder point_at <0,0,10> }", Grey(0)},  // the wall is behind it
        // Fade at distance 5: 2 / (1 + (5 / 2.5)^2) = 0.4; 2 / (1 + 0.25) x 0.5 = 0.8.
        {"light_source { 0, 1 fade_distance 2.5 fade_power 2 }", Grey(102)},
        {"light_source { 0, 0.5 fade_distance 10 fade_power 2 }", Grey(204)},
        {"light_source { 0, 1 fade_distance 2.5 fade_power 0 }", Grey(255)},
        // Parallel: the light comes along -Direction, N . L = 0.7071; from the location it would be 0.894.
        {"light_source { <0,5,-5>, 1 parallel point_at 0 }", Grey(180)},
        {"light_source { <0,5,-5>, 1 }", Grey(228)},
        {"light_source { <0,5,0>, 1 } sphere { <0,2.5,2.5>, 0.5 }", Grey(0)},
        {"light_source { <0,5,0>, 1 shadowless } sphere { <0,2.5,2.5>, 0.5 }", Grey(180)},
        // Area light 3 x 3, split into four cells: the two cells at x = 0..2 see half their corners.
        {"light_source { 0, 1 area_light <4,0,0>, <0,4,0>, 3, 3 }" + box, Grey(191)},
        {"light_source { 0, 1 area_light <4,0,0>, <0,4,0>, 3, 3 adaptive 0 }" + box, Grey(191)},
        // Circular: only the edge middle at x = 2 is hidden, one corner of those two cells.
        {"light_source { 0, 1 area_light <4,0,0>, <0,4,0>, 3, 3 circular }" + box, Grey(223)},
        {"light_source { 0, 1 area_light <4,0,0>, <0,4,0>, 3, 3 circular orient }" + box, Grey(223)},
        {"light_source { 0, 1 area_light <4,0,0>, <0,4,0>, 3, 3 }", Grey(255)},
        // The looks_like shape is seen and casts no shadow of its own.
        {"light_source { <0,0,4>, 1 looks_like { sphere { 0, 0.2 pigment { rgb <1,0,0> } finish { ambient 1 } } } }",
         {255, 0, 0}},
    };
    for (const auto& [scene, expected] : cases)
        EXPECT_EQ(Wall_Pixel(scene), expected) << scene;
    // Without the area-light quality bit the light is a point at its centre.
    EXPECT_EQ(Wall_Pixel("light_source { 0, 1 area_light <4,0,0>, <0,4,0>, 3, 3 }" + box, {"+Q4"}), Grey(255));
}

TEST(Scenes, LightGroupsLightTheirObjects)
{
    const std::string wall = "plane { -z, -5 pigment { rgb 1 } finish { ambient 0 diffuse 1 } }";
    const struct
    {
        std::string scene;
        Pixel expected;
    } cases[] = {
        {"light_source { 0, 0.5 } light_group { light_source { 0, 0.25 } " + wall + " }", Grey(63)},
        {"light_source { 0, 0.5 } light_group { light_source { 0, 0.25 } " + wall + " global_lights on }", Grey(191)},
        {"light_source { 0, 0.5 } light_group { light_source { 0, 0.25 } " + wall + " global_lights off }", Grey(63)},
        {"light_source { 0, 0.5 } light_group { light_source { 0, 0.25 } sphere { <9,9,9>, 1 } } " + wall, Grey(127)},
        // Nested groups add the enclosing groups' lights: 0.5 + 0.25 + 0.125.
        {"light_group { light_source { 0, 0.125 } light_group { light_source { 0, 0.25 } light_group {"
         " light_source { 0, 0.5 } " +
             wall + " } } }",
         Grey(223)},
        {"light_group { light_source { 0, 0.125 } light_source { 0, 0.25 } light_source { 0, 0.5 } " + wall + " }",
         Grey(223)},
    };
    for (const auto& [scene, expected] : cases) {
        const Render render = Render_Scene(scene, 1, 1);
        ASSERT_EQ(render.pixels.size(), 1u) << scene << "\n" << render.run.err;
        EXPECT_EQ(render.pixels[0], expected) << scene;
    }
}

TEST(Scenes, FadeDispersionAndFresnel)
{
    // A clear slab z = 1..3 before a white background: light crosses 2 units inside it, at right angles.
    const std::string slab = "background { rgb 1 }\n"
                             "box { <-1,-1,1>, <1,1,3> pigment { rgbt 1 } finish { ambient 0 diffuse 0 } ";
    const struct
    {
        std::string scene;
        Pixel expected;
    } cases[] = {
        // c + (1 - c) / (1 + (2 / 2)^2): green and blue 0.5.
        {slab + "interior { fade_distance 2 fade_power 2 fade_colour <1,0,0> } }", {255, 127, 127}},
        {slab + "interior { ior 1.5 fade_distance 2 fade_power 2 fade_color <1,0,0> } }", {255, 127, 127}},
        // Power 1000 and above: exp((c - 1) d / distance) = exp(-1).
        {slab + "interior { fade_distance 2 fade_power 1000 fade_colour <1,0,0> } }", {255, 93, 93}},
        // Each element goes straight through; the result is 3/n times the sum of the element hues.
        {slab + "interior { ior 1.5 dispersion 1.1 dispersion_samples 3 } }", {1, 245, 61}},
        {slab + "interior { ior 1.5 dispersion 1.1 dispersion_samples 7 } }", {222, 211, 218}},
        // Fresnel at normal incidence from air into 1.5: ((1.5 - 1) / (1.5 + 1))^2 = 0.04.
        {"background { rgb 1 } plane { -z, -5 pigment { rgb 0 } finish { ambient 0 diffuse 0"
         " reflection { 0, 1 fresnel on } } interior { ior 1.5 } }",
         Grey(10)},
    };
    for (const auto& [scene, expected] : cases) {
        const Render render = Render_Scene(scene, 1, 1);
        ASSERT_EQ(render.pixels.size(), 1u) << scene << "\n" << render.run.err;
        EXPECT_EQ(render.pixels[0], expected) << scene;
    }
}

TEST(Scenes, AnimationFramesFollowTheClock)
{
    // Frames 1 to 3 run the clock 0, 0.5, 1; the lower half stays green. With +UF frame 1 traces the odd
    // field and frame 2 the even one.
    const std::string scene = "default { finish { ambient 1 diffuse 0 } }\n"
                              "box { <-10,0,1>, <10,10,2> pigment { rgb <clock,0,1-clock> } }\n"
                              "box { <-10,-10,1>, <10,0,2> pigment { rgb <0,1,0> } }\n";
    const Pixel top[] = {{0, 0, 255}, {127, 0, 127}, {255, 0, 0}};
    Sandbox box;
    box.write("scene.qvx", "#version 3.5;\n" + scene);
    Run_Result run = box.run({"+Iscene.qvx", "-D", "+W1", "+H4", "+FP", "+Oanim.ppm", "+KFI1", "+KFF3"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (int frame = 1; frame <= 3; frame++) {
        const auto pixels = Read_PPM(box.read("anim" + std::to_string(frame) + ".ppm"), 1, 4);
        const Pixel t = top[frame - 1];
        EXPECT_EQ(pixels, (std::vector<Pixel>{t, t, GREEN, GREEN})) << "frame " << frame;
    }
    run = box.run({"+Iscene.qvx", "-D", "+W1", "+H4", "+FP", "+Ofield.ppm", "+KFI1", "+KFF3", "+UF"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Read_PPM(box.read("field1.ppm"), 1, 4), (std::vector<Pixel>{NONE, BLUE, BLUE, GREEN}));
    EXPECT_EQ(Read_PPM(box.read("field2.ppm"), 1, 4), (std::vector<Pixel>{top[1], top[1], GREEN, GREEN}));
}

TEST(Scenes, TextPreviewAndStatistics)
{
    // A white 78 x 24 image is one capital M per pixel step, the first column left out.
    Sandbox box;
    box.write("scene.qvx", "#version 3.5;\nbackground { rgb 1 }\n");
    const Run_Result run = box.run({"+Iscene.qvx", "+D", "+W78", "+H24", "+FP", "+Oout.ppm"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(Contains(run.err + run.out, std::string(77, 'M') + "\n" + std::string(77, 'M') + "\n"));
    EXPECT_TRUE(Contains(run.err + run.out, "Pixels:            1872   Samples:            1872   Smpls/Pxl: 1.00"));
}

}  // namespace
