// The lathe in its local frame. A point of the ray at height y(t) lies on segment k's surface when
// k·(y − Py)² + 2·L·Dy·(y − Py) + Dy²·(Px² + Pz² − r²) = 0, a polynomial in t of degree 2, 4 or 6; each
// root in [0, 1] gives the depth from the height or, for a horizontal ray, from the radius.
#include "shapes/lathe.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/bbox.h"
#include "foundation/polysolv.h"
#include "foundation/userio.h"
#include "shapes/bcyl.h"
#include "shapes/shape_common.h"

namespace {

constexpr double MIN_DEPTH = 1e-4;        // nearer hits are the surface the ray has just left
constexpr double HORIZONTAL = 1e-10;      // a vertical component this small takes the depth from the radius
constexpr double AXIS_EPSILON = 1e-10;    // a point this close to the axis has no direction from it
constexpr double HEIGHT_EPSILON = 1e-10;  // a point this near a segment's heights may cross it
constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr int MAX_LATHE_ROOTS = 6;

// p := a·b for polynomials of the given orders, lowest power first.
void Multiply(const double* a, int na, const double* b, int nb, double* p)
{
    std::fill(p, p + na + nb + 1, 0.0);
    for (int i = 0; i <= na; i++)
        for (int j = 0; j <= nb; j++)
            p[i + j] += a[i] * b[j];
}

bool test_hit(Lathe_Struct& lathe, const Ray_Struct& ray, istack_struct& hits, double depth, double t, int segment)
{
    if (!(depth > MIN_DEPTH && depth < MAX_DISTANCE))
        return false;
    return Push_Unless_Clipped(hits, lathe, depth, Ray_Point(ray, depth), segment,
                               [t](istk_entry& entry) { entry.Shape_Double1 = t; });
}

// The projection of the ray on the xz plane passes farther from the axis than the outer radius, or the
// ray leaves the heights or the radius in x for good.
bool Misses_Bounds(const Lathe_Struct& lathe, const Vector& P, const Vector& D)
{
    if ((D.y > 0.0 && P.y > lathe.Height2) || (D.y == 0.0 && (P.y < lathe.Height1 || P.y > lathe.Height2)) ||
        (D.y < 0.0 && P.y < lathe.Height1))
        return true;
    if ((D.x > 0.0 && P.x > lathe.Radius2) || (D.x == 0.0 && (P.x < -lathe.Radius2 || P.x > lathe.Radius2)) ||
        (D.x < 0.0 && P.x < -lathe.Radius2))
        return true;
    const double k = D.x * D.x + D.z * D.z;
    double distance = std::abs(P.x * D.z - P.z * D.x);
    if (k > 0.0)
        distance /= std::sqrt(k);
    return distance > lathe.Radius2;
}

bool intersect_lathe(const Ray_Struct& ray, Lathe_Struct& lathe, istack_struct& hits)
{
    const Local_Ray local = To_Local_Normalized(ray, *lathe.Trans);
    const Vector& P = local.origin;
    const Vector& D = local.direction;
    const double len = local.length;
    Count(STAT_LATHE_BOUND_TESTS);
    if (Misses_Bounds(lathe, P, D))
        return false;
    Lathe_Segments_Struct& data = *lathe.Segments_Data;
    const int intervals = Intersect_BCyl(data.BCyl, P, D);
    if (intervals == 0)
        return false;
    Count(STAT_LATHE_BOUND_TESTS_SUCCEEDED);

    const double k = D.x * D.x + D.z * D.z;
    const double L = P.x * D.x + P.z * D.z;
    const double d0 = P.x * P.x + P.z * P.z;
    const int degree = lathe.Spline_Type == CURVE_LINEAR ? 2 : (lathe.Spline_Type == CURVE_QUADRATIC ? 4 : 6);
    const bool sturm = (lathe.Flags & STURM_FLAG) != 0;
    const bool all_hits = (lathe.Type & CSG_CHILD_TYPE_FLAG) != 0;

    double best = BOUND_HUGE;
    bool found = false;
    for (int i = 0; i < intervals; i++) {
        const BCyl_Interval& interval = data.BCyl->Cylinder_Intervals[i];
        // The intervals come nearest first: past the best hit no nearer one can follow.
        if (!all_hits && interval.Entry > best)
            break;
        const int segment = interval.Cylinder;
        const Lathe_Segment_Struct& s = data.Segments[segment];

        // y(t) − Py and r(t), lowest power first, and the polynomial of the surface condition.
        const double y[4] = {s.D.v - P.y, s.C.v, s.B.v, s.A.v};
        const double r[4] = {s.D.u, s.C.u, s.B.u, s.A.u};
        double yy[7], rr[7];
        Multiply(y, 3, y, 3, yy);
        Multiply(r, 3, r, 3, rr);
        double poly[7];
        for (int j = 0; j <= 6; j++)
            poly[j] = k * yy[j] - D.y * D.y * rr[j] + (j < 4 ? 2.0 * L * D.y * y[j] : 0.0);
        poly[0] += D.y * D.y * d0;

        double c[7];
        for (int j = 0; j <= degree; j++)
            c[j] = poly[degree - j];
        double roots[MAX_LATHE_ROOTS];
        const int n = Solve_Polynomial(degree, c, roots, degree == 2 ? 0 : sturm, 0.0);
        for (int j = n - 1; j >= 0; j--) {
            const double t = roots[j];
            if (t < 0.0 || t > 1.0)
                continue;
            const auto take = [&](double d) {
                if (test_hit(lathe, ray, hits, d / len, t, segment)) {
                    found = true;
                    best = std::min(best, d);
                }
            };
            if (std::abs(D.y) > HORIZONTAL)
                take((s.Value(1, t) - P.y) / D.y);
            else {
                const double radius = s.Value(0, t);
                const double q[3] = {k, 2.0 * L, d0 - radius * radius};
                double depths[2];
                const int m = Solve_Polynomial(2, q, depths, 0, 0.0);
                for (int e = 0; e < m; e++)
                    take(depths[e]);
            }
        }
    }
    return found;
}

bool All_Lathe_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& lathe = static_cast<Lathe_Struct&>(*object);
    Count(STAT_LATHE_TESTS);
    if (lathe.Segments_Data == nullptr || !intersect_lathe(ray, lathe, hits))
        return false;
    Count(STAT_LATHE_TESTS_SUCCEEDED);
    return true;
}

// The point is inside when a horizontal ray from it outwards crosses the curve an odd number of times.
bool Inside_Lathe(const Vector& point, Object_Struct* object)
{
    const auto& lathe = static_cast<Lathe_Struct&>(*object);
    const Vector Q = Local_Point(point, lathe.Trans);
    const double r = std::sqrt(Q.x * Q.x + Q.z * Q.z);
    bool inside = false;
    if (lathe.Segments_Data != nullptr && Q.y >= lathe.Height1 && Q.y <= lathe.Height2 && r >= lathe.Radius1 &&
        r <= lathe.Radius2) {
        const BCyl_Struct& bcyl = *lathe.Segments_Data->BCyl;
        const bool sturm = (lathe.Flags & STURM_FLAG) != 0;
        int crossings = 0;
        for (int i = 0; i < lathe.Number_Of_Points; i++) {
            const BCyl_Entry_Struct& bounds = bcyl.Cylinders[i];
            if (Q.y < bcyl.Heights[bounds.Bottom_Height] - HEIGHT_EPSILON ||
                Q.y > bcyl.Heights[bounds.Top_Height] + HEIGHT_EPSILON)
                continue;
            crossings += Spline_Segment_Crossings(lathe.Segments_Data->Segments[i], 1, Q.y, r, sturm);
        }
        inside = crossings % 2 == 1;
    }
    return (lathe.Flags & INVERTED_FLAG) ? !inside : inside;
}

// Across the curve in the plane through the axis; a zero or non-finite one becomes (1, 0, 0).
void Lathe_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& lathe = static_cast<Lathe_Struct&>(*object);
    const Lathe_Segment_Struct& s = lathe.Segments_Data->Segments[hit.Shape_Int1];
    const double t = hit.Shape_Double1;
    const Vector Q = Local_Point(hit.Point, lathe.Trans);
    Vector local(0.0, 1.0, 0.0);
    const double d2 = Q.x * Q.x + Q.z * Q.z;
    if (d2 > AXIS_EPSILON) {
        const double dy = s.Slope(1, t);
        const double dr = s.Slope(0, t);
        local = {Q.x * dy, -std::sqrt(d2) * dr, Q.z * dy};
    }
    const Vector normal = Normal_Times_Transpose(local, lathe.Trans->Inverse_Matrix);
    const double length = Length(normal);
    result = length > 0.0 && std::isfinite(length) ? normal / length : Vector(1.0, 0.0, 0.0);
}

void Lathe_UVCoord(UV_Vect& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& lathe = static_cast<Lathe_Struct&>(*object);
    const Vector Q = Local_Point(hit.Point, lathe.Trans);
    double u = 0.0;
    const double d2 = Q.x * Q.x + Q.z * Q.z;
    if (d2 > AXIS_EPSILON) {
        const double a = std::acos(std::clamp(Q.x / std::sqrt(d2), -1.0, 1.0));
        u = (Q.z < 0.0 ? TWO_PI - a : a) / TWO_PI;
    }
    const double v = (hit.Shape_Int1 + hit.Shape_Double1) / lathe.Number_Of_Points;
    result = {u, std::min(v, 1.0)};
}

void Transform_Lathe(Object_Struct* object, const Transform_Struct& trans)
{
    Compose_Into_Trans(*object, trans);
    Compute_Lathe_BBox(static_cast<Lathe_Struct*>(object));
}

Object_Struct* Copy_Lathe(Object_Struct* object)
{
    Lathe_Struct* copy = Copy_Shape_Record<Lathe_Struct>(object);
    if (copy->Segments_Data != nullptr)
        copy->Segments_Data->References++;
    return copy;
}

void Destroy_Lathe(Object_Struct* object)
{
    auto& lathe = static_cast<Lathe_Struct&>(*object);
    if (Lathe_Segments_Struct* data = lathe.Segments_Data; data != nullptr && --data->References == 0) {
        Destroy_BCyl(data->BCyl);
        Free_Counted_Array(data->Segments);
        Delete_Counted(data);
    }
    Destroy_Shape<Lathe_Struct>(object);
}

}  // namespace

const Methods_Struct Lathe_Methods = {
    .All_Intersections = All_Lathe_Intersections,
    .Inside = Inside_Lathe,
    .Normal = Lathe_Normal,
    .UVCoord = Lathe_UVCoord,
    .Copy = Copy_Lathe,
    .Translate = Forward_To_Transform<Transform_Lathe>,
    .Rotate = Forward_To_Transform<Transform_Lathe>,
    .Scale = Forward_To_Transform<Transform_Lathe>,
    .Transform = Transform_Lathe,
    .Invert = Toggle_Inverted,
    .Destroy = Destroy_Lathe,
};

Lathe_Struct* Create_Lathe()
{
    auto* lathe = New_Shape<Lathe_Struct>(Lathe_Methods);
    lathe->Type = STURM_TYPE_FLAG;
    lathe->Trans = Create_Transform();
    return lathe;
}

int Lathe_Segment_Count(int spline, int points)
{
    switch (spline) {
    case CURVE_LINEAR:
        return points - 1;
    case CURVE_QUADRATIC:
        return points - 2;
    case CURVE_CUBIC:
        return points - 3;
    default:
        return points / 4;
    }
}

void Compute_Lathe(Lathe_Struct* lathe, const UV_Vect* points)
{
    if (lathe->Segments_Data != nullptr)
        Error("Lathe segments are already defined.");
    const int n = Lathe_Segment_Count(lathe->Spline_Type, lathe->Number_Of_Points);
    const size_t count = static_cast<size_t>(n);
    auto* data = New_Counted<Lathe_Segments_Struct>("spline segments of lathe");
    data->Segments = New_Counted_Array<Lathe_Segment_Struct>(count, "spline segments of lathe");
    double* inner = New_Counted_Array<double>(count, "temp lathe data");
    double* outer = New_Counted_Array<double>(count, "temp lathe data");
    double* bottom = New_Counted_Array<double>(count, "temp lathe data");
    double* top = New_Counted_Array<double>(count, "temp lathe data");

    lathe->Radius1 = lathe->Height1 = BOUND_HUGE;
    lathe->Radius2 = lathe->Height2 = -BOUND_HUGE;
    for (int i = 0; i < n; i++) {
        const UV_Vect* P = points + (lathe->Spline_Type == CURVE_BEZIER ? 4 * i : i);
        const Spline_Segment s = Make_Spline_Segment(lathe->Spline_Type, P);
        data->Segments[i] = s;
        double r_low, r_high;
        Spline_Segment_Range(s, lathe->Spline_Type, P, 0, r_low, r_high);
        Spline_Segment_Range(s, lathe->Spline_Type, P, 1, bottom[i], top[i]);
        // The curve may pass below r = 0 (the ends may, and splines overshoot): its distance from the axis
        // is |r|, which reaches 0 where r changes sign.
        inner[i] = r_low <= 0.0 && r_high >= 0.0 ? 0.0 : std::min(std::abs(r_low), std::abs(r_high));
        outer[i] = std::max(std::abs(r_low), std::abs(r_high));
        lathe->Radius1 = std::min(lathe->Radius1, inner[i]);
        lathe->Radius2 = std::max(lathe->Radius2, outer[i]);
        lathe->Height1 = std::min(lathe->Height1, bottom[i]);
        lathe->Height2 = std::max(lathe->Height2, top[i]);
    }
    lathe->Number_Of_Points = n;
    data->BCyl = Create_BCyl(n, inner, outer, bottom, top);
    lathe->Segments_Data = data;
    for (double* scratch : {inner, outer, bottom, top})
        Free_Counted_Array(scratch);
}

void Compute_Lathe_BBox(Lathe_Struct* lathe)
{
    const double R = lathe->Radius2;
    lathe->BBox = Make_BBox({-R, lathe->Height1, -R}, {R, lathe->Height2, R});
    Recompute_BBox(lathe->BBox, lathe->Trans);
}
