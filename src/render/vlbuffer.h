// Projection trees, shared by the vista buffer and the light buffers: the bounding-slab tree seen from one
// fixed point and flattened onto a plane, each visible node keeping the integer rectangle its bounds cover.
// A ray from that point then tests only the leaves whose rectangles hold its own position on the plane.
#pragma once

#include <climits>
#include <cstddef>

#include "foundation/bbox.h"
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
inline constexpr unsigned short PROJECT_PRUNED_FLAG = 0x80;  // the vista tree's current row misses the node

struct Project_Tree_Node_Struct
{
    unsigned short Flags = 0;
    BBox_Tree_Struct* Node = nullptr;  // the slab node; for a leaf the slab leaf, whose Leaf is the object
    Project_Struct Project{};          // covers everything below the node
    unsigned Entries = 0;              // inner nodes only
    Project_Tree_Node_Struct** Child_Nodes = nullptr;
};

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
};

// The projection tree of a slab subtree: invisible branches left out, single-child chains collapsed.
// Null when nothing below the node is visible.
Project_Tree_Node_Struct* Build_Project_Tree(const BBox_Tree_Struct* node, const Tree_Projection& projection);

// A pixel or face coordinate from a projected value that clipping holds to the plane; anything else is
// held to the int range first, so that no conversion overflows.
int Truncated_Coordinate(double value);
