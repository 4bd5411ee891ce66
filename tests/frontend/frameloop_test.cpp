// The plan of a run and the frame loop: frame ranges, clocks, subsets, the rendering window, the scene and
// output names, and the exit codes. The frames are seen through a pre-frame command that writes the frame
// number and clock and then fails with the return action S, so that the frame itself is skipped.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "frontend/quvix.h"
#include "support/harness.h"

namespace {

// In a plain Sandbox no configuration allows shell commands, so the pre-frame command would be
// refused and frames.txt would not appear. The constructor therefore writes the permission into
// the home folder before a test can start a run.
class Shell_Box : public Sandbox
{
public:
    Shell_Box() { write("home/.quvix.conf", "[Shellout Security]\nallowed\n"); }

    // The frames the loop went through, as "number clock" lines.
    std::string Frames(std::vector<std::string> arguments, Run_Result* result = nullptr) const
    {
        // The program replaces %n and %k by the frame number and the clock. The shell's >>
        // appends, so each frame adds one line, and a second call on the same box would add to the
        // lines of the first. The closing exit 1 is what makes the return action S apply.
        arguments.insert(arguments.end(), {"-D", "+W8", "+H8", "Pre_Frame_Command=echo %n %k >> frames.txt; exit 1",
                                           "Pre_Frame_Return=S"});
        const Run_Result run_result = run(arguments);
        if (result != nullptr)
            *result = run_result;
        // The commands fail with 1, yet the run ends with 0: skipping a frame does not count as a
        // failure of the run.
        EXPECT_EQ(run_result.exit_code, 0) << run_result.err;
        return read("frames.txt");
    }
};

// Builds the text that the echo command should leave for the frames first to last, both included.
// The clock is computed from the frame's distance to first, so rounding does not add up:
// Frame_Lines(3, 5, 2.0 / 9, 1.0 / 9) gives "3 0.222222", "4 0.333333" and "5 0.444444". The int
// counter steps one past last, so last must stay below INT_MAX.
std::string Frame_Lines(int first, int last, double first_clock, double step)
{
    std::ostringstream lines;
    for (int frame = first; frame <= last; frame++) {
        char clock[64];
        std::snprintf(clock, sizeof clock, "%f", first_clock + step * (frame - first));
        lines << frame << ' ' << clock << '\n';
    }
    return lines.str();
}

// The echo line of the rendering window.
std::string Window_Line(const std::string& err)
{
    // If the line is absent, start is npos and the function returns an empty text without calling
    // substr, which would throw for that position. The two leading blanks belong to the result, so
    // the expected texts carry them too.
    const size_t start = err.find("  Image resolution");
    const size_t end = err.find('\n', start);
    return start == std::string::npos ? "" : err.substr(start, end - start);
}

}  // namespace

TEST(FrameLoop, FrameRangesClocksAndSubsets)
{
    // Frames 1 to 10 take 9 steps of 1/9, so the clock ends at 1; with +KC the step is 1/10 and it
    // ends at 0.9. A fraction picks a frame by rounding: +SF0.5 starts at 1 + (0.5 x 9 + 0.5)
    // truncated = 6, where the clock is 5/9, and +EF0.5 ends at 10 - 9 + 5 = 6. A subset keeps the
    // clocks of the whole animation.
    const struct
    {
        std::vector<std::string> arguments;
        std::string expected;
    } cases[] = {
        {{}, "0 0.000000\n"},                         // one frame, numbered 0
        {{"+K0.25"}, "0 0.250000\n"},                 // with the clock given
        {{"+KFI1", "+KFF1"}, "0 0.000000\n"},         // first and last frame 1: a single frame
        {{"+KFI0", "+KFF0", "+K2"}, "0 2.000000\n"},  // likewise 0
        {{"+KFI1", "+KFF10"}, Frame_Lines(1, 10, 0.0, 1.0 / 9)},
        {{"+KFI1", "+KFF10", "+KC"}, Frame_Lines(1, 10, 0.0, 0.1)},
        {{"+KFI1", "+KFF10", "+SF0.5"}, Frame_Lines(6, 10, 5.0 / 9, 1.0 / 9)},
        {{"+KFI1", "+KFF10", "+SF3", "+EF5"}, Frame_Lines(3, 5, 2.0 / 9, 1.0 / 9)},
        {{"+KFI1", "+KFF10", "+EF0.5"}, Frame_Lines(1, 6, 0.0, 1.0 / 9)},
        {{"+KFI3", "+KFF5", "+KI-1", "+KF1"}, Frame_Lines(3, 5, -1.0, 1.0)},
        {{"+KFF3"}, Frame_Lines(1, 3, 0.0, 0.5)},  // the first frame defaults to 1
        {{"+KFI4", "+KFF4"}, "4 0.000000\n"},      // one frame of an animation: no clock step
        {{"+KFI-2", "+KFF0", "+KC"}, Frame_Lines(-2, 0, 0.0, 1.0 / 3)},
    };
    for (const auto& [arguments, expected] : cases) {
        // A new box for each case, because the command appends to frames.txt.
        Shell_Box box;
        EXPECT_EQ(box.Frames(arguments), expected) << testing::PrintToString(arguments);
    }
}

TEST(FrameLoop, TotalStatisticsOnlyInAnAnimation)
{
    Shell_Box box;
    Run_Result result;
    box.Frames({"+KFI1", "+KFF2"}, &result);
    EXPECT_TRUE(Contains(result.err, "Total Statistics"));

    // The second run needs its own box, while result can be shared because Frames overwrites it.
    Shell_Box single;
    single.Frames({}, &result);
    EXPECT_FALSE(Contains(result.err, "Total Statistics"));
}

// The clock 5 from +K is dropped and the two frames run over the default clock range, 0 and 1. The
// warning text contains a line break of its own after "multi frame", which the searched text must
// repeat.
TEST(FrameLoop, AClockInAnAnimationIsOverridden)
{
    Shell_Box box;
    Run_Result result;
    EXPECT_EQ(box.Frames({"+K5", "+KFI1", "+KFF2"}, &result), Frame_Lines(1, 2, 0.0, 1.0));
    EXPECT_TRUE(Contains(result.err, "Attempted to set single clock value in multi frame\nanimation. Clock value "
                                     "overridden."));
}

// 2147483647 is INT_MAX, so a frame counter of type int cannot step past the last frame here. The
// expected lines are written out because Frame_Lines counts with such an int.
TEST(FrameLoop, TheLastFrameOfTheIntRange)
{
    Shell_Box box;
    EXPECT_EQ(box.Frames({"+KFI2147483646", "+KFF2147483647"}), "2147483646 0.000000\n2147483647 1.000000\n");
}

TEST(FrameLoop, BadRangesAreFatal)
{
    // In the third row both fractions become frame numbers before they are compared: the start is
    // 1 + (0.9 x 9 + 0.5) truncated = 9, the end 10 - 9 + (0.2 x 9 + 0.5) truncated = 3. The last
    // row is no range but a required version above the program's own, which ends the run in the
    // same way.
    const struct
    {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"+KFI10", "+KFF5"}, "Final frame 5 is less than Start Frame 10."},
        {{"+KFI1", "+KFF10", "+SF6", "+EF4"},
         "Final frame 4 is less than Start Frame 6 due to bad subset "
         "specification."},
        {{"+KFI1", "+KFF10", "+SF0.9", "+EF0.2"},
         "Final frame 3 is less than Start Frame 9 due to bad subset "
         "specification."},
        {{"+MV3.6"}, "Your scene file requires Quvix version 3.6 or later!\n"},
    };
    for (const auto& [arguments, message] : cases) {
        Sandbox box;
        std::vector<std::string> all = arguments;
        all.insert(all.end(), {"-D", "+W8", "+H8"});
        const Run_Result result = box.run(all);
        EXPECT_EQ(result.exit_code, 1) << message;
        EXPECT_TRUE(Contains(result.err, message)) << result.err;
    }
}

TEST(FrameLoop, RenderingWindow)
{
    // A fraction is taken of the image size: +SR0.5 is row 10 of 20 and +SC0.25 is column 10 of
    // 40. An end of 99 is cut to the last row or column, and a start of 99 to one past it, 21 or
    // 41. An empty window is shown with its end one below its start.
    const struct
    {
        std::vector<std::string> arguments;
        const char* expected;
    } cases[] = {
        {{}, "  Image resolution 40 by 20 (rows 1 to 20, columns 1 to 40)."},
        {{"+SR5", "+ER10", "+SC3", "+EC30"}, "  Image resolution 40 by 20 (rows 5 to 10, columns 3 to 30)."},
        {{"+SR0.5", "+SC0.25"}, "  Image resolution 40 by 20 (rows 10 to 20, columns 10 to 40)."},
        {{"+ER0.5", "+EC0.5"}, "  Image resolution 40 by 20 (rows 1 to 10, columns 1 to 20)."},
        {{"+ER99", "+EC99"}, "  Image resolution 40 by 20 (rows 1 to 20, columns 1 to 40)."},
        // A window that ends before it starts becomes empty, and never starts beyond the image.
        {{"+SR15", "+ER5", "+SC30", "+EC10"}, "  Image resolution 40 by 20 (rows 15 to 14, columns 30 to 29)."},
        {{"+SR99", "+SC99"}, "  Image resolution 40 by 20 (rows 21 to 20, columns 41 to 40)."},
    };
    for (const auto& [arguments, expected] : cases) {
        Shell_Box box;
        std::vector<std::string> all = arguments;
        // No scene file is needed: the pre-scene command fails, and its return action A ends the
        // run with exit code 0. The option echo with the window has been printed by then.
        all.insert(all.end(), {"-D", "+W40", "+H20", "Pre_Scene_command=exit 1", "Pre_Scene_Return=A"});
        const Run_Result result = box.run(all);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(Window_Line(result.err), expected) << testing::PrintToString(arguments);
    }
}

TEST(FrameLoop, MosaicPreviewSizes)
{
    // Sizes are rounded down to a power of 2, so 6 becomes 4 and 3 becomes 2, with a warning. An
    // end size of 1 is raised to 2, and an end size above the start is lowered to it, 16 to 4. A
    // start size of 1 turns the preview off.
    const struct
    {
        std::vector<std::string> arguments;
        const char* echo;
        std::vector<const char*> warnings;
    } cases[] = {
        {{"+SP6", "+EP1"},
         "  Mosaic preview.......On  (pixel sizes 4 to 2)",
         {"Preview_Start_Size must be a power of 2. Changing to 4."}},
        {{"+SP8", "+EP3"},
         "  Mosaic preview.......On  (pixel sizes 8 to 2)",
         {"Preview_End_Size must be a power of 2. Changing to 2."}},
        {{"+SP4", "+EP16"}, "  Mosaic preview.......On  (pixel sizes 4 to 4)", {}},
        {{"+SP1", "+EP8"}, "  Mosaic preview......Off\n", {}},
    };
    for (const auto& [arguments, echo, warnings] : cases) {
        Shell_Box box;
        std::vector<std::string> all = arguments;
        all.insert(all.end(), {"-D", "+W40", "+H20", "Pre_Scene_command=exit 1", "Pre_Scene_Return=A"});
        const Run_Result result = box.run(all);
        EXPECT_TRUE(Contains(result.err, echo)) << result.err;
        for (const char* warning : warnings)
            EXPECT_TRUE(Contains(result.err, warning)) << warning;
        // An empty list is a demand of its own: no size in that row may be reported as a wrong
        // power of 2.
        if (warnings.empty()) {
            EXPECT_FALSE(Contains(result.err, "must be a power of 2")) << testing::PrintToString(arguments);
        }
    }
}

TEST(FrameLoop, HistogramGrid)
{
    // The two numbers after +HS are the wanted cells across and down. A count of 0 or one above
    // the image size gives one cell for each pixel, as 640 / ceil(640 / 900) = 640.
    const struct
    {
        const char* grid;
        const char* expected;
        // The rows that leave the width out take this default; the last row replaces it to reach
        // the largest int.
        const char* width = "+W640";
    } cases[] = {
        {"+HS100.7", "grid: 91x6)"},  // 640 / ceil(640 / 100) = 91; 20 / ceil(20 / 7) = 6
        {"+HS0.0", "grid: 640x20)"},
        {"+HS900.30", "grid: 640x20)"},
        {"+HS640.20", "grid: 640x20)"},
        // 2147483647 / ceil(2147483647 / 65536) = 2147483647 / 32768 = 65535, with no step beyond an int
        {"+HS65536.2", "grid: 65535x2)", "+W2147483647"},
    };
    for (const auto& [grid, expected, width] : cases) {
        Shell_Box box;
        // The failing pre-scene command ends the run before rendering, so even the row with
        // 2147483647 columns costs nothing. +HTC asks for the histogram whose grid the echo shows.
        const Run_Result result =
            box.run({"-D", width, "+H20", "+HTC", grid, "Pre_Scene_command=exit 1", "Pre_Scene_Return=A"});
        EXPECT_TRUE(Contains(result.err, expected)) << grid << "\n" << result.err;
    }
}

// No output name is given, so the file takes its name from the scene and its type from the
// default, Targa. Its size is 18 + 8 x 8 x 3 = 210 bytes.
TEST(FrameLoop, ANormalRunRendersTheFrameIntoItsFile)
{
    Sandbox box;
    box.write("scene.qvx", "sphere { 0, 1 }\n");
    const Run_Result result = box.run({"scene.qvx", "-D", "+W8", "+H8"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(Contains(result.err, "\n\nParsing..."));
    EXPECT_TRUE(Contains(result.err, "\nDone Tracing"));
    // An uncompressed 24-bit Targa file: an 18-byte header and three bytes a pixel.
    EXPECT_EQ(box.read("scene.tga").size(), 18u + 8 * 8 * 3);
}

TEST(FrameLoop, UnitHelpers)
{
    // The power is the largest one not above n, not the nearest: 3 gives 2 and 1025 gives 1024.
    // Zero has no such power and stays 0.
    const unsigned powers[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {6, 4}, {1024, 1024}, {1025, 1024}};
    for (const auto& [n, expected] : powers)
        EXPECT_EQ(closest_power_of_2(n), expected) << n;

    // The result must be exactly -1, 0 or 1, not just a number of the right sign. A text that is
    // the beginning of the other one sorts first, as "ab" before "abc".
    const struct
    {
        const char* a;
        const char* b;
        int expected;
    } compares[] = {{"abc", "ABC", 0}, {"abc", "abd", -1}, {"b", "A", 1}, {"ab", "abc", -1}, {"", "", 0}};
    for (const auto& [a, b, expected] : compares)
        EXPECT_EQ(qvx_stricmp(a, b), expected) << a << " " << b;

    long hours = 0, minutes = 0;
    double seconds = 0.0;
    // 3725.5 seconds are 1 x 3600 + 2 x 60 + 5.5; the fraction stays with the seconds.
    QVX_Std_Split_Time(3725.5, &hours, &minutes, &seconds);
    EXPECT_EQ(hours, 1);
    EXPECT_EQ(minutes, 2);
    EXPECT_DOUBLE_EQ(seconds, 5.5);
}
