// The configuration files that restrict file input, file output and shell commands, and the permission
// checks that every file opening and every shell command asks. Paths are judged with their links resolved
// and matched by whole components; the configuration files themselves are never written.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/userio.h"
#include "frontend/unix.h"

char io_all_allowed = 0;
char io_read_allowed = 0;
char shellout_allowed = 0;
char cwd_io_allowed = 1;
Permitted_Path_List system_read_paths;
Permitted_Path_List system_write_paths;
Permitted_Path_List user_read_paths;
Permitted_Path_List user_write_paths;
std::string sysconf_name;
std::string userconf_name;

namespace {

constexpr const char* INSTALL_DIR_MARK = "%INSTALLDIR%";

std::vector<std::string> Trusted_Paths;  // the start-up INI file being read, by its resolved candidates

enum class Setting
{
    NONE,
    FILE_IO,
    SHELLOUT,
    CURRENT_DIRECTORY,
};

// The line without its end: LF, CR LF, or a lone CR left at the end of the file.
void Strip_Line_End(std::string& line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
}

void Expand_Install_Dir(std::string& path)
{
    const std::string install_dir = QVX_DATA_DIR;
    const std::string mark = INSTALL_DIR_MARK;
    for (size_t at = path.find(mark); at != std::string::npos; at = path.find(mark, at + install_dir.size()))
        path.replace(at, mark.size(), install_dir);
}

void Apply_Setting(Setting setting, const std::string& value, const char* file_name)
{
    switch (setting) {
    case Setting::FILE_IO:
        if (value == "none")
            io_all_allowed = 1;
        else if (value == "read-only") {
            io_read_allowed = 1;
            io_all_allowed = 0;
        } else if (value == "restricted")
            io_all_allowed = io_read_allowed = 0;
        else
            Warning(0, "Could not parse File I/O Security option %s in file %s", value.c_str(), file_name);
        break;
    case Setting::SHELLOUT:
        if (value == "allowed")
            shellout_allowed = 1;
        else if (value == "forbidden")
            shellout_allowed = 0;
        else
            Warning(0, "Could not parse Shellout Security option %s in file %s", value.c_str(), file_name);
        break;
    case Setting::CURRENT_DIRECTORY:
        if (value == "allowed")
            cwd_io_allowed = 1;
        else if (value == "forbidden")
            cwd_io_allowed = 0;
        else
            Warning(0, "Could not parse Current Directory Read/Write  option %s in file %s", value.c_str(), file_name);
        break;
    case Setting::NONE:
        break;
    }
}

// One numbered line "N=path" of a path list. A number too large for any type counts as 64 or more; a line
// without a path is ignored, and so is a path that cannot be resolved.
void Store_Path_Line(const std::string& line, Permitted_Path_List& list, bool input)
{
    size_t number = 0;
    size_t at = 0;
    for (; at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])); at++)
        number = std::min<size_t>(number * 10 + size_t(line[at] - '0'), MAX_PERMITTED_PATHS);
    if (number >= MAX_PERMITTED_PATHS) {
        if (input)
            Warning(0, "Only 64 Permitted Input Paths are allowed, excess are ignored");
        else
            Warning(0, "Only 64 Permitted Ouput Paths are allowed, excess are ignored.");
        return;
    }
    if (at >= line.size() || line[at] != '=')
        return;
    at++;
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at])))
        at++;
    size_t end = at;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
        end++;
    std::string path = line.substr(at, end - at);
    if (path.empty())
        return;
    Expand_Install_Dir(path);
    if (canonicalize_path(path))
        list[number] = path;
}

void Give_Default_Read_Paths(Permitted_Path_List& read_paths)
{
    if (std::any_of(read_paths.begin(), read_paths.end(), [](const std::string& entry) { return !entry.empty(); }))
        return;
    read_paths[0] = QVX_DATA_DIR;
    read_paths[1] = QVX_SYSCONF_DIR;
    for (size_t i = 0; i < 2; i++)
        if (!canonicalize_path(read_paths[i]))
            read_paths[i].clear();
}

// The text of a configuration file, or nothing when there is none. A pipe or device there is read as an
// empty file, as /dev/null always was: waiting for a writer or reading an endless device would stop the
// program before it starts.
std::optional<std::string> Configuration_Text(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    const int descriptor = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    std::string text;
    struct stat status;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        char block[4096];
        ssize_t got;
        while ((got = read(descriptor, block, sizeof block)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0)
                text.append(block, static_cast<size_t>(got));
    }
    close(descriptor);
    return text;
}

void Read_Configuration_File(const std::string& name, Permitted_Path_List& read_paths, Permitted_Path_List& write_paths)
{
    if (const auto text = Configuration_Text(name)) {
        std::istringstream file(*text);
        UNIX_Process_Quvix_Conf(file, name.c_str(), read_paths, write_paths);
    }
}

// A user without a configuration file of their own is treated like one whose file gives no input list: the
// two default entries, so that what the system file permits there (the installed data) can be read. An
// empty user file already gives them; a missing one must not be stricter.
void Read_User_Configuration(Permitted_Path_List& read_paths, Permitted_Path_List& write_paths)
{
    if (const auto text = Configuration_Text(userconf_name)) {
        std::istringstream file(*text);
        UNIX_Process_Quvix_Conf(file, userconf_name.c_str(), read_paths, write_paths);
    } else
        Give_Default_Read_Paths(read_paths);
}

bool Is_Trusted(const std::string& resolved)
{
    return std::find(Trusted_Paths.begin(), Trusted_Paths.end(), resolved) != Trusted_Paths.end();
}

// The configuration file by its resolved name, and, when both exist, by device and inode (a hard link).
bool Is_Configuration_File(const std::string& resolved, const std::string& configuration_name)
{
    if (configuration_name.empty())
        return false;
    std::string configuration = configuration_name;
    if (canonicalize_path(configuration) && configuration == resolved)
        return true;
    struct stat path_status, configuration_status;
    return stat(resolved.c_str(), &path_status) == 0 && stat(configuration_name.c_str(), &configuration_status) == 0 &&
           path_status.st_dev == configuration_status.st_dev && path_status.st_ino == configuration_status.st_ino;
}

void Report_Judged(std::string* judged_path, const std::string& path)
{
    if (judged_path != nullptr)
        *judged_path = path;
}

}  // namespace

void UNIX_Process_Quvix_Conf(std::istream& file, const char* file_name, Permitted_Path_List& read_paths,
                             Permitted_Path_List& write_paths)
{
    Setting pending = Setting::NONE;  // a section whose value line comes next
    Permitted_Path_List* list = nullptr;
    bool input_list = false;

    std::string line;
    while (std::getline(file, line)) {
        Strip_Line_End(line);
        if (list != nullptr) {
            if (!line.empty() && line[0] == ';')
                continue;
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
                Store_Path_Line(line, *list, input_list);
                continue;
            }
            list = nullptr;  // the list has ended; this line is an ordinary one
        }
        if (line.empty() || line[0] == ';')
            continue;
        if (pending != Setting::NONE) {
            Apply_Setting(pending, line, file_name);
            pending = Setting::NONE;
        } else if (line == "[File I/O Security]")
            pending = Setting::FILE_IO;
        else if (line == "[Shellout Security]")
            pending = Setting::SHELLOUT;
        else if (line == "[Current Directory Read/Write]")
            pending = Setting::CURRENT_DIRECTORY;
        else if (line == "[Permitted Input Paths]") {
            list = &read_paths;
            input_list = true;
        } else if (line == "[Permitted Output Paths]") {
            list = &write_paths;
            input_list = false;
        } else
            Warning(0, "Unrecognized line in %s: %s\n", file_name, line.c_str());
    }
    Give_Default_Read_Paths(read_paths);
}

void UNIX_Process_IO_Restrictions()
{
    io_all_allowed = 0;
    io_read_allowed = 0;
    shellout_allowed = 0;
    cwd_io_allowed = 1;
    for (auto* list : {&system_read_paths, &system_write_paths, &user_read_paths, &user_write_paths})
        list->fill(std::string());

    userconf_name.clear();
    if (!home_value.empty())
        userconf_name = home_value + "/.quvix.conf";
    Read_User_Configuration(user_read_paths, user_write_paths);
    sysconf_name = std::string(QVX_SYSCONF_DIR) + "/quvix.conf";
    Read_Configuration_File(sysconf_name, system_read_paths, system_write_paths);
}

void UNIX_Trust_Start_Up_File(const char* name)
{
    Trusted_Paths.clear();
    if (name == nullptr)
        return;
    for (const char* extension : {"", ".ini", ".INI"}) {
        std::string candidate = std::string(name) + extension;
        if (canonicalize_path(candidate))
            Trusted_Paths.push_back(candidate);
    }
}

bool UNIX_Read_Permitted(const char* name, std::string* judged_path)
{
    // Unrestricted, a name that cannot be resolved is still opened as it stands.
    std::string path = name != nullptr ? name : "";
    const bool resolved = canonicalize_path(path);
    const bool permitted = io_all_allowed || io_read_allowed ||
                           (resolved && ((cwd_io_allowed && incwd(path)) ||
                                         subdir(path, system_read_paths, user_read_paths) || Is_Trusted(path)));
    Report_Judged(judged_path, path);
    return permitted;
}

int UNIX_Allow_File_Read(const char* name, unsigned int /*file_type*/, std::string* judged_path)
{
    std::string path;
    if (UNIX_Read_Permitted(name, &path)) {
        Report_Judged(judged_path, path);
        return 1;
    }
    Error("Reading from %s is not permitted.\nCheck the configuration in %s/quvix.conf or ~/.quvix.conf.\n",
          path.c_str(), QVX_SYSCONF_DIR);
}

int UNIX_Allow_File_Write(const char* name, unsigned int /*file_type*/, std::string* judged_path)
{
    std::string path = name != nullptr ? name : "";
    const bool resolved = canonicalize_path(path);
    if (resolved && (Is_Configuration_File(path, sysconf_name) || Is_Configuration_File(path, userconf_name)))
        Error("Writing to %s is not permitted.\n", path.c_str());
    if (resolved &&
        (io_all_allowed || (cwd_io_allowed && incwd(path)) || subdir(path, system_write_paths, user_write_paths))) {
        Report_Judged(judged_path, path);
        return 1;
    }
    Error("Writing to %s is not permitted.\nCheck the configuration in %s/quvix.conf or ~/.quvix.conf.\n", path.c_str(),
          QVX_SYSCONF_DIR);
}
