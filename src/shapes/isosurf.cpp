// The isosurface's ray search: the container gives the depth range, closed containers may contribute
// their faces, and a recursive halving under the gradient bound finds the first sign change of the
// function (threshold subtracted) along the ray.
#include "shapes/isosurf.h"

#include <algorithm>
#include <cmath>

#include "foundation/statsqvx.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "function/function.h"
#include "shapes/boxes.h"
#include "shapes/shape_common.h"
#include "shapes/spheres.h"

namespace {

// Finds ray hits, inside tests and normals for the surface where a function minus its threshold is
// zero. A ray is cut to its depth range in the container, then searched root by root, with
// Function_Sign flipped between hits so that the search only looks for a fall below zero. The ray,
// the root, the last empty segment and the gradient bound are kept in the object, so a search
// writes to the object it tests. Copies share one gradient record, and the last one destroyed may
// turn it into advice.
constexpr double MAX_CONTAINER_DEPTH = 2e10;
constexpr double RADIAL_EPSILON = 1e-10;  // a point this near the container sphere takes its radial normal
constexpr double ADVICE_EPSILON = 1e-10;  // gradients this small give no advice

// The face normals of the box container, by face code 1 to 6.
constexpr Vector FACE_NORMALS[6] = {{-1.0, 0.0, 0.0}, {1.0, 0.0, 0.0},  {0.0, -1.0, 0.0},
                                    {0.0, 1.0, 0.0},  {0.0, 0.0, -1.0}, {0.0, 0.0, 1.0}};

// F(p): the function at an object-space point minus the threshold.
inline double Field(const IsoSurface_Struct& iso, const Vector& p)
{
    // Below zero is inside the solid, as Inside_IsoSurface and the closed container faces take it.
    return Evaluate_Function_XYZ(*iso.Function, p.x, p.y, p.z) - iso.Threshold;
}

// f(t) along the object-space ray of the current search (kept in the cache fields), with the sign.
inline double Along(const IsoSurface_Struct& iso, double t)
{
    // Find_Root must have put the ray's origin and direction in the cache fields first; after a
    // miss they hold segment ends instead.
    return Field(iso, iso.Cache_Start + iso.Cache_End * t) * iso.Function_Sign;
}

// The recursive halving of a depth interval, left half first, kept on an explicit stack of pending
// right halves. An interval whose two end values exceed the bound b cannot hold a zero and is skipped.
struct Search_Interval
{
    // Depths and values at both ends, the depth length dt, the largest change b that the gradient
    // bound allows over the interval, and k, the reciprocal of its object-space length, which
    // turns a difference of values into a slope.
    double ta, fa, tb, fb, dt, b, k;
};

constexpr int SEARCH_DEPTH = 256;  // halvings; far beyond any ratio of container depth to accuracy

// The intervals live in the array, the one being looked at on top, so that almost nothing has to be kept
// in registers across the machine's run: both halves are written before the midpoint is evaluated.
bool Search_Root(IsoSurface_Struct& iso, const Search_Interval& whole)
{
    // A split leaves the right half in its parent's slot and puts the left half one above, so each
    // level costs one slot and top never passes SEARCH_DEPTH.
    Search_Interval intervals[SEARCH_DEPTH + 1];
    intervals[0] = whole;
    int top = 0;
    for (;;) {
        Search_Interval& interval = intervals[top];
        // The measured slope between the ends; the steepest one is kept for the advice given when
        // the object is destroyed.
        const double g = std::fabs(interval.fb - interval.fa) * interval.k;
        if (g > iso.Gradient_Found)
            iso.Gradient_Found = g;
        // With evaluate on, a slope too close to the bound raises it. With a factor of 1.2 and a
        // bound of 1.0, a slope of 0.9 gives 1.08 > 1.0, so the bound becomes 0.9 * 1.44 = 1.296.
        // The interval's b is rebuilt at once because the test below and both halves use it.
        if (iso.Evaluate && iso.Max_Gradient < g * iso.Evaluate_Params[1]) {
            iso.Max_Gradient = g * iso.Evaluate_Params[1] * iso.Evaluate_Params[1];
            interval.b = iso.Max_Gradient * iso.Direction_Length * interval.dt;
        }
        if (interval.dt >= iso.Accuracy && top < SEARCH_DEPTH) {
            // To touch zero in between, the function must fall by fa and climb back by fb, a total
            // change of at least fa + fb. With 0.3 and 0.5, b = 1.0 forces a split, while b = 0.7
            // rules the interval out.
            if (interval.fa + interval.fb - interval.b < 0.0) {
                const double dt = interval.dt / 2.0;
                const double tm = interval.ta + dt;
                const double b = interval.b / 2.0, k = interval.k * 2.0;
                Search_Interval& left = intervals[top + 1];
                // The left half is written first because it still needs the parent's ta and fa,
                // which the next assignment overwrites. The zeros hold the place of the midpoint
                // value until it is evaluated.
                left = {interval.ta, interval.fa, tm, 0.0, dt, b, k};
                interval = {tm, 0.0, interval.tb, interval.fb, dt, b, k};  // the right half waits below
                const double fm = Along(iso, tm);
                intervals[top].fa = fm;
                intervals[top + 1].fb = fm;
                // The smallest sampled value feeds the cache test of the next ray.
                if (fm < iso.Min_Value)
                    iso.Min_Value = fm;
                top++;
                continue;
            }
        } else if (interval.fb < 0.0) {
            // The interval is now too short to split, so its far end is taken as the root, already
            // past the sign change.
            iso.Root_Depth = interval.tb;
            return true;
        }
        // Nothing waits below, so the whole range has been searched without a root.
        if (top == 0)
            return false;
        top--;
    }
}

// On success t1 is moved to the first root, which is also left in Root_Depth; on failure t1 is
// unchanged.
bool Find_Root(IsoSurface_Struct& iso, const Vector& P, const Vector& D, double& t1, double t2, bool light_ray)
{
    Count(STAT_ISOSURFACE_ROOTS);
    iso.Direction_Length = Length(D);
    if (iso.Cache_Valid) {
        Count(STAT_ISOSURFACE_CACHE_TESTS);
        const double d1 = Length(P + D * t1 - iso.Cache_Start);
        // Both segments are straight, so no point has moved farther than the farther end. With a
        // smallest value of 0.5, a bound of 1.1 and ends moved by 0.3 and 0.4, 0.5 - 0.44 = 0.06
        // is still positive and the ray is dismissed without evaluating the function.
        const double d2 = Length(P + D * t2 - iso.Cache_End);
        // The farther end: with the camera inside the container every ray starts at the same point.
        if (iso.Min_Value - iso.Max_Gradient * std::max(d1, d2) > 0.0) {
            Count(STAT_ISOSURFACE_CACHE_TESTS_SUCCEEDED);
            return false;
        }
    }
    iso.Cache_Start = P;
    iso.Cache_End = D;
    // The fields above now hold a ray, not a segment, so the cache must not be read until a miss
    // fills it again.
    iso.Cache_Valid = 0;

    double f1 = Along(iso, t1);
    iso.Min_Value = f1;
    // An open container shows no face where the ray enters the solid, so the sign is turned here
    // to make the start value positive for the search.
    if (!iso.Closed && f1 < 0.0) {
        iso.Function_Sign = -iso.Function_Sign;
        f1 = -f1;
    }
    const double f2 = Along(iso, t2);
    iso.Min_Value = std::min(iso.Min_Value, f2);

    // Lets the bound sink again after a steep region, so that one steep spot does not slow all
    // later rays; it decays only while above the lower limit.
    if (iso.Evaluate && iso.Max_Gradient > iso.Evaluate_Params[0])
        iso.Max_Gradient *= iso.Evaluate_Params[2];
    const double gradient_before = iso.Max_Gradient;

    const double dt = t2 - t1;
    const double length = iso.Direction_Length;
    // The caller passes only ranges at least Accuracy long, which keeps the divisor of k away from
    // zero.
    if (Search_Root(iso, {t1, f1, t2, f2, dt, iso.Max_Gradient * length * dt, 1.0 / (dt * length)})) {
        if (iso.Evaluate) {
            IsoSurface_Gradient_Struct& record = *iso.Gradient_Record;
            record.Max_Variation = std::max(record.Max_Variation, std::fabs(iso.Max_Gradient - gradient_before));
            record.Evaluate_Count += 1.0;
            record.Evaluate_Sum += iso.Max_Gradient;
            record.Max_Evaluated = std::max(record.Max_Evaluated, iso.Max_Gradient);
        }
        t1 = iso.Root_Depth;
        return true;
    }
    // Only a miss by a ray that is not a light ray is remembered; a light ray that gets past the
    // cache test leaves the cache empty.
    if (!light_ray) {
        iso.Cache_Valid = 1;
        iso.Cache_Start = P + D * t1;
        iso.Cache_End = P + D * t2;
    }
    return false;
}

bool Push_Face(IsoSurface_Struct& iso, const Ray_Struct& ray, istack_struct& hits, double depth, int face)
{
    return Push_Unless_Clipped(hits, iso, depth, Ray_Point(ray, depth), face);
}

// Gives depths in units of the given ray. The side codes stay 0 for a sphere, which has no
// numbered faces.
bool Container_Depths(IsoSurface_Struct& iso, const Ray_Struct& ray, double& t1, double& t2, int& side1, int& side2)
{
    side1 = side2 = 0;
    if (iso.Container_Kind == CONTAINER_BOX) {
        if (!Intersect_Box(ray, iso.Trans, iso.Container[0], iso.Container[1], &t1, &t2, &side1, &side2))
            return false;
    } else {
        const Local_Ray local = To_Local_Normalized(ray, *iso.Trans);
        Ray_Struct local_ray;
        local_ray.Origin = local.origin;
        local_ray.Direction = local.direction;
        const double radius = iso.Container[1].x;
        if (!Intersect_Sphere(local_ray, iso.Container[0], radius * radius, &t1, &t2))
            return false;
        // The sphere was met with a unit direction, so its depths are scaled back: a local
        // direction of length 0.5 turns a local depth of 3 into a ray depth of 6.
        t1 /= local.length;
        t2 /= local.length;
    }
    if (t1 < 0.0)
        t1 = 0.0;
    return true;
}

bool All_IsoSurface_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& iso = static_cast<IsoSurface_Struct&>(*object);
    Count(STAT_ISOSURFACE_CONTAINER_TESTS);
    double t1, t2;
    int side1, side2;
    if (!Container_Depths(iso, ray, t1, t2, side1, side2))
        return false;
    Count(STAT_ISOSURFACE_CONTAINER_TESTS_SUCCEEDED);

    // The direction is not normalized here, so a depth t means the same point on the local ray and
    // on the original one; Find_Root allows for its length.
    const Local_Ray local = To_Local(ray, iso.Trans);
    const Vector& P = local.origin;
    const Vector& D = local.direction;
    iso.Function_Sign = 1;
    const unsigned top_before = hits.Top;
    bool pushed = false;
    // The most the function can change over four accuracies; a smaller value at the start may
    // belong to the surface the ray has just left.
    const double near_surface = 4.0 * iso.Accuracy * iso.Max_Gradient;

    if (iso.Closed) {
        if (t1 > iso.Accuracy) {
            // The ray enters from outside. A negative value there means that the container cuts
            // through the solid, so the face itself is a hit and the search goes on from inside.
            if (Field(iso, P + D * t1) < 0.0) {
                pushed |= Push_Face(iso, ray, hits, t1, side1);
                iso.Function_Sign = -1;
            }
        } else {
            // The ray starts in the container. This also catches starts deep inside, since the
            // value is compared with its sign; the small step forward avoids hitting the starting
            // surface again.
            if (Field(iso, P + D * t1) < near_surface) {
                t1 = 5.0 * iso.Accuracy;
                if (Field(iso, P + D * t1) < 0.0)
                    iso.Function_Sign = -1;
            }
            if (Field(iso, P + D * t2) < 0.0)
                pushed |= Push_Face(iso, ray, hits, t2, side2);
        }
    }

    t2 = std::min(t2, MAX_CONTAINER_DEPTH);
    t1 = std::min(t1, t2);
    if (t2 - t1 < iso.Accuracy) {
        hits.Top = top_before;  // a false answer leaves nothing on the stack
        return false;
    }

    Count(STAT_ISOSURFACE_TESTS);
    if (t1 < iso.Accuracy && iso.Function_Sign == 1) {
        if (std::fabs(Field(iso, P + D * t1)) < near_surface) {
            t1 = 5.0 * iso.Accuracy;
            if (Field(iso, P + D * t1) < 0.0)
                iso.Function_Sign = -1;
        }
    }

    const bool light_ray = (ray.Ray_Flags & LIGHT_RAY_FLAG) != 0;
    bool found = false;
    for (int count = 0; count < iso.Max_Trace && Find_Root(iso, P, D, t1, t2, light_ray);) {
        found |= Push_Unless_Clipped(hits, iso, iso.Root_Depth, Ray_Point(ray, iso.Root_Depth), 0);
        // The next search starts just past the root: with an accuracy of 0.001, a root at 2.0
        // continues from 2.005. The flipped sign makes the values beyond the crossing positive
        // again.
        t1 = iso.Root_Depth + 5.0 * iso.Accuracy;
        if (t2 - t1 < iso.Accuracy)
            break;
        iso.Function_Sign = -iso.Function_Sign;
        count++;
    }
    if (found)
        Count(STAT_ISOSURFACE_TESTS_SUCCEEDED);
    return found || pushed;
}

bool In_Container(const IsoSurface_Struct& iso, const Vector& p)
{
    if (iso.Container_Kind == CONTAINER_SPHERE)
        return Length(p - iso.Container[0]) <= iso.Container[1].x;
    for (int axis = 0; axis < 3; axis++)
        if (p[axis] < iso.Container[0][axis] || p[axis] > iso.Container[1][axis])
            return false;
    return true;
}

bool Inside_IsoSurface(const Vector& point, Object_Struct* object)
{
    const auto& iso = static_cast<IsoSurface_Struct&>(*object);
    const Vector p = Local_Point(point, iso.Trans);
    // The container is tested first, so the function is never evaluated outside it.
    const bool inside = In_Container(iso, p) && Field(iso, p) <= 0.0;
    return (iso.Flags & INVERTED_FLAG) ? !inside : inside;
}

void IsoSurface_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& iso = static_cast<IsoSurface_Struct&>(*object);
    Vector normal;
    // Codes 1 to 6 are box faces. Code 0 covers both the surface and a sphere container, which are
    // told apart by the distance from the centre.
    if (hit.Shape_Int1 >= 1 && hit.Shape_Int1 <= 6) {
        normal = FACE_NORMALS[hit.Shape_Int1 - 1];
    } else {
        const Vector p = Local_Point(hit.Point, iso.Trans);
        if (iso.Container_Kind == CONTAINER_SPHERE &&
            std::fabs(Length(p - iso.Container[0]) - iso.Container[1].x) < RADIAL_EPSILON) {
            normal = (p - iso.Container[0]) / iso.Container[1].x;
        } else {
            const double a = iso.Accuracy;
            const double f = Field(iso, p);
            // Forward differences over one accuracy step, left undivided because only the
            // direction matters. For x² + y² + z² - 1 at (1, 0, 0) with a step of 0.001 they are
            // about (0.002, 0.000001, 0.000001).
            normal = {Field(iso, {p.x + a, p.y, p.z}) - f, Field(iso, {p.x, p.y + a, p.z}) - f,
                      Field(iso, {p.x, p.y, p.z + a}) - f};
            // A flat spot gives no direction, and a zero vector could not be normalized.
            if (normal.x == 0.0 && normal.y == 0.0 && normal.z == 0.0)
                normal = {1.0, 0.0, 0.0};
        }
    }
    if (iso.Trans != nullptr)
        MTransNormal(normal, normal, *iso.Trans);
    result = Normalize(normal);
}

void Transform_IsoSurface(Object_Struct* object, const Transform_Struct& trans)
{
    Compose_Into_Trans(*object, trans);
    // The box is rebuilt from the container, so it does not grow looser with each transform.
    Compute_IsoSurface_BBox(static_cast<IsoSurface_Struct*>(object));
}

Object_Struct* Copy_IsoSurface(Object_Struct* object)
{
    auto* copy = Copy_Shape_Record<IsoSurface_Struct>(object);
    // Each object destroys its own function, so a copy needs a separate one; the gradient record
    // is shared and counted.
    if (copy->Function != nullptr)
        copy->Function = Copy_Function(copy->Function);
    if (copy->Gradient_Record != nullptr)
        copy->Gradient_Record->Use_Count++;
    return copy;
}

void Give_Advice(const IsoSurface_Struct& iso, const IsoSurface_Gradient_Struct& record)
{
    const FunctionCode* code = iso.Function != nullptr ? &QVXFPU_GetFunction(*iso.Function)->Code : nullptr;
    const char* file = code != nullptr && code->File_Name != nullptr ? code->File_Name : "";
    const long line = code != nullptr ? code->Source_Line + 1L : 0L;
    if (iso.Evaluate) {
        const double E = record.Max_Evaluated, V = record.Max_Variation;
        // For a highest bound of 3 and a variation of 1 the ratio is 3 / 2 = 1.5. The floor keeps
        // the divisor positive when the variation reaches the bound.
        const double ratio = E / std::max(E - V, ADVICE_EPSILON);
        if (E < iso.Evaluate_Params[0] || ratio < iso.Evaluate_Params[1]) {
            WarningAt(0, file, line,
                      "Evaluate found a maximum gradient of %0.3f and an average\ngradient of %0.3f. The maximum "
                      "gradient variation was %0.3f.\n",
                      E, record.Evaluate_Sum / std::max(record.Evaluate_Count, 1.0), V);
            if (opts.Options & VERBOSE_FLAG) {
                const double r = std::max(ratio, 1.0);
                Debug_Info("It is recommended to adjust the parameters of 'evaluate' to:\nFirst parameter less than "
                           "%0.3f\nSecond parameter less than %0.3f and greater than 1.0\nThird parameter greater than "
                           "%0.3f and less than 1.0\n",
                           E, r, 1.0 / r);
            }
        }
        return;
    }
    const double M = record.Max_Gradient_Set, G = record.Max_Gradient_Found;
    // Written as a negation so that a value that is not a number also ends here.
    if (!(M > ADVICE_EPSILON && G > ADVICE_EPSILON))
        return;
    const double q = std::fabs(M / G), d = M - G;
    // Small differences pass in silence. A set value of 1.1 against 2.0 found warns of holes, 5.0
    // against 2.0 suggests a faster setting, and 1.1 against 1.15 says nothing.
    if ((q <= 0.9 && d <= -0.5) || ((q <= 0.95 || d <= -0.1) && M < 10.0))
        WarningAt(0, file, line,
                  "The maximum gradient found was %0.3f, but max_gradient of the\nisosurface was set to %0.3f. The "
                  "isosurface may contain holes!\nAdjust max_gradient to get a proper rendering of the isosurface.",
                  G, M);
    else if (d >= 10.0 || (q >= 1.1 && d >= 0.5))
        WarningAt(0, file, line,
                  "The maximum gradient found was %0.3f, but max_gradient of\nthe isosurface was set to %0.3f. Adjust "
                  "max_gradient to\nget a faster rendering of the isosurface.",
                  G, M);
}

void Destroy_IsoSurface(Object_Struct* object)
{
    auto* iso = static_cast<IsoSurface_Struct*>(object);
    if (IsoSurface_Gradient_Struct* record = iso->Gradient_Record) {
        // This copy's figures are merged before the count drops, so the last copy reports on all
        // of them.
        record->Max_Gradient_Found = std::max(record->Max_Gradient_Found, iso->Gradient_Found);
        record->Max_Gradient_Set = std::max(record->Max_Gradient_Set, iso->Max_Gradient);
        if (--record->Use_Count == 0) {
            if (Stage == STAGE_SHUTDOWN)
                Give_Advice(*iso, *record);
            Delete_Counted(record);
        }
    }
    // Comes after the advice, which reads the file name and line from the function.
    Destroy_Function(iso->Function);
    Destroy_Shape<IsoSurface_Struct>(object);
}

}  // namespace

// Translate, Rotate and Scale all pass through Transform_IsoSurface, so each also renews the
// bounding box.
const Methods_Struct IsoSurface_Methods = {
    .All_Intersections = All_IsoSurface_Intersections,
    .Inside = Inside_IsoSurface,
    .Normal = IsoSurface_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_IsoSurface,
    .Translate = Forward_To_Transform<Transform_IsoSurface>,
    .Rotate = Forward_To_Transform<Transform_IsoSurface>,
    .Scale = Forward_To_Transform<Transform_IsoSurface>,
    .Transform = Transform_IsoSurface,
    .Invert = Toggle_Inverted,
    .Destroy = Destroy_IsoSurface,
};

IsoSurface_Struct* Create_IsoSurface()
{
    auto* iso = New_Shape<IsoSurface_Struct>(IsoSurface_Methods);
    iso->Trans = Create_Transform();
    // Matches the default box container; a changed container needs Compute_IsoSurface_BBox.
    iso->BBox = Make_BBox({-1.0, -1.0, -1.0}, {1.0, 1.0, 1.0});
    iso->Gradient_Record = New_Counted<IsoSurface_Gradient_Struct>("isosurface max_gradient info");
    return iso;
}

void Compute_IsoSurface_BBox(IsoSurface_Struct* iso)
{
    if (iso->Container_Kind == CONTAINER_SPHERE) {
        const Vector& c = iso->Container[0];
        const double r = iso->Container[1].x;
        iso->BBox = Make_BBox({c.x - r, c.y - r, c.z - r}, {c.x + r, c.y + r, c.z + r});
    } else {
        iso->BBox = Make_BBox(iso->Container[0], iso->Container[1]);
    }
    // The box so far is in object space; this step carries it through the object's transform.
    Recompute_BBox(iso->BBox, iso->Trans);
}
