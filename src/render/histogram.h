// The render-time histogram: the time each pixel takes, summed over a coarse grid laid on the image, and
// written at the end of a frame as comma-separated text or as a grey image scaled to the slowest cell.
#pragma once

#include <cstdint>

class Image_File_Class;

extern uint32_t* histogram_grid;          // Histogram_Grid_X x Histogram_Grid_Y cells, row by row; 10 us units
extern uint32_t max_histogram_value;      // the largest cell of all frames so far
extern Image_File_Class* Histogram_File;  // the image writer while the image is written

// Once per frame from the renderer's set-up: a zeroed grid, when a histogram is requested.
void initialise_histogram();
// Around every pixel: on 1 starts its timer, on 0 adds the time to the pixel's cell.
void accumulate_histogram(int x, int y, int on);
void write_histogram(const char* name);
void destroy_histogram();  // safe to call twice
