// Camera samples: the centre sample of a pixel, a sub-sample at an offset, the jittered sub-grid that
// replaces a pixel's colour when anti-aliasing refines it, and the jitter of each sample.
#include <array>

#include "foundation/colutils.h"
#include "foundation/statsqvx.h"
#include "render/camera.h"
#include "render/histogram.h"
#include "render/lighting.h"
#include "render/render.h"
#include "render/render/internal.h"
#include "render/vbuffer.h"
#include "texture/noise.h"

namespace {

constexpr int JITTER_TABLE_SIZE = 256;

// Jitter offsets in [-0.5, 0.5). The first eight are given; the rest step through the multiples of 1/256 in
// a fixed order (167 is odd, so the steps visit distinct values).
constexpr std::array<float, JITTER_TABLE_SIZE> Make_Jitter_Table()
{
    std::array<float, JITTER_TABLE_SIZE> table{-0.5f,     0.00589f,   0.011749f,  -0.490234f,
                                               0.023468f, -0.470703f, -0.480469f, 0.017609f};
    for (int i = 8; i < JITTER_TABLE_SIZE; i++)
        table[i] = static_cast<float>((i * 167 + 13) % JITTER_TABLE_SIZE) / JITTER_TABLE_SIZE - 0.5f;
    return table;
}

constexpr std::array<float, JITTER_TABLE_SIZE> jitttab = Make_Jitter_Table();

constexpr float Table_Maximum()
{
    float maximum = -1.0f;
    for (float value : jitttab)
        maximum = value > maximum ? value : maximum;
    return maximum;
}
static_assert(Table_Maximum() == 0.49609375f, "the jitter table reaches 127/256");

// Half-range of the supersampling grid by anti-aliasing depth: n - 1 for even n, (n - 1) / 2 for odd n.
constexpr unsigned short JRanges[10] = {1, 1, 1, 1, 3, 2, 5, 3, 7, 4};

constexpr Colour NO_RAY_COLOUR{0.0f, 0.0f, 0.0f, 0.0f, 1.0f};  // a position the camera cannot see

constexpr unsigned HASH_MASK = 4095;

// Camera rays go through the vista tree while it is on; Trace finds the same nearest hit.
inline void Trace_Camera_Ray(Colour& colour, int column, int row)
{
    Count(STAT_SAMPLES);
    if (opts.Options & VISTA_BUFFER_FLAG)
        Trace_Primary_Ray(Camera_Ray, colour, 1.0, column, row);
    else
        Trace(Camera_Ray, colour, 1.0);
}

inline void Finish_Sample(Colour& colour)
{
    Clip_Colour(colour, colour);
    gamma_correct(colour);
}

// One jittered or offset sample of the pixel at column, row, at image position (x, y): traced, clipped and
// gamma-corrected.
inline void Sample_At(int column, int row, double x, double y, Colour& colour)
{
    if (create_ray(Camera_Ray, x, y, 0)) {
        Trace_Camera_Ray(colour, column, row);
        Finish_Sample(colour);
    } else {
        colour = NO_RAY_COLOUR;
    }
}

}  // namespace

void trace_pixel(int x, int y, Colour& colour)
{
    Count(STAT_PIXELS);
    Trace_Level = 1;
    In_Reflection_Ray = 0;
    if (opts.Create_Histogram)
        accumulate_histogram(x, y, 1);

    if (Focal_Blur_Is_Used)
        focal_blur(Camera_Ray, colour, x, y);
    else if (create_ray(Camera_Ray, x, y, 0))
        Trace_Camera_Ray(colour, x, y);
    else
        colour = NO_RAY_COLOUR;

    Finish_Sample(colour);
    if (opts.Create_Histogram)
        accumulate_histogram(x, y, 0);
}

void jitter_pixel_position(int x, int y, double& jx, double& jy)
{
    if ((opts.Options & JITTER_FLAG) == 0) {
        jx = jy = 0.0;
        return;
    }
    // Unsigned, so that the running offset wraps instead of overflowing; only its low bits are used.
    const auto offset = static_cast<unsigned>(Jitt_Offset);
    const auto ux = static_cast<unsigned>(x);
    const auto uy = static_cast<unsigned>(y);
    const unsigned hx = hashTable[(hashTable[(offset + ux) & HASH_MASK] ^ uy) & HASH_MASK];
    const unsigned hy = hashTable[(hashTable[(offset + ux + 1) & HASH_MASK] ^ uy) & HASH_MASK];
    jx = jitttab[hx & 0xFF] * JitterScale;
    jy = jitttab[hy & 0xFF] * JitterScale;
    Jitt_Offset = static_cast<int>(offset + 2);
}

void trace_ray_with_offset(int x, int y, double dx, double dy, Colour& colour)
{
    if (Focal_Blur_Is_Used) {
        focal_blur(Camera_Ray, colour, x, y);
        return;
    }

    double jx = 0.0, jy = 0.0;
    if ((opts.Options & ANTIALIAS_FLAG) != 0)
        jitter_pixel_position(x, y, jx, jy);

    if (create_ray(Camera_Ray, x + dx + jx, y + dy + jy, 0)) {
        Trace_Level = 1;
        Total_Depth = 0.0;
        In_Reflection_Ray = 0;
        Trace_Camera_Ray(colour, x, y);
        Finish_Sample(colour);
    } else {
        colour = NO_RAY_COLOUR;
    }
}

void supersample(Colour& colour, int x, int y)
{
    const int depth = opts.Antialias_Depth;
    if (depth < 2)
        return;
    Count(STAT_PIXELS_SUPERSAMPLED);

    const int range = JRanges[depth < 10 ? depth : 9];
    const int step = 2 - depth % 2;
    const double delta = 1.0 / depth / step;

    Colour sample;
    int samples = 1;  // the centre sample that colour holds
    for (int i = -range; i <= range; i += step)
        for (int j = -range; j <= range; j += step) {
            if (i == 0 && j == 0)
                continue;
            double jx, jy;
            jitter_pixel_position(x, y, jx, jy);
            Sample_At(x, y, x + delta * i + jx, y + delta * j + jy, sample);
            colour += sample;
            samples++;
        }
    for (float& channel : colour.channel)
        channel /= static_cast<float>(samples);
}
