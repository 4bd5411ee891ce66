// The polynomial surface: the zero set of a polynomial P(x, y, z) of order 1 to 15 in the shape's own
// frame. The scene's poly, cubic and quartic are all this shape. Rays and points are carried into the
// frame; the coefficients never change.
#pragma once

#include "foundation/objects.h"

// One monomial c x^X y^Y z^Z with a non-zero coefficient.
struct Poly_Term
{
    int X, Y, Z;
    double Coefficient;
};

// Coefficients holds one entry per monomial x^i y^j z^k with i + j + k <= Order: i from Order down to 0,
// for each i j from Order - i down to 0, for each j k from Order - i - j down to 0. Index 0 is x^Order,
// the last the constant. Terms lists the non-zero ones in that order; Compute_Poly_BBox fills it.
struct Poly_Struct : Object_Struct
{
    int Order = 0;
    double* Coefficients = nullptr;
    Poly_Term* Terms = nullptr;  // room for one per coefficient
    int Number_Of_Terms = 0;

    static constexpr const char* What = "poly";  // the allocation
};

extern const Methods_Struct Poly_Methods;

// The number of coefficients of a polynomial of the order: (order + 1)(order + 2)(order + 3) / 6.
size_t Poly_Term_Count(int order);

// A record of the order with zero coefficients, an identity Trans and the infinite box. The caller fills
// Coefficients and then calls Compute_Poly_BBox.
Poly_Struct* Create_Poly(int order);
// Lists the non-zero terms; the box is infinite, or that of the first clip object.
void Compute_Poly_BBox(Poly_Struct* poly);

// C(n, k): 0 outside 0 <= k <= n; from a table up to n = 14, above it computed exactly.
int binomial(int n, int k);
