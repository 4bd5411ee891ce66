// The finished lines and pixels of the row loops, on their way to the output file and the preview, and
// the read-back of a partial file that lets an interrupted render continue after its last finished row.
#include <utility>

#include "foundation/colutils.h"
#include "foundation/statsqvx.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/optout.h"
#include "frontend/quvix.h"
#include "frontend/unix.h"
#include "imagefile/renderio.h"
#include "parser/frame.h"
#include "render/radiosit.h"
#include "render/render.h"

// The row loops' line buffers, Output_Width + 1 entries each, owned by the renderer.
extern Colour* Previous_Line;
extern Colour* Current_Line;
extern Colour* Temp_Line;
extern char* Previous_Line_Antialiased_Flags;
extern char* Current_Line_Antialiased_Flags;

namespace {

constexpr int PREVIEW_COLOUR_BITS = 8;  // bits per channel of the preview

// The preview shows no alpha of a grey picture.
void Show_Pixel(int x, int y, const Colour& colour)
{
    unsigned char red = 0, green = 0, blue = 0, alpha = 0;
    double grey = 0.0;
    extract_colors(colour, red, green, blue, alpha, grey);
    if (opts.Palette == 'G')
        alpha = 0;
    UNIX_display_plot(x, y, red, green, blue, alpha);
}

}  // namespace

Image_File_Class* Read_Rendered_Part(const char* name)
{
    maxclr = static_cast<double>((1 << PREVIEW_COLOUR_BITS) - 1);
    Image_File_Class* image = Output_File;
    if (image == nullptr)
        Error("Cannot access output image file.");

    // A file holding more rows than the image is read only as far as the image goes.
    int result = 0;
    for (int count = 0; count < Frame.Image_Height && image->Line() < Frame.Image_Height; count++) {
        // An interruption, caught since the partial file was opened, leaves it to continue from.
        if (Stop_Flag != 0) {
            image->Abandon_Read_Back();
            Check_User_Abort(1);
        }
        result = image->Read_Line(Previous_Line);
        if (result != 1)
            break;
        if ((opts.Options & DISPLAY_FLAG) != 0 && Display_Started != 0) {
            for (int x = 0; x < Frame.Output_Width; x++)
                Show_Pixel(x, image->Line() - 1, Previous_Line[x]);
        }
        Do_Cooperate(0);
    }
    if (result == 1)
        result = 0;

    // The resume row is the row after the last one read: the file's first row when it holds none.
    opts.Start_Row = image->Line();
    destroy_output_file_handle();
    if (result != 0)
        Error("Error reading aborted data file.");

    Output_File = Open_Image(opts.Output_File_Handle_Type, name, Frame.Output_Width, Frame.Image_Height,
                             IMAGE_MODE_APPEND, opts.Start_Row);
    if (Output_File == nullptr)
        Error("Error opening output file.");
    return Output_File;
}

// Lines go out in call order; y only keeps a row outside the window out of the file, such as the last
// row again when a continued file already reaches the window's end.
void output_single_image_line_with_alpha_correction(Colour* line, int y)
{
    if (y < opts.Start_Row || y >= opts.End_Row)
        return;
    Colour* written = line;
    if ((opts.Options & OUTPUT_ALPHA_FLAG) != 0) {
        for (int x = 0; x < Frame.Output_Width; x++)
            Compensate_For_Alpha_AA(Temp_Line[x], line[x]);
        written = Temp_Line;
    }
    if ((opts.Options & OUTPUT_TO_FILE_FLAG) != 0) {
        if (Output_File == nullptr)
            Error("Cannot access output image file.");
        Output_File->Write_Line(written);
    }
}

void output_prev_image_line_and_advance(int y)
{
    // The row before Start_Row is traced only as context for anti-aliasing and is never written.
    if (y > opts.Start_Row)
        output_single_image_line_with_alpha_correction(Previous_Line, y - 1);

    if ((opts.Options & VERBOSE_FLAG) != 0) {
        const bool antialias = (opts.Options & ANTIALIAS_FLAG) != 0;
        const long gathers = ra_gather_count - RadiosityCount;
        if (antialias && opts.Radiosity_Enabled)
            Status_Info(" supersampled %d, %ld radiosity.", SuperSampleCount, gathers);
        else if (antialias)
            Status_Info(" supersampled %d times.", SuperSampleCount);
        else if (opts.Radiosity_Enabled)
            Status_Info("  %ld radiosity samples.", gathers);
        Status_Info("       \r");
    }

    std::swap(Previous_Line, Current_Line);
    std::swap(Previous_Line_Antialiased_Flags, Current_Line_Antialiased_Flags);
}

void plot_pixel(int x, int y, const Colour& colour)
{
    Colour shown;
    Compensate_For_Alpha_AA(shown, colour);
    // The context row before Start_Row was shown already by the read-back of a continued render.
    if ((opts.Options & DISPLAY_FLAG) != 0 && y != opts.Start_Row - 1 && Display_Started != 0)
        Show_Pixel(x, y, shown);
}
