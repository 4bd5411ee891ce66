// The banner at every start and the echo of the effective options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// Runs the program in a sandbox and compares the text it writes to its error stream with literal
// expectations. Most tests go through Echo, which appends options that stop the run before the
// scene, so they see the option report without waiting for a picture. Between cuts one section out
// of that report for an exact match, while the table-driven tests look for a fragment anywhere in
// it. The exit code test drives the sandbox directly, because Echo itself expects code 0. Spacing,
// dots and line ends in the literals are part of what is checked.
const std::string Banner_Text = "Veridane Ray Tracer Version 3.5 Unix (.Linux.gcc)\n"
                                "  Quvix traces rays through a scene description to make a picture of it.\n"
                                "  This build runs on Unix and shows its preview in an X11 window or as text.\n"
                                "  Its options come from the command line and from INI files.\n"
                                "Run quvix -h to see the help screens.\n";

// A run that echoes the options and renders nothing: its pre-scene command fails with the return action A.
Run_Result Echo(std::vector<std::string> arguments)
{
    // A new sandbox for each call keeps one table row's configuration and files, such as the
    // debug.txt of +GDdebug.txt, apart from the next row's.
    Sandbox box;
    // The pre-scene command can end the run only if it may be executed, so shellouts are permitted
    // before the program starts.
    box.write("home/.quvix.conf", "[Shellout Security]\nallowed\n");
    // These go after the caller's options; the vector is a by-value copy, so the caller's list
    // does not grow.
    arguments.insert(arguments.end(), {"Pre_Scene_command=exit 1", "Pre_Scene_Return=A"});
    Run_Result result = box.run(arguments);
    // A non-fatal check: on another exit code the test is marked failed, but the result still goes
    // back and the caller's text comparison runs too.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result;
}

// Returns the text from the first `from`, included, up to the next `to`, excluded. A missing
// `from` gives an empty string; a missing `to` gives the rest of the text.
std::string Between(const std::string& text, const std::string& from, const std::string& to)
{
    const size_t start = text.find(from);
    if (start == std::string::npos)
        return "";
    // Searching from start ignores a `to` that stands earlier in the text, so end is never below
    // start and the subtraction cannot wrap.
    const size_t end = text.find(to, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

TEST(OptionEcho, BannerOpensEveryRun)
{
    const Run_Result result = Echo({"-D"});
    // With position 0, rfind can match only at the very beginning, so this is a prefix test: a
    // banner preceded by even one character yields npos.
    EXPECT_EQ(result.err.rfind(Banner_Text, 0), 0u) << result.err;
}

TEST(OptionEcho, DefaultsExact)
{
    // The input name is given because the output name follows from it: demo.qvx becomes demo.tga
    // in the report.
    const Run_Result result = Echo({"-D", "+W320", "+H200", "Input_File_Name=demo.qvx"});
    const std::string expected = "Parsing Options\n"
                                 "  Input file: demo.qvx (compatible to version 3.5)\n"
                                 "  Remove bounds........On  Split unions........Off\n"
                                 "  Library paths:\n"
                                 "Output Options\n"
                                 "  Image resolution 320 by 200 (rows 1 to 200, columns 1 to 320).\n"
                                 "  Output file: demo.tga, 24 bpp Targa\n"
                                 "  Graphic display.....Off\n"
                                 "  Mosaic preview......Off\n"
                                 "  CPU usage histogram.Off\n"
                                 "  Continued trace.....Off  Allow interruption..Off  Pause when done.....Off\n"
                                 "  Verbose messages....Off\n"
                                 "Tracing Options\n"
                                 "  Quality:  9\n"
                                 "  Bounding boxes.......On  Bounding threshold: 25 \n"
                                 "  Light Buffer.........On  Vista Buffer.........On\n"
                                 "  Antialiasing........Off\n"
                                 "  STEREO-tracing.......On  (using StereoCache tolerance 1.00 )\n"
                                 "Animation Options\n"
                                 "  Clock value....   0.000  (Animation off)\n"
                                 "Redirecting Options\n"
                                 "  All Streams to console.........Off\n"
                                 "  Debug Stream to console.........On\n"
                                 "  Fatal Stream to console.........On\n"
                                 "  Render Stream to console........On\n"
                                 "  Statistics Stream to console....On\n"
                                 "  Warning Stream to console.......On\n";
    // The end marker begins with a newline and the expected text ends with one, so a blank line
    // must separate the last option from "Performing". For "On\n\nPerforming" the slice ends in
    // "On\n"; with a single newline it would end in "On" and the comparison would fail.
    EXPECT_EQ(Between(result.err, "Parsing Options", "\nPerforming"), expected);
}

TEST(OptionEcho, Lines)
{
    // Each row pairs options with a fragment of the report. Rows that include a section heading
    // also pin what stands next to it: the frame lines must directly follow "Animation Options",
    // and "Output Options" must directly follow the last library path.
    const struct
    {
        std::vector<std::string> arguments;
        std::string expected;
    } cases[] = {
        {{"+FC", "+UA"}, "  Output file: OBJECT.tga, 32 bpp RLE Targa with alpha\n"},
        {{"+FN"}, "  Output file: OBJECT.png, 24 bpp PNG\n"},
        {{"+FP", "+Oout/x"}, "  Output file: out/x.ppm, 24 bpp PPM\n"},
        {{"+FS"}, "  Output file: OBJECT.tga, 24 bpp (system format)\n"},
        {{"+A0.3"}, "  Antialiasing.........On  (Method 1, Threshold 0.300, Depth 3, Jitter 1.00)\n"},
        {{"+SU", "-UR"}, "  Remove bounds.......Off  Split unions.........On\n"},
        {{"+KFI2", "+KFF12", "+KI0.5", "+KF2", "+KC"},
         "Animation Options\n"
         "  Initial Frame..       2  Final Frame....      12\n"
         "  Initial Clock..   0.500  Final Clock....   2.000\n"
         "  Cyclic Animation.....On  Field render........Off  Odd lines/frames....Off\n"},
        {{"+K1.25"}, "  Clock value....   1.250  (Animation off)\n"},
        {{"+GDdebug.txt"}, "  Debug Stream to console.........On  and file debug.txt\n"},
        {{"-GD"}, "  Debug Stream to console........Off\n"},
        {{"+L/aaaaaaaaaaaaaaaaaa1", "+L/aaaaaaaaaaaaaaaaaa2", "+L/aaaaaaaaaaaaaaaaaa3", "+L/aaaaaaaaaaaaaaaaaa4"},
         // The counter goes 17, 39, 61; the third path would reach 83 and starts a new line.
         "  Library paths: /aaaaaaaaaaaaaaaaaa1 /aaaaaaaaaaaaaaaaaa2\n"
         "    /aaaaaaaaaaaaaaaaaa3 /aaaaaaaaaaaaaaaaaa4\n"
         "Output Options\n"},
    };
    for (const auto& [arguments, expected] : cases) {
        std::vector<std::string> all = arguments;
        // The row is const, so its arguments are extended in a copy; the failure message below
        // still prints only the row's own options.
        all.insert(all.end(), {"-D", "+W8", "+H8"});
        const Run_Result result = Echo(all);
        EXPECT_TRUE(Contains(result.err, expected)) << testing::PrintToString(arguments) << "\n" << result.err;
    }
}

TEST(OptionEcho, OutputGoingNowhere)
{
    // The last row starts at the colon, so it accepts whatever stream label stands before the
    // message.
    const struct
    {
        std::vector<std::string> arguments;
        const char* expected;
    } cases[] = {
        {{"-F", "+D"}, "Warning:   Rendering to screen only. No file output."},
        {{"-F", "-D", "+HTC"}, "Warning:   Rendering to histogram file only."},
        {{"-F", "+D", "+HTC"}, "Warning:   Rendering to screen and histogram file only."},
        {{"-F", "-D"}, ":   Rendering to nothing! No screen or file output."},
    };
    for (const auto& [arguments, expected] : cases) {
        std::vector<std::string> all = arguments;
        // Unlike in the Lines test, no -D is added here, because the display switch is part of
        // what each row varies.
        all.insert(all.end(), {"+W8", "+H8"});
        const Run_Result result = Echo(all);
        EXPECT_TRUE(Contains(result.err, expected)) << testing::PrintToString(arguments) << "\n" << result.err;
    }
}

TEST(OptionEcho, ExitCodes)
{
    // One sandbox serves all three runs. Asking for help counts as success, while a zero width
    // ends with code 1; for a zero height only the message is checked.
    Sandbox box;
    EXPECT_EQ(box.run({"-?1"}).exit_code, 0);
    EXPECT_EQ(box.run({"+W0", "-D"}).exit_code, 1);  // a window without pixels
    EXPECT_TRUE(Contains(box.run({"+H0", "-D"}).err, "Problem processing render options."));
}
