// The prism in its local frame. A linear sweep's side is the cubic Dz·(x(t) − Px) − Dx·(z(t) − Pz) = 0
// of the segment parameter; a conic sweep's side lies where the plane through the apex and the ray holds
// the outline point (x(t), 1, z(t)), R·x(t) + Q·z(t) + K = 0.
#include "shapes/prism.h"

#include <algorithm>
#include <cmath>

#include "foundation/bbox.h"
#include "foundation/polysolv.h"
#include "foundation/userio.h"
#include "shapes/shape_common.h"

namespace {

constexpr double MIN_DEPTH = 1e-4;    // nearer hits are the surface the ray has just left
constexpr double PARALLEL = 1e-10;    // a direction component or divisor this small runs parallel
constexpr double SAME_POINT = 1e-10;  // points this close in both coordinates close an outline
constexpr double APEX = 1e-10;        // a conic height this small is the apex

// intersect_prism writes its hits with no bound check, so this must cover its worst case:
// Side_Roots gives at most three roots per segment and the caps add at most two. Four segments
// give 3 * 4 + 2 = 14. A negative count is raised to 0 first, since the cast would turn it into a
// huge size.
size_t Hit_List_Size(int segments)
{
    return 3 * static_cast<size_t>(std::max(segments, 0)) + 2;
}

bool Same_Point(const UV_Vect& a, const UV_Vect& b)
{
    return std::abs(a.u - b.u) < SAME_POINT && std::abs(a.v - b.v) < SAME_POINT;
}

// The ray cannot reach the rectangle: it starts beyond it in x or z and runs away.
bool Misses_Rectangle(const Vector& P, const Vector& D, double x1, double z1, double x2, double z2)
{
    // Each axis is judged alone and the ray is not followed, so a ray that passes the rectangle
    // diagonally is still let through. A zero component never brings the ray into the range, hence
    // the plain position test for it.
    return (D.x > 0.0 && P.x > x2) || (D.x < 0.0 && P.x < x1) || (D.x == 0.0 && (P.x < x1 || P.x > x2)) ||
           (D.z > 0.0 && P.z > z2) || (D.z < 0.0 && P.z < z1) || (D.z == 0.0 && (P.z < z1 || P.z > z2));
}

// A slab test of the ray's projection on the xz plane: some part of it ahead of the origin lies in the
// rectangle.
bool test_rectangle(const Vector& P, const Vector& D, double x1, double z1, double x2, double z2)
{
    // low and high bound the ray parameters at which the ray is inside the slabs handled so far.
    double low = -BOUND_HUGE, high = BOUND_HUGE;
    if (std::abs(D.x) > PARALLEL) {
        const double a = (x1 - P.x) / D.x, b = (x2 - P.x) / D.x;
        low = std::min(a, b);
        high = std::max(a, b);
        // The ray leaves the x slab at or behind its origin, so the rectangle cannot lie ahead.
        if (high < PARALLEL)
            return false;
    } else if (P.x < x1 || P.x > x2)
        return false;
    // With no movement in z the position alone decides. The x slab has already been passed by
    // then.
    if (std::abs(D.z) <= PARALLEL)
        return P.z >= z1 && P.z <= z2;
    const double a = (z1 - P.z) / D.z, b = (z2 - P.z) / D.z;
    // The two slabs are intersected: x in [2, 5] and z in [4, 7] leave [4, 5], a hit, while [2, 3]
    // and [4, 7] leave low = 4 above high = 3, a miss.
    low = std::max(low, std::min(a, b));
    high = std::min(high, std::max(a, b));
    return high >= PARALLEL && low <= high;
}

// The roots of c[0]·t³ + ... (order given), or of the linear c[2]·t + c[3] when `order` is 1.
int Side_Roots(const Prism_Struct& prism, const double* c, double* roots)
{
    switch (prism.Spline_Type) {
    case CURVE_LINEAR:
        // The ray runs parallel to this straight segment, so there is no crossing to divide out.
        if (std::abs(c[2]) <= PARALLEL)
            return 0;
        roots[0] = -c[3] / c[2];
        return 1;
    case CURVE_QUADRATIC:
        // The cubic coefficient is skipped, so the solver sees the three coefficients from the
        // squared term down.
        return Solve_Polynomial(2, c + 1, roots, 0, 0.0);
    default:
        return Solve_Polynomial(3, c, roots, (prism.Flags & STURM_FLAG) != 0, 0.0);
    }
}

// Fills hits with caps first and then sides, in no depth order, and returns their number. The
// array must hold Hit_List_Size entries. Side hits are not tested for depth here, so the caller
// has to drop those behind the origin.
int intersect_prism(const Ray_Struct& ray, Prism_Struct& prism, Prism_Intersection_Structure* hits)
{
    if ((prism.Flags & DEGENERATE_FLAG) != 0)
        return 0;
    Count(STAT_PRISM_TESTS);
    // Depths below are measured along the normalised local ray. Dividing by len turns them into
    // world depths: a local 6 with len 2 is a world 3.
    const Local_Ray local = To_Local_Normalized(ray, *prism.Trans);
    const Vector& P = local.origin;
    const Vector& D = local.direction;
    const double len = local.length;
    Count(STAT_PRISM_BOUND_TESTS);
    if (Misses_Rectangle(P, D, prism.X1, prism.Z1, prism.X2, prism.Z2))
        return 0;
    Count(STAT_PRISM_BOUND_TESTS_SUCCEEDED);

    const bool conic = prism.Sweep_Type == SWEEP_CONIC;
    int n = 0;
    // A ray that is level in y can meet neither cap, and it misses the whole prism unless it runs
    // between the two heights.
    if (std::abs(D.y) >= PARALLEL) {
        if ((prism.Flags & CLOSED_FLAG) != 0) {
            const auto cap = [&](double height, int kind) {
                // At the apex the outline has shrunk to a point, and the division by the height
                // below would break down.
                if (conic && std::abs(height) <= APEX)
                    return;
                const double d = (height - P.y) / D.y;
                // in_curve knows the unscaled outline, so a conic cap point is scaled back first:
                // x = 3 on a cap at height 2 is tested as 1.5.
                const double scale = conic ? height : 1.0;
                if (d > MIN_DEPTH && d < MAX_DISTANCE &&
                    in_curve(&prism, (P.x + d * D.x) / scale, (P.z + d * D.z) / scale))
                    hits[n++] = {d / len, 0.0, 0, kind};
            };
            cap(prism.Height2, PRISM_CAP_HIT);
            cap(prism.Height1, PRISM_BASE_HIT);
        }
    } else if (P.y < prism.Height1 || P.y > prism.Height2)
        return 0;

    // A linear sweep's sides are vertical: a vertical ray meets none. A conic sweep's sides slope, so
    // every ray is tried.
    const bool sides = conic || std::abs(D.x) > PARALLEL || std::abs(D.z) > PARALLEL;
    const bool cubic = prism.Spline_Type == CURVE_CUBIC || prism.Spline_Type == CURVE_BEZIER;
    // R, K and Q are the x, y and z components of D × P, the normal of the plane through the apex
    // and the ray. They serve the conic sweep alone.
    const double Q = P.y * D.x - D.y * P.x;
    const double R = D.y * P.z - P.y * D.z;
    const double K = D.z * P.x - P.z * D.x;
    for (int j = 0; sides && j < prism.Number_Of_Segments; j++) {
        const Prism_Segment_Struct& segment = prism.Segments_Data->Segments[j];
        const Spline_Segment& s = segment.Curve;
        if (!conic)
            Count(STAT_PRISM_BOUND_TESTS);
        if (Misses_Rectangle(P, D, segment.X1, segment.Z1, segment.X2, segment.Z2))
            continue;
        // The closer slab test spares the cubic solve for segments whose rectangle the ray passes
        // by. It is kept to linear sweeps.
        if (!conic && cubic && !test_rectangle(P, D, segment.X1, segment.Z1, segment.X2, segment.Z2))
            continue;
        if (!conic)
            Count(STAT_PRISM_BOUND_TESTS_SUCCEEDED);

        double c[4];
        if (conic)
            for (int k = 0; k < 4; k++) {
                const UV_Vect& term = k == 0 ? s.A : (k == 1 ? s.B : (k == 2 ? s.C : s.D));
                // The outline point has y = 1, so K enters the constant term alone.
                c[k] = R * term.u + Q * term.v + (k == 3 ? K : 0.0);
            }
        else
            for (int k = 0; k < 4; k++) {
                const UV_Vect& term = k == 0 ? s.A : (k == 1 ? s.B : (k == 2 ? s.C : s.D));
                // The ray origin shifts the constant term only. For x(t) = 2t, z(t) = 0 and a ray
                // from x = 1, z = -3 along +z, c[2] = 2 and c[3] = -1, so t = 0.5 and the depth
                // below is 3.
                c[k] = D.z * (term.u - (k == 3 ? P.x : 0.0)) - D.x * (term.v - (k == 3 ? P.z : 0.0));
            }
        double roots[3];
        const int m = Side_Roots(prism, c, roots);
        for (int i = m - 1; i >= 0; i--) {
            const double t = roots[i];
            // Roots outside [0, 1] lie on the curve's continuation beyond the segment. Both ends
            // count as part of it.
            if (t < 0.0 || t > 1.0)
                continue;
            const double u = s.Value(0, t), v = s.Value(1, t);
            double d;
            // `sides` ensures that D.x or D.z exceeds PARALLEL here, so the fallback to z has a
            // usable divisor.
            if (!conic)
                d = std::abs(D.x) > PARALLEL ? (u - P.x) / D.x : (v - P.z) / D.z;
            else if (std::abs(D.x - u * D.y) > PARALLEL)
                d = (u * P.y - P.x) / (D.x - u * D.y);
            else if (std::abs(D.z - v * D.y) > PARALLEL)
                d = (v * P.y - P.z) / (D.z - v * D.y);
            else
                continue;
            const double y = P.y + d * D.y;
            // The side surface was treated as endless in y up to here; the sweep heights cut it
            // off.
            if (y >= prism.Height1 && y <= prism.Height2)
                hits[n++] = {d / len, t, j, PRISM_SIDE_HIT};
        }
    }
    if (n > 0)
        Count(STAT_PRISM_TESTS_SUCCEEDED);
    return n;
}

bool All_Prism_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& stack)
{
    auto& prism = static_cast<Prism_Struct&>(*object);
    if (prism.Segments_Data == nullptr)
        return false;
    // The list is scratch space that the next ray on this object overwrites, so the hits are
    // pushed before returning.
    const int n = intersect_prism(ray, prism, prism.Hit_List);
    bool pushed = false;
    for (int i = 0; i < n; i++) {
        const Prism_Intersection_Structure& hit = prism.Hit_List[i];
        // This drops side hits behind the origin. Written as a negated range, it also rejects a
        // depth that is not a number.
        if (!(hit.Depth > MIN_DEPTH && hit.Depth < MAX_DISTANCE))
            continue;
        pushed |=
            Push_Unless_Clipped(stack, prism, hit.Depth, Ray_Point(ray, hit.Depth), hit.Kind, [&](istk_entry& entry) {
                // Prism_Normal reads the segment and parameter back to find the outline's slope at
                // the hit.
                entry.Shape_Int2 = hit.Segment;
                entry.Shape_Double1 = hit.Parameter;
            });
    }
    return pushed;
}

// The upper height is outside; a degenerate prism contains nothing.
bool Inside_Prism(const Vector& point, Object_Struct* object)
{
    const auto& prism = static_cast<Prism_Struct&>(*object);
    const Vector Q = Local_Point(point, prism.Trans);
    bool inside = false;
    if ((prism.Flags & DEGENERATE_FLAG) == 0 && prism.Segments_Data != nullptr && Q.y >= prism.Height1 &&
        Q.y < prism.Height2) {
        // A conic point is divided by its height to compare it with the unscaled outline; at the
        // apex, where that fails, nothing counts as inside.
        if (prism.Sweep_Type != SWEEP_CONIC)
            inside = in_curve(&prism, Q.x, Q.z);
        else if (std::abs(Q.y) > APEX)
            inside = in_curve(&prism, Q.x / Q.y, Q.z / Q.y);
    }
    // Inversion comes last, so it also turns points rejected by the height test into inside ones.
    return (prism.Flags & INVERTED_FLAG) ? !inside : inside;
}

// Both caps face +y, as the scene has always had them.
void Prism_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& prism = static_cast<Prism_Struct&>(*object);
    Vector local(0.0, 1.0, 0.0);
    if (hit.Shape_Int1 == PRISM_SIDE_HIT) {
        const Spline_Segment& s = prism.Segments_Data->Segments[hit.Shape_Int2].Curve;
        const double t = hit.Shape_Double1;
        const double dx = s.Slope(0, t);
        const double dz = s.Slope(1, t);
        // The outline's tangent (dx, dz) turned by a right angle: a wall along x with dx = 2, dz =
        // 0 gives (0, 0, -2).
        if (prism.Sweep_Type == SWEEP_LINEAR)
            local = {dz, 0.0, -dx};
        else if (prism.Sweep_Type == SWEEP_CONIC) {
            const Vector Q = Local_Point(hit.Point, prism.Trans);
            // The y component makes the normal perpendicular to the line from the apex to the hit
            // point, which lies in the wall. At the apex itself the +y default stays.
            if (std::abs(Q.y) > APEX)
                local = {dz, -(dz * Q.x - dx * Q.z) / Q.y, -dx};
        } else
            Error("Unknown sweep type in Prism_Normal().");
    }
    // Normals go through the transposed inverse, not the matrix itself, to stay perpendicular to
    // the surface under uneven scaling.
    const Vector normal = Normal_Times_Transpose(local, prism.Trans->Inverse_Matrix);
    const double length = Length(normal);
    // A zero or non-finite length cannot be normalised, so a fixed unit vector stands in.
    result = length > 0.0 && std::isfinite(length) ? normal / length : Vector(1.0, 0.0, 0.0);
}

// The outline stays untouched in its local frame. The box is rebuilt from the local bounds, so
// repeated rotations do not inflate it.
void Transform_Prism(Object_Struct* object, const Transform_Struct& trans)
{
    Compose_Into_Trans(*object, trans);
    Compute_Prism_BBox(static_cast<Prism_Struct*>(object));
}

Object_Struct* Copy_Prism(Object_Struct* object)
{
    Prism_Struct* copy = Copy_Shape_Record<Prism_Struct>(object);
    // The copy points at the same segments, so it must be counted, or the first Destroy_Prism
    // would free them under the other prism.
    if (copy->Segments_Data != nullptr)
        copy->Segments_Data->References++;
    // The record copy brought along the source's list. It is replaced by a list of the copy's own,
    // since both objects write to and free theirs.
    copy->Hit_List = nullptr;
    if (static_cast<Prism_Struct*>(object)->Hit_List != nullptr)
        copy->Hit_List = New_Counted_Array<Prism_Intersection_Structure>(Hit_List_Size(copy->Number_Of_Segments),
                                                                         "prism intersection list");
    return copy;
}

void Destroy_Prism(Object_Struct* object)
{
    auto& prism = static_cast<Prism_Struct&>(*object);
    Free_Counted_Array(prism.Hit_List);
    // The segments go only when this was the last prism holding them; the record itself is
    // destroyed after its pointers have been dealt with.
    if (Prism_Segments_Struct* data = prism.Segments_Data; data != nullptr && --data->References == 0) {
        Free_Counted_Array(data->Segments);
        Delete_Counted(data);
    }
    Destroy_Shape<Prism_Struct>(object);
}

}  // namespace

const Methods_Struct Prism_Methods = {
    .All_Intersections = All_Prism_Intersections,
    .Inside = Inside_Prism,
    .Normal = Prism_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_Prism,
    .Translate = Forward_To_Transform<Transform_Prism>,
    .Rotate = Forward_To_Transform<Transform_Prism>,
    .Scale = Forward_To_Transform<Transform_Prism>,
    .Transform = Transform_Prism,
    .Invert = Toggle_Inverted,
    .Destroy = Destroy_Prism,
};

// The new prism is closed and has no segments, so rays miss it until Compute_Prism runs. The
// number of points, spline type, sweep type and heights must be set before that call.
Prism_Struct* Create_Prism()
{
    auto* prism = New_Shape<Prism_Struct>(Prism_Methods);
    prism->Type = STURM_TYPE_FLAG;
    prism->Flags = CLOSED_FLAG;
    prism->Trans = Create_Transform();
    return prism;
}

void Compute_Prism(Prism_Struct* prism, const UV_Vect* points)
{
    // The segments can be built once per prism. Number_Of_Segments also changes meaning below, so
    // a second run would misread it as a point count.
    if (prism->Segments_Data != nullptr)
        Error("Prism segments are already defined.");
    const int N = prism->Number_Of_Segments;
    const int spline = prism->Spline_Type;
    if (spline < CURVE_LINEAR || spline > CURVE_BEZIER)
        Error("Unknown spline type in Compute_Prism().");
    const bool degenerate = (prism->Flags & DEGENERATE_FLAG) != 0;
    auto* data = New_Counted<Prism_Segments_Struct>("spline segments of prism");
    // Sized by the point count, which is always enough because each segment advances at least one
    // point. At least one element is requested even for an empty outline.
    data->Segments =
        New_Counted_Array<Prism_Segment_Struct>(static_cast<size_t>(std::max(N, 1)), "spline segments of prism");
    prism->Segments_Data = data;
    prism->Hit_List = New_Counted_Array<Prism_Intersection_Structure>(Hit_List_Size(N), "prism intersection list");

    // Inverted bounds let the first segment set them. If no segment is made they stay inverted,
    // and in_curve rejects every point.
    prism->X1 = prism->Z1 = prism->Curve_X1 = prism->Curve_Z1 = BOUND_HUGE;
    prism->X2 = prism->Z2 = prism->Curve_X2 = prism->Curve_Z2 = -BOUND_HUGE;
    int start = spline == CURVE_LINEAR ? 0 : 1;  // quadratic and cubic outlines begin with a control point
    int made = 0;
    for (int c = 0; c + 1 < N; c++) {
        // The points needed beyond P[0]: a linear segment reads two in all, a quadratic three, the
        // others four.
        const int needed = spline == CURVE_LINEAR ? 1 : (spline == CURVE_QUADRATIC ? 2 : 3);
        if (c + needed >= N) {
            if (degenerate)  // an unclosed outline is ignored: its walk ends where the points do
                break;
            Error(spline == CURVE_BEZIER ? "Too few points in prism. Prism not closed? Control points missing?"
                                         : "Too few points in prism.");
        }
        const UV_Vect* P = points + c;
        Prism_Segment_Struct& segment = data->Segments[made++];
        segment.Curve = Make_Spline_Segment(spline, P);
        Spline_Segment_Range(segment.Curve, spline, P, 0, segment.X1, segment.X2);
        Spline_Segment_Range(segment.Curve, spline, P, 1, segment.Z1, segment.Z2);
        // These copies are taken before the conic scaling below overwrites the rectangle, because
        // in_curve works on the unscaled outline.
        segment.Curve_X2 = segment.X2;
        segment.Curve_Z1 = segment.Z1;
        segment.Curve_Z2 = segment.Z2;
        prism->Curve_X1 = std::min(prism->Curve_X1, segment.X1);
        prism->Curve_Z1 = std::min(prism->Curve_Z1, segment.Z1);
        prism->Curve_X2 = std::max(prism->Curve_X2, segment.X2);
        prism->Curve_Z2 = std::max(prism->Curve_Z2, segment.Z2);

        // A sub-outline closes where its last on-curve point returns to its start; the next one (its
        // leading control point skipped) starts after it, read only when it exists.
        if (spline == CURVE_BEZIER)
            c += 3;
        else if (Same_Point(P[needed == 1 ? 1 : 2], points[start])) {
            // For a linear square, points 0 to 4 with 4 repeating 0, the closing segment starts at
            // c = 3. Then next = 5, and c becomes 4 and, with the loop's step, 5. The other kinds
            // land one point before next, on the new outline's control point.
            const int next = c + (spline == CURVE_LINEAR ? 2 : (spline == CURVE_QUADRATIC ? 4 : 5));
            c += needed;
            if (next < N)
                start = next;
        }
    }
    prism->Number_Of_Segments = made;
    prism->X1 = prism->Curve_X1;
    prism->Z1 = prism->Curve_Z1;
    prism->X2 = prism->Curve_X2;
    prism->Z2 = prism->Curve_Z2;

    if (prism->Sweep_Type == SWEEP_CONIC) {
        const double h1 = prism->Height1, h2 = prism->Height2;
        const auto scale = [&](double& low, double& high) {
            // The outline grows linearly with y, so its extremes lie at the two heights. All four
            // products are needed since a negative height swaps the ends: [-1, 3] at heights -2
            // and 1 gives 2, -1, -6 and 3, hence [-6, 3].
            const double values[4] = {h1 * low, h2 * low, h1 * high, h2 * high};
            low = *std::min_element(values, values + 4);
            high = *std::max_element(values, values + 4);
        };
        for (int j = 0; j < made; j++) {
            scale(data->Segments[j].X1, data->Segments[j].X2);
            scale(data->Segments[j].Z1, data->Segments[j].Z2);
        }
        scale(prism->X1, prism->X2);
        scale(prism->Z1, prism->Z2);
    }
}

// Compute_Prism must have run, as it supplies the x and z bounds. The local box is then carried to
// the world by Trans.
void Compute_Prism_BBox(Prism_Struct* prism)
{
    prism->BBox = Make_BBox({prism->X1, prism->Height1, prism->Z1}, {prism->X2, prism->Height2, prism->Z2});
    Recompute_BBox(prism->BBox, prism->Trans);
}

// Takes coordinates of the unscaled outline; callers with a conic prism divide by the height
// first.
bool in_curve(const Prism_Struct* prism, double x, double z)
{
    if (x < prism->Curve_X1 || x > prism->Curve_X2 || z < prism->Curve_Z1 || z > prism->Curve_Z2)
        return false;
    const bool sturm = (prism->Flags & STURM_FLAG) != 0;
    int crossings = 0;
    for (int j = 0; j < prism->Number_Of_Segments; j++) {
        const Prism_Segment_Struct& segment = prism->Segments_Data->Segments[j];
        // A segment that does not span z, or lies wholly to the left of x, cannot cross the line
        // running right from the point.
        if (z >= segment.Curve_Z1 && z <= segment.Curve_Z2 && x <= segment.Curve_X2)
            crossings += Spline_Segment_Crossings(segment.Curve, 1, z, x, sturm);
    }
    // An odd count is inside. With one outline nested in another, a point in the inner one crosses
    // both walls, 2, and is in a hole, while a point between them can cross the outer wall alone,
    // 1, and is inside.
    return crossings % 2 == 1;
}
