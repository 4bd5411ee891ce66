// Path resolution for the file restrictions: a path is judged as the kernel will open it, with every link
// resolved, so that neither a link inside a permitted directory nor "link/../x" reaches another file. The
// judged path is then the one acted on, walked without following a link, so that what was judged is what
// is opened, renamed or removed.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/userio.h"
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

// ---- acting on what was judged ----

namespace {

// Closes a descriptor and keeps errno as the failed call before it left it.
void Close_Keeping_Error(int descriptor)
{
    const int saved = errno;
    if (descriptor >= 0)
        close(descriptor);
    errno = saved;
}

// The folder that holds the last component of a judged path, reached from the root without following a
// link; `last` gets that component ("." for the root itself). -1 with errno when the walk fails.
int Open_Parent_Judged(const std::string& path, std::string& last)
{
    int directory = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    size_t at = 0;
    last = ".";
    while (directory >= 0) {
        while (at < path.size() && path[at] == '/')
            at++;
        if (at >= path.size())
            break;
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(at, end - at);
        at = end;
        while (at < path.size() && path[at] == '/')
            at++;
        if (at >= path.size()) {
            last = std::move(component);
            break;
        }
        // With O_PATH and O_NOFOLLOW a link would open as itself; O_DIRECTORY then refuses it.
        const int next = openat(directory, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        Close_Keeping_Error(directory);
        directory = next;
    }
    return directory;
}

bool Is_Judged_Form(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

}  // namespace

int UNIX_Open_Judged(const std::string& path, int flags, mode_t mode)
{
    flags |= O_CLOEXEC | O_NOCTTY;
    if (!Is_Judged_Form(path))
        return open(path.c_str(), flags, mode);
    std::string last;
    const int directory = Open_Parent_Judged(path, last);
    if (directory < 0)
        return -1;
    const int descriptor = openat(directory, last.c_str(), flags | O_NOFOLLOW, mode);
    Close_Keeping_Error(directory);
    return descriptor;
}

int UNIX_Open_Input(const std::string& path, bool* not_regular)
{
    if (not_regular != nullptr)
        *not_regular = false;
    // Opened without waiting, so that a pipe with no writer is found out rather than waited on.
    const int descriptor = UNIX_Open_Judged(path, O_RDONLY | O_NONBLOCK);
    if (descriptor < 0)
        return -1;
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        Close_Keeping_Error(descriptor);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        close(descriptor);
        if (not_regular == nullptr)
            UNIX_Not_Regular_Error(path.c_str());
        *not_regular = true;
        errno = EINVAL;
        return -1;
    }
    const int file_flags = fcntl(descriptor, F_GETFL);
    if (file_flags < 0 || fcntl(descriptor, F_SETFL, file_flags & ~O_NONBLOCK) != 0) {
        Close_Keeping_Error(descriptor);
        return -1;
    }
    return descriptor;
}

void UNIX_Not_Regular_Error(const char* name)
{
    Error("Cannot read from %s: it is not a regular file.", name);
}

std::FILE* UNIX_Fopen_Judged(const std::string& path, const char* mode, bool* not_regular)
{
    const std::string_view text = mode;
    const bool plus = text.find('+') != std::string_view::npos;
    int descriptor = -1;
    switch (text.empty() ? 'r' : text[0]) {
    case 'r':
        // "r+" opens for update and, as this program uses it, creates a file that is missing.
        descriptor = plus ? UNIX_Open_Judged(path, O_RDWR | O_CREAT) : UNIX_Open_Input(path, not_regular);
        break;
    case 'w':
        descriptor = UNIX_Open_Judged(path, (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC);
        break;
    case 'a':
        descriptor = UNIX_Open_Judged(path, (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND);
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    if (descriptor < 0)
        return nullptr;
    std::FILE* file = fdopen(descriptor, mode);
    if (file == nullptr)
        Close_Keeping_Error(descriptor);
    return file;
}

bool UNIX_Stat_Judged(const std::string& path, struct stat& status)
{
    if (!Is_Judged_Form(path))
        return stat(path.c_str(), &status) == 0;
    std::string last;
    const int directory = Open_Parent_Judged(path, last);
    if (directory < 0)
        return false;
    const bool found = fstatat(directory, last.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    Close_Keeping_Error(directory);
    return found;
}

bool UNIX_Rename_Judged(const std::string& from, const std::string& to)
{
    if (!Is_Judged_Form(from) || !Is_Judged_Form(to))
        return std::rename(from.c_str(), to.c_str()) == 0;
    std::string from_last, to_last;
    const int from_directory = Open_Parent_Judged(from, from_last);
    const int to_directory = from_directory < 0 ? -1 : Open_Parent_Judged(to, to_last);
    const bool renamed =
        to_directory >= 0 && renameat(from_directory, from_last.c_str(), to_directory, to_last.c_str()) == 0;
    Close_Keeping_Error(to_directory);
    Close_Keeping_Error(from_directory);
    return renamed;
}

bool UNIX_Remove_Judged(const std::string& path)
{
    if (!Is_Judged_Form(path))
        return std::remove(path.c_str()) == 0;
    std::string last;
    const int directory = Open_Parent_Judged(path, last);
    if (directory < 0)
        return false;
    const bool removed = unlinkat(directory, last.c_str(), 0) == 0;
    Close_Keeping_Error(directory);
    return removed;
}
