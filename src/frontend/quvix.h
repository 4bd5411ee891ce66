// The spine of the program: start-up, the stages that label error messages, the frame loop and the two
// ways a run ends.
#pragma once

#include <csignal>
#include <cstdint>

#include "foundation/userio.h"
#include "frontend/qvxms.h"

enum Stage_Value : int
{
    STAGE_FATAL_INIT = 0,
    STAGE_STARTUP = 1,
    STAGE_BANNER = 2,
    STAGE_INIT = 3,
    STAGE_ENVIRONMENT = 4,
    STAGE_COMMAND_LINE = 5,
    STAGE_FILE_INIT = 6,
    STAGE_PARSE = 7,
    STAGE_CONTINUE_TRACE = 8,
    STAGE_RENDERING = 9,
    STAGE_SHUTDOWN = 10,
    STAGE_INI_FILE = 11,
    STAGE_CLEANUP_PARSE = 12,
    STAGE_SLAB_BUILDING = 13,
    STAGE_PARSER_INIT = 14,
    STAGE_INCLUDE = 15,
    STAGE_FOUND_INSTEAD = 16,
    STAGE_COUNT = 17,
};

struct Stage_Name_Struct
{
    int Stage_Value;
    const char* Stage_Text;
};

extern int Stage;
extern const Stage_Name_Struct Stage_Names[STAGE_COUNT];

// True while the scene position belongs in error and warning messages.
inline bool Stage_Shows_Scene_Position()
{
    return Stage == STAGE_PARSE || Stage == STAGE_INCLUDE || Stage == STAGE_FOUND_INSTEAD;
}

extern int pre_init_flag;
extern int Cooperate_Render_Flag;
extern int closed_flag;
extern volatile std::sig_atomic_t Stop_Flag;

// Phase times of the current frame and totals of the run, in seconds.
extern double tstart, tstop;
extern double tparse, tparse_frame, tparse_total;
extern double tphoton, tphoton_frame, tphoton_total;
extern double trender, trender_frame, trender_total;

extern double Clock_Delta;  // clock step between frames

// Features a scene used that are marked experimental; named in a warning after parsing.
extern int Experimental_Flag;
constexpr int EXPERIMENTAL_RADIOSITY_FLAG = 0x1;
constexpr int EXPERIMENTAL_SLOPE_PATTERN_FLAG = 0x2;
constexpr int EXPERIMENTAL_FUNCTION_HF_FLAG = 0x4;
constexpr int EXPERIMENTAL_SPLINE_FLAG = 0x8;
constexpr int EXPERIMENTAL_TIFF_FLAG = 0x10;

int quvix_main(int argc, char** argv);
void quvix_init();
int quvix_render(int argc, char** argv);
[[noreturn]] void quvix_exit(int code);
void quvix_terminate();
void init_vars();
void close_all();
void Do_Cooperate(int level);

// The frame loop and the fix-ups before it.
void fix_up_scene_name();
void fix_up_animation_values();
void fix_up_rendering_window();
int FrameLoop();
void FrameRender();
void variable_store(int flag);

void QVX_Std_Split_Time(double seconds, long* hours, long* minutes, double* remaining_seconds);
unsigned closest_power_of_2(unsigned n);
int qvx_stricmp(const char* a, const char* b);

// Formats a text and stores it as a string attribute of a message object; the message system's result.
int QVXMSUtil_SetFormatString(QVXMSData* object, uint32_t key, const char* format, ...) QVX_PRINTF(3, 4);
