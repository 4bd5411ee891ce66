// The TIFF reader: files of another encoder (true colour, palette, grey, alpha, several strips), and the
// layouts it refuses, cut-off files and files that claim more than they hold.
#include "imagefile/tiff_qvx.h"

#include "imagefile/image_files.h"
#include "imagefile/image_record.h"

namespace {

using Tiff = Image_Files;

// A binary PPM of the picture and its pixels as red, green, blue, transmit 0.
std::vector<std::vector<int>> Write_Source(Sandbox& box, int width, int height, int colours)
{
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<std::vector<int>> pixels;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const int k = (x * 5 + y * 3) % colours;
            pixels.push_back({k * 40 % 256, 255 - k * 40 % 256, k * 17 % 256, 0});
            ppm += Byte_String({k * 40 % 256, 255 - k * 40 % 256, k * 17 % 256});
        }
    box.write("source.ppm", ppm);
    return pixels;
}

// The file with the value of a tag of the first directory replaced (a little-endian file, a 32-bit value).
std::string With_Tag(std::string file, int tag, uint32_t value)
{
    const auto u16 = [&](size_t at) {
        return static_cast<unsigned char>(file[at]) | static_cast<unsigned char>(file[at + 1]) << 8;
    };
    const size_t directory = u16(4) | static_cast<size_t>(u16(6)) << 16;
    for (int i = 0; i < u16(directory); i++) {
        const size_t entry = directory + 2 + 12 * static_cast<size_t>(i);
        if (u16(entry) == tag)
            for (int b = 0; b < 4; b++)
                file[entry + 8 + b] = static_cast<char>(value >> (8 * b) & 255);
    }
    return file;
}

// A little-endian file of 2 x 1 pixels of 8-bit red, green, blue and associated alpha, uncompressed.
std::string Rgba_Tiff(const std::string& pixels)
{
    const auto u16 = [](int v) { return Byte_String({v & 255, v >> 8 & 255}); };
    const auto u32 = [&](uint32_t v) { return u16(int(v & 0xffff)) + u16(int(v >> 16)); };
    const auto entry = [&](int tag, int type, uint32_t count, uint32_t value) {
        return u16(tag) + u16(type) + u32(count) + (type == 3 && count == 1 ? u16(int(value)) + u16(0) : u32(value));
    };
    const int entries = 11;
    const uint32_t bits_at = 8 + 2 + 12 * entries + 4, data_at = bits_at + 8;
    return "II" + u16(42) + u32(8) + u16(entries) + entry(256, 3, 1, 2) + entry(257, 3, 1, 1) +
           entry(258, 3, 4, bits_at) + entry(259, 3, 1, 1) + entry(262, 3, 1, 2) + entry(273, 4, 1, data_at) +
           entry(277, 3, 1, 4) + entry(278, 3, 1, 1) + entry(279, 4, 1, 8) + entry(284, 3, 1, 1) + entry(338, 3, 1, 1) +
           u32(0) + u16(8) + u16(8) + u16(8) + u16(8) + pixels;
}

}  // namespace

TEST_F(Tiff, FilesOfAnotherEncoder)
{
    const int width = 7, height = 12;
    const auto expected = Write_Source(box, width, height, 5);
    // Palette files (few colours), true colour, compressed, and five rows a strip (strips of 5, 5 and 2).
    const struct
    {
        const char* command;
        bool palette;
    } cases[] = {
        {"pnmtotiff source.ppm", true},
        {"pnmtotiff -truecolor source.ppm", false},
        {"pnmtotiff -lzw -rowsperstrip=5 source.ppm", true},
        {"pnmtotiff -truecolor -packbits -rowsperstrip=5 source.ppm", false},
    };
    for (const auto& [command, palette] : cases) {
        Tool(std::string(command) + " > other.tiff 2>/dev/null");
        Image_Record read(Read_Tiff_Image, "other.tiff");
        ASSERT_EQ(read.image->Pixel_Width, width) << command;
        ASSERT_EQ(read.image->Pixel_Height, height);
        EXPECT_EQ(read.image->Colour_Map != nullptr, palette) << command;
        std::vector<std::vector<int>> pixels = read.Pixels();
        if (!palette) {
            for (auto& p : pixels)
                EXPECT_EQ(p[3], 0) << command;  // opaque: transmit 0
        }
        EXPECT_EQ(pixels, expected) << command;
    }

    // Grey, and alpha 0 that becomes transmit 255.
    box.write("grey.pgm", "P5\n2 1\n255\n" + Byte_String({10, 200}));
    Tool("pnmtotiff grey.pgm > grey.tiff 2>/dev/null");
    Image_Record grey(Read_Tiff_Image, "grey.tiff");
    EXPECT_EQ(grey.Pixel(1, 0), (std::vector<int>{200, 200, 200, 0}));
    box.write("alpha.tiff", Rgba_Tiff(Byte_String({10, 20, 30, 0, 40, 50, 60, 255})));
    Image_Record alpha(Read_Tiff_Image, "alpha.tiff");
    EXPECT_EQ(alpha.Pixel(0, 0)[3], 255);
    EXPECT_EQ(alpha.Pixel(1, 0), (std::vector<int>{40, 50, 60, 0}));
}

TEST_F(Tiff, RefusedLayoutsAndHostileFiles)
{
    Write_Source(box, 6, 4, 5);
    Tool("pnmtotiff -truecolor source.ppm > good.tiff 2>/dev/null");
    Tool("pnmtotiff source.ppm > palette.tiff 2>/dev/null");
    Tool("pnmdepth 65535 source.ppm | pnmtotiff -truecolor > deep.tiff 2>/dev/null");
    box.write("bits.pbm", "P1\n8 1\n1 0 1 0 1 0 1 0\n");
    Tool("pnmtotiff bits.pbm > bits.tiff 2>/dev/null");
    const std::string good = Bytes("good.tiff");
    const std::string palette = Bytes("palette.tiff");
    // The first image directory's offset, pointed far past the end.
    std::string lost = good;
    lost[4] = lost[5] = lost[6] = '\x7f';
    const struct
    {
        const char* name;
        std::string file;
    } cases[] = {
        {"missing.tiff", ""},
        {"deep.tiff", ""},  // 16 bits a sample
        {"bits.tiff", ""},  // 1 bit a sample
        {"text.tiff", "II*\0 is not really a TIFF file"},
        {"lost.tiff", lost},
        {"header.tiff", good.substr(0, 6)},
        {"data.tiff", good.substr(0, 20)},
        {"strip.tiff", good.substr(0, good.size() / 2)},
        {"palette_strip.tiff", With_Tag(palette, 273, 0x7fffff00)},  // the strip lies past the end
        {"rgb_strip.tiff", With_Tag(good, 273, 0x7fffff00)},
        {"huge.tiff", With_Tag(With_Tag(good, 256, 60000), 257, 60000)},
    };
    for (const auto& [name, file] : cases) {
        if (!file.empty())
            box.write(name, file);
        EXPECT_EXIT(Image_Record(Read_Tiff_Image, name), testing::ExitedWithCode(1), "Cannot read TIFF image\\.")
            << name;
    }
}
