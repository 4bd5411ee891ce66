// The bicubic patch's own rules: how far it is cut, where it is hit and what the hit carries.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/objects.h"
#include "foundation/qvx_mem.h"
#include "shapes/shape_hits.h"
#include "shapes/spheres.h"
#include "shapes/swept_makers.h"

namespace {

using shape_hits::All_Hits;

using namespace swept;

constexpr double TOLERANCE = 1e-9;

double Flat(int, int)
{
    return 0.0;
}

int Leaves(const Bezier_Node_Struct* node)
{
    if (node->Node_Type == BEZIER_LEAF_NODE)
        return 1;
    int count = 0;
    for (int k = 0; k < node->Count; k++)
        count += Leaves(node->Children[k]);
    return count;
}

TEST(BicubicPatch, TheStepsSetHowFarItIsCut)
{
    const struct
    {
        int u_steps, v_steps;
        double flatness;
        double step;  // of the net
        int leaves;
    } cases[] = {
        {3, 3, 0, 1, 64},        // never flat: always to depth 3
        {2, 0, 0, 1, 4},         // four strips in s
        {0, 2, 0, 1, 4},         // four strips in t
        {3, 3, 0.1, 1, 1},       // a flat net is not cut at all
        {100, 100, 0, 1e-4, 1},  // too small to cut: squared radius below 3e-6
        {100, 100, 0, 1e-3, 4},  // cut once, then its quarters are too small
    };
    for (const auto& c : cases) {
        Bicubic_Patch_Struct* patch = Patch(PATCH_TYPE_TREE, c.u_steps, c.v_steps, c.flatness, Flat, c.step);
        EXPECT_EQ(Leaves(patch->Subdivision_Tree), c.leaves) << c.u_steps << " " << c.v_steps << " " << c.step;
        Destroy_Object(patch);
    }

    // However many steps a subdividing patch is given, a ray's search ends: its pieces are cut until
    // their triangles are too small to be hit (|E1 x E2|² below 1e-10), so such a patch is never seen.
    Bicubic_Patch_Struct* deep = Patch(PATCH_TYPE_SUBDIVIDE, 1000, 1000, 0, Hill);
    EXPECT_TRUE(All_Hits(deep, Ray_Struct({0.1, 5, 0.2}, {0, -1, 0})).empty());
    Destroy_Object(deep);
}

TEST(BicubicPatch, HitsCarryTheSurfaceNormalAndUV)
{
    for (const int type : {PATCH_TYPE_SUBDIVIDE, PATCH_TYPE_TREE}) {
        // The flat net from (-1.5, 0, -1.5) to (1.5, 0, 1.5): s runs along x, t along z.
        Bicubic_Patch_Struct* patch = Patch(type, 2, 2, 0, Flat);
        const std::vector<istk_entry> hits = All_Hits(patch, Ray_Struct({0.6, 5, -1.05}, {0, -1, 0}));
        ASSERT_EQ(hits.size(), 1u) << type;
        EXPECT_NEAR(hits[0].Depth, 5, TOLERANCE);
        // ∂P/∂s × ∂P/∂t = x × z = -y.
        EXPECT_LT(Length(hits[0].Normal - Vector(0, -1, 0)), TOLERANCE);
        Vector normal;
        patch->Methods->Normal(normal, patch, hits[0]);
        EXPECT_EQ(normal, hits[0].Normal);
        // s = 0.7, t = 0.15: with the default corners uv = (t, s).
        UV_Vect uv;
        patch->Methods->UVCoord(uv, patch, hits[0]);
        EXPECT_NEAR(uv.u, 0.15, TOLERANCE);
        EXPECT_NEAR(uv.v, 0.7, TOLERANCE);

        // Too near, and from behind the origin: nothing.
        EXPECT_TRUE(All_Hits(patch, Ray_Struct({0.75, 5e-6, -0.75}, {0, -1, 0})).empty());
        EXPECT_TRUE(All_Hits(patch, Ray_Struct({0.75, -1, -0.75}, {0, -1, 0})).empty());

        // No inside, and inverting changes nothing.
        EXPECT_FALSE(Inside_Object({0, 0, 0}, patch));
        Invert_Object(patch);
        EXPECT_FALSE(Inside_Object({0, 0, 0}, patch));
        EXPECT_EQ(All_Hits(patch, Ray_Struct({0.6, 5, -1.05}, {0, -1, 0})).size(), 1u);
        Destroy_Object(patch);
    }
}

TEST(BicubicPatch, TransformsMoveTheNetAndCopiesShareNothing)
{
    Bicubic_Patch_Struct* patch = Patch(PATCH_TYPE_TREE, 2, 2, 0, Flat);
    ASSERT_NE(patch->Subdivision_Tree, nullptr);
    Transform_Struct t;
    Compute_Translation_Transform(t, {0, 2, 0});
    Translate_Object(patch, {0, 2, 0}, t);
    // The tree of the moved net is there before any ray: a ray test allocates nothing.
    ASSERT_NE(patch->Subdivision_Tree, nullptr);
    EXPECT_EQ(patch->Subdivision_Tree->Center, Vector(0, 2, 0));
    EXPECT_EQ(patch->Trans, nullptr);
    EXPECT_EQ(patch->Control_Points[1][2], Vector(-0.5, 2, 0.5));
    EXPECT_EQ(patch->BBox, Make_BBox({-1.5, 2, -1.5}, {1.5, 2, 1.5}));
    Local_IStack stack;  // the pool's stack, made before the count is taken
    const uint64_t in_use = mem_stats_current_mem_usage();
    EXPECT_TRUE(patch->Methods->All_Intersections(patch, Ray_Struct({0.1, 5, 0.2}, {0, -1, 0}), *stack));
    EXPECT_EQ(mem_stats_current_mem_usage(), in_use);
    const std::vector<istk_entry> hits(stack->Stack_Entries, stack->Stack_Entries + stack->Top);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].Depth, 3, TOLERANCE);

    auto* copy = static_cast<Bicubic_Patch_Struct*>(Copy_Object(patch));
    ASSERT_NE(copy->Subdivision_Tree, nullptr);
    EXPECT_NE(copy->Subdivision_Tree, patch->Subdivision_Tree);
    EXPECT_EQ(copy->Control_Points[1][2], patch->Control_Points[1][2]);
    Destroy_Object(copy);

    // A clipping list does not cut the patch.
    Sphere_Struct* clip = Create_Sphere();
    clip->Radius = 0.1;
    Compute_Sphere_BBox(clip);
    patch->Clip = clip;
    EXPECT_EQ(All_Hits(patch, Ray_Struct({1.1, 5, 0.9}, {0, -1, 0})).size(), 1u);
    Destroy_Object(patch);
}

}  // namespace
