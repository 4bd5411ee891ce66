// The infinite plane Normal . P + Distance = 0, inside where the sum is negative. Inverting it negates the
// normal and the distance; INVERTED_FLAG is left alone.
#include "shapes/planes.h"

#include <algorithm>
#include <cmath>

#include "shapes/quadrics.h"
#include "shapes/shape_common.h"

namespace {

constexpr double PARALLEL_EPSILON = 1e-10;  // |Normal . direction| below this: the ray runs along the plane
constexpr double INSIDE_EPSILON = 1e-10;    // points this close above the plane still count as inside
constexpr double MIN_DEPTH = 1e-6;
constexpr double AXIS_EPSILON = 1e-10;  // a unit normal this close to +-1 on an axis lies along it
constexpr double UNBOUNDED = 1e10;      // the reach of the infinite box

// The depth along origin + t * direction where the line meets the plane, within the depth window.
inline bool Plane_Depth(const Plane_Struct& plane, const Vector& origin, const Vector& direction, double& depth)
{
    const double along_normal = Dot(plane.Normal, direction);
    if (std::abs(along_normal) < PARALLEL_EPSILON)
        return false;
    depth = -(Dot(plane.Normal, origin) + plane.Distance) / along_normal;
    if (depth >= MIN_DEPTH && depth <= MAX_DISTANCE) {
        Count(STAT_PLANE_TESTS_SUCCEEDED);
        return true;
    }
    return false;
}

// The push of a plane with a clipping list, whose tests may call anything.
[[gnu::noinline]] bool Push_Clipped_Plane_Hit(Plane_Struct& plane, const Ray_Struct& ray, istack_struct& hits,
                                              double depth)
{
    return Push_Unless_Clipped(hits, plane, ray, depth);
}

// Kept out of line: most rays miss, and the miss then costs no saving of registers that only the push uses.
// Without a clipping list the push makes no call either.
[[gnu::noinline]] bool Push_Plane_Hit(Plane_Struct& plane, const Ray_Struct& ray, istack_struct& hits, double depth)
{
    if (plane.Clip != nullptr)
        return Push_Clipped_Plane_Hit(plane, ray, hits, depth);
    Push_Hit(hits, plane, depth, Ray_Point(ray, depth), 0, [](istk_entry&) {});
    return true;
}

bool All_Plane_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& plane = static_cast<Plane_Struct&>(*object);
    double depth;
    if (!Intersect_Plane(ray, &plane, &depth))
        return false;
    return Push_Plane_Hit(plane, ray, hits, depth);
}

bool Inside_Plane(const Vector& point, Object_Struct* object)
{
    const auto& plane = static_cast<Plane_Struct&>(*object);
    return Dot(plane.Normal, Local_Point(point, plane.Trans)) + plane.Distance < INSIDE_EPSILON;
}

void Plane_Normal(Vector& result, Object_Struct* object, const istk_entry&)
{
    const auto& plane = static_cast<Plane_Struct&>(*object);
    result = World_Normal(plane.Normal, plane.Trans);
}

void Transform_Plane(Object_Struct* object, const Transform_Struct& trans)
{
    auto& plane = static_cast<Plane_Struct&>(*object);
    Compose_Into_Trans(plane, trans);
    Compute_Plane_BBox(&plane);
}

void Translate_Plane(Object_Struct* object, const Vector& offset, const Transform_Struct& trans)
{
    auto& plane = static_cast<Plane_Struct&>(*object);
    if (plane.Trans != nullptr)
        return Transform_Plane(object, trans);
    plane.Distance -= Dot(plane.Normal, offset);
    Compute_Plane_BBox(&plane);
}

void Rotate_Plane(Object_Struct* object, const Vector&, const Transform_Struct& trans)
{
    auto& plane = static_cast<Plane_Struct&>(*object);
    if (plane.Trans != nullptr)
        return Transform_Plane(object, trans);
    plane.Normal = Direction_Times(plane.Normal, trans.Forward_Matrix);
    Compute_Plane_BBox(&plane);
}

void Scale_Plane(Object_Struct* object, const Vector& factors, const Transform_Struct& trans)
{
    auto& plane = static_cast<Plane_Struct&>(*object);
    if (plane.Trans != nullptr)
        return Transform_Plane(object, trans);
    plane.Normal = {plane.Normal.x / factors.x, plane.Normal.y / factors.y, plane.Normal.z / factors.z};
    const double length = Length(plane.Normal);
    plane.Normal /= length;
    plane.Distance /= length;
    Compute_Plane_BBox(&plane);
}

void Invert_Plane(Object_Struct* object)
{
    auto& plane = static_cast<Plane_Struct&>(*object);
    plane.Normal = -plane.Normal;
    plane.Distance = -plane.Distance;
}

}  // namespace

const Methods_Struct Plane_Methods = {
    .All_Intersections = All_Plane_Intersections,
    .Inside = Inside_Plane,
    .Normal = Plane_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_Shape<Plane_Struct>,
    .Translate = Translate_Plane,
    .Rotate = Rotate_Plane,
    .Scale = Scale_Plane,
    .Transform = Transform_Plane,
    .Invert = Invert_Plane,
    .Destroy = Destroy_Shape<Plane_Struct>,
};

Plane_Struct* Create_Plane()
{
    return New_Shape<Plane_Struct>(Plane_Methods);
}

// A clipped plane lies inside every clip object, so the first one's box bounds it when that box holds the
// clip object's solid; when it does not (an inverted object, a height field), the plane stays unbounded.
void Compute_Plane_BBox(Plane_Struct* plane)
{
    plane->BBox = Infinite_BBox();
    if (plane->Clip != nullptr && Box_Bounds_Solid(plane->Clip))
        plane->BBox = plane->Clip->BBox;
}

// The depth is a world depth: the local direction is not normalised.
bool Intersect_Plane(const Ray_Struct& ray, const Plane_Struct* plane, double* depth)
{
    Count(STAT_PLANE_TESTS);
    // An untransformed plane reads the world ray in place.
    if (plane->Trans == nullptr)
        return Plane_Depth(*plane, ray.Origin, ray.Direction, *depth);
    const Local_Ray local = To_Local(ray, plane->Trans);
    return Plane_Depth(*plane, local.origin, local.direction, *depth);
}

void Compute_Plane_Min_Max(const Plane_Struct* plane, Vector& min, Vector& max)
{
    min = {-UNBOUNDED, -UNBOUNDED, -UNBOUNDED};
    max = {UNBOUNDED, UNBOUNDED, UNBOUNDED};
    if (plane->Trans == nullptr) {
        const Vector& normal = plane->Normal;
        const double d = -plane->Distance;
        for (int axis = 0; axis < 3; axis++) {
            if (std::abs(1.0 - std::abs(normal[axis])) < AXIS_EPSILON) {
                if (normal[axis] > 0.0)
                    max[axis] = d;
                else
                    min[axis] = -d;
            }
        }
        return;
    }

    // The world plane: a world point W lies at W x Inverse in the local frame, so the world normal is
    // the local one through the normal matrix and the offset gains Normal . (row 3 of Inverse).
    const Matrix& inverse = plane->Trans->Inverse_Matrix;
    Vector normal = Normal_Times_Transpose(plane->Normal, inverse);
    double distance = plane->Distance + Dot(plane->Normal, Vector(inverse[3][0], inverse[3][1], inverse[3][2]));
    const double length = Length(normal);
    if (!(length > 0.0) || !std::isfinite(length))
        return;
    normal /= length;
    distance /= length;
    for (int axis = 0; axis < 3; axis++) {
        if (!(std::abs(1.0 - std::abs(normal[axis])) < AXIS_EPSILON))
            continue;
        // Within the infinite box the other two axes can tilt the plane by at most this much along axis.
        const double tilt =
            (std::abs(normal[(axis + 1) % 3]) + std::abs(normal[(axis + 2) % 3])) * UNBOUNDED / std::abs(normal[axis]);
        if (normal[axis] > 0.0)
            max[axis] = std::min(UNBOUNDED, -distance / normal[axis] + tilt);
        else
            min[axis] = std::max(-UNBOUNDED, distance / -normal[axis] - tilt);
    }
}
