// The reader of PNG images for image maps, bump maps and height fields: palette and grey files of up to
// 8 bits by their palette, colour cut to 8 bits, 16-bit grey kept whole for a height field.
#include <algorithm>
#include <csetjmp>
#include <limits>
#include <png.h>
#include <vector>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "imagefile/image_rows.h"
#include "imagefile/png_qvx.h"
#include "imagefile/png_qvx/png_io.h"
#include "texture/image.h"

using namespace png_qvx;

namespace {

// What the reader holds under libpng's recovery points: plain pointers only.
struct Png_Reading
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Owned here, and also libpng's io and error pointer, so it is deleted only after the png
    // structure is destroyed.
    qvx_istream_class* file = nullptr;
};

bool Read_Image_Info(Png_Reading* reading, Png_Header* header)
{
    return Read_Png_Header(reading->png, reading->info, header);
}

// The transformations: bytes for small samples, 8 bits for colour, the display gamma when asked for.
bool Start_Image_Rows(Png_Reading* reading, const Png_Header* header, double screen_gamma, int* passes,
                      size_t* row_bytes)
{
    png_structp png = reading->png;
    png_infop info = reading->info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Packed samples are spread to one byte a pixel without scaling: ten 1-bit pixels take 10
    // bytes instead of 2, and a 4-bit sample stays 0 to 15. Png_Lines::Add relies on this when it
    // uses row[x] as a map index.
    if (header->bit_depth < 8)
        png_set_packing(png);
    // Grey is left out, so both bytes of a 16-bit grey sample reach Png_Lines::Add.
    if ((header->colour_type & PNG_COLOR_MASK_COLOR) != 0 && header->bit_depth == 16)
        png_set_strip_16(png);
    double file_gamma = 0.0;
    // A screen gamma of 0 means no conversion was asked for. A file without a gamma chunk is not
    // converted either.
    if (screen_gamma > 0.0 && png_get_gAMA(png, info, &file_gamma) != 0)
        png_set_gamma(png, screen_gamma, file_gamma);
    *passes = png_set_interlace_handling(png);
    // This must follow the transformations and precede png_get_rowbytes, so that the row size is
    // that of the converted row: 100 pixels of 16-bit RGB give 300 bytes, not 600.
    png_read_update_info(png, info);
    *row_bytes = png_get_rowbytes(png, info);
    return true;
}

bool Read_Whole_Image(Png_Reading* reading, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(reading->png)))
        return false;
    // Runs the passes of an interlaced file over the same rows, so the row memory has to keep its
    // contents until the call returns.
    png_read_image(reading->png, rows);
    return true;
}

bool End_Image(Png_Reading* reading)
{
    if (setjmp(png_jmpbuf(reading->png)))
        return false;
    // Reads what follows the pixels up to the end chunk; a damaged tail makes the image fail even
    // though its rows were read.
    png_read_end(reading->png, nullptr);
    return true;
}

// Releases what the reading holds, then reports. It is called from Read_Png_Image after a helper
// has returned false, not from under a recovery point.
[[noreturn]] void Image_Failed(Png_Reading& reading)
{
    png_destroy_read_struct(&reading.png, &reading.info, nullptr);
    delete reading.file;
    reading.file = nullptr;
    Error("Cannot read PNG image.");
}

// One row of the file's layout into the record's kind of line.
class Png_Lines
{
public:
    // Set_Image_Size must have run, since the size is taken from the image. The choice made here
    // holds for the whole file: palette and plain grey up to 8 bits get a colour map, while 16-bit
    // grey, grey with alpha and true colour get none and go to colour lines.
    Png_Lines(Image_Struct* image, const Png_Header& header, png_structp png, png_infop info)
        : image(image), colour_type(header.colour_type), bit_depth(header.bit_depth),
          width(static_cast<size_t>(image->Pixel_Width)), map_lines(static_cast<size_t>(image->Pixel_Height)),
          colour_lines(static_cast<size_t>(image->Pixel_Height))
    {
        height_field = (image->Image_Type & IMAGE_HEIGHT_FIELD_FLAG) != 0;
        if (colour_type == PNG_COLOR_TYPE_PALETTE)
            Set_Palette(png, info);
        else if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth <= 8)
            Set_Grey_Map(png, info);
    }

    bool Mapped() const { return image->Colour_Map != nullptr; }

    // False when a palette index lies outside the palette.
    bool Add(const unsigned char* row)
    {
        if (Mapped()) {
            for (size_t x = 0; x < width; x++) {
                // The whole row is checked before a line is allocated, so a refusal leaves nothing
                // behind. With a palette of 3 entries in a 2-bit file, index 3 is refused. A grey
                // map has an entry for each possible sample and cannot fail here.
                if (row[x] >= image->Colour_Map_Size)
                    return false;
            }
            unsigned char* line = New_Image_Row(width);
            std::copy(row, row + width, line);
            map_lines.Push(line);
            return true;
        }

        const bool alpha = (colour_type & PNG_COLOR_MASK_ALPHA) != 0;
        Image_Line line = New_Image_Line(width, alpha);
        if ((colour_type & PNG_COLOR_MASK_COLOR) != 0) {
            const size_t step = alpha ? 4 : 3;  // 16-bit colour has been cut to 8 bits
            for (size_t x = 0; x < width; x++) {
                const unsigned char* p = row + step * x;
                line.Red[x] = p[0];
                line.Green[x] = p[1];
                line.Blue[x] = p[2];
                // Alpha counts opacity and Transmit the reverse: alpha 255 gives 0, alpha 0 gives
                // 255.
                if (alpha)
                    line.Transmit[x] = static_cast<unsigned char>(255 - p[3]);
            }
        } else {
            // What arrives here is 16-bit grey, or grey with alpha at 8 or 16 bits. The step is
            // therefore 2 bytes, or 4 for 16-bit grey with alpha.
            const size_t sample = bit_depth == 16 ? 2 : 1;
            const size_t step = sample * (alpha ? 2 : 1);
            for (size_t x = 0; x < width; x++) {
                const unsigned char* p = row + step * x;
                // PNG stores the high byte first. A height field keeps both: sample 0x1234 becomes
                // red 0x12 and green 0x34. Otherwise only the high byte is used, and the pixel is
                // grey 0x12.
                if (sample == 2 && height_field) {
                    line.Red[x] = p[0];
                    line.Green[x] = p[1];
                    line.Blue[x] = 0;
                } else {
                    line.Red[x] = line.Green[x] = line.Blue[x] = p[0];
                }
                // Alpha follows the grey sample, at p[1] for 8 bits and p[2] for 16 bits, where
                // its high byte is taken.
                if (alpha)
                    line.Transmit[x] = static_cast<unsigned char>(255 - p[sample]);
            }
        }
        colour_lines.Push(line);
        return true;
    }

    // Hands over the one table that Add has filled; call it after the last row.
    void Finish()
    {
        if (Mapped())
            image->Data.Map_Lines = map_lines.Finish(false);
        else
            image->Data.RGB_Lines = colour_lines.Finish(false);
    }

private:
    void Set_Palette(png_structp png, png_infop info)
    {
        png_colorp palette = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &palette, &count);
        // An empty palette still gets an allocation of one entry, but its size is recorded as 0,
        // so Add refuses any index.
        Allocate_Map(std::max(count, 1));
        image->Colour_Map_Size = count;
        for (int i = 0; i < count; i++)
            image->Colour_Map[i] = {palette[i].red, palette[i].green, palette[i].blue, 0, 0};
        png_bytep alphas = nullptr;
        int alpha_count = 0;
        if (png_get_tRNS(png, info, &alphas, &alpha_count, nullptr) != 0 && alphas != nullptr) {
            // tRNS may list fewer entries than the palette has; the rest keep Transmit 0 and stay
            // opaque.
            for (int j = 0; j < alpha_count && j < count; j++)
                image->Colour_Map[j].Transmit = static_cast<unsigned short>(255 - alphas[j]);
        }
    }

    // The grey value that tRNS names is the one fully transparent level.
    void Set_Grey_Map(png_structp png, png_infop info)
    {
        const int count = 1 << bit_depth;
        Allocate_Map(count);
        image->Colour_Map_Size = count;
        for (int i = 0; i < count; i++) {
            // Spreads the levels over 0 to 255: 2-bit samples give 0, 85, 170 and 255. The
            // smallest count is 2, so the divisor is not zero.
            const auto level = static_cast<unsigned short>(i * 255 / (count - 1));
            image->Colour_Map[i] = {level, level, level, 0, 0};
        }
        png_color_16p transparent = nullptr;
        // The tRNS value is a 16-bit field, so it is checked against the map before it serves as
        // an index.
        if (png_get_tRNS(png, info, nullptr, nullptr, &transparent) != 0 && transparent != nullptr &&
            transparent->gray < count)
            image->Colour_Map[transparent->gray].Transmit = 255;
    }

    void Allocate_Map(int count)
    {
        image->Colour_Map = New_Counted_Array<Image_Colour>(static_cast<size_t>(count), "PNG color map");
    }

    Image_Struct* image;
    int colour_type;
    int bit_depth;
    size_t width;
    bool height_field = false;
    Line_Table<unsigned char*> map_lines;
    Line_Table<Image_Line> colour_lines;
};

}  // namespace

void Read_Png_Image(Image_Struct* image, const char* name)
{
    Png_Reading reading;
    reading.file = Locate_File(name, FILE_TYPE_PNG, nullptr, true);
    if (reading.file == nullptr)
        Error("Cannot open PNG file.");
    // The error pointer is set, so that libpng's messages are shown.
    reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reading.file, png_qvx_err, png_qvx_warn);
    // With no png structure, info stays null too, so the one test below covers both failures.
    reading.info = reading.png != nullptr ? png_create_info_struct(reading.png) : nullptr;
    if (reading.info == nullptr)
        Error("Cannot allocate PNG data structures");
    png_set_read_fn(reading.png, reading.file, png_qvx_read_data);

    Png_Header header;
    if (!Read_Image_Info(&reading, &header))
        Image_Failed(reading);
    // Must come before Png_Lines is built, which sizes its line tables from the image. libpng
    // admits no side above 2^31-1, so the casts keep the value.
    Set_Image_Size(image, static_cast<int>(header.width), static_cast<int>(header.height));

    const int colour = header.colour_type;
    if (colour != PNG_COLOR_TYPE_PALETTE && colour != PNG_COLOR_TYPE_GRAY && colour != PNG_COLOR_TYPE_GRAY_ALPHA &&
        colour != PNG_COLOR_TYPE_RGB && colour != PNG_COLOR_TYPE_RGB_ALPHA) {
        // Error does not come back here, so the structures and the stream are released first.
        png_destroy_read_struct(&reading.png, &reading.info, nullptr);
        delete reading.file;
        Error("Unsupported color type %d in PNG image.", colour);
    }
    // The palette type carries the colour bit as well and has to be excluded by name.
    if ((colour & PNG_COLOR_MASK_COLOR) != 0 && colour != PNG_COLOR_TYPE_PALETTE && header.bit_depth == 16 &&
        (opts.Options & VERBOSE_FLAG) != 0)
        Warning(0, "Converting PNG image map to 8 bits/sample from higher bit depth.");

    const double screen_gamma =
        (image->Image_Type & IMAGE_DISPLAY_GAMMA_FLAG) != 0 ? double(opts.Display_Gamma) * opts.Gamma_Factor : 0.0;
    int passes = 1;
    size_t row_bytes = 0;
    if (!Start_Image_Rows(&reading, &header, screen_gamma, &passes, &row_bytes))
        Image_Failed(reading);

    // Objects with destructors live in this function, which sets no recovery point itself: a
    // libpng error ends in a helper that returns false.
    Png_Lines lines(image, header, reading.png, reading.info);
    std::vector<unsigned char> row(std::max<size_t>(row_bytes, 1));
    // One row buffer is enough here, because Add copies the pixels out before the next read.
    if (passes == 1) {
        for (png_uint_32 y = 0; y < header.height; y++) {
            if (!Read_Png_Row(reading.png, row.data()) || !lines.Add(row.data()))
                Image_Failed(reading);
        }
    } else {
        // An interlaced file needs the whole image before its first row is complete.
        if (row_bytes != 0 && header.height > std::numeric_limits<size_t>::max() / row_bytes)
            MAError("PNG image", std::numeric_limits<size_t>::max());
        std::vector<unsigned char> pixels(row_bytes * header.height);
        std::vector<png_bytep> rows(header.height);
        // The row pointers lead into pixels, which must not be resized while they are in use.
        for (png_uint_32 y = 0; y < header.height; y++)
            rows[y] = pixels.data() + static_cast<size_t>(y) * row_bytes;
        if (!Read_Whole_Image(&reading, rows.data()))
            Image_Failed(reading);
        for (png_uint_32 y = 0; y < header.height; y++) {
            if (!lines.Add(rows[y]))
                Image_Failed(reading);
        }
    }
    // Comes before Finish, so that the image receives its lines only once the file has been read
    // to its end.
    if (!End_Image(&reading))
        Image_Failed(reading);
    lines.Finish();
    png_destroy_read_struct(&reading.png, &reading.info, nullptr);
    delete reading.file;
}
