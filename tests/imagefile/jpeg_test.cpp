// JPEG output, decoded by another program, and the JPEG reader on files of another encoder: colour,
// grey, progressive, restart markers, long comments skipped past the transfer buffer, and cut-off or
// hostile files.
#include "imagefile/jpeg_qvx.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include "imagefile/image_files.h"
#include "imagefile/image_record.h"

namespace {

using Jpeg = Image_Files;

// Pixels as another decoder gives them: red, green, blue, 0 each.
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

TEST_F(Jpeg, OutputDecodedByAnotherProgram)
{
    // Flat areas survive the compression almost exactly: 1.0 is 255, 0.999 is 254.
    opts.Output_Quality = 100;
    const int width = 16, height = 16;
    Image_Rows rows;
    for (int y = 0; y < height; y++)
        rows.push_back(std::vector<Colour>(width + 1, Colour(1.0f, 0.999f, 0.0f)));
    ASSERT_TRUE(Write_Image(IMAGE_FILE_JPEG, "flat.jpg", width, height, rows));
    const auto pixels = Decoded(Tool("jpegtopnm flat.jpg 2>/dev/null"));
    ASSERT_EQ(pixels.size(), size_t{width * height});
    for (const auto& p : pixels) {
        EXPECT_NEAR(p[0], 255, 1);
        EXPECT_NEAR(p[1], 254, 1);
        EXPECT_NEAR(p[2], 0, 1);
    }

    // A render that stops early still leaves a whole file: the missing lines are black.
    ASSERT_TRUE(Write_Image(IMAGE_FILE_JPEG, "short.jpg", width, height, rows, 0, 4));
    const auto partial = Decoded(Tool("jpegtopnm short.jpg 2>/dev/null"));
    ASSERT_EQ(partial.size(), size_t{width * height});
    EXPECT_NEAR(partial.front()[0], 255, 1);
    EXPECT_NEAR(partial.back()[0], 0, 1);
}

TEST_F(Jpeg, ModesThatCannotBeServed)
{
    const std::vector<Colour> row(3);
    EXPECT_EXIT(Open_Image(IMAGE_FILE_JPEG, "x.jpg", 2, 1, IMAGE_MODE_READ, 0), testing::ExitedWithCode(1),
                "Cannot do partial reading of JPEG images\\.");
    EXPECT_EXIT(Open_Image(IMAGE_FILE_JPEG, "x.jpg", 2, 1, IMAGE_MODE_APPEND, 0), testing::ExitedWithCode(1),
                "Cannot continue from partial rendered JPEG images\\.");
    EXPECT_EXIT(
        {
            // Held by a static: the fatal exit leaves it open, and the leak checker then finds it reachable.
            static Image_File_Class* image = nullptr;
            image = Open_Image(IMAGE_FILE_JPEG, "x.jpg", 2, 1, IMAGE_MODE_WRITE, 0);
            std::vector<Colour> line(3);
            image->Read_Line(line.data());
        },
        testing::ExitedWithCode(1), "Cannot do partial reading of JPEG images\\.");
    io_all_allowed = 1;
    EXPECT_EXIT(Write_Image(IMAGE_FILE_JPEG, "/dev/full", 2, 1, {row}), testing::ExitedWithCode(1),
                "Cannot access output image file\\.");
    // A directory that is not there: no object.
    EXPECT_EQ(Open_Image(IMAGE_FILE_JPEG, "no/such/dir/x.jpg", 2, 1, IMAGE_MODE_WRITE, 0), nullptr);
}

TEST_F(Jpeg, FilesOfAnotherEncoder)
{
    const int width = 23, height = 17;
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PPM, "source.ppm", width, height, Picture(width, height)));
    const std::string comment(3000, 'c');
    for (const std::string& options : std::vector<std::string>{"", "-progressive", "-restart=2", "-comment=" + comment,
                                                               "-quality=30 -optimize", "-greyscale"}) {
        Tool("pnmtojpeg " + options + " source.ppm > other.jpg 2>/dev/null");
        const auto expected = Decoded(Tool("jpegtopnm other.jpg 2>/dev/null | ppmtoppm"));
        Image_Record read(Read_JPEG_Image, "other.jpg");
        ASSERT_EQ(read.image->Pixel_Width, width) << options;
        ASSERT_EQ(read.image->Pixel_Height, height);
        EXPECT_EQ(read.image->Colour_Map, nullptr);
        EXPECT_EQ(read.image->Data.RGB_Lines[0].Transmit, nullptr);
        EXPECT_EQ(read.Pixels(), expected) << options;
    }
}

TEST_F(Jpeg, CutOffAndHostileFiles)
{
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PPM, "source.ppm", 40, 30, Picture(40, 30)));
    Tool("pnmtojpeg source.ppm > good.jpg");
    Tool("pnmtojpeg -progressive source.ppm > progressive.jpg");
    const std::string good = Bytes("good.jpg");
    const std::string progressive = Bytes("progressive.jpg");
    // The frame header's height and width (after the marker, length, precision) claim 65500 x 65500: the
    // data ends long before such an image, and the decoder of a progressive one would need gigabytes.
    const auto claim_huge = [](std::string file, const char* marker) {
        const size_t frame = file.find(marker);
        EXPECT_NE(frame, std::string::npos);
        for (size_t i : {frame + 5, frame + 7}) {
            file[i] = '\xFF';
            file[i + 1] = '\xDC';
        }
        return file;
    };
    const std::string huge = claim_huge(good, "\xFF\xC0");
    const std::string huge_progressive = claim_huge(progressive, "\xFF\xC2");
    const struct
    {
        const char* name;
        std::string file;
        const char* message;
    } cases[] = {
        {"missing.jpg", "", "Cannot open JPEG file\\."},
        {"text.jpg", "not a JPEG file at all", "Cannot read JPEG image\\."},
        {"marker.jpg", good.substr(0, 2), "Cannot read JPEG image\\."},
        {"header.jpg", good.substr(0, 100), "Cannot read JPEG image\\."},
        {"data.jpg", good.substr(0, good.size() / 2), "Cannot read JPEG image\\."},
        {"end.jpg", good.substr(0, good.size() - 2), "Cannot read JPEG image\\."},
        {"scans.jpg", progressive.substr(0, progressive.size() / 2), "Cannot read JPEG image\\."},
        {"huge.jpg", huge.substr(0, huge.size() / 2), "Cannot read JPEG image\\."},
        {"huge_whole.jpg", huge, "Cannot read JPEG image\\."},
        {"huge_progressive.jpg", huge_progressive, "Cannot read JPEG image\\."},
    };
    for (const auto& [name, file, message] : cases) {
        if (!file.empty())
            box.write(name, file);
        EXPECT_EXIT(Image_Record(Read_JPEG_Image, name), testing::ExitedWithCode(1), message) << name;
    }
}

TEST_F(Jpeg, FourComponentFilesAreRefused)
{
    // A CMYK file written through the library directly: another encoder's tools make none.
    jpeg_compress_struct compressor;
    jpeg_error_mgr errors;
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = 2;
    compressor.image_height = 2;
    compressor.input_components = 4;
    compressor.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&compressor);
    jpeg_start_compress(&compressor, TRUE);
    unsigned char pixels[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    for (int y = 0; y < 2; y++) {
        JSAMPROW row = pixels;
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    box.write("cmyk.jpg", std::string(reinterpret_cast<char*>(buffer), size));
    free(buffer);
    EXPECT_EXIT(Image_Record(Read_JPEG_Image, "cmyk.jpg"), testing::ExitedWithCode(1),
                "Unsupported color format in JPEG image\\.");
}
