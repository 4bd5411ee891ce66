// The one test harness: runs the real program in a fresh temporary directory with its own HOME, and with
// DISPLAY and QVXINI unset, then shows its exit code, its output and the files it left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct Run_Result
{
    int exit_code = -1;  // the signal number plus 128 when the program was killed
    bool timed_out = false;
    std::string out;  // standard output
    std::string err;  // standard error
};

class Sandbox
{
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& dir() const { return root; }
    std::filesystem::path home() const { return root / "home"; }
    std::filesystem::path path(const std::string& name) const { return root / name; }

    void write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

    // Extra environment entries (NAME=value) for the next runs.
    void set_env(const std::string& entry) { environment.push_back(entry); }

    // Runs the program with these arguments in the sandbox, feeding it the given standard input.
    Run_Result run(const std::vector<std::string>& arguments, const std::string& input = "",
                   int timeout_seconds = 60) const;

    // Runs any command line through /bin/sh in the sandbox (for other decoders and tools).
    Run_Result shell(const std::string& command, int timeout_seconds = 60) const;

private:
    Run_Result execute(const std::vector<std::string>& argv, const std::string& input, int timeout_seconds) const;

    std::filesystem::path root;
    std::vector<std::string> environment;
};

// Whether the tests were built with the address sanitizer, which gcc and clang announce in different ways.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
inline constexpr bool ADDRESS_SANITIZER = __has_feature(address_sanitizer);
#else
inline constexpr bool ADDRESS_SANITIZER = false;
#endif

// The path of the program under test.
std::string Program_Path();

// True when the text holds the fragment; for readable EXPECTs.
bool Contains(const std::string& text, const std::string& fragment);

// How often the fragment occurs in the text, overlaps counted.
int Occurrences(const std::string& text, const std::string& fragment);

// The number after the first occurrence of label in the text (a line of the statistics), or -1. column 1
// and on: the numbers that follow it on the line, such as the successes after a count of tests.
long Statistic(const std::string& text, const std::string& label, int column = 0);
