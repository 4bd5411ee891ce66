// The superellipsoid. The surface has no closed-form intersection: the ray is cut at the cube and at the
// nine planes x = +-y, x = +-z, y = +-z, x = 0, y = 0, z = 0, on which the function is well behaved; a sign
// change between two interval ends is bracketed, and an interval whose ends agree in sign is walked by
// secant steps in case the ray grazes the surface there.
#include "shapes/superellipsoid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/bbox.h"
#include "foundation/userio.h"
#include "shapes/shape_common.h"

namespace {

constexpr double ZERO_TOLERANCE = 1e-10;  // a value this small is on the surface
constexpr double MIN_DEPTH = 1e-4;        // nearer hits are the surface the ray has just left
constexpr double PARALLEL = 1e-10;        // a direction component or plane product this small is parallel
constexpr int MAX_DEPTHS = 11;            // the two cube depths and one per plane
constexpr int ITERATIONS = 20;            // of the bracketing search and of the secant walk
constexpr double SAME_HIT = 1e-9;         // relative: local depths this close are one hit found twice

struct Plane_Equation
{
    double a, b, c, d;  // a x + b y + c z = d
};

constexpr Plane_Equation planes[9] = {
    {1, 1, 0, 0},  {1, -1, 0, 0}, {1, 0, 1, 0}, {1, 0, -1, 0}, {0, 1, 1, 0},
    {0, 1, -1, 0}, {1, 0, 0, 0},  {0, 1, 0, 0}, {0, 0, 1, 0},
};

// Whole exponents from 0 to 6 by multiplication; the range is tested first, so an infinite or NaN
// exponent never reaches the conversion to int.
double power(double base, double exponent)
{
    if (exponent >= 0.0 && exponent <= 6.0 && exponent == std::floor(exponent)) {
        double result = 1.0;
        for (int i = static_cast<int>(exponent); i > 0; i--)
            result *= base;
        return result;
    }
    return std::pow(base, exponent);
}

double evaluate_superellipsoid(const Vector& P, const Superellipsoid_Struct& S)
{
    const Vector& E = S.Exponents;
    return power(power(std::abs(P.x), E.x) + power(std::abs(P.y), E.x), E.y) + power(std::abs(P.z), E.z) - 1.0;
}

// The ray's interval inside the cube [-1, 1]^3.
bool intersect_box(const Vector& P, const Vector& D, double& tmin, double& tmax)
{
    if (D.x > PARALLEL) {
        tmin = (-1.0 - P.x) / D.x;
        tmax = (1.0 - P.x) / D.x;
        if (tmax < PARALLEL)
            return false;
    } else if (D.x < -PARALLEL) {
        tmax = (-1.0 - P.x) / D.x;
        if (tmax < PARALLEL)
            return false;
        tmin = (1.0 - P.x) / D.x;
    } else {
        if (P.x < -1.0 || P.x > 1.0)
            return false;
        tmin = -2e10;
        tmax = 2e10;
    }
    if (tmin > tmax)
        return false;

    for (int axis = 1; axis < 3; axis++) {
        const double d = D[axis];
        const double p = P[axis];
        if (std::abs(d) <= PARALLEL) {
            if (p < -1.0 || p > 1.0)
                return false;
            continue;
        }
        const double near = d > 0.0 ? (-1.0 - p) / d : (1.0 - p) / d;
        const double far = d > 0.0 ? (1.0 - p) / d : (-1.0 - p) / d;
        if (far < tmax) {
            if (far < PARALLEL)
                return false;
            if (near > tmin) {
                if (far < near)
                    return false;
                tmin = near;
            } else if (far < tmin)
                return false;
            tmax = far;
        } else if (near > tmin) {
            if (near > tmax)
                return false;
            tmin = near;
        }
    }
    return true;
}

int compdists(const void* a, const void* b)
{
    const double x = *static_cast<const double*>(a);
    const double y = *static_cast<const double*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Appends the depths in [tmin, tmax] (widened a little) where the ray crosses the planes, then sorts all.
int find_ray_plane_points(const Vector& P, const Vector& D, int count, double* depths, double tmin, double tmax)
{
    const double eps = (tmax - tmin) * 1e-10;
    for (const Plane_Equation& plane : planes) {
        const double along = plane.a * D.x + plane.b * D.y + plane.c * D.z;
        if (std::abs(along) < PARALLEL)
            continue;
        const double t = (plane.d - (plane.a * P.x + plane.b * P.y + plane.c * P.z)) / along;
        if (t >= tmin - eps && t <= tmax + eps)
            depths[count++] = t;
    }
    std::qsort(depths, static_cast<size_t>(count), sizeof(double), compdists);
    return count;
}

// A root between two points whose values differ in sign. The interpolation fraction stays that of the
// two first values.
void solve_hit1(const Superellipsoid_Struct& S, double val1, const Vector& P1, double val2, const Vector& P2,
                Vector& hit)
{
    if (std::abs(val1) < ZERO_TOLERANCE) {
        hit = P1;
        return;
    }
    if (std::abs(val2) < ZERO_TOLERANCE) {
        hit = P2;
        return;
    }
    Vector A = P1;
    Vector B = P2;
    const double f = std::abs(val1) / std::abs(val2 - val1);
    for (int i = 0; i < ITERATIONS; i++) {
        const Vector Pa = A + (B - A) * f;
        const Vector Pm = A + (B - A) * 0.5;
        const double val_a = evaluate_superellipsoid(Pa, S);
        const double val_m = evaluate_superellipsoid(Pm, S);
        if (val1 * val_a <= 0.0) {
            if (val1 * val_m <= 0.0)
                B = f >= 0.5 ? Pm : Pa;
            else {
                A = Pm;
                B = Pa;
            }
        } else {
            if (val_a * val2 > 0.0)
                Error("Internal failure in function solve_sq_hit1: %d, %g, %g, %g", i, val1, val2, val_a);
            if (val1 * val_m > 0.0)
                A = f < 0.5 ? Pm : Pa;
            else {
                A = Pa;
                B = Pm;
            }
        }
    }
    hit = std::abs(val2) > std::abs(val1) ? A : B;
}

// Two interval ends of the same sign: a secant walk from t1 looks for the surface grazed in between.
bool check_hit2(const Superellipsoid_Struct& S, const Vector& P, const Vector& D, double t1, const Vector& P1,
                double val1, double t2, double& depth, Vector& hit)
{
    if (t2 <= t1)
        return false;
    const double range = t2 - t1;
    double t = t1 + 0.0001 * range;
    double t_prev = t1;
    double val_prev = val1;
    for (int steps = 0; steps < ITERATIONS;) {
        const Vector point = P + D * t;
        const double val = evaluate_superellipsoid(point, S);
        if (val_prev * val < 0.0) {
            solve_hit1(S, val_prev, P1, val, point, hit);
            depth = Length(hit - P);
            return true;
        }
        if (std::abs(val) < ZERO_TOLERANCE) {
            hit = point;
            depth = t;
            return true;
        }
        if ((0.0 < val_prev && val_prev < val) || (val < val_prev && val_prev < 0.0) || val == val_prev)
            return false;
        const double s = (t - t_prev) * val / (val - val_prev);
        if (std::abs(s) > range)
            return false;
        steps++;
        if (t >= t2)
            return false;
        val_prev = val;
        t_prev = t;
        t -= s;
    }
    return false;
}

bool insert_hit(Object_Struct& object, const Ray_Struct& ray, double depth, istack_struct& stack)
{
    if (!(depth > MIN_DEPTH && depth < MAX_DISTANCE))
        return false;
    return Push_Unless_Clipped(stack, object, ray, depth);
}

bool intersect_superellipsoid(const Ray_Struct& ray, Superellipsoid_Struct& S, istack_struct& stack)
{
    const Local_Ray local = To_Local_Normalized(ray, *S.Trans);
    const Vector& P = local.origin;
    const Vector& D = local.direction;
    const double len = local.length;

    double tmin = 0.0, tmax = 0.0;
    if (!intersect_box(P, D, tmin, tmax) || tmax < MIN_DEPTH)
        return false;
    tmin = std::max(tmin, MIN_DEPTH);

    double depths[MAX_DEPTHS];
    depths[0] = tmin;
    depths[1] = tmax;
    const int count = find_ray_plane_points(P, D, 2, depths, tmin, tmax);
    if (count < 2)
        return false;

    // Outside a CSG the nearest accepted hit is all that is needed.
    const bool all_hits = (S.Type & CSG_CHILD_TYPE_FLAG) != 0;
    bool result = false;
    // Where the surface touches the cube, or planes cross there, an interval end lying on the surface is
    // found again from the next interval: it is pushed once.
    double last = -BOUND_HUGE;
    const auto found_before = [&](double t) { return std::abs(t - last) <= SAME_HIT * std::max(1.0, std::abs(t)); };
    const auto insert = [&](double t) {
        if (found_before(t))
            return false;
        if (!insert_hit(S, ray, t / len, stack))
            return false;
        last = t;
        return true;
    };
    Vector P_prev = P + D * depths[0];
    double val_prev = evaluate_superellipsoid(P_prev, S);
    if (std::abs(val_prev) < ZERO_TOLERANCE && insert(depths[0])) {
        result = true;
        if (!all_hits)
            return true;
    }
    for (int i = 1; i < count; i++) {
        const Vector Pi = P + D * depths[i];
        const double val = evaluate_superellipsoid(Pi, S);
        bool inserted = false;
        if (std::abs(val) < ZERO_TOLERANCE)
            inserted = insert(depths[i]);
        else if (val_prev * val < 0.0) {
            Vector hit;
            solve_hit1(S, val_prev, P_prev, val, Pi, hit);
            inserted = insert(Length(hit - P));
        } else {
            double depth = 0.0;
            Vector hit;
            if (check_hit2(S, P, D, depths[i - 1], P_prev, val_prev, depths[i], depth, hit) && !found_before(depth)) {
                inserted = insert(depth);
                if (!inserted)
                    return result;
            }
        }
        if (inserted) {
            result = true;
            if (!all_hits)
                return true;
        }
        P_prev = Pi;
        val_prev = val;
    }
    return result;
}

bool All_Superellipsoid_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& stack)
{
    auto& S = static_cast<Superellipsoid_Struct&>(*object);
    Count(STAT_SUPERELLIPSOID_TESTS);
    if (!intersect_superellipsoid(ray, S, stack))
        return false;
    Count(STAT_SUPERELLIPSOID_TESTS_SUCCEEDED);
    return true;
}

bool Inside_Superellipsoid(const Vector& point, Object_Struct* object)
{
    const auto& S = static_cast<Superellipsoid_Struct&>(*object);
    const bool inside = evaluate_superellipsoid(Local_Point(point, S.Trans), S) < ZERO_TOLERANCE;
    return (S.Flags & INVERTED_FLAG) ? !inside : inside;
}

// |c|^(exponent - 1), signed as c; 0 where c is 0, so that a negative power of 0 gives no NaN.
double Gradient_Part(double c, double exponent)
{
    if (c == 0.0)
        return 0.0;
    const double part = power(std::abs(c), exponent - 1.0);
    return c < 0.0 ? -part : part;
}

// A scaled gradient: the factor common to x and y is taken where |x|^Ex + |y|^Ex is not 0.
void Superellipsoid_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& S = static_cast<Superellipsoid_Struct&>(*object);
    const Vector& E = S.Exponents;
    const Vector p = Local_Point(hit.Point, S.Trans);
    const double xy = power(std::abs(p.x), E.x) + power(std::abs(p.y), E.x);
    Vector local(0.0, 0.0, Gradient_Part(p.z, E.z));
    if (xy != 0.0) {
        const double g = power(xy, E.y - 1.0);
        local.x = Gradient_Part(p.x, E.x) * g;
        local.y = Gradient_Part(p.y, E.x) * g;
    }
    const Vector normal = Normal_Times_Transpose(local, S.Trans->Inverse_Matrix);
    const double length = Length(normal);
    result = length > 0.0 && std::isfinite(length) ? normal / length : Vector(1.0, 0.0, 0.0);
}

void Transform_Superellipsoid(Object_Struct* object, const Transform_Struct& trans)
{
    auto& S = static_cast<Superellipsoid_Struct&>(*object);
    Compose_Into_Trans(S, trans);
    Compute_Superellipsoid_BBox(&S);
}

}  // namespace

const Methods_Struct Superellipsoid_Methods = {
    .All_Intersections = All_Superellipsoid_Intersections,
    .Inside = Inside_Superellipsoid,
    .Normal = Superellipsoid_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_Shape<Superellipsoid_Struct>,
    .Translate = Forward_To_Transform<Transform_Superellipsoid>,
    .Rotate = Forward_To_Transform<Transform_Superellipsoid>,
    .Scale = Forward_To_Transform<Transform_Superellipsoid>,
    .Transform = Transform_Superellipsoid,
    .Invert = Toggle_Inverted,
    .Destroy = Destroy_Shape<Superellipsoid_Struct>,
};

Superellipsoid_Struct* Create_Superellipsoid()
{
    auto* S = New_Shape<Superellipsoid_Struct>(Superellipsoid_Methods);
    S->Trans = Create_Transform();
    return S;
}

void Compute_Superellipsoid_BBox(Superellipsoid_Struct* superellipsoid)
{
    superellipsoid->BBox = Make_BBox({-1.0001, -1.0001, -1.0001}, {1.0001, 1.0001, 1.0001});
    Recompute_BBox(superellipsoid->BBox, superellipsoid->Trans);
}
