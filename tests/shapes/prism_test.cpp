// The prism's own rules: its hit list, the crossing count of its outline, caps and sides of both sweeps.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/objects.h"
#include "shapes/shape_hits.h"
#include "shapes/swept_makers.h"

namespace {

using shape_hits::All_Hits;
using shape_hits::Sorted_Depths;

using namespace swept;

constexpr double TOLERANCE = 1e-9;

TEST(Prism, NoHitIsDropped)
{
    // Quadratic arcs whose ends both lie on z = 0 and bulge off it between: a ray along z = 0 meets each
    // such arc at both ends, and the arcs on either side once more, 4 hits for every 3 points, more than
    // the points given. Groups k = 0 .. 9: a control point off the line, then (3k + 1, 0) and (3k + 2, 0).
    std::vector<UV_Vect> outline;
    for (int k = 0; k < 10; k++) {
        outline.push_back({3.0 * k + 0.5, k % 2 == 0 ? 1.0 : -1.0});
        outline.push_back({3.0 * k + 1, 0});
        outline.push_back({3.0 * k + 2, 0});
    }
    outline.push_back({30.5, 2});
    outline.push_back({0, 2});
    std::vector<UV_Vect> points = {outline.back()};
    points.insert(points.end(), outline.begin(), outline.end());
    points.push_back(outline[0]);
    points.push_back(outline[1]);

    Prism_Struct* prism = Prism(CURVE_QUADRATIC, SWEEP_LINEAR, 0, 1, points);
    const std::vector<double> depths = Sorted_Depths(prism, Ray_Struct({-5, 0.5, 0}, {1, 0, 0}));
    std::vector<double> expected;
    for (int k = 0; k < 10; k++)
        for (const double x : {3.0 * k + 1, 3.0 * k + 1, 3.0 * k + 2, 3.0 * k + 2})
            expected.push_back(x + 5);
    ASSERT_GT(expected.size(), points.size() + 2);
    ASSERT_EQ(depths.size(), expected.size());
    for (size_t i = 0; i < depths.size(); i++)
        EXPECT_NEAR(depths[i], expected[i], 1e-9) << i;

    // A copy has a list of its own, as large.
    Object_Struct* copy = Copy_Object(prism);
    EXPECT_NE(static_cast<Prism_Struct*>(copy)->Hit_List, prism->Hit_List);
    EXPECT_EQ(Sorted_Depths(copy, Ray_Struct({-5, 0.5, 0}, {1, 0, 0})).size(), expected.size());
    Destroy_Object(copy);
    Destroy_Object(prism);
}

TEST(Prism, InsideCountsAJointOnce)
{
    // A diamond: level with its centre the outline passes through the joints (1, 0) and (-1, 0).
    Prism_Struct* diamond = Prism(CURVE_LINEAR, SWEEP_LINEAR, 0, 1, {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}});
    const struct
    {
        Vector point;
        bool inside;
    } cases[] = {
        {{0, 0.5, 0}, true},      {{0.9, 0.5, 0}, true},     {{-0.9, 0.5, 0}, true}, {{1.1, 0.5, 0}, false},
        {{-1.1, 0.5, 0}, false},  {{0, 0, 0}, true},         {{0, 1, 0}, false},  // the upper height is out
        {{0.5, 0.5, 0.49}, true}, {{0.5, 0.5, 0.51}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Inside_Object(c.point, diamond), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
    Destroy_Object(diamond);

    // The outline touches z = 1 at the apex (0, 1) of a tent: no crossing there, so (-0.5, 1) is out.
    Prism_Struct* tent = Prism(CURVE_LINEAR, SWEEP_LINEAR, 0, 1, {{-1, -1}, {1, -1}, {0, 1}, {-1, -1}});
    EXPECT_FALSE(Inside_Object({-0.5, 0.5, 1}, tent));
    EXPECT_TRUE(Inside_Object({0, 0.5, 0.9}, tent));
    Destroy_Object(tent);

    // A hole: two crossings to the right of a point inside it.
    Prism_Struct* ring = Prism(CURVE_LINEAR, SWEEP_LINEAR, -1, 1, SQUARE_RING);
    EXPECT_FALSE(Inside_Object({0, 0, 0}, ring));
    EXPECT_TRUE(Inside_Object({1.5, 0, 0}, ring));
    Destroy_Object(ring);
}

TEST(Prism, CapsAndSides)
{
    const std::vector<UV_Vect> square = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    const struct
    {
        const char* what;
        int sweep;
        bool open;
        Ray_Struct ray;
        std::vector<double> depths;
        std::vector<int> kinds;  // sorted as the depths
    } cases[] = {
        {"down through both caps",
         SWEEP_LINEAR,
         false,
         Ray_Struct({0.5, 5, 0}, {0, -1, 0}),
         {4, 5},
         {PRISM_CAP_HIT, PRISM_BASE_HIT}},
        {"down an open prism", SWEEP_LINEAR, true, Ray_Struct({0.5, 5, 0}, {0, -1, 0}), {}, {}},
        {"across the sides",
         SWEEP_LINEAR,
         false,
         Ray_Struct({-5, 0.5, 0}, {1, 0, 0}),
         {4, 6},
         {PRISM_SIDE_HIT, PRISM_SIDE_HIT}},
        {"parallel to the caps, above", SWEEP_LINEAR, false, Ray_Struct({-5, 1.5, 0}, {1, 0, 0}), {}, {}},
        // The conic sides at x = ±y: a vertical ray meets the sloping one.
        {"down a conic prism's side",
         SWEEP_CONIC,
         true,
         Ray_Struct({0.75, 5, 0}, {0, -1, 0}),
         {4.25},
         {PRISM_SIDE_HIT}},
        {"down a closed conic prism",
         SWEEP_CONIC,
         false,
         Ray_Struct({0.75, 5, 0}, {0, -1, 0}),
         {4, 4.25},
         {PRISM_CAP_HIT, PRISM_SIDE_HIT}},
        {"across a conic prism",
         SWEEP_CONIC,
         false,
         Ray_Struct({-5, 0.75, 0}, {1, 0, 0}),
         {4.25, 5.75},
         {PRISM_SIDE_HIT, PRISM_SIDE_HIT}},
    };
    for (const auto& c : cases) {
        Prism_Struct* prism = Prism(CURVE_LINEAR, c.sweep, c.sweep == SWEEP_CONIC ? 0.5 : 0, 1, square, c.open);
        std::vector<istk_entry> hits = All_Hits(prism, c.ray);
        std::sort(hits.begin(), hits.end(), [](const istk_entry& a, const istk_entry& b) { return a.Depth < b.Depth; });
        ASSERT_EQ(hits.size(), c.depths.size()) << c.what;
        for (size_t i = 0; i < hits.size(); i++) {
            EXPECT_NEAR(hits[i].Depth, c.depths[i], TOLERANCE) << c.what;
            EXPECT_EQ(hits[i].Shape_Int1, c.kinds[i]) << c.what;
            Vector normal;
            prism->Methods->Normal(normal, prism, hits[i]);
            if (c.kinds[i] != PRISM_SIDE_HIT)
                EXPECT_EQ(normal, Vector(0, 1, 0)) << c.what;  // both caps
            else if (c.sweep == SWEEP_LINEAR)
                EXPECT_NEAR(std::abs(normal.x), 1, TOLERANCE) << c.what;
            else  // the sides x = ±y lean: their normals are ±(1, ∓1, 0) / √2
                EXPECT_NEAR(std::abs(normal.x), std::abs(normal.y), TOLERANCE) << c.what;
        }
        Destroy_Object(prism);
    }
}

TEST(Prism, ADegeneratePrismIsNeverHit)
{
    Prism_Struct* prism = Create_Prism();
    prism->Spline_Type = CURVE_QUADRATIC;
    prism->Height2 = 1;
    prism->Flags |= DEGENERATE_FLAG;
    const std::vector<UV_Vect> points = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, -0.5}};  // not closed
    prism->Number_Of_Segments = static_cast<int>(points.size());
    Compute_Prism(prism, points.data());
    Compute_Prism_BBox(prism);
    init_statistics(stats);
    EXPECT_TRUE(All_Hits(prism, Ray_Struct({-5, 0.5, 0}, {1, 0, 0})).empty());
    EXPECT_EQ(stats[STAT_PRISM_TESTS], 0u);
    EXPECT_FALSE(Inside_Object({0, 0.5, 0}, prism));
    Destroy_Object(prism);
}

}  // namespace
