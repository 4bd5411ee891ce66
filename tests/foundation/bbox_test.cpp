// Boxes through transforms, the slab test, the priority queue, the tree builder and the tree walk, called
// directly. The walk must give the same nearest hit as testing the plain object list.
#include "foundation/bbox.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/csg.h"
#include "foundation/objects.h"
#include "foundation/qvx_mem.h"
#include "foundation/stream_capture.h"
#include "parser/frame.h"
#include "shapes/boxes.h"
#include "shapes/planes.h"
#include "shapes/spheres.h"

namespace {

Transform_Struct Scaling(const Vector& v)
{
    Transform_Struct t;
    Compute_Scaling_Transform(t, v);
    return t;
}

Transform_Struct Rotation(const Vector& degrees)
{
    Transform_Struct t;
    Compute_Rotation_Transform(t, degrees);
    return t;
}

TEST(BBox, ThroughATransform)
{
    Bounding_Box_Struct box = Make_BBox({0, 0, 0}, {1, 2, 3});
    const Transform_Struct mirror = Scaling({-2, 1, 1});
    Recompute_BBox(box, &mirror);
    EXPECT_EQ(box, Make_BBox({-2, 0, 0}, {0, 2, 3}));
    Recompute_BBox(box, nullptr);
    EXPECT_EQ(box, Make_BBox({-2, 0, 0}, {0, 2, 3}));
    Recompute_Inverse_BBox(box, &mirror);
    EXPECT_EQ(box, Make_BBox({0, 0, 0}, {1, 2, 3}));

    // The infinite box stays clamped to its own reach under a rotation.
    Bounding_Box_Struct infinite = Infinite_BBox();
    const Transform_Struct turn = Rotation({30, 20, 10});
    Recompute_BBox(infinite, &turn);
    EXPECT_EQ(infinite, Infinite_BBox());
}

BBox_Tree_Struct* Leaf(const Bounding_Box_Struct& box, bool infinite = false)
{
    return Create_BBox_Leaf(box, nullptr, infinite);
}

TEST(BBox, RaySlabDataTakesEachComponentOnItsOwn)
{
    // Each component at each axis, the others 1 and -3 in turn: the slab origin as given, the inverse
    // 1 / d (+0 for either zero), whether it is nonzero (a NaN is) and positive.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double d;
        double inverse;
        int nonzero;
        int positive;
    } cases[] = {
        {2.0, 0.5, 1, 1},     {-0.25, -4.0, 1, 0}, {0.0, 0.0, 0, 0},     {-0.0, 0.0, 0, 0}, {nan, nan, 1, 0},
        {inf, 0.0, 1, 1},     {-inf, -0.0, 1, 0},  {1e-310, inf, 1, 1}, {-1e-310, -inf, 1, 0},
    };
    for (const auto& c : cases) {
        for (int axis = 0; axis < 3; axis++) {
            for (const double other : {1.0, -3.0}) {
                Vector direction(other, other, other);
                direction[axis] = c.d;
                const Vector origin(-1.5, 2.25, 7.0);
                Rayinfo_Struct info;
                Create_Rayinfo(origin, direction, info);
                const std::string what = std::to_string(c.d) + " at " + std::to_string(axis);
                for (int k = 0; k < 3; k++) {
                    EXPECT_EQ(info.Slab_Origin[k], origin[k]) << what;
                    const double inverse = k == axis ? c.inverse : 1.0 / other;
                    if (std::isnan(inverse))
                        EXPECT_TRUE(std::isnan(info.Inverse_Direction[k])) << what;
                    else {
                        EXPECT_EQ(info.Inverse_Direction[k], inverse) << what;
                        EXPECT_EQ(std::signbit(info.Inverse_Direction[k]), std::signbit(inverse)) << what;
                    }
                    EXPECT_EQ(info.Nonzero[k], k == axis ? c.nonzero : 1) << what;
                    EXPECT_EQ(info.Positive[k], k == axis ? c.positive : int(other > 0)) << what;
                }
                const unsigned negative = (other > 0 ? 0u : 7u & ~(1u << axis)) | (c.positive ? 0u : 1u << axis);
                EXPECT_EQ(info.Negative, negative) << what;
                EXPECT_EQ(info.Crossing, c.nonzero) << what;
            }
        }
    }
}

TEST(BBox, SlabTestQueuesAtTheEntryDepth)
{
    const Bounding_Box_Struct unit = Make_BBox({0, 0, 0}, {1, 1, 1});
    const struct
    {
        const char* what;
        Vector origin;
        Vector direction;
        bool queued;
        double depth;
    } cases[] = {
        {"along x", {-1, 0.5, 0.5}, {1, 0, 0}, true, 1},
        {"along z, outside in x", {5, 0.5, 0.5}, {0, 0, 1}, false, 0},
        {"along z, inside in x and y", {0.5, 0.5, -2}, {0, 0, 1}, true, 2},
        {"starting inside", {0.5, 0.5, 0.5}, {0, 0, 1}, true, -0.5},
        {"behind the ray", {0.5, 0.5, 5}, {0, 0, 1}, false, 0},
        {"passing beside", {-1, 2.5, 0.5}, {1, -0.2, 0}, false, 0},
        {"along -x", {3, 0.5, 0.5}, {-1, 0, 0}, true, 2},
        // Rays that cross all three slabs.
        {"oblique, through a corner", {-1, -1, -1}, {1, 1, 1}, true, 1},
        {"oblique, all negative", {2, 2, 2}, {-1, -1, -1}, true, 1},
        {"oblique, slabs apart", {-1, 2.5, -1}, {1, -0.1, 1}, false, 0},
        {"oblique, behind the ray", {2, 2, 2}, {1, 1, 1}, false, 0},
        {"oblique, starting inside", {0.5, 0.5, 0.5}, {1, 2, 4}, true, -0.125},
    };
    Priority_Queue_Struct* queue = Create_Priority_Queue(16);
    BBox_Tree_Struct* node = Leaf(unit);
    for (const auto& c : cases) {
        queue->Current_Entries = 0;
        init_statistics(stats);
        Rayinfo_Struct info;
        Create_Rayinfo(Ray_Struct(c.origin, c.direction), info);
        Check_And_Enqueue(*queue, node, unit, info);
        EXPECT_EQ(queue->Current_Entries, c.queued ? 1u : 0u) << c.what;
        EXPECT_EQ(stats[STAT_BOUNDING_BOX_TESTS], 1u) << c.what;
        EXPECT_EQ(stats[STAT_BOUNDING_BOX_TESTS_SUCCEEDED], c.queued ? 1u : 0u) << c.what;
        if (c.queued) {
            EXPECT_DOUBLE_EQ(queue->Queue_Entries[1].Depth, c.depth) << c.what;
        }
    }

    // An infinite node goes in first, untested.
    BBox_Tree_Struct* infinite = Leaf(unit, true);
    queue->Current_Entries = 0;
    init_statistics(stats);
    Rayinfo_Struct info;
    Create_Rayinfo(Ray_Struct({0, 0, 9}, {0, 0, 1}), info);
    Check_And_Enqueue(*queue, infinite, unit, info);
    EXPECT_EQ(queue->Current_Entries, 1u);
    EXPECT_EQ(queue->Queue_Entries[1].Depth, -1e7);
    EXPECT_EQ(stats[STAT_BOUNDING_BOX_TESTS], 0u);

    Destroy_BBox_Tree(node);
    Destroy_BBox_Tree(infinite);
    Destroy_Priority_Queue(queue);
}

TEST(PriorityQueue, PopsByDepthAndGrowsAtItsCapacity)
{
    Priority_Queue_Struct* queue = Create_Priority_Queue(256);
    BBox_Tree_Struct nodes[4];
    init_statistics(stats);
    // Index 0 is unused: 255 entries fit, the 256th doubles the queue.
    for (int i = 0; i < 255; i++)
        priority_queue_insert(*queue, 1000 - i, &nodes[0]);
    EXPECT_EQ(queue->Max_Entries, 256u);
    priority_queue_insert(*queue, 5, &nodes[0]);
    EXPECT_EQ(queue->Max_Entries, 512u);
    EXPECT_EQ(stats[STAT_PRIORITY_QUEUE_GROWS], 1u);
    EXPECT_EQ(stats[STAT_PRIORITY_QUEUE_ADDS], 256u);
    double last = -1;
    while (queue->Current_Entries > 0) {
        double depth;
        BBox_Tree_Struct* node;
        Priority_Queue_Delete(*queue, depth, node);
        EXPECT_LE(last, depth);
        last = depth;
    }

    // Equal children: the right one moves up.
    priority_queue_insert(*queue, 1, &nodes[0]);
    priority_queue_insert(*queue, 2, &nodes[1]);
    priority_queue_insert(*queue, 2, &nodes[2]);
    priority_queue_insert(*queue, 3, &nodes[3]);
    std::vector<BBox_Tree_Struct*> order;
    while (queue->Current_Entries > 0) {
        double depth;
        BBox_Tree_Struct* node;
        Priority_Queue_Delete(*queue, depth, node);
        order.push_back(node);
    }
    EXPECT_EQ(order, (std::vector<BBox_Tree_Struct*>{&nodes[0], &nodes[2], &nodes[1], &nodes[3]}));

    EXPECT_EXIT(
        {
            double depth;
            BBox_Tree_Struct* node;
            Priority_Queue_Delete(*queue, depth, node);
        },
        testing::ExitedWithCode(1), "priority queue is empty\\.");
    Destroy_Priority_Queue(queue);
}

Bounding_Box_Struct Unit_At(double x)
{
    return Make_BBox({x, 0, 0}, {x + 1, 1, 1});
}

// The heap in its plainest form, by indices: the layout that every walk's order on equal depths rests on.
struct Plain_Heap
{
    std::vector<Queue_Entry> entries{Queue_Entry{}};

    void Insert(double depth, BBox_Tree_Struct* node)
    {
        entries.push_back({depth, node});
        size_t i = entries.size() - 1;
        for (; i > 1 && entries[i / 2].Depth > depth; i /= 2)
            entries[i] = entries[i / 2];
        entries[i] = {depth, node};
    }

    Queue_Entry Delete()
    {
        const Queue_Entry top = entries[1];
        const Queue_Entry last = entries.back();
        entries.pop_back();
        const size_t size = entries.size() - 1;
        size_t i = 1;
        while (2 * i <= size) {
            size_t child = 2 * i;
            if (child + 1 <= size && entries[child + 1].Depth <= entries[child].Depth)
                child++;
            if (!(last.Depth > entries[child].Depth))
                break;
            entries[i] = entries[child];
            i = child;
        }
        if (i <= size)
            entries[i] = last;
        return top;
    }
};

TEST(PriorityQueue, KeepsThePlainHeapsLayoutThroughTies)
{
    // Few distinct depths, NaN among them (a box with a NaN corner can be entered at a NaN depth), and
    // inserts and deletes mixed so that the heap grows and shrinks through every level.
    const double depths[] = {0.0, 1.0, 1.0, 2.0, -1e7, std::numeric_limits<double>::quiet_NaN()};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 5);
    std::uniform_int_distribution<int> step(0, 9);
    std::vector<BBox_Tree_Struct> nodes(64);
    Priority_Queue_Struct* queue = Create_Priority_Queue(4);
    Plain_Heap plain;
    const auto same_layout = [&] {
        if (queue->Current_Entries + 1 != plain.entries.size())
            return false;
        for (size_t i = 1; i < plain.entries.size(); i++) {
            const Queue_Entry& a = queue->Queue_Entries[i];
            const Queue_Entry& b = plain.entries[i];
            if (a.Node != b.Node || !(a.Depth == b.Depth || (std::isnan(a.Depth) && std::isnan(b.Depth))))
                return false;
        }
        return true;
    };
    for (int n = 0; n < 20000; n++) {
        if (queue->Current_Entries > 0 && step(random) < (n % 2000 < 1000 ? 3 : 6)) {
            double depth;
            BBox_Tree_Struct* node;
            Priority_Queue_Delete(*queue, depth, node);
            const Queue_Entry expected = plain.Delete();
            ASSERT_EQ(node, expected.Node) << n;
        } else {
            const double depth = depths[pick(random)];
            BBox_Tree_Struct* node = &nodes[static_cast<size_t>(n) % nodes.size()];
            priority_queue_insert(*queue, depth, node);
            plain.Insert(depth, node);
        }
        ASSERT_TRUE(same_layout()) << n;
    }
    Destroy_Priority_Queue(queue);
}

TEST(BuildBBoxTree, GroupsOfFewBoxesAreOneNode)
{
    const struct
    {
        const char* what;
        std::vector<double> xs;
        std::vector<int> child_entries;  // of the root's children, 0 for leaves
    } cases[] = {
        {"four", {0, 10, 20, 30}, {0, 0, 0, 0}},
        // Evenly spread, no split of five beats (5 - 3) times the whole area.
        {"five in a row", {0, 10, 20, 30, 40}, {0, 0, 0, 0, 0}},
        {"five in two clusters", {100, 0, 100, 0, 0}, {3, 2}},
        {"one", {7}, {0}},
    };
    for (const auto& c : cases) {
        std::vector<BBox_Tree_Struct*> leaves;
        for (double x : c.xs)
            leaves.push_back(Leaf(Unit_At(x)));
        BBox_Tree_Struct* root = nullptr;
        Build_BBox_Tree(&root, leaves.size(), leaves.data(), 0, nullptr);
        ASSERT_NE(root, nullptr) << c.what;
        EXPECT_EQ(root->Infinite, 0) << c.what;
        std::vector<int> child_entries;
        const auto entries = static_cast<size_t>(root->Entries);
        for (size_t i = 0; i < entries; i++) {
            child_entries.push_back(root->Node[i]->Entries);
            const Bounding_Box_Struct& box = root->Node[i]->BBox;
            for (int axis = 0; axis < 3; axis++) {
                const auto lower = Slab_Coordinate(LOWER_X + axis);
                const auto length = Slab_Coordinate(LENGTH_X + axis);
                EXPECT_EQ(root->Child_Slabs[Child_Slab_Index(entries, i, lower)], box.Lower_Corner[axis]) << c.what;
                EXPECT_EQ(root->Child_Slabs[Child_Slab_Index(entries, i, length)], box.Lengths[axis]) << c.what;
            }
        }
        EXPECT_EQ(child_entries, c.child_entries) << c.what;
        double lowest = 1e30, highest = -1e30;
        for (double x : c.xs) {
            lowest = std::min(lowest, x);
            highest = std::max(highest, x + 1);
        }
        EXPECT_EQ(root->BBox, Make_BBox({lowest, 0, 0}, {highest, 1, 1})) << c.what;
        Destroy_BBox_Tree(root);
    }
}

// The walk with every child's box tested on its own, in child order, as for a ray along an axis.
std::vector<void*> Walk_One_Box_At_A_Time(Priority_Queue_Struct& queue, BBox_Tree_Struct* root, const Ray_Struct& ray,
                                          double limit)
{
    Rayinfo_Struct info;
    Create_Rayinfo(ray, info);
    queue.Current_Entries = 0;
    std::vector<void*> visited;
    auto visit = [&](void* leaf) { visited.push_back(leaf); };
    Walk_BBox_Tree_For<ANY_RAY>(queue, root, info, Paired_Rayinfo(info), limit, visit);
    return visited;
}

// Walks the tree for rays in every octant, along axes and planes and steep enough to overflow 1 / d, from
// points in [-6, 6] (every seventh on the grid of whole numbers), and expects the visits and counts of
// the walk that tests one box at a time; returns the number of leaves visited.
int Expect_Walks_As_One_Box_At_A_Time(BBox_Tree_Struct* root, std::mt19937& random, int rays)
{
    std::uniform_int_distribution<int> cell(-4, 4);
    const double components[] = {0.0, 1.0, -1.0, 0.37, -2.5, 1e-300, -1e-310};
    std::uniform_int_distribution<int> pick(0, 6);
    std::uniform_real_distribution<double> coordinate(-6, 6);
    Priority_Queue_Struct* queue = Create_Priority_Queue(4);
    int visits = 0;
    for (int n = 0; n < rays; n++) {
        const Vector origin = n % 7 == 0 ? Vector(cell(random), cell(random), cell(random))
                                         : Vector(coordinate(random), coordinate(random), coordinate(random));
        Vector direction(components[pick(random)], components[pick(random)], components[pick(random)]);
        if (n % 3 == 0)
            direction = Vector(coordinate(random), coordinate(random), coordinate(random));
        const Ray_Struct ray(origin, direction);
        const double limit = n % 2 == 0 ? BOUND_HUGE : 3.0;

        init_statistics(stats);
        const std::vector<void*> expected = Walk_One_Box_At_A_Time(*queue, root, ray, limit);
        const COUNTER expected_tests = stats[STAT_BOUNDING_BOX_TESTS];
        const COUNTER expected_met = stats[STAT_BOUNDING_BOX_TESTS_SUCCEEDED];
        const COUNTER expected_adds = stats[STAT_PRIORITY_QUEUE_ADDS];

        init_statistics(stats);
        Rayinfo_Struct info;
        Create_Rayinfo(ray, info);
        std::vector<void*> visited;
        Walk_BBox_Tree(*queue, root, info, limit, [&](void* leaf) { visited.push_back(leaf); });
        EXPECT_EQ(visited, expected) << n;
        EXPECT_EQ(stats[STAT_BOUNDING_BOX_TESTS], expected_tests) << n;
        EXPECT_EQ(stats[STAT_BOUNDING_BOX_TESTS_SUCCEEDED], expected_met) << n;
        EXPECT_EQ(stats[STAT_PRIORITY_QUEUE_ADDS], expected_adds) << n;
        if (visited != expected)
            break;
        visits += static_cast<int>(visited.size());
    }
    Destroy_Priority_Queue(queue);
    return visits;
}

TEST(BBoxTreeWalk, TestsBoxesInPairsAsItWouldOneByOne)
{
    // Boxes on a coarse grid share faces, so that entry depths tie; some are flat, some start where the
    // rays do, a few are inverted or not numbers at all. (An infinite extent would keep the builder from
    // splitting at all; the steep rays below bring infinities in.)
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> cell(-4, 4);
    std::uniform_int_distribution<int> span(0, 3);
    std::uniform_int_distribution<int> oddity(0, 20);
    const float odd_values[] = {-1.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(), 0.0f, -0.0f};
    std::vector<BBox_Tree_Struct*> leaves;
    std::vector<int> labels(300);
    for (size_t n = 0; n < labels.size(); n++) {
        Bounding_Box_Struct box{{float(cell(random)), float(cell(random)), float(cell(random))},
                                {float(span(random)), float(span(random)), float(span(random))}};
        if (const int odd = oddity(random); odd < 5)
            box.Lengths[odd % 3] = odd_values[odd];
        else if (odd < 8)
            box.Lower_Corner[odd % 3] = odd_values[odd - 3];
        leaves.push_back(Create_BBox_Leaf(box, &labels[n], false));
    }
    // The infinite leaf puts the node of the infinite objects first among the root's children, which
    // are then tested in pairs after it.
    BBox_Tree_Struct* plane[] = {Create_BBox_Leaf(Infinite_BBox(), &labels[0], true)};
    BBox_Tree_Struct* root = nullptr;
    Build_BBox_Tree(&root, leaves.size(), leaves.data(), 1, plane);
    EXPECT_GT(Expect_Walks_As_One_Box_At_A_Time(root, random, 4000), 20000);
    Destroy_BBox_Tree(root);
}

TEST(BBoxTreeWalk, TestsTheChildrenOfALargeNodeAsItWouldOneByOne)
{
    // Large boxes whose lower corners differ by a little, on a grid of quarters: no split pays, so one
    // node holds them all; a ray from among the corners enters some and misses others, and many enter at
    // the same depth. The counts run over the walk's batches of 64 children, with and without a lone
    // last child.
    for (const size_t count : {size_t{63}, size_t{64}, size_t{65}, size_t{131}}) {
        std::mt19937 random(static_cast<unsigned>(count));
        std::uniform_int_distribution<int> corner(0, 4);
        std::vector<BBox_Tree_Struct*> leaves;
        std::vector<int> labels(count);
        const auto lower = [&] { return -6 + 0.25 * corner(random); };
        for (size_t n = 0; n < count; n++) {
            const Vector low(lower(), lower(), lower());
            leaves.push_back(Create_BBox_Leaf(Make_BBox(low, low + Vector(1000, 1000, 1000)), &labels[n], false));
        }
        BBox_Tree_Struct* root = nullptr;
        Build_BBox_Tree(&root, leaves.size(), leaves.data(), 0, nullptr);
        ASSERT_EQ(root->Entries, static_cast<int>(count));
        const int visits = Expect_Walks_As_One_Box_At_A_Time(root, random, 2000);
        EXPECT_GT(visits, 2000 * static_cast<int>(count) / 10) << count;
        EXPECT_LT(visits, 2000 * static_cast<int>(count)) << count;
        Destroy_BBox_Tree(root);
    }
}

// The builder in its plainest form: each pass sorts every group again, stably, on the longest axis of its
// extent (by twice the centre in single precision), splits it where Cheapest_Split says and makes a node
// of each group that it keeps whole; passes over the nodes made follow until one node is left. The tree
// is written out as nested lists of the leaves' labels.
class Plain_Builder
{
public:
    explicit Plain_Builder(const std::vector<Bounding_Box_Struct>& boxes)
    {
        for (size_t i = 0; i < boxes.size(); i++)
            nodes_.push_back({boxes[i], std::to_string(i), {}});
        std::vector<size_t> current(boxes.size());
        for (size_t i = 0; i < current.size(); i++)
            current[i] = i;
        for (;;) {
            std::vector<size_t> made;
            if (Split(current, made))
                break;
            current = made;
        }
    }

    std::string Tree() const { return Describe(nodes_.size() - 1); }

private:
    struct Node
    {
        Bounding_Box_Struct box;
        std::string label;
        std::vector<size_t> children;
    };

    struct Extent
    {
        Vector min{BOUND_HUGE, BOUND_HUGE, BOUND_HUGE}, max{-BOUND_HUGE, -BOUND_HUGE, -BOUND_HUGE};
        void Enclose(const Bounding_Box_Struct& box)
        {
            for (int axis = 0; axis < 3; axis++) {
                min[axis] = std::min(min[axis], double(box.Lower_Corner[axis]));
                max[axis] = std::max(max[axis], double(box.Lower_Corner[axis]) + double(box.Lengths[axis]));
            }
        }
        double Half_Area() const
        {
            const Vector d = max - min;
            return d.x * d.y + d.x * d.z + d.y * d.z;
        }
    };

    // True when the group became one node.
    bool Split(std::vector<size_t> group, std::vector<size_t>& made)
    {
        const size_t n = group.size();
        Extent whole;
        for (size_t i : group)
            whole.Enclose(nodes_[i].box);
        const Vector lengths = whole.max - whole.min;
        int axis = lengths.y > lengths.x ? 1 : 0;
        if (lengths.z > lengths[axis])
            axis = 2;
        const auto key = [&](size_t i) { return 2.0f * nodes_[i].box.Lower_Corner[axis] + nodes_[i].box.Lengths[axis]; };
        // A group with a length below zero or not finite has no size to weigh, and is halved.
        const bool sized = std::isfinite(lengths.x) && std::isfinite(lengths.y) && std::isfinite(lengths.z) &&
                           lengths.x >= 0 && lengths.y >= 0 && lengths.z >= 0;
        std::stable_sort(group.begin(), group.end(), [&](size_t a, size_t b) { return key(a) < key(b); });

        std::vector<double> left(n), right(n);
        Extent extent;
        for (size_t i = 0; i < n; i++) {
            extent.Enclose(nodes_[group[i]].box);
            left[i] = extent.Half_Area();
        }
        extent = Extent();
        for (size_t i = n; i-- > 0;) {
            extent.Enclose(nodes_[group[i]].box);
            right[i] = extent.Half_Area();
        }
        const size_t best = sized ? Cheapest_Split(left.data(), right.data(), n) : n / 2 - 1;
        if (n > 4 && best < n) {
            Split({group.begin(), group.begin() + long(best) + 1}, made);
            Split({group.begin() + long(best) + 1, group.end()}, made);
            return false;
        }
        nodes_.push_back({Make_BBox(whole.min, whole.max), "", group});
        made.push_back(nodes_.size() - 1);
        return true;
    }

    std::string Describe(size_t i) const
    {
        if (nodes_[i].children.empty())
            return nodes_[i].label;
        std::string text = "(";
        for (size_t child : nodes_[i].children)
            text += Describe(child) + " ";
        text.back() = ')';
        return text;
    }

    std::vector<Node> nodes_;
};

std::string Describe_Tree(const BBox_Tree_Struct* node, const std::vector<BBox_Tree_Struct*>& leaves)
{
    if (node->Entries == 0)
        return std::to_string(std::find(leaves.begin(), leaves.end(), node) - leaves.begin());
    std::string text = "(";
    for (int i = 0; i < node->Entries; i++)
        text += Describe_Tree(node->Node[i], leaves) + " ";
    text.back() = ')';
    return text;
}

TEST(BuildBBoxTree, MakesTheTreeOfThePlainBuilder)
{
    // Boxes on a coarse grid, so that sort keys tie, in clusters of very different sizes; flat ones, and
    // keys of zero of both signs. Enough of them that the first passes are large.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> cell(-8, 8);
    std::uniform_int_distribution<int> span(0, 2);
    std::uniform_int_distribution<int> oddity(0, 30);
    std::vector<Bounding_Box_Struct> boxes;
    for (int n = 0; n < 3000; n++) {
        const float scale = n % 5 == 0 ? 1000.0f : (n % 3 == 0 ? 0.25f : 1.0f);
        Bounding_Box_Struct box{{scale * float(cell(random)), scale * float(cell(random)), float(cell(random))},
                                {scale * float(span(random)), float(span(random)), float(span(random))}};
        if (const int odd = oddity(random); odd < 3) {
            box.Lower_Corner[odd] = -0.0f;
            box.Lengths[odd] = -0.0f;  // a key of -0
        } else if (odd < 6) {
            box.Lower_Corner[odd - 3] = -0.5f;
            box.Lengths[odd - 3] = 1.0f;  // a key of +0
        } else if (odd < 8) {
            box.Lower_Corner[odd - 6] = -3e9f;
        }
        boxes.push_back(box);
    }
    for (const size_t count : {size_t(3000), size_t(700), size_t(40), size_t(701), size_t(702)}) {
        std::vector<Bounding_Box_Struct> some(boxes.begin(), boxes.begin() + long(count));
        // A box whose corner lies at infinity, which makes the sizes of its groups infinite.
        if (count == 701)
            some[350].Lower_Corner.y = std::numeric_limits<float>::infinity();
        // Boxes mapped wholly past the reach of 1e10 on x: lower corner 2e10, upper 1e10.
        if (count == 702)
            for (size_t i = 100; i < 400; i++) {
                some[i].Lower_Corner.x = 2e10f;
                some[i].Lengths.x = -1e10f;
            }
        std::vector<BBox_Tree_Struct*> leaves;
        for (const Bounding_Box_Struct& box : some)
            leaves.push_back(Leaf(box));
        BBox_Tree_Struct* root = nullptr;
        Build_BBox_Tree(&root, leaves.size(), leaves.data(), 0, nullptr);
        EXPECT_EQ(Describe_Tree(root, leaves), Plain_Builder(some).Tree()) << count;
        Destroy_BBox_Tree(root);
    }
}

struct Tree_Shape
{
    size_t leaves = 0;
    int depth = 0;
    int widest = 0;  // the most children of a node
};

void Measure(const BBox_Tree_Struct* node, int depth, Tree_Shape& shape)
{
    shape.depth = std::max(shape.depth, depth);
    if (node->Entries == 0) {
        shape.leaves++;
        return;
    }
    shape.widest = std::max(shape.widest, node->Entries);
    for (int i = 0; i < node->Entries; i++)
        Measure(node->Node[i], depth + 1, shape);
}

// A box reaching infinity, or past it into NaN, gives every group that holds it a size without a finite
// cost. Such a group is halved, so that the tree over a row of glyph-sized boxes stays about log2 n deep
// and narrow, wherever the odd box sorts.
TEST(BuildBBoxTree, ABoxWithoutAFiniteSizeStillGivesABalancedTree)
{
    constexpr float INF = std::numeric_limits<float>::infinity();
    const Bounding_Box_Struct odd_boxes[] = {
        {{0, 0, INF}, {2, 2, 2}},     // sorts last on z
        {{0, -INF, 0}, {2, INF, 2}},  // its upper corner is NaN
        {{0, 0, 0}, {2, INF, 2}},
    };
    constexpr size_t COUNT = 2800;
    for (const Bounding_Box_Struct& odd : odd_boxes)
        for (const size_t at : {size_t(0), COUNT / 2, COUNT}) {
            std::vector<BBox_Tree_Struct*> leaves;
            for (size_t i = 0; i < COUNT; i++)
                leaves.push_back(Leaf({{1.2f * float(i % 100), 1.2f * float(i / 100), 0}, {1, 1, 1}}));
            leaves.insert(leaves.begin() + long(at), Leaf(odd));
            BBox_Tree_Struct* root = nullptr;
            Build_BBox_Tree(&root, leaves.size(), leaves.data(), 0, nullptr);
            Tree_Shape shape;
            Measure(root, 0, shape);
            EXPECT_EQ(shape.leaves, COUNT + 1) << at;
            EXPECT_LE(shape.depth, 2 * 12) << at;  // 2 log2 n
            EXPECT_LE(shape.widest, 16) << at;
            Destroy_BBox_Tree(root);
        }
}

// A text whose matrix puts it beyond the reach of boxes: its glyphs' boxes come out of Recompute_BBox turned
// inside out on that axis (the clamped corners cross), all of them, or under a huge scale those whose lower
// corner lies above zero. Their half areas are below zero, so that every split of a group of them looks
// cheaper than the last when it peels off one more box: a chain as deep as the text is long, built in
// time rising with the 2.5th power of its length. The tree must stay balanced.
TEST(BuildBBoxTree, BoxesMappedBeyondTheReachStillGiveABalancedTree)
{
    const auto translation = [](const Vector& offset) {
        Transform_Struct t;
        Compute_Translation_Transform(t, offset);
        return t;
    };
    const Transform_Struct transforms[] = {
        translation({1e300, 0, 0}),
        translation({0, 0, -1e300}),
        Scaling({1, 1e300, 1}),
        translation({std::numeric_limits<double>::infinity(), 0, 0}),
    };
    constexpr size_t COUNT = 700;
    for (size_t t = 0; t < std::size(transforms); t++) {
        std::vector<BBox_Tree_Struct*> leaves{Leaf(Make_BBox({-1, -1, -1}, {1, 1, 1}))};
        int inside_out = 0;
        for (size_t i = 0; i < COUNT; i++) {
            // Glyphs along x whose lower corners lie a little below or above zero.
            const float low = i % 2 == 0 ? -1e-5f : 1e-5f;
            Bounding_Box_Struct glyph{{0.7f * float(i), low, low}, {0.67f, 0.73f, 1.0f}};
            Recompute_BBox(glyph, &transforms[t]);
            if (glyph.Lengths.x < 0 || glyph.Lengths.y < 0 || glyph.Lengths.z < 0)
                inside_out++;
            leaves.push_back(Leaf(glyph));
        }
        EXPECT_GE(inside_out, int(COUNT / 2)) << t;  // the case this is about
        BBox_Tree_Struct* root = nullptr;
        Build_BBox_Tree(&root, leaves.size(), leaves.data(), 0, nullptr);
        Tree_Shape shape;
        Measure(root, 0, shape);
        EXPECT_EQ(shape.leaves, COUNT + 1) << t;
        EXPECT_LE(shape.depth, 2 * 10) << t;  // 2 log2 n
        EXPECT_LE(shape.widest, 16) << t;
        Destroy_BBox_Tree(root);
    }
}

TEST(BuildBBoxTree, InfiniteLeavesGetANodeOfTheirOwn)
{
    const Bounding_Box_Struct infinite = Infinite_BBox();
    // Only infinite leaves: the root holds them.
    BBox_Tree_Struct* planes[] = {Leaf(infinite, true), Leaf(infinite, true)};
    BBox_Tree_Struct* root = nullptr;
    Build_BBox_Tree(&root, 0, nullptr, 2, planes);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Infinite, 1);
    EXPECT_EQ(root->Entries, 2);
    EXPECT_EQ(root->Node[0], planes[0]);
    Destroy_BBox_Tree(root);

    // Both kinds: child 0 is the infinite node, the finite ones follow.
    BBox_Tree_Struct* finite[] = {Leaf(Unit_At(0)), Leaf(Unit_At(5))};
    BBox_Tree_Struct* more_planes[] = {Leaf(infinite, true)};
    root = nullptr;
    Build_BBox_Tree(&root, 2, finite, 1, more_planes);
    EXPECT_EQ(root->Infinite, 1);
    ASSERT_EQ(root->Entries, 3);
    EXPECT_EQ(root->Node[0]->Infinite, 1);
    EXPECT_EQ(root->Node[0]->Entries, 1);
    EXPECT_EQ(root->Node[1], finite[0]);
    EXPECT_EQ(root->Node[2], finite[1]);
    EXPECT_EQ(root->BBox, infinite);
    Destroy_BBox_Tree(root);

    // No leaves: the root stays as it was.
    root = nullptr;
    Build_BBox_Tree(&root, 0, nullptr, 0, nullptr);
    EXPECT_EQ(root, nullptr);
}

TEST(BuildBBoxTree, ANodeHoldsMoreThan32767Children)
{
    // Coincident boxes: no split improves, so one node takes them all.
    constexpr size_t COUNT = 40000;
    std::vector<BBox_Tree_Struct*> leaves;
    std::vector<Sphere_Struct*> spheres;
    for (size_t i = 0; i < COUNT; i++) {
        Sphere_Struct* sphere = Create_Sphere();
        Compute_Sphere_BBox(sphere);
        spheres.push_back(sphere);
        leaves.push_back(Create_BBox_Leaf(sphere->BBox, sphere, false));
    }
    BBox_Tree_Struct* root = nullptr;
    Build_BBox_Tree(&root, COUNT, leaves.data(), 0, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Entries, static_cast<int>(COUNT));
    // Equal sort keys keep their order.
    EXPECT_TRUE(std::equal(leaves.begin(), leaves.end(), root->Node));

    Initialize_BBox_Code();
    istk_entry best{};
    best.Depth = BOUND_HUGE;
    Object_Struct* best_object = nullptr;
    EXPECT_TRUE(Intersect_BBox_Tree(root, Ray_Struct({0, 0, -5}, {0, 0, 1}), &best, &best_object, false));
    EXPECT_EQ(best.Depth, 4);
    Destroy_BBox_Tree(root);
    for (Sphere_Struct* sphere : spheres)
        Destroy_Object(sphere);
}

// A light source with a looks-like shape stands in the tree as that shape.
void Destroy_Light(Object_Struct* object)
{
    auto* light = static_cast<Compound_Object_Struct*>(object);
    Destroy_Object(light->Children);
    Delete_Counted(light);
}
bool Light_Hits(Object_Struct*, const Ray_Struct&, istack_struct&)
{
    return false;
}
bool Light_Inside(const Vector&, Object_Struct*)
{
    return false;
}
void Ignore_Change(Object_Struct*, const Vector&, const Transform_Struct&) {}
void Ignore_Transform(Object_Struct*, const Transform_Struct&) {}
void Ignore(Object_Struct*) {}
const Methods_Struct Fake_Light_Methods = {
    .All_Intersections = Light_Hits,
    .Inside = Light_Inside,
    .Normal = nullptr,
    .UVCoord = Default_UVCoord,
    .Copy = nullptr,
    .Translate = Ignore_Change,
    .Rotate = Ignore_Change,
    .Scale = Ignore_Change,
    .Transform = Ignore_Transform,
    .Invert = Ignore,
    .Destroy = Destroy_Light,
};

Object_Struct* Light(Object_Struct* looks_like)
{
    auto* light = New_Counted<Compound_Object_Struct>("light source");
    light->Methods = &Fake_Light_Methods;
    light->Type = PATCH_TYPE_FLAG | COMPOUND_TYPE_FLAG | LIGHT_SOURCE_TYPE_FLAG;
    light->Flags = NO_SHADOW_FLAG;
    light->Children = looks_like;
    return light;
}

Object_Struct* Push(Object_Struct* list, Object_Struct* object)
{
    object->Sibling = list;
    return object;
}

// A fixed scene of spheres, boxes, rotated boxes, ellipsoids, a CSG, a light and a plane.
Object_Struct* Scene(int count)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> position(-20, 20);
    std::uniform_real_distribution<double> size(0.3, 3);
    Object_Struct* list = nullptr;
    for (int i = 0; i < count; i++) {
        const Vector at(position(random), position(random), position(random));
        const double r = size(random);
        Object_Struct* object;
        switch (i % 5) {
        case 0: {
            Sphere_Struct* sphere = Create_Sphere();
            sphere->Center = at;
            sphere->Radius = r;
            Compute_Sphere_BBox(sphere);
            object = sphere;
            break;
        }
        case 1:
        case 2: {
            Box_Struct* box = Create_Box();
            box->Corner1 = at;
            box->Corner2 = at + Vector(r, 2 * r, r / 2);
            Compute_Box_BBox(box);
            if (i % 5 == 2)
                Rotate_Object(box, {10.0 * i, 20, 30}, Rotation({10.0 * i, 20, 30}));
            object = box;
            break;
        }
        case 3: {
            Sphere_Struct* sphere = Create_Sphere();
            Compute_Sphere_BBox(sphere);
            Scale_Object(sphere, {r, 2 * r, r}, Scaling({r, 2 * r, r}));
            Transform_Struct move;
            Compute_Translation_Transform(move, at);
            Translate_Object(sphere, at, move);
            object = sphere;
            break;
        }
        default: {
            CSG_Struct* csg = Create_CSG_Intersection();
            Box_Struct* box = Create_Box();
            box->Corner1 = at - Vector(r, r, r);
            box->Corner2 = at + Vector(r, r, r);
            Compute_Box_BBox(box);
            Sphere_Struct* sphere = Create_Sphere();
            sphere->Center = at;
            sphere->Radius = 1.3 * r;
            Compute_Sphere_BBox(sphere);
            box->Sibling = sphere;
            csg->Children = box;
            Compute_CSG_BBox(csg);
            object = csg;
            break;
        }
        }
        list = Push(list, object);
    }
    Sphere_Struct* bulb = Create_Sphere();
    bulb->Center = {0, 25, 0};
    Compute_Sphere_BBox(bulb);
    list = Push(list, Light(bulb));
    list = Push(list, Light(nullptr));
    Plane_Struct* floor = Create_Plane();
    floor->Distance = 30;  // y = -30
    floor->Flags |= INFINITE_FLAG;
    return Push(list, floor);
}

struct Slab_Options
{
    unsigned char bounding = opts.Bounding;
    int threshold = opts.Bounding_Threshold;
    ~Slab_Options()
    {
        opts.Bounding = bounding;
        opts.Bounding_Threshold = threshold;
    }
};

// The plain list: every object tested, the strictly nearest kept. Light sources stand for their shape.
bool Nearest_In_List(Object_Struct* list, const Ray_Struct& ray, istk_entry& best, Object_Struct*& best_object)
{
    bool found = false;
    for (Object_Struct* object = list; object != nullptr; object = object->Sibling) {
        Object_Struct* shape = object;
        if (object->Type & LIGHT_SOURCE_TYPE_FLAG)
            shape = static_cast<Compound_Object_Struct*>(object)->Children;
        if (shape != nullptr && Intersection_Nearer(&best, shape, ray)) {
            best_object = shape;
            found = true;
        }
    }
    return found;
}

TEST(BoundingSlabs, GiveTheSameNearestHitAsTheObjectList)
{
    Stream_Capture capture;
    Slab_Options saved;
    opts.Bounding = 1;
    opts.Bounding_Threshold = 3;
    Object_Struct* scene = Scene(60);
    BBox_Tree_Struct* root = nullptr;
    Build_Bounding_Slabs_From(&root, scene);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(numberOfFiniteObjects, 61);  // the light with a shape counts, the one without does not
    EXPECT_EQ(numberOfInfiniteObjects, 1);
    EXPECT_NE(Stream_Capture::Of(RENDER_STREAM).find("\nScene contains 62 frame level objects; 1 infinite.\n"),
              std::string::npos);
    EXPECT_EQ(opts.Bounding, 1);

    Initialize_BBox_Code();
    std::mt19937 random(777);
    std::uniform_real_distribution<double> coordinate(-30, 30);
    int hits = 0;
    for (int i = 0; i < 3000; i++) {
        const Vector origin(coordinate(random), coordinate(random), coordinate(random));
        const Vector toward(coordinate(random), coordinate(random), coordinate(random));
        const Ray_Struct ray(origin, Normalize(toward - origin));
        istk_entry by_tree{}, by_list{};
        by_tree.Depth = by_list.Depth = BOUND_HUGE;
        Object_Struct* tree_object = nullptr;
        Object_Struct* list_object = nullptr;
        const bool tree_hit = Intersect_BBox_Tree(root, ray, &by_tree, &tree_object, false);
        ASSERT_EQ(tree_hit, Nearest_In_List(scene, ray, by_list, list_object)) << i;
        if (tree_hit) {
            ++hits;
            EXPECT_EQ(by_tree.Depth, by_list.Depth) << i;
            EXPECT_EQ(tree_object, list_object) << i;
            EXPECT_EQ(by_tree.Point, by_list.Point) << i;
        }
    }
    EXPECT_GT(hits, 1000);
    Destroy_BBox_Tree(root);
    Destroy_Object(scene);
}

TEST(BoundingSlabs, AreNotBuiltBelowTheThreshold)
{
    const struct
    {
        const char* what;
        int threshold;
        unsigned char bounding;
        bool built;
    } cases[] = {
        {"below the threshold", 10, 1, false},
        {"at the threshold", 5, 1, true},
        {"bounding off", 1, 0, false},
    };
    for (const auto& c : cases) {
        Stream_Capture capture;
        Slab_Options saved;
        opts.Bounding = c.bounding;
        opts.Bounding_Threshold = c.threshold;
        Object_Struct* scene = Scene(4);  // and two lights (one without a shape) and a plane
        BBox_Tree_Struct* root = nullptr;
        Build_Bounding_Slabs_From(&root, scene);
        EXPECT_EQ(root != nullptr, c.built) << c.what;
        EXPECT_EQ(opts.Bounding, c.built ? 1 : 0) << c.what;
        EXPECT_NE(Stream_Capture::Of(RENDER_STREAM).find("\nScene contains 6 frame level objects; 1 infinite.\n"),
                  std::string::npos)
            << c.what;
        Destroy_BBox_Tree(root);
        Destroy_Object(scene);
    }

    // An empty scene builds nothing.
    Stream_Capture capture;
    Slab_Options saved;
    opts.Bounding = 1;
    opts.Bounding_Threshold = 0;
    BBox_Tree_Struct* root = nullptr;
    Build_Bounding_Slabs_From(&root, nullptr);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(opts.Bounding, 0);

    // Planes alone: no finite array at all, and a root that is queued first.
    opts.Bounding = 1;
    Plane_Struct* floor = Create_Plane();
    floor->Flags |= INFINITE_FLAG;
    Build_Bounding_Slabs_From(&root, floor);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Infinite, 1);
    EXPECT_EQ(root->Entries, 1);
    EXPECT_EQ(root->Node[0]->Leaf, floor);
    Initialize_BBox_Code();
    istk_entry best{};
    best.Depth = BOUND_HUGE;
    Object_Struct* object = nullptr;
    EXPECT_TRUE(Intersect_BBox_Tree(root, Ray_Struct({0, 5, 0}, {0, -1, 0}), &best, &object, false));
    EXPECT_EQ(object, floor);
    EXPECT_EQ(best.Depth, 5);
    Destroy_BBox_Tree(root);
    Destroy_Object(floor);
}

TEST(BoundingSlabs, TheSceneTreeIsBuiltFromTheSceneAndFreedAtTheFrameEnd)
{
    Stream_Capture capture;
    Slab_Options saved;
    opts.Bounding = 1;
    opts.Bounding_Threshold = 1;
    Frame.Objects = Scene(10);
    Build_Bounding_Slabs(&Root_Object);
    ASSERT_NE(Root_Object, nullptr);
    EXPECT_EQ(numberOfFiniteObjects, 11);
    Destroy_Bounding_Slabs();
    EXPECT_EQ(Root_Object, nullptr);
    Destroy_Bounding_Slabs();  // nothing left: nothing happens
    Destroy_Object(Frame.Objects);
    Frame.Objects = nullptr;
}

TEST(BoundingSlabs, TheWalkFollowsTheRayKind)
{
    Slab_Options saved;
    Stream_Capture capture;
    opts.Bounding = 1;
    opts.Bounding_Threshold = 1;
    Sphere_Struct* hidden = Create_Sphere();  // at the origin, invisible to the camera
    hidden->Flags |= NO_IMAGE_FLAG;
    Compute_Sphere_BBox(hidden);
    Sphere_Struct* behind = Create_Sphere();
    behind->Center = {0, 0, 5};
    Compute_Sphere_BBox(behind);
    hidden->Sibling = behind;
    BBox_Tree_Struct* root = nullptr;
    Build_Bounding_Slabs_From(&root, hidden);
    Initialize_BBox_Code();

    const struct
    {
        const char* what;
        int reflection;
        bool shadow;
        Object_Struct* expected;
    } cases[] = {
        {"camera ray", 0, false, behind},
        {"reflected ray", 1, false, hidden},
        {"shadow ray", 0, true, hidden},
    };
    const Ray_Struct ray({0, 0, -10}, {0, 0, 1});
    for (const auto& c : cases) {
        In_Reflection_Ray = c.reflection;
        istk_entry best{};
        best.Depth = BOUND_HUGE;
        Object_Struct* object = nullptr;
        ASSERT_TRUE(Intersect_BBox_Tree(root, ray, &best, &object, c.shadow)) << c.what;
        EXPECT_EQ(object, c.expected) << c.what;
    }
    In_Reflection_Ray = 0;

    // Nothing nearer than the given depth is searched for.
    istk_entry best{};
    best.Depth = 3;
    Object_Struct* object = nullptr;
    EXPECT_FALSE(Intersect_BBox_Tree(root, ray, &best, &object, false));
    EXPECT_EQ(best.Depth, 3);
    Destroy_BBox_Tree(root);
    Destroy_Object(hidden);
}

}  // namespace
