// Shell commands: a script run by /bin/sh with the values it refers to handed over as positional
// parameters, never as part of its text.
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include "foundation/userio.h"
#include "frontend/unix.h"

extern char** environ;

namespace {

constexpr int SHELL_NOT_RUN = 127 << 8;  // the status of a shell that could not be started

// As the C library's system() does: the caller ignores interrupt and quit while the command runs (the
// command gets them), and holds the child's end signal until it has waited.
class Command_Signals
{
public:
    Command_Signals()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &saved_interrupt);
        sigaction(SIGQUIT, &ignore, &saved_quit);
        sigset_t child;
        sigemptyset(&child);
        sigaddset(&child, SIGCHLD);
        sigprocmask(SIG_BLOCK, &child, &saved_mask);
    }
    ~Command_Signals()
    {
        sigaction(SIGINT, &saved_interrupt, nullptr);
        sigaction(SIGQUIT, &saved_quit, nullptr);
        sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
    }
    Command_Signals(const Command_Signals&) = delete;
    Command_Signals& operator=(const Command_Signals&) = delete;

    // The child starts with the signal mask from before and the default action for what the caller
    // ignores only for the command's sake.
    void Prepare(posix_spawnattr_t& attributes) const
    {
        sigset_t defaults;
        sigemptyset(&defaults);
        if (saved_interrupt.sa_handler != SIG_IGN)
            sigaddset(&defaults, SIGINT);
        if (saved_quit.sa_handler != SIG_IGN)
            sigaddset(&defaults, SIGQUIT);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &saved_mask);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }

private:
    struct sigaction saved_interrupt = {};
    struct sigaction saved_quit = {};
    sigset_t saved_mask = {};
};

int Run_Shell(const char* script, const std::vector<std::string>& values)
{
    std::vector<char*> arguments = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script),
                                    const_cast<char*>("sh")};
    for (const std::string& value : values)
        arguments.push_back(const_cast<char*>(value.c_str()));
    arguments.push_back(nullptr);

    Command_Signals signals;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    signals.Prepare(attributes);
    pid_t child = 0;
    const int failed = posix_spawn(&child, "/bin/sh", nullptr, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        return SHELL_NOT_RUN;

    // A caught signal interrupts the wait; the command still runs, so the wait goes on.
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

}  // namespace

int UNIX_System(const char* script, const std::vector<std::string>& values)
{
    if (!shellout_allowed) {
        Warning(0, "Shellout not allowed under your configuration.");
        return -1;
    }
    if (script == nullptr)
        return -1;
    return Run_Shell(script, values);
}
