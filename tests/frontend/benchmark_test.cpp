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

    for (const char* line : {"Display_Gamma=2.2\n", "Output_File_Type=N\n", "Subset_Start_Frame=1\n",
                             "Stereo_Cache_Tolerance=1.0\n", "Buffer_Size=0\n"})
        EXPECT_TRUE(Contains(options, line)) << line;

    // Its text needs the font, which an install puts on the library path; without it the parse stops.
    const Run_Result missing = box.run({"bench.ini", "+Ibench.qvx", "+W8", "+H8"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_TRUE(Contains(missing.err, "DejaVuSans.ttf")) << missing.err;

    // A smaller picture of the same scene, written to a file for once, with the font in a library folder.
    fs::create_directory(box.dir() / "fonts");
    fs::copy_file(fs::path(QVX_SOURCE_DIR) / "scenes" / "DejaVuSans.ttf", box.dir() / "fonts" / "DejaVuSans.ttf");
    const Run_Result run = box.run({"bench.ini", "+Ibench.qvx", "+Lfonts", "+W48", "+H48", "+FP", "+Oout.ppm"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(Contains(run.err, "Warning:")) << run.err;
    EXPECT_TRUE(box.exists("out.ppm"));

    // Every kind of work that the scene is there to time took part in the picture.
    for (const char* counter : {"Mesh  ", "Height Field  ", "Isosurface  ", "Superellipsoid  ", "Fractal  ",
                                "True Type Font  ", "CSG Intersection  ", "Media Samples:", "Shadow Ray Tests:",
                                "Surface photons stored:", "Gather function called:"})
        EXPECT_TRUE(Contains(run.err + run.out, counter)) << counter;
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
