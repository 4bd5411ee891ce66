// The render-time histogram.
#include "render/histogram.h"

#include <cstddef>
#include <cstdint>

#include "foundation/file_qvx.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/optout.h"
#include "frontend/unix.h"
#include "imagefile/renderio.h"
#include "parser/frame.h"

uint32_t* histogram_grid = nullptr;
uint32_t max_histogram_value = 0;
Image_File_Class* Histogram_File = nullptr;

namespace {

constexpr int HISTOGRAM_OUTPUT_QUALITY = 12;

// The grid as the window fix-up left it; a size below 1 covers the image with one cell per pixel.
int Grid_Size(int cells, int pixels)
{
    // The result is at least 1, which the divisions by a grid size in Grid_Cells and Cell_Of
    // depend on.
    return cells >= 1 ? cells : (pixels >= 1 ? pixels : 1);
}

size_t Grid_Cells()
{
    const auto columns = static_cast<size_t>(Grid_Size(opts.Histogram_Grid_X, Frame.Image_Width));
    const auto rows = static_cast<size_t>(Grid_Size(opts.Histogram_Grid_Y, Frame.Image_Height));
    // Dividing the limit, rather than multiplying the sizes, keeps the test itself from
    // overflowing.
    if (columns > SIZE_MAX / sizeof(uint32_t) / rows)
        MAError("histogram grid", SIZE_MAX);
    return columns * rows;
}

void Write_CSV(const char* name)
{
    qvx_ostream_class* file = QVX_New_OStream(name, FILE_TYPE_CSV, false);
    if (file == nullptr) {
        Warning(0, "Cannot open file %s for histogram output.", name);
        return;
    }
    // The grid does not carry its own size, so the options and image size must still be those it
    // was allocated with.
    const int columns = Grid_Size(opts.Histogram_Grid_X, Frame.Image_Width);
    const int rows = Grid_Size(opts.Histogram_Grid_Y, Frame.Image_Height);
    for (int row = 0; row < rows; row++) {
        // Raw sums are written, not scaled ones. Ten digits hold the largest 32-bit value,
        // 4294967295, so the columns line up.
        for (int column = 0; column < columns; column++)
            file->printf("%s%010lu", column == 0 ? "" : ", ",
                         static_cast<unsigned long>(histogram_grid[static_cast<size_t>(row) * columns + column]));
        file->printf("\n");
    }
    // The stream is closed and deleted before any error is raised, so it is released even if Error
    // does not return.
    const bool written = file->close();
    delete file;
    if (!written)
        Error("Cannot write histogram file %s.", name);
}

// The cell of an image position, held to the last cell where the cells do not fill the image exactly.
int Cell_Of(int position, int pixels, int cells)
{
    // With 100 pixels and 30 cells the span is 3, and position 95 would fall in cell 31, so it is
    // held to 29. With more cells than pixels the span is 1 instead of 0.
    const int span = pixels / cells > 0 ? pixels / cells : 1;
    const int cell = position / span;
    return cell < cells ? cell : cells - 1;
}

void Write_Image(const char* name)
{
    // The image is opened and written under its own global options; both the failed open and the
    // normal end must put the saved ones back.
    const uint32_t saved_options = opts.Options;
    const int saved_quality = opts.Output_Quality;
    opts.Options = HF_GRAY_16_FLAG;
    opts.Output_Quality = HISTOGRAM_OUTPUT_QUALITY;
    const int width = Frame.Image_Width;
    const int height = Frame.Image_Height;
    // Kept in the global while lines are written, so that destroy_histogram can delete the writer
    // if the work is broken off.
    Histogram_File = Open_Image(opts.Histogram_File_Handle_Type, name, width, height, IMAGE_MODE_WRITE, 0);
    if (Histogram_File == nullptr) {
        opts.Options = saved_options;
        opts.Output_Quality = saved_quality;
        Warning(0, "Cannot open file %s for histogram output.", name);
        return;
    }

    const int columns = Grid_Size(opts.Histogram_Grid_X, width);
    const int rows = Grid_Size(opts.Histogram_Grid_Y, height);
    Colour* line = New_Counted_Array<Colour>(static_cast<size_t>(width), "histogram buffer");
    for (int y = 0; y < height; y++) {
        const size_t row = static_cast<size_t>(Cell_Of(y, height, rows)) * columns;
        // Values run from 0 to 1: a cell of 50 against a maximum of 200 gives 0.25. The maximum
        // spans frames, so a quick frame after a slow one comes out darker.
        for (int x = 0; x < width; x++) {
            // A grid without any time is black.
            const float value =
                max_histogram_value == 0
                    ? 0.0f
                    : static_cast<float>(static_cast<double>(histogram_grid[row + Cell_Of(x, width, columns)]) /
                                         max_histogram_value);
            line[x] = Colour(value, value, value, 0.0f, 0.0f);
        }
        Histogram_File->Write_Line(line);
    }
    Free_Counted_Array(line);

    Image_File_Class* image = Histogram_File;
    // Cleared before the delete, so the global does not point to a dead writer. The options are
    // restored afterwards, so the destructor still runs under the histogram's settings.
    Histogram_File = nullptr;
    delete image;
    opts.Options = saved_options;
    opts.Output_Quality = saved_quality;
}

}  // namespace

void initialise_histogram()
{
    // If none was ever requested the grid stays null, and accumulate_histogram and write_histogram
    // do nothing with it. The maximum is not reset here.
    if (!opts.Create_Histogram)
        return;
    Free_Counted_Array(histogram_grid);  // the previous frame's
    histogram_grid = New_Counted_Array<uint32_t>(Grid_Cells(), "histogram grid");
}

// One timer serves all pixels, so the calls must come in pairs, on then off, with the same
// position and no other pixel between them.
void accumulate_histogram(int x, int y, int on)
{
    const int width = Frame.Image_Width;
    const int height = Frame.Image_Height;
    if (histogram_grid == nullptr || x < 0 || x >= width || y < 0 || y >= height)
        return;
    if (on) {
        UNIX_Timer_Start();
        return;
    }
    UNIX_Timer_Stop();
    // The products need 64 bits: 50000 * 50000 exceeds a 32-bit int. As x is below width, the
    // column stays below columns: x = 639 of 640 with 64 columns gives 63.
    const int64_t columns = Grid_Size(opts.Histogram_Grid_X, width);
    const int64_t rows = Grid_Size(opts.Histogram_Grid_Y, height);
    const int64_t column = x * columns / width;
    const int64_t row = y * rows / height;
    uint32_t& cell = histogram_grid[row * columns + column];
    cell += UNIX_Timer_Count();
    // Tracking the maximum as the sums grow saves the image writer a pass over the grid.
    if (cell > max_histogram_value)
        max_histogram_value = cell;
}

void write_histogram(const char* name)
{
    Status_Info("\nWriting histogram file '%s'", name);
    if (histogram_grid == nullptr)
        return;
    switch (opts.Histogram_Type) {
    case HIST_TYPE_CSV:
        Write_CSV(name);
        break;
    // The image types share one writer; the format comes from Histogram_File_Handle_Type, not from
    // this switch.
    case HIST_TYPE_SYS:
    case HIST_TYPE_PPM:
    case HIST_TYPE_TARGA:
    case HIST_TYPE_PNG:
        Write_Image(name);
        break;
    default:
        break;
    }
}

// A writer is left here only if Write_Image did not finish. Clearing both pointers keeps a second
// call from freeing the same memory again.
void destroy_histogram()
{
    Image_File_Class* image = Histogram_File;
    Histogram_File = nullptr;
    delete image;
    Free_Counted_Array(histogram_grid);
    histogram_grid = nullptr;
}
