// The pattern functions: values worked out by hand for the geometric ones, the formulas for the noise and
// wave-source ones, the properties of the noise sums, and the values reaching a picture.
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "foundation/qvx_mem.h"
#include "frontend/options.h"
#include "support/harness.h"
#include "texture/noise.h"
#include "texture/pattern.h"
#include "texture/pigment.h"
#include "texture/warps.h"

namespace {

constexpr double PI = 3.141592653589793;

// Pins generator 1 and version 350 for the tests that use it, builds the noise tables and checks
// that a test frees what it allocates. The options are globals shared with other tests, so their
// old values are kept here and put back in TearDown.
class PatternFunctionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_generator = opts.Noise_Generator;
        saved_version = opts.Language_Version;
        opts.Noise_Generator = 1;
        opts.Language_Version = 350;
        // The wave count is a global that the wave-source test lowers to 1, so it is set back to
        // the default before the tables are built and again in TearDown.
        Number_Of_Waves = DEFAULT_NUMBER_OF_WAVES;
        Initialize_Noise();
        // Taken once the noise tables exist. TearDown compares before it frees them, so the tables
        // stand on both sides of the comparison and a difference means records the test left
        // behind.
        memory_before = mem_stats_current_mem_usage();
    }
    void TearDown() override
    {
        EXPECT_EQ(mem_stats_current_mem_usage(), memory_before) << "records left behind";
        Free_Noise_Tables();
        Number_Of_Waves = DEFAULT_NUMBER_OF_WAVES;
        opts.Noise_Generator = saved_generator;
        opts.Language_Version = saved_version;
    }

    int saved_generator = 0;
    int saved_version = 0;
    uint64_t memory_before = 0;
};

// The record is returned by value and holds raw pointers. A test that hangs warps or a pigment on
// it must call Destroy_TPat_Fields itself, or the memory check in TearDown fails.
Pattern_Struct Pattern_Of(unsigned short type)
{
    Pattern_Struct pattern;
    Init_TPat_Fields(&pattern);
    pattern.Type = type;
    return pattern;
}

// Courses are 3 high, and the joints in the table lie within 0.498 below a boundary: y = 2.6 falls
// between 2.502 and 3. Odd courses have an x joint before 4, half a brick along (3.55 lies between
// 3.502 and 4), and a z joint before 0 (-0.3). Even courses have theirs before 2.25, half a brick
// deep (1.95).
Pattern_Struct Default_Brick()
{
    Pattern_Struct brick = Pattern_Of(PATTERN_BRICK);
    brick.Vals.Brick_Size = Vector(8.0, 3.0, 4.5);
    brick.Vals.Mortar = 0.498f;
    return brick;
}

// Calls the pattern functions directly, so results outside [0, 1] stay as they are: radial reaches
// 1.25, hexagon 2, spiral1 3.75 and gradient -0.25.
TEST_F(PatternFunctionsTest, GeometricValuesFromTheFormulas)
{
    Pattern_Struct along_x = Pattern_Of(PATTERN_GRADIENT);
    along_x.Vals.Gradient = Vector(1.0, 0.0, 0.0);
    Pattern_Struct brick = Default_Brick();
    // At the corner the offset from the cell centre is 0.5 on each axis, so r = sqrt 0.75, k =
    // 0.75 and the result is 0.5 x 0.75 = 0.375. At the centre r is 0 and so is the value.
    Pattern_Struct quilt = Pattern_Of(PATTERN_QUILTED);  // both controls 0: k = r^3 * 2 / sqrt 3
    Pattern_Struct spiral = Pattern_Of(PATTERN_SPIRAL1);
    // Three arms add 3 x 0.25 for the quarter turn at +x, so spiral1 gives 1 + 0.75 = 1.75 there.
    // At (-1, 0, 0.5) the turn is three quarters: 0.5 + 1 + 2.25 = 3.75. A triangle wave of the
    // 1.75 gives the 0.5 of spiral2.
    spiral.Vals.Arms = 3;

    using Function = std::function<double(const Vector&)>;
    const Function planar = Planar_Pattern, spherical = Spherical_Pattern, cylindrical = Cylindrical_Pattern,
                   boxed = Boxed_Pattern, onion = Onion_Pattern, radial = Radial_Pattern, leopard = Leopard_Pattern,
                   checker = Checker_Pattern, hexagon = Hexagon_Pattern;
    // Gradient is wrapped above 1 but not at 1 or below 0: 2.5 gives 0.5, 1 stays 1 and -0.25
    // stays negative. The lambdas bind the records by reference, which gives functions with and
    // without a record the same call form in the table.
    const Function gradient = [&](const Vector& p) { return Gradient_Pattern(p, &along_x); };
    const Function bricks = [&](const Vector& p) { return Brick_Pattern(p, &brick); };
    const Function quilted = [&](const Vector& p) { return Quilted_Pattern(p, &quilt); };
    const Function spiral1 = [&](const Vector& p) { return Spiral1_Pattern(p, &spiral); };
    const Function spiral2 = [&](const Vector& p) { return Spiral2_Pattern(p, &spiral); };

    // The checker cubes start slightly below the whole numbers, so a point on a face does not
    // flicker between two cubes through rounding: x = -0.0005 still belongs to the cube at 0,
    // while -0.0015 belongs to the one before it.
    const struct
    {
        const char* name;
        const Function& function;
        Vector point;
        // Radial grows by 0.25 per quarter turn: 0.5 at -x, 0.75 at +z, 1 at +x and 1.25 at -z. On
        // the axis there is no angle, so it has the fixed value 0.25, which also holds for points
        // as near as 0.0009.
        double expected;
    } cases[] = {
        {"planar on the plane", planar, {4, 0, -7}, 1.0},
        {"planar", planar, {0, -0.25, 0}, 0.75},
        {"planar at 1", planar, {0, 1, 0}, 0.0},
        {"planar beyond", planar, {0, 1.5, 0}, 0.0},
        {"spherical", spherical, {0.3, 0, 0.4}, 0.5},
        {"spherical beyond", spherical, {3, 4, 0}, 0.0},
        {"cylindrical ignores y", cylindrical, {0.3, 9, 0.4}, 0.5},
        {"cylindrical beyond", cylindrical, {2, 0, 0}, 0.0},
        {"boxed", boxed, {0.25, -0.5, 0.1}, 0.5},
        {"boxed beyond", boxed, {0, 0, -2}, 0.0},
        {"onion", onion, {0, 2.25, 0}, 0.25},
        {"onion on a shell", onion, {3, 4, 0}, 0.0},
        {"gradient wraps above 1", gradient, {2.5, 7, 7}, 0.5},
        {"gradient at 1", gradient, {1, 0, 0}, 1.0},
        {"gradient negative", gradient, {-0.25, 0, 0}, -0.25},
        {"radial on the axis", radial, {0, 5, 0}, 0.25},
        {"radial near the axis", radial, {0.0005, 0, -0.0009}, 0.25},
        {"radial at +z", radial, {0, 3, 1}, 0.75},
        {"radial at +x", radial, {1, 0, 0}, 1.0},
        {"radial at -z", radial, {0, 0, -1}, 1.25},
        {"radial at -x", radial, {-1, 0, 0}, 0.5},
        {"leopard peak", leopard, {PI / 2, PI / 2, PI / 2}, 1.0},
        {"leopard one term", leopard, {PI / 2, 0, 0}, 1.0 / 9.0},
        {"leopard cancelling", leopard, {PI / 2, -PI / 2, 0}, 0.0},
        {"checker origin", checker, {0, 0, 0}, 0.0},
        {"checker next", checker, {1, 0, 0}, 1.0},
        {"checker offset boundary", checker, {-0.0005, 0, 0}, 0.0},
        {"checker below", checker, {-0.0015, 0, 0}, 1.0},
        {"checker two steps", checker, {1.5, 1.5, 0.5}, 0.0},
        {"checker negative", checker, {-2.5, 0.2, 0.2}, 1.0},
        {"checker far", checker, {1e17, 0.5, 0.5}, 0.0},
        // Even course (y = 1.5), odd course (y = 4.5); mortar between courses at y = 2.6.
        {"brick middle", bricks, {1, 1.5, 1}, 1.0},
        {"brick course joint", bricks, {1, 2.6, 1}, 0.0},
        {"brick x joint of odd courses", bricks, {3.55, 4.5, 1}, 0.0},
        {"brick no x joint in even", bricks, {3.55, 1.5, 1}, 1.0},
        {"brick z joint of odd courses", bricks, {1, 4.5, -0.3}, 0.0},
        {"brick no z joint in even", bricks, {1, 1.5, -0.3}, 1.0},
        {"brick z joint of even courses", bricks, {1, 1.5, 1.95}, 0.0},
        {"brick no z joint in odd", bricks, {1, 4.5, 1.95}, 1.0},
        {"hexagon origin", hexagon, {0, 0, 0}, 0.0},
        {"hexagon inner column", hexagon, {1.25, 0, 0.1}, 2.0},
        {"hexagon outer column 5", hexagon, {2.75, 0, 0.1}, 0.0},
        {"hexagon below the edge", hexagon, {0.75, 0, 0.1}, 0.0},
        {"hexagon above the edge", hexagon, {0.75, 0, 0.9 / 1.1547005380918363}, 2.0},
        {"hexagon negative z", hexagon, {0, 0, -1}, 2.0},
        {"quilted centre", quilted, {0.5, 1.5, -0.5}, 0.0},
        {"quilted corner", quilted, {0, 0, 0}, 0.375},
        {"spiral1 +x", spiral1, {1, 0, 0}, 1.75},
        {"spiral1 on the axis", spiral1, {0, 0, 2}, 2.0},
        {"spiral1 -x", spiral1, {-1, 0, 0.5}, 3.75},
        {"spiral2 +x", spiral2, {1, 0, 0}, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.function(c.point), c.expected, 1e-9) << c.name;

    // The factor 2 / sqrt 3 is rounded to nine decimals. The exact value is about 4e-10 larger, so
    // computing it with sqrt would miss this tolerance. At t = 1 the two controls have no
    // influence.
    EXPECT_NEAR(quilt_cubic(1.0, 0.3, 0.7), 1.154700538, 1e-12);
    // A Bezier cubic from 0 to 1 with controls 1 and 0 gives 0.5^3 + 3 x 0.5 x 0.5^2 = 0.5 at the
    // middle, before the factor.
    EXPECT_NEAR(quilt_cubic(0.5, 1.0, 0.0), 0.5 * 1.154700538, 1e-12);
    EXPECT_EQ(quilt_cubic(0.0, 1.0, 1.0), 0.0);
}

// Through Evaluate_TPat the raw values are wrapped into [0, 1].
TEST_F(PatternFunctionsTest, EvaluationWrapsTheRawValues)
{
    Pattern_Struct gradient = Pattern_Of(PATTERN_GRADIENT);
    gradient.Vals.Gradient = Vector(1.0, 0.0, 0.0);
    // A negative remainder is raised by exactly 1, not by the period 1.00001, so -0.25 becomes
    // 0.75.
    EXPECT_NEAR(Evaluate_TPat(&gradient, Vector(-0.25, 0, 0), nullptr), 0.75, 1e-12);
    Pattern_Struct radial = Pattern_Of(PATTERN_RADIAL);
    // The period is slightly more than 1, so 1.25 becomes 0.24999 rather than 0.25.
    EXPECT_NEAR(Evaluate_TPat(&radial, Vector(0, 0, -1), nullptr), std::fmod(1.25, 1.00001), 1e-12);
    Pattern_Struct checker = Pattern_Of(PATTERN_CHECKER);
    // With a period of exactly 1 this value would wrap to 0 and the second checker colour would be
    // lost.
    EXPECT_EQ(Evaluate_TPat(&checker, Vector(1.5, 0.5, 0.5), nullptr), 1.0);
}

TEST_F(PatternFunctionsTest, HexagonTakesThreeValuesAndRepeats)
{
    // The grid runs from 0.013 to 2.864 in x and from -2.733 to 2.637 in z, about one period of
    // the tiling in both directions and on both sides of z = 0.
    for (int i = 0; i < 40; i++)
        for (int k = -20; k < 20; k++) {
            const Vector p(i * 0.0731 + 0.013, 0.0, k * 0.1377 + 0.021);
            const double value = Hexagon_Pattern(p);
            EXPECT_TRUE(value == 0.0 || value == 1.0 || value == 2.0) << p.x << " " << p.z;
            // The period along x is 3. The shift of 7 along y must change nothing, since the
            // pattern ignores y.
            EXPECT_EQ(Hexagon_Pattern(p + Vector(3.0, 7.0, 0.0)), value) << p.x << " " << p.z;
            // The period along z is 3 times sqrt 3, rounded. Exact comparison is possible because
            // the pattern returns whole numbers, not sums that carry rounding errors.
            EXPECT_EQ(Hexagon_Pattern(p + Vector(0.0, 0.0, 5.196152424)), value) << p.x << " " << p.z;
        }
}

TEST_F(PatternFunctionsTest, CellsGiveOneValuePerCellAndLeaveTheStreamAlone)
{
    // The seed chains the hash table through x, y and z in that order. A negative cell number is
    // cut to 12 bits, so -1 becomes 0xFFF.
    const unsigned seed = hashTable[hashTable[hashTable[2] ^ 1] ^ 0xFFF];  // cell (2, 1, -1)
    // One step of the linear congruential generator. The unsigned multiplication is meant to wrap
    // modulo 2^32.
    const uint32_t next = seed * 1812433253u + 12345u;
    // Bits 16 to 30 give a number from 0 to 32767, so the quotient can reach both 0 and 1.
    const double expected = ((next >> 16) & 0x7FFF) / 32767.0;

    QVX_SRAND(12345);
    // Cells draws its value from a seed of its own. The state of the shared generator is recorded
    // here and compared below, because reseeding that generator would change later random numbers
    // according to which points were evaluated.
    const uint32_t state = QVX_GET_OLD_RAND();
    // The three points belong to one cell although the last has 1.999 as its x: cells, like
    // checker cubes, begin slightly below the whole numbers.
    for (const Vector p : {Vector(2.0, 1.0, -1.0), Vector(2.998, 1.5, -0.002), Vector(1.999, 0.999, -1.001)})
        EXPECT_EQ(Cells_Pattern(p), expected) << p.x << " " << p.y << " " << p.z;
    EXPECT_EQ(QVX_GET_OLD_RAND(), state);

    int differing = 0;
    for (int i = 0; i < 20; i++) {
        const double value = Cells_Pattern(Vector(i + 0.5, 0.5, 0.5));
        EXPECT_TRUE(value >= 0.0 && value <= 1.0);
        differing += value != Cells_Pattern(Vector(i + 1.5, 0.5, 0.5));
    }
    // Not all 20 pairs have to differ, since two neighbouring cells may hash to the same value by
    // chance.
    EXPECT_GT(differing, 15);
}

// Noise reaches 0 and 1 exactly, so dents reaches both ends; the octave sums stay below 1.
TEST_F(PatternFunctionsTest, NoiseSumsStayInRangeAndRepeat)
{
    for (const int generator : {1, 2, 3}) {
        Pattern_Struct granite = Pattern_Of(PATTERN_GRANITE);
        Pattern_Struct wrinkles = Pattern_Of(PATTERN_WRINKLES);
        Pattern_Struct dents = Pattern_Of(PATTERN_DENTS);
        for (Pattern_Struct* pattern : {&granite, &wrinkles, &dents})
            pattern->Flags = generator << NOISE_GENERATOR_SHIFT;
        for (int i = 0; i < 200; i++) {
            const Vector p(i * 0.173 - 15.0, i * 0.311 - 30.0, i * -0.057 + 4.0);
            for (Pattern_Struct* pattern : {&granite, &wrinkles, &dents}) {
                const double value = Evaluate_TPat(pattern, p, nullptr);
                EXPECT_TRUE(value >= 0.0 && value <= 1.0) << pattern->Type << " generator " << generator;
                // The same point must give the identical value again, so no state may carry over
                // from one evaluation to the next.
                EXPECT_EQ(Evaluate_TPat(pattern, p, nullptr), value);
            }
            const double n = Noise(p, &dents);
            // Exact equality holds because the product is formed in the same order from the same
            // noise value.
            EXPECT_EQ(Dents_Pattern(p, &dents), n * n * n);
        }
    }

    // The first octaves by hand; the generator comes from the options when the pattern has none.
    const Vector p(0.37, -1.21, 2.9);
    Pattern_Struct granite = Pattern_Of(PATTERN_GRANITE);
    // Six octaves at frequencies 4 to 128, weighted 1 to 1/32. A term is at most 0.5 before
    // weighting, so the sum cannot exceed 0.5 x 63/32 = 0.984.
    double sum = 0.0;
    for (int octave = 0, freq = 1; octave < 6; octave++, freq *= 2)
        sum += std::fabs(0.5 - Noise(p * (4.0 * freq), &granite)) / freq;
    EXPECT_NEAR(Granite_Pattern(p, &granite), sum, 1e-12);
    // The same record now follows generator 2, so the option is read at evaluation and not stored
    // in the record. The doubled noise term could reach 1; its cap at 0.5 keeps the bound on the
    // sum.
    opts.Noise_Generator = 2;
    sum = 0.0;
    for (int octave = 0, freq = 1; octave < 6; octave++, freq *= 2)
        sum += std::fmin(std::fabs(1.0 - 2.0 * Noise(p * (4.0 * freq), &granite)), 0.5) / freq;
    EXPECT_NEAR(Granite_Pattern(p, &granite), sum, 1e-12);
}

TEST_F(PatternFunctionsTest, TurbulencePatternsFollowTheirFormulas)
{
    const Vector p(1.3, -0.6, 0.45);
    Pattern_Struct marble = Pattern_Of(PATTERN_MARBLE);
    Pattern_Struct wood = Pattern_Of(PATTERN_WOOD);
    Pattern_Struct agate = Pattern_Of(PATTERN_AGATE);
    agate.Vals.Agate_Turb_Scale = 1.0f;
    // Without a classic turbulence: bands along x, rings around z, and the bare cycloidal of agate.
    EXPECT_EQ(Marble_Pattern(p, &marble), 1.3);
    // The rings run around the z axis, so z = 9 plays no part and the result is the hypotenuse of
    // 3 and 4.
    EXPECT_NEAR(Wood_Pattern(Vector(3, 4, 9), &wood), 5.0, 1e-12);
    // Here 1.1 z is 0.25, the peak of the cycloidal: (1 + 1) / 2 = 1, and 1 to the power 0.77
    // stays 1. At z = 0 the cycloidal is 0, which leaves 0.5 to that power.
    EXPECT_NEAR(Agate_Pattern(Vector(0, 0, 0.25 / 1.1), &agate), 1.0, 1e-12);
    EXPECT_NEAR(Agate_Pattern(Vector(0, 0, 0), &agate), std::pow(0.5, 0.77), 1e-12);

    // A classic turbulence is used only when it is the last warp.
    for (Pattern_Struct* pattern : {&marble, &wood, &agate}) {
        Turb_Struct* turb = Create_Turb();
        turb->Turbulence_Vector = Vector(0.5, 0.25, 0.0);
        // The pattern now owns the turbulence, and Destroy_TPat_Fields at the end of the test
        // releases it.
        pattern->Warps = turb;
    }
    // The three turbulence records hold equal values, so marble's can serve for the expected
    // values of wood and agate too.
    const auto* turb = static_cast<const Turb_Struct*>(marble.Warps);
    // Marble scales one turbulence number by the x component alone and adds it to x.
    EXPECT_NEAR(Marble_Pattern(p, &marble), 1.3 + Turbulence(p, turb, &marble) * 0.5, 1e-12);
    Vector d;
    DTurbulence(d, p, turb);
    // Wood uses a displacement vector instead: it is added to the point, scaled by the turbulence
    // vector and sent through the cycloidal. That result is added to the original coordinate, not
    // to the displaced one.
    const double tx = cycloidal((p.x + d.x) * 0.5), ty = cycloidal((p.y + d.y) * 0.25);
    EXPECT_NEAR(Wood_Pattern(p, &wood), std::hypot(p.x + tx, p.y + ty), 1e-12);
    // Agate ignores the turbulence vector. Its strength comes from Agate_Turb_Scale, here 1, times
    // 1.3.
    const double v = (cycloidal(1.1 * p.z + 1.3 * Turbulence(p, turb, &agate)) + 1.0) * 0.5;
    EXPECT_NEAR(Agate_Pattern(p, &agate), std::pow(std::fmin(v, 1.0), 0.77), 1e-12);

    Pattern_Struct spiral = Pattern_Of(PATTERN_SPIRAL1);
    spiral.Vals.Arms = 2;
    spiral.Warps = Create_Turb();
    static_cast<Turb_Struct*>(spiral.Warps)->Turbulence_Vector = Vector(0.5, 0.0, 0.0);
    const double r = std::hypot(p.x, p.y);
    // The point has x > 0, where the arcsine plus a quarter turn gives the angle directly; the
    // table above covers a point with x < 0.
    const double theta = std::asin(p.y / r) + PI / 2;
    EXPECT_NEAR(Spiral1_Pattern(p, &spiral),
                p.z + r + 2 * theta / (2 * PI) + Turbulence(p, static_cast<Turb_Struct*>(spiral.Warps), &spiral) * 0.5,
                1e-12);

    // Another warp after the turbulence hides it.
    marble.Warps->Next_Warp = Create_Warp(WARP_REPEAT);
    EXPECT_EQ(Marble_Pattern(p, &marble), 1.3);

    for (Pattern_Struct* pattern : {&marble, &wood, &agate, &spiral})
        Destroy_TPat_Fields(pattern);
}

TEST_F(PatternFunctionsTest, WaveSourcesSumTheirWaves)
{
    // With one source the sums have a single term, which can be written out by hand.
    Set_Number_Of_Waves(1);
    Pattern_Struct ripples = Pattern_Of(PATTERN_RIPPLES);
    Pattern_Struct waves = Pattern_Of(PATTERN_WAVES);
    const Vector source = Wave_Sources[0];
    const double f = frequency[0];

    // At the source the distance counts as 1.
    EXPECT_NEAR(Ripples_Pattern(source, &ripples), 0.5, 1e-12);
    ripples.Phase = 0.25f;
    EXPECT_NEAR(Ripples_Pattern(source, &ripples), 1.0, 1e-12);
    EXPECT_NEAR(Waves_Pattern(source, &waves), (cycloidal(f) / f + 2.5) * 0.2, 1e-12);

    const Vector p = source + Vector(0.3, -0.4, 1.2);  // 1.3 from the source
    // Frequency scales the distance inside the wave, while the amplitude is still divided by the
    // source's own f. Ripples keeps frequency 1 and the phase 0.25 from above.
    waves.Frequency = 2.0f;
    EXPECT_NEAR(Ripples_Pattern(p, &ripples), (cycloidal(1.3 + 0.25) + 1.0) * 0.5, 1e-12);
    EXPECT_NEAR(Waves_Pattern(p, &waves), (cycloidal(1.3 * 2.0 * f) / f + 2.5) * 0.2, 1e-12);

    // The range check needs the full number of sources, since it is about their combined sum.
    Set_Number_Of_Waves(DEFAULT_NUMBER_OF_WAVES);
    for (int i = 0; i < 100; i++) {
        const Vector q(i * 0.37, i * -0.21, 3.0);
        const double value = Ripples_Pattern(q, &ripples);
        EXPECT_TRUE(value >= 0.0 && value <= 1.0) << i;
    }
}

TEST_F(PatternFunctionsTest, PigmentPatternIsTheGreyOfItsPigment)
{
    Pattern_Struct pattern = Pattern_Of(PATTERN_PIGMENT_PATTERN);
    // Without a pigment the pattern is 0 rather than a crash on the null pointer.
    EXPECT_EQ(Pigment_Pattern(Vector(), &pattern, nullptr), 0.0);

    Pigment_Struct* pigment = Create_Pigment();
    pigment->Type = PATTERN_PLAIN;
    pigment->Plain_Colour = Colour(1.0f, 0.5f, 0.25f);
    Post_Pigment(pigment);
    pattern.Vals.Pattern_Pigment = pigment;
    // The weights favour green: 0.297 + 0.2945 + 0.0285 = 0.62.
    EXPECT_NEAR(Evaluate_TPat(&pattern, Vector(), nullptr), 0.297 + 0.589 * 0.5 + 0.114 * 0.25, 1e-9);
    // Releases the pigment as well, since the pattern owns it; the memory check in TearDown relies
    // on that.
    Destroy_TPat_Fields(&pattern);
}

// The pattern at the centre of a wall through the origin, seen by a one-pixel render.
TEST(PatternFunctionsRender, ValuesReachThePicture)
{
    // The ramp turns a pattern value into the same grey level, so the pixel shows the value
    // itself: 0.25 on the radial axis becomes 63.75 and is stored as 63.
    const std::string ramp = " colour_map { [0 rgb 0] [1 rgb 1] }";
    const struct
    {
        std::string pigment;
        // Value 0 selects the first colour and 1 the second. At the origin checker and hexagon are
        // 0, but brick is 1, inside a brick and not in the mortar, hence blue.
        std::array<int, 3> expected;
    } cases[] = {
        {"checker rgb <1,0,0> rgb <0,0,1>", {255, 0, 0}},
        {"hexagon rgb <1,0,0> rgb <0,1,0> rgb <0,0,1>", {255, 0, 0}},
        {"brick rgb <1,0,0> rgb <0,0,1>", {0, 0, 255}},
        {"planar" + ramp, {255, 255, 255}},
        {"boxed" + ramp, {255, 255, 255}},
        {"radial" + ramp, {63, 63, 63}},
        {"onion" + ramp, {0, 0, 0}},
        {"leopard" + ramp, {0, 0, 0}},
    };
    for (const auto& [pigment, expected] : cases) {
        Sandbox box;
        // Ambient 1 and diffuse 0 make the wall show its pigment unchanged, so the scene needs no
        // light source.
        box.write("s.qvx", "#version 3.5;\ncamera { location <0,0,-5> look_at 0 }\nplane { -z, 0 pigment { " + pigment +
                               " } finish { ambient 1 diffuse 0 } }\n");
        const Run_Result run = box.run({"+Is.qvx", "-D", "+FP", "+Os.ppm", "+W1", "+H1"});
        ASSERT_EQ(run.exit_code, 0) << pigment << "\n" << run.err;
        const std::string ppm = box.read("s.ppm");
        // The header for a one-pixel picture is 11 bytes long and the three colour bytes follow
        // it, which makes the 14 bytes required below.
        ASSERT_EQ(ppm.compare(0, 11, "P6\n1 1\n255\n"), 0) << pigment;
        ASSERT_GE(ppm.size(), 14u);
        // Plain char may be signed, in which case a byte of 255 would read as -1. The cast keeps
        // it at 255.
        const std::array<int, 3> pixel = {static_cast<unsigned char>(ppm[11]), static_cast<unsigned char>(ppm[12]),
                                          static_cast<unsigned char>(ppm[13])};
        EXPECT_EQ(pixel, expected) << pigment;
    }
}

}  // namespace
