// The parametric surface's subdivision search, its precomputed bounds and its normal from differences.
#include "shapes/fpmetric.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/statsqvx.h"
#include "foundation/userio.h"
#include "function/function.h"
#include "shapes/boxes.h"
#include "shapes/shape_common.h"
#include "shapes/spheres.h"

namespace {

constexpr double PARALLEL_EPSILON = 1e-10;  // a direction component this small runs parallel to the axis
constexpr int SECTOR_LIMIT = 9999999;       // sector numbers beyond stop counting
constexpr int FAR_SECTOR = 10000000;

// A rectangle of the (u, v) domain. Sectors are numbered like a binary heap: the whole domain is
// 1, and the halves of s are 2s (lower) and 2s + 1 (upper), so a sector number doubles as the
// index into the precomputed table.
struct Piece
{
    double u_low, u_high, v_low, v_high;
    int sector;
};

// The subdivision stack: module state, grown as deep as the accuracy needs, never shrunk.
std::vector<Piece> Pieces;

struct Precompute_State
{
    PrecompParValues_Struct* table;
    const Parametric_Struct* surface;
    int last_depth;  // 2^(Depth - 1): sectors from here on are leaves
};

// Fills the table and also serves the live search, so both work with bounds made the same way.
// Accuracy goes in as the offset that is subtracted from the samples.
void Bound_Axis(const Parametric_Struct& surface, int axis, const UV_Vect& lo, const UV_Vect& hi, double& low,
                double& high)
{
    Evaluate_Function_Interval_UV(*surface.Function[axis], surface.Accuracy, lo, hi, surface.Max_Gradient, low, high);
}

void Precomp_Par_Int(Precompute_State& state, int s, double ulo, double vlo, double uhi, double vhi)
{
    PrecompParValues_Struct& table = *state.table;
    if (s < state.last_depth) {
        // The choice of side, ties included, must match split_v in All_Parametric_Intersections: v
        // is halved only when strictly longer. Otherwise a sector number would stand for different
        // rectangles here and in the search, and the table would bound the wrong piece.
        if (vhi - vlo <= uhi - ulo) {
            const double middle = (ulo + uhi) / 2.0;
            Precomp_Par_Int(state, 2 * s, ulo, vlo, middle, vhi);
            Precomp_Par_Int(state, 2 * s + 1, middle, vlo, uhi, vhi);
        } else {
            const double middle = (vlo + vhi) / 2.0;
            Precomp_Par_Int(state, 2 * s, ulo, vlo, uhi, middle);
            Precomp_Par_Int(state, 2 * s + 1, ulo, middle, uhi, vhi);
        }
        // An inner sector is bounded by the union of its halves, so both recursions must finish
        // first. Only the leaves evaluate functions.
        for (int axis = 0; axis < 3; axis++) {
            if (table.Flags & (1 << axis)) {
                table.Low[axis][s] = std::min(table.Low[axis][2 * s], table.Low[axis][2 * s + 1]);
                table.Hi[axis][s] = std::max(table.Hi[axis][2 * s], table.Hi[axis][2 * s + 1]);
            }
        }
        return;
    }
    for (int axis = 0; axis < 3; axis++)
        if (table.Flags & (1 << axis))
            Bound_Axis(*state.surface, axis, {ulo, vlo}, {uhi, vhi}, table.Low[axis][s], table.Hi[axis][s]);
}

bool Container_Depths(const Parametric_Struct& surface, const Ray_Struct& ray, double& d1, double& d2)
{
    // Container holds two corners for a box, but for a sphere it holds the centre in the first
    // vector and the radius in x of the second.
    if (surface.Container_Kind == CONTAINER_BOX) {
        int side1, side2;
        return Intersect_Box(ray, surface.Trans, surface.Container[0], surface.Container[1], &d1, &d2, &side1, &side2);
    }
    const double radius = surface.Container[1].x;
    bool hit;
    if (surface.Trans == nullptr) {
        hit = Intersect_Sphere(ray, surface.Container[0], radius * radius, &d1, &d2);
    } else {
        // The sphere is tested with a normalised local ray, so its depths are local lengths;
        // dividing by local.length below turns them into world depths, as the box test already
        // gives.
        const Local_Ray local = To_Local_Normalized(ray, *surface.Trans);
        Ray_Struct local_ray;
        local_ray.Origin = local.origin;
        local_ray.Direction = local.direction;
        hit = Intersect_Sphere(local_ray, surface.Container[0], radius * radius, &d1, &d2);
        d1 /= local.length;
        d2 /= local.length;
    }
    // The container is no sphere of the scene: its test does not count as one.
    stats[STAT_SPHERE_TESTS]--;
    if (hit)
        stats[STAT_SPHERE_TESTS_SUCCEEDED]--;
    return hit;
}

// Finds at most one hit, the nearest the subdivision accepts. The container gives the depth span
// to search; pieces of the (u, v) domain are then halved depth first, and a piece is dropped as
// soon as its bounds on x, y and z cannot meet the ray inside that span or before the best hit.
bool All_Parametric_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& surface = static_cast<Parametric_Struct&>(*object);
    Count(STAT_PARAMETRIC_BOUND_TESTS);
    double d1, d2;
    if (!Container_Depths(surface, ray, d1, d2))
        return false;
    Count(STAT_PARAMETRIC_BOUND_TESTS_SUCCEEDED);
    Count(STAT_PARAMETRIC_TESTS);

    // This local direction is not normalised, so the depths computed from it compare directly with
    // d1, d2 and best.
    const Local_Ray local = To_Local(ray, surface.Trans);
    const Vector& O = local.origin;
    const Vector& D = local.direction;

    // A container holding the ray's origin starts the search at the origin, not behind it.
    if (d1 < 0.0)
        d1 = 0.0;
    // An empty span, as from a flat box, would be rejected once the offset below is added;
    // starting at 0 keeps the search alive.
    if (d1 == d2)
        d1 = 0.0;
    // A hit must lie beyond d1, so this skips a short stretch at the start: with Accuracy 0.001
    // and a container from 2 to 5, depths up to 2.004 are ignored. For a ray starting inside, that
    // stretch begins at its origin.
    d1 += 4.0 * surface.Accuracy;
    if (d1 > d2)
        return false;

    const PrecompParValues_Struct* table = surface.Precomputed;
    // Valid sectors run from 1 to table_size - 1; larger numbers are finer than the table and are
    // bounded by evaluating the functions.
    const int table_size = table != nullptr ? 1 << table->Depth : 0;
    double best = std::numeric_limits<double>::infinity();

    Pieces.clear();
    Pieces.push_back({surface.U_Min, surface.U_Max, surface.V_Min, surface.V_Max, 1});
    while (!Pieces.empty()) {
        // A copy, because the pops and the push below would invalidate a reference into the
        // vector.
        const Piece piece = Pieces.back();
        const bool split_v = piece.v_high - piece.v_low > piece.u_high - piece.u_low;
        double size = split_v ? piece.v_high - piece.v_low : piece.u_high - piece.u_low;

        bool dropped = false;
        bool have_range = false;
        double last_tmin = 0.0, ext = 0.0;
        double range_low = -std::numeric_limits<double>::infinity();
        double range_high = std::numeric_limits<double>::infinity();
        for (int axis = 0; axis < 3 && !dropped; axis++) {
            double lo, hi;
            if (table != nullptr && (table->Flags & (1 << axis)) && piece.sector < table_size) {
                lo = table->Low[axis][piece.sector];
                hi = table->Hi[axis][piece.sector];
            } else {
                Bound_Axis(surface, axis, {piece.u_low, piece.v_low}, {piece.u_high, piece.v_high}, lo, hi);
            }
            if (std::fabs(D[axis]) < PARALLEL_EPSILON) {
                // A parallel axis yields no depth range; the ray's fixed coordinate must simply
                // lie within the bounds. Written as a negation, the test also drops a piece whose
                // bounds are NaN.
                dropped = !(lo <= O[axis] && O[axis] <= hi);
                continue;
            }
            double tmin = (hi - O[axis]) / D[axis];
            double tmax = (lo - O[axis]) / D[axis];
            if (tmin > tmax)
                std::swap(tmin, tmax);
            // The depth ranges of the axes must overlap one another as well as the span: if x
            // allows 2 to 4 and y allows 5 to 6, then tmin 5 exceeds range_high 4 and the piece
            // goes.
            if (tmin > d2 || tmax < d1 || tmin > best || tmin > range_high || tmax < range_low) {
                dropped = true;
                continue;
            }
            range_low = std::max(range_low, tmin);
            range_high = std::min(range_high, tmax);
            ext = std::max(ext, tmax - tmin);
            // Later axes overwrite this, so the depth accepted below comes from the last axis the
            // ray is not parallel to.
            last_tmin = tmin;
            have_range = true;
        }
        if (dropped) {
            Pieces.pop_back();
            continue;
        }
        // Subdivision may stop on either measure: the longer side of the piece in (u, v), or the
        // widest depth range among the axes.
        size = std::min(size, ext);

        const double u_middle = (piece.u_low + piece.u_high) / 2.0;
        const double v_middle = (piece.v_low + piece.v_high) / 2.0;
        // A piece too small to halve in floating point is as fine as the search can go.
        const bool cannot_halve = split_v ? (v_middle <= piece.v_low || v_middle >= piece.v_high)
                                          : (u_middle <= piece.u_low || u_middle >= piece.u_high);
        if (size < surface.Accuracy || cannot_halve) {
            // Without have_range no axis gave a depth and nothing can be recorded. Hit_UV is kept
            // in the surface, not in the hit entry, and Parametric_Normal reads it from there, so
            // it reflects the latest search that accepted a piece.
            if (have_range && last_tmin < best && last_tmin > d1) {
                best = last_tmin;
                surface.Hit_UV = {piece.u_low, piece.v_low};
            }
            Pieces.pop_back();
            continue;
        }

        // Doubling stops before the int can overflow: 4999999 still gives 9999998, while 5000000
        // and above give FAR_SECTOR. That value has to stay at or above table_size, or the lookup
        // would read another piece's bounds.
        const int n = piece.sector > SECTOR_LIMIT / 2 ? FAR_SECTOR : 2 * piece.sector;
        // The top entry becomes the upper half in place. It has to be complete before push_back,
        // which may reallocate and leave this reference dangling. The lower half lands on top and
        // is searched first.
        Piece& upper = Pieces.back();
        Piece lower = upper;
        upper.sector = n + 1;
        lower.sector = n;
        if (split_v) {
            lower.v_high = v_middle;
            upper.v_low = v_middle;
        } else {
            lower.u_high = u_middle;
            upper.u_low = u_middle;
        }
        Pieces.push_back(lower);
    }

    // With nothing found best is still infinite and fails this test, as does a depth at or beyond
    // the container's exit.
    if (best < d2) {
        Count(STAT_PARAMETRIC_TESTS_SUCCEEDED);
        return Push_Unless_Clipped(hits, surface, ray, best);
    }
    return false;
}

// No point is inside, and Invert_Parametric leaves that unchanged by doing nothing.
bool Inside_Parametric(const Vector&, Object_Struct*)
{
    return false;
}

Vector Surface_Point(const Parametric_Struct& surface, const UV_Vect& uv)
{
    return {Evaluate_Function_UV(*surface.Function[0], uv), Evaluate_Function_UV(*surface.Function[1], uv),
            Evaluate_Function_UV(*surface.Function[2], uv)};
}

void Parametric_Normal(Vector& result, Object_Struct* object, const istk_entry&)
{
    const auto& surface = static_cast<Parametric_Struct&>(*object);
    const UV_Vect uv = surface.Hit_UV;
    const double a = surface.Accuracy;
    const Vector p0 = Surface_Point(surface, uv);
    // Forward differences with Accuracy as the step; dividing by it is needless since the result
    // is normalised. For the surface (u, v, 0) and step a, du = (a, 0, 0) and dv = (0, a, 0),
    // whose cross product (0, 0, a^2) becomes (0, 0, 1). Swapping the operands would turn the
    // normal round.
    const Vector du = Surface_Point(surface, {uv.u + a, uv.v}) - p0;
    const Vector dv = Surface_Point(surface, {uv.u, uv.v + a}) - p0;
    Vector normal = Cross(du, dv);
    if (surface.Trans != nullptr)
        MTransNormal(normal, normal, *surface.Trans);
    result = Normalize(normal);
}

void Transform_Parametric(Object_Struct* object, const Transform_Struct& trans)
{
    Compose_Into_Trans(*object, trans);
    Compute_Parametric_BBox(static_cast<Parametric_Struct*>(object));
}

void Invert_Parametric(Object_Struct*) {}

Object_Struct* Copy_Parametric(Object_Struct* object)
{
    auto* copy = Copy_Shape_Record<Parametric_Struct>(object);
    // The copied record still carries the original's pointers. Taking each slot by reference
    // replaces it in the copy, which later hands its functions to Destroy_Function on its own
    // account.
    for (Function_ID*& function : copy->Function)
        if (function != nullptr)
            function = Copy_Function(function);
    copy->Precomputed = Copy_PrecompParVal(copy->Precomputed);
    return copy;
}

void Destroy_Parametric(Object_Struct* object)
{
    auto* surface = static_cast<Parametric_Struct*>(object);
    // What the surface holds is released first, while the record that points to it still exists.
    for (Function_ID* function : surface->Function)
        Destroy_Function(function);
    Destroy_PrecompParVal(surface->Precomputed);
    Destroy_Shape<Parametric_Struct>(object);
}

}  // namespace

const Methods_Struct Parametric_Methods = {
    .All_Intersections = All_Parametric_Intersections,
    .Inside = Inside_Parametric,
    .Normal = Parametric_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_Parametric,
    .Translate = Forward_To_Transform<Transform_Parametric>,
    .Rotate = Forward_To_Transform<Transform_Parametric>,
    .Scale = Forward_To_Transform<Transform_Parametric>,
    .Transform = Transform_Parametric,
    .Invert = Invert_Parametric,
    .Destroy = Destroy_Parametric,
};

Parametric_Struct* Create_Parametric()
{
    auto* surface = New_Shape<Parametric_Struct>(Parametric_Methods);
    surface->Type = PATCH_TYPE_FLAG;
    surface->Trans = Create_Transform();
    surface->BBox = Make_BBox({-1.0, -1.0, -1.0}, {1.0, 1.0, 1.0});
    return surface;
}

void Compute_Parametric_BBox(Parametric_Struct* surface)
{
    if (surface->Container_Kind == CONTAINER_SPHERE) {
        const Vector& c = surface->Container[0];
        const double r = surface->Container[1].x;
        surface->BBox = Make_BBox({c.x - r, c.y - r, c.z - r}, {c.x + r, c.y + r, c.z + r});
    } else {
        surface->BBox = Make_BBox(surface->Container[0], surface->Container[1]);
    }
    Recompute_BBox(surface->BBox, surface->Trans);
}

// The bounds depend on the functions, the U and V ranges, Accuracy and Max_Gradient, so these must
// be final before the call. Trans plays no part, since the table is in local coordinates, and
// later transforms leave it valid. Bit n of flags selects axis n.
PrecompParValues_Struct* Precompute_Parametric_Values(Parametric_Struct* surface, char flags, int depth)
{
    if (depth < 1 || depth > MAX_PRECOMPUTE_DEPTH)
        Error("Precompute: invalid depth");
    auto* table = New_Counted<PrecompParValues_Struct>("precompute");
    table->Depth = depth;
    table->Flags = flags;
    // Depth 3 gives 8 slots: 0 stays unused, 1 to 3 are inner sectors and 4 to 7 leaves.
    const size_t size = size_t{1} << depth;
    for (int axis = 0; axis < 3; axis++) {
        if (flags & (1 << axis)) {
            table->Low[axis] = New_Counted_Array<double>(size, "precompute");
            table->Hi[axis] = New_Counted_Array<double>(size, "precompute");
        }
    }
    Precompute_State state{table, surface, 1 << (depth - 1)};
    Precomp_Par_Int(state, 1, surface->U_Min, surface->V_Min, surface->U_Max, surface->V_Max);
    return table;
}

// Copies of a surface share one table by count; Destroy_PrecompParVal frees the arrays when the
// last holder lets go.
PrecompParValues_Struct* Copy_PrecompParVal(PrecompParValues_Struct* table)
{
    if (table != nullptr)
        table->References++;
    return table;
}

void Destroy_PrecompParVal(PrecompParValues_Struct* table)
{
    if (table == nullptr || --table->References > 0)
        return;
    for (int axis = 0; axis < 3; axis++) {
        Free_Counted_Array(table->Low[axis]);
        Free_Counted_Array(table->Hi[axis]);
    }
    Delete_Counted(table);
}

double Evaluate_Function_UV(const Function_ID& function, const UV_Vect& uv)
{
    QVXFPU_SetLocal(0, uv.u);
    QVXFPU_SetLocal(1, uv.v);
    QVXFPU_SetLocal(2, 0.0);  // a function that names z reads 0, never a stale value
    return QVXFPU_RunDefault(function);
}

// Bounds a function along a segment from its two end values and a limit on its slope. With extent
// 1, a = 0, b = 1 and max_gradient 3, e is (3 - 1) / 2 = 1 and the range is -1 to 2. A slope limit
// too small to explain the difference gives e = 0.
void Interval(double extent, double a, double b, double max_gradient, double& out_lo, double& out_hi)
{
    // (G d - |a - b|) / 2 with no division by G: a zero gradient bound gives the samples' own range.
    const double e = std::max(0.0, (max_gradient * extent - std::fabs(a - b)) * 0.5);
    out_lo = std::min(a, b) - e;
    out_hi = std::max(a, b) + e;
}

// Extends the one-dimensional bound to a rectangle: first along v on both u edges, then across u
// between those results. The outcome holds only if max_gradient really limits the slope in both
// directions; too small a value lets the search drop pieces the ray does meet.
void Evaluate_Function_Interval_UV(const Function_ID& function, double offset, const UV_Vect& lo, const UV_Vect& hi,
                                   double max_gradient, double& out_lo, double& out_hi)
{
    const double f00 = Evaluate_Function_UV(function, {lo.u, lo.v}) - offset;
    const double f01 = Evaluate_Function_UV(function, {lo.u, hi.v}) - offset;
    const double f10 = Evaluate_Function_UV(function, {hi.u, lo.v}) - offset;
    const double f11 = Evaluate_Function_UV(function, {hi.u, hi.v}) - offset;
    double la, ha, lb, hb, unused;
    Interval(hi.v - lo.v, f00, f01, max_gradient, la, ha);
    Interval(hi.v - lo.v, f10, f11, max_gradient, lb, hb);
    // Upper bounds combine with upper and lower with lower, so each call has one output to
    // discard. With unit sides, gradient 2 and values 0 at low v and 1 at high v, each edge gives
    // -0.5 to 1.5, and crossing u widens that by 1 to -1.5 to 2.5.
    Interval(hi.u - lo.u, ha, hb, max_gradient, unused, out_hi);
    Interval(hi.u - lo.u, la, lb, max_gradient, out_lo, unused);
}
