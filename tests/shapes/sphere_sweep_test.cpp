// The sphere sweep's own rules: the outer boundary of the union, its depth tolerance, the transforms it
// absorbs, its inside and its box.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/objects.h"
#include "shapes/swept_makers.h"

namespace {

using namespace swept;

constexpr double TOLERANCE = 1e-9;

std::vector<double> Depths(Object_Struct* object, const Ray_Struct& ray)
{
    std::vector<double> depths;
    Local_IStack stack;
    object->Methods->All_Intersections(object, ray, *stack);
    for (unsigned i = 0; i < stack->Top; i++)
        depths.push_back(stack->Stack_Entries[i].Depth);
    return depths;
}

Transform_Struct Scaling(const Vector& factors)
{
    Transform_Struct t;
    Compute_Scaling_Transform(t, factors);
    return t;
}

// Two straight segments of radius 1 meeting at the origin at a right angle: along x, then along y.
const std::vector<Ball> ELBOW = {{{-4, 0, 0}, 1}, {{0, 0, 0}, 1}, {{0, 4, 0}, 1}};

TEST(SphereSweep, OnlyTheOuterBoundaryIsKept)
{
    Sphere_Sweep_Struct* elbow = Sweep(SWEEP_INTERP_LINEAR, ELBOW);
    const struct
    {
        const char* what;
        Ray_Struct ray;
        std::vector<double> depths;  // in push order: nearest first
    } cases[] = {
        // Down through the joint: the tube along x, the end discs and the joint sphere all overlap.
        {"through the joint", Ray_Struct({0, 0, 5}, {0, 0, -1}), {4, 6}},
        {"across the first tube", Ray_Struct({-2, 0, 5}, {0, 0, -1}), {4, 6}},
        {"along the first tube", Ray_Struct({-10, 0, 0}, {1, 0, 0}), {5, 11}},
        {"from inside: the exit first", Ray_Struct({-2, 0, 0}, {0, 0, 1}), {1}},
        {"past everything", Ray_Struct({-2, 3, 5}, {0, 0, -1}), {}},
    };
    for (const auto& c : cases) {
        const std::vector<double> depths = Depths(elbow, c.ray);
        ASSERT_EQ(depths.size(), c.depths.size()) << c.what;
        for (size_t i = 0; i < depths.size(); i++)
            EXPECT_NEAR(depths[i], c.depths[i], 1e-7) << c.what;
    }

    // A hit at exactly the tolerance is dropped; one beyond it is kept.
    elbow->Depth_Tolerance = 4;
    EXPECT_EQ(Depths(elbow, Ray_Struct({-2, 0, 5}, {0, 0, -1})), std::vector<double>({6}));
    Destroy_Object(elbow);
}

TEST(SphereSweep, TransformsMoveTheSpheresUntilOneCannot)
{
    Sphere_Sweep_Struct* sweep = Sweep(SWEEP_INTERP_LINEAR, ELBOW);
    Transform_Struct t;
    Compute_Translation_Transform(t, {1, 0, 0});
    Translate_Object(sweep, {1, 0, 0}, t);
    Compute_Rotation_Transform(t, {0, 0, 90});
    Rotate_Object(sweep, {0, 0, 90}, t);
    Scale_Object(sweep, {-2, -2, -2}, Scaling({-2, -2, -2}));
    EXPECT_EQ(sweep->Trans, nullptr);
    // (-4, 0, 0) moved to (-3, 0, 0), turned to (0, -3, 0), scaled to (0, 6, 0); radii stay positive.
    EXPECT_NEAR(sweep->Modeling_Spheres[0].Center.y, 6, TOLERANCE);
    EXPECT_EQ(sweep->Modeling_Spheres[0].Radius, 2);
    // The centres are now (0, 6, 0), (0, -2, 0) and (8, -2, 0): x runs from -2 to 10 with the radii.
    EXPECT_NEAR(sweep->BBox.Lower_Corner[0], -2, 1e-5);
    EXPECT_NEAR(sweep->BBox.Lengths[0], 12, 1e-5);
    // Down through the first end sphere, now of radius 2 at (0, 6, 0).
    const std::vector<double> depths = Depths(sweep, Ray_Struct({0, 6, 10}, {0, 0, -1}));
    ASSERT_EQ(depths.size(), 2u);
    EXPECT_NEAR(depths[0], 8, 1e-7);

    Scale_Object(sweep, {1, 2, 1}, Scaling({1, 2, 1}));
    ASSERT_NE(sweep->Trans, nullptr);
    EXPECT_EQ(Depths(sweep, Ray_Struct({0, 12, 10}, {0, 0, -1})).size(), 2u);
    Destroy_Object(sweep);
}

TEST(SphereSweep, InsideIncludesThePointsDeepInAShortSegment)
{
    // A short, thick segment: at its centre |Q − c(t)|² − r(t)² < 0 for every t, so it has no root.
    Sphere_Sweep_Struct* stub = Sweep(SWEEP_INTERP_LINEAR, {{{0, 0, 0}, 2}, {{0.5, 0, 0}, 2}});
    EXPECT_TRUE(Inside_Object({0.25, 0, 0}, stub));
    EXPECT_TRUE(Inside_Object({0.25, 1.9, 0}, stub));
    EXPECT_FALSE(Inside_Object({0.25, 2.1, 0}, stub));
    Invert_Object(stub);
    EXPECT_FALSE(Inside_Object({0.25, 0, 0}, stub));
    Destroy_Object(stub);
}

TEST(SphereSweep, TheBoxHoldsAnOvershootingPath)
{
    // A Catmull-Rom path through nearly coincident points overshoots them by far more than twice a radius.
    Sphere_Sweep_Struct* sweep =
        Sweep(SWEEP_INTERP_CATMULL_ROM, {{{-10, 0, 0}, 0.1}, {{0, 0, 0}, 0.1}, {{0.01, 0, 0}, 0.1}, {{10, 0, 0}, 0.1}});
    // c(t) = 0.5·(10t + ... ): along x it runs out to about x = 1.4 before turning back.
    double farthest = -1e10;
    for (int i = 0; i <= 1000; i++) {
        const double t = i / 1000.0;
        const Sphere_Sweep_Segment_Struct& s = sweep->Segments[0];
        double x = 0;
        for (int k = 3; k >= 0; k--)
            x = x * t + s.Center_Coefficients[k].x;
        farthest = std::max(farthest, x + 0.1);
    }
    ASSERT_GT(farthest, 0.01 + 0.2);
    EXPECT_GE(sweep->BBox.Lower_Corner[0] + sweep->BBox.Lengths[0], farthest - 1e-5);

    // A copy keeps the photon spacing and has a list of its own.
    sweep->Photon_Spacing = 0.5f;
    auto* copy = static_cast<Sphere_Sweep_Struct*>(Copy_Object(sweep));
    EXPECT_EQ(copy->Photon_Spacing, 0.5f);
    EXPECT_NE(copy->Scratch, sweep->Scratch);
    EXPECT_EQ(copy->BBox, sweep->BBox);
    Destroy_Object(copy);
    Destroy_Object(sweep);
}

}  // namespace
