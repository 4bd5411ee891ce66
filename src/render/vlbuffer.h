// Projection trees, shared by the vista buffer and the light buffers: the bounding-slab tree seen from one
// fixed point and flattened onto a plane, each visible node keeping the integer rectangle its bounds cover.
// A ray from that point then tests only the leaves whose rectangles hold its own position on the plane.
#pragma once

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
// The vista tree's current row misses the root; below the root, the row links say it instead.
inline constexpr unsigned short PROJECT_PRUNED_FLAG = 0x80;

// What a walk adds up for an inner node that holds the position: its number of children, all tested, in
// the low 32 bits, and 1 in the high ones, counting the node as one that held it.
inline constexpr uint64_t Walk_Weight(unsigned entries) { return entries + (uint64_t{1} << 32); }

struct Project_Tree_Node_Struct;

// A walk visits a node's children from the last to the first, each child's subtree whole before the next:
// the order of a walk that pushes the children holding the ray's position and pops the last first. It is
// the order in which leaves reach the priority queue, and so decides which of equal depths comes out
// first. Each node is threaded in that order: Down is the first node below it (its last child; null for a
// leaf) and Skip the node that follows it and everything below it (the child before it, or its parent's
// Skip). A walk goes Down from a node that holds the position and along Skip from one that does not, so it
// reaches exactly the children of the nodes that hold it, without a stack. Weight is an inner node's
// Walk_Weight of its Entries.
struct Project_Thread
{
    Project_Tree_Node_Struct* Skip = nullptr;
    Project_Tree_Node_Struct* Down = nullptr;
    uint64_t Weight = 0;
};

// Light trees: the edges of a node and of its Skip in 16 bits each, held to the 16-bit range (which
// changes no answer for the light buffers' positions, all within +-32000), so that a walk tests both at
// once; and the node after both, the Skip of the Skip.
struct Project_Pair
{
    int16_t Edges[8];
    Project_Tree_Node_Struct* Skip2;
};

struct Project_Tree_Node_Struct
{
    // What the walks read, first: the rectangle as x1, y1, ~x2, ~y2, so that the node holds a position
    // (x, y) when no edge is greater than the same lane of (x, y, ~x, ~y); ~ turns the order round
    // without overflow.
    int Edges[4] = {};
    Project_Thread Thread;
    union {
        // Vista trees: the thread over the children that the current row keeps. An inner node whose
        // children the row all prunes leads on to its Skip.
        Project_Thread Row{};
        Project_Pair Pair;  // light trees
    };

    unsigned short Flags = 0;
    BBox_Tree_Struct* Node = nullptr;  // the slab node; for a leaf the slab leaf, whose Leaf is the object
    Project_Struct Project{};          // covers everything below the node
    unsigned Entries = 0;              // inner nodes only, as is the array below
    Project_Tree_Node_Struct** Child_Nodes = nullptr;
};

// A leaf keeps its slab leaf's box widened to double, for the box test of the walks made for a ray's signs.
// Lower is the box's lower corner less the tree's origin (see Tree_Projection), where the tree has one.
struct Project_Leaf_Struct : Project_Tree_Node_Struct
{
    double Lower[3] = {};
    double Lengths[3] = {};
    bool Infinite = false;  // the slab leaf's Infinite
};

// Where every thread ends: a node that holds every position and stands for no object; one for the light
// trees, whose pair edges hold every position too, and one for the vista tree.
extern Project_Tree_Node_Struct Light_Walk_End;
extern Project_Tree_Node_Struct Vista_Walk_End;

// A position on the plane as the lanes (x, y, ~x, ~y) that a node's edges are compared with. The vista
// walk tests columns only: both its row lanes stand at INT_MAX, which no edge exceeds.
class Walk_Position
{
public:
    static Walk_Position At(int x, int y) { return Walk_Position(x, y, ~x, ~y); }
    static Walk_Position At_Column(int x) { return Walk_Position(x, INT_MAX, ~x, INT_MAX); }

#ifdef __SSE2__
    bool Held_By(const Project_Tree_Node_Struct& node) const
    {
        const __m128i edges = _mm_loadu_si128(reinterpret_cast<const __m128i*>(node.Edges));
        return _mm_movemask_epi8(_mm_cmpgt_epi32(edges, lanes)) == 0;
    }
    // Bit 0: the node holds the position; bit 1: its Skip does. For positions within +-32000 only.
    unsigned Pair_Held_By(const Project_Tree_Node_Struct& node) const
    {
        const __m128i edges = _mm_loadu_si128(reinterpret_cast<const __m128i*>(node.Pair.Edges));
        const __m128i greater = _mm_cmpgt_epi16(edges, pair_lanes);
        const __m128i held = _mm_cmpeq_epi32(_mm_packs_epi16(greater, greater), _mm_setzero_si128());
        return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(held))) & 3u;
    }

private:
    // The pair lanes are the four lanes twice, held to the 16-bit range by the packing.
    Walk_Position(int x, int y, int not_x, int not_y)
        : lanes(_mm_setr_epi32(x, y, not_x, not_y)), pair_lanes(_mm_packs_epi32(lanes, lanes))
    {
    }
    __m128i lanes;
    __m128i pair_lanes;
#else
    bool Held_By(const Project_Tree_Node_Struct& node) const
    {
        return node.Edges[0] <= lanes[0] && node.Edges[1] <= lanes[1] && node.Edges[2] <= lanes[2] &&
               node.Edges[3] <= lanes[3];
    }
    unsigned Pair_Held_By(const Project_Tree_Node_Struct& node) const
    {
        return (Held_By(node) ? 1u : 0u) | (Held_By(*node.Thread.Skip) ? 2u : 0u);
    }

private:
    Walk_Position(int x, int y, int not_x, int not_y) : lanes{x, y, not_x, not_y} {}
    int lanes[4];
#endif
};

// Gives leaf() each leaf below root whose rectangle holds the position, in walk order, along the threads
// picked by Thread (&Project_Tree_Node_Struct::Thread or ::Row) that end at end; root is an inner node that
// holds the position, counted by the caller. The nodes reached are the children of each inner node that
// holds the position: they count as tested, and those that hold it as succeeded. Paired: the light
// trees' pair test.
template <Project_Thread Project_Tree_Node_Struct::*Thread, bool Paired, class Leaf>
void Collect_Leaves(const Project_Tree_Node_Struct& root, const Project_Tree_Node_Struct& end,
                    const Walk_Position& position, Stat_Id tested, Stat_Id succeeded, Leaf leaf)
{
    uint64_t inner = (root.*Thread).Weight - Walk_Weight(0);
    COUNTER leaves = 0;
    for (Project_Tree_Node_Struct* node = (root.*Thread).Down;;) {
        if constexpr (Paired) {
            // Two nodes a step along the thread, laid out as the single steps below.
            unsigned held = position.Pair_Held_By(*node);
            if (held == 0)
                do
                    node = node->Pair.Skip2;
                while ((held = position.Pair_Held_By(*node)) == 0);
            Project_Tree_Node_Struct* const skip = (node->*Thread).Skip;
            node = (held & 1u) ? node : skip;
        } else {
            // As a while loop, but laid out so that passing a node costs one jump, not two.
            if (!position.Held_By(*node))
                do
                    node = (node->*Thread).Skip;
                while (!position.Held_By(*node));
        }
        const Project_Thread& links = node->*Thread;
        Project_Tree_Node_Struct* next = links.Down;
        if (next == nullptr) {
            if (node == &end)
                break;
            leaves++;
            leaf(*node);
            next = links.Skip;
        } else {
            inner += links.Weight;
        }
        node = next;
    }
    stats[tested] += inner & 0xFFFFFFFFu;
    stats[succeeded] += (inner >> 32) + leaves;
}

// A last-in, first-out stack of tree nodes, reused by every walk that needs one.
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
    void operator()(const Project_Tree_Node_Struct& leaf) const
    {
        Check_And_Enqueue(queue, leaf.Node, leaf.Node->BBox, info);
    }
};

// The same for a ray that crosses all three slabs, whose direction has the Negative signs (bit k: the
// component k is negative), so that the box test chooses near and far without looking at the ray. From_Origin:
// the leaves' lower corners are kept less the ray's origin, which is then not taken off again.
template <unsigned Negative, bool From_Origin = false>
struct Enqueue_Plain_Leaf
{
    Priority_Queue_Struct& queue;
    const Rayinfo_Struct& info;
    [[gnu::always_inline]] void operator()(const Project_Tree_Node_Struct& leaf) const
    {
        const auto& box = static_cast<const Project_Leaf_Struct&>(leaf);
        if (box.Infinite) {
            priority_queue_insert(queue, INFINITE_NODE_DEPTH, leaf.Node);
            return;
        }
        Count(STAT_BOUNDING_BOX_TESTS);
        // Taking 0 off leaves every double as it is, so the compiler drops it.
        const auto origin = [this](int axis) { return From_Origin ? 0.0 : info.Slab_Origin[axis]; };
        double tmin = -BOUND_HUGE;
        double tmax = BOUND_HUGE;
        if (!Clip_To_Slab<true, true>(origin(0), info.Inverse_Direction[0], 1, !(Negative & 1), box.Lower[0],
                                      box.Lengths[0], tmin, tmax) ||
            !Clip_To_Slab<false, true>(origin(1), info.Inverse_Direction[1], 1, !(Negative & 2), box.Lower[1],
                                       box.Lengths[1], tmin, tmax) ||
            !Clip_To_Slab<false, true>(origin(2), info.Inverse_Direction[2], 1, !(Negative & 4), box.Lower[2],
                                       box.Lengths[2], tmin, tmax))
            return;
        Count(STAT_BOUNDING_BOX_TESTS_SUCCEEDED);
        priority_queue_insert(queue, tmin, leaf.Node);
    }
};

// Collect_Leaves with the leaves going to the queue, by a walk made for the ray's signs when the ray crosses
// all three slabs. From_Origin: the tree's leaves keep their corners less the ray's origin.
template <Project_Thread Project_Tree_Node_Struct::*Thread, bool Paired, bool From_Origin = false>
void Enqueue_Leaves(const Project_Tree_Node_Struct& root, const Project_Tree_Node_Struct& end,
                    const Walk_Position& position, Stat_Id tested, Stat_Id succeeded, Priority_Queue_Struct& queue,
                    const Rayinfo_Struct& info)
{
    const auto walk = [&](auto leaf) {
        Collect_Leaves<Thread, Paired>(root, end, position, tested, succeeded, leaf);
    };
    if (!info.Crossing)
        return walk(Enqueue_Leaf{queue, info});
    switch (info.Negative) {
    case 0: return walk(Enqueue_Plain_Leaf<0, From_Origin>{queue, info});
    case 1: return walk(Enqueue_Plain_Leaf<1, From_Origin>{queue, info});
    case 2: return walk(Enqueue_Plain_Leaf<2, From_Origin>{queue, info});
    case 3: return walk(Enqueue_Plain_Leaf<3, From_Origin>{queue, info});
    case 4: return walk(Enqueue_Plain_Leaf<4, From_Origin>{queue, info});
    case 5: return walk(Enqueue_Plain_Leaf<5, From_Origin>{queue, info});
    case 6: return walk(Enqueue_Plain_Leaf<6, From_Origin>{queue, info});
    default: return walk(Enqueue_Plain_Leaf<7, From_Origin>{queue, info});
    }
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
    bool rows;  // the vista tree: row threads; otherwise light trees, with their pair edges
    // Where the rays that walk the tree start, when they all start at one point: the leaves keep their
    // lower corners less it. Null: the corners as they are.
    const Vector* origin = nullptr;
};

// The projection tree of a slab subtree: invisible branches left out, single-child chains collapsed, each
// node threaded in walk order, and its row thread set as if a row kept every node or its pair edges set.
// Null when nothing below the node is visible.
Project_Tree_Node_Struct* Build_Project_Tree(const BBox_Tree_Struct* node, const Tree_Projection& projection);

// A pixel or face coordinate from a projected value that clipping holds to the plane; anything else is
// held to the int range first, so that no conversion overflows.
int Truncated_Coordinate(double value);
