// Sampling method 2: each pixel is sampled at its four corners, and a square whose corners differ by the
// threshold is split into four, down to the anti-aliasing depth. The sub-samples live on a grid of
// s = 2^depth cells per pixel side; a cell on a pixel's left edge comes from the pixel before it, one on its
// top edge from the row above, and cells inside a block are shared by its quadrants, so no sub-sample is
// ever traced twice.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "foundation/colour.h"
#include "foundation/qvx_mem.h"
#include "foundation/statsqvx.h"
#include "imagefile/renderio.h"
#include "parser/frame.h"
#include "render/histogram.h"
#include "render/render.h"
#include "render/render/internal.h"
#include "render/stereo.h"
#include "render/vbuffer.h"

namespace {

// One sub-sample cell.
struct Pixel_Struct
{
    int Computed;
    Colour Sample_Colour;
};

int ox = 0;  // column offset of the eye being traced: Image_Width times the eye of a stereo pair, else 0

// The block of one pixel: s + 1 rows of s + 1 cells, row 0 and column 0 on its top and left edges.
struct Block
{
    Pixel_Struct* cells;
    int size;  // s + 1

    Pixel_Struct& at(int row, int column) const { return cells[static_cast<size_t>(row) * size + column]; }
};

size_t Checked_Cells(size_t a, size_t b, const char* what)
{
    if (b != 0 && a > SIZE_MAX / b)
        MAError(what, SIZE_MAX);
    return a * b;
}

void trace_sub_pixel(int level, const Block& block, int x, int y, int x1, int y1, int x3, int y3, int s, Colour& result,
                     int antialias)
{
    SC_set_range(x3 - x1);
    const int corners[4][2] = {{x1, y1}, {x1, y3}, {x3, y1}, {x3, y3}};
    Colour colours[4];
    for (int i = 0; i < 4; i++) {
        const auto [cx, cy] = corners[i];
        Pixel_Struct& cell = block.at(cy, cx);
        if (!cell.Computed) {
            trace_ray_with_offset(x, y, static_cast<double>(cx - s / 2) / s, static_cast<double>(cy - s / 2) / s,
                                  cell.Sample_Colour);
            cell.Computed = 1;
        }
        colours[i] = cell.Sample_Colour;
    }

    if (antialias && level <= opts.Antialias_Depth) {
        // Corner pairs in the order of comparison: left, bottom, right and top edge, then both diagonals.
        static constexpr int pairs[6][2] = {{0, 1}, {1, 3}, {2, 3}, {0, 2}, {0, 3}, {1, 2}};
        const double threshold = opts.Antialias_Threshold;
        const bool split = std::any_of(std::begin(pairs), std::end(pairs), [&](const int(&pair)[2]) {
            return Colour_Distance_RGBT(colours[pair[0]], colours[pair[1]]) >= threshold;
        });
        if (split) {
            const int xm = (x1 + x3) / 2;
            const int ym = (y1 + y3) / 2;
            trace_sub_pixel(level + 1, block, x, y, x1, y1, xm, ym, s, colours[0], antialias);
            trace_sub_pixel(level + 1, block, x, y, x1, ym, xm, y3, s, colours[1], antialias);
            trace_sub_pixel(level + 1, block, x, y, xm, y1, x3, ym, s, colours[2], antialias);
            trace_sub_pixel(level + 1, block, x, y, xm, ym, x3, y3, s, colours[3], antialias);
            if (level == 1)
                SuperSampleCount++;
        }
    }

    // The filter channel takes no part in anti-aliasing or output.
    for (int channel : {pRED, pGREEN, pBLUE, pTRANSM})
        result[channel] =
            0.25f * (colours[0][channel] + colours[1][channel] + colours[2][channel] + colours[3][channel]);
    result[pFILTER] = 0.0f;
}

}  // namespace

void Start_Adaptive_Tracing()
{
    if ((opts.Options & ANTIALIAS_FLAG) == 0) {
        Start_Non_Adaptive_Tracing();
        return;
    }

    const int s = 1 << opts.Antialias_Depth;
    JitterScale = opts.Jitter_Amount / (s + 1);
    const int parity = Field_Parity();
    int antialias = 1;

    const bool stereo = opts.Stereo_Trace != 0;
    Frame.Stereo_Eye = 0;
    ox = 0;
    const auto side = static_cast<size_t>(s) + 1;
    // Each eye has its own edge cells, so that one eye's last pixel and the other's first share none.
    const size_t eye_cells =
        Checked_Cells(static_cast<size_t>(s), static_cast<size_t>(std::max(Frame.Image_Width, 0)), "row buffer") + 1;
    const size_t edge_cells = Checked_Cells(eye_cells, stereo ? 2 : 1, "row buffer");
    Pixel_Struct* stereo_column = stereo ? New_Counted_Array<Pixel_Struct>(side, "stereo AA buffer") : nullptr;
    const Block block{New_Counted_Array<Pixel_Struct>(Checked_Cells(side, side, "block buffer"), "block buffer"),
                      s + 1};
    Pixel_Struct* top_edge = New_Counted_Array<Pixel_Struct>(edge_cells, "row buffer");
    Pixel_Struct* bottom_edge = New_Counted_Array<Pixel_Struct>(edge_cells, "row buffer");

    for (int row = opts.Start_Row; row < opts.End_Row; row++) {
        Current_Line_Number = row;
        check_stats(row, 0, 1);
        Do_Cooperate(0);
        Prune_Vista_Tree(row);

        for (size_t i = 0; i < edge_cells; i++)
            bottom_edge[i].Computed = 0;
        for (int r = 0; r <= s; r++)
            block.at(r, 0).Computed = 0;
        if (stereo_column != nullptr)
            for (size_t r = 0; r < side; r++)
                stereo_column[r].Computed = 0;

        if (opts.Field_Render)
            antialias = Row_Parity(row) ^ parity;

        for (int x = opts.Start_Column; x < opts.End_Column; x++)
            for (int pass = 0; pass < (stereo ? 2 : 1); pass++) {
                Poll_User_Abort();
                Count(STAT_PIXELS);

                for (int r = 1; r <= s; r++)
                    for (int c = 1; c <= s; c++)
                        block.at(r, c).Computed = 0;
                const size_t edge = Frame.Stereo_Eye * eye_cells + static_cast<size_t>(x) * s;
                std::copy_n(top_edge + edge, side, &block.at(0, 0));

                Colour& colour = Current_Line[x + ox];
                if (opts.Create_Histogram)
                    accumulate_histogram(x, row, 1);
                trace_sub_pixel(1, block, x, row, 0, 0, s, s, s, colour, antialias);
                if (opts.Create_Histogram)
                    accumulate_histogram(x, row, 0);
                plot_pixel(x + ox, row, colour);

                std::copy_n(&block.at(0, 0), side, top_edge + edge);
                std::copy_n(&block.at(s, 0), side, bottom_edge + edge);
                // The left edge of the next block: this eye's right edge, or the other eye's kept one.
                if (stereo && stereo_toggle(x)) {
                    for (int r = 0; r <= s; r++) {
                        block.at(r, 0) = stereo_column[r];
                        stereo_column[r] = block.at(r, s);
                    }
                    ox = Frame.Image_Width * Frame.Stereo_Eye;
                } else {
                    for (int r = 0; r <= s; r++)
                        block.at(r, 0) = block.at(r, s);
                }
            }

        output_prev_image_line_and_advance(row);
        if (stereo && opts.Stereo_Cache)
            SC_line_done();
        std::swap(top_edge, bottom_edge);
    }

    Current_Line_Number = 0;
    if (opts.End_Row > opts.Start_Row)
        output_single_image_line_with_alpha_correction(Previous_Line, opts.End_Row - 1);

    Free_Counted_Array(block.cells);
    Free_Counted_Array(top_edge);
    Free_Counted_Array(bottom_edge);
    Free_Counted_Array(stereo_column);
}
