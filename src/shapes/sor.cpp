// The surface of revolution in its local frame: the caps are tested first, then the segments whose thick
// cylinders the ray meets, nearest first; each is the cubic r²(Py + d·Dy) = (Px + d·Dx)² + (Pz + d·Dz)²
// in the depth d.
#include "shapes/sor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/bbox.h"
#include "foundation/polysolv.h"
#include "foundation/userio.h"
#include "shapes/bcyl.h"
#include "shapes/shape_common.h"

namespace {

constexpr double MIN_DEPTH = 1e-4;           // nearer hits are the surface the ray has just left
constexpr double PARALLEL = 1e-10;           // a vertical component this small meets no cap
constexpr double MIN_CAP = 1e-4;             // a cap of this squared radius or less is never hit
constexpr double AXIS_NORMAL = 1e-4;         // a side hit this close (squared) to the axis faces up
constexpr double AXIS_EPSILON = 1e-10;       // a point this close to the axis has no direction from it
constexpr double SMALL_COEFFICIENT = 1e-10;  // set to 0: rounding of the solve
constexpr double SAME_HEIGHT = 1e-10;        // end heights this close give no slope
constexpr double TWO_PI = 2.0 * std::numbers::pi;

// The kind goes into Shape_Int1 and the segment into Shape_Int2, where Sor_Normal and Sor_UVCoord
// read them to choose their formula. A clipped point counts as no hit.
bool test_hit(Sor_Struct& sor, const Ray_Struct& ray, istack_struct& hits, double depth, double local_depth, int kind,
              int segment)
{
    // The window is on the world depth, and the negated form also turns away a NaN depth.
    if (!(depth > MIN_DEPTH && depth < MAX_DISTANCE))
        return false;
    return Push_Unless_Clipped(hits, sor, depth, Ray_Point(ray, depth), kind, [&](istk_entry& entry) {
        entry.Shape_Int2 = segment;
        entry.Shape_Double1 = local_depth;
    });
}

// A cheap rejection against the enclosing cylinder: true proves a miss, false proves nothing.
bool Misses_Bounds(const Sor_Struct& sor, const Vector& P, const Vector& D)
{
    if ((D.y > 0.0 && P.y > sor.Height2) || (D.y == 0.0 && (P.y < sor.Height1 || P.y > sor.Height2)) ||
        (D.y < 0.0 && P.y < sor.Height1))
        return true;
    if ((D.x > 0.0 && P.x > sor.Radius2) || (D.x == 0.0 && (P.x < -sor.Radius2 || P.x > sor.Radius2)) ||
        (D.x < 0.0 && P.x < -sor.Radius2))
        return true;
    // The cross product of the horizontal parts over sqrt(k) is the line's distance from the y
    // axis. From (0, 0, -5) along (0.6, 0, 0.8) it is 3, a miss when Radius2 is 2. A vertical ray
    // has k = 0 and distance 0, so this test never rejects it.
    const double k = D.x * D.x + D.z * D.z;
    double distance = std::abs(P.x * D.z - P.z * D.x);
    if (k > 0.0)
        distance /= std::sqrt(k);
    return distance > sor.Radius2;
}

// Needs Trans and Segments_Data to be set: Create_Sor makes the first, and All_Sor_Intersections
// checks the second. The solving is done in depths along the normalised local ray.
bool intersect_sor(const Ray_Struct& ray, Sor_Struct& sor, istack_struct& hits)
{
    const Local_Ray local = To_Local_Normalized(ray, *sor.Trans);
    const Vector& P = local.origin;
    const Vector& D = local.direction;
    const double len = local.length;
    Count(STAT_SOR_BOUND_TESTS);
    if (Misses_Bounds(sor, P, D))
        return false;

    double best = BOUND_HUGE;
    bool found = false;
    // Here d is a local depth and d / len the world one: with len 0.5, a local 3 is a world 6.
    // Only a pushed hit lowers best, so a clipped one cannot hide a farther segment, and best
    // stays in the local units of the interval entries.
    const auto take = [&](double d, int kind, int segment) {
        if (test_hit(sor, ray, hits, d / len, d, kind, segment)) {
            found = true;
            best = std::min(best, d);
        }
    };

    // The caps go first so that a near cap hit can already end the segment loop early. The test on
    // D.y also keeps the division by it sound.
    if ((sor.Flags & CLOSED_FLAG) != 0 && std::abs(D.y) > PARALLEL) {
        const auto cap = [&](double radius2, double height, int kind) {
            if (radius2 <= MIN_CAP)
                return;
            const double d = (height - P.y) / D.y;
            const double x = P.x + d * D.x;
            const double z = P.z + d * D.z;
            if (x * x + z * z <= radius2)
                take(d, kind, 0);
        };
        cap(sor.Base_Radius2, sor.Height1, SOR_BASE_HIT);
        cap(sor.Cap_Radius2, sor.Height2, SOR_CAP_HIT);
    }

    Sor_Segments_Struct& data = *sor.Segments_Data;
    const int intervals = Intersect_BCyl(data.BCyl, P, D);
    // A ray may pass through a cap and still meet no segment cylinder, so a cap hit found above
    // has to be reported here.
    if (intervals == 0) {
        if (found)
            Count(STAT_SOR_BOUND_TESTS_SUCCEEDED);
        return found;
    }
    Count(STAT_SOR_BOUND_TESTS_SUCCEEDED);

    const double k = D.x * D.x + D.z * D.z;
    const double L = P.x * D.x + P.z * D.z;
    const bool sturm = (sor.Flags & STURM_FLAG) != 0;
    // A CSG parent needs all the crossings to combine its members; otherwise only the nearest hit
    // matters.
    const bool all_hits = (sor.Type & CSG_CHILD_TYPE_FLAG) != 0;
    for (int i = 0; i < intervals; i++) {
        const BCyl_Interval& interval = data.BCyl->Cylinder_Intervals[i];
        // The intervals come nearest first, so once one begins beyond the best hit no later one
        // can hold a nearer.
        if (!all_hits && interval.Entry > best)
            break;
        const int segment = interval.Cylinder;
        const Sor_Segment_Struct& s = data.Segments[segment];
        const BCyl_Entry_Struct& bounds = data.BCyl->Cylinders[segment];
        const double bottom = data.BCyl->Heights[bounds.Bottom_Height];
        const double top = data.BCyl->Heights[bounds.Top_Height];

        // The cubic in d, highest power first, from putting y = P.y + d * D.y into r² and
        // subtracting the squared distance from the axis. For a segment of constant radius 1 (A =
        // B = C = 0), from (-3, 0.5, 0) along +x, it is 0, -1, 6, -8, with roots 2 and 4.
        const double c[4] = {s.A * D.y * D.y * D.y, (3.0 * s.A * P.y + s.B) * D.y * D.y - k,
                             D.y * (P.y * (3.0 * s.A * P.y + 2.0 * s.B) + s.C) - 2.0 * L,
                             s.A * P.y * P.y * P.y + s.B * P.y * P.y + s.C * P.y + s.D - P.x * P.x - P.z * P.z};
        double roots[3];
        const int n = Solve_Polynomial(3, c, roots, sturm, 0.0);
        for (int j = n - 1; j >= 0; j--) {
            const double y = P.y + roots[j] * D.y;
            // The segment's cubic goes on beyond its ends, so roots outside its heights belong to
            // no surface. Both ends are included, which leaves no gap where two segments join.
            if (y >= bottom && y <= top)
                take(roots[j], SOR_SIDE_HIT, segment);
        }
    }
    return found;
}

bool All_Sor_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& sor = static_cast<Sor_Struct&>(*object);
    Count(STAT_SOR_TESTS);
    if (sor.Segments_Data == nullptr || !intersect_sor(ray, sor, hits))
        return false;
    Count(STAT_SOR_TESTS_SUCCEEDED);
    return true;
}

// The caps play no part: an open surface has the same inside.
bool Inside_Sor(const Vector& point, Object_Struct* object)
{
    const auto& sor = static_cast<Sor_Struct&>(*object);
    const Vector Q = Local_Point(point, sor.Trans);
    const double d2 = Q.x * Q.x + Q.z * Q.z;
    bool inside = false;
    // The enclosing cylinder settles most far points before the search; a surface without segments
    // contains nothing until it is inverted.
    if (sor.Segments_Data != nullptr && Q.y >= sor.Height1 && Q.y <= sor.Height2 && d2 <= sor.Radius2 * sor.Radius2) {
        const BCyl_Struct& bcyl = *sor.Segments_Data->BCyl;
        for (int i = 0; i < sor.Number_Of_Points; i++) {
            const BCyl_Entry_Struct& bounds = bcyl.Cylinders[i];
            if (Q.y >= bcyl.Heights[bounds.Bottom_Height] && Q.y <= bcyl.Heights[bounds.Top_Height]) {
                inside = d2 <= sor.Segments_Data->Segments[i].Radius_Squared(Q.y);
                // The first segment that holds the height is enough: neighbours are built to the
                // same radius at their shared height.
                break;
            }
        }
    }
    return (sor.Flags & INVERTED_FLAG) ? !inside : inside;
}

void Sor_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& sor = static_cast<Sor_Struct&>(*object);
    // Straight up serves the top cap and also side hits too near the axis, where the gradient
    // gives no dependable direction.
    Vector local(0.0, 1.0, 0.0);
    if (hit.Shape_Int1 == SOR_BASE_HIT)
        local = {0.0, -1.0, 0.0};
    else if (hit.Shape_Int1 == SOR_SIDE_HIT) {
        const Vector Q = Local_Point(hit.Point, sor.Trans);
        if (Q.x * Q.x + Q.z * Q.z > AXIS_NORMAL) {
            const Sor_Segment_Struct& s = sor.Segments_Data->Segments[hit.Shape_Int2];
            // Half the gradient of x² + z² - r²(y), which points away from the axis. On the cone
            // r² = y² (B = 1) at (1, 1, 0) it is (1, -1, 0): outward, and down because the cone
            // widens upwards.
            local = {Q.x, -0.5 * ((3.0 * s.A * Q.y + 2.0 * s.B) * Q.y + s.C), Q.z};
        }
    }
    const Vector normal = Normal_Times_Transpose(local, sor.Trans->Inverse_Matrix);
    const double length = Length(normal);
    // A zero or non-finite length would spread NaN into the shading, so a fixed unit vector stands
    // in.
    result = length > 0.0 && std::isfinite(length) ? normal / length : Vector(1.0, 0.0, 0.0);
}

// u around the axis; v from -1 to 0 across the base cap, 0 to 1 up the side and 1 to 2 across the top.
void Sor_UVCoord(UV_Vect& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& sor = static_cast<Sor_Struct&>(*object);
    const Vector Q = Local_Point(hit.Point, sor.Trans);
    const double d2 = Q.x * Q.x + Q.z * Q.z;
    double u = 0.0;
    if (d2 > AXIS_EPSILON) {
        // The clamp keeps rounding from taking acos out of its domain. acos covers only half a
        // turn, so negative z is mirrored: (0, y, -1) gives a quarter turn, then u = 0.75.
        const double a = std::acos(std::clamp(Q.x / std::sqrt(d2), -1.0, 1.0));
        u = (Q.z < 0.0 ? TWO_PI - a : a) / TWO_PI;
    }
    double v;
    switch (hit.Shape_Int1) {
    case SOR_BASE_HIT:
        // The division is sound because caps of tiny radius are never hit. Half way out on the
        // base v is -0.5, and at the rim it is 0, where the side begins.
        v = std::sqrt(d2) / std::sqrt(sor.Base_Radius2) - 1.0;
        break;
    case SOR_CAP_HIT:
        v = 2.0 - std::sqrt(d2) / std::sqrt(sor.Cap_Radius2);
        break;
    default: {
        const BCyl_Struct& bcyl = *sor.Segments_Data->BCyl;
        const BCyl_Entry_Struct& bounds = bcyl.Cylinders[hit.Shape_Int2];
        const double bottom = bcyl.Heights[bounds.Bottom_Height];
        const double top = bcyl.Heights[bounds.Top_Height];
        // Each segment takes an equal share of v whatever its height: half way up segment 2 of 4,
        // v = 2.5 / 4 = 0.625.
        v = (hit.Shape_Int2 + (Q.y - bottom) / (top - bottom)) / sor.Number_Of_Points;
        break;
    }
    }
    result = {u, v};
}

// The segments stay in local coordinates; only Trans changes. The box depends on it and so is
// rebuilt afterwards.
void Transform_Sor(Object_Struct* object, const Transform_Struct& trans)
{
    Compose_Into_Trans(*object, trans);
    Compute_Sor_BBox(static_cast<Sor_Struct*>(object));
}

Object_Struct* Copy_Sor(Object_Struct* object)
{
    Sor_Struct* copy = Copy_Shape_Record<Sor_Struct>(object);
    // The record copy took over the pointer, so both surfaces now hold the same segments and the
    // count must say so.
    if (copy->Segments_Data != nullptr)
        copy->Segments_Data->References++;
    return copy;
}

void Destroy_Sor(Object_Struct* object)
{
    auto& sor = static_cast<Sor_Struct&>(*object);
    // Only the last holder frees the segments, and their two members go before the record that
    // points to them.
    if (Sor_Segments_Struct* data = sor.Segments_Data; data != nullptr && --data->References == 0) {
        Destroy_BCyl(data->BCyl);
        Free_Counted_Array(data->Segments);
        Delete_Counted(data);
    }
    Destroy_Shape<Sor_Struct>(object);
}

// A root of r² that is negative (by rounding too, at an end of radius 0) bounds nothing: radius 0.
double Candidate_Radius(double radius_squared)
{
    return radius_squared > 0.0 ? std::sqrt(radius_squared) : 0.0;
}

}  // namespace

const Methods_Struct Sor_Methods = {
    .All_Intersections = All_Sor_Intersections,
    .Inside = Inside_Sor,
    .Normal = Sor_Normal,
    .UVCoord = Sor_UVCoord,
    .Copy = Copy_Sor,
    .Translate = Forward_To_Transform<Transform_Sor>,
    .Rotate = Forward_To_Transform<Transform_Sor>,
    .Scale = Forward_To_Transform<Transform_Sor>,
    .Transform = Transform_Sor,
    .Invert = Toggle_Inverted,
    .Destroy = Destroy_Sor,
};

Sor_Struct* Create_Sor()
{
    auto* sor = New_Shape<Sor_Struct>(Sor_Methods);
    sor->Type = STURM_TYPE_FLAG;
    sor->Flags = CLOSED_FLAG;
    // Made at once, since intersect_sor and Sor_Normal use Trans without a null test.
    sor->Trans = Create_Transform();
    return sor;
}

// Number_Of_Points must be set first. The bounding box is not touched: Compute_Sor_BBox has to
// follow, as it reads the heights and Radius2 found here.
void Compute_Sor(Sor_Struct* sor, const UV_Vect* points)
{
    if (sor->Segments_Data != nullptr)
        Error("Surface of revolution segments are already defined.");
    const int n = sor->Number_Of_Points;
    const size_t count = static_cast<size_t>(n);
    auto* data = New_Counted<Sor_Segments_Struct>("spline segments of surface of revoluion");
    data->Segments = New_Counted_Array<Sor_Segment_Struct>(count, "spline segments of surface of revoluion");
    double* inner = New_Counted_Array<double>(count, "temp lathe data");
    double* outer = New_Counted_Array<double>(count, "temp lathe data");
    double* bottom = New_Counted_Array<double>(count, "temp lathe data");
    double* top = New_Counted_Array<double>(count, "temp lathe data");

    // The ranges start reversed, so the first segment replaces both ends.
    sor->Radius1 = sor->Height1 = BOUND_HUGE;
    sor->Radius2 = sor->Height2 = -BOUND_HUGE;
    for (int i = 0; i < n; i++) {
        // The segment runs from P1 to P2; P0 and P3 only shape its slopes. Six points therefore
        // give three segments.
        const UV_Vect& P0 = points[i];
        const UV_Vect& P1 = points[i + 1];
        const UV_Vect& P2 = points[i + 2];
        const UV_Vect& P3 = points[i + 3];
        if (std::abs(P2.v - P0.v) < SAME_HEIGHT || std::abs(P3.v - P1.v) < SAME_HEIGHT)
            Error("Incorrect point in surface of revolution.");
        // The slope of r² is 2r · dr/dy, with dr/dy taken from the chord between the neighbouring
        // points. For (1, 0), (2, 1), (3, 2) it is 2 · 2 · 2 / 2 = 4. The next segment starts with
        // the slope this one ends with, so the profile joins smoothly.
        const double s1 = 2.0 * P1.u * (P2.u - P0.u) / (P2.v - P0.v);
        const double s2 = 2.0 * P2.u * (P3.u - P1.u) / (P3.v - P1.v);
        const double y1 = P1.v, y2 = P2.v;

        Matrix m;
        // Four conditions on A, B, C, D: r² at y1 and y2, then its slope at both. The inverse
        // exists only while y1 and y2 differ.
        const double rows[4][4] = {{y1 * y1 * y1, y1 * y1, y1, 1.0},
                                   {y2 * y2 * y2, y2 * y2, y2, 1.0},
                                   {3.0 * y1 * y1, 2.0 * y1, 1.0, 0.0},
                                   {3.0 * y2 * y2, 2.0 * y2, 1.0, 0.0}};
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                m[r][c] = rows[r][c];
        MInvers(m, m);
        const double values[4] = {P1.u * P1.u, P2.u * P2.u, s1, s2};
        double coefficient[4];
        for (int r = 0; r < 4; r++) {
            coefficient[r] = m[r][0] * values[0] + m[r][1] * values[1] + m[r][2] * values[2] + m[r][3] * values[3];
            if (std::abs(coefficient[r]) < SMALL_COEFFICIENT)
                coefficient[r] = 0.0;
        }
        Sor_Segment_Struct& s = data->Segments[i];
        s = {coefficient[0], coefficient[1], coefficient[2], coefficient[3]};

        double low = std::min(P1.u, P2.u);
        double high = std::max(P1.u, P2.u);
        // The derivative of r²: the curve may bulge or narrow between its ends, and bounds from
        // the end radii alone would cut it. With r² = 4 - y² from -1 to 1 the ends have radius
        // 1.73, but the root at 0 gives 2.
        const double c[3] = {3.0 * s.A, 2.0 * s.B, s.C};
        double roots[2];
        const int m_roots = Solve_Polynomial(2, c, roots, 0, 0.0);
        for (int j = 0; j < m_roots; j++)
            if (roots[j] >= y1 && roots[j] <= y2) {
                const double r = Candidate_Radius(s.Radius_Squared(roots[j]));
                low = std::min(low, r);
                high = std::max(high, r);
            }
        inner[i] = low;
        outer[i] = high;
        bottom[i] = y1;
        top[i] = y2;
        sor->Radius1 = std::min(sor->Radius1, low);
        sor->Radius2 = std::max(sor->Radius2, high);
        sor->Height1 = std::min(sor->Height1, y1);
        sor->Height2 = std::max(sor->Height2, y2);
    }
    // The first and last segments are the lowest and highest because the heights rise.
    sor->Cap_Radius2 = std::max(data->Segments[n - 1].Radius_Squared(top[n - 1]), 0.0);
    sor->Base_Radius2 = std::max(data->Segments[0].Radius_Squared(bottom[0]), 0.0);
    // Cylinder i bounds segment i; the intersection, inside and uv code index both arrays with the
    // same number.
    data->BCyl = Create_BCyl(n, inner, outer, bottom, top);
    sor->Segments_Data = data;
    for (double* scratch : {inner, outer, bottom, top})
        Free_Counted_Array(scratch);
}

void Compute_Sor_BBox(Sor_Struct* sor)
{
    const double R = sor->Radius2;
    // The box is made afresh from the local extents each time, so repeated transforms do not make
    // it grow.
    sor->BBox = Make_BBox({-R, sor->Height1, -R}, {R, sor->Height2, R});
    Recompute_BBox(sor->BBox, sor->Trans);
}
