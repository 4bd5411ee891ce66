// The INI file of the effective options: its lines, the name it is written under, its failures, and
// reading it back into the same run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// Splits at line ends without keeping them. A final line end adds no empty entry, so "a\n" gives
// one line, while an empty line in the middle is kept and a last line without an end still counts.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // For a last line without an end, end is npos and the difference is a huge count, which
        // substr cuts to the rest of the text. The check below must then leave the loop, as there
        // is no next start.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Compares whole lines, so "Width=10" is not found in "Width=100", and the quotes around a name
// must be given as well.
bool Has_Line(const std::string& text, const std::string& line)
{
    for (const auto& candidate : Lines(text))
        if (candidate == line)
            return true;
    return false;
}

// The "=" belongs to the comparison, hence the size plus one: "Display" does not match a line such
// as "Display_Gamma=2.2".
bool Has_Keyword(const std::string& text, const std::string& keyword)
{
    for (const auto& candidate : Lines(text))
        if (candidate.compare(0, keyword.size() + 1, keyword + "=") == 0)
            return true;
    return false;
}

// The INI file written for these arguments.
std::string Written_Ini(std::vector<std::string> arguments)
{
    // The box holds no scene, so the run cannot finish a picture. Its result is ignored, because
    // the INI file is all that the callers look at.
    Sandbox box;
    arguments.push_back("+GIout.ini");
    box.run(arguments);
    return box.read("out.ini");
}

TEST(IniOutput, DefaultsInTableOrder)
{
    const std::string ini = Written_Ini({});
    const std::vector<std::string> lines = Lines(ini);
    // No All_Console line: the banner and status streams speak, and an "off" would silence them.
    const std::vector<std::string> first = {"Antialias_Depth=3", "Antialias=Off", "Antialias_Threshold=0.3",
                                            "Bits_Per_Color=8",  "Bounding=On",   "Bounding_Threshold=25"};
    // This has to stop the test when it fails, since the next line steps that many entries into
    // the list.
    ASSERT_GT(lines.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + first.size()), first);
    EXPECT_EQ(lines.back(), "Width=100");
    EXPECT_EQ(ini.back(), '\n');
    for (const char* line :
         {"Display=Off", "Create_Ini=\"out.ini\"", "Height=100", "Pre_Scene_command=", "Pre_Scene_Return=I",
          "Initial_Frame=1", "Final_Frame=1", "Final_Clock=1", "Subset_Start_Frame=1", "Subset_End_Frame=1",
          "Version=3.5", "Quality=9", "Output_File_Type=t", "Input_File_Name=\"OBJECT.QVX\""})
        EXPECT_TRUE(Has_Line(ini, line)) << line;
    // Options that were not given and have no default line stay out, and so does Bits_Per_Colour,
    // a second spelling that sets the same attribute as Bits_Per_Color and would repeat its line.
    for (const char* keyword : {"All_Console", "Bits_Per_Colour", "Declare", "Include_Ini", "Radiosity",
                                "Warning_Level", "Histogram_Type", "Stereo_Trace", "Library_Path"})
        EXPECT_FALSE(Has_Keyword(ini, keyword)) << keyword;
}

TEST(IniOutput, LinesFollowTheOptions)
{
    // A switch may yield several lines, as +HTC gives both the type and Create_Histogram=On.
    // Window fractions stay fractions, since 0.25 is written as 0.25 and not as a column. A name
    // that contains double quotes is wrapped in single ones so that it can be read back, while
    // commands are written without quotes.
    const struct
    {
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
    } cases[] = {
        {{"+HTC"}, {"Histogram_Type=C", "Create_Histogram=On"}},
        {{"+HTn", "+HS8.6"}, {"Histogram_Type=N", "Histogram_Grid_Size=8.6"}},
        {{"+SC0.25", "+ER0.5"}, {"Start_Column=0.25", "End_Row=0.5"}},
        {{"+SC10", "+EC1"}, {"Start_Column=10", "End_Column=1"}},
        {{"+FN12", "+UA"}, {"Output_File_Type=n", "Bits_Per_Color=12", "Output_Alpha=On"}},
        {{"+B16"}, {"Buffer_Output=On", "Buffer_Size=16"}},
        {{"Version=3.14"}, {"Version=3.14"}},
        {{"+L/some/dir", "+Lother"}, {"Library_Path=\"/some/dir\"", "Library_Path=\"other\""}},
        {{"Pre_Frame_Command=echo hi", "Pre_Frame_Return=s"}, {"Pre_Frame_Command=echo hi", "Pre_Frame_Return=S"}},
        {{"Output_File_Name=a b.png"}, {"Output_File_Name=\"a b.png\""}},
        {{"Output_File_Name=say\"hi\".png"}, {"Output_File_Name='say\"hi\".png'"}},
        {{"Stereo_Trace=Off"}, {"Stereo_Trace=Off"}},
        {{"Stereo_Cache=Off", "Stereo_Cache_Tolerance=0.5"}, {"Stereo_Cache=Off", "Stereo_Cache_Tolerance=0.5"}},
        {{"-V", "+P", "+J0.5"}, {"Verbose=Off", "Pause_When_Done=On", "Jitter=On", "Jitter_Amount=0.5"}},
        {{"+KFF1", "+KF5"}, {"Final_Frame=1", "Final_Clock=1"}},  // a single frame keeps its lines
        {{"All_Console=On"}, {"All_Console=On", "Debug_Console=On"}},
        {{"All_Console=Off"}, {"All_Console=Off", "Debug_Console=Off", "Warning_Console=Off"}},
        {{"All_Console=Off", "Warning_Console=On"}, {"All_Console=Off", "Warning_Console=On"}},
    };
    for (const auto& [arguments, lines] : cases) {
        const std::string ini = Written_Ini(arguments);
        for (const auto& line : lines)
            EXPECT_TRUE(Has_Line(ini, line)) << line << "\n" << ini;
    }
}

TEST(IniOutput, AnimationsNameTheFramesThatWillBeRendered)
{
    // Subset fractions come out as frame numbers, and limits that were not given are filled in:
    // +KFF5 alone starts at frame 1 and covers the subset 1 to 5. Plain numbers such as +SF4 pass
    // through unchanged.
    const struct
    {
        std::vector<std::string> arguments;
        std::vector<std::string> lines;
    } cases[] = {
        // n = 10 steps; the subset starts at 0 + (0.5 x 10 + 0.5) truncated = 5.
        {{"+KFI0", "+KFF10", "+SF0.5"},
         {"Initial_Frame=0", "Final_Frame=10", "Subset_Start_Frame=5", "Subset_End_Frame=10", "Final_Clock=1"}},
        // Cyclic: n = 8 - 1 + 1 = 8; start 1 + (2 + 0.5) = 3, end 8 - 8 + (6 + 0.5) = 6.
        {{"+KFI1", "+KFF8", "+KC", "+SF0.25", "+EF0.75"},
         {"Initial_Frame=1", "Final_Frame=8", "Subset_Start_Frame=3", "Subset_End_Frame=6", "Cyclic_Animation=On"}},
        {{"+KFF5", "+KI2", "+KF4"},
         {"Initial_Frame=1", "Final_Frame=5", "Initial_Clock=2", "Final_Clock=4", "Subset_Start_Frame=1",
          "Subset_End_Frame=5"}},
        {{"+KFI2", "+KFF9", "+SF4", "+EF7", "+KF0.5"},
         {"Initial_Frame=2", "Final_Frame=9", "Subset_Start_Frame=4", "Subset_End_Frame=7", "Final_Clock=0.5"}},
        {{"+KFI0", "+KFF4"}, {"Initial_Frame=0", "Subset_Start_Frame=0", "Subset_End_Frame=4"}},
    };
    for (const auto& [arguments, lines] : cases) {
        const std::string ini = Written_Ini(arguments);
        for (const auto& line : lines)
            EXPECT_TRUE(Has_Line(ini, line)) << line << "\n" << ini;
    }
}

// The lines of the option echo about the frames, as the program printed them.
std::string Animation_Echo(const std::string& err)
{
    // A run that prints no such lines gives "none", so two runs without them compare as equal,
    // while a run that has them differs from one that lost them.
    const size_t start = err.find("Initial Frame");
    if (start == std::string::npos)
        return "none";
    // The inner search starts at the first line found, so the piece runs from "Initial Frame" to
    // the end of the line with "Initial Clock" that follows it.
    const size_t end = err.find('\n', err.find("Initial Clock", start));
    return err.substr(start, end - start);
}

TEST(IniOutput, ReadBackGivesTheSameRun)
{
    // The runs cover a subset given by a fraction, a cyclic animation with a command, and a single
    // frame with window fractions, a library path and a declaration. The first two would drift if
    // the written frame numbers were converted a second time on reading.
    const std::vector<std::vector<std::string>> runs = {
        {"+KFI0", "+KFF10", "+SF0.5", "+KI1", "+KF3", "+W64", "+H48", "+A0.2", "+Oframe.png", "+FN"},
        {"+KFI1", "+KFF8", "+KC", "+SF0.25", "+EF0.75", "Pre_Frame_Command=true", "Pre_Frame_Return=a"},
        {"+KFF1", "+SC0.25", "+EC0.75", "-J", "+L/lib", "Declare=Size=2", "+UF", "+UO"},
    };
    for (const auto& arguments : runs) {
        Sandbox box;
        std::vector<std::string> first = arguments;
        first.push_back("+GIfirst.ini");
        const Run_Result original = box.run(first);
        // The switch stands after first.ini and so replaces the Create_Ini line that was read from
        // it; otherwise the second run would write over the first file.
        const Run_Result again = box.run({"first.ini", "+GIsecond.ini"});

        std::string expected = box.read("first.ini");
        const std::string line = "Create_Ini=\"first.ini\"";
        // The replacement below needs a valid position, so the test stops here if the line is not
        // there.
        ASSERT_NE(expected.find(line), std::string::npos) << expected;
        expected.replace(expected.find(line), line.size(), "Create_Ini=\"second.ini\"");
        // Apart from its own name the second file must match the first byte for byte: writing and
        // reading back reach a fixed point after one round.
        EXPECT_EQ(box.read("second.ini"), expected);
        EXPECT_EQ(Animation_Echo(again.err), Animation_Echo(original.err));
        EXPECT_TRUE(Contains(again.err, "Writing INI file...")) << "the status stream fell silent";
    }
}

TEST(IniOutput, CreateIniNamesTheFileUnlessItIsAWord)
{
    // Only a complete yes or no word switches the file on or off, and then the name comes from the
    // scene. Names that merely begin like such a word, as "one.ini" like "on" or "1.ini" like "1",
    // are still file names.
    const struct
    {
        const char* value;
        const char* written;  // null: no file
    } cases[] = {
        {"on", "scene.ini"},
        {"Y", "scene.ini"},
        {"true", "scene.ini"},
        {"1", "scene.ini"},
        {"off", nullptr},
        {"0", nullptr},
        {"No", nullptr},
        {"my.ini", "my.ini"},
        {"notes.ini", "notes.ini"},
        {"office.ini", "office.ini"},
        {"one.ini", "one.ini"},
        {"1.ini", "1.ini"},
    };
    for (const auto& [value, written] : cases) {
        Sandbox box;
        const Run_Result run = box.run({"+Iscene.qvx", std::string("Create_Ini=") + value});
        // Counting the INI files in the working directory also catches a file written under a
        // wrong name. The iterator does not enter subfolders.
        int ini_files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(box.dir()))
            ini_files += entry.path().extension() == ".ini";
        EXPECT_EQ(ini_files, written != nullptr ? 1 : 0) << value;
        EXPECT_EQ(Contains(run.err, "Writing INI file..."), written != nullptr) << value;
        if (written != nullptr) {
            EXPECT_TRUE(Has_Line(box.read(written), "Input_File_Name=\"scene.qvx\"")) << value;
        }
    }
}

TEST(IniOutput, FailuresAreReported)
{
    {
        Sandbox box;
        // Writing a file inside it makes "folder" a directory, which cannot be opened as an output
        // file.
        box.write("folder/inside", "");
        const Run_Result run = box.run({"+GIfolder"});
        EXPECT_TRUE(Contains(run.err, "Error opening .INI output file 'folder' - no file written.")) << run.err;
    }
    {
        // Writing everywhere is allowed here; the full device takes the open and refuses the data.
        Sandbox box;
        box.write("home/.quvix.conf", "[File I/O Security]\nnone\n");
        // The open succeeds here and the writing fails, which has a message of its own, "Error
        // generating" instead of "Error opening".
        const Run_Result run = box.run({"+GI/dev/full"});
        EXPECT_TRUE(Contains(run.err, "Error generating .INI output file '/dev/full'.")) << run.err;
    }
}

}  // namespace
