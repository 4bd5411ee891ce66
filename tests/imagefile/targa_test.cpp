// Targa output: the bytes written, run-length packets, grey and alpha, another decoder's reading, and the
// continue-trace read-back and append.
#include <fcntl.h>
#include <unistd.h>

#include "imagefile/image_files.h"
#include "imagefile/targa.h"

namespace {

using Targa = Image_Files;

// Builds the 18 header bytes the tests compare with. The 16-bit fields are stored low byte first,
// so a width of 300 becomes 44, 1. Type 2 is plain true colour and 10 its run-length form;
// descriptor 0x28 is 0x20, rows from the top, plus 8 bits of alpha.
std::string Header(int type, int x, int y, int width, int height, int depth, int descriptor)
{
    return Byte_String({0, 0, type, 0, 0, 0, 0, 0, x & 255, x >> 8, y & 255, y >> 8, width & 255, width >> 8,
                        height & 255, height >> 8, depth, descriptor});
}

}  // namespace

TEST_F(Targa, PixelBytesFollowTheHeader)
{
    // Three pixels and a spare entry, which must not reach the file. Pixels are stored blue,
    // green, red, so pure red gives 0, 0, 255, and blue 0.5 gives 127 because 127.5 is truncated.
    // The start column and row change the header, not the number of pixels written for the row.
    const std::vector<Colour> row = {{1, 0, 0}, {0, 1, 0}, {0, 0, 0.5f}, {}};
    opts.Start_Column = 2;
    opts.Start_Row = 1;
    ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "plain.tga", 3, 4, {row}));
    EXPECT_EQ(Bytes("plain.tga"), Header(2, 2, 1, 3, 4, 24, 0x20) + Byte_String({0, 0, 255, 0, 255, 0, 127, 0, 0}));

    // Alpha: a fourth byte (1 - transmit) x 255; grey: 0, then the low and high byte of the 16-bit value.
    opts.Start_Column = opts.Start_Row = 0;
    // Worked values: blue 0.6 x 255 = 153 comes first, and transmit 0.25 gives 0.75 x 255 =
    // 191.25, stored as 191. Grey 0.5 gives 32767, or 0x7FFF, so the low byte 0xFF precedes 0x7F.
    // In the last case transmit 1 makes the alpha byte 0 while the grey value stays full.
    const struct
    {
        uint32_t flags;
        Colour colour;
        std::string header, pixel;
    } cases[] = {
        {OUTPUT_ALPHA_FLAG,
         {0.2f, 0.4f, 0.6f, 0, 0.25f},
         Header(2, 0, 0, 1, 1, 32, 0x28),
         Byte_String({153, 102, 51, 191})},
        {HF_GRAY_16_FLAG, {0.5f, 0.5f, 0.5f}, Header(2, 0, 0, 1, 1, 24, 0x20), Byte_String({0, 0xFF, 0x7F})},
        {HF_GRAY_16_FLAG, {1, 1, 1}, Header(2, 0, 0, 1, 1, 24, 0x20), Byte_String({0, 0xFF, 0xFF})},
        {HF_GRAY_16_FLAG | OUTPUT_ALPHA_FLAG,
         {1, 1, 1, 0, 1},
         Header(2, 0, 0, 1, 1, 32, 0x28),
         Byte_String({0, 0xFF, 0xFF, 0})},
    };
    for (const auto& c : cases) {
        opts.Options = OUTPUT_TO_FILE_FLAG | c.flags;
        ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "one.tga", 1, 1, {{c.colour, {}}}));
        EXPECT_EQ(Bytes("one.tga"), c.header + c.pixel) << c.flags;
    }
}

// Channels are truncated when written, so a value k / 255 that came out slightly under k would be
// stored as k - 1. Running through all 256 steps, upwards in blue and downwards in green, would
// show such a loss.
TEST_F(Targa, EveryChannelByteSurvivesTheRoundTrip)
{
    std::vector<std::vector<int>> pixels;
    for (int k = 0; k < 256; k++)
        pixels.push_back({k, 255 - k, k, k});
    opts.Options |= OUTPUT_ALPHA_FLAG;
    ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "all.tga", 256, 1, {Byte_Row(pixels)}));
    const std::string bytes = Bytes("all.tga");
    ASSERT_EQ(bytes.size(), 18u + 4 * 256);
    for (int k = 0; k < 256; k++) {
        // The cast is needed because a plain char may be signed, and bytes from 128 up would then
        // compare as negative numbers.
        EXPECT_EQ(static_cast<unsigned char>(bytes[18 + 4 * k]), k);
        EXPECT_EQ(static_cast<unsigned char>(bytes[18 + 4 * k + 1]), 255 - k);
    }
    // Alpha is truncated too: transmit 0 and 1 are exact, others may lose the last step.
    EXPECT_EQ(static_cast<unsigned char>(bytes[18 + 3]), 255);
    EXPECT_EQ(static_cast<unsigned char>(bytes[18 + 4 * 255 + 3]), 0);
}

// The high bit of a packet's first byte marks a run and the low seven bits hold the count less
// one: 0x01 is two separate pixels, 0x82 one pixel repeated three times. A single pixel before a
// run becomes a literal packet, 0x00, but a last pixel with no literal packet to join is written
// as a run of one, 0x80.
TEST_F(Targa, RunLengthPackets)
{
    // The expected bytes are truncated products in blue, green, red order: for a, 0.3 x 255 = 76.5
    // gives 76, then 51 and 25.
    const Colour a(0.1f, 0.2f, 0.3f), b(0.4f, 0.5f, 0.6f), c(0.7f, 0.8f, 0.9f);
    const std::string A = Byte_String({76, 51, 25}), B = Byte_String({153, 127, 102}), C = Byte_String({229, 204, 178});
    const struct
    {
        std::vector<Colour> row;
        std::string packets;
    } cases[] = {
        {{a, b, c, c}, Byte_String({0x01}) + A + B + Byte_String({0x81}) + C},
        {{a}, Byte_String({0x80}) + A},
        {{a, a, b}, Byte_String({0x81}) + A + Byte_String({0x80}) + B},
        {{a, b, b, b, c}, Byte_String({0x00}) + A + Byte_String({0x82}) + B + Byte_String({0x80}) + C},
        // Equal bytes, different colours: not one run.
        {{{0.5001f, 0, 0}, {0.5002f, 0, 0}}, Byte_String({0x01, 0, 0, 127, 0, 0, 127})},
    };
    opts.Output_File_Type = 'c';
    for (const auto& [row, packets] : cases) {
        std::vector<Colour> line = row;
        // The spare entry after the last pixel; the width passed on does not count it.
        line.emplace_back();
        const int width = static_cast<int>(row.size());
        ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "rle.tga", width, 1, {line}));
        EXPECT_EQ(Bytes("rle.tga"), Header(10, 0, 0, width, 1, 24, 0x20) + packets) << width;
    }

    std::vector<Colour> long_run(131, a);  // 130 pixels and the spare entry
    ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "run.tga", 130, 1, {long_run}));
    // A packet holds at most 128 pixels, so 130 equal ones split into 0xFF (127 + 1) and 0x81 (1 +
    // 1).
    EXPECT_EQ(Bytes("run.tga").substr(18), Byte_String({0xFF}) + A + Byte_String({0x81}) + A);
}

TEST_F(Targa, AnotherDecoderReadsBothKinds)
{
    const int width = 40, height = 5;
    const Image_Rows rows = Picture(width, height);
    // Collected in red, green, blue order as the PPM has it, so a writer that mixed up the channel
    // order would not match.
    std::string expected;
    for (const auto& row : rows)
        for (int x = 0; x < width; x++)
            for (const int channel : {pRED, pGREEN, pBLUE})
                expected += static_cast<char>(static_cast<int>(row[x][channel] * 255.0 + 1e-9));

    for (const char letter : {'t', 'c'}) {
        opts.Output_File_Type = letter;
        ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "picture.tga", width, height, rows));
        std::string header;
        const std::string pixels = Netpbm_Pixels(Tool("tgatoppm picture.tga"), &header);
        EXPECT_EQ(header, "P6\n40 5\n255\n") << letter;
        // Compared inside EXPECT_TRUE so that a failure does not print 600 bytes of binary data.
        EXPECT_TRUE(pixels == expected) << letter;
    }
}

// Follows a whole continued render: write four of six rows, open the file for reading, read the
// rows back, then append the rest. Opening for reading copies the file's compression and alpha
// into opts, and the append depends on that: with the options set just before, rows 4 and 5 would
// be encoded differently from the rows above them.
TEST_F(Targa, ContinuedFileEqualsOneWrittenWhole)
{
    const int width = 150, height = 6;  // rows wider than one packet
    const Image_Rows rows = Picture(width, height);
    const struct
    {
        char letter;
        uint32_t alpha;
    } cases[] = {{'t', 0}, {'c', 0}, {'t', OUTPUT_ALPHA_FLAG}, {'c', OUTPUT_ALPHA_FLAG}};
    for (const auto& [letter, alpha] : cases) {
        opts.Output_File_Type = letter;
        opts.Options = OUTPUT_TO_FILE_FLAG | alpha;
        ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "whole.tga", width, height, rows));
        ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "part.tga", width, height, rows, 0, 4));

        // The command line asks for the other compression and no alpha; the file decides.
        opts.Output_File_Type = letter == 'c' ? 't' : 'c';
        opts.Options = OUTPUT_TO_FILE_FLAG | (alpha ^ OUTPUT_ALPHA_FLAG);
        Image_File_Class* image = Open_Image(IMAGE_FILE_TGA, "part.tga", width, height, IMAGE_MODE_READ, 0);
        ASSERT_NE(image, nullptr);
        // The capital letter shows that the value was set by the reader, as the test itself sets
        // small ones.
        EXPECT_EQ(opts.Output_File_Type, letter == 'c' ? 'C' : 'T');
        EXPECT_EQ(opts.Options & OUTPUT_ALPHA_FLAG, alpha);
        std::vector<Colour> line(width + 1);
        for (int y = 0; y < 4; y++) {
            ASSERT_EQ(image->Read_Line(line.data()), 1) << y;
            for (int x = 0; x < width; x++) {
                EXPECT_EQ(line[x][pRED], rows[y][x][pRED]);
                // Alpha is truncated to a byte, so transmit may be off by one step of 1/255; a
                // file without alpha reads back as transmit 0.
                EXPECT_NEAR(line[x][pTRANSM], alpha != 0 ? rows[y][x][pTRANSM] : 0.0f, 1.0 / 255 + 1e-6);
            }
        }
        EXPECT_EQ(image->Read_Line(line.data()), 0);
        // The line number now names the first missing row, the one at which the append starts.
        EXPECT_EQ(image->Line(), 4);
        // The reader has to be gone before the same file is opened for appending.
        delete image;

        ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "part.tga", width, height, rows, 4, SIZE_MAX, IMAGE_MODE_APPEND, 4));
        EXPECT_TRUE(Bytes("part.tga") == Bytes("whole.tga")) << letter << alpha;
    }
}

TEST_F(Targa, ReadBackTakesTheFilesWindowAndRefusesWhatItCannotContinue)
{
    opts.Start_Column = 3;
    opts.Start_Row = 2;
    ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "window.tga", 8, 5, Picture(8, 1)));
    opts.Start_Column = opts.Start_Row = 0;
    Image_File_Class* image = Open_Image(IMAGE_FILE_TGA, "window.tga", 8, 5, IMAGE_MODE_READ, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(opts.Start_Column, 3);
    EXPECT_EQ(opts.Start_Row, 2);
    std::vector<Colour> line(9);
    EXPECT_EQ(image->Read_Line(line.data()), 1);
    // Counting begins at the file's start row: 2 plus the one line read.
    EXPECT_EQ(image->Line(), 3);
    delete image;

    // Files that are not continued: nothing of their header is taken over.
    box.write("type3.tga", Header(3, 0, 0, 8, 5, 8, 0));
    box.write("depth16.tga", Header(10, 0, 0, 8, 5, 16, 0));
    box.write("short.tga", Header(2, 0, 0, 8, 5, 24, 0x20).substr(0, 17));
    for (const char* name : {"type3.tga", "depth16.tga", "short.tga", "missing.tga"}) {
        // Both settings are put back for each name, and differ from what these headers would set,
        // so a header taken over before the refusal would show.
        opts.Output_File_Type = 'c';
        opts.Options = OUTPUT_TO_FILE_FLAG | OUTPUT_ALPHA_FLAG;
        EXPECT_EQ(Open_Image(IMAGE_FILE_TGA, name, 8, 5, IMAGE_MODE_READ, 0), nullptr) << name;
        EXPECT_EQ(opts.Output_File_Type, 'c') << name;
        EXPECT_EQ(opts.Options, OUTPUT_TO_FILE_FLAG | OUTPUT_ALPHA_FLAG) << name;
    }
}

// Read_Line returns 1 for a line, 0 at a clean end and -1 for damage. The cut file keeps its
// 12-byte first line and 5 bytes of the second, hence 1, then -1. In long.tga 0x84 announces a run
// of five pixels on a line of four; in literal.tga 0x03 announces four pixels, 12 bytes, but only
// 4 follow.
TEST_F(Targa, DamagedPartialFiles)
{
    const Image_Rows rows = Picture(4, 3);
    // A plain file cut inside its second line; a compressed one whose packet runs past the line end.
    ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "cut.tga", 4, 3, rows));
    box.write("cut.tga", Bytes("cut.tga").substr(0, 18 + 12 + 5));
    box.write("long.tga", Header(10, 0, 0, 4, 3, 24, 0x20) + Byte_String({0x84, 1, 2, 3}));
    box.write("literal.tga", Header(10, 0, 0, 4, 3, 24, 0x20) + Byte_String({0x03, 1, 2, 3, 4}));
    const struct
    {
        const char* name;
        std::vector<int> results;
    } cases[] = {{"cut.tga", {1, -1}}, {"long.tga", {-1}}, {"literal.tga", {-1}}};
    for (const auto& [name, results] : cases) {
        Image_File_Class* image = Open_Image(IMAGE_FILE_TGA, name, 4, 3, IMAGE_MODE_READ, 0);
        ASSERT_NE(image, nullptr) << name;
        std::vector<Colour> line(5);
        for (const int expected : results)
            EXPECT_EQ(image->Read_Line(line.data()), expected) << name;
        delete image;
    }

    // A header of another size, and an origin outside the image, which would index the line buffers.
    box.write("other.tga", Header(2, 0, 0, 5, 3, 24, 0x20));
    // Column 4 of a width of 4, and below it row 3 of a height of 3, are the first values out of
    // range.
    box.write("origin.tga", Header(2, 4, 0, 4, 3, 24, 0x20));
    box.write("row.tga", Header(2, 0, 3, 4, 3, 24, 0x20));
    EXPECT_EXIT(Open_Image(IMAGE_FILE_TGA, "other.tga", 4, 3, IMAGE_MODE_READ, 0), testing::ExitedWithCode(1),
                "Targa file dimensions do not match render resolution\\.");
    for (const char* name : {"origin.tga", "row.tga"})
        EXPECT_EXIT(Open_Image(IMAGE_FILE_TGA, name, 4, 3, IMAGE_MODE_READ, 0), testing::ExitedWithCode(1),
                    "Error reading aborted data file\\.")
            << name;
}

TEST_F(Targa, SizesTheHeaderCannotHoldAreRefused)
{
    // 65536 needs 17 bits and would be stored in the header as 0. The refusal comes before the
    // file is created, so nothing is left behind.
    EXPECT_EQ(Open_Image(IMAGE_FILE_TGA, "wide.tga", 65536, 1, IMAGE_MODE_WRITE, 0), nullptr);
    EXPECT_FALSE(Exists("wide.tga"));
    Image_File_Class* image = Open_Image(IMAGE_FILE_SYS, "widest.tga", 65535, 1, IMAGE_MODE_WRITE, 0);
    ASSERT_NE(image, nullptr);
    delete image;
    EXPECT_EQ(Bytes("widest.tga").substr(12, 2), Byte_String({0xFF, 0xFF}));
}

TEST_F(Targa, FullDiskIsFatal)
{
    io_all_allowed = 1;
    const std::vector<Colour> row(5);
    // Flushed after every line: the first line fails. Buffered: the close at the end fails.
    EXPECT_EXIT(Write_Image(IMAGE_FILE_TGA, "/dev/full", 4, 1, {row}), testing::ExitedWithCode(1),
                "Cannot write TGA output data to /dev/full\\.");
    // The buffer is far larger than the header and the single line, so no write reaches the device
    // until the close, which must report the failure too.
    opts.Buffer_Size = 1 << 20;
    opts.Options |= BUFFER_OUTPUT_FLAG;
    EXPECT_EXIT(Write_Image(IMAGE_FILE_TGA, "/dev/full", 4, 1, {row}), testing::ExitedWithCode(1),
                "Cannot write TGA output data to /dev/full\\.");
    // A line on an object that has no file, and a read on a writer.
    Image_File_Class* image = Open_Image(IMAGE_FILE_TGA, "w.tga", 4, 1, IMAGE_MODE_WRITE, 0);
    std::vector<Colour> line(5);
    EXPECT_EXIT(image->Read_Line(line.data()), testing::ExitedWithCode(1), "Cannot access output image file\\.");
    delete image;
}

TEST_F(Targa, StandardOutputStaysOpenForTheNextFrame)
{
    const std::vector<Colour> row = {{1, 1, 1}, {}};
    // The child redirects its own standard output, so the test runner's is untouched. It exits
    // with 3 or 4 because 1 is the code of a fatal error.
    EXPECT_EXIT(
        {
            const int file = open("frames.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(file, STDOUT_FILENO);
            opts.Options |= OUTPUT_TO_STDOUT_FLAG;
            for (int frame = 0; frame < 2; frame++)
                Write_Image(IMAGE_FILE_TGA, "ignored.tga", 1, 1, {row});
            std::exit(std::fflush(stdout) == 0 && !Exists("ignored.tga") ? 3 : 4);
        },
        testing::ExitedWithCode(3), "");
    // Two complete files back to back: closing the first frame's image must leave the stream
    // usable for the second.
    const std::string frame = Header(2, 0, 0, 1, 1, 24, 0x20) + Byte_String({255, 255, 255});
    EXPECT_EQ(Bytes("frames.out"), frame + frame);
}
