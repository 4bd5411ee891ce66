// The pattern functions: distance ramps, tilings, quilts and spirals; the random value of a unit cell; the
// noise and turbulence patterns; the wave-source patterns; and the grey of a pattern pigment.
#include <cmath>
#include <cstdint>

#include "frontend/options.h"
#include "texture/noise.h"
#include "texture/pattern.h"
#include "texture/pigment.h"
#include "texture/warps.h"

namespace {

constexpr double HALF_PI = 1.5707963267948966;
constexpr double THREE_HALF_PI = 4.71238898038469;
constexpr double INV_TWO_PI = 0.15915494309189535;
constexpr double ONE_THIRD = 0.3333333333333333;

constexpr double TILE_OFFSET = 0.001;             // moves checker and cell boundaries just below the whole numbers
constexpr double BRICK_OFFSET = 0.001;            // added to the mortar to place the first joint
constexpr double RADIAL_AXIS = 0.001;             // nearer the y axis than this the angle means nothing
constexpr double HEX_ROW = 5.196152424;           // 3 sqrt 3: the hexagon tiling repeats this often along z
constexpr double HEX_SCALE = 1.1547005380918363;  // 2 / sqrt 3: one hexagon row becomes 6 units
constexpr double HEX_MIN_EDGE = 0.0001;           // stands in for a slanted-edge fraction of exactly 0
constexpr double QUILT_NORM = 1.154700538;

constexpr int GRANITE_OCTAVES = 6;
constexpr int WRINKLES_OCTAVES = 10;

// Doubles at least this large are whole numbers and convert to no smaller integer type.
constexpr double WHOLE_LIMIT = 4503599627370496.0;  // 2^52

inline double Frac(double t)
{
    return t - Floor(t);
}

// 1 - d inside the unit distance, 0 beyond it.
inline double Ramp_Down(double d)
{
    return d > 1.0 ? 0.0 : 1.0 - d;
}

// The low 12 bits of a whole number in two's complement, whatever its size.
inline unsigned Low_Bits(double whole)
{
    constexpr double BITS_RANGE = 4096.0;
    if (std::fabs(whole) < WHOLE_LIMIT)
        return static_cast<unsigned>(static_cast<int64_t>(whole) & 0xFFF);
    if (!std::isfinite(whole))
        return 0;
    double r = std::fmod(whole, BITS_RANGE);
    if (r < 0.0)
        r += BITS_RANGE;
    return static_cast<unsigned>(r);
}

const Turb_Struct* Classic_Turbulence(const Pattern_Struct* pattern)
{
    const Warps_Struct* last = pattern->Warps;
    if (last == nullptr)
        return nullptr;
    while (last->Next_Warp != nullptr)
        last = last->Next_Warp;
    return last->Warp_Type == WARP_CLASSIC_TURB ? static_cast<const Turb_Struct*>(last) : nullptr;
}

// The hexagon colour by row k of the columns where no edge crosses, and of the slanted-edge columns on
// either side of the edge.
constexpr int HEX_OUTER_COLUMNS[6] = {0, 1, 1, 2, 2, 0};
constexpr int HEX_INNER_COLUMNS[6] = {2, 2, 0, 0, 1, 1};
constexpr int HEX_ABOVE_EDGE[6] = {2, 1, 0, 2, 1, 0};
constexpr int HEX_BELOW_EDGE[6] = {0, 2, 1, 0, 2, 1};

// Value along z + r + arms x angle / 2 pi around the z axis, plus the classic turbulence.
double Spiral_Value(const Vector& p, const Pattern_Struct* pattern)
{
    const double r = std::sqrt(p.x * p.x + p.y * p.y);
    double theta = 0.0;
    if (r != 0.0) {
        const double s = p.y / r;
        theta = p.x >= 0.0 ? std::asin(s) + HALF_PI : THREE_HALF_PI - std::asin(s);
    }
    double turbulence = 0.0;
    if (const Turb_Struct* turb = Classic_Turbulence(pattern))
        turbulence = Turbulence(p, turb, pattern) * turb->Turbulence_Vector.x;
    return p.z + r + pattern->Vals.Arms * theta * INV_TWO_PI + turbulence;
}

// The generator that Noise uses for the pattern: its own, else the scene's.
int Noise_Generator_Of(const Pattern_Struct* pattern)
{
    const int own = (pattern->Flags & NOISE_GENERATOR_MASK) >> NOISE_GENERATOR_SHIFT;
    return own != 0 ? own : opts.Noise_Generator;
}

inline double Clamp_Unit(double t)
{
    return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
}

// The distance to a wave source; exactly 0 counts as 1.
inline double Source_Distance(const Vector& p, const Vector& source)
{
    const double d = Length(p - source);
    return d == 0.0 ? 1.0 : d;
}

}  // namespace

double Planar_Pattern(const Vector& p)
{
    return Ramp_Down(std::fabs(p.y));
}

double Spherical_Pattern(const Vector& p)
{
    return Ramp_Down(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
}

double Cylindrical_Pattern(const Vector& p)
{
    return Ramp_Down(std::sqrt(p.x * p.x + p.z * p.z));
}

double Boxed_Pattern(const Vector& p)
{
    return Ramp_Down(std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))));
}

double Onion_Pattern(const Vector& p)
{
    return std::fmod(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1.0);
}

// Negative values stay negative here; Evaluate_TPat wraps them.
double Gradient_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    const Vector& g = pattern->Vals.Gradient;
    const double value = p.x * g.x + p.y * g.y + p.z * g.z;
    return value > 1.0 ? std::fmod(value, 1.0) : value;
}

// A quarter turn past the angle, so the value runs from 0.25 to 1.25 around the y axis.
double Radial_Pattern(const Vector& p)
{
    if (std::fabs(p.x) < RADIAL_AXIS && std::fabs(p.z) < RADIAL_AXIS)
        return 0.25;
    return (std::atan2(p.x, p.z) + M_PI) * INV_TWO_PI + 0.25;
}

double Leopard_Pattern(const Vector& p)
{
    const double mean = (std::sin(p.x) + std::sin(p.y) + std::sin(p.z)) * ONE_THIRD;
    return mean * mean;
}

double Checker_Pattern(const Vector& p)
{
    const double sum = Floor(p.x + TILE_OFFSET) + Floor(p.y + TILE_OFFSET) + Floor(p.z + TILE_OFFSET);
    // Beyond 2^52 every double is even.
    if (!(std::fabs(sum) < WHOLE_LIMIT))
        return 0.0;
    return (static_cast<int64_t>(sum) & 1) != 0 ? 1.0 : 0.0;
}

// 1 for brick, 0 for mortar. Courses run along y; even and odd courses shift their joints by half a brick,
// along x the odd ones, along z the even ones.
double Brick_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    const double mortar = pattern->Vals.Mortar;
    const Vector& size = pattern->Vals.Brick_Size;
    const double s = mortar + BRICK_OFFSET;
    const double X = (p.x + s) / size.x;
    const double Y = (p.y + s) / size.y;
    const double Z = (p.z + s) / size.z;

    if (Frac(Y) <= mortar / size.y)
        return 0.0;
    const bool odd_course = Frac(Y * 0.5) > 0.5;
    if (Frac(odd_course ? X + 0.5 : X) <= mortar / size.x)
        return 0.0;
    if (Frac(odd_course ? Z : Z + 0.5) <= mortar / size.z)
        return 0.0;
    return 1.0;
}

// 0, 1 or 2: which of the three hexagon colours, in the x-z plane. The plane is cut into unit squares of a
// 6 x 6 tile; the squares of columns 1 and 4 are split by a slanted edge.
double Hexagon_Pattern(const Vector& p)
{
    double x = 2.0 * std::fabs(p.x);
    double z = p.z >= 0.0 ? p.z : HEX_ROW - std::fabs(p.z);
    z *= HEX_SCALE;
    x -= 6.0 * Floor(x / 6.0);
    z -= 6.0 * Floor(z / 6.0);
    if (!std::isfinite(x) || !std::isfinite(z))
        return 0.0;

    const int i = static_cast<int>(Floor(x)) % 6;
    const int k = static_cast<int>(Floor(z)) % 6;
    if (i < 0 || k < 0)
        return 0.0;
    switch (i) {
    case 0:
    case 5:
        return HEX_OUTER_COLUMNS[k];
    case 2:
    case 3:
        return HEX_INNER_COLUMNS[k];
    default: {
        double fx = x - i;
        const double fz = z - k;
        if ((i + k) % 2 != 0)
            fx = 1.0 - fx;
        if (fx == 0.0)
            fx = HEX_MIN_EDGE;
        return fz / fx >= 1.0 ? HEX_ABOVE_EDGE[k] : HEX_BELOW_EDGE[k];
    }
    }
}

double quilt_cubic(double t, double c0, double c1)
{
    const double u = 1.0 - t;
    return (t * t * t + 3.0 * t * u * u * c0 + 3.0 * t * t * u * c1) * QUILT_NORM;
}

double Quilted_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    const Vector q(Frac(p.x) - 0.5, Frac(p.y) - 0.5, Frac(p.z) - 0.5);
    const double r = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    const double k = quilt_cubic(r, pattern->Vals.Control0, pattern->Vals.Control1);
    return (std::fabs(k * q.x) + std::fabs(k * q.y) + std::fabs(k * q.z)) * ONE_THIRD;
}

double Spiral1_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    return Spiral_Value(p, pattern);
}

double Spiral2_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    const double r = std::sqrt(p.x * p.x + p.y * p.y);
    return Triangle_Wave(Spiral_Value(p, pattern)) + Triangle_Wave(r);
}

// One random value per unit cell, from a generator seeded by the cell and then given back its state.
double Cells_Pattern(const Vector& p)
{
    const unsigned cx = Low_Bits(Floor(p.x + TILE_OFFSET));
    const unsigned cy = Low_Bits(Floor(p.y + TILE_OFFSET));
    const unsigned cz = Low_Bits(Floor(p.z + TILE_OFFSET));
    const unsigned seed = hashTable[hashTable[hashTable[cx] ^ cy] ^ cz];

    return Cell_Jitter(static_cast<int>(seed)).x;  // the first draw after seeding the stream
}

double Dents_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    const double n = Noise(p, pattern);
    return n * n * n;
}

// Bands along x; marble gets the turbulence here, not from the warps.
double Marble_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    if (const Turb_Struct* turb = Classic_Turbulence(pattern))
        return p.x + Turbulence(p, turb, pattern) * turb->Turbulence_Vector.x;
    return p.x;
}

// The warps have displaced the point by the turbulence already; agate adds it once more.
double Agate_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    double turbulence = 0.0;
    if (const Turb_Struct* turb = Classic_Turbulence(pattern))
        turbulence = Turbulence(p, turb, pattern);
    const double v = (cycloidal(1.1 * p.z + 1.3 * turbulence * pattern->Vals.Agate_Turb_Scale) + 1.0) * 0.5;
    if (v < 0.0)
        return 0.0;
    return std::pow(std::fmin(v, 1.0), 0.77);
}

// Rings around the z axis, wobbled by the vector turbulence.
double Wood_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    double tx = 0.0;
    double ty = 0.0;
    if (const Turb_Struct* turb = Classic_Turbulence(pattern)) {
        Vector d;
        DTurbulence(d, p, turb);
        tx = cycloidal((p.x + d.x) * turb->Turbulence_Vector.x);
        ty = cycloidal((p.y + d.y) * turb->Turbulence_Vector.y);
    }
    const double x = p.x + tx;
    const double y = p.y + ty;
    return std::sqrt(x * x + y * y);
}

// Flattened: the noise of every octave is inlined, the costliest call of the renderer.
[[gnu::flatten]] double Granite_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    const bool classic = Noise_Generator_Of(pattern) == 1;
    const Vector base = p * 4.0;
    double freq = 1.0;
    double sum = 0.0;
    for (int octave = 0; octave < GRANITE_OCTAVES; octave++) {
        const double n = Noise(base * freq, pattern);
        const double t = classic ? std::fabs(0.5 - n) : std::fmin(std::fabs(1.0 - 2.0 * n), 0.5);
        sum += t / freq;
        freq *= 2.0;
    }
    return sum;
}

// Flattened: the noise of every octave is inlined, the costliest call of the renderer.
[[gnu::flatten]] double Wrinkles_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    // The newer generators reach their extremes less often; their noise is stretched and clamped.
    const bool stretched = Noise_Generator_Of(pattern) > 1;
    const auto noise = [&](const Vector& q) {
        const double n = Noise(q, pattern);
        return stretched ? Clamp_Unit(2.0 * n - 0.5) : n;
    };
    double value = noise(p);
    double scale = 2.0;
    double amplitude = 0.5;
    for (int octave = 1; octave < WRINKLES_OCTAVES; octave++) {
        value += amplitude * noise(p * scale);
        scale *= 2.0;
        amplitude *= 0.5;
    }
    return value * 0.5;
}

// The pattern's own frequency and phase act inside the sum, and again on the result in Evaluate_TPat.
double Ripples_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    double sum = 0.0;
    for (int i = 0; i < Number_Of_Waves; i++) {
        const double d = Source_Distance(p, Wave_Sources[i]);
        sum += cycloidal(d * pattern->Frequency + pattern->Phase);
    }
    return (sum / Number_Of_Waves + 1.0) * 0.5;
}

double Waves_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    double sum = 0.0;
    for (int i = 0; i < Number_Of_Waves; i++) {
        const double d = Source_Distance(p, Wave_Sources[i]);
        const double f = frequency[i];
        sum += cycloidal(d * pattern->Frequency * f + pattern->Phase) / f;
    }
    return (sum / Number_Of_Waves + 2.5) * 0.2;
}

// The grey of the pattern's own pigment at the point; 0 where it has none or finds no colour.
double Pigment_Pattern(const Vector& p, const Pattern_Struct* pattern, const istk_entry* intersection)
{
    Pigment_Struct* pigment = pattern->Vals.Pattern_Pigment;
    if (pigment == nullptr)
        return 0.0;
    Colour colour;
    if (!Compute_Pigment(colour, pigment, p, intersection))
        return 0.0;
    return 0.297 * colour.Red() + 0.589 * colour.Green() + 0.114 * colour.Blue();
}
