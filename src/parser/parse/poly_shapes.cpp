// The parsers of the superellipsoid and of the polynomial surfaces poly, cubic and quartic. Each opens its
// statement (the brace and a declared-object copy), reads its values, lets the shape set itself up and
// hands the rest of the statement to the object modifiers.
#include "foundation/userio.h"
#include "foundation/vector.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "shapes/poly.h"
#include "shapes/superellipsoid.h"

namespace {

constexpr int LOWEST_POLY_ORDER = 2;
constexpr int HIGHEST_POLY_ORDER = 15;

}  // namespace

// `superellipsoid { <e, n> ... }`: e shapes the east-west section, n the north-south one.
Object_Struct* Parse_Superellipsoid()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Superellipsoid_Struct* superellipsoid = Create_Superellipsoid();
    UV_Vect exponents;
    Parse_UV_Vect(exponents);
    const double e = exponents.u;
    const double n = exponents.v;
    superellipsoid->Exponents = {2.0 / e, e / n, 2.0 / n};
    Compute_Superellipsoid_BBox(superellipsoid);
    Parse_Object_Mods(superellipsoid);
    return superellipsoid;
}

// `cubic { <20 coefficients> ... }`, `quartic { <35 coefficients> ... }`, `poly { order, <...> ... }`:
// order 0 reads the order from the scene.
Object_Struct* Parse_Poly(int order)
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    if (order == 0) {
        order = Truncate_To_Int(Parse_Float());
        Parse_Comma();
        if (order < LOWEST_POLY_ORDER || order > HIGHEST_POLY_ORDER)
            Error("Order of poly is out of range.");
    }
    Poly_Struct* poly = Create_Poly(order);
    Parse_Coeffs(order, poly->Coefficients);
    Compute_Poly_BBox(poly);
    Parse_Object_Mods(poly);
    return poly;
}
