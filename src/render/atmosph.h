// The atmosphere of the scene as the tracer sees it: the background of rays that leave the scene, and the
// changes along a ray segment that ends at a hit.
#pragma once

#include "foundation/colour.h"
#include "foundation/objects.h"
#include "foundation/ray.h"

struct Fog_Struct;
struct Rainbow_Struct;
struct Skysphere_Struct;

// Called once per frame (and the second at close-down); they hold no state.
void Initialize_Atmosphere_Code();
void Deinitialize_Atmosphere_Code();

// The colour of a ray that hits nothing.
void Do_Infinite_Atmosphere(const Ray_Struct& ray, Colour& colour);
// Changes the colour seen at the hit by what lies between the ray origin and the hit; light_ray is 1 for
// shadow rays.
void Do_Finite_Atmosphere(const Ray_Struct& ray, istk_entry* hit, Colour& colour, int light_ray);
