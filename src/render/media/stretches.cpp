// The light ranges of spot and cylinder lights along a ray, the lit and unlit stretches they make, and
// the sampling intervals the stretches are cut into.
#include <algorithm>
#include <cmath>

#include "foundation/userio.h"
#include "render/media/internal.h"

namespace media {

namespace {

constexpr double FAR_DISTANCE = 1e7;  // an open end of a light range
constexpr double SMALL_TOLERANCE = 1e-10;

// Which of the two places where a ray crosses the surface of a light's range lie on the lit side of the
// light: at a positive height t + a d along its axis.
enum class Lit_Roots
{
    NONE,
    BOTH,
    NEAR_ONLY,
    FAR_ONLY
};

// Sets [near, far] to the roots of qa d^2 + 2 qb d + qc = 0, given delta = qb^2 - qa qc > 0.
Lit_Roots Range_Roots(double qa, double qb, double delta, double t, double a, double& near, double& far)
{
    const double root = std::sqrt(delta);
    near = (-qb - root) / qa;
    far = (-qb + root) / qa;
    if (near > far)
        std::swap(near, far);
    const double h1 = t + a * near;
    const double h2 = t + a * far;
    if (h1 > 0.0 && h2 > 0.0)
        return Lit_Roots::BOTH;
    if (h1 <= 0.0 && h2 <= 0.0)
        return Lit_Roots::NONE;
    return h1 <= 0.0 ? Lit_Roots::FAR_ONLY : Lit_Roots::NEAR_ONLY;
}

// From inside a spot light's cone the range runs from the ray's start to where the ray leaves the cone; a
// crossing at or behind the start leaves the ray inside for good.
void Range_From_Inside(double leave, double& d1, double& d2)
{
    d1 = 0.0;
    d2 = leave > 0.0 ? leave : FAR_DISTANCE;
}

// The range [d1, d2] along the ray inside a spot light's cone; false when there is none.
bool intersect_spotlight(const Ray_Struct& ray, const Light_Source_Struct& light, double& d1, double& d2)
{
    const Vector& D = ray.Direction;
    const Vector V = ray.Origin - light.Location;
    const Vector& A = light.Direction;
    const double F = light.Falloff;
    const double k = 1.0 / (F * F);
    const double a = Dot(D, A);
    const double t = Dot(V, A);
    const double length = Length(V);
    const bool inside = length > SMALL_TOLERANCE && t / length >= F;
    if (a <= 0.0 && t < 0.0)
        return false;

    const double qa = 1.0 - k * a * a;
    const double qb = Dot(D, V) - k * t * a;
    const double qc = Dot(V, V) - k * t * t;
    if (qa == 0.0) {
        if (!inside)
            return false;
        Range_From_Inside(-qc / (2.0 * qb), d1, d2);
        return true;
    }
    const double delta = qb * qb - qa * qc;
    if (delta <= -SMALL_TOLERANCE)
        return false;
    if (delta <= SMALL_TOLERANCE) {
        // The ray touches the cone once, as along its axis it does at the tip.
        const double d = -qb / qa;
        if (inside) {
            Range_From_Inside(d, d1, d2);
        } else {
            d1 = d;
            d2 = FAR_DISTANCE;
        }
        return true;
    }
    // Where only one root is lit, the other end of the range is the ray's start (seen from inside the
    // cone) or open.
    switch (Range_Roots(qa, qb, delta, t, a, d1, d2)) {
    case Lit_Roots::NONE:
        return false;
    case Lit_Roots::BOTH:
        break;
    case Lit_Roots::FAR_ONLY:
        if (inside) {
            Range_From_Inside(d2, d1, d2);
        } else {
            d1 = d2;
            d2 = FAR_DISTANCE;
        }
        break;
    case Lit_Roots::NEAR_ONLY:
        if (inside) {
            d2 = d1;
            d1 = 0.0;
        } else {
            d2 = FAR_DISTANCE;
        }
        break;
    }
    return true;
}

bool intersect_cylinderlight(const Ray_Struct& ray, const Light_Source_Struct& light, double& d1, double& d2)
{
    const Vector& D = ray.Direction;
    const Vector V = ray.Origin - light.Location;
    const Vector& A = light.Direction;
    const double R = light.Falloff;
    const double a = Dot(D, A);
    const double t = Dot(V, A);
    if (a <= 0.0 && t < 0.0)
        return false;
    const double qa = 1.0 - a * a;
    const double qb = Dot(D, V) - a * t;
    const double qc = Dot(V, V) - t * t - R * R;
    if (qa == 0.0) {
        // Along the axis the ray stays at one distance from it: inside the beam it is lit wherever it runs
        // ahead of the light's location.
        if (qc >= 0.0)
            return false;
        d1 = a > 0.0 ? -t / a : 0.0;
        d2 = a > 0.0 ? (FAR_DISTANCE - t) / a : -t / a;
        return true;
    }
    const double delta = qb * qb - qa * qc;
    if (delta <= SMALL_TOLERANCE)
        return false;
    const Lit_Roots lit = Range_Roots(qa, qb, delta, t, a, d1, d2);
    if (lit == Lit_Roots::NONE)
        return false;
    if (lit == Lit_Roots::FAR_ONLY)
        d1 = 0.0;
    else if (lit == Lit_Roots::NEAR_ONLY)
        d2 = -t / a;  // heading against the beam (a < 0): lit until the ray passes the light's location
    return true;
}

void update_light_list_entry(Light_List_Struct& entry, const Ray_Struct& ray, double depth)
{
    Light_Source_Struct& light = *entry.Light;
    entry.Active = 0;
    entry.S0 = 0.0;
    entry.S1 = FAR_DISTANCE;
    if (!light.Media_Interaction)
        return;
    double d1 = 0.0;
    double d2 = 0.0;
    bool found;
    switch (light.Light_Type) {
    case LIGHT_POINT:
        d2 = depth;
        found = true;
        break;
    case LIGHT_SPOT:
        found = intersect_spotlight(ray, light, d1, d2);
        break;
    case LIGHT_CYLINDER:
        found = intersect_cylinderlight(ray, light, d1, d2);
        break;
    default:
        found = true;
        break;
    }
    if (!found)
        d1 = d2 = 0.0;
    entry.Active = 1;
    entry.S0 = std::max(d1, 0.0);
    entry.S1 = std::min(d2, depth);
    // A range wholly behind the origin or beyond the hit reaches no part of the segment.
    if (!(entry.S0 < entry.S1))
        entry.S0 = entry.S1 = 0.0;
}

}  // namespace

void get_light_list(Counted_Vector<Light_List_Struct>& list, Light_Source_Struct* first, const Ray_Struct& ray,
                    double depth)
{
    size_t count = 0;
    for (Light_Source_Struct* light = first; light != nullptr; light = light->Next_Light)
        count++;
    list.resize(count);
    size_t i = 0;
    for (Light_Source_Struct* light = first; light != nullptr; light = light->Next_Light, i++) {
        list[i].Light = light;
        update_light_list_entry(list[i], ray, depth);
    }
}

// The lit and unlit stretches of [0, depth]; returns their count.
size_t get_lit_interval(Media_Level& level, size_t global_count, double depth)
{
    const size_t total = global_count + level.Local_Lights.size();
    level.S0.resize(total + 1);
    level.S1.resize(total + 1);
    level.Lit.resize(2 * total + 1);
    size_t n = 0;
    for (size_t i = 0; i < global_count; i++)
        if (level.Global_Lights[i].Active) {
            level.S0[n] = level.Global_Lights[i].S0;
            level.S1[n++] = level.Global_Lights[i].S1;
        }
    for (const Light_List_Struct& entry : level.Local_Lights)
        if (entry.Active) {
            level.S0[n] = entry.S0;
            level.S1[n++] = entry.S1;
        }

    auto* lit = level.Lit.data();
    if (n == 0) {
        lit[0] = {0, 0.0, depth, depth};
        return 1;
    }
    std::sort(level.S0.begin(), level.S0.begin() + static_cast<std::ptrdiff_t>(n));
    std::sort(level.S1.begin(), level.S1.begin() + static_cast<std::ptrdiff_t>(n));
    const double* s0 = level.S0.data();
    const double* s1 = level.S1.data();

    size_t m = 0;
    if (s0[0] > 0.0)
        lit[m++] = {0, 0.0, s0[0], 0.0};
    lit[m++] = {1, s0[0], s1[0], 0.0};
    double e = s1[0];
    for (size_t i = 1; i < n; i++) {
        if (e < s0[i]) {
            lit[m++] = {0, e, s0[i], 0.0};
            lit[m++] = {1, s0[i], s1[i], 0.0};
            e = s1[i];
        } else {
            e = std::max(e, s1[i]);
            lit[m - 1].S1 = e;
        }
    }
    if (e < depth)
        lit[m++] = {0, e, depth, 0.0};
    for (size_t i = 0; i < m; i++)
        lit[i].DS = lit[i].S1 - lit[i].S0;
    return m;
}

namespace {

void Cut_Stretch(const Lit_Interval_Struct& stretch, size_t pieces, int lighted, Media_Interval_Struct* out)
{
    const double ds = stretch.DS / static_cast<double>(pieces);
    for (size_t j = 0; j < pieces; j++) {
        Media_Interval_Struct& interval = out[j];
        interval = Media_Interval_Struct{};
        interval.Lighted = lighted;
        interval.S0 = stretch.S0 + static_cast<double>(j) * ds;
        interval.S1 = interval.S0 + ds;
        interval.DS = ds;
    }
}

}  // namespace

size_t set_up_sampling_intervals(Media_Interval_Struct* intervals, const Lit_Interval_Struct* lit, size_t m,
                                 const Media_Struct& leading)
{
    const size_t n = std::max(static_cast<size_t>(std::max(leading.Intervals, 1)), m);
    if (m == 1) {
        Cut_Stretch(lit[0], n, 1, intervals);
        return n;
    }
    if (m > n)
        Error("Too few sampling intervals.");
    const double ratio = std::clamp(leading.Ratio, 0.0, 1.0);
    double total = 0.0;
    for (size_t i = 0; i < m; i++)
        total += lit[i].Lighted ? ratio : 1.0 - ratio;
    size_t budget = n;
    size_t made = 0;
    for (size_t i = 0; i < m; i++) {
        const double weight = lit[i].Lighted ? ratio : 1.0 - ratio;
        const double share = total > 0.0 ? static_cast<double>(n) * weight / total : 0.0;
        const size_t limit = budget - (m - i) + 1;
        const size_t b = std::min(static_cast<size_t>(share) + 1, limit);
        Cut_Stretch(lit[i], b, lit[i].Lighted, intervals + made);
        made += b;
        budget -= b;
    }
    return made;
}

}  // namespace media
