/*
 * Runs a program in a temporary directory of its own and collects its exit code, standard output
 * and error text for a test to check. The constructor makes the directory with a home inside,
 * tests put files there, and both ways of starting a command end in execute, which forks, waits
 * with a deadline and reads the output back from files. The free functions search such text for
 * fragments and numbers.
 */
#include "support/harness.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

// A relative path would be looked up from the sandbox's root, because execute changes directory
// before execve, which doesn't search PATH.
std::string Program_Path()
{
    return QVX_PROGRAM;
}

bool Contains(const std::string& text, const std::string& fragment)
{
    return text.find(fragment) != std::string::npos;
}

int Occurrences(const std::string& text, const std::string& fragment)
{
    int count = 0;
    // The search resumes one character after each match, so overlapping ones count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        count++;
    return count;
}

// Columns count from 0 after the first occurrence of the label: with "Rays: 10 20" and label
// "Rays:", column 1 gives 20. A missing label or a non-number on the way gives -1. strtol skips
// newlines too, so a short row reads on into the next line.
long Statistic(const std::string& text, const std::string& label, int column)
{
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return -1;
    const char* next = text.c_str() + at + label.size();
    long value = -1;
    for (int i = 0; i <= column; i++) {
        char* end = nullptr;
        value = std::strtol(next, &end, 10);
        if (end == next)
            return -1;
        next = end;
    }
    return value;
}

Sandbox::Sandbox()
{
    std::string pattern = (fs::temp_directory_path() / "quvix-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary directory");
    root = fs::canonical(pattern);
    fs::create_directory(home());
}

Sandbox::~Sandbox()
{
    std::error_code ignored;
    // Restores the owner's rights on the root in case a test removed them; errors are dropped
    // because a destructor must not throw.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
}

void Sandbox::write(const std::string& name, const std::string& text) const
{
    const fs::path file = path(name);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string Sandbox::read(const std::string& name) const
{
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Sandbox::exists(const std::string& name) const
{
    return fs::exists(path(name));
}

Run_Result Sandbox::run(const std::vector<std::string>& arguments, const std::string& input,
                        int timeout_seconds) const
{
    std::vector<std::string> argv = {Program_Path()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return execute(argv, input, timeout_seconds);
}

Run_Result Sandbox::shell(const std::string& command, int timeout_seconds) const
{
    return execute({"/bin/sh", "-c", command}, "", timeout_seconds);
}

namespace {

std::string Slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Output goes to files, not pipes, so a child that writes a lot can't block on a full pipe. Each
// call reuses the same three files, so runs in one sandbox must not overlap.
Run_Result Sandbox::execute(const std::vector<std::string>& argv, const std::string& input,
                            int timeout_seconds) const
{
    const fs::path in_file = root / ".stdin";
    const fs::path out_file = root / ".stdout";
    const fs::path err_file = root / ".stderr";
    std::ofstream(in_file, std::ios::binary) << input;

    std::vector<std::string> env_text;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (text.rfind("HOME=", 0) == 0 || text.rfind("DISPLAY=", 0) == 0 || text.rfind("QVXINI=", 0) == 0)
            continue;
        env_text.push_back(text);
    }
    env_text.push_back("HOME=" + home().string());
    env_text.insert(env_text.end(), environment.begin(), environment.end());

    // These pointers borrow from argv and env_text, which must stay unchanged until execve.
    // Building them before the fork spares the child any allocation.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const auto& e : env_text)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // _exit leaves the stdio buffers copied from the parent unflushed.
        if (chdir(root.c_str()) != 0)
            _exit(126);
        const int in = open(in_file.c_str(), O_RDONLY);
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // A group of its own lets the timeout kill the child's descendants as well.
        setpgid(0, 0);
        execve(args[0], args.data(), env.data());
        _exit(127);
    }

    Run_Result result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-child, SIGKILL);
            // Covers a child that has not yet reached setpgid.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Death by signal is reported as a shell does: SIGSEGV (11) gives 139.
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exit_code = 128 + WTERMSIG(status);
    result.out = Slurp(out_file);
    result.err = Slurp(err_file);
    return result;
}
