// Light sources and light groups called directly: the light that reaches a point (spot and cylinder
// cones, distance fade, parallel lights, a point at the light), the light as a scene object (copy,
// transforms, looks_like), and the local-light lists of light groups.
#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "foundation/colutils.h"
#include "foundation/csg.h"
#include "foundation/matrices.h"
#include "foundation/objects.h"
#include "foundation/qvx_mem.h"
#include "foundation/stream_capture.h"
#include "render/lightgrp.h"
#include "render/point.h"
#include "shapes/spheres.h"

namespace {

constexpr double PI = std::numbers::pi;

// Takes degrees and returns radians, so Degrees(45) is PI / 4. The test tables can list plain
// angles while std::sin and std::cos get what they expect.
double Degrees(double angle)
{
    return angle * PI / 180.0;
}

// The red channel of the light arriving at point from a white light.
double Light_At(Light_Source_Struct* light, const Vector& point, double* distance_out = nullptr,
                Vector* direction_out = nullptr)
{
    // The eye ray stays default-constructed, so the light ray has no interiors to inherit from it.
    // Tests that depend on the eye ray or on a reused light ray call do_light themselves.
    Ray_Struct eye;
    Ray_Struct light_ray;
    double distance = -1;
    Colour colour;
    do_light(light, distance, light_ray, eye, point, colour);
    // Both out parameters are optional. They hand back what do_light wrote, so a caller can check
    // the ray geometry and the brightness from one call.
    if (distance_out != nullptr)
        *distance_out = distance;
    if (direction_out != nullptr)
        *direction_out = light_ray.Direction;
    // Attenuation scales the channels of a white light alike, so red can stand for the whole
    // colour. A mismatch marks the test as failed but still returns the red value. This helper
    // therefore does not suit coloured lights.
    EXPECT_EQ(colour.Red(), colour.Green());
    return colour.Red();
}

// Releases a light through Destroy_Object instead of delete, so whatever the light owns, such as a
// looks_like shape in Children, goes with it. Tests can then leave early without cleaning up by
// hand.
struct Light_Deleter
{
    void operator()(Light_Source_Struct* light) const { Destroy_Object(light); }
};
using Light_Ptr = std::unique_ptr<Light_Source_Struct, Light_Deleter>;

// Only the type differs from what Create_Light_Source sets up. The tests rely on the remaining
// defaults, for example a light at the origin with a white colour, and set just the fields their
// case needs.
Light_Ptr New_Light(char type)
{
    Light_Ptr light(Create_Light_Source());
    light->Light_Type = type;
    return light;
}

TEST(Lights, ANewLightIsAShapelessCompoundThatCastsNoShadow)
{
    Light_Ptr light(Create_Light_Source());
    EXPECT_EQ(light->Type, 0x25);
    EXPECT_EQ(light->Flags, NO_SHADOW_FLAG);
    EXPECT_EQ(light->BBox, Infinite_BBox());
    EXPECT_EQ(light->Methods, &Light_Source_Methods);
    EXPECT_EQ(light->Light_Type, LIGHT_POINT);
    EXPECT_EQ(light->Adaptive_Level, 100);
    EXPECT_EQ(light->Media_Interaction, 1);
    EXPECT_EQ(light->Point_At, (Vector{0, 0, 1}));
    EXPECT_TRUE(Is_Shapeless_Light(*light));

    // Without looks_like nothing hits it and nothing is inside it.
    Local_IStack hits;
    // The ray runs from z = -5 straight through the origin, where the light sits, so a miss shows
    // that the light's position alone is not something a ray can hit.
    EXPECT_FALSE(light->Methods->All_Intersections(light.get(), Ray_Struct({0, 0, -5}, {0, 0, 1}), *hits));
    EXPECT_FALSE(Inside_Object({0, 0, 0}, light.get()));
}

TEST(Lights, ALooksLikeShapeIsHitAndHoldsItsInside)
{
    Light_Ptr light(Create_Light_Source());
    Sphere_Struct* sphere = Create_Sphere();
    Compute_Sphere_BBox(sphere);
    // The light takes over the sphere: destroying the light destroys its Children too, so the
    // sphere must not be freed separately.
    light->Children = sphere;
    Local_IStack hits;
    EXPECT_TRUE(light->Methods->All_Intersections(light.get(), Ray_Struct({0, 0, -5}, {0, 0, 1}), *hits));
    EXPECT_TRUE(Inside_Object({0, 0, 0}, light.get()));
    // The point lies 2 from the centre, outside the sphere, so the inside test follows the child's
    // shape and does not simply accept every point.
    EXPECT_FALSE(Inside_Object({0, 0, 2}, light.get()));
}

TEST(Lights, SpotlightsFallOffBetweenHotspotAndEdge)
{
    // Radius cos 30°, falloff cos 45°, tightness 2; the spot at the origin points along +z.
    const double radius = std::cos(Degrees(30));
    const double falloff = std::cos(Degrees(45));
    // Smooth step from 0 at the falloff cosine to 1 at the radius cosine. For 40°, k = (0.7660 -
    // 0.7071) / (0.8660 - 0.7071) ≈ 0.371, which gives about 0.311. Multiplied by cos² 40° ≈
    // 0.587, the expected light is about 0.182. Inside the hotspot, as at 20°, only the cosine
    // power applies.
    const auto edge = [&](double cosine) {
        const double k = (cosine - falloff) / (radius - falloff);
        return k * k * (3 - 2 * k);
    };
    const struct
    {
        double angle;  // of the point off the axis
        double expected;
    } cases[] = {
        {20, std::pow(std::cos(Degrees(20)), 2)},
        {40, std::pow(std::cos(Degrees(40)), 2) * edge(std::cos(Degrees(40)))},
        {50, 0},
        {100, 0},  // behind the light
    };
    for (const auto& c : cases) {
        Light_Ptr spot = New_Light(LIGHT_SPOT);
        spot->Direction = {0, 0, 1};
        // Radius and Falloff hold cosines here, not angles, so the wider cone has the smaller
        // number and Radius must be the greater of the two.
        spot->Radius = radius;
        spot->Falloff = falloff;
        spot->Tightness = 2;
        // Each point lies 10 units from the spot, turned off the +z axis by the case's angle. The
        // expected values have no distance term, since no fade is set.
        const Vector point = 10.0 * Vector{std::sin(Degrees(c.angle)), 0, std::cos(Degrees(c.angle))};
        EXPECT_NEAR(Light_At(spot.get(), point), c.expected, 1e-6) << c.angle;
    }

    // Exactly on the edge (cosine 0.6 = falloff): k = 0, no light.
    Light_Ptr spot = New_Light(LIGHT_SPOT);
    spot->Direction = {0, 0, 1};
    spot->Radius = 0.8;
    spot->Falloff = 0.6;
    // The ray points from the lit point toward the light, so its direction is the reverse of the
    // spot's beam: the z part of -0.6 means a cosine of +0.6. Calling Attenuate_Light directly
    // keeps that value exactly equal to Falloff, which normalising a computed vector might not.
    EXPECT_EQ(Attenuate_Light(spot.get(), Ray_Struct({0, 0, 0}, {0.8, 0, -0.6}), 1.0), 0.0);
}

TEST(Lights, CylinderLightsLightAStraightBeam)
{
    // Along +z from the origin, hotspot radius 1, edge at 2, tightness 1.
    const struct
    {
        const char* what;
        Vector point;
        // The base term is (1 - r / Falloff) raised to the tightness, with r the distance from the
        // axis. At r = 1.5 it is 0.25; the hotspot edge has 0.5, so k = 0.5, the smooth step gives
        // 0.5 and the result is 0.125.
        double expected;
    } cases[] = {
        {"inside the hotspot", {0.5, 0, 5}, 1 - 0.5 / 2},
        {"between hotspot and edge", {1.5, 0, 5}, (1 - 1.5 / 2) * (0.5 * 0.5 * (3 - 2 * 0.5))},  // k = 0.25 / 0.5
        {"on the edge", {2, 0, 5}, 0},
        {"beyond the edge", {0, 3, 5}, 0},
        {"behind the light", {0, 0, -1}, 0},
    };
    for (const auto& c : cases) {
        Light_Ptr cylinder = New_Light(LIGHT_CYLINDER);
        cylinder->Point_At = {0, 0, 10};
        cylinder->Direction = {0, 0, 1};
        // For a cylinder, Radius and Falloff are lengths measured from the axis, unlike the
        // cosines a spotlight takes, so Radius is the smaller one.
        cylinder->Radius = 1;
        cylinder->Falloff = 2;
        cylinder->Tightness = 1;
        double distance = 0;
        Vector direction;
        EXPECT_NEAR(Light_At(cylinder.get(), c.point, &distance, &direction), c.expected, 1e-6) << c.what;
        // Toward the light's end along the axis; the distance is to the plane across the axis at the light.
        EXPECT_EQ(direction, (Vector{0, 0, -1})) << c.what;
        EXPECT_NEAR(distance, c.point.z, 1e-12) << c.what;
    }
}

TEST(Lights, TheDistanceFadeHalvesAtTwiceTheFadeDistance)
{
    const struct
    {
        // The expected factor is 2 / (1 + (distance / fade_distance)^fade_power). With 10 and 2, a
        // point at 20 gets 2 / (1 + 4) = 0.4, and one at 0 gets 2, so light nearer than the fade
        // distance is brightened above 1.
        double fade_distance, fade_power, distance, expected;
    } cases[] = {
        {10, 2, 10, 1}, {10, 2, 0, 2}, {10, 2, 20, 0.4}, {10, 1, 30, 0.5}, {10, 0, 20, 1},  // power 0: no fade
        {0, 2, 20, 1},                                                                      // distance 0: no fade
    };
    for (const auto& c : cases) {
        Light_Ptr light = New_Light(LIGHT_POINT);
        light->Fade_Distance = c.fade_distance;
        light->Fade_Power = c.fade_power;
        EXPECT_NEAR(Attenuate_Light(light.get(), Ray_Struct({c.distance, 0, 0}, {-1, 0, 0}), c.distance), c.expected,
                    1e-12)
            << c.fade_distance << " " << c.fade_power << " " << c.distance;
        // At distance 0 the point coincides with the light, and do_light then returns black
        // because there is no direction. The factor 2 for that case can only be seen by calling
        // Attenuate_Light directly.
        if (c.distance > 0) {
            EXPECT_NEAR(Light_At(light.get(), {c.distance, 0, 0}), c.expected, 1e-6);
        }
    }
}

TEST(Lights, APointWithoutADirectionTowardTheLightGetsNoLight)
{
    Light_Ptr point_light = New_Light(LIGHT_POINT);
    point_light->Location = {1, 2, 3};
    Light_Ptr spot = New_Light(LIGHT_SPOT);
    spot->Location = {1, 2, 3};
    spot->Direction = {0, 0, 1};
    spot->Falloff = 0.5;
    Light_Ptr cylinder = New_Light(LIGHT_CYLINDER);
    cylinder->Location = {1, 2, 3};
    // Aiming the cylinder at its own location leaves an axis of zero length, so no direction
    // exists for any lit point, not just for one at the light.
    cylinder->Point_At = {1, 2, 3};
    cylinder->Falloff = 1;
    Light_Ptr area = New_Light(LIGHT_POINT);
    area->Area_Light = 1;
    // With both Area_Light and Parallel set, the direction comes from Point_At to Location. These
    // are equal here, so that vector is zero as well.
    area->Parallel = 1;
    area->Location = {1, 2, 3};
    area->Point_At = {1, 2, 3};
    const struct
    {
        const char* what;
        Light_Source_Struct* light;
        Vector point;
    } cases[] = {
        {"point light at the point", point_light.get(), {1, 2, 3}},
        {"spotlight at the point", spot.get(), {1, 2, 3}},
        {"cylinder aimed at its own location", cylinder.get(), {0, 0, 0}},
        {"parallel area light aimed at its own location", area.get(), {0, 0, 0}},
    };
    for (const auto& c : cases) {
        Ray_Struct eye;
        Ray_Struct light_ray;
        double distance = -1;
        // Distance and colour start with values that differ from the expected zeros, so the checks
        // pass only if do_light really writes them on this early way out.
        Colour colour(5, 5, 5, 5, 5);
        do_light(c.light, distance, light_ray, eye, c.point, colour);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(colour[i], 0.0f) << c.what << " channel " << i;
        EXPECT_EQ(distance, 0.0) << c.what;
        // A zero vector is required because dividing by a zero length would give NaN, which would
        // then spread into later shading.
        EXPECT_EQ(light_ray.Direction, Vector()) << c.what;
    }
}

TEST(Lights, ParallelLightsFollowTheirDirection)
{
    // A parallel point light at (0, 10, 0) pointing down: the ray goes straight up, the distance is the
    // height above the plane through the light across its direction.
    Light_Ptr light = New_Light(LIGHT_POINT);
    light->Location = {0, 10, 0};
    light->Direction = {0, -1, 0};
    light->Parallel = 1;
    double distance = 0;
    Vector direction;
    // The point is 3 to the side of the light, yet that offset changes neither brightness nor
    // direction. The distance is 10, where the straight line to the light would be about 10.44.
    EXPECT_EQ(Light_At(light.get(), {3, 0, 0}, &distance, &direction), 1.0);
    EXPECT_NEAR(distance, 10, 1e-12);
    EXPECT_EQ(direction, (Vector{0, 1, 0}));

    // A parallel area light takes the direction from Point_At to Location.
    light->Area_Light = 1;
    // Location minus Point_At is {0, 5, 0}, which normalises to {0, 1, 0}. The distance is still
    // measured from Location, so it stays 10 and not 5.
    light->Point_At = {0, 5, 0};
    EXPECT_EQ(Light_At(light.get(), {3, 0, 0}, &distance, &direction), 1.0);
    EXPECT_NEAR(distance, 10, 1e-12);
    EXPECT_EQ(direction, (Vector{0, 1, 0}));
}

TEST(Lights, TheLightRayStartsInTheEyeRaysInteriors)
{
    Light_Ptr light = New_Light(LIGHT_POINT);
    light->Location = {0, 10, 0};
    Ray_Struct eye;
    auto* interior = reinterpret_cast<Interior_Struct*>(&eye);  // any address: only compared
    Ray_Enter(eye, interior);
    Ray_Struct light_ray;
    // The flag is set beforehand so that the later check for 0 shows do_light clearing it, instead
    // of finding it clear from the start.
    light_ray.Ray_Flags = LIGHT_RAY_FLAG;
    double distance = 0;
    Colour colour;
    do_light(light.get(), distance, light_ray, eye, {0, 0, 0}, colour);
    // Interior_Index is the position of the last entry, so one interior gives 0 and an empty list
    // gives -1.
    EXPECT_EQ(light_ray.Interior_Index, 0);
    EXPECT_EQ(light_ray.Interiors[0], interior);
    EXPECT_EQ(light_ray.Ray_Flags, 0u);
    EXPECT_EQ(light_ray.Origin, Vector());
}

// The shading reuses one light ray for all lights of a hit: whatever a shadow test left in it (an origin
// further on, interiors entered, the shadow flag), the next light's ray starts afresh from the point.
TEST(Lights, AReusedLightRayStartsAfreshFromThePoint)
{
    Light_Ptr point_light = New_Light(LIGHT_POINT);
    Light_Ptr shadowless = New_Light(LIGHT_SHADOWLESS);
    Light_Ptr faded = New_Light(LIGHT_POINT);
    faded->Fade_Distance = 5;  // at distance 5 the fade 2 / (1 + (5/5)^2) is exactly 1
    faded->Fade_Power = 2;
    for (Light_Source_Struct* light : {point_light.get(), shadowless.get(), faded.get()}) {
        // From the point {1, 0, 0} the light lies at offset {0, 3, 4}, which has length 5 and
        // direction {0, 0.6, 0.8}. These round numbers allow exact comparisons.
        light->Location = {1, 3, 4};
        // Unequal channels show that the light's own colour arrives unchanged channel by channel,
        // which a white light could not show.
        light->Light_Colour = Colour(0.5f, 0.25f, 1.0f, 0.0f, 0.0f);
        Ray_Struct eye;
        Ray_Struct light_ray({7, 7, 7}, {1, 0, 0});
        Ray_Enter(light_ray, reinterpret_cast<Interior_Struct*>(&eye));  // any address: only compared
        light_ray.Ray_Flags = LIGHT_RAY_FLAG;
        double distance = 0;
        Colour colour;
        do_light(light, distance, light_ray, eye, {1, 0, 0}, colour);
        EXPECT_EQ(light_ray.Origin, (Vector{1, 0, 0}));
        EXPECT_EQ(light_ray.Direction, (Vector{0, 0.6, 0.8}));
        // The eye ray is in no interior, so the entry left in the light ray must be gone; keeping
        // it would treat the point as lying inside that object.
        EXPECT_EQ(light_ray.Interior_Index, -1);
        EXPECT_EQ(light_ray.Ray_Flags, 0u);
        EXPECT_EQ(distance, 5.0);
        EXPECT_EQ(colour, Colour(0.5f, 0.25f, 1.0f, 0.0f, 0.0f));
    }
}

TEST(Lights, TransformsMoveTheLightAndTurnItsAxes)
{
    Light_Ptr light(Create_Light_Source());
    light->Location = {1, 1, 1};
    light->Point_At = {1, 1, 2};
    light->Direction = {0, 0, 1};
    light->Area_Axis1 = {2, 0, 0};
    light->Area_Axis2 = {0, 2, 0};

    Transform_Struct trans;
    Compute_Translation_Transform(trans, {5, 0, 0});
    Translate_Object(light.get(), {5, 0, 0}, trans);
    EXPECT_EQ(light->Location, (Vector{6, 1, 1}));
    EXPECT_EQ(light->Point_At, (Vector{6, 1, 2}));
    // Location and Point_At are positions and move, while the area axes are directions with
    // lengths, so a translation must leave them alone.
    EXPECT_EQ(light->Area_Axis1, (Vector{2, 0, 0}));
    // The general path has to make the same distinction. Applying the matrix to the axes as if
    // they were points would add 5 to their x.
    Transform_Object(light.get(), trans);  // the same translation as a general transform
    EXPECT_EQ(light->Location, (Vector{11, 1, 1}));
    EXPECT_EQ(light->Area_Axis1, (Vector{2, 0, 0}));
    EXPECT_EQ(light->Area_Axis2, (Vector{0, 2, 0}));
    EXPECT_EQ(light->Direction, (Vector{0, 0, 1}));

    Compute_Scaling_Transform(trans, {2, 3, 4});
    Scale_Object(light.get(), {2, 3, 4}, trans);
    // The two translations brought Location to {11, 1, 1}; scaling by {2, 3, 4} multiplies each
    // part, and Point_At's z goes from 2 to 8.
    EXPECT_EQ(light->Location, (Vector{22, 3, 4}));
    EXPECT_EQ(light->Point_At, (Vector{22, 3, 8}));
    EXPECT_EQ(light->Area_Axis1, (Vector{4, 0, 0}));  // the axes keep the scaled lengths
    EXPECT_EQ(light->Area_Axis2, (Vector{0, 6, 0}));
    EXPECT_EQ(light->Direction, (Vector{0, 0, 1}));  // normalised again

    Compute_Rotation_Transform(trans, {0, 0, 90});
    Rotate_Object(light.get(), {0, 0, 90}, trans);
    // A quarter turn about z takes the x axis onto the y axis. The tolerance covers the cosine of
    // 90°, which is not exactly 0 in floating point, and the lengths 4 and 6 must survive the
    // turn.
    EXPECT_NEAR(light->Area_Axis1.x, 0, 1e-12);
    EXPECT_NEAR(Length(light->Area_Axis1), 4, 1e-12);
    EXPECT_NEAR(Length(light->Area_Axis2), 6, 1e-12);
}

TEST(Lights, ACopyOwnsItsShapeGridAndUvTransformAndLeaksNothing)
{
    // The baseline is taken before the first allocation, so the last check covers the light, its
    // copy and everything they own.
    const uint64_t before = mem_stats_current_mem_usage();
    Light_Source_Struct* light = Create_Light_Source();
    light->Children = Create_Sphere();
    light->UV_Trans = Create_Transform();
    light->Area_Size1 = 2;
    light->Area_Size2 = 3;
    light->Area_Grid = Create_Light_Grid(2, 3);
    light->Area_Grid[1][2] = Colour(0.5f, 0.25f, 0.125f);
    // The light links to itself so that a copied pointer would show up: the copy must start
    // outside any light list. Destroying the light must not follow this link either.
    light->Next_Light = light;

    auto* copy = static_cast<Light_Source_Struct*>(Copy_Object(light));
    EXPECT_NE(copy->Children, light->Children);
    EXPECT_NE(copy->UV_Trans, light->UV_Trans);
    // An assertion that stops the test, since the next checks index into the grid and would crash
    // on null.
    ASSERT_NE(copy->Area_Grid, nullptr);
    EXPECT_NE(copy->Area_Grid, light->Area_Grid);
    // The rows are compared as well as the outer array, because copying only the array of row
    // pointers would leave both lights sharing, and later freeing, the same rows.
    EXPECT_NE(copy->Area_Grid[1], light->Area_Grid[1]);
    EXPECT_EQ(copy->Area_Grid[1][2].Blue(), 0.125f);
    EXPECT_EQ(copy->Next_Light, nullptr);
    EXPECT_EQ(copy->Type, light->Type);

    Destroy_Object(copy);
    Destroy_Object(light);
    EXPECT_EQ(mem_stats_current_mem_usage(), before);
}

TEST(Lights, AnAreaGridNeedsAPointPerAxis)
{
    // The grid is requested in a child process, since the error ends the program with code 1; the
    // test program itself carries on.
    EXPECT_EXIT(Create_Light_Grid(0, 3), ::testing::ExitedWithCode(1), "Area light needs at least one point");
}

// ---- Light groups ----

// A light group as the parser leaves it: children in the order given, lights marked as group lights.
CSG_Struct* Group(std::initializer_list<Object_Struct*> children)
{
    CSG_Struct* group = Create_CSG_Union();
    group->Type |= LIGHT_GROUP_TYPE_FLAG;
    // The link points at the slot to fill next: first the group's Children, then the Sibling of
    // the child just added. This appends without a special case for the first child and keeps the
    // given order, on which the tests' expected light order depends.
    Object_Struct** link = &group->Children;
    for (Object_Struct* child : children) {
        // Shapes and nested groups keep their type as it is. Building the group does not fill any
        // Local_Lights list; the test must call Promote_Local_Lights afterwards.
        if ((child->Type & LIGHT_SOURCE_TYPE_FLAG) != 0)
            child->Type |= GROUP_LIGHT_TYPE_FLAG;
        *link = child;
        link = &child->Sibling;
    }
    return group;
}

std::string Names(const Light_Source_Struct* light, const std::initializer_list<const Light_Source_Struct*>& all)
{
    std::string names;
    // The cap of 20 ends the walk if a list has been linked into a loop, so the test fails on a
    // long string instead of hanging.
    for (; light != nullptr && names.size() < 20; light = light->Next_Light) {
        int index = 0;
        for (const Light_Source_Struct* known : all) {
            if (known == light)
                break;
            index++;
        }
        // Each light becomes the letter of its place in the given list, so l3 in {l1, l2, l3} is
        // c. A light that is not in the list gets the letter after the last one, here d, and so
        // spoils the comparison.
        names += static_cast<char>('a' + index);
    }
    return names;
}

class Light_Groups : public ::testing::Test
{
protected:
    // The maximum is a global that outlives a single test, so a longer list from an earlier test
    // could otherwise hide a wrong count.
    void SetUp() override { max_LLight_length = 0; }
};

TEST_F(Light_Groups, AGroupsObjectsSeeItsLightsLastFirst)
{
    Light_Source_Struct* l1 = Create_Light_Source();
    Light_Source_Struct* l2 = Create_Light_Source();
    Light_Source_Struct* l3 = Create_Light_Source();
    Sphere_Struct* sphere = Create_Sphere();
    CSG_Struct* group = Group({l1, l2, l3, sphere});
    Promote_Local_Lights(group);
    EXPECT_EQ(Names(sphere->Local_Lights, {l1, l2, l3}), "cba");
    EXPECT_EQ(Names(group->Local_Lights, {l1, l2, l3}), "cba");
    EXPECT_EQ(max_LLight_length, 3);

    // Promoting again links nothing into itself.
    Promote_Local_Lights(group);
    EXPECT_EQ(Names(sphere->Local_Lights, {l1, l2, l3}), "cba");

    // A copy of the group gets lists of its own lights.
    auto* copy = static_cast<CSG_Struct*>(Copy_Object(group));
    // The copy keeps the child order l1, l2, l3, sphere, so three steps reach the sphere and two
    // reach the copied l3. That light must head the sphere's list; pointing at the original l3
    // would dangle once the original group is destroyed.
    Object_Struct* copied_sphere = copy->Children->Sibling->Sibling->Sibling;
    ASSERT_NE(copied_sphere->Local_Lights, nullptr);
    EXPECT_EQ(copied_sphere->Local_Lights, copy->Children->Sibling->Sibling);
    Destroy_Object(copy);
    Destroy_Object(group);
}

TEST_F(Light_Groups, NestedGroupsSeeTheirOwnLightsThenTheEnclosingOnes)
{
    // outer { b, inner { a, s1 }, s2 }
    Light_Source_Struct* a = Create_Light_Source();
    Light_Source_Struct* b = Create_Light_Source();
    Sphere_Struct* s1 = Create_Sphere();
    Sphere_Struct* s2 = Create_Sphere();
    CSG_Struct* inner = Group({a, s1});
    // The inner group is promoted before it becomes a child of the outer one, so its own list
    // already exists when the outer lights are added behind it.
    Promote_Local_Lights(inner);
    CSG_Struct* outer = Group({b, inner, s2});
    Promote_Local_Lights(outer);
    EXPECT_EQ(Names(s1->Local_Lights, {a, b}), "ab");
    EXPECT_EQ(Names(s2->Local_Lights, {a, b}), "b");
    EXPECT_EQ(max_LLight_length, 2);
    Promote_Local_Lights(outer);
    EXPECT_EQ(Names(s1->Local_Lights, {a, b}), "ab");
    EXPECT_EQ(Names(s2->Local_Lights, {a, b}), "b");
    Destroy_Object(outer);
}

TEST_F(Light_Groups, TheLongestListIsMeasuredOverTheWholeScene)
{
    // Three deep: the innermost object sees three lights, though the outermost promotion extends a list of
    // two; its extension reaches the innermost objects too.
    Light_Source_Struct* a = Create_Light_Source();
    Light_Source_Struct* b = Create_Light_Source();
    Light_Source_Struct* c = Create_Light_Source();
    Sphere_Struct* s1 = Create_Sphere();
    CSG_Struct* g1 = Group({a, s1});
    Promote_Local_Lights(g1);
    CSG_Struct* g2 = Group({b, g1});
    Promote_Local_Lights(g2);
    CSG_Struct* g3 = Group({c, g2});
    Promote_Local_Lights(g3);
    EXPECT_EQ(Names(s1->Local_Lights, {a, b, c}), "abc");
    EXPECT_EQ(max_LLight_length, 3);
    // Cleared again so that the 3 checked next can come only from Measure_Local_Lights walking the
    // finished tree.
    max_LLight_length = 0;
    Measure_Local_Lights(g3);
    EXPECT_EQ(max_LLight_length, 3);
    Destroy_Object(g3);
}

TEST_F(Light_Groups, AGroupWithoutLightsOrObjectsWarnsAndLightsNothing)
{
    Stream_Capture capture;
    opts.Warning_Level = 10;
    opts.Language_Version = 350;
    Sphere_Struct* sphere = Create_Sphere();
    CSG_Struct* unlit = Group({sphere});
    Promote_Local_Lights(unlit);
    EXPECT_NE(Stream_Capture::Of(WARNING_STREAM).find("No light source(s) found in light group."), std::string::npos);
    EXPECT_EQ(sphere->Local_Lights, nullptr);

    Light_Source_Struct* light = Create_Light_Source();
    CSG_Struct* empty = Group({light});
    Promote_Local_Lights(empty);
    EXPECT_NE(Stream_Capture::Of(WARNING_STREAM).find("No object(s) found in light group."), std::string::npos);
    // A light with no object to shine on builds no list, so the longest length stays 0 even though
    // the group does hold a light.
    EXPECT_EQ(empty->Local_Lights, nullptr);
    EXPECT_EQ(max_LLight_length, 0);
    // A null group is accepted and does nothing; reaching the lines below is the check.
    Promote_Local_Lights(nullptr);
    Destroy_Object(unlit);
    Destroy_Object(empty);
}

}  // namespace
