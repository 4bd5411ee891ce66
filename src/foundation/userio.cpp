// The eight text streams and the reporting calls on top of them. Every message is formatted into a string
// of its own length and handed on as data, so a scene-supplied name can neither be cut nor act as a format.
#include "foundation/userio.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "foundation/file_qvx.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "frontend/shellout.h"
#include "frontend/unix.h"
#include "parser/tokenize.h"

// Streams 0 to 6 reach the console from the very start, so help text printed before the run is set up
// is seen; the all stream only ever goes to its file.
Stream_Info_Struct Stream_Info[MAX_STREAMS] = {
    {nullptr, {}, QVX_Std_Console}, {nullptr, {}, QVX_Std_Console}, {nullptr, {}, QVX_Std_Console},
    {nullptr, {}, QVX_Std_Console}, {nullptr, {}, QVX_Std_Console}, {nullptr, {}, QVX_Std_Console},
    {nullptr, {}, QVX_Std_Console}, {nullptr, {}, nullptr},
};

const char* const DefaultFile[MAX_STREAMS] = {
    nullptr, nullptr, "debug.out", "fatal.out", "render.out", "stats.out", "warning.out", "alltext.out",
};

namespace {

constexpr const char* INCLUDE_HINT = "Check that the file is in a directory specifed with a +L switch\n"
                                     "or 'Library_Path=' .INI item. Standard include files are in the\n"
                                     "include directory or folder. Please read your documentation carefully.";

// Set while a fatal error is being handled: the fatal-error command and the release of everything run
// once, and a second fatal error only adds its message.
bool Handling_Fatal_Error = false;

bool Console_Given_Up = false;

bool Valid_Stream(int stream)
{
    return stream >= 0 && stream < MAX_STREAMS;
}

const char* Stage_Text()
{
    if (Stage < 0 || Stage >= STAGE_COUNT)
        return "Error";
    return Stage_Names[Stage].Stage_Text;
}

void Write_To_File(qvx_ostream_class* file, std::string_view text, bool line_end)
{
    if (file == nullptr)
        return;
    file->write(text.data(), text.size());
    if (line_end)
        *file << '\n';
    file->flush();
}

// The file of the stream and, for every stream but the all stream itself, the all stream's file.
void Write_To_Files(int stream, std::string_view text, bool line_end)
{
    Write_To_File(Stream_Info[stream].Stream_File, text, line_end);
    if (stream != ALL_STREAM)
        Write_To_File(Stream_Info[ALL_STREAM].Stream_File, text, line_end);
}

// Only a warning level of 10 or more shows version-0 warnings; versioned warnings show only for scenes
// written in a later language version.
bool Warning_Shown(unsigned version)
{
    const int level = opts.Warning_Level;
    if (level <= 4)
        return false;
    if (level <= 9 && version == 0)
        return false;
    return version < static_cast<unsigned>(opts.Language_Version);
}

void Write_Warning(const std::string& message)
{
    stream_write(WARNING_STREAM, "Warning: ");
    stream_puts(WARNING_STREAM, message.c_str());
}

[[noreturn]] void End_At_Once()
{
    std::fflush(nullptr);
    std::_Exit(1);
}

// Steps shared by Error and ErrorAt once the message is written.
[[noreturn]] void Finish_Fatal_Error()
{
    Terminate_Tokenizer();
    qvx_shellout(SHELLOUT_FATAL_ERROR);
    quvix_exit(1);
}

}  // namespace

// A stop that cuts a console write short means standard error has stalled: later text is dropped, so
// that the run can end.
void QVX_Std_Console(const char* text)
{
    if (Console_Given_Up)
        return;
    if ((std::fputs(text, stderr) == EOF || std::fflush(stderr) != 0) && UNIX_Interrupted_By_Stop(errno))
        Console_Given_Up = true;
}

void QVX_Std_DummyConsole(const char*)
{
}

void Init_Text_Streams()
{
    for (int i = 0; i < MAX_STREAMS; i++) {
        Stream_Info[i].Stream_File = nullptr;
        Stream_Info[i].Stream_Name.clear();
        Stream_Info[i].Stream_Console = i == ALL_STREAM ? nullptr : QVX_Std_Console;
    }
}

void Open_Text_Streams()
{
    const bool append = (opts.Options & CONTINUE_TRACE_FLAG) != 0;
    for (auto& info : Stream_Info) {
        if (info.Stream_Name.empty())
            continue;
        delete info.Stream_File;
        info.Stream_File = QVX_New_OStream(info.Stream_Name.c_str(), FILE_TYPE_TEXT, append);
        if (info.Stream_File != nullptr)
            continue;
        if (append)
            Warning(0, "Could not append stream to file %s.", info.Stream_Name.c_str());
        else
            Warning(0, "Could not write stream to file %s.", info.Stream_Name.c_str());
    }
}

bool Destroy_Text_Streams()
{
    bool all_written = true;
    for (auto& info : Stream_Info) {
        if (info.Stream_File != nullptr) {
            if (!*info.Stream_File || !info.Stream_File->close())
                all_written = false;
            delete info.Stream_File;
            info.Stream_File = nullptr;
        }
        info.Stream_Name.clear();
    }
    return all_written;
}

std::string Format_Text_V(const char* format, va_list arguments)
{
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
        return {};

    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

std::string Format_Text(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = Format_Text_V(format, arguments);
    va_end(arguments);
    return text;
}

void stream_write(int stream, std::string_view text)
{
    if (!Valid_Stream(stream))
        return;
    if (Stream_Info[stream].Stream_Console != nullptr)
        Stream_Info[stream].Stream_Console(std::string(text).c_str());
    Write_To_Files(stream, text, false);
}

// A console line ends with a newline and a form feed; the same line in a file with a newline only.
void stream_puts(int stream, const char* text)
{
    if (!Valid_Stream(stream))
        return;
    if (text == nullptr)
        text = "";
    if (Stream_Info[stream].Stream_Console != nullptr) {
        Stream_Info[stream].Stream_Console(text);
        Stream_Info[stream].Stream_Console("\n\f");
    }
    Write_To_Files(stream, text, true);
}

void stream_printf(int stream, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = Format_Text_V(format, arguments);
    va_end(arguments);
    stream_write(stream, text);
}

int Debug_Info(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string message = Format_Text_V(format, arguments);
    va_end(arguments);

    stream_write(DEBUG_STREAM, message);
    Do_Cooperate(0);
    return 0;
}

int Warning(unsigned version, const char* format, ...)
{
    if (!Warning_Shown(version))
        return 0;

    va_list arguments;
    va_start(arguments, format);
    const std::string message = Format_Text_V(format, arguments);
    va_end(arguments);

    if (Stage_Shows_Scene_Position())
        Where_Warning("");
    Write_Warning(message);
    Do_Cooperate(0);
    return 0;
}

int WarningAt(unsigned version, const char* file_name, long line, const char* format, ...)
{
    if (!Warning_Shown(version))
        return 0;

    va_list arguments;
    va_start(arguments, format);
    const std::string message = Format_Text_V(format, arguments);
    va_end(arguments);

    stream_write(WARNING_STREAM, Format_Text("File: %s  Line: %ld\n", file_name != nullptr ? file_name : "", line));
    Write_Warning(message);
    Do_Cooperate(0);
    return 0;
}

int PossibleError(const char* format, ...)
{
    if (opts.Warning_Level == 0)
        return 0;

    va_list arguments;
    va_start(arguments, format);
    const std::string message = Format_Text_V(format, arguments);
    va_end(arguments);

    if (Stage_Shows_Scene_Position()) {
        Where_Warning("");
        stream_write(WARNING_STREAM, "Error: ");
    } else {
        stream_write(WARNING_STREAM, Format_Text("Possible %s: ", Stage_Text()));
    }
    stream_puts(WARNING_STREAM, message.c_str());
    Do_Cooperate(0);
    return 0;
}

void Error(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string message = Format_Text_V(format, arguments);
    va_end(arguments);

    if (Handling_Fatal_Error) {
        stream_write(FATAL_STREAM, Format_Text("%s: ", Stage_Text()));
        stream_puts(FATAL_STREAM, message.c_str());
        End_At_Once();
    }
    Handling_Fatal_Error = true;

    if (Stage_Shows_Scene_Position())
        Where_Error("");
    stream_write(FATAL_STREAM, Format_Text("%s: ", Stage_Text()));
    stream_puts(FATAL_STREAM, message.c_str());
    if (Stage == STAGE_INCLUDE)
        Warning(0, "%s", INCLUDE_HINT);
    Finish_Fatal_Error();
}

void ErrorAt(const char* file_name, long line, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string message = Format_Text_V(format, arguments);
    va_end(arguments);

    const bool again = Handling_Fatal_Error;
    Handling_Fatal_Error = true;

    stream_write(FATAL_STREAM, Format_Text("File: %s  Line: %ld\n", file_name != nullptr ? file_name : "", line));
    stream_write(FATAL_STREAM, "Fatal Error: ");
    stream_puts(FATAL_STREAM, message.c_str());
    if (again)
        End_At_Once();
    Finish_Fatal_Error();
}

void cleanup_string(char* text)
{
    for (; text != nullptr && *text != '\0'; text++) {
        if (*text == '\n')
            *text = ' ';
    }
}
