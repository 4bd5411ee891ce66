// The flat polygon: one or more closed outlines (holes and islands) in one plane. The points are kept as
// 2-D points of a local frame in which the polygon lies in the plane z = 0, shared between copies; Trans
// maps that frame to the world. It has no inside; a polygon whose points span no plane, or do not lie in
// one, is marked DEGENERATE_FLAG and is never hit.
#pragma once

#include "foundation/objects.h"

// Shared by the copies of a polygon; freed with the last of them.
struct Polygon_Data_Struct
{
    int References = 1;
    int Number_Of_Points = 0;
    // In the order given: each outline is closed by a repeat of its first point, and the next one starts
    // right after that repeat.
    UV_Vect* Points = nullptr;
};

struct Polygon_Struct : Object_Struct
{
    Vector Normal{0.0, 0.0, 1.0};  // world normal, unit length
    Polygon_Data_Struct* Points_Data = nullptr;

    static constexpr const char* What = "polygon";  // the allocation
};

extern const Methods_Struct Polygon_Methods;

Polygon_Struct* Create_Polygon();

// The local frame, the 2-D points and the box, from `number` world points. Warns, and marks the polygon
// degenerate, when the points span no plane or do not lie in one.
void Compute_Polygon(Polygon_Struct* polygon, int number, const Vector* points);
void Compute_Polygon_BBox(Polygon_Struct* polygon);

// The world depth of the hit; the window [1e-8, 1e7] applies to the depth along the normalised local
// ray. Counts a polygon test and its success.
bool intersect_poylgon(const Ray_Struct& ray, const Polygon_Struct* polygon, double* depth);

// The crossing-number test of the point (u, v) against every outline of the points.
bool in_polygon(int number, const UV_Vect* points, double u, double v);
