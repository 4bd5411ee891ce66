// The render-time histogram: the grid written as comma-separated text and as a grey image in every image
// format, read back by Netpbm's tools. Only the cells of the rendering window get time, so the traced cell
// is the slowest one (white) and the others are black.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// Every pixel of the wall sends 400 shadow rays toward the area light: surely some tens of microseconds.
const std::string SLOW_SCENE = "#version 3.5;\n"
                               "camera { location <0, 0, -5> look_at 0 }\n"
                               "light_source { <0, 0, -10> color rgb 1 area_light x, y, 20, 20 }\n"
                               "plane { -z, -1 pigment { rgb 1 } }\n";

Run_Result Render(Sandbox& box, std::vector<std::string> extra)
{
    box.write("scene.qvx", SLOW_SCENE);
    std::vector<std::string> arguments = {"+Iscene.qvx", "-D", "+FP", "+Oout.ppm"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return box.run(arguments);
}

// The samples of an image as a plain Netpbm file, first channel only, and the largest sample value.
struct Grey_Image
{
    int width = 0, height = 0, maxval = 0;
    std::vector<int> samples;
    int at(int x, int y) const { return samples[static_cast<size_t>(y) * width + x]; }
};

Grey_Image Decode(const Sandbox& box, const std::string& command)
{
    const Run_Result run = box.shell(command + " | pamtopnm -plain");
    std::istringstream in(run.out);
    std::string magic;
    Grey_Image image;
    in >> magic >> image.width >> image.height >> image.maxval;
    const int channels = magic == "P3" ? 3 : 1;
    for (int i = 0; i < image.width * image.height; i++) {
        int value = 0, skipped = 0;
        in >> value;
        for (int c = 1; c < channels; c++)
            in >> skipped;
        image.samples.push_back(value);
    }
    EXPECT_TRUE(magic == "P2" || magic == "P3") << command << "\n" << run.err;
    return image;
}

TEST(Histogram, IsWrittenInEveryFormat)
{
    const struct
    {
        const char* type;
        const char* decoder;
    } formats[] = {
        {"P", "cat h"},
        {"N", "pngtopam h"},
        {"T", "tgatoppm h"},
        {"S", "tgatoppm h"},
    };
    // An 8 x 8 image in 2 x 2 cells of 4 x 4 pixels; only the top left cell is traced.
    for (const auto& [type, decoder] : formats) {
        Sandbox box;
        const Run_Result run =
            Render(box, {"+W8", "+H8", std::string("+HT") + type, "+HS2.2", "+HNh", "+SC1", "+EC4", "+SR1", "+ER4"});
        ASSERT_EQ(run.exit_code, 0) << type << "\n" << run.err;
        EXPECT_TRUE(Contains(run.out + run.err, "Writing histogram file 'h'")) << type;
        const Grey_Image image = Decode(box, decoder);
        ASSERT_EQ(image.width, 8) << type;
        ASSERT_EQ(image.height, 8) << type;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                EXPECT_EQ(image.at(x, y), x < 4 && y < 4 ? image.maxval : 0) << type << " " << x << "," << y;
    }
}

TEST(Histogram, IsWrittenAsCommaSeparatedText)
{
    Sandbox box;
    // An 8 x 6 image in 4 x 2 cells; only pixels of the second cell of the first row are traced.
    const Run_Result run = Render(box, {"+W8", "+H6", "+HTC", "+HS4.2", "+HNh.csv", "+SC3", "+EC4", "+SR1", "+ER2"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string text = box.read("h.csv");
    // Two lines of four ten-digit counts: "dddddddddd, dddddddddd, dddddddddd, dddddddddd\n".
    const std::string line_shape = "dddddddddd, dddddddddd, dddddddddd, dddddddddd\n";
    ASSERT_EQ(text.size(), 2 * line_shape.size()) << text;
    for (size_t i = 0; i < text.size(); i++) {
        const char shape = line_shape[i % line_shape.size()];
        EXPECT_TRUE(shape == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == shape) << i;
    }
    EXPECT_EQ(text.substr(0, 12), "0000000000, ");
    EXPECT_NE(text.substr(12, 10), "0000000000") << text;
    EXPECT_EQ(text.substr(24), "0000000000, 0000000000\n0000000000, 0000000000, 0000000000, 0000000000\n");
}

TEST(Histogram, OddSizesAndEmptyGrids)
{
    const struct
    {
        const char* what;
        std::vector<std::string> options;
        int white_from;  // pixels with x and y at or beyond this are white, the rest black; 10: all black
    } cases[] = {
        // Grid 4 fits 10 pixels as 3 cells of 3 pixels; the last column and row belong to the last cell.
        {"cells that do not fill the image", {"+HS4.4", "+SC8", "+EC10", "+SR8", "+ER10"}, 6},
        // A window that ends before it starts traces nothing: no time at all gives black, not 0 / 0.
        {"no time", {"+HS2.2", "+SC6", "+EC5"}, 10},
        // A grid size below 1 gives a cell per pixel.
        {"negative grid size", {"+HS-3.-2", "+SC10", "+EC10", "+SR10", "+ER10"}, 9},
    };
    for (const auto& [what, options, white_from] : cases) {
        Sandbox box;
        std::vector<std::string> arguments = {"+W10", "+H10", "+HTP", "+HNh"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const Run_Result run = Render(box, arguments);
        ASSERT_EQ(run.exit_code, 0) << what << "\n" << run.err;
        const Grey_Image image = Decode(box, "cat h");
        ASSERT_EQ(image.samples.size(), 100u) << what;
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 10; x++)
                EXPECT_EQ(image.at(x, y), x >= white_from && y >= white_from ? image.maxval : 0)
                    << what << " " << x << "," << y;
    }
}

TEST(Histogram, AFileThatCannotBeOpenedCostsAWarning)
{
    for (const char* type : {"C", "P", "N", "T"}) {
        Sandbox box;
        const Run_Result run = Render(box, {"+W4", "+H4", std::string("+HT") + type, "+HNmissing/h"});
        EXPECT_EQ(run.exit_code, 0) << type << "\n" << run.err;
        EXPECT_TRUE(Contains(run.err, "Cannot open file missing/h for histogram output.")) << type << run.err;
        EXPECT_TRUE(box.exists("out.ppm")) << type;
    }
}

}  // namespace
