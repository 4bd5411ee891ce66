// Reading INI files: the lines of a file, or of one section of it, go through the same scan as the
// command line, so an INI file may name switches, keyword settings, the scene and further INI files.
#include "frontend/optin.h"

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"

namespace {

constexpr int OPTION_MALFORMED = -7;
constexpr int INI_NOT_OPENED = -8;
constexpr int INI_NOTHING_APPLIED = 1;

// Every INI file and section that is being read, outermost first; a file that names itself, directly or
// through others, is refused instead of read again without end.
struct Ini_Being_Read
{
    bool has_identity;
    dev_t device;
    ino_t inode;
    std::string found_name;
    std::string section;
};

std::vector<Ini_Being_Read> Ini_Files_Being_Read;

// Known by the file opened, not by its name: a name may lead elsewhere by the time it is looked at again.
Ini_Being_Read Identify_Ini(const qvx_istream_class& file, const std::string& found_name, const std::string& section)
{
    Ini_Being_Read entry{false, 0, 0, found_name, section};
    entry.has_identity = file.Identity(entry.device, entry.inode);
    return entry;
}

bool Is_Being_Read(const Ini_Being_Read& candidate)
{
    for (const Ini_Being_Read& entry : Ini_Files_Being_Read) {
        const bool same_file = entry.has_identity && candidate.has_identity
                                   ? entry.device == candidate.device && entry.inode == candidate.inode
                                   : entry.found_name == candidate.found_name;
        if (same_file && Same_Ignoring_Case(entry.section, candidate.section))
            return true;
    }
    return false;
}

// One line of any length; it ends at LF, CR, CR LF or LF CR, or at the end of the file.
class Ini_Line_Reader
{
public:
    explicit Ini_Line_Reader(qvx_istream_class& file) : file(file) {}

    bool Next(std::string& line)
    {
        line.clear();
        int c = Read();
        if (c < 0)
            return false;
        while (c >= 0 && c != '\n' && c != '\r') {
            line.push_back(static_cast<char>(c));
            c = Read();
        }
        if (c >= 0) {
            const int next = Read();
            if (!((next == '\n' || next == '\r') && next != c))
                pending = next;
        }
        return true;
    }

private:
    int Read()
    {
        if (pending != NO_PENDING) {
            const int c = pending;
            pending = NO_PENDING;
            return c;
        }
        return file.Read_Byte();
    }

    static constexpr int NO_PENDING = -2;
    qvx_istream_class& file;
    int pending = NO_PENDING;
};

int Read_Ini_Lines(qvx_istream_class& file, const std::string& name, const std::string& section, QVXMSData* object)
{
    Ini_Line_Reader reader(file);
    bool in_force = section.empty();
    bool applied = false;
    std::string line;
    while (reader.Next(line)) {
        if (!line.empty() && line[0] == '[') {
            const size_t close = line.find(']');
            const std::string_view header(line.data(), close == std::string::npos ? line.size() : close + 1);
            in_force = Same_Ignoring_Case(header, section);
            continue;
        }
        if (!in_force)
            continue;
        applied = true;
        if (int result = quvix_addoptionline2object(line.data(), object); result != 0) {
            PossibleError("Could not read INI file '%s'.", name.c_str());
            return result;
        }
    }
    if (!file) {
        PossibleError("Could not read INI file '%s'.", name.c_str());
        return INI_NOT_OPENED;
    }
    if (!applied) {
        Warning(0, "Never found section '%s' in file '%s'.", section.c_str(), name.c_str());
        return INI_NOTHING_APPLIED;
    }
    return 0;
}

}  // namespace

int quvix_inifile2object(const char* file_and_section, QVXMSData* object)
{
    const std::string_view whole(file_and_section != nullptr ? file_and_section : "");
    const size_t bracket = whole.find('[');
    const std::string name(whole.substr(0, bracket));
    std::string section;
    if (bracket != std::string_view::npos) {
        const size_t close = whole.find(']', bracket);
        section = whole.substr(bracket, close == std::string_view::npos ? std::string_view::npos : close - bracket + 1);
    }

    std::string found_name;
    qvx_istream_class* file = Opts_Locate_File(name.c_str(), FILE_TYPE_INI, &found_name, false, object);
    if (file == nullptr) {
        PossibleError("Could not open INI file '%s'.", name.c_str());
        return INI_NOT_OPENED;
    }
    Ini_Being_Read entry = Identify_Ini(*file, found_name.empty() ? name : found_name, section);
    if (Is_Being_Read(entry)) {
        delete file;
        PossibleError("Could not read INI file '%s'.", name.c_str());
        return OPTION_MALFORMED;
    }
    Ini_Files_Being_Read.push_back(std::move(entry));
    const int result = Read_Ini_Lines(*file, name, section, object);
    Ini_Files_Being_Read.pop_back();
    delete file;
    return result;
}
