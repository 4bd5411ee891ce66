// The parsers of the quadric and the torus. Each opens its statement (the brace and a declared-object
// copy), reads the shape's values in their fixed order, lets the shape derive its box, and hands the rest
// of the statement to the object modifiers.
#include "foundation/bbox.h"
#include "foundation/vector.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "shapes/quadrics.h"
#include "shapes/torus.h"

Object_Struct* Parse_Quadric()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Quadric_Struct* quadric = Create_Quadric();
    Parse_Vector(quadric->Square_Coeffs);
    Parse_Comma();
    Parse_Vector(quadric->Mixed_Coeffs);
    Parse_Comma();
    Parse_Vector(quadric->Linear_Coeffs);
    Parse_Comma();
    quadric->Constant_Coeff = Parse_Float();
    Vector min(-BOUND_HUGE, -BOUND_HUGE, -BOUND_HUGE);
    Vector max(BOUND_HUGE, BOUND_HUGE, BOUND_HUGE);
    Compute_Quadric_BBox(quadric, min, max);
    Parse_Object_Mods(quadric);
    return quadric;
}

Object_Struct* Parse_Torus()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Torus_Struct* torus = Create_Torus();
    torus->Major_Radius = Parse_Float();
    Parse_Comma();
    torus->Minor_Radius = Parse_Float();
    Compute_Torus_BBox(torus);
    Parse_Object_Mods(torus);
    return torus;
}
