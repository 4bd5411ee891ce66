// PNG output: the samples and chunks written, the flush interval, another decoder's reading, and the
// continuation of an interrupted render through the temporary copy, which never damages the partial file.
#include <zlib.h>

#include "imagefile/image_files.h"
#include "foundation/qvx_mem.h"
#include "frontend/quvix.h"
#include "imagefile/png_qvx.h"

// Drives the PNG writer and reader through Open_Image and the fixture's Write_Image, then judges
// the files from two sides: chunks parsed and rows inflated here, and pictures decoded by Netpbm
// tools. Settings travel in the global opts, set before a file is opened and partly overwritten
// when a partial file is opened for reading. A continuation has two steps in fixed order:
// IMAGE_MODE_READ sets the partial file aside as scene.tpn and returns its rows, then
// IMAGE_MODE_APPEND completes the file and removes the copy. Calls that end the process run in a
// death test's child, and the parent checks what is left on disk.
extern Colour* Previous_Line;  // the row loops' buffer that the read-back fills

namespace {

using Png = Image_Files;

// The type holds the four letters and data the payload; length and CRC are dropped. Both are
// counted strings because a payload may contain zero bytes.
struct Chunk
{
    std::string type, data;
};

// The chunks of a file, as far as they are complete.
std::vector<Chunk> Chunks(const std::string& file)
{
    std::vector<Chunk> chunks;
    // The first chunk follows the 8-byte signature. The 12 bytes are what surrounds a payload:
    // length, type and CRC, 4 each.
    for (size_t p = 8; p + 12 <= file.size();) {
        // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended, which
        // would set the upper bits of the length.
        const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(file[i])); };
        // The length is big-endian and counts the payload alone: 0, 0, 0, 13 for IHDR, so the next
        // chunk starts at 8 + 12 + 13 = 33.
        const uint32_t length = byte(p) << 24 | byte(p + 1) << 16 | byte(p + 2) << 8 | byte(p + 3);
        // A chunk that runs past the end is still being written or was cut off. Stopping here lets
        // the tests inspect a file whose writer is still open.
        if (p + 12 + length > file.size())
            break;
        chunks.push_back({file.substr(p + 4, 4), file.substr(p + 8, length)});
        p += 12 + length;
    }
    return chunks;
}

std::string Chunk_Data(const std::string& file, const std::string& type)
{
    // The first chunk of the type wins. An absent one gives "none", which differs from a present
    // but empty payload, so absence can be tested with the same comparison.
    for (const Chunk& chunk : Chunks(file))
        if (chunk.type == type)
            return chunk.data;
    return "none";
}

int Count_Chunks(const std::string& file, const std::string& type)
{
    int count = 0;
    for (const Chunk& chunk : Chunks(file))
        count += chunk.type == type;
    return count;
}

// The image data inflated, each row without its filter byte (which must say: no filter).
std::vector<std::string> Rows(const std::string& file, size_t row_bytes)
{
    // The zlib stream may be split between IDAT chunks at any byte, so the payloads are joined
    // before inflating.
    std::string data;
    for (const Chunk& chunk : Chunks(file))
        if (chunk.type == "IDAT")
            data += chunk.data;
    // One MiB bounds the inflated data. The largest use here is 10 rows of 800 RGB pixels, 10 x
    // 2401 bytes.
    std::string raw(1 << 20, '\0');
    uLongf size = raw.size();
    // An unclosed file holds an unfinished stream, for which uncompress reports an error. The
    // result is therefore not looked at: what counts is the data delivered so far, whose size
    // comes back in size.
    uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size());
    raw.resize(size);
    std::vector<std::string> rows;
    // A row takes one filter byte and row_bytes of samples; an incomplete row at the end is left
    // out.
    for (size_t p = 0; p + 1 + row_bytes <= raw.size(); p += 1 + row_bytes) {
        EXPECT_EQ(raw[p], 0);
        rows.push_back(raw.substr(p + 1, row_bytes));
    }
    return rows;
}

}  // namespace

TEST_F(Png, SamplesAndChunksFollowTheBitsPerColour)
{
    // ihdr_tail is depth, colour type, compression, filter and interlace. Samples are cut, not
    // rounded, at the chosen bits and then spread over the stored depth: at 5 bits 0.5 gives 15 of
    // 31, stored as 123 (0x7B); at 12 bits 2047 of 4095, stored as 0x7FF7. Alpha is the maximum
    // minus the cut transmit: 0.25 gives 63, and 255 - 63 = 192 (0xC0).
    const struct
    {
        int quality;
        uint32_t flags;
        Colour colour;
        std::string ihdr_tail, sbit, row;
    } cases[] = {
        {5, 0, {1, 0.5f, 0}, Byte_String({8, 2, 0, 0, 0}), Byte_String({5, 5, 5}), Byte_String({0xFF, 0x7B, 0})},
        {8, 0, {1, 0.5f, 0}, Byte_String({8, 2, 0, 0, 0}), Byte_String({8, 8, 8}), Byte_String({0xFF, 0x7F, 0})},
        {12,
         0,
         {1, 0.5f, 0},
         Byte_String({16, 2, 0, 0, 0}),
         Byte_String({12, 12, 12}),
         Byte_String({0xFF, 0xFF, 0x7F, 0xF7, 0, 0})},
        {16,
         0,
         {1, 0.5f, 0},
         Byte_String({16, 2, 0, 0, 0}),
         Byte_String({16, 16, 16}),
         Byte_String({0xFF, 0xFF, 0x7F, 0xFF, 0, 0})},
        {8,
         OUTPUT_ALPHA_FLAG,
         {1, 0, 0, 0, 0.25f},
         Byte_String({8, 6, 0, 0, 0}),
         Byte_String({8, 8, 8, 8}),
         Byte_String({0xFF, 0, 0, 0xC0})},
        {5,
         OUTPUT_ALPHA_FLAG,
         {0, 0, 0, 0, 0},
         Byte_String({8, 6, 0, 0, 0}),
         Byte_String({5, 5, 5, 5}),
         Byte_String({0, 0, 0, 0xFF})},
        {8,
         HF_GRAY_16_FLAG,
         {0.5f, 0.5f, 0.5f},
         Byte_String({16, 0, 0, 0, 0}),
         Byte_String({16}),
         Byte_String({0x7F, 0xFF})},
        {8,
         HF_GRAY_16_FLAG | OUTPUT_ALPHA_FLAG,
         {1, 1, 1, 0, 1},
         Byte_String({16, 4, 0, 0, 0}),
         Byte_String({16, 16}),
         Byte_String({0xFF, 0xFF, 0, 0})},
    };
    for (const auto& c : cases) {
        opts.Output_Quality = c.quality;
        // Assigning, instead of adding flags, keeps alpha or grey of the previous case out of this
        // one.
        opts.Options = OUTPUT_TO_FILE_FLAG | c.flags;
        // Each row has one Colour more than the width, here an empty second one; the image is 1
        // pixel wide and 2 rows high.
        ASSERT_TRUE(Write_Image(IMAGE_FILE_PNG, "q.png", 1, 2, {{c.colour, {}}, {c.colour, {}}}));
        const std::string file = Bytes("q.png");
        EXPECT_EQ(Chunk_Data(file, "IHDR"), Byte_String({0, 0, 0, 1, 0, 0, 0, 2}) + c.ihdr_tail) << c.quality;
        EXPECT_EQ(Chunk_Data(file, "sBIT"), c.sbit) << c.quality;
        EXPECT_EQ(Chunk_Data(file, "gAMA"), Byte_String({0, 0, 0xB1, 0x8F})) << c.quality;  // 45455: 1 / 2.2
        EXPECT_EQ(Chunk_Data(file, "oFFs"), "none");
        // At a width of one pixel the expected string is a whole row, so its size is also the row
        // length to split by.
        EXPECT_EQ(Rows(file, c.row.size()), std::vector<std::string>(2, c.row)) << c.quality;
        EXPECT_EQ(Chunks(file).back().type, "IEND");
        Tool("pngtopam q.png >/dev/null");
    }
    // The last case asked for 8, so the 16 was stored in opts by the writer.
    EXPECT_EQ(opts.Output_Quality, 16);  // grey output always has 16 significant bits

    opts.Create_Histogram = 1;
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PNG, "h.png", 1, 1, {{{}, {}}}));
    EXPECT_EQ(Chunk_Data(Bytes("h.png"), "gAMA"), Byte_String({0, 1, 0x86, 0xA0}));  // 100000: 1.0
}

TEST_F(Png, AnotherDecoderReadsThePicture)
{
    const int width = 30, height = 7;
    const Image_Rows rows = Picture(width, height);
    opts.Options |= OUTPUT_ALPHA_FLAG;
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PNG, "picture.png", width, height, rows));
    std::string header;
    const std::string pixels = Netpbm_Pixels(Tool("pngtopnm picture.png"), &header);
    EXPECT_EQ(header, "P6\n30 7\n255\n");
    // The expected samples are cut to whole numbers as the writer does. The step through int
    // matters: converting a double above 127 straight to a signed char is undefined.
    std::string expected;
    for (const auto& row : rows)
        for (int x = 0; x < width; x++)
            for (const int channel : {pRED, pGREEN, pBLUE})
                expected += static_cast<char>(static_cast<int>(row[x][channel] * 255.0));
    EXPECT_TRUE(pixels == expected);
    // The -alpha option gives the alpha channel as a grey picture, one byte a pixel, so index 1 is
    // the second pixel of the first row. PNG stores opacity, hence 255 minus the transmit value.
    const std::string alpha = Netpbm_Pixels(Tool("pngtopnm -alpha picture.png"));
    ASSERT_EQ(alpha.size(), static_cast<size_t>(width * height));
    EXPECT_EQ(static_cast<unsigned char>(alpha[1]), 255 - static_cast<int>(rows[0][1][pTRANSM] * 255.0));
}

TEST_F(Png, CompressedDataIsFlushedEveryFewRows)
{
    // 6400 pixels' worth for narrow images, every 10 rows from a width of 640.
    const struct
    {
        int width, rows;
    } cases[] = {{800, 10}, {320, 20}, {640, 10}};
    // The interval is 6400 / width but at least 10: a width of 320 gives 20, while 800 would give
    // 8 and is held at 10.
    for (const auto& [width, interval] : cases) {
        // The height of 100 is well above each interval, so the IDAT chunk seen below comes from
        // the periodic flush and not from the end of the image.
        Image_File_Class* image = Open_Image(IMAGE_FILE_PNG, "flush.png", width, 100, IMAGE_MODE_WRITE, 0);
        ASSERT_NE(image, nullptr);
        std::vector<Colour> row(width + 1);
        for (int y = 0; y < interval - 1; y++)
            image->Write_Line(row.data());
        // The file is read while the writer still has it open, so this count covers just what has
        // reached the disk.
        EXPECT_EQ(Count_Chunks(Bytes("flush.png"), "IDAT"), 0) << width;
        image->Write_Line(row.data());
        EXPECT_EQ(Count_Chunks(Bytes("flush.png"), "IDAT"), 1) << width;
        // Getting back the full number of rows shows that the flush left a stream decodable up to
        // the last row written, not merely some bytes of it.
        EXPECT_EQ(Rows(Bytes("flush.png"), 3 * width).size(), static_cast<size_t>(interval)) << width;
        delete image;
    }
}

// Writes the first rows as a render stopped by a signal leaves them: the process ends without closing.
void Interrupted_Render(int type, const std::string& name, int width, int height, const Image_Rows& rows, int count)
{
    // The child process does the writing, and std::_Exit ends it without running destructors or
    // flushing stdio buffers. What the writer had not yet pushed out is lost, and the parent goes
    // on with the file as it stands.
    EXPECT_EXIT(
        {
            Image_File_Class* image = Open_Image(type, name.c_str(), width, height, IMAGE_MODE_WRITE, 0);
            for (int y = 0; y < count; y++)
                image->Write_Line(const_cast<Colour*>(rows[y].data()));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Png, InterruptedAndContinuedEqualsUninterrupted)
{
    const int width = 800, height = 30;
    const Image_Rows rows = Picture(width, height);
    const struct
    {
        int quality;
        uint32_t flags;
    } cases[] = {{8, 0}, {12, OUTPUT_ALPHA_FLAG}, {16, HF_GRAY_16_FLAG}};
    for (const auto& [quality, flags] : cases) {
        opts.Output_Quality = quality;
        opts.Options = OUTPUT_TO_FILE_FLAG | flags;
        ASSERT_TRUE(Write_Image(IMAGE_FILE_PNG, "whole.png", width, height, rows));
        // At a width of 800 a flush comes every 10 rows, so of the 25 rows written the last 5 are
        // lost.
        Interrupted_Render(IMAGE_FILE_PNG, "part.png", width, height, rows, 25);  // flushed after 20 rows

        // The command line asks for other settings; the partial file decides.
        opts.Output_Quality = 8;
        // The exclusive or turns both flags round: a file without alpha is continued with alpha
        // asked for, and likewise for grey.
        opts.Options = OUTPUT_TO_FILE_FLAG | (flags ^ OUTPUT_ALPHA_FLAG ^ HF_GRAY_16_FLAG);
        Image_File_Class* image = Open_Image(IMAGE_FILE_PNG, "part.png", width, height, IMAGE_MODE_READ, 0);
        ASSERT_NE(image, nullptr) << quality;
        EXPECT_TRUE(Exists("scene.tpn"));
        EXPECT_EQ(opts.Options, OUTPUT_TO_FILE_FLAG | flags) << quality;
        // IHDR cannot supply this value for 12 bits, since its depth is 16 for 12 and 16 alike;
        // sBIT tells them apart.
        EXPECT_EQ(opts.Output_Quality, quality);
        std::vector<Colour> line(width + 1);
        int count = 0;
        while (image->Read_Line(line.data()) == 1) {
            // Exact samples are compared for 8-bit colour alone: grey output folds three channels
            // into one, and 12 bits have steps of their own. Using count as row and column walks
            // down the diagonal.
            if (flags == 0) {
                EXPECT_EQ(line[count][pRED], rows[count][count][pRED]) << count;
            }
            count++;
        }
        EXPECT_EQ(count, 20) << quality;
        // Line() is the next row to render, and the append below has to start from it.
        EXPECT_EQ(image->Line(), 20) << quality;
        delete image;

        // The rows are taken up at index 20, and the last argument gives the file the same line to
        // go on from.
        ASSERT_TRUE(Write_Image(IMAGE_FILE_PNG, "part.png", width, height, rows, 20, SIZE_MAX, IMAGE_MODE_APPEND, 20));
        EXPECT_FALSE(Exists("scene.tpn"));
        // The decoded pictures are compared because the compressed bytes may differ after a
        // restart. EXPECT_TRUE keeps a failure from printing both pictures.
        EXPECT_TRUE(Tool("pngtopam part.png") == Tool("pngtopam whole.png")) << quality;
    }
}

TEST_F(Png, ContinuingAWindowOrACompleteImage)
{
    const int width = 64, height = 100;
    const Image_Rows rows = Picture(width, height);
    opts.Start_Row = 40;
    // A width of 64 means a flush after 100 rows, so these 10 reach the disk because the image is
    // closed, unlike in Interrupted_Render.
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PNG, "window.png", width, height, rows, 0, 10));  // ended after 10 rows
    // Two big-endian offsets, x = 0 and y = 40, and a unit byte of 0 for pixels.
    EXPECT_EQ(Chunk_Data(Bytes("window.png"), "oFFs"), Byte_String({0, 0, 0, 0, 0, 0, 0, 40, 0}));

    // Cleared so that the 40 checked below must come from the file.
    opts.Start_Row = 0;
    Image_File_Class* image = Open_Image(IMAGE_FILE_PNG, "window.png", width, height, IMAGE_MODE_READ, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(opts.Start_Row, 40);
    EXPECT_EQ(image->Line(), 40);
    std::vector<Colour> line(width + 1);
    while (image->Read_Line(line.data()) == 1) {
    }
    // Lines count from the top of the full picture, not of the window: 40 + 10 = 50.
    EXPECT_EQ(image->Line(), 50);
    delete image;
    // Opening for append and closing at once finishes the continuation. A scene.tpn left behind
    // would stop the next open for reading.
    delete Open_Image(IMAGE_FILE_PNG, "window.png", width, height, IMAGE_MODE_APPEND, 50);

    // A complete image: every row is read, nothing is appended, and the file stays whole.
    opts.Start_Row = 0;
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PNG, "done.png", width, 5, rows));
    const std::string decoded = Tool("pngtopam done.png");
    image = Open_Image(IMAGE_FILE_PNG, "done.png", width, 5, IMAGE_MODE_READ, 0);
    ASSERT_NE(image, nullptr);
    for (int y = 0; y < 5; y++)
        EXPECT_EQ(image->Read_Line(line.data()), 1);
    delete image;
    delete Open_Image(IMAGE_FILE_PNG, "done.png", width, 5, IMAGE_MODE_APPEND, 5);
    EXPECT_FALSE(Exists("scene.tpn"));
    EXPECT_TRUE(Tool("pngtopam done.png") == decoded);
}

TEST_F(Png, AnotherEncodersFileIsContinued)
{
    const int width = 20, height = 6;
    const Image_Rows rows = Picture(width, height);
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PPM, "source.ppm", width, height, rows));
    // The 120 pixels have few enough colours for a palette, which a continuation refuses; -force
    // keeps true colour.
    Tool("pnmtopng -force source.ppm > other.png");
    Image_File_Class* image = Open_Image(IMAGE_FILE_PNG, "other.png", width, height, IMAGE_MODE_READ, 0);
    ASSERT_NE(image, nullptr);
    std::vector<Colour> line(width + 1);
    for (int y = 0; y < height; y++) {
        ASSERT_EQ(image->Read_Line(line.data()), 1);
        EXPECT_EQ(line[5][pGREEN], rows[y][5][pGREEN]);
    }
    delete image;
    // The line equals the height, so no row is left to add and the new file consists of the rows
    // copied from the old one.
    delete Open_Image(IMAGE_FILE_PNG, "other.png", width, height, IMAGE_MODE_APPEND, height);
    EXPECT_TRUE(Tool("pngtopam other.png") == Tool("pnmtopnm source.ppm"));
}

TEST_F(Png, AFailedContinuationLeavesThePartialFileAsItWas)
{
    const int width = 8, height = 4;
    const Image_Rows rows = Picture(width, height);
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PPM, "source.ppm", width, height, rows));
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PNG, "good.png", width, height, rows));
    Tool("pnmtopng -force -interlace source.ppm > interlaced.png");
    // A maximum of 15 makes the encoder store 4-bit grey samples.
    Tool("ppmtopgm source.ppm | pnmdepth 15 | pnmtopng > grey4.png");
    Tool("pnmquant 4 source.ppm | pnmtopng > palette.png");
    box.write("garbage.png", "not a picture at all");
    // 20 bytes hold the signature, the length and type of IHDR and the width; the height is
    // already missing.
    box.write("short.png", Bytes("good.png").substr(0, 20));
    // Start_Column goes into the oFFs chunk of origin.png, and is set back before the files are
    // read.
    opts.Start_Column = 9;  // outside the image: it would index the line buffers
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PNG, "origin.png", width, height, rows));
    opts.Start_Column = 0;

    // These files are refused with a null pointer, so the caller can go on. A copy left by one of
    // them would disturb the next open, hence the check in each round.
    for (const char* name : {"interlaced.png", "grey4.png", "palette.png", "garbage.png", "short.png"}) {
        const std::string before = Bytes(name);
        EXPECT_EQ(Open_Image(IMAGE_FILE_PNG, name, width, height, IMAGE_MODE_READ, 0), nullptr) << name;
        EXPECT_TRUE(Bytes(name) == before) << name;
        EXPECT_FALSE(Exists("scene.tpn")) << name;
    }

    // These end the run instead. The first file is 8 wide and opened as 9; the second has the
    // right size and fails on its column offset of 9.
    const struct
    {
        const char* name;
        int width;
        const char* message;
    } fatal[] = {
        {"good.png", 9, "PNG file dimensions do not match render resolution\\."},
        {"origin.png", 8, "Error reading aborted data file\\."},
    };
    for (const auto& [name, render_width, message] : fatal) {
        const std::string before = Bytes(name);
        EXPECT_EXIT(Open_Image(IMAGE_FILE_PNG, name, render_width, height, IMAGE_MODE_READ, 0),
                    testing::ExitedWithCode(1), message)
            << name;
        EXPECT_TRUE(Bytes(name) == before) << name;
        EXPECT_FALSE(Exists("scene.tpn")) << name;
    }
}

TEST_F(Png, TheTemporaryCopyOfAnEarlierContinuation)
{
    const int width = 8, height = 4;
    const Image_Rows rows = Picture(width, height);
    // Writing two rows straight to scene.tpn stands for a continuation that was itself
    // interrupted.
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PNG, "scene.tpn", width, height, rows, 0, 2));
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PNG, "both.png", width, height, rows));
    EXPECT_EXIT(Open_Image(IMAGE_FILE_PNG, "both.png", width, height, IMAGE_MODE_READ, 0), testing::ExitedWithCode(1),
                "Both original and temporary PNG files exist after an interrupted trace\\.\nPlease delete either "
                ".*both\\.png or .*scene\\.tpn \\(preferrably the smaller\\)\\.");

    // With the copy alone, the copy is the partial file.
    Image_File_Class* image = Open_Image(IMAGE_FILE_PNG, "alone.png", width, height, IMAGE_MODE_READ, 0);
    // There is no alone.png at this point, so the rows read below come from the copy.
    ASSERT_NE(image, nullptr);
    std::vector<Colour> line(width + 1);
    EXPECT_EQ(image->Read_Line(line.data()), 1);
    EXPECT_EQ(image->Read_Line(line.data()), 1);
    // The value 0 marks the regular end after the two rows.
    EXPECT_EQ(image->Read_Line(line.data()), 0);
    delete image;
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PNG, "alone.png", width, height, rows, 2, SIZE_MAX, IMAGE_MODE_APPEND, 2));
    EXPECT_FALSE(Exists("scene.tpn"));
    EXPECT_TRUE(Tool("pngtopam alone.png") == Tool("pngtopam both.png"));
}

// An interruption caught while a continuation copies the partial file puts that file back as it was, so a
// later continuation finds it, and ends the run as an interruption does.
TEST_F(Png, AnInterruptedReadBackLeavesThePartialFile)
{
    const int width = 8, height = 6;
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PNG, "part.png", width, height, Picture(width, height), 0, 3));
    const std::string before = Bytes("part.png");
    // The child sets up the globals that Read_Rendered_Part works with, and raises Stop_Flag last
    // so that the open itself is undisturbed. The exit codes tell the outcomes apart: 3 for a
    // failed setup, 0 for a return that ignored the stop, 2 for the expected end.
    EXPECT_EXIT(
        {
            Previous_Line = New_Counted_Array<Colour>(width + 1, "previous line buffer");
            Frame.Output_Width = width;
            Frame.Image_Height = height;
            Output_File = Open_Image(IMAGE_FILE_PNG, "part.png", width, height, IMAGE_MODE_READ, 0);
            if (Output_File == nullptr || !Exists("scene.tpn"))
                std::_Exit(3);
            Stop_Flag = 1;
            Read_Rendered_Part("part.png");
            std::_Exit(0);
        },
        testing::ExitedWithCode(2), "");
    EXPECT_TRUE(Bytes("part.png") == before);
    EXPECT_FALSE(Exists("scene.tpn"));
}

TEST_F(Png, FullDiskIsFatal)
{
    // The device /dev/full can be opened, but each write to it fails for lack of space.
    io_all_allowed = 1;
    const std::vector<Colour> row(5);
    EXPECT_EXIT(Write_Image(IMAGE_FILE_PNG, "/dev/full", 4, 1, {row}), testing::ExitedWithCode(1),
                "Cannot write PNG output data to /dev/full\\.");
    // The image is far smaller than this buffer, so the failure can show only when the buffer is
    // written out, and with another message.
    opts.Buffer_Size = 1 << 20;
    opts.Options |= BUFFER_OUTPUT_FLAG;
    EXPECT_EXIT(Write_Image(IMAGE_FILE_PNG, "/dev/full", 4, 1, {row}), testing::ExitedWithCode(1),
                "Cannot write PNG file\\.");
}

TEST_F(Png, ARefusedWriteMovesNothing)
{
    // A complete file serves as the victim; the permissions are changed in the child alone, so the
    // parent can still read it.
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PNG, "locked.png", 4, 2, Picture(4, 2)));
    const std::string before = Bytes("locked.png");
    // Reading is allowed everywhere and writing nowhere: the check comes before the rename.
    EXPECT_EXIT(
        {
            io_read_allowed = 1;
            cwd_io_allowed = 0;
            Open_Image(IMAGE_FILE_PNG, "locked.png", 4, 2, IMAGE_MODE_READ, 0);
        },
        testing::ExitedWithCode(1), "Writing to .*locked\\.png is not permitted\\.");
    // Had the rename come first, the picture would now be missing here and stand as scene.tpn.
    EXPECT_TRUE(Bytes("locked.png") == before);
    EXPECT_FALSE(Exists("scene.tpn"));
}
