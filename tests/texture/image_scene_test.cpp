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
        {"iff", "q.iff", "ppmtoilbm quadrants.ppm > q.iff"},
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

TEST(ImageScene, TheOlderSyntax)
{
    Sandbox box;
    Prepare(box);
    // Loose items of a version 2 texture: an image map replaces the bozo before it, a bump map the bumps.
    for (const char* texture : {"texture { image_map { ppm \"quadrants.ppm\" once } }",
                                "texture { bozo image_map { ppm \"quadrants.ppm\" once } }",
                                "texture { image_map { ppm \"quadrants.ppm\" once } bumps 0.5 "
                                "bump_map { ppm \"quadrants.ppm\" bump_size 0 } }"}) {
        const Picture picture = Render(box, "#version 2.0;\n" + Wall(texture));
        ASSERT_EQ(picture.run.exit_code, 0) << texture << picture.run.err;
        EXPECT_EQ(picture.quadrants(), (std::vector<Pixel>{RED, GREEN, BLUE, WHITE})) << texture;
    }
}

TEST(ImageScene, FunctionImages)
{
    Sandbox box;
    // A 9 x 1 image: column i is sampled at x = i / 7, so 7 is 1.0 and 8 (8 / 7 x 65535 = 74897) keeps the
    // low 16 bits, 9361. One repetition is the lowered width, 8 pixels, wide; the camera sees x from 0 to 1
    // in nine pixel columns, and the offset of one pixel brings the last column into view.
    const std::string scene = "camera { location <0.5, 0.5, 0> right x up y }\n"
                              "default { finish { ambient 1 diffuse 0 } }\n"
                              "plane { z, 1 pigment { image_map { function 9, 1 { x } offset <-1 / 9, 0> } } }\n";
    const Picture grey = Render(box, scene);
    ASSERT_EQ(grey.run.exit_code, 0) << grey.run.err;
    const int sample[] = {0, 9362, 18724, 28086, 37448, 46810, 56172, 65535, 9361};
    const int seen[] = {1, 2, 3, 4, 5, 5, 6, 7, 8};  // trunc((c + 0.5) x 8 / 9 + 1.001)
    for (int c = 0; c < 9; c++) {
        const int level = sample[seen[c]] * 255 / 65535;
        EXPECT_EQ(grey.at(c, 4), (Pixel{level, level, level})) << c;
    }

    // A pigment function gives 16-bit colour; its transmit lets the background through.
    const Picture colour =
        Render(box, Wall("pigment { image_map { function 2, 2 { pigment { rgb <1, 0.5, 0> } } once } }"));
    ASSERT_EQ(colour.run.exit_code, 0) << colour.run.err;
    EXPECT_EQ(colour.at(4, 4), (Pixel{255, 32767 * 255 / 65535, 0}));

    // Sizes below 3 no longer divide by zero; a vector function of another kind is refused.
    for (const char* size : {"1, 1", "2, 5"}) {
        const Picture small = Render(box, Wall("pigment { image_map { function " + std::string(size) + " { y } } }"));
        EXPECT_EQ(small.run.exit_code, 0) << size << small.run.err;
    }
    const Picture vector = Render(box, Wall("pigment { image_map { function 4, 4 { transform { scale 2 } } } }"));
    EXPECT_EQ(vector.run.exit_code, 1);
    EXPECT_TRUE(Contains(vector.run.err, "Unsupported function type in function image.")) << vector.run.err;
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

TEST(ImageScene, BumpMapsTiltTheLitWall)
{
    Sandbox box;
    box.write("flat.pgm", "P2\n2 2\n255\n90 90\n90 90\n");
    // Brightness rises to the right: the bump normal leans left, away from a light on the right.
    box.write("ramp.pgm", "P2\n4 1\n255\n0 80 160 240\n");
    const std::string lit = "camera { location <0.5, 0.5, 0> }\nlight_source { <3, 0.5, -1> color rgb 1 }\n"
                            "plane { z, 1 pigment { rgb 1 } finish { ambient 0 diffuse 1 } ";
    const Picture plain = Render(box, lit + "}\n");
    const Picture flat = Render(box, lit + "normal { bump_map { pgm \"flat.pgm\" bump_size 5 } } }\n");
    const Picture ramp = Render(box, lit + "normal { bump_map { pgm \"ramp.pgm\" bump_size 5 } } }\n");
    ASSERT_EQ(plain.run.exit_code, 0) << plain.run.err;
    ASSERT_EQ(flat.run.exit_code, 0) << flat.run.err;
    ASSERT_EQ(ramp.run.exit_code, 0) << ramp.run.err;
    EXPECT_EQ(flat.pixels, plain.pixels);
    EXPECT_LT(ramp.at(4, 4).r, plain.at(4, 4).r);
}
