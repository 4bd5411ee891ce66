// Pigments: post-processing with the default maps, colour and pigment map lookup, averages, copies, and
// the maps of pigments that blend maps now copy and free.
#include "texture/pigment.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "foundation/qvx_mem.h"
#include "foundation/stream_capture.h"
#include "frontend/options.h"
#include "texture/noise.h"
#include "texture/warps.h"

namespace {

// Runs each test with fixed noise settings and compares memory use before and after it, so a test
// has to destroy whatever pigments, maps and warps it makes, even those it only built as input.
class PigmentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The options outlive a test, so both values are kept here and put back in TearDown for
        // whatever runs next.
        saved_version = opts.Language_Version;
        saved_generator = opts.Noise_Generator;
        opts.Language_Version = 350;
        opts.Noise_Generator = 1;
        Initialize_Noise();
        Make_Pigment_Entries();
        // The baseline comes last in the set-up, so nothing that the noise tables or default map
        // entries allocate is counted as a record of the test.
        memory_before = mem_stats_current_mem_usage();
    }
    void TearDown() override
    {
        // Compared while the noise tables are still there, as they were when the baseline was
        // taken. Freeing them first could shift the figure.
        EXPECT_EQ(mem_stats_current_mem_usage(), memory_before) << "records left behind";
        Free_Noise_Tables();
        opts.Language_Version = saved_version;
        opts.Noise_Generator = saved_generator;
    }

    int saved_version = 0;
    int saved_generator = 0;
    uint64_t memory_before = 0;
};

Pigment_Struct* Plain(const Colour& colour)
{
    Pigment_Struct* pigment = Create_Pigment();
    pigment->Type = PATTERN_PLAIN;
    pigment->Plain_Colour = colour;
    return pigment;
}

struct Entry
{
    float value;
    Colour colour;
};

// Entries keep the order of the list and nothing sorts them, so lookup tests list ascending
// values. The caller owns the map until a pigment takes it over.
Blend_Map_Struct* Colour_Map(std::initializer_list<Entry> entries)
{
    Blend_Map_Struct* map = Create_Blend_Map();
    map->Blend_Map_Type = BLEND_MAP_COLOUR;
    map->Number_Of_Entries = entries.size();
    map->Map_Entries = Create_BMap_Entries(entries.size());
    size_t i = 0;
    for (const Entry& entry : entries) {
        map->Map_Entries[i].Value = entry.value;
        // The index moves on only here, after both the value and the colour have gone into the
        // same entry.
        map->Map_Entries[i++].Entry_Data.Colour_Value = entry.colour;
    }
    return map;
}

// A map of plain pigments of the colours, owned by the map.
Blend_Map_Struct* Pigment_Map(std::initializer_list<Entry> entries, short type = BLEND_MAP_PIGMENT)
{
    // Colour_Map supplies the allocation and the entry values. The loop then gives each entry a
    // new pigment, taking the colour from the list again, not from the map.
    Blend_Map_Struct* map = Colour_Map(entries);
    map->Blend_Map_Type = type;
    for (size_t i = 0; i < map->Number_Of_Entries; i++)
        map->Map_Entries[i].Entry_Data.Pigment = Plain(entries.begin()[i].colour);
    return map;
}

// The pigment takes over the caller's reference to the map, so Destroy_Pigment on the result
// releases the map as well.
Pigment_Struct* Bozo_With(Blend_Map_Struct* map)
{
    Pigment_Struct* pigment = Create_Pigment();
    pigment->Type = PATTERN_BOZO;
    pigment->Blend_Map = map;
    return pigment;
}

void Expect_Colour_Near(const Colour& actual, const Colour& expected, const char* what)
{
    for (int i = 0; i < 5; i++)
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << " channel " << i;
}

// Linear blend of all five channels, f = 0 giving low and f = 1 giving high. With low 1, high 0
// and f = 0.25 a channel becomes 1 + 0.25 * (0 - 1) = 0.75.
Colour Mix(const Colour& low, const Colour& high, double f)
{
    Colour result;
    for (int i = 0; i < 5; i++)
        result[i] = static_cast<float>(low[i] + f * (high[i] - low[i]));
    return result;
}

}  // namespace

TEST_F(PigmentTest, PatternsWithoutAMapGetTheirDefaultMap)
{
    const struct
    {
        unsigned short type;
        const Blend_Map_Struct* map;
    } cases[] = {
        {PATTERN_BOZO, &Bozo_Default_Map},     {PATTERN_WOOD, &Wood_Default_Map},
        {PATTERN_MANDEL, &Mandel_Default_Map}, {PATTERN_MANDEL3, &Gray_Default_Map},
        {PATTERN_MANDELX, &Gray_Default_Map},  {PATTERN_JULIA, &Gray_Default_Map},
        {PATTERN_AGATE, &Agate_Default_Map},   {PATTERN_RADIAL, &Radial_Default_Map},
        {PATTERN_MARBLE, &Marble_Default_Map}, {PATTERN_BRICK, &Brick_Default_Map},
        {PATTERN_HEXAGON, &Hex_Default_Map},   {PATTERN_CHECKER, &Check_Default_Map},
        {PATTERN_OBJECT, &Check_Default_Map},  {PATTERN_UV_MAPPING, &Gray_Default_Map},
        {PATTERN_GRADIENT, &Gray_Default_Map}, {PATTERN_IMAGE_PATTERN, &Gray_Default_Map},
    };
    for (const auto& c : cases) {
        Pigment_Struct* pigment = Create_Pigment();
        pigment->Type = c.type;
        EXPECT_EQ(Post_Pigment(pigment), 0) << c.type;
        // Compares addresses: the pigment points at the shared default map itself and holds no
        // copy of it.
        EXPECT_EQ(pigment->Blend_Map, c.map) << c.type;
        Destroy_Pigment(pigment);  // the static maps are never freed
        // A count of -1 marks a static map. It must read the same after a pigment has taken and
        // released the map, or later users would see a changed count.
        EXPECT_EQ(c.map->References, -1) << c.type;
    }

    // The checker map is the first two hexagon entries; two entries at one value make a sharp step.
    EXPECT_EQ(Check_Default_Map.Number_Of_Entries, 2u);
    // Both maps use one array and differ in how many entries they count, so changing a hexagon
    // entry at index 0 or 1 changes the checker too.
    EXPECT_EQ(Check_Default_Map.Map_Entries, Hex_Default_Map.Map_Entries);
    EXPECT_EQ(Hex_Default_Map.Map_Entries[2].Value, 2.0f);
    EXPECT_EQ(Hex_Default_Map.Map_Entries[2].Entry_Data.Colour_Value, Colour(1, 0, 0));
    EXPECT_EQ(Bozo_Default_Map.Map_Entries[1].Value, 0.4f);
    EXPECT_EQ(Bozo_Default_Map.Map_Entries[1].Entry_Data.Colour_Value, Colour(0, 1, 0));
    EXPECT_EQ(Gray_Default_Map.Map_Entries[1].Entry_Data.Colour_Value, Colour(1, 1, 1));
}

TEST_F(PigmentTest, PostProcessingFixesTypeWarpsAndFilter)
{
    Stream_Capture capture;
    opts.Warning_Level = 10;
    opts.Language_Version = 350;

    // No type: plain black, with the warning, and the warps are gone.
    Pigment_Struct* untyped = Create_Pigment();
    // White with filter 0.5 makes the reset visible: had the colour been kept, the call below
    // would return 1 and the colour would not be black.
    untyped->Plain_Colour = Colour(1, 1, 1, 0.5f);
    untyped->Warps = Create_Warp(WARP_TURBULENCE);
    EXPECT_EQ(Post_Pigment(untyped), 0);
    EXPECT_EQ(untyped->Type, PATTERN_PLAIN);
    EXPECT_EQ(untyped->Plain_Colour, Colour());
    EXPECT_EQ(untyped->Warps, nullptr);
    EXPECT_NE(Stream_Capture::Of(WARNING_STREAM).find("No pigment type given."), std::string::npos);

    // A plain pigment loses its warps; a transmitting one reports filter, and a second call only repeats it.
    Pigment_Struct* glass = Plain(Colour(1, 1, 1, 0, 0.7f));
    glass->Warps = Create_Warp(WARP_TRANSFORM);
    EXPECT_EQ(Post_Pigment(glass), 1);
    EXPECT_EQ(glass->Warps, nullptr);
    EXPECT_TRUE(glass->Flags & HAS_FILTER_FLAG);
    // With the colour now opaque, a fresh look at it would give 0. The 1 below must come from the
    // flag that the first call stored.
    glass->Plain_Colour = Colour();
    EXPECT_EQ(Post_Pigment(glass), 1);

    // The fourth channel is filter and the fifth transmit. An amount of 1e-11 is too small to
    // count, while -0.5 does count, so the sign does not matter. In a pigment map one filtering
    // entry is enough to mark the outer pigment.
    const struct
    {
        Pigment_Struct* pigment;
        int expected;
        const char* what;
    } cases[] = {
        {Bozo_With(Colour_Map({{0, Colour(1, 0, 0)}, {1, Colour(0, 0, 1, 1e-11f)}})), 0, "tiny filter"},
        {Bozo_With(Colour_Map({{0, Colour(1, 0, 0)}, {1, Colour(0, 0, 1, 0, -0.5f)}})), 1, "colour map transmit"},
        {Bozo_With(Pigment_Map({{0, Colour(1, 0, 0)}, {1, Colour(0, 0, 1, 0.2f)}})), 1, "pigment map filter"},
        {Bozo_With(Pigment_Map({{0, Colour(1, 0, 0)}, {1, Colour(0, 0, 1)}})), 0, "opaque pigment map"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Post_Pigment(c.pigment), c.expected) << c.what;
        // The flag and the return value have to agree, since later code may read either one.
        EXPECT_EQ((c.pigment->Flags & HAS_FILTER_FLAG) != 0, c.expected == 1) << c.what;
        Destroy_Pigment(c.pigment);
    }

    // A filtering lower layer is post-processed but does not count for this one.
    Pigment_Struct* layered = Plain(Colour(1, 0, 0));
    // The lower layer belongs to the upper one, so destroying layered at the end frees both.
    layered->Next = Plain(Colour(0, 1, 0, 0.5f));
    EXPECT_EQ(Post_Pigment(layered), 0);
    EXPECT_TRUE(layered->Next->Flags & POST_DONE_FLAG);
    EXPECT_TRUE(layered->Next->Flags & HAS_FILTER_FLAG);

    for (Pigment_Struct* pigment : {untyped, glass, layered})
        Destroy_Pigment(pigment);
}

TEST_F(PigmentTest, ColourMapsBlendTheEntriesAroundTheValue)
{
    const Colour low(1, 0, 0, 0.5f, 0);
    const Colour high(0, 0.5f, 1, 0, 1);
    // Both pigments get the same entries, one as colours and one as plain pigments, so a single
    // expected colour serves for both lookups.
    Pigment_Struct* pigment = Bozo_With(Colour_Map({{0.25f, low}, {0.75f, high}}));
    Pigment_Struct* mapped = Bozo_With(Pigment_Map({{0.25f, low}, {0.75f, high}}));
    Post_Pigment(pigment);
    Post_Pigment(mapped);

    int below = 0, between = 0, above = 0;
    for (int i = 0; i < 200; i++) {
        // The three coordinates step and wrap at different rates to spread the samples through the
        // noise. For i = 8 the point is (2, 0.5, -1).
        const Vector p(i * 0.25, (i % 7) * 0.5, -0.125 * (i % 11));
        const double v = Noise(p, nullptr);
        // Outside the entries the nearest colour holds, inside they blend. For v = 0.5 the
        // fraction is 0.25 / 0.5 = 0.5, which gives red 0.5, green 0.25, blue 0.5, filter 0.25 and
        // transmit 0.5.
        Colour expected = v <= 0.25 ? low : (v >= 0.75 ? high : Mix(low, high, (v - 0.25f) / (0.75f - 0.25f)));
        (v <= 0.25 ? below : (v >= 0.75 ? above : between))++;
        // The nines are no possible result here, so a channel that the lookup fails to write
        // stands out.
        Colour colour(9, 9, 9, 9, 9);
        EXPECT_EQ(Compute_Pigment(colour, pigment, p, nullptr), 1);
        Expect_Colour_Near(colour, expected, "colour map");
        Colour from_pigments(9, 9, 9, 9, 9);
        EXPECT_EQ(Compute_Pigment(from_pigments, mapped, p, nullptr), 1);
        Expect_Colour_Near(from_pigments, expected, "pigment map");
    }
    // Guards the test itself: if the samples missed one of the three ranges, that branch of the
    // expected colour would pass unchecked.
    EXPECT_GT(below, 0);
    EXPECT_GT(between, 0);
    EXPECT_GT(above, 0);
    Destroy_Pigment(pigment);
    Destroy_Pigment(mapped);
}

TEST_F(PigmentTest, PlainAndUntypedLayers)
{
    Pigment_Struct* plain = Plain(Colour(0.1f, 0.2f, 0.3f, 0.4f, 0.5f));
    Pigment_Struct* untyped = Create_Pigment();
    // White must not show through: without a type the stored colour is ignored and the layer comes
    // out black, even though Post_Pigment was never called on it.
    untyped->Plain_Colour = Colour(1, 1, 1);
    Colour colour(9, 9, 9, 9, 9);
    EXPECT_EQ(Compute_Pigment(colour, plain, Vector(1, 2, 3), nullptr), 1);
    EXPECT_EQ(colour, Colour(0.1f, 0.2f, 0.3f, 0.4f, 0.5f));
    EXPECT_EQ(Compute_Pigment(colour, untyped, Vector(1, 2, 3), nullptr), 1);
    EXPECT_EQ(colour, Colour());
    Destroy_Pigment(plain);
    Destroy_Pigment(untyped);
}

TEST_F(PigmentTest, AveragesWeighTheirEntries)
{
    // In an average the entry value is a weight, not a position. Weights 1 and 3 add up to 4, so
    // the first row gives red 1/4 = 0.25, and green and transmit 3/4 = 0.75. A single entry of
    // weight 2 gives its own colour back.
    const struct
    {
        std::initializer_list<Entry> entries;
        Colour expected;
    } cases[] = {
        {{{1, Colour(1, 0, 0)}, {3, Colour(0, 1, 0, 0, 1)}}, Colour(0.25f, 0.75f, 0, 0, 0.75f)},
        {{{2, Colour(0.5f, 0.5f, 0.5f)}}, Colour(0.5f, 0.5f, 0.5f)},
        // Weights that cancel give no colour at all rather than channels that are not numbers.
        {{{1, Colour(1, 1, 1, 1, 1)}, {-1, Colour(0, 1, 0)}}, Colour()},
        {{{0, Colour(1, 1, 1, 1, 1)}}, Colour()},
    };
    for (const auto& c : cases) {
        Pigment_Struct* average = Create_Pigment();
        average->Type = PATTERN_AVERAGE;
        average->Blend_Map = Pigment_Map(c.entries);
        Post_Pigment(average);
        Colour colour(9, 9, 9, 9, 9);
        EXPECT_EQ(Compute_Pigment(colour, average, Vector(0.5, 0.5, 0.5), nullptr), 1);
        Expect_Colour_Near(colour, c.expected, "average");
        Destroy_Pigment(average);
    }
}

TEST_F(PigmentTest, CopiesAreDeepAndKeepOnlyAPlainColour)
{
    Pigment_Struct* pigment = Bozo_With(Colour_Map({{0, Colour(1, 0, 0)}, {1, Colour(0, 0, 1)}}));
    // Set on a patterned pigment, where the colour has no use, to show that the copy drops it. The
    // plain layers below keep theirs.
    pigment->Plain_Colour = Colour(0.5f, 0.5f, 0.5f);
    pigment->Warps = Create_Warp(WARP_TRANSFORM);
    pigment->Next = Plain(Colour(0, 1, 0));
    pigment->Next->Next = Plain(Colour(0, 0, 1));

    Pigment_Struct* copy = Copy_Pigment(pigment);
    EXPECT_EQ(copy->Type, PATTERN_BOZO);
    EXPECT_EQ(copy->Plain_Colour, Colour());
    EXPECT_EQ(copy->Blend_Map, pigment->Blend_Map);
    // The blend map is the one part that is shared: the copy adds a reference. Warps and lower
    // layers are duplicated, so changing them on one side leaves the other alone.
    EXPECT_EQ(pigment->Blend_Map->References, 2);
    ASSERT_NE(copy->Warps, nullptr);
    EXPECT_NE(copy->Warps, pigment->Warps);
    ASSERT_NE(copy->Next, nullptr);
    EXPECT_NE(copy->Next, pigment->Next);
    EXPECT_EQ(copy->Next->Plain_Colour, Colour(0, 1, 0));
    ASSERT_NE(copy->Next->Next, nullptr);
    EXPECT_EQ(copy->Next->Next->Plain_Colour, Colour(0, 0, 1));
    EXPECT_EQ(copy->Next->Next->Next, nullptr);
    EXPECT_EQ(Copy_Pigment(nullptr), nullptr);

    Destroy_Pigment(copy);
    // Destroying the copy drops one reference only, and the original still has a usable map.
    EXPECT_EQ(pigment->Blend_Map->References, 1);
    Destroy_Pigment(pigment);
    Destroy_Pigment(nullptr);
}

TEST_F(PigmentTest, MapsOfPigmentsCopyAndFreeTheirRecords)
{
    // Entries of both map types hold pigment pointers, so copying and freeing must treat them
    // alike. For a type left out, the pointers would be shared and then freed twice, or not freed
    // at all.
    for (const short type : {BLEND_MAP_PIGMENT, BLEND_MAP_DENSITY}) {
        Blend_Map_Struct* map = Pigment_Map({{0, Colour(1, 0, 0)}, {1, Colour(0, 1, 0)}}, type);
        // A second layer on one entry checks that the copy follows the whole chain and not just
        // its top pigment.
        map->Map_Entries[1].Entry_Data.Pigment->Next = Plain(Colour(0, 0, 1));
        // Returns a bare array without a map around it. Something has to own the array and its
        // pigments, which is why a second map is built below.
        Blend_Map_Entry* copy = Copy_BMap_Entries(map->Map_Entries, 2, type);
        for (int i = 0; i < 2; i++) {
            ASSERT_NE(copy[i].Entry_Data.Pigment, map->Map_Entries[i].Entry_Data.Pigment);
            EXPECT_EQ(copy[i].Entry_Data.Pigment->Plain_Colour, map->Map_Entries[i].Entry_Data.Pigment->Plain_Colour);
        }
        ASSERT_NE(copy[1].Entry_Data.Pigment->Next, nullptr);
        EXPECT_NE(copy[1].Entry_Data.Pigment->Next, map->Map_Entries[1].Entry_Data.Pigment->Next);

        // A second map owning the copied entries frees them, and the first keeps its own.
        Blend_Map_Struct* second = Create_Blend_Map();
        second->Blend_Map_Type = type;
        second->Map_Entries = copy;
        second->Number_Of_Entries = 2;
        Destroy_Blend_Map(second);
        EXPECT_EQ(map->Map_Entries[0].Entry_Data.Pigment->Plain_Colour, Colour(1, 0, 0));
        Destroy_Blend_Map(map);
    }
}

// Uses no fixture, so it sets up the default entries itself and has no memory check. EXPECT_EXIT
// runs its statement in a child process: the exit ends only the child, and the records here stay
// valid and still need destroying.
TEST(PigmentDeathTest, MissingRecordsAndMaps)
{
    Make_Pigment_Entries();
    EXPECT_EXIT(Post_Pigment(nullptr), ::testing::ExitedWithCode(1), "Missing pigment");

    Pigment_Struct* average = Create_Pigment();
    average->Type = PATTERN_AVERAGE;
    EXPECT_EXIT(Post_Pigment(average), ::testing::ExitedWithCode(1), "Missing pigment_map in average pigment");
    // A colour map holds colours, not pigments to average.
    average->Blend_Map = Colour_Map({{1, Colour(1, 0, 0)}});
    EXPECT_EXIT(Post_Pigment(average), ::testing::ExitedWithCode(1), "Missing pigment_map in average pigment");

    Pigment_Struct* uv = Create_Pigment();
    uv->Type = PATTERN_UV_MAPPING;
    // Post-processing accepts this pattern and gives it a default map. Only the evaluation below
    // refuses it.
    Post_Pigment(uv);
    Colour colour;
    EXPECT_EXIT(Compute_Pigment(colour, uv, Vector(), nullptr), ::testing::ExitedWithCode(1),
                "The 'uv_mapping' pattern cannot be used as part of a pigment function!");

    for (Pigment_Struct* pigment : {average, uv})
        Destroy_Pigment(pigment);
}
