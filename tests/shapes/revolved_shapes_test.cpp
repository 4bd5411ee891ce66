// The bodies of revolution: the bounding cylinders that sort their segments, the lathe and the surface of
// revolution. Their common properties are rows of the shape table; here are their own rules.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/objects.h"
#include "shapes/bcyl.h"
#include "shapes/shape_hits.h"
#include "shapes/swept_makers.h"

namespace {

using shape_hits::All_Hits;
using shape_hits::Sorted_Depths;

using namespace swept;

constexpr double TOLERANCE = 1e-9;

Vector Normal_At(Object_Struct* object, const istk_entry& hit)
{
    Vector normal;
    object->Methods->Normal(normal, object, hit);
    return normal;
}

// ---- Bounding cylinders ----

TEST(BCyl, SharedRadiiAndHeightsAreStoredOnce)
{
    const double inner[] = {1, 2}, outer[] = {2, 3}, bottom[] = {0, 1}, top[] = {1, 2};
    BCyl_Struct* set = Create_BCyl(2, inner, outer, bottom, top);
    EXPECT_EQ(set->Radius_Count, 3);
    EXPECT_EQ(set->Height_Count, 3);
    EXPECT_EQ(set->Radii_Squared[2], 9);
    EXPECT_EQ(set->Cylinders[1].Inner_Radius, 1);
    EXPECT_EQ(set->Cylinders[1].Bottom_Height, 1);
    Destroy_BCyl(set);

    // Indices past 32767 still find their values.
    const int count = 40000;
    std::vector<double> r1(count), r2(count), h1(count), h2(count);
    for (int k = 0; k < count; k++) {
        r1[k] = k + 1.0;
        r2[k] = k + 1.5;
        h1[k] = 2.0 * k;
        h2[k] = 2.0 * k + 1;
    }
    set = Create_BCyl(count, r1.data(), r2.data(), h1.data(), h2.data());
    EXPECT_EQ(set->Radius_Count, 2 * count);
    const int last = count - 1;
    ASSERT_EQ(Intersect_BCyl(set, {0, h1[last] + 0.5, -1e6}, {0, 0, 1}), 1);
    EXPECT_EQ(set->Cylinder_Intervals[0].Cylinder, last);
    EXPECT_NEAR(set->Cylinder_Intervals[0].Entry, 1e6 - r2[last], 1e-6);
    Destroy_BCyl(set);
}

TEST(BCyl, IntervalsEnterNearestFirst)
{
    // Thick cylinder 0: radii 1 to 2, heights 0 to 1; 1: radii 0 to 1, heights 2 to 3; 2 as 0.
    const double inner[] = {1, 0, 1}, outer[] = {2, 1, 2}, bottom[] = {0, 2, 0}, top[] = {1, 3, 1};
    BCyl_Struct* set = Create_BCyl(3, inner, outer, bottom, top);
    const Vector up(0, 1, 0);
    const struct
    {
        const char* what;
        Vector origin, direction;
        std::vector<std::pair<int, double>> intervals;
    } cases[] = {
        // Through the hollow of 0 and 2 (four distances each): the later of equal cylinders first.
        {"across the hollow", {-5, 0.5, 0}, {1, 0, 0}, {{2, 3}, {0, 3}}},
        {"starting inside", {1.5, 0.5, 0}, {1, 0, 0}, {{2, 0}, {0, 0}}},
        {"starting in the hollow", {0, 0.5, 0}, {1, 0, 0}, {{2, 1}, {0, 1}}},
        {"all behind", {5, 0.5, 0}, {1, 0, 0}, {}},
        {"along the axis", {0, -5, 0}, up, {{1, 7}}},
        {"parallel to the planes, above all", {-5, 5, 0}, {1, 0, 0}, {}},
        {"down through 0 and 1", {0.5, 5, 0}, {0, -1, 0}, {{1, 2}}},
        {"down through the wall of 0", {1.5, 5, 0}, {0, -1, 0}, {{2, 4}, {0, 4}}},
    };
    for (const auto& c : cases) {
        const int n = Intersect_BCyl(set, c.origin, c.direction);
        ASSERT_EQ(n, static_cast<int>(c.intervals.size())) << c.what;
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(set->Cylinder_Intervals[i].Cylinder, c.intervals[i].first) << c.what << " " << i;
            EXPECT_NEAR(set->Cylinder_Intervals[i].Entry, c.intervals[i].second, TOLERANCE) << c.what << " " << i;
        }
    }
    Destroy_BCyl(set);
}

TEST(BCyl, ARayThroughTheRimsEntersAtItsFirstDistance)
{
    // From (-6, 2) through the outer rims (-2, 1) and (2, 0): two planes and two walls, each met on an
    // edge, give up to six distances.
    const double inner[] = {1}, outer[] = {2}, bottom[] = {0}, top[] = {1};
    BCyl_Struct* set = Create_BCyl(1, inner, outer, bottom, top);
    const Vector direction = Normalize({8, -2, 0});
    ASSERT_EQ(Intersect_BCyl(set, {-6, 2, 0}, direction), 1);
    EXPECT_NEAR(set->Cylinder_Intervals[0].Entry, std::sqrt(68.0) / 2, 1e-9);
    Destroy_BCyl(set);
}

// ---- Lathe ----

TEST(Lathe, InsideCountsAJointOnce)
{
    Lathe_Struct* diamond = Lathe(CURVE_LINEAR, DIAMOND);
    const struct
    {
        Vector point;
        bool inside;
    } cases[] = {
        {{0.5, 0, 0}, true},  // level with the joint at r = 1, which the outline passes through
        {{0, 0, 0.999}, true},  {{1.001, 0, 0}, false}, {{0.5, 0.4, 0}, true},
        {{0.5, 0.6, 0}, false}, {{0, 1.01, 0}, false},  {{0, -0.99, 0}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Inside_Object(c.point, diamond), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
    Destroy_Object(diamond);

    // The same where the segment's polynomial, evaluated at its end, misses the joint's height by rounding:
    // 0.27 + 0.03 is 0.30000000000000004.
    Lathe_Struct* rounded = Lathe(CURVE_LINEAR, {{0, 0.03}, {1, 0.3}, {0, 0.8}});
    EXPECT_TRUE(Inside_Object({0.5, 0.3, 0}, rounded));
    Destroy_Object(rounded);

    // The outline touches y = 1 at (1, 1) from below: no crossing there, so (0.2, 1) and (1.2, 1) are out,
    // and inside the notch below the point is in.
    Lathe_Struct* notched = Lathe(CURVE_LINEAR, {{0, -1}, {2, -1}, {2, 0}, {1, 1}, {0.5, 0}, {0, 1}});
    EXPECT_FALSE(Inside_Object({0.2, 1, 0}, notched));
    EXPECT_FALSE(Inside_Object({1.2, 1, 0}, notched));
    EXPECT_TRUE(Inside_Object({1, 0.5, 0}, notched));
    EXPECT_FALSE(Inside_Object({0.5, 0.9, 0}, notched));
    Destroy_Object(notched);
}

TEST(Lathe, OutsideACSGTheSearchStopsAtTheNearestHit)
{
    const Ray_Struct down({0.3, 5, 0}, {0, -1, 0});  // meets the upper cone at y = 0.7, the lower at -0.7
    for (const bool child : {false, true})
        for (const bool sturm : {false, true}) {
            Lathe_Struct* lathe = Lathe(CURVE_LINEAR, DIAMOND, sturm);
            if (child)
                lathe->Type |= CSG_CHILD_TYPE_FLAG;
            init_statistics(stats);
            const std::vector<double> depths = Sorted_Depths(lathe, down);
            ASSERT_EQ(depths.size(), child ? 2u : 1u);
            EXPECT_NEAR(depths[0], 4.3, TOLERANCE);
            if (child) {
                EXPECT_NEAR(depths[1], 5.7, TOLERANCE);
            }
            EXPECT_EQ(stats[STAT_LATHE_TESTS], 1u);
            EXPECT_EQ(stats[STAT_LATHE_TESTS_SUCCEEDED], 1u);
            EXPECT_EQ(stats[STAT_LATHE_BOUND_TESTS_SUCCEEDED], 1u);
            Destroy_Object(lathe);
        }
}

TEST(Lathe, DepthsFromTheHeightOrTheRadius)
{
    const struct
    {
        const char* what;
        int spline;
        std::vector<UV_Vect> points;
        Ray_Struct ray;
        std::vector<double> depths;
    } cases[] = {
        // A cylinder of radius 1 from y = 0 to 2, its wall a single segment.
        {"horizontal, through the wall", CURVE_LINEAR, {{1, 0}, {1, 2}}, Ray_Struct({-5, 1, 0}, {1, 0, 0}), {4, 6}},
        {"tilted",
         CURVE_LINEAR,
         {{1, 0}, {1, 2}},
         Ray_Struct({-5, 0, 0}, Normalize({4, 1, 0})),
         {std::sqrt(17.0), 1.5 * std::sqrt(17.0)}},
        {"horizontal, through a cone", CURVE_LINEAR, {{2, 0}, {0, 2}}, Ray_Struct({-5, 1, 0}, {1, 0, 0}), {4, 6}},
        {"quadratic, the middle segment",
         CURVE_QUADRATIC,
         {{1, -1}, {1, 0}, {1, 1}, {1, 2}},
         Ray_Struct({0, 0.5, -5}, {0, 0, 1}),
         {4, 6}},
        {"from the surface", CURVE_LINEAR, {{1, 0}, {1, 2}}, Ray_Struct({-1, 1, 0}, {1, 0, 0}), {2}},
        {"beyond 1e7", CURVE_LINEAR, {{1, 0}, {1, 2}}, Ray_Struct({-1e7 - 2, 1, 0}, {1, 0, 0}), {}},
    };
    for (const auto& c : cases) {
        Lathe_Struct* lathe = Lathe(c.spline, c.points);
        lathe->Type |= CSG_CHILD_TYPE_FLAG;
        const std::vector<double> depths = Sorted_Depths(lathe, c.ray);
        ASSERT_EQ(depths.size(), c.depths.size()) << c.what;
        for (size_t i = 0; i < depths.size(); i++)
            EXPECT_NEAR(depths[i], c.depths[i], 1e-7) << c.what;
        Destroy_Object(lathe);
    }
}

TEST(Lathe, NormalsAndUV)
{
    Lathe_Struct* cone = Lathe(CURVE_LINEAR, {{2, 0}, {0, 2}});
    istk_entry hit{};
    hit.Shape_Int1 = 0;
    hit.Shape_Double1 = 0.5;
    hit.Point = {0, 1, -1};
    EXPECT_LT(Length(Normal_At(cone, hit) - Normalize({0, 1, -1})), TOLERANCE);
    UV_Vect uv;
    cone->Methods->UVCoord(uv, cone, hit);
    EXPECT_NEAR(uv.u, 0.75, TOLERANCE);
    EXPECT_NEAR(uv.v, 0.5, TOLERANCE);
    hit.Point = {0, 2, 0};  // the tip, on the axis
    EXPECT_EQ(Normal_At(cone, hit), Vector(0, 1, 0));
    Destroy_Object(cone);

    // A radius with zero derivative where the height has none too: the normal is not a number's.
    Lathe_Struct* flat = Lathe(CURVE_QUADRATIC, {{1, 0}, {1, 0}, {1, 0}});
    hit.Point = {1, 0, 0};
    hit.Shape_Double1 = 0.3;
    EXPECT_EQ(Normal_At(flat, hit), Vector(1, 0, 0));
    Destroy_Object(flat);

    // A Bezier segment runs from its fourth point (v 0) to its first (v 1).
    Lathe_Struct* bezier = Lathe(CURVE_BEZIER, {{1, 2}, {1, 4.0 / 3}, {1, 2.0 / 3}, {1, 0}});
    const std::vector<istk_entry> hits = All_Hits(bezier, Ray_Struct({-5, 0.5, 0}, {1, 0, 0}));
    ASSERT_FALSE(hits.empty());
    bezier->Methods->UVCoord(uv, bezier, hits[0]);
    EXPECT_NEAR(uv.v, 0.25, 1e-9);  // y(t) = 2t for these points
    Destroy_Object(bezier);
}

TEST(Lathe, BoundsTakeTheDistanceFromTheAxis)
{
    // The ends may lie left of the axis: |r| reaches 0 where r changes sign, so the ring has no hole.
    Lathe_Struct* lathe = Lathe(CURVE_LINEAR, {{-1, 0}, {1, 1}});
    EXPECT_EQ(lathe->Radius1, 0);
    EXPECT_EQ(lathe->Radius2, 1);
    EXPECT_EQ(lathe->BBox, Make_BBox({-1, 0, -1}, {1, 1, 1}));
    lathe->Type |= CSG_CHILD_TYPE_FLAG;
    // Straight down at 0.25 from the axis: r(t) = 2t - 1 = ±0.25 at y = 0.375 and 0.625.
    const std::vector<double> depths = Sorted_Depths(lathe, Ray_Struct({0.25, 5, 0}, {0, -1, 0}));
    ASSERT_EQ(depths.size(), 2u);
    EXPECT_NEAR(depths[0], 4.375, TOLERANCE);
    EXPECT_NEAR(depths[1], 4.625, TOLERANCE);
    Destroy_Object(lathe);

    // A cubic that overshoots past the axis between its ends.
    Lathe_Struct* overshoot = Lathe(CURVE_CUBIC, {{3, 0}, {0.1, 1}, {0.1, 2}, {3, 3}});
    EXPECT_EQ(overshoot->Radius1, 0);
    Destroy_Object(overshoot);
}

TEST(Lathe, CopiesShareTheSegments)
{
    Lathe_Struct* lathe = Lathe(CURVE_CUBIC, VASE);
    auto* copy = static_cast<Lathe_Struct*>(Copy_Object(lathe));
    EXPECT_EQ(copy->Segments_Data, lathe->Segments_Data);
    EXPECT_EQ(lathe->Segments_Data->References, 2);
    EXPECT_NE(copy->Trans, lathe->Trans);
    Destroy_Object(lathe);
    EXPECT_EQ(copy->Segments_Data->References, 1);
    EXPECT_FALSE(Sorted_Depths(copy, Ray_Struct({-5, 0, 0}, {1, 0, 0})).empty());
    Destroy_Object(copy);
}

// ---- Surface of revolution ----

TEST(Sor, CapsAndSides)
{
    // r² = 1 everywhere: the cylinder of radius 1 from y = 0 to 1.
    const std::vector<UV_Vect> cylinder = {{1, -1}, {1, 0}, {1, 1}, {1, 2}};
    const Ray_Struct up({0.5, -5, 0}, {0, 1, 0});
    for (const bool open : {false, true}) {
        Sor_Struct* sor = Sor(cylinder, open);
        sor->Type |= CSG_CHILD_TYPE_FLAG;
        const std::vector<istk_entry> hits = All_Hits(sor, up);
        if (open) {
            EXPECT_TRUE(hits.empty());
        } else {
            ASSERT_EQ(hits.size(), 2u);
            EXPECT_EQ(hits[0].Shape_Int1, SOR_BASE_HIT);
            EXPECT_NEAR(hits[0].Depth, 5, TOLERANCE);
            EXPECT_EQ(Normal_At(sor, hits[0]), Vector(0, -1, 0));
            EXPECT_EQ(hits[1].Shape_Int1, SOR_CAP_HIT);
            EXPECT_EQ(Normal_At(sor, hits[1]), Vector(0, 1, 0));
            UV_Vect uv;
            sor->Methods->UVCoord(uv, sor, hits[0]);
            EXPECT_NEAR(uv.v, -0.5, TOLERANCE);
            sor->Methods->UVCoord(uv, sor, hits[1]);
            EXPECT_NEAR(uv.v, 1.5, TOLERANCE);
        }
        // The side, from x: v is the height within the one segment.
        std::vector<istk_entry> side = All_Hits(sor, Ray_Struct({-5, 0.25, 0}, {1, 0, 0}));
        ASSERT_EQ(side.size(), 2u);
        if (side[1].Depth < side[0].Depth)
            std::swap(side[0], side[1]);
        EXPECT_NEAR(side[0].Depth, 4, TOLERANCE);
        EXPECT_EQ(side[0].Shape_Int1, SOR_SIDE_HIT);
        EXPECT_LT(Length(Normal_At(sor, side[0]) - Vector(-1, 0, 0)), TOLERANCE);
        UV_Vect uv;
        sor->Methods->UVCoord(uv, sor, side[0]);
        EXPECT_NEAR(uv.v, 0.25, TOLERANCE);
        EXPECT_NEAR(uv.u, 0.5, TOLERANCE);
        // The caps play no part in the inside.
        EXPECT_TRUE(Inside_Object({0.5, 0.5, 0}, sor));
        EXPECT_FALSE(Inside_Object({1.01, 0.5, 0}, sor));
        EXPECT_FALSE(Inside_Object({0, 1.01, 0}, sor));
        Destroy_Object(sor);
    }
}

TEST(Sor, CapRadiiAndBoundsNeverGoNegative)
{
    // A tiny top (r² below 1e-4) is never hit.
    Sor_Struct* tip = Sor({{1, -1}, {1, 0}, {0.009, 1}, {0.009, 2}});
    EXPECT_NEAR(tip->Cap_Radius2, 8.1e-5, 1e-12);
    for (const istk_entry& hit : All_Hits(tip, Ray_Struct({0, 5, 0}, {0, -1, 0})))
        EXPECT_NE(hit.Shape_Int1, SOR_CAP_HIT);
    Destroy_Object(tip);

    // r² runs from 0.01 down to -0.0125 at y = 0.5 and back: the bounds take radius 0 there.
    Sor_Struct* dip = Sor({{1, -1}, {0.1, 0}, {0.1, 1}, {1, 2}});
    EXPECT_EQ(dip->Radius1, 0);
    EXPECT_NEAR(dip->Radius2, 0.1, 1e-12);
    for (int axis = 0; axis < 3; axis++)
        EXPECT_TRUE(std::isfinite(dip->BBox.Lower_Corner[axis]) && std::isfinite(dip->BBox.Lengths[axis]));
    Destroy_Object(dip);

    // The first segment's curve is negative at its bottom: no base cap.
    Sor_Struct* sunk = Sor({{0, -1}, {0, 0}, {1, 1}, {3, 2}});
    EXPECT_EQ(sunk->Base_Radius2, 0);
    Destroy_Object(sunk);
}

TEST(Sor, ASideHitNearTheAxisFacesUp)
{
    Sor_Struct* sor = Sor(BOTTLE);
    istk_entry hit{};
    hit.Shape_Int1 = SOR_SIDE_HIT;
    hit.Point = {0.005, 0, 0.005};
    EXPECT_EQ(Normal_At(sor, hit), Vector(0, 1, 0));
    Destroy_Object(sor);
}

}  // namespace
