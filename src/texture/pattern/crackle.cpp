// Crackle: one jittered point in every unit cube, and a pattern value from the distances to the nearest
// three of them (or, solid, the noise at the nearest point). The points of the 5 x 5 x 5 block of cubes
// around the last cube evaluated are cached in the pattern, keyed by that cube's coordinates.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "texture/noise.h"
#include "texture/pattern.h"

namespace {

constexpr double CELL_SHIFT = 1e-10;  // a point on a whole coordinate belongs to the cube below it

// A cube coordinate; warped points never exceed 1e17, and a coordinate that is not finite counts as 0.
// The floor is taken through the integer conversion, off libm.
constexpr double FAST_CELL_LIMIT = 4.0e18;
long long Cell_Of(double c)
{
    if (!(std::fabs(c) < FAST_CELL_LIMIT))
        return 0;
    const auto whole = static_cast<long long>(c);
    return static_cast<double>(whole) > c ? whole - 1 : whole;
}

int Cube_Seed(long long x, long long y, long long z)
{
    return hashTable[hashTable[hashTable[x & 0xFFF] ^ (y & 0xFFF)] ^ (z & 0xFFF)];
}

Vector Jittered_Point(long long x, long long y, long long z, int seed)
{
    const Vector& r = Cell_Jitter(seed);
    return Vector(static_cast<double>(x) + r.x, static_cast<double>(y) + r.y, static_cast<double>(z) + r.z);
}

double Crackle_Distance(const Vector& q, const Vector& p, double metric, double offset)
{
    const Vector d = q - p;
    if (metric == 2.0) {
        double s = d.x * d.x + d.y * d.y + d.z * d.z;
        if (offset != 0.0)
            s += offset * offset;
        return s;
    }
    if (metric == 1.0) {
        double s = std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z);
        if (offset != 0.0)
            s += offset;
        return s;
    }
    double s = std::pow(std::fabs(d.x), metric) + std::pow(std::fabs(d.y), metric) + std::pow(std::fabs(d.z), metric);
    if (offset != 0.0)
        s += std::pow(offset, metric);
    return s;
}

void Fill_Cache(Pattern_Values& vals, const long long cube[3], int seed)
{
    for (const Cube_Offset& offset : Block_Offsets()) {
        const long long x = cube[0] + offset.dx, y = cube[1] + offset.dy, z = cube[2] + offset.dz;
        vals.Crackle_Cache[offset.slot] = Jittered_Point(x, y, z, Cube_Seed(x, y, z));
    }
    for (int i = 0; i < 3; i++)
        vals.Crackle_Cube[i] = cube[i];
    vals.Crackle_Last_Cube = seed;
}

bool Cache_Holds(const Pattern_Values& vals, const long long cube[3])
{
    return vals.Crackle_Last_Cube != CRACKLE_NO_CUBE && vals.Crackle_Cube[0] == cube[0] &&
           vals.Crackle_Cube[1] == cube[1] && vals.Crackle_Cube[2] == cube[2];
}

}  // namespace

const std::array<Cube_Offset, CUBE_BLOCK_POINTS>& Block_Offsets()
{
    static const std::array<Cube_Offset, CUBE_BLOCK_POINTS> offsets = [] {
        std::array<Cube_Offset, CUBE_BLOCK_POINTS> table{};
        size_t n = 0;
        for (int i = -2; i <= 2; i++)
            for (int j = -2; j <= 2; j++)
                for (int k = -2; k <= 2; k++) {
                    const int far = (std::abs(i) == 2) + (std::abs(j) == 2) + (std::abs(k) == 2);
                    if (far <= 1)
                        table[n++] = {i, j, k, 25 * (i + 2) + 5 * (j + 2) + (k + 2)};
                }
        return table;
    }();
    return offsets;
}

int PickInCube(const Vector& p, Vector& result)
{
    const long long x = Cell_Of(p.x - CELL_SHIFT), y = Cell_Of(p.y - CELL_SHIFT), z = Cell_Of(p.z - CELL_SHIFT);
    const int seed = Cube_Seed(x, y, z);
    result = Jittered_Point(x, y, z, seed);
    return seed;
}

int IntPickInCube(long long x, long long y, long long z, Vector& result)
{
    const int seed = Cube_Seed(x, y, z);
    result = Jittered_Point(x, y, z, seed);
    return seed;
}

void Cube_Of(const Vector& p, long long cube[3])
{
    cube[0] = Cell_Of(p.x - CELL_SHIFT);
    cube[1] = Cell_Of(p.y - CELL_SHIFT);
    cube[2] = Cell_Of(p.z - CELL_SHIFT);
}

double Crackle_Pattern(const Vector& p, Pattern_Struct* pattern)
{
    Pattern_Values& vals = pattern->Vals;
    if (vals.Crackle_Cache == nullptr)
        return 0.0;
    long long cube[3];
    Cube_Of(p, cube);
    if (!Cache_Holds(vals, cube))
        Fill_Cache(vals, cube, Cube_Seed(cube[0], cube[1], cube[2]));

    const double metric = vals.Crackle_Metric.x;
    const double offset = vals.Crackle_Offset;
    const auto& slots = Block_Offsets();

    // The first three points, sorted; an equal distance keeps the lower slot first.
    double d[3];
    const Vector* point[3];
    for (int n = 0; n < 3; n++) {
        point[n] = &vals.Crackle_Cache[slots[n].slot];
        d[n] = Crackle_Distance(*point[n], p, metric, offset);
    }
    for (int a = 1; a < 3; a++)
        for (int b = a; b > 0 && d[b] < d[b - 1]; b--) {
            std::swap(d[b], d[b - 1]);
            std::swap(point[b], point[b - 1]);
        }
    double d1 = d[0], d2 = d[1], d3 = d[2];
    const Vector* nearest = point[0];

    for (size_t n = 3; n < slots.size(); n++) {
        const Vector& q = vals.Crackle_Cache[slots[n].slot];
        const double dist = Crackle_Distance(q, p, metric, offset);
        if (dist < d1) {
            d3 = d2;
            d2 = d1;
            d1 = dist;
            nearest = &q;
        } else if (dist < d2) {
            d3 = d2;
            d2 = dist;
        } else if (dist < d3)
            d3 = dist;
    }

    const Vector& form = vals.Crackle_Form;
    double value;
    if (vals.Crackle_Solid != 0)
        value = Noise(*nearest, pattern);
    else if (metric == 2.0)
        value = form.x * std::sqrt(d1) + form.y * std::sqrt(d2) + form.z * std::sqrt(d3);
    else if (metric == 1.0)
        value = form.x * d1 + form.y * d2 + form.z * d3;
    else {
        const double root = 1.0 / metric;
        value = form.x * std::pow(d1, root) + form.y * std::pow(d2, root) + form.z * std::pow(d3, root);
    }
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}
