// The user-abort signals and the pixel timer.
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "frontend/quvix.h"
#include "frontend/unix.h"
#include "support/harness.h"

namespace {

bool Handler_Is(int signal_number, void (*handler)(int))
{
    struct sigaction action;
    sigaction(signal_number, nullptr, &action);
    return action.sa_handler == handler;
}

}  // namespace

TEST(Signals, CaughtOnlyBetweenStartAndEnd)
{
    Stop_Flag = 0;
    UNIX_Abort_Start();
    for (const int number : {SIGTERM, SIGINT, SIGPIPE}) {
        EXPECT_TRUE(Handler_Is(number, UNIX_Abort_Handler)) << number;
        struct sigaction action;
        sigaction(number, nullptr, &action);
        EXPECT_EQ(action.sa_flags & SA_RESTART, 0) << number;  // a blocked write returns at once
    }

    std::raise(SIGINT);
    EXPECT_EQ(Stop_Flag, 1);
    testing::internal::CaptureStderr();
    UNIX_Report_Signal();
    UNIX_Report_Signal();  // once per signal
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nGot 1 SIGINT.");

    std::raise(SIGTERM);
    std::raise(SIGPIPE);
    EXPECT_EQ(Stop_Flag, 3);
    EXPECT_TRUE(Handler_Is(SIGTERM, UNIX_Abort_Handler));
    testing::internal::CaptureStderr();
    UNIX_Report_Signal();
    UNIX_Abort_Handler(10);
    UNIX_Report_Signal();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nGot 3 SIGPIPE.\nGot 4 unknown signal (10).");

    UNIX_Abort_Handler(0);
    for (const int number : {SIGTERM, SIGINT, SIGPIPE})
        EXPECT_TRUE(Handler_Is(number, SIG_DFL)) << number;
    Stop_Flag = 0;
}

TEST(Signals, DefaultActionOutsideTracing)
{
    EXPECT_EXIT(
        {
            UNIX_Abort_Start();
            UNIX_Abort_Handler(0);
            std::raise(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

TEST(Timer, CountsTensOfMicroseconds)
{
    const struct
    {
        timeval start, stop;
        unsigned expected;
    } cases[] = {
        {{10, 0}, {11, 500000}, 150000},
        {{10, 0}, {10, 12}, 1},
        {{10, 0}, {10, 14}, 1},
        {{10, 0}, {10, 15}, 2},
        {{10, 999999}, {11, 1}, 1},  // 100000 + (-999998 + 5) / 10, truncated toward
                                     // zero
        {{10, 500}, {10, 500}, 0},
    };
    for (const auto& [start, stop, expected] : cases) {
        hstart = start;
        hstop = stop;
        EXPECT_EQ(UNIX_Timer_Count(), expected) << stop.tv_sec << "." << stop.tv_usec;
    }
}

// A stop reaches a run whose output or error stream waits on a reader that has stalled: the blocked write
// is interrupted, or, when the stop came first, the write that then waits is; either way the run ends as
// an interruption does, with exit code 2 and the part already written kept.
namespace {

constexpr int BOUND_SECONDS = 120;  // far beyond any of these runs: only a run that hangs reaches it

const char* const SLOW_SCENE =
    "camera { location <0, 0, -3> look_at 0 }\n"
    "light_source { <5, 5, -5> rgb 1 }\n"
    "isosurface { function { sqrt(x*x + y*y + z*z) - 1 + 0.1*sin(20*x)*sin(20*y)*sin(20*z) }\n"
    "  max_gradient 200 accuracy 1e-6 contained_by { box { -2, 2 } } pigment { rgb 1 } }\n";

class Stalled_Run
{
public:
    // out and err: the descriptors the program gets as its standard output and error.
    Stalled_Run(const Sandbox& box, const std::vector<std::string>& arguments, int out, int err)
    {
        std::vector<std::string> argv = {Program_Path()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const std::string home = "HOME=" + box.home().string();
        pid = fork();
        if (pid == 0) {
            if (chdir(box.dir().c_str()) != 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
                _exit(120);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            unsetenv("DISPLAY");
            unsetenv("QVXINI");
            putenv(const_cast<char*>(home.c_str()));
            execv(args[0], args.data());
            _exit(121);
        }
    }

    // True once the program sleeps (waits in a write) rather than runs, false when it ended first.
    bool Wait_Until_Blocked() const
    {
        for (int tick = 0; tick < BOUND_SECONDS * 100; tick++) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), {});
            const size_t close = text.rfind(')');
            if (close == std::string::npos || text.size() < close + 3 || text[close + 2] == 'Z')
                return false;
            if (text[close + 2] == 'S')
                return true;
            usleep(10000);
        }
        return false;
    }

    // The exit code, or -1 when the program was still running at the bound (it is killed then).
    int Exit_Code()
    {
        int status = 0;
        for (int tick = 0; tick < BOUND_SECONDS * 100; tick++) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }

    pid_t pid = -1;
};

struct Pipe
{
    Pipe()
    {
        if (pipe(ends) != 0)
            ends[0] = ends[1] = -1;
    }
    ~Pipe()
    {
        for (const int end : ends)
            if (end >= 0)
                close(end);
    }
    // Fills the pipe to the brim through a second, non-blocking opening of its write end, so that the
    // program's own writes still block.
    void Fill() const
    {
        const int writer = open(("/proc/self/fd/" + std::to_string(ends[1])).c_str(), O_WRONLY | O_NONBLOCK);
        const std::string block(4096, 'x');
        while (writer >= 0 && ::write(writer, block.data(), block.size()) > 0) {
        }
        const char one = 'x';
        while (writer >= 0 && ::write(writer, &one, 1) > 0) {
        }
        if (writer >= 0)
            close(writer);
    }
    // Reads until the text has been seen, or the writer has gone.
    std::string Read_Until(const std::string& wanted) const
    {
        std::string text;
        char buffer[256];
        ssize_t count = 0;
        while (!Contains(text, wanted) && (count = ::read(ends[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(count));
        return text;
    }
    std::string Drain() const
    {
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
        std::string text;
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(ends[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(count));
        return text;
    }
    int ends[2];
};

}  // namespace

TEST(Signals, EndAStalledOutput)
{
    for (const int signal_number : {SIGTERM, SIGINT}) {
        const std::string report = signal_number == SIGTERM ? "Got 1 SIGTERM." : "Got 1 SIGINT.";

        // The picture on standard output fills the pipe, and the write waits when the signal comes.
        {
            Sandbox box;
            box.write("scene.qvx", SLOW_SCENE);
            Pipe out;
            const int err = open(box.path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            Stalled_Run run(box, {"+Iscene.qvx", "-D", "+W400", "+H400", "+FP", "+O-"}, out.ends[1], err);
            close(err);
            ASSERT_TRUE(run.Wait_Until_Blocked()) << box.read("err.txt");
            kill(run.pid, signal_number);
            EXPECT_EQ(run.Exit_Code(), 2) << box.read("err.txt");
            EXPECT_TRUE(Contains(box.read("err.txt"), report)) << box.read("err.txt");
            EXPECT_EQ(out.Drain().rfind("P6\n400 400\n255\n", 0), 0u);
        }

        // The stop comes while the rows still wait in the buffer; writing them out then waits.
        {
            Sandbox box;
            box.write("scene.qvx", SLOW_SCENE);
            Pipe out, err;
            out.Fill();
            Stalled_Run run(box, {"+Iscene.qvx", "-D", "+W8", "+H60", "+A0.0", "+AM2", "+R2", "+FP", "+O-"},
                            out.ends[1], err.ends[1]);
            const std::string before = err.Read_Until("Rendering...");
            ASSERT_TRUE(Contains(before, "Rendering...")) << before;
            kill(run.pid, signal_number);
            EXPECT_EQ(run.Exit_Code(), 2) << before;
            EXPECT_TRUE(Contains(err.Drain(), report));
        }

        // Standard error stalls while the text preview draws; the abort messages are dropped.
        {
            Sandbox box;
            box.write("scene.qvx", SLOW_SCENE);
            Pipe err;
            Stalled_Run run(box, {"+Iscene.qvx", "+D", "+W80", "+H400", "+FP", "+Oout.ppm"}, err.ends[1],
                            err.ends[1]);
            const std::string before = err.Read_Until("Rendering...");
            ASSERT_TRUE(Contains(before, "Rendering...")) << before;
            err.Fill();
            ASSERT_TRUE(run.Wait_Until_Blocked());
            kill(run.pid, signal_number);
            EXPECT_EQ(run.Exit_Code(), 2);
            EXPECT_EQ(box.read("out.ppm").rfind("P6\n80 400\n255\n", 0), 0u);
        }
    }
}
