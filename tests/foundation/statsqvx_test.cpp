// The counters and the statistics report, called directly: no frame can be rendered yet.
#include "foundation/statsqvx.h"

#include <climits>
#include <ctime>
#include <gtest/gtest.h>

#include "foundation/qvx_mem.h"
#include "foundation/stream_capture.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "parser/frame.h"
#include "render/radiosit.h"
#include "render/render.h"
#include "support/harness.h"

namespace {

// Fills the counters and the global settings by hand, prints a report or a progress line into a
// captured stream and compares the text. The report tests share a fixture that resets counters,
// image size and phase times before each test, so a test sets just the figures it is about. The
// expected texts fix column widths and the order of the lines, so a change of layout in the report
// has to be made here as well.
const std::string SEPARATOR = std::string(76, '-') + "\n";

// A report of the given counters for a 4 x 4 image, single frame, no phase times.
class Report : public ::testing::Test
{
protected:
    // The report also reads globals that outlive a test, so those that would alter its text get
    // known values here: stereo cache off, no animation, no radiosity samples and zero times,
    // which keeps the optional sections out.
    void SetUp() override
    {
        init_statistics(counters);
        Frame.Image_Width = 4;
        Frame.Image_Height = 4;
        opts.Input_File_Name = "scene.qvx";
        opts.Stereo_Cache = 0;
        opts.Animation_Mode = 0;
        ra_gather_count = ra_reuse_count = 0;
        Highest_Trace_Level = 0;  // what an earlier render in this process left
        Max_Trace_Level = 5;
        tparse_frame = tphoton_frame = trender_frame = 0.0;
        tparse_total = tphoton_total = trender_total = 0.0;
    }
    // Tests outside this fixture share the same options, so the animation mode set by the phase
    // time test must not stay on.
    void TearDown() override { opts.Animation_Mode = 0; }

    // Prints one report and returns its text. The capture clears its buffers when it is
    // constructed, so a second call in the same test returns the new report alone. The counters
    // are not reset between calls.
    std::string Text()
    {
        Stream_Capture capture;
        Print_Stats("Statistics", counters);
        return Stream_Capture::Of(STATISTIC_STREAM);
    }

    COUNTER counters[STAT_COUNT];
};

}  // namespace

TEST(Counters, ShowRightAlignedOrInMillions)
{
    const struct
    {
        COUNTER value;
        const char* expected;
    } cases[] = {
        {0, "             0"},
        {4294967296, "    4294967296"},        // beyond 32 bits
        {99999999999999, "99999999999999"},    // 14 digits fill the field
        {123456789012345, "123456789012345"},  // 15 digits take one more place
        {1234567890123456, "   1234567890m"},  // 16 digits: millions
        {UINT64_MAX, "18446744073709m"},       // 20 digits are never cut
    };
    // A width of 15 gives 14 characters. In millions the remainder is dropped, not rounded:
    // 1234567890123456 becomes 1234567890m, padded with three blanks.
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(counter_to_string(value, 15), expected) << value;
}

TEST(Counters, SumCarriesPast32Bits)
{
    COUNTER total[STAT_COUNT];
    COUNTER frame[STAT_COUNT];
    init_statistics(total);
    init_statistics(frame);
    // The largest 32-bit value plus 1 is 4294967296, which a 32-bit sum would turn into 0.
    total[STAT_RAYS] = 0xFFFFFFFFu;
    frame[STAT_RAYS] = 1;
    frame[STAT_GATHER_RADIUS_EXPANDED] = 7;
    sum_statistics(total, frame);
    EXPECT_EQ(total[STAT_RAYS], 4294967296u);
    EXPECT_EQ(total[STAT_GATHER_RADIUS_EXPANDED], 7u);
    // Works on decimal text: 999 + 1 carries through three digits, and the leading zeros keep the
    // result as long as the operands.
    EXPECT_EQ(add_numbers("0000000000000000999", "0000000000000000001"), "0000000000000001000");
}

TEST_F(Report, TitleTellsAPartialImage)
{
    const struct
    {
        int width;
        int height;
        COUNTER pixels;
        bool partial;
    } cases[] = {
        {4, 4, 16, false},
        {4, 4, 10, true},
        {70000, 70000, 4900000000u, false},  // the pixel count needs 64 bits
        {70000, 70000, 4899999999u, true},
    };
    // The title calls an image partial when fewer pixels were counted than width times height.
    // 70000 * 70000 is 4900000000, above the 32-bit limit of 4294967295; cut to 32 bits it would
    // be 605032704, and the complete image would no longer match its count.
    for (const auto& c : cases) {
        Frame.Image_Width = c.width;
        Frame.Image_Height = c.height;
        counters[STAT_PIXELS] = c.pixels;
        const std::string title = "\nStatistics for scene.qvx" +
                                  std::string(c.partial ? " (Partial Image Rendered)" : "") + ", Resolution " +
                                  std::to_string(c.width) + " x " + std::to_string(c.height) + "\n" + SEPARATOR;
        EXPECT_EQ(Text().substr(0, title.size()), title) << c.width << " " << c.pixels;
    }
}

TEST_F(Report, PixelsSamplesAndRays)
{
    counters[STAT_PIXELS] = 16;
    counters[STAT_SAMPLES] = 40;
    counters[STAT_RAYS] = 123;
    // 40 samples over 16 pixels are 2.50 per pixel. The level shows the highest one reached and
    // the limit, 0 and 5 from SetUp.
    EXPECT_TRUE(Contains(Text(), "Pixels:              16   Samples:              40   Smpls/Pxl: 2.50\n"
                                 "Rays:               123   Saved:                 0   Max Level: 0/5\n"));

    // Without pixels there is nothing to divide by, so a dash takes the place of the ratio.
    counters[STAT_PIXELS] = 0;
    EXPECT_TRUE(Contains(Text(), "Smpls/Pxl: -\n"));
}

TEST_F(Report, OnlyTestedShapesInTableOrderWithTheBuffersLast)
{
    // The buffers are set first on purpose of the order check: the rows must follow the report's
    // table and not the order in which counters were filled.
    counters[STAT_VISTA_BUFFER_TESTS] = 10;
    counters[STAT_VISTA_BUFFER_TESTS_SUCCEEDED] = 5;
    counters[STAT_SPHERE_TESTS] = 8;
    counters[STAT_SPHERE_TESTS_SUCCEEDED] = 2;
    counters[STAT_BOX_TESTS] = 3;
    counters[STAT_BOUNDING_BOX_TESTS] = 1;
    counters[STAT_BOUNDING_BOX_TESTS_SUCCEEDED] = 1;

    // The text runs from the table heading to the noise line without a gap, so a row for an
    // untested shape would break the match. The percentage is succeeded over tests, 2 of 8 being
    // 25.00, and a shape that was tested but not hit still gets its row with 0.00.
    const std::string expected = "Ray->Shape Intersection          Tests       Succeeded  Percentage\n" + SEPARATOR +
                                 "Box                                  3               0      0.00\n"
                                 "Sphere                               8               2     25.00\n"
                                 "Bounding Box                         1               1    100.00\n"
                                 "Vista Buffer                        10               5     50.00\n" +
                                 SEPARATOR + "Calls to Noise:";
    EXPECT_TRUE(Contains(Text(), expected)) << Text();
}

TEST_F(Report, StereoCacheBlockOnlyWhenTheCacheIsOn)
{
    counters[STAT_STEREO_CACHE_TESTS] = 4;
    counters[STAT_STEREO_INT_FED_TESTS] = 10;
    counters[STAT_STEREO_INT_FED_SUCCEEDED] = 8;
    counters[STAT_STEREO_REUSE_COUNT] = 4;
    // The counters are already non-zero here, so it is the option that keeps the block out.
    EXPECT_FALSE(Contains(Text(), "Stereo Cache"));

    opts.Stereo_Cache = 1;
    const struct
    {
        COUNTER fed;
        COUNTER used;
        const char* expected;
    } cases[] = {
        {8, 2, "       reused Intersections avg. 0.75 / 3.00 times (total/succsessfull)\n"},
        {8, 0, "       reused Intersections avg. 0.50 / 1.00 times (total/succsessfull)\n"},  // no reuse: not nan
        {2, 1, "       ...StereoCache floundered\n"},
    };
    // Just the fed and used counts change from round to round; the 10 fed tests and the reuse
    // count of 4 set above stay, so the different closing lines come from these two alone.
    for (const auto& c : cases) {
        counters[STAT_STEREO_INT_FED_SUCCEEDED] = c.fed;
        counters[STAT_STEREO_CACHED_INT_REUSED] = c.used;
        const std::string text = Text();
        // The separator in front shows that the cache row opens a block of its own and is not one
        // more row of the shape table.
        EXPECT_TRUE(Contains(text, SEPARATOR + "Stereo Cache                         4               0      0.00\n"))
            << text;
        EXPECT_TRUE(Contains(text, c.expected)) << text;
    }
}

TEST_F(Report, SectionsAppearOnlyWithTheirCounts)
{
    // With all counters at zero none of these headings may appear. The same names turn up below
    // once their counters are set.
    const std::string quiet = Text();
    for (const char* absent : {"Isosurface roots", "Roots tested", "Media Intervals", "Shadow Ray Tests", "Reflected",
                               "Refracted", "Transmitted", "I-Stack", "photons", "Radiosity", "Time For"})
        EXPECT_FALSE(Contains(quiet, absent)) << absent;

    counters[STAT_REFLECTED_RAYS] = 5;
    counters[STAT_INTERNAL_REFLECTED_RAYS] = 1;
    counters[STAT_MEDIA_INTERVALS] = 4;
    counters[STAT_MEDIA_SAMPLES] = 10;
    counters[STAT_GATHER_CALLS] = 9;
    ra_gather_count = 30;
    ra_reuse_count = 90;
    // The media ratio is 10 samples over 4 intervals, 2.50. The radiosity share is calculated over
    // calculated plus reused, 30 / (30 + 90) = 25 percent.
    const std::string text = Text();
    EXPECT_TRUE(Contains(text, "Reflected Rays:                  5   Total Internal:               1\n"));
    EXPECT_TRUE(Contains(text, "Media Intervals:                 4   Media Samples:               10 (2.50)\n"));
    EXPECT_TRUE(Contains(text, "Gather function called:              9\n"));
    EXPECT_TRUE(Contains(text, SEPARATOR + "Radiosity samples calculated:         30 (25.00 percent)\n"
                                           "Radiosity samples reused:             90\n"));
    ra_gather_count = ra_reuse_count = 0;
}

TEST_F(Report, MemoryFiguresComeFromTheAllocator)
{
    const std::string text = Text();
    // Printing has to come first: it is Print_Stats that copies the allocator's figures into the
    // counters. No fixed numbers are expected, because the figures depend on what ran earlier in
    // the process.
    EXPECT_EQ(counters[STAT_SMALLEST_ALLOC], mem_stats_smallest_alloc());
    EXPECT_EQ(counters[STAT_PEAK_MEMORY], mem_stats_largest_mem_usage());
    EXPECT_TRUE(Contains(text, "Smallest Alloc:     " + counter_to_string(counters[STAT_SMALLEST_ALLOC], 15) +
                                   " bytes   Largest:   " + counter_to_string(counters[STAT_LARGEST_ALLOC], 15) +
                                   "\nPeak memory used:   " + counter_to_string(counters[STAT_PEAK_MEMORY], 15) +
                                   " bytes\n" + SEPARATOR));
}

TEST_F(Report, PhaseTimes)
{
    tparse_frame = 3;
    trender_frame = 3725;
    std::string text = Text();
    // 3725 seconds are 3600 + 2 * 60 + 5, and the total adds the 3 seconds of parsing. The photon
    // phase took no time, so it gets no line.
    EXPECT_TRUE(Contains(text, "Time For Parse:    0 hours  0 minutes   3.0 seconds (3 seconds)\n"
                               "Time For Trace:    1 hours  2 minutes   5.0 seconds (3725 seconds)\n"
                               "    Total Time:    1 hours  2 minutes   8.0 seconds (3728 seconds)\n"))
        << text;
    EXPECT_FALSE(Contains(text, "Photon"));

    // Four frames with eight seconds of tracing in all.
    opts.Animation_Mode = 1;
    // Frames 1 to 4 make 4 - 1 + 1 = 4, so the average is 8 / 4 = 2 seconds.
    opts.Initial_Frame = 1;
    opts.Frame_Number = 4;
    trender_total = 8;
    text = Text();
    EXPECT_TRUE(Contains(text, "Time For Trace/Frame:    0 hours  0 minutes   2.0 seconds (2 seconds)\n"
                               "Time For Trace Total:    0 hours  0 minutes   8.0 seconds (8 seconds)\n"
                               "          Total Time:    0 hours  0 minutes   8.0 seconds (8 seconds)\n"))
        << text;
    // tparse_frame is still 3 from above, but an animation reports the totals of the run, and
    // tparse_total is zero.
    EXPECT_FALSE(Contains(text, "Parse"));
}

TEST(ProgressLine, ShowsElapsedTimeAndRow)
{
    const uint32_t saved_options = opts.Options;
    opts.Start_Row = 0;
    opts.End_Row = 10;
    ra_gather_count = 12;
    const struct
    {
        uint32_t options;
        long elapsed;
        int mosaic;
        const char* expected;
    } cases[] = {
        {0, 5, 0, ""},
        {VERBOSE_FLAG, -100, 0, "  -:--:-- Rendering line    3 of   10. "},  // started in the future
        {VERBOSE_FLAG, 3725, 0, "  1:02:05 Rendering line    3 of   10. "},
        {VERBOSE_FLAG | ANTIALIAS_FLAG, -100, 1, "  -:--:-- Rendering line    3 of   10 at 8x8  \b\b"},
    };
    for (const auto& c : cases) {
        Stream_Capture capture;
        opts.Options = c.options;
        // The start time is set back from the current clock by the elapsed seconds. With -100 it
        // lies in the future, which is shown as dashes instead of a negative time.
        tstart = static_cast<double>(std::time(nullptr) - c.elapsed);
        SuperSampleCount = 4;
        RadiosityCount = 0;
        check_stats(2, c.mosaic, 8);
        std::string shown = Stream_Capture::Of(STATUS_STREAM);
        if (shown.starts_with("  1:02:06"))  // the clock moved on during the call
            shown.replace(0, 9, "  1:02:05");
        EXPECT_EQ(shown, c.expected);
        // A shown line also updates the counters: the supersample count starts again from 0 when
        // antialiasing is on and stays at 4 otherwise, and the radiosity count takes over the 12
        // gathered samples.
        if (c.options != 0) {
            EXPECT_EQ(SuperSampleCount, (c.options & ANTIALIAS_FLAG) ? 0 : 4);
            EXPECT_EQ(RadiosityCount, 12);
        }
    }
    opts.Options = saved_options;
    ra_gather_count = 0;
}
