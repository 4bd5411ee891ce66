// Photon mapping through the real program: caustics by refraction and reflection, a saved map that loads
// back to the same picture, damaged map files, and lamps that sit inside their targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/ppm_render.h"
#include "support/harness.h"

namespace {

using namespace ppm_render;

// A lamp above a glass ball over a white floor; the camera looks straight down at the floor under it, so
// the middle pixel lies in the ball's caustic and the corners in lamp light.
std::string Glass_Ball(const std::string& photons)
{
    return "#version 3.5;\n"
           "global_settings { " +
           photons +
           " }\n"
           "camera { location <0, 10, 0> look_at 0 angle 20 }\n"
           "light_source { <0, 8, 0>, rgb 0.5 }\n"
           "plane { y, 0 pigment { rgb 1 } finish { ambient 0 diffuse 1 } }\n"
           "sphere { <0, 2, 0>, 1 no_image pigment { rgbf <1,1,1,1> } finish { ambient 0 diffuse 0 } "
           "interior { ior 1.5 } photons { target refraction on reflection off } }\n";
}

struct Picture
{
    Run_Result run;
    std::vector<Pixel> pixels;
};

Picture Render_In(const Sandbox& box, const std::string& scene, int size = 9)
{
    box.write("scene.qvx", scene);
    Picture picture{
        box.run({"+Iscene.qvx", "-D", "+W" + std::to_string(size), "+H" + std::to_string(size), "+FP", "+Oout.ppm"}),
        {}};
    if (box.exists("out.ppm"))
        picture.pixels = Read_PPM(box.read("out.ppm"), size, size);
    return picture;
}

const std::string PHOTONS = "photons { spacing 0.02 jitter 0 autostop 0 }";

TEST(Photons, AGlassBallFocusesLightIntoItsShadow)
{
    Sandbox box;
    const Picture without = Render_In(box, Glass_Ball(""));
    const Picture with = Render_In(box, Glass_Ball(PHOTONS));
    ASSERT_EQ(without.run.exit_code, 0) << without.run.err;
    ASSERT_EQ(with.run.exit_code, 0) << with.run.err;
    ASSERT_EQ(with.pixels.size(), 81u);
    const Pixel middle = with.pixels[40];
    // Without photons the ball casts its filtered shadow; with them the target's shadow is replaced by the
    // caustic, brighter than the lamp alone makes the floor at the corner.
    EXPECT_GT(middle.r, with.pixels[0].r) << with.run.err;
    EXPECT_GT(middle.r, without.pixels[40].r);
    EXPECT_TRUE(Contains(with.run.err, "Surface photons stored")) << with.run.err;
}

// A horizontal mirror target under the lamp throws its light onto a ceiling that the lamp cannot reach.
TEST(Photons, AMirrorThrowsLightWhereTheLampCannotReach)
{
    const std::string scene = "#version 3.5;\n"
                              "global_settings { photons { spacing 0.02 jitter 0 autostop 0 } }\n"
                              "camera { location <0, 1, 0> look_at <0, 5, 0> angle 30 }\n"
                              "light_source { <0, 2, 0>, rgb 1 spotlight point_at <0, 0, 0> radius 40 falloff 50 }\n"
                              "plane { -y, -5 pigment { rgb 1 } finish { ambient 0 diffuse 1 } }\n"
                              "box { <-3, -0.1, -3>, <3, 0, 3> pigment { rgb 0 } finish { ambient 0 diffuse 0 "
                              "reflection 1 } photons { target reflection on } }\n";
    Sandbox box;
    const Picture lit = Render_In(box, scene, 3);
    ASSERT_EQ(lit.run.exit_code, 0) << lit.run.err;
    ASSERT_EQ(lit.pixels.size(), 9u);
    EXPECT_GT(lit.pixels[4].r, 0) << lit.run.err;
    std::string dark = scene;
    dark.replace(dark.find("photons { spacing"), std::strlen("photons { spacing 0.02 jitter 0 autostop 0 }"), "");
    const Picture unlit = Render_In(box, dark, 3);
    EXPECT_EQ(unlit.pixels[4], Pixel({0, 0, 0})) << unlit.run.err;
}

TEST(Photons, ASavedMapLoadsBackToTheSamePicture)
{
    Sandbox box;
    const Picture saved = Render_In(box, Glass_Ball("photons { spacing 0.02 save_file \"ball.ph\" }"));
    ASSERT_EQ(saved.run.exit_code, 0) << saved.run.err;
    ASSERT_TRUE(box.exists("ball.ph"));
    const std::string file = box.read("ball.ph");
    ASSERT_GE(file.size(), 8u);
    int32_t count = 0;
    std::memcpy(&count, file.data(), 4);
    EXPECT_GT(count, 0);
    EXPECT_EQ(file.size(), 4u + 20u * static_cast<size_t>(count) + 4u);  // and an empty media map
    const Picture loaded = Render_In(box, Glass_Ball("photons { spacing 0.02 load_file \"ball.ph\" }"));
    ASSERT_EQ(loaded.run.exit_code, 0) << loaded.run.err;
    EXPECT_EQ(loaded.pixels, saved.pixels);
    EXPECT_FALSE(Contains(loaded.run.err, "Building Photon Maps")) << loaded.run.err;
}

// The photons of one map as a saved file holds them: the tree exactly as it was built.
struct Saved_Photon
{
    float loc[3];
    int axis;
};

// The maps of a saved file, surface map first; empty when the file is cut short.
std::vector<std::vector<Saved_Photon>> Saved_Maps(const std::string& file)
{
    std::vector<std::vector<Saved_Photon>> maps;
    size_t at = 0;
    while (at + 4 <= file.size()) {
        int32_t count = 0;
        std::memcpy(&count, file.data() + at, 4);
        at += 4;
        if (count < 0 || file.size() - at < 20u * static_cast<size_t>(count))
            return {};
        std::vector<Saved_Photon>& map = maps.emplace_back();
        for (int32_t i = 0; i < count; i++, at += 20) {
            Saved_Photon& photon = map.emplace_back();
            std::memcpy(photon.loc, file.data() + at, 12);
            photon.axis = static_cast<unsigned char>(file[at + 16]) & 7;
        }
    }
    return maps;
}

// The kd-tree property of the range [s, e]: every photon of the left range lies at or below the node on
// the node's axis and every photon of the right range at or above it; a single photon has axis 0. The
// number of ranges that break it.
int Broken_Ranges(const std::vector<Saved_Photon>& map, int s, int e)
{
    if (e < s)
        return 0;
    const int m = (s + e) / 2;
    const int k = map[m].axis;
    if (s == e)
        return k == 0 ? 0 : 1;
    bool sound = k <= 2;
    for (int i = s; sound && i <= e; i++)
        sound = i < m ? map[i].loc[k] <= map[m].loc[k] : map[i].loc[k] >= map[m].loc[k];
    return (sound ? 0 : 1) + Broken_Ranges(map, s, m - 1) + Broken_Ranges(map, m + 1, e);
}

// A gather searches only the side of a node that the radius reaches, so a photon on the wrong side of a
// node is lost to the gathers near it. The saved maps show the trees as they were built.
TEST(Photons, EveryRangeOfASavedMapKeepsTheTreeProperty)
{
    const std::string media = "#version 3.5;\n"
                              "global_settings { photons { spacing 0.05 media 20 save_file \"media.ph\" } }\n"
                              "camera { location <0, 2, -6> look_at <0, 1, 0> }\n"
                              "light_source { <0, 4.5, 0>, rgb 1 }\n"
                              "sphere { <0, 3, 0>, 0.8 pigment { rgbf <1,1,1,1> } interior { ior 1.5 } "
                              "photons { target refraction on reflection off } }\n"
                              "box { <-3, -0.1, -3>, <3, 5, 3> hollow pigment { rgbt 1 } interior { media { "
                              "scattering { 1, rgb 0.1 } method 1 intervals 3 } } }\n";
    const struct
    {
        std::string scene;
        const char* file;
    } cases[] = {
        {Glass_Ball("photons { spacing 0.02 save_file \"ball.ph\" }"), "ball.ph"},
        {media, "media.ph"},
    };
    Sandbox box;
    for (const auto& c : cases) {
        const Picture saved = Render_In(box, c.scene, 3);
        ASSERT_EQ(saved.run.exit_code, 0) << c.file << "\n" << saved.run.err;
        const auto maps = Saved_Maps(box.read(c.file));
        ASSERT_EQ(maps.size(), 2u) << c.file;
        for (const auto& map : maps) {
            EXPECT_EQ(Broken_Ranges(map, 0, static_cast<int>(map.size()) - 1), 0) << c.file << " " << map.size();
        }
        EXPECT_GT(maps[0].size() + maps[1].size(), 1000u) << c.file;
    }
}

// Every photon on the floor came down from the ball, so its stored direction back points upwards: an
// elevation between 0 and pi/2, which packs as 0 to trunc(63.5) = 63; those under the ball arrive almost
// straight down.
TEST(Photons, AStoredDirectionPointsBackWhereThePhotonCameFrom)
{
    Sandbox box;
    const Picture saved = Render_In(box, Glass_Ball("photons { spacing 0.05 save_file \"ball.ph\" }"));
    ASSERT_EQ(saved.run.exit_code, 0) << saved.run.err;
    const std::string file = box.read("ball.ph");
    ASSERT_GE(file.size(), 4u);
    int32_t count = 0;
    std::memcpy(&count, file.data(), 4);
    ASSERT_GT(count, 0);
    ASSERT_GE(file.size(), 4u + 20u * static_cast<size_t>(count));
    int steepest = -128;
    int floor_photons = 0;
    for (int32_t i = 0; i < count; i++) {
        const char* record = file.data() + 4 + 20 * static_cast<size_t>(i);
        float y = 0.0f;
        std::memcpy(&y, record + 4, 4);
        const auto theta = static_cast<signed char>(record[17]);
        if (std::fabs(y) > 1e-3f)
            continue;  // photons stored on the ball itself
        floor_photons++;
        EXPECT_GE(theta, 0) << i;
        EXPECT_LE(theta, 63) << i;
        steepest = std::max(steepest, static_cast<int>(theta));
    }
    EXPECT_GT(floor_photons, 0);
    EXPECT_GE(steepest, 60);
}

TEST(Photons, DamagedMapFilesAreRefused)
{
    Sandbox box;
    ASSERT_EQ(Render_In(box, Glass_Ball("photons { spacing 0.05 save_file \"good.ph\" }")).run.exit_code, 0);
    const std::string good = box.read("good.ph");
    int32_t count = 0;
    std::memcpy(&count, good.data(), 4);
    ASSERT_GT(count, 1);
    const size_t first = 4;  // the first record
    auto changed = [&](size_t at, char value) {
        std::string copy = good;
        copy[at] = value;
        return copy;
    };
    const struct
    {
        const char* what;
        std::string contents;
        bool loads;
    } cases[] = {
        {"empty", "", false},
        {"count cut short", good.substr(0, 2), false},
        {"negative count", std::string("\xff\xff\xff\xff", 4), false},
        {"records cut short", good.substr(0, first + 20 * static_cast<size_t>(count) - 7), false},
        {"split axis 3", changed(first + 16, 3), false},
        {"elevation -128", changed(first + 17, static_cast<char>(-128)), false},
        {"azimuth -128", changed(first + 18, static_cast<char>(-128)), false},
        {"media count cut short", good.substr(0, good.size() - 2), false},
        {"no media part", good.substr(0, good.size() - 4), true},
        {"whole", good, true},
    };
    for (const auto& c : cases) {
        box.write("damaged.ph", c.contents);
        const Picture picture = Render_In(box, Glass_Ball("photons { spacing 0.05 load_file \"damaged.ph\" }"), 3);
        if (c.loads) {
            EXPECT_EQ(picture.run.exit_code, 0) << c.what << "\n" << picture.run.err;
        } else {
            EXPECT_EQ(picture.run.exit_code, 1) << c.what;
            EXPECT_TRUE(Contains(picture.run.err, "Could not load photon map (damaged.ph)")) << c.what << "\n"
                                                                                             << picture.run.err;
        }
    }
}

TEST(Photons, AFailedOrEmptySaveLeavesAnEarlierFileAlone)
{
    Sandbox box;
    box.write("keep.ph", "an earlier map");
    // No target: nothing to save.
    const std::string no_target = "#version 3.5;\nglobal_settings { photons { spacing 0.05 save_file \"keep.ph\" } }\n"
                                  "light_source { <0, 8, 0>, rgb 1 }\nplane { y, 0 pigment { rgb 1 } }\n";
    const Picture empty = Render_In(box, no_target, 3);
    EXPECT_EQ(empty.run.exit_code, 0) << empty.run.err;
    EXPECT_TRUE(Contains(empty.run.err, "Could not save photon map - no photons!")) << empty.run.err;
    EXPECT_EQ(box.read("keep.ph"), "an earlier map");

    // A directory in the file's place cannot be replaced.
    std::filesystem::create_directory(box.path("dir.ph"));
    const Picture failed = Render_In(box, Glass_Ball("photons { spacing 0.05 save_file \"dir.ph\" }"), 3);
    EXPECT_EQ(failed.run.exit_code, 0) << failed.run.err;
    EXPECT_TRUE(Contains(failed.run.err, "Could not save photon map.")) << failed.run.err;
    EXPECT_TRUE(std::filesystem::is_directory(box.path("dir.ph")));
    EXPECT_FALSE(box.exists("dir.ph.tmp"));
}

// A lamp inside its glass globe, at its very centre or off it, and two targets of which one is a plain
// shape: photons spread over all directions with finite energy, and shooting warns of no camera.
TEST(Photons, LampsInsideTheirTargetsShootEverywhere)
{
    const char* lamps[] = {"<0, 2, 0>", "<0.3, 2, 0>"};
    for (const char* lamp : lamps) {
        const std::string scene = "#version 3.5;\n"
                                  "global_settings { photons { spacing 0.05 } }\n"
                                  "camera { location <0, 10, -10> look_at 0 }\n"
                                  "light_source { " +
                                  std::string(lamp) +
                                  ", rgb 1 }\n"
                                  "plane { y, 0 pigment { rgb 1 } finish { ambient 0 diffuse 1 } }\n"
                                  "sphere { <0, 2, 0>, 1 pigment { rgbf <1,1,1,1> } interior { ior 1.5 } "
                                  "photons { target refraction on reflection off } }\n"
                                  "union { sphere { <3, 1, 0>, 0.5 } sphere { <3, 2, 0>, 0.5 } pigment { rgb 1 } "
                                  "finish { reflection 0.5 } photons { target reflection on } }\n";
        Sandbox box;
        const Picture picture = Render_In(box, scene, 5);
        EXPECT_EQ(picture.run.exit_code, 0) << lamp << "\n" << picture.run.err;
        EXPECT_FALSE(Contains(picture.run.err, "Camera is inside")) << lamp << "\n" << picture.run.err;
        EXPECT_EQ(picture.pixels.size(), 25u) << lamp;
    }
}

// The glass ball and its lamp in one light group. Its members take the group's photon settings in place
// of their own, so the ball focuses the group's lamp only once the group itself turns refraction on; a lamp
// outside the group, shooting at a group that admits global lights, leaves photons on the floor.
TEST(Photons, ALightGroupPassesItsPhotonSettingsToItsMembers)
{
    const auto group = [](const std::string& inside, const std::string& outside) {
        return "#version 3.5;\n"
               "global_settings { photons { spacing 0.02 jitter 0 autostop 0 } }\n"
               "camera { location <0, 10, 0> look_at 0 angle 20 }\n" +
               outside +
               "light_group {\n"
               "  plane { y, 0 pigment { rgb 1 } finish { ambient 0 diffuse 1 } }\n"
               "  sphere { <0, 2, 0>, 1 no_image pigment { rgbf <1,1,1,1> } finish { ambient 0 diffuse 0 } "
               "interior { ior 1.5 } photons { target refraction on reflection off } }\n" +
               inside + "}\n";
    };
    const std::string lamp = "light_source { <0, 8, 0>, rgb 0.5 }\n";
    const struct
    {
        std::string scene;
        bool caustic;
    } cases[] = {
        {group(lamp, ""), false},
        {group(lamp + "global_lights", ""), false},
        {group(lamp + "photons { refraction on }", ""), true},
        {group(lamp + "photons { refraction on } global_lights", ""), true},
        {group("light_source { <0, 30, 0>, rgb 0 }\nphotons { refraction on } global_lights", lamp), true},
    };
    Sandbox box;
    const Picture plain = Render_In(box, group(lamp, ""));
    ASSERT_EQ(plain.pixels.size(), 81u) << plain.run.err;
    for (const auto& [scene, caustic] : cases) {
        const Picture picture = Render_In(box, scene);
        ASSERT_EQ(picture.run.exit_code, 0) << scene << picture.run.err;
        ASSERT_EQ(picture.pixels.size(), 81u) << scene;
        EXPECT_EQ(Contains(picture.run.err, "Surface photons stored"), caustic) << scene << picture.run.err;
        if (caustic)
            EXPECT_GT(picture.pixels[40].r, plain.pixels[40].r) << scene;
        else
            EXPECT_EQ(picture.pixels[40], plain.pixels[40]) << scene;
    }
}

TEST(Photons, EveryFrameOfAnAnimationShootsAgain)
{
    Sandbox box;
    box.write("scene.qvx", Glass_Ball("photons { spacing 0.05 }"));
    const Run_Result run = box.run({"+Iscene.qvx", "-D", "+W3", "+H3", "+FP", "+Oanim.ppm", "+KFI1", "+KFF2"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_TRUE(box.exists("anim1.ppm") && box.exists("anim2.ppm"));
    // The photons differ by the random stream, the caustic stays.
    const std::vector<Pixel> first = Read_PPM(box.read("anim1.ppm"), 3, 3);
    const std::vector<Pixel> second = Read_PPM(box.read("anim2.ppm"), 3, 3);
    ASSERT_EQ(first.size(), 9u);
    ASSERT_EQ(second.size(), 9u);
    EXPECT_GT(first[4].r, first[1].r);
    EXPECT_GT(second[4].r, second[1].r);
}

}  // namespace

namespace {

// Photons refracted into a hollow room of scattering media leave media photons along their way, and the
// media gather them; the picture stays finite.
TEST(Photons, RefractedPhotonsLeavePhotonsInMedia)
{
    const std::string scene =
        "#version 3.5;\n"
        "global_settings { photons { spacing 0.05 media 20 } }\n"
        "camera { location <0, 2, -6> look_at <0, 1, 0> }\n"
        "light_source { <0, 4.5, 0>, rgb 1 }\n"
        "sphere { <0, 3, 0>, 0.8 pigment { rgbf <1,1,1,1> } interior { ior 1.5 } "
        "photons { target refraction on reflection off } }\n"
        "box { <-3, -0.1, -3>, <3, 5, 3> hollow pigment { rgbt 1 } interior { media { scattering { 1, rgb 0.1 } "
        "method 1 intervals 3 } } }\n";
    Sandbox box;
    const Picture picture = Render_In(box, scene, 5);
    ASSERT_EQ(picture.run.exit_code, 0) << picture.run.err;
    EXPECT_EQ(picture.pixels.size(), 25u);
    const size_t at = picture.run.err.find("Media photons stored:");
    ASSERT_NE(at, std::string::npos) << picture.run.err;
    EXPECT_EQ(picture.run.err.find("Media photons stored:          0", at), std::string::npos) << picture.run.err;
}

}  // namespace

namespace {

// Each kind of light shoots at the glass ball over the floor, or does not.
TEST(Photons, EveryKindOfLightShootsWhereItShines)
{
    const struct
    {
        const char* light;
        bool stores;
    } cases[] = {
        {"<0, 8, 0>, rgb 1", true},
        {"<0, 8, 0>, rgb 1 spotlight point_at 0 radius 20 falloff 30", true},
        {"<0, 8, 0>, rgb 1 spotlight point_at <0, 20, 0> radius 20 falloff 30", false},
        {"<0, 8, 0>, rgb 1 parallel point_at 0", true},
        // Along the axis that the frame of the shot would take as up: the other axis serves.
        {"<0, 2, -10>, rgb 1 parallel point_at <0, 3, -10>", true},
        {"<0, 8, 0>, rgb 1 area_light x, z, 2, 2 photons { area_light }", true},
        {"<0, 8, 0>, rgb 1 cylinder point_at 0 radius 2 falloff 3", true},
        {"<0, 8, 0>, rgb 1 shadowless", false},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.write("scene.qvx", "#version 3.5;\nglobal_settings { photons { spacing 0.05 } }\n"
                               "camera { location <0, 10, 0> look_at 0 angle 20 }\n"
                               "light_source { " +
                                   std::string(c.light) +
                                   " }\n"
                                   "plane { y, 0 pigment { rgb 1 } }\n"
                                   "sphere { <0, 2, 0>, 1 pigment { rgbf <1,1,1,1> } interior { ior 1.5 } "
                                   "photons { target refraction on reflection off } }\n");
        const Run_Result run = box.run({"+Iscene.qvx", "-D", "+W3", "+H3", "+FP", "+Oout.ppm"});
        ASSERT_EQ(run.exit_code, 0) << c.light << "\n" << run.err;
        const long stored = Statistic(run.err + run.out, "Surface photons stored:");
        if (c.stores) {
            EXPECT_GT(stored, 0) << c.light;
        } else {
            EXPECT_LE(stored, 0) << c.light;
        }
    }
}

}  // namespace

namespace {

long Stored_Photons(const std::string& scene)
{
    Sandbox box;
    box.write("scene.qvx", "#version 3.5;\nglobal_settings { photons { spacing 0.05 } }\n"
                           "camera { location <0, 10, 0> look_at 0 angle 20 }\n"
                           "light_source { <0, 8, 0>, rgb 1 }\n"
                           "plane { y, 0 pigment { rgb 1 } }\n" +
                               scene);
    const Run_Result run = box.run({"+Iscene.qvx", "-D", "+W3", "+H3", "+FP", "+Oout.ppm"});
    EXPECT_EQ(run.exit_code, 0) << scene << "\n" << run.err;
    const long stored = Statistic(run.err + run.out, "Surface photons stored:");
    return stored < 0 ? 0 : stored;
}

const std::string BALL = "sphere { <0, 2, 0>, 1 pigment { rgbf <1,1,1,1> } photons { target refraction on "
                         "reflection off } interior { ior 1.5 ";

// A dispersing ball splits each photon into its colours; a disc between lamp and ball passes photons on
// only when it lets them pass through.
TEST(Photons, DispersionSplitsAndPassThroughLetsPass)
{
    const long plain = Stored_Photons(BALL + "} }\n");
    const long dispersed = Stored_Photons(BALL + "dispersion 1.1 dispersion_samples 5 } }\n");
    EXPECT_GT(plain, 0);
    EXPECT_GT(dispersed, 2 * plain);

    const std::string disc = "disc { <0, 5, 0>, y, 3 pigment { rgbf <1,1,1,1> } ";
    EXPECT_EQ(Stored_Photons(BALL + "} }\n" + disc + "}\n"), 0);
    EXPECT_GT(Stored_Photons(BALL + "} }\n" + disc + "photons { pass_through } }\n"), 0);
}

}  // namespace

namespace {

// A photon count sets the spacing from an estimate of the photons it would give: four times the count
// halves the spacing, so some four times as many photons are shot.
TEST(Photons, ACountSetsTheSpacing)
{
    auto shot = [](int count) {
        Sandbox box;
        box.write("scene.qvx", "#version 3.5;\nglobal_settings { photons { count " + std::to_string(count) +
                                   " } }\n"
                                   "camera { location <0, 10, 0> look_at 0 angle 20 }\n"
                                   "light_source { <0, 8, 0>, rgb 1 }\n"
                                   "plane { y, 0 pigment { rgb 1 } }\n" +
                                   BALL + "} }\n");
        const Run_Result run = box.run({"+Iscene.qvx", "-D", "+W3", "+H3", "+FP", "+Oout.ppm"});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        return Statistic(run.err + run.out, "Number of photons shot:");
    };
    const double few = static_cast<double>(shot(2000));
    const double many = static_cast<double>(shot(8000));
    ASSERT_GT(few, 0.0);
    EXPECT_NEAR(many / few, 4.0, 0.5);
}

// Between two facing mirrors a photon would bounce for ever; a photon max_trace_level far above the limit
// of 256 still stops it there, so each photon stores at most one photon a level from 2 to 256.
TEST(Photons, TheirTraceLevelStopsAtTheLimitBetweenMirrors)
{
    const std::string mirror = "pigment { rgb 0 } finish { reflection 1 ambient 0 diffuse 0 } "
                               "photons { target reflection on } }\n";
    Sandbox box;
    box.write("scene.qvx", "#version 3.5;\n"
                           "global_settings { photons { count 200 max_trace_level 1000000 adc_bailout 0 } }\n"
                           "camera { location <0, 0, -0.5> look_at 0 }\n"
                           "light_source { 0, rgb 1 }\n"
                           "plane { z, 1 " +
                               mirror + "plane { -z, 1 " + mirror);
    const Run_Result run = box.run({"+Iscene.qvx", "-D", "+W3", "+H3", "+FP", "+Oout.ppm"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const long shot = Statistic(run.err + run.out, "Number of photons shot:");
    const long stored = Statistic(run.err + run.out, "Surface photons stored:");
    ASSERT_GT(shot, 0) << run.err;
    EXPECT_GT(stored, 0) << run.err;
    EXPECT_LE(stored, 255 * shot) << run.err;
}

}  // namespace
