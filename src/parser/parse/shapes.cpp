// The parsers of the simplest shapes: sphere, plane and box. Each opens its statement (the brace and a
// declared-object copy), reads the shape's values in their fixed order, lets the shape derive its box,
// and hands the rest of the statement to the object modifiers.
#include <utility>

#include "foundation/userio.h"
#include "foundation/vector.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "shapes/boxes.h"
#include "shapes/planes.h"
#include "shapes/spheres.h"

namespace {

constexpr double DEGENERATE_NORMAL_LENGTH = 1e-10;  // a plane normal this short has no direction

}  // namespace

Object_Struct* Parse_Sphere()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Sphere_Struct* sphere = Create_Sphere();
    Parse_Vector(sphere->Center);
    Parse_Comma();
    sphere->Radius = Parse_Float();
    Compute_Sphere_BBox(sphere);
    Parse_Object_Mods(sphere);
    return sphere;
}

Object_Struct* Parse_Plane()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Plane_Struct* plane = Create_Plane();
    Parse_Vector(plane->Normal);
    Parse_Comma();
    plane->Distance = -Parse_Float();
    const double length = Length(plane->Normal);
    if (length < DEGENERATE_NORMAL_LENGTH)
        Error("Degenerate plane normal.");
    plane->Normal /= length;
    Compute_Plane_BBox(plane);
    Parse_Object_Mods(plane);
    return plane;
}

Object_Struct* Parse_Box()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Box_Struct* box = Create_Box();
    Parse_Vector(box->Corner1);
    Parse_Comma();
    Parse_Vector(box->Corner2);
    for (int axis = 0; axis < 3; axis++)
        if (box->Corner1[axis] > box->Corner2[axis])
            std::swap(box->Corner1[axis], box->Corner2[axis]);
    Compute_Box_BBox(box);
    Parse_Object_Mods(box);
    return box;
}
