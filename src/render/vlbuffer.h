// Projection trees, shared by the vista buffer and the light buffers: the bounding-slab tree seen from one
// fixed point and flattened onto a plane, each visible node keeping the integer rectangle its bounds cover.
// A ray from that point then tests only the leaves whose rectangles hold its own position on the plane.
#pragma once

#include <climits>
#include <cstddef>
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
// The vista tree's current row misses the root; below the root, the parent's row lanes say it instead.
inline constexpr unsigned short PROJECT_PRUNED_FLAG = 0x80;

// The rectangles of up to four children side by side, one array for each edge, so that one position is
// tested against all four at once. Unused lanes hold an empty rectangle.
inline constexpr unsigned LANES = 4;
struct Rect_Lanes
{
    int x1[LANES], y1[LANES], x2[LANES], y2[LANES];
};
// The columns of up to four vista tree children on the current image row; empty (x1 > x2) where the row
// prunes the child.
struct Span_Lanes
{
    int x1[LANES], x2[LANES];
};
inline constexpr unsigned Lane_Groups(unsigned entries) { return (entries + LANES - 1) / LANES; }

struct Project_Tree_Node_Struct
{
    unsigned short Flags = 0;
    BBox_Tree_Struct* Node = nullptr;  // the slab node; for a leaf the slab leaf, whose Leaf is the object
    Project_Struct Project{};          // covers everything below the node
    unsigned Entries = 0;              // inner nodes only, as are the arrays below
    Project_Tree_Node_Struct** Child_Nodes = nullptr;  // room for whole groups of four
    // The children's rectangles in groups of four, child i in lane i % 4 of group i / 4: what the walks
    // read, so that a child is reached only when its rectangle holds the ray.
    Rect_Lanes* Child_Lanes = nullptr;
    // Vista trees only: each child's columns on the current row, and how many children the row keeps. Row
    // pruning writes them into the parent in place of the children's own flags.
    Span_Lanes* Row_Lanes = nullptr;
    unsigned Row_Entries = 0;
};

// A position on the plane repeated across the four lanes.
struct Lane_Position
{
#ifdef __SSE2__
    __m128i x, y;
    Lane_Position(int px, int py) : x(_mm_set1_epi32(px)), y(_mm_set1_epi32(py)) {}
#else
    int x, y;
    Lane_Position(int px, int py) : x(px), y(py) {}
#endif
};

// The lanes whose rectangles hold the position, as bits from lane 0 up. Unused lanes hold an empty
// rectangle and a position never lies at INT_MAX, so they never answer.
inline unsigned Lanes_Holding(const Rect_Lanes& lanes, const Lane_Position& p)
{
#ifdef __SSE2__
    const auto load = [](const int* edge) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(edge)); };
    const __m128i outside =
        _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(load(lanes.x1), p.x), _mm_cmpgt_epi32(p.x, load(lanes.x2))),
                     _mm_or_si128(_mm_cmpgt_epi32(load(lanes.y1), p.y), _mm_cmpgt_epi32(p.y, load(lanes.y2))));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(outside))) ^ 0xFu;
#else
    unsigned holding = 0;
    for (unsigned i = 0; i < LANES; i++)
        if (lanes.x1[i] <= p.x && p.x <= lanes.x2[i] && lanes.y1[i] <= p.y && p.y <= lanes.y2[i])
            holding |= 1u << i;
    return holding;
#endif
}

// The same for a column against the row's spans; only p.x counts.
inline unsigned Lanes_Holding(const Span_Lanes& lanes, const Lane_Position& p)
{
#ifdef __SSE2__
    const auto load = [](const int* edge) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(edge)); };
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(load(lanes.x1), p.x), _mm_cmpgt_epi32(p.x, load(lanes.x2)));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(outside))) ^ 0xFu;
#else
    unsigned holding = 0;
    for (unsigned i = 0; i < LANES; i++)
        if (lanes.x1[i] <= p.x && p.x <= lanes.x2[i])
            holding |= 1u << i;
    return holding;
#endif
}

// A last-in, first-out stack of tree nodes, reused by every walk.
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

// Opens one inner node of a walk that pushes the children holding the ray's position in order and pops
// the last first. Children are looked at from the last: leaves up to the last inner child go straight to
// leaf(), as the walk would have taken them first; the children before that inner one are pushed, in
// order, and the inner one is returned to be taken next. Null when no inner child holds the position.
template <class Holding, class Leaf>
Project_Tree_Node_Struct* Open_Node(const Project_Tree_Node_Struct& node, Stat_Id succeeded, Holding holding,
                                    Leaf leaf)
{
    Project_Tree_Node_Struct** children = node.Child_Nodes;
    for (unsigned group = Lane_Groups(node.Entries); group-- > 0;) {
        for (unsigned bits = holding(node, group); bits != 0;) {
            const unsigned lane = 31u - static_cast<unsigned>(__builtin_clz(bits));
            Project_Tree_Node_Struct* child = children[group * LANES + lane];
            Count(succeeded);
            if (child->Flags == PROJECT_LEAF_FLAG) {
                leaf(*child);
                bits &= ~(1u << lane);
                continue;
            }
            for (unsigned before = 0; before < group; before++)
                for (unsigned lower = holding(node, before); lower != 0; lower &= lower - 1) {
                    Count(succeeded);
                    Push_Node(children[before * LANES + static_cast<unsigned>(__builtin_ctz(lower))]);
                }
            for (unsigned lower = bits & ((1u << lane) - 1u); lower != 0; lower &= lower - 1) {
                Count(succeeded);
                Push_Node(children[group * LANES + static_cast<unsigned>(__builtin_ctz(lower))]);
            }
            return child;
        }
    }
    return nullptr;
}

// Gives leaf() each leaf below root whose rectangle holds the ray's position, in the order of a walk that
// pushes the children that hold it in order and pops the last first: the order in which leaves reach the
// priority queue, and so which of equal depths comes out first. open(node) counts an inner node's tests
// and tells whether to look into it; holding(node, group) gives the bits of the children of that group of
// four that hold the position, each counted as succeeded. Leaves are the nodes whose Flags are
// PROJECT_LEAF_FLAG alone.
template <class Open, class Holding, class Leaf>
void Collect_Leaves(Project_Tree_Node_Struct* root, Stat_Id succeeded, Open open, Holding holding, Leaf leaf)
{
    Node_Queue->Current_Entries = 0;
    Project_Tree_Node_Struct* node = root;
    for (;;) {
        Project_Tree_Node_Struct* next = nullptr;
        if (node->Flags == PROJECT_LEAF_FLAG)
            leaf(*node);
        else if (open(*node))
            next = Open_Node(*node, succeeded, holding, leaf);
        if (next == nullptr) {
            if (Node_Queue->Current_Entries == 0)
                return;
            next = Node_Queue->Nodes[--Node_Queue->Current_Entries];
        }
        node = next;
    }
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
    bool row_columns;  // inner nodes keep the columns of the current row (the vista tree)
};

// The projection tree of a slab subtree: invisible branches left out, single-child chains collapsed.
// Null when nothing below the node is visible.
Project_Tree_Node_Struct* Build_Project_Tree(const BBox_Tree_Struct* node, const Tree_Projection& projection);

// A pixel or face coordinate from a projected value that clipping holds to the plane; anything else is
// held to the int range first, so that no conversion overflows.
int Truncated_Coordinate(double value);
