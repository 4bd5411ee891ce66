// The radiosity sample tree: where a box is placed, how the tree grows to hold far samples, and boxes of no
// or no finite extent.
#include "render/octree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/qvx_mem.h"

namespace {

double Size(const ot_id_struct& id)
{
    return std::ldexp(1.0, id.Size_Exponent - 127);
}

bool Count_Sample(ot_block_struct*, void* data)
{
    ++*static_cast<int*>(data);
    return true;
}

TEST(Octree, ABoxSitsInTheSmallestLooseCellThatHoldsIt)
{
    const struct
    {
        Vector low, high;
        double size;
    } cases[] = {
        {{0.1, 0.1, 0.1}, {0.6, 0.6, 0.6}, 0.5},
        {{-3, 2, 5}, {-1, 3, 5.5}, 2.0},
        // No extent: the smallest size a box starts from.
        {{1, 1, 1}, {1, 1, 1}, 1.0 / 128.0},
    };
    for (const auto& c : cases) {
        ot_id_struct id;
        ASSERT_TRUE(ot_index_box(c.low, c.high, id));
        EXPECT_GE(Size(id), c.size);
        EXPECT_LE(Size(id), 4 * c.size);
        EXPECT_TRUE(ot_point_in_node(c.low, id));
        EXPECT_TRUE(ot_point_in_node(c.high, id));
    }
}

TEST(Octree, BoxesWithoutAFiniteExtentAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ot_id_struct id;
    EXPECT_FALSE(ot_index_box({0, 0, 0}, {inf, 1, 1}, id));
    EXPECT_FALSE(ot_index_box({nan, 0, 0}, {1, 1, 1}, id));
    EXPECT_FALSE(ot_index_sphere({0, 0, 0}, nan, id));
    EXPECT_FALSE(ot_index_sphere({0, 0, 0}, 1e300, id));
    // The cells that would hold these pass the largest double.
    EXPECT_FALSE(ot_index_box({-1e308, 0, 0}, {-1e308, 0, 0}, id));
    EXPECT_FALSE(ot_index_sphere({0, 0, -1.5e308}, 1, id));
    EXPECT_TRUE(ot_index_sphere({0, 1.7e308, 0}, 1, id));
    EXPECT_TRUE(ot_index_sphere({0, 1e300, 0}, 1, id));
}

TEST(Octree, TheTreeGrowsUpwardToHoldFarSamples)
{
    ot_node_struct* root = nullptr;
    const Vector points[] = {{0, 0, 0}, {100, -50, 3}, {0.01, 0.02, 0.03}};
    for (const Vector& p : points) {
        auto* sample = New_Counted<ot_block_struct>("octree block");
        sample->Sample_Point = p;
        ot_id_struct id;
        ASSERT_TRUE(ot_index_sphere(p, 0.1, id));
        ot_ins(&root, sample, id);
    }
    int all = 0;
    ot_traverse(root, Count_Sample, &all);
    EXPECT_EQ(all, 3);
    // Only the cells around a point are visited: the far sample is not reached from the origin.
    int near_origin = 0;
    ot_dist_traverse(root, {0, 0, 0}, 1, Count_Sample, &near_origin);
    EXPECT_EQ(near_origin, 2);
    ot_free_tree(&root);
    EXPECT_EQ(root, nullptr);
}

}  // namespace
