// The flat triangle and the smooth triangle, whose shading normal is blended from three vertex normals.
// Both keep their vertices in world coordinates and have no Trans: a transform moves the vertices and the
// plane is computed again. They have no inside; a triangle without area is marked DEGENERATE_FLAG and is
// never hit.
#pragma once

#include "foundation/objects.h"

struct Triangle_Struct : Object_Struct
{
    Vector Face_Normal{0.0, 1.0, 0.0};  // unit length
    double Plane_Distance = 0.0;        // -(Face_Normal . Vertex1)
    // The axis (0 x, 1 y, 2 z) dropped to project the triangle onto a coordinate plane: the largest
    // component of Face_Normal.
    unsigned Dominant_Axis : 2 = 0;
    // Smooth triangles: the largest component of Vertex3 - Vertex2.
    unsigned Interpolation_Axis : 2 = 0;
    Vector Vertex1{0.0, 0.0, 0.0};
    Vector Vertex2{1.0, 0.0, 0.0};
    Vector Vertex3{0.0, 1.0, 0.0};

    static constexpr const char* What = "triangle";  // the allocation
};

struct Smooth_Triangle_Struct : Triangle_Struct
{
    Vector Vertex_Normal1{0.0, 1.0, 0.0};
    Vector Vertex_Normal2{0.0, 1.0, 0.0};
    Vector Vertex_Normal3{0.0, 1.0, 0.0};
    // s(P) = Interpolation_Vector . (P - Vertex1) is 0 at Vertex1 and 1 on the edge Vertex2-Vertex3.
    // Zero until Compute_Triangle sets it.
    Vector Interpolation_Vector{0.0, 0.0, 0.0};

    static constexpr const char* What = "smooth triangle";
};

extern const Methods_Struct Triangle_Methods;
extern const Methods_Struct Smooth_Triangle_Methods;
extern const Methods_Struct Smooth_Color_Triangle_Methods;  // the slots of Smooth_Triangle_Methods

Triangle_Struct* Create_Triangle();
Smooth_Triangle_Struct* Create_Smooth_Triangle();

// Plane, axes, winding, the smooth data and the box from the vertices. False, with DEGENERATE_FLAG set,
// for a triangle without area (its box is then left as it was) or a smooth triangle whose vertex normals
// do not all lie on one side of its face.
bool Compute_Triangle(Triangle_Struct* triangle, bool smooth);
void Compute_Triangle_BBox(Triangle_Struct* triangle);

// The depth of the hit within [1e-6, 1e7]. Counts a triangle test and its success.
bool Intersect_Triangle(const Ray_Struct& ray, const Triangle_Struct* triangle, double* depth);

// The fraction of the way from v1 to the edge v2-v3 at which the point lies, along the line from v1
// through it. 0, with a note on standard error, when the edge point cannot be solved for.
double Calculate_Smooth_T(const Vector& point, const Vector& v1, const Vector& v2, const Vector& v3);
