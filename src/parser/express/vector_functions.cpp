// The vector atoms of expressions: vector literals, vector identifiers, the built-in vector functions, and
// the opening of calls of functions and splines.
#include <algorithm>

#include "foundation/matrices.h"
#include "foundation/objects.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "parser/express/internal.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "texture/noise.h"
#include "texture/warps.h"

namespace {

// Results of the vector functions have three components, widened with zeros when more are expected.
void Store_Vector(EXPRESS value, int* count, const Vector& vector)
{
    value[0] = vector.x;
    value[1] = vector.y;
    value[2] = vector.z;
    if (*count > 3) {
        for (int i = 3; i < *count; i++)
            value[i] = 0.0;
    } else {
        *count = 3;
    }
}

Vector Cross_Product()
{
    Get_Expected(LEFT_PAREN_TOKEN);
    Vector a;
    Vector b;
    Parse_Vector(a);
    Parse_Comma();
    Parse_Vector(b);
    Get_Expected(RIGHT_PAREN_TOKEN);
    return Cross(a, b);
}

Vector Normalized()
{
    Get_Expected(LEFT_PAREN_TOKEN);
    Vector a;
    Parse_Vector(a);
    Get_Expected(RIGHT_PAREN_TOKEN);
    if (a.x == 0.0 && a.y == 0.0 && a.z == 0.0) {
        if (opts.Language_Version > 349)
            PossibleError("Normalizing zero-length vector.");
        return a;
    }
    return Normalize(a);
}

Vector Rotated()
{
    Get_Expected(LEFT_PAREN_TOKEN);
    Vector a;
    Vector angles;
    Parse_Vector(a);
    Parse_Comma();
    Parse_Vector(angles);
    Get_Expected(RIGHT_PAREN_TOKEN);
    Transform_Struct trans;
    Compute_Rotation_Transform(trans, angles);
    Vector result;
    MTransPoint(result, a, trans);
    return result;
}

// A zero axis has no direction to turn about: the vector stays as it is.
Vector Axis_Rotated()
{
    Get_Expected(LEFT_PAREN_TOKEN);
    Vector a;
    Vector axis;
    Parse_Vector(a);
    Parse_Comma();
    Parse_Vector(axis);
    Parse_Comma();
    const double angle = Parse_Float();
    Get_Expected(RIGHT_PAREN_TOKEN);
    if (Length(axis) == 0.0)
        return a;
    Transform_Struct trans;
    Compute_Axis_Rotation_Transform(trans, axis, angle * DEGREES_TO_RADIANS);
    Vector result;
    MTransPoint(result, a, trans);
    return result;
}

// vturbulence(Lambda, Omega, Octaves, V): the vector turbulence at V; a "," may follow V.
Vector Turbulence_At()
{
    constexpr int MOST_OCTAVES = 10;
    Get_Expected(LEFT_PAREN_TOKEN);
    Turb_Struct turbulence;
    turbulence.Lambda = static_cast<float>(Parse_Float());
    Parse_Comma();
    turbulence.Omega = static_cast<float>(Parse_Float());
    Parse_Comma();
    turbulence.Octaves = std::clamp(Truncate_To_Int(Parse_Float()), 1, MOST_OCTAVES);
    Parse_Comma();
    Vector point;
    Parse_Vector(point);
    Parse_Comma();
    Get_Expected(RIGHT_PAREN_TOKEN);
    Vector result;
    DTurbulence(result, point, &turbulence);
    return result;
}

// The corner of an object's bounding box: the lower one, or the upper one for max_extent; of no object,
// the origin.
Vector Extent(bool upper)
{
    Get_Expected(LEFT_PAREN_TOKEN);
    Get_Token();
    Vector result{};
    if (Token.Token_Id == OBJECT_ID_TOKEN) {
        const Bounding_Box_Struct& box = static_cast<const Object_Struct*>(Token.Data)->BBox;
        for (int axis = 0; axis < 3; axis++) {
            result[axis] = box.Lower_Corner[axis];
            if (upper)
                result[axis] += box.Lengths[axis];
        }
        Get_Token();
    }
    if (Token.Token_Id != RIGHT_PAREN_TOKEN)
        Parse_Error(RIGHT_PAREN_TOKEN);
    return result;
}

}  // namespace

void Parse_Vector_Function(EXPRESS value, int* count)
{
    Vector result;
    switch (Token.Token_Id) {
    case X_TOKEN:
        result = {1.0, 0.0, 0.0};
        break;
    case Y_TOKEN:
        result = {0.0, 1.0, 0.0};
        break;
    case Z_TOKEN:
        result = {0.0, 0.0, 1.0};
        break;
    case VECTOR_ID_TOKEN:
        result = *static_cast<const Vector*>(Token.Data);
        break;
    case VCROSS_TOKEN:
        result = Cross_Product();
        break;
    case VNORMALIZE_TOKEN:
        result = Normalized();
        break;
    case VROTATE_TOKEN:
        result = Rotated();
        break;
    case VAXIS_ROTATE_TOKEN:
        result = Axis_Rotated();
        break;
    case VTURBULENCE_TOKEN:
        result = Turbulence_At();
        break;
    case MIN_EXTENT_TOKEN:
    case MAX_EXTENT_TOKEN:
        result = Extent(Token.Token_Id == MAX_EXTENT_TOKEN);
        break;
    case TRACE_TOKEN:
        result = Parse_Trace();
        break;
    default:
        Expectation_Error("numeric expression");
    }
    Store_Vector(value, count, result);
}

void Parse_Vector_Literal(EXPRESS value, int* count)
{
    // Two components at least, then as many as begin an expression. Each is a float parameter, after which
    // the next token is current: a comma is passed over, anything else is read again next.
    int components = 0;
    bool after_last = false;  // the token after the last component is current
    for (; components < EXPRESS_SIZE; components++) {
        if (components >= 2) {
            Get_Token();
            if (!Token_Begins_Expression()) {
                after_last = true;
                break;
            }
            Unget_Token();
        }
        value[components] = Read_Float_Parameter();
        if (Token.Token_Id != COMMA_TOKEN)
            Unget_Token();
    }
    if (!after_last)
        Get_Token();
    if (Token.Token_Id != RIGHT_ANGLE_TOKEN)
        Parse_Error(RIGHT_ANGLE_TOKEN);
    *count = components;
}
