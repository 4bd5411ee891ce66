// Spline insertion and the four interpolations, with the one-point cache.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/splines.h"

namespace {

// Builds small splines from (parameter, value) pairs and compares stored entries and interpolated
// values with results worked out by hand. Each point carries its value and twice that value, so a
// lookup can also check that the second component follows the first. The spline is a raw pointer
// that the caller hands to Destroy_Spline.
Spline_Struct* Make(int type, const std::vector<std::pair<double, double>>& points)
{
    Spline_Struct* spline = Create_Spline(type);
    for (const auto& [t, v] : points) {
        const double values[SPLINE_TERMS] = {v, 2 * v, 0, 0, 0};
        Insert_Spline_Entry(spline, t, values);
    }
    return spline;
}

double Value(Spline_Struct* spline, double t)
{
    double values[SPLINE_TERMS];
    int terms = 0;
    const double first = Get_Spline_Val(spline, t, values, &terms);
    EXPECT_EQ(terms, 2);
    EXPECT_EQ(values[1], 2 * values[0]);  // every component follows the same curve
    return first;
}

TEST(Splines, InsertionKeepsTheParametersOrdered)
{
    Spline_Struct* spline = Make(SPLINE_LINEAR, {{3, 30}, {1, 10}, {2, 20}});
    ASSERT_EQ(spline->Spline_Entry_Count, 3);
    EXPECT_EQ(spline->Spline_Entries[0].Parameter, 1);
    EXPECT_EQ(spline->Spline_Entries[1].Parameter, 2);
    EXPECT_EQ(spline->Spline_Entries[2].Parameter, 3);
    // Inserting at a parameter that is already present replaces the values, both in the middle and
    // at the last entry, and leaves the count at 3.
    const double replaced[SPLINE_TERMS] = {5, 0, 0, 0, 0};
    Insert_Spline_Entry(spline, 2, replaced);
    Insert_Spline_Entry(spline, 3, replaced);
    EXPECT_EQ(spline->Spline_Entry_Count, 3);
    EXPECT_EQ(spline->Spline_Entries[1].Values[0], 5);
    EXPECT_EQ(spline->Spline_Entries[2].Values[0], 5);
    // Fourteen more entries bring the count to 17, one past 16, and the capacity is then 32. The
    // copy below gets room for just its 17 entries.
    for (int i = 4; i <= 17; i++)
        Insert_Spline_Entry(spline, i, replaced);
    EXPECT_EQ(spline->Spline_Entry_Count, 17);
    EXPECT_EQ(spline->Spline_Capacity, 32);

    Spline_Struct* copy = Copy_Spline(spline);
    EXPECT_EQ(copy->Spline_Capacity, 17);
    EXPECT_EQ(copy->Spline_Entries[16].Parameter, 17);
    Destroy_Spline(copy);
    Destroy_Spline(spline);
}

TEST(Splines, InterpolationsFollowTheirFormulas)
{
    // Outside the parameters the end values hold, and a single point gives its value everywhere. A
    // quadratic through two points is a straight line: 2 at t = 1 between 0 and 4. The cubic with
    // two points gives their mean, (2 + 6) / 2 = 4, at both tested t; with four points it stays at
    // the second value before the second parameter and at the third value after the third.
    const struct
    {
        int type;
        std::vector<std::pair<double, double>> points;
        double t, expected;
    } cases[] = {
        {SPLINE_LINEAR, {{0, 0}, {1, 10}}, 0.5, 5},
        {SPLINE_LINEAR, {{0, 0}, {1, 10}}, -1, 0},
        {SPLINE_LINEAR, {{0, 0}, {1, 10}}, 2, 10},
        {SPLINE_CUBIC, {{7, 3}}, -100, 3},
        {SPLINE_NATURAL, {{7, 3}}, 100, 3},
        {SPLINE_QUADRATIC, {{0, 0}, {1, 1}, {2, 4}}, 1.5, 2.25},
        {SPLINE_QUADRATIC, {{0, 0}, {1, 1}, {2, 4}, {3, 9}}, 2.5, 6.25},
        {SPLINE_QUADRATIC, {{0, 0}, {2, 4}}, 1, 2},
        {SPLINE_CUBIC, {{0, 2}, {1, 6}}, 0.3, 4},
        {SPLINE_CUBIC, {{0, 2}, {1, 6}}, 50, 4},
        {SPLINE_CUBIC, {{0, 0}, {1, 5}, {2, 7}, {3, 1}}, 0.5, 5},
        {SPLINE_CUBIC, {{0, 0}, {1, 5}, {2, 7}, {3, 1}}, 2.5, 7},
        {SPLINE_CUBIC, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 1.5, 1.5},
        {SPLINE_NATURAL, {{0, 0}, {1, 2}, {2, 4}, {3, 6}}, 1.5, 3},
        {SPLINE_NATURAL, {{0, 0}, {1, 2}, {2, 4}, {3, 6}}, 4, 6},
    };
    for (const auto& c : cases) {
        Spline_Struct* spline = Make(c.type, c.points);
        EXPECT_NEAR(Value(spline, c.t), c.expected, 1e-12) << c.type << " at " << c.t;
        Destroy_Spline(spline);
    }
}

TEST(Splines, TheCacheFollowsTheTypeAndTheEntries)
{
    Spline_Struct* spline = Make(SPLINE_CUBIC, {{0, 2}, {1, 6}});
    EXPECT_EQ(Value(spline, 0.25), 4);
    EXPECT_EQ(Value(spline, 0.25), 4);
    // The type is written straight into the field with no call in between, so the lookup itself
    // has to notice the change. A stale result would be 4; the linear one is 2 + 0.25 * (6 - 2) =
    // 3.
    spline->Spline_Type = SPLINE_LINEAR;
    EXPECT_EQ(Value(spline, 0.25), 3);
    const double values[SPLINE_TERMS] = {10, 20, 0, 0, 0};
    // Parameter and type stay the same, so only the insertion can make the remembered 3 invalid.
    // The new end value gives 2 + 0.25 * (10 - 2) = 4.
    Insert_Spline_Entry(spline, 1, values);
    EXPECT_EQ(Value(spline, 0.25), 4);
    Destroy_Spline(spline);
}

}  // namespace
