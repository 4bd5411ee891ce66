// The warp block as a scene writes it: what it refuses, the black hole's spacing checks, and what the warps
// do to a ramp on a wall.
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace {

// The warp block of a scene: what it refuses, and what it draws on a wall at the origin seen from -z.
struct Wall_Result
{
    Run_Result run;
    std::string ppm;
};

Wall_Result Wall(const std::string& pigment, const std::string& size = "+W1")
{
    Sandbox box;
    box.write("s.qvx", "#version 3.5;\ncamera { location <0.25,0,-5> look_at <0.25,0,0> }\nplane { -z, 0 pigment { " +
                           pigment + " } finish { ambient 1 diffuse 0 } }\n");
    Wall_Result result{box.run({"+Is.qvx", "-D", "+FP", "+Os.ppm", size, "+H1"}), ""};
    if (box.exists("s.ppm"))
        result.ppm = box.read("s.ppm");
    return result;
}

TEST(WarpBlock, RefusesWhatItCannotUse)
{
    const struct
    {
        const char* warp;
        const char* message;
    } cases[] = {
        {"warp { }", "Expected 'warp type'"},
        {"warp { repeat <1,1,0> }", "Can only repeat along 1 axis."},
        {"warp { repeat <0,0,0> }", "No axis specified in repeat."},
        {"warp { repeat x black_hole <0,0,0>, 1 }", "No matching } in"},
    };
    for (const auto& [warp, message] : cases) {
        const Wall_Result result = Wall(std::string("bozo ") + warp);
        EXPECT_EQ(result.run.exit_code, 1) << warp;
        EXPECT_NE(result.run.err.find(message), std::string::npos) << warp << "\n" << result.run.err;
    }
}

TEST(WarpBlock, BlackHoleSpacingIsWidened)
{
    const Wall_Result wide = Wall("bozo warp { black_hole <0,0,0>, 1 repeat <1,1,1> }");
    EXPECT_EQ(wide.run.exit_code, 0) << wide.run.err;
    for (const char* axis : {"X", "Y", "Z"})
        EXPECT_NE(wide.run.err.find(std::string("Black Hole repeat vector ") + axis + " too small ; increased to 2"),
                  std::string::npos)
            << wide.run.err;

    const Wall_Result tiny = Wall("bozo warp { black_hole <0,0,0>, 0.0001 repeat <0.0001,0,0> }");
    EXPECT_EQ(tiny.run.exit_code, 0) << tiny.run.err;
    EXPECT_NE(tiny.run.err.find("Black Hole repeat vector X too small ; increased to 0.0002"), std::string::npos);
    EXPECT_NE(tiny.run.err.find("Black Hole repeat vector X is less than 0.001000 ; ignored"), std::string::npos);

    const Wall_Result enough = Wall("bozo warp { black_hole <0,0,0>, 0.5 repeat <3,0,0> }");
    EXPECT_EQ(enough.run.err.find("Black Hole"), std::string::npos) << enough.run.err;
}

TEST(WarpBlock, WarpsReachThePicture)
{
    // The camera sees x = 0.25 on the wall. A gradient x ramp shows x itself.
    const std::string ramp = "gradient x colour_map { [0 rgb 0] [1 rgb 1] } ";
    const std::string depth = "gradient z colour_map { [0 rgb 0] [1 rgb 1] } ";
    const struct
    {
        std::string warp;
        int expected;  // the grey byte: 255 x value, truncated
    } cases[] = {
        {ramp, 63},
        {ramp + "warp { repeat x*0.2 }", 12},          // 0.05
        {ramp + "warp { repeat x*0.2 flip x }", 38},   // cell 1 mirrored: 0.15
        {ramp + "warp { repeat x*0.2 flip <2,0,-3> }", 38},  // any non-zero component flips its axis
        {ramp + "warp { planar <1,0,0>, 0.5 }", 127},  // x becomes the offset
        {ramp + "warp { cylindrical }", 0},            // on +x: angle 0
        // A zero orientation keeps the default one: (angle, y, distance).
        {depth + "warp { cylindrical orientation <0,0,0> }", 63},
        {ramp + "warp { planar <0,0,0>, 0.5 }", 63},
        // Written last, acting first: repeat 0.2 gives 0.05, then the translation moves it to 0.55.
        {ramp + "translate x*0.5 warp { repeat x*0.2 }", 140},
        {ramp + "warp { repeat x*0.2 } translate x*0.5", 38},  // -0.25 in cell -2
    };
    for (const auto& [warp, expected] : cases) {
        const Wall_Result result = Wall(warp);
        ASSERT_EQ(result.run.exit_code, 0) << warp << "\n" << result.run.err;
        ASSERT_EQ(result.ppm.size(), 14u) << warp;
        EXPECT_NEAR(static_cast<unsigned char>(result.ppm[11]), expected, 1) << warp;
    }
}

// The octaves of a turbulence warp are held to 1 ... 10: a count outside gives the picture of the nearest end.
// With omega 1 every octave weighs as much as the first, so each one more changes the picture.
TEST(WarpBlock, TurbulenceOctavesStayWithinOneToTen)
{
    const auto strip = [](const std::string& octaves) {
        const Wall_Result result =
            Wall("gradient x colour_map { [0 rgb 0] [1 rgb 1] } warp { turbulence 0.5 omega 1 " + octaves + " }", "+W16");
        EXPECT_EQ(result.run.exit_code, 0) << octaves << "\n" << result.run.err;
        return result.ppm;
    };
    EXPECT_NE(strip("octaves 10"), strip("octaves 9"));
    EXPECT_NE(strip("octaves 1"), strip("octaves 2"));
    EXPECT_EQ(strip("octaves 20"), strip("octaves 10"));
    EXPECT_EQ(strip("octaves 0.9"), strip("octaves 1"));
    EXPECT_EQ(strip("octaves -3"), strip("octaves 1"));
}

}  // namespace
