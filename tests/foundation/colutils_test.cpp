// Colours, blend maps, output conversion and photon packing, called directly: no scene can be rendered yet.
#include "foundation/colutils.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "foundation/qvx_mem.h"
#include "frontend/options.h"

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

Photon_Rgbe Pack(const Colour& colour)
{
    // Filled with 9s first, so a byte that colour2photonRgbe fails to write shows up, above all
    // for black, where four zeros are expected.
    Photon_Rgbe packed;
    packed = {{9, 9, 9, 9}};
    colour2photonRgbe(packed, colour);
    return packed;
}

Colour Unpack(const Photon_Rgbe& packed)
{
    // The 7s serve the same purpose: a channel left unwritten cannot pass for a decoded 0.
    Colour colour(7, 7, 7);
    photonRgbe2colour(colour, packed);
    return colour;
}

}  // namespace

TEST(PhotonColours, PackIntoMantissasAndASharedExponent)
{
    // The last byte sets one step size for all three mantissas. At 251 a step is 1/128, so 128,
    // 64, 32 decode to 1, 0.5, 0.25; at 255 it is 1/8, so 255 decodes to 31.875. The small
    // channels lose precision to the largest: in the row scaled down from 64, 32, 16, the second
    // channel needs 127.5 steps and keeps 127, or 15.875.
    const struct
    {
        Colour colour;
        Photon_Rgbe packed;
        Colour unpacked;
    } cases[] = {
        {{1, 0.5f, 0.25f}, {{128, 64, 32, 251}}, {1, 0.5f, 0.25f}},
        {{1e-33f, 0, 0}, {{0, 0, 0, 0}}, {0, 0, 0}},
        {{0, 0, 0}, {{0, 0, 0, 0}}, {0, 0, 0}},
        {{31.875f, 1, 0}, {{255, 8, 0, 255}}, {31.875f, 1, 0}},  // the brightest packable colour
        // Too bright for the exponent byte: scaled to 31.875 at the largest channel, keeping the hue.
        {{64, 32, 16}, {{255, 127, 63, 255}}, {31.875f, 15.875f, 7.875f}},
        {{1000, 0, 0}, {{255, 0, 0, 255}}, {31.875f, 0, 0}},
        {{Inf, 1, 0}, {{255, 0, 0, 255}}, {31.875f, 0, 0}},
        // Negative and not-a-number channels carry nothing.
        {{-1, 0.5f, NaN}, {{0, 128, 0, 250}}, {0, 0.5f, 0}},
        {{-5, -1, NaN}, {{0, 0, 0, 0}}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Photon_Rgbe packed = Pack(c.colour);
        EXPECT_EQ(packed, c.packed) << c.colour[0] << " " << c.colour[1] << " " << c.colour[2];
        const Colour unpacked = Unpack(packed);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(unpacked[i], c.unpacked[i]) << c.colour[0] << " channel " << i;
    }
}

TEST(PhotonColours, RoundTripKeepsTheBrightestChannelWithinOneStep)
{
    // Multiplying rather than adding walks through the whole exponent range. The start lies just
    // above the values that pack to zero, and the last steps pass 31.875 to reach the cap.
    for (double m = 1.1e-32; m < 40; m *= 1.37) {
        const float largest = static_cast<float>(m);
        // Green is the largest channel, so it fixes the exponent and is the one checked below.
        const Colour colour(largest * 0.3f, largest, largest * 0.7f);
        const Colour back = Unpack(Pack(colour));
        const float expected = std::min(largest, 31.875f);
        // The largest mantissa is at least 128, so one step is at most 1/128 of the value.
        EXPECT_NEAR(back[1], expected, expected / 128) << m;  // 8 bits of mantissa
        EXPECT_LE(back[1], expected) << m;                    // truncated, never rounded up
        EXPECT_GT(back[1], 0.0f) << m;
    }
}

TEST(OutputColours, AlphaAndGreyAreAlwaysWritten)
{
    // The palette is a global read by extract_colors; it is put back at the end so that later
    // tests in this process see the earlier setting.
    const char saved_palette = opts.Palette;
    // The factor from channel to byte: 0.5 × 255 = 127.5, truncated to 127.
    maxclr = 255;
    const struct
    {
        char palette;
        Colour colour;
        // Alpha follows the fifth channel, not the fourth: 0.2 gives 51, while the row with 0.3 in
        // the fourth and 0 in the fifth gives 0.
        unsigned char red, green, blue, alpha;
        // The weighted sum of the channels before any clipping, expected under both palettes. With
        // 'G' it also supplies the three colour bytes; with '3' they come from the channels
        // themselves.
        double grey;
    } cases[] = {
        {'G', {0.5f, 0.5f, 0.5f, 0, 0.5f}, 127, 127, 127, 127, 0.5},
        {'G', {1, 0, 0, 0, 1}, 75, 75, 75, 255, 0.297},  // 0.297 × 255 = 75.7, truncated
        {'3', {1, 0.5f, 0.25f, 0.3f, 0}, 255, 127, 63, 0, 0.297 + 0.589 * 0.5 + 0.114 * 0.25},
        {'3', {0.999f, 0, 0, 0, 0.2f}, 254, 0, 0, 51, 0.297 * double(0.999f)},
        {'3', {2, -1, NaN, 0, 0}, 255, 0, 0, 0, NaN},  // unclipped values stay within a byte
    };
    for (const auto& c : cases) {
        opts.Palette = c.palette;
        // No row expects a byte of 1 or a grey of -1, so an output that was not written fails the
        // checks.
        unsigned char red = 1, green = 1, blue = 1, alpha = 1;
        double grey = -1;
        extract_colors(c.colour, red, green, blue, alpha, grey);
        EXPECT_EQ(red, c.red) << c.palette << c.colour[0];
        EXPECT_EQ(green, c.green) << c.palette << c.colour[0];
        EXPECT_EQ(blue, c.blue) << c.palette << c.colour[0];
        EXPECT_EQ(alpha, c.alpha) << c.palette << c.colour[0];
        // NaN compares unequal to everything, itself included, so EXPECT_NEAR could not accept it.
        if (std::isnan(c.grey))
            EXPECT_TRUE(std::isnan(grey));
        else
            EXPECT_NEAR(grey, c.grey, 1e-6) << c.palette << c.colour[0];
    }
    opts.Palette = saved_palette;
}

TEST(OutputColours, GammaCorrectionOnlyWhenAsked)
{
    const uint32_t saved_options = opts.Options;
    const float saved_factor = opts.Gamma_Factor;
    const struct
    {
        bool on;
        float factor;
        // With factor 2 the colour channels are squared, 0.5 to 0.25 and 0.25 to 0.0625, while the
        // fifth rises from 0.5 to 0.75, which is 1 - 0.25.
        Colour expected;
    } cases[] = {
        {false, 2.2f, {0.5f, 0.25f, 1, 0.3f, 0.5f}},
        {true, 1, {0.5f, 0.25f, 1, 0.3f, 0.5f}},
        {true, 2, {0.25f, 0.0625f, 1, 0.3f, 0.75f}},  // filter is left alone
    };
    for (const auto& c : cases) {
        // Replaces the whole option word, so no other flag is set during the call.
        opts.Options = c.on ? GAMMA_CORRECT_FLAG : 0;
        opts.Gamma_Factor = c.factor;
        // Built anew for each row, because gamma_correct changes its argument in place.
        Colour colour(0.5f, 0.25f, 1, 0.3f, 0.5f);
        gamma_correct(colour);
        EXPECT_EQ(colour, c.expected) << c.on << " " << c.factor;
    }
    opts.Options = saved_options;
    opts.Gamma_Factor = saved_factor;
}

TEST(ColourArithmetic, ClipHueAndCounterRecords)
{
    Colour clipped;
    // All five channels are clipped to 0..1, and NaN becomes 0; a NaN left in place would fail the
    // comparison, as it equals nothing.
    Clip_Colour(clipped, Colour(1.5f, -0.2f, 0.5f, 2, NaN));
    EXPECT_EQ(clipped, Colour(1, 0, 0.5f, 1, 0));

    // Hue runs in sixths with red at 1/6, green at 3/6 and blue at 5/6. Colours whose channels are
    // equal have no hue of their own and get 2/3.
    const struct
    {
        Colour colour;
        double hue;
    } hues[] = {
        {{1, 0, 0}, 1.0 / 6}, {{1, 1, 0}, 2.0 / 6},          {{0, 1, 0}, 3.0 / 6}, {{0, 0, 1}, 5.0 / 6},
        {{1, 0, 1}, 1.0},     {{0.4f, 0.4f, 0.4f}, 2.0 / 3}, {{0, 0, 0}, 2.0 / 3},
    };
    for (const auto& [colour, hue] : hues)
        EXPECT_NEAR(RGBtoHue(colour), hue, 1e-12) << colour[0] << " " << colour[1] << " " << colour[2];

    // Usage is compared with this starting value, so memory held from elsewhere does not matter.
    const uint64_t before = mem_stats_current_mem_usage();
    Colour* made = Create_Colour();
    EXPECT_EQ(*made, Colour());
    (*made)[pTRANSM] = 0.5f;
    Colour* copy = Copy_Colour(made);
    EXPECT_EQ(*copy, *made);
    EXPECT_NE(copy, made);
    EXPECT_EQ(Copy_Colour(nullptr), nullptr);
    // Each counted block costs 8 bytes beyond its payload. Two colours are live here, so the null
    // copy above allocated nothing.
    EXPECT_EQ(mem_stats_current_mem_usage(), before + 2 * (sizeof(Colour) + 8));
    Delete_Counted(made);
    Delete_Counted(copy);
    EXPECT_EQ(mem_stats_current_mem_usage(), before);
}

TEST(BlendMaps, AreSharedByReference)
{
    const uint64_t before = mem_stats_current_mem_usage();
    Blend_Map_Struct* map = Create_Blend_Map();
    EXPECT_EQ(map->Number_Of_Entries, 0u);
    EXPECT_EQ(map->Parsed_Flag, 0);
    EXPECT_EQ(map->Blend_Map_Type, BLEND_MAP_COLOUR);
    EXPECT_EQ(map->References, 1);
    EXPECT_EQ(map->Map_Entries, nullptr);

    // The map takes ownership of this array: it is not freed separately, yet usage returns to its
    // start after the last Destroy_Blend_Map.
    map->Map_Entries = Create_BMap_Entries(2);
    map->Number_Of_Entries = 2;
    map->Map_Entries[1].Value = 1;
    map->Map_Entries[1].Entry_Data.Colour_Value = Colour(1, 0, 0);

    // A copy is the same pointer with one more reference, so a change made through either holder
    // is seen by both.
    EXPECT_EQ(Copy_Blend_Map(map), map);
    EXPECT_EQ(map->References, 2);
    // Drops one of two references; the map stays valid, which is why its count can still be read
    // on the next line.
    Destroy_Blend_Map(map);
    EXPECT_EQ(map->References, 1);
    EXPECT_GT(mem_stats_current_mem_usage(), before);
    Destroy_Blend_Map(map);
    EXPECT_EQ(mem_stats_current_mem_usage(), before);

    // A count of -1 marks a map that is not counted: copying and destroying leave it alone. This
    // one lives on the stack, so an attempt to free it would be an error.
    Blend_Map_Struct fixed{0, 0, BLEND_MAP_COLOUR, -1, nullptr};  // a static default map
    EXPECT_EQ(Copy_Blend_Map(&fixed), &fixed);
    Destroy_Blend_Map(&fixed);
    Destroy_Blend_Map(&fixed);
    EXPECT_EQ(fixed.References, -1);
    Destroy_Blend_Map(nullptr);
    EXPECT_EQ(Copy_Blend_Map(nullptr), nullptr);
}

TEST(BlendMaps, EntriesCopyDeeply)
{
    Blend_Map_Entry* entries = Create_BMap_Entries(3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(entries[i].Value, 0.0f);
        EXPECT_EQ(entries[i].Entry_Data.Colour_Value, Colour());
    }
    entries[0] = {0.25f, 1, {}};
    entries[0].Entry_Data.Point_Slope[0] = 0.5;
    entries[0].Entry_Data.Point_Slope[1] = -2;

    // The array knows neither its length nor what its entries hold, so the caller passes both.
    Blend_Map_Entry* copy = Copy_BMap_Entries(entries, 3, BLEND_MAP_SLOPE);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, entries);
    EXPECT_EQ(copy[0].Value, 0.25f);
    EXPECT_EQ(copy[0].Same, 1);
    EXPECT_EQ(copy[0].Entry_Data.Point_Slope[1], -2);
    EXPECT_EQ(Copy_BMap_Entries(nullptr, 3, BLEND_MAP_COLOUR), nullptr);
    // Neither array was given to a map, so each is freed here.
    Free_Counted_Array(copy);
    Free_Counted_Array(entries);

    // A pigment map without pigments holds nothing to copy or free.
    Blend_Map_Struct* map = Create_Blend_Map();
    map->Blend_Map_Type = BLEND_MAP_PIGMENT;
    map->Map_Entries = Create_BMap_Entries(3);
    map->Number_Of_Entries = 3;
    // The copy belongs to no map and is freed directly; the original array goes with the map on
    // the next line.
    Free_Counted_Array(Copy_BMap_Entries(map->Map_Entries, 3, BLEND_MAP_PIGMENT));
    Destroy_Blend_Map(map);
}

