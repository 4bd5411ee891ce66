// The blob's own rules: where the surface of each kind of component lies, that the tree finds what the
// plain list finds (stretched components included), the control values of the root search, components
// without a radius, and the box.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/stream_capture.h"
#include "shapes/mesh_blob_fixtures.h"

namespace {

using fixtures::Component;
using fixtures::Make_Blob_Of;

std::vector<double> Depths(Object_Struct* object, const Ray_Struct& ray)
{
    std::vector<double> depths;
    Local_IStack stack;
    object->Methods->All_Intersections(object, ray, *stack);
    for (unsigned i = 0; i < stack->Top; i++)
        depths.push_back(stack->Stack_Entries[i].Depth);
    return depths;
}

// With strength 1, radius 1 and threshold 0.25 a lone component's surface lies where (1 - d2)^2 = 0.25:
// at d = sqrt(0.5) from its centre, axis or end.
const double R = std::sqrt(0.5);

TEST(Blob, EachKindPutsItsSurfaceWhereItsFieldMeetsTheThreshold)
{
    const struct
    {
        const char* what;
        Component component;
        Ray_Struct ray;
        double depth;  // of the first hit
    } cases[] = {
        {"sphere", {BLOB_SPHERE, {0, 0, 3}, {}, 1, 1}, Ray_Struct({0, 0, -2}, {0, 0, 1}), 5 - R},
        {"ellipsoid",
         {BLOB_SPHERE,
          {0, 0, 0},
          {},
          1,
          1,
          [](Blob_Element_Struct* e) {
              Scale_Blob_Element(e, {1, 1, 2});
          }},
         Ray_Struct({0, 0, -5}, {0, 0, 1}),
         5 - 2 * R},
        {"uniformly scaled sphere stays a sphere",
         {BLOB_SPHERE,
          {0, 0, 1},
          {},
          1,
          1,
          [](Blob_Element_Struct* e) {
              Scale_Blob_Element(e, {2, 2, 2});
              EXPECT_EQ(e->Kind, BLOB_SPHERE);
          }},
         Ray_Struct({0, 0, -5}, {0, 0, 1}),
         7 - 2 * R},
        {"cylinder side", {BLOB_CYLINDER, {-2, 0, 0}, {2, 0, 0}, 1, 1}, Ray_Struct({0.5, 0, -5}, {0, 0, 1}), 5 - R},
        {"cylinder end", {BLOB_CYLINDER, {-2, 0, 0}, {2, 0, 0}, 1, 1}, Ray_Struct({-6, 0, 0}, {1, 0, 0}), 4 - R},
        {"cylinder apex end", {BLOB_CYLINDER, {-2, 0, 0}, {2, 0, 0}, 1, 1}, Ray_Struct({6, 0, 0}, {-1, 0, 0}), 4 - R},
        {"translated cylinder",
         {BLOB_CYLINDER,
          {0, 0, 0},
          {0, 3, 0},
          1,
          1,
          [](Blob_Element_Struct* e) {
              Translate_Blob_Element(e, {0, 0, 4});
          }},
         Ray_Struct({0, 1, 0}, {0, 0, 1}),
         4 - R},
    };
    for (const auto& c : cases)
        for (bool hierarchy : {true, false}) {
            Blob_Struct* blob = Make_Blob_Of({c.component}, 0.25, hierarchy);
            const std::vector<double> depths = Depths(blob, c.ray);
            ASSERT_FALSE(depths.empty()) << c.what;
            EXPECT_NEAR(*std::min_element(depths.begin(), depths.end()), c.depth, 1e-7) << c.what;
            Destroy_Object(blob);
        }
}

TEST(Blob, StopsAtTheFirstSurfaceUnlessItIsACSGChild)
{
    Blob_Struct* blob = Make_Blob_Of({{BLOB_SPHERE, {0, 0, 0}, {}, 1, 1}, {BLOB_SPHERE, {0, 0, 4}, {}, 1, 1}}, 0.25);
    const Ray_Struct ray({0, 0, -5}, {0, 0, 1});
    EXPECT_EQ(Depths(blob, ray).size(), 2u);  // both sides of the first sphere
    blob->Type |= CSG_CHILD_TYPE_FLAG;
    EXPECT_EQ(Depths(blob, ray).size(), 4u);
    Destroy_Object(blob);
}

// Forty thousand equal spheres with the threshold scaled alike have the surface of one: they all hang below
// one node of the tree, which counts them in full.
TEST(Blob, ANodeHoldsMoreChildrenThanAShortCounts)
{
    constexpr int COUNT = 40000;
    Blob_Struct* blob = Make_Blob_Of(std::vector<Component>(COUNT, {BLOB_SPHERE, {0, 0, 0}, {}, 1, 1}), 0.25 * COUNT);
    const std::vector<double> depths = Depths(blob, Ray_Struct({0, 0, -5}, {0, 0, 1}));
    ASSERT_FALSE(depths.empty());
    EXPECT_NEAR(*std::min_element(depths.begin(), depths.end()), 5 - R, 1e-6);
    Destroy_Object(blob);
}

// A stretched and turned component is bounded by the whole of its stretch: its tips (at 10 sqrt(0.9),
// where the field is the threshold) are found through the tree as they are without it.
TEST(Blob, TheTreeFindsTheTipsOfStretchedComponents)
{
    auto stretched = [](Blob_Element_Struct* e) {
        Scale_Blob_Element(e, {10, 1, 1});
        Rotate_Blob_Element(e, {0, 0, 45});
    };
    const Vector axis = Normalize(Vector(1, 1, 0));
    for (double along : {9.0, 9.4, -9.3, 5.0}) {
        const Ray_Struct ray(axis * along + Vector(0, 0, -5), {0, 0, 1});
        std::vector<double> found[2];
        for (bool hierarchy : {true, false}) {
            Blob_Struct* blob = Make_Blob_Of({{BLOB_SPHERE, {0, 0, 0}, {}, 1, 1, stretched}}, 0.01, hierarchy);
            found[hierarchy] = Depths(blob, ray);
            Destroy_Object(blob);
        }
        ASSERT_FALSE(found[false].empty()) << along;
        EXPECT_EQ(found[true], found[false]) << along;
    }
}

TEST(Blob, ControlValuesBoundTheQuarticOverTheInterval)
{
    // p(u) = -10 + 17u + 6u^2 - 3u^3 - 12u^4 rises above 0 near u = 0.6; its power-basis values at the
    // quarter points stay negative, its Bernstein coefficient b3 = 5 does not.
    const double unit[5] = {-12, -3, 6, 17, -10};
    EXPECT_TRUE(Blob_Interval_May_Have_Root(unit, 0, 1));
    // The same curve over [0, 2]: t = 2u.
    const double wide[5] = {-12.0 / 16, -3.0 / 8, 6.0 / 4, 17.0 / 2, -10};
    EXPECT_TRUE(Blob_Interval_May_Have_Root(wide, 0, 2));
    // Everywhere below 0, and everywhere above: nothing to search.
    const double below[5] = {0, 0, -1, 0, -1};
    EXPECT_FALSE(Blob_Interval_May_Have_Root(below, -1, 3));
    const double above[5] = {1, 0, 0, 0, 0.5};
    EXPECT_FALSE(Blob_Interval_May_Have_Root(above, 0.5, 4));
}

TEST(Blob, AComponentWithoutRadiusAddsNothing)
{
    Stream_Capture capture;
    opts.Warning_Level = 10;
    opts.Language_Version = 350;
    // A cylinder of radius 0 along the x axis, through a sphere that the ray meets on that axis.
    Blob_Struct* blob =
        Make_Blob_Of({{BLOB_SPHERE, {0, 0, 0}, {}, 1, 1}, {BLOB_CYLINDER, {-3, 0, 0}, {3, 0, 0}, 0, 1}}, 0.25);
    EXPECT_NE(Stream_Capture::Of(WARNING_STREAM).find("Degenerate Blob element"), std::string::npos);
    const std::vector<double> depths = Depths(blob, Ray_Struct({-5, 0, 0}, {1, 0, 0}));
    ASSERT_FALSE(depths.empty());
    EXPECT_NEAR(*std::min_element(depths.begin(), depths.end()), 5 - R, 1e-9);
    istk_entry hit{};
    hit.Point = {-R, 0, 0};
    Vector normal;
    blob->Methods->Normal(normal, blob, hit);
    EXPECT_EQ(normal, Vector(-1, 0, 0));
    EXPECT_TRUE(Inside_Object({0, 0, 0}, blob));
    EXPECT_FALSE(Inside_Object({2, 0, 0}, blob));
    Destroy_Object(blob);
}

TEST(Blob, TheBoxHoldsThePositiveComponents)
{
    Blob_Struct* blob = Make_Blob_Of({{BLOB_SPHERE, {1, 2, 3}, {}, 2, 1}, {BLOB_SPHERE, {9, 9, 9}, {}, 1, -1}}, 0.5);
    EXPECT_EQ(blob->BBox, Make_BBox({-1, 0, 1}, {3, 4, 5}));
    Destroy_Object(blob);

    Blob_Struct* empty = Make_Blob_Of({{BLOB_SPHERE, {0, 0, 0}, {}, 1, -1}}, 0.5);
    EXPECT_EQ(empty->BBox, Make_BBox({2e10, 2e10, 2e10}, {-2e10, -2e10, -2e10}));
    Destroy_Object(empty);
}

TEST(Blob, ACylinderIsThreeComponentsSharingOneTransform)
{
    Blob_Struct* blob = Make_Blob_Of({{BLOB_CYLINDER, {0, 0, 0}, {0, 0, 2}, 1, 1}}, 0.5);
    const Blob_Data_Struct& data = *blob->Blob_Data;
    ASSERT_EQ(data.Number_Of_Components, 3);
    EXPECT_EQ(data.Components[0].Kind, BLOB_CYLINDER);
    EXPECT_EQ(data.Components[1].Kind, BLOB_BASE_HEMISPHERE);
    EXPECT_EQ(data.Components[2].Kind, BLOB_APEX_HEMISPHERE);
    EXPECT_EQ(data.Components[1].Trans, data.Components[0].Trans);
    EXPECT_EQ(data.Components[2].Trans, data.Components[0].Trans);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(data.Components[static_cast<size_t>(i)].Index, i);
    Object_Struct* copy = Copy_Object(blob);
    Destroy_Object(blob);
    Destroy_Object(copy);  // the last copy frees the shared transform once
}

// A cylinder counts three: a list of 333,333 cylinders and one sphere holds exactly the most components a
// blob may have, one more sphere is one too many.
Blob_List_Struct* Component_List(int cylinders, int spheres)
{
    Blob_List_Struct* list = nullptr;
    for (int i = 0; i < cylinders + spheres; i++) {
        Blob_List_Struct* node = Create_Blob_List_Element();
        node->Element.Kind = i < cylinders ? BLOB_CYLINDER : BLOB_SPHERE;
        node->Next = list;
        list = node;
    }
    return list;
}

TEST(Blob, AtMostAMillionComponents)
{
    Blob_Struct* blob = Create_Blob();
    Blob_List_Struct* list = Component_List(333333, 1);
    Create_Blob_Element_Texture_List(blob, list, 333334);
    EXPECT_EQ(blob->Blob_Data->Number_Of_Components, 1000000);
    Destroy_Object(blob);
    while (list != nullptr) {
        Blob_List_Struct* next = list->Next;
        Delete_Counted(list);
        list = next;
    }
    EXPECT_EXIT(Create_Blob_Element_Texture_List(Create_Blob(), Component_List(333333, 2), 333335),
                testing::ExitedWithCode(1), "There are more than 1000000 components in a blob\\.");
    EXPECT_EXIT(Create_Blob_Element_Texture_List(Create_Blob(), nullptr, 0), testing::ExitedWithCode(1),
                "Need at least one component in a blob\\.");
}

}  // namespace
