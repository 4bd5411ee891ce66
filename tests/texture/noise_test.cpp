// Noise, turbulence, the waves and the random stream, called directly: no scene can build patterns yet.
#include "texture/noise.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "frontend/options.h"
#include "texture/pattern.h"
#include "texture/warps.h"

namespace {

// The tables as every frame builds them, with the options noise reads put back afterwards.
class NoiseTest : public ::testing::Test
{
protected:
    // The three globals are saved before they are overwritten, and Initialize_Noise comes last
    // because the wave tables are sized by Number_Of_Waves. Version 350 matters too: below it the
    // choice of generator has no effect.
    void SetUp() override
    {
        saved_version = opts.Language_Version;
        saved_generator = opts.Noise_Generator;
        saved_waves = Number_Of_Waves;
        opts.Language_Version = 350;
        opts.Noise_Generator = 1;
        Number_Of_Waves = DEFAULT_NUMBER_OF_WAVES;
        Initialize_Noise();
    }
    void TearDown() override
    {
        // A test may already have freed the tables itself; a repeated call does no harm, as the
        // wave count test checks.
        Free_Noise_Tables();
        opts.Language_Version = saved_version;
        opts.Noise_Generator = saved_generator;
        Number_Of_Waves = saved_waves;
    }

    int saved_version = 0;
    int saved_generator = 0;
    int saved_waves = 0;
};

// Adding 10000 keeps cells down to -10000 non-negative, and the mask then wraps every 4096 cells.
// Cell -1 gives 9999 & 0xFFF = 1807, and cells 4095 and -4097 give 1807 as well.
int Cell_Index(int cell)
{
    return (cell + 10000) & 0xFFF;
}

// The low byte of the hash of a lattice cell, as the corner lookup forms it.
int Corner_Hash(int x, int y, int z)
{
    // Table values and cell indices both fit in 12 bits, so each XOR stays below 4096 and is a
    // valid index for the next lookup. Changing the order of x, y and z would give another hash.
    return hashTable[hashTable[hashTable[Cell_Index(x)] ^ Cell_Index(y)] ^ Cell_Index(z)] & 0xFF;
}

// Sets just the generator bits of the flags. Generator 0 means that the pattern makes no choice,
// so Noise falls back to opts.Noise_Generator.
Pattern_Struct Pattern_With_Generator(int generator)
{
    Pattern_Struct pattern;
    pattern.Flags = static_cast<unsigned short>(generator << NOISE_GENERATOR_SHIFT);
    return pattern;
}

// Gives 18 x 8 x 6 = 864 points on both sides of zero. The steps are not whole fractions of a
// cell, so the points fall at many different places within their cells.
std::vector<Vector> Sample_Points()
{
    std::vector<Vector> points;
    for (double x = -3.3; x < 3.3; x += 0.37)
        for (double y = -2.1; y < 2.1; y += 0.53)
            for (double z = -1.7; z < 1.7; z += 0.61)
                points.emplace_back(x, y, z);
    return points;
}

}  // namespace

TEST(RandomStream, FollowsTheLinearCongruence)
{
    // This test runs without the fixture, so it puts the global stream state back itself at the
    // end.
    const uint32_t saved = QVX_GET_OLD_RAND();
    QVX_SRAND(1);
    // From seed 1 the state becomes 1 x 1812433253 + 12345 = 1812445598, and its upper 16 bits are
    // 27655. Bit 31 is clear here, so the 15-bit mask changes nothing.
    EXPECT_EQ(QVX_RAND(), 27655);
    EXPECT_EQ(QVX_GET_OLD_RAND(), 1812445598u);

    // The next value from the formula: state x 1812433253 + 12345 modulo 2^32, bits 16 to 30.
    const uint32_t next = 1812445598u * 1812433253u + 12345u;
    EXPECT_EQ(QVX_RAND(), static_cast<int>((next >> 16) & 0x7FFF));

    // Saving and restoring the state repeats the stream.
    const uint32_t state = QVX_GET_OLD_RAND();
    const int first = QVX_RAND();
    QVX_SRAND(state);
    EXPECT_EQ(QVX_RAND(), first);
    QVX_SRAND(saved);
}

TEST_F(NoiseTest, TablesArePermutationsAndRepeatWithoutMasking)
{
    std::vector<unsigned short> hashes(hashTable, hashTable + 4096);
    // Once sorted, a permutation of 0 to 4095 has value i at place i, so a missing or doubled
    // value shows up at once.
    std::sort(hashes.begin(), hashes.end());
    for (int i = 0; i < 4096; i++)
        ASSERT_EQ(hashes[i], i);
    // The second half repeats the first, so a lookup may add an offset to an index below 4096
    // without masking again.
    EXPECT_TRUE(std::equal(hashTable, hashTable + 4096, hashTable + 4096));

    std::vector<int> permutation(NoisePermutation, NoisePermutation + 2048);
    std::sort(permutation.begin(), permutation.end());
    for (int i = 0; i < 2048; i++)
        ASSERT_EQ(permutation[i], i);
    // The loop runs two entries past the second copy, up to index 4097, so small offsets added to
    // a sum of two in-range values still find the repeated data.
    for (int i = 0; i < 2050; i++) {
        ASSERT_EQ(NoisePermutation[2048 + i], NoisePermutation[i]) << i;
        ASSERT_EQ(NoiseGradients[2048 + i], NoiseGradients[i]) << i;
    }
    for (int i = 0; i < 2048; i++)
        ASSERT_NEAR(Length(NoiseGradients[i]), 1.0, 1e-12) << i;
}

TEST_F(NoiseTest, RTableHoldsTheFixedValuesAndTheirHalves)
{
    const double first[] = {-1.0, 0.604974, -0.937102, 0.414115, 0.576226, -0.0161593, 0.432334, 0.103685};
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(RTable[2 * k], first[k]) << k;
    for (int k = 0; k < RTABLE_SIZE / 2; k++) {
        ASSERT_GE(RTable[2 * k], -1.0) << k;
        ASSERT_LE(RTable[2 * k], 1.0) << k;
        // Halving a double of this size is exact, so equality is the right check here. Even
        // entries hold the value, odd ones its half.
        ASSERT_EQ(RTable[2 * k + 1], RTable[2 * k] * 0.5) << k;
    }
}

TEST_F(NoiseTest, EveryFrameBuildsTheSameTables)
{
    const std::vector<unsigned short> hashes(hashTable, hashTable + HASH_TABLE_SIZE);
    const std::vector<int> permutation(NoisePermutation, NoisePermutation + SOLID_TABLE_SIZE);
    const std::vector<Vector> gradients(NoiseGradients, NoiseGradients + SOLID_TABLE_SIZE);
    const std::vector<Vector> sources(Wave_Sources, Wave_Sources + Number_Of_Waves);
    const std::vector<double> frequencies(frequency, frequency + Number_Of_Waves);

    // Moves the stream to another state, so the tables can match only if Initialize_Noise does not
    // depend on where the stream stood.
    QVX_SRAND(12345);  // whatever the frame did with the stream
    Initialize_Noise();
    EXPECT_TRUE(std::equal(hashes.begin(), hashes.end(), hashTable));
    EXPECT_TRUE(std::equal(permutation.begin(), permutation.end(), NoisePermutation));
    EXPECT_TRUE(std::equal(gradients.begin(), gradients.end(), NoiseGradients));
    EXPECT_TRUE(std::equal(sources.begin(), sources.end(), Wave_Sources));
    EXPECT_TRUE(std::equal(frequencies.begin(), frequencies.end(), frequency));
}

TEST_F(NoiseTest, WaveSourcesAreUnitDirectionsWithDrawnFrequencies)
{
    for (int j = 0; j < Number_Of_Waves; j++) {
        Vector d;
        DNoise(d, Vector(j, 0, 0));
        EXPECT_NEAR(Length(Wave_Sources[j]), 1.0, 1e-12) << j;
        // The dot product of a unit vector with d equals the length of d only when both point the
        // same way, so this checks the direction as well as the normalisation.
        EXPECT_NEAR(Dot(Wave_Sources[j], d), Length(d), 1e-12) << j;
        EXPECT_GE(frequency[j], 0.01) << j;
        EXPECT_LE(frequency[j], 1.01) << j;
    }
}

TEST_F(NoiseTest, SceneWaveCountRebuildsBothTablesAtOnce)
{
    const std::vector<Vector> sources(Wave_Sources, Wave_Sources + 10);
    const std::vector<double> frequencies(frequency, frequency + 10);
    // Rebuilding the wave tables in the middle of a scene must not disturb the random stream that
    // the scene is using.
    const uint32_t live = QVX_GET_OLD_RAND();

    Set_Number_Of_Waves(40);
    EXPECT_EQ(Number_Of_Waves, 40);
    EXPECT_EQ(QVX_GET_OLD_RAND(), live);
    // The same stream from the same point: the first ten sources are those of the ten-wave build.
    EXPECT_TRUE(std::equal(sources.begin(), sources.end(), Wave_Sources));
    EXPECT_TRUE(std::equal(frequencies.begin(), frequencies.end(), frequency));
    EXPECT_NEAR(Length(Wave_Sources[39]), 1.0, 1e-12);

    // The next frame builds with the scene's count from the start, and gets the same tables.
    const std::vector<double> forty(frequency, frequency + 40);
    Initialize_Noise();
    EXPECT_TRUE(std::equal(forty.begin(), forty.end(), frequency));

    // Counts below 1 are raised to 1, so there is at least one source, and that source is still
    // the first of the same stream.
    for (const int count : {0, -5}) {
        Set_Number_Of_Waves(count);
        EXPECT_EQ(Number_Of_Waves, 1) << count;
        EXPECT_EQ(frequency[0], frequencies[0]) << count;
    }
    Free_Noise_Tables();
    Free_Noise_Tables();
    EXPECT_EQ(Wave_Sources, nullptr);
    Set_Number_Of_Waves(12);  // no tables: only the count for the next build
    EXPECT_EQ(Wave_Sources, nullptr);
    EXPECT_EQ(Number_Of_Waves, 12);
}

// At a lattice point all fractions are 0, so one corner alone contributes. Generator 1 adds 0.5 to
// the halved entry: a hash of 1 gives 0.604974 / 2 + 0.5 = 0.802487.
TEST_F(NoiseTest, LatticePointsGiveTheHalvedTableValue)
{
    for (const auto& [x, y, z] : {std::array{0, 0, 0}, std::array{1, 2, 3}, std::array{-1, -7, 5},
                                  std::array{100, -100, 4095}, std::array{-4097, 3, -2}}) {
        const int h = Corner_Hash(x, y, z);
        EXPECT_EQ(Noise(Vector(x, y, z), nullptr), RTable[2 * h] / 2 + 0.5) << x << " " << y << " " << z;
        Vector d;
        DNoise(d, Vector(x, y, z));
        // The three components come from the same hash, read 8 entries apart, at odd places where
        // the halved values lie.
        EXPECT_EQ(d, Vector(RTable[2 * h + 1], RTable[2 * h + 9], RTable[2 * h + 17]));
    }
}

TEST_F(NoiseTest, NegativeCellsAndFarCoordinatesRepeatEvery4096Cells)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        Vector point;
        Vector same;  // lies in the same table cell with the same fraction
    } cases[] = {
        {{-0.5, 0.25, 0.75}, {4095.5, 0.25, 0.75}},  // cell -1, fraction 0.5
        {{-1.0, 0.25, 0.75}, {4095.0, 0.25, 0.75}},  // cell -1, fraction 0
        {{0.5, -2.75, 0.5}, {0.5, 4093.25, 0.5}},
        {{1e17, 0.5, 0.25}, {0.0, 0.5, 0.25}},  // 1e17 is a multiple of 4096
        {{-1e17, 0.5, 0.25}, {0.0, 0.5, 0.25}},
        {{std::ldexp(1.0, 70), 0.5, 0.25}, {0.0, 0.5, 0.25}},
        {{3.0 * std::ldexp(1.0, 40) + 5.5, 0.5, 0.25}, {5.5, 0.5, 0.25}},  // beyond 2^31, below 2^52
        {{nan, 0.5, 0.25}, {0.0, 0.5, 0.25}},                              // not a number: taken as 0
        {{inf, -inf, 0.25}, {0.0, 0.0, 0.25}},
    };
    for (const auto& [point, same] : cases) {
        // Exact equality works because the chosen fractions, such as 0.25 and 0.5, are exact in
        // binary. Doubles of 2^52 and above have no fraction left, so the huge inputs act as whole
        // cells.
        EXPECT_EQ(Noise(point, nullptr), Noise(same, nullptr)) << point.x << " " << point.y;
        Vector a, b;
        DNoise(a, point);
        DNoise(b, same);
        EXPECT_EQ(a, b) << point.x << " " << point.y;
    }
}

TEST_F(NoiseTest, StaysInRangeAndRepeats)
{
    for (const int generator : {1, 2, 3}) {
        const Pattern_Struct pattern = Pattern_With_Generator(generator);
        for (const Vector& p : Sample_Points()) {
            const double value = Noise(p, &pattern);
            ASSERT_GE(value, 0.0);
            ASSERT_LE(value, 1.0);
            ASSERT_EQ(value, Noise(p, &pattern));
        }
    }
}

// The expected values are rebuilt from DNoise and SolidNoise. A lattice sum of 0 gives 0.5 with
// generator 1 and about 0.5155 with generator 2; a SolidNoise of 0 gives 0.4925 with generator 3.
// Pattern bits win over the option, but below version 350 both are ignored and generator 1 is
// used.
TEST_F(NoiseTest, GeneratorComesFromThePatternElseTheOptions)
{
    const Vector p(0.3, 1.7, -2.2);
    Vector d;
    DNoise(d, p);
    const double sum = d.x;  // the scalar lattice sum uses the x set of the table
    const double first = std::clamp(sum + 0.5, 0.0, 1.0);
    const double second = std::clamp((sum + 1.05242) * 0.48985582, 0.0, 1.0);
    const double third = std::clamp((SolidNoise(p) * 1.59 + 0.985) * 0.5, 0.0, 1.0);

    const struct
    {
        int option;
        int pattern_bits;
        int version;
        double expected;
    } cases[] = {
        {1, 0, 350, first},  {2, 0, 350, second}, {3, 0, 350, third}, {2, 1, 350, first},
        {1, 2, 350, second}, {1, 3, 350, third},  {1, 3, 349, first}, {2, 2, 340, first},
    };
    for (const auto& c : cases) {
        opts.Noise_Generator = c.option;
        opts.Language_Version = c.version;
        const Pattern_Struct pattern = Pattern_With_Generator(c.pattern_bits);
        EXPECT_NEAR(Noise(p, &pattern), c.expected, 1e-15) << c.option << " " << c.pattern_bits << " " << c.version;
        // A null pattern must act like one whose generator bits are 0.
        if (c.pattern_bits == 0) {
            EXPECT_NEAR(Noise(p, nullptr), c.expected, 1e-15) << c.option;
        }
    }
}

TEST_F(NoiseTest, SolidNoiseRepeatsEvery2048CellsAndVanishesOnItsLattice)
{
    for (const Vector& p : Sample_Points()) {
        // The shifts are multiples of 2048, but adding them rounds away low bits of the fraction,
        // so the results agree only within a tolerance.
        EXPECT_NEAR(SolidNoise(p), SolidNoise(p + Vector(2048, -4096, 2048)), 1e-6);
        Vector a, b;
        SolidDNoise(p, a);
        SolidDNoise(p + Vector(-2048, 0, 6144), b);
        EXPECT_NEAR(Length(a - b), 0.0, 1e-6);
    }
    // At a lattice point of the shifted grid every offset is 0, so every dot product is 0.
    const double lattice = 1.0 - 0.023157213;
    EXPECT_NEAR(SolidNoise(Vector(lattice, lattice, lattice)), 0.0, 1e-6);
}

TEST_F(NoiseTest, TurbulenceSumsOctaves)
{
    const Vector p(0.61, -1.3, 2.9);
    Turb_Struct turb;
    turb.Lambda = 2.0f;
    turb.Omega = 0.5f;

    opts.Noise_Generator = 1;
    turb.Octaves = 1;
    EXPECT_EQ(Turbulence(p, &turb, nullptr), Noise(p, nullptr));
    turb.Octaves = 3;
    // Octave k samples at Lambda^k times the point and is weighted by Omega^k: scales 1, 2, 4 with
    // weights 1, 0.5, 0.25.
    EXPECT_NEAR(Turbulence(p, &turb, nullptr),
                Noise(p, nullptr) + 0.5 * Noise(2.0 * p, nullptr) + 0.25 * Noise(4.0 * p, nullptr), 1e-15);

    // Generators 2 and 3 stretch every octave about 0.25; the first octave is clamped.
    opts.Noise_Generator = 2;
    const double n1 = Noise(p, nullptr);
    const double n2 = Noise(2.0 * p, nullptr);
    turb.Octaves = 2;
    // The stretch takes 0.25 to 0 and 0.75 to 1. Later octaves are not clamped and may subtract: a
    // noise of 0.1 becomes -0.3 and adds -0.15.
    EXPECT_NEAR(Turbulence(p, &turb, nullptr), std::clamp(2 * n1 - 0.5, 0.0, 1.0) + 0.5 * (2 * n2 - 0.5), 1e-15);

    Vector d, d1, d2, d3;
    turb.Octaves = 3;
    // Generator 2 is still selected here, yet the vector octaves are summed without any stretch or
    // clamp.
    DTurbulence(d, p, &turb);
    DNoise(d1, p);
    DNoise(d2, 2.0 * p);
    DNoise(d3, 4.0 * p);
    EXPECT_NEAR(Length(d - (d1 + 0.5 * d2 + 0.25 * d3)), 0.0, 1e-15);
}

// Both waves have period 1. The triangle is even, while the other is odd and follows sin(2 pi x),
// so the signs of its negative rows are flipped. Both 3.125 and -2.875 lie 0.125 into a period and
// must agree, which catches truncation toward zero.
TEST(Waves, TriangleAndCycloidal)
{
    const struct
    {
        double x;
        double triangle;
        double cycloidal;
    } cases[] = {
        {0.0, 0.0, 0.0},
        {0.25, 0.5, 1.0},
        {0.5, 1.0, 0.0},
        {0.75, 0.5, -1.0},
        {1.0, 0.0, 0.0},
        {-0.25, 0.5, -1.0},
        {-0.5, 1.0, 0.0},
        {-0.75, 0.5, 1.0},
        {-1.0, 0.0, 0.0},
        {3.125, 0.25, std::sqrt(0.5)},
        {-2.875, 0.25, std::sqrt(0.5)},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Triangle_Wave(c.x), c.triangle, 1e-12) << c.x;
        EXPECT_NEAR(cycloidal(c.x), c.cycloidal, 1e-12) << c.x;
    }
}
