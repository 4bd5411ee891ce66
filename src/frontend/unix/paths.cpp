// Path resolution for the file restrictions: a path is judged as the kernel will open it, with every link
// resolved, so that neither a link inside a permitted directory nor "link/../x" reaches another file.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "frontend/unix.h"

namespace {

constexpr int MAX_LINK_DEPTH = 40;  // as the kernel's limit of links followed in one lookup

std::optional<std::string> Working_Directory()
{
    std::vector<char> buffer(256);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (size_t(1) << 24))
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    std::string directory = buffer.data();
    if (directory.empty() || directory[0] != '/')
        return std::nullopt;  // "(unreachable)" and the like: no working directory
    return directory;
}

std::optional<std::string> Real_Path(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

std::string Join(const std::string& directory, const std::string& name)
{
    return directory == "/" ? "/" + name : directory + "/" + name;
}

std::optional<std::string> Read_Link(const std::string& path)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return std::nullopt;
        if (size_t(length) < buffer.size())
            return std::string(buffer.data(), size_t(length));
        if (buffer.size() > (size_t(1) << 24))
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

// An absolute path, resolved as far as it exists; the part that does not exist yet is added lexically,
// since the kernel cannot open anything through it either.
std::optional<std::string> Resolve(std::string path, int depth)
{
    if (depth > MAX_LINK_DEPTH)
        return std::nullopt;
    if (auto resolved = Real_Path(path))
        return resolved;

    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path == "/")
        return path;
    const size_t slash = path.rfind('/');
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    const std::string last = path.substr(slash + 1);

    const auto resolved_parent = Resolve(parent, depth);
    if (!resolved_parent)
        return std::nullopt;
    if (last.empty() || last == ".")
        return resolved_parent;
    if (last == "..") {
        std::string up = *resolved_parent;
        QVX_dirname(up);
        while (up.size() > 1 && up.back() == '/')
            up.pop_back();
        return up.empty() ? "/" : up;
    }

    const std::string candidate = Join(*resolved_parent, last);
    struct stat status;
    if (lstat(candidate.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        // A dangling link (or a loop): a new file is created where the link points.
        const auto target = Read_Link(candidate);
        if (!target || target->empty())
            return std::nullopt;
        return Resolve((*target)[0] == '/' ? *target : Join(*resolved_parent, *target), depth + 1);
    }
    return candidate;
}

}  // namespace

bool canonicalize_path(std::string& path)
{
    if (path.empty())
        return false;
    std::string absolute = path;
    if (absolute[0] != '/') {
        const auto directory = Working_Directory();
        if (!directory)
            return false;
        absolute = Join(*directory, absolute);
    }
    const auto resolved = Resolve(absolute, 0);
    if (!resolved)
        return false;
    path = *resolved;
    return true;
}

bool Path_Within(const std::string& path, const std::string& directory)
{
    std::string base = directory;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base.empty())
        return false;
    if (base == "/")
        return !path.empty() && path[0] == '/';
    return path.compare(0, base.size(), base) == 0 && (path.size() == base.size() || path[base.size()] == '/');
}

namespace {

bool Any_Entry_Holds(const std::string& path, const Permitted_Path_List& list)
{
    for (const auto& entry : list)
        if (!entry.empty() && Path_Within(path, entry))
            return true;
    return false;
}

}  // namespace

int subdir(const std::string& path, const Permitted_Path_List& system_list, const Permitted_Path_List& user_list)
{
    return Any_Entry_Holds(path, system_list) && Any_Entry_Holds(path, user_list);
}

int incwd(const std::string& path)
{
    const auto directory = Working_Directory();
    if (!directory)
        return 0;
    std::string resolved_directory = *directory;
    std::string resolved_path = path;
    if (!canonicalize_path(resolved_directory) || !canonicalize_path(resolved_path))
        return 0;
    return Path_Within(resolved_path, resolved_directory);
}

void QVX_basename(std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        path.erase(0, slash + 1);
}

void QVX_dirname(std::string& path)
{
    const size_t slash = path.rfind('/');
    path.erase(slash == std::string::npos ? 0 : slash + 1);
}
