// The parsers of the simplest shapes: sphere, plane, box, cone, cylinder and disc. Each opens its statement (the brace
// and a declared-object copy), reads the shape's values in their fixed order, lets the shape derive its box, and hands
// the rest of the statement to the object modifiers.
#include <utility>

#include "foundation/userio.h"
#include "foundation/vector.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "shapes/boxes.h"
#include "shapes/cones.h"
#include "shapes/discs.h"
#include "shapes/planes.h"
#include "shapes/spheres.h"

namespace {

constexpr double DEGENERATE_NORMAL_LENGTH = 1e-10;  // a plane normal this short has no direction

// `open` stands only here, right after the values: it clears the caps.
void Allow_Open(Object_Struct* object)
{
    Get_Token();
    if (Token.Token_Id == OPEN_TOKEN)
        object->Flags &= ~CLOSED_FLAG;
    else
        Unget_Token();
}

// Whether the next token begins a float; it is pushed back.
bool Float_Follows()
{
    Get_Token();
    const bool begins = Token_Begins_Float();
    Unget_Token();
    return begins;
}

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

Object_Struct* Parse_Cone()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Cone_Struct* cone = Create_Cone();
    Parse_Vector(cone->Apex);
    Parse_Comma();
    cone->Apex_Radius = Parse_Float();
    Parse_Comma();
    Parse_Vector(cone->Base);
    Parse_Comma();
    cone->Base_Radius = Parse_Float();
    Allow_Open(cone);
    Compute_Cone_Data(cone);
    Compute_Cone_BBox(cone);
    Parse_Object_Mods(cone);
    return cone;
}

Object_Struct* Parse_Cylinder()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Cone_Struct* cylinder = Create_Cylinder();
    Parse_Vector(cylinder->Apex);
    Parse_Comma();
    Parse_Vector(cylinder->Base);
    Parse_Comma();
    cylinder->Apex_Radius = cylinder->Base_Radius = Parse_Float();
    Allow_Open(cylinder);
    Compute_Cylinder_Data(cylinder);
    Compute_Cone_BBox(cylinder);
    Parse_Object_Mods(cylinder);
    return cylinder;
}

// The normal is made unit length without a test: a zero one leaves the disc degenerate.
Object_Struct* Parse_Disc()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Disc_Struct* disc = Create_Disc();
    Parse_Vector(disc->Center);
    Parse_Comma();
    Parse_Vector(disc->Normal);
    disc->Normal /= Length(disc->Normal);
    Parse_Comma();
    const double outer = Parse_Float();
    disc->Outer_Radius_Squared = outer * outer;
    Parse_Comma();
    if (Float_Follows()) {
        const double inner = Parse_Float();
        disc->Inner_Radius_Squared = inner * inner;
    }
    disc->Plane_Distance = -Dot(disc->Normal, disc->Center);
    Compute_Disc(disc);
    Parse_Object_Mods(disc);
    return disc;
}
