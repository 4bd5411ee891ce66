// The IFF reader: files of another encoder (colour-mapped, uncompressed, 24 planes, hold-and-modify),
// chunks and planes written by hand (byte runs, mask planes, odd chunks), and cut-off or hostile files.
#include "imagefile/iff.h"

#include "imagefile/image_files.h"
#include "imagefile/image_record.h"

namespace {

using Iff = Image_Files;

// Most significant byte first, the order IFF uses for its lengths: 0x800 becomes 00 00 08 00.
std::string Be32(uint32_t v)
{
    return Byte_String({int(v >> 24), int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)});
}

// The length field counts the data without the pad byte, so "odd" is stored with length 3 but
// takes 8 + 3 + 1 = 12 bytes. A reader that skips by the length alone would land one byte short of
// the next chunk.
std::string Chunk(const std::string& id, const std::string& data)
{
    std::string chunk = id + Be32(static_cast<uint32_t>(data.size())) + data;
    return data.size() % 2 == 1 ? chunk + '\0' : chunk;
}

// Builds the 20 data bytes of the bitmap header. Sizes are split into two bytes, so 65535 is the
// largest that fits; position, transparent colour and page size stay 0.
std::string Bmhd(int width, int height, int planes, int masking, int compression)
{
    return Chunk(
        "BMHD",
        Byte_String({width >> 8, width & 255, height >> 8, height & 255, 0,  0, 0, 0, planes, masking, compression,
                     0,          0,           0,           10,           11, 0, 0, 0, 0}));
}

// The outer length includes the four bytes of "ILBM" but not "FORM" or the length itself, hence
// the + 4.
std::string Form(const std::string& chunks)
{
    return "FORM" + Be32(static_cast<uint32_t>(chunks.size() + 4)) + "ILBM" + chunks;
}

// The trailing 0 stands for transmit, so that entries line up with those of Image_Record::Pixels.
// Bytes go through unsigned char because a plain char could turn 255 into -1.
std::vector<std::vector<int>> Decoded(const std::string& ppm)
{
    const std::string bytes = Netpbm_Pixels(ppm);
    std::vector<std::vector<int>> pixels;
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        pixels.push_back({static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1]),
                          static_cast<unsigned char>(bytes[i + 2]), 0});
    return pixels;
}

}  // namespace

TEST_F(Iff, FilesOfAnotherEncoder)
{
    // 21 is not a multiple of 16, so each plane row is padded to 32 bits and the padding must not
    // show up as pixels.
    const int width = 21, height = 5;
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PPM, "source.ppm", width, height, Picture(width, height)));
    Tool("pnmquant 16 source.ppm > few.ppm 2>/dev/null");
    // The 24-plane form of this format keeps red in bits 16 to 23, where the other encoder puts blue; its
    // decoder scales the 4-bit steps of hold-and-modify a little differently.
    enum Kind
    {
        Same,
        Red_Blue_Swapped,
        Close
    };
    // palette tells whether the reader is expected to leave a Colour_Map. Hold-and-modify values
    // can depend on the pixel before, so that case expects RGB rows instead of indices.
    const struct
    {
        const char* command;
        bool palette;
        Kind kind;
    } cases[] = {
        {"ppmtoilbm few.ppm", true, Same},
        {"ppmtoilbm -nocompress few.ppm", true, Same},
        {"ppmtoilbm -24force source.ppm", false, Red_Blue_Swapped},
        {"ppmtoilbm -hamforce few.ppm", false, Close},
    };
    for (const auto& [command, palette, kind] : cases) {
        Tool(std::string(command) + " > other.iff 2>/dev/null");
        // Both decoders read the same file, so whatever the encoder lost affects both sides alike.
        // Not const, as the swap below changes it in place.
        auto expected = Decoded(Tool("ilbmtoppm other.iff 2>/dev/null"));
        Image_Record read(Read_Iff_Image, "other.iff");
        ASSERT_EQ(read.image->Pixel_Width, width) << command;
        EXPECT_EQ(read.image->Colour_Map != nullptr, palette) << command;
        const auto pixels = read.Pixels();
        // Fatal on a mismatch, because the loop indexes expected by the size of pixels.
        ASSERT_EQ(pixels.size(), expected.size()) << command;
        for (size_t i = 0; i < pixels.size(); i++) {
            if (kind == Red_Blue_Swapped)
                std::swap(expected[i][0], expected[i][2]);
            for (int c = 0; c < 3; c++) {
                // The reader's 4-bit steps lie 17 apart (15 gives 255), so a tolerance of 16 stays
                // below one step.
                if (kind == Close)
                    EXPECT_NEAR(pixels[i][c], expected[i][c], 16) << command << " " << i;
                else
                    EXPECT_EQ(pixels[i][c], expected[i][c]) << command << " " << i;
            }
        }
    }
}

TEST_F(Iff, PlanesByHand)
{
    // Byte runs on one plane 48 pixels wide: FE 55 gives three 55s, 02 copies three bytes, 80 does nothing.
    const std::string two = Chunk("CMAP", Byte_String({0, 0, 0, 255, 255, 255}));
    box.write("runs.iff", Form(Bmhd(48, 1, 1, 0, 1) + two +
                               Chunk("BODY", Byte_String({0x80, 0xFE, 0x55, 0x02, 0x01, 0x02, 0x03}))));
    {
        Image_Record runs(Read_Iff_Image, "runs.iff");
        const unsigned char* row = runs.image->Data.Map_Lines[0];
        // A row is six bytes, 55 55 55 01 02 03, highest bit leftmost. Pixels 0 and 1 are the
        // first bits of 0x55, 23 ends the repeated run, 30 and 31 end the 01, and 46 and 47 end
        // the 03.
        const std::vector<int> got = {row[0], row[1], row[23], row[30], row[31], row[46], row[47]};
        EXPECT_EQ(got, (std::vector<int>{0, 1, 1, 0, 1, 1, 1}));
    }

    // Hold-and-modify: 0x2F sets red to 15 x 17 and keeps green and blue of colour 0; the next pixel 0x1A
    // sets blue. An odd-sized chunk before BODY is skipped with its pad byte.
    std::string planes;
    // Plane p carries bit p of each pixel: the first pixel sits in bit 7, the second in bit 6. The
    // extra 0 fills the row to 16 bits.
    for (int p = 0; p < 6; p++)
        planes += Byte_String({(0x2F >> p & 1) << 7 | (0x1A >> p & 1) << 6, 0});
    box.write("ham.iff", Form(Bmhd(2, 1, 6, 0, 0) + Chunk("CMAP", Byte_String({10, 20, 30})) +
                              Chunk("CAMG", Be32(0x800)) + Chunk("ANNO", "odd") + Chunk("BODY", planes)));
    {
        Image_Record ham(Read_Iff_Image, "ham.iff");
        EXPECT_EQ(ham.Pixel(0, 0), (std::vector<int>{255, 20, 30, 0}));
        // Red 255 is held from the pixel before, not taken from colour 0; blue is 10 x 17 = 170.
        EXPECT_EQ(ham.Pixel(1, 0), (std::vector<int>{255, 20, 170, 0}));
    }

    // With masking 1 a mask row follows the plane rows of each line.
    box.write("mask.iff",
              Form(Bmhd(1, 2, 1, 1, 0) + two + Chunk("BODY", Byte_String({0x80, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}))));
    {
        Image_Record mask(Read_Iff_Image, "mask.iff");
        EXPECT_EQ(mask.image->Data.Map_Lines[0][0], 1);
        // Were the mask row not skipped, this line would be read from the first line's FF FF and
        // give 1.
        EXPECT_EQ(mask.image->Data.Map_Lines[1][0], 0);
    }

    // 24 planes are colour even with a colour map: bits 16 to 23 red.
    std::string deep;
    const uint32_t colour = 0x123456;
    // The lowest plane comes first, so planes 0 to 7 hold blue 0x56, 8 to 15 green 0x34 and 16 to
    // 23 red 0x12.
    for (int p = 0; p < 24; p++)
        deep += Byte_String({static_cast<int>(colour >> p & 1) << 7, 0});
    box.write("deep.iff", Form(Bmhd(1, 1, 24, 0, 0) + two + Chunk("BODY", deep)));
    Image_Record truecolour(Read_Iff_Image, "deep.iff");
    EXPECT_EQ(truecolour.image->Colour_Map, nullptr);
    EXPECT_EQ(truecolour.Pixel(0, 0), (std::vector<int>{0x12, 0x34, 0x56, 0}));
}

TEST_F(Iff, CutOffAndHostileFiles)
{
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PPM, "source.ppm", 20, 6, Picture(20, 6)));
    Tool("pnmquant 8 source.ppm 2>/dev/null | ppmtoilbm > good.iff 2>/dev/null");
    const std::string good = Bytes("good.iff");
    const std::string two = Chunk("CMAP", Byte_String({0, 0, 0, 255, 255, 255}));
    // One uncompressed plane row for two pixels, both index 1. It fits the 2 x 1 headers below, so
    // those cases fail for their header or chunks and not for their pixel data.
    const std::string row = Chunk("BODY", Byte_String({0xC0, 0}));
    const char* const read_error = "Cannot read IFF image\\.";
    const char* const range_error = "IFF color out of range in image\\.";
    // The byte runs overrun a two-byte row: 05 asks for six literal bytes, FD for four copies. In
    // the range cases the data is complete but the index has no entry: index.iff sets both planes,
    // giving 3 with two colours; hamindex.iff sets planes 0 and 2, giving 5 with one; nomap.iff
    // has no colours, so even index 0 fails.
    const struct
    {
        const char* name;
        std::string file;
        const char* message;
    } cases[] = {
        {"missing.iff", "", "Cannot open IFF image\\."},
        {"form.iff", "FORM" + Be32(4) + "8SVX", read_error},
        {"nobmhd.iff", Form(two + row), read_error},
        {"noplanes.iff", Form(Bmhd(2, 1, 0, 0, 0) + two + row), read_error},
        {"nineplanes.iff", Form(Bmhd(2, 1, 9, 0, 0) + two + row), read_error},
        {"ham7.iff", Form(Bmhd(2, 1, 7, 0, 0) + two + Chunk("CAMG", Be32(0x800)) + row), read_error},
        {"run.iff", Form(Bmhd(2, 1, 1, 0, 1) + two + Chunk("BODY", Byte_String({0x05, 1, 2, 3, 4, 5, 6}))), read_error},
        {"repeat.iff", Form(Bmhd(2, 1, 1, 0, 1) + two + Chunk("BODY", Byte_String({0xFD, 1}))), read_error},
        {"size.iff", Form(Bmhd(2, 1, 1, 0, 0) + "ANNO" + Be32(0xFFFFFFF0) + two + row), read_error},
        {"huge.iff", Form(Bmhd(65535, 65535, 1, 0, 0) + two + row), read_error},
        {"header.iff", good.substr(0, 10), read_error},
        {"chunks.iff", good.substr(0, 30), read_error},
        {"body.iff", good.substr(0, good.size() - 5), read_error},
        {"nomap.iff", Form(Bmhd(2, 1, 5, 0, 0) + Chunk("BODY", std::string(10, '\0'))), range_error},
        {"index.iff", Form(Bmhd(2, 1, 2, 0, 0) + two + Chunk("BODY", Byte_String({0x80, 0, 0x80, 0}))), range_error},
        {"hamindex.iff",
         Form(Bmhd(1, 1, 6, 0, 0) + Chunk("CMAP", Byte_String({1, 2, 3})) + Chunk("CAMG", Be32(0x800)) +
              Chunk("BODY", Byte_String({0x80, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}))),
         range_error},
    };
    for (const auto& [name, file, message] : cases) {
        // An empty string means the file is not created, which is what produces the open error.
        if (!file.empty())
            box.write(name, file);
        // The read runs in a child process, so the reader's exit ends only that child and the loop
        // goes on. The message is matched as a regular expression, hence the escaped dots.
        EXPECT_EXIT(Image_Record(Read_Iff_Image, name), testing::ExitedWithCode(1), message) << name;
    }
}
