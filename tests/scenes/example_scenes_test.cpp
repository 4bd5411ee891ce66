// Every example scene renders, small, from a copy of scenes/ and nothing else, as a user runs it from that
// folder: a scene that needs a file made or copied by hand first fails here. Nothing may reach the error
// stream but the program's own text: under the sanitizers this is the check for memory faults and leaks
// over whole runs. The demo scene also runs as a short animation, so that what one frame leaves behind
// meets the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

const fs::path SCENES_DIR = fs::path(QVX_SOURCE_DIR) / "scenes";

std::vector<std::string> Example_Scenes()
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(SCENES_DIR))
        if (entry.path().extension() == ".qvx")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string File_Text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folder of the scenes, with what they read beside them, copied into the sandbox.
void Copy_Scenes(const Sandbox& box)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(SCENES_DIR))
        if (entry.is_regular_file())
            box.write(entry.path().filename().string(), File_Text(entry.path()));
}

std::vector<std::string> Small_Render(const std::string& name)
{
    return {"+I" + name + ".qvx", "+W32", "+H24", "-D", "+FN", "+O" + name + ".png"};
}

class ExampleScene : public ::testing::TestWithParam<std::string>
{
};

TEST_P(ExampleScene, RendersSmall)
{
    Sandbox box;
    Copy_Scenes(box);
    const Run_Result run = box.run(Small_Render(GetParam()), "", 600);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(Contains(run.err, "Sanitizer")) << run.err;
    EXPECT_TRUE(box.exists(GetParam() + ".png"));
}

INSTANTIATE_TEST_SUITE_P(Scenes, ExampleScene, ::testing::ValuesIn(Example_Scenes()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(ExampleAnimation, ThreeFramesOfTheDemoScene)
{
    Sandbox box;
    Copy_Scenes(box);
    std::vector<std::string> args = Small_Render("demo");
    args.insert(args.end(), {"+KFI1", "+KFF3"});
    const Run_Result run = box.run(args, "", 600);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (const char* frame : {"demo1.png", "demo2.png", "demo3.png"})
        EXPECT_TRUE(box.exists(frame)) << frame;
}

}  // namespace
