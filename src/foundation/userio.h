// The eight text streams and the calls that report to the user: debug text, warnings filtered by level and
// language version, possible errors, and the fatal errors that end the run with exit code 1.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#define QVX_PRINTF(format_index, first_argument) __attribute__((format(printf, format_index, first_argument)))

enum Stream_Id : int
{
    BANNER_STREAM = 0,
    STATUS_STREAM = 1,
    DEBUG_STREAM = 2,
    FATAL_STREAM = 3,
    RENDER_STREAM = 4,
    STATISTIC_STREAM = 5,
    WARNING_STREAM = 6,
    ALL_STREAM = 7,
    MAX_STREAMS = 8,
};

class qvx_ostream_class;
using Console_Function = void (*)(const char* text);

struct Stream_Info_Struct
{
    qvx_ostream_class* Stream_File = nullptr;
    std::string Stream_Name;  // empty: no file
    Console_Function Stream_Console = nullptr;
};

extern Stream_Info_Struct Stream_Info[MAX_STREAMS];
extern const char* const DefaultFile[MAX_STREAMS];  // null: the stream has no default file

void QVX_Std_Console(const char* text);
void QVX_Std_DummyConsole(const char* text);

void Init_Text_Streams();
void Open_Text_Streams();
// False when a stream file lost text: a write, flush or close of it failed. The run must then not end
// with exit code 0.
bool Destroy_Text_Streams();

// Text of any length, formatted printf-style.
std::string Format_Text(const char* format, ...) QVX_PRINTF(1, 2);
std::string Format_Text_V(const char* format, va_list arguments);

void stream_puts(int stream, const char* text);
void stream_printf(int stream, const char* format, ...) QVX_PRINTF(2, 3);
void stream_write(int stream, std::string_view text);  // finished text, passed as data

int Debug_Info(const char* format, ...) QVX_PRINTF(1, 2);
int Warning(unsigned version, const char* format, ...) QVX_PRINTF(2, 3);
int WarningAt(unsigned version, const char* file_name, long line, const char* format, ...) QVX_PRINTF(4, 5);
int PossibleError(const char* format, ...) QVX_PRINTF(1, 2);
[[noreturn]] void Error(const char* format, ...) QVX_PRINTF(1, 2);
[[noreturn]] void ErrorAt(const char* file_name, long line, const char* format, ...) QVX_PRINTF(3, 4);

void cleanup_string(char* text);
