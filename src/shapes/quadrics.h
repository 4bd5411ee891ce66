// The general second-order surface A x^2 + B xy + C xz + D x + E y^2 + F yz + G y + H z^2 + I z + J = 0,
// held in world coordinates: the quadric has no Trans, and every transform changes its coefficients.
// Its solid is where the value is at most 0.
#pragma once

#include "foundation/matrices.h"
#include "foundation/objects.h"

struct Quadric_Struct : Object_Struct
{
    Vector Square_Coeffs{1.0, 1.0, 1.0};  // A, E, H
    Vector Mixed_Coeffs{0.0, 0.0, 0.0};   // B, C, F
    Vector Linear_Coeffs{0.0, 0.0, 0.0};  // D, G, I
    double Constant_Coeff = 1.0;          // J
    char Automatic_Bounds = 0;            // 1 once Compute_Quadric_BBox has replaced the box
    // The automatic box holds the surface but not the solid, which is its outer side (an inverted
    // ellipsoid, the outside of a cone): such a box narrows neither intersections nor clipped objects.
    bool Solid_Outside_Box = false;

    static constexpr const char* What = "quadric";  // the allocation
};

extern const Methods_Struct Quadric_Methods;

Quadric_Struct* Create_Quadric();

// The two depths of the unit-direction world ray's line, depth2 1e7 where the line meets the surface once.
// Counts a test and its success.
bool Intersect_Quadric(const Ray_Struct& ray, const Quadric_Struct* quadric, double* depth1, double* depth2);

// The upper triangular form: the value at p is (p, 1) M (p, 1)^T.
void Quadric_To_Matrix(const Quadric_Struct* quadric, Matrix& matrix);
void Matrix_To_Quadric(const Matrix& matrix, Quadric_Struct* quadric);

// A box for a quadric whose axes are the coordinate axes, within the limits min and max (which it may
// change), or within its clipping objects when it has any. Taken only when smaller than the box it has.
void Compute_Quadric_BBox(Quadric_Struct* quadric, Vector& min, Vector& max);

// Whether the object's bounding box holds its solid, so that it may narrow the box of an intersection or of a
// clipped object: false for an inverted object, a disc (its solid is a half-space), a height field (its solid
// runs down without end below its box), a quadric whose box holds only its surface, and a union or merge
// with such a member at any depth.
bool Box_Bounds_Solid(const Object_Struct* object);
