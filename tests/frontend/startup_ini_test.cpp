// Start-up: the INI file named by QVXINI, the start-up INI search, and the choice of display.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "frontend/unix.h"
#include "frontend/unix/x11/xwin.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

// The effective options are written back out with +GI, which shows which start-up file was applied.
Run_Result Run_And_Write_Options(const Sandbox& box)
{
    return box.run({"+GIout.ini"});
}

struct Outside_Dir
{
    explicit Outside_Dir(const Sandbox& box) : path(box.dir().string() + "-outside") { fs::create_directories(path); }
    ~Outside_Dir()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    void write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
    fs::path path;
};

}  // namespace

TEST(StartupIni, QvxiniFileComesFirst)
{
    Sandbox box;
    const Outside_Dir outside(box);
    outside.write("mine.ini", "Width=33\n");
    box.write("quvix.ini", "Width=44\nHeight=55\n");
    box.write("home/.quvixrc", "Height=66\n");

    // Outside the working directory, yet read: no scene can name it.
    box.set_env("QVXINI=" + (outside.path / "mine.ini").string());
    const Run_Result run = Run_And_Write_Options(box);
    const std::string written = box.read("out.ini");
    EXPECT_TRUE(Contains(written, "Width=33\n")) << run.err;
    EXPECT_FALSE(Contains(written, "Height=55\n"));
    EXPECT_FALSE(Contains(written, "Height=66\n"));
    EXPECT_FALSE(Contains(run.err, "not permitted")) << run.err;
}

TEST(StartupIni, MissingQvxiniFileFallsBackToTheSearch)
{
    Sandbox box;
    box.write("quvix.ini", "Width=44\n");
    box.set_env("QVXINI=nope.ini");
    const Run_Result run = Run_And_Write_Options(box);
    EXPECT_TRUE(Contains(run.err, "Could not find 'nope.ini' as specified in QVXINI environment.\n")) << run.err;
    EXPECT_TRUE(Contains(box.read("out.ini"), "Width=44\n"));
}

TEST(StartupIni, FirstUsablePlaceWins)
{
    const struct
    {
        bool local, user;
        const char* expected;
    } cases[] = {
        {true, true, "Width=44\n"},
        {false, true, "Width=66\n"},
        {false, false, "Width=100\n"},
    };
    for (const auto& [local, user, expected] : cases) {
        Sandbox box;
        if (local)
            box.write("quvix.ini", "Width=44\n");
        if (user)
            box.write("home/.quvixrc", "Width=66\n");
        const Run_Result run = Run_And_Write_Options(box);
        EXPECT_TRUE(Contains(box.read("out.ini"), expected)) << local << user << "\n" << run.err;
    }
}

// ./quvix.ini is only looked for: a link to a place outside is passed over alike whatever lies there (a
// file, nothing, a pipe no one writes), and so is a pipe in the working directory; the next place is used.
TEST(StartupIni, TheLocalFileIsJudgedBeforeItIsLookedAt)
{
    for (const char* kind : {"file outside", "nothing outside", "pipe outside", "pipe inside"}) {
        Sandbox box;
        const Outside_Dir outside(box);
        box.write("home/.quvixrc", "Width=66\n");
        const std::string what = kind;
        if (what == "file outside")
            outside.write("target.ini", "Width=44\n");
        if (what == "pipe outside") {
            ASSERT_EQ(mkfifo((outside.path / "target.ini").c_str(), 0600), 0);
        }
        if (what == "pipe inside") {
            ASSERT_EQ(mkfifo(box.path("quvix.ini").c_str(), 0600), 0);
        } else {
            fs::create_symlink(outside.path / "target.ini", box.path("quvix.ini"));
        }
        const Run_Result run = box.run({"+GIout.ini"}, "", 10);
        EXPECT_FALSE(run.timed_out) << kind;
        EXPECT_FALSE(Contains(run.err, "not permitted") || Contains(run.err, "not a regular file")) << kind;
        EXPECT_TRUE(Contains(box.read("out.ini"), "Width=66\n")) << kind << "\n" << run.err;
    }
}

// A start-up file with a bad line is skipped like a missing one, but the settings above that line stay.
TEST(StartupIni, AFileWithABadLineKeepsTheSettingsBeforeIt)
{
    const struct
    {
        const char* qvxini;  // null: unset
        const char* local;   // ./quvix.ini; null: none
        const char* user;    // ~/.quvixrc; null: none
        std::vector<std::string> kept, absent;
    } cases[] = {
        {nullptr,
         "Width=44\nNo_Such_Option=1\nHeight=55\n",
         "Height=66\n",
         {"Width=44\n", "Height=66\n"},
         {"Height=55\n"}},
        {nullptr, nullptr, "Width=66\nNo_Such_Option=1\nHeight=77\n", {"Width=66\n"}, {"Height=77\n"}},
        {"mine.ini", "Height=55\n", nullptr, {"Width=33\n", "Height=55\n"}, {"Height=22\n"}},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.write("mine.ini", "Width=33\nNo_Such_Option=1\nHeight=22\n");
        if (c.qvxini != nullptr)
            box.set_env(std::string("QVXINI=") + c.qvxini);
        if (c.local != nullptr)
            box.write("quvix.ini", c.local);
        if (c.user != nullptr)
            box.write("home/.quvixrc", c.user);
        const Run_Result run = Run_And_Write_Options(box);
        const std::string written = box.read("out.ini");
        for (const std::string& line : c.kept)
            EXPECT_TRUE(Contains(written, line)) << line << written << run.err;
        for (const std::string& line : c.absent)
            EXPECT_FALSE(Contains(written, line)) << line << written;
    }
}

// ~/.quvixrc is read whatever the restrictions say; the files it includes are checked.
TEST(StartupIni, UserStartupFileSkipsTheReadCheckButItsIncludesDoNot)
{
    Sandbox box;
    box.write("home/.quvix.conf", "[Current Directory Read/Write]\r\nforbidden\r\n");
    box.write("home/.quvixrc", "Include_Ini=inc.ini\n");
    box.write("inc.ini", "Width=20\n");
    const Run_Result run = box.run({"+W10"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(Contains(run.err, "Reading from " + box.path("inc.ini").string() + " is not permitted.")) << run.err;
    EXPECT_FALSE(Contains(run.err, ".quvixrc")) << run.err;
}

TEST(StartupIni, ProbedFilesDoNotKeepTheirWarningLevel)
{
    // An empty INI file on the command line warns at the default level 10, and not at level 5.
    const std::string warning = "Never found section";
    {
        Sandbox box;
        box.write("quvix.ini", "Warning_Level=5\n");
        box.write("empty.ini", "");
        const Run_Result run = box.run({"empty.ini"});
        EXPECT_TRUE(Contains(run.err, warning)) << run.err;
    }
    {
        Sandbox box;
        box.write("mine.ini", "Warning_Level=5\n");
        box.write("empty.ini", "");
        box.set_env("QVXINI=mine.ini");
        const Run_Result run = box.run({"empty.ini"});
        EXPECT_FALSE(Contains(run.err, warning)) << run.err;
    }
}

TEST(DisplayChoice, XwinMode)
{
    const struct
    {
        const char* display;  // null: unset
        std::vector<std::string> arguments;
        int expected;
    } cases[] = {
        {nullptr, {"quvix", "+D"}, 0},
        {nullptr, {"quvix", "-display", ":0"}, 1},
        {nullptr, {"-display", "+D"}, 0},  // the program name is not looked at
        {nullptr, {"quvix", "-displayx"}, 0},
        {"", {"quvix"}, 1},
        {":0", {"quvix"}, 1},
    };
    const char* saved = std::getenv("DISPLAY");
    const std::string saved_value = saved != nullptr ? saved : "";
    for (const auto& [display, arguments, expected] : cases) {
        if (display != nullptr)
            setenv("DISPLAY", display, 1);
        else
            unsetenv("DISPLAY");
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        EXPECT_EQ(XwinMode(int(arguments.size()), argv.data()), expected) << (display ? display : "(unset)");
    }
    if (saved != nullptr)
        setenv("DISPLAY", saved_value.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

TEST(DisplayChoice, DisplayVariableAloneNeedsTheWindowOnlyForAPreview)
{
    setenv("DISPLAY", ":998", 1);
    char program[] = "quvix";
    char display_switch[] = "+D";
    char* arguments[] = {program, display_switch, nullptr};
    int argc = 2;
    char** argv = arguments;
    UNIX_init_quvix(&argc, &argv);

    EXPECT_EQ(argc, 2);
    EXPECT_STREQ(argv[1], "+D");
    EXPECT_EQ(UNIX_display_plot, XWIN_display_plot);
    EXPECT_EQ(UNIX_Test_Abort, XWIN_Test_Abort);
    EXPECT_EQ(UNIX_finish_quvix, XWIN_finish_quvix);
    // The display is only opened for a preview; no server answers at :998 (the X11 tests start theirs at :60 to :359).
    EXPECT_EXIT(UNIX_display_init(10, 10), ::testing::ExitedWithCode(1),
                "The display ':998' is not a valid display,\nor you do not have permission to open a window there.");
    unsetenv("DISPLAY");
}

TEST(DisplayChoice, ThroughTheProgram)
{
    const std::string refused = "The display ':997' is not a valid display,";
    const std::string scene = "#version 3.5;\nsphere { 0, 1 pigment { rgb 1 } }\n";
    {
        Sandbox box;
        box.write("scene.qvx", scene);
        const Run_Result run = box.run({"+Iscene.qvx", "-display", ":997", "+W10", "+H8", "-F"});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_TRUE(Contains(run.err, refused)) << run.err;
    }
    {
        Sandbox box;
        box.write("scene.qvx", scene);
        box.set_env("DISPLAY=:997");
        const Run_Result run = box.run({"+Iscene.qvx", "-title", "x", "+D", "+W10", "+H8", "-F"});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_TRUE(Contains(run.err, refused)) << run.err;
    }
    {
        // The variable alone leaves a run without a preview untouched.
        Sandbox box;
        box.set_env("DISPLAY=:997");
        const Run_Result run = box.run({"+W10", "+GIout.ini"});
        EXPECT_FALSE(Contains(run.err, "Error opening X display")) << run.err;
        EXPECT_TRUE(Contains(box.read("out.ini"), "Width=10\n"));
    }
}
