// The user-abort signals and the pixel timer.
#include <csignal>
#include <gtest/gtest.h>

#include "frontend/quvix.h"
#include "frontend/unix.h"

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
    for (const int number : {SIGTERM, SIGINT, SIGPIPE})
        EXPECT_TRUE(Handler_Is(number, UNIX_Abort_Handler)) << number;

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
