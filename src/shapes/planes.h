// The infinite plane: the points P with Normal . P + Distance = 0; the inside is where the sum is negative.
// Compute_Plane_Min_Max bounds the inside half-space for CSG intersections and quadrics.
#pragma once

#include "foundation/objects.h"

struct Plane_Struct : Object_Struct
{
    Vector Normal{0.0, 1.0, 0.0};  // unit length
    double Distance = 0.0;

    static constexpr const char* What = "plane";  // the allocation
};

extern const Methods_Struct Plane_Methods;

Plane_Struct* Create_Plane();
void Compute_Plane_BBox(Plane_Struct* plane);

// The depth of the hit within the plane's window [1e-6, 1e7]. Counts a plane test and its success.
bool Intersect_Plane(const Ray_Struct& ray, const Plane_Struct* plane, double* depth);

// Limits on the world axes that contain the plane's inside half-space (+-1e10 where nothing is known).
void Compute_Plane_Min_Max(const Plane_Struct* plane, Vector& min, Vector& max);
