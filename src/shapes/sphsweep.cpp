// The sphere sweep. A point P + s·D lies on a segment's envelope at parameter t when, with
// G(t) = |P − c(t)|² − r(t)², s = G'(t) / (2·D·c'(t)) and
// G'² + 4·G'·(D·c')·((P − c)·D) + 4·G·(D·c')² = 0, a polynomial in t of degree 2 (linear) or 10.
// The envelope touches the end spheres in flat discs, which close each segment.
#include "shapes/sphsweep.h"

#include <algorithm>
#include <cmath>

#include "foundation/bbox.h"
#include "foundation/polysolv.h"
#include "foundation/qvx_mem.h"
#include "shapes/shape_common.h"

namespace {

constexpr double SMALL = 1e-10;         // tangent rays and parallel discs
constexpr double PERPENDICULAR = 0.1;   // below this |2·D·c'(t)| the sphere at t is intersected instead
constexpr double ROOT_EPSILON = 1e-10;  // the solver drops a root at 0 below this
// The bound comes from the cubic path: P − c(t) has degree 3, so G has degree 6, G' degree 5 and
// D·c' degree 2, and the three envelope terms reach 5+5, 5+2+3 and 6+2+2, which is 10 each. A
// linear path gives 2 by the same count.
constexpr int MAX_ENVELOPE_ORDER = 10;

// Row k holds the weights that four consecutive modelling spheres have in the coefficient of t^k.
// With the Catmull-Rom rows the path starts at the second sphere of the four and ends at the
// third; with the B-spline rows it is only drawn towards them.
constexpr double Catmull_Rom_Matrix[4][4] = {
    {0, 1, 0, 0}, {-0.5, 0, 0.5, 0}, {1, -2.5, 2, -0.5}, {-0.5, 1.5, -1.5, 0.5}};
constexpr double B_Matrix[4][4] = {
    {1.0 / 6, 2.0 / 3, 1.0 / 6, 0}, {-0.5, 0, 0.5, 0}, {0.5, -1, 0.5, 0}, {-1.0 / 6, 0.5, -0.5, 1.0 / 6}};

using Record = Sphere_Sweep_Intersection_Structure;

// A polynomial, lowest power first, of order up to 10.
struct Poly
{
    // The default value is the zero polynomial, so a sum can be built up from a fresh Poly.
    int order = 0;
    double c[MAX_ENVELOPE_ORDER + 1] = {};
};

// The orders of the two factors must add up to no more than MAX_ENVELOPE_ORDER, the highest power
// the result has room for.
Poly operator*(const Poly& a, const Poly& b)
{
    Poly p;
    p.order = a.order + b.order;
    for (int i = 0; i <= a.order; i++)
        for (int j = 0; j <= b.order; j++)
            p.c[i + j] += a.c[i] * b.c[j];
    return p;
}

// The order is the larger of the two even when the leading terms cancel, so it is an upper bound
// on the degree and the top coefficients may be zero.
Poly operator+(const Poly& a, const Poly& b)
{
    Poly p;
    p.order = std::max(a.order, b.order);
    for (int i = 0; i <= p.order; i++)
        p.c[i] = (i <= a.order ? a.c[i] : 0.0) + (i <= b.order ? b.c[i] : 0.0);
    return p;
}

Poly Scaled(const Poly& a, double k)
{
    Poly p = a;
    for (int i = 0; i <= p.order; i++)
        p.c[i] *= k;
    return p;
}

Poly Derivative(const Poly& a)
{
    Poly p;
    // The derivative of a constant stays a polynomial of order 0 with value 0, so that products
    // and sums can go on using it.
    p.order = std::max(a.order - 1, 0);
    for (int i = 1; i <= a.order; i++)
        p.c[i - 1] = i * a.c[i];
    return p;
}

double Evaluate(const Poly& a, double t)
{
    double value = 0.0;
    for (int i = a.order; i >= 0; i--)
        value = value * t + a.c[i];
    return value;
}

// The real roots in [0, 1] of the polynomial, by the solver with Sturm sequences.
int Roots_In_Segment(const Poly& p, double* roots)
{
    // The solver takes the highest power first, the reverse of Poly: 1 + 2t + 3t² is handed over
    // as {3, 2, 1}.
    double c[MAX_ENVELOPE_ORDER + 1];
    for (int i = 0; i <= p.order; i++)
        c[i] = p.c[p.order - i];
    double found[MAX_ENVELOPE_ORDER];
    const int n = Solve_Polynomial(p.order, c, found, 1, ROOT_EPSILON);
    int kept = 0;
    // Both ends of the range count, so a root at a joint can be reported by the segment on each
    // side of it.
    for (int i = 0; i < n; i++)
        if (found[i] >= 0.0 && found[i] <= 1.0)
            roots[kept++] = found[i];
    return kept;
}

Vector Center_At(const Sphere_Sweep_Segment_Struct& s, double t)
{
    Vector c;
    for (int k = s.Coefficient_Count - 1; k >= 0; k--)
        c = c * t + s.Center_Coefficients[k];
    return c;
}

double Radius_At(const Sphere_Sweep_Segment_Struct& s, double t)
{
    double r = 0.0;
    for (int k = s.Coefficient_Count - 1; k >= 0; k--)
        r = r * t + s.Radius_Coefficients[k];
    return r;
}

// Horner's scheme on the derivative: each coefficient is multiplied by its power and the constant
// one is left out, so at t = 1 a cubic gives C1 + 2·C2 + 3·C3.
Vector Center_Slope_At(const Sphere_Sweep_Segment_Struct& s, double t)
{
    Vector c;
    for (int k = s.Coefficient_Count - 1; k >= 1; k--)
        c = c * t + s.Center_Coefficients[k] * static_cast<double>(k);
    return c;
}

// One component of the vector polynomial v(t) = Σ v[k]·t^k, with `constant` added to its first term.
Poly Component(const Vector* v, int count, int axis, double sign, double constant)
{
    // With sign −1 and the ray origin as the constant this is one axis of P − c(t); with sign 1
    // and 0 it is c(t) itself.
    Poly p;
    p.order = count - 1;
    for (int k = 0; k < count; k++)
        p.c[k] = sign * v[k][axis];
    p.c[0] += constant;
    return p;
}

// A zero vector, as of a sphere of radius 0, points nowhere: (1, 0, 0) stands in.
Vector Unit_Or_X(const Vector& v)
{
    const double length = Length(v);
    return length > 0.0 && std::isfinite(length) ? v / length : Vector(1.0, 0.0, 0.0);
}

// Expects a unit D and room for two records, which are written only when the result is true, the
// nearer first. The depths may be negative; callers need such records to count how deeply the ray
// is nested.
bool Intersect_Sphere_Sweep_Sphere(const Vector& P, const Vector& D, const Sphere_Sweep_Sphere_Struct& sphere,
                                   Record* records)
{
    const Vector V = sphere.Center - P;
    const double b = Dot(V, D);
    const double v2 = Dot(V, V);
    const double r2 = sphere.Radius * sphere.Radius;
    // From outside or on the sphere, a centre that is not ahead means that the whole sphere lies
    // behind. Entry and exit are then left out together, which keeps the nesting count balanced.
    if (v2 >= r2 && b < SMALL)
        return false;
    // This is r² less the squared distance from the centre to the ray's line. For a centre 5 ahead
    // and 3 to the side with radius 5, v2 = 34 and b = 5, so d = 25 − 34 + 25 = 16 and the depths
    // are 5 ∓ 4, that is 1 and 9.
    const double d = r2 - v2 + b * b;
    if (d <= SMALL)
        return false;
    const double root = std::sqrt(d);
    for (int i = 0; i < 2; i++) {
        const double depth = i == 0 ? b - root : b + root;
        const Vector point = P + D * depth;
        records[i] = {depth, point, Unit_Or_X((point - sphere.Center) / sphere.Radius)};
    }
    return true;
}

// The disc where the envelope touches the end sphere; `end` 0 for the start (facing back), 1 for the end.
void Intersect_End_Disc(const Vector& P, const Vector& D, const Sphere_Sweep_Segment_Struct& s, int end,
                        Record* records, int& n)
{
    const Vector& c = s.End_Spheres[end].Center;
    const double r = s.End_Spheres[end].Radius;
    const Vector& slope = s.Center_Slopes[end];
    const double R = Dot(D, slope);
    if (std::abs(R) <= SMALL)
        return;
    // The disc's plane holds the points X with (X − c)·c' + r·r' = 0, where G' vanishes at the
    // end. For radii 2 and 1 with centres 4 apart on x, the start has c' = (4, 0, 0) and r' = −1,
    // so the plane lies at x = 0.5, moved towards the thinner end.
    const double a = -(Dot(P - c, slope) + r * s.Radius_Slopes[end]) / R;
    // Written as a negated range so that a depth that is not a number is dropped too.
    if (!(a > -MAX_DISTANCE && a < MAX_DISTANCE))
        return;
    const Vector X = P + D * a;
    const Vector offset = X - c;
    // The plane cuts the end sphere in exactly this disc, so a point of the plane inside the
    // sphere is on the disc. The normal points away from the segment along the path, which makes
    // the disc an entry or an exit like any other surface.
    if (Dot(offset, offset) < r * r)
        records[n++] = {a, X, Unit_Or_X(end == 0 ? -slope : slope)};
}

// Fills records from index 0, unsorted, and returns their number: at most two discs and two
// records for each root, so 22 for a spline and 6 for a linear segment. D must have unit length.
int Intersect_Sphere_Sweep_Segment(const Vector& P, const Vector& D, const Sphere_Sweep_Segment_Struct& s,
                                   Record* records)
{
    int n = 0;
    Intersect_End_Disc(P, D, s, 0, records, n);
    Intersect_End_Disc(P, D, s, 1, records, n);

    const int count = s.Coefficient_Count;
    // G is summed axis by axis from the squares of P − c(t), and the squared radius comes off
    // afterwards; the same loop collects (P − c(t))·D.
    Poly G;
    Poly pcD;  // (P − c(t))·D
    pcD.order = count - 1;
    for (int axis = 0; axis < 3; axis++) {
        const Poly pc = Component(s.Center_Coefficients, count, axis, -1.0, P[axis]);
        G = G + pc * pc;
        pcD = pcD + Scaled(pc, D[axis]);
    }
    Poly r;
    r.order = count - 1;
    for (int k = 0; k < count; k++)
        r.c[k] = s.Radius_Coefficients[k];
    G = G + Scaled(r * r, -1.0);
    const Poly dG = Derivative(G);
    Poly Ddc;  // D·c'(t)
    for (int axis = 0; axis < 3; axis++)
        Ddc = Ddc + Scaled(Derivative(Component(s.Center_Coefficients, count, axis, 1.0, 0.0)), D[axis]);
    // Putting s = G'/(2·D·c') into |P + s·D − c|² − r² = 0 and multiplying by 4·(D·c')² gives this
    // sum. The s² term has the factor 1 only because D is a unit vector.
    const Poly envelope = dG * dG + Scaled(dG * Ddc * pcD, 4.0) + Scaled(G * Ddc * Ddc, 4.0);

    double roots[MAX_ENVELOPE_ORDER];
    const int m = Roots_In_Segment(envelope, roots);
    for (int i = 0; i < m; i++) {
        const double t = roots[i];
        const double along = 2.0 * Evaluate(Ddc, t);
        // The depth is a quotient by this value, so it loses its accuracy as the ray turns square
        // to the path. The other branch avoids the division.
        if (std::abs(along) > PERPENDICULAR) {
            const double depth = Evaluate(dG, t) / along;
            if (depth > -MAX_DISTANCE && depth < MAX_DISTANCE) {
                const Vector point = P + D * depth;
                // The envelope touches the sphere at t in this point, so the two share a normal,
                // the direction from that sphere's centre.
                records[n++] = {depth, point, Unit_Or_X(point - Center_At(s, t))};
            }
        } else {
            // For a path from (0, 0, 0) to (4, 0, 0) with radius 1 and a ray from (2, 5, 0) along
            // −y, D·c' is 0 and the envelope is (32t − 16)². Its root t = 0.5 gives the sphere at
            // (2, 0, 0), which the ray meets at depths 4 and 6.
            const Sphere_Sweep_Sphere_Struct sphere = {Center_At(s, t), Radius_At(s, t)};
            if (Intersect_Sphere_Sweep_Sphere(P, D, sphere, records + n))
                n += 2;
        }
    }
    return n;
}

// Of records sorted by depth, those on the outer boundary of the union: the first and the last always,
// an exit between them only from nesting level 1 and an entry only from level 0.
int Find_Valid_Points(Record* records, int count, const Vector& D)
{
    if (count <= 2)
        return count;
    // The first record is taken as the entry into the union, so the count starts at 1. It stays
    // right only if the records behind the ray's origin are still in the list.
    int level = 1;
    int kept = 1;
    for (int i = 1; i + 1 < count; i++) {
        const bool exit = Dot(records[i].Normal, D) >= 0.0;
        // The level is tested before this record changes it. Two overlapping spheres give entry,
        // entry, exit, exit, of which the outer two stay; two separate ones give entry, exit,
        // entry, exit, and all four stay. The list is packed in place, which works because kept
        // never passes i.
        if ((exit && level == 1) || (!exit && level == 0))
            records[kept++] = records[i];
        level += exit ? -1 : 1;
    }
    records[kept++] = records[count - 1];
    return kept;
}

bool All_Sphere_Sweep_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& sweep = static_cast<Sphere_Sweep_Struct&>(*object);
    Count(STAT_SPHERE_SWEEP_TESTS);
    // Scratch is null until Compute_Sphere_Sweep has run on a valid sweep, and until then there is
    // nothing to hit.
    if (sweep.Scratch == nullptr)
        return false;
    Vector P = ray.Origin, D = ray.Direction;
    double len = 1.0;
    // The segment equations need a unit direction, so the local ray is normalized and its former
    // length kept to turn local depths back into world ones.
    if (sweep.Trans != nullptr) {
        const Local_Ray local = To_Local_Normalized(ray, *sweep.Trans);
        P = local.origin;
        D = local.direction;
        len = local.length;
    }

    // Each call overwrites the records of the one before, so calls on the same object must not
    // overlap.
    Record* records = sweep.Scratch;
    int n = 0;
    for (int i = 0; i < sweep.Number_Of_Segment_Spheres; i++) {
        Record pair[2];
        if (Intersect_Sphere_Sweep_Sphere(P, D, sweep.Segment_Spheres[i], pair))
            for (const Record& record : pair)
                if (record.Depth > -MAX_DISTANCE && record.Depth < MAX_DISTANCE)
                    records[n++] = record;
    }
    for (int i = 0; i < sweep.Number_Of_Segments; i++)
        n += Intersect_Sphere_Sweep_Segment(P, D, sweep.Segments[i], records + n);

    bool pushed = false;
    if (n > 0) {
        // The nesting count needs the records of all spheres and segments in one order along the
        // ray; at equal depth those of the spheres stay ahead of the segments'.
        std::stable_sort(records, records + n, [](const Record& a, const Record& b) { return a.Depth < b.Depth; });
        n = Find_Valid_Points(records, n, D);
        for (int i = 0; i < n; i++) {
            Record record = records[i];
            // Depth, point and normal go back to the world only after the sorting and the nesting
            // test, which work with the local D. With a length of 2, a local depth of 6 is a world
            // depth of 3.
            if (sweep.Trans != nullptr) {
                record.Depth /= len;
                record.Point = Point_Times(record.Point, sweep.Trans->Forward_Matrix);
                record.Normal = World_Normal(record.Normal, sweep.Trans);
            }
            // Hits behind or at the origin are dropped only here, because Find_Valid_Points had to
            // see them: a ray starting inside has its entry at a negative depth.
            if (!(record.Depth > sweep.Depth_Tolerance))
                continue;
            // Every remaining record is offered, even after one has been pushed. The normal
            // travels in the hit, where Sphere_Sweep_Normal finds it.
            pushed |= Push_Unless_Clipped(hits, sweep, record.Depth, record.Point, 0,
                                          [&](istk_entry& entry) { entry.Normal = record.Normal; });
        }
    }
    if (pushed)
        Count(STAT_SPHERE_SWEEP_TESTS_SUCCEEDED);
    return pushed;
}

// Inside where some sphere of the path contains the point: |Q − c(t)|² = r(t)² has a root on a segment,
// or, for a point deep inside a short segment where it has none, the point lies inside an end sphere.
bool Inside_Sphere_Sweep(const Vector& point, Object_Struct* object)
{
    const auto& sweep = static_cast<Sphere_Sweep_Struct&>(*object);
    const Vector Q = Local_Point(point, sweep.Trans);
    bool inside = false;
    // A sweep whose interpolation is not set contains no point, or every point when it is
    // inverted.
    if (sweep.Interpolation >= SWEEP_INTERP_LINEAR && sweep.Interpolation <= SWEEP_INTERP_B_SPLINE) {
        for (int i = 0; i < sweep.Number_Of_Segment_Spheres && !inside; i++) {
            const Sphere_Sweep_Sphere_Struct& sphere = sweep.Segment_Spheres[i];
            const Vector offset = Q - sphere.Center;
            inside = Dot(offset, offset) < sphere.Radius * sphere.Radius;
        }
        for (int i = 0; i < sweep.Number_Of_Segments && !inside; i++) {
            const Sphere_Sweep_Segment_Struct& s = sweep.Segments[i];
            const int count = s.Coefficient_Count;
            // The polynomial is positive at t where the sphere there leaves Q outside. For a
            // straight path from x = 0 to 10 with radius 1 and Q at x = 5 it is (5 − 10t)² − 1,
            // with roots 0.4 and 0.6, so Q is inside although both end spheres miss it.
            Poly f;
            f.order = 0;
            for (int axis = 0; axis < 3; axis++) {
                const Poly qc = Component(s.Center_Coefficients, count, axis, -1.0, Q[axis]);
                f = f + qc * qc;
            }
            Poly r;
            r.order = count - 1;
            for (int k = 0; k < count; k++)
                r.c[k] = s.Radius_Coefficients[k];
            f = f + Scaled(r * r, -1.0);
            double roots[MAX_ENVELOPE_ORDER];
            inside = Roots_In_Segment(f, roots) > 0;
        }
    }
    return (sweep.Flags & INVERTED_FLAG) ? !inside : inside;
}

// The normal depends on the sphere that the hit came from, which the hit does not keep, so the one
// found during the intersection is returned.
void Sphere_Sweep_Normal(Vector& result, Object_Struct*, const istk_entry& hit)
{
    result = hit.Normal;
}

// The segments come first because the box is widened to their coefficients.
void Recompute(Sphere_Sweep_Struct& sweep)
{
    Compute_Sphere_Sweep(&sweep);
    Compute_Sphere_Sweep_BBox(&sweep);
}

// The modelling spheres and segments stay as they are in the local frame; only the box has to
// follow the new Trans.
void Transform_Sphere_Sweep(Object_Struct* object, const Transform_Struct& trans)
{
    auto& sweep = static_cast<Sphere_Sweep_Struct&>(*object);
    Compose_Into_Trans(sweep, trans);
    Compute_Sphere_Sweep_BBox(&sweep);
}

void Translate_Sphere_Sweep(Object_Struct* object, const Vector& offset, const Transform_Struct& trans)
{
    auto& sweep = static_cast<Sphere_Sweep_Struct&>(*object);
    // Once there is a Trans, the spheres are in its local frame and a world offset cannot be added
    // to them, so the change goes into Trans instead.
    if (sweep.Trans != nullptr)
        return Transform_Sphere_Sweep(object, trans);
    for (int i = 0; i < sweep.Number_Of_Modeling_Spheres; i++)
        sweep.Modeling_Spheres[i].Center += offset;
    Recompute(sweep);
}

void Rotate_Sphere_Sweep(Object_Struct* object, const Vector&, const Transform_Struct& trans)
{
    auto& sweep = static_cast<Sphere_Sweep_Struct&>(*object);
    if (sweep.Trans != nullptr)
        return Transform_Sphere_Sweep(object, trans);
    for (int i = 0; i < sweep.Number_Of_Modeling_Spheres; i++)
        MTransPoint(sweep.Modeling_Spheres[i].Center, sweep.Modeling_Spheres[i].Center, trans);
    Recompute(sweep);
}

// A uniform scale by a negative factor keeps the radii positive, as the sphere's does.
void Scale_Sphere_Sweep(Object_Struct* object, const Vector& factors, const Transform_Struct& trans)
{
    auto& sweep = static_cast<Sphere_Sweep_Struct&>(*object);
    // Unequal factors would turn the spheres into ellipsoids, which a radius cannot express.
    // Scaling by (2, 2, 2) without a Trans doubles centres and radii; (1, 2, 1) creates a Trans,
    // and later uniform scales go through it as well.
    if ((factors.x != factors.y || factors.x != factors.z) && sweep.Trans == nullptr)
        sweep.Trans = Create_Transform();
    if (sweep.Trans != nullptr)
        return Transform_Sphere_Sweep(object, trans);
    for (int i = 0; i < sweep.Number_Of_Modeling_Spheres; i++) {
        sweep.Modeling_Spheres[i].Center *= factors.x;
        sweep.Modeling_Spheres[i].Radius *= std::abs(factors.x);
    }
    Recompute(sweep);
}

Object_Struct* Copy_Sphere_Sweep(Object_Struct* object)
{
    const auto& original = static_cast<const Sphere_Sweep_Struct&>(*object);
    Sphere_Sweep_Struct* copy = Copy_Shape_Record<Sphere_Sweep_Struct>(object);
    // The derived arrays must be null before Compute_Sphere_Sweep runs, since it reuses those it
    // finds. Otherwise the copy would write into the original's arrays, and both objects would
    // free them.
    copy->Segments = nullptr;
    copy->Segment_Spheres = nullptr;
    copy->Scratch = nullptr;
    copy->Modeling_Spheres = nullptr;
    if (original.Modeling_Spheres != nullptr) {
        const size_t count = static_cast<size_t>(original.Number_Of_Modeling_Spheres);
        copy->Modeling_Spheres = New_Counted_Array<Sphere_Sweep_Sphere_Struct>(count, "modeling sphere");
        std::copy(original.Modeling_Spheres, original.Modeling_Spheres + count, copy->Modeling_Spheres);
        copy->Number_Of_Segments = 0;
        Compute_Sphere_Sweep(copy);
    }
    return copy;
}

void Destroy_Sphere_Sweep(Object_Struct* object)
{
    auto& sweep = static_cast<Sphere_Sweep_Struct&>(*object);
    // The arrays go first, as the record that holds their pointers is released last.
    Free_Counted_Array(sweep.Modeling_Spheres);
    Free_Counted_Array(sweep.Segment_Spheres);
    Free_Counted_Array(sweep.Segments);
    Free_Counted_Array(sweep.Scratch);
    Destroy_Shape<Sphere_Sweep_Struct>(object);
}

// The range of one component of c(t) ± r(t) over the segment, from its ends and turning points.
void Widen_To_Segment(const Sphere_Sweep_Segment_Struct& s, int axis, double& low, double& high)
{
    // Both c + r and c − r widen both limits, so the range holds whatever the sign the radius
    // polynomial takes along the segment.
    for (const double sign : {1.0, -1.0}) {
        Poly f;
        f.order = s.Coefficient_Count - 1;
        for (int k = 0; k < s.Coefficient_Count; k++)
            f.c[k] = s.Center_Coefficients[k][axis] + sign * s.Radius_Coefficients[k];
        const auto take = [&](double t) {
            const double value = Evaluate(f, t);
            low = std::min(low, value);
            high = std::max(high, value);
        };
        take(0.0);
        take(1.0);
        const Poly slope = Derivative(f);
        // Only a cubic can turn between its ends in this test; a linear segment has its extremes
        // at t = 0 and 1. For 3t − 4t³ the ends give 0 and −1, but the slope 3 − 12t² vanishes at
        // t = 0.5, where the value is 1.
        if (slope.order == 2) {
            const double c[3] = {slope.c[2], slope.c[1], slope.c[0]};
            double roots[2];
            const int n = Solve_Polynomial(2, c, roots, 0, 0.0);
            for (int i = 0; i < n; i++)
                if (roots[i] >= 0.0 && roots[i] <= 1.0)
                    take(roots[i]);
        }
    }
}

}  // namespace

const Methods_Struct Sphere_Sweep_Methods = {
    .All_Intersections = All_Sphere_Sweep_Intersections,
    .Inside = Inside_Sphere_Sweep,
    .Normal = Sphere_Sweep_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_Sphere_Sweep,
    .Translate = Translate_Sphere_Sweep,
    .Rotate = Rotate_Sphere_Sweep,
    .Scale = Scale_Sphere_Sweep,
    .Transform = Transform_Sphere_Sweep,
    .Invert = Toggle_Inverted,
    .Destroy = Destroy_Sphere_Sweep,
};

// The new sweep has no interpolation and no spheres. The caller sets both, then runs
// Compute_Sphere_Sweep and, after it, Compute_Sphere_Sweep_BBox.
Sphere_Sweep_Struct* Create_Sphere_Sweep()
{
    return New_Shape<Sphere_Sweep_Struct>(Sphere_Sweep_Methods);
}

int Sphere_Sweep_Minimum(int interpolation)
{
    return interpolation == SWEEP_INTERP_LINEAR ? 2 : 4;
}

void Compute_Sphere_Sweep(Sphere_Sweep_Struct* sweep)
{
    const int interpolation = sweep->Interpolation;
    // Too few spheres or an unknown interpolation leave the sweep untouched. Past this test there
    // is at least one segment, on which the last line of the function relies.
    if (interpolation < SWEEP_INTERP_LINEAR || interpolation > SWEEP_INTERP_B_SPLINE ||
        sweep->Number_Of_Modeling_Spheres < Sphere_Sweep_Minimum(interpolation))
        return;
    const Sphere_Sweep_Sphere_Struct* spheres = sweep->Modeling_Spheres;
    // The arrays are allocated on the first run and refilled on later ones, so the number of
    // modelling spheres and the interpolation must not change while they exist. Five spheres give
    // 4 linear segments or 2 spline segments.
    if (sweep->Segments == nullptr) {
        sweep->Number_Of_Segments = sweep->Number_Of_Modeling_Spheres - (interpolation == SWEEP_INTERP_LINEAR ? 1 : 3);
        sweep->Segments = New_Counted_Array<Sphere_Sweep_Segment_Struct>(static_cast<size_t>(sweep->Number_Of_Segments),
                                                                         "sphere sweep segments");
    }
    for (int i = 0; i < sweep->Number_Of_Segments; i++) {
        Sphere_Sweep_Segment_Struct& s = sweep->Segments[i];
        if (interpolation == SWEEP_INTERP_LINEAR) {
            s.Coefficient_Count = 2;
            s.Center_Coefficients[0] = spheres[i].Center;
            s.Center_Coefficients[1] = spheres[i + 1].Center - spheres[i].Center;
            s.Radius_Coefficients[0] = spheres[i].Radius;
            s.Radius_Coefficients[1] = spheres[i + 1].Radius - spheres[i].Radius;
        } else {
            const auto& M = interpolation == SWEEP_INTERP_CATMULL_ROM ? Catmull_Rom_Matrix : B_Matrix;
            s.Coefficient_Count = 4;
            for (int k = 0; k < 4; k++) {
                // The sums below add to what is there, and a recomputation finds the old
                // coefficients, so they are cleared first.
                s.Center_Coefficients[k] = Vector();
                s.Radius_Coefficients[k] = 0.0;
                for (int m = 0; m < 4; m++) {
                    s.Center_Coefficients[k] += spheres[i + m].Center * M[k][m];
                    s.Radius_Coefficients[k] += spheres[i + m].Radius * M[k][m];
                }
            }
        }
        // The ends are taken from the polynomials, not from the modelling spheres, because a
        // B-spline does not pass through these: for centres at x = 0, 6, 0 the segment starts at x
        // = 4.
        s.End_Spheres[0] = {s.Center_Coefficients[0], s.Radius_Coefficients[0]};
        s.Center_Slopes[0] = s.Center_Coefficients[1];
        s.Radius_Slopes[0] = s.Radius_Coefficients[1];
        s.End_Spheres[1] = {Center_At(s, 1.0), Radius_At(s, 1.0)};
        s.Center_Slopes[1] = Center_Slope_At(s, 1.0);
        s.Radius_Slopes[1] = 0.0;
        for (int k = 1; k < s.Coefficient_Count; k++)
            s.Radius_Slopes[1] += k * s.Radius_Coefficients[k];
    }
    if (sweep->Segment_Spheres == nullptr) {
        sweep->Number_Of_Segment_Spheres = sweep->Number_Of_Segments + 1;
        sweep->Segment_Spheres = New_Counted_Array<Sphere_Sweep_Sphere_Struct>(
            static_cast<size_t>(sweep->Number_Of_Segment_Spheres), "sphere sweep spheres");
        // Room for two hits on each segment sphere and the most a segment can give: 3 segments
        // have 4 spheres, so 2·4 + 22·3 = 74 records.
        sweep->Scratch_Size = 2 * static_cast<size_t>(sweep->Number_Of_Segment_Spheres) +
                              MAX_SEGMENT_RECORDS * static_cast<size_t>(sweep->Number_Of_Segments);
        sweep->Scratch = New_Counted_Array<Record>(sweep->Scratch_Size, "sphere sweep intersections");
    }
    // Neighbouring segments meet in the same sphere, so storing each start and the last end covers
    // every joint once.
    for (int i = 0; i < sweep->Number_Of_Segments; i++)
        sweep->Segment_Spheres[i] = sweep->Segments[i].End_Spheres[0];
    sweep->Segment_Spheres[sweep->Number_Of_Segments] = sweep->Segments[sweep->Number_Of_Segments - 1].End_Spheres[1];
}

// The modelling spheres (their radii twice for Catmull-Rom), widened to the true extent of the path's
// spheres where a spline overshoots that.
void Compute_Sphere_Sweep_BBox(Sphere_Sweep_Struct* sweep)
{
    // The limits start inverted, so the first sphere replaces them on every axis.
    Vector low(BOUND_HUGE, BOUND_HUGE, BOUND_HUGE), high(-BOUND_HUGE, -BOUND_HUGE, -BOUND_HUGE);
    const double factor = sweep->Interpolation == SWEEP_INTERP_CATMULL_ROM ? 2.0 : 1.0;
    for (int i = 0; i < sweep->Number_Of_Modeling_Spheres; i++) {
        const Sphere_Sweep_Sphere_Struct& sphere = sweep->Modeling_Spheres[i];
        for (int axis = 0; axis < 3; axis++) {
            low[axis] = std::min(low[axis], sphere.Center[axis] - factor * sphere.Radius);
            high[axis] = std::max(high[axis], sphere.Center[axis] + factor * sphere.Radius);
        }
    }
    for (int i = 0; i < sweep->Number_Of_Segments; i++)
        for (int axis = 0; axis < 3; axis++)
            Widen_To_Segment(sweep->Segments[i], axis, low[axis], high[axis]);
    sweep->BBox = Make_BBox(low, high);
    // Up to here the box is in the frame of the modelling spheres; this takes Trans into account.
    Recompute_BBox(sweep->BBox, sweep->Trans);
}
