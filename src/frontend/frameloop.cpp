// The plan of a run and its execution: the scene name, the animation frames with their clocks and subsets,
// the rendering window, then the frame loop with its shell commands and the fixed sequence of one frame.
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

#include "foundation/bbox.h"
#include "foundation/objects.h"
#include "foundation/statsqvx.h"
#include "frontend/options.h"
#include "frontend/optout.h"
#include "frontend/quvix.h"
#include "frontend/qvxmsend.h"
#include "frontend/shellout.h"
#include "frontend/unix.h"
#include "function/fnqvxfpu.h"
#include "imagefile/renderio.h"
#include "parser/frame.h"
#include "parser/parse.h"
#include "render/atmosph.h"
#include "render/camera.h"
#include "render/histogram.h"
#include "render/lbuffer.h"
#include "render/lighting.h"
#include "render/photons.h"
#include "render/radiosit.h"
#include "render/render.h"
#include "render/stereo.h"
#include "render/vbuffer.h"
#include "render/vlbuffer.h"
#include "shapes/blob.h"
#include "shapes/fractal.h"
#include "shapes/mesh.h"
#include "shapes/truetype.h"
#include "texture/noise.h"

// Turns the options into a plan and then carries it out frame by frame. The fix_up functions
// settle the scene name, frame range, clocks and window in opts, and FrameLoop reads those
// results, so they have to run before it. FrameLoop wraps each frame in its shell commands and
// calls FrameRender, which parses, prepares, traces, releases and reports. The steps share opts,
// Frame and the timers below, where one step often starts a measurement that the next one ends.
// The window fix-up turns 1-based starts into 0-based ones in place, so running it twice on the
// same values would shift the window.
double tstart = 0.0, tstop = 0.0;
// For each phase the first value is the running measurement, the second belongs to the current
// frame and the third adds up over the run. Parsing is measured in two stretches around the photon
// pass, which is why tparse is added to before it is moved on.
double tparse = 0.0, tparse_frame = 0.0, tparse_total = 0.0;
double tphoton = 0.0, tphoton_frame = 0.0, tphoton_total = 0.0;
double trender = 0.0, trender_frame = 0.0, trender_total = 0.0;
// Clock change from one frame to the next, set by FrameLoop before the first shell command runs.
double Clock_Delta = 0.0;
// Bits of the experimental features in use; Warn_Experimental_Features reports them and sets this
// back to 0.
int Experimental_Flag = 0;

namespace {

// Versions are held as hundredths, so 350 stands for 3.5.
constexpr int HIGHEST_LANGUAGE_VERSION = 350;
// Upper limit for the joined feature names. All five present names with their separators take 68
// characters, so the cut matters only if the table grows a lot.
constexpr size_t MAX_EXPERIMENTAL_TEXT = 511;

int STORE_First_Line = 0;  // Start_Row saved by variable_store

// Resolution is one second, so a phase shorter than that counts as 0 or 1 depending on where the
// second changes.
double Now()
{
    return static_cast<double>(std::time(nullptr));
}

// The whole part of a value, held to the range of an int: options may ask for absurd sizes.
int Whole_Part(double value)
{
    // NaN fails both range comparisons below and would reach the cast, where converting it to int
    // is undefined.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // The cast drops the fraction towards zero: 3.9 gives 3 and -0.5 gives 0. Callers that want
    // rounding add 0.5 first.
    return static_cast<int>(value);
}

// Brings 64-bit frame arithmetic back to int by holding it at the nearest limit instead of
// wrapping.
int Saturated(int64_t value)
{
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Steps between the first and the last frame; a cyclic animation takes one more, so that its last frame
// stops one step short of the final clock and the sequence can repeat.
int64_t Clock_Steps()
{
    // The subtraction is done in 64 bits, since the distance between two ints can exceed an int.
    // Frames 1 to 10 give 9 steps, or 10 when cyclic.
    int64_t steps = int64_t{opts.Final_Frame} - opts.Initial_Frame;
    if ((opts.Options & CYCLIC_ANIMATION_FLAG) != 0)
        steps++;
    return steps;
}

// A single frame has no steps and gets 0 instead of a division by zero. With clocks 0 to 1 and
// frames 1 to 5 the step is 0.25; cyclic it is 0.2 and the last frame has clock 0.8.
double Clock_Step(int64_t steps)
{
    return steps == 0 ? 0.0 : (opts.Final_Clock - opts.Initial_Clock) / static_cast<double>(steps);
}

// 9 gives 1, 10 gives 2 and 120 gives 3; zero and negative values give 1.
int Decimal_Digits(int value)
{
    int digits = 1;
    for (; value >= 10; value /= 10)
        digits++;
    return digits;
}

// Cells of one row of the histogram: each spans a whole number of pixels, rounded up (in 64 bits, since the
// rounding passes the largest int for a size near it).
int Histogram_Cells(int grid, int size)
{
    // No grid, or one finer than the pixels, means one cell per pixel. Past this test size is at
    // least grid and grid at least 1, so the span can't be 0.
    if (grid <= 0 || grid > size)
        return size;
    // For 640 pixels and a wish for 100 cells the span is 739 / 100 = 7, which gives 91 cells.
    const int64_t span = (int64_t{size} + grid - 1) / grid;
    return static_cast<int>(size / span);
}

// Rounds down to a power of two, 12 to 8, and warns when that changed the value. Sizes below 1 are
// raised to 1 first, without a warning, because a negative size would turn into a huge unsigned
// number. The warning text must contain one %d for the new size.
int Power_Of_2_Size(int size, const char* warning)
{
    if (size < 1)
        size = 1;
    const int rounded = static_cast<int>(closest_power_of_2(static_cast<unsigned>(size)));
    if (rounded != size)
        Warning(0, warning, rounded);
    return rounded;
}

void Warn_Experimental_Features()
{
    // Radiosity is recognised from the option, so its bit is added here in each frame that uses
    // it.
    if (opts.Radiosity_Enabled)
        Experimental_Flag |= EXPERIMENTAL_RADIOSITY_FLAG;
    if (Experimental_Flag == 0)
        return;

    // A new feature flag needs a row here, otherwise its bit triggers the warning without being
    // named.
    const struct
    {
        int bit;
        const char* name;
    } features[] = {
        {EXPERIMENTAL_SPLINE_FLAG, "spline"},
        {EXPERIMENTAL_RADIOSITY_FLAG, "radiosity"},
        {EXPERIMENTAL_SLOPE_PATTERN_FLAG, "slope pattern"},
        {EXPERIMENTAL_FUNCTION_HF_FLAG, "function '.hf'"},
        {EXPERIMENTAL_TIFF_FLAG, "TIFF image support"},
    };
    std::string text;
    for (const auto& [bit, name] : features) {
        if ((Experimental_Flag & bit) == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += name;
    }
    if (text.size() > MAX_EXPERIMENTAL_TEXT)
        text.resize(MAX_EXPERIMENTAL_TEXT);
    Warning(0,
            "This rendering uses the following experimental feature(s): %s.\n"
            "The design and implementation of these features is likely to change in future versions\n"
            "of Quvix. Full backward compatibility with the current implementation is NOT guaranteed.",
            text.c_str());
    // Cleared so that the next frame of an animation reports just the features it uses itself.
    Experimental_Flag = 0;
}

void Parse_Frame()
{
    // This measurement runs on past the end of this method; Prepare_Frame ends it after the slabs
    // and buffers are built.
    tstart = Now();
    opts.Bounding = 1;  // the slab build decides afresh in every frame
    // A frame that skips the photon pass must show 0 for it, not the time of the frame before.
    tparse_frame = tphoton_frame = trender_frame = 0.0;

    Status_Info("\n\nParsing...");
    Send_RenderStatus("Parsing");
    Send_RenderTime();
    // Stays 0 until Parse has returned, so an interrupted parse is not taken for a finished scene.
    opts.Scene_Parsed = 0;

    // These four set-ups have their counterparts in Release_Frame, so whatever is added here needs
    // its release there.
    Initialize_Noise();
    Init_Blob_Queue();
    Initialize_Mesh_Code();
    QVXFPU_Init();
    Parse();
    opts.Scene_Parsed = 1;
}

void Prepare_Frame()
{
    Warn_Experimental_Features();
    Enable_Stereo_If_Needed();
    // A stereo picture holds both views side by side, so its file is twice as wide as one view.
    // The 64-bit product catches widths above 1073741823, which would overflow an int when
    // doubled.
    const int64_t output_width = (opts.Stereo_Trace ? 2 : 1) * int64_t{Frame.Image_Width};
    if (output_width > std::numeric_limits<int>::max())
        Error("Problem processing render options.");
    Frame.Output_Width = static_cast<int>(output_width);

    if (Frame.Camera != nullptr && Frame.Camera->Aperture != 0.0 && Frame.Camera->Blur_Samples > 0) {
        opts.Options &= ~ANTIALIAS_FLAG;
        Warning(0, "Focal blur is used. Standard antialiasing is switched off.");
    }

    Stage = STAGE_SLAB_BUILDING;
    // The flag decides about the messages alone; Build_Bounding_Slabs is called below in either
    // case.
    if (opts.Bounding) {
        Status_Info("\nCreating bounding slabs.");
        Send_RenderStatus("Creating bounding slabs");
    }

    Initialize_Atmosphere_Code();
    Initialize_BBox_Code();
    Initialize_Lighting_Code();
    Initialize_VLBuffer_Code();
    Initialize_Radiosity_Code();
    Initialize_Stereo_Tracing_Code();
    Build_Bounding_Slabs(&Root_Object);
    Build_Vista_Buffer();
    Build_Light_Buffers();

    // Start_Row is saved before a continued render can move it to its resume row. Report_Frame
    // restores it, so the next frame starts from the planned row again.
    variable_store(1);
    tstop = Now();
    tparse = tstop - tstart;

    // The parse time was taken just above, so restarting the clock here keeps the photon pass out
    // of it.
    if (photonOptions.Photons_On) {
        tstart = Now();
        InitBacktraceEverything();
        BuildPhotonMaps();
        tstop = Now();
        tphoton_frame = tstop - tstart;
        tphoton_total += tphoton_frame;
        tphoton = 0.0;
    }

    tstart = Now();
    open_output_file();

    if ((opts.Options & DISPLAY_FLAG) != 0) {
        Status_Info("\nDisplaying...");
        Send_RenderStatus("Displaying");
        Display_Started = UNIX_display_init(Frame.Output_Width, Frame.Image_Height);
        Draw_Vista_Buffer();
    } else {
        Display_Started = 0;
    }

    Initialize_Renderer();
    // Resuming needs an output file to read from, so continuing without file output has no effect
    // here.
    if ((opts.Options & CONTINUE_TRACE_FLAG) != 0 && (opts.Options & OUTPUT_TO_FILE_FLAG) != 0)
        Read_Rendered_Part(Actual_Output_Name.c_str());
    // The width of one view is worked back from the output width, 1280 giving 640 in stereo, so a
    // change to Output_Width in the steps above carries over.
    Frame.Image_Width = opts.Stereo_Trace ? Frame.Output_Width / 2 : Frame.Output_Width;
    // The resume row of a continued render moves the cache's first row.
    if (opts.Stereo_Trace && opts.Stereo_Cache)
        SC_Setup_Cache_Parameters();
    // The window was fitted to the planned size, so its ends are held once more to the size that
    // applies now.
    if (opts.End_Row > Frame.Image_Height)
        opts.End_Row = Frame.Image_Height;
    if (opts.End_Column > Frame.Image_Width)
        opts.End_Column = Frame.Image_Width;

    // Adds the second stretch, opening the output and the display, to the parse time from before
    // the photon pass.
    tstop = Now();
    tparse += tstop - tstart;
    Send_RenderTime();
    tstart = Now();

    if (opts.Animation_Mode == 1) {
        long hours = 0, minutes = 0;
        double seconds = 0.0;
        // The parse time of this frame is added to its total further down, while its photon time
        // is already included.
        QVX_Std_Split_Time(tphoton_total + tparse_total + trender_total, &hours, &minutes, &seconds);
        Render_Info("\n %02ld:%02ld:%02.0f so far, ", hours, minutes, seconds);
        Render_Info("Rendering frame %d, going to %d.", opts.Frame_Number, opts.Final_Frame);
        Send_RenderStatus("Rendering");
        Send_RenderTime();
    }

    tparse_total += tparse;
    tparse_frame = tparse;
    tparse = 0.0;
}

void Trace_Frame()
{
    Stage = STAGE_RENDERING;
    UNIX_Abort_Start();
    Status_Info("\nRendering...\r");
    Send_RenderStatus("Rendering");

    // The radiosity preview takes precedence over the mosaic one and needs no display. At most one
    // of the two runs before the main pass.
    if (opts.Radiosity_Enabled && !opts.Radiosity_Preview_Done)
        Start_Tracing_Radiosity_Preview(opts.Preview_Start_Size, opts.Preview_End_Size);
    else if ((opts.Options & MOSAIC_PREVIEW_FLAG) != 0 && (opts.Options & DISPLAY_FLAG) != 0)
        Start_Tracing_Mosaic_Preview(opts.Preview_Start_Size, opts.Preview_End_Size);

    // Every value other than 2 selects the non-adaptive tracer.
    if (opts.Sampling_Method == 2)
        Start_Adaptive_Tracing();
    else
        Start_Non_Adaptive_Tracing();

    // Taken before the output file is closed, so the closing does not count as render time.
    tstop = Now();
    trender_frame = tstop - tstart;
    trender_total += trender_frame;
    trender = 0.0;

    destroy_output_file_handle();
    // A stop that came after the last poll, while the picture was written out, still ends the run.
    if (Stop_Flag != 0)
        Check_User_Abort(1);

    if (Highest_Trace_Level >= Max_Trace_Level && !Had_Max_Trace_Level)
        PossibleError("Maximum trace level reached! If your scene contains black spots\n"
                      "read more about the max_trace_level setting in the documentation!");

    Stage = STAGE_SHUTDOWN;
    UNIX_Abort_Handler(0);
}

// Gives back what the frame set up, so the next one can parse from a clean start. The statistics
// are left alone, since Report_Frame prints them afterwards.
void Release_Frame()
{
    FreeBacktraceEverything();
    Deinitialize_Atmosphere_Code();
    Deinitialize_BBox_Code();
    Deinitialize_Lighting_Code();
    Destroy_Light_Buffers();
    Destroy_Vista_Buffer();
    Deinitialize_VLBuffer_Code();
    Deinitialize_Radiosity_Code();
    Deinitialize_Stereo_Tracing_Code();
    Destroy_Bounding_Slabs();
    Deinitialize_Mesh_Code();
    Destroy_Blob_Queue();
    Destroy_Frame();
    QVXFPU_Terminate();
    FreeFontInfo();
    Free_Iteration_Stack();
    Terminate_Renderer();
    Free_Noise_Tables();

    // Display_Started holds the result of UNIX_display_init, so a display that was requested but
    // did not start is not closed.
    if ((opts.Options & DISPLAY_FLAG) != 0 && Display_Started != 0) {
        UNIX_display_finished();
        UNIX_display_close();
        Display_Started = 0;
    }
    if (opts.Create_Histogram)
        write_histogram(opts.Histogram_Name.c_str());
}

void Report_Frame()
{
    Status_Info("\nDone Tracing");
    Send_RenderStatus("Done Tracing");
    Send_RenderTime();

    Print_Stats("Statistics", stats);
    Send_RenderStatistics();
    // In an animation the counts of this frame move into the totals and are cleared, so each frame
    // reports its own. A still picture has no totals and keeps its counts.
    if (opts.Animation_Mode == 1) {
        sum_statistics(totalstats, stats);
        init_statistics(stats);
    }
    variable_store(2);
}

}  // namespace

// Cuts the extension and the folders off the input name: "scenes/demo.v1.pov" becomes "demo.v1".
void fix_up_scene_name()
{
    const std::string& input = opts.Input_File_Name;
    // Names of one character have nothing to cut, and for an empty one size() - 1 would wrap round
    // in the loop below.
    if (input.size() < 2) {
        opts.Scene_Name = input;
    } else {
        std::string name = input;
        // The extension dot is searched within the last component; the first character is never one.
        for (size_t i = name.size() - 1; i >= 1; i--) {
            // Stopping at the slash keeps a dot in a folder name from being cut: "run.2/scene"
            // gives "scene".
            if (name[i] == '/')
                break;
            if (name[i] == '.') {
                name.resize(i);
                break;
            }
        }
        const size_t slash = name.rfind('/');
        opts.Scene_Name = slash == std::string::npos ? name : name.substr(slash + 1);
    }

    if (opts.Language_Version > HIGHEST_LANGUAGE_VERSION)
        Error("Your scene file requires Quvix version %g or later!\n", opts.Language_Version * 0.01);
}

void fix_up_animation_values()
{
    // A range of 0 to 0 or 1 to 1 counts as no animation and is marked unset with -1. A range such
    // as 5 to 5 remains an animation of one frame.
    if (opts.Initial_Frame == opts.Final_Frame && (opts.Initial_Frame == 0 || opts.Initial_Frame == 1)) {
        opts.Initial_Frame = -1;
        opts.Final_Frame = -1;
    }

    if (opts.Final_Frame != -1) {
        opts.Animation_Mode = 1;
        if (opts.Clock != 0.0)
            Warning(0, "Attempted to set single clock value in multi frame\nanimation. Clock value overridden.");
    }

    if (opts.Animation_Mode != 1) {
        opts.Initial_Frame = 0;
        opts.Final_Frame = 0;
        opts.Initial_Clock = opts.Clock;
        opts.Final_Clock = 0.0;
    } else {
        if (opts.Initial_Frame == -1)
            opts.Initial_Frame = 1;
        if (opts.Final_Frame < opts.Initial_Frame)
            Error("Final frame %d is less than Start Frame %d.", opts.Final_Frame, opts.Initial_Frame);

        // Both come from the full range, before the subset narrows it, so every subset frame keeps
        // the clock it has in the whole run.
        const int64_t steps = Clock_Steps();
        const double step = Clock_Step(steps);
        // Counted from the full range too: with frames 1 to 120 a subset ending at 9 still gets
        // three digits.
        opts.Frame_Number_Digits = Decimal_Digits(opts.Final_Frame);

        // For frames 1 to 11 there are 10 steps, so a fraction of 0.5 gives 1 + 5 = 6. With clocks
        // 0 to 1 the initial clock then moves to 0.5.
        if (opts.Subset_Start_Fraction != -1.0)
            opts.Subset_Start_Frame =
                Saturated(opts.Initial_Frame +
                          int64_t{Whole_Part(opts.Subset_Start_Fraction * static_cast<double>(steps) + 0.5)});
        if (opts.Subset_Start_Frame != -1) {
            opts.Initial_Clock += step * static_cast<double>(int64_t{opts.Subset_Start_Frame} - opts.Initial_Frame);
            opts.Initial_Frame = opts.Subset_Start_Frame;
        }

        // Initial_Frame may have moved by now, so the base is found as Final_Frame - steps. In the
        // same example 0.5 gives 11 - 10 + 5 = 6.
        if (opts.Subset_End_Fraction != -1.0)
            opts.Subset_End_Frame =
                Saturated(opts.Final_Frame - steps +
                          int64_t{Whole_Part(opts.Subset_End_Fraction * static_cast<double>(steps) + 0.5)});
        if (opts.Subset_End_Frame != -1) {
            // The final clock moves back by the frames cut off, so FrameLoop gets the same step
            // from the narrowed range, cyclic or not.
            opts.Final_Clock -= step * static_cast<double>(int64_t{opts.Final_Frame} - opts.Subset_End_Frame);
            opts.Final_Frame = opts.Subset_End_Frame;
        }

        if (opts.Final_Frame < opts.Initial_Frame)
            Error("Final frame %d is less than Start Frame %d due to bad subset specification.", opts.Final_Frame,
                  opts.Initial_Frame);
    }

    opts.Frame_Number = opts.Initial_Frame;
    opts.Clock = opts.Initial_Clock;
}

void fix_up_rendering_window()
{
    const int width = Frame.Image_Width;
    const int height = Frame.Image_Height;

    if (opts.Start_Column_Fraction > 0.0)
        opts.Start_Column = Whole_Part(opts.Start_Column_Fraction * width);
    if (opts.Start_Row_Fraction > 0.0)
        opts.Start_Row = Whole_Part(opts.Start_Row_Fraction * height);

    // From here on the first column and row are counted from 0.
    opts.Start_Column = opts.Start_Column > 0 ? opts.Start_Column - 1 : 0;
    // Both 0 and 1 mean the first row, and row 101 becomes 100. The end values are not reduced, so
    // they name the first row and column after the window.
    opts.Start_Row = opts.Start_Row > 0 ? opts.Start_Row - 1 : 0;

    // An end of -1 means unset, and a fraction counts only then and only up to 1.
    if (opts.End_Column == -1 && opts.End_Column_Fraction <= 1.0)
        opts.End_Column = Whole_Part(opts.End_Column_Fraction * width);
    if (opts.End_Row == -1 && opts.End_Row_Fraction <= 1.0)
        opts.End_Row = Whole_Part(opts.End_Row_Fraction * height);

    if (opts.End_Row == -1)
        opts.End_Row = height;
    if (opts.End_Column == -1)
        opts.End_Column = width;
    if (opts.End_Column < 0 || opts.End_Column > width)
        opts.End_Column = width;
    if (opts.End_Row > height)
        opts.End_Row = height;

    // The loops write every row from the start row to the end row, so a window that ends before it starts
    // is made empty rather than left to write rows that were never traced.
    if (opts.Start_Row > height)
        opts.Start_Row = height;
    if (opts.End_Row < opts.Start_Row)
        opts.End_Row = opts.Start_Row;
    if (opts.Start_Column > width)
        opts.Start_Column = width;
    if (opts.End_Column < opts.Start_Column)
        opts.End_Column = opts.Start_Column;

    opts.Preview_Start_Size =
        Power_Of_2_Size(opts.Preview_Start_Size, "Preview_Start_Size must be a power of 2. Changing to %d.");
    opts.Preview_End_Size =
        Power_Of_2_Size(opts.Preview_End_Size, "Preview_End_Size must be a power of 2. Changing to %d.");
    // The preview goes from coarse to fine, so its end size may not exceed its start size.
    if (opts.Preview_End_Size > opts.Preview_Start_Size)
        opts.Preview_End_Size = opts.Preview_Start_Size;

    // Here the start size is at least 2, so raising the end size to 2 keeps it within the start
    // size.
    if (opts.Preview_Start_Size > 1) {
        if (opts.Preview_End_Size == 1)
            opts.Preview_End_Size = 2;
        opts.Options |= MOSAIC_PREVIEW_FLAG;
    } else {
        opts.Options &= ~MOSAIC_PREVIEW_FLAG;
    }

    if (opts.Create_Histogram) {
        opts.Histogram_Grid_X = Histogram_Cells(opts.Histogram_Grid_X, width);
        opts.Histogram_Grid_Y = Histogram_Cells(opts.Histogram_Grid_Y, height);
    }
}

int FrameLoop()
{
    // Needs the frame range and clocks as fix_up_animation_values leaves them.
    Clock_Delta = Clock_Step(Clock_Steps());
    Save_Stereo_Options();

    // A result of SHELL_RETURN_ALL leaves at once, without the post-scene command.
    // SHELL_RETURN_SKIP passes over the frames but still reaches that command.
    const int pre_scene = qvx_shellout(SHELLOUT_PRE_SCENE);
    if (pre_scene == SHELL_RETURN_ALL)
        return pre_scene;

    if (pre_scene != SHELL_RETURN_SKIP) {
        // Counted in 64 bits: the frame after a final frame at the top of the int range must not wrap.
        int64_t frame = opts.Initial_Frame;
        opts.Frame_Number = opts.Initial_Frame;
        opts.Clock = opts.Initial_Clock;
        while (frame <= opts.Final_Frame) {
            // The name is set before the pre-frame command runs, so it already belongs to the
            // coming frame.
            setup_output_file_name();

            const int pre_frame = qvx_shellout(SHELLOUT_PRE_FRAME);
            if (pre_frame == SHELL_RETURN_ALL)
                break;
            // Skipping a frame also skips its post-frame command, but the frame number and clock
            // still advance.
            if (pre_frame != SHELL_RETURN_SKIP) {
                FrameRender();
                const int post_frame = qvx_shellout(SHELLOUT_POST_FRAME);
                // After a frame both results end the loop; the totals and the post-scene command
                // still follow.
                if (post_frame == SHELL_RETURN_SKIP || post_frame == SHELL_RETURN_ALL)
                    break;
            }

            Do_Cooperate(1);
            frame++;
            opts.Frame_Number = Saturated(frame);
            // Worked out from the frame count instead of adding the step each time, so rounding
            // errors don't build up over a long animation.
            opts.Clock = Clock_Delta * static_cast<double>(frame - opts.Initial_Frame) + opts.Initial_Clock;
        }

        if (opts.Animation_Mode == 1) {
            Send_RenderTime();
            // When the loop has run out, frame is one past the last one, so the totals are printed
            // under frame - 1.
            opts.Frame_Number = Saturated(frame - 1);
            Print_Stats("Total Statistics", totalstats);
            opts.Frame_Number = Saturated(frame);
            Send_RenderStatistics();
        }
    }

    return qvx_shellout(SHELLOUT_POST_SCENE);
}

// The order is fixed: Prepare_Frame ends the timing that Parse_Frame began, and Report_Frame comes
// after the release because it works from the statistics, not from the scene.
void FrameRender()
{
    Parse_Frame();
    Prepare_Frame();
    Trace_Frame();
    Release_Frame();
    Report_Frame();
}

// Flag 1 saves Start_Row and flag 2 restores it. There is a single slot, so a second save replaces
// the first.
void variable_store(int flag)
{
    switch (flag) {
    case 1:
        STORE_First_Line = opts.Start_Row;
        break;
    case 2:
        opts.Start_Row = STORE_First_Line;
        break;
    default:
        Error("Unknown flag in variable_store().");
    }
}

// Hours and minutes are cut to whole numbers and the seconds keep their fraction: 3725.5 gives 1,
// 2 and 5.5.
void QVX_Std_Split_Time(double seconds, long* hours, long* minutes, double* remaining_seconds)
{
    *hours = static_cast<long>(seconds / 3600.0);
    *minutes = static_cast<long>((seconds - 3600.0 * static_cast<double>(*hours)) / 60.0);
    *remaining_seconds = seconds - 3600.0 * static_cast<double>(*hours) - 60.0 * static_cast<double>(*minutes);
}

// Gives the largest power of two that is not above n: 15 gives 8, 16 stays 16 and 0 gives 0.
unsigned closest_power_of_2(unsigned n)
{
    return std::bit_floor(n);
}

// Compares without regard to case and returns -1, 0 or 1. A shorter string that begins the longer
// one sorts first, since its terminating 0 is below any other character.
int qvx_stricmp(const char* a, const char* b)
{
    for (;; a++, b++) {
        // The cast to unsigned char is required, as toupper is undefined for negative values other
        // than EOF.
        const int left = std::toupper(static_cast<unsigned char>(*a));
        const int right = std::toupper(static_cast<unsigned char>(*b));
        if (left != right)
            return left < right ? -1 : 1;
        if (left == 0)
            return 0;
    }
}

// Formats in printf style and stores the result under the key. The text is destroyed on return, so
// QVXMSUtil_SetString must not keep the pointer it gets.
int QVXMSUtil_SetFormatString(QVXMSData* object, uint32_t key, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = Format_Text_V(format, arguments);
    va_end(arguments);
    return QVXMSUtil_SetString(object, key, text.c_str());
}
