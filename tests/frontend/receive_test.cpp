// Receiving the options: what reaches `opts`, the image size and the text streams, first through the
// program (messages, fatal errors, the option echo), then by handing options objects to the receiver
// directly, where a field shows no trace outside the program before the scene is read.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "frontend/qvxms.h"
#include "frontend/qvxmsrec.h"
#include "parser/frame.h"
#include "support/harness.h"

namespace {

// The attribute key of a four-character text from a table.
uint32_t Key(const char* code)
{
    // The key is built with the first character in the highest byte, so "Left" becomes 0x4C656674.
    // The cast to unsigned char keeps a character above 127 from being sign-extended over the
    // bytes already in place.
    uint32_t key = 0;
    for (int i = 0; i < 4; i++)
        key = key << 8 | static_cast<unsigned char>(code[i]);
    return key;
}

// ---- Through the program ----

TEST(ReceiveOptions, AnImageWithoutWidthOrHeightIsFatal)
{
    Sandbox box;
    // Covers zero and negative sizes, through the short switches and through the INI form of a
    // setting, since both forms end up in the same options.
    for (const char* size : {"+W0", "+H0", "+W-5", "Height=-1"}) {
        const Run_Result run = box.run({size});
        EXPECT_EQ(run.exit_code, 1) << size;
        EXPECT_TRUE(Contains(run.err, "Problem processing render options.")) << size << "\n" << run.err;
    }
    // A start-up file may leave the size to the command line.
    box.write("quvix.ini", "Width=0\n");
    // The width of 0 from the start-up file has to survive until the command line replaces it, so
    // the size can be judged only after the last options have arrived, not after each source.
    const Run_Result run = box.run({"+W40", "+H30"});
    EXPECT_FALSE(Contains(run.err, "Problem processing render options.")) << run.err;
    EXPECT_TRUE(Contains(run.err, "Image resolution 40 by 30")) << run.err;
}

TEST(ReceiveOptions, RefusedValuesAreFatalWithTheirOwnMessage)
{
    Sandbox box;
    std::vector<std::string> libraries;
    // One directory more than there is room for, each with its own number, because repeated names
    // are stored once and would not fill the table.
    for (int i = 0; i < MAX_LIBRARIES + 1; i++)
        libraries.push_back("+Llib" + std::to_string(i));
    const struct
    {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"+Q12"}, "Illegal Quality setting."},
        {{"Quality=-1"}, "Illegal Quality setting."},
        {libraries, "Too many library directories specified."},
    };
    for (const auto& [arguments, message] : cases) {
        const Run_Result run = box.run(arguments);
        EXPECT_EQ(run.exit_code, 1) << arguments[0];
        EXPECT_TRUE(Contains(run.err, message)) << arguments[0] << "\n" << run.err;
    }
    // The same directory given again is stored once, so it does not count twice.
    std::vector<std::string> repeated(MAX_LIBRARIES + 5, "+Llib");
    const Run_Result run = box.run(repeated);
    EXPECT_FALSE(Contains(run.err, "Too many library directories specified.")) << run.err;
}

TEST(ReceiveOptions, OddValuesAreAdjustedWithAWarning)
{
    Sandbox box;
    // A row holds the arguments, the warning they cause and a piece of the option echo. The echo
    // matters as much as the warning: it shows which value the program went on with, such as 9
    // after a request for 10.
    const struct
    {
        std::vector<std::string> arguments;
        const char* warning;
        const char* echo;
    } cases[] = {
        {{"+Q10"}, "Quality settings 10 and 11 are no longer valid.", "Quality:  9"},
        {{"+MB0"}, "Too small bounding threshold adjusted to its minimum of one.", "Bounding threshold: 1"},
        {{"+HTD"}, "Unknown histogram output type 'd'.", "name: histgram.tga type: TGA"},
        {{"Radiosity=on"},
         "Radiosity commandline/INI switch is not needed in Quvix 3.5.\n"
         "Add a radiosity{}-block to your scene to turn on radiosity.",
         "Quality:  9"},
        {{"Stereo_Cache_Tolerance=0"},
         "StereoCache swithced OFF (because Stereo_Cache_Tolerance was set to 0.00).",
         "StereoCache switched OFF"},
        {{"Stereo_Trace=on"},
         "STEREO-tracing may not be activated by a comand line switch!\n"
         "You have to specify 'stereo_base' or 'window_distance'\n"
         "or 'screen_width' in your camera definition",
         "STEREO-tracing.......On"},  // left as it was, not switched off
    };
    for (const auto& [arguments, warning, echo] : cases) {
        const Run_Result run = box.run(arguments);
        EXPECT_TRUE(Contains(run.err, std::string("Warning: ") + warning)) << arguments[0] << "\n" << run.err;
        EXPECT_TRUE(Contains(run.err, echo)) << arguments[0] << "\n" << run.err;
    }
    // The other side of two rows above: 1 is the minimum of the bounding threshold itself and
    // draws no warning, and switching stereo tracing off is allowed where switching it on is not.
    const Run_Result run = box.run({"+MB1", "Stereo_Trace=off"});
    EXPECT_FALSE(Contains(run.err, "Too small bounding threshold")) << run.err;
    EXPECT_TRUE(Contains(run.err, "STEREO-tracing......Off")) << run.err;
}

TEST(ReceiveOptions, StreamFileValuesNameADefaultNoneOrTheirOwnFile)
{
    Sandbox box;
    // The last three names begin like a switch value: "1.txt" like 1, "a.txt" with a single
    // letter, "onion" like on. They must count as file names, so the receiver has to compare the
    // whole value and not its first characters.
    const struct
    {
        const char* setting;
        const char* file;  // null: no file
    } cases[] = {
        {"Debug_File=on", "debug.out"},
        {"Debug_File=Y", "debug.out"},
        {"Debug_File=off", nullptr},
        {"Debug_File=", nullptr},
        {"Debug_File=mydebug.txt", "mydebug.txt"},
        {"Debug_File=1.txt", "1.txt"},
        {"Debug_File=a.txt", "a.txt"},
        {"Debug_File=onion", "onion"},
    };
    for (const auto& [setting, file] : cases) {
        const Run_Result run = box.run({setting});
        const std::string label = "Debug Stream to console........";
        const size_t line = run.err.find(label);
        // The position is used for cutting in the next step, and substr throws when it starts
        // beyond the end of the text, so a missing label has to stop the test here.
        ASSERT_NE(line, std::string::npos) << setting << "\n" << run.err;
        // Only the debug stream's own line is kept, because the echo of another stream could also
        // contain "and file". If the line is the last and has no newline, the length becomes huge
        // and substr stops at the end of the text.
        const std::string echo = run.err.substr(line, run.err.find('\n', line) - line);
        if (file != nullptr)
            EXPECT_TRUE(Contains(echo, std::string("and file ") + file)) << setting << ": " << echo;
        else
            EXPECT_FALSE(Contains(echo, "and file")) << setting << ": " << echo;
    }
}

TEST(ReceiveOptions, OnlyTheLastObjectDecidesWhetherAnIniFileIsWritten)
{
    Sandbox box;
    box.write("quvix.ini", "Create_Ini=from_start.ini\n");
    // The command line is received after the start-up file and names no INI file, so the name from
    // the file is dropped. In the second run the command line names one itself, and that file is
    // written.
    box.run({"+W8", "+H8"});
    EXPECT_FALSE(box.exists("from_start.ini"));
    box.run({"+W8", "+H8", "+GIfrom_command.ini"});
    EXPECT_TRUE(box.exists("from_command.ini"));
}

// ---- Handing objects to the receiver ----

class Receiver : public ::testing::Test
{
protected:
    // Options, frame, streams and the render flag are globals shared by the whole test program.
    // They are brought to a known state here, and the streams and the flag are saved first so that
    // TearDown can put them back.
    void SetUp() override
    {
        ASSERT_NE(QVXMS_Initialize(nullptr), nullptr);
        Set_Default_Options();
        // A usable image size is set in advance, so that tests which send no size are not rejected
        // for lacking one.
        Frame.Image_Width = 100;
        Frame.Image_Height = 100;
        for (int i = 0; i < MAX_STREAMS; i++)
            saved_streams[i] = Stream_Info[i];
        for (Stream_Info_Struct& stream : Stream_Info) {
            stream.Stream_Name.clear();
            stream.Stream_Console = QVX_Std_Console;
        }
        saved_flag = Cooperate_Render_Flag;
        // 1 is the state in which options are accepted; with 0, 2 or 3 the receiver refuses them.
        Cooperate_Render_Flag = 1;
        New_Object();
    }

    void TearDown() override
    {
        QVXMSObject_Delete(&object);
        // The declared constants were taken from a received object and now belong to the options,
        // so deleting the object does not release them. This has to happen while the library is
        // still initialised.
        QVXMSAttr_Delete(&opts.Declared_Constants);
        for (int i = 0; i < MAX_STREAMS; i++)
            Stream_Info[i] = saved_streams[i];
        Cooperate_Render_Flag = saved_flag;
        QVXMS_Deinitialize();
    }

    // Hands the object over and starts a new one, as the next INI file or the command line would.
    int Receive()
    {
        const int result = Receive_RenderOptions(&object, nullptr, 0);
        // The receiver leaves the object with its caller. Starting a fresh one means that settings
        // from one call are not sent again with the next, while what they did to `opts` stays,
        // which the tests on later objects depend on.
        QVXMSObject_Delete(&object);
        New_Object();
        return result;
    }

    // A separate function returning void, because ASSERT macros contain a bare return and would
    // not compile in Receive, which returns an int.
    void New_Object() { ASSERT_EQ(QVXMSObject_New(&object, Four_CC("ROpt")), QVXMS_OK); }
    void Int(const char (&key)[5], int32_t value) { QVXMSUtil_SetInt(&object, Four_CC(key), value); }
    void Real(const char (&key)[5], float value) { QVXMSUtil_SetFloat(&object, Four_CC(key), value); }
    void Bool(const char (&key)[5], bool value) { QVXMSUtil_SetBool(&object, Four_CC(key), value); }
    void Text(const char (&key)[5], const std::string& value)
    {
        QVXMSUtil_SetString(&object, Four_CC(key), value.c_str());
    }
    void Texts(const char (&key)[5], const std::vector<std::string>& values)
    {
        QVXMSData list;
        QVXMSAttrList_New(&list);
        for (const std::string& value : values) {
            QVXMSData cell = {QVXMS_TYPE_VOID, 0, nullptr};
            // The size is the length plus one, so that the NUL is stored with the text.
            QVXMSAttr_Set(&cell, QVXMS_TYPE_C_STRING, value.c_str(), int32_t(value.size() + 1));
            QVXMSAttrList_Append(&list, &cell);
        }
        // The finished list passes to the object here and is released with it, so it is not
        // deleted in this function.
        QVXMSObject_Set(&object, &list, Four_CC(key));
    }

    QVXMSData object = {QVXMS_TYPE_VOID, 0, nullptr};
    Stream_Info_Struct saved_streams[MAX_STREAMS];
    int saved_flag = 0;
};

TEST_F(Receiver, NothingIsTakenWhileOptionsAreNotAccepted)
{
    // Any state but 1 must refuse, and refuse before touching anything: the size stays 100, the
    // quality at its default of 9 and the output name empty. The values are set again in each
    // round because Receive starts a new object.
    for (int flag : {0, 2, 3}) {
        Cooperate_Render_Flag = flag;
        Int("Widt", 640);
        Int("Qual", 3);
        Text("OFNa", "out.png");
        EXPECT_EQ(Receive(), -1) << flag;
        EXPECT_EQ(Frame.Image_Width, 100) << flag;
        EXPECT_EQ(opts.Quality, 9) << flag;
        EXPECT_EQ(opts.Output_File_Name, "") << flag;
    }
}

TEST_F(Receiver, WindowEdgesAreFractionsOrWholeNumbers)
{
    // The meaning of 1.0 depends on the edge. For Left it is column 1, but for Righ it is the
    // fraction for the full width; 1.5 for Righ is past the fractions and is cut to column 1. A
    // fraction sets the whole number to -1, and a whole number resets the fraction to 0.0 for a
    // start edge or 1.0 for an end edge.
    const struct
    {
        const char* key;
        float value;
        int whole;
        double fraction;
    } cases[] = {
        {"Left", 0.25f, -1, 0.25},     {"Left", 1.0f, 1, 0.0},         {"Left", 0.0f, 0, 0.0},
        {"Righ", 1.0f, -1, 1.0},       {"Righ", 1.5f, 1, 1.0},         {"Righ", 0.5f, -1, 0.5},
        {"Top ", 0.5f, -1, 0.5},       {"Top ", 12.9f, 12, 0.0},       {"Bott", 200.0f, 200, 1.0},
        {"Left", 3e10f, INT_MAX, 0.0}, {"Top ", -3e10f, INT_MIN, 0.0},  // saturated, not wrapped
    };
    for (const auto& [key, value, whole, fraction] : cases) {
        Set_Default_Options();
        QVXMSUtil_SetFloat(&object, Key(key), value);
        ASSERT_EQ(Receive(), 0);
        const std::string edge = key;
        const int got_whole = edge == "Left"   ? opts.Start_Column
                              : edge == "Righ" ? opts.End_Column
                              : edge == "Top " ? opts.Start_Row
                                               : opts.End_Row;
        const double got_fraction = edge == "Left"   ? opts.Start_Column_Fraction
                                    : edge == "Righ" ? opts.End_Column_Fraction
                                    : edge == "Top " ? opts.Start_Row_Fraction
                                                     : opts.End_Row_Fraction;
        EXPECT_EQ(got_whole, whole) << key << " " << value;
        // The value travels as a float, so the expected fraction is passed through float as well
        // before the comparison. For a number that float cannot hold exactly, the two would
        // otherwise differ.
        EXPECT_DOUBLE_EQ(got_fraction, double(float(fraction))) << key << " " << value;
    }
}

TEST_F(Receiver, ALaterWholeNumberBeatsAnEarlierFraction)
{
    Real("Left", 0.25f);
    Real("Top ", 0.5f);
    Real("SStF", 0.5f);
    Real("SEnF", 0.75f);
    // The first object leaves fractions behind on purpose. If the second one stored its whole
    // numbers without clearing them, two contradictory positions would remain and the outcome
    // would depend on which is looked at first.
    ASSERT_EQ(Receive(), 0);
    EXPECT_EQ(opts.Subset_Start_Frame, -1);  // a fraction leaves the frame alone
    EXPECT_DOUBLE_EQ(opts.Subset_Start_Fraction, 0.5);

    Real("Left", 10.0f);
    Real("Top ", 20.0f);
    Int("SStF", 3);
    Int("SEnF", 1);  // 1 is frame 1, not the whole sequence
    ASSERT_EQ(Receive(), 0);
    EXPECT_EQ(opts.Start_Column, 10);
    EXPECT_EQ(opts.Start_Column_Fraction, 0.0);
    EXPECT_EQ(opts.Start_Row, 20);
    EXPECT_EQ(opts.Start_Row_Fraction, 0.0);
    EXPECT_EQ(opts.Subset_Start_Frame, 3);
    // A cleared frame fraction is -1.0, unlike the window edges, which go back to 0.0 at the
    // start. For frames, 0.0 would be a usable fraction.
    EXPECT_EQ(opts.Subset_Start_Fraction, -1.0);
    EXPECT_EQ(opts.Subset_End_Frame, 1);
    EXPECT_EQ(opts.Subset_End_Fraction, -1.0);
}

TEST_F(Receiver, NumbersAreClampedAndSaturated)
{
    // Bits per colour stay within 5 to 16 and the antialiasing depth within 1 to 9. The buffer
    // size is given in units of 1024 bytes with a minimum of 8192, so 16 becomes 16384, and
    // INT_MAX has to saturate because the product would overflow. For JPEG the output quality
    // comes from the compression value, limited to 100, and the bits are ignored; for PNG it is
    // the other way round.
    const struct
    {
        const char* what;
        std::vector<std::pair<const char*, int>> ints;
        // A pointer to member lets one loop check a different field for each row.
        int Render_Options_Struct::*field;
        int expected;
    } cases[] = {
        {"bits 3", {{"BPCo", 3}}, &Render_Options_Struct::Output_Quality, 5},
        {"bits 20", {{"BPCo", 20}}, &Render_Options_Struct::Output_Quality, 16},
        {"bits 8", {{"OFTy", 'n'}, {"BPCo", 8}}, &Render_Options_Struct::Output_Quality, 8},
        {"jpeg quality", {{"OFTy", 'j'}, {"OFCo", 150}, {"BPCo", 6}}, &Render_Options_Struct::Output_Quality, 100},
        {"quality for png", {{"OFTy", 'n'}, {"OFCo", 50}}, &Render_Options_Struct::Output_Quality, 8},
        {"buffer 1", {{"BufS", 1}}, &Render_Options_Struct::Buffer_Size, 8192},
        {"buffer 16", {{"BufS", 16}}, &Render_Options_Struct::Buffer_Size, 16384},
        {"buffer huge", {{"BufS", INT_MAX}}, &Render_Options_Struct::Buffer_Size, INT_MAX},
        {"buffer negative", {{"BufS", INT_MIN}}, &Render_Options_Struct::Buffer_Size, INT_MIN},
        {"depth 0", {{"AADe", 0}}, &Render_Options_Struct::Antialias_Depth, 1},
        {"depth 12", {{"AADe", 12}}, &Render_Options_Struct::Antialias_Depth, 9},
        {"threshold 0", {{"BdTh", 0}}, &Render_Options_Struct::Bounding_Threshold, 1},
        {"threshold 1", {{"BdTh", 1}}, &Render_Options_Struct::Bounding_Threshold, 1},
        {"quality 10", {{"Qual", 10}}, &Render_Options_Struct::Quality, 9},
        {"quality 5", {{"Qual", 5}}, &Render_Options_Struct::Quality, 5},
    };
    for (const auto& [what, ints, field, expected] : cases) {
        Set_Default_Options();
        for (const auto& [key, value] : ints)
            QVXMSUtil_SetInt(&object, Key(key), value);
        ASSERT_EQ(Receive(), 0) << what;
        EXPECT_EQ(opts.*field, expected) << what;
    }

    Set_Default_Options();
    Int("Qual", 10);
    Receive();
    EXPECT_EQ(opts.Quality_Flags, 252u);
    Int("Qual", 5);
    Receive();
    // The flags are replaced with the quality and not added to. If the bits of the earlier 252 had
    // stayed, the result would be 254.
    EXPECT_EQ(opts.Quality_Flags, 14u);

    Bool("BufO", true);
    Int("BufS", 0);
    Receive();
    // A size of 0 switches buffering off, even though the same object asks for it.
    EXPECT_EQ(opts.Options & BUFFER_OUTPUT_FLAG, 0u);
}

TEST_F(Receiver, FloatsAreTakenWhenFiniteAndInRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Real("DGam", inf);
    Real("Clck", nan);
    Real("Left", -inf);
    Real("Vers", nan);
    Real("SCTo", inf);
    // Values that are not finite are skipped without an error, and the defaults stay. This differs
    // from a finite value out of range: -inf leaves Start_Column at 0, while the -3e10 of the
    // window test is saturated to INT_MIN.
    ASSERT_EQ(Receive(), 0);
    EXPECT_EQ(opts.Display_Gamma, 2.2f);
    EXPECT_EQ(opts.Clock, 0.0);
    EXPECT_EQ(opts.Start_Column, 0);
    EXPECT_EQ(opts.Language_Version, 350);
    EXPECT_EQ(opts.Stereo_Cache_Tolerance, 1.0);
    EXPECT_EQ(opts.Stereo_Cache, 1);

    Real("DGam", 0.0f);  // not above 0: kept
    Receive();
    EXPECT_EQ(opts.Display_Gamma, 2.2f);

    // The version is kept as hundredths, rounded to the nearest. The float 3.1f lies slightly
    // below 3.1, so a hundred times its exact value is about 309.99999, and cutting that off would
    // give 309.
    const struct
    {
        float version;
        int expected;
    } versions[] = {{3.1f, 310}, {3.14f, 314}, {1e30f, INT_MAX}};
    for (const auto& [version, expected] : versions) {
        Real("Vers", version);
        Receive();
        EXPECT_EQ(opts.Language_Version, expected) << version;
    }

    Real("AAJA", 0.0f);
    Receive();
    EXPECT_EQ(opts.Options & JITTER_FLAG, 0u);
    // An amount of 0 also clears the jitter flag, so the amount and the flag cannot contradict
    // each other.
    EXPECT_EQ(opts.Jitter_Amount, 0.0);
}

TEST_F(Receiver, StandardStreamNamesSetAndClearTheirBits)
{
    Text("OFNa", "-");
    Text("IFNa", "-");
    Receive();
    // A dash is translated into the stream's name, and the flag is what marks it as a standard
    // stream. The full name "stdout" further down sets the same flag.
    EXPECT_EQ(opts.Output_File_Name, "stdout");
    EXPECT_EQ(opts.Input_File_Name, "stdin");
    EXPECT_NE(opts.Options & OUTPUT_TO_STDOUT_FLAG, 0u);
    EXPECT_NE(opts.Options & INPUT_FROM_STDIN_FLAG, 0u);

    // A real name given later wins.
    Text("OFNa", "picture.png");
    Text("IFNa", "scene.qvx");
    Receive();
    EXPECT_EQ(opts.Output_File_Name, "picture.png");
    EXPECT_EQ(opts.Input_File_Name, "scene.qvx");
    // Both flags have to be cleared by a real file name. If one stayed set, the program would go
    // on using the standard stream although the name in the options says otherwise.
    EXPECT_EQ(opts.Options & (OUTPUT_TO_STDOUT_FLAG | INPUT_FROM_STDIN_FLAG), 0u);

    Text("OFNa", "stdout");
    Receive();
    EXPECT_NE(opts.Options & OUTPUT_TO_STDOUT_FLAG, 0u);
}

TEST_F(Receiver, NamesOfAnyLengthAreTakenWhole)
{
    // A directory part of 300 characters is longer than common limits on a single name. The name
    // goes through each of the receiver's text options, including a stream file and a library
    // path, since they are stored in different places.
    const std::string name = std::string(300, 'd') + "/scene.qvx";
    Text("IFNa", name);
    Text("OFNa", name + ".png");
    Text("HFNa", name + ".csv");
    Text("IncH", name + ".inc");
    Text("CIni", name + ".ini");
    Text("DFNa", name + ".log");
    Texts("LibP", {name});
    Receive();
    EXPECT_EQ(opts.Input_File_Name, name);
    EXPECT_EQ(opts.Output_File_Name, name + ".png");
    EXPECT_EQ(opts.Histogram_Name, name + ".csv");
    EXPECT_EQ(opts.Include_Header, name + ".inc");
    EXPECT_EQ(opts.Create_Ini, name + ".ini");
    EXPECT_EQ(Stream_Info[DEBUG_STREAM].Stream_Name, name + ".log");
    ASSERT_EQ(opts.Library_Path_Count, 1);
    EXPECT_EQ(opts.Library_Paths[0], name);
}

TEST_F(Receiver, LibraryPathsAreStoredOnceInOrder)
{
    Texts("LibP", {"/a", "/b", "/a"});
    Receive();
    Texts("LibP", {"/b", "/c"});
    Receive();
    // Duplicates are dropped within one list, where "/a" comes twice, and across objects, where
    // "/b" is already there. The second object therefore adds just "/c" behind the first two, and
    // the order decides what is searched first.
    ASSERT_EQ(opts.Library_Path_Count, 3);
    EXPECT_EQ(opts.Library_Paths[0], "/a");
    EXPECT_EQ(opts.Library_Paths[1], "/b");
    EXPECT_EQ(opts.Library_Paths[2], "/c");
}

TEST_F(Receiver, StreamFilesAndConsoles)
{
    const struct
    {
        const char* key;
        const char* value;
        int stream;
        const char* name;
    } cases[] = {
        {"DFNa", "on", DEBUG_STREAM, "debug.out"},
        {"DFNa", "off", DEBUG_STREAM, ""},
        {"DFNa", "", DEBUG_STREAM, ""},
        {"DFNa", "1.txt", DEBUG_STREAM, "1.txt"},
        {"DFNa", "a.txt", DEBUG_STREAM, "a.txt"},
        {"DFNa", "notes.txt", DEBUG_STREAM, "notes.txt"},
        {"AFNa", "true", ALL_STREAM, "alltext.out"},
        {"FFNa", "yes", FATAL_STREAM, "fatal.out"},
        {"RFNa", "1", RENDER_STREAM, "render.out"},
        {"SFNa", "s.txt", STATISTIC_STREAM, "s.txt"},
        {"WFNa", "warnings", WARNING_STREAM, "warnings"},
    };
    for (const auto& [key, value, stream, name] : cases) {
        // A name is put there beforehand, so that "off" and the empty value have something to
        // clear. Starting from an empty name, these rows would pass even if nothing were done.
        Stream_Info[stream].Stream_Name = "earlier.log";
        QVXMSUtil_SetString(&object, Key(key), value);
        Receive();
        EXPECT_EQ(Stream_Info[stream].Stream_Name, name) << key << "=" << value;
    }

    // An object that does not name the file leaves it.
    Receive();
    EXPECT_EQ(Stream_Info[WARNING_STREAM].Stream_Name, "warnings");

    // The setting for all consoles has to be applied before those for single streams, whatever
    // their order in the object. Otherwise the warning console switched on here would be switched
    // off again.
    Bool("ACon", false);
    Bool("WCon", true);
    Receive();
    for (int stream = 0; stream < MAX_STREAMS; stream++)
        EXPECT_EQ(Stream_Info[stream].Stream_Console, stream == WARNING_STREAM ? QVX_Std_Console : nullptr) << stream;
    Bool("ACon", true);
    Receive();
    // Switching all consoles on gives the combined stream a dummy console, while the single
    // streams get the real one.
    EXPECT_EQ(Stream_Info[ALL_STREAM].Stream_Console, QVX_Std_DummyConsole);
    EXPECT_EQ(Stream_Info[BANNER_STREAM].Stream_Console, QVX_Std_Console);
}

TEST_F(Receiver, HistogramNamesFollowTheType)
{
    // Letters are accepted in either case. 'd' is not a histogram type and falls back to the same
    // type, handle and extension as 't'. 'S' shares the targa extension but keeps a type and
    // handle of its own.
    const struct
    {
        int letter;
        int type;
        int handle;
        const char* name;
    } cases[] = {
        {'c', HIST_TYPE_CSV, 0, "histgram.csv"},   {'S', HIST_TYPE_SYS, 4, "histgram.tga"},
        {'p', HIST_TYPE_PPM, 128, "histgram.ppm"}, {'t', HIST_TYPE_TARGA, 16, "histgram.tga"},
        {'N', HIST_TYPE_PNG, 256, "histgram.png"}, {'d', HIST_TYPE_TARGA, 16, "histgram.tga"},
    };
    for (const auto& [letter, type, handle, name] : cases) {
        Set_Default_Options();
        Bool("CHis", true);
        Int("HFTy", letter);
        Receive();
        EXPECT_EQ(opts.Histogram_Type, type) << char(letter);
        EXPECT_EQ(opts.Histogram_File_Handle_Type, handle) << char(letter);
        EXPECT_EQ(opts.Histogram_Name, name) << char(letter);
    }

    Set_Default_Options();
    Bool("CHis", true);
    Text("HFNa", "");
    Receive();
    EXPECT_EQ(opts.Histogram_Name, "histgram");  // no type given: no extension
    Text("HFNa", "cpu.csv");
    Int("HFTy", 'n');
    Receive();
    // A name that was given is kept as it is: asking for PNG afterwards does not change its .csv
    // ending. The extension is added only to the default name.
    EXPECT_EQ(opts.Histogram_Name, "cpu.csv");
}

TEST_F(Receiver, CreateIniComesFromTheLastObjectAlone)
{
    Text("CIni", "start.ini");
    Receive();
    EXPECT_EQ(opts.Create_Ini, "start.ini");
    // The second object is empty, and that alone clears the name. Most options keep their value
    // when a later object does not mention them, as the warning stream's file does.
    Receive();
    EXPECT_EQ(opts.Create_Ini, "");
}

TEST_F(Receiver, CommandsAndReturnActionsApplyEachOnItsOwn)
{
    // A null text or an action of 0 leaves the attribute out altogether. This makes it possible to
    // send a command alone or an action alone and to see that the other half keeps its earlier
    // value.
    auto command = [&](const char(&key)[5], const char* text, int action) {
        QVXMSData settings;
        QVXMSObject_New(&settings, QVXMS_TYPE_ANY);
        if (text != nullptr)
            QVXMSUtil_SetString(&settings, Four_CC("ComS"), text);
        if (action != 0)
            QVXMSUtil_SetInt(&settings, Four_CC("RAct"), action);
        QVXMSObject_Set(&object, &settings, Four_CC(key));
    };
    const std::string long_command = "echo " + std::string(400, 'x');
    command("PrSC", "echo pre-scene", 'q');
    command("PoFC", long_command.c_str(), 0);
    command("PoSc", "echo post-scene", 'X');  // not a return letter: the action stays
    Receive();
    EXPECT_EQ(opts.Shellouts[SHELLOUT_PRE_SCENE].Command, "echo pre-scene");
    EXPECT_EQ(opts.Shellouts[SHELLOUT_PRE_SCENE].Return_Action, SHELL_RETURN_QUIT);
    EXPECT_EQ(opts.Shellouts[SHELLOUT_POST_FRAME].Command, long_command);
    EXPECT_EQ(opts.Shellouts[SHELLOUT_POST_SCENE].Return_Action, SHELL_RETURN_IGNORE);

    // The return action alone, as a later INI file or the command line may give it.
    command("PrSC", nullptr, 'f');
    command("PrFC", nullptr, 'U');
    command("UAbC", "echo abort", 'a');
    command("FErC", "echo fatal", 's');
    Receive();
    // The second object gave an action for this shellout but no command, so the command from the
    // first must still be there.
    EXPECT_EQ(opts.Shellouts[SHELLOUT_PRE_SCENE].Command, "echo pre-scene");
    EXPECT_EQ(opts.Shellouts[SHELLOUT_PRE_SCENE].Return_Action, SHELL_RETURN_FATAL);
    EXPECT_EQ(opts.Shellouts[SHELLOUT_PRE_FRAME].Return_Action, SHELL_RETURN_USER_ABORT);
    EXPECT_EQ(opts.Shellouts[SHELLOUT_USER_ABORT].Return_Action, SHELL_RETURN_ALL);
    EXPECT_EQ(opts.Shellouts[SHELLOUT_FATAL_ERROR].Command, "echo fatal");
    EXPECT_EQ(opts.Shellouts[SHELLOUT_FATAL_ERROR].Return_Action, SHELL_RETURN_SKIP);

    // Receive has already replaced the object, so the new one holds no 'PrSC' and the call has
    // nothing to read.
    shelldata target;
    EXPECT_EQ(SetCommandOption(&object, Four_CC("PrSC"), &target), QVXMS_ERR_PARAM);  // absent
}

TEST_F(Receiver, DisplayLettersFlagsAndStereo)
{
    Int("VMod", 'g');
    Int("Palt", 'c');
    Int("OFTy", 'N');
    Bool("Disp", true);
    Bool("VBuf", false);
    Bool("FldR", true);
    Bool("STra", true);
    Real("SCTo", 0.5f);
    const unsigned char preferences[4] = {1, 2, 3, 4};
    QVXMSData raw = {QVXMS_TYPE_VOID, 0, nullptr};
    QVXMSAttr_Set(&raw, QVXMS_TYPE_ANY, preferences, 4);
    QVXMSObject_Set(&object, &raw, Four_CC("PRef"));
    Receive();
    // The letters are brought to one case, whichever way they were given: upper case for the video
    // mode and the palette, lower case for the output file type.
    EXPECT_EQ(opts.Video_Mode, 'G');
    EXPECT_EQ(opts.Palette, 'C');
    EXPECT_EQ(opts.Output_File_Type, 'n');
    // The whole set of flags is compared, so a setting that disturbed an unrelated bit would show
    // here as well.
    EXPECT_EQ(opts.Options, (DEFAULT_OPTIONS | DISPLAY_FLAG) & ~VISTA_BUFFER_FLAG);
    EXPECT_EQ(opts.Field_Render, 1);
    EXPECT_EQ(opts.Stereo_Trace, 1);  // only a stereo camera switches it on; the option may not
    EXPECT_EQ(opts.Stereo_Cache_Tolerance, 0.5);
    EXPECT_EQ(std::memcmp(&opts.Preferences, preferences, 4), 0);

    Bool("STra", false);
    Real("SCTo", -1.0f);
    Receive();
    EXPECT_EQ(opts.Stereo_Trace, 0);
    EXPECT_EQ(opts.Stereo_Cache, 0);
    // A negative tolerance switches the cache off without being stored, so the earlier 0.5 stays.
    EXPECT_EQ(opts.Stereo_Cache_Tolerance, 0.5);
}

TEST_F(Receiver, ANewDeclareListReplacesTheOldOne)
{
    auto declare = [&](std::initializer_list<const char*> names) {
        QVXMSData list;
        QVXMSAttrList_New(&list);
        for (const char* name : names) {
            QVXMSData constant;
            QVXMSObject_New(&constant, QVXMS_TYPE_ANY);
            QVXMSUtil_SetString(&constant, Four_CC("Iden"), name);
            QVXMSUtil_SetFloat(&constant, Four_CC("Valu"), 2.5f);
            QVXMSAttrList_Append(&list, &constant);
        }
        QVXMSObject_Set(&object, &list, Four_CC("Decl"));
    };
    declare({"Size", "Depth"});
    Receive();
    declare({"Width"});
    Receive();  // the sanitizer build reports the first list if it is lost
    int32_t count = 0;
    ASSERT_EQ(QVXMSAttrList_Count(&opts.Declared_Constants, &count), QVXMS_OK);
    // The second list replaces the first as a whole. Merging them would give three constants.
    EXPECT_EQ(count, 1);
    QVXMSData constant;
    ASSERT_EQ(QVXMSAttrList_GetNth(&opts.Declared_Constants, 1, &constant), QVXMS_OK);
    std::string name;
    EXPECT_EQ(QVXMSUtil_GetText(&constant, Four_CC("Iden"), name), QVXMS_OK);
    EXPECT_EQ(name, "Width");
    QVXMSObject_Delete(&constant);
}

TEST_F(Receiver, AReplyReceivesTheEffectiveOptions)
{
    Int("Widt", 320);
    QVXMSData reply;
    QVXMSObject_New(&reply, Four_CC("ROpt"));
    // Called directly because Receive passes no reply. The object is left for TearDown to delete,
    // and the reply is the test's own.
    EXPECT_EQ(Receive_RenderOptions(&object, &reply, QVXMS_SEND_DIRECT_REPLY), 0);
    int32_t width = 0;
    EXPECT_EQ(QVXMSUtil_GetInt(&reply, Four_CC("Widt"), &width), QVXMS_OK);
    EXPECT_EQ(width, 320);
    QVXMSObject_Delete(&reply);
}

TEST_F(Receiver, RenderRequestsFollowTheAcceptanceState)
{
    QVXMSData message;
    QVXMSObject_New(&message, Four_CC("Ctrl"));
    // A request to render is accepted in state 1 alone and leads to state 2. A stop in state 1
    // leads to state 3, while in state 2 it keeps the state and raises Stop_Flag instead. In
    // states 0 and 3 a stop is refused.
    const struct
    {
        int (*handler)(QVXMSData*, QVXMSData*, int);
        int flag;
        int result;
        int flag_after;
        int stop_after;
    } cases[] = {
        {Receive_RenderAll, 1, 0, 2, 0},   {Receive_RenderAll, 0, -1, 0, 0}, {Receive_RenderAll, 2, -1, 2, 0},
        {Receive_RenderStop, 1, 0, 3, 0},  {Receive_RenderStop, 2, 0, 2, 1}, {Receive_RenderStop, 0, -1, 0, 0},
        {Receive_RenderStop, 3, -1, 3, 0},
    };
    for (const auto& [handler, flag, result, flag_after, stop_after] : cases) {
        Cooperate_Render_Flag = flag;
        Stop_Flag = 0;
        EXPECT_EQ(handler(&message, nullptr, QVXMS_SEND_DIRECT), result) << flag;
        EXPECT_EQ(Cooperate_Render_Flag, flag_after) << flag;
        EXPECT_EQ(int(Stop_Flag), stop_after) << flag;
    }
    // TearDown does not restore this flag, so the 1 left by a stop request would reach the tests
    // that follow.
    Stop_Flag = 0;

    // An area needs all four edges, as whole numbers.
    Cooperate_Render_Flag = 1;
    opts.Start_Column_Fraction = 0.5;
    QVXMSUtil_SetInt(&message, Four_CC("Left"), 10);
    QVXMSUtil_SetInt(&message, Four_CC("Righ"), 20);
    QVXMSUtil_SetInt(&message, Four_CC("Top "), 30);
    // The bottom edge is still missing. Start_Column must stay 0 although Left was given as 10, so
    // the edges have to be read completely before the first of them is stored.
    EXPECT_EQ(Receive_RenderArea(&message, nullptr, QVXMS_SEND_DIRECT), QVXMS_ERR_PARAM);
    EXPECT_EQ(Cooperate_Render_Flag, 1);
    EXPECT_EQ(opts.Start_Column, 0);
    QVXMSUtil_SetInt(&message, Four_CC("Bott"), 40);
    EXPECT_EQ(Receive_RenderArea(&message, nullptr, QVXMS_SEND_DIRECT), 0);
    EXPECT_EQ(Cooperate_Render_Flag, 2);
    EXPECT_EQ(opts.Start_Column, 10);
    EXPECT_EQ(opts.End_Column, 20);
    EXPECT_EQ(opts.Start_Row, 30);
    EXPECT_EQ(opts.End_Row, 40);
    // The 0.5 set beforehand must be gone, or the area would have both a whole column and a
    // fraction for its left edge.
    EXPECT_EQ(opts.Start_Column_Fraction, 0.0);
    EXPECT_EQ(Receive_RenderArea(&message, nullptr, QVXMS_SEND_DIRECT), -1);  // already requested
    QVXMSObject_Delete(&message);
}

TEST_F(Receiver, TheIniFileHandlersNeedTheirFileName)
{
    QVXMSData message;
    QVXMSObject_New(&message, Four_CC("IniO"));
    QVXMSData reply;
    QVXMSObject_New(&reply, Four_CC("ROpt"));
    // Reading needs a file name in the message and a reply to put the options in; the two calls
    // here leave out one of them at a time. Writing needs the options to be written, which this
    // message does not carry.
    EXPECT_EQ(Receive_ReadINIFile(&message, &reply, QVXMS_SEND_DIRECT_REPLY), QVXMS_ERR_PARAM);
    QVXMSUtil_SetString(&message, Four_CC("IFil"), "missing.ini");
    EXPECT_EQ(Receive_ReadINIFile(&message, nullptr, QVXMS_SEND_DIRECT), QVXMS_ERR_PARAM);   // no reply
    EXPECT_EQ(Receive_WriteINIFile(&message, nullptr, QVXMS_SEND_DIRECT), QVXMS_ERR_PARAM);  // no options
    QVXMSObject_Delete(&message);
    QVXMSObject_Delete(&reply);
}

}  // namespace
