// The background of rays that leave the scene, and a segment without atmosphere.
#include "render/atmosph.h"

#include <gtest/gtest.h>

#include "frontend/options.h"
#include "parser/frame.h"
#include "render/radiosit.h"
#include "render/render.h"

namespace {

TEST(Atmosphere, EmptySpaceShowsTheBackgroundUnlessThePictureHasAlpha)
{
    // Filter and transmit are both 0.5, unlike the 0 and 1 in shown, so copying the background
    // unchanged would fail.
    const Colour background(0.25f, 0.5f, 0.75f, 0.5f, 0.5f);
    const Colour see_through(0, 0, 0, 0, 1);
    const Colour shown(0.25f, 0.5f, 0.75f, 0, 1);  // filter 0, transmit 1
    // The see_through result needs alpha on, no reflection and radiosity level 1 together; each
    // other row changes just one of these from the alpha row.
    const struct
    {
        const char* what;
        bool alpha;
        int reflection;
        int radiosity_level;
        Colour expected;
    } cases[] = {
        {"no alpha", false, 0, 1, shown},
        {"alpha", true, 0, 1, see_through},
        {"alpha, in a reflection", true, 1, 1, shown},
        {"alpha, inside a radiosity gather", true, 0, 2, shown},
    };
    const uint32_t saved_options = opts.Options;
    for (const auto& c : cases) {
        opts.Options = c.alpha ? (saved_options | OUTPUT_ALPHA_FLAG) : (saved_options & ~OUTPUT_ALPHA_FLAG);
        In_Reflection_Ray = c.reflection;
        Radiosity_Trace_Level = c.radiosity_level;
        Frame.Background_Colour = background;
        // Starts at 9, which no case expects, so a channel left unwritten shows up.
        Colour colour(9, 9, 9, 9, 9);
        Do_Infinite_Atmosphere(Ray_Struct({0, 0, 0}, {0, 0, 1}), colour);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(colour[i], c.expected[i]) << c.what << " channel " << i;
    }
    // The options come back as they were; the other globals get fixed values, not the ones found
    // on entry.
    opts.Options = saved_options;
    In_Reflection_Ray = 0;
    Radiosity_Trace_Level = 1;
    Frame.Background_Colour = Colour();
}

TEST(Atmosphere, ASegmentWithoutFogRainbowOrMediaKeepsItsColour)
{
    Colour colour(0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    istk_entry hit{};
    hit.Depth = 10;
    Do_Finite_Atmosphere(Ray_Struct({0, 0, 0}, {0, 0, 1}), &hit, colour, 0);
    // Exact comparison works because the same float literals went in.
    EXPECT_EQ(colour.Red(), 0.1f);
    EXPECT_EQ(colour.Transmit(), 0.5f);
}

}  // namespace
