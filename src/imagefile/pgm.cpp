// Portable greymaps read into image records.
#include "imagefile/pgm.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"
#include "imagefile/image_rows.h"
#include "imagefile/ppm.h"
#include "texture/image.h"

namespace {

// Parses the header, then chooses one of two forms by the largest sample value. Up to 255, each
// sample is stored as an index into a grey palette built here; above that, it is scaled to 16 bits
// and split over two colour rows. Both forms take their samples from Read_Sample, which hides the
// difference between plain and binary files and keeps values in range.
constexpr long LARGEST_SIZE = 99999999;  // eight digits
constexpr long PALETTE_MAXVAL = 255;     // up to here the grey levels are palette entries

// One sample, taken into 0..maxval: a larger one would index past the palette.
long Read_Sample(qvx_istream_class& file, int magic, long maxval)
{
    long sample = 0;
    if (magic == 2) {
        if (!Read_Netpbm_Number(file, sample))
            Error("Cannot read data from PGM image.");
    } else {
        // Binary files hold one byte per sample, which is why a binary maxval above 255 is
        // refused.
        sample = file.Read_Byte();
        if (sample < 0)
            Error("Cannot read data from PGM image.");
    }
    // With a maxval of 100, a sample of 130 becomes 100, the last palette entry.
    return std::clamp(sample, 0L, maxval);
}

}  // namespace

void Read_PGM_Image(Image_Struct* image, const char* name)
{
    std::unique_ptr<qvx_istream_class> file(Locate_File(name, FILE_TYPE_PGM, nullptr, true));
    if (file == nullptr)
        Error("Cannot open PGM image %s.", name);

    const int magic = Read_Netpbm_Magic(*file);
    if (magic != 2 && magic != 5)
        Error("File is not in PGM format.");
    long width = 0, height = 0, maxval = 0;
    // The upper limit also keeps both sizes within an int for the casts below.
    if (!Read_Netpbm_Number(*file, width) || !Read_Netpbm_Number(*file, height) || width <= 0 || height <= 0 ||
        width > LARGEST_SIZE || height > LARGEST_SIZE)
        Error("Invalid width or height read from PPM image.");
    if (!Read_Netpbm_Number(*file, maxval) || !Skip_Netpbm_Line(*file))
        Error("Premature EOF in PGM image");
    // A maxval of 0 has to be refused because the scaling below divides by it. The clamp keeps the
    // reported number within an int.
    if (maxval < 1 || maxval > 65535 || (magic == 5 && maxval > PALETTE_MAXVAL))
        Error("Unsupported number of colors (%d) in PGM image.", static_cast<int>(std::clamp(maxval, -1L, 99999999L)));

    // Resets the colour map fields, so it must come before the palette is set.
    Set_Image_Size(image, static_cast<int>(width), static_cast<int>(height));
    const auto columns = static_cast<size_t>(width);

    if (maxval <= PALETTE_MAXVAL) {
        image->Colour_Map_Size = static_cast<int>(maxval + 1);
        image->Colour_Map = New_Counted_Array<Image_Colour>(static_cast<size_t>(maxval + 1), "PGM color map");
        for (long i = 0; i <= maxval; i++) {
            // Spreads the levels over 0..255, rounding down: with a maxval of 15, entry 7 becomes
            // 7 * 255 / 15 = 119.
            const auto level = static_cast<unsigned short>(i * 255 / maxval);
            image->Colour_Map[i] = {level, level, level, 0, 0};
        }
        Line_Table<unsigned char*> lines(static_cast<size_t>(height));
        for (long y = 0; y < height; y++) {
            lines.Push(New_Image_Row(columns));
            for (size_t x = 0; x < columns; x++)
                lines.Last()[x] = static_cast<unsigned char>(Read_Sample(*file, magic, maxval));
        }
        image->Data.Map_Lines = lines.Finish(false);
        return;
    }

    // 16 bits in the red and green rows, worked out in 64 bits.
    Line_Table<Image_Line> lines(static_cast<size_t>(height));
    for (long y = 0; y < height; y++) {
        lines.Push(New_Image_Line(columns, false));
        Image_Line& line = lines.Last();
        for (size_t x = 0; x < columns; x++) {
            // For a maxval of 1000, sample 500 gives 32767, stored as 127 in red and 255 in green.
            // The product can reach 65535 * 65535, too large for a 32-bit long.
            const int64_t w = int64_t{Read_Sample(*file, magic, maxval)} * 65535 / maxval;
            line.Red[x] = static_cast<unsigned char>(w / 256);
            line.Green[x] = static_cast<unsigned char>(w % 256);
            line.Blue[x] = 0;
        }
    }
    image->Data.RGB_Lines = lines.Finish(false);
}
