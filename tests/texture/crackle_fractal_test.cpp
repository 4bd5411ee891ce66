// Crackle against a brute-force search of the 125 cubes around a point, its cache across cubes that share
// a seed, the jittered cell points; and the fractal patterns against orbits computed with std::complex.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <string>

#include "foundation/qvx_mem.h"
#include "frontend/options.h"
#include "texture/noise.h"
#include "texture/pattern.h"

namespace {

// Each test gets freshly built noise tables and frees them afterwards, so a test that needs them
// has to use this fixture; the fractal tests further down run without it.
class CrackleTest : public ::testing::Test
{
protected:
    void SetUp() override { Initialize_Noise(); }
    void TearDown() override { Free_Noise_Tables(); }
};

// The result owns a newly allocated cache, so each test hands its pattern to Destroy_TPat_Fields
// when done. One metric fills all three components, matching the single exponent that Brute_Force
// takes.
Pattern_Struct Crackle(Vector form, double metric, double offset = 0.0)
{
    Pattern_Struct pattern;
    Init_TPat_Fields(&pattern);
    pattern.Type = PATTERN_CRACKLE;
    pattern.Vals.Crackle_Form = form;
    pattern.Vals.Crackle_Metric = Vector(metric, metric, metric);
    pattern.Vals.Crackle_Offset = offset;
    pattern.Vals.Crackle_Cache = New_Counted_Array<Vector>(CRACKLE_CACHE_SIZE, "crackle cache");
    // No cube has been visited yet, so the first evaluation must not take the new cache for the
    // neighbourhood of a real cube.
    pattern.Vals.Crackle_Last_Cube = CRACKLE_NO_CUBE;
    return pattern;
}

// The three smallest distances over all 125 cubes of the block, from the definition.
double Brute_Force(const Vector& p, Vector form, double m, double offset)
{
    // The small nudge puts a whole coordinate into the cube below: 1.0 becomes 0.9999999999 and
    // floors to 0, the rule that CellPointsLieInTheirCubeAndLeaveTheStreamAlone checks for
    // PickInCube.
    const long long cx = static_cast<long long>(std::floor(p.x - 1e-10));
    const long long cy = static_cast<long long>(std::floor(p.y - 1e-10));
    const long long cz = static_cast<long long>(std::floor(p.z - 1e-10));
    std::array<double, 125> d{};
    size_t n = 0;
    for (int i = -2; i <= 2; i++)
        for (int j = -2; j <= 2; j++)
            for (int k = -2; k <= 2; k++) {
                Vector q;
                IntPickInCube(cx + i, cy + j, cz + k, q);
                const Vector e = q - p;
                // The sums stay unrooted here. The root keeps their order for a positive metric,
                // so sorting works without it and only the three smallest need it.
                double s = std::pow(std::fabs(e.x), m) + std::pow(std::fabs(e.y), m) + std::pow(std::fabs(e.z), m);
                // The offset acts as a distance along a fourth axis. It adds the same amount to
                // every sum, so it changes the values but not which points are nearest.
                if (offset != 0.0)
                    s += std::pow(offset, m);
                d[n++] = s;
            }
    std::sort(d.begin(), d.end());
    const double value =
        form.x * std::pow(d[0], 1 / m) + form.y * std::pow(d[1], 1 / m) + form.z * std::pow(d[2], 1 / m);
    // A form such as {1, 0, 0} passes on the nearest distance itself, which can exceed 1.
    return std::clamp(value, 0.0, 1.0);
}

TEST_F(CrackleTest, CellPointsLieInTheirCubeAndLeaveTheStreamAlone)
{
    // A recognisable seed: the last check of this test reads it back, so a pick that moved the
    // shared random stream and did not restore it would fail.
    QVX_SRAND(777);
    Vector on_corner, inside;
    // A whole coordinate belongs to the cube below it.
    const int seed = PickInCube(Vector(1, 1, 1), on_corner);
    EXPECT_EQ(IntPickInCube(0, 0, 0, inside), seed);
    EXPECT_EQ(on_corner, inside);
    for (int axis = 0; axis < 3; axis++) {
        EXPECT_GE(inside[axis], 0.0);
        EXPECT_LE(inside[axis], 1.0);
    }
    Vector far;
    EXPECT_EQ(IntPickInCube(4096, 0, 0, far), seed);  // the seed is a 12-bit hash
    EXPECT_EQ(far, inside + Vector(4096, 0, 0));
    EXPECT_EQ(QVX_GET_OLD_RAND(), 777u);
}

TEST_F(CrackleTest, JitterTableHoldsTheDrawsAfterEachSeed)
{
    // The loop reseeds the shared generator for each seed, so its state is kept here and put back
    // at the end.
    const uint32_t saved = QVX_GET_OLD_RAND();
    for (int seed = 0; seed < CELL_SEEDS; seed++) {
        QVX_SRAND(static_cast<uint32_t>(seed));
        // The draws go into named variables because C++ leaves the evaluation order of constructor
        // arguments open, and the components must follow the order of the stream.
        const double r1 = QVX_RAND() / 32767.0;
        const double r2 = QVX_RAND() / 32767.0;
        const double r3 = QVX_RAND() / 32767.0;
        ASSERT_EQ(Cell_Jitter(seed), Vector(r1, r2, r3)) << seed;
    }
    QVX_SRAND(saved);
}

TEST_F(CrackleTest, ValuesMatchTheNearestThreePoints)
{
    // The forms take the second distance minus the first, the first alone, or a mix of the second
    // and third, under metrics 1, 2 and 3, with and without an offset.
    const struct
    {
        Vector form;
        double metric, offset;
    } cases[] = {
        {{-1, 1, 0}, 2, 0},  {{1, 0, 0}, 2, 0},  {{0, 0.5, 0.5}, 2, 0.3}, {{-1, 1, 0}, 1, 0},
        {{1, 0, 0}, 1, 0.2}, {{-1, 1, 0}, 3, 0}, {{0.5, 0, 0}, 3, 0.1},
    };
    for (const auto& c : cases) {
        Pattern_Struct pattern = Crackle(c.form, c.metric, c.offset);
        for (int i = 0; i < 40; i++) {
            // The points run from (-5.1, 0.05, 2.9) to (9.33, 9.02, -13.09), across cubes on both
            // sides of zero. One pattern serves all forty, so stale cache entries would show up as
            // wrong values.
            const Vector p(0.37 * i - 5.1, 0.23 * i + 0.05, -0.41 * i + 2.9);
            EXPECT_NEAR(Evaluate_TPat(&pattern, p, nullptr), Brute_Force(p, c.form, c.metric, c.offset), 1e-12)
                << "metric " << c.metric << " at " << i;
        }
        Destroy_TPat_Fields(&pattern);
    }
}

TEST_F(CrackleTest, CubesSharingASeedKeepTheirOwnPoints)
{
    Pattern_Struct pattern = Crackle({-1, 1, 0}, 2);
    const Vector near_point(0.3, 0.6, 0.2), far_point(4096.3, 0.6, 0.2);
    // The order matters: this call fills the cache, the far point then brings in cubes with the
    // same seeds 4096 further on, and the repeated near point must return exactly the first value.
    const double near_value = Evaluate_TPat(&pattern, near_point, nullptr);
    EXPECT_NEAR(Evaluate_TPat(&pattern, far_point, nullptr), Brute_Force(far_point, {-1, 1, 0}, 2, 0), 1e-12);
    EXPECT_EQ(Evaluate_TPat(&pattern, near_point, nullptr), near_value);
    Destroy_TPat_Fields(&pattern);
}

TEST_F(CrackleTest, SolidCellsTakeTheNoiseAtTheirPoint)
{
    Pattern_Struct pattern = Crackle({-1, 1, 0}, 2);
    pattern.Vals.Crackle_Solid = 1;
    Vector point;
    PickInCube(Vector(2.5, 2.5, 2.5), point);
    // The cell point itself is its own nearest point.
    EXPECT_EQ(Evaluate_TPat(&pattern, point, nullptr), Noise(point, &pattern));
    Destroy_TPat_Fields(&pattern);
}

// Fractals: the orbit of the definition, with the colourings read off the last value.
Pattern_Struct Fractal(unsigned short type, int iterations, int exponent = 2)
{
    Pattern_Struct pattern;
    Init_TPat_Fields(&pattern);
    pattern.Type = type;
    pattern.Frequency = 0.0f;
    pattern.Vals.Max_Iteration = iterations;
    pattern.Vals.Fractal_Exponent = exponent;
    pattern.Vals.Exterior_Factor = pattern.Vals.Interior_Factor = 1.0;
    // Reference_Orbit has the same constant written out as c; change both together.
    pattern.Vals.Fractal_Coord = UV_Vect(-0.4, 0.6);
    return pattern;
}

using Cx = std::complex<double>;

// The real part of the last orbit value (frequency off: only a negative value is wrapped) (exterior and interior type
// 2), or of the escaping one.
double Reference_Orbit(unsigned short type, Cx p, int iterations, int n)
{
    const Cx c(-0.4, 0.6);
    // This and the range test below rely on the numeric order of the PATTERN_ constants, so
    // renumbering them could select the wrong map.
    const bool magnet = type >= PATTERN_MAGNET1M;
    const bool mandel_form =
        (type >= PATTERN_MANDEL && type <= PATTERN_MANDELX) || type == PATTERN_MAGNET1M || type == PATTERN_MAGNET2M;
    // The Mandelbrot forms add the point itself, the Julia forms the fixed constant. Only the
    // magnet Mandelbrot forms start from zero; the others start from the point.
    const Cx k = mandel_form ? p : c;
    Cx z = (type == PATTERN_MAGNET1M || type == PATTERN_MAGNET2M) ? Cx(0, 0) : p;
    for (int i = 0; i < iterations; i++) {
        if (type == PATTERN_MAGNET1M || type == PATTERN_MAGNET1J)
            z = std::pow((z * z + k - 1.0) / (2.0 * z + k - 2.0), 2);
        else if (magnet)
            z = std::pow((z * z * z + 3.0 * (k - 1.0) * z + (k - 1.0) * (k - 2.0)) /
                             (3.0 * z * z + 3.0 * (k - 2.0) * z + (k - 1.0) * (k - 2.0) + 1.0),
                         2);
        else {
            Cx power = 1;
            for (int m = 0; m < n; m++)
                power *= z;
            z = power + k;
        }
        // std::norm is the squared magnitude, so 4 means a radius of 2. Magnet orbits stop beyond
        // 100, or within 0.01 of 1, which is a fixed point of both magnet maps.
        const bool escaped = magnet ? (std::norm(z) > 10000 || std::norm(z - 1.0) < 0.0001) : std::norm(z) > 4;
        if (escaped)
            break;
    }
    return z.real();
}

TEST(Fractals, OrbitsFollowTheirMaps)
{
    const struct
    {
        unsigned short type;
        int n;
    } cases[] = {
        {PATTERN_JULIA, 2},    {PATTERN_JULIA3, 3},   {PATTERN_JULIA4, 4},   {PATTERN_JULIAX, 5},
        {PATTERN_JULIAX, 9},   {PATTERN_MANDEL, 2},   {PATTERN_MANDEL3, 3},  {PATTERN_MANDEL4, 4},
        {PATTERN_MANDELX, 7},  {PATTERN_MAGNET1M, 0}, {PATTERN_MAGNET1J, 0}, {PATTERN_MAGNET2M, 0},
        {PATTERN_MAGNET2J, 0},
    };
    for (const auto& [type, n] : cases) {
        Pattern_Struct pattern = Fractal(type, 12, n);
        // Both colourings are set alike, so the comparison holds whether or not the orbit escapes.
        pattern.Vals.Exterior_Type = 2;
        pattern.Vals.Interior_Type = 2;
        for (int i = 0; i < 30; i++) {
            const Cx p(-1.6 + 0.11 * i, 1.2 - 0.083 * i);
            // A negative value is expected wrapped, so -0.3 becomes 0.7. The tolerance grows with
            // the value because escaped orbits can be large, and the third coordinate of 9.0 must
            // have no influence.
            const double expected = Reference_Orbit(type, p, 12, n);
            EXPECT_NEAR(Evaluate_TPat(&pattern, Vector(p.real(), p.imag(), 9.0), nullptr),
                        expected < 0.0 ? expected - std::floor(expected) : expected, 1e-9 * (1 + std::fabs(expected)))
                << type << " exponent " << n << " at " << i;
        }
    }
}

TEST(Fractals, ColouringsOfTheDefaultsAndTheEdges)
{
    // Inside the set: interior type 0 gives the factor 1; frequency off keeps 1 at the map's top.
    Pattern_Struct mandel = Fractal(PATTERN_MANDEL, 20);
    mandel.Vals.Exterior_Type = 1;
    EXPECT_EQ(Evaluate_TPat(&mandel, Vector(0, 0, 0), nullptr), 1.0);
    // (1.2, 0) under z^2: 1.44, then 2.07^2 > 4 at the second step (index 1).
    Pattern_Struct julia = Fractal(PATTERN_JULIA, 20);
    julia.Vals.Fractal_Coord = UV_Vect(0, 0);
    julia.Vals.Exterior_Type = 1;
    EXPECT_DOUBLE_EQ(Evaluate_TPat(&julia, Vector(1.2, 0, 0), nullptr), 1.0 / 20);
    // Here 9 already exceeds 4 at index 0, giving 0 / 20.
    EXPECT_EQ(Evaluate_TPat(&julia, Vector(3, 0, 0), nullptr), 0.0);
    // No iterations: the magnet-mandel start z = 0 with min 10000; interior type 1 gives 100 x F, wrapped.
    Pattern_Struct magnet = Fractal(PATTERN_MAGNET1M, 0);
    magnet.Vals.Interior_Type = 1;
    // The root of 10000 is 100, and 100 x 0.0025 = 0.25, which the wrap leaves unchanged.
    magnet.Vals.Interior_Factor = 0.0025;
    EXPECT_DOUBLE_EQ(Evaluate_TPat(&magnet, Vector(0.3, 0.3, 0), nullptr), 0.25);
    // Interior type 6: re^2 + F im^2 of the last value; here the start point (0.3, 0.4).
    Pattern_Struct six = Fractal(PATTERN_MANDEL, 0);
    six.Vals.Interior_Type = 6;
    six.Vals.Interior_Factor = 2.0;
    EXPECT_DOUBLE_EQ(Evaluate_TPat(&six, Vector(0.3, 0.4, 0), nullptr), 0.09 + 2.0 * 0.16);
}

}  // namespace
