// Projection trees, shared by the vista buffer and the light buffers: the bounding-slab tree seen from one
// fixed point and flattened onto a plane, each visible node keeping the integer rectangle its bounds cover.
// A ray from that point then tests only the leaves whose rectangles hold its own position on the plane.
//
// What every walk of a projection tree keeps, and what a change to one must not break:
// - Walk order. A node's children are visited from the last to the first, each child's subtree whole
//   before the next: depth first, as a walk that pushes the children holding the position and pops the
//   last first. The packed blocks lie in this order, and a cell's program lists its entries in it.
// - A node's rectangle covers its children's: Build_Project_Tree makes it the union of theirs, and
//   Pack_Subtree checks it in the sanitize build. So a child holds a position only where its parent holds
//   it, which lets a cell's run test all its entries at once and take those held as the ones the walk
//   reaches, and lets the vista's row pruning drop a node's whole subtree.
// - The order of the queue's inserts. The leaves found go to the priority queue in walk order, the
//   infinite ones untested at INFINITE_NODE_DEPTH in their places. The queue hands out equal depths in an
//   order that the order of the inserts decides, so this order decides which of two hits at one distance
//   a ray sees: every way to the queue (a leaf at a time, a batch whose boxes are all tested first, a
//   cell's run) inserts the same leaves in the same order.
#pragma once

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "foundation/bbox.h"
#include "foundation/statsqvx.h"
#include "foundation/vector.h"

// A rectangle on the projection plane, both ends inclusive; empty when x2 < x1 or y2 < y1.
struct Project_Struct
{
    int x1, y1, x2, y2;

    bool Empty() const { return x2 < x1 || y2 < y1; }
    bool Covers(const Project_Struct& other) const
    {
        return x1 <= other.x1 && y1 <= other.y1 && other.x2 <= x2 && other.y2 <= y2;
    }
    void Widen(const Project_Struct& other)
    {
        x1 = x1 < other.x1 ? x1 : other.x1;
        y1 = y1 < other.y1 ? y1 : other.y1;
        x2 = x2 > other.x2 ? x2 : other.x2;
        y2 = y2 > other.y2 ? y2 : other.y2;
    }
    void Include(int x, int y)
    {
        x1 = x < x1 ? x : x1;
        x2 = x > x2 ? x : x2;
        y1 = y < y1 ? y : y1;
        y2 = y > y2 ? y : y2;
    }
};

// The light buffers' plane spans -32000 to 32000 on both axes.
inline constexpr int LIGHT_PLANE_EXTENT = 32000;
inline constexpr Project_Struct LIGHT_FULL_RECT{-LIGHT_PLANE_EXTENT, -LIGHT_PLANE_EXTENT, LIGHT_PLANE_EXTENT,
                                                LIGHT_PLANE_EXTENT};
inline constexpr Project_Struct LIGHT_EMPTY_RECT{LIGHT_PLANE_EXTENT, LIGHT_PLANE_EXTENT, -LIGHT_PLANE_EXTENT,
                                                 -LIGHT_PLANE_EXTENT};
// The vista buffer's rectangles are pixels of images of any size.
inline constexpr Project_Struct VISTA_FULL_RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
inline constexpr Project_Struct VISTA_EMPTY_RECT{INT_MAX, INT_MAX, INT_MIN, INT_MIN};

inline constexpr unsigned short PROJECT_LEAF_FLAG = 0x1;
// The vista tree's current row misses the root; below the root, the row masks say it instead.
inline constexpr unsigned short PROJECT_PRUNED_FLAG = 0x80;

struct Walk_Cells;
struct Walk_Block;

// A node of a projection tree as it is built, and as the vista tree's row pruning and drawing read it.
// The walks read the node's packed block instead.
struct Project_Tree_Node_Struct
{
    unsigned short Flags = 0;
    BBox_Tree_Struct* Node = nullptr;  // the slab node; for a leaf the slab leaf, whose Leaf is the object
    Project_Struct Project{};          // covers everything below the node
    unsigned Entries = 0;              // inner nodes only, as are the fields below
    Project_Tree_Node_Struct** Child_Nodes = nullptr;
    Walk_Block* Packed = nullptr;
    unsigned char* Pages = nullptr;  // the root: the memory of every block below it
    Walk_Cells* Cells = nullptr;     // the root: the cells of its plane, if it has them
};

// A leaf as the walks give it to their leaf(): its slab leaf and the slab leaf's own box, which the trees
// of every light and the vista tree share.
struct Walk_Leaf
{
    const Bounding_Box_Struct& Box;
    BBox_Tree_Struct* Node;  // the slab leaf
};

// The rectangles of four children of an inner node, side by side, each as four edges that hold a position
// (x, y) when no edge is greater than the same lane of (x, y, ~x, ~y) (~ turns the order round without
// overflow). A light tree keeps x1, y1, ~x2, ~y2 in 16 bits, held to the 16-bit range, which changes no
// answer for the light buffers' positions, all within +-32000; the vista tree tests columns only and
// keeps x1, ~x2 in 32 bits. The places after the last child hold rectangles that hold no position.
union Walk_Edges
{
    int16_t Light[4][4];
    int32_t Vista[4][2];
};

// What a child is: its packed block, or its slab leaf with the leaf bit set, and the infinite bit when
// the slab leaf is infinite.
inline constexpr uintptr_t WALK_LEAF_BIT = 1;
inline constexpr uintptr_t WALK_INFINITE_BIT = 2;
// A block holds at most 32 children, eight to a pair of groups; the rest of a node's go on in the block
// after it.
inline constexpr unsigned BLOCK_PAIRS = 4;
inline constexpr unsigned BLOCK_CHILDREN = 8 * BLOCK_PAIRS;

// An inner node packed for the walks, in one piece of a tree's pages (which start every piece on 32
// bytes). Pairs is the number of pairs of groups, 1 to BLOCK_PAIRS, and n = 8 * Pairs:
//
//      0  +------+------+-------+-----------+
//         | Mask | Kept | Pairs | Continued |   this header, four 32-bit words
//     16  +------+------+-------+-----------+
//         | Walk_Edges: children 0 to 3     |   2 * Pairs groups of 32 bytes, four children each,
//         | Walk_Edges: children 4 to 7     |   the places after the last child holding no position
//         | ...                             |
//         +---------------------------------+   16 + 64 * Pairs
//         | child word 0 ... child word n-1 |   n words of 8 bytes: what each child is (0 past the last)
//         +---------------------------------+   16 + 128 * Pairs
//         | next block                      |   only when Continued: the block of the next 32 children
//         +---------------------------------+
//
// A block keeps its children in walk order, the node's last child first, so that bit k of Mask stands
// for the k-th child a walk meets; it is set for each child that a walk tests: every child in a light
// tree, those that the current row keeps in the vista tree. Kept is their number in the node's first
// block and 0 in the blocks after it. The blocks of a tree and its leaves lie in the order a walk meets
// them.
struct Walk_Block
{
    uint32_t Mask;
    unsigned Kept;
    unsigned Pairs;
    unsigned Continued;  // another block follows with the node's next children

    const Walk_Edges* Edges() const { return reinterpret_cast<const Walk_Edges*>(this + 1); }
    Walk_Edges* Edges() { return reinterpret_cast<Walk_Edges*>(this + 1); }
    const uintptr_t* Children() const { return reinterpret_cast<const uintptr_t*>(Edges() + 2 * Pairs); }
    uintptr_t* Children() { return reinterpret_cast<uintptr_t*>(Edges() + 2 * Pairs); }
    // The block after this one, when Continued; the builder sets it through the second form.
    const Walk_Block* Next() const { return *reinterpret_cast<const Walk_Block* const*>(Children() + 8 * Pairs); }
    Walk_Block*& Next() { return *reinterpret_cast<Walk_Block**>(Children() + 8 * Pairs); }
    // The bytes of a block of the given pairs.
    static size_t Size(unsigned pairs, bool continued)
    {
        return sizeof(Walk_Block) + pairs * (2 * sizeof(Walk_Edges) + 8 * sizeof(uintptr_t)) +
               (continued ? sizeof(Walk_Block*) : 0);
    }
};
static_assert(sizeof(Walk_Block) == 16 && sizeof(Walk_Edges) == 32 && sizeof(uintptr_t) == 8,
              "the offsets of the drawing above");
static_assert(sizeof(Walk_Block) % alignof(Walk_Edges) == 0);
static_assert(alignof(BBox_Tree_Struct) > (WALK_LEAF_BIT | WALK_INFINITE_BIT));

// The position that a walk looks for, in the lanes its groups are compared with.
#ifdef __SSE2__
struct Light_Lanes
{
    __m128i lanes;  // (x, y, ~x, ~y) twice, in 16 bits
    static Light_Lanes At(int x, int y) { return Of(x, y, ~x, ~y); }
    // Lanes of any four values, which a rectangle's four edges are compared with in turn.
    static Light_Lanes Of(int x, int y, int not_x, int not_y)
    {
        const __m128i wide = _mm_setr_epi32(x, y, not_x, not_y);
        return {_mm_packs_epi32(wide, wide)};
    }
    // Bit k: child k of the group holds the position.
    unsigned Held(const Walk_Edges& group) const
    {
        const auto* edges = reinterpret_cast<const __m128i*>(group.Light);
        const __m128i first = _mm_cmpgt_epi16(_mm_loadu_si128(edges), lanes);
        const __m128i second = _mm_cmpgt_epi16(_mm_loadu_si128(edges + 1), lanes);
        const __m128i held = _mm_cmpeq_epi32(_mm_packs_epi16(first, second), _mm_setzero_si128());
        return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(held)));
    }
    // One rectangle's edges hold the position.
    bool Holds(const int16_t (&edges)[4]) const
    {
        const __m128i failed = _mm_cmpgt_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(edges)), lanes);
        return (_mm_movemask_epi8(failed) & 0xFF) == 0;
    }
};

struct Vista_Lanes
{
    __m128i lanes;  // (x, ~x) twice
    static Vista_Lanes At_Column(int x) { return Of(x, ~x); }
    static Vista_Lanes Of(int x, int not_x) { return {_mm_setr_epi32(x, not_x, x, not_x)}; }
    unsigned Held(const Walk_Edges& group) const
    {
        const auto* edges = reinterpret_cast<const __m128i*>(group.Vista);
        const __m128i first = _mm_cmpgt_epi32(_mm_loadu_si128(edges), lanes);
        const __m128i second = _mm_cmpgt_epi32(_mm_loadu_si128(edges + 1), lanes);
        const __m128i held = _mm_cmpeq_epi32(_mm_packs_epi32(first, second), _mm_setzero_si128());
        return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(held)));
    }
};
#else
struct Light_Lanes
{
    int lanes[4];
    static Light_Lanes At(int x, int y) { return Of(x, y, ~x, ~y); }
    static Light_Lanes Of(int x, int y, int not_x, int not_y) { return {{x, y, not_x, not_y}}; }
    unsigned Held(const Walk_Edges& group) const
    {
        unsigned held = 0;
        for (unsigned k = 0; k < 4; k++) {
            const int16_t* edges = group.Light[k];
            if (edges[0] <= lanes[0] && edges[1] <= lanes[1] && edges[2] <= lanes[2] && edges[3] <= lanes[3])
                held |= 1u << k;
        }
        return held;
    }
    bool Holds(const int16_t (&edges)[4]) const
    {
        return edges[0] <= lanes[0] && edges[1] <= lanes[1] && edges[2] <= lanes[2] && edges[3] <= lanes[3];
    }
};

struct Vista_Lanes
{
    int lanes[2];
    static Vista_Lanes At_Column(int x) { return Of(x, ~x); }
    static Vista_Lanes Of(int x, int not_x) { return {{x, not_x}}; }
    unsigned Held(const Walk_Edges& group) const
    {
        unsigned held = 0;
        for (unsigned k = 0; k < 4; k++) {
            const int32_t* edges = group.Vista[k];
            if (edges[0] <= lanes[0] && edges[1] <= lanes[1])
                held |= 1u << k;
        }
        return held;
    }
};
#endif

// Where a walk stands in a block above the one it walks: the children still to be visited.
struct Walk_Frame
{
    const Walk_Block* block;
    uint32_t held;
};

// Room for the deepest packed tree built: one frame for each block on the way down.
extern Walk_Frame* Walk_Stack;

// The tested children of one block that hold the position.
template <class Lanes>
[[gnu::always_inline]] inline uint32_t Block_Held(const Walk_Block& block, const Lanes& position)
{
    const Walk_Edges* group = block.Edges();
    uint32_t held = position.Held(group[0]) | position.Held(group[1]) << 4;
    for (unsigned pair = 1; pair < block.Pairs; pair++)
        held |= (position.Held(group[2 * pair]) | position.Held(group[2 * pair + 1]) << 4) << (8 * pair);
    return held & block.Mask;
}

// Gives leaf(leaf, infinite) each leaf below root whose rectangle holds the position, in walk order (see
// the top of this file), which is the order in which they reach the priority queue. Root is a block
// whose node holds the position, counted by the caller. The tested children of each node that holds the
// position count as tested, and those that hold it as succeeded.
template <class Lanes, class Leaf>
[[gnu::always_inline]] inline void Collect_Leaves(const Walk_Block& root, const Lanes& position, Stat_Id tested,
                                                  Stat_Id succeeded, Leaf leaf)
{
    Walk_Frame* const bottom = Walk_Stack;
    Walk_Frame* top = bottom;
    const Walk_Block* block = &root;
    uint32_t held = Block_Held(*block, position);
    COUNTER tests = block->Kept;
    COUNTER successes = 0;
    for (;;) {
        if (held == 0) {
            if (block->Continued) {
                block = block->Next();
                held = Block_Held(*block, position);
                continue;
            }
            if (top == bottom)
                break;
            --top;
            block = top->block;
            held = top->held;
            continue;
        }
        const uintptr_t child = block->Children()[std::countr_zero(held)];
        held &= held - 1;
        successes++;
        if (child & WALK_LEAF_BIT) {
            auto* node = reinterpret_cast<BBox_Tree_Struct*>(child & ~(WALK_LEAF_BIT | WALK_INFINITE_BIT));
            leaf(Walk_Leaf{node->BBox, node}, (child & WALK_INFINITE_BIT) != 0);
            continue;
        }
        // A block with nothing left to visit is not come back to (and not by a jump).
        *top = {block, held};
        top += (held != 0 || block->Continued) ? 1 : 0;
        block = reinterpret_cast<const Walk_Block*>(child);
        held = Block_Held(*block, position);
        tests += block->Kept;
    }
    stats[tested] += tests;
    stats[succeeded] += successes;
}

// A last-in, first-out stack of tree nodes, for the vista tree's row pruning: the one walk that needs one,
// as the others keep their places in Walk_Stack.
struct Project_Queue_Struct
{
    unsigned Current_Entries = 0;
    unsigned Max_Entries = 0;
    Project_Tree_Node_Struct** Nodes = nullptr;
};

extern Project_Queue_Struct* Node_Queue;
extern Priority_Queue_Struct* VLBuffer_Queue;

// Four planes through a common apex; a point p is inside a plane (n, d) when n . p - d <= 0.
struct Clip_Planes
{
    Vector normal[4];
    double distance[4];
};

// The largest polygon that clipping a quadrilateral against four planes can give, and room to spare.
inline constexpr int CLIP_POLYGON_ROOM = 20;

void Initialize_VLBuffer_Code();
void Deinitialize_VLBuffer_Code();  // a module that holds nothing is left alone
// Makes room for one more push onto Node_Queue.
void Reinitialize_VLBuffer_Code();
inline void Push_Node(Project_Tree_Node_Struct* node)
{
    if (Node_Queue->Current_Entries >= Node_Queue->Max_Entries)
        Reinitialize_VLBuffer_Code();
    Node_Queue->Nodes[Node_Queue->Current_Entries++] = node;
}

// The leaf() of a walk: the slab leaf goes to the queue when the ray enters its box.
struct Enqueue_Leaf
{
    Priority_Queue_Struct& queue;
    const Rayinfo_Struct& info;
    template <class Leaf>
    void operator()(const Leaf& leaf, bool) const { Check_And_Enqueue(queue, leaf.Node, leaf.Box, info); }
};

// The same for a ray that crosses all three slabs, so that the box test needs no look at each axis for a
// parallel one.
struct Enqueue_Plain_Leaf
{
    Priority_Queue_Struct& queue;
    const Rayinfo_Struct& info;

    // The slabs of Clip_To_Slab, narrowed without a jump, for the caller to check once: tmax only falls and
    // tmin only rises, so a check that fails on the way fails at the end, and one that holds after every
    // narrowing holds at the end. A depth that is not a number is never taken, as there.
    [[gnu::always_inline]] void Clip(const Bounding_Box_Struct& box, double& tmin, double& tmax) const
    {
        const auto slab = [&](int axis, bool positive, double& near, double& far) {
            const double inverse = info.Inverse_Direction[axis];
            const double t1 = (double{box.Lower_Corner[axis]} - info.Slab_Origin[axis]) * inverse;
            const double t2 = t1 + double{box.Lengths[axis]} * inverse;
            near = positive ? t1 : t2;
            far = positive ? t2 : t1;
        };
        double near, far;
        slab(0, info.Positive[0] != 0, tmin, tmax);
        slab(1, info.Positive[1] != 0, near, far);
        tmax = far < tmax ? far : tmax;
        tmin = near > tmin ? near : tmin;
        slab(2, info.Positive[2] != 0, near, far);
        tmax = far < tmax ? far : tmax;
        tmin = near > tmin ? near : tmin;
    }

    template <class Leaf>
    [[gnu::always_inline]] void operator()(const Leaf& leaf, bool infinite) const
    {
        if (infinite) {
            priority_queue_insert(queue, INFINITE_NODE_DEPTH, leaf.Node);
            return;
        }
        Count(STAT_BOUNDING_BOX_TESTS);
        double tmin, tmax;
        Clip(leaf.Box, tmin, tmax);
        if (tmax < SLAB_EXIT_MIN || tmin > tmax)
            return;
        Count(STAT_BOUNDING_BOX_TESTS_SUCCEEDED);
        priority_queue_insert(queue, tmin, leaf.Node);
    }

    // What operator() does for each leaf of a batch, their child words at the places of the bits of
    // leaves, in order: all boxes are tested first, two at a time where the instruction set allows, without
    // a jump on the outcome, and then the leaves entered are queued.
    [[gnu::always_inline]] void Test_All(const uint64_t* words, uint64_t leaves) const
    {
        constexpr unsigned ROOM = 64;  // one bit each
        double depths[ROOM];
        BBox_Tree_Struct* nodes[ROOM];
        uint64_t entered = 0;
        COUNTER tests = 0, successes = 0;
        // An infinite leaf is queued untested at INFINITE_NODE_DEPTH, in its place among the others.
        const auto take = [&](unsigned n, uint64_t word, bool inside) {
            const bool infinite = (word & WALK_INFINITE_BIT) != 0;
            depths[n] = infinite ? INFINITE_NODE_DEPTH : depths[n];
            entered |= uint64_t{infinite || inside} << n;
            tests += infinite ? 0 : 1;
            successes += !infinite && inside ? 1 : 0;
        };
        const auto node_of = [](uint64_t word) {
            return reinterpret_cast<BBox_Tree_Struct*>(word & ~(WALK_LEAF_BIT | WALK_INFINITE_BIT));
        };
        unsigned n = 0;
#ifdef __SSE2__
        if ((leaves & (leaves - 1)) != 0) {
            const Paired_Rayinfo pairs(info);
            For_Signs(
                pairs.Negative, [&]<unsigned Negative>() __attribute__((always_inline)) {
                    for (; (leaves & (leaves - 1)) != 0; n += 2) {
                        const uint64_t first = words[std::countr_zero(leaves)];
                        leaves &= leaves - 1;
                        const uint64_t second = words[std::countr_zero(leaves)];
                        leaves &= leaves - 1;
                        nodes[n] = node_of(first);
                        nodes[n + 1] = node_of(second);
                        const int rejected =
                            Rejected_Boxes<Negative>(Leaf_Pair(nodes[n]->BBox, nodes[n + 1]->BBox), pairs, depths + n);
                        take(n, first, (rejected & 1) == 0);
                        take(n + 1, second, (rejected & 2) == 0);
                    }
                });
        }
#endif
        for (; leaves != 0; leaves &= leaves - 1, n++) {
            const uint64_t word = words[std::countr_zero(leaves)];
            nodes[n] = node_of(word);
            double tmax;
            Clip(nodes[n]->BBox, depths[n], tmax);
            take(n, word, !(tmax < SLAB_EXIT_MIN || depths[n] > tmax));
        }
        stats[STAT_BOUNDING_BOX_TESTS] += tests;
        stats[STAT_BOUNDING_BOX_TESTS_SUCCEEDED] += successes;
        for (; entered != 0; entered &= entered - 1) {
            const unsigned k = std::countr_zero(entered);
            priority_queue_insert(queue, depths[k], nodes[k]);
        }
    }

#ifdef __SSE2__
    // The loads of Rejected_Boxes for two leaves' boxes: each coordinate of both, widened to double.
    struct Leaf_Pair
    {
        __m128d values[SLAB_COORDINATES];
        Leaf_Pair(const Bounding_Box_Struct& a, const Bounding_Box_Struct& b)
        {
            static_assert(sizeof(Bounding_Box_Struct) == 6 * sizeof(float));
            // Two floats at a time: the lower corner's x and y, its z and the lengths' x, the lengths' y and z.
            const auto two = [](const Bounding_Box_Struct& box, int at) {
                const auto* floats = reinterpret_cast<const float*>(&box) + at;
                return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(floats))));
            };
            for (int at = 0; at < SLAB_COORDINATES; at += 2) {
                const __m128d from_a = two(a, at), from_b = two(b, at);
                values[at] = _mm_unpacklo_pd(from_a, from_b);
                values[at + 1] = _mm_unpackhi_pd(from_a, from_b);
            }
        }
        __m128d operator()(Slab_Coordinate k) const { return values[k]; }
    };
#endif
};

// Calls walk(leaf) with the leaf() that sends the slab leaves it is given to the queue: the plain one when
// the ray crosses all three slabs.
template <class Walk>
void Enqueue_Each(Priority_Queue_Struct& queue, const Rayinfo_Struct& info, Walk walk)
{
    if (!info.Crossing)
        return walk(Enqueue_Leaf{queue, info});
    walk(Enqueue_Plain_Leaf{queue, info});
}

// Collect_Leaves with the leaves going to the queue.
template <class Lanes>
void Enqueue_Leaves(const Walk_Block& root, const Lanes& position, Stat_Id tested, Stat_Id succeeded,
                    Priority_Queue_Struct& queue, const Rayinfo_Struct& info)
{
    Enqueue_Each(queue, info, [&](auto leaf) { Collect_Leaves(root, position, tested, succeeded, leaf); });
}

void Destroy_Project_Tree(Project_Tree_Node_Struct* node);  // not null

// Clips a convex polygon of count vertices in place against the four planes in order; points has room
// for CLIP_POLYGON_ROOM vertices.
void Clip_Polygon(Vector* points, int& count, const Clip_Planes& planes);

// How one buffer sees the slab tree while its projection tree is built.
struct Tree_Projection
{
    const char* node_tag;  // memory tags of inner nodes and of leaves
    const char* leaf_tag;
    // False when the slab node and all below it cannot be seen; null: every node may be.
    bool (*node_visible)(const BBox_Tree_Struct* node, const void* context);
    // The rectangle of a slab leaf; empty when it cannot be seen.
    Project_Struct (*project_leaf)(const BBox_Tree_Struct* leaf, const void* context);
    const void* context;
    bool vista;  // the vista tree's column edges; otherwise a light tree's edges
};

// The projection tree of a slab subtree: invisible branches left out, single-child chains collapsed, and
// each inner node packed, its row masks set as if a row kept every child. Null when nothing below the node
// is visible.
Project_Tree_Node_Struct* Build_Project_Tree(const BBox_Tree_Struct* node, const Tree_Projection& projection);

// A pixel or face coordinate from a projected value that clipping holds to the plane; anything else is
// held to the int range first, so that no conversion overflows.
int Truncated_Coordinate(double value);
