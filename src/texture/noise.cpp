// Lattice and gradient noise, turbulence, the two waves, the tables behind them and the random stream.
#include "texture/noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "foundation/qvx_mem.h"
#include "foundation/statsqvx.h"
#include "frontend/options.h"
#include "texture/pattern.h"
#include "texture/warps.h"

uint32_t qvx_rand_state = 1;

unsigned short hashTable[HASH_TABLE_SIZE];
double RTable[RTABLE_SIZE];
int NoisePermutation[SOLID_TABLE_SIZE];
Vector NoiseGradients[SOLID_TABLE_SIZE];

int Number_Of_Waves = DEFAULT_NUMBER_OF_WAVES;
Vector* Wave_Sources = nullptr;
double* frequency = nullptr;

namespace {

constexpr int HASH_CELLS = 4096;  // lattice cells per axis before the pattern repeats
constexpr int HASH_MASK = HASH_CELLS - 1;
constexpr int HASH_OFFSET = 10000;  // added to a cell before masking, as the tables were made for it
constexpr int SOLID_CELLS = 2048;
constexpr int SOLID_MASK = SOLID_CELLS - 1;
constexpr double SOLID_SHIFT = 10000000.023157213;    // moves the gradient lattice off the integer points
constexpr double NEGATIVE_CELL_SHIFT = 0.9999999999;  // a negative coordinate truncates into the cell below
constexpr double MIN_GRADIENT_SQUARE = 0.00001;       // shorter draws give no usable direction
constexpr int NEW_NOISE_VERSION = 350;                // language version of generators 2 and 3
constexpr double TWO_PI = 6.283185307179586;

// Below this every double converts to a 64-bit integer; beyond it every double is a whole number.
constexpr double FAST_CELL_LIMIT = 4.0e18;

// The fixed values of the even RTable entries. The first eight are the classic ones; the rest are spread
// over [-1, 1] by a private fixed-seed generator, so the list is the same on every run and leaves the
// shared stream alone.
constexpr int RTABLE_VALUES = RTABLE_SIZE / 2;
constexpr std::array<double, 8> FIRST_RTABLE_VALUES = {-1.0,     0.604974,   -0.937102, 0.414115,
                                                       0.576226, -0.0161593, 0.432334,  0.103685};

constexpr std::array<double, RTABLE_VALUES> Make_RTable_Values()
{
    std::array<double, RTABLE_VALUES> values{};
    uint64_t state = 0x5155564958ULL;
    for (int i = 0; i < RTABLE_VALUES; i++) {
        if (i < static_cast<int>(FIRST_RTABLE_VALUES.size())) {
            values[i] = FIRST_RTABLE_VALUES[i];
            continue;
        }
        state += 0x9E3779B97F4A7C15ULL;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        values[i] = static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
    return values;
}

constexpr std::array<double, RTABLE_VALUES> RTABLE_EVEN = Make_RTable_Values();

// The even RTable entries and the odd ones that are half of them, as Fill_RTable stores them.
constexpr double RTable_Entry(int i)
{
    return i % 2 == 0 ? RTABLE_EVEN[i / 2] : RTABLE_EVEN[i / 2] * 0.5;
}

// The twelve RTable entries that a lattice corner of hash h reads for the three components of DNoise,
// laid out so that x and y are summed side by side in one pair of lanes and z alone.
using Double_Pair = double __attribute__((vector_size(16)));

struct alignas(16) Corner_Coefficients
{
    double xy[4][2];  // constant, then the factors of dx, dy and dz
    double z[4];

    Double_Pair XY(int k) const { return Double_Pair{xy[k][0], xy[k][1]}; }
};

struct Corner_Coefficient_Table
{
    Corner_Coefficients hash[256];
};

constexpr Corner_Coefficient_Table Make_Corner_Coefficients()
{
    Corner_Coefficient_Table table{};
    constexpr int TERMS[4] = {1, 2, 4, 6};
    for (int h = 0; h < 256; h++) {
        for (int k = 0; k < 4; k++) {
            table.hash[h].xy[k][0] = RTable_Entry(2 * h + TERMS[k]);
            table.hash[h].xy[k][1] = RTable_Entry(2 * h + 8 + TERMS[k]);
            table.hash[h].z[k] = RTable_Entry(2 * h + 16 + TERMS[k]);
        }
    }
    return table;
}

constexpr Corner_Coefficient_Table CORNER_COEFFICIENTS = Make_Corner_Coefficients();

struct Cell_Jitter_Table
{
    Vector offsets[CELL_SEEDS];
};

constexpr Cell_Jitter_Table Make_Cell_Jitter()
{
    Cell_Jitter_Table table{};
    for (int seed = 0; seed < CELL_SEEDS; seed++) {
        uint32_t state = static_cast<uint32_t>(seed);
        double draws[3];
        for (double& draw : draws) {
            state = state * 1812433253u + 12345u;
            draw = static_cast<double>((state >> 16) & 0x7FFF) / 32767.0;
        }
        table.offsets[seed] = Vector(draws[0], draws[1], draws[2]);
    }
    return table;
}

constexpr Cell_Jitter_Table CELL_JITTER = Make_Cell_Jitter();

// The stream state that the table build reached just before the wave tables, for rebuilding them.
uint32_t wave_table_state = 0;

// One axis of a lattice cell: the table index of the cell, the fraction inside it and its smooth weight.
struct Lattice_Axis
{
    int index;
    double fraction;
    double weight;
};

// The cell is taken in double and reduced modulo the table size before any conversion, so coordinates of
// any size stay inside the tables; below 2^31 the result is that of the 32-bit cell.
[[gnu::noinline]] int Far_Cell_Index(double c, int cells, int offset)
{
    if (!std::isfinite(c))
        return offset % cells;
    double r = std::fmod(c, static_cast<double>(cells)) + offset;
    r = std::fmod(r, static_cast<double>(cells));
    if (r < 0.0)
        r += cells;
    return static_cast<int>(r);
}

inline double Smooth(double f)
{
    return f * f * (3.0 - 2.0 * f);
}

inline Lattice_Axis Lattice_Cell(double c)
{
    if (std::fabs(c) < FAST_CELL_LIMIT) {
        const int64_t i = static_cast<int64_t>(c >= 0.0 ? c : c - NEGATIVE_CELL_SHIFT);
        const double f = c - static_cast<double>(i);
        return {static_cast<int>((i + HASH_OFFSET) & HASH_MASK), f, Smooth(f)};
    }
    return {Far_Cell_Index(c, HASH_CELLS, HASH_OFFSET), 0.0, 0.0};
}

// Gradient-noise cell: floor of the shifted coordinate, reduced to the 2048 gradients.
struct Solid_Axis
{
    int b0;
    int b1;
    double r0;
    double r1;
    double weight;
};

inline Solid_Axis Solid_Cell(double c)
{
    const double t = c + SOLID_SHIFT;
    int b0;
    double r0;
    if (std::fabs(t) < FAST_CELL_LIMIT) {
        int64_t n = static_cast<int64_t>(t);
        if (t < static_cast<double>(n))
            n--;
        b0 = static_cast<int>(n & SOLID_MASK);
        r0 = t - static_cast<double>(n);
    } else {
        b0 = Far_Cell_Index(t, SOLID_CELLS, 0);
        r0 = 0.0;
    }
    return {b0, (b0 + 1) & SOLID_MASK, r0, r0 - 1.0, Smooth(r0)};
}

// The eight corners of a lattice cell: each corner's 8-bit hash h (its RTable offset is 2h) and its
// trilinear weight.
struct Cell_Corners
{
    int h[8];
    double weight[8];
    double dx[2], dy[2], dz[2];
};

inline void Find_Corners(Cell_Corners& corners, const Vector& p)
{
    const Lattice_Axis x = Lattice_Cell(p.x);
    const Lattice_Axis y = Lattice_Cell(p.y);
    const Lattice_Axis z = Lattice_Cell(p.z);

    const double wx[2] = {1.0 - x.weight, x.weight};
    const double wy[2] = {1.0 - y.weight, y.weight};
    const double wz[2] = {1.0 - z.weight, z.weight};
    corners.dx[0] = x.fraction;
    corners.dx[1] = x.fraction - 1.0;
    corners.dy[0] = y.fraction;
    corners.dy[1] = y.fraction - 1.0;
    corners.dz[0] = z.fraction;
    corners.dz[1] = z.fraction - 1.0;

    // Four lookups on the first two axes serve all eight corners; the doubled table needs no masking.
    for (int a = 0; a < 2; a++) {
        const int hx = hashTable[x.index + a];
        for (int b = 0; b < 2; b++) {
            const int hxy = hashTable[hx ^ (y.index + b)];
            for (int c = 0; c < 2; c++) {
                const int corner = a * 4 + b * 2 + c;
                corners.h[corner] = hashTable[hxy ^ (z.index + c)] & 0xFF;
                corners.weight[corner] = wx[a] * wy[b] * wz[c];
            }
        }
    }
}

// One component of the lattice sum; `offset` selects the x, y or z set of RTable entries.
inline double Lattice_Sum(const Cell_Corners& corners, int offset)
{
    double sum = 0.0;
    for (int corner = 0; corner < 8; corner++) {
        const double* r = &RTable[2 * corners.h[corner] + offset];
        const double dx = corners.dx[corner >> 2];
        const double dy = corners.dy[(corner >> 1) & 1];
        const double dz = corners.dz[corner & 1];
        sum += (r[1] + r[2] * dx + r[4] * dy + r[6] * dz) * corners.weight[corner];
    }
    return sum;
}

inline int Noise_Generator_Of(const Pattern_Struct* pattern)
{
    int generator = 0;
    if (pattern != nullptr)
        generator = (pattern->Flags & NOISE_GENERATOR_MASK) >> NOISE_GENERATOR_SHIFT;
    return generator != 0 ? generator : opts.Noise_Generator;
}

void Build_Hash_Table()
{
    QVX_SRAND(0);
    for (int i = 0; i < HASH_CELLS; i++)
        hashTable[i] = static_cast<unsigned short>(i);
    for (int i = HASH_CELLS - 1; i >= 0; i--)
        std::swap(hashTable[i], hashTable[QVX_RAND() % HASH_CELLS]);
    std::copy(hashTable, hashTable + HASH_CELLS, hashTable + HASH_CELLS);
}

double Gradient_Draw()
{
    return static_cast<double>(QVX_RAND() % 4096 - 2048) / 2048.0;
}

void Build_Solid_Tables()
{
    QVX_SRAND(1);
    for (int i = 0; i < SOLID_CELLS; i++) {
        Vector v;
        double s;
        do {
            v.x = Gradient_Draw();
            v.y = Gradient_Draw();
            v.z = Gradient_Draw();
            s = Dot(v, v);
        } while (s > 1.0 || s < MIN_GRADIENT_SQUARE);
        NoiseGradients[i] = v / std::sqrt(s);
    }

    // Every second position from the top, within the identity-filled range, so that every build gives the
    // same permutation.
    for (int i = 0; i < SOLID_CELLS; i++)
        NoisePermutation[i] = i;
    for (int i = SOLID_CELLS - 1; i > 0; i -= 2)
        std::swap(NoisePermutation[i], NoisePermutation[QVX_RAND() % SOLID_CELLS]);

    // In ascending order: the last two copies repeat the first two entries.
    for (int i = 0; i < SOLID_CELLS + 2; i++) {
        NoisePermutation[SOLID_CELLS + i] = NoisePermutation[i];
        NoiseGradients[SOLID_CELLS + i] = NoiseGradients[i];
    }
}

void Fill_RTable()
{
    for (int k = 0; k < RTABLE_VALUES; k++) {
        RTable[2 * k] = RTABLE_EVEN[k];
        RTable[2 * k + 1] = RTABLE_EVEN[k] * 0.5;
    }
}

void Allocate_Wave_Tables()
{
    frequency = New_Counted_Array<double>(static_cast<size_t>(Number_Of_Waves),
                                          "wave frequency table: use lower Number_Of_Waves");
    Wave_Sources = New_Counted_Array<Vector>(static_cast<size_t>(Number_Of_Waves),
                                             "wave sources table: use lower Number_Of_Waves");
}

void Fill_Wave_Tables()
{
    for (int j = 0; j < Number_Of_Waves; j++) {
        Vector d;
        DNoise(d, Vector(j, 0.0, 0.0));
        Wave_Sources[j] = Normalize(d);
        frequency[j] = QVX_RAND() / 32767.0 + 0.01;
    }
}

}  // namespace

const Vector& Cell_Jitter(int seed)
{
    return CELL_JITTER.offsets[seed];
}

void Initialize_Noise()
{
    Free_Noise_Tables();
    Build_Hash_Table();
    Build_Solid_Tables();
    wave_table_state = QVX_GET_OLD_RAND();
    Allocate_Wave_Tables();
    Fill_RTable();
    Fill_Wave_Tables();
}

void Free_Noise_Tables()
{
    Free_Counted_Array(frequency);
    Free_Counted_Array(Wave_Sources);
    frequency = nullptr;
    Wave_Sources = nullptr;
}

void Set_Number_Of_Waves(int count)
{
    Number_Of_Waves = std::max(count, 1);
    if (Wave_Sources == nullptr)
        return;

    const uint32_t live_state = QVX_GET_OLD_RAND();
    Free_Noise_Tables();
    QVX_SRAND(wave_table_state);
    Allocate_Wave_Tables();
    Fill_Wave_Tables();
    QVX_SRAND(live_state);
}

double Noise(const Vector& EPoint, const Pattern_Struct* TPat)
{
    Count(STAT_NOISE_CALLS);
    const int generator = Noise_Generator_Of(TPat);
    const bool new_noise = opts.Language_Version >= NEW_NOISE_VERSION;

    double value;
    if (generator == 3 && new_noise)
        value = (SolidNoise(EPoint) * 1.59 + 0.985) * 0.5;
    else {
        Cell_Corners corners;
        Find_Corners(corners, EPoint);
        const double sum = Lattice_Sum(corners, 0);
        value = (generator == 2 && new_noise) ? (sum + 1.05242) * 0.48985582 : sum + 0.5;
    }
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

void DNoise(Vector& result, const Vector& EPoint)
{
    Count(STAT_DNOISE_CALLS);
    Cell_Corners corners;
    Find_Corners(corners, EPoint);

    // The x, y and z sets of RTable entries summed as in Lattice_Sum, term by term in the same order.
    Double_Pair xy = {0.0, 0.0};
    double z = 0.0;
    for (int corner = 0; corner < 8; corner++) {
        const Corner_Coefficients& c = CORNER_COEFFICIENTS.hash[corners.h[corner]];
        const double dx = corners.dx[corner >> 2];
        const double dy = corners.dy[(corner >> 1) & 1];
        const double dz = corners.dz[corner & 1];
        const double w = corners.weight[corner];
        xy += (c.XY(0) + c.XY(1) * dx + c.XY(2) * dy + c.XY(3) * dz) * w;
        z += (c.z[0] + c.z[1] * dx + c.z[2] * dy + c.z[3] * dz) * w;
    }
    result = {xy[0], xy[1], z};
}

double SolidNoise(const Vector& EPoint)
{
    const Solid_Axis x = Solid_Cell(EPoint.x);
    const Solid_Axis y = Solid_Cell(EPoint.y);
    const Solid_Axis z = Solid_Cell(EPoint.z);
    const int* P = NoisePermutation;
    const Vector* G = NoiseGradients;

    const int i = P[x.b0];
    const int j = P[x.b1];
    const int b00 = P[i + y.b0];
    const int b10 = P[j + y.b0];
    const int b01 = P[i + y.b1];
    const int b11 = P[j + y.b1];

    auto plane = [&](int bz, double rz) {
        double u = Dot(G[b00 + bz], Vector(x.r0, y.r0, rz));
        double v = Dot(G[b10 + bz], Vector(x.r1, y.r0, rz));
        const double a = u + x.weight * (v - u);
        u = Dot(G[b01 + bz], Vector(x.r0, y.r1, rz));
        v = Dot(G[b11 + bz], Vector(x.r1, y.r1, rz));
        const double b = u + x.weight * (v - u);
        return a + y.weight * (b - a);
    };
    const double c = plane(z.b0, z.r0);
    const double d = plane(z.b1, z.r1);
    return c + z.weight * (d - c);
}

void SolidDNoise(const Vector& EPoint, Vector& result)
{
    const Solid_Axis x = Solid_Cell(EPoint.x);
    const Solid_Axis y = Solid_Cell(EPoint.y);
    const Solid_Axis z = Solid_Cell(EPoint.z);
    const int* P = NoisePermutation;
    const Vector* G = NoiseGradients;

    const int i = P[x.b0];
    const int j = P[x.b1];
    const int b00 = P[i + y.b0];
    const int b10 = P[j + y.b0];
    const int b01 = P[i + y.b1];
    const int b11 = P[j + y.b1];

    auto lerp = [](double t, const Vector& u, const Vector& v) { return u + t * (v - u); };
    auto plane = [&](int bz) {
        const Vector a = lerp(x.weight, G[b00 + bz], G[b10 + bz]);
        const Vector b = lerp(x.weight, G[b01 + bz], G[b11 + bz]);
        return lerp(y.weight, a, b);
    };
    result = lerp(z.weight, plane(z.b0), plane(z.b1));
}

// Flattened: the noise of every octave is inlined, the costliest call of the renderer.
[[gnu::flatten]] double Turbulence(const Vector& EPoint, const Turb_Struct* Turb, const Pattern_Struct* TPat)
{
    const bool new_style = Noise_Generator_Of(TPat) >= 2 && opts.Language_Version >= NEW_NOISE_VERSION;

    double value = Noise(EPoint, TPat);
    if (new_style)
        value = std::clamp(2.0 * value - 0.5, 0.0, 1.0);

    double freq = Turb->Lambda;
    double amp = Turb->Omega;
    for (int i = 2; i <= Turb->Octaves; i++) {
        double n = Noise(freq * EPoint, TPat);
        if (new_style)
            n = 2.0 * n - 0.5;
        value += amp * n;
        if (i < Turb->Octaves) {
            freq *= Turb->Lambda;
            amp *= Turb->Omega;
        }
    }
    return value;
}

// Flattened: the noise of every octave is inlined, the costliest call of the renderer.
[[gnu::flatten]] void DTurbulence(Vector& result, const Vector& EPoint, const Turb_Struct* Turb)
{
    DNoise(result, EPoint);
    double freq = Turb->Lambda;
    double amp = Turb->Omega;
    for (int i = 2; i <= Turb->Octaves; i++) {
        Vector d;
        DNoise(d, freq * EPoint);
        result += amp * d;
        if (i < Turb->Octaves) {
            freq *= Turb->Lambda;
            amp *= Turb->Omega;
        }
    }
}

double cycloidal(double x)
{
    if (x >= 0.0)
        return std::sin(TWO_PI * (x - Floor(x)));
    return -std::sin(TWO_PI * (-x - Floor(-x)));
}

double Triangle_Wave(double x)
{
    double f = x >= 0.0 ? x - Floor(x) : x + Floor(-x) + 1.0;
    if (f >= 0.5)
        f = 1.0 - f;
    return 2.0 * f;
}
