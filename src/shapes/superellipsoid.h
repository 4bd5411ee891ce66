// The superellipsoid: in its local frame the solid (|x|^Ex + |y|^Ex)^Ey + |z|^Ez <= 1 inside the cube
// [-1, 1]^3, from a sphere (all exponents 2) to box-like and star-like shapes. The ray is cut into
// intervals by the cube and by nine planes through the origin, and each interval is searched for roots.
#pragma once

#include "foundation/objects.h"

struct Superellipsoid_Struct : Object_Struct
{
    Vector Exponents{2.0, 2.0, 2.0};  // (Ex, Ey, Ez)

    static constexpr const char* What = "superellipsoid";  // the allocation
};

extern const Methods_Struct Superellipsoid_Methods;

// Exponents (2, 2, 2), an identity Trans, the infinite box.
Superellipsoid_Struct* Create_Superellipsoid();
// The local cube, a little widened, through Trans.
void Compute_Superellipsoid_BBox(Superellipsoid_Struct* superellipsoid);
