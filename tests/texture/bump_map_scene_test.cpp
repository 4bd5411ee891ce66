// A bump map from a scene: a wall lit from straight in front, whose bump map is dark on the left and bright
// on the right, so the normals tilt where the brightness changes and the lit wall darkens only there.
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace {

// Sixteen columns, eight dark and eight bright; the image repeats, so it steps up in the middle and down
// where the right edge meets the left. The camera looks along +z at the wall z = 1 holding one copy over
// [0, 1], so each pixel of a 16 x 1 render sees one column.
const char* const STEP_PGM = "P2\n16 1\n255\n0 0 0 0 0 0 0 0 255 255 255 255 255 255 255 255\n";

std::string Lit_Wall(const std::string& normal)
{
    return "camera { location <0.5, 0.5, 0> right x up y }\nlight_source { <0.5, 0.5, -100>, 1 }\n"
           "plane { z, 1 pigment { rgb 1 } finish { ambient 0 diffuse 1 } " +
           normal + " }\n";
}

// The grey levels of the middle row of a 16 x 1 render.
std::string Middle_Row(Sandbox& box, const std::string& scene)
{
    box.write("s.qvx", scene);
    const Run_Result run = box.run({"+Is.qvx", "-D", "+FP", "+Os.ppm", "+W16", "+H1"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string ppm = box.read("s.ppm");
    std::string grey;
    for (size_t i = 12; i + 2 < ppm.size(); i += 3)
        grey += ppm[i];
    return grey;
}

TEST(BumpMapScene, TiltsTheNormalOnlyWhereTheBrightnessChanges)
{
    Sandbox box;
    box.write("step.pgm", STEP_PGM);
    const std::string flat = Middle_Row(box, Lit_Wall(""));
    const std::string bumped = Middle_Row(box, Lit_Wall("normal { bump_map { pgm \"step.pgm\" } bump_size 4 }"));
    ASSERT_EQ(flat.size(), 16u);
    ASSERT_EQ(bumped.size(), 16u);
    int tilted = 0;
    for (size_t x = 0; x < 16; x++) {
        // Lit head-on, a flat wall is at its brightest; a tilted normal can only darken it.
        EXPECT_LE(static_cast<unsigned char>(bumped[x]), static_cast<unsigned char>(flat[x])) << x;
        tilted += bumped[x] != flat[x];
    }
    EXPECT_GT(tilted, 0);
    // A column whose two neighbours are alike keeps its normal; one beside the step does not.
    for (size_t x : {2, 3, 4, 5, 10, 11, 12, 13})
        EXPECT_EQ(bumped[x], flat[x]) << x;
    for (size_t x : {7, 8, 0, 15})
        EXPECT_NE(bumped[x], flat[x]) << x;
}

}  // namespace
