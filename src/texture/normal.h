// Normal perturbation: tilting a surface normal by a bump shape, by the slope of any pattern (through an
// optional slope map), by a blend of the normals of a normal map, or by an average of them.
#pragma once

#include "foundation/colutils.h"
#include "foundation/vector.h"

struct Tnormal_Struct;
struct istk_entry;

// Tilts the normal in place. The point is in the normal's own space, before its warps; `hit` may be null
// (the camera). With a hit the result is also stored as its Perturbed_Normal. A null record does nothing.
void Perturb_Normal(Vector& normal, Tnormal_Struct* tnormal, const Vector& point, istk_entry* hit);

// The value through a slope map (the value itself for a null map).
double Do_Slope_Map(double value, const Blend_Map_Struct* map);
// The cubic through (h1, m1) at t = 0 and (h2, m2) at t = 1; slopes per unit of t.
double Hermite_Cubic(double t, const double p1[2], const double p2[2]);
