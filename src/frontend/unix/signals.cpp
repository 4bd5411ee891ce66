// The user-abort signals, caught only while an image is traced, and the microsecond timer of the
// render-time histogram.
#include <cstdint>
#include <limits>

#include "frontend/optout.h"
#include "frontend/quvix.h"
#include "frontend/unix.h"

volatile std::sig_atomic_t UNIX_Signal_Number = 0;
volatile std::sig_atomic_t UNIX_Signal_Count = 0;
timeval hstart = {};
timeval hstop = {};

void UNIX_Abort_Start()
{
    std::signal(SIGTERM, UNIX_Abort_Handler);
    std::signal(SIGINT, UNIX_Abort_Handler);
    std::signal(SIGPIPE, UNIX_Abort_Handler);
}

// Runs inside the signal: it only records, and calls nothing but signal().
void UNIX_Abort_Handler(int signal_number)
{
    UNIX_Abort_Start();  // a caught signal may fall back to its default handling
    if (signal_number > 0) {
        if (Stop_Flag < std::numeric_limits<std::sig_atomic_t>::max())
            Stop_Flag = Stop_Flag + 1;
        UNIX_Signal_Count = Stop_Flag;
        UNIX_Signal_Number = signal_number;
    } else if (signal_number == 0) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGPIPE, SIG_DFL);
    }
}

void UNIX_Report_Signal()
{
    const int number = UNIX_Signal_Number;
    const int count = UNIX_Signal_Count;
    if (number == 0)
        return;
    UNIX_Signal_Number = 0;
    switch (number) {
    case SIGINT:
        Status_Info("\nGot %d SIGINT.", count);
        break;
    case SIGPIPE:
        Status_Info("\nGot %d SIGPIPE.", count);
        break;
    case SIGTERM:
        Status_Info("\nGot %d SIGTERM.", count);
        break;
    default:
        Status_Info("\nGot %d unknown signal (%d).", count, number);
        break;
    }
}

void UNIX_Timer_Start()
{
    gettimeofday(&hstart, nullptr);
}

void UNIX_Timer_Stop()
{
    gettimeofday(&hstop, nullptr);
}

// Signed 32-bit arithmetic as the histogram expects, wrapping rather than overflowing: the sum is taken in
// 64 bits and cut to 32, which gives the same bits.
unsigned UNIX_Timer_Count()
{
    const int64_t seconds = int64_t(hstop.tv_sec) - int64_t(hstart.tv_sec);
    const int64_t microseconds = int64_t(hstop.tv_usec) - int64_t(hstart.tv_usec);
    const int64_t count = seconds * 100000 + (microseconds + 5) / 10;
    return static_cast<unsigned>(static_cast<uint32_t>(count));
}
