// The quadric: a world-space second-order surface. Transforms act on its coefficients through the matrix
// form; its automatic box is found for quadrics aligned with the axes, shifted to their centre.
#include "shapes/quadrics.h"

#include <algorithm>
#include <cmath>

#include "foundation/bbox.h"
#include "foundation/csg.h"
#include "shapes/discs.h"
#include "shapes/fractal.h"
#include "shapes/hfield.h"
#include "shapes/planes.h"
#include "shapes/shape_common.h"

namespace {

constexpr double MIN_DEPTH = 1e-3;       // nearer hits are the surface the ray has just left
constexpr double COEFF_EPSILON = 1e-10;  // a working coefficient this small is 0 for the bounds
constexpr double SHAPE_EXTENT = 1e10;    // the extents of a quadric the cases leave unbounded
constexpr double NO_SECOND_DEPTH = 1e7;  // the second depth of a line meeting the surface once

double Value_At(const Quadric_Struct& q, const Vector& p)
{
    const Vector& s = q.Square_Coeffs;
    const Vector& m = q.Mixed_Coeffs;
    const Vector& l = q.Linear_Coeffs;
    return s.x * p.x * p.x + m.x * p.x * p.y + m.y * p.x * p.z + l.x * p.x + s.y * p.y * p.y + m.z * p.y * p.z +
           l.y * p.y + s.z * p.z * p.z + l.z * p.z + q.Constant_Coeff;
}

bool All_Quadric_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& quadric = static_cast<Quadric_Struct&>(*object);
    double depths[2];
    if (!Intersect_Quadric(ray, &quadric, &depths[0], &depths[1]))
        return false;
    bool pushed = false;
    for (const double depth : depths)
        if (depth > MIN_DEPTH && depth < MAX_DISTANCE)
            pushed |= Push_Unless_Clipped(hits, quadric, ray, depth);
    return pushed;
}

// Inversion negates the coefficients, so INVERTED_FLAG is not read here; the surface is inside.
bool Inside_Quadric(const Vector& point, Object_Struct* object)
{
    return Value_At(static_cast<Quadric_Struct&>(*object), point) <= 0.0;
}

void Quadric_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& q = static_cast<Quadric_Struct&>(*object);
    const Vector& s = q.Square_Coeffs;
    const Vector& m = q.Mixed_Coeffs;
    const Vector& l = q.Linear_Coeffs;
    const Vector& p = hit.Point;
    const Vector gradient(2.0 * s.x * p.x + m.x * p.y + m.y * p.z + l.x, m.x * p.x + 2.0 * s.y * p.y + m.z * p.z + l.y,
                          m.y * p.x + m.z * p.y + 2.0 * s.z * p.z + l.z);
    const double length = Length(gradient);
    result = (length > 0.0 && std::isfinite(length)) ? gradient / length : Vector(1.0, 0.0, 0.0);
}

void Transform_Quadric(Object_Struct* object, const Transform_Struct& trans)
{
    auto& quadric = static_cast<Quadric_Struct&>(*object);
    Matrix m;
    Quadric_To_Matrix(&quadric, m);
    m = trans.Inverse_Matrix * m * Transposed(trans.Inverse_Matrix);
    Matrix_To_Quadric(m, &quadric);
    Recompute_BBox(quadric.BBox, &trans);
}

// Negating the coefficients swaps the solid and its complement, and with them what the box holds.
void Invert_Quadric(Object_Struct* object)
{
    auto& quadric = static_cast<Quadric_Struct&>(*object);
    quadric.Square_Coeffs = -quadric.Square_Coeffs;
    quadric.Mixed_Coeffs = -quadric.Mixed_Coeffs;
    quadric.Linear_Coeffs = -quadric.Linear_Coeffs;
    quadric.Constant_Coeff = -quadric.Constant_Coeff;
    quadric.Solid_Outside_Box = !quadric.Solid_Outside_Box;
    quadric.Flags ^= INVERTED_FLAG;
}

void Destroy_Quadric(Object_Struct* object)
{
    Delete_Counted(static_cast<Quadric_Struct*>(object));
}

double Snapped(double value)
{
    return std::abs(value) < COEFF_EPSILON ? 0.0 : value;
}

// The limits of the clipping objects that bound their solid, the rest ignored.
void Clip_Limits(const Object_Struct* clip, Vector& min, Vector& max)
{
    min = {-BOUND_HUGE, -BOUND_HUGE, -BOUND_HUGE};
    max = {BOUND_HUGE, BOUND_HUGE, BOUND_HUGE};
    for (const Object_Struct* member = clip; member != nullptr; member = member->Sibling) {
        if (!Box_Bounds_Solid(member))
            continue;
        Vector lower, upper;
        if (member->Methods == &Plane_Methods)
            Compute_Plane_Min_Max(static_cast<const Plane_Struct*>(member), lower, upper);
        else {
            const Bounding_Box_Struct& box = member->BBox;
            lower = box.Lower_Corner.To_Vector();
            upper = lower + box.Lengths.To_Vector();
        }
        for (int axis = 0; axis < 3; axis++) {
            min[axis] = std::max(min[axis], lower[axis]);
            max[axis] = std::min(max[axis], upper[axis]);
        }
    }
}

}  // namespace

const Methods_Struct Quadric_Methods = {
    .All_Intersections = All_Quadric_Intersections,
    .Inside = Inside_Quadric,
    .Normal = Quadric_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_Shape<Quadric_Struct>,
    .Translate = Forward_To_Transform<Transform_Quadric>,
    .Rotate = Forward_To_Transform<Transform_Quadric>,
    .Scale = Forward_To_Transform<Transform_Quadric>,
    .Transform = Transform_Quadric,
    .Invert = Invert_Quadric,
    .Destroy = Destroy_Quadric,
};

Quadric_Struct* Create_Quadric()
{
    return New_Shape<Quadric_Struct>(Quadric_Methods);
}

bool Intersect_Quadric(const Ray_Struct& ray, const Quadric_Struct* quadric, double* depth1, double* depth2)
{
    Count(STAT_QUADRIC_TESTS);
    const Vector& s = quadric->Square_Coeffs;
    const Vector& m = quadric->Mixed_Coeffs;
    const Vector& l = quadric->Linear_Coeffs;
    const Vector& P = ray.Origin;
    const Vector& D = ray.Direction;
    const double a =
        s.x * D.x * D.x + m.x * D.x * D.y + m.y * D.x * D.z + s.y * D.y * D.y + m.z * D.y * D.z + s.z * D.z * D.z;
    const double b = D.x * (s.x * P.x + (m.x * P.y + m.y * P.z + l.x) / 2.0) +
                     D.y * (s.y * P.y + (m.x * P.x + m.z * P.z + l.y) / 2.0) +
                     D.z * (s.z * P.z + (m.y * P.x + m.z * P.y + l.z) / 2.0);
    const double c = Value_At(*quadric, P);
    if (a != 0.0) {
        const double disc = b * b - a * c;
        if (!(disc > 0.0))
            return false;
        const double root = std::sqrt(disc);
        *depth1 = (root - b) / a;
        *depth2 = (-b - root) / a;
    } else {
        if (b == 0.0)
            return false;
        *depth1 = -c / (2.0 * b);
        *depth2 = NO_SECOND_DEPTH;
    }
    Count(STAT_QUADRIC_TESTS_SUCCEEDED);
    return true;
}

void Quadric_To_Matrix(const Quadric_Struct* quadric, Matrix& matrix)
{
    const Vector& s = quadric->Square_Coeffs;
    const Vector& m = quadric->Mixed_Coeffs;
    const Vector& l = quadric->Linear_Coeffs;
    matrix = Matrix{};
    matrix[0][0] = s.x;
    matrix[0][1] = m.x;
    matrix[0][2] = m.y;
    matrix[0][3] = l.x;
    matrix[1][1] = s.y;
    matrix[1][2] = m.z;
    matrix[1][3] = l.y;
    matrix[2][2] = s.z;
    matrix[2][3] = l.z;
    matrix[3][3] = quadric->Constant_Coeff;
}

void Matrix_To_Quadric(const Matrix& matrix, Quadric_Struct* quadric)
{
    quadric->Square_Coeffs = {matrix[0][0], matrix[1][1], matrix[2][2]};
    quadric->Mixed_Coeffs = {matrix[0][1] + matrix[1][0], matrix[0][2] + matrix[2][0], matrix[1][2] + matrix[2][1]};
    quadric->Linear_Coeffs = {matrix[0][3] + matrix[3][0], matrix[1][3] + matrix[3][1], matrix[2][3] + matrix[3][2]};
    quadric->Constant_Coeff = matrix[3][3];
}

void Compute_Quadric_BBox(Quadric_Struct* quadric, Vector& min, Vector& max)
{
    // Working values: the squared terms sq, the half linear terms lin, the constant g.
    Vector sq(Snapped(quadric->Square_Coeffs.x), Snapped(quadric->Square_Coeffs.y), Snapped(quadric->Square_Coeffs.z));
    const Vector half_mixed = quadric->Mixed_Coeffs / 2.0;
    Vector lin(Snapped(quadric->Linear_Coeffs.x / 2.0), Snapped(quadric->Linear_Coeffs.y / 2.0),
               Snapped(quadric->Linear_Coeffs.z / 2.0));
    double g = Snapped(quadric->Constant_Coeff);
    for (int axis = 0; axis < 3; axis++)
        if (Snapped(half_mixed[axis]) != 0.0)
            return;

    // To the centre: an axis with a squared term loses its linear term; then the first axis with only a
    // linear term absorbs the constant, so the paraboloids are met with g = 0.
    Vector T(0.0, 0.0, 0.0);
    for (int axis = 0; axis < 3; axis++)
        if (sq[axis] != 0.0 && lin[axis] != 0.0) {
            T[axis] = -lin[axis] / sq[axis];
            g -= lin[axis] * lin[axis] / sq[axis];
            lin[axis] = 0.0;
        }
    for (int axis = 0; axis < 3; axis++)
        if (sq[axis] == 0.0 && lin[axis] != 0.0 && g != 0.0) {
            T[axis] = -g / (2.0 * lin[axis]);
            g = 0.0;
        }

    const Vector old_lengths = quadric->BBox.Lengths.To_Vector();
    const double old_volume = old_lengths.x * old_lengths.y * old_lengths.z;
    Vector lo(-SHAPE_EXTENT, -SHAPE_EXTENT, -SHAPE_EXTENT);
    Vector hi(SHAPE_EXTENT, SHAPE_EXTENT, SHAPE_EXTENT);
    if (quadric->Clip != nullptr)
        Clip_Limits(quadric->Clip, min, max);
    min -= T;
    max -= T;

    const Vector original = sq;
    if (sq.x < 0.0) {
        sq = -sq;
        lin = -lin;
        g = -g;
    }
    const double a = sq.x, b = sq.y, c = sq.z;
    const double d = lin.x, e = lin.y, f = lin.z;

    // The larger of the cross-section half-widths at the two limits of the case's axis.
    auto widest = [&](int axis, auto&& width) { return std::max(width(min[axis]), width(max[axis])); };
    auto set = [&](int axis, double half_width) {
        lo[axis] = -half_width;
        hi[axis] = half_width;
    };
    int cross_axis = -1;  // an axis whose extents a case set: its sign tells which side the solid is
    if (a > 0 && b > 0 && c > 0 && g < 0) {
        set(0, std::sqrt(-g / a));
        set(1, std::sqrt(-g / b));
        set(2, std::sqrt(-g / c));
        cross_axis = 0;
    } else if (a == 0 && b > 0 && c > 0 && g < 0) {
        set(1, std::sqrt(-g / b));
        set(2, std::sqrt(-g / c));
        cross_axis = 1;
    } else if (a > 0 && b == 0 && c > 0 && g < 0) {
        set(0, std::sqrt(-g / a));
        set(2, std::sqrt(-g / c));
        cross_axis = 0;
    } else if (a > 0 && b > 0 && c == 0 && g < 0) {
        set(0, std::sqrt(-g / a));
        set(1, std::sqrt(-g / b));
        cross_axis = 0;
    } else if (a > 0 && b < 0 && c < 0 && g == 0) {
        const double k = std::sqrt(1.0 / a);
        set(1, widest(0, [&](double X) { return std::abs(X * std::sqrt(-1.0 / b) / k); }));
        set(2, widest(0, [&](double X) { return std::abs(X * std::sqrt(-1.0 / c) / k); }));
        cross_axis = 1;
    } else if (a > 0 && b < 0 && c > 0 && g == 0) {
        const double k = std::sqrt(-1.0 / b);
        set(0, widest(1, [&](double Y) { return std::abs(Y * std::sqrt(1.0 / a) / k); }));
        set(2, widest(1, [&](double Y) { return std::abs(Y * std::sqrt(1.0 / c) / k); }));
        cross_axis = 0;
    } else if (a > 0 && b > 0 && c < 0 && g == 0) {
        const double k = std::sqrt(-1.0 / c);
        set(0, widest(2, [&](double Z) { return std::abs(Z * std::sqrt(1.0 / a) / k); }));
        set(1, widest(2, [&](double Z) { return std::abs(Z * std::sqrt(1.0 / b) / k); }));
        cross_axis = 0;
    } else if ((a > 0 && b < 0 && c < 0 && g > 0) || (a > 0 && b < 0 && c > 0 && g < 0) ||
               (a > 0 && b > 0 && c < 0 && g < 0)) {
        // Hyperboloids: at the axis's limit L of larger magnitude the cross-section's half-width on an
        // axis of coefficient k is sqrt(-(s L^2 + g) / k), s the axis's own coefficient.
        const int axis = b < 0 && c < 0 ? 0 : (b < 0 ? 1 : 2);
        const double L = std::max(std::abs(min[axis]), std::abs(max[axis]));
        const double s = sq[axis];
        for (int other = 0; other < 3; other++)
            if (other != axis)
                set(other, std::sqrt(std::max(0.0, -(s * L * L + g) / sq[other])));
        cross_axis = axis == 0 ? 1 : 0;
    } else if (a == 0 && d != 0 && b != 0 && c != 0 && g == 0 && (b > 0) == (c > 0)) {
        // Paraboloids; a saddle (cross-section coefficients of opposite signs) is unbounded.
        set(1, widest(0, [&](double X) { return std::sqrt(std::abs(2 * d * X / b)); }));
        set(2, widest(0, [&](double X) { return std::sqrt(std::abs(2 * d * X / c)); }));
        cross_axis = 1;
    } else if (b == 0 && e != 0 && a != 0 && c != 0 && g == 0 && (a > 0) == (c > 0)) {
        set(0, widest(1, [&](double Y) { return std::sqrt(std::abs(2 * e * Y / a)); }));
        set(2, widest(1, [&](double Y) { return std::sqrt(std::abs(2 * e * Y / c)); }));
        cross_axis = 0;
    } else if (c == 0 && f != 0 && a != 0 && b != 0 && g == 0 && (a > 0) == (b > 0)) {
        set(0, widest(2, [&](double Z) { return std::sqrt(std::abs(2 * f * Z / a)); }));
        set(1, widest(2, [&](double Z) { return std::sqrt(std::abs(2 * f * Z / b)); }));
        cross_axis = 0;
    }
    if (cross_axis >= 0)
        quadric->Solid_Outside_Box = original[cross_axis] < 0.0;

    for (int axis = 0; axis < 3; axis++) {
        lo[axis] = std::max(lo[axis], min[axis]);
        hi[axis] = std::min(hi[axis], max[axis]);
    }
    const Vector lengths = hi - lo;
    if (!(lengths.x * lengths.y * lengths.z < old_volume))
        return;
    quadric->Automatic_Bounds = 1;
    quadric->BBox = Make_BBox(lo + T, hi + T);
    if (lengths.x > CRITICAL_LENGTH || lengths.y > CRITICAL_LENGTH || lengths.z > CRITICAL_LENGTH)
        quadric->BBox = Infinite_BBox();
}

bool Box_Bounds_Solid(const Object_Struct* object)
{
    // What an inverted object holds lies outside its box; an inverted union is the intersection of complements.
    if (object->Flags & INVERTED_FLAG)
        return false;
    // A union's box encloses its members' boxes, so it holds the solid when each of those holds its member's.
    // An intersection's box is the overlap of the members' boxes that hold their solids, unbounded when none
    // does, and so holds the common part whatever the members.
    if (object->Methods == &CSG_Union_Methods || object->Methods == &CSG_Merge_Methods) {
        for (const Object_Struct* child = static_cast<const CSG_Struct*>(object)->Children; child != nullptr;
             child = child->Sibling)
            if (!Is_Shapeless_Light(*child) && !Box_Bounds_Solid(child))
                return false;
        return true;
    }
    if (object->Methods == &CSG_Intersection_Methods)
        return true;
    // An inverted fractal keeps its own mark: the flag would flip its normal.
    if (object->Methods == &Fractal_Methods && static_cast<const Fractal_Struct*>(object)->Inverted != 0)
        return false;
    if (object->Methods == &Disc_Methods || object->Methods == &HField_Methods)
        return false;
    if (object->Methods == &Quadric_Methods)
        return !static_cast<const Quadric_Struct*>(object)->Solid_Outside_Box;
    return true;
}
