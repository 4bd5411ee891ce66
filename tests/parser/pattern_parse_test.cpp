// Pattern keywords as scenes write them: the gradient and slope vectors, the old texture syntax meeting a
// patterned texture identifier, tiles, and the release of what a replaced pattern type owned.
#include <gtest/gtest.h>

#include <string>

#include "foundation/qvx_mem.h"
#include "parser/parse.h"
#include "support/harness.h"
#include "texture/densfile.h"
#include "texture/pattern.h"
#include "texture/pigment.h"

namespace {

struct Shot
{
    Run_Result run;
    int r = -1, g = -1, b = -1;
};

// A 1 x 1 picture of a wall facing the camera, lit by its ambient term alone. The camera and the render take
// version 3.5 (pixel centres); `before` may switch the version for the wall.
Shot Wall(const std::string& texture, const std::string& before = "")
{
    Sandbox box;
    box.write("s.qvx", "#version 3.5;\ncamera { location <0.25,0.25,-5> look_at <0.25,0.25,0> }\n" + before +
                           "plane { -z, 0 " + texture + " }\n#version 3.5;\n");
    Shot shot{box.run({"+Is.qvx", "-D", "+FP", "+Os.ppm", "+W1", "+H1"})};
    if (shot.run.exit_code == 0 && box.exists("s.ppm")) {
        const std::string ppm = box.read("s.ppm");
        if (ppm.size() == 14) {
            shot.r = static_cast<unsigned char>(ppm[11]);
            shot.g = static_cast<unsigned char>(ppm[12]);
            shot.b = static_cast<unsigned char>(ppm[13]);
        }
    }
    return shot;
}

const std::string LIT = " finish { ambient 1 diffuse 0 }";
const std::string RAMP = " colour_map { [0 rgb 0] [1 rgb 1] }";

TEST(PatternParse, GradientOfZeroLengthStaysZero)
{
    Vector zero;
    Normalize_Gradient(zero);
    EXPECT_EQ(zero, Vector());
    Vector y(0, 2, 0);
    Normalize_Gradient(y);
    EXPECT_EQ(y, Vector(0, 1, 0));

    const Shot shot = Wall("pigment { gradient 0 colour_map { [0 rgb <1,0,0>] [1 rgb <0,0,1>] } }" + LIT);
    ASSERT_EQ(shot.run.exit_code, 0) << shot.run.err;
    EXPECT_EQ(shot.r, 255);
    EXPECT_EQ(shot.b, 0);
}

TEST(PatternParse, SlopeFollowsTheSurfaceAndKeepsOnlyItsOwnVector)
{
    // The wall's normal faces the camera (-z): the value is (asin(s) 2/pi + 1) / 2 of s = N . slope.
    const struct
    {
        std::string slope;
        int grey;
    } cases[] = {
        {"slope y", 127},
        {"slope -z", 254},  // 1 - 1e-10, just below the map's top
        {"slope z", 0},
    };
    for (const auto& [slope, grey] : cases) {
        const Shot shot = Wall("pigment { " + slope + RAMP + " }" + LIT);
        ASSERT_EQ(shot.run.exit_code, 0) << slope << "\n" << shot.run.err;
        EXPECT_NEAR(shot.g, grey, 1) << slope;
    }
    // A low and high range stretches the value: (0.5 - 0) / 0.75 for a surface across the slope.
    const Shot ranged = Wall("pigment { slope { y, 0, 0.75 }" + RAMP + " }" + LIT);
    ASSERT_EQ(ranged.run.exit_code, 0) << ranged.run.err;
    EXPECT_NEAR(ranged.g, 170, 1);
    // With altitude the two lengths share the weight: 0.5 x 1 (facing along -z) + 0.5 x 0.25 (the height y).
    const Shot altitude = Wall("pigment { slope { -z, 0, 1 altitude y, 0, 1 }" + RAMP + " }" + LIT);
    ASSERT_EQ(altitude.run.exit_code, 0) << altitude.run.err;
    EXPECT_NEAR(altitude.g, 159, 1);

    // `slope` alone keeps the vector of a slope pattern, and has none after any other pattern.
    const Shot kept = Wall("pigment { P slope" + RAMP + " }" + LIT, "#declare P = pigment { slope -z }\n");
    ASSERT_EQ(kept.run.exit_code, 0) << kept.run.err;
    EXPECT_NEAR(kept.g, 254, 1);
    for (const char* other : {"gradient y", "bozo", "crackle"}) {
        const Shot refused = Wall("pigment { P slope }" + LIT, std::string("#declare P = pigment { ") + other + " }\n");
        EXPECT_EQ(refused.run.exit_code, 1) << other;
        EXPECT_NE(refused.run.err.find("Zero length for both slope and gradient."), std::string::npos) << other;
    }
}

TEST(PatternParse, AveragedTiledAndPatternedTexturesShade)
{
    const std::string declared = "#declare R = texture { pigment { rgb <1,0,0> }" + LIT +
                                 " }\n#declare B = texture { pigment { rgb <0,0,1> }" + LIT + " }\n";
    const struct
    {
        std::string texture;
        int r, g, b;
    } cases[] = {
        {"texture { average texture_map { [1 R] [1 B] } }", 127, 0, 127},
        {"texture { average texture_map { [3 R] [1 B] } }", 191, 0, 63},
        {"texture { tiles { texture { R } tile2 texture { B } } }", 0, 0, 255},
        {"texture { tiles { texture { R } tile2 texture { B } } translate x }", 255, 0, 0},
        // gradient x at x = 0.25 lies a quarter of the way from R to B.
        {"texture { gradient x texture_map { [0 R] [1 B] } }", 191, 0, 63},
        {"texture { crackle texture_map { [0 R] [0 B] } }", 0, 0, 255},
    };
    for (const auto& c : cases) {
        const Shot shot = Wall(c.texture, declared);
        ASSERT_EQ(shot.run.exit_code, 0) << c.texture << "\n" << shot.run.err;
        EXPECT_NEAR(shot.r, c.r, 1) << c.texture;
        EXPECT_NEAR(shot.g, c.g, 1) << c.texture;
        EXPECT_NEAR(shot.b, c.b, 1) << c.texture;
    }
}

TEST(PatternParse, OldSyntaxStopsAtAPatternedTextureIdentifier)
{
    const std::string declared = "#declare T = texture { tiles { texture { pigment { rgb <1,0,0> }" + LIT +
                                 " } tile2 texture { pigment { rgb <0,0,1> }" + LIT +
                                 " } } }\n#declare C = texture { checker texture { pigment { rgb <0,1,0> }" + LIT +
                                 " } texture { pigment { rgb 1 }" + LIT + " } }\n#version 2.2;\n";
    const struct
    {
        std::string texture;
        int r, g, b;
    } cases[] = {
        // tiles { A tile2 B }: A at map value 1, B at value 0, and the origin's cube has the value 0.
        {"texture { T }", 0, 0, 255},
        {"texture { red 1 T }", 0, 0, 255},
        {"texture { phong 1 T scale 2 }", 0, 0, 255},
        {"texture { C }", 0, 255, 0},
        {"texture { bozo T translate x }", 255, 0, 0},
    };
    for (const auto& c : cases) {
        const Shot shot = Wall(c.texture, declared);
        ASSERT_EQ(shot.run.exit_code, 0) << c.texture << "\n" << shot.run.err;
        EXPECT_EQ(shot.r, c.r) << c.texture;
        EXPECT_EQ(shot.g, c.g) << c.texture;
        EXPECT_EQ(shot.b, c.b) << c.texture;
    }
    // After such an identifier only transformations follow: a loose item is no longer read.
    const Shot after = Wall("texture { T ambient 1 }", declared);
    EXPECT_EQ(after.run.exit_code, 1);
}

TEST(PatternParse, ReplacedTypesReleaseWhatTheyOwned)
{
    const uint64_t before = mem_stats_current_mem_usage();
    Pigment_Struct* pigment = Create_Pigment();
    pigment->Type = PATTERN_PIGMENT_PATTERN;
    pigment->Vals.Pattern_Pigment = Create_Pigment();
    Release_TPat_Values(pigment);
    EXPECT_EQ(pigment->Vals.Pattern_Pigment, nullptr);

    pigment->Type = PATTERN_CRACKLE;
    pigment->Vals.Crackle_Cache = New_Counted_Array<Vector>(CRACKLE_CACHE_SIZE, "crackle cache");
    Release_TPat_Values(pigment);
    EXPECT_EQ(pigment->Vals.Crackle_Cache, nullptr);

    pigment->Type = PATTERN_DENSITY_FILE;
    pigment->Vals.Density_File = Create_Density_File();
    Release_TPat_Values(pigment);
    EXPECT_EQ(pigment->Vals.Density_File, nullptr);
    Release_TPat_Values(pigment);  // nothing is released twice

    Destroy_Pigment(pigment);
    EXPECT_EQ(mem_stats_current_mem_usage(), before);

    // From a scene: a type replaced by another, also through quick_color, leaves a working pigment.
    const std::string declared = "#declare P = pigment { crackle }\n"
                                 "#declare Q = pigment { pigment_pattern { bozo } }\n"
                                 "#declare O = pigment { object { sphere { 0, 1 } } }\n";
    for (const char* replaced : {"P bozo", "Q bozo", "O bozo", "pigment_pattern { rgb 1 } bozo", "slope y bozo"}) {
        const Shot shot = Wall(std::string("pigment { ") + replaced + " }" + LIT, declared);
        EXPECT_EQ(shot.run.exit_code, 0) << replaced << "\n" << shot.run.err;
    }

    // A copied function pattern given a function of its own keeps no hold on the copied one: redeclared in a
    // loop it peaks where a fresh function pattern does, where each lost hold would add a few bytes a turn.
    const auto peak = [](const std::string& pigment) {
        Sandbox box;
        box.write("s.qvx", "#version 3.5;\n#declare P = pigment { function { x } }\n#declare I = 0;\n"
                           "#while (I < 500)\n#declare Q = pigment { " + pigment + " }\n#declare I = I + 1;\n#end\n");
        const Run_Result run = box.run({"+Is.qvx", "-D", "+W1", "+H1"});
        EXPECT_EQ(run.exit_code, 0) << pigment << "\n" << run.err;
        const size_t at = run.err.find("Peak memory used:");
        return at == std::string::npos ? -1.0 : std::stod(run.err.substr(at + 17));
    };
    const double fresh = peak("function { y }");
    ASSERT_GT(fresh, 0.0);
    EXPECT_NEAR(peak("P function { y }"), fresh, 100.0);
}

// Spellings that must store the same values draw the same picture; the last rows show that the picture
// does see the difference they hide.
TEST(PatternParse, EquivalentSpellingsDrawTheSamePicture)
{
    const auto picture = [](const std::string& pigment) {
        Sandbox box;
        box.write("s.qvx", "#version 3.5;\ncamera { location <0,0,-3> look_at 0 }\n#declare P = pigment { bozo }\n"
                           "plane { -z, 0 pigment { " + pigment + " }" + LIT + " }\n");
        const Run_Result run = box.run({"+Is.qvx", "-D", "+FP", "+Os.ppm", "+W16", "+H16", "-A"});
        EXPECT_EQ(run.exit_code, 0) << pigment << "\n" << run.err;
        return box.exists("s.ppm") ? box.read("s.ppm") : std::string();
    };
    const std::string julia = "julia <0.353, 0.288>, 30 scale 0.8" + RAMP;
    const std::string turbulent = "gradient x" + RAMP + " scale 0.3 turbulence 0.5";
    const struct
    {
        std::string a, b;
        bool same;
    } cases[] = {
        {julia + " exponent 2.9", julia, true},  // the exponent is truncated
        {julia + " exponent 40", julia, true},   // unsupported: the default, with a warning
        {"brick rgb 0, rgb 1 mortar 0.5 scale 0.1", "brick rgb 0, rgb 1 scale 0.1", true},
        {turbulent + " octaves 0", turbulent + " octaves 1", true},
        {turbulent + " octaves 12", turbulent + " octaves 10", true},
        // The pattern's own turbulence acts after every warp, wherever it is written.
        {turbulent + " warp { repeat x * 0.5 }", "gradient x" + RAMP + " scale 0.3 warp { repeat x * 0.5 } turbulence 0.5",
         true},
        {"P granite" + RAMP, "granite" + RAMP, true},
        {"rgbt <1, 0.5, 0.25, 0.3>", "rgbft <1, 0.5, 0.25, 0, 0.3>", true},
        {julia + " exponent 3", julia, false},
        {turbulent + " octaves 2", turbulent + " octaves 1", false},
    };
    for (const auto& [a, b, same] : cases) {
        const std::string first = picture(a);
        ASSERT_FALSE(first.empty()) << a;
        EXPECT_EQ(first == picture(b), same) << a << "\n" << b;
    }
}

}  // namespace
