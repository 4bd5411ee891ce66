// The sphere, which becomes an ellipsoid for good once it is given a transform that its centre and radius
// cannot absorb (a non-uniform scale or any general transform). Intersect_Sphere also serves the julia
// fractal, the isosurface and the parametric surface.
#pragma once

#include "foundation/objects.h"

// Without Trans, Center and Radius are in world coordinates; with Trans, in the local frame.
struct Sphere_Struct : Object_Struct
{
    Vector Center{0.0, 0.0, 0.0};
    double Radius = 1.0;

    static constexpr const char* What = "sphere";  // the allocation
};

extern const Methods_Struct Sphere_Methods;
extern const Methods_Struct Ellipsoid_Methods;

Sphere_Struct* Create_Sphere();
void Compute_Sphere_BBox(Sphere_Struct* sphere);

// The two ray parameters, depth1 <= depth2 (either may be negative), where the ray (unit direction) meets
// the sphere. Counts a sphere test, and a success whenever the ray meets it.
bool Intersect_Sphere(const Ray_Struct& ray, const Vector& center, double radius_squared, double* depth1,
                      double* depth2);
