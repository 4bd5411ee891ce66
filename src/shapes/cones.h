// The truncated cone and the cylinder, capped or open: one record and one table, CYLINDER_FLAG telling
// a cylinder. Both are kept in a normalised local frame in Trans: the cone x^2 + y^2 = z^2 between
// z = Cap_Distance and z = 1, the cylinder x^2 + y^2 = 1 between z = 0 and z = 1.
#pragma once

#include "foundation/objects.h"

// Part codes, kept in an entry's Shape_Int1.
inline constexpr int CONE_PART_BASE = 1;  // the cap at z = Cap_Distance, at Base
inline constexpr int CONE_PART_CAP = 2;   // the cap at z = 1, at Apex
inline constexpr int CONE_PART_SIDE = 3;  // the lateral surface

// After set-up Apex is the wide end. A cone whose larger radius is 0 is DEGENERATE_FLAG: never hit,
// containing nothing, its box that of its end points.
struct Cone_Struct : Object_Struct
{
    Vector Apex{0.0, 0.0, 1.0};
    Vector Base{0.0, 0.0, 0.0};
    double Apex_Radius = 1.0;
    double Base_Radius = 0.0;
    double Cap_Distance = 0.0;  // local z of the small end

    static constexpr const char* What = "cone";  // the allocation
};

// Hits in the order side, apex cap, base cap; depths are world depths.
struct Cone_Intersection_Structure
{
    double Depth;
    int Part;  // a CONE_PART_ code
};
inline constexpr int MAX_CONE_HITS = 4;

extern const Methods_Struct Cone_Methods;

Cone_Struct* Create_Cone();
Cone_Struct* Create_Cylinder();
// Build the local frame from the end points and radii; they overwrite Trans, so they run before any
// transform. Fatal for end points closer than 1e-10.
void Compute_Cone_Data(Object_Struct* object);
void Compute_Cylinder_Data(Object_Struct* object);
void Compute_Cone_BBox(Cone_Struct* cone);

// The hits of the ray, 0 to 4, written to list. Counts a test, and a success when anything was hit.
int intersect_cone(const Ray_Struct& ray, const Cone_Struct* cone, Cone_Intersection_Structure* list);
