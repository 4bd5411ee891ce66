// Density files through a scene: a wall inside the unit cube shows the voxel value as grey; cut-off and
// missing files stop with their messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace {

std::string Df3(int sx, int sy, int sz, const std::vector<int>& voxels)
{
    std::string data;
    for (const int size : {sx, sy, sz}) {
        data += static_cast<char>(size >> 8);
        data += static_cast<char>(size & 0xFF);
    }
    for (const int v : voxels)
        data += static_cast<char>(v);
    return data;
}

struct Shot
{
    Run_Result run;
    int grey = -1;
};

// The wall z = depth seen at (x, y); the pigment maps the density file onto a grey ramp.
Shot Look(const std::string& file, double x, double y, double depth, const std::string& modifiers = "")
{
    Sandbox box;
    box.write("d.df3", file);
    const std::string at = "<" + std::to_string(x) + "," + std::to_string(y) + ",";
    box.write("s.qvx", "#version 3.5;\ncamera { location " + at + "-5> look_at " + at + std::to_string(depth) +
                           "> }\nplane { z, " + std::to_string(depth) + " pigment { density_file df3 \"d.df3\" " +
                           modifiers + " colour_map { [0 rgb 0] [1 rgb 1] } } finish { ambient 1 diffuse 0 } }\n");
    Shot shot{box.run({"+Is.qvx", "-D", "+FP", "+Os.ppm", "+W1", "+H1"}), -1};
    if (shot.run.exit_code == 0 && box.exists("s.ppm")) {
        const std::string ppm = box.read("s.ppm");
        if (ppm.size() == 14)
            shot.grey = static_cast<unsigned char>(ppm[11]);
    }
    return shot;
}

TEST(DensityFile, NearestAndTrilinearLookups)
{
    // 2 x 2 x 2, x fastest: voxel index x + 2y + 4z.
    const std::string cube = Df3(2, 2, 2, {0, 255, 0, 255, 51, 102, 153, 204});
    const struct
    {
        const char* what;
        std::string file;
        double x, y, z;
        std::string modifiers;
        int expected;
    } cases[] = {
        {"nearest [0][0][0]", cube, 0.25, 0.25, 0.25, "", 0},
        {"nearest [0][0][1]", cube, 0.75, 0.25, 0.25, "", 255},
        {"nearest [1][1][0]", cube, 0.25, 0.75, 0.75, "", 153},
        {"at the origin", cube, 0.0, 0.0, 0.0, "interpolate 0", 0},
        {"x = 1 lies outside", cube, 1.0, 0.5, 0.5, "", 0},
        {"below the cube", cube, 0.5, -0.25, 0.5, "", 0},
        // Trilinear at the centre: the mean of the eight, 1020 / 8 / 255 = 0.5.
        {"trilinear centre", cube, 0.5, 0.5, 0.5, "interpolate 1", 127},
        // Halfway along x in the first plane and row: (0 + 255) / 2.
        {"trilinear edge", cube, 0.5, 0.0, 0.0, "interpolate 1", 127},
        {"another interpolation", cube, 0.5, 0.5, 0.5, "interpolate 2", 0},
        // An axis of one voxel blends that voxel with itself.
        {"trilinear flat grid", Df3(2, 1, 1, {0, 204}), 0.5, 0.5, 0.5, "interpolate 1", 102},
        {"trilinear single voxel", Df3(1, 1, 1, {153}), 0.9, 0.9, 0.9, "interpolate 1", 153},
    };
    for (const auto& c : cases) {
        const Shot shot = Look(c.file, c.x, c.y, c.z, c.modifiers);
        ASSERT_EQ(shot.run.exit_code, 0) << c.what << "\n" << shot.run.err;
        EXPECT_NEAR(shot.grey, c.expected, 1) << c.what;
    }
}

TEST(DensityFile, CutOffAndMissingFilesStop)
{
    const struct
    {
        const char* what;
        std::string file;
        const char* message;
    } cases[] = {
        {"header cut short", std::string("\0\2\0", 3), "Error reading density_file"},
        {"empty", "", "Error reading density_file"},
        {"voxels cut short", Df3(2, 3, 4, std::vector<int>(23, 7)), "Error reading density_file"},
        // 65535^3 voxels announced by a ten-byte file: refused before any memory is asked for.
        {"huge announcement", Df3(65535, 65535, 65535, {1, 2, 3, 4}), "Error reading density_file"},
    };
    for (const auto& c : cases) {
        const Shot shot = Look(c.file, 0.5, 0.5, 0.5);
        EXPECT_EQ(shot.run.exit_code, 1) << c.what;
        EXPECT_NE(shot.run.err.find(c.message), std::string::npos) << c.what << "\n" << shot.run.err;
    }
    // A header of 2 x 3 x 4 with its 24 voxels and more bytes after them is fine.
    const Shot exact = Look(Df3(2, 3, 4, std::vector<int>(30, 255)), 0.5, 0.5, 0.5);
    EXPECT_EQ(exact.run.exit_code, 0) << exact.run.err;
    EXPECT_NEAR(exact.grey, 255, 1);

    Sandbox box;
    box.write("s.qvx", "#declare P = pigment { density_file df3 \"missing.df3\" }\n");
    const Run_Result missing = box.run({"+Is.qvx", "-D", "+W1", "+H1"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("Cannot read media density file."), std::string::npos) << missing.err;

    box.write("s.qvx", "#declare P = pigment { density_file \"d.df3\" }\n");
    const Run_Result no_df3 = box.run({"+Is.qvx", "-D", "+W1", "+H1"});
    EXPECT_EQ(no_df3.exit_code, 1);
    EXPECT_NE(no_df3.err.find("df3"), std::string::npos) << no_df3.err;
}

TEST(DensityFile, CopiesShareOneGrid)
{
    Sandbox box;
    box.write("d.df3", Df3(1, 1, 1, {255}));
    box.write("s.qvx", "#version 3.5;\ncamera { location <0.5,0.5,-5> look_at <0.5,0.5,0.5> }\n"
                       "#declare P = pigment { density_file df3 \"d.df3\" colour_map { [0 rgb 0] [1 rgb <1,0,0>] } }\n"
                       "#declare Q = pigment { P }\n#undef P\n"
                       "plane { z, 0.5 pigment { Q } finish { ambient 1 diffuse 0 } }\n");
    const Run_Result run = box.run({"+Is.qvx", "-D", "+FP", "+Os.ppm", "+W1", "+H1"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string ppm = box.read("s.ppm");
    ASSERT_EQ(ppm.size(), 14u);
    EXPECT_EQ(static_cast<unsigned char>(ppm[11]), 255);
    EXPECT_EQ(static_cast<unsigned char>(ppm[12]), 0);
}

}  // namespace
