// The axis-aligned box between Corner1 and Corner2 (Corner1 <= Corner2 on every axis), with a transform
// once it is rotated or given a general transform.
#include "shapes/boxes.h"

#include <cmath>
#include <utility>

#include "foundation/userio.h"
#include "shapes/shape_common.h"

namespace {

constexpr double PARALLEL_EPSILON = 1e-10;  // a direction component this small runs along the slab
constexpr double EDGE_TOLERANCE = 1e-6;     // slab depths this close meet at an edge: a tie for the face
constexpr double MIN_DEPTH = 1e-6;
constexpr double DEPTH_CAP = 2e10;  // an exit beyond this on every axis has no face

// One slab of the ray through the box, after the x slab has set [tmin, tmax]. At a tie within the edge
// tolerance the face goes to this axis when steeper(face it would replace) says so.
template <class Steeper>
bool Clip_Slab(double origin, double direction, double lower, double upper, int lower_side, int upper_side,
               double& tmin, double& tmax, int& side1, int& side2, Steeper steeper)
{
    if (std::abs(direction) <= PARALLEL_EPSILON)
        return origin >= lower && origin <= upper;

    const bool negative = direction < 0.0;
    const double exit_plane = negative ? lower : upper;
    const double entry_plane = negative ? upper : lower;
    const int exit_side = negative ? lower_side : upper_side;
    const int entry_side = negative ? upper_side : lower_side;

    double t = (exit_plane - origin) / direction;
    if (t < tmin)
        return false;
    if (t <= tmax - EDGE_TOLERANCE) {
        tmax = t;
        side2 = exit_side;
    } else if (t <= tmax + EDGE_TOLERANCE && steeper(side2))
        side2 = exit_side;

    t = (entry_plane - origin) / direction;
    if (t >= tmin + EDGE_TOLERANCE) {
        if (t > tmax)
            return false;
        tmin = t;
        side1 = entry_side;
    } else if (t >= tmin - EDGE_TOLERANCE && steeper(side1))
        side1 = entry_side;
    return true;
}

bool All_Box_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& box = static_cast<Box_Struct&>(*object);
    Count(STAT_BOX_TESTS);
    double depth1, depth2;
    int side1, side2;
    if (!Intersect_Box(ray, box.Trans, box.Corner1, box.Corner2, &depth1, &depth2, &side1, &side2))
        return false;
    bool pushed = false;
    if (depth1 > MIN_DEPTH)
        pushed |= Push_Unless_Clipped(hits, box, depth1, Ray_Point(ray, depth1), side1);
    pushed |= Push_Unless_Clipped(hits, box, depth2, Ray_Point(ray, depth2), side2);
    if (pushed)
        Count(STAT_BOX_TESTS_SUCCEEDED);
    return pushed;
}

// The faces belong to the box.
bool Inside_Box(const Vector& point, Object_Struct* object)
{
    const auto& box = static_cast<Box_Struct&>(*object);
    const Vector p = Local_Point(point, box.Trans);
    const bool inside = p.x >= box.Corner1.x && p.x <= box.Corner2.x && p.y >= box.Corner1.y && p.y <= box.Corner2.y &&
                        p.z >= box.Corner1.z && p.z <= box.Corner2.z;
    return (box.Flags & INVERTED_FLAG) ? !inside : inside;
}

[[noreturn]] void Unknown_Side()
{
    Error("Unknown box side in Box_Normal().");
}

void Box_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    static constexpr Vector face_normals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    const auto& box = static_cast<Box_Struct&>(*object);
    if (hit.Shape_Int1 < BOX_SIDE_X_MIN || hit.Shape_Int1 > BOX_SIDE_Z_MAX)
        Unknown_Side();
    result = World_Normal(face_normals[hit.Shape_Int1 - 1], box.Trans);
}

// Where the point lies between the corners on one axis; a flat axis gives 0.
double Fraction(double value, double lower, double upper)
{
    const double length = upper - lower;
    return length == 0.0 ? 0.0 : (value - lower) / length;
}

// The cube unfolded into a cross on the unit square, four columns by three rows.
void Box_UVCoord(UV_Vect& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& box = static_cast<Box_Struct&>(*object);
    const Vector p = Local_Point(hit.Point, box.Trans);
    const double fx = Fraction(p.x, box.Corner1.x, box.Corner2.x);
    const double fy = Fraction(p.y, box.Corner1.y, box.Corner2.y);
    const double fz = Fraction(p.z, box.Corner1.z, box.Corner2.z);
    switch (hit.Shape_Int1) {
    case BOX_SIDE_X_MIN:
        result = {fz / 4.0, 1.0 / 3.0 + fy / 3.0};
        break;
    case BOX_SIDE_X_MAX:
        result = {0.75 - fz / 4.0, 1.0 / 3.0 + fy / 3.0};
        break;
    case BOX_SIDE_Y_MIN:
        result = {0.25 + fx / 4.0, fz / 3.0};
        break;
    case BOX_SIDE_Y_MAX:
        result = {0.25 + fx / 4.0, 1.0 - fz / 3.0};
        break;
    case BOX_SIDE_Z_MIN:
        result = {1.0 - fx / 4.0, 1.0 / 3.0 + fy / 3.0};
        break;
    case BOX_SIDE_Z_MAX:
        result = {0.25 + fx / 4.0, 1.0 / 3.0 + fy / 3.0};
        break;
    default:
        Unknown_Side();
    }
}

void Transform_Box(Object_Struct* object, const Transform_Struct& trans)
{
    auto& box = static_cast<Box_Struct&>(*object);
    Compose_Into_Trans(box, trans);
    Compute_Box_BBox(&box);
}

void Translate_Box(Object_Struct* object, const Vector& offset, const Transform_Struct& trans)
{
    auto& box = static_cast<Box_Struct&>(*object);
    if (box.Trans != nullptr)
        return Transform_Box(object, trans);
    box.Corner1 += offset;
    box.Corner2 += offset;
    Compute_Box_BBox(&box);
}

void Scale_Box(Object_Struct* object, const Vector& factors, const Transform_Struct& trans)
{
    auto& box = static_cast<Box_Struct&>(*object);
    if (box.Trans != nullptr)
        return Transform_Box(object, trans);
    box.Corner1 *= factors;
    box.Corner2 *= factors;
    for (int axis = 0; axis < 3; axis++)
        if (box.Corner1[axis] > box.Corner2[axis])
            std::swap(box.Corner1[axis], box.Corner2[axis]);
    Compute_Box_BBox(&box);
}

}  // namespace

const Methods_Struct Box_Methods = {
    .All_Intersections = All_Box_Intersections,
    .Inside = Inside_Box,
    .Normal = Box_Normal,
    .UVCoord = Box_UVCoord,
    .Copy = Copy_Shape<Box_Struct>,
    .Translate = Translate_Box,
    .Rotate = Forward_To_Transform<Transform_Box>,  // a rotated box needs a transform
    .Scale = Scale_Box,
    .Transform = Transform_Box,
    .Invert = Toggle_Inverted,
    .Destroy = Destroy_Shape<Box_Struct>,
};

Box_Struct* Create_Box()
{
    Box_Struct* box = New_Shape<Box_Struct>(Box_Methods);
    Compute_Box_BBox(box);
    return box;
}

void Compute_Box_BBox(Box_Struct* box)
{
    box->BBox = Make_BBox(box->Corner1, box->Corner2);
    if (box->Trans != nullptr)
        Recompute_BBox(box->BBox, box->Trans);
}

// The slab method in the box's frame. The local direction is not normalised, so depths are world depths.
// At an edge or corner the face is that of the axis the ray runs along most steeply; on an exact tie of
// the direction components the earlier axis keeps it.
bool Intersect_Box(const Ray_Struct& ray, const Transform_Struct* trans, const Vector& corner1, const Vector& corner2,
                   double* depth1, double* depth2, int* side1, int* side2)
{
    const Local_Ray local = To_Local(ray, trans);
    const Vector& p = local.origin;
    const Vector& d = local.direction;
    double tmin = 0.0;
    double tmax = DEPTH_CAP;
    int entry_side = 0;
    int exit_side = 0;

    // The x slab starts the interval: no tolerance, no tie.
    if (std::abs(d.x) > PARALLEL_EPSILON) {
        const bool negative = d.x < 0.0;
        double t = ((negative ? corner1.x : corner2.x) - p.x) / d.x;
        if (t < 0.0)
            return false;
        if (t <= DEPTH_CAP) {
            tmax = t;
            exit_side = negative ? BOX_SIDE_X_MIN : BOX_SIDE_X_MAX;
        }
        t = ((negative ? corner2.x : corner1.x) - p.x) / d.x;
        if (t >= 0.0) {
            if (t > tmax)
                return false;
            tmin = t;
            entry_side = negative ? BOX_SIDE_X_MAX : BOX_SIDE_X_MIN;
        }
    } else if (p.x < corner1.x || p.x > corner2.x)
        return false;

    const auto y_steeper = [&](int) { return std::abs(d.y) > std::abs(d.x); };
    if (!Clip_Slab(p.y, d.y, corner1.y, corner2.y, BOX_SIDE_Y_MIN, BOX_SIDE_Y_MAX, tmin, tmax, entry_side, exit_side,
                   y_steeper))
        return false;

    const auto z_steeper = [&](int replaced) {
        if (replaced == 0)
            return false;
        const double other = replaced <= BOX_SIDE_X_MAX ? d.x : d.y;
        return std::abs(d.z) > std::abs(other);
    };
    if (!Clip_Slab(p.z, d.z, corner1.z, corner2.z, BOX_SIDE_Z_MIN, BOX_SIDE_Z_MAX, tmin, tmax, entry_side, exit_side,
                   z_steeper))
        return false;

    if (tmax < MIN_DEPTH)
        return false;
    *depth1 = tmin;
    *depth2 = tmax;
    *side1 = entry_side;
    *side2 = exit_side;
    return true;
}
