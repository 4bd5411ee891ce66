// The flat disc, with an optional round hole: the ring Inner_Radius_Squared <= x^2 + y^2 <=
// Outer_Radius_Squared of the local plane z = 0, its solid the half-space z < 0.
#pragma once

#include "foundation/objects.h"

// A disc whose normal has no direction (zero or not finite) is DEGENERATE_FLAG: never hit, containing
// nothing, its box that of a sphere of the outer radius about Center.
struct Disc_Struct : Object_Struct
{
    Vector Center{0.0, 0.0, 0.0};
    Vector Normal{0.0, 0.0, 1.0};  // world unit normal, kept in step with every transform
    double Plane_Distance = 0.0;   // -(Normal . Center) as parsed
    double Inner_Radius_Squared = 0.0;
    double Outer_Radius_Squared = 1.0;

    static constexpr const char* What = "disc";  // the allocation
};

extern const Methods_Struct Disc_Methods;

Disc_Struct* Create_Disc();
// The local frame from Center and Normal; it overwrites Trans, so it runs before any transform.
void Compute_Disc(Disc_Struct* disc);
void Compute_Disc_BBox(Disc_Struct* disc);

// The world depth of the hit, within (0.001, 1e7). Counts a disc test and its success.
bool Intersect_Disc(const Ray_Struct& ray, const Disc_Struct* disc, double* depth);
