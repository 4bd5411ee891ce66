// The render options: one record, `opts`, that the command line, the INI files and the scene fill and that
// every part of the program reads. The defaults are set by init_vars at the start of each run.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/qvxms.h"

// Bits of opts.Options.
constexpr uint32_t DISPLAY_FLAG = 0x1;
constexpr uint32_t VERBOSE_FLAG = 0x2;
constexpr uint32_t OUTPUT_TO_FILE_FLAG = 0x4;
constexpr uint32_t PAUSE_WHEN_DONE_FLAG = 0x8;
constexpr uint32_t ANTIALIAS_FLAG = 0x10;
constexpr uint32_t TEST_ABORT_FLAG = 0x40;
constexpr uint32_t CONTINUE_TRACE_FLAG = 0x80;
constexpr uint32_t BUFFER_OUTPUT_FLAG = 0x100;
constexpr uint32_t JITTER_FLAG = 0x200;
constexpr uint32_t MOSAIC_PREVIEW_FLAG = 0x400;
constexpr uint32_t SPLIT_UNIONS_FLAG = 0x800;
constexpr uint32_t VISTA_BUFFER_FLAG = 0x1000;
constexpr uint32_t LIGHT_BUFFER_FLAG = 0x2000;
constexpr uint32_t DRAW_VISTAS_FLAG = 0x4000;
constexpr uint32_t REMOVE_BOUNDS_FLAG = 0x8000;
constexpr uint32_t CYCLIC_ANIMATION_FLAG = 0x10000;
constexpr uint32_t OUTPUT_ALPHA_FLAG = 0x20000;
constexpr uint32_t HF_GRAY_16_FLAG = 0x40000;
constexpr uint32_t GAMMA_CORRECT_FLAG = 0x80000;
constexpr uint32_t INPUT_FROM_STDIN_FLAG = 0x100000;
constexpr uint32_t OUTPUT_TO_STDOUT_FLAG = 0x200000;

constexpr uint32_t DEFAULT_OPTIONS =
    OUTPUT_TO_FILE_FLAG | JITTER_FLAG | VISTA_BUFFER_FLAG | LIGHT_BUFFER_FLAG | REMOVE_BOUNDS_FLAG;  // 0xB204

// Bits of opts.Quality_Flags.
constexpr uint32_t QUALITY_COLOUR_ONLY_FLAG = 0x1;
constexpr uint32_t QUALITY_QUICK_COLOUR_FLAG = 0x2;
constexpr uint32_t QUALITY_SHADOWS_FLAG = 0x4;
constexpr uint32_t QUALITY_AREA_LIGHTS_FLAG = 0x8;
constexpr uint32_t QUALITY_REFRACTION_FLAG = 0x10;
constexpr uint32_t QUALITY_REFLECTION_FLAG = 0x20;
constexpr uint32_t QUALITY_NORMALS_FLAG = 0x40;
constexpr uint32_t QUALITY_MEDIA_FLAG = 0x80;

// Quality level -> quality bits; the last two entries are never used.
constexpr uint32_t Quality_Values[12] = {3, 3, 2, 2, 6, 14, 28, 28, 124, 252, 0, 0};

enum Histogram_Type_Code : int
{
    HIST_TYPE_CSV = 0,
    HIST_TYPE_SYS = 1,
    HIST_TYPE_PPM = 2,
    HIST_TYPE_TARGA = 3,
    HIST_TYPE_PNG = 4,
    HIST_TYPE_NONE = 5,
};

// The six points of a run at which a configured shell command runs.
enum shelltype : int
{
    SHELLOUT_PRE_SCENE = 0,
    SHELLOUT_PRE_FRAME = 1,
    SHELLOUT_POST_FRAME = 2,
    SHELLOUT_POST_SCENE = 3,
    SHELLOUT_USER_ABORT = 4,
    SHELLOUT_FATAL_ERROR = 5,
    MAX_SHELLS = 6,
};

// What happens when a shell command fails.
enum Shell_Return : int
{
    SHELL_RETURN_IGNORE = 0,
    SHELL_RETURN_QUIT = 1,
    SHELL_RETURN_USER_ABORT = 2,
    SHELL_RETURN_FATAL = 3,
    SHELL_RETURN_SKIP = 4,
    SHELL_RETURN_ALL = 5,
};

struct shelldata
{
    int Return_Action = SHELL_RETURN_IGNORE;
    int Act_On_Success = 0;
    std::string Command;  // empty: no command
};

constexpr int MAX_LIBRARIES = 25;

struct Render_Options_Struct
{
    int Buffer_Size;
    uint32_t Options;
    char Video_Mode;
    char Palette;
    char Output_File_Type;
    int Output_Quality;
    int Output_File_Handle_Type;
    std::string Input_File_Name;
    std::string Output_File_Name;
    std::string Output_Path;
    std::string Output_Numbered_Name;
    std::string Scene_Name;
    float Display_Gamma;
    float Gamma_Factor;
    uint32_t Quality_Flags;
    int Antialias_Depth;
    double Antialias_Threshold;
    double Jitter_Amount;
    int Test_Abort_Count;
    std::string Library_Paths[MAX_LIBRARIES];
    int Library_Path_Count;
    int Start_Column;
    int End_Column;
    double Start_Column_Fraction;
    double End_Column_Fraction;
    int Start_Row;
    int End_Row;
    double Start_Row_Fraction;
    double End_Row_Fraction;
    int Language_Version;
    unsigned char Bounding;
    int Bounding_Threshold;
    int Quality;
    int Preview_Start_Size;
    int Preview_End_Size;
    int Animation_Mode;
    double Clock;
    int Frame_Number;
    int Initial_Frame;
    double Initial_Clock;
    int Final_Frame;
    int Frame_Number_Digits;
    double Final_Clock;
    int Subset_Start_Frame;
    double Subset_Start_Fraction;
    int Subset_End_Frame;
    double Subset_End_Fraction;
    unsigned char Field_Render;
    unsigned char Odd_Field;

    // Radiosity settings; the scene's radiosity block fills them.
    double Radiosity_Brightness;
    int Radiosity_Count;
    double Radiosity_Distance_Maximum;
    double Radiosity_Error_Bound;
    double Radiosity_Gray_Threshold;
    double Radiosity_Low_Error_Factor;
    double Radiosity_Minimum_Reuse;
    int Radiosity_Nearest_Count;
    int Radiosity_Recursion_Limit;
    int Radiosity_Unread_Setting;
    int Radiosity_Cache_Read_On_Continue;
    int Radiosity_Cache_Save_While_Tracing;
    int Radiosity_Cache_Always_Read;
    int Radiosity_Cache_Keep_On_Abort;
    int Radiosity_Cache_Keep_Always;
    int Radiosity_Preview_Done;
    double Radiosity_Saved_Error_Bound;
    double Radiosity_Max_Sample;
    double Radiosity_ADC_Bailout;
    int Radiosity_Use_Normal;
    int Radiosity_Use_Media;
    std::string Radiosity_Load_File;  // empty: none
    std::string Radiosity_Save_File;  // empty: none
    int Radiosity_Always_Sample;
    char Radiosity_Enabled;
    double Radiosity_Pretrace_Start;
    double Radiosity_Pretrace_End;

    int Histogram_Grid_X;
    int Histogram_Grid_Y;
    unsigned char Create_Histogram;
    int Histogram_Type;
    int Histogram_File_Handle_Type;
    std::string Histogram_Name;
    shelldata Shellouts[MAX_SHELLS];
    std::string Create_Ini;
    std::string Include_Header;
    int Sampling_Method;
    int Scene_Parsed;
    uint32_t Preferences;
    int Warning_Level;
    int String_Encoding;
    int Noise_Generator;
    QVXMSData Declared_Constants;
    char Stereo_Trace;
    char Stereo_Cache;
    double Stereo_Cache_Tolerance;
};

extern Render_Options_Struct opts;

// Sets every field to its default; the release of heap-held fields (the declared constants) is the
// caller's (init_vars after close_all).
void Set_Default_Options();
