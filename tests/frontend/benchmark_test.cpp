// The built-in benchmark: both texts are written out under the write restrictions, and the program renders
// the scene with the options.
#include <gtest/gtest.h>

#include <filesystem>

#include "frontend/benchmark.h"
#include "frontend/unix.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

class Benchmark : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_directory = fs::current_path();
        fs::current_path(box.dir());
        io_all_allowed = 0;
        cwd_io_allowed = 1;
    }
    void TearDown() override { fs::current_path(saved_directory); }

    Sandbox box;
    fs::path saved_directory;
};

TEST_F(Benchmark, WritesBothFilesAndTheyRender)
{
    ASSERT_EQ(Write_Benchmark_File("bench.qvx", "bench.ini"), 1);
    EXPECT_EQ(box.read("bench.qvx"), Benchmark_File);
    EXPECT_EQ(box.read("bench.qvx").rfind("#version 3.5;\n", 0), 0u);
    const std::string options = box.read("bench.ini");
    for (const char* line :
         {"Width=384\n", "Height=384\n", "Quality=9\n", "Antialias=On\n", "Antialias_Threshold=0.3\n",
          "Antialias_Depth=3\n", "Bounding_Threshold=3\n", "Display=Off\n", "Output_To_File=Off\n", "Verbose=On\n",
          "Version=3.5\n", "Pre_Scene_Command=\n", "Fatal_Error_Return=I\n"})
        EXPECT_TRUE(Contains(options, line)) << line;
    EXPECT_EQ(Get_Benchmark_Version(), 258);

    // A smaller picture of the same scene, written to a file for once.
    const Run_Result run = box.run({"bench.ini", "+Ibench.qvx", "+W48", "+H48", "+FP", "+Oout.ppm"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(Contains(run.err, "Warning:")) << run.err;
    EXPECT_TRUE(box.exists("out.ppm"));
}

TEST_F(Benchmark, FilesThatCannotBeWrittenGiveZero)
{
    EXPECT_EQ(Write_Benchmark_File("missing/bench.qvx", "bench.ini"), 0);
    EXPECT_FALSE(box.exists("bench.ini"));
    EXPECT_EQ(Write_Benchmark_File("bench.qvx", "missing/bench.ini"), 0);
    // A path outside the working directory is refused like any file the restrictions refuse.
    EXPECT_EXIT(Write_Benchmark_File((box.dir().parent_path() / "bench.qvx").c_str(), "bench.ini"),
                ::testing::ExitedWithCode(1), "Writing to .* is not permitted");
}

}  // namespace
