// The bounding-sphere hierarchy: merging two spheres, and trees whose every node holds its children's
// spheres, however the centres crowd.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/bsphere.h"
#include "foundation/qvx_mem.h"

namespace {

TEST(BSphere, MergeEnclosesBoth)
{
    const struct
    {
        const char* what;
        Vector c1;
        double r1;
        Vector c2;
        double r2;
        Vector center;
        double radius_squared;
    } cases[] = {
        {"second inside the first", {0, 0, 0}, 3, {1, 0, 0}, 1, {0, 0, 0}, 9},
        {"first inside the second", {1, 1, 0}, 0.5, {0, 0, 0}, 4, {0, 0, 0}, 16},
        {"equal", {1, 2, 3}, 2, {1, 2, 3}, 2, {1, 2, 3}, 4},
        {"unit spheres 4 apart", {0, 0, 0}, 1, {4, 0, 0}, 1, {2, 0, 0}, 9},
        {"radii 1 and 3, 6 apart", {0, 0, 0}, 1, {0, 6, 0}, 3, {0, 4, 0}, 25},
    };
    for (const auto& c : cases) {
        Vector center;
        double radius_squared = 0;
        Merge_Spheres(center, radius_squared, c.c1, c.r1 * c.r1, c.c2, c.r2 * c.r2);
        EXPECT_LT(Length(center - c.center), 1e-12) << c.what;
        EXPECT_NEAR(radius_squared, c.radius_squared, 1e-12) << c.what;
    }
}

struct Checked_Tree
{
    size_t leaves = 0;
    bool nested = true;
};

void Check(const BSphere_Tree_Struct* node, Checked_Tree& result)
{
    if (node->Entries == 0) {
        result.leaves++;
        return;
    }
    const double radius = std::sqrt(node->Radius_Squared);
    for (int i = 0; i < node->Entries; i++) {
        const BSphere_Tree_Struct* child = node->Children()[i];
        // The child's sphere lies within the node's, up to rounding.
        if (Length(child->Center - node->Center) + std::sqrt(child->Radius_Squared) > radius * (1 + 1e-12) + 1e-12)
            result.nested = false;
        Check(child, result);
    }
}

// count leaves of radius 0.5 at the given centres; the tree over them is checked and freed.
Checked_Tree Build_Over(const std::vector<Vector>& centers, int* components_out = nullptr)
{
    std::vector<int> components(centers.size());
    auto** elements = New_Counted_Array<BSphere_Tree_Struct*>(2 * centers.size(), "test");
    for (size_t i = 0; i < centers.size(); i++) {
        auto* leaf = New_Counted<BSphere_Tree_Struct>("test");
        leaf->Center = centers[i];
        leaf->Radius_Squared = 0.25;
        leaf->Node = &components[i];
        elements[i] = leaf;
    }
    BSphere_Tree_Struct* root = nullptr;
    Build_Bounding_Sphere_Hierarchy(&root, centers.size(), &elements);
    Free_Counted_Array(elements);
    Checked_Tree result;
    EXPECT_NE(root, nullptr);
    if (root != nullptr) {
        EXPECT_GT(root->Entries, 0);
        Check(root, result);
        if (components_out != nullptr)
            *components_out = root->Entries;
    }
    Destroy_Bounding_Sphere_Hierarchy(root);
    return result;
}

TEST(BSphere, TreesHoldEveryLeafInNestedSpheres)
{
    int entries = 0;
    Checked_Tree one = Build_Over({{1, 2, 3}}, &entries);
    EXPECT_EQ(one.leaves, 1u);
    EXPECT_EQ(entries, 1);

    Checked_Tree four = Build_Over({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}}, &entries);
    EXPECT_EQ(four.leaves, 4u);
    EXPECT_EQ(entries, 4);  // four never split

    std::vector<Vector> grid;
    for (int i = 0; i < 1000; i++)
        grid.emplace_back(i % 10, (i / 10) % 10, i / 100 * 3.0);
    Checked_Tree big = Build_Over(grid);
    EXPECT_EQ(big.leaves, 1000u);
    EXPECT_TRUE(big.nested);

    // Centres within the comparison's tolerance of each other on every axis: no order among them is
    // strict, and the build still holds every leaf.
    std::vector<Vector> crowd;
    for (int i = 0; i < 2000; i++)
        crowd.emplace_back((i % 7) * 3e-11, (i % 5) * 4e-11, (i % 3) * 2e-11);
    Checked_Tree crowded = Build_Over(crowd);
    EXPECT_EQ(crowded.leaves, 2000u);
    EXPECT_TRUE(crowded.nested);

    // Equal spheres: every split costs n r^2, more than the (n - 3) r^2 of keeping them whole, so all of
    // them are the children of one node, more of them than a short counts.
    Checked_Tree same = Build_Over(std::vector<Vector>(40000, Vector(1, 2, 3)), &entries);
    EXPECT_EQ(entries, 40000);
    EXPECT_EQ(same.leaves, 40000u);
}

}  // namespace
