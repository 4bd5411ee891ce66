// Sending: the effective options built back into an options object and written as an INI file on
// request; the builders of the status, statistics and time messages; and the notification hooks, which
// this program leaves empty because nothing listens to them.
#include "frontend/qvxmsend.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/bbox.h"
#include "foundation/userio.h"
#include "frontend/optout.h"
#include "frontend/quvix.h"
#include "parser/frame.h"
#include "render/radiosit.h"
#include "render/render.h"

namespace {

// The result by which quvix_object2inifile reports a file it could not create. Write_INI_File
// compares against it to choose its warning, so the two must agree.
constexpr int INI_NOT_CREATED = -8;

// A value of `opts` in single precision; the options came in as floats, so only a value that a fix-up
// computed could exceed the range.
float To_Float(double value)
{
    // NaN stays NaN. Other values outside the float range are clamped, because converting them
    // directly is undefined: 1e39 becomes FLT_MAX, and so does positive infinity.
    if (std::isnan(value))
        return float(value);
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return float(value);
}

int32_t Saturated_Int(double value)
{
    // Converting NaN or an out-of-range double to an integer is undefined, so these cases are
    // settled before the cast: NaN gives 0 and 3e9 gives INT32_MAX. Within the range the fraction
    // is cut off, so 2.9 gives 2.
    if (std::isnan(value))
        return 0;
    if (value >= double(INT32_MAX))
        return INT32_MAX;
    if (value <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(value);
}

int32_t Saturated_Int(long long value)
{
    // Meant for sums and differences computed in the wider type, where they cannot wrap;
    // 3000000000 comes out as INT32_MAX.
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

// Adds attributes one after another and keeps the first failure; after it nothing more is added.
class Object_Builder
{
public:
    // The pointer is borrowed. The builder never deletes the object, so the function that created
    // it has to do so when `result` shows a failure.
    explicit Object_Builder(QVXMSData* object) : object(object) {}

    void Int(uint32_t key, int32_t value)
    {
        if (result == QVXMS_OK)
            result = QVXMSUtil_SetInt(object, key, value);
    }
    void Float(uint32_t key, double value)
    {
        if (result == QVXMS_OK)
            result = QVXMSUtil_SetFloat(object, key, To_Float(value));
    }
    void Bool(uint32_t key, bool value)
    {
        if (result == QVXMS_OK)
            result = QVXMSUtil_SetBool(object, key, value);
    }
    // Reads the global options word, not an argument, so it reflects `opts` at the moment of the
    // call.
    void Flag(uint32_t key, uint32_t bit) { Bool(key, (opts.Options & bit) != 0); }
    void String(uint32_t key, const std::string& text)
    {
        if (result == QVXMS_OK)
            result = QVXMSUtil_SetString(object, key, text.c_str());
    }
    void Counter(uint32_t key, COUNTER counter)
    {
        if (result == QVXMS_OK)
            result = AddStatistic(object, key, counter);
    }
    // Runs a step that is more than one plain attribute, under the same first-failure rule. The
    // step is called at once and not stored, so a lambda may capture locals by reference. After an
    // earlier failure it does not run at all, so no cleanup that must happen may be placed in it.
    template <typename Step> void Then(Step step)
    {
        if (result == QVXMS_OK)
            result = step();
    }

    QVXMSData* object;
    // Starts as success so that the first addition runs. Callers read it after the last one.
    int result = QVXMS_OK;
};

// A window edge as the receiver takes it back: a fraction when the field says so, else the number.
double Window_Edge(int field, double fraction)
{
    // With field -1 and fraction 0.25 the edge is 0.25; with field 120 it is 120.0 whatever the
    // fraction holds.
    return field == -1 ? fraction : double(field);
}

// The frame lines of the INI file. Written before the animation fix-up, they must read back into the
// same run: an animation keeps its true first frame and clocks, and the subset names the first and last
// frame that the frame loop will render, with fractions resolved as that loop resolves them.
struct Frame_Lines
{
    int32_t initial_frame;
    int32_t final_frame;
    double initial_clock;
    double final_clock;
    int32_t subset_start;
    int32_t subset_end;
};

Frame_Lines Single_Frame_Lines()
{
    // Frame numbers that are zero or negative become 1. With all of them 0, the lines give frames
    // 1 to 1, subset 1 to 1 and a final clock of 1.0; the stored final clock is used only when the
    // final frame is above 1.
    return {opts.Initial_Frame > 0 ? opts.Initial_Frame : 1,
            opts.Final_Frame > 0 ? opts.Final_Frame : 1,
            opts.Initial_Clock,
            opts.Final_Frame > 1 ? opts.Final_Clock : 1.0,
            opts.Subset_Start_Frame > 0 ? opts.Subset_Start_Frame : 1,
            opts.Subset_End_Frame > 0 ? opts.Subset_End_Frame : 1};
}

bool Is_Animation()
{
    // Frames 0 to 0 and 1 to 1 count as a single frame, while 5 to 5 is an animation that has one
    // frame. A final frame of -1 also means no animation, whatever the initial frame is.
    const bool single_frame_given =
        opts.Initial_Frame == opts.Final_Frame && (opts.Initial_Frame == 0 || opts.Initial_Frame == 1);
    return !single_frame_given && opts.Final_Frame != -1;
}

Frame_Lines Animation_Lines()
{
    // Worked out in long long, because the difference of two extreme int frame numbers would
    // overflow an int. An initial frame of -1 counts as 1 here.
    const long long first = opts.Initial_Frame == -1 ? 1 : opts.Initial_Frame;
    const long long last = opts.Final_Frame;
    // The distance that a fraction is taken of: frames 1 to 10 give 9 steps, or 10 when the
    // animation is cyclic.
    const long long steps = last - first + ((opts.Options & CYCLIC_ANIMATION_FLAG) != 0 ? 1 : 0);

    long long subset_start = first;
    // A fraction wins over a frame number, and -1 marks either of them as not given. Adding 0.5
    // before the cut rounds to the nearest step: for frames 1 to 10 and fraction 0.25, 0.25 * 9 +
    // 0.5 = 2.75 is cut to 2, so the subset starts at frame 3.
    if (opts.Subset_Start_Fraction != -1.0)
        subset_start = first + Saturated_Int(std::trunc(opts.Subset_Start_Fraction * double(steps) + 0.5));
    else if (opts.Subset_Start_Frame != -1)
        subset_start = opts.Subset_Start_Frame;

    long long subset_end = last;
    // Counted from last - steps, which is the first frame, or one frame before it in a cyclic
    // animation. For frames 1 to 10 and fraction 0.5, the plain case gives 10 - 9 + 5 = 6. The
    // cyclic case gives 10 - 10 + 5 = 5, while a cyclic start at 0.5 gives 6, so two halves split
    // there share no frame.
    if (opts.Subset_End_Fraction != -1.0)
        subset_end = last - steps + Saturated_Int(std::trunc(opts.Subset_End_Fraction * double(steps) + 0.5));
    else if (opts.Subset_End_Frame != -1)
        subset_end = opts.Subset_End_Frame;

    // The initial frame goes out as it is stored, so -1 stays -1 although the subset was computed
    // from 1. Only the subset numbers can leave the int range, hence the clamping.
    return {opts.Initial_Frame,          opts.Final_Frame,         opts.Initial_Clock, opts.Final_Clock,
            Saturated_Int(subset_start), Saturated_Int(subset_end)};
}

int Set_Preferences(QVXMSData* object)
{
    QVXMSData value;
    QVXMSAttr_New(&value);
    // Stores the bytes of the field as they lie in memory, with its size, so a change to the type
    // of opts.Preferences changes the stored value too.
    int result = QVXMSAttr_Set(&value, QVXMS_TYPE_ANY, &opts.Preferences, int32_t(sizeof opts.Preferences));
    if (result != QVXMS_OK)
        return result;
    return QVXMSObject_Set(object, &value, Four_CC("PRef"));
}

int Set_Library_Paths(QVXMSData* object)
{
    QVXMSData list;
    int result = QVXMSAttrList_New(&list);
    // The second bound keeps the index below MAX_LIBRARIES even if the stored count is larger. A
    // failure ends the loop, and the paths after it are not tried.
    for (int i = 0; result == QVXMS_OK && i < opts.Library_Path_Count && i < MAX_LIBRARIES; ++i) {
        const std::string& path = opts.Library_Paths[i];
        QVXMSData element;
        QVXMSAttr_New(&element);
        // The size includes the terminating zero: a path of 3 characters is stored with size 4.
        result = QVXMSAttr_Set(&element, QVXMS_TYPE_C_STRING, path.c_str(), int32_t(path.size() + 1));
        if (result == QVXMS_OK)
            result = QVXMSAttrList_Append(&list, &element);
        // Until the append succeeds the element belongs to this function; afterwards it belongs to
        // the list. Deleting it after a success would free the list's value.
        if (result != QVXMS_OK)
            QVXMSAttr_Delete(&element);
    }
    // The list has not been handed to the object at this point, so it has to be deleted here.
    if (result != QVXMS_OK) {
        QVXMSAttr_Delete(&list);
        return result;
    }
    return QVXMSObject_Set(object, &list, Four_CC("LibP"));
}

// The histogram type letters by type code; no type gives no letter, and so no line.
int32_t Histogram_Letter(int type)
{
    constexpr char LETTERS[] = "CSPTN";
    // The type code is the index into the string, so the letters must stay in the order of the
    // codes. Any type outside the range gives 0 instead of a letter.
    return type >= HIST_TYPE_CSV && type < HIST_TYPE_NONE ? LETTERS[type] : 0;
}

void Add_Text_Streams(Object_Builder& build)
{
    constexpr struct
    {
        Stream_Id stream;
        uint32_t console_key;
        uint32_t file_key;
    } STREAMS[] = {
        {DEBUG_STREAM, Four_CC("DCon"), Four_CC("DFNa")},   {FATAL_STREAM, Four_CC("FCon"), Four_CC("FFNa")},
        {RENDER_STREAM, Four_CC("RCon"), Four_CC("RFNa")},  {STATISTIC_STREAM, Four_CC("SCon"), Four_CC("SFNa")},
        {WARNING_STREAM, Four_CC("WCon"), Four_CC("WFNa")}, {ALL_STREAM, Four_CC("ACon"), Four_CC("AFNa")},
    };
    for (const auto& entry : STREAMS) {
        // A text stream counts as switched on when it has a console attached.
        const bool console = Stream_Info[entry.stream].Stream_Console != nullptr;
        // Read back, an all-text "off" also silences the banner and status streams, which no other line
        // restores; so "off" is written only when those are silent too, and otherwise nothing.
        if (entry.stream == ALL_STREAM && !console && Stream_Info[STATUS_STREAM].Stream_Console != nullptr)
            continue;
        build.Bool(entry.console_key, console);
    }
    // A second pass puts the file names after all the console switches. A stream without a name
    // gets no entry.
    for (const auto& entry : STREAMS)
        if (!Stream_Info[entry.stream].Stream_Name.empty())
            build.String(entry.file_key, Stream_Info[entry.stream].Stream_Name);
}

}  // namespace

void Write_INI_File()
{
    // An empty setting or a word for "no" ends the call before anything is printed or built.
    const char* setting = opts.Create_Ini.c_str();
    if (opts.Create_Ini.empty() || Is_False_Word(setting))
        return;
    Status_Info("\nWriting INI file...");
    // A word for "yes" derives the name from the scene, so the scene name demo gives demo.ini. Any
    // other text is itself the file name.
    const std::string name = Is_True_Word(setting) ? opts.Scene_Name + ".ini" : opts.Create_Ini;

    QVXMSData object;
    int result = QVXMSObject_New(&object, Four_CC("ROpt"));
    if (result == QVXMS_OK)
        result = BuildRenderOptions(&object);
    // Skipped when building the options failed, so an incomplete options object is never written
    // out.
    if (result == QVXMS_OK)
        result = quvix_object2inifile(name.c_str(), &object);
    // Either failure is only reported as a warning and no result is returned, so the run goes on
    // without the INI file.
    if (result == INI_NOT_CREATED)
        Warning(0, "Error opening .INI output file '%s' - no file written.", name.c_str());
    else if (result != 0)
        Warning(0, "Error generating .INI output file '%s'.", name.c_str());
    QVXMSObject_Delete(&object);
}

int BuildRenderOptions(QVXMSData* object)
{
    if (object == nullptr)
        return QVXMS_ERR_PARAM;
    // All additions below go through this builder, so their results need no checks of their own;
    // the first failure is returned at the end. The object then still holds what was added before
    // it, and it is left to the caller to delete.
    Object_Builder build(object);

    build.Then([&] { return Set_Preferences(object); });
    build.Int(Four_CC("Heig"), Frame.Image_Height);
    build.Int(Four_CC("Widt"), Frame.Image_Width);
    build.Float(Four_CC("Left"), Window_Edge(opts.Start_Column, opts.Start_Column_Fraction));
    build.Float(Four_CC("Righ"), Window_Edge(opts.End_Column, opts.End_Column_Fraction));
    build.Float(Four_CC("Top "), Window_Edge(opts.Start_Row, opts.Start_Row_Fraction));
    build.Float(Four_CC("Bott"), Window_Edge(opts.End_Row, opts.End_Row_Fraction));
    build.Flag(Four_CC("TstA"), TEST_ABORT_FLAG);
    build.Int(Four_CC("TsAC"), opts.Test_Abort_Count);
    build.Flag(Four_CC("ConT"), CONTINUE_TRACE_FLAG);
    build.String(Four_CC("CIni"), opts.Create_Ini);
    build.Float(Four_CC("Clck"), opts.Clock);

    const Frame_Lines frames = Is_Animation() ? Animation_Lines() : Single_Frame_Lines();
    build.Int(Four_CC("IFrm"), frames.initial_frame);
    build.Int(Four_CC("FFrm"), frames.final_frame);
    build.Float(Four_CC("IClk"), frames.initial_clock);
    build.Float(Four_CC("FClk"), frames.final_clock);
    build.Int(Four_CC("SStF"), frames.subset_start);
    build.Int(Four_CC("SEnF"), frames.subset_end);

    build.Flag(Four_CC("CylA"), CYCLIC_ANIMATION_FLAG);
    build.Bool(Four_CC("FldR"), opts.Field_Render != 0);
    build.Bool(Four_CC("OddF"), opts.Odd_Field != 0);
    build.Flag(Four_CC("PWDo"), PAUSE_WHEN_DONE_FLAG);
    build.Flag(Four_CC("Verb"), VERBOSE_FLAG);
    build.Flag(Four_CC("DrVi"), DRAW_VISTAS_FLAG);
    build.Flag(Four_CC("Disp"), DISPLAY_FLAG);
    // The cast keeps a character code within 0 to 255. Where char is signed, a code of 200 would
    // otherwise be sent as -56.
    build.Int(Four_CC("VMod"), static_cast<unsigned char>(opts.Video_Mode));
    build.Int(Four_CC("Palt"), static_cast<unsigned char>(opts.Palette));
    build.Float(Four_CC("DGam"), opts.Display_Gamma);
    build.Int(Four_CC("PStS"), opts.Preview_Start_Size);
    build.Int(Four_CC("PEnS"), opts.Preview_End_Size);
    build.Flag(Four_CC("OToF"), OUTPUT_TO_FILE_FLAG);
    build.Int(Four_CC("OFTy"), static_cast<unsigned char>(opts.Output_File_Type));
    build.Int(Four_CC("OFCo"), opts.Output_Quality);
    build.Flag(Four_CC("OAlp"), OUTPUT_ALPHA_FLAG);
    build.Int(Four_CC("BPCo"), opts.Output_Quality);
    build.String(Four_CC("OFNa"), opts.Output_File_Name);
    build.Bool(Four_CC("CHis"), opts.Create_Histogram != 0);
    build.Int(Four_CC("HFTy"), Histogram_Letter(opts.Histogram_Type));
    build.String(Four_CC("HFNa"), opts.Histogram_Name);
    build.Int(Four_CC("HGSX"), opts.Histogram_Grid_X);
    build.Int(Four_CC("HGSY"), opts.Histogram_Grid_Y);
    build.Flag(Four_CC("BufO"), BUFFER_OUTPUT_FLAG);
    // Sent in units of 1024 with any remainder dropped: 65536 becomes 64, and 1000 becomes 0.
    build.Int(Four_CC("BufS"), opts.Buffer_Size / 1024);

    constexpr struct
    {
        uint32_t key;
        shelltype shell;
    } COMMANDS[] = {
        {Four_CC("PrSC"), SHELLOUT_PRE_SCENE},  {Four_CC("PrFC"), SHELLOUT_PRE_FRAME},
        {Four_CC("PoSc"), SHELLOUT_POST_SCENE}, {Four_CC("PoFC"), SHELLOUT_POST_FRAME},
        {Four_CC("UAbC"), SHELLOUT_USER_ABORT}, {Four_CC("FErC"), SHELLOUT_FATAL_ERROR},
    };
    // A command that fails to build stops the ones after it, since each goes through the builder.
    // BuildCommand is called for empty commands too, so every key in the table is tried while no
    // failure has occurred.
    for (const auto& command : COMMANDS)
        build.Then([&] { return BuildCommand(object, command.key, &opts.Shellouts[command.shell]); });

    build.String(Four_CC("IFNa"), opts.Input_File_Name);
    build.Then([&] { return Set_Library_Paths(object); });
    // The version is held in hundredths: 380 is sent as 3.8.
    build.Float(Four_CC("Vers"), opts.Language_Version * 0.01);
    Add_Text_Streams(build);
    build.Int(Four_CC("Qual"), opts.Quality);
    build.Bool(Four_CC("Boun"), opts.Bounding != 0);
    build.Int(Four_CC("BdTh"), opts.Bounding_Threshold);
    build.Flag(Four_CC("LBuf"), LIGHT_BUFFER_FLAG);
    build.Flag(Four_CC("VBuf"), VISTA_BUFFER_FLAG);
    build.Flag(Four_CC("RmBd"), REMOVE_BOUNDS_FLAG);
    build.Flag(Four_CC("SplU"), SPLIT_UNIONS_FLAG);
    build.Flag(Four_CC("Anti"), ANTIALIAS_FLAG);
    build.Int(Four_CC("AASM"), opts.Sampling_Method);
    build.Float(Four_CC("AATh"), opts.Antialias_Threshold);
    build.Int(Four_CC("AADe"), opts.Antialias_Depth);
    build.Flag(Four_CC("AAJi"), JITTER_FLAG);
    build.Float(Four_CC("AAJA"), opts.Jitter_Amount);
    build.String(Four_CC("IncH"), opts.Include_Header);

    // With stereo on, the two cache entries are added only when they differ from "on" and 1.0: a
    // disabled cache with tolerance 1.0 adds just the StCa entry. With stereo off, the cache
    // settings are left out altogether.
    if (opts.Stereo_Trace != 0) {
        if (opts.Stereo_Cache == 0)
            build.Bool(Four_CC("StCa"), false);
        if (opts.Stereo_Cache_Tolerance != 1.0)
            build.Float(Four_CC("SCTo"), opts.Stereo_Cache_Tolerance);
    } else {
        build.Bool(Four_CC("STra"), false);
    }
    return build.result;
}

int BuildCommand(QVXMSData* object, uint32_t key, const shelldata* command)
{
    if (object == nullptr || command == nullptr)
        return QVXMS_ERR_PARAM;
    constexpr char ACTION_LETTERS[] = "IQUFSA";  // by Shell_Return
    const int action = command->Return_Action;
    // The action is used as an index only after the range check; any other number sends 0 instead
    // of reading outside the string.
    const int32_t letter = action >= SHELL_RETURN_IGNORE && action <= SHELL_RETURN_ALL ? ACTION_LETTERS[action] : 0;

    // The command becomes an object of its own and is completed before it is attached, so the
    // parent never receives one that lacks its text or its action.
    QVXMSData sub_object;
    int result = QVXMSObject_New(&sub_object, Four_CC("Comm"));
    if (result == QVXMS_OK)
        result = QVXMSUtil_SetString(&sub_object, Four_CC("ComS"), command->Command.c_str());
    if (result == QVXMS_OK)
        result = QVXMSUtil_SetInt(&sub_object, Four_CC("RAct"), letter);
    if (result == QVXMS_OK)
        return QVXMSObject_Set(object, &sub_object, key);
    // Reached only when a step before the attachment failed, while the sub-object still belongs to
    // this function.
    QVXMSObject_Delete(&sub_object);
    return result;
}

// Where the render stands: the line being traced, the objects of the bounding step and, in an animation,
// the frame and its clocks.
int BuildRenderStatus(QVXMSData* object)
{
    if (object == nullptr)
        return QVXMS_ERR_PARAM;
    Object_Builder build(object);
    const bool rendering = Stage == STAGE_RENDERING;
    build.Int(Four_CC("CurL"), rendering ? Current_Line_Number - opts.Start_Row + 1 : 0);
    // The end row is not part of the window: rows 10 to 20 count as 10 lines.
    build.Int(Four_CC("LCnt"), opts.End_Row - opts.Start_Row);
    build.Int(Four_CC("AbsL"), Current_Line_Number);
    build.Int(Four_CC("FiOb"), numberOfFiniteObjects);
    build.Int(Four_CC("InOb"), numberOfInfiniteObjects);
    if (opts.Animation_Mode == 1) {
        // The operands are widened before the subtraction so that extreme frame numbers cannot
        // overflow. For frames 3 to 12 at frame 5, the position is 3 and the count is 10.
        build.Int(Four_CC("CurF"), Saturated_Int(static_cast<long long>(opts.Frame_Number) - opts.Initial_Frame + 1));
        build.Int(Four_CC("FCnt"), Saturated_Int(static_cast<long long>(opts.Final_Frame) - opts.Initial_Frame + 1));
        build.Int(Four_CC("AbsF"), opts.Frame_Number);
        build.Float(Four_CC("FirC"), opts.Initial_Clock);
        build.Float(Four_CC("CurC"), opts.Clock);
        build.Float(Four_CC("LasC"), opts.Final_Clock);
    }
    return build.result;
}

int BuildRenderStatistics(QVXMSData* object, COUNTER* counters)
{
    if (object == nullptr || counters == nullptr)
        return QVXMS_ERR_PARAM;
    Object_Builder build(object);
    build.Int(Four_CC("Heig"), Frame.Image_Height);
    build.Int(Four_CC("Widt"), Frame.Image_Width);
    build.Counter(Four_CC("Pixe"), counters[STAT_PIXELS]);
    build.Counter(Four_CC("PixS"), counters[STAT_SAMPLES]);
    build.Counter(Four_CC("Rays"), counters[STAT_RAYS]);
    build.Counter(Four_CC("RSav"), counters[STAT_ADC_SAVES]);
    // Running the whole block as one step means that no list is created after an earlier failure.
    // Once the list is complete it is passed to the object; if a row failed, it is deleted here.
    build.Then([&] {
        QVXMSData list;
        int result = QVXMSAttrList_New(&list);
        // The table has no stored length: a row with a null name ends it, so new rows must go
        // before that one.
        for (int index = 0; result == QVXMS_OK && intersection_stats[index].Stat_Name != nullptr; ++index)
            result = AddOIStatistic(&list, index, counters);
        if (result == QVXMS_OK)
            return QVXMSObject_Set(object, &list, Four_CC("OISt"));
        QVXMSAttr_Delete(&list);
        return result;
    });

    // Pairs each key with the counter sent under it, so a further counter needs only another row
    // here. The keys are what the receiver looks up, so they cannot be changed on this side alone.
    constexpr struct
    {
        uint32_t key;
        Stat_Id counter;
    } COUNTERS[] = {
        {Four_CC("ShdT"), STAT_SHADOW_RAY_TESTS},   {Four_CC("ShdS"), STAT_SHADOW_RAYS_SUCCEEDED},
        {Four_CC("IFRo"), STAT_ISOSURFACE_ROOTS},   {Four_CC("FVMC"), STAT_FUNCTION_VM_CALLS},
        {Four_CC("PnmT"), STAT_POLYNOMIALS_TESTED}, {Four_CC("REli"), STAT_ROOTS_ELIMINATED},
        {Four_CC("CTNo"), STAT_NOISE_CALLS},        {Four_CC("CTDN"), STAT_DNOISE_CALLS},
        {Four_CC("MeSa"), STAT_MEDIA_SAMPLES},      {Four_CC("MeIn"), STAT_MEDIA_INTERVALS},
        {Four_CC("RflR"), STAT_REFLECTED_RAYS},     {Four_CC("IReR"), STAT_INTERNAL_REFLECTED_RAYS},
        {Four_CC("RfrT"), STAT_REFRACTED_RAYS},     {Four_CC("TraR"), STAT_TRANSMITTED_RAYS},
        {Four_CC("IStO"), STAT_ISTACK_OVERFLOWS},   {Four_CC("MinA"), STAT_SMALLEST_ALLOC},
        {Four_CC("MaxA"), STAT_LARGEST_ALLOC},      {Four_CC("PMUs"), STAT_PEAK_MEMORY},
    };
    for (const auto& entry : COUNTERS)
        build.Counter(entry.key, counters[entry.counter]);
    build.Int(Four_CC("TLev"), Highest_Trace_Level);
    build.Int(Four_CC("MaxL"), Max_Trace_Level);
    // Sent as floats, which represent whole numbers exactly only up to 16777216; 16777217 arrives
    // as 16777216.
    build.Float(Four_CC("RGCt"), double(ra_gather_count));
    build.Float(Four_CC("RRCt"), double(ra_reuse_count));

    constexpr struct
    {
        uint32_t key;
        Stat_Id counter;
    } PHOTON_COUNTERS[] = {
        {Four_CC("PSho"), STAT_PHOTONS_SHOT},          {Four_CC("PSto"), STAT_SURFACE_PHOTONS_STORED},
        {Four_CC("GPSt"), STAT_GLOBAL_PHOTONS_STORED}, {Four_CC("MPSt"), STAT_MEDIA_PHOTONS_STORED},
        {Four_CC("PPQI"), STAT_PHOTON_QUEUE_INSERTS},  {Four_CC("PPQR"), STAT_PHOTON_QUEUE_REMOVES},
        {Four_CC("GPCn"), STAT_GATHER_CALLS},          {Four_CC("GECn"), STAT_GATHER_RADIUS_EXPANDED},
    };
    for (const auto& entry : PHOTON_COUNTERS)
        build.Counter(entry.key, counters[entry.counter]);
    return build.result;
}

int AddOIStatistic(QVXMSData* list, int index, COUNTER* counters)
{
    // Only a negative index is refused. The upper end is the caller's duty, which
    // BuildRenderStatistics meets by stopping at the row that has no name.
    if (list == nullptr || counters == nullptr || index < 0)
        return QVXMS_ERR_PARAM;
    const Intersection_Stats_Struct& row = intersection_stats[index];
    QVXMSData entry;
    int result = QVXMSObject_New(&entry, Four_CC("OISt"));
    if (result != QVXMS_OK)
        return result;
    Object_Builder build(&entry);
    build.String(Four_CC("ONam"), row.Stat_Name != nullptr ? row.Stat_Name : "");
    build.Int(Four_CC("OIde"), row.Stat_Kind);
    // The table row does not hold the counts; it holds the positions of its two counters in
    // `counters`, so that array must be the full set of statistics.
    build.Counter(Four_CC("ITst"), counters[row.Tests_Index]);
    build.Counter(Four_CC("ISuc"), counters[row.Succeeded_Index]);
    // Appending comes last, so the list receives only complete entries. After it succeeds the list
    // owns the entry, and the delete below is left for the case where some step failed.
    build.Then([&] { return QVXMSAttrList_Append(list, &entry); });
    if (build.result != QVXMS_OK)
        QVXMSObject_Delete(&entry);
    return build.result;
}

int AddStatistic(QVXMSData* object, uint32_t key, COUNTER counter)
{
    // Splits the counter into a signed high half and an unsigned low half, with the value equal to
    // high * 2^32 + low. For 4294967301 the halves are 1 and 5. The inner cast cuts the shifted
    // value to 32 bits before it is made signed.
    const SignedInt64_Struct value = {static_cast<int32_t>(static_cast<uint32_t>(counter >> 32)),
                                      static_cast<uint32_t>(counter)};
    return QVXMSUtil_SetLong(object, key, value);
}

int BuildRTime(QVXMSData* object, uint32_t key, long parse, long photon, long trace, long total)
{
    if (object == nullptr)
        return QVXMS_ERR_PARAM;
    QVXMSData times;
    int result = QVXMSObject_New(&times, Four_CC("RTim"));
    if (result != QVXMS_OK)
        return result;
    // The times are collected in an object of their own, which is attached to `object` under the
    // caller's key only once all four are in it.
    Object_Builder build(&times);
    // The cast selects the integer version of Saturated_Int; a plain long would be ambiguous
    // between that and the double one. Where long has 64 bits, a time too large for the field is
    // sent as INT32_MAX.
    build.Int(Four_CC("ParT"), Saturated_Int(static_cast<long long>(parse)));
    build.Int(Four_CC("PhoT"), Saturated_Int(static_cast<long long>(photon)));
    build.Int(Four_CC("TraT"), Saturated_Int(static_cast<long long>(trace)));
    build.Int(Four_CC("TotT"), Saturated_Int(static_cast<long long>(total)));
    build.Then([&] { return QVXMSObject_Set(object, &times, key); });
    // Covers a failed attachment as well as a failed time. After a success the object owns
    // `times`, so it must not be deleted here.
    if (build.result != QVXMS_OK)
        QVXMSObject_Delete(&times);
    return build.result;
}

// Nothing listens to these notifications in this program.
int Send_InitInfo()
{
    return 0;
}

int Send_RenderOptions()
{
    return 0;
}

int Send_RenderDone()
{
    return 0;
}

// The parameter has no name because the text is not used; the signature still has to match the
// declaration that callers compile against.
int Send_RenderStatus(const char*)
{
    return 0;
}

// The times are ignored, so a call without arguments, which the header's defaults allow, behaves
// the same as one with them.
int Send_RenderTime(long, long, long)
{
    return 0;
}

int Send_RenderStatistics()
{
    return 0;
}
