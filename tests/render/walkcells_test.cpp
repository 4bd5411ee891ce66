// A laid-out cell of a projection tree's plane must give what the walk gives: the same leaves in the same
// order and the same test and success counts, for every position of the cell; the vista tree's cells
// after each row's pruning.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <deque>
#include <random>
#include <vector>

#include "foundation/bbox.h"
#include "render/vbuffer.h"
#include "render/vlbuffer.h"
#include "render/walkcells.h"

namespace {

struct Walk_Result
{
    std::vector<const BBox_Tree_Struct*> leaves;
    COUNTER tests = 0;
    COUNTER held = 0;

    bool operator==(const Walk_Result&) const = default;
};

// The walk on the built nodes: the children of a node that holds the position are all tested, from the
// last, and each one that holds it is a leaf found or a node walked in its turn.
void Walk_Built(const Project_Tree_Node_Struct& node, int x, int y, Walk_Result& result)
{
    result.tests += node.Entries;
    for (unsigned i = node.Entries; i-- > 0;) {
        const Project_Tree_Node_Struct& child = *node.Child_Nodes[i];
        const Project_Struct& r = child.Project;
        if (!(r.x1 <= x && x <= r.x2 && r.y1 <= y && y <= r.y2))
            continue;
        result.held++;
        if (child.Flags & PROJECT_LEAF_FLAG)
            result.leaves.push_back(child.Node);
        else
            Walk_Built(child, x, y, result);
    }
}

// What a walk or a run gives the leaf() and the counters.
template <class Run> Walk_Result Result_Of(Run run)
{
    Walk_Result result;
    const COUNTER tests = stats[STAT_LIGHT_BUFFER_TESTS];
    const COUNTER held = stats[STAT_LIGHT_BUFFER_TESTS_SUCCEEDED];
    run([&](const auto& leaf, bool) { result.leaves.push_back(leaf.Node); });
    result.tests = stats[STAT_LIGHT_BUFFER_TESTS] - tests;
    result.held = stats[STAT_LIGHT_BUFFER_TESTS_SUCCEEDED] - held;
    return result;
}

template <class Lanes> Walk_Result Run_Program(const Cell_Program& program, const Lanes& position)
{
    return Result_Of([&](auto leaf) {
        Each_Cell_Leaf(Run_Cell_Program(program, position, STAT_LIGHT_BUFFER_TESTS, STAT_LIGHT_BUFFER_TESTS_SUCCEEDED),
                       leaf);
    });
}

template <class Lanes> Walk_Result Walk_Packed(const Project_Tree_Node_Struct& root, const Lanes& position)
{
    return Result_Of([&](auto leaf) {
        Collect_Leaves(*root.Packed, position, STAT_LIGHT_BUFFER_TESTS, STAT_LIGHT_BUFFER_TESTS_SUCCEEDED, leaf);
    });
}

Project_Struct Own_Rect(const BBox_Tree_Struct* leaf, const void*)
{
    return *static_cast<const Project_Struct*>(leaf->Leaf);
}

// A slab tree of random shape over leaves whose rectangles are given; its nodes live as long as it does.
class Random_Tree
{
public:
    Random_Tree(std::mt19937& random, const std::vector<Project_Struct>& rects, unsigned widest) : rects(rects)
    {
        leaves.resize(this->rects.size());
        for (size_t i = 0; i < leaves.size(); i++)
            leaves[i].Leaf = &this->rects[i];
        std::vector<BBox_Tree_Struct*> level;
        for (BBox_Tree_Struct& leaf : leaves)
            level.push_back(&leaf);
        while (level.size() > 1) {
            std::vector<BBox_Tree_Struct*> above;
            for (size_t first = 0; first < level.size();) {
                const size_t count = std::min(level.size() - first, size_t{2} + random() % (widest - 1));
                auto& children = lists.emplace_back(level.begin() + first, level.begin() + first + count);
                BBox_Tree_Struct& node = nodes.emplace_back();
                node.Entries = static_cast<int>(count);
                node.Node = children.data();
                above.push_back(&node);
                first += count;
            }
            level = above;
        }
        root = level.front();
    }
    BBox_Tree_Struct* root;

private:
    std::vector<Project_Struct> rects;
    std::vector<BBox_Tree_Struct> leaves;
    std::deque<BBox_Tree_Struct> nodes;
    std::deque<std::vector<BBox_Tree_Struct*>> lists;
};

// Random rectangles of sides up to side within a square of the plane.
std::vector<Project_Struct> Random_Rects(std::mt19937& random, int count, int reach, int side)
{
    std::uniform_int_distribution<int> corner(-reach, reach), length(0, side);
    std::vector<Project_Struct> rects;
    for (int i = 0; i < count; i++) {
        const int x = corner(random), y = corner(random);
        rects.push_back({x, y, x + length(random), y + length(random)});
    }
    return rects;
}

// Every position is asked for until its cell has a program (or never will); each found program must agree
// with the walk. Small scattered rectangles give short programs; large ones over a small square give
// programs too long for a cell, which are split down to cells of one position and then walked; a node of
// more than 32 children spreads over several blocks.
TEST(WalkCells, RunAsTheWalkDoes)
{
    struct Case
    {
        int count, reach, side;
        unsigned widest;
    };
    const Case cases[] = {{600, 20000, 900, 8}, {300, 300, 500, 6}, {200, 3000, 2000, 40}, {3, 100, 50, 3}};
    std::mt19937 random(29);
    for (const Case& c : cases) {
        const std::vector<Project_Struct> rects = Random_Rects(random, c.count, c.reach, c.side);
        Random_Tree slabs(random, rects, c.widest);
        const Tree_Projection projection{"tree node", "tree leaf", nullptr, Own_Rect, nullptr, false};
        Project_Tree_Node_Struct* tree = Build_Project_Tree(slabs.root, projection);
        ASSERT_NE(tree, nullptr);
        ASSERT_FALSE(tree->Flags & PROJECT_LEAF_FLAG);
        Walk_Cells* cells = Create_Light_Cells(*tree);
        ASSERT_NE(cells, nullptr);

        const Project_Struct& all = tree->Project;
        std::uniform_int_distribution<int> across(all.x1, all.x2), down(all.y1, all.y2);
        int compared = 0;
        for (int i = 0; i < 3000; i++) {
            // Every other position lies on or beside a rectangle's corner.
            const Project_Struct& r = rects[random() % rects.size()];
            const int step = static_cast<int>(random() % 3) - 1;
            const int x = i % 2 ? across(random) : (random() % 2 ? r.x1 : r.x2) + step;
            const int y = i % 2 ? down(random) : (random() % 2 ? r.y1 : r.y2) - step;
            // Nearby positions ask for the same cells, so that some cells are laid out.
            for (int near = 0; near < 6; near++) {
                const int px = std::clamp(x + (near % 2) * 3, all.x1, all.x2);
                const int py = std::clamp(y - near / 2, all.y1, all.y2);
                const Cell_Program* program = Find_Cell_Program(*cells, px, py);
                if (program == nullptr)
                    continue;
                Walk_Result expected;
                Walk_Built(*tree, px, py, expected);
                const Walk_Result found = Run_Program(*program, Light_Lanes::At(px, py));
                ASSERT_TRUE(found == expected) << "case " << c.count << " at " << px << ", " << py;
                compared++;
            }
        }
        EXPECT_GT(compared, 1000) << "case " << c.count;
        Destroy_Walk_Cells(cells);
        Destroy_Project_Tree(tree);
    }
}

// The vista tree's cells cut the columns of the image and are laid out again after each row's pruning: a
// program must give the packed walk's leaves and counts with the row's masks, for columns of cells that
// are laid out in one row and met again in the next, and for the columns past the image's width that the
// last cell reaches (rectangles reach there too).
TEST(WalkCells, VistaCellsFollowTheRows)
{
    struct Case
    {
        int count, side;
        unsigned widest;
    };
    const Case cases[] = {{400, 30, 8}, {200, 250, 5}, {150, 60, 40}};
    constexpr int WIDTH = 300, HEIGHT = 60;
    std::mt19937 random(12);
    Initialize_VLBuffer_Code();
    for (const Case& c : cases) {
        std::vector<Project_Struct> rects = Random_Rects(random, c.count, WIDTH / 2 + 20, c.side);
        for (Project_Struct& r : rects) {
            r.x1 += WIDTH / 2;
            r.x2 += WIDTH / 2;
            r.y1 = (r.y1 + WIDTH / 2) % HEIGHT;
            r.y2 = r.y1 + (r.y2 - r.y1) % 20;
        }
        Random_Tree slabs(random, rects, c.widest);
        const Tree_Projection projection{"tree node", "tree leaf", nullptr, Own_Rect, nullptr, true};
        Project_Tree_Node_Struct* tree = Build_Project_Tree(slabs.root, projection);
        ASSERT_NE(tree, nullptr);
        ASSERT_FALSE(tree->Flags & PROJECT_LEAF_FLAG);
        tree->Cells = Create_Vista_Cells(*tree, WIDTH);
        ASSERT_NE(tree->Cells, nullptr);
        Root_Vista = tree;
        int compared = 0;
        for (int row = 0; row < HEIGHT; row++) {
            Prune_Vista_Tree(row);
            if (tree->Flags != 0)
                continue;
            for (int column = 0; column < WIDTH + 20; column++) {
                if (!(tree->Project.x1 <= column && column <= tree->Project.x2))
                    continue;
                const Cell_Program* program = Find_Cell_Program(*tree->Cells, column, 0);
                if (program == nullptr)
                    continue;
                const Vista_Lanes position = Vista_Lanes::At_Column(column);
                ASSERT_TRUE(Run_Program(*program, position) == Walk_Packed(*tree, position))
                    << "case " << c.count << " at row " << row << ", column " << column;
                compared++;
            }
        }
        EXPECT_GT(compared, WIDTH * HEIGHT / 4) << "case " << c.count;
        Root_Vista = nullptr;
        Destroy_Walk_Cells(tree->Cells);
        Destroy_Project_Tree(tree);
    }
    Deinitialize_VLBuffer_Code();
}

// The widest image's last cell ends past the int range; its program still gives the walk's answer.
TEST(WalkCells, VistaCellsOfTheWidestImage)
{
    constexpr int WIDTH = INT_MAX;
    std::vector<Project_Struct> rects = {
        {5, 0, WIDTH - 1, 0}, {WIDTH - 600000, 0, WIDTH - 1, 0}, {WIDTH - 3, 0, WIDTH - 2, 0}, {5, 0, 7, 0}};
    std::mt19937 random(3);
    Random_Tree slabs(random, rects, 2);
    const Tree_Projection projection{"tree node", "tree leaf", nullptr, Own_Rect, nullptr, true};
    Project_Tree_Node_Struct* tree = Build_Project_Tree(slabs.root, projection);
    ASSERT_NE(tree, nullptr);
    tree->Cells = Create_Vista_Cells(*tree, WIDTH);
    ASSERT_NE(tree->Cells, nullptr);
    for (const int column : {WIDTH - 1, WIDTH - 2, WIDTH - 4, WIDTH - 599999, 6, 5}) {
        const Cell_Program* program = Find_Cell_Program(*tree->Cells, column, 0);
        ASSERT_NE(program, nullptr) << column;
        const Vista_Lanes position = Vista_Lanes::At_Column(column);
        EXPECT_TRUE(Run_Program(*program, position) == Walk_Packed(*tree, position)) << column;
    }
    Destroy_Walk_Cells(tree->Cells);
    Destroy_Project_Tree(tree);
}

// A run's leaves are all tested, two at a time, before any is queued: the queue must come out as the
// general box test leaves it, leaf after leaf, entries and counts alike, for rays of every sign, runs of an
// odd and an even number of leaves; boxes entered, missed, behind the ray or around its origin, flat ones,
// and infinite leaves among them.
TEST(WalkCells, LeavesTestedFirstAreQueuedAsOneByOne)
{
    std::mt19937 random(41);
    std::uniform_real_distribution<double> place(-4.0, 4.0), length(0.0, 3.0), component(0.05, 1.0);
    constexpr int LEAVES = 64;
    std::deque<BBox_Tree_Struct> leaves;
    uint64_t words[LEAVES];
    for (int k = 0; k < LEAVES; k++) {
        BBox_Tree_Struct& leaf = leaves.emplace_back();
        leaf.Infinite = k % 13 == 5 ? 1 : 0;
        leaf.BBox = {{float(place(random)), float(place(random)), float(place(random))},
                     {float(length(random)), float(length(random)), float(length(random))}};
        if (k % 7 == 3)
            leaf.BBox.Lengths.y = 0.0f;  // flat: a ray through it enters and leaves at one depth
        words[k] = reinterpret_cast<uintptr_t>(&leaf) | WALK_LEAF_BIT | (leaf.Infinite ? WALK_INFINITE_BIT : 0);
    }
    Priority_Queue_Struct* one_by_one = Create_Priority_Queue(4);
    Priority_Queue_Struct* first = Create_Priority_Queue(4);
    int entered = 0;
    for (int i = 0; i < 400; i++) {
        Vector direction(component(random), component(random), component(random));
        for (int axis = 0; axis < 3; axis++)
            direction[axis] *= (i >> axis) & 1 ? -1.0 : 1.0;
        Rayinfo_Struct info;
        Create_Rayinfo(Ray_Struct(Vector(place(random), place(random), place(random)), direction), info);
        ASSERT_TRUE(info.Crossing);
        const uint64_t found = uint64_t{random()} << 32 | random();
        const Cell_Leaves run{words, found};

        one_by_one->Current_Entries = 0;
        init_statistics(stats);
        Each_Cell_Leaf(run, Enqueue_Leaf{*one_by_one, info});
        const COUNTER tests = stats[STAT_BOUNDING_BOX_TESTS], held = stats[STAT_BOUNDING_BOX_TESTS_SUCCEEDED],
                      adds = stats[STAT_PRIORITY_QUEUE_ADDS];

        first->Current_Entries = 0;
        init_statistics(stats);
        Enqueue_Plain_Leaf{*first, info}.Test_All(run.words, run.found);
        EXPECT_EQ(stats[STAT_BOUNDING_BOX_TESTS], tests);
        EXPECT_EQ(stats[STAT_BOUNDING_BOX_TESTS_SUCCEEDED], held);
        EXPECT_EQ(stats[STAT_PRIORITY_QUEUE_ADDS], adds);
        ASSERT_EQ(first->Current_Entries, one_by_one->Current_Entries) << "ray " << i;
        for (unsigned k = 1; k <= first->Current_Entries; k++) {
            EXPECT_EQ(std::bit_cast<uint64_t>(first->Queue_Entries[k].Depth),
                      std::bit_cast<uint64_t>(one_by_one->Queue_Entries[k].Depth))
                << "ray " << i << ", entry " << k;
            EXPECT_EQ(first->Queue_Entries[k].Node, one_by_one->Queue_Entries[k].Node) << "ray " << i;
        }
        entered += static_cast<int>(first->Current_Entries);
    }
    // Enough leaves were entered and enough missed for the comparison to mean something.
    EXPECT_GT(entered, 400 * 3);
    EXPECT_LT(entered, 400 * 25);
    Destroy_Priority_Queue(one_by_one);
    Destroy_Priority_Queue(first);
}

}  // namespace
