// The user-abort signals, caught only while an image is traced, and the microsecond timer of the
// render-time histogram.
#include <cerrno>
#include <cstdint>
#include <limits>
#include <unistd.h>

#include "frontend/optout.h"
#include "frontend/quvix.h"
#include "frontend/unix.h"

volatile std::sig_atomic_t UNIX_Signal_Number = 0;
volatile std::sig_atomic_t UNIX_Signal_Count = 0;
timeval hstart = {};
timeval hstop = {};

namespace {

constexpr int STOP_SIGNALS[] = {SIGTERM, SIGINT, SIGPIPE};

// Once a stop is asked for, a write or read that still waits on a pipe nobody drains is interrupted
// every tick, and the streams give it up: the run ends however its outputs are stalled.
constexpr unsigned STALL_TICK_SECONDS = 1;

void Stall_Tick(int)
{
    const int saved = errno;
    if (Stop_Flag != 0)
        alarm(STALL_TICK_SECONDS);
    errno = saved;
}

// Without automatic restart, so that a write or read blocked when the signal comes returns at once and
// its loop sees the stop flag.
void Catch(int signal_number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal_number, &action, nullptr);
}

}  // namespace

void UNIX_Abort_Start()
{
    for (const int number : STOP_SIGNALS)
        Catch(number, UNIX_Abort_Handler);
    Catch(SIGALRM, Stall_Tick);
}

// Runs inside the signal: it only records, and calls nothing but sigaction() and alarm().
void UNIX_Abort_Handler(int signal_number)
{
    const int saved = errno;
    UNIX_Abort_Start();  // a caught signal may fall back to its default handling
    if (signal_number > 0) {
        if (Stop_Flag < std::numeric_limits<std::sig_atomic_t>::max())
            Stop_Flag = Stop_Flag + 1;
        UNIX_Signal_Count = Stop_Flag;
        UNIX_Signal_Number = signal_number;
        alarm(STALL_TICK_SECONDS);
    } else if (signal_number == 0) {
        alarm(0);
        for (const int number : STOP_SIGNALS)
            Catch(number, SIG_DFL);
        Catch(SIGALRM, SIG_DFL);
    }
    errno = saved;
}

bool UNIX_Interrupted_By_Stop(int error_number)
{
    return error_number == EINTR && Stop_Flag != 0;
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
