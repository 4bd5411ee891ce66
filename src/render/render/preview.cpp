// The coarse passes before the image: the mosaic preview, blocks that get finer pass by pass, and the
// radiosity pretrace, which samples the image on shrinking blocks so that the radiosity samples are there
// before the final pass. Neither writes the output file; what they show is only displayed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/colour.h"
#include "foundation/colutils.h"
#include "foundation/statsqvx.h"
#include "frontend/optout.h"
#include "parser/frame.h"
#include "render/camera.h"
#include "render/octree.h"
#include "render/radiosit.h"
#include "render/render.h"
#include "render/render/internal.h"
#include "texture/noise.h"

namespace {

constexpr double LARGEST_BLOCK = 1073741824.0;  // 2^30: no block size overflows an int
// Keeping every pretrace size at 2 or more keeps s / 2 - 1, the shift towards a block's middle,
// from going negative.
constexpr double SMALLEST_BLOCK = 2.0;
constexpr int SMOOTHING_SIZE = 8;  // from this block size on the pretrace shows blended blocks

struct Bytes
{
    unsigned char r = 0, g = 0, b = 0, a = 0;
};

// Clips into a copy, so the caller's colour keeps its full range; the grey value that
// extract_colors also returns is dropped.
Bytes Shown(const Colour& colour)
{
    Colour clipped;
    Clip_Colour(clipped, colour);
    Bytes bytes;
    double grey = 0.0;
    extract_colors(clipped, bytes.r, bytes.g, bytes.b, bytes.a, grey);
    return bytes;
}

// Both corners passed on are inclusive, hence the - 1, and blocks at the right and bottom edges
// are cut to the image: x = 96 with s = 16 and End_Column = 100 fills columns 96 to 99.
void Plot_Block(int x, int y, int s, const Bytes& c)
{
    if (Display_Started == 0)
        return;
    UNIX_display_plot_rect(x, y, std::min(x + s - 1, opts.End_Column - 1), std::min(y + s - 1, opts.End_Row - 1), c.r,
                           c.g, c.b, c.a);
}

// Integer mix in which weight_b runs from 0 to s - 1, so b itself is approached but not reached: a
// = 100, b = 200, weight_b = 2, s = 8 gives (600 + 400) / 8 = 125.
unsigned Blend(unsigned a, unsigned b, int weight_b, int s)
{
    return (a * static_cast<unsigned>(s - weight_b) + b * static_cast<unsigned>(weight_b)) / static_cast<unsigned>(s);
}

// A block as the bilinear blend of the four most recent samples around its upper-left corner.
void Plot_Smoothed(int x, int y, int s, const Bytes& ul, const Bytes& ur, const Bytes& ll, const Bytes& lr)
{
    if (Display_Started == 0)
        return;
    for (int dy = 0; dy < s && y + dy < opts.End_Row; dy++) {
        // The left and right edge colours depend on dy alone, so they are blended once per row and
        // the inner loop only mixes across.
        const Bytes left{
            static_cast<unsigned char>(Blend(ul.r, ll.r, dy, s)), static_cast<unsigned char>(Blend(ul.g, ll.g, dy, s)),
            static_cast<unsigned char>(Blend(ul.b, ll.b, dy, s)), static_cast<unsigned char>(Blend(ul.a, ll.a, dy, s))};
        const Bytes right{
            static_cast<unsigned char>(Blend(ur.r, lr.r, dy, s)), static_cast<unsigned char>(Blend(ur.g, lr.g, dy, s)),
            static_cast<unsigned char>(Blend(ur.b, lr.b, dy, s)), static_cast<unsigned char>(Blend(ur.a, lr.a, dy, s))};
        for (int dx = 0; dx < s && x + dx < opts.End_Column; dx++)
            UNIX_display_plot(x + dx, y + dy, Blend(left.r, right.r, dx, s), Blend(left.g, right.g, dx, s),
                              Blend(left.b, right.b, dx, s), Blend(left.a, right.a, dx, s));
    }
}

// The pretrace sizes from the options: at most 2^30, at least 2, the end not above the start.
void Pretrace_Sizes(int start_size, int end_size, int& s, int& e)
{
    double start = start_size;
    double end = end_size;
    // A start_size of 1 is a marker, not a size: both sizes then come from the options as
    // fractions of the longer image side. For 800 x 600, fractions 0.125 and 0.03125 give 100 and
    // 25.
    if (start_size == 1) {
        if (opts.Radiosity_Pretrace_Start == 0.0 || opts.Radiosity_Pretrace_End == 0.0) {
            start = end = 8;
        } else {
            const double m = std::max(Frame.Image_Height, Frame.Image_Width);
            start = std::floor(opts.Radiosity_Pretrace_Start * m);
            end = std::floor(opts.Radiosity_Pretrace_End * m);
        }
    }
    // Clamped before the conversion: a scene's size far below zero has no int.
    start = std::clamp(std::isfinite(start) ? start : LARGEST_BLOCK, SMALLEST_BLOCK, LARGEST_BLOCK);
    end = std::clamp(std::isfinite(end) ? end : LARGEST_BLOCK, SMALLEST_BLOCK, LARGEST_BLOCK);
    s = static_cast<int>(start);
    // With the end capped at the start, the pretrace loop runs at least one pass.
    e = std::min(static_cast<int>(end), s);
}

}  // namespace

void Start_Tracing_Mosaic_Preview(int start_size, int end_size)
{
    // The test s > 0 ends the loop when end_size is 0 or less; otherwise halving 1 would give a
    // step of 0 and the row loop would not advance.
    for (int s = start_size, pass = 1; s >= end_size && s > 0; s /= 2, pass++) {
        for (int y = opts.Start_Row; y < opts.End_Row; y += s) {
            Current_Line_Number = y;
            check_stats(y, 1, s);
            Do_Cooperate(0);
            for (int x = opts.Start_Column; x < opts.End_Column; x += s) {
                Poll_User_Abort();
                // The corners of the blocks twice this size were sampled by the pass before.
                if (pass > 1 && (x - opts.Start_Column) % (2 * s) == 0 && (y - opts.Start_Row) % (2 * s) == 0)
                    continue;
                // A skipped corner keeps the colour already displayed. After blocks of 8, the pass
                // with s = 4 skips offset (0, 0) and traces (4, 0), (0, 4) and (4, 4).
                Colour colour;
                trace_pixel(x, y, colour);
                Plot_Block(x, y, s, Shown(colour));
            }
            if (opts.Options & VERBOSE_FLAG)
                Status_Info("\r");
        }
        Current_Line_Number = 0;
    }
}

// Runs passes of shrinking blocks through trace_pixel under a scaled error bound. The bound and
// firstRadiosityPass hold for the whole pretrace and are put back after the last pass.
void Start_Tracing_Radiosity_Preview(int start_size, int end_size)
{
    opts.Radiosity_Saved_Error_Bound = opts.Radiosity_Error_Bound;
    opts.Radiosity_Error_Bound *= opts.Radiosity_Low_Error_Factor;
    firstRadiosityPass = 1;
    Radiosity_Gather_Total = Colour();
    Radiosity_Gather_Total_Count = 0;

    int s = 0, e = 0;
    Pretrace_Sizes(start_size, end_size, s, e);
    const bool display = (opts.Options & DISPLAY_FLAG) != 0;
    // The rows are indexed by absolute image column, not by distance from Start_Column, so they
    // need End_Column elements.
    const size_t width = static_cast<size_t>(std::max(opts.End_Column, 0));
    std::vector<Bytes> previous_row, current_row;
    if (display) {
        previous_row.resize(width);
        current_row.resize(width);
    }

    bool smoothing = false;
    // Sizes 100 and 25 give passes of 100, 50 and 25. Unlike the mosaic, each pass samples every
    // block again, since the positions are shifted at random.
    for (bool first_pass = true; s > 1 && s >= e; s /= 2, first_pass = false) {
        const int o = s / 2 - 1;
        smoothing = smoothing || s <= SMOOTHING_SIZE;
        for (int y = opts.Start_Row; y < opts.End_Row; y += s) {
            Current_Line_Number = y;
            check_stats(y, 1, s);
            Do_Cooperate(0);
            Bytes last;
            for (int x = opts.Start_Column; x < opts.End_Column; x += s) {
                Poll_User_Abort();
                // Two statements fix which draw goes to x and which to y; the order in which call
                // arguments are evaluated is unspecified.
                const int r1 = QVX_RAND();
                const int r2 = QVX_RAND();
                const int saved_blur = Focal_Blur_Is_Used;
                // While this flag is set, trace_pixel calls focal_blur; clearing it makes each
                // pretrace sample a single camera ray. The saved value returns straight after, so
                // the setting survives for later passes.
                Focal_Blur_Is_Used = 0;
                Colour colour;
                // For s = 16, o is 7, so remainders of 0 to 2 put the sample at x + 7 to x + 9,
                // near the block's middle.
                trace_pixel(x + o + r1 % 3, y + o + r2 % 3, colour);
                Focal_Blur_Is_Used = saved_blur;
                Current_Line[x] = colour;
                const Bytes bytes = Shown(colour);
                // This test comes after the trace because the pretrace must gather its samples
                // even when nothing is displayed.
                if (!display)
                    continue;
                if (!smoothing) {
                    Plot_Block(x, y, s, bytes);
                    continue;
                }
                const size_t column = static_cast<size_t>(x);
                // The first row has nothing above it, so its own sample stands in. This must
                // precede the reads below, and the next block finds it there as its upper-left
                // sample.
                if (y == opts.Start_Row)
                    previous_row[column] = bytes;
                const bool first_column = x == opts.Start_Column;
                const Bytes& ul = first_column ? bytes : previous_row[static_cast<size_t>(x - s)];
                const Bytes& ur = previous_row[column];
                const Bytes& ll = first_column ? bytes : last;
                Plot_Smoothed(x, y, s, ul, ur, ll, bytes);
                // Stored in the other row because the next block still needs previous_row at this
                // column as its upper-left sample.
                current_row[column] = bytes;
                last = bytes;
            }
            if (display)
                std::swap(previous_row, current_row);
            if (opts.Options & VERBOSE_FLAG) {
                Status_Info("  %ld radiosity samples", ra_gather_count - RadiosityCount);
                Status_Info(".    \r");
            }
        }
        // Only the coarsest pass writes the brightness line, and only if the totals cleared at the
        // start now average above zero. The count test also guards the division.
        if (first_pass && Radiosity_Gather_Total_Count != 0 && ot_fd != nullptr) {
            const Colour& total = Radiosity_Gather_Total;
            if ((total[pRED] + total[pGREEN] + total[pBLUE]) / Radiosity_Gather_Total_Count > 0.0)
                std::fprintf(ot_fd, "B%g\n", opts.Radiosity_Brightness);
        }
    }

    Current_Line_Number = 0;
    opts.Radiosity_Error_Bound = opts.Radiosity_Saved_Error_Bound;
    firstRadiosityPass = 0;
    if (opts.Options & VERBOSE_FLAG)
        Status_Info("%70s\r", "");
    if (ot_fd != nullptr)
        std::fprintf(ot_fd, "P\n");
    opts.Radiosity_Preview_Done = 1;
}
