// The torus: in its local frame a ring of radius Major_Radius around the y axis in the plane y = 0, with
// a tube of radius Minor_Radius. A ray meets it where a quartic of its parameter vanishes, solved in
// closed form or, with STURM_FLAG, by Sturm sequences.
#pragma once

#include "foundation/objects.h"

struct Torus_Struct : Object_Struct
{
    double Major_Radius = 0.0;  // R, of the centre circle
    double Minor_Radius = 0.0;  // r, of the tube

    static constexpr const char* What = "torus";  // the allocation
};

inline constexpr int MAX_TORUS_HITS = 4;

extern const Methods_Struct Torus_Methods;

Torus_Struct* Create_Torus();
void Compute_Torus_BBox(Torus_Struct* torus);

// The world depths of the ray's hits, 0 to 4, written to depths. Counts a test and a bound test, and
// their successes.
int intersect_torus(const Ray_Struct& ray, const Torus_Struct* torus, double* depths);

// Does the ray P + t D (local frame, unit D, 1e-10 < t < 1e7) meet the solid between the coaxial
// cylinders about the y axis of squared radii r1 <= r2, between the heights h1 and h2?
bool Test_Thick_Cylinder(const Vector& P, const Vector& D, double h1, double h2, double r1, double r2);

// The uv of a world point: u the angle around the axis, v the angle around the tube, both in [0, 1].
void CalcUV(const Torus_Struct* torus, const Vector& point, UV_Vect& uv);
