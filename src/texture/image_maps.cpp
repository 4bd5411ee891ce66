// Images mapped onto surfaces: projections, pixel lookup and interpolation, and the uses of an image.
#include "texture/image_maps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "texture/pattern.h"
#include "texture/pigment.h"
#include "texture/texture.h"

namespace {

// Turns a surface point into pixel coordinates and reads an image there as a colour, a bent
// normal, a choice of texture, a pattern value or a height. The five uses of a point begin with
// map, which projects it by Map_Type, adds the offset and folds the result onto the picture;
// image_colour_at then reads one pixel or blends four. Colours are added to what the caller
// passes, so it must start from zero. Records are shared by reference count, and Pack_Image and
// Destroy_Image agree through Pixel_Block on how the rows were allocated. Height lookups take
// whole pixel positions and skip the projection.
constexpr double TWO_PI = 6.283185307179586;
constexpr double PI = 3.141592653589793;
constexpr double INV_TWO_PI = 0.15915494309189535;
constexpr double INV_PI = 0.3183098861837907;
constexpr double BYTE_SCALE = 0.00392156862745098;     // 1 / 255
constexpr double WORD_SCALE = 1.5259021896696422e-05;  // 1 / 65535
constexpr double MAP_NUDGE = 0.001;                    // keeps a point on a pixel edge off the edge
constexpr double ZERO_CHANNEL = 1e-10;                 // below this a filter or transmit lets nothing through
constexpr double BUMP_FRAME_DEGENERATE = 1e-10;        // a normal this close to the y axis has no cross product
constexpr double BUMP_FRAME_UP = 0.001;                // how close to +y counts as straight up

// Red weight 0.229, not 0.299: stored pictures depend on it.
double Brightness(const Colour& colour)
{
    // The weights sum to 0.93, so full white gives 0.93 and not 1.
    return 0.229 * colour.Red() + 0.587 * colour.Green() + 0.114 * colour.Blue();
}

// The angle of the direction (a, b) around the axis, 0 to 2 pi; r is its length, above 0.
double Direction_Angle(double a, double b, double r)
{
    if (b == 0.0)
        return a > 0.0 ? 0.0 : PI;
    // acos covers only 0 to pi, so the sign of b picks the half turn: (0, 1) gives pi / 2, while
    // (0, -1) gives 2 pi - pi / 2 = 3 pi / 2.
    const double theta = std::acos(a / r);
    return b < 0.0 ? TWO_PI - theta : theta;
}

int planar_image_map(const Vector& point, const Image_Struct& image, double* u, double* v)
{
    // The sign of each gradient component assigns its axis: positive drives u, negative drives v,
    // zero is ignored. With the default (1, -1, 0), Width 100 and Height 50, the point (0.25,
    // 0.75, z) gives u = 25 and v = 37.5. If two components share a sign, the later axis
    // overwrites the earlier one.
    for (int axis = 0; axis < 3; axis++) {
        const double component = image.Gradient_Vector[axis];
        if (component == 0.0)
            continue;
        const double c = point[axis];
        // Only axes that take part in the mapping can reject a point of a once image.
        if (image.Once && (c < 0.0 || c > 1.0))
            return 0;
        // fmod keeps the sign, so a negative coordinate leaves u negative here; map folds it onto
        // the image later.
        if (component > 0.0)
            *u = std::fmod(c * image.Width, double(image.Width));
        else
            *v = std::fmod(c * image.Height, double(image.Height));
    }
    return 1;
}

int spherical_image_map(const Vector& point, const Image_Struct& image, double* u, double* v)
{
    const double length = Length(point);
    // The origin has no direction to project along, and dividing by its length would give NaN.
    if (length == 0.0)
        return 0;
    // On the unit sphere the latitude runs from -pi / 2 to pi / 2, so v goes from 0 at y = -1
    // through half the height at y = 0 to the full height at y = 1.
    const Vector p = point / length;
    *v = (std::atan2(p.y, std::sqrt(1.0 - p.y * p.y)) * INV_PI + 0.5) * image.Height;
    // r is 0 at the poles, where no angle exists; u is then fixed at 0, because Direction_Angle
    // needs a length above 0.
    const double r = std::sqrt(p.x * p.x + p.z * p.z);
    *u = r == 0.0 ? 0.0 : Direction_Angle(p.x, p.z, r) * INV_TWO_PI * image.Width;
    return 1;
}

int cylindrical_image_map(const Vector& point, const Image_Struct& image, double* u, double* v)
{
    // The height uses the point's own y, so this test and v must come before the point is scaled
    // to unit length for the angle.
    if (image.Once && (point.y < 0.0 || point.y > 1.0))
        return 0;
    *v = std::fmod(point.y * image.Height, double(image.Height));
    const double length = Length(point);
    if (length == 0.0)
        return 0;
    const Vector p = point / length;
    const double r = std::sqrt(p.x * p.x + p.z * p.z);
    // Unlike the spherical map, which accepts its poles, a point on the y axis counts as a miss.
    if (r == 0.0)
        return 0;
    *u = Direction_Angle(p.x, p.z, r) * INV_TWO_PI * image.Width;
    return 1;
}

int torus_image_map(const Vector& point, const Image_Struct& image, double* u, double* v)
{
    const double r = std::sqrt(point.x * point.x + point.z * point.z);
    if (r == 0.0)
        return 0;
    *u = Direction_Angle(point.x, point.z, r) * INV_TWO_PI * image.Width;
    // Gradient_Vector.x holds the major radius here, so d is how far the point lies outside
    // (positive) or inside (negative) the major circle, measured in the xz plane.
    const double d = r - image.Gradient_Vector.x;
    const double k = -d / std::sqrt(point.y * point.y + d * d);
    // The angle around the tube starts at the inner side: there k = 1 and phi = 0, while the
    // outermost point has k = -1 and phi = pi, half the image height. Points above the plane take
    // the other half turn, so the top of the tube gets 3 pi / 2, or v = 0.75 of the height.
    double phi = std::acos(k);
    if (point.y > 0.0)
        phi = TWO_PI - phi;
    *v = phi * INV_TWO_PI * image.Height;
    return 1;
}

int Project(const Vector& point, const Image_Struct& image, double* u, double* v)
{
    switch (image.Map_Type) {
    case MAP_TYPE_SPHERICAL:
        return spherical_image_map(point, image, u, v);
    case MAP_TYPE_CYLINDRICAL:
        return cylindrical_image_map(point, image, u, v);
    case MAP_TYPE_TORUS:
        return torus_image_map(point, image, u, v);
    default:
        return planar_image_map(point, image, u, v);
    }
}

// Into [0, size): one turn of the image whatever the distance. A value a rounding step below 0 lands on
// the size itself, which is the first pixel.
double Wrap(double value, int size)
{
    // fmod keeps the sign of its input: with size 4, -0.25 stays -0.25 and the next step moves it
    // to 3.75.
    double wrapped = std::fmod(value, double(size));
    if (wrapped < 0.0)
        wrapped += size;
    return wrapped >= size ? 0.0 : wrapped;
}

// Onto the image: a once image repeats its edge pixels outward, any other image tiles.
double Onto_Image(double value, int size, bool once)
{
    if (!once)
        return Wrap(value, size);
    if (value < 0.0)
        return 0.0;
    // The fraction is dropped later by the lookup, so with size 10 a value of 9.7 still reads
    // pixel 9, and 10.4 becomes 9.
    return value >= size ? size - 1.0 : value;
}

void no_interpolation(const Image_Struct& image, double x, double y, Colour& colour, int* index)
{
    // Interp asks for neighbours that can lie one pixel off the image, so the coordinates are
    // folded or clamped here again before they become array indices.
    x = Onto_Image(x, image.Pixel_Width, image.Once != 0);
    y = Onto_Image(y, image.Pixel_Height, image.Once != 0);
    const auto column = static_cast<size_t>(x);
    const auto row = static_cast<size_t>(y);

    if (image.Colour_Map != nullptr) {
        const int entry = image.Data.Map_Lines[row][column];
        *index = entry;
        // The entry is used without a range check, so the reader must have kept each index below
        // Colour_Map_Size. Channels are scaled to the unit range: 51 adds 0.2.
        const Image_Colour& c = image.Colour_Map[entry];
        colour[pRED] = static_cast<float>(colour[pRED] + c.Red * BYTE_SCALE);
        colour[pGREEN] = static_cast<float>(colour[pGREEN] + c.Green * BYTE_SCALE);
        colour[pBLUE] = static_cast<float>(colour[pBLUE] + c.Blue * BYTE_SCALE);
        colour[pFILTER] = static_cast<float>(colour[pFILTER] + c.Filter * BYTE_SCALE);
        colour[pTRANSM] = static_cast<float>(colour[pTRANSM] + c.Transmit * BYTE_SCALE);
        return;
    }

    *index = -1;
    const auto add = [&colour](int channel, double value) {
        colour[channel] = static_cast<float>(colour[channel] + value);
    };
    // Data is a union, so the flags must be tested before a row is touched. Grey is tested first
    // because it also carries the 16-bit flag.
    if ((image.Image_Type & IMAGE_16BIT_FLAG) != 0 && (image.Image_Type & IMAGE_GREY_FLAG) != 0) {
        const double grey = image.Data.Grey16_Lines[row][column] * WORD_SCALE;
        add(pRED, grey);
        add(pGREEN, grey);
        add(pBLUE, grey);
    } else if ((image.Image_Type & IMAGE_16BIT_FLAG) != 0) {
        const Image16_Line& line = image.Data.RGB16_Lines[row];
        add(pRED, line.Red[column] * WORD_SCALE);
        add(pGREEN, line.Green[column] * WORD_SCALE);
        add(pBLUE, line.Blue[column] * WORD_SCALE);
        if (line.Transmit != nullptr)
            add(pTRANSM, line.Transmit[column] * WORD_SCALE);
    } else {
        const Image_Line& line = image.Data.RGB_Lines[row];
        add(pRED, line.Red[column] * BYTE_SCALE);
        add(pGREEN, line.Green[column] * BYTE_SCALE);
        add(pBLUE, line.Blue[column] * BYTE_SCALE);
        if (line.Transmit != nullptr)
            add(pTRANSM, line.Transmit[column] * BYTE_SCALE);
    }
    // The image-wide amounts come on top of the pixel's own alpha. Palette images returned above
    // and do not get them here.
    add(pTRANSM, image.All_Transmit);
    add(pFILTER, image.All_Filter);
}

// p[0] is at (ix + 1, iy), p[1] at (ix, iy), p[2] at (ix + 1, iy - 1), p[3] at (ix, iy - 1).
double bilinear(const double p[4], double x, double y)
{
    // For fx = 0.25 and fy = 0.5 the weights are 0.375, 0.125, 0.375 and 0.125 in the order
    // written, and they always sum to 1. At fy = 0 the result comes from row iy - 1 alone and
    // shifts to row iy as fy grows.
    const double fx = x - std::trunc(x);
    const double fy = y - std::trunc(y);
    return (1.0 - fy) * (1.0 - fx) * p[3] + fx * (1.0 - fy) * p[2] + fy * (1.0 - fx) * p[1] + fy * fx * p[0];
}

// p[0] is at (ix, iy - 1), p[1] at (ix + 1, iy - 1), p[2] at (ix, iy), p[3] at (ix + 1, iy). Exactly on a
// sample the weights are infinite; the limit there is that sample's value.
double norm_dist(const double p[4], double x, double y)
{
    const double fx = x - std::trunc(x);
    const double fy = y - std::trunc(y);
    // These are squared distances to the four corners, and each sample is weighted by the inverse
    // of its own. In the middle, fx = fy = 0.5 makes all four 0.5, so the result is the plain
    // mean.
    const double d[4] = {fx * fx + fy * fy, (1.0 - fx) * (1.0 - fx) + fy * fy, fx * fx + (1.0 - fy) * (1.0 - fy),
                         (1.0 - fx) * (1.0 - fx) + (1.0 - fy) * (1.0 - fy)};
    for (int i = 0; i < 4; i++) {
        if (d[i] == 0.0)
            return p[i];
    }
    return (p[0] / d[0] + p[1] / d[1] + p[2] / d[2] + p[3] / d[3]) /
           (1.0 / d[0] + 1.0 / d[1] + 1.0 / d[2] + 1.0 / d[3]);
}

void Interp(const Image_Struct& image, double x, double y, Colour& colour, int* index)
{
    const double ix = std::trunc(x);
    const double iy = std::trunc(y);
    struct Sample
    {
        double x, y;
    };
    // The two interpolators expect the corners in different orders. Each order must stay paired
    // with its function below, or samples get the weights of other corners.
    const Sample bilinear_order[4] = {{ix + 1, iy}, {ix, iy}, {ix + 1, iy - 1}, {ix, iy - 1}};
    const Sample norm_dist_order[4] = {{ix, iy - 1}, {ix + 1, iy - 1}, {ix, iy}, {ix + 1, iy}};

    double (*interpolate)(const double[4], double, double) = nullptr;
    const Sample* order = nullptr;
    if (image.Interpolation_Type == INTERPOLATE_BILINEAR) {
        interpolate = bilinear;
        order = bilinear_order;
    } else if (image.Interpolation_Type == INTERPOLATE_NORM_DIST) {
        interpolate = norm_dist;
        order = norm_dist_order;
    } else {
        *index = 0;  // an unknown kind adds no colour
        return;
    }

    // Each corner has its own colour because no_interpolation adds to what it receives. Indices
    // are held as doubles so that the same function can blend them: entries 2 and 3 at equal
    // weight give 2.5, and adding 0.5 before the cast rounds that to 3.
    Colour samples[4];
    double indices[4];
    for (int i = 0; i < 4; i++) {
        int sample_index = 0;
        // With iy = 0 the corners on row -1 read the last row of a tiled image, or row 0 of a once
        // image.
        no_interpolation(image, order[i].x, order[i].y, samples[i], &sample_index);
        indices[i] = sample_index;
    }
    for (int channel = 0; channel < 5; channel++) {
        const double p[4] = {samples[0][channel], samples[1][channel], samples[2][channel], samples[3][channel]};
        colour[channel] = static_cast<float>(colour[channel] + interpolate(p, x, y));
    }
    *index = static_cast<int>(interpolate(indices, x, y) + 0.5);
}

// Pixel coordinates of the bump map's neighbouring samples: one step, onto the image again.
double Step(double value, double step, int size)
{
    // With size 10, stepping 0.3 by -1 gives -0.7, which wraps to 9.3.
    return Wrap(value + step, size);
}

}  // namespace

Image_Struct* Create_Image()
{
    return New_Counted<Image_Struct>("image file");
}

Image_Struct* Copy_Image(Image_Struct* image)
{
    if (image != nullptr)
        image->References++;
    return image;
}

void Destroy_Image(Image_Struct* image)
{
    // Every holder calls this once; all but the last only lower the count.
    if (image == nullptr || --image->References > 0)
        return;
    // After packing, the row pointers point into the single block, so they must not be freed one
    // by one. The block, the row table, the palette and the record are all that is left to
    // release.
    if (image->Pixel_Block != nullptr) {
        qvx_free(image->Data.Map_Lines, __FILE__, __LINE__);
        Free_Counted_Array(image->Pixel_Block);
        Free_Counted_Array(image->Colour_Map);
        Delete_Counted(image);
        return;
    }

    const auto height = static_cast<size_t>(image->Pixel_Height > 0 ? image->Pixel_Height : 0);
    // The union members share one address, so Map_Lines yields the row table whichever kind of row
    // it holds.
    void* table = image->Data.Map_Lines;
    if (table != nullptr) {
        const bool sixteen = (image->Image_Type & IMAGE_16BIT_FLAG) != 0;
        // The tests follow the same order as the pixel lookup, because the palette and the flags
        // are the only record of the type of the rows.
        if (image->Colour_Map != nullptr) {
            for (size_t y = 0; y < height; y++)
                Free_Counted_Array(image->Data.Map_Lines[y]);
        } else if (sixteen && (image->Image_Type & IMAGE_GREY_FLAG) != 0) {
            for (size_t y = 0; y < height; y++)
                Free_Counted_Array(image->Data.Grey16_Lines[y]);
        } else if (sixteen) {
            for (size_t y = 0; y < height; y++) {
                const Image16_Line& line = image->Data.RGB16_Lines[y];
                for (unsigned short* row : {line.Red, line.Green, line.Blue, line.Transmit})
                    Free_Counted_Array(row);
            }
        } else {
            for (size_t y = 0; y < height; y++) {
                const Image_Line& line = image->Data.RGB_Lines[y];
                for (unsigned char* row : {line.Red, line.Green, line.Blue, line.Transmit})
                    Free_Counted_Array(row);
            }
        }
        // The table goes after its rows, since they are reached through it.
        qvx_free(table, __FILE__, __LINE__);
    }
    Free_Counted_Array(image->Colour_Map);
    Delete_Counted(image);
}

void Pack_Image(Image_Struct* image)
{
    // A second call must do nothing, because the rows would already lie inside the block and could
    // not be freed singly. The width must be above 0 for the division below, and 16-bit rows do
    // not fit a block of bytes.
    if (image->Data.Map_Lines == nullptr || image->Pixel_Block != nullptr || image->Pixel_Width <= 0 ||
        image->Pixel_Height <= 0 || (image->Image_Type & IMAGE_16BIT_FLAG) != 0)
        return;
    const auto width = static_cast<size_t>(image->Pixel_Width);
    const auto height = static_cast<size_t>(image->Pixel_Height);

    // Every row that the record holds, in the order of the lines.
    std::vector<unsigned char**> rows;
    // The addresses of the row pointers are collected, not the pointers themselves, so that the
    // copy loop can redirect each one into the block. A missing Transmit row stays null and takes
    // no space.
    if (image->Colour_Map != nullptr) {
        for (size_t y = 0; y < height; y++)
            rows.push_back(&image->Data.Map_Lines[y]);
    } else {
        for (size_t y = 0; y < height; y++) {
            Image_Line& line = image->Data.RGB_Lines[y];
            for (unsigned char** row : {&line.Red, &line.Green, &line.Blue, &line.Transmit})
                if (*row != nullptr)
                    rows.push_back(row);
        }
    }
    // Checked by division, since the product itself could wrap around. Two true-colour lines
    // without alpha and 100 pixels wide need 6 * 100 = 600 bytes.
    if (rows.size() > SIZE_MAX / width)
        MAError("image pixels", SIZE_MAX);
    auto* block = New_Counted_Array<unsigned char>(rows.size() * width, "image pixels");
    unsigned char* next = block;
    for (unsigned char** row : rows) {
        // Copy first, then free, then redirect: the old row must still exist while it is read, and
        // the pointer must not be left on freed memory.
        std::copy_n(*row, width, next);
        Free_Counted_Array(*row);
        *row = next;
        next += width;
    }
    // Set only when all rows have moved, since this pointer makes Destroy_Image free the block in
    // place of single rows.
    image->Pixel_Block = block;
}

// The results keep their fractions, which Interp needs for its weights. On a miss x and y are left
// untouched, so callers must test the return value first.
int map(const Vector& point, const Pattern_Struct* pattern, double* x, double* y)
{
    const Image_Struct& image = *pattern->Vals.Image;
    double u = 0.0, v = 0.0;
    if (Project(point, image, &u, &v) == 0)
        return 1;

    double px = u + image.Image_Offset.u + MAP_NUDGE;
    double py = v + image.Image_Offset.v + MAP_NUDGE;
    // The major circle of a torus map and other degenerate points map nowhere.
    if (!std::isfinite(px) || !std::isfinite(py))
        return 1;

    const double width = image.Pixel_Width;
    const double height = image.Pixel_Height;
    // This is tested after the offset is added, so a shifted once image is cut off at its shifted
    // edges.
    if (image.Once && (px / width < 0.0 || px / width > 1.0 || py / height < 0.0 || py / height > 1.0))
        return 1;

    // The top row of the image lies at the highest v.
    px = px - std::trunc(px / width) * width;
    // For height 100, v = 25 becomes 25.001 and then 74.999, which is row 74. At v = 0 the nudge
    // gives 99.999, the bottom row; without it the result would be exactly 100 and fold to row 0
    // at the top.
    py = height - (py - std::trunc(py / height) * height);
    if (px < 0.0)
        px += width;
    else if (px >= width)
        px -= width;
    // trunc rounds toward zero, so negative input overshoots by one image: with height 100, py =
    // -30 becomes 130 above and 30 here, the same row that v = 70 reaches.
    if (py < 0.0)
        py += height;
    else if (py >= height)
        py -= height;
    // A value a rounding step below 0 becomes the size itself, which is the first pixel.
    if (px == width)
        px = 0.0;
    if (py == height)
        py = 0.0;

    if (px < 0.0 || px >= width || py < 0.0 || py >= height)
        Error("Picture index out of range.");
    *x = px;
    *y = py;
    return 0;
}

void image_colour_at(const Image_Struct* image, double x, double y, Colour& colour, int* index)
{
    if (image->Interpolation_Type == INTERPOLATE_NONE)
        no_interpolation(*image, x, y, colour, index);
    else
        Interp(*image, x, y, colour, index);
}

int image_map(const Vector& point, const Pigment_Struct* pigment, Colour& colour)
{
    double x = 0.0, y = 0.0;
    if (map(point, pigment, &x, &y) != 0) {
        colour = Colour(1.0f, 1.0f, 1.0f, 0.0f, 1.0f);
        return 0;
    }
    int index = 0;
    image_colour_at(pigment->Vals.Image, x, y, colour, &index);
    return 1;
}

void bump_map(const Vector& point, const Tnormal_Struct* tnormal, Vector& normal)
{
    const Image_Struct* image = tnormal->Vals.Image;
    double x = 0.0, y = 0.0;
    if (map(point, tnormal, &x, &y) != 0)
        return;

    // The three samples form a triangle around the mapped point: the point itself, then one row on
    // at one column to the left and one to the right. x is stepped in place, so +2 from the left
    // sample reaches the right one.
    Colour colours[3];
    int indices[3] = {0, 0, 0};
    image_colour_at(image, x, y, colours[0], &indices[0]);
    x = Step(x, -1.0, image->Pixel_Width);
    y = Step(y, 1.0, image->Pixel_Height);
    image_colour_at(image, x, y, colours[1], &indices[1]);
    x = Step(x, 2.0, image->Pixel_Width);
    image_colour_at(image, x, y, colours[2], &indices[2]);

    const double amount = tnormal->Amount;
    // A palette image uses its indices as heights unless Use_Colour asks for colours. Indices are
    // whole numbers, so with amount 0.5 entries 1 and 3 stand at 0.5 and 1.5, while brightness
    // stays near the unit range.
    const bool by_colour = image->Colour_Map == nullptr || image->Use_Colour != 0;
    double h[3];
    for (int k = 0; k < 3; k++)
        h[k] = by_colour ? amount * Brightness(colours[k]) : amount * indices[k];

    // The surface through (0, h1, 0), (-1, h2, 1) and (1, h3, 1).
    const Vector p1(0.0, h[0], 0.0), p2(-1.0, h[1], 1.0), p3(1.0, h[2], 1.0);
    // The order of the factors makes the result point up: for equal heights they are (2, 0, 0) and
    // (1, 0, -1), whose product (0, 2, 0) normalises to (0, 1, 0).
    const Vector bump = Normalize(Cross(p3 - p2, p1 - p2));

    // The bump is expressed in a frame whose y axis is the incoming normal, so a flat image, with
    // bump (0, 1, 0), gives the normal back.
    Vector yaxis = normal;
    Vector xaxis(-normal.z, 0.0, normal.x);  // normal x (0, 1, 0)
    double length = Length(xaxis);
    // For a normal along the y axis the cross product vanishes, and dividing by its length would
    // fail. A fixed x axis is used instead, and y is set to straight up or down: (0, -1, 0)
    // differs from +1 by 2, so it takes the downward axis.
    if (length < BUMP_FRAME_DEGENERATE) {
        yaxis = std::abs(normal.y - 1.0) < BUMP_FRAME_UP ? Vector(0.0, 1.0, 0.0) : Vector(0.0, -1.0, 0.0);
        xaxis = Vector(1.0, 0.0, 0.0);
        length = 1.0;
    }
    xaxis = xaxis / length;
    const Vector zaxis = Normalize(Cross(xaxis, yaxis));
    normal = bump.x * xaxis + bump.y * yaxis - bump.z * zaxis;
}

Texture_Struct* material_map(const Vector& point, const Texture_Struct* texture)
{
    const Image_Struct* image = texture->Vals.Image;
    long n = 0;
    double x = 0.0, y = 0.0;
    if (map(point, texture, &x, &y) == 0) {
        Colour colour;
        int index = 0;
        image_colour_at(image, x, y, colour, &index);
        // Without a palette the red channel is scaled back from the unit range to 0 to 255 and
        // serves as the material number.
        n = image->Colour_Map != nullptr ? index : static_cast<long>(colour.Red() * 255.0);
    }
    // Numbers past the end of the list start over: with 5 materials, pixel value 7 picks number 2.
    // Testing for a count above 0 also keeps the remainder from dividing by zero.
    if (texture->Materials_Count > 0 && n >= texture->Materials_Count)
        n %= texture->Materials_Count;

    Texture_Struct* material = texture->Materials;
    // The walk stops at the last linked material even if the list is shorter than n, and an empty
    // list returns null.
    for (long i = 0; i < n && material != nullptr && material->Next_Material != nullptr; i++)
        material = material->Next_Material;
    return material;
}

double image_pattern(const Vector& point, const Pattern_Struct* pattern)
{
    const Image_Struct* image = pattern->Vals.Image;
    double x = 0.0, y = 0.0;
    if (map(point, pattern, &x, &y) != 0)
        return 0.0;

    Colour colour;
    int index = 0;
    image_colour_at(image, x, y, colour, &index);

    double value;
    // The index itself is the value here, not the colour it stands for: entry 51 gives 0.2
    // whatever its palette colour.
    if (image->Colour_Map != nullptr && image->Use_Colour == 0) {
        value = index * BYTE_SCALE;
    } else if (image->Use_Colour == 2) {
        const bool has_alpha = image->Colour_Map != nullptr || ((image->Image_Type & IMAGE_GREY_FLAG) == 0 &&
                                                                image->Data.RGB_Lines[0].Transmit != nullptr);
        value = has_alpha ? colour.Transmit() : colour.Red();
    } else {
        value = Brightness(colour);
    }
    // The clamp is needed because All_Transmit is added to the pixel's alpha: 1.0 plus 0.5 would
    // otherwise return 1.5.
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

// There is no range check, so x and y must lie within the pixel width and height.
int image_height_at(const Image_Struct* image, int x, int y)
{
    switch (image->File_Type & IMAGE_FILE_MASK) {
    case IMAGE_FILE_GIF:
        // One byte per pixel is spread over the 16-bit range, so 200 becomes 51200 and the highest
        // height is 255 * 256 = 65280.
        return image->Data.Map_Lines[y][x] * 256;
    case IMAGE_FILE_POT:
        // Each row stores the high bytes of its pixels first and the low bytes after them: 2 and 3
        // give 2 * 256 + 3 = 515.
        return image->Data.Map_Lines[y][x] * 256 + image->Data.Map_Lines[y][x + image->Pixel_Width];
    case IMAGE_FILE_SYS:
    case IMAGE_FILE_TGA:
    case IMAGE_FILE_PGM:
    case IMAGE_FILE_PPM:
    case IMAGE_FILE_PNG:
    case IMAGE_FILE_JPEG:
    case IMAGE_FILE_TIFF:
        if (image->Colour_Map != nullptr)
            return image->Data.Map_Lines[y][x] * 256;
        if ((image->Image_Type & IMAGE_16BIT_FLAG) != 0) {
            if ((image->Image_Type & IMAGE_GREY_FLAG) != 0)
                return image->Data.Grey16_Lines[y][x];
            const Image16_Line& line = image->Data.RGB16_Lines[y];
            // These weights sum to 1, so the result stays within 16 bits.
            return static_cast<int>(0.297 * line.Red[x] + 0.589 * line.Green[x] + 0.114 * line.Blue[x]);
        }
        // In 8-bit colour, red is the high byte and green the low byte of the height; blue is
        // ignored.
        return image->Data.RGB_Lines[y].Red[x] * 256 + image->Data.RGB_Lines[y].Green[x];
    default:
        Error("Unknown image type in image_height_at.");
    }
}

bool is_image_opaque(const Image_Struct* image)
{
    if (image->Colour_Map != nullptr) {
        // All palette entries count, even one that no pixel uses.
        for (int i = 0; i < image->Colour_Map_Size; i++) {
            const Image_Colour& entry = image->Colour_Map[i];
            if (std::abs(double(entry.Filter)) > ZERO_CHANNEL || std::abs(double(entry.Transmit)) > ZERO_CHANNEL)
                return false;
        }
        return true;
    }
    if (image->All_Filter != 0.0 || image->All_Transmit != 0.0)
        return false;
    // Grey rows have no transmit channel, and reading them as colour lines would misread the
    // union.
    if ((image->Image_Type & IMAGE_16BIT_FLAG) != 0 && (image->Image_Type & IMAGE_GREY_FLAG) != 0)
        return true;

    const bool sixteen = (image->Image_Type & IMAGE_16BIT_FLAG) != 0;
    const auto has_transmit = [&](int y) {
        return sixteen ? image->Data.RGB16_Lines[y].Transmit != nullptr : image->Data.RGB_Lines[y].Transmit != nullptr;
    };
    // The first line decides for the whole image: if it has no transmit row, the scan is skipped.
    if (image->Pixel_Height <= 0 || !has_transmit(0))
        return true;
    for (int y = 0; y < image->Pixel_Height; y++) {
        if (!has_transmit(y))
            continue;
        for (int x = 0; x < image->Pixel_Width; x++) {
            const double value =
                sixteen ? image->Data.RGB16_Lines[y].Transmit[x] : image->Data.RGB_Lines[y].Transmit[x];
            // The raw stored value is compared, so even 1 out of 255 makes the image not opaque.
            if (std::abs(value) > ZERO_CHANNEL)
                return false;
        }
    }
    return true;
}
