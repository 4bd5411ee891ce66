// Test helper: collects what the text streams send to the console, per stream, and puts the stream table
// and the options the reporting calls read back afterwards.
#pragma once

#include <array>
#include <string>

#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/quvix.h"

class Stream_Capture
{
public:
    Stream_Capture() : saved_level(opts.Warning_Level), saved_version(opts.Language_Version), saved_stage(Stage)
    {
        for (int i = 0; i < MAX_STREAMS; i++) {
            saved_console[i] = Stream_Info[i].Stream_Console;
            Stream_Info[i].Stream_Console = Consoles[i];
            text[i].clear();
        }
    }
    ~Stream_Capture()
    {
        for (int i = 0; i < MAX_STREAMS; i++)
            Stream_Info[i].Stream_Console = saved_console[i];
        opts.Warning_Level = saved_level;
        opts.Language_Version = saved_version;
        Stage = saved_stage;
    }
    Stream_Capture(const Stream_Capture&) = delete;
    Stream_Capture& operator=(const Stream_Capture&) = delete;

    // Everything the console of the stream received since the capture began.
    static std::string& Of(int stream) { return text[stream]; }

private:
    template <int I>
    static void Console(const char* part)
    {
        text[I] += part;
    }
    static constexpr Console_Function Consoles[MAX_STREAMS] = {Console<0>, Console<1>, Console<2>, Console<3>,
                                                               Console<4>, Console<5>, Console<6>, Console<7>};
    static inline std::array<std::string, MAX_STREAMS> text;

    Console_Function saved_console[MAX_STREAMS];
    int saved_level;
    int saved_version;
    int saved_stage;
};
