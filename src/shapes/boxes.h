// The axis-aligned box between two corners, given a transform for rotations and general transforms.
// Intersect_Box also serves the isosurface container, the height field and the parametric surface.
#pragma once

#include "foundation/objects.h"

// Face codes, kept in an entry's Shape_Int1. 0: no face (the ray starts inside the slab or runs parallel
// to it, or the exit lies beyond the cap).
inline constexpr int BOX_SIDE_X_MIN = 1;  // at Corner1.x
inline constexpr int BOX_SIDE_X_MAX = 2;  // at Corner2.x
inline constexpr int BOX_SIDE_Y_MIN = 3;
inline constexpr int BOX_SIDE_Y_MAX = 4;
inline constexpr int BOX_SIDE_Z_MIN = 5;
inline constexpr int BOX_SIDE_Z_MAX = 6;

// Invariant: Corner1 <= Corner2 on every axis.
struct Box_Struct : Object_Struct
{
    Vector Corner1{-1.0, -1.0, -1.0};
    Vector Corner2{1.0, 1.0, 1.0};

    static constexpr const char* What = "box";  // the allocation
};

extern const Methods_Struct Box_Methods;

Box_Struct* Create_Box();
void Compute_Box_BBox(Box_Struct* box);

// Entry and exit depth (depth1 <= depth2) and faces of the ray through the box between the corners; with
// a transform the ray is taken into the box's frame first. Counts nothing.
bool Intersect_Box(const Ray_Struct& ray, const Transform_Struct* trans, const Vector& corner1, const Vector& corner2,
                   double* depth1, double* depth2, int* side1, int* side2);
