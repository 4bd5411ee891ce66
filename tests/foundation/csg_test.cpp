// Union, merge, intersection and difference on spheres, boxes and planes, called directly: which hits they
// keep, who sees their children, inversion, the box from the children and the cutaway textures.
#include "foundation/csg.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qvx_mem.h"
#include "foundation/stream_capture.h"
#include "shapes/boxes.h"
#include "shapes/planes.h"
#include "shapes/spheres.h"
#include "texture/texture.h"

namespace {

// The box is computed last because it follows from the centre and radius, and Make later builds
// the CSG's box from the boxes of its children.
Sphere_Struct* Sphere(Vector center, double radius)
{
    Sphere_Struct* sphere = Create_Sphere();
    sphere->Center = center;
    sphere->Radius = radius;
    Compute_Sphere_BBox(sphere);
    return sphere;
}

Box_Struct* Box(Vector corner1, Vector corner2)
{
    Box_Struct* box = Create_Box();
    box->Corner1 = corner1;
    box->Corner2 = corner2;
    Compute_Box_BBox(box);
    return box;
}

// As the parser builds them: each child at the head of the list.
CSG_Struct* Make(CSG_Struct* csg, std::initializer_list<Object_Struct*> written)
{
    // Pushing at the head reverses the order: writing {A, B} leaves the list as B, A. Tests that
    // look at list order, such as the one on cutaway textures, depend on this.
    for (Object_Struct* child : written) {
        child->Type |= CSG_CHILD_TYPE_FLAG;
        child->Sibling = csg->Children;
        csg->Children = child;
    }
    // The box can only be computed once every child is linked, because it is derived from them.
    Compute_CSG_BBox(csg);
    return csg;
}

// A minus B is built as the intersection of A with the inverse of B, so every child but the first
// written is inverted. This happens before Make, so that the box is computed from children already
// in their final state.
CSG_Struct* Difference(std::initializer_list<Object_Struct*> written)
{
    CSG_Struct* csg = Create_CSG_Intersection();
    // The flag is what tells a difference from a plain intersection; both use the same method
    // table. Find_CSG_Textures treats the two differently.
    csg->Type |= DIFFERENCE_TYPE_FLAG;
    bool first = true;
    for (Object_Struct* child : written) {
        if (!first)
            Invert_Object(child);
        first = false;
    }
    return Make(csg, written);
}

struct Hit
{
    double depth;
    const Object_Struct* csg;
};

// Goes straight to the object's method table and empties the stack it filled. Top is one past the
// last entry, so it is decremented before each read. The hits are sorted because the order on the
// stack follows the children, not the distance.
std::vector<Hit> All_Hits(Object_Struct* object, const Ray_Struct& ray)
{
    std::vector<Hit> hits;
    Local_IStack stack;
    object->Methods->All_Intersections(object, ray, *stack);
    while (stack->Top > 0) {
        --stack->Top;
        hits.push_back({stack->Stack_Entries[stack->Top].Depth, stack->Stack_Entries[stack->Top].CSG});
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.depth < b.depth; });
    return hits;
}

// The results are compared exactly with ==, which works because the shapes and rays are chosen to
// give depths that doubles hold exactly, such as 3.5 or 4.5.
std::vector<double> Depths(Object_Struct* object, const Ray_Struct& ray)
{
    std::vector<double> depths;
    for (const Hit& hit : All_Hits(object, ray))
        depths.push_back(hit.depth);
    return depths;
}

const Ray_Struct Along_X({-5, 0, 0}, {1, 0, 0});

// Two unit spheres overlapping between x = -0.5 and 0.5: the ray meets them at x = -1.5, -0.5, 0.5, 1.5.
TEST(CSG, KeepsTheHitsOfItsKind)
{
    const struct
    {
        const char* kind;
        // A factory rather than a finished object, so each CSG is created and destroyed within its
        // own pass of the loop.
        CSG_Struct* (*create)();
        std::vector<double> depths;
    } cases[] = {
        {"union", Create_CSG_Union, {3.5, 4.5, 5.5, 6.5}},
        {"merge", Create_CSG_Merge, {3.5, 6.5}},
        {"intersection", Create_CSG_Intersection, {4.5, 5.5}},
    };
    for (const auto& c : cases) {
        CSG_Struct* csg = Make(c.create(), {Sphere({-0.5, 0, 0}, 1), Sphere({0.5, 0, 0}, 1)});
        // The hits at x = -0.5 and 0.5 each lie on one sphere and inside the other. The union
        // keeps them, the merge drops them as inner surfaces, and the intersection keeps nothing
        // else.
        EXPECT_EQ(Depths(csg, Along_X), c.depths) << c.kind;
        Destroy_Object(csg);
    }
}

TEST(CSG, DifferenceCutsTheLaterChildrenAway)
{
    // A box minus a ball at its centre: the box's faces outside the ball and the ball's surface inside the box.
    CSG_Struct* csg = Difference({Box({-1, -1, -1}, {1, 1, 1}), Sphere({0, 0, 0}, 0.5)});
    EXPECT_EQ(Depths(csg, Along_X), (std::vector<double>{4, 4.5, 5.5, 6}));
    // At y = 0.8 the ray passes above the ball of radius 0.5, so only the box faces at x = -1 and
    // 1 are left.
    EXPECT_EQ(Depths(csg, Ray_Struct({-5, 0.8, 0}, {1, 0, 0})), (std::vector<double>{4, 6}));
    // The point x = 0.8 is in the box and outside the ball; x = 0.2 is in the ball and so has been
    // cut away.
    EXPECT_TRUE(Inside_Object({0.8, 0, 0}, csg));
    EXPECT_FALSE(Inside_Object({0.2, 0, 0}, csg));
    istk_entry best{};
    ASSERT_TRUE(Intersection(&best, csg, Along_X));
    EXPECT_EQ(best.Depth, 4);
    Destroy_Object(csg);
}

TEST(CSG, HiddenChildrenFollowTheRayKind)
{
    // Disjoint spheres at x = -2 and 2, two hits each: the union and the merge keep the hits of the
    // children they see. A merge also lets a shadow ray see a hidden child that casts shadows.
    const struct
    {
        const char* what;
        // Flags set on the first sphere only. The second is always visible, so 2 hits mean the
        // first was hidden and 4 mean it was seen.
        unsigned child_flags;
        int backtrace;
        int reflection;
        unsigned ray_flags;
        size_t union_hits;
        size_t merge_hits;
    } cases[] = {
        {"no_image, camera ray", NO_IMAGE_FLAG, 0, 0, 0, 2, 2},
        {"no_image, reflected ray", NO_IMAGE_FLAG, 0, 1, 0, 4, 4},
        {"no_image, shadow ray", NO_IMAGE_FLAG, 0, 0, LIGHT_RAY_FLAG, 2, 4},
        {"no_image no_shadow, shadow ray", NO_IMAGE_FLAG | NO_SHADOW_FLAG, 0, 0, LIGHT_RAY_FLAG, 2, 2},
        {"no_reflection, reflected ray", NO_REFLECTION_FLAG, 0, 1, 0, 2, 2},
        {"no_reflection, camera ray", NO_REFLECTION_FLAG, 0, 0, 0, 4, 4},
        {"no_shadow, photon", NO_SHADOW_FLAG, 1, 0, 0, 2, 2},
        {"no_image, photon", NO_IMAGE_FLAG, 1, 0, 0, 4, 4},
    };
    for (const auto& c : cases)
        for (const bool merge : {false, true}) {
            Sphere_Struct* hidden = Sphere({-2, 0, 0}, 1);
            hidden->Flags |= c.child_flags;
            // As the spheres are apart, the merge has no inner surfaces to drop, and any
            // difference in the counts comes from visibility alone.
            CSG_Struct* csg = Make(merge ? Create_CSG_Merge() : Create_CSG_Union(), {hidden, Sphere({2, 0, 0}, 1)});
            Ray_Struct ray({-5, 0, 0}, {1, 0, 0});
            ray.Ray_Flags = c.ray_flags;
            // The kind of ray is spread over two globals and the ray's own flags, and all of them
            // must be set before the hits are collected.
            backtraceFlag = c.backtrace;
            In_Reflection_Ray = c.reflection;
            EXPECT_EQ(All_Hits(csg, ray).size(), merge ? c.merge_hits : c.union_hits)
                << c.what << (merge ? " (merge)" : " (union)");
            Destroy_Object(csg);
        }
    // These globals outlive the test; left set, they would turn the camera rays of later tests
    // into photons or reflected rays.
    backtraceFlag = 0;
    In_Reflection_Ray = 0;
}

TEST(CSG, CutawayTexturesMarkTheHitsThatPassTheClip)
{
    const struct
    {
        const char* what;
        CSG_Struct* (*create)();
        bool clipped;
        bool marked;
    } cases[] = {
        {"unclipped union", Create_CSG_Union, false, false},
        {"clipped union", Create_CSG_Union, true, true},
        {"merge", Create_CSG_Merge, false, true},
        {"intersection", Create_CSG_Intersection, false, true},
    };
    for (const auto& c : cases) {
        CSG_Struct* csg = Make(c.create(), {Sphere({-0.5, 0, 0}, 1), Sphere({0.5, 0, 0}, 1)});
        csg->Flags |= MULTITEXTURE_FLAG;
        // The clip ball of radius 10 encloses all four hits, so it drops none. It is there to show
        // that a union marks its hits only when it has a clip.
        if (c.clipped)
            csg->Clip = Sphere({0, 0, 0}, 10);
        const std::vector<Hit> hits = All_Hits(csg, Along_X);
        // Without this check an empty list would let the loop below pass without testing anything.
        ASSERT_FALSE(hits.empty()) << c.what;
        for (const Hit& hit : hits)
            EXPECT_EQ(hit.csg, c.marked ? csg : nullptr) << c.what;
        Destroy_Object(csg);
    }

    // A clip drops the hits outside it: the clip ball of radius 1 keeps x = -0.5 and 0.5 only.
    CSG_Struct* csg = Make(Create_CSG_Union(), {Sphere({-0.5, 0, 0}, 1), Sphere({0.5, 0, 0}, 1)});
    // The outer hits at x = -1.5 and 1.5 fall outside this ball, which leaves depths 4.5 and 5.5.
    csg->Clip = Sphere({0, 0, 0}, 1);
    EXPECT_EQ(Depths(csg, Along_X), (std::vector<double>{4.5, 5.5}));
    Destroy_Object(csg);
}

// A light source without a looks-like shape: compound, no children; its inside test would say yes.
bool Never_Hit(Object_Struct*, const Ray_Struct&, istack_struct&)
{
    return false;
}
bool Always_Inside(const Vector&, Object_Struct*)
{
    return true;
}
// Deletes through the same type that Shapeless_Light allocates, so the counted allocation and
// release match.
void Destroy_Light(Object_Struct* object)
{
    Delete_Counted(static_cast<Compound_Object_Struct*>(object));
}
void Unused_Change(Object_Struct*, const Vector&, const Transform_Struct&) {}
void Unused_Transform(Object_Struct*, const Transform_Struct&) {}
void Unused(Object_Struct*) {}
// Normal and Copy are null, so a test must not copy this light or ask it for a normal. The empty
// functions let a group that contains the light be moved or inverted.
const Methods_Struct Fake_Light_Methods = {
    .All_Intersections = Never_Hit,
    .Inside = Always_Inside,
    .Normal = nullptr,
    .UVCoord = Default_UVCoord,
    .Copy = nullptr,
    .Translate = Unused_Change,
    .Rotate = Unused_Change,
    .Scale = Unused_Change,
    .Transform = Unused_Transform,
    .Invert = Unused,
    .Destroy = Destroy_Light,
};

Object_Struct* Shapeless_Light()
{
    auto* light = New_Counted<Compound_Object_Struct>("light");
    light->Methods = &Fake_Light_Methods;
    light->Type = PATCH_TYPE_FLAG | COMPOUND_TYPE_FLAG | LIGHT_SOURCE_TYPE_FLAG;
    return light;
}

TEST(CSG, ShapelessLightsNeitherContainNorVeto)
{
    CSG_Struct* group = Make(Create_CSG_Union(), {Shapeless_Light(), Sphere({0, 0, 0}, 1)});
    // The point lies outside the sphere, so only the light could claim it. If the union asked the
    // light, Always_Inside would make this true.
    EXPECT_FALSE(Inside_Object({5, 0, 0}, group));
    EXPECT_TRUE(Inside_Object({0, 0, 0}, group));
    Destroy_Object(group);

    CSG_Struct* both = Make(Create_CSG_Intersection(), {Shapeless_Light(), Sphere({0, 0, 0}, 1)});
    EXPECT_EQ(Depths(both, Along_X), (std::vector<double>{4, 6}));
    EXPECT_TRUE(Inside_Object({0, 0, 0}, both));
    Destroy_Object(both);

    CSG_Struct* empty_union = Create_CSG_Union();
    CSG_Struct* empty_intersection = Create_CSG_Intersection();
    // With no child to contain the point a union says no; with no child to reject it an
    // intersection says yes.
    EXPECT_FALSE(Inside_Object({0, 0, 0}, empty_union));
    EXPECT_TRUE(Inside_Object({0, 0, 0}, empty_intersection));
    Destroy_Object(empty_union);
    Destroy_Object(empty_intersection);
}

TEST(CSG, InvertingSwapsTheTablesAndTheChildren)
{
    Sphere_Struct* child = Sphere({0, 0, 0}, 1);
    CSG_Struct* csg = Make(Create_CSG_Merge(), {child});
    // The inverse of a merge is the intersection of the inverted children, so the table and each
    // child must change together. The point at the centre then falls outside and x = 3 falls
    // inside.
    Invert_Object(csg);
    EXPECT_EQ(csg->Methods, &CSG_Intersection_Methods);
    EXPECT_TRUE(child->Flags & INVERTED_FLAG);
    EXPECT_TRUE(csg->Flags & INVERTED_FLAG);
    EXPECT_FALSE(Inside_Object({0, 0, 0}, csg));
    EXPECT_TRUE(Inside_Object({3, 0, 0}, csg));
    Invert_Object(csg);
    EXPECT_EQ(csg->Methods, &CSG_Merge_Methods);
    EXPECT_FALSE(child->Flags & INVERTED_FLAG);
    EXPECT_FALSE(csg->Flags & INVERTED_FLAG);
    Destroy_Object(csg);

    CSG_Struct* unioned = Make(Create_CSG_Union(), {Sphere({0, 0, 0}, 1)});
    // An intersection inverts to a merge, as checked above, so a union that has become an
    // intersection does not return to its own table.
    Invert_Object(unioned);
    Invert_Object(unioned);
    EXPECT_EQ(unioned->Methods, &CSG_Merge_Methods);  // twice turns a union into a merge
    Destroy_Object(unioned);
}

TEST(CSG, TakesItsBoxFromItsChildren)
{
    Plane_Struct* below = Create_Plane();  // y < 0
    Sphere_Struct* inverted = Sphere({0, 0, 0}, 1);
    // An inverted sphere extends without limit, so it gives an intersection no bound. With no
    // other child, the box stays infinite.
    Invert_Object(inverted);
    Box_Struct* inverted_box = Box({0, 0, 0}, {1, 1, 1});
    Invert_Object(inverted_box);
    const struct
    {
        const char* what;
        CSG_Struct* csg;
        // The expected box. For the half-space, the sphere's y range of -1 to 1 is cut at 0 by the
        // plane. The radius of 6e5 makes a box 1.2e6 wide, which is over the limit and becomes
        // infinite. In a union, an inverted box still contributes its own corners.
        Bounding_Box_Struct box;
    } cases[] = {
        {"union", Make(Create_CSG_Union(), {Sphere({-0.5, 0, 0}, 1), Sphere({0.5, 0, 0}, 1)}),
         Make_BBox({-1.5, -1, -1}, {1.5, 1, 1})},
        {"intersection", Make(Create_CSG_Intersection(), {Sphere({-0.5, 0, 0}, 1), Sphere({0.5, 0, 0}, 1)}),
         Make_BBox({-0.5, -1, -1}, {0.5, 1, 1})},
        {"plane half-space", Make(Create_CSG_Intersection(), {Sphere({0, 0, 0}, 1), below}),
         Make_BBox({-1, -1, -1}, {1, 0, 1})},
        {"only inverted children", Make(Create_CSG_Intersection(), {inverted}), Infinite_BBox()},
        {"wider than 1e6", Make(Create_CSG_Union(), {Sphere({0, 0, 0}, 6e5)}), Infinite_BBox()},
        {"inverted child of a union", Make(Create_CSG_Union(), {inverted_box}), Make_BBox({0, 0, 0}, {1, 1, 1})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.csg->BBox, c.box) << c.what;
        Destroy_Object(c.csg);
    }
}

TEST(CSG, ADisjointIntersectionKeepsItsBoxWithAWarning)
{
    Stream_Capture capture;
    opts.Warning_Level = 10;
    opts.Language_Version = 350;
    // The children's boxes span x = -6 to -4 and 4 to 6. Their overlap would have its minimum at 4
    // and its maximum at -4, so it is not used and the box stays infinite.
    CSG_Struct* csg = Make(Create_CSG_Intersection(), {Sphere({-5, 0, 0}, 1), Sphere({5, 0, 0}, 1)});
    EXPECT_EQ(csg->BBox, Infinite_BBox());
    EXPECT_NE(Stream_Capture::Of(WARNING_STREAM).find("Degenerate CSG bounding box (not used!)."), std::string::npos);
    Destroy_Object(csg);
}

TEST(CSG, TransformsMoveTheChildrenAndCarryTheBox)
{
    Sphere_Struct* child = Sphere({0, 0, 0}, 1);
    CSG_Struct* csg = Make(Create_CSG_Union(), {child});
    csg->BBox = Make_BBox({-4, -4, -4}, {4, 4, 4});  // not the children's box: it is carried, not recomputed
    Transform_Struct move;
    // Translate_Object takes the vector and the matching transform, so both must describe the same
    // move.
    Compute_Translation_Transform(move, {10, 0, 0});
    Translate_Object(csg, {10, 0, 0}, move);
    EXPECT_EQ(child->Center, Vector(10, 0, 0));
    // Each x bound moves by 10: -4 becomes 6 and 4 becomes 14. A box recomputed from the child
    // would run from 9 to 11.
    EXPECT_EQ(csg->BBox, Make_BBox({6, -4, -4}, {14, 4, 4}));

    Object_Struct* copy = Copy_Object(csg);
    auto* copied_child = static_cast<Sphere_Struct*>(static_cast<CSG_Struct*>(copy)->Children);
    ASSERT_NE(copied_child, nullptr);
    // The copy has a child of its own, which is why both CSGs can be destroyed separately below.
    EXPECT_NE(copied_child, child);
    EXPECT_EQ(copied_child->Center, Vector(10, 0, 0));
    EXPECT_EQ(copy->Methods, &CSG_Union_Methods);
    Destroy_Object(copy);
    Destroy_Object(csg);
}

TEST(CSG, CutawayTexturesComeFromTheChildrenThatContainThePoint)
{
    // Each object gets its own texture, so the pointers found tell which children were chosen.
    const auto textured = [](Object_Struct* object) {
        object->Texture = Create_Texture();
        return object;
    };
    Object_Struct* left = textured(Sphere({-0.5, 0, 0}, 1));
    Object_Struct* right = textured(Sphere({0.5, 0, 0}, 1));
    Object_Struct* inner = textured(Sphere({0, 0, 0}, 0.2));
    // The inner sphere sits one level down, so its texture is found only if the search goes into
    // nested CSGs.
    CSG_Struct* nested = Make(Create_CSG_Union(), {inner});
    CSG_Struct* csg = Make(Create_CSG_Union(), {left, right, nested});

    const struct
    {
        Vector point;
        std::vector<Texture_Struct*> textures;  // in list order: the last written first
    } cases[] = {
        {{0, 0, 0}, {inner->Texture, right->Texture, left->Texture}},
        {{-1.2, 0, 0}, {left->Texture}},
        {{0.9, 0, 0}, {right->Texture}},
    };
    for (const auto& c : cases) {
        int count = 0;
        // The caller supplies the array and starts the count at 0. Four slots leave room beyond
        // the three textures that can match.
        Texture_Struct* found[4] = {};
        Find_CSG_Textures(csg, c.point, &count, found);
        EXPECT_EQ(std::vector<Texture_Struct*>(found, found + count), c.textures);
    }
    Destroy_Object(csg);

    // A difference uses only its first-written child.
    Object_Struct* first = textured(Box({-1, -1, -1}, {1, 1, 1}));
    Object_Struct* later = textured(Box({0.5, -2, -2}, {2, 2, 2}));
    CSG_Struct* difference = Difference({first, later});
    // Difference had inverted this box; inverting it again makes it contain the point. Only the
    // rule for differences, not the inside test, can now keep the count at 1.
    Invert_Object(later);  // now the point (0.8, 0, 0) lies inside both
    int count = 0;
    Texture_Struct* found[2] = {};
    Find_CSG_Textures(difference, {0.8, 0, 0}, &count, found);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(found[0], first->Texture);
    Destroy_Object(difference);
}

TEST(CSG, CutawayTexturesNeedATexture)
{
    // The sphere is given no texture, so the search comes back empty, which is a fatal error.
    // EXPECT_EXIT runs the call in a child process, so the object here is still alive and must be
    // destroyed afterwards.
    CSG_Struct* csg = Make(Create_CSG_Union(), {Sphere({0, 0, 0}, 1)});
    int count = 0;
    Texture_Struct** textures = nullptr;
    double* weights = nullptr;
    EXPECT_EXIT(Determine_CSG_Textures(csg, {0, 0, 0}, &count, &textures, &weights), testing::ExitedWithCode(1),
                "No textures in multi-texture CSG object\\.");
    Destroy_Object(csg);
}

}  // namespace
