// Images from scenes: image maps of every format read from another encoder's files, a bare file name read
// in the output's format, material maps and image patterns on a wall, and the errors of the statements.
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

struct Pixel
{
    int r, g, b;
    bool operator==(const Pixel&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

constexpr Pixel RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255}, WHITE{255, 255, 255}, BLACK{0, 0, 0};

// A 2 x 2 picture: red and green on top, blue and white below.
const char* const QUADRANTS_PPM = "P3\n2 2\n255\n255 0 0  0 255 0\n0 0 255  255 255 255\n";
// Grey indices 0 to 3 in the same places.
const char* const INDICES_PGM = "P2\n2 2\n3\n0 1\n2 3\n";

// A camera at (0.5, 0.5, 0) looks along +z at a wall at z = 1 which holds one copy of the image over [0, 1]
// in x and y. Of a 9 x 9 picture, pixels (2, 2), (6, 2), (2, 6) and (6, 6) see the four quadrants, (0, 0) lies
// outside the copy.
std::string Wall(const std::string& pigment_or_texture)
{
    return "camera { location <0.5, 0.5, 0> }\ndefault { finish { ambient 1 diffuse 0 } }\nplane { z, 1 " +
           pigment_or_texture + " }\n";
}

struct Picture
{
    Run_Result run;
    std::vector<Pixel> pixels;
    Pixel at(int c, int r) const { return pixels.at(static_cast<size_t>(r * 9 + c)); }
    std::vector<Pixel> quadrants() const { return {at(2, 2), at(6, 2), at(2, 6), at(6, 6)}; }
};

Picture Render(Sandbox& box, const std::string& scene, const std::string& format = "+FP")
{
    box.write("scene.qvx", scene);
    Picture picture{box.run({"+Iscene.qvx", "-D", "+W9", "+H9", format, "+Oout.img", "-A"}), {}};
    if (picture.run.exit_code == 0) {
        const Run_Result decoded = box.shell("anytopnm out.img | pnmtoplainpnm");
        std::istringstream in(decoded.out);
        std::string magic;
        int w = 0, h = 0, maxval = 0;
        in >> magic >> w >> h >> maxval;
        for (int i = 0; i < w * h; i++) {
            Pixel p{};
            in >> p.r >> p.g >> p.b;
            picture.pixels.push_back(p);
        }
    }
    return picture;
}

void Prepare(Sandbox& box)
{
    box.write("quadrants.ppm", QUADRANTS_PPM);
    box.write("indices.pgm", INDICES_PGM);
}

}  // namespace

TEST(ImageScene, ImageMapsOfEveryFormat)
{
    Sandbox box;
    Prepare(box);
    const struct
    {
        const char* keyword;
        const char* file;
        const char* command;
    } formats[] = {
        {"ppm", "quadrants.ppm", nullptr},
        {"gif", "q.gif", "ppmtogif quadrants.ppm > q.gif"},
        {"tga", "q.tga", "pamtotga quadrants.ppm > q.tga"},
        {"png", "q.png", "pnmtopng quadrants.ppm > q.png"},
        {"tiff", "q.tiff", "pnmtotiff quadrants.ppm > q.tiff"},
    };
    for (const auto& [keyword, file, command] : formats) {
        if (command != nullptr) {
            ASSERT_EQ(box.shell(std::string(command) + " 2>/dev/null").exit_code, 0) << command;
        }
        const Picture picture =
            Render(box, Wall("pigment { image_map { " + std::string(keyword) + " \"" + file + "\" once } }"));
        ASSERT_EQ(picture.run.exit_code, 0) << keyword << picture.run.err;
        EXPECT_EQ(picture.quadrants(), (std::vector<Pixel>{RED, GREEN, BLUE, WHITE})) << keyword;
        EXPECT_EQ(picture.at(0, 0), BLACK) << keyword;  // outside the once copy: transparent, the background
        EXPECT_EQ(Contains(picture.run.err, "experimental feature(s): TIFF image support"),
                  std::string(keyword) == "tiff")
            << keyword;
    }

    // A bare name is read in the output's format, whatever the name says.
    ASSERT_EQ(box.shell("pnmtopng quadrants.ppm > q.png && pamtotga quadrants.ppm > q.tga").exit_code, 0);
    const struct
    {
        const char* output;
        const char* file;
    } bare[] = {{"+FN", "q.tga"}, {"+FT", "q.png"}};
    for (const auto& [output, file] : bare) {
        const std::string scene = Wall("pigment { image_map { \"" + std::string(file) + "\" } }");
        box.write("scene.qvx", scene);
        const Run_Result wrong = box.run({"+Iscene.qvx", "-D", "+W9", "+H9", output, "+Oout.img"});
        EXPECT_EQ(wrong.exit_code, 1) << output;
        EXPECT_TRUE(Contains(wrong.err, output == std::string("+FN") ? "PNG" : "TGA")) << wrong.err;
    }
    const Picture png = Render(box, Wall("pigment { image_map { \"q.png\" once } }"), "+FN");
    ASSERT_EQ(png.run.exit_code, 0) << png.run.err;
    EXPECT_EQ(png.quadrants(), (std::vector<Pixel>{RED, GREEN, BLUE, WHITE}));
}

TEST(ImageScene, MaterialMapsAndImagePatterns)
{
    Sandbox box;
    Prepare(box);
    // Indices 0, 1, 2 pick the three textures; 3 wraps to the first.
    const Picture materials =
        Render(box, Wall("texture { material_map { pgm \"indices.pgm\" texture { pigment { rgb <1, 0, 0> } } texture { "
                         "pigment { rgb <0, 1, 0> } } texture { pigment { rgb <0, 0, 1> } } } }"));
    ASSERT_EQ(materials.run.exit_code, 0) << materials.run.err;
    EXPECT_EQ(materials.quadrants(), (std::vector<Pixel>{RED, GREEN, BLUE, RED}));

    // Grey levels 0, 85, 170, 255: their brightness (0.93 of the level) splits the colour map at 0.5; by
    // index (0 to 3 of 255) all stay below it.
    const std::string map = " color_map { [0.5 rgb <1, 0, 0>] [0.5 rgb <0, 0, 1>] } }";
    const Picture bright = Render(box, Wall("pigment { image_pattern { pgm \"indices.pgm\" }" + map));
    ASSERT_EQ(bright.run.exit_code, 0) << bright.run.err;
    EXPECT_EQ(bright.quadrants(), (std::vector<Pixel>{RED, RED, BLUE, BLUE}));
    const Picture index = Render(box, Wall("pigment { image_pattern { pgm \"indices.pgm\" use_index }" + map));
    ASSERT_EQ(index.run.exit_code, 0) << index.run.err;
    EXPECT_EQ(index.quadrants(), (std::vector<Pixel>{RED, RED, RED, RED}));
}

TEST(ImageScene, StatementErrors)
{
    Sandbox box;
    Prepare(box);
    ASSERT_EQ(box.shell("ppmtogif quadrants.ppm > q.gif 2>/dev/null").exit_code, 0);
    const struct
    {
        std::string item;
        const char* message;
    } cases[] = {
        {"pigment { image_map { pot \"q.gif\" } }", "File type not supported here."},
        {"pigment { image_map { bmp \"q.bmp\" } }", "map file spec"},
        {"pigment { image_map { ppm \"quadrants.ppm\" repeat <2, 0> } }", "Zero or Negative Image Repeat Vector."},
        {"pigment { image_map { ppm \"quadrants.ppm\" filter 0, 0.5 } }", "non color-mapped image"},
        {"pigment { image_map { pgm \"indices.pgm\" filter 4, 0.5 } }", "FILTER color register value out of range."},
        {"pigment { image_map { pgm \"indices.pgm\" transmit -2, 0.5 } }",
         "TRANSMIT color register value out of range."},
        {"pigment { image_map { ppm \"quadrants.ppm\" alpha 1, 1 } }", "filter or transmit"},
        {"pigment { image_map { function 0.5, 10 { x } } }", "Illegal function image size."},
        {"texture { material_map { pgm \"indices.pgm\" } }", "texture"},
        {"normal { image_map { ppm \"quadrants.ppm\" } }", "image_map"},
    };
    for (const auto& [item, message] : cases) {
        const Picture picture = Render(box, Wall(item));
        EXPECT_EQ(picture.run.exit_code, 1) << item;
        EXPECT_TRUE(Contains(picture.run.err, message)) << item << "\n" << picture.run.err;
    }
    // The register index is rounded up from just below: 2.995 is entry 3, and filter all accepts any image.
    for (const char* item : {"pigment { image_map { pgm \"indices.pgm\" filter 2.995, 1 } }",
                             "pigment { image_map { ppm \"quadrants.ppm\" filter all 0.2 } }"}) {
        const Picture picture = Render(box, Wall(item));
        EXPECT_EQ(picture.run.exit_code, 0) << item << picture.run.err;
    }
}
