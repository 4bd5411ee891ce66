// Receiving messages. The options object, built from the command line or an INI file, is checked value by
// value and copied into `opts`, the image size of `Frame` and the console and file settings of the text
// streams; an object changes only what it carries, so later objects override earlier ones. The other
// handlers read and write INI files and start or stop a render on request.
#include "frontend/qvxmsrec.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/userio.h"
#include "frontend/optin.h"
#include "frontend/quvix.h"
#include "frontend/qvxmsend.h"
#include "parser/frame.h"

namespace {

constexpr QVXMSData EMPTY_VALUE = {QVXMS_TYPE_VOID, 0, nullptr};

constexpr int SMALLEST_BUFFER = 8192;  // bytes; a smaller output buffer is not worth having

// The readers give true when the object holds the key with a usable value, and leave the output alone
// otherwise.

bool Read_Int(QVXMSData* object, uint32_t key, int& value)
{
    int32_t number = 0;
    if (QVXMSUtil_GetInt(object, key, &number) != QVXMS_OK)
        return false;
    value = number;
    return true;
}

// Integers are accepted too; an infinity or a NaN is refused, since no option can use one.
bool Read_Float(QVXMSData* object, uint32_t key, double& value)
{
    float number = 0.0f;
    if (QVXMSUtil_GetFloat(object, key, &number) != QVXMS_OK || !std::isfinite(number))
        return false;
    value = number;
    return true;
}

bool Read_Bool(QVXMSData* object, uint32_t key, bool& value)
{
    int flag = 0;
    if (QVXMSUtil_GetBool(object, key, &flag) != QVXMS_OK)
        return false;
    value = flag != 0;
    return true;
}

bool Read_Text(QVXMSData* object, uint32_t key, std::string& text)
{
    return QVXMSUtil_GetText(object, key, text) == QVXMS_OK;
}

void Read_Option_Bit(QVXMSData* object, uint32_t key, uint32_t bit)
{
    if (bool on = false; Read_Bool(object, key, on))
        opts.Options = on ? opts.Options | bit : opts.Options & ~bit;
}

void Read_Flag(QVXMSData* object, uint32_t key, unsigned char& flag)
{
    if (bool on = false; Read_Bool(object, key, on))
        flag = on ? 1 : 0;
}

// Toward zero, held inside the int range.
int Truncate(double value)
{
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

int Upper(int code)
{
    return code >= 0 && code <= UCHAR_MAX ? std::toupper(code) : code;
}

int Lower(int code)
{
    return code >= 0 && code <= UCHAR_MAX ? std::tolower(code) : code;
}

bool Same_Name(const std::string& name, const char* standard)
{
    return name.size() == std::strlen(standard) && std::equal(name.begin(), name.end(), standard, [](char a, char b) {
               return Lower(static_cast<unsigned char>(a)) == Lower(b);
           });
}

// A name given as "-" stands for the standard stream; either spelling sets the bit and any other name
// clears it, so a real name given later wins over a "-" from a start-up file.
void Read_Stream_Name(QVXMSData* object, uint32_t key, std::string& field, const char* standard, uint32_t bit)
{
    std::string name;
    if (!Read_Text(object, key, name))
        return;
    if (name == "-")
        name = standard;
    const bool is_standard = Same_Name(name, standard);
    field = std::move(name);
    opts.Options = is_standard ? opts.Options | bit : opts.Options & ~bit;
}

// A start edge between 0 and 1 is a fraction of the image; a whole number resets the fraction, which the
// window fix-up would otherwise prefer.
void Read_Window_Start(QVXMSData* object, uint32_t key, int& whole, double& fraction)
{
    double value = 0.0;
    if (!Read_Float(object, key, value))
        return;
    if (value > 0.0 && value < 1.0) {
        whole = -1;
        fraction = value;
    } else {
        whole = Truncate(value);
        fraction = 0.0;
    }
}

// An end edge of exactly 1 is the whole width or height; a whole number needs no reset, since the fraction
// is used only while the edge is -1.
void Read_Window_End(QVXMSData* object, uint32_t key, int& whole, double& fraction)
{
    double value = 0.0;
    if (!Read_Float(object, key, value))
        return;
    if (value > 0.0 && value <= 1.0) {
        whole = -1;
        fraction = value;
    } else {
        whole = Truncate(value);
    }
}

// A subset edge below 1 is a fraction of the sequence; 1 is frame 1. A whole frame resets the fraction.
void Read_Subset_Edge(QVXMSData* object, uint32_t key, int& frame, double& fraction)
{
    double value = 0.0;
    if (!Read_Float(object, key, value))
        return;
    if (value > 0.0 && value < 1.0) {
        fraction = value;
    } else {
        frame = Truncate(value);
        fraction = -1.0;
    }
}

struct Histogram_Kind
{
    char Letter;
    int Type;
    int File_Handle_Type;
    const char* Extension;
};

constexpr Histogram_Kind HISTOGRAM_KINDS[] = {
    {'C', HIST_TYPE_CSV, 0, ".csv"},    {'S', HIST_TYPE_SYS, 4, ".tga"},   {'P', HIST_TYPE_PPM, 128, ".ppm"},
    {'T', HIST_TYPE_TARGA, 16, ".tga"}, {'N', HIST_TYPE_PNG, 256, ".png"},
};

const char* Histogram_Extension(int type)
{
    for (const Histogram_Kind& kind : HISTOGRAM_KINDS)
        if (kind.Type == type)
            return kind.Extension;
    return "";  // HIST_TYPE_NONE
}

void Default_Histogram_Name()
{
    if (opts.Create_Histogram && opts.Histogram_Name.empty())
        opts.Histogram_Name = std::string("histgram") + Histogram_Extension(opts.Histogram_Type);
}

void Read_Histogram_Type(QVXMSData* object)
{
    int code = 0;
    if (!Read_Int(object, Four_CC("HFTy"), code))
        return;
    const Histogram_Kind* found = nullptr;
    for (const Histogram_Kind& kind : HISTOGRAM_KINDS)
        if (Upper(code) == kind.Letter)
            found = &kind;
    if (found == nullptr) {
        Warning(0, "Unknown histogram output type '%c'.", char(code));
        found = &HISTOGRAM_KINDS[3];  // Targa
    }
    opts.Histogram_Type = found->Type;
    opts.Histogram_File_Handle_Type = found->File_Handle_Type;
    Default_Histogram_Name();
}

void Read_Buffer_Size(QVXMSData* object)
{
    int kilobytes = 0;
    if (!Read_Int(object, Four_CC("BufS"), kilobytes))
        return;
    const int64_t bytes = std::clamp<int64_t>(int64_t(kilobytes) * 1024, INT_MIN, INT_MAX);
    opts.Buffer_Size = bytes > 0 && bytes < SMALLEST_BUFFER ? SMALLEST_BUFFER : int(bytes);
    if (opts.Buffer_Size < 1)
        opts.Options &= ~BUFFER_OUTPUT_FLAG;
}

void Read_Commands(QVXMSData* object)
{
    constexpr struct
    {
        uint32_t Key;
        shelltype Type;
    } COMMANDS[] = {
        {Four_CC("PrSC"), SHELLOUT_PRE_SCENE},  {Four_CC("PrFC"), SHELLOUT_PRE_FRAME},
        {Four_CC("PoSc"), SHELLOUT_POST_SCENE}, {Four_CC("PoFC"), SHELLOUT_POST_FRAME},
        {Four_CC("UAbC"), SHELLOUT_USER_ABORT}, {Four_CC("FErC"), SHELLOUT_FATAL_ERROR},
    };
    for (const auto& command : COMMANDS)
        SetCommandOption(object, command.Key, &opts.Shellouts[command.Type]);
}

bool Cell_Text(const QVXMSData& cell, std::string& text)
{
    if (cell.Type_Code != QVXMS_TYPE_C_STRING)
        return false;
    const char* bytes = static_cast<const char*>(cell.Value_Ptr);
    text.assign(bytes != nullptr ? bytes : "", bytes != nullptr ? strnlen(bytes, size_t(cell.Value_Size)) : 0);
    return true;
}

// Each directory is stored once, in the order given.
void Read_Library_Paths(QVXMSData* object)
{
    QVXMSData list = EMPTY_VALUE;
    if (QVXMSObject_Get(object, &list, Four_CC("LibP")) != QVXMS_OK)
        return;
    int32_t count = 0;
    if (QVXMSAttrList_Count(&list, &count) != QVXMS_OK)
        count = 0;
    for (int32_t n = 1; n <= count; n++) {
        QVXMSData element = EMPTY_VALUE;
        std::string path;
        const bool is_text = QVXMSAttrList_GetNth(&list, n, &element) == QVXMS_OK && Cell_Text(element, path);
        QVXMSAttr_Delete(&element);
        if (!is_text)
            continue;
        if (opts.Library_Path_Count >= MAX_LIBRARIES) {
            QVXMSAttr_Delete(&list);
            Error("Too many library directories specified.");
        }
        const auto stored = opts.Library_Paths + opts.Library_Path_Count;
        if (std::find(opts.Library_Paths, stored, path) == stored)
            opts.Library_Paths[opts.Library_Path_Count++] = std::move(path);
    }
    QVXMSAttr_Delete(&list);
}

void Read_Consoles(QVXMSData* object)
{
    if (bool on = false; Read_Bool(object, Four_CC("ACon"), on)) {
        for (int stream = 0; stream < MAX_STREAMS; stream++) {
            Console_Function console = stream == ALL_STREAM ? QVX_Std_DummyConsole : QVX_Std_Console;
            Stream_Info[stream].Stream_Console = on ? console : nullptr;
        }
    }
    constexpr struct
    {
        uint32_t Key;
        Stream_Id Stream;
    } CONSOLES[] = {
        {Four_CC("DCon"), DEBUG_STREAM},     {Four_CC("FCon"), FATAL_STREAM},   {Four_CC("RCon"), RENDER_STREAM},
        {Four_CC("SCon"), STATISTIC_STREAM}, {Four_CC("WCon"), WARNING_STREAM},
    };
    for (const auto& console : CONSOLES)
        if (bool on = false; Read_Bool(object, console.Key, on))
            Stream_Info[console.Stream].Stream_Console = on ? QVX_Std_Console : nullptr;
}

// The file-name keys of the streams; the banner and status streams have none.
constexpr uint32_t STREAM_FILE_KEYS[MAX_STREAMS] = {
    QVXMS_TYPE_ANY,  QVXMS_TYPE_ANY,  Four_CC("DFNa"), Four_CC("FFNa"),
    Four_CC("RFNa"), Four_CC("SFNa"), Four_CC("WFNa"), Four_CC("AFNa"),
};

// A true word ("on", "y") asks for the stream's default file, a false word or nothing for none; any other
// value, short or long, is the file's name: "1.txt" and "onion" name files.
void Read_Stream_Files(QVXMSData* object)
{
    for (int stream = 0; stream < MAX_STREAMS; stream++) {
        std::string value;
        if (STREAM_FILE_KEYS[stream] == QVXMS_TYPE_ANY || !Read_Text(object, STREAM_FILE_KEYS[stream], value))
            continue;
        std::string& name = Stream_Info[stream].Stream_Name;
        name.clear();
        if (value.empty())
            continue;
        if (Is_True_Word(value.c_str())) {
            if (DefaultFile[stream] != nullptr)
                name = DefaultFile[stream];
        } else if (!Is_False_Word(value.c_str())) {
            name = std::move(value);
        }
    }
}

void Read_Quality(QVXMSData* object)
{
    int quality = 0;
    if (!Read_Int(object, Four_CC("Qual"), quality))
        return;
    if (quality == 10 || quality == 11) {
        Warning(0, "Quality settings 10 and 11 are no longer valid.");
        quality = 9;
    } else if (quality < 0 || quality > 9) {
        Error("Illegal Quality setting.");
    }
    opts.Quality = quality;
    opts.Quality_Flags = Quality_Values[quality];
}

void Read_Stereo(QVXMSData* object)
{
    // Only the camera can ask for stereo tracing; an option may only forbid it.
    if (bool on = false; Read_Bool(object, Four_CC("STra"), on)) {
        if (!on)
            opts.Stereo_Trace = 0;
        else
            Warning(0, "STEREO-tracing may not be activated by a comand line switch!\n"
                       "You have to specify 'stereo_base' or 'window_distance'\n"
                       "or 'screen_width' in your camera definition");
    }
    if (bool on = false; Read_Bool(object, Four_CC("StCa"), on))
        opts.Stereo_Cache = on ? 1 : 0;
    if (double tolerance = 0.0; Read_Float(object, Four_CC("SCTo"), tolerance)) {
        if (tolerance > 0.0) {
            opts.Stereo_Cache_Tolerance = tolerance;
        } else {
            Warning(0, "StereoCache swithced OFF (because Stereo_Cache_Tolerance was set to %1.2f).", tolerance);
            opts.Stereo_Cache = 0;
        }
    }
}

void Read_Declared_Constants(QVXMSData* object)
{
    QVXMSData list = EMPTY_VALUE;
    if (QVXMSObject_Get(object, &list, Four_CC("Decl")) != QVXMS_OK)
        return;
    if (list.Type_Code != QVXMS_TYPE_LIST) {
        QVXMSAttr_Delete(&list);
        return;
    }
    QVXMSAttr_Delete(&opts.Declared_Constants);
    opts.Declared_Constants = list;
}

void Read_Preferences(QVXMSData* object)
{
    QVXMSData value = EMPTY_VALUE;
    if (QVXMSObject_Get(object, &value, Four_CC("PRef")) != QVXMS_OK)
        return;
    if (value.Type_Code == QVXMS_TYPE_ANY && value.Value_Size >= 0 &&
        size_t(value.Value_Size) <= sizeof opts.Preferences && value.Value_Ptr != nullptr)
        std::memcpy(&opts.Preferences, value.Value_Ptr, size_t(value.Value_Size));
    QVXMSAttr_Delete(&value);
}

void Read_Image_And_Window(QVXMSData* object)
{
    Read_Int(object, Four_CC("WLev"), opts.Warning_Level);
    Read_Int(object, Four_CC("Heig"), Frame.Image_Height);
    Read_Int(object, Four_CC("Widt"), Frame.Image_Width);
    Read_Window_Start(object, Four_CC("Left"), opts.Start_Column, opts.Start_Column_Fraction);
    Read_Window_End(object, Four_CC("Righ"), opts.End_Column, opts.End_Column_Fraction);
    Read_Window_Start(object, Four_CC("Top "), opts.Start_Row, opts.Start_Row_Fraction);
    Read_Window_End(object, Four_CC("Bott"), opts.End_Row, opts.End_Row_Fraction);
}

void Read_Animation(QVXMSData* object)
{
    Read_Float(object, Four_CC("Clck"), opts.Clock);
    Read_Int(object, Four_CC("IFrm"), opts.Initial_Frame);
    Read_Int(object, Four_CC("FFrm"), opts.Final_Frame);
    Read_Float(object, Four_CC("IClk"), opts.Initial_Clock);
    Read_Float(object, Four_CC("FClk"), opts.Final_Clock);
    Read_Subset_Edge(object, Four_CC("SStF"), opts.Subset_Start_Frame, opts.Subset_Start_Fraction);
    Read_Subset_Edge(object, Four_CC("SEnF"), opts.Subset_End_Frame, opts.Subset_End_Fraction);
    Read_Option_Bit(object, Four_CC("CylA"), CYCLIC_ANIMATION_FLAG);
    Read_Flag(object, Four_CC("FldR"), opts.Field_Render);
    Read_Flag(object, Four_CC("OddF"), opts.Odd_Field);
}

void Read_Display_And_Output(QVXMSData* object)
{
    Read_Option_Bit(object, Four_CC("PWDo"), PAUSE_WHEN_DONE_FLAG);
    Read_Option_Bit(object, Four_CC("Verb"), VERBOSE_FLAG);
    Read_Option_Bit(object, Four_CC("DrVi"), DRAW_VISTAS_FLAG);
    Read_Option_Bit(object, Four_CC("Disp"), DISPLAY_FLAG);
    if (int code = 0; Read_Int(object, Four_CC("VMod"), code))
        opts.Video_Mode = char(Upper(code));
    if (int code = 0; Read_Int(object, Four_CC("Palt"), code))
        opts.Palette = char(Upper(code));
    if (double gamma = 0.0; Read_Float(object, Four_CC("DGam"), gamma) && gamma > 0.0)
        opts.Display_Gamma = float(gamma);
    Read_Int(object, Four_CC("PStS"), opts.Preview_Start_Size);
    Read_Int(object, Four_CC("PEnS"), opts.Preview_End_Size);
    Read_Option_Bit(object, Four_CC("OToF"), OUTPUT_TO_FILE_FLAG);
    if (int code = 0; Read_Int(object, Four_CC("OFTy"), code))
        opts.Output_File_Type = char(Lower(code));
    // The JPEG quality and the bits per colour share one field; the output type decides which is taken.
    if (int quality = 0; opts.Output_File_Type == 'j' && Read_Int(object, Four_CC("OFCo"), quality))
        opts.Output_Quality = std::clamp(quality, 0, 100);
    Read_Option_Bit(object, Four_CC("OAlp"), OUTPUT_ALPHA_FLAG);
    if (int bits = 0; opts.Output_File_Type != 'j' && Read_Int(object, Four_CC("BPCo"), bits))
        opts.Output_Quality = std::clamp(bits, 5, 16);
    Read_Stream_Name(object, Four_CC("OFNa"), opts.Output_File_Name, "stdout", OUTPUT_TO_STDOUT_FLAG);
}

void Read_Histogram_And_Buffer(QVXMSData* object)
{
    Read_Flag(object, Four_CC("CHis"), opts.Create_Histogram);
    Read_Histogram_Type(object);
    if (Read_Text(object, Four_CC("HFNa"), opts.Histogram_Name))
        Default_Histogram_Name();
    Read_Int(object, Four_CC("HGSX"), opts.Histogram_Grid_X);
    Read_Int(object, Four_CC("HGSY"), opts.Histogram_Grid_Y);
    Read_Option_Bit(object, Four_CC("BufO"), BUFFER_OUTPUT_FLAG);
    Read_Buffer_Size(object);
}

void Read_Tracing(QVXMSData* object)
{
    if (bool on = false; Read_Bool(object, Four_CC("Boun"), on))
        opts.Bounding = on ? 1 : 0;
    if (int threshold = 0; Read_Int(object, Four_CC("BdTh"), threshold)) {
        if (threshold < 1)
            Warning(0, "Too small bounding threshold adjusted to its minimum of one.");
        opts.Bounding_Threshold = std::max(threshold, 1);
    }
    Read_Option_Bit(object, Four_CC("LBuf"), LIGHT_BUFFER_FLAG);
    Read_Option_Bit(object, Four_CC("VBuf"), VISTA_BUFFER_FLAG);
    if (bool on = false; Read_Bool(object, Four_CC("Radi"), on))
        Warning(0, "Radiosity commandline/INI switch is not needed in Quvix 3.5.\n"
                   "Add a radiosity{}-block to your scene to turn on radiosity.");
    Read_Option_Bit(object, Four_CC("RmBd"), REMOVE_BOUNDS_FLAG);
    Read_Option_Bit(object, Four_CC("SplU"), SPLIT_UNIONS_FLAG);
    Read_Option_Bit(object, Four_CC("Anti"), ANTIALIAS_FLAG);
    Read_Int(object, Four_CC("AASM"), opts.Sampling_Method);
    Read_Float(object, Four_CC("AATh"), opts.Antialias_Threshold);
    if (int depth = 0; Read_Int(object, Four_CC("AADe"), depth))
        opts.Antialias_Depth = std::clamp(depth, 1, 9);
    Read_Option_Bit(object, Four_CC("AAJi"), JITTER_FLAG);
    if (Read_Float(object, Four_CC("AAJA"), opts.Jitter_Amount) && opts.Jitter_Amount <= 0.0)
        opts.Options &= ~JITTER_FLAG;
}

int Command_Letter_Action(int letter)
{
    switch (Upper(letter)) {
    case 'A':
        return SHELL_RETURN_ALL;
    case 'F':
        return SHELL_RETURN_FATAL;
    case 'I':
        return SHELL_RETURN_IGNORE;
    case 'Q':
        return SHELL_RETURN_QUIT;
    case 'S':
        return SHELL_RETURN_SKIP;
    case 'U':
        return SHELL_RETURN_USER_ABORT;
    default:
        return -1;
    }
}

}  // namespace

int Receive_RenderOptions(QVXMSData* object, QVXMSData* reply, int /*mode*/)
{
    if (Cooperate_Render_Flag != 1 || object == nullptr)
        return -1;

    Read_Preferences(object);
    Read_Image_And_Window(object);
    Read_Option_Bit(object, Four_CC("TstA"), TEST_ABORT_FLAG);
    Read_Int(object, Four_CC("TsAC"), opts.Test_Abort_Count);
    Read_Option_Bit(object, Four_CC("ConT"), CONTINUE_TRACE_FLAG);
    Read_Animation(object);
    Read_Display_And_Output(object);

    // Only the last object received decides whether an INI file is written.
    opts.Create_Ini.clear();
    Read_Text(object, Four_CC("CIni"), opts.Create_Ini);

    Read_Histogram_And_Buffer(object);
    Read_Commands(object);
    Read_Stream_Name(object, Four_CC("IFNa"), opts.Input_File_Name, "stdin", INPUT_FROM_STDIN_FLAG);
    Read_Library_Paths(object);
    if (double version = 0.0; Read_Float(object, Four_CC("Vers"), version))
        opts.Language_Version = Truncate(version * 100.0 + 0.5);
    Read_Consoles(object);
    Read_Stream_Files(object);
    Read_Quality(object);
    Read_Tracing(object);
    if (QVXMSObject_Exist(object, Four_CC("IncH")) == 0) {
        opts.Include_Header.clear();
        Read_Text(object, Four_CC("IncH"), opts.Include_Header);
    }
    Read_Stereo(object);
    Read_Declared_Constants(object);

    if (reply != nullptr)
        return BuildRenderOptions(reply);
    return 0;
}

int SetCommandOption(QVXMSData* object, uint32_t key, shelldata* command)
{
    if (command == nullptr)
        return QVXMS_ERR_PARAM;
    QVXMSData settings = EMPTY_VALUE;
    if (int result = QVXMSObject_Get(object, &settings, key); result != QVXMS_OK)
        return result;

    // The command and its return action may come in different objects, so each is taken on its own.
    std::string text;
    const int text_result = QVXMSUtil_GetText(&settings, Four_CC("ComS"), text);
    if (text_result == QVXMS_OK)
        command->Command = std::move(text);
    int32_t letter = 0;
    const int action_result = QVXMSUtil_GetInt(&settings, Four_CC("RAct"), &letter);
    if (action_result == QVXMS_OK) {
        if (int action = Command_Letter_Action(letter); action >= 0)
            command->Return_Action = action;
    }
    QVXMSAttr_Delete(&settings);

    if (text_result != QVXMS_OK && text_result != QVXMS_ERR_PARAM)
        return text_result;
    if (action_result != QVXMS_OK && action_result != QVXMS_ERR_PARAM)
        return action_result;
    return QVXMS_OK;
}

int Receive_ReadINIFile(QVXMSData* message, QVXMSData* reply, int /*mode*/)
{
    if (reply == nullptr)
        return QVXMS_ERR_PARAM;
    std::string file_and_section;
    if (int result = QVXMSUtil_GetText(message, Four_CC("IFil"), file_and_section); result != QVXMS_OK)
        return result;
    return quvix_inifile2object(file_and_section.c_str(), reply);
}

int Receive_WriteINIFile(QVXMSData* message, QVXMSData* /*reply*/, int /*mode*/)
{
    std::string name;
    if (int result = QVXMSUtil_GetText(message, Four_CC("IFil"), name); result != QVXMS_OK)
        return result;
    QVXMSData options = EMPTY_VALUE;
    if (int result = QVXMSObject_Get(message, &options, Four_CC("ROpt")); result != QVXMS_OK)
        return result;
    const int result = quvix_object2inifile(name.c_str(), &options);
    QVXMSAttr_Delete(&options);
    return result;
}

int Receive_RenderAll(QVXMSData* /*message*/, QVXMSData* /*reply*/, int /*mode*/)
{
    if (Cooperate_Render_Flag != 1)
        return -1;
    Cooperate_Render_Flag = 2;
    return 0;
}

int Receive_RenderArea(QVXMSData* message, QVXMSData* /*reply*/, int /*mode*/)
{
    if (Cooperate_Render_Flag != 1)
        return -1;
    int32_t edges[4] = {0, 0, 0, 0};
    const uint32_t keys[4] = {Four_CC("Left"), Four_CC("Righ"), Four_CC("Top "), Four_CC("Bott")};
    for (int i = 0; i < 4; i++)
        if (int result = QVXMSUtil_GetInt(message, keys[i], &edges[i]); result != QVXMS_OK)
            return result;
    opts.Start_Column = edges[0];
    opts.End_Column = edges[1];
    opts.Start_Row = edges[2];
    opts.End_Row = edges[3];
    // Whole edges: a fraction from the options must not win over them.
    opts.Start_Column_Fraction = 0.0;
    opts.Start_Row_Fraction = 0.0;
    Cooperate_Render_Flag = 2;
    return 0;
}

int Receive_RenderStop(QVXMSData* /*message*/, QVXMSData* /*reply*/, int /*mode*/)
{
    if (Cooperate_Render_Flag == 1) {
        Cooperate_Render_Flag = 3;
        return 0;
    }
    if (Cooperate_Render_Flag == 2) {
        Stop_Flag = 1;
        return 0;
    }
    return -1;
}
