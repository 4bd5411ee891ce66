// The caller's file and line, taken as a default argument (`Source_Place where = Source_Place::current()`)
// by the allocator and the checks that name the code that called them.
#pragma once

#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>

using Source_Place = std::source_location;

#else
// A standard library without std::source_location (it needs a compiler builtin that older compilers lack):
// the same two members, filled by the builtins that every supported compiler has. A builtin in a default
// argument is evaluated where the call stands, as std::source_location::current() is.
class Source_Place
{
public:
    static constexpr Source_Place current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) noexcept
    {
        return Source_Place(file, line);
    }

    constexpr Source_Place() noexcept = default;

    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }

private:
    constexpr Source_Place(const char* file, unsigned line) noexcept : file_(file), line_(line) {}

    const char* file_ = "";
    unsigned line_ = 0;
};
#endif
