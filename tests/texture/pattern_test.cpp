// The pattern head: evaluation steps after the pattern function, the blend-map search, transforms, copying
// and release. Bozo (plain noise) is the pattern function here; the noise clamps give exact 0 and 1.
#include "texture/pattern.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

#include "foundation/qvx_mem.h"
#include "frontend/options.h"
#include "texture/noise.h"
#include "texture/pigment.h"
#include "texture/warps.h"

namespace {

constexpr double PI = 3.141592653589793;

// Fixes the noise generator and language version, since the expected values are computed from the
// noise itself, and fails a test that leaves counted memory behind.
class PatternTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_version = opts.Language_Version;
        saved_generator = opts.Noise_Generator;
        opts.Language_Version = 350;
        opts.Noise_Generator = 1;
        Initialize_Noise();
        // The noise tables are already part of this baseline, so TearDown has to compare before it
        // frees them.
        memory_before = mem_stats_current_mem_usage();
    }
    void TearDown() override
    {
        EXPECT_EQ(mem_stats_current_mem_usage(), memory_before) << "records left behind";
        Free_Noise_Tables();
        opts.Language_Version = saved_version;
        opts.Noise_Generator = saved_generator;
    }

    // A point of the grid where the bozo value is exactly `value` (the noise clamps reach 0 and 1).
    static Vector Point_With_Value(double value)
    {
        // Searches 64 x 64 x 16 points at steps of 0.25, up to 15.75 in x and y and 3.75 in z, and
        // returns the first match. The step is exact in binary, so the points carry no rounding.
        for (int i = 0; i < 64; i++)
            for (int j = 0; j < 64; j++)
                for (int k = 0; k < 16; k++) {
                    const Vector p(i * 0.25, j * 0.25, k * 0.25);
                    // Exact comparison works for 0 and 1 because clamping produces them exactly.
                    // Another value would hardly ever be hit.
                    if (Noise(p, nullptr) == value)
                        return p;
                }
        // ASSERT macros need a function that returns void, so the failure is only recorded here
        // and the test goes on with the origin.
        ADD_FAILURE() << "no point with value " << value;
        return {};
    }

    int saved_version = 0;
    int saved_generator = 0;
    uint64_t memory_before = 0;
};

// The defaults leave the noise value unchanged, so a test sets just the modifier it examines and
// can predict the result from Noise.
Pattern_Struct Bozo(float frequency = 1.0f, float phase = 0.0f, unsigned short wave = WAVE_RAMP, float exponent = 1.0f)
{
    Pattern_Struct pattern;
    Init_TPat_Fields(&pattern);
    pattern.Type = PATTERN_BOZO;
    pattern.Frequency = frequency;
    pattern.Phase = phase;
    pattern.Wave_Type = wave;
    pattern.Exponent = exponent;
    return pattern;
}

// The values must be given in ascending order, as the search walks through them; equal neighbours
// are allowed and mark a sudden change. The caller holds the first reference to the map.
Blend_Map_Struct* Map_With_Values(std::initializer_list<float> values)
{
    Blend_Map_Struct* map = Create_Blend_Map();
    map->Number_Of_Entries = values.size();
    map->Map_Entries = Create_BMap_Entries(values.size());
    size_t i = 0;
    for (const float value : values)
        map->Map_Entries[i++].Value = value;
    return map;
}

}  // namespace

TEST_F(PatternTest, FrequencyPhaseAndWaveShape)
{
    const Vector zero = Point_With_Value(0.0);
    const Vector one = Point_With_Value(1.0);
    const Vector some(0.3, 1.7, -2.2);
    const double v = Noise(some, nullptr);

    // The steps run in a fixed order: value times frequency plus phase, remainder by 1.00001, plus
    // 1 if negative, then the wave shape. So 1 with phase 0.5 gives 1.5 - 1.00001 = 0.49999.
    // Infinite results also count as 0: 0 to the power -1 is infinite, and an infinite frequency
    // leaves a remainder that is not a number.
    struct
    {
        Vector point;
        Pattern_Struct pattern;
        double expected;
        // A tolerance of 0 demands the identical double. It is used where no rounding may creep
        // in, such as the exact 1 that must survive the wrap.
        double tolerance;
    } cases[] = {
        {one, Bozo(), 1.0, 0.0},  // the period 1.00001 keeps an exact 1
        {one, Bozo(1.0f, 0.5f), 0.49999, 1e-12},
        {zero, Bozo(1.0f, -0.25f), 0.75, 0.0},  // negative remainders wrap into [0, 1)
        {zero, Bozo(0.0f, -0.25f), 0.0, 0.0},   // frequency 0 skips the phase
        {one, Bozo(0.0f, 0.5f), 1.0, 0.0},
        {some, Bozo(2.0f, 0.25f), std::fmod(v * 2.0 + 0.25, 1.00001), 0.0},
        {some, Bozo(-3.0f), std::fmod(v * -3.0, 1.00001) + 1.0, 1e-15},
        {zero, Bozo(1.0f, 0.0f, WAVE_SINE), 0.5, 0.0},
        {some, Bozo(1.0f, 0.0f, WAVE_SINE), (std::sin(2 * PI * v) + 1.0) * 0.5, 1e-12},
        {some, Bozo(1.0f, 0.0f, WAVE_TRIANGLE), v < 0.5 ? 2 * v : 2 * (1 - v), 1e-12},
        {some, Bozo(1.0f, 0.0f, WAVE_SCALLOP), std::fabs(std::sin(PI * v)), 1e-12},
        {one, Bozo(0.0f, 0.0f, WAVE_SCALLOP), 0.0, 1e-12},
        {some, Bozo(1.0f, 0.0f, WAVE_CUBIC), v * v * (3 - 2 * v), 1e-15},
        {one, Bozo(1.0f, 0.0f, WAVE_CUBIC), 1.0, 0.0},
        {some, Bozo(1.0f, 0.0f, WAVE_POLY, 2.0f), v * v, 1e-15},
        // A value that is not a number counts as 0, also after the wave shape.
        {some, Bozo(1.0f, 0.0f, WAVE_POLY, std::numeric_limits<float>::quiet_NaN()), 0.0, 0.0},
        {zero, Bozo(1.0f, 0.0f, WAVE_POLY, -1.0f), 0.0, 0.0},
        {some, Bozo(std::numeric_limits<float>::infinity()), 0.0, 0.0},
    };
    for (auto& c : cases) {
        EXPECT_NEAR(Evaluate_TPat(&c.pattern, c.point, nullptr), c.expected, c.tolerance)
            << "frequency " << c.pattern.Frequency << " phase " << c.pattern.Phase << " wave " << c.pattern.Wave_Type
            << " exponent " << c.pattern.Exponent;
    }
}

TEST_F(PatternTest, NoiseBasedPatternsAreTheNoise)
{
    const Vector p(-1.25, 0.4, 3.3);
    for (const unsigned short type : {PATTERN_BOZO, PATTERN_SPOTTED, PATTERN_BUMPS}) {
        Pattern_Struct pattern = Bozo();
        pattern.Type = type;
        // The pattern asks for generator 2 while the options say 1, so the values agree only if
        // the evaluation passes the pattern on to the noise.
        pattern.Flags = 2 << NOISE_GENERATOR_SHIFT;
        EXPECT_EQ(Evaluate_TPat(&pattern, p, nullptr), Noise(p, &pattern)) << type;
    }
}

// Each statement runs in a child process, so its exit with code 1 does not end the test program.
// The messages are regular expressions matched against the error output, hence the escaped dots.
TEST(PatternDeathTest, TypesWithoutAnEvaluatorAndUnknownWaves)
{
    const struct
    {
        unsigned short type;
        unsigned short wave;
        const char* message;
    } cases[] = {
        {PATTERN_NONE, WAVE_RAMP, "Problem in Evaluate_TPat\\."},
        {PATTERN_PLAIN, WAVE_RAMP, "Problem in Evaluate_TPat\\."},
        {PATTERN_AVERAGE, WAVE_RAMP, "Problem in Evaluate_TPat\\."},
        {PATTERN_UV_MAPPING, WAVE_RAMP, "Problem in Evaluate_TPat\\."},
        {PATTERN_BITMAP, WAVE_RAMP, "Problem in Evaluate_TPat\\."},
        {PATTERN_FACETS, WAVE_RAMP, "Problem in Evaluate_TPat\\."},
        {51, WAVE_RAMP, "Problem in Evaluate_TPat\\."},
        {PATTERN_BOZO, 6, "Unknown Wave Type 6\\."},
    };
    // The bozo case needs the tables: its noise value is computed before the unknown wave type is
    // noticed. This test has no fixture, so it builds and frees them itself.
    Initialize_Noise();
    for (const auto& c : cases) {
        Pattern_Struct pattern = Bozo();
        pattern.Type = c.type;
        pattern.Wave_Type = c.wave;
        EXPECT_EXIT(Evaluate_TPat(&pattern, Vector(0.5, 0.5, 0.5), nullptr), ::testing::ExitedWithCode(1), c.message)
            << c.type;
    }
    Free_Noise_Tables();
}

// On an entry both pointers name that entry, between two entries they name the neighbours, and
// outside the map both name the nearest end. At a doubled value such as 0.4, the value itself
// finds the first of the pair (index 1), while 0.5 starts from the second (index 2), which makes
// the sharp step.
TEST(BlendMapSearch, FindsTheEntriesAround)
{
    Blend_Map_Struct* single = Map_With_Values({0.5f});
    Blend_Map_Struct* pair = Map_With_Values({0.2f, 0.8f});
    Blend_Map_Struct* steps = Map_With_Values({0.0f, 0.4f, 0.4f, 1.0f});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        Blend_Map_Struct* map;
        // The cases write float literals because the entries store floats. 0.4f is about
        // 0.400000006, so a plain 0.4 would lie just below the entry instead of on it.
        double value;
        int prev;
        int cur;
    } cases[] =
        {
            {single, 0.1f, 0, 0},   {single, 0.5f, 0, 0}, {single, 0.9f, 0, 0}, {pair, 0.5f, 0, 1},
            {pair, 0.1f, 0, 0},     {pair, 0.2f, 0, 0},   {pair, 0.8f, 1, 1},   {pair, 0.9f, 1, 1},
            {steps, 0.3f, 0, 1},    {steps, 0.4f, 1, 1},  {steps, 0.5f, 2, 3},  {steps, 1.0f, 3, 3},
            {pair, 0.79999f, 0, 1}, {pair, nan, 0, 0},  // not a number: the walk stays inside the array
        };
    for (const auto& c : cases) {
        Blend_Map_Entry* prev = nullptr;
        Blend_Map_Entry* cur = nullptr;
        Search_Blend_Map(c.value, c.map, &prev, &cur);
        // Subtracting the start of the array turns the returned pointer into an index.
        EXPECT_EQ(prev - c.map->Map_Entries, c.prev) << c.value << " in " << c.map->Number_Of_Entries;
        EXPECT_EQ(cur - c.map->Map_Entries, c.cur) << c.value << " in " << c.map->Number_Of_Entries;
    }
    for (Blend_Map_Struct* map : {single, pair, steps})
        Destroy_Blend_Map(map);
}

TEST_F(PatternTest, TransformsGatherInOneWarpAtTheHead)
{
    Pattern_Struct pattern = Bozo();
    // A warp that is no transform comes first, so the scaling cannot be merged into it and needs a
    // new record in front of it.
    pattern.Warps = Create_Warp(WARP_CLASSIC_TURB);
    Warps_Struct* turbulence = pattern.Warps;

    Scale_Tpattern(&pattern, Vector(2, 2, 2));
    ASSERT_NE(pattern.Warps, turbulence);
    EXPECT_EQ(pattern.Warps->Warp_Type, WARP_TRANSFORM);
    EXPECT_EQ(pattern.Warps->Next_Warp, turbulence);

    Warps_Struct* transform = pattern.Warps;
    // Later transforms are multiplied into the transform already at the head. The pointer stays
    // the same and the list does not grow.
    Translate_Tpattern(&pattern, Vector(1, 0, 0));
    Rotate_Tpattern(&pattern, Vector(0, 0, 90));
    EXPECT_EQ(pattern.Warps, transform);
    EXPECT_EQ(transform->Next_Warp, turbulence);

    // Scale 2, then move by x 1, then turn 90 degrees about z: (1, 0, 0) goes to (2, 0, 0), (3, 0, 0), (0, 3, 0).
    const Transform_Struct& trans = static_cast<Transform_Warp*>(transform)->Trans;
    Vector moved;
    MTransPoint(moved, Vector(1, 0, 0), trans);
    EXPECT_NEAR(Length(moved - Vector(0, 3, 0)), 0.0, 1e-12);

    // A null pattern is accepted and ignored; the test is that these calls return.
    Transform_Tpattern(nullptr, &trans);
    Scale_Tpattern(nullptr, Vector(2, 2, 2));
    Destroy_TPat_Fields(&pattern);
    EXPECT_EQ(pattern.Warps, nullptr);
}

TEST_F(PatternTest, CopiesOwnTheirWarpsAndCachesAndShareTheMap)
{
    Pattern_Struct crackle = Bozo();
    crackle.Type = PATTERN_CRACKLE;
    crackle.Warps = Create_Warp(WARP_REPEAT);
    // Width exists only in the derived record. A copy made at the size of the base record would
    // lose it.
    static_cast<Repeat_Warp*>(crackle.Warps)->Width = 3.0f;
    crackle.Warps->Next_Warp = Create_Warp(WARP_CLASSIC_TURB);
    crackle.Blend_Map = Map_With_Values({0.0f, 1.0f});
    crackle.Vals.Crackle_Cache = New_Counted_Array<Vector>(CRACKLE_CACHE_SIZE, "crackle cache");
    crackle.Vals.Crackle_Cache[7] = Vector(1, 2, 3);
    // Marks the cache as filled for cube 42. The copy gets an empty cache, so it must not inherit
    // this mark, or it would take zero vectors for the points of that cube.
    crackle.Vals.Crackle_Last_Cube = 42;
    // The reference count is copied like an ordinary field; it is not reset to 1 for the new head.
    crackle.References = 3;

    Pattern_Struct copy;
    Copy_TPat_Fields(&copy, &crackle);
    EXPECT_EQ(copy.References, 3);
    EXPECT_EQ(copy.Blend_Map, crackle.Blend_Map);
    // The map is shared by counting: one reference for the original and one for the copy.
    EXPECT_EQ(crackle.Blend_Map->References, 2);
    ASSERT_NE(copy.Warps, crackle.Warps);
    EXPECT_EQ(copy.Warps->Warp_Type, WARP_REPEAT);
    EXPECT_EQ(static_cast<Repeat_Warp*>(copy.Warps)->Width, 3.0f);
    ASSERT_NE(copy.Warps->Next_Warp, nullptr);
    EXPECT_EQ(copy.Warps->Next_Warp->Warp_Type, WARP_CLASSIC_TURB);
    EXPECT_NE(copy.Warps->Next_Warp, crackle.Warps->Next_Warp);
    EXPECT_EQ(copy.Warps->Next_Warp->Next_Warp, nullptr);
    ASSERT_NE(copy.Vals.Crackle_Cache, crackle.Vals.Crackle_Cache);
    EXPECT_EQ(copy.Vals.Crackle_Cache[7], Vector());  // a fresh cache, not filled
    EXPECT_EQ(copy.Vals.Crackle_Last_Cube, CRACKLE_NO_CUBE);

    // Gives back one reference to the map and frees the copy's own warps and cache, while the
    // original stays usable.
    Destroy_TPat_Fields(&copy);
    EXPECT_EQ(copy.Vals.Crackle_Cache, nullptr);
    EXPECT_EQ(crackle.Blend_Map->References, 1);

    // Without a cache the copy has none.
    Free_Counted_Array(crackle.Vals.Crackle_Cache);
    // Freeing does not clear the pointer. Left in place, it would make the next copy believe there
    // is a cache, and the final destroy would free it twice.
    crackle.Vals.Crackle_Cache = nullptr;
    Copy_TPat_Fields(&copy, &crackle);
    EXPECT_EQ(copy.Vals.Crackle_Cache, nullptr);
    Destroy_TPat_Fields(&copy);
    // Drops the last reference to the map, so the map is freed here and the memory check balances.
    Destroy_TPat_Fields(&crackle);
}

// Unlike the blend map, the pigment is duplicated, so original and copy can be destroyed
// independently and in either order.
TEST_F(PatternTest, PigmentPatternOwnsItsPigment)
{
    Pattern_Struct pattern = Bozo();
    pattern.Type = PATTERN_PIGMENT_PATTERN;
    pattern.Vals.Pattern_Pigment = Create_Pigment();
    pattern.Vals.Pattern_Pigment->Type = PATTERN_PLAIN;
    pattern.Vals.Pattern_Pigment->Plain_Colour = Colour(0.25f, 0.5f, 1.0f);

    Pattern_Struct copy;
    Copy_TPat_Fields(&copy, &pattern);
    ASSERT_NE(copy.Vals.Pattern_Pigment, pattern.Vals.Pattern_Pigment);
    EXPECT_EQ(copy.Vals.Pattern_Pigment->Plain_Colour, Colour(0.25f, 0.5f, 1.0f));
    Destroy_TPat_Fields(&copy);
    EXPECT_EQ(copy.Vals.Pattern_Pigment, nullptr);
    Destroy_TPat_Fields(&pattern);
}

TEST_F(PatternTest, NewHeadsStartAtTheirDefaultsWithEveryValueZero)
{
    // Frequency 1, phase 0 and exponent 1 leave a pattern value as it is, and the single reference
    // belongs to the caller.
    Pigment_Struct* pigment = Create_Pigment();
    EXPECT_EQ(pigment->Type, PATTERN_NONE);
    EXPECT_EQ(pigment->Wave_Type, WAVE_RAMP);
    EXPECT_EQ(pigment->Flags, 0);
    EXPECT_EQ(pigment->References, 1);
    EXPECT_EQ(pigment->Frequency, 1.0f);
    EXPECT_EQ(pigment->Phase, 0.0f);
    EXPECT_EQ(pigment->Exponent, 1.0f);
    EXPECT_EQ(pigment->Warps, nullptr);
    EXPECT_EQ(pigment->Blend_Map, nullptr);
    // The values a bare slope or image pattern would read.
    const Pattern_Values& vals = pigment->Vals;
    EXPECT_EQ(vals.Slope_Vector, Vector());
    EXPECT_EQ(vals.Slope_Axis, 0);
    EXPECT_EQ(vals.Slope_Low, 0.0);
    EXPECT_EQ(vals.Image, nullptr);
    EXPECT_EQ(vals.Object, nullptr);
    EXPECT_EQ(vals.Crackle_Cache, nullptr);
    Destroy_Pigment(pigment);
}

// 40000 does not fit a signed 16-bit field, whose limit is 32767; there it would turn into -25536.
TEST(PatternValues, IterationCountsAndArmsHoldLargeValues)
{
    Pattern_Values vals;
    vals.Max_Iteration = 40000;
    vals.Arms = 40000;
    EXPECT_EQ(vals.Max_Iteration, 40000);
    EXPECT_EQ(vals.Arms, 40000);
}

TEST(Warps, NoWarpsOnlyClampTheCoordinates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Coordinates are limited to 1e17 in both directions, infinities included, and one that is not
    // a number becomes 0. This happens even when the pattern has no warps.
    const struct
    {
        Vector point;
        Vector expected;
    } cases[] = {
        {{1.5, -2.0, 3.0}, {1.5, -2.0, 3.0}},
        {{1e18, -1e18, 1e17}, {1e17, -1e17, 1e17}},
        {{inf, -inf, nan}, {1e17, -1e17, 0.0}},
    };
    Pattern_Struct pattern;
    for (const auto& [point, expected] : cases) {
        Vector result;
        Warp_EPoint(result, point, &pattern);
        EXPECT_EQ(result, expected) << point.x;
    }
}

TEST(WarpsDeathTest, UnknownTypesAndWarpedEvaluation)
{
    for (const int type : {0, 10, -1})
        EXPECT_EXIT(Create_Warp(type), ::testing::ExitedWithCode(1), "Unknown Warp type " + std::to_string(type))
            << type;

    Pattern_Struct pattern;
    // Built by hand because Create_Warp would already exit on type 10. It lives on the stack, so
    // the pattern must not be passed to Destroy_TPat_Fields.
    Warps_Struct unknown;
    unknown.Warp_Type = 10;
    pattern.Warps = &unknown;
    Vector result;
    EXPECT_EXIT(Warp_EPoint(result, Vector(), &pattern), ::testing::ExitedWithCode(1),
                "Warp type 10 not yet implemented");
}

TEST(Warps, NewRecordsHoldTheirDefaults)
{
    // Relies on the warp constants being consecutive, since each number between the two ends has
    // to be a valid type.
    for (int type = WARP_CLASSIC_TURB; type <= WARP_PLANAR; type++) {
        Warps_Struct* warp = Create_Warp(type);
        EXPECT_EQ(warp->Warp_Type, type);
        EXPECT_EQ(warp->Next_Warp, nullptr);
        Destroy_Warps(warp);
    }
    // Create_Turb yields the same type as Create_Warp(WARP_CLASSIC_TURB), but already as a
    // Turb_Struct, so no cast is needed to reach its fields.
    Turb_Struct* turb = Create_Turb();
    EXPECT_EQ(turb->Warp_Type, WARP_CLASSIC_TURB);
    EXPECT_EQ(turb->Octaves, 6);
    EXPECT_EQ(turb->Lambda, 2.0f);
    EXPECT_EQ(turb->Omega, 0.5f);
    Destroy_Warps(turb);
    // The cast is unchecked. It is valid because Create_Warp allocates the derived record that
    // belongs to the type.
    auto* hole = static_cast<Black_Hole_Warp*>(Create_Warp(WARP_BLACK_HOLE));
    EXPECT_EQ(hole->Falloff, 2.0);
    EXPECT_EQ(hole->Radius, 1.0);
    Destroy_Warps(hole);
}
