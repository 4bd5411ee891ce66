// The torus in its local frame: a thick cylinder about the y axis bounds it, and a ray that meets that is
// solved as a quartic.
#include "shapes/torus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/polysolv.h"
#include "shapes/shape_common.h"

namespace {

constexpr double MIN_DEPTH = 1e-4;          // nearer hits are the surface the ray has just left
constexpr double ROOT_EPSILON = 1e-4;       // the solver drops a root at 0 below this
constexpr double BOUND_EPSILON = 1e-10;     // nearer parameters of the bounding test do not count
constexpr double PARALLEL_EPSILON = 1e-10;  // a direction component this small runs parallel
constexpr double AXIS_EPSILON = 1e-10;      // a point this close to the axis has no direction from it
constexpr double TWO_PI = 2.0 * std::numbers::pi;

// The surface depends on the squares of the radii alone, so a negative radius gives the same torus; the
// bound, the box, the inside, the normal and the uv take the radii as lengths too.
double Ring_Radius(const Torus_Struct& torus)
{
    return std::abs(torus.Major_Radius);
}

double Tube_Radius(const Torus_Struct& torus)
{
    return std::abs(torus.Minor_Radius);
}

bool All_Torus_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& torus = static_cast<Torus_Struct&>(*object);
    double depths[MAX_TORUS_HITS];
    const int count = intersect_torus(ray, &torus, depths);
    bool pushed = false;
    for (int i = 0; i < count; i++) {
        const double depth = depths[i];
        if (!(depth > MIN_DEPTH && depth < MAX_DISTANCE))
            continue;
        const Vector point = Ray_Point(ray, depth);
        pushed |= Push_Unless_Clipped(hits, torus, depth, point, 0,
                                      [&](istk_entry& entry) { CalcUV(&torus, point, entry.UV); });
    }
    return pushed;
}

// The surface belongs to the torus.
bool Inside_Torus(const Vector& point, Object_Struct* object)
{
    const auto& torus = static_cast<Torus_Struct&>(*object);
    const Vector p = Local_Point(point, torus.Trans);
    const double s = std::sqrt(p.x * p.x + p.z * p.z) - Ring_Radius(torus);
    const bool inside = p.y * p.y + s * s <= torus.Minor_Radius * torus.Minor_Radius;
    return (torus.Flags & INVERTED_FLAG) ? !inside : inside;
}

// From the nearest point of the centre circle (the origin for a point on the axis).
void Torus_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& torus = static_cast<Torus_Struct&>(*object);
    const Vector p = Local_Point(hit.Point, torus.Trans);
    const double d = std::sqrt(p.x * p.x + p.z * p.z);
    Vector centre(0.0, 0.0, 0.0);
    if (d > AXIS_EPSILON)
        centre = {p.x * Ring_Radius(torus) / d, 0.0, p.z * Ring_Radius(torus) / d};
    result = World_Normal(p - centre, torus.Trans);
}

void Torus_UVCoord(UV_Vect& result, Object_Struct*, const istk_entry& hit)
{
    result = hit.UV;
}

void Transform_Torus(Object_Struct* object, const Transform_Struct& trans)
{
    Compose_Into_Trans(*object, trans);
    Compute_Torus_BBox(static_cast<Torus_Struct*>(object));
}

// A root of the thick cylinder's test counts when its point lies within the heights.
bool Wall_Hit(const Vector& P, const Vector& D, double a, double b, double radius_squared, double h1, double h2)
{
    const double disc = b * b - a * (P.x * P.x + P.z * P.z - radius_squared);
    if (disc < 0.0)
        return false;
    const double root = std::sqrt(disc);
    for (const double t : {(root - b) / a, (-b - root) / a}) {
        if (!(t > BOUND_EPSILON && t < MAX_DISTANCE))
            continue;
        const double y = P.y + t * D.y;
        if (y >= h1 && y <= h2)
            return true;
    }
    return false;
}

bool Cap_Hit(const Vector& P, const Vector& D, double height, double r1, double r2)
{
    const double t = (height - P.y) / D.y;
    if (!(t > BOUND_EPSILON && t < MAX_DISTANCE))
        return false;
    const double x = P.x + t * D.x;
    const double z = P.z + t * D.z;
    const double r = x * x + z * z;
    return r >= r1 && r <= r2;
}

}  // namespace

const Methods_Struct Torus_Methods = {
    .All_Intersections = All_Torus_Intersections,
    .Inside = Inside_Torus,
    .Normal = Torus_Normal,
    .UVCoord = Torus_UVCoord,
    .Copy = Copy_Shape<Torus_Struct>,
    .Translate = Forward_To_Transform<Transform_Torus>,
    .Rotate = Forward_To_Transform<Transform_Torus>,
    .Scale = Forward_To_Transform<Transform_Torus>,
    .Transform = Transform_Torus,
    .Invert = Toggle_Inverted,
    .Destroy = Destroy_Shape<Torus_Struct>,
};

Torus_Struct* Create_Torus()
{
    auto* torus = New_Shape<Torus_Struct>(Torus_Methods);
    torus->Type = STURM_TYPE_FLAG;
    torus->Trans = Create_Transform();
    return torus;
}

void Compute_Torus_BBox(Torus_Struct* torus)
{
    const double R = Ring_Radius(*torus);
    const double r = Tube_Radius(*torus);
    torus->BBox = Make_BBox({-(R + r), -r, -(R + r)}, {R + r, r, R + r});
    Recompute_BBox(torus->BBox, torus->Trans);
}

bool Test_Thick_Cylinder(const Vector& P, const Vector& D, double h1, double h2, double r1, double r2)
{
    if (std::abs(D.y) >= PARALLEL_EPSILON) {
        if (Cap_Hit(P, D, h2, r1, r2) || Cap_Hit(P, D, h1, r1, r2))
            return true;
    } else if (P.y < h1 || P.y > h2)
        return false;

    const double a = D.x * D.x + D.z * D.z;
    if (a > PARALLEL_EPSILON) {
        const double b = P.x * D.x + P.z * D.z;
        if (Wall_Hit(P, D, a, b, r2, h1, h2) || Wall_Hit(P, D, a, b, r1, h1, h2))
            return true;
    }
    return false;
}

int intersect_torus(const Ray_Struct& ray, const Torus_Struct* torus, double* depths)
{
    Count(STAT_TORUS_TESTS);
    const Local_Ray local = To_Local_Normalized(ray, *torus->Trans);
    const Vector& P = local.origin;
    const Vector& D = local.direction;
    const double R = Ring_Radius(*torus);
    const double r = Tube_Radius(*torus);

    int count = 0;
    Count(STAT_TORUS_BOUND_TESTS);
    const double inner = R >= r ? (R - r) * (R - r) : 0.0;
    if (Test_Thick_Cylinder(P, D, -r, r, inner, (R + r) * (R + r))) {
        Count(STAT_TORUS_BOUND_TESTS_SUCCEEDED);
        const double R2 = R * R;
        const double k = Dot(P, D);
        const double G = Dot(P, P) - R2 - r * r;
        const double c[5] = {1.0, 4.0 * k, 2.0 * G + 4.0 * (k * k + R2 * D.y * D.y), 4.0 * k * G + 8.0 * R2 * P.y * D.y,
                             G * G + 4.0 * R2 * (P.y * P.y - r * r)};
        double roots[MAX_TORUS_HITS];
        count = Solve_Polynomial(4, c, roots, (torus->Flags & STURM_FLAG) != 0, ROOT_EPSILON);
        for (int i = 0; i < count; i++)
            depths[i] = local.World_Depth(roots[count - 1 - i]);
    }
    if (count > 0)
        Count(STAT_TORUS_TESTS_SUCCEEDED);
    return count;
}

void CalcUV(const Torus_Struct* torus, const Vector& point, UV_Vect& uv)
{
    const Vector p = Local_Point(point, torus->Trans);
    const double d = std::sqrt(p.x * p.x + p.z * p.z);
    double u = 0.0;
    if (p.x * p.x + p.z * p.z > AXIS_EPSILON) {
        const double angle = std::acos(std::clamp(p.x / d, -1.0, 1.0));
        u = (p.z < 0.0 ? TWO_PI - angle : angle) / TWO_PI;
    }
    const double v = std::atan2(p.y, d - Ring_Radius(*torus)) / TWO_PI + 0.5;
    uv = {u, v};
}
