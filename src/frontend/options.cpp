// The render options record and its defaults.
#include "frontend/options.h"

// Holds the global options record and puts it back to its defaults one field at a time. Because
// opts has static storage, its numbers are zero and its strings empty until Set_Default_Options
// first runs. The function assigns to the existing record instead of replacing it, so a field it
// does not name keeps whatever value it had before the call.
Render_Options_Struct opts;

void Set_Default_Options()
{
    opts.Buffer_Size = 0;
    opts.Options = DEFAULT_OPTIONS;
    opts.Video_Mode = '0';
    opts.Palette = '3';
    opts.Output_File_Type = 't';
    opts.Output_Quality = 8;
    opts.Output_File_Handle_Type = 0;
    opts.Input_File_Name = "OBJECT.QVX";
    opts.Output_File_Name.clear();
    opts.Output_Path.clear();
    opts.Output_Numbered_Name.clear();
    opts.Scene_Name.clear();
    opts.Display_Gamma = 2.2f;
    // Reciprocal of Display_Gamma, about 0.4545; a new default for one needs a matching default
    // for the other.
    opts.Gamma_Factor = float(1.0 / 2.2);
    // Entry 9 is 252, which sets every quality bit except the two lowest. It has to agree with the
    // level stored in opts.Quality further down, as neither is derived from the other here.
    opts.Quality_Flags = Quality_Values[9];
    opts.Antialias_Depth = 3;
    opts.Antialias_Threshold = 0.3;
    opts.Jitter_Amount = 1.0;
    opts.Test_Abort_Count = 0;
    // Clears all 25 slots, not just the first Library_Path_Count, so no old path can reappear when
    // the count grows again.
    for (std::string& path : opts.Library_Paths)
        path.clear();
    opts.Library_Path_Count = 0;
    opts.Start_Column = 0;
    opts.End_Column = -1;
    opts.Start_Column_Fraction = 0.0;
    opts.End_Column_Fraction = 1.0;
    opts.Start_Row = 0;
    opts.End_Row = -1;
    opts.Start_Row_Fraction = 0.0;
    opts.End_Row_Fraction = 1.0;
    // Version times 100; Print_Options divides by 100.0 and shows 3.5.
    opts.Language_Version = 350;
    opts.Bounding = 1;
    opts.Bounding_Threshold = 25;
    opts.Quality = 9;
    opts.Preview_Start_Size = 1;
    opts.Preview_End_Size = 1;
    opts.Animation_Mode = 0;
    opts.Clock = 0.0;
    opts.Frame_Number = 0;
    opts.Initial_Frame = 1;
    opts.Initial_Clock = 0.0;
    opts.Final_Frame = -1;
    opts.Frame_Number_Digits = 0;
    opts.Final_Clock = 1.0;
    opts.Subset_Start_Frame = -1;
    opts.Subset_Start_Fraction = -1.0;
    opts.Subset_End_Frame = -1;
    opts.Subset_End_Fraction = -1.0;
    opts.Field_Render = 0;
    opts.Odd_Field = 0;

    opts.Radiosity_Brightness = 1.0;
    opts.Radiosity_Count = 35;
    opts.Radiosity_Distance_Maximum = 0.0;
    opts.Radiosity_Error_Bound = 1.8;
    opts.Radiosity_Gray_Threshold = 0.0;
    opts.Radiosity_Low_Error_Factor = 0.5;
    opts.Radiosity_Minimum_Reuse = 0.015;
    opts.Radiosity_Nearest_Count = 5;
    opts.Radiosity_Recursion_Limit = 3;
    opts.Radiosity_Unread_Setting = 6;
    opts.Radiosity_Cache_Read_On_Continue = 1;
    opts.Radiosity_Cache_Save_While_Tracing = 1;
    opts.Radiosity_Cache_Always_Read = 0;
    opts.Radiosity_Cache_Keep_On_Abort = 1;
    opts.Radiosity_Cache_Keep_Always = 0;
    // Radiosity_Preview_Done and Radiosity_Saved_Error_Bound belong to the radiosity code.
    opts.Radiosity_Max_Sample = -1.0;
    opts.Radiosity_ADC_Bailout = 0.01;
    opts.Radiosity_Use_Normal = 0;
    opts.Radiosity_Use_Media = 0;
    opts.Radiosity_Load_File.clear();
    opts.Radiosity_Save_File.clear();
    opts.Radiosity_Always_Sample = 1;
    opts.Radiosity_Enabled = 0;
    opts.Radiosity_Pretrace_Start = 0.08;
    opts.Radiosity_Pretrace_End = 0.04;

    opts.Histogram_Grid_X = 0;
    opts.Histogram_Grid_Y = 0;
    opts.Create_Histogram = 0;
    opts.Histogram_Type = HIST_TYPE_NONE;
    opts.Histogram_File_Handle_Type = 0;
    opts.Histogram_Name.clear();
    // Assigning a fresh shelldata brings back its member initialisers: ignore the result, no
    // action on success, empty command.
    for (shelldata& shell : opts.Shellouts)
        shell = shelldata{};
    opts.Create_Ini.clear();
    opts.Include_Header.clear();
    opts.Sampling_Method = 1;
    opts.Scene_Parsed = 0;
    opts.Preferences = 0;
    opts.Warning_Level = 10;
    opts.String_Encoding = 0;
    opts.Noise_Generator = 2;
    // Nothing is freed here; the old pointer is simply overwritten.
    opts.Declared_Constants = {QVXMS_TYPE_LIST, 0, nullptr};
    opts.Stereo_Trace = 1;
    opts.Stereo_Cache = 1;
    opts.Stereo_Cache_Tolerance = 1.0;
}
