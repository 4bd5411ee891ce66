// Sampling method 1: one centre sample per pixel, and anti-aliasing that supersamples a pixel and its left
// or upper neighbour where their colours differ by the threshold. With anti-aliasing on, the row above the
// window is traced as well, only to be compared with the first row. Field rendering without anti-aliasing
// traces every other row and writes the row before in place of each skipped one.
#include "foundation/colour.h"
#include "foundation/statsqvx.h"
#include "imagefile/renderio.h"
#include "parser/frame.h"
#include "render/render.h"
#include "render/render/internal.h"
#include "render/stereo.h"
#include "render/vbuffer.h"

namespace {

// Column offset of the eye being traced: Image_Width times the eye of a stereo pair, else 0.
int ox = 0;

void Refine_Neighbour(Colour& colour, char& flag, int x, int y, int column)
{
    supersample(colour, x, y);
    flag = 1;
    SuperSampleCount++;
    plot_pixel(column, y, colour);
}

void do_anti_aliasing(int x, int y, Colour& colour)
{
    const double threshold = opts.Antialias_Threshold;
    const int column = x + ox;
    Colour& here = Current_Line[column];

    Current_Line_Antialiased_Flags[column] = 0;
    bool refine = false;

    if (x != opts.Start_Column && Colour_Distance_RGBT(Current_Line[column - 1], here) >= threshold) {
        refine = true;
        if (Current_Line_Antialiased_Flags[column - 1] == 0)
            Refine_Neighbour(Current_Line[column - 1], Current_Line_Antialiased_Flags[column - 1], x - 1, y,
                             column - 1);
    }

    if (y != opts.Start_Row - 1 && !opts.Field_Render &&
        Colour_Distance_RGBT(Previous_Line[column], here) >= threshold) {
        refine = true;
        if (Previous_Line_Antialiased_Flags[column] == 0)
            Refine_Neighbour(Previous_Line[column], Previous_Line_Antialiased_Flags[column], x, y - 1, column);
    }

    if (refine) {
        supersample(here, x, y);
        Current_Line_Antialiased_Flags[column] = 1;
        colour = here;
        SuperSampleCount++;
    }
}

}  // namespace

void Start_Non_Adaptive_Tracing()
{

    JitterScale = opts.Jitter_Amount / opts.Antialias_Depth;

    const bool antialias = (opts.Options & ANTIALIAS_FLAG) != 0;
    const bool stereo = opts.Stereo_Trace != 0;
    Frame.Stereo_Eye = 0;
    ox = 0;
    const int parity = Field_Parity();
    const bool skip_fields = opts.Field_Render && !antialias;
    int refine = 1;

    for (int row = antialias ? opts.Start_Row - 1 : opts.Start_Row; row < opts.End_Row; row++) {
        Current_Line_Number = row;

        if (skip_fields && Row_Parity(row) == parity) {
            if (row > opts.Start_Row)
                output_single_image_line_with_alpha_correction(Previous_Line, row);
            continue;
        }

        check_stats(row, 0, 1);
        Do_Cooperate(0);
        Prune_Vista_Tree(row);
        if (opts.Field_Render)
            refine = row < opts.Start_Row ? 0 : Row_Parity(row) ^ parity;

        // A stereo pair traces each column once per eye, in the order stereo_toggle gives.
        for (int x = opts.Start_Column; x < opts.End_Column; x++)
            for (int pass = 0; pass < (stereo ? 2 : 1); pass++) {
                Poll_User_Abort();
                SC_set_range(opts.Antialias_Depth);
                Colour& colour = Current_Line[x + ox];
                trace_pixel(x, row, colour);
                if (antialias && refine) {
                    SC_set_range(0);
                    do_anti_aliasing(x, row, colour);
                }
                plot_pixel(x + ox, row, colour);
                if (stereo && stereo_toggle(x))
                    ox = Frame.Image_Width * Frame.Stereo_Eye;
            }

        if (stereo && opts.Stereo_Cache)
            SC_line_done();
        output_prev_image_line_and_advance(row);
    }

    Current_Line_Number = 0;
    // A continued file may already reach past the window's end; then there is no last row to write.
    if (opts.End_Row > opts.Start_Row)
        output_single_image_line_with_alpha_correction(Previous_Line, opts.End_Row - 1);
}
