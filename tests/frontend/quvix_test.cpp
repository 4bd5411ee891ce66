// The end of a run: an error raised while the program releases everything ends it once, with code 1,
// and runs no configured command again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "frontend/unix.h"
#include "support/harness.h"

namespace {

// Named once, in the test process, so that the child of a death test writes to the same file.
const std::filesystem::path& Log_Path()
{
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quvix-exit-test-" + std::to_string(getpid()) + ".txt");
    return path;
}

std::string Read_Log()
{
    std::ifstream in(Log_Path());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Failing_Close()
{
    std::ofstream(Log_Path(), std::ios::app) << "close\n";
    Error("The preview could not be closed.");
}

// A run set up far enough to release: the preview is open and its close hook fails.
void Start_With_Failing_Preview()
{
    quvix_init();
    init_vars();
    opts.Options |= DISPLAY_FLAG;
    Display_Started = 1;
    UNIX_display_close = Failing_Close;
    shellout_allowed = 1;
    const std::string log = Log_Path().string();
    opts.Shellouts[SHELLOUT_FATAL_ERROR].Command = "echo fatal >> " + log;
    opts.Shellouts[SHELLOUT_USER_ABORT].Command = "echo abort >> " + log;
}

}  // namespace

TEST(ProgramEnd, ErrorWhileExitingEndsOnceWithCode1)
{
    std::filesystem::remove(Log_Path());
    // A user abort whose release fails: the abort command runs, the fatal-error command does not.
    EXPECT_EXIT(
        {
            Start_With_Failing_Preview();
            Stop_Flag = 1;
            quvix_exit(2);
        },
        testing::ExitedWithCode(1), "The preview could not be closed.");
    EXPECT_EQ(Read_Log(), "abort\nclose\n");

    // A fatal error whose release fails again: the fatal-error command ran once, for the first error.
    std::filesystem::remove(Log_Path());
    EXPECT_EXIT(
        {
            Start_With_Failing_Preview();
            Error("First error.");
        },
        testing::ExitedWithCode(1), "First error.(.|\n)*The preview could not be closed.");
    EXPECT_EQ(Read_Log(), "fatal\nclose\n");

    // The normal end: the failing release is the run's first error, so the fatal-error command runs once, and
    // the release is not tried again.
    std::filesystem::remove(Log_Path());
    EXPECT_EXIT(
        {
            Start_With_Failing_Preview();
            quvix_terminate();
            std::exit(0);
        },
        testing::ExitedWithCode(1), "The preview could not be closed.");
    EXPECT_EQ(Read_Log(), "close\nfatal\n");
    std::filesystem::remove(Log_Path());
}

TEST(ProgramEnd, CloseAllRunsOnce)
{
    EXPECT_EXIT(
        {
            quvix_init();
            init_vars();
            close_all();
            opts.Options |= DISPLAY_FLAG;
            Display_Started = 1;
            UNIX_display_close = [] { std::_Exit(3); };
            close_all();  // does nothing: everything was released
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// Text that a stream file could not take is lost output: the run must not end with code 0.
TEST(Exit, LostStreamFileTextIsNotSuccess)
{
    Sandbox box;
    box.write("home/.quvix.conf", "[File I/O Security]\nnone\n");
    const std::vector<std::string> skip_all = {"+Iscene.qvx", "Pre_Scene_Command=false", "Pre_Scene_Return=S"};

    auto kept = skip_all;
    kept.push_back("Warning_File=warnings.txt");
    EXPECT_EQ(box.run(kept).exit_code, 0);
    EXPECT_TRUE(Contains(box.read("warnings.txt"), "Shellout not allowed under your configuration."));

    auto lost = skip_all;
    lost.push_back("Warning_File=/dev/full");
    EXPECT_EQ(box.run(lost).exit_code, 1);
}
