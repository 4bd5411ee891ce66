// Height fields through the real program, from PGM images written into the sandbox: where the surface
// stands, the floor of the water level, smoothing, and the images that cannot make a grid.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/matrices.h"
#include "foundation/objects.h"
#include "parser/shape_render.h"
#include "shapes/hfield.h"
#include "support/harness.h"
#include "texture/image.h"

namespace {

using namespace shape_render;

// A plain PGM of 16-bit values, rows from the top.
std::string Pgm(int width, int height, const std::vector<int>& values)
{
    std::string text = "P2\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
    for (const int v : values)
        text += std::to_string(v) + "\n";
    return text;
}

Render Render_With_Image(const std::string& scene, const std::string& pgm)
{
    Sandbox box;
    box.write("hf.pgm", pgm);
    box.write("scene.qvx", FLAT + scene + "\n");
    Render result{box.run({"+Iscene.qvx", "-D", "+W9", "+H9", "+FP", "+Oout.ppm", "-A"}), {}};
    if (box.exists("out.ppm"))
        result.pixels = Read_PPM(box.read("out.ppm"));
    return result;
}

// Looking straight down at the unit square from above its centre.
const std::string ORTHO_CAMERA = "camera { orthographic location <0.5, 5, 0.5> look_at <0.5, 0, 0.5> right x up z }\n";
const std::string TOP_CAMERA = "camera { location <0.5, 5, 0.5> look_at <0.5, 0, 0.5> right x*1.33 up z }\n";

TEST(HeightField, StandsOverItsImage)
{
    // A 3 x 3 image: a ramp from the left (0) to the right (65535), seen from the front.
    const std::string ramp = Pgm(3, 3, {0, 32768, 65535, 0, 32768, 65535, 0, 32768, 65535});
    const struct
    {
        const char* what;
        std::string scene;
        std::vector<std::pair<std::pair<int, int>, Pixel>> pixels;
    } cases[] = {
        {"seen from above it fills the unit square",
         TOP_CAMERA + "height_field { pgm \"hf.pgm\" pigment { P } }",
         {{{4, 4}, RED}, {{0, 0}, BLACK}}},
        {"smoothed, too", TOP_CAMERA + "height_field { pgm \"hf.pgm\" smooth pigment { P } }", {{{4, 4}, RED}}},
        {"without hierarchy",
         TOP_CAMERA + "height_field { pgm \"hf.pgm\" hierarchy off pigment { P } }",
         {{{4, 4}, RED}}},
        {"seen from above, orthographically",
         ORTHO_CAMERA + "height_field { pgm \"hf.pgm\" pigment { P } }",
         {{{1, 4}, RED}, {{4, 4}, RED}, {{7, 4}, RED}}},
        {"a copy",
         TOP_CAMERA + "#declare H = height_field { pgm \"hf.pgm\" pigment { P } }\nobject { H translate x*5 }\n"
                      "object { H }",
         {{{4, 4}, RED}}},
    };
    for (const auto& c : cases) {
        const Render render = Render_With_Image(c.scene, ramp);
        ASSERT_EQ(render.run.exit_code, 0) << c.what << "\n" << render.run.err;
        ASSERT_EQ(render.pixels.size(), size_t{SIZE * SIZE}) << c.what;
        for (const auto& [where, colour] : c.pixels)
            EXPECT_EQ(render.at(where.first, where.second), colour) << c.what << " at " << where.first;
    }
}

// Seen from above orthographically, each pixel of the middle row shows a height (c + 0.5) / 9 or its
// mirror. Below the water level the surface is gone: the low half of the ramp shows nothing.
TEST(HeightField, WaterLevelCutsTheLowSide)
{
    const std::string ramp = Pgm(3, 3, {0, 32768, 65535, 0, 32768, 65535, 0, 32768, 65535});
    for (const std::string& scene :
         {ORTHO_CAMERA + "height_field { pgm \"hf.pgm\" water_level 0.6 pigment { P } }",
          "#version 1.0;\n" + ORTHO_CAMERA + "height_field { pgm \"hf.pgm\" water_level 153.6 pigment { P } }"}) {
        const Render render = Render_With_Image(scene, ramp);
        ASSERT_EQ(render.pixels.size(), size_t{SIZE * SIZE}) << scene << "\n" << render.run.err;
        int red = 0;
        for (int c = 0; c < SIZE; c++)
            red += render.at(c, 4) == RED;
        EXPECT_EQ(render.at(4, 4), BLACK) << scene;  // height 0.5
        EXPECT_GE(red, 3) << scene;                  // heights 0.72, 0.83 and 0.94
        EXPECT_LE(red, 4) << scene;
    }
}

// A large field walks many blocks; rays from every side end without error.
TEST(HeightField, ManyBlocks)
{
    std::vector<int> values;
    for (int z = 0; z < 40; z++)
        for (int x = 0; x < 50; x++)
            values.push_back((x * 1311 + z * 977) % 65536);
    for (const char* camera : {"<0.5, 2, -2>", "<-2, 0.5, 0.5>", "<3, 1, 3>", "<0.5, 0.3, 0.5>"}) {
        const Render render = Render_With_Image(
            std::string("camera { location ") + camera + " look_at <0.5, 0.2, 0.5> }\n" +
                "height_field { pgm \"hf.pgm\" pigment { P } }\nheight_field { pgm \"hf.pgm\" smooth pigment { P } "
                "translate y*0.1 }",
            Pgm(50, 40, values));
        EXPECT_EQ(render.run.exit_code, 0) << camera << "\n" << render.run.err;
        EXPECT_FALSE(Contains(render.run.err, "Illegal grid value")) << camera;
    }
}

// A flat field of 40 x 30 heights of 30000 on the unit cube, in blocks of 6 rows and 7 columns, with one
// peak of 65535 in the corner x = 1, z = 0 that raises the box, so that rays enter it high above the
// surface and cross blocks on their way down.
HField_Struct* Flat_Field()
{
    static std::vector<unsigned short> row(40, 30000);
    static std::vector<unsigned short> peak_row = [] {
        std::vector<unsigned short> r(40, 30000);
        r[39] = 65535;
        return r;
    }();
    static std::vector<unsigned short*> lines = [] {
        std::vector<unsigned short*> l(30, row.data());
        l[29] = peak_row.data();  // the image's last line is the grid's row z = 0
        return l;
    }();
    Image_Struct image;
    image.File_Type = IMAGE_FILE_PGM;
    image.Image_Type = IMAGE_16BIT_FLAG | IMAGE_GREY_FLAG;
    image.Pixel_Width = 40;
    image.Pixel_Height = 30;
    image.Data.Grey16_Lines = lines.data();
    HField_Struct* hfield = Create_HField();
    hfield->Bounding_Corner1 = {0, 0, 0};
    hfield->Bounding_Corner2 = {39, 65536, 29};
    Compute_Scaling_Transform(*hfield->Trans, {1.0 / 39, 1.0 / 65536, 1.0 / 29});
    Compute_HField(hfield, &image);
    Compute_HField_BBox(hfield);
    return hfield;
}

// Rays that run along z only, or along x only, cross from block to block and meet the surface where it is.
TEST(HeightField, RaysAlongOneAxisCrossBlocks)
{
    HField_Struct* field = Flat_Field();
    ASSERT_GT(field->Grid_Data->Blocks_Z, 1);
    const double surface = 30000.0 / 65536;
    const struct
    {
        Vector origin, direction;
    } cases[] = {
        {{0.3, 1, 0.99}, {0, -1, -0.6}},
        {{0.3, 1, 0.01}, {0, -1, 0.6}},
        {{0.99, 1, 0.4}, {-0.6, -1, 0}},
        {{0.01, 1, 0.4}, {0.6, -1, 0}},
    };
    for (const auto& c : cases) {
        const Ray_Struct ray(c.origin, Normalize(c.direction));
        istk_entry hit{};
        ASSERT_TRUE(Intersection(&hit, field, ray)) << c.direction.x << " " << c.direction.z;
        const Vector expected = c.origin + c.direction * (1 - surface);
        EXPECT_LT(Length(hit.Point - expected), 1e-9) << c.direction.x << " " << c.direction.z;
    }
    Destroy_Object(field);
}

TEST(HeightField, ImagesTooSmallForAGrid)
{
    for (const auto& [width, height] : {std::pair{1, 5}, std::pair{5, 1}, std::pair{1, 1}}) {
        const Render render = Render_With_Image("height_field { pgm \"hf.pgm\" }",
                                                Pgm(width, height, std::vector<int>(size_t(width * height), 7)));
        EXPECT_EQ(render.run.exit_code, 1) << width << " x " << height;
        EXPECT_TRUE(Contains(render.run.err, "Height field image must be at least 2 by 2 pixels.")) << render.run.err;
    }
}

}  // namespace
