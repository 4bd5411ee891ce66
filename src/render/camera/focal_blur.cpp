// Focal blur: the lens grid and variance thresholds of the frame's camera, the jittered lens position of one
// camera ray, and the pixel seen through the lens, sampled in passes until its variance settles.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

#include "foundation/chi2.h"
#include "foundation/qvx_mem.h"
#include "foundation/statsqvx.h"
#include "parser/frame.h"
#include "render/camera.h"
#include "render/camera/internal.h"
#include "render/render.h"
#include "texture/noise.h"

namespace {

struct Lens_Point
{
    double x;
    double y;
};

// Both tables are indexed by the number of samples already taken, so their length must match the
// Blur_Samples that focal_blur reads.
double* Sample_Threshold = nullptr;              // Blur_Samples entries: variance bound after i + 1 samples
Lens_Point* Sample_Grid = nullptr;               // Blur_Samples lens positions in [-0.5, 0.5]^2
const int* Current_Number_Of_Samples = nullptr;  // samples per pass, 0-terminated; null: 4 a pass
// Largest random shift of a lens coordinate either way, in the units of Sample_Grid;
// Build_Lens_Grid sets it from the sample count.
double Max_Jitter = 0.0;
Vector XPerp;
Vector YPerp;
double Focal_Factor = 1.0;  // Focal_Distance / |Direction|: the focal plane in units of the image plane

struct Grid_Unit
{
    int x;
    int y;
};

// Lens grids in units of (jitter, 1/(2 × rings)); the hexagonal ones are spaced by their own jitter.
constexpr Grid_Unit hexgrid2[] = {{-2, 0}, {0, 0}, {2, 0}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
// The order matters: passes take points from the front, and the first seven here are the centre
// and the six outer corners, so a pixel that settles at once has still seen the full width of the
// lens.
constexpr Grid_Unit hexgrid3[] = {{-2, 2},  {-2, -2}, {2, 2},  {2, -2},  {4, 0}, {-4, 0}, {0, 0},
                                  {0, 2},   {0, -2},  {-3, 1}, {-3, -1}, {3, 1}, {3, -1}, {-1, 1},
                                  {-1, -1}, {1, 1},   {1, -1}, {-2, 0},  {2, 0}};
constexpr Grid_Unit hexgrid4[] = {{0, 0},   {-3, 3},  {3, -3}, {-3, -3}, {3, 3},   {-6, 0}, {6, 0},  {-2, 2},
                                  {2, -2},  {-2, -2}, {2, 2},  {-4, 0},  {4, 0},   {-1, 1}, {1, -1}, {-1, -1},
                                  {1, 1},   {-2, 0},  {2, 0},  {-5, 1},  {-5, -1}, {5, 1},  {5, -1}, {-4, 2},
                                  {-4, -2}, {4, 2},   {4, -2}, {-1, 3},  {-1, -3}, {1, 3},  {1, -3}, {-3, 1},
                                  {-3, -1}, {3, 1},   {3, -1}, {0, 2},   {0, -2}};
constexpr int hexgrid2samples[] = {7, 0};
constexpr int hexgrid3samples[] = {7, 6, 6, 0};
constexpr int hexgrid4samples[] = {7, 6, 6, 4, 4, 4, 4, 2, 0};
const double hexjitter2 = std::sqrt(3.0) / 12.0;
const double hexjitter3 = std::sqrt(3.0) / 18.0;
const double hexjitter4 = std::sqrt(3.0) / 24.0;
constexpr Lens_Point grid1[] = {{-0.25, 0.25}, {0.25, 0.25}, {-0.25, -0.25}, {0.25, -0.25}};

// The bound after i + 1 samples is a chi-square value for i + 1 degrees of freedom, scaled so that
// the entry for n - 1 samples equals Variance. With n = 7 that is entry 5; earlier entries are
// smaller, so stopping early takes a calmer pixel.
void Build_Thresholds(const Camera_Struct& camera, int n)
{
    // One sample would mean zero degrees of freedom in the divisor below. The bound hardly matters
    // then, as focal_blur stops once count reaches n. Entry 0 is written, so n must be at least 1.
    if (n < 2) {
        Sample_Threshold[0] = 0.0;
        return;
    }
    const double scale = camera.Variance / chdtri(n - 1, camera.Confidence);
    for (int i = 0; i < n; i++)
        Sample_Threshold[i] = chdtri(i + 1, camera.Confidence) * scale;
}

// The template points, then random free cells of an odd grid until there are n points.
void Build_Lens_Grid(int n)
{
    // The template: the square lens, or the hexagonal one of the ring count that n fills.
    std::span<const Grid_Unit> units;
    double unit_x = 0.0;
    double unit_y = 0.0;
    Current_Number_Of_Samples = nullptr;
    // The templates hold 7, 19 and 37 points, so these tests pick the largest hexagonal one that n
    // can fill; below 7 the square of four points stays.
    if (n > 36) {
        units = hexgrid4, unit_x = hexjitter4, unit_y = 1.0 / 8.0, Current_Number_Of_Samples = hexgrid4samples;
    } else if (n > 18) {
        units = hexgrid3, unit_x = hexjitter3, unit_y = 1.0 / 6.0, Current_Number_Of_Samples = hexgrid3samples;
    } else if (n > 6) {
        units = hexgrid2, unit_x = hexjitter2, unit_y = 1.0 / 4.0, Current_Number_Of_Samples = hexgrid2samples;
    }
    Lens_Point points[std::size(hexgrid4)];
    size_t template_size = std::size(grid1);
    std::copy(std::begin(grid1), std::end(grid1), points);
    if (!units.empty()) {
        template_size = units.size();
        for (size_t i = 0; i < template_size; i++)
            points[i] = {units[i].x * unit_x, units[i].y * unit_y};
    }

    // An exact fit is jittered by its own horizontal unit. Other counts use half the cell width of
    // an even division into n cells: n = 16 gives 1/8.
    if (n == 7)
        Max_Jitter = hexjitter2;
    else if (n == 19)
        Max_Jitter = hexjitter3;
    else if (n == 37)
        Max_Jitter = hexjitter4;
    else
        Max_Jitter = 1.0 / (2.0 * std::sqrt(static_cast<double>(n)));

    const size_t count = static_cast<size_t>(n);
    std::copy_n(points, std::min(count, template_size), Sample_Grid);
    if (count <= template_size)
        return;

    // The rest: centres of random free cells of an odd m x m grid, m² > n, so a free cell always remains.
    const int g = static_cast<int>(std::sqrt(static_cast<double>(n)));
    // For n = 20, g is 4 and m is 5: 25 cells, of which the 19 template points take at most 19.
    // For n = 10, g + 1 = 4 is even, so m is 5 again.
    const int m = (g + 1) % 2 == 1 ? g + 1 : g + 2;
    const size_t side = static_cast<size_t>(m);
    // The search below relies on the cells starting at zero, which marks them free.
    char* used = New_Counted_Array<char>(side * side, "temporary sub-pixel grid");
    // With m = 5, -0.25 becomes 1.25 and so cell 1. The clamp keeps a coordinate of 0.5, which
    // would give m, in the last cell.
    const auto cell = [m](double value) {
        return static_cast<size_t>(std::clamp(static_cast<int>((value + 0.5) * m), 0, m - 1));
    };
    for (size_t i = 0; i < template_size; i++)
        used[cell(points[i].x) * side + cell(points[i].y)] = 1;
    // The index advances when a free cell is found; a taken one just costs another draw.
    for (size_t next = template_size; next < count;) {
        const int i = QVX_RAND() % m;
        const int j = QVX_RAND() % m;
        char& free_cell = used[static_cast<size_t>(i) * side + static_cast<size_t>(j)];
        if (free_cell != 0)
            continue;
        free_cell = 1;
        Sample_Grid[next++] = {(2.0 * i + 1.0) / (2.0 * m) - 0.5, (2.0 * j + 1.0) / (2.0 * m) - 0.5};
    }
    Free_Counted_Array(used);
}

}  // namespace

// The table pointers are overwritten here, so Deinitialize_Focal_Blur must come between two calls.
// Up must not be parallel to Direction, or the lens axes have no direction.
void Initialize_Focal_Blur(const Camera_Struct& camera)
{
    const int n = camera.Blur_Samples;
    Sample_Threshold = New_Counted_Array<double>(static_cast<size_t>(n), "sample threshold list");
    Sample_Grid = New_Counted_Array<Lens_Point>(static_cast<size_t>(n), "sample grid");
    Build_Thresholds(camera, n);
    Build_Lens_Grid(n);
    // For the default camera this gives (1, 0, 0) and then (0, 1, 0). YPerp is derived from XPerp,
    // so both lie across Direction even when Up is tilted.
    XPerp = Normalize(Cross(camera.Up, camera.Direction));
    YPerp = Normalize(Cross(camera.Direction, XPerp));
    Focal_Factor = camera.Focal_Distance / Length(camera.Direction);
}

void Deinitialize_Focal_Blur()
{
    Free_Counted_Array(Sample_Threshold);
    Free_Counted_Array(Sample_Grid);
    Sample_Threshold = nullptr;
    Sample_Grid = nullptr;
    Current_Number_Of_Samples = nullptr;
}

void jitter_camera_ray(Ray_Struct& ray, int k)
{
    const Camera_Struct& camera = *Frame.Camera;
    const double half_aperture = camera.Aperture / 2.0;
    const double jx = (2.0 * QVX_RAND() / 32767.0 - 1.0) * Max_Jitter;
    const double jy = (2.0 * QVX_RAND() / 32767.0 - 1.0) * Max_Jitter;
    const Lens_Point& lens = Sample_Grid[k];
    const Vector offset = half_aperture * (lens.x + jx) * XPerp - half_aperture * (lens.y + jy) * YPerp;
    // From the origin the projection made, so cameras whose origin moves per pixel keep it.
    ray.Origin += offset;
    // The unshifted ray reaches Origin + Focal_Factor * Direction; subtracting the offset aims the
    // shifted ray at that same point, so rays through different lens positions meet there. An
    // already normalised Direction would put the point at the wrong distance.
    ray.Direction = Normalize(Focal_Factor * ray.Direction - offset);
}

void focal_blur(Ray_Struct& ray, Colour& colour, double x, double y)
{
    const int n = Frame.Camera->Blur_Samples;
    constexpr int channels[] = {pRED, pGREEN, pBLUE, pTRANSM};
    double sum[4] = {};
    double squares[4] = {};
    int count = 0;
    int pass = 0;
    colour = Colour();

    while (true) {
        int pass_size = 4;
        // At the terminating 0 the index stays put and passes of 4 follow: n = 25 runs as 7, 6, 6,
        // 4 and 2.
        if (Current_Number_Of_Samples != nullptr && Current_Number_Of_Samples[pass] > 0)
            pass_size = Current_Number_Of_Samples[pass++];

        for (int j = 0; j < pass_size && count < n; j++) {
            // Separate statements fix the order of the draws, which a single expression would
            // leave open.
            const int q1 = QVX_RAND();
            const int q2 = QVX_RAND();
            const int q3 = QVX_RAND();
            const int q4 = QVX_RAND();
            // One of 16 sub-columns plus a shift within it: q1 % 16 = 0 and q3 = 0 give -0.46875 -
            // 0.03125 = -0.5, the pixel's edge.
            const double dx = (2 * (q1 % 16) + 1) / 32.0 - 0.5 + (q3 / 32767.0 - 0.5) / 16.0;
            const double dy = (2 * (q2 % 16) + 1) / 32.0 - 0.5 + (q4 / 32767.0 - 0.5) / 16.0;
            // A position outside the projection keeps this colour and still counts as a sample.
            Colour sample(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
            if (create_ray(ray, x + dx, y + dy, count) != 0) {
                Count(STAT_SAMPLES);
                Trace_Level = 1;
                In_Reflection_Ray = 0;
                Trace(ray, sample, 1.0);
                Clip_Colour(sample, sample);
            }
            colour += sample;
            for (int c = 0; c < 4; c++) {
                sum[c] += sample[channels[c]];
                squares[c] += sample[channels[c]] * sample[channels[c]];
            }
            count++;
        }

        bool settled = true;
        for (int c = 0; c < 4; c++) {
            const double mean = sum[c] / count;
            // This is the variance of the mean, not of the samples: 0, 0, 1, 1 give (0.5 - 0.25) /
            // 4 = 0.0625.
            const float variance = static_cast<float>((squares[c] / count - mean * mean) / count);
            settled = settled && variance < Sample_Threshold[count - 1];
        }
        if (settled || count >= n)
            break;
    }

    // Divides by the samples taken, which may be fewer than n.
    for (float& channel : colour.channel)
        channel /= static_cast<float>(count);
}
