// The start-up INI files: the one named by QVXINI, or else the first usable of ./quvix.ini, ~/.quvixrc and
// the system-wide quvix.ini. Those last three no scene can name, so they are read without the read check;
// the files they include are checked.
#include <cstdlib>
#include <string>

#include "foundation/file_qvx.h"
#include "foundation/source_place.h"
#include "foundation/userio.h"
#include "frontend/optin.h"
#include "frontend/options.h"
#include "frontend/qvxms.h"
#include "frontend/qvxmsrec.h"
#include "frontend/unix.h"

const char* Option_String_Ptr = nullptr;

namespace {

constexpr uint32_t RENDER_OPTIONS_CLASS = Four_CC("ROpt");

void Assert_Message(bool condition, const char* message,
                    const Source_Place where = Source_Place::current())
{
    QVXMS_AssertFunction(condition, message, where.file_name(), long(where.line()));
}

// The file part of "file.ini[section]".
std::string Ini_File_Part(const char* ini_name)
{
    const std::string text = ini_name;
    return text.substr(0, text.find('['));
}

int Apply_Ini_File(const char* ini_name, bool trusted)
{
    if (trusted)
        UNIX_Trust_Start_Up_File(Ini_File_Part(ini_name).c_str());
    const int result = parse_ini_file(ini_name);
    UNIX_Trust_Start_Up_File(nullptr);
    return result;
}

// A place that is only looked at: a file that is missing, refused or not a regular file is passed over
// alike, so the look tells nothing of what lies beyond a link and never waits on a pipe.
bool Ini_File_Present(const char* ini_name, bool trusted)
{
    if (trusted)
        UNIX_Trust_Start_Up_File(ini_name);
    const bool present = QVX_File_Exist(ini_name);
    UNIX_Trust_Start_Up_File(nullptr);
    return present;
}

}  // namespace

int parse_ini_file(const char* name)
{
    QVXMSData object = {};
    if (QVXMSObject_New(&object, RENDER_OPTIONS_CLASS) != QVXMS_OK) {
        Assert_Message(false, "QVXMSObject_New failed, cannot ini file line.");
        return -1;
    }
    int32_t empty_count = 0;
    QVXMSObject_Count(&object, &empty_count);
    const bool read = quvix_inifile2object(name, &object) == 0;

    // A file that fails part of the way still counts as not applied, but the options it gave before the
    // failing line stay, as they would have from the command line.
    int32_t count = 0;
    QVXMSObject_Count(&object, &count);
    bool received = true;
    if (read || count > empty_count) {
        received = Receive_RenderOptions(&object, nullptr, 0) == 0;
        Assert_Message(received, "Receive_RenderOptions failed, cannot use ini file.");
    }
    QVXMSObject_Delete(&object);
    return read && received ? 0 : -1;
}

void UNIX_Process_Env()
{
    Option_String_Ptr = std::getenv("QVXINI");
    if (Option_String_Ptr == nullptr)
        return;
    if (Apply_Ini_File(Option_String_Ptr, true) != 0) {
        Warning(0, "Could not find '%s' as specified in QVXINI environment.\n", Option_String_Ptr);
        Option_String_Ptr = nullptr;
    }
}

// The first two places are probed with warnings silenced, and a Warning_Level they set does not stay.
void UNIX_Process_Quvix_Ini()
{
    if (Option_String_Ptr != nullptr)
        return;
    const int warning_level = opts.Warning_Level;
    opts.Warning_Level = 0;

    // The working directory may be closed to reading: the file is then passed over as if missing.
    const char* const local_file = "./quvix.ini";
    if (Ini_File_Present(local_file, false) && Apply_Ini_File(local_file, false) == 0) {
        opts.Warning_Level = warning_level;
        return;
    }
    if (!home_value.empty()) {
        Option_String_Ptr = home_value.c_str();
        const std::string user_file = home_value + "/.quvixrc";
        if (Apply_Ini_File(user_file.c_str(), true) == 0) {
            opts.Warning_Level = warning_level;
            return;
        }
        Option_String_Ptr = nullptr;
    }

    // Most systems have no such file; its outcome does not matter, so a missing one is not reported.
    opts.Warning_Level = warning_level;
    const std::string system_file = std::string(QVX_SYSCONF_DIR) + "/quvix.ini";
    if (Ini_File_Present(system_file.c_str(), true))
        Apply_Ini_File(system_file.c_str(), true);
}
