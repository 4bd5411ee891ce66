// The GIF reader: files of another encoder, LZW codes written by hand (code growth, the repeated-string
// code, clear codes, sub-blocks), colour maps, and cut-off or hostile files.
#include "imagefile/gif.h"

#include "imagefile/image_files.h"
#include "imagefile/image_record.h"

namespace {

using Gif = Image_Files;

// Codes of the given widths packed least significant bit first, cut into sub-blocks of `block` bytes.
std::string Pack(const std::vector<std::pair<int, int>>& codes, size_t block = 255, bool terminate = true)
{
    std::string bytes;
    unsigned buffer = 0;
    int bits = 0;
    for (const auto& [code, width] : codes) {
        buffer |= static_cast<unsigned>(code) << bits;
        bits += width;
        while (bits >= 8) {
            bytes += static_cast<char>(buffer & 255);
            buffer >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0)
        bytes += static_cast<char>(buffer & 255);
    std::string blocks;
    for (size_t i = 0; i < bytes.size(); i += block) {
        const std::string part = bytes.substr(i, block);
        blocks += static_cast<char>(part.size()) + part;
    }
    return terminate ? blocks + '\0' : blocks;
}

// A file of version 89a with a global map of 2^(bits) grey entries i * 10 and one image.
std::string Gif_File(int width, int height, int bits, int code_size, const std::string& data,
                     const std::string& before_image = "", int image_flags = 0, const std::string& local_map = "")
{
    std::string file =
        "GIF89a" + Byte_String({width & 255, width >> 8, height & 255, height >> 8, 0x80 | (bits - 1), 0, 0});
    for (int i = 0; i < (1 << bits); i++)
        file += Byte_String({i * 10, i * 10, i * 10});
    file += before_image;
    file += "," + Byte_String({0, 0, 0, 0, width & 255, width >> 8, height & 255, height >> 8, image_flags});
    return file + local_map + static_cast<char>(code_size) + data + ";";
}

std::vector<int> Grey(int level)
{
    return {level, level, level, 0};
}

}  // namespace

TEST_F(Gif, FilesOfAnotherEncoder)
{
    // 200 colours over 120 x 90 pixels: the codes grow to 12 bits and the encoder clears its table.
    const int width = 120, height = 90;
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<std::vector<int>> expected;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const int k = (x * 7 + y * 13 + (x * y) % 5) % 200;
            expected.push_back({k, 255 - k, (k * 3) % 256, 0});
            ppm += Byte_String({k, 255 - k, (k * 3) % 256});
        }
    box.write("source.ppm", ppm);
    for (const char* command :
         {"pamtogif source.ppm", "pamtogif -sort source.ppm", "pamtogif -comment=hello source.ppm"}) {
        Tool(std::string(command) + " > other.gif 2>/dev/null");
        Image_Record read(Read_Gif_Image, "other.gif");
        ASSERT_EQ(read.image->Pixel_Width, width) << command;
        ASSERT_EQ(read.image->Pixel_Height, height);
        EXPECT_EQ(read.image->Width, float(width));
        EXPECT_EQ(read.Pixels(), expected) << command;
    }
    Tool("pamtogif -interlace source.ppm > interlaced.gif 2>/dev/null");
    EXPECT_EXIT(Image_Record(Read_Gif_Image, "interlaced.gif"), testing::ExitedWithCode(1),
                "Interlacing in GIF image unsupported\\.");
}

TEST_F(Gif, CodesByHand)
{
    // Code size 2: clear 4, end 5, first free entry 6; 3-bit codes until entries 6 and 7 exist.
    const struct
    {
        const char* name;
        int width, height;
        std::string data;
        std::vector<int> indices;
    } cases[] = {
        {"one", 1, 1, Pack({{4, 3}, {1, 3}, {5, 3}}), {1}},
        // 6 is the entry being defined: the old string plus its own first character.
        {"kwkwk", 3, 1, Pack({{4, 3}, {1, 3}, {6, 3}, {5, 3}}), {1, 1, 1}},
        // 2, 3 define 6 = "2 3"; 6 defines 7 = "3 2", and 4-bit codes follow.
        {"grow", 5, 1, Pack({{4, 3}, {2, 3}, {3, 3}, {6, 3}, {1, 4}, {5, 4}}), {2, 3, 2, 3, 1}},
        // A clear in the middle starts the table and the code width again; one without a leading clear.
        {"clear", 2, 2, Pack({{3, 3}, {2, 3}, {4, 4}, {1, 3}, {1, 3}, {5, 3}}), {3, 2, 1, 1}},
        // Codes across sub-blocks of one byte; a zero-length sub-block ends the data like the end code.
        {"blocks", 3, 1, Pack({{4, 3}, {1, 3}, {6, 3}, {5, 3}}, 1), {1, 1, 1}},
        {"unended", 1, 1, Pack({{4, 3}, {2, 3}}), {2}},
        // A last line cut short keeps index 0 for the rest.
        {"partial", 3, 1, Pack({{4, 3}, {3, 3}, {5, 3}}), {3, 0, 0}},
        // A second line past the height is dropped.
        {"extra", 1, 1, Pack({{4, 3}, {1, 3}, {2, 3}, {5, 3}}), {1}},
    };
    for (const auto& [name, width, height, data, indices] : cases) {
        box.write(name, Gif_File(width, height, 2, 2, data));
        Image_Record read(Read_Gif_Image, name);
        ASSERT_EQ(read.image->Colour_Map_Size, 4) << name;
        std::vector<int> got;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                got.push_back(read.image->Data.Map_Lines[y][x]);
        EXPECT_EQ(got, indices) << name;
    }

    // Extensions before the image are skipped; a local map replaces the global one.
    const std::string extension =
        "!" + Byte_String({0xF9, 4, 1, 0, 0, 0, 0}) + "!" + Byte_String({0xFE, 2, 'h', 'i', 0});
    box.write("local.gif", Gif_File(2, 1, 2, 2, Pack({{4, 3}, {1, 3}, {0, 3}, {5, 3}}), extension, 0x81,
                                    Byte_String({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})));
    Image_Record local(Read_Gif_Image, "local.gif");
    EXPECT_EQ(local.Pixel(0, 0), (std::vector<int>{4, 5, 6, 0}));
    EXPECT_EQ(local.Pixel(1, 0), (std::vector<int>{1, 2, 3, 0}));
    box.write("global.gif", Gif_File(1, 1, 3, 3, Pack({{8, 4}, {7, 4}, {9, 4}})));
    Image_Record global(Read_Gif_Image, "global.gif");
    EXPECT_EQ(global.Pixel(0, 0), Grey(70));
}

TEST_F(Gif, CutOffAndHostileFiles)
{
    const std::string good = Gif_File(2, 2, 2, 2, Pack({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}));
    box.write("good.gif", good);
    {
        Image_Record read(Read_Gif_Image, "good.gif");
        EXPECT_EQ(read.Pixel(0, 1), Grey(30));
        EXPECT_EQ(read.Pixel(1, 1), Grey(0));
    }
    const char* const read_error = "Error reading data from GIF image\\.";
    std::string no_map = good;
    no_map[10] = 0;
    std::string version = good;
    version[4] = '8';
    const std::string header = good.substr(0, 13 + 12);
    const std::string descriptor = "," + Byte_String({0, 0, 0, 0, 2, 0, 2, 0, 0});
    const struct
    {
        const char* name;
        std::string file;
        const char* message;
    } cases[] = {
        {"missing.gif", "", "Error opening GIF image\\."},
        {"other.gif", "\x89PNG\r\n\x1a\n and so on", "File is not in GIF format\\."},
        {"version.gif", version, "Unsupported GIF version 88a\\."},
        {"nomap.gif", no_map, "Error in GIF color map\\."},
        {"header.gif", good.substr(0, 7), read_error},
        {"map.gif", good.substr(0, 17), read_error},
        {"noblock.gif", header, read_error},
        {"descriptor.gif", good.substr(0, 30), read_error},
        {"data.gif", good.substr(0, good.size() - 4), read_error},
        {"extension.gif", header + "!" + Byte_String({0xFE, 5, 'a'}), read_error},
        {"end.gif", header + ";", read_error},
        {"unknown.gif", header + "x", read_error},
        {"codesize1.gif", header + descriptor + Byte_String({1}) + Pack({{2, 2}, {3, 2}}) + ";", read_error},
        {"codesize10.gif", header + descriptor + Byte_String({10}) + Pack({{1024, 11}, {1025, 11}}) + ";", read_error},
        {"undefined.gif", Gif_File(2, 2, 2, 2, Pack({{4, 3}, {1, 3}, {7, 3}, {5, 3}})), read_error},
        {"rows.gif", Gif_File(2, 2, 2, 2, Pack({{4, 3}, {1, 3}, {1, 3}, {5, 3}})), read_error},
        {"huge.gif", Gif_File(65535, 65535, 2, 2, Pack({{4, 3}, {1, 3}, {5, 3}})), read_error},
        {"zero.gif", Gif_File(0, 3, 2, 2, Pack({{4, 3}, {5, 3}})), read_error},
        {"index.gif", Gif_File(1, 1, 1, 2, Pack({{4, 3}, {3, 3}, {5, 3}})),
         "Error - GIF image map color out of range\\."},
        // Code size 9 gives indices up to 511, past any colour map.
        {"wide.gif", Gif_File(1, 1, 8, 9, Pack({{512, 10}, {300, 10}, {513, 10}})),
         "Error - GIF image map color out of range\\."},
    };
    for (const auto& [name, file, message] : cases) {
        if (!file.empty())
            box.write(name, file);
        EXPECT_EXIT(Image_Record(Read_Gif_Image, name), testing::ExitedWithCode(1), message) << name;
    }
}
