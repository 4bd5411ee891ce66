// The bicubic patch: a Bezier surface over a 4 x 4 net of control points. A ray is met by cutting the
// net in halves until a piece is flat enough or the steps are used up, and intersecting the two triangles
// of the piece's corners; the normal and uv come from the exact surface at the hit's parameters. Type 0
// cuts anew for every ray; type 1 keeps a tree of the pieces with bounding spheres, built once. The patch
// is transformed in place, has no inside and cannot be inverted.
#pragma once

#include "foundation/objects.h"

inline constexpr int PATCH_TYPE_SUBDIVIDE = 0;
inline constexpr int PATCH_TYPE_TREE = 1;

inline constexpr int BEZIER_INTERIOR_NODE = 0;
inline constexpr int BEZIER_LEAF_NODE = 1;

using Bezier_Net = Vector[4][4];

// A leaf: the parameter bounds of its piece and the piece's corners [0][0], [0][3], [3][3], [3][0].
struct Bezier_Vertices_Struct
{
    float UV_Bounds[4];  // s0, s1, t0, t1
    Vector Vertices[4];
};

struct Bezier_Node_Struct
{
    int Node_Type = BEZIER_INTERIOR_NODE;
    Vector Center;  // of the piece's bounding sphere
    double Radius_Squared = 0.0;
    int Count = 0;                               // children of an interior node: 2 or 4
    Bezier_Node_Struct** Children = nullptr;     // of an interior node
    Bezier_Vertices_Struct* Vertices = nullptr;  // of a leaf
};

struct Bicubic_Patch_Struct : Object_Struct
{
    int Patch_Type = -1;
    int U_Steps = 0;  // how often the range of s (the first index) may be halved
    int V_Steps = 0;  // how often the range of t (the second index) may be halved
    Bezier_Net Control_Points{};
    UV_Vect UV_Corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};  // at (s, t) = (0, 0), (0, 1), (1, 1), (1, 0)
    double Flatness = 0.0;   // a piece whose control points all lie nearer its corner plane is flat
    double Accuracy = 0.01;  // kept for the scene; the intersection does not use it
    // A type 1 patch's tree, built whenever the net changes, so that no ray builds or allocates.
    Bezier_Node_Struct* Subdivision_Tree = nullptr;

    static constexpr const char* What = "bicubic patch";  // the allocation
};

extern const Methods_Struct Bicubic_Patch_Methods;

Bicubic_Patch_Struct* Create_Bicubic_Patch();

// Drops the tree of the old net and, for a type 1 patch, builds the tree of the new one. A tree too
// large for memory thus stops the parse, before any picture is begun.
void Precompute_Patch_Values(Bicubic_Patch_Struct* patch);
void Compute_Bicubic_Patch_BBox(Bicubic_Patch_Struct* patch);

// The point P(s, t) of the net and its unit normal ((1, 0, 0) where the surface has none).
void bezier_value(const Bezier_Net& net, double s, double t, Vector& point, Vector& normal);
