// The coarse passes before the image: the mosaic preview's blocks and the radiosity pretrace's block sizes,
// counted as the pixels they trace; neither changes the picture.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/harness.h"

namespace {

const std::string FLAT = "#version 3.5;\ncamera { location 0 look_at z }\n"
                         "plane { -z, -5 pigment { rgb 0.5 } finish { ambient 1 diffuse 0 } }\n";

// The pixel count of the statistics; -1 when missing.
long Pixels_Traced(const Run_Result& run)
{
    const std::string text = run.err + run.out;
    const size_t at = text.find("Pixels:");
    if (at == std::string::npos)
        return -1;
    std::istringstream in(text.substr(at + 7));
    long count = -1;
    in >> count;
    return count;
}

// Blocks of 8, 4 and 2 over 16 x 16: 4 blocks, then the 12 of 16 the first pass did not take, then 48 of 64.
TEST(Preview, MosaicBlocksGetFinerWithoutChangingThePicture)
{
    Sandbox box;
    box.write("scene.qvx", FLAT);
    const Run_Result shown = box.run({"+Iscene.qvx", "+D", "+W16", "+H16", "+SP8", "+EP2", "+FP", "+Oshown.ppm"});
    const Run_Result hidden = box.run({"+Iscene.qvx", "-D", "+W16", "+H16", "+SP8", "+EP2", "+FP", "+Ohidden.ppm"});
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    ASSERT_EQ(hidden.exit_code, 0) << hidden.err;
    EXPECT_EQ(Pixels_Traced(shown), 256 + 4 + 12 + 48);
    EXPECT_EQ(Pixels_Traced(hidden), 256);
    EXPECT_EQ(box.read("shown.ppm"), box.read("hidden.ppm"));
}

// The pretrace runs with the display on or off; its block sizes come from the image size.
TEST(Preview, RadiosityPretraceBlocksFollowTheImageSize)
{
    const struct
    {
        const char* settings;
        int size;
        long pretrace;
    } cases[] = {
        // 8 and 4 pixels on 100 x 100: 13 x 13 blocks, then 25 x 25.
        {"pretrace_start 0.08 pretrace_end 0.04", 100, 13 * 13 + 25 * 25},
        // A start below 2 pixels becomes 2: one pass.
        {"pretrace_start 0.01 pretrace_end 0.01", 100, 50 * 50},
        {"pretrace_start 0 pretrace_end 0.04", 16, 2 * 2},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.write("scene.qvx", "global_settings { radiosity { count 5 " + std::string(c.settings) + " } }\n" + FLAT);
        const std::string size = std::to_string(c.size);
        const Run_Result run = box.run({"+Iscene.qvx", "-D", "+W" + size, "+H" + size, "+FP", "+Oout.ppm"});
        ASSERT_EQ(run.exit_code, 0) << c.settings << "\n" << run.err;
        EXPECT_EQ(Pixels_Traced(run), static_cast<long>(c.size) * c.size + c.pretrace) << c.settings;
    }
}

}  // namespace
