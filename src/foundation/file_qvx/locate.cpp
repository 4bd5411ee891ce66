// The search of input files over default extensions and library directories, and the small tests on
// names that it rests on. Names are strings of any length throughout: a cut name would open another file.
#include "foundation/file_qvx.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/qvxms.h"
#include "frontend/unix.h"

const char* const gQVX_File_Extensions[FILE_TYPE_COUNT][4] = {
    {"", "", "", ""},                    // none
    {".tga", ".TGA", "", ""},            // Targa
    {".png", ".PNG", "", ""},            // PNG
    {".ppm", ".PPM", "", ""},            // PPM
    {".pgm", ".PGM", "", ""},            // PGM
    {".gif", ".GIF", "", ""},            // GIF
    {".iff", ".IFF", "", ""},            // IFF
    {".jpg", ".JPG", ".jpeg", ".JPEG"},  // JPEG
    {".tif", ".TIF", ".tiff", ".TIFF"},  // TIFF
    {"", "", "", ""},                    // unused
    {".qvx", ".QVX", "", ""},            // scene
    {".inc", ".INC", "", ""},            // include
    {".ini", ".INI", "", ""},            // INI
    {".csv", ".CSV", "", ""},            // CSV
    {".txt", ".TXT", "", ""},            // text
    {"", "", "", ""},                    // data
    {".df3", ".DF3", "", ""},            // density
    {".rca", ".RCA", "", ""},            // radiosity cache
    {".log", ".LOG", "", ""},            // log
    {".ttf", ".TTF", "", ""},            // font
};

namespace {

constexpr uint32_t ATTR_LIBRARY_PATH = Four_CC("LibP");

const char* const* Extensions_Of(unsigned int file_type)
{
    return gQVX_File_Extensions[file_type < FILE_TYPE_COUNT ? file_type : 0u];
}

// The names tried for a file: with each default extension when the name has none, then the name itself.
std::vector<std::string> Search_Candidates(const char* name, unsigned int file_type)
{
    std::vector<std::string> candidates;
    if (!Has_Extension(name)) {
        const char* const* extensions = Extensions_Of(file_type);
        for (int i = 0; i < 4; i++) {
            if (extensions[i][0] != '\0')
                candidates.push_back(std::string(name) + extensions[i]);
        }
    }
    candidates.emplace_back(name);
    return candidates;
}

// A directory does not count: it would hide the real file further along the search. Anything else does,
// so that opening it names what is wrong with it (a pipe, a device) instead of another file being read.
bool Is_Candidate(const std::string& judged)
{
    struct stat status;
    return UNIX_Stat_Judged(judged, status) && !S_ISDIR(status.st_mode) && !S_ISLNK(status.st_mode);
}

// The search in one place. Every candidate is judged by the read restrictions before anything opens it, and
// is then looked for where it was judged: a place the scene may not read must answer alike whatever it holds
// (a file, nothing, or a pipe that would hold the run), and a link that changes between the two cannot
// lead elsewhere. The first refused candidate is kept in `refused`.
std::string First_Existing(const std::string& prefix, const std::vector<std::string>& candidates, std::string& refused)
{
    for (const std::string& candidate : candidates) {
        std::string full = prefix + candidate;
        std::string judged;
        if (!Is_Standard_Stream_Name(full.c_str()) && !UNIX_Read_Permitted(full.c_str(), &judged)) {
            if (refused.empty())
                refused = full;
            continue;
        }
        if (Is_Candidate(judged.empty() ? full : judged))
            return full;
    }
    return {};
}

// A library directory ending in ':' is joined to the name directly; any other gets a '/' between.
std::string Library_Prefix(const std::string& directory)
{
    if (!directory.empty() && directory.back() == ':')
        return directory;
    return directory + '/';
}

// A library directory that the restrictions refuse is passed over like one without the file.
std::string Search_Libraries(const std::vector<std::string>& directories, const std::vector<std::string>& candidates)
{
    for (const std::string& directory : directories) {
        std::string refused;
        std::string found = First_Existing(Library_Prefix(directory), candidates, refused);
        if (!found.empty())
            return found;
    }
    return {};
}

// A name that the search could not find and that names a refused place itself is refused, so that a file
// outside and no file outside end the run alike.
void Refuse_Unless_Found(const std::string& found, const std::string& refused, unsigned int file_type)
{
    if (found.empty() && !refused.empty())
        UNIX_Allow_File_Read(refused.c_str(), file_type);
}

void Report_Not_Found(const char* name, unsigned int file_type)
{
    const char* first_extension = Extensions_Of(file_type)[0];
    if (!Has_Extension(name) && first_extension[0] != '\0')
        PossibleError("Could not find file '%s%s'", name, first_extension);
    else
        PossibleError("Could not find file '%s'", name);
}

std::vector<std::string> Option_Library_Paths()
{
    std::vector<std::string> directories;
    const int count = opts.Library_Path_Count < 0               ? 0
                      : opts.Library_Path_Count > MAX_LIBRARIES ? MAX_LIBRARIES
                                                                : opts.Library_Path_Count;
    for (int i = 0; i < count; i++)
        directories.push_back(opts.Library_Paths[i]);
    return directories;
}

// The string elements of the options object's 'LibP' list; false when the object holds no such list.
bool Object_Library_Paths(QVXMSData* object, std::vector<std::string>& directories)
{
    QVXMSData list{};
    if (object == nullptr || QVXMSObject_Get(object, &list, ATTR_LIBRARY_PATH) != QVXMS_OK)
        return false;

    int32_t count = 0;
    if (QVXMSAttrList_Count(&list, &count) == QVXMS_OK) {
        for (int32_t n = 1; n <= count; n++) {
            QVXMSData element{};
            if (QVXMSAttrList_GetNth(&list, n, &element) != QVXMS_OK)
                continue;
            int32_t size = QVXMSAttr_Size(&element);
            if (QVXMSAttr_Type(&element) == QVXMS_TYPE_C_STRING && size > 0) {
                std::string text(static_cast<size_t>(size), '\0');
                if (QVXMSAttr_Get(&element, QVXMS_TYPE_C_STRING, text.data(), &size) == QVXMS_OK) {
                    text.resize(std::strlen(text.c_str()));
                    directories.push_back(std::move(text));
                }
            }
            QVXMSAttr_Delete(&element);
        }
    }
    QVXMSAttrList_Delete(&list);
    return true;
}

}  // namespace

std::string Locate_Filename(const char* name, unsigned int file_type, bool report)
{
    if (name == nullptr)
        return {};
    const std::vector<std::string> candidates = Search_Candidates(name, file_type);
    std::string refused;
    std::string found = First_Existing("", candidates, refused);
    if (found.empty())
        found = Search_Libraries(Option_Library_Paths(), candidates);
    Refuse_Unless_Found(found, refused, file_type);
    if (found.empty() && report)
        Report_Not_Found(name, file_type);
    return found;
}

qvx_istream_class* Locate_File(const char* name, unsigned int file_type, std::string* found_name, bool report)
{
    const std::string found = Locate_Filename(name, file_type, report);
    if (found.empty())
        return nullptr;
    if (found_name != nullptr)
        *found_name = found;
    return QVX_New_IStream(found.c_str(), file_type);
}

qvx_istream_class* Opts_Locate_File(const char* name, unsigned int file_type, std::string* found_name, bool report,
                                    QVXMSData* options_object)
{
    if (name == nullptr)
        return nullptr;
    const std::vector<std::string> candidates = Search_Candidates(name, file_type);
    std::string refused;
    std::string found = First_Existing("", candidates, refused);
    if (found.empty()) {
        std::vector<std::string> directories;
        const bool listed = Object_Library_Paths(options_object, directories);
        if (listed)
            found = Search_Libraries(directories, candidates);
        Refuse_Unless_Found(found, refused, file_type);
        if (!listed)
            return nullptr;
    }
    if (found.empty()) {
        if (report)
            Report_Not_Found(name, file_type);
        return nullptr;
    }
    if (found_name != nullptr)
        *found_name = found;
    return QVX_New_IStream(found.c_str(), file_type);
}

// At most three characters after the last '.': "image.jpeg" has no extension, "a.b/c" has one.
bool Has_Extension(const char* name)
{
    if (name == nullptr)
        return false;
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr && std::strlen(dot) <= 4;
}

void QVX_Split_Path(const std::string& path, std::string& directory, std::string& file)
{
    size_t end = path.rfind('/');
    if (end == std::string::npos)
        end = path.rfind(':');
    if (end == std::string::npos) {
        directory.clear();
        file = path;
        return;
    }
    directory = path.substr(0, end + 1);
    file = path.substr(end + 1);
}

// Judged before it is looked at, so that a place that may not be read answers alike whatever it holds.
// Only a regular file that opens counts; nothing else is opened, since opening a device may act on it.
bool QVX_File_Exist(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    std::string judged;
    if (!UNIX_Read_Permitted(name, &judged))
        return false;
    struct stat status;
    if (!UNIX_Stat_Judged(judged, status) || !S_ISREG(status.st_mode))
        return false;
    const int descriptor = UNIX_Open_Judged(judged, O_RDONLY | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    const bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    close(descriptor);
    return regular;
}

bool QVX_Is_Special_File(const char* name)
{
    std::string judged;
    struct stat status;
    return name != nullptr && name[0] != '\0' && UNIX_Read_Permitted(name, &judged) &&
           UNIX_Stat_Judged(judged, status) && !S_ISREG(status.st_mode);
}
