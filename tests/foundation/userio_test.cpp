// The text streams and the reporting calls, called directly: scenes cannot be read yet, so the parse
// stages and most messages cannot be reached from the command line.
#include "foundation/userio.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include "foundation/file_qvx.h"
#include "foundation/stream_capture.h"
#include "frontend/options.h"
#include "frontend/quvix.h"

namespace {

namespace fs = std::filesystem;

// Sends messages through the stream table and compares what reaches the consoles and the stream
// files. A capture swaps the console functions for collecting ones and restores table, warning
// settings and stage when it ends, so tests may change these freely while it lives. File tests
// work in a temporary directory and read a file after Destroy_Text_Streams has closed it. Fatal
// errors end the process and are therefore run as death tests.
std::string Read_File(const fs::path& path)
{
    // Binary mode keeps line ends as they were written, so the comparison is byte for byte.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A fresh working directory for the stream files, left again at the end.
class Stream_Files : public ::testing::Test
{
protected:
    void SetUp() override
    {
        old_directory = fs::current_path();
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        directory = fs::temp_directory_path() / ("quvix-userio-" + std::to_string(getpid()));
        fs::create_directories(directory);
        fs::current_path(directory);
    }
    void TearDown() override
    {
        // The order matters: the streams are closed before their files are deleted, the table goes
        // back to its defaults for later tests, and the working directory is left before it is
        // removed.
        Destroy_Text_Streams();
        Init_Text_Streams();
        fs::current_path(old_directory);
        fs::remove_all(directory);
    }

    fs::path old_directory;
    fs::path directory;
};

qvx_ostream_class* Open_Output(const char* name)
{
    // The stream is handed over through Stream_Info; Destroy_Text_Streams later closes it and
    // clears the entry.
    auto* stream = new qvx_ostream_class(FILE_TYPE_TEXT);
    EXPECT_TRUE(stream->open(name, QVX_OPEN_TEXT)) << name;
    return stream;
}

}  // namespace

TEST(Warning, IsFilteredByLevelAndLanguageVersion)
{
    const struct
    {
        int level;
        int language_version;
        unsigned version;
        bool shown;
    } cases[] = {
        {10, 350, 0, true},                            // the default level shows every unversioned warning
        {5, 350, 0, false},                            // levels 5 to 9 hide unversioned warnings
        {9, 350, 300, true},                           // ... but show versioned ones for later scenes
        {5, 350, 300, true},   {4, 350, 300, false},   // level 4 and below hide everything
        {0, 350, 0, false},    {10, 300, 310, false},  // a warning about a later version than the scene's
        {10, 300, 300, false},                         // the same version
        {10, 301, 300, true},
    };
    // Two filters apply. A versioned warning needs a scene version above its own, so 300 passes
    // for 350 but not for 300. The level then decides: unversioned warnings are shown at 10 and
    // hidden at 9, versioned ones are shown at 5 and hidden at 4.
    for (const auto& c : cases) {
        Stream_Capture capture;
        opts.Warning_Level = c.level;
        opts.Language_Version = c.language_version;
        // A stage outside parsing, so that no scene position is put in front of the message.
        Stage = STAGE_RENDERING;
        Warning(c.version, "lens %d", 3);
        EXPECT_EQ(Stream_Capture::Of(WARNING_STREAM), c.shown ? "Warning: lens 3\n\f" : "")
            << "level " << c.level << ", language " << c.language_version << ", version " << c.version;
    }
}

TEST(Warning, WarningAtNamesThePlaceWhateverTheStage)
{
    Stream_Capture capture;
    opts.Warning_Level = 10;
    opts.Language_Version = 350;
    Stage = STAGE_INIT;
    WarningAt(0, "scene.ini", 12, "Bad line.");
    // File and line come from the arguments, so the place is named even in the initial stage,
    // where no scene is being read.
    EXPECT_EQ(Stream_Capture::Of(WARNING_STREAM), "File: scene.ini  Line: 12\nWarning: Bad line.\n\f");
}

TEST(PossibleError, NamesTheStageUnlessWarningsAreOff)
{
    const struct
    {
        int level;
        int stage;
        const char* expected;
    } cases[] = {
        {0, STAGE_RENDERING, ""},
        {1, STAGE_RENDERING, "Possible Rendering Error: no light\n\f"},
        {10, STAGE_INI_FILE, "Possible INI File Error: no light\n\f"},
        {10, STAGE_PARSE, "Error: no light\n\f"},  // the scene position comes first while parsing
    };
    // Level 1 is already enough here, while a plain warning is hidden at that level. Outside
    // parsing the stage gives the message its name.
    for (const auto& c : cases) {
        Stream_Capture capture;
        opts.Warning_Level = c.level;
        Stage = c.stage;
        PossibleError("no %s", "light");
        EXPECT_EQ(Stream_Capture::Of(WARNING_STREAM), c.expected) << c.level << " " << c.stage;
    }
}

TEST(TextStreams, MessagesOfAnyLengthAreNeverFormatsOrCut)
{
    Stream_Capture capture;
    opts.Warning_Level = 10;
    opts.Language_Version = 350;
    // The file name holds conversion marks and is longer than a typical fixed buffer. The finished
    // message must not be used as a format again: %n would then write through an argument that was
    // never passed.
    const std::string name = std::string(3000, 'n') + "%s%n%d.qvx";
    Warning(0, "Cannot open %s.", name.c_str());
    EXPECT_EQ(Stream_Capture::Of(WARNING_STREAM), "Warning: Cannot open " + name + ".\n\f");

    Debug_Info("%s", name.c_str());
    EXPECT_EQ(Stream_Capture::Of(DEBUG_STREAM), name);  // debug text gets no line end

    EXPECT_EQ(Format_Text("%s|%d", std::string(5000, 'x').c_str(), 7), std::string(5000, 'x') + "|7");
}

TEST_F(Stream_Files, LinesGoToConsoleFileAndTheAllFile)
{
    Stream_Capture capture;
    Stream_Info[RENDER_STREAM].Stream_File = Open_Output("render.out");
    Stream_Info[ALL_STREAM].Stream_File = Open_Output("alltext.out");

    // stream_puts ends the line and stream_printf does not, which is why the files hold one line
    // end after the first text and none after the second.
    stream_puts(RENDER_STREAM, "one");
    stream_printf(RENDER_STREAM, "two %d", 2);
    stream_puts(ALL_STREAM, "all only");
    // Closing comes before reading, since buffered text may not have reached the files yet. The
    // result is true because no text was lost.
    EXPECT_TRUE(Destroy_Text_Streams());

    // The form feed after a line goes to the console alone; the file gets just the newline.
    EXPECT_EQ(Stream_Capture::Of(RENDER_STREAM), "one\n\ftwo 2");
    EXPECT_EQ(Read_File("render.out"), "one\ntwo 2");
    EXPECT_EQ(Read_File("alltext.out"), "one\ntwo 2all only\n");  // the all stream's own text once
    EXPECT_EQ(Stream_Info[RENDER_STREAM].Stream_File, nullptr);
}

TEST_F(Stream_Files, AContinuedRenderAppendsToTheStreamFiles)
{
    const uint32_t saved_options = opts.Options;
    // Each round plants a file with old text first. Without the continue flag opening discards it;
    // with the flag the new line goes behind it.
    for (const bool continued : {false, true}) {
        {
            std::ofstream old("stats.out");
            old << "earlier\n";
        }
        Init_Text_Streams();
        // The dummy console keeps the line out of the test's own output; the file is what counts
        // here.
        Stream_Info[STATISTIC_STREAM].Stream_Console = QVX_Std_DummyConsole;
        Stream_Info[STATISTIC_STREAM].Stream_Name = "stats.out";
        opts.Options = continued ? CONTINUE_TRACE_FLAG : 0;
        Open_Text_Streams();
        stream_puts(STATISTIC_STREAM, "now");
        EXPECT_TRUE(Destroy_Text_Streams());
        EXPECT_EQ(Read_File("stats.out"), continued ? "earlier\nnow\n" : "now\n");
    }
    opts.Options = saved_options;
}

TEST_F(Stream_Files, AStreamFileThatCannotBeOpenedCostsAWarning)
{
    Stream_Capture capture;
    opts.Warning_Level = 10;
    opts.Language_Version = 350;
    const uint32_t saved_options = opts.Options;
    opts.Options = 0;
    fs::create_directory("debug.dir");  // a directory cannot be opened for writing
    Stream_Info[DEBUG_STREAM].Stream_Name = "debug.dir";
    Open_Text_Streams();
    opts.Options = saved_options;

    // A failed open leaves the entry without a file and the console untouched, so the program
    // carries on and debug text still appears.
    EXPECT_EQ(Stream_Info[DEBUG_STREAM].Stream_File, nullptr);
    EXPECT_EQ(Stream_Capture::Of(WARNING_STREAM), "Warning: Could not write stream to file debug.dir.\n\f");
    Debug_Info("still shown");
    EXPECT_EQ(Stream_Capture::Of(DEBUG_STREAM), "still shown");
}

TEST_F(Stream_Files, TextLostOnAFullDiskIsReported)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    Stream_Capture capture;
    // The device accepts the open but fails writes with a full disk error. Debug_Info returns
    // nothing, so the loss shows in the result of Destroy_Text_Streams.
    Stream_Info[DEBUG_STREAM].Stream_File = Open_Output("/dev/full");
    Debug_Info("lost");
    EXPECT_FALSE(Destroy_Text_Streams());
    EXPECT_TRUE(Destroy_Text_Streams());  // nothing left to lose
}

TEST(TextStreams, InitPutsStreamsBackOnTheConsole)
{
    // Both entries are set to the opposite of what is expected, so the checks fail if
    // Init_Text_Streams leaves them alone.
    Stream_Info[WARNING_STREAM].Stream_Console = QVX_Std_DummyConsole;
    Stream_Info[ALL_STREAM].Stream_Console = QVX_Std_Console;
    Init_Text_Streams();
    for (int i = 0; i < ALL_STREAM; i++)
        EXPECT_EQ(Stream_Info[i].Stream_Console, QVX_Std_Console) << i;
    // The all stream has no console: text of the other streams is already shown by their own.
    EXPECT_EQ(Stream_Info[ALL_STREAM].Stream_Console, nullptr);

    const char* const defaults[] = {nullptr,      nullptr,     "debug.out",   "fatal.out",
                                    "render.out", "stats.out", "warning.out", "alltext.out"};
    for (int i = 0; i < MAX_STREAMS; i++)
        EXPECT_STREQ(DefaultFile[i], defaults[i]) << i;
}

TEST(TextStreams, CleanupStringBlanksNewlines)
{
    // The text is changed in place and keeps its length; two newlines in a row become two blanks.
    char text[] = "a\nb\n\nc";
    cleanup_string(text);
    EXPECT_STREQ(text, "a b  c");
}

TEST(FatalErrorDeathTest, NamesTheStageAndEndsWithCodeOne)
{
    const struct
    {
        int stage;
        const char* expected;
    } cases[] = {
        {STAGE_RENDERING, "Rendering Error: Out of rays\\."},
        {STAGE_COMMAND_LINE, "Command Line Error: Out of rays\\."},
        {STAGE_PARSER_INIT, "Scene File Parser Initialization Error: Out of rays\\."},
    };
    // The statement runs in a child process, which takes over the stage set here. The test itself
    // goes on and has to put the stage back afterwards.
    for (const auto& c : cases) {
        Stage = c.stage;
        EXPECT_EXIT(Error("Out of %s.", "rays"), ::testing::ExitedWithCode(1), c.expected);
    }
    Stage = STAGE_FATAL_INIT;
}

TEST(FatalErrorDeathTest, InAnIncludeFileHintsAtTheLibraryPath)
{
    // The hint about the library path is a warning, so it appears only if the level lets
    // unversioned warnings through.
    opts.Warning_Level = 10;
    opts.Language_Version = 350;
    Stage = STAGE_INCLUDE;
    EXPECT_EXIT(Error("Cannot open include file colors.inc."), ::testing::ExitedWithCode(1),
                "Parse Error: Cannot open include file colors\\.inc\\.\n\f"
                "Warning: Check that the file is in a directory specifed with a \\+L switch");
    Stage = STAGE_FATAL_INIT;
}

TEST(FatalErrorDeathTest, ErrorAtNamesFileAndLine)
{
    // The stage is rendering, yet the message says Fatal Error: with a given file and line the
    // stage name is not used.
    Stage = STAGE_RENDERING;
    EXPECT_EXIT(ErrorAt("scene.ini", 7, "Bad %s.", "option"), ::testing::ExitedWithCode(1),
                "File: scene\\.ini  Line: 7\nFatal Error: Bad option\\.");
    Stage = STAGE_FATAL_INIT;
}

namespace {

// A console that raises a second fatal error when the first one's include hint arrives, as a failing
// release step would while the first is handled.
void Failing_Warning_Console(const char* text)
{
    // The hint is written before the second error is raised, so the output shows how far the first
    // one got.
    QVX_Std_Console(text);
    if (std::string_view(text).find("Check that the file") != std::string_view::npos)
        Error("Second failure.");
}

}  // namespace

TEST(FatalErrorDeathTest, ASecondFatalErrorWritesItsMessageAndEndsAtOnce)
{
    opts.Warning_Level = 10;
    opts.Language_Version = 350;
    Stage = STAGE_INCLUDE;
    // The console is replaced inside the statement, so the change stays in the child process. If
    // the second error were handled like the first, it would print the hint again, reach this
    // console and raise yet another error without end.
    EXPECT_EXIT(
        {
            Stream_Info[WARNING_STREAM].Stream_Console = Failing_Warning_Console;
            Error("First failure.");
        },
        ::testing::ExitedWithCode(1), "Parse Error: First failure\\.(.|\n)*Parse Error: Second failure\\.");
    Stage = STAGE_FATAL_INIT;
}
