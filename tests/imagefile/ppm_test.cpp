// PPM and PGM output: headers and samples, another decoder's reading, and the continue-trace read-back of
// an 8-bit partial file.
#include <sstream>

#include "imagefile/image_files.h"
#include "imagefile/ppm.h"

namespace {

using Ppm = Image_Files;

}  // namespace

TEST_F(Ppm, HeaderAndSamplesFollowTheBitsPerColour)
{
    // Samples are cut to the maximum named in the header: 0.5 x 4095 gives 2047, written as 0x07,
    // 0xFF, high byte first, since a maximum above 255 takes two bytes. At 5 bits the file holds
    // 15 of 31 as it is; PNG output spreads it over 8 bits.
    const struct
    {
        int quality;
        uint32_t flags;
        std::vector<Colour> row;
        std::string file;
    } cases[] = {
        {8, 0, {{1, 0.5f, 0}}, "P6\n1 1\n255\n" + Byte_String({0xFF, 0x7F, 0})},
        {12, 0, {{1, 0.5f, 0}}, "P6\n1 1\n4095\n" + Byte_String({0x0F, 0xFF, 0x07, 0xFF, 0, 0})},
        {5, 0, {{1, 0.5f, 0}}, "P6\n1 1\n31\n" + Byte_String({31, 15, 0})},
        {8,
         HF_GRAY_16_FLAG,
         {{1, 1, 1}, {0.5f, 0.5f, 0.5f}},
         "P5\n2 1\n65535\n" + Byte_String({0xFF, 0xFF, 0x7F, 0xFF})},
    };
    for (const auto& c : cases) {
        opts.Output_Quality = c.quality;
        opts.Options = OUTPUT_TO_FILE_FLAG | c.flags;
        std::vector<Colour> row = c.row;
        // The writer gets one Colour beyond the width, so the row is copied and extended, while
        // the width is taken from the original.
        row.emplace_back();
        const int width = static_cast<int>(c.row.size());
        ASSERT_TRUE(Write_Image(IMAGE_FILE_PPM, "q.ppm", width, 1, {row}));
        EXPECT_EQ(Bytes("q.ppm"), c.file) << c.quality;
        // A file that pamfile understands is reported on a line starting with its name, so the
        // name must be found at position 0.
        EXPECT_EQ(Tool("pamfile q.ppm").find("q.ppm:"), 0u);
    }
}

namespace {

// The whitespace-separated words of a text.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    // Extraction skips runs of blanks and newlines, so where the plain format breaks its lines
    // does not matter. An empty text gives an empty list.
    std::istringstream stream(text);
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

}  // namespace

TEST_F(Ppm, AnotherDecoderReadsThePicture)
{
    const int width = 9, height = 4;
    const Image_Rows rows = Picture(width, height);
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PPM, "picture.ppm", width, height, rows));
    // The plain form repeats the header as words, followed by 9 x 4 x 3 = 108 samples in decimal.
    std::vector<std::string> expected = {"P3", "9", "4", "255"};
    for (const auto& row : rows)
        for (int x = 0; x < width; x++)
            for (const int channel : {pRED, pGREEN, pBLUE})
                expected.push_back(std::to_string(static_cast<int>(row[x][channel] * 255.0)));
    EXPECT_EQ(Words(Tool("pnmtoplainpnm picture.ppm")), expected);
}

TEST_F(Ppm, ContinuedFileEqualsOneWrittenWhole)
{
    const int width = 6, height = 10;
    const Image_Rows rows = Picture(width, height);
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PPM, "whole.ppm", width, height, rows));
    // The header already states the full height of 10, though 7 rows follow it.
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PPM, "part.ppm", width, height, rows, 0, 7));

    opts.Output_Quality = 12;  // an 8-bit file continues as 8 bits
    Image_File_Class* image = Open_Image(IMAGE_FILE_PPM, "part.ppm", width, height, IMAGE_MODE_READ, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(opts.Output_Quality, 8);
    std::vector<Colour> line(width + 1);
    for (int y = 0; y < 7; y++) {
        ASSERT_EQ(image->Read_Line(line.data()), 1);
        EXPECT_EQ(line[3][pBLUE], rows[y][3][pBLUE]);
    }
    // A file that ends between two rows gives 0; one cut inside a row gives -1, as
    // PartialFilesThatCannotBeContinued shows.
    EXPECT_EQ(image->Read_Line(line.data()), 0);
    EXPECT_EQ(image->Line(), 7);
    delete image;
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PPM, "part.ppm", width, height, rows, 7, SIZE_MAX, IMAGE_MODE_APPEND, 7));
    // Unlike PNG, the format has neither compression nor an end mark, so appended rows must give
    // the very same bytes.
    EXPECT_TRUE(Bytes("part.ppm") == Bytes("whole.ppm"));
}

TEST_F(Ppm, HeaderSyntaxOfTheReadBack)
{
    // Two pixels, with six different bytes so that a shift by one shows.
    const std::string row = Byte_String({1, 2, 3, 4, 5, 6});
    // Comments may stand between the numbers, tabs and carriage returns separate them, and the
    // rest of the line after the maximum is skipped. The 16-bit case has its full 12 bytes of
    // data, so it is refused for its maximum and not for its length.
    const struct
    {
        std::string file;
        bool valid;
    } cases[] = {
        {"P6 2 1 255\n" + row, true},
        {"P6\n# made elsewhere\n2 # columns\n1\n255 trailing words\n" + row, true},
        {"P6\n2\t1\r\n255\n" + row, true},
        {"P6\n2 1\n65535\n" + row + row, false},  // 16-bit files are not continued
        {"P5\n2 1\n255\n" + row, false},
        {"P3\n2 1\n255\n1 2 3 4 5 6\n", false},
        {"P6\n2 1\n", false},
        {"", false},
    };
    for (const auto& [file, valid] : cases) {
        box.write("h.ppm", file);
        Image_File_Class* image = Open_Image(IMAGE_FILE_PPM, "h.ppm", 2, 1, IMAGE_MODE_READ, 0);
        EXPECT_EQ(image != nullptr, valid) << file;
        // Refused files give no object to read from.
        if (image == nullptr)
            continue;
        std::vector<Colour> line(3);
        EXPECT_EQ(image->Read_Line(line.data()), 1);
        // Byte 6 is the last of the row: had the header parser stopped one byte early or late,
        // another value or a failed read would result.
        EXPECT_EQ(line[1][pBLUE], Byte_Channel(6));
        delete image;
    }
}

TEST_F(Ppm, PartialFilesThatCannotBeContinued)
{
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PPM, "p.ppm", 4, 3, Picture(4, 3), 0, 2));
    // Two rows of 12 bytes are written and the last byte is taken off, leaving 11 for the second
    // row.
    box.write("cut.ppm", Bytes("p.ppm").substr(0, Bytes("p.ppm").size() - 1));
    Image_File_Class* image = Open_Image(IMAGE_FILE_PPM, "cut.ppm", 4, 3, IMAGE_MODE_READ, 0);
    ASSERT_NE(image, nullptr);
    std::vector<Colour> line(5);
    EXPECT_EQ(image->Read_Line(line.data()), 1);
    // A row in part is an error and not the end of the data, so the caller can tell damage from a
    // clean stop.
    EXPECT_EQ(image->Read_Line(line.data()), -1);
    delete image;

    // Grey output would corrupt an 8-bit colour file; another size would overrun the line buffers.
    opts.Options |= HF_GRAY_16_FLAG;
    EXPECT_EQ(Open_Image(IMAGE_FILE_PPM, "p.ppm", 4, 3, IMAGE_MODE_READ, 0), nullptr);
    // The flag must go before the next opens, or they would be refused for grey output and never
    // reach the size check.
    opts.Options &= ~HF_GRAY_16_FLAG;
    // One case differs in width alone and one in height alone, so each dimension has to be
    // compared.
    for (const auto& [width, height] : {std::pair{5, 3}, std::pair{4, 2}})
        EXPECT_EXIT(Open_Image(IMAGE_FILE_PPM, "p.ppm", width, height, IMAGE_MODE_READ, 0), testing::ExitedWithCode(1),
                    "PPM file dimensions do not match render resolution\\.");
}

TEST_F(Ppm, FullDiskIsFatal)
{
    io_all_allowed = 1;
    const std::vector<Colour> row(5);
    EXPECT_EXIT(Write_Image(IMAGE_FILE_PPM, "/dev/full", 4, 1, {row}), testing::ExitedWithCode(1),
                "Error writing PPM output data to /dev/full\\.");
    // The buffer can hold the header and the row together, which must not hide the failure: the
    // message stays the same as without it.
    opts.Buffer_Size = 1 << 20;
    EXPECT_EXIT(Write_Image(IMAGE_FILE_PPM, "/dev/full", 4, 1, {row}), testing::ExitedWithCode(1),
                "Error writing PPM output data to /dev/full\\.");
}
