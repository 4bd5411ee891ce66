// Images on surfaces: the projections, wrapping and once, pixel lookup and interpolation, and the five uses
// of an image, on small records built by hand. Every record is released again, so the memory balance also
// checks Destroy_Image for each kind of row.
#include "texture/image_maps.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "foundation/qvx_mem.h"
#include "texture/pigment.h"
#include "texture/texture.h"

namespace {

constexpr double BYTE = 1.0 / 255.0;

class ImageMapTest : public ::testing::Test
{
protected:
    void SetUp() override { memory_before = mem_stats_current_mem_usage(); }
    void TearDown() override
    {
        for (const auto& release : releases)
            release();
        EXPECT_EQ(mem_stats_current_mem_usage(), memory_before) << "image memory left behind";
    }

    // A palette image of the indices, top row first; entry i of the palette is grey i * 10.
    Image_Struct* Palette_Image(const std::vector<std::vector<int>>& rows, int entries)
    {
        Image_Struct* image = Sized(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
        image->Colour_Map_Size = entries;
        image->Colour_Map = New_Counted_Array<Image_Colour>(static_cast<size_t>(entries), "test palette");
        for (int i = 0; i < entries; i++) {
            const auto grey = static_cast<unsigned short>(i * 10);
            image->Colour_Map[i] = {grey, grey, grey, 0, 0};
        }
        image->Data.Map_Lines = New_Counted_Array<unsigned char*>(rows.size(), "test lines");
        for (size_t y = 0; y < rows.size(); y++) {
            image->Data.Map_Lines[y] = New_Counted_Array<unsigned char>(rows[y].size(), "test row");
            for (size_t x = 0; x < rows[y].size(); x++)
                image->Data.Map_Lines[y][x] = static_cast<unsigned char>(rows[y][x]);
        }
        return image;
    }

    // An 8-bit colour image whose red is the given value, green 0 and blue 255 - red; transmit rows hold
    // the optional alpha values.
    Image_Struct* Red_Image(const std::vector<std::vector<int>>& rows,
                            const std::vector<std::vector<int>>& transmit = {})
    {
        Image_Struct* image = Sized(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
        image->Data.RGB_Lines = New_Counted_Array<Image_Line>(rows.size(), "test lines");
        for (size_t y = 0; y < rows.size(); y++) {
            Image_Line& line = image->Data.RGB_Lines[y];
            const size_t width = rows[y].size();
            line.Red = New_Counted_Array<unsigned char>(width, "test row");
            line.Green = New_Counted_Array<unsigned char>(width, "test row");
            line.Blue = New_Counted_Array<unsigned char>(width, "test row");
            if (!transmit.empty())
                line.Transmit = New_Counted_Array<unsigned char>(width, "test row");
            for (size_t x = 0; x < width; x++) {
                line.Red[x] = static_cast<unsigned char>(rows[y][x]);
                line.Blue[x] = static_cast<unsigned char>(255 - rows[y][x]);
                if (line.Transmit != nullptr)
                    line.Transmit[x] = static_cast<unsigned char>(transmit[y][x]);
            }
        }
        return image;
    }

    // A 16-bit grey image, as function images are made.
    Image_Struct* Grey16_Image(const std::vector<std::vector<int>>& rows)
    {
        Image_Struct* image = Sized(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
        image->Image_Type |= IMAGE_16BIT_FLAG | IMAGE_GREY_FLAG;
        image->Data.Grey16_Lines = New_Counted_Array<unsigned short*>(rows.size(), "test lines");
        for (size_t y = 0; y < rows.size(); y++) {
            image->Data.Grey16_Lines[y] = New_Counted_Array<unsigned short>(rows[y].size(), "test row");
            for (size_t x = 0; x < rows[y].size(); x++)
                image->Data.Grey16_Lines[y][x] = static_cast<unsigned short>(rows[y][x]);
        }
        return image;
    }

    template <class Record = Pattern_Struct> Record* Holding(Image_Struct* image)
    {
        auto* record = new Record();
        record->Type = PATTERN_IMAGE_PATTERN;
        record->Vals.Image = image;
        releases.push_back([record] {
            Destroy_Image(record->Vals.Image);
            delete record;
        });
        return record;
    }

    std::vector<std::function<void()>> releases;

private:
    static Image_Struct* Sized(int width, int height)
    {
        Image_Struct* image = Create_Image();
        image->Pixel_Width = width;
        image->Pixel_Height = height;
        image->Width = static_cast<float>(width);
        image->Height = static_cast<float>(height);
        return image;
    }
    uint64_t memory_before = 0;
};

struct Mapped
{
    bool hit;
    double x, y;
};

Mapped Map_Point(const Vector& point, const Pattern_Struct* pattern)
{
    double x = 0.0, y = 0.0;
    const bool hit = map(point, pattern, &x, &y) == 0;
    return {hit, x, y};
}

}  // namespace

TEST_F(ImageMapTest, PlanarMappingTilesOnceAndOffsets)
{
    Pattern_Struct* tiled = Holding(Palette_Image({{0, 1, 2, 3}, {4, 5, 6, 7}}, 8));
    // x * 4 pixels across, y * 2 up from the bottom row; the nudge of 0.001 keeps edges inside.
    const struct
    {
        Vector point;
        double x, y;
    } cases[] = {
        {{0.0, 0.0, 0.0}, 0.001, 1.999},
        {{0.3, 0.25, 7.0}, 1.201, 1.499},    // z is ignored
        {{-0.3, -0.25, 0.0}, 2.801, 0.499},  // negative points tile on
        {{1.3, 2.25, 0.0}, 1.201, 1.499},
    };
    for (const auto& [point, x, y] : cases) {
        const Mapped m = Map_Point(point, tiled);
        ASSERT_TRUE(m.hit);
        EXPECT_NEAR(m.x, x, 1e-9) << point.x;
        EXPECT_NEAR(m.y, y, 1e-9) << point.y;
    }

    // With once, a point coordinate of exactly 1 still maps, one beyond does not.
    Image_Struct* once = Palette_Image({{0, 1}}, 2);
    once->Once = 1;
    Pattern_Struct* single = Holding(once);
    EXPECT_TRUE(Map_Point({1.0, 0.5, 0.0}, single).hit);
    EXPECT_FALSE(Map_Point({1.0001, 0.5, 0.0}, single).hit);
    EXPECT_FALSE(Map_Point({-0.1, 0.5, 0.0}, single).hit);
    EXPECT_FALSE(Map_Point({0.5, 1.5, 0.0}, single).hit);
}

TEST_F(ImageMapTest, RoundingAndDegeneratePointsStayInside)
{
    Pattern_Struct* pattern = Holding(Palette_Image({{0, 1, 2, 3}}, 4));
    Image_Struct& image = *pattern->Vals.Image;
    // A tiny negative x plus the width rounds to the width itself: that is pixel 0.
    image.Image_Offset = UV_Vect(-0.001 - 1e-17, 0.0);
    const Mapped edge = Map_Point({0.0, 0.5, 0.0}, pattern);
    ASSERT_TRUE(edge.hit);
    EXPECT_GE(edge.x, 0.0);
    EXPECT_LT(edge.x, 4.0);

    // On the major circle of a torus map the angle is not a number: no mapping.
    image.Image_Offset = UV_Vect();
    image.Map_Type = MAP_TYPE_TORUS;
    image.Gradient_Vector = Vector(2.0, 0.0, 0.0);
    EXPECT_FALSE(Map_Point({2.0, 0.0, 0.0}, pattern).hit);
    EXPECT_FALSE(Map_Point({0.0, 1.0, 0.0}, pattern).hit);  // on the axis
    // Outside on the equator: u = 0, k = -1, v = pi / (2 pi) of the height.
    const Mapped outer = Map_Point({3.0, 0.0, 0.0}, pattern);
    ASSERT_TRUE(outer.hit);
    EXPECT_NEAR(outer.x, 0.001, 1e-9);
    EXPECT_NEAR(outer.y, 1.0 - (0.5 + 0.001), 1e-9);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    image.Map_Type = MAP_TYPE_PLANAR;
    EXPECT_FALSE(Map_Point({nan, 0.5, 0.0}, pattern).hit);
}

TEST_F(ImageMapTest, SphericalAndCylindricalProjections)
{
    Pattern_Struct* pattern = Holding(Palette_Image({{0, 1, 2, 3}, {4, 5, 6, 7}}, 8));
    Image_Struct& image = *pattern->Vals.Image;
    const double pi = 3.141592653589793;
    image.Map_Type = MAP_TYPE_SPHERICAL;
    const struct
    {
        Vector point;
        double u, v;
    } spherical[] = {
        {{1.0, 0.0, 0.0}, 0.0, 1.0},                 // angle 0, equator
        {{-2.0, 0.0, 0.0}, 2.0, 1.0},                // angle pi
        {{0.0, 0.0, 3.0}, 1.0, 1.0},                 // angle pi / 2
        {{0.0, 0.0, -1.0}, 3.0, 1.0},                // 2 pi - pi / 2
        {{0.0, 5.0, 0.0}, 0.0, 2.0},                 // the pole: u = 0
        {{1.0, 1.0, 0.0}, 0.0, (0.25 + 0.5) * 2.0},  // 45 degrees up
    };
    for (const auto& [point, u, v] : spherical) {
        const Mapped m = Map_Point(point, pattern);
        ASSERT_TRUE(m.hit);
        // x wraps into [0, 4); y counts down from the top and wraps into [0, 2).
        EXPECT_NEAR(m.x, std::fmod(u + 0.001, 4.0), 1e-9) << point.x << " " << point.z;
        EXPECT_NEAR(m.y, std::fmod(2.0 - std::fmod(v + 0.001, 2.0), 2.0), 1e-9) << point.y;
    }
    EXPECT_FALSE(Map_Point({0.0, 0.0, 0.0}, pattern).hit);

    image.Map_Type = MAP_TYPE_CYLINDRICAL;
    const Mapped side = Map_Point({0.0, 0.25, 1.0}, pattern);
    ASSERT_TRUE(side.hit);
    EXPECT_NEAR(side.x, 4.0 * (pi / 2.0) / (2.0 * pi) + 0.001, 1e-9);
    EXPECT_NEAR(side.y, 2.0 - (0.5 + 0.001), 1e-9);
    EXPECT_FALSE(Map_Point({0.0, 0.5, 0.0}, pattern).hit);  // on the axis
    image.Once = 1;
    EXPECT_FALSE(Map_Point({1.0, 1.5, 0.0}, pattern).hit);
}

TEST_F(ImageMapTest, LookupWithAndWithoutInterpolation)
{
    // Red 0, 100 on the top row and 200, 50 below.
    Pattern_Struct* pattern = Holding(Red_Image({{0, 100}, {200, 50}}));
    Image_Struct* image = pattern->Vals.Image;
    image->All_Filter = 0.25;
    const auto red_at = [&](double x, double y) {
        Colour colour;
        int index = 7;
        image_colour_at(image, x, y, colour, &index);
        EXPECT_EQ(index, image->Interpolation_Type == 0 ? -1 : 0);
        return colour.Red();
    };
    EXPECT_NEAR(red_at(1.5, 0.5), 100 * BYTE, 1e-6);
    EXPECT_NEAR(red_at(-0.5, 1.5), 50 * BYTE, 1e-6);   // wraps
    EXPECT_NEAR(red_at(5.5, -3.5), 100 * BYTE, 1e-6);  // true modulo, any distance
    Colour colour;
    int index = 0;
    image_colour_at(image, 0.5, 0.5, colour, &index);
    EXPECT_FLOAT_EQ(colour.Filter(), 0.25f);
    EXPECT_FLOAT_EQ(colour.Blue(), static_cast<float>(255 * BYTE));

    // Bilinear: the cell spans columns ix, ix + 1 and rows iy - 1, iy; fy weighs row iy.
    image->Interpolation_Type = INTERPOLATE_BILINEAR;
    const double fx = 0.25, fy = 0.75;
    const double bilinear = (1 - fy) * (1 - fx) * 0 + fx * (1 - fy) * 100 + fy * (1 - fx) * 200 + fy * fx * 50;
    EXPECT_NEAR(red_at(fx, 1 + fy), bilinear * BYTE, 1e-6);

    // Normalised distance; exactly on a sample the sample's own value.
    image->Interpolation_Type = INTERPOLATE_NORM_DIST;
    const double d[4] = {fx * fx + fy * fy, (1 - fx) * (1 - fx) + fy * fy, fx * fx + (1 - fy) * (1 - fy),
                         (1 - fx) * (1 - fx) + (1 - fy) * (1 - fy)};
    const double p[4] = {0, 100, 200, 50};
    const double norm =
        (p[0] / d[0] + p[1] / d[1] + p[2] / d[2] + p[3] / d[3]) / (1 / d[0] + 1 / d[1] + 1 / d[2] + 1 / d[3]);
    EXPECT_NEAR(red_at(fx, 1 + fy), norm * BYTE, 1e-6);
    EXPECT_NEAR(red_at(1.0, 1.0), 100 * BYTE, 1e-6);  // on p[0], at column 1 of row 0
    // An unknown kind adds nothing and reports index 0.
    image->Interpolation_Type = 3;
    EXPECT_EQ(red_at(0.5, 0.5), 0.0f);
}

TEST_F(ImageMapTest, InterpolatedPaletteIndexAndOnePixelImages)
{
    Pattern_Struct* pattern = Holding(Palette_Image({{2, 4}}, 8));
    Image_Struct* image = pattern->Vals.Image;
    image->Interpolation_Type = INTERPOLATE_BILINEAR;
    Colour colour;
    int index = 0;
    // One row: iy - 1 wraps onto the same row. Between index 2 and 4 at fx 0.5: 3.
    image_colour_at(image, 0.5, 0.5, colour, &index);
    EXPECT_EQ(index, 3);
    EXPECT_NEAR(colour.Red(), 30 * BYTE, 1e-6);

    // A bump map one pixel wide reads its neighbours from the same pixel, far past the row's end.
    Tnormal_Struct* bumps = Holding<Tnormal_Struct>(Red_Image({{90}}));
    bumps->Type = PATTERN_BITMAP;
    bumps->Vals.Image->Interpolation_Type = INTERPOLATE_BILINEAR;
    Vector normal(0.0, 0.0, -1.0);
    bump_map(Vector(0.5, 0.5, 0.0), bumps, normal);
    EXPECT_NEAR(Length(normal), 1.0, 1e-9);  // flat: direction and length unchanged
}

TEST_F(ImageMapTest, BumpMapTiltsByBrightness)
{
    // Columns of red 0, 255, 0 over a row of 255, 0, 255: brightness is 0.229 red + 0.114 blue.
    Tnormal_Struct* tnormal = Holding<Tnormal_Struct>(Red_Image({{0, 255, 0}, {255, 0, 255}}));
    tnormal->Type = PATTERN_BITMAP;
    tnormal->Amount = 2.0f;
    const Image_Struct& image = *tnormal->Vals.Image;
    double x = 0.0, y = 0.0;
    ASSERT_EQ(map(Vector(0.5, 0.75, 0.0), tnormal, &x, &y), 0);  // pixel (1.501, 0.499)

    const auto height = [&](double px, double py) {
        Colour colour;
        int index = 0;
        image_colour_at(&image, px, py, colour, &index);
        return 2.0 * (0.229 * colour.Red() + 0.587 * colour.Green() + 0.114 * colour.Blue());
    };
    const double h1 = height(x, y), h2 = height(x - 1, y + 1), h3 = height(x + 1, y + 1);
    const Vector bump = Normalize(Vector(-(h3 - h2), 2.0, 2.0 * (h1 - h2) - (h3 - h2)));

    const struct
    {
        Vector normal;
        Vector expected;
    } cases[] = {
        // Straight up and down: the fixed frame X = (1, 0, 0), Y = +-y, Z = X x Y.
        {{0.0, 1.0, 0.0}, {bump.x, bump.y, -bump.z}},
        {{0.0, -1.0, 0.0}, {bump.x, -bump.y, bump.z}},
        // Facing -z: X = (1, 0, 0), Y = (0, 0, -1), Z = X x Y = (0, 1, 0).
        {{0.0, 0.0, -1.0}, {bump.x, -bump.z, -bump.y}},
    };
    for (const auto& [incoming, expected] : cases) {
        Vector normal = incoming;
        bump_map(Vector(0.5, 0.75, 0.0), tnormal, normal);
        EXPECT_NEAR(normal.x, expected.x, 1e-9) << incoming.y;
        EXPECT_NEAR(normal.y, expected.y, 1e-9) << incoming.y;
        EXPECT_NEAR(normal.z, expected.z, 1e-9) << incoming.y;
    }

    // A point the image does not cover leaves the normal alone.
    tnormal->Vals.Image->Once = 1;
    Vector normal(0.0, 0.0, -1.0);
    bump_map(Vector(5.0, 0.5, 0.0), tnormal, normal);
    EXPECT_EQ(normal, Vector(0.0, 0.0, -1.0));
}

TEST_F(ImageMapTest, ImageMapPatternAndMaterialMap)
{
    // An image map that misses gives transparent white.
    Pigment_Struct* pigment = Holding<Pigment_Struct>(Red_Image({{51}}));
    pigment->Vals.Image->Once = 1;
    Colour colour;
    EXPECT_EQ(image_map(Vector(3.0, 0.5, 0.0), pigment, colour), 0);
    EXPECT_EQ(colour.Transmit(), 1.0f);
    EXPECT_EQ(colour.Red(), 1.0f);
    colour = Colour();
    EXPECT_EQ(image_map(Vector(0.5, 0.5, 0.0), pigment, colour), 1);
    EXPECT_NEAR(colour.Red(), 51 * BYTE, 1e-6);

    // The pattern value by the use: index, alpha or brightness; a miss is 0.
    Pattern_Struct* palette = Holding(Palette_Image({{5}}, 8));
    palette->Vals.Image->Colour_Map[5].Transmit = 51;
    Pattern_Struct* alpha = Holding(Red_Image({{102}}, {{204}}));
    Pattern_Struct* no_alpha = Holding(Red_Image({{102}}));
    Pattern_Struct* grey = Holding(Grey16_Image({{65535}}));
    const struct
    {
        Pattern_Struct* pattern;
        char use;
        double expected;
    } cases[] = {
        {palette, 0, 5 * BYTE},
        {palette, 1, 0.229 * 50 * BYTE + 0.587 * 50 * BYTE + 0.114 * 50 * BYTE},
        {palette, 2, 51 * BYTE},
        {alpha, 2, 204 * BYTE},
        {no_alpha, 2, 102 * BYTE},  // no alpha: red
        {no_alpha, 1, 0.229 * 102 * BYTE + 0.114 * 153 * BYTE},
        {grey, 2, 1.0},
        {grey, 1, 0.229 + 0.587 + 0.114},
    };
    for (const auto& [pattern, use, expected] : cases) {
        pattern->Vals.Image->Use_Colour = use;
        EXPECT_NEAR(image_pattern(Vector(0.5, 0.5, 0.0), pattern), expected, 1e-6) << int(use);
    }
    palette->Vals.Image->Once = 1;
    EXPECT_EQ(image_pattern(Vector(2.0, 0.5, 0.0), palette), 0.0);

    // Material maps: the index picks among three textures, wrapping at the count; a miss gives the first.
    Texture_Struct* textures[3];
    for (auto*& t : textures)
        t = new Texture_Struct();
    textures[0]->Next_Material = textures[1];
    textures[1]->Next_Material = textures[2];
    Texture_Struct* chooser = Holding<Texture_Struct>(Palette_Image({{0, 1, 2, 3, 5}}, 8));
    chooser->Materials = textures[0];
    chooser->Materials_Count = 3;
    const int expected_texture[] = {0, 1, 2, 0, 2};
    for (int column = 0; column < 5; column++)
        EXPECT_EQ(material_map(Vector((column + 0.5) / 5, 0.5, 0.0), chooser), textures[expected_texture[column]])
            << column;
    Texture_Struct* by_red = Holding<Texture_Struct>(Red_Image({{1, 2}}));
    by_red->Materials = textures[0];
    by_red->Materials_Count = 3;
    EXPECT_EQ(material_map(Vector(0.75, 0.5, 0.0), by_red), textures[2]);
    by_red->Vals.Image->Once = 1;
    EXPECT_EQ(material_map(Vector(7.0, 0.5, 0.0), by_red), textures[0]);
    for (auto* t : textures)
        delete t;
}

TEST_F(ImageMapTest, HeightsAndOpacity)
{
    Image_Struct* palette = Holding(Palette_Image({{3, 7}}, 8))->Vals.Image;
    Image_Struct* colour = Holding(Red_Image({{0x12, 0x80}}))->Vals.Image;
    Image_Struct* grey = Holding(Grey16_Image({{40000}}))->Vals.Image;
    const struct
    {
        Image_Struct* image;
        int file_type;
        int x;
        int height;
    } cases[] = {
        {palette, IMAGE_FILE_GIF, 1, 7 * 256},
        {palette, IMAGE_FILE_POT, 0, 3 * 256 + 7},  // the row is twice the width: high bytes, then low
        {palette, IMAGE_FILE_PNG, 0, 3 * 256},
        {colour, IMAGE_FILE_TGA, 0, 0x12 * 256},  // red high, green low
        {grey, IMAGE_FILE_PNG, 0, 40000},
    };
    for (const auto& [image, file_type, x, height] : cases) {
        image->File_Type = file_type;
        const int saved_width = image->Pixel_Width;
        if (file_type == IMAGE_FILE_POT)
            image->Pixel_Width = 1;
        EXPECT_EQ(image_height_at(image, x, 0), height) << file_type;
        image->Pixel_Width = saved_width;
    }
    palette->File_Type = IMAGE_FILE_IFF;
    EXPECT_EXIT(image_height_at(palette, 0, 0), testing::ExitedWithCode(1), "Unknown image type in image_height_at\\.");

    EXPECT_TRUE(is_image_opaque(palette));
    palette->Colour_Map[6].Filter = 1;  // an entry no pixel uses still counts
    EXPECT_FALSE(is_image_opaque(palette));
    EXPECT_TRUE(is_image_opaque(colour));
    colour->All_Transmit = 0.1;
    EXPECT_FALSE(is_image_opaque(colour));
    EXPECT_TRUE(is_image_opaque(grey));
    EXPECT_TRUE(is_image_opaque(Holding(Red_Image({{1, 2}}, {{0, 0}}))->Vals.Image));
    EXPECT_FALSE(is_image_opaque(Holding(Red_Image({{1, 2}}, {{0, 1}}))->Vals.Image));
}

TEST_F(ImageMapTest, SharedRecordsAreFreedByTheLastOwner)
{
    Image_Struct* image = Red_Image({{1, 2}}, {{3, 4}});
    EXPECT_EQ(Copy_Image(image), image);
    EXPECT_EQ(image->References, 2);
    Destroy_Image(image);
    EXPECT_EQ(image->References, 1);
    Holding(image);  // released by the fixture
    EXPECT_EQ(Copy_Image(nullptr), nullptr);
    Destroy_Image(nullptr);
}

TEST_F(ImageMapTest, CopiesShareTheImageAndAReplacedTypeReleasesItOnce)
{
    Pigment_Struct* pigment = Create_Pigment();
    pigment->Type = PATTERN_BITMAP;
    pigment->Vals.Image = Red_Image({{1, 2}});
    Pigment_Struct* copy = Copy_Pigment(pigment);
    EXPECT_EQ(copy->Vals.Image, pigment->Vals.Image);
    EXPECT_EQ(pigment->Vals.Image->References, 2);

    Release_TPat_Values(pigment);
    EXPECT_EQ(pigment->Vals.Image, nullptr);
    EXPECT_EQ(copy->Vals.Image->References, 1);
    Release_TPat_Values(pigment);  // nothing is released twice
    pigment->Type = PATTERN_IMAGE_PATTERN;
    Destroy_Pigment(pigment);
    Destroy_Pigment(copy);  // the fixture checks that the rows went with the last owner
}

TEST_F(ImageMapTest, PackedImagesKeepTheirPixelsInOneBlock)
{
    Pattern_Struct* palette = Holding(Palette_Image({{1, 2, 3}, {4, 5, 6}}, 8));
    Pattern_Struct* colour = Holding(Red_Image({{10, 20}, {30, 40}}, {{1, 2}, {3, 4}}));
    for (Pattern_Struct* pattern : {palette, colour}) {
        Image_Struct* image = pattern->Vals.Image;
        std::vector<double> before;
        for (double x : {0.5, 1.5})
            for (double y : {0.5, 1.5}) {
                Colour c;
                int index = 0;
                image_colour_at(image, x, y, c, &index);
                before.insert(before.end(), {c.Red(), c.Blue(), c.Transmit(), double(index)});
            }
        Pack_Image(image);
        ASSERT_NE(image->Pixel_Block, nullptr);
        std::vector<double> after;
        for (double x : {0.5, 1.5})
            for (double y : {0.5, 1.5}) {
                Colour c;
                int index = 0;
                image_colour_at(image, x, y, c, &index);
                after.insert(after.end(), {c.Red(), c.Blue(), c.Transmit(), double(index)});
            }
        EXPECT_EQ(after, before);
    }
    // Rows follow each other in the block: a line's red, green, blue and transmit, then the next line.
    const Image_Struct& packed = *colour->Vals.Image;
    EXPECT_EQ(packed.Data.RGB_Lines[0].Red, packed.Pixel_Block);
    EXPECT_EQ(packed.Data.RGB_Lines[1].Red, packed.Pixel_Block + 4 * 2);
    EXPECT_EQ(palette->Vals.Image->Data.Map_Lines[1], palette->Vals.Image->Pixel_Block + 3);
}

TEST_F(ImageMapTest, TexturesWithImagesAreOpaqueOnlyWhenEveryPixelIs)
{
    // A plain layer with an image map: opaque when the image repeats and no pixel lets light through.
    const auto image_layer = [this](Image_Struct* image) {
        Texture_Struct* texture = Create_Texture();
        texture->Pigment = Create_Pigment();
        texture->Pigment->Type = PATTERN_BITMAP;
        texture->Pigment->Vals.Image = image;
        releases.push_back([texture] { Destroy_Textures(texture); });
        return texture;
    };
    EXPECT_TRUE(Test_Opacity(image_layer(Red_Image({{1, 2}}))));
    EXPECT_FALSE(Test_Opacity(image_layer(Red_Image({{1, 2}}, {{0, 9}}))));
    Image_Struct* once = Red_Image({{1, 2}});
    once->Once = 1;
    EXPECT_FALSE(Test_Opacity(image_layer(once)));  // around one copy the surface lets light through

    // A material map is opaque when its image repeats and all its materials are.
    Texture_Struct* chooser = Create_Texture();
    chooser->Type = PATTERN_BITMAP;
    chooser->Vals.Image = Palette_Image({{0, 1}}, 2);
    chooser->Materials = image_layer(Red_Image({{3}}));
    releases.pop_back();  // the material map releases its materials
    chooser->Materials_Count = 1;
    releases.push_back([chooser] { Destroy_Textures(chooser); });
    EXPECT_TRUE(Test_Opacity(chooser));
    chooser->Vals.Image->Once = 1;
    EXPECT_FALSE(Test_Opacity(chooser));
}
