// TIFF images through libtiff: palette images line by line, every other kind through libtiff's RGBA
// conversion, a band of rows at a time, so that rows are allocated only as their data is decoded.
#include "imagefile/tiff_qvx.h"

#include <algorithm>
#include <cstdarg>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"
#include "frontend/unix.h"
#include "imagefile/image_rows.h"
#include "texture/image.h"

namespace {

constexpr size_t BAND_PIXELS = size_t{1} << 20;  // the RGBA conversion works on bands of about this many pixels
constexpr int SAMPLE_BITS = 8;                   // one byte per sample is all this reader takes

[[noreturn]] void Read_Failed()
{
    Error("Cannot read TIFF image.");
}

void SuppressTIFFWarnings(const char*, const char*, va_list) {}

class Tiff_File
{
public:
    // libtiff reads the descriptor of the file that was judged, and closes it.
    explicit Tiff_File(const std::string& path)
    {
        const int descriptor = UNIX_Open_Input(path);
        if (descriptor < 0)
            return;
        tiff = TIFFFdOpen(descriptor, path.c_str(), "r");
        if (tiff == nullptr)
            close(descriptor);
    }
    ~Tiff_File()
    {
        if (tiff != nullptr)
            TIFFClose(tiff);
    }
    Tiff_File(const Tiff_File&) = delete;
    Tiff_File& operator=(const Tiff_File&) = delete;
    TIFF* tiff = nullptr;
};

void Read_Palette_Image(TIFF* tiff, Image_Struct* image)
{
    const auto width = static_cast<size_t>(image->Pixel_Width);
    const auto height = static_cast<uint32_t>(image->Pixel_Height);
    uint16_t samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    if (TIFFIsTiled(tiff) || samples != 1 || TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1)
        Read_Failed();

    // Some programs write 8-bit values into the 16-bit colour map.
    constexpr int entries = 1 << SAMPLE_BITS;
    bool eight_bit = true;
    for (int i = 0; i < entries; i++)
        eight_bit = eight_bit && red[i] <= 255 && green[i] <= 255 && blue[i] <= 255;
    const auto channel = [eight_bit](uint16_t value) {
        return static_cast<unsigned short>(eight_bit ? value : value / 257);
    };
    image->Colour_Map_Size = entries;
    image->Colour_Map = New_Counted_Array<Image_Colour>(entries, "TIFF image color map");
    for (int i = 0; i < entries; i++)
        image->Colour_Map[i] = {channel(red[i]), channel(green[i]), channel(blue[i]), 0, 0};

    // Scanline by scanline: a strip that a small file claims to be huge is never allocated whole.
    std::vector<unsigned char> scanline(static_cast<size_t>(TIFFScanlineSize(tiff)));
    Line_Table<unsigned char*> lines(height);
    for (uint32_t row = 0; row < height; row++) {
        if (TIFFReadScanline(tiff, scanline.data(), row, 0) < 0)
            Read_Failed();
        lines.Push(New_Image_Row(width));
        std::copy_n(scanline.data(), width, lines.Last());
    }
    image->Data.Map_Lines = lines.Finish(false);
}

void Read_RGBA_Image(TIFF* tiff, Image_Struct* image)
{
    char message[1024] = "";
    TIFFRGBAImage rgba;
    if (TIFFRGBAImageOK(tiff, message) != 1 || TIFFRGBAImageBegin(&rgba, tiff, 1, message) != 1)
        Read_Failed();
    const auto width = static_cast<size_t>(image->Pixel_Width);
    const auto height = static_cast<uint32_t>(image->Pixel_Height);
    const auto band = static_cast<uint32_t>(std::clamp<size_t>(BAND_PIXELS / width, 1, height));

    // Each band comes bottom row first.
    std::vector<uint32_t> raster(width * band);
    Line_Table<Image_Line> lines(height);
    for (uint32_t row = 0; row < height; row += band) {
        const uint32_t count = std::min(band, height - row);
        rgba.row_offset = static_cast<int>(row);
        rgba.col_offset = 0;
        if (TIFFRGBAImageGet(&rgba, raster.data(), static_cast<uint32_t>(width), count) != 1) {
            TIFFRGBAImageEnd(&rgba);
            Read_Failed();
        }
        for (uint32_t i = 0; i < count; i++) {
            lines.Push(New_Image_Line(width, true));
            Image_Line& line = lines.Last();
            const uint32_t* pixel = raster.data() + (count - 1 - i) * width;
            for (size_t x = 0; x < width; x++) {
                line.Red[x] = static_cast<unsigned char>(TIFFGetR(pixel[x]));
                line.Green[x] = static_cast<unsigned char>(TIFFGetG(pixel[x]));
                line.Blue[x] = static_cast<unsigned char>(TIFFGetB(pixel[x]));
                line.Transmit[x] = static_cast<unsigned char>(255 - TIFFGetA(pixel[x]));
            }
        }
    }
    TIFFRGBAImageEnd(&rgba);
    image->Data.RGB_Lines = lines.Finish(false);
}

}  // namespace

void Read_Tiff_Image(Image_Struct* image, const char* name)
{
    const std::string found = Locate_Filename(name, FILE_TYPE_TIFF, true);
    if (found.empty())
        Read_Failed();
    // libtiff is handed the file, so the read restriction is asked here.
    std::string path;
    UNIX_Allow_File_Read(found.c_str(), FILE_TYPE_TIFF, &path);
    TIFFSetWarningHandler(SuppressTIFFWarnings);
    TIFFSetErrorHandler(SuppressTIFFWarnings);
    const Tiff_File file(path.empty() ? found : path);
    TIFF* tiff = file.tiff;
    if (tiff == nullptr)
        Read_Failed();

    uint32_t width = 0, height = 0;
    uint16_t bits = 0, photometric = 0, samples = 1;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1)
        Read_Failed();
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX || bits != SAMPLE_BITS)
        Read_Failed();
    // One byte per sample: the scanline holds exactly a byte of each sample of every pixel.
    const tmsize_t line_size = TIFFScanlineSize(tiff);
    if (line_size <= 0 || static_cast<uint64_t>(line_size) != uint64_t{width} * samples)
        Read_Failed();

    Set_Image_Size(image, static_cast<int>(width), static_cast<int>(height));
    if (photometric == PHOTOMETRIC_PALETTE)
        Read_Palette_Image(tiff, image);
    else
        Read_RGBA_Image(tiff, image);
}
