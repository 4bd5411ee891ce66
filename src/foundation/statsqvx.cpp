// The event counters of a render and the report that shows them: per frame, summed over an animation,
// with the memory figures and the phase times, and the one-line progress report of the tracing loops.
#include "foundation/statsqvx.h"

#include <algorithm>
#include <cstdarg>
#include <ctime>

#include "foundation/qvx_mem.h"
#include "frontend/options.h"
#include "frontend/optout.h"
#include "frontend/quvix.h"
#include "frontend/qvxmsend.h"
#include "parser/frame.h"
#include "render/radiosit.h"
#include "render/render.h"

// The report code turns an array of event counters into the statistics text of a render. Counters
// are cleared with init_statistics, added to a running total with sum_statistics, and handed to
// Print_Stats, which writes the sections in a fixed order. Each section formats its numbers with
// counter_to_string or printf conversions and sends the text through Statistics to the statistics
// stream. Trace levels, radiosity counts and phase times are not taken from the array but read
// from shared variables when the report is printed. The progress line of check_stats takes a
// separate path, through Status_Info.
COUNTER stats[STAT_COUNT];
COUNTER totalstats[STAT_COUNT];

// Set back to 0 by check_stats after a progress line when antialiasing is on, so it counts from
// one report to the next.
int SuperSampleCount = 0;
// The value of ra_gather_count at the last progress report; the difference from the current value
// is what was gathered since.
long RadiosityCount = 0;

// Rows are printed in this order. The two indices select the tests and the successes in whichever
// counter array is being reported, so one table serves both a frame and a total. The closing row
// is recognised by its null name, and its STAT_COUNT indices lie one past the end of a counter
// array, so a loop must test the name before it reads a counter.
const Intersection_Stats_Struct intersection_stats[] = {
    {0, STAT_BEZIER_PATCH_TESTS, STAT_BEZIER_PATCH_TESTS_SUCCEEDED, "Bezier Patch"},
    {0, STAT_BICUBIC_PATCH_TESTS, STAT_BICUBIC_PATCH_TESTS_SUCCEEDED, "Bicubic Patch"},
    {0, STAT_BLOB_TESTS, STAT_BLOB_TESTS_SUCCEEDED, "Blob"},
    {0, STAT_BLOB_COMPONENT_TESTS, STAT_BLOB_COMPONENT_TESTS_SUCCEEDED, "Blob Component"},
    {0, STAT_BLOB_BOUND_TESTS, STAT_BLOB_BOUND_TESTS_SUCCEEDED, "Blob Bound"},
    {0, STAT_BOX_TESTS, STAT_BOX_TESTS_SUCCEEDED, "Box"},
    {0, STAT_CONE_CYLINDER_TESTS, STAT_CONE_CYLINDER_TESTS_SUCCEEDED, "Cone/Cylinder"},
    {0, STAT_CSG_INTERSECTION_TESTS, STAT_CSG_INTERSECTION_TESTS_SUCCEEDED, "CSG Intersection"},
    {0, STAT_CSG_MERGE_TESTS, STAT_CSG_MERGE_TESTS_SUCCEEDED, "CSG Merge"},
    {0, STAT_CSG_UNION_TESTS, STAT_CSG_UNION_TESTS_SUCCEEDED, "CSG Union"},
    {0, STAT_DISC_TESTS, STAT_DISC_TESTS_SUCCEEDED, "Disc"},
    {0, STAT_FRACTAL_TESTS, STAT_FRACTAL_TESTS_SUCCEEDED, "Fractal"},
    {0, STAT_HEIGHT_FIELD_TESTS, STAT_HEIGHT_FIELD_TESTS_SUCCEEDED, "Height Field"},
    {0, STAT_HEIGHT_FIELD_BOX_TESTS, STAT_HEIGHT_FIELD_BOX_TESTS_SUCCEEDED, "Height Field Box"},
    {0, STAT_HEIGHT_FIELD_TRIANGLE_TESTS, STAT_HEIGHT_FIELD_TRIANGLE_TESTS_SUCCEEDED, "Height Field Triangle"},
    {0, STAT_HEIGHT_FIELD_BLOCK_TESTS, STAT_HEIGHT_FIELD_BLOCK_TESTS_SUCCEEDED, "Height Field Block"},
    {0, STAT_HEIGHT_FIELD_CELL_TESTS, STAT_HEIGHT_FIELD_CELL_TESTS_SUCCEEDED, "Height Field Cell"},
    {0, STAT_ISOSURFACE_TESTS, STAT_ISOSURFACE_TESTS_SUCCEEDED, "Isosurface"},
    {0, STAT_ISOSURFACE_CONTAINER_TESTS, STAT_ISOSURFACE_CONTAINER_TESTS_SUCCEEDED, "Isosurface Container"},
    {0, STAT_ISOSURFACE_CACHE_TESTS, STAT_ISOSURFACE_CACHE_TESTS_SUCCEEDED, "Isosurface Cache"},
    {0, STAT_LATHE_TESTS, STAT_LATHE_TESTS_SUCCEEDED, "Lathe"},
    {0, STAT_LATHE_BOUND_TESTS, STAT_LATHE_BOUND_TESTS_SUCCEEDED, "Lathe Bound"},
    {0, STAT_MESH_TESTS, STAT_MESH_TESTS_SUCCEEDED, "Mesh"},
    {0, STAT_PLANE_TESTS, STAT_PLANE_TESTS_SUCCEEDED, "Plane"},
    {0, STAT_POLYGON_TESTS, STAT_POLYGON_TESTS_SUCCEEDED, "Polygon"},
    {0, STAT_PRISM_TESTS, STAT_PRISM_TESTS_SUCCEEDED, "Prism"},
    {0, STAT_PRISM_BOUND_TESTS, STAT_PRISM_BOUND_TESTS_SUCCEEDED, "Prism Bound"},
    {0, STAT_PARAMETRIC_TESTS, STAT_PARAMETRIC_TESTS_SUCCEEDED, "Parametric"},
    {0, STAT_PARAMETRIC_BOUND_TESTS, STAT_PARAMETRIC_BOUND_TESTS_SUCCEEDED, "Parametric Bound"},
    {0, STAT_QUADRIC_TESTS, STAT_QUADRIC_TESTS_SUCCEEDED, "Quadric"},
    {0, STAT_POLY_TESTS, STAT_POLY_TESTS_SUCCEEDED, "Quartic/Poly"},
    {0, STAT_SPHERE_TESTS, STAT_SPHERE_TESTS_SUCCEEDED, "Sphere"},
    {0, STAT_SPHERE_SWEEP_TESTS, STAT_SPHERE_SWEEP_TESTS_SUCCEEDED, "Sphere Sweep"},
    {0, STAT_SUPERELLIPSOID_TESTS, STAT_SUPERELLIPSOID_TESTS_SUCCEEDED, "Superellipsoid"},
    {0, STAT_SOR_TESTS, STAT_SOR_TESTS_SUCCEEDED, "Surface of Revolution"},
    {0, STAT_SOR_BOUND_TESTS, STAT_SOR_BOUND_TESTS_SUCCEEDED, "Surface of Rev. Bound"},
    {0, STAT_TORUS_TESTS, STAT_TORUS_TESTS_SUCCEEDED, "Torus"},
    {0, STAT_TORUS_BOUND_TESTS, STAT_TORUS_BOUND_TESTS_SUCCEEDED, "Torus Bound"},
    {0, STAT_TRIANGLE_TESTS, STAT_TRIANGLE_TESTS_SUCCEEDED, "Triangle"},
    {0, STAT_TTF_TESTS, STAT_TTF_TESTS_SUCCEEDED, "True Type Font"},
    {0, STAT_BOUNDING_OBJECT_TESTS, STAT_BOUNDING_OBJECT_TESTS_SUCCEEDED, "Bounding Object"},
    {0, STAT_CLIPPING_OBJECT_TESTS, STAT_CLIPPING_OBJECT_TESTS_SUCCEEDED, "Clipping Object"},
    {0, STAT_BOUNDING_BOX_TESTS, STAT_BOUNDING_BOX_TESTS_SUCCEEDED, "Bounding Box"},
    {0, STAT_LIGHT_BUFFER_TESTS, STAT_LIGHT_BUFFER_TESTS_SUCCEEDED, "Light Buffer"},
    {0, STAT_VISTA_BUFFER_TESTS, STAT_VISTA_BUFFER_TESTS_SUCCEEDED, "Vista Buffer"},
    {0, STAT_COUNT, STAT_COUNT, nullptr},
};

namespace {

constexpr size_t COUNTER_FIELD = 19;  // decimal places of the classic conversion
// Counts of up to 14 digits fill 14 columns. One of 15 digits is still printed in full and moves
// the rest of its line by one column; from 16 digits on the count is given in millions.
constexpr int COUNT_WIDTH = 15;

std::string Count_Text(COUNTER counter)
{
    return counter_to_string(counter, COUNT_WIDTH);
}

void Separator()
{
    Statistics("----------------------------------------------------------------------------\n");
}

// No tests gives 0 instead of a division by zero. For example, 3 successes in 8 tests give 37.5.
double Percentage(COUNTER succeeded, COUNTER tests)
{
    return tests == 0 ? 0.0 : 100.0 * static_cast<double>(succeeded) / static_cast<double>(tests);
}

void Intersection_Row(const char* name, COUNTER tests, COUNTER succeeded)
{
    // The strings made by Count_Text are temporaries that live until the end of this statement, so
    // their c_str() pointers stay valid during the call. Storing such a pointer in a variable
    // first would leave it dangling.
    Statistics("%-22s  %s  %s  %8.2f\n", name, Count_Text(tests).c_str(), Count_Text(succeeded).c_str(),
               Percentage(succeeded, tests));
}

void Title_Lines(const char* title, const COUNTER* c)
{
    // The product is formed in 64 bits: an image of 50000 x 50000 has 2,500,000,000 pixels, more
    // than a 32-bit int can hold.
    const int64_t width = Frame.Image_Width;
    const int64_t height = Frame.Image_Height;
    const int64_t pixels = width * height;
    Statistics("\n%s for %s", title, opts.Input_File_Name.c_str());
    // The test for a positive size comes first because a negative value cast to unsigned would
    // become huge and make any count look partial.
    if (pixels > 0 && c[STAT_PIXELS] < static_cast<uint64_t>(pixels))
        Statistics(" (Partial Image Rendered)");
    Statistics(", Resolution %d x %d\n", Frame.Image_Width, Frame.Image_Height);
    Separator();

    const double pixel_count = static_cast<double>(c[STAT_PIXELS]);
    const double sample_count = static_cast<double>(c[STAT_SAMPLES]);
    Statistics("Pixels: %15.0f   Samples: %15.0f   Smpls/Pxl: ", pixel_count, sample_count);
    // With no pixels counted there is no ratio to form, so a dash takes its place.
    if (c[STAT_PIXELS] != 0)
        Statistics("%.2f\n", sample_count / pixel_count);
    else
        Statistics("-\n");

    // Both trace levels are read directly, not from c, so they are the same whether a frame or a
    // total is printed.
    Statistics("Rays:    %s   Saved:    %s   Max Level: %d/%d\n", Count_Text(c[STAT_RAYS]).c_str(),
               Count_Text(c[STAT_ADC_SAVES]).c_str(), Highest_Trace_Level, Max_Trace_Level);
    Separator();
}

void Intersection_Lines(const COUNTER* c)
{
    Statistics("Ray->Shape Intersection          Tests       Succeeded  Percentage\n");
    Separator();
    // The loop ends at the null name. A shape that was never tested gets no row, which keeps the
    // table to what the scene used.
    for (const auto* row = intersection_stats; row->Stat_Name != nullptr; row++) {
        if (c[row->Tests_Index] != 0)
            Intersection_Row(row->Stat_Name, c[row->Tests_Index], c[row->Succeeded_Index]);
    }

    // The outer test keeps a separator from being printed with nothing below it.
    if (c[STAT_ISOSURFACE_ROOTS] != 0 || c[STAT_FUNCTION_VM_CALLS] != 0) {
        Separator();
        if (c[STAT_ISOSURFACE_ROOTS] != 0)
            Statistics("Isosurface roots:   %s\n", Count_Text(c[STAT_ISOSURFACE_ROOTS]).c_str());
        if (c[STAT_FUNCTION_VM_CALLS] != 0)
            Statistics("Function VM calls:  %s\n", Count_Text(c[STAT_FUNCTION_VM_CALLS]).c_str());
    }
}

void Stereo_Cache_Lines(const COUNTER* c)
{
    struct Stereo_Row
    {
        const char* name;
        int tests;
        int succeeded;
    };
    // The successes of the third row are the tests of the fourth: what was fed to the cache is the
    // base for what was reused. With 200 feeds tried, 150 succeeded and 60 reused, the rows show
    // 75.00 and 40.00 percent.
    static constexpr Stereo_Row rows[] = {
        {"Stereo Cache", STAT_STEREO_CACHE_TESTS, STAT_STEREO_CACHE_SUCCEEDED},
        {" Hit vs.new Int.", STAT_STEREO_HIT_VS_NEW_TESTS, STAT_STEREO_HIT_VS_NEW_SUCCEEDED},
        {" Int.fed to cache", STAT_STEREO_INT_FED_TESTS, STAT_STEREO_INT_FED_SUCCEEDED},
        {" Cached Int. reused", STAT_STEREO_INT_FED_SUCCEEDED, STAT_STEREO_CACHED_INT_REUSED},
    };

    Separator();
    for (const Stereo_Row& row : rows) {
        if (c[row.tests] != 0)
            Intersection_Row(row.name, c[row.tests], c[row.succeeded]);
    }

    // With fed = 100, used = 40 and reused = 20, the first figure is (40 + 20) / 100 = 0.60 uses
    // per cached intersection, and the second is 20 / 40 + 1 = 1.50 uses per intersection that was
    // used at all; the added 1 is the first use.
    const double fed = static_cast<double>(c[STAT_STEREO_INT_FED_SUCCEEDED]);
    const double used = static_cast<double>(c[STAT_STEREO_CACHED_INT_REUSED]);
    const double reused = static_cast<double>(c[STAT_STEREO_REUSE_COUNT]);
    // More than two feeds are required, which also keeps the divisor fed from being 0.
    if (c[STAT_STEREO_INT_FED_SUCCEEDED] > 2) {
        // Without reused intersections the second ratio is taken as 0, not divided out.
        const double per_use = c[STAT_STEREO_CACHED_INT_REUSED] != 0 ? reused / used : 0.0;
        Statistics("       reused Intersections avg. %1.2f / %1.2f times (total/succsessfull)\n", (used + reused) / fed,
                   per_use + 1.0);
    } else {
        Statistics("       ...StereoCache floundered\n");
    }
}

void Ray_Lines(const COUNTER* c)
{
    Separator();
    if (c[STAT_POLYNOMIALS_TESTED] != 0)
        Statistics("Roots tested:       %s   eliminated:      %s\n", Count_Text(c[STAT_POLYNOMIALS_TESTED]).c_str(),
                   Count_Text(c[STAT_ROOTS_ELIMINATED]).c_str());
    Statistics("Calls to Noise:     %s   Calls to DNoise: %s\n", Count_Text(c[STAT_NOISE_CALLS]).c_str(),
               Count_Text(c[STAT_DNOISE_CALLS]).c_str());
    Separator();

    // The test also protects the average in parentheses, which divides by the number of intervals.
    if (c[STAT_MEDIA_INTERVALS] != 0)
        Statistics("Media Intervals:    %s   Media Samples:   %s (%4.2f)\n",
                   Count_Text(c[STAT_MEDIA_INTERVALS]).c_str(), Count_Text(c[STAT_MEDIA_SAMPLES]).c_str(),
                   static_cast<double>(c[STAT_MEDIA_SAMPLES]) / static_cast<double>(c[STAT_MEDIA_INTERVALS]));
    if (c[STAT_SHADOW_RAY_TESTS] != 0)
        Statistics("Shadow Ray Tests:   %s   Succeeded:       %s\n", Count_Text(c[STAT_SHADOW_RAY_TESTS]).c_str(),
                   Count_Text(c[STAT_SHADOW_RAYS_SUCCEEDED]).c_str());

    // The line is built in pieces: the total internal count is appended only if there is one, and
    // the newline comes last in either case.
    if (c[STAT_REFLECTED_RAYS] != 0) {
        Statistics("Reflected Rays:     %s", Count_Text(c[STAT_REFLECTED_RAYS]).c_str());
        if (c[STAT_INTERNAL_REFLECTED_RAYS] != 0)
            Statistics("   Total Internal:  %s", Count_Text(c[STAT_INTERNAL_REFLECTED_RAYS]).c_str());
        Statistics("\n");
    }
    if (c[STAT_REFRACTED_RAYS] != 0)
        Statistics("Refracted Rays:     %s\n", Count_Text(c[STAT_REFRACTED_RAYS]).c_str());
    if (c[STAT_TRANSMITTED_RAYS] != 0)
        Statistics("Transmitted Rays:   %s\n", Count_Text(c[STAT_TRANSMITTED_RAYS]).c_str());
    if (c[STAT_ISTACK_OVERFLOWS] != 0)
        Statistics("I-Stack overflows:  %s\n", Count_Text(c[STAT_ISTACK_OVERFLOWS]).c_str());
}

// Only counters that are not 0 get a line, and no separator is written, so a render without
// photons leaves no trace of this section.
void Photon_Lines(const COUNTER* c)
{
    struct Photon_Row
    {
        const char* label;
        int id;
    };
    static constexpr Photon_Row rows[] = {
        {"Number of photons shot: ", STAT_PHOTONS_SHOT},
        {"Surface photons stored: ", STAT_SURFACE_PHOTONS_STORED},
        {"Media photons stored:   ", STAT_MEDIA_PHOTONS_STORED},
        {"Global photons stored:  ", STAT_GLOBAL_PHOTONS_STORED},
        {"Priority queue insert:  ", STAT_PHOTON_QUEUE_INSERTS},
        {"Priority queue remove:  ", STAT_PHOTON_QUEUE_REMOVES},
        {"Gather function called: ", STAT_GATHER_CALLS},
        {"Gather radius expanded: ", STAT_GATHER_RADIUS_EXPANDED},
    };
    for (const Photon_Row& row : rows) {
        if (c[row.id] != 0)
            Statistics("%s%s\n", row.label, Count_Text(c[row.id]).c_str());
    }
}

void Radiosity_Lines()
{
    if (ra_gather_count == 0 && ra_reuse_count == 0)
        return;
    Separator();
    const double all = static_cast<double>(ra_gather_count) + static_cast<double>(ra_reuse_count);
    Statistics("Radiosity samples calculated:  %9ld (%.2f percent)\n", ra_gather_count,
               all != 0.0 ? 100.0 * static_cast<double>(ra_gather_count) / all : 0.0);
    Statistics("Radiosity samples reused:      %9ld\n", ra_reuse_count);
}

// Writes to the array it reports, which is why Print_Stats takes its counters as non-const. The
// three memory figures are assigned, not added, so in a total they replace the sums that
// sum_statistics made of them; a sum of peaks or of smallest sizes would mean nothing.
void Memory_Lines(COUNTER* c)
{
    Separator();
    c[STAT_SMALLEST_ALLOC] = mem_stats_smallest_alloc();
    c[STAT_LARGEST_ALLOC] = mem_stats_largest_alloc();
    c[STAT_PEAK_MEMORY] = mem_stats_largest_mem_usage();
    Statistics("Smallest Alloc:     %s bytes   Largest:   %s\n", Count_Text(c[STAT_SMALLEST_ALLOC]).c_str(),
               Count_Text(c[STAT_LARGEST_ALLOC]).c_str());
    Statistics("Peak memory used:   %s bytes\n", Count_Text(c[STAT_PEAK_MEMORY]).c_str());
    Separator();
}

void Time_Line(const char* label, double seconds)
{
    long hours = 0;
    long minutes = 0;
    double rest = 0.0;
    QVX_Std_Split_Time(seconds, &hours, &minutes, &rest);
    Statistics("%s%3ld hours %2ld minutes %5.1f seconds (%ld seconds)\n", label, hours, minutes, rest,
               static_cast<long>(seconds));
}

void Time_Lines()
{
    // In an animation the times are always those accumulated so far, whichever counter array
    // Print_Stats was given; the return keeps the frame times below from being printed as well.
    if (opts.Animation_Mode == 1) {
        // Both ends count: from initial frame 5 to frame 14 there are 10 frames. If the result is
        // not positive, 1 is used so that the averages stay defined.
        const long frames = static_cast<long>(opts.Frame_Number) - opts.Initial_Frame + 1;
        const double n = frames > 0 ? static_cast<double>(frames) : 1.0;
        struct Phase
        {
            const char* per_frame;
            const char* total_label;
            double total;
        };
        const Phase phases[] = {
            {"Time For Parse/Frame:  ", "Time For Parse Total:  ", tparse_total},
            {"Time For Photon/Frame: ", "Time For Photon Total: ", tphoton_total},
            {"Time For Trace/Frame:  ", "Time For Trace Total:  ", trender_total},
        };
        for (const Phase& phase : phases) {
            // A phase that took no time at all is left out, both its average and its total.
            if (phase.total != 0.0) {
                Time_Line(phase.per_frame, phase.total / n);
                Time_Line(phase.total_label, phase.total);
            }
        }
        const double sum = tparse_total + tphoton_total + trender_total;
        if (sum != 0.0)
            Time_Line("          Total Time:  ", sum);
        return;
    }

    if (tparse_frame != 0.0)
        Time_Line("Time For Parse:  ", tparse_frame);
    if (tphoton_frame != 0.0)
        Time_Line("Time For Photon: ", tphoton_frame);
    if (trender_frame != 0.0)
        Time_Line("Time For Trace:  ", trender_frame);
    const double sum = tparse_frame + tphoton_frame + trender_frame;
    if (sum != 0.0)
        Time_Line("    Total Time:  ", sum);
}

}  // namespace

// The array must have room for STAT_COUNT counters; the same holds for both arrays of
// sum_statistics.
void init_statistics(COUNTER* counters)
{
    for (int i = 0; i < STAT_COUNT; i++)
        counters[i] = 0;
}

// The frame array is left as it is, so it has to be cleared before the next frame, or its events
// would be added to the total twice.
void sum_statistics(COUNTER* total, const COUNTER* frame)
{
    for (int i = 0; i < STAT_COUNT; i++)
        total[i] += frame[i];
}

// Right-aligned in width - 1 characters; a count too wide is shown in millions, "m" appended, within the
// 19-place field of the classic conversion, of which the leading blanks beyond width - 1 are dropped.
std::string counter_to_string(COUNTER counter, int width)
{
    const std::string digits = std::to_string(counter);
    const long room = static_cast<long>(width);
    // The padding aims at width - 1, but a number of exactly width digits is still accepted,
    // without blanks. With width 15, 1234567 gets 7 blanks and becomes 14 characters long.
    if (static_cast<long>(digits.size()) <= room) {
        const long blanks = room - 1 - static_cast<long>(digits.size());
        return std::string(blanks > 0 ? static_cast<size_t>(blanks) : 0, ' ') + digits;
    }

    // The last six digits are cut off, not rounded. With COUNT_WIDTH at least 16 digits arrive
    // here, so at least ten remain.
    std::string millions = digits.substr(0, digits.size() - 6) + "m";
    // The shortest result is 19 - 6 + 1 = 14 characters, "m" included: 1234567890123456 becomes
    // "1234567890m", 11 characters, and gets 3 blanks.
    if (millions.size() < COUNTER_FIELD - 6 + 1)
        millions.insert(0, COUNTER_FIELD - 6 + 1 - millions.size(), ' ');
    const size_t keep = room > 1 ? static_cast<size_t>(room - 1) : 0;
    // The "m" guarantees that a non-blank is found. The smaller of excess and blanks is erased, so
    // digits are never lost, even if the text stays too wide. With width 10, 12345678901 becomes
    // "12345m" behind 8 blanks; 5 of them go and 9 characters remain.
    const size_t blanks = millions.find_first_not_of(' ');
    if (millions.size() > keep)
        millions.erase(0, std::min(millions.size() - keep, blanks));
    return millions;
}

// Adds two unsigned decimal numbers of any length, digit by digit from the right. Both strings may
// hold digits only, as nothing checks for signs or blanks; two empty strings give an empty one,
// and leading zeros are kept.
std::string add_numbers(const std::string& a, const std::string& b)
{
    std::string result;
    int carry = 0;
    // The carry keeps the loop going past the longer number: "95" + "7" gives 2 carry 1, then 0
    // carry 1, then 1, so "102".
    for (size_t i = 0; i < a.size() || i < b.size() || carry != 0; i++) {
        const int x = i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
        const int y = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
        const int sum = x + y + carry;
        result.insert(result.begin(), static_cast<char>('0' + sum % 10));
        carry = sum / 10;
    }
    return result;
}

// The finished text goes on through stream_write as data, so a percent sign in an inserted file
// name is not read as a conversion again.
void Statistics(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = Format_Text_V(format, arguments);
    va_end(arguments);
    stream_write(STATISTIC_STREAM, text);
}

// Gives code outside this file the same row layout as the table, and the same rule that an
// untested shape is not shown.
void print_intersection_stats(const char* name, COUNTER tests, COUNTER succeeded)
{
    if (tests != 0)
        Intersection_Row(name, tests, succeeded);
}

// The title, options and times are read from the shared state at this moment, so the call has to
// come while that state still describes the render being reported.
void Print_Stats(const char* title, COUNTER* counters)
{
    Title_Lines(title, counters);
    Intersection_Lines(counters);
    if (opts.Stereo_Cache)
        Stereo_Cache_Lines(counters);
    Ray_Lines(counters);
    Photon_Lines(counters);
    Radiosity_Lines();
    Memory_Lines(counters);
    Time_Lines();
}

// Without the verbose option it returns at once and leaves SuperSampleCount and RadiosityCount
// unchanged.
void check_stats(int row, int mosaic, int block_size)
{
    if ((opts.Options & VERBOSE_FLAG) == 0)
        return;

    const long elapsed = static_cast<long>(static_cast<double>(std::time(nullptr)) - tstart);
    // In the first second, or if the clock was set back, a placeholder is shown. It is 10
    // characters wide, like the formatted time, so the text after it does not shift.
    if (elapsed > 0) {
        long hours = 0;
        long minutes = 0;
        double seconds = 0.0;
        QVX_Std_Split_Time(static_cast<double>(elapsed), &hours, &minutes, &seconds);
        Status_Info("%3ld:%02ld:%02ld ", hours, minutes, static_cast<long>(seconds));
        Send_RenderTime();
        Send_RenderStatus("Rendering");
    } else {
        Status_Info("  -:--:-- ");
    }

    Status_Info("Rendering line %4d of %4d", row - opts.Start_Row + 1, opts.End_Row - opts.Start_Row);
    // The two blanks overwrite what a longer size left on a terminal line, as when 16x16 is
    // followed by 8x8, and the two backspaces put the cursor back behind the text.
    if (mosaic)
        Status_Info(" at %dx%d  \b\b", block_size, block_size);
    if (opts.Options & ANTIALIAS_FLAG)
        SuperSampleCount = 0;
    else
        Status_Info(". ");
    RadiosityCount = ra_gather_count;
}
