// The Unix layer: start-up files, environment, the configuration files that restrict file access and shell
// commands, signals, the pixel timer, and the display hooks (text or X11 preview).
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <istream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <vector>

// Display hooks, set at start-up to the text display or the X11 preview.
extern int (*UNIX_display_init)(int width, int height);
extern void (*UNIX_display_plot)(int x, int y, unsigned r, unsigned g, unsigned b, unsigned a);
extern void (*UNIX_display_plot_rect)(int x1, int y1, int x2, int y2, unsigned r, unsigned g, unsigned b, unsigned a);
extern void (*UNIX_display_plot_box)(int x1, int y1, int x2, int y2, unsigned r, unsigned g, unsigned b, unsigned a);
extern void (*UNIX_display_finished)();
extern void (*UNIX_display_close)();
extern int (*UNIX_Test_Abort)();
extern void (*UNIX_finish_quvix)();

extern std::string home_value;         // HOME, empty when unset
extern const char* Option_String_Ptr;  // set when the QVXINI file or ~/.quvixrc was applied
extern int Abort_Test_Every;           // abort checks between two calls of the abort hook
extern int Display_Started;            // the result of UNIX_display_init; 0 while no preview is open

void UNIX_init_quvix(int* argc, char*** argv);
int XwinMode(int argc, char** argv);  // 1 when the X11 display is chosen
void UNIX_Process_Env();
void UNIX_Process_Quvix_Ini();
int parse_ini_file(const char* name);  // applies one INI file: 0, or -1 when it was not applied

// The file and shell restrictions. Every path is judged with its links resolved, and is matched against
// the list entries by whole components.
constexpr size_t MAX_PERMITTED_PATHS = 64;
using Permitted_Path_List = std::array<std::string, MAX_PERMITTED_PATHS>;  // an empty entry is unused

extern char io_all_allowed;
extern char io_read_allowed;
extern char shellout_allowed;
extern char cwd_io_allowed;
extern Permitted_Path_List system_read_paths;
extern Permitted_Path_List system_write_paths;
extern Permitted_Path_List user_read_paths;
extern Permitted_Path_List user_write_paths;
extern std::string sysconf_name;   // the system-wide configuration file
extern std::string userconf_name;  // ~/.quvix.conf, empty when HOME is unset

void UNIX_Process_IO_Restrictions();
void UNIX_Process_Quvix_Conf(std::istream& file, const char* file_name, Permitted_Path_List& read_paths,
                             Permitted_Path_List& write_paths);

// 1 when the access is permitted, otherwise a fatal error. The path that was judged (links resolved) is
// stored in `judged_path` when one is given; that is the name to open, so that a link changed between the
// check and the open cannot lead elsewhere. The file type is not consulted.
int UNIX_Allow_File_Read(const char* name, unsigned int file_type, std::string* judged_path = nullptr);
int UNIX_Allow_File_Write(const char* name, unsigned int file_type, std::string* judged_path = nullptr);
// The read test alone, without the error: true when reading `name` is permitted. `judged_path` gets the
// path that was judged either way.
bool UNIX_Read_Permitted(const char* name, std::string* judged_path);

// Acting on what was judged. A judged path (absolute, every link resolved) is walked from the root one
// component at a time without following any link, so that a link put in its way after the check makes the
// call fail rather than lead elsewhere, and a write creates or truncates nothing but the judged file. A
// path that could not be resolved (only where nothing restricts it) is used as it stands.
int UNIX_Open_Judged(const std::string& path, int flags, mode_t mode = 0666);  // -1 with errno
// An input is opened without waiting on a pipe that has no writer, and must be a regular file: anything
// else ends the run with UNIX_Not_Regular_Error, or sets `not_regular` when one is given. -1 with errno
// when it cannot be opened.
int UNIX_Open_Input(const std::string& path, bool* not_regular = nullptr);
[[noreturn]] void UNIX_Not_Regular_Error(const char* name);
std::FILE* UNIX_Fopen_Judged(const std::string& path, const char* mode, bool* not_regular = nullptr);
bool UNIX_Stat_Judged(const std::string& path, struct stat& status);       // a last link is not followed
bool UNIX_Rename_Judged(const std::string& from, const std::string& to);
bool UNIX_Remove_Judged(const std::string& path);
// Runs the script with /bin/sh when shell commands are allowed, the values as its positional parameters
// $1, $2, ..., and answers its wait status; -1 when refused.
int UNIX_System(const char* script, const std::vector<std::string>& values = {});

// While set, the INI-file candidates of this name (the name, with ".ini", with ".INI") are read without
// the read check: the start-up files that no scene can name. Files they include are checked. Null clears.
void UNIX_Trust_Start_Up_File(const char* name);

// Paths. `canonicalize_path` makes a path absolute against the working directory and resolves its links;
// for a name that does not exist yet, the resolved parent plus the last component (a dangling link is
// followed). False, leaving the path alone, when it cannot be resolved: an empty path, a relative one
// without a working directory, a loop of links.
bool canonicalize_path(std::string& path);
bool Path_Within(const std::string& path, const std::string& directory);  // whole components
int subdir(const std::string& path, const Permitted_Path_List& system_list, const Permitted_Path_List& user_list);
int incwd(const std::string& path);  // the path lies in the working directory or below
void QVX_basename(std::string& path);
void QVX_dirname(std::string& path);

// Signals: caught only while an image is traced. The handler records the signal; the abort poll of the
// tracing loops writes its status line through UNIX_Report_Signal.
extern volatile std::sig_atomic_t UNIX_Signal_Number;  // the last caught signal, 0 when none
extern volatile std::sig_atomic_t UNIX_Signal_Count;   // the stop count it raised
void UNIX_Abort_Start();
void UNIX_Abort_Handler(int signal_number);
void UNIX_Report_Signal();  // "\nGot %d SIGINT." and the like, once per recorded signal
// True when a write or read that failed was cut short by a caught signal while the run is being stopped:
// the stream then gives up what is left instead of waiting on a reader or writer that has stalled.
bool UNIX_Interrupted_By_Stop(int error_number);

// The pixel timer of the render-time histogram.
extern timeval hstart;
extern timeval hstop;
void UNIX_Timer_Start();
void UNIX_Timer_Stop();
unsigned UNIX_Timer_Count();  // in units of 10 microseconds

// The text display.
int QVX_Std_Display_Init(int width, int height);
void QVX_Std_Display_Plot(int x, int y, unsigned r, unsigned g, unsigned b, unsigned a);
void QVX_Std_Display_Plot_Rect(int x1, int y1, int x2, int y2, unsigned r, unsigned g, unsigned b, unsigned a);
void QVX_Std_Display_Plot_Box(int x1, int y1, int x2, int y2, unsigned r, unsigned g, unsigned b, unsigned a);
void QVX_Std_Display_Finished();
void QVX_Std_Display_Close();
int QVX_Std_Test_Abort();
void QVX_Std_Finish_Quvix();
