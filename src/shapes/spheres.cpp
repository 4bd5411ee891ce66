// The sphere and the ellipsoid it becomes under a transform its centre and radius cannot absorb.
#include "shapes/spheres.h"

#include <cmath>
#include <numbers>

#include "shapes/shape_common.h"

namespace {

constexpr double AHEAD_EPSILON = 1e-10;  // a centre closer than this along the ray is not ahead of it
constexpr double CHORD_EPSILON = 1e-10;  // a squared half chord this small is a tangent: no hit
constexpr double MIN_DEPTH = 1e-6;       // nearer hits are the surface the ray has just left
constexpr double POLE_EPSILON = 1e-10;   // a point this close to the axis has longitude 0

// The two parameters along the line origin + t * direction (unit direction) where it meets the sphere.
inline bool Sphere_Depths(const Vector& origin, const Vector& direction, const Vector& center, double radius_squared,
                          double& depth1, double& depth2)
{
    Count(STAT_SPHERE_TESTS);
    const Vector to_center = center - origin;
    const double distance_squared = Dot(to_center, to_center);
    const double closest = Dot(to_center, direction);
    if (distance_squared >= radius_squared && closest < AHEAD_EPSILON)
        return false;
    const double half_chord_squared = radius_squared - distance_squared + closest * closest;
    if (!(half_chord_squared > CHORD_EPSILON))
        return false;
    const double half_chord = Root_Of(half_chord_squared);
    depth1 = closest - half_chord;
    depth2 = closest + half_chord;
    Count(STAT_SPHERE_TESTS_SUCCEEDED);
    return true;
}

inline bool In_Window(double depth)
{
    return depth > MIN_DEPTH && depth < MAX_DISTANCE;
}

// The pushes of a sphere with a clipping list, whose tests may call anything.
[[gnu::noinline]] bool Push_Clipped_Sphere_Hits(Sphere_Struct& sphere, const Ray_Struct& ray, istack_struct& hits,
                                                double near_depth, double far_depth)
{
    bool pushed = false;
    if (In_Window(near_depth))
        pushed = Push_Unless_Clipped(hits, sphere, ray, near_depth);
    if (In_Window(far_depth))
        pushed |= Push_Unless_Clipped(hits, sphere, ray, far_depth);
    return pushed;
}

// Kept out of line: most rays miss, and the miss then costs no saving of registers that only the pushes use.
// Without a clipping list the pushes make no call either.
[[gnu::noinline]] bool Push_Sphere_Hits(Sphere_Struct& sphere, const Ray_Struct& ray, istack_struct& hits,
                                        double near_depth, double far_depth)
{
    if (sphere.Clip != nullptr)
        return Push_Clipped_Sphere_Hits(sphere, ray, hits, near_depth, far_depth);
    const bool near = In_Window(near_depth);
    if (near)
        Push_Hit(hits, sphere, near_depth, Ray_Point(ray, near_depth), 0, [](istk_entry&) {});
    const bool far = In_Window(far_depth);
    if (far)
        Push_Hit(hits, sphere, far_depth, Ray_Point(ray, far_depth), 0, [](istk_entry&) {});
    return near || far;
}

bool All_Sphere_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& sphere = static_cast<Sphere_Struct&>(*object);
    double near_depth;
    double far_depth;
    if (!Sphere_Depths(ray.Origin, ray.Direction, sphere.Center, sphere.Radius * sphere.Radius, near_depth, far_depth))
        return false;
    return Push_Sphere_Hits(sphere, ray, hits, near_depth, far_depth);
}

// The window applies to the depth along the normalised local ray; the pushed depth is the world one.
bool All_Ellipsoid_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& sphere = static_cast<Sphere_Struct&>(*object);
    const Local_Ray local = To_Local_Normalized(ray, *sphere.Trans);
    double depths[2];
    if (!Sphere_Depths(local.origin, local.direction, sphere.Center, sphere.Radius * sphere.Radius, depths[0],
                       depths[1]))
        return false;
    bool pushed = false;
    for (const double t : depths)
        if (In_Window(t))
            pushed |= Push_Unless_Clipped(hits, sphere, local.World_Depth(t),
                                          Point_Times(local.At(t), sphere.Trans->Forward_Matrix));
    return pushed;
}

// A point on the surface is outside either way.
inline bool Inside_Ball(const Sphere_Struct& sphere, const Vector& point)
{
    const Vector offset = sphere.Center - point;
    const double distance_squared = Dot(offset, offset);
    const double radius_squared = sphere.Radius * sphere.Radius;
    if (sphere.Flags & INVERTED_FLAG)
        return distance_squared > radius_squared;
    return distance_squared < radius_squared;
}

bool Inside_Sphere(const Vector& point, Object_Struct* object)
{
    return Inside_Ball(static_cast<Sphere_Struct&>(*object), point);
}

bool Inside_Ellipsoid(const Vector& point, Object_Struct* object)
{
    const auto& sphere = static_cast<Sphere_Struct&>(*object);
    return Inside_Ball(sphere, Local_Point(point, sphere.Trans));
}

// Not normalised again: (point - centre) has the radius as its length.
void Sphere_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& sphere = static_cast<Sphere_Struct&>(*object);
    result = (hit.Point - sphere.Center) / sphere.Radius;
}

void Ellipsoid_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& sphere = static_cast<Sphere_Struct&>(*object);
    result = World_Normal(Local_Point(hit.Point, sphere.Trans) - sphere.Center, sphere.Trans);
}

// Longitude and latitude about the centre, in the frame of the object's uv transform.
void Sphere_UVCoord(UV_Vect& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& sphere = static_cast<Sphere_Struct&>(*object);
    Vector point = hit.Point;
    Vector center = sphere.Center;
    if (sphere.UV_Trans != nullptr) {
        if (sphere.Trans != nullptr)
            center = Point_Times(center, sphere.Trans->Forward_Matrix);
        point = Point_Times(point, sphere.UV_Trans->Inverse_Matrix);
        center = Point_Times(center, sphere.UV_Trans->Inverse_Matrix);
    }
    const Vector offset = point - center;
    const double length = Length(offset);
    if (length == 0.0)
        return;

    const double y = offset.y / length;
    const double latitude = std::atan2(y, std::sqrt(1.0 - y * y));
    const double v = latitude / std::numbers::pi + 0.5;

    const double x = offset.x / length;
    const double z = offset.z / length;
    const double axis_distance_squared = x * x + z * z;
    double u = 0.0;
    if (axis_distance_squared > POLE_EPSILON) {
        double angle;
        if (z == 0.0)
            angle = x > 0.0 ? 0.0 : std::numbers::pi;
        else {
            const double x_unit = x / std::sqrt(axis_distance_squared);
            angle = std::atan2(std::sqrt(1.0 - x_unit * x_unit), x_unit);
            if (z < 0.0)
                angle = 2.0 * std::numbers::pi - angle;
        }
        u = angle / (2.0 * std::numbers::pi);
    }
    result = {u, v};
}

// Any general transform, even a rotation or a uniform scale, makes the sphere an ellipsoid for good.
void Transform_Sphere(Object_Struct* object, const Transform_Struct& trans)
{
    auto& sphere = static_cast<Sphere_Struct&>(*object);
    if (sphere.Trans == nullptr)
        sphere.Methods = &Ellipsoid_Methods;
    Compose_Into_Trans(sphere, trans);
    Compute_Sphere_BBox(&sphere);
}

void Translate_Sphere(Object_Struct* object, const Vector& offset, const Transform_Struct& trans)
{
    auto& sphere = static_cast<Sphere_Struct&>(*object);
    if (sphere.Trans != nullptr)
        return Transform_Sphere(object, trans);
    sphere.Center += offset;
    Compute_Sphere_BBox(&sphere);
}

void Rotate_Sphere(Object_Struct* object, const Vector&, const Transform_Struct& trans)
{
    auto& sphere = static_cast<Sphere_Struct&>(*object);
    if (sphere.Trans != nullptr)
        return Transform_Sphere(object, trans);
    sphere.Center = Point_Times(sphere.Center, trans.Forward_Matrix);
    Compute_Sphere_BBox(&sphere);
}

void Scale_Sphere(Object_Struct* object, const Vector& factors, const Transform_Struct& trans)
{
    auto& sphere = static_cast<Sphere_Struct&>(*object);
    const bool uniform = factors.x == factors.y && factors.x == factors.z;
    if (!uniform || sphere.Trans != nullptr)
        return Transform_Sphere(object, trans);
    sphere.Center *= factors.x;
    sphere.Radius *= std::abs(factors.x);
    Compute_Sphere_BBox(&sphere);
}

}  // namespace

const Methods_Struct Sphere_Methods = {
    .All_Intersections = All_Sphere_Intersections,
    .Inside = Inside_Sphere,
    .Normal = Sphere_Normal,
    .UVCoord = Sphere_UVCoord,
    .Copy = Copy_Shape<Sphere_Struct>,
    .Translate = Translate_Sphere,
    .Rotate = Rotate_Sphere,
    .Scale = Scale_Sphere,
    .Transform = Transform_Sphere,
    .Invert = Toggle_Inverted,
    .Destroy = Destroy_Shape<Sphere_Struct>,
};

const Methods_Struct Ellipsoid_Methods = {
    .All_Intersections = All_Ellipsoid_Intersections,
    .Inside = Inside_Ellipsoid,
    .Normal = Ellipsoid_Normal,
    .UVCoord = Sphere_UVCoord,
    .Copy = Copy_Shape<Sphere_Struct>,
    .Translate = Translate_Sphere,
    .Rotate = Rotate_Sphere,
    .Scale = Scale_Sphere,
    .Transform = Transform_Sphere,
    .Invert = Toggle_Inverted,
    .Destroy = Destroy_Shape<Sphere_Struct>,
};

Sphere_Struct* Create_Sphere()
{
    return New_Shape<Sphere_Struct>(Sphere_Methods);
}

void Compute_Sphere_BBox(Sphere_Struct* sphere)
{
    const Vector radius(sphere->Radius, sphere->Radius, sphere->Radius);
    const double diameter = 2.0 * sphere->Radius;
    sphere->BBox = {Float_Vector(sphere->Center - radius), Float_Vector(Vector(diameter, diameter, diameter))};
    if (sphere->Trans != nullptr)
        Recompute_BBox(sphere->BBox, sphere->Trans);
}

bool Intersect_Sphere(const Ray_Struct& ray, const Vector& center, double radius_squared, double* depth1,
                      double* depth2)
{
    return Sphere_Depths(ray.Origin, ray.Direction, center, radius_squared, *depth1, *depth2);
}
