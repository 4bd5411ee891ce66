// Bounding cylinders: the distinct radii and heights are found once when the set is built; each ray is
// cut with all of them, and every thick cylinder then reads its walls and planes from those cuts.
#include "shapes/bcyl.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>

#include "foundation/qvx_mem.h"

namespace {

constexpr double PARALLEL = 1e-10;    // a vertical component this small meets no plane
constexpr double MIN_RADIUS = 1e-10;  // a squared radius this small has no wall
constexpr double BEHIND = 1e-10;      // a distance this small lies at or behind the origin
// Two planes and two walls each met twice: a ray through the rims may meet a thick cylinder six times.
constexpr int MAX_DISTANCES = 6;

constexpr const char* DATA = "bounding cylinder data";
constexpr const char* SCRATCH = "lathe intersection list";

// The position of value in the distinct list, appended when it is new (exact equality).
int Distinct_Index(double value, std::unordered_map<double, int>& index, double* list, int& count)
{
    const auto [where, added] = index.try_emplace(value, count);
    if (added)
        list[count++] = value;
    return where->second;
}

void intersect_bound_elements(BCyl_Struct& set, const Vector& P, const Vector& D)
{
    const double d = P.x * P.x + P.z * P.z;
    const double g = D.x * D.x + D.z * D.z;
    const double f = D.x * P.x + D.z * P.z;

    const bool planes = D.y < -PARALLEL || D.y > PARALLEL;
    for (int i = 0; i < set.Height_Count; i++) {
        BCyl_Height_Hit& hit = set.Height_Hits[i];
        hit.Hit = planes;
        if (!planes)
            continue;
        const double t = (set.Heights[i] - P.y) / D.y;
        hit.Depth = t;
        hit.Radius_Squared = d + t * (2.0 * f + g * t);
    }

    for (int i = 0; i < set.Radius_Count; i++) {
        BCyl_Radius_Hit& hit = set.Radius_Hits[i];
        hit.Count = 0;
        const double r2 = set.Radii_Squared[i];
        if (r2 <= MIN_RADIUS)
            continue;
        const double disc = f * f - g * (d - r2);
        if (!(disc > 0.0))
            continue;
        const double root = std::sqrt(disc);
        hit.Depth[0] = (root - f) / g;
        hit.Depth[1] = (-f - root) / g;
        hit.Height[0] = P.y + hit.Depth[0] * D.y;
        hit.Height[1] = P.y + hit.Depth[1] * D.y;
        hit.Count = 2;
    }
}

// The sorted distances at which the ray crosses the surface of one thick cylinder; bounds included.
int intersect_thick_cylinder(const BCyl_Struct& set, const BCyl_Entry_Struct& cylinder, double* distances)
{
    int count = 0;
    const double r1 = set.Radii_Squared[cylinder.Inner_Radius];
    const double r2 = set.Radii_Squared[cylinder.Outer_Radius];
    const double h1 = set.Heights[cylinder.Bottom_Height];
    const double h2 = set.Heights[cylinder.Top_Height];

    for (const int plane : {cylinder.Top_Height, cylinder.Bottom_Height}) {
        const BCyl_Height_Hit& hit = set.Height_Hits[plane];
        if (hit.Hit && hit.Radius_Squared >= r1 && hit.Radius_Squared <= r2)
            distances[count++] = hit.Depth;
    }
    for (const int wall : {cylinder.Inner_Radius, cylinder.Outer_Radius}) {
        const BCyl_Radius_Hit& hit = set.Radius_Hits[wall];
        for (int k = 0; k < hit.Count; k++)
            if (hit.Height[k] >= h1 && hit.Height[k] <= h2)
                distances[count++] = hit.Depth[k];
    }
    std::sort(distances, distances + count);
    return count;
}

// Where the ray enters the thick cylinder (0 when it starts inside), or false when it never does.
bool Entry_Distance(const double* t, int count, double& entry)
{
    switch (count) {
    case 0:
        return false;
    case 2:
        if (t[0] > BEHIND)
            entry = t[0];
        else if (t[1] > BEHIND)
            entry = 0.0;
        else
            return false;
        return true;
    case 4:
        if (t[0] > BEHIND)
            entry = t[0];
        else if (t[1] > BEHIND)
            entry = 0.0;
        else if (t[2] > BEHIND)
            entry = t[2];
        else if (t[3] > BEHIND)
            entry = 0.0;
        else
            return false;
        return true;
    default:
        entry = t[0];
        return true;
    }
}

}  // namespace

BCyl_Struct* Create_BCyl(int count, const double* inner_radii, const double* outer_radii, const double* bottom_heights,
                         const double* top_heights)
{
    auto* set = New_Counted<BCyl_Struct>("bounding cylinder");
    const size_t n = static_cast<size_t>(std::max(count, 1));
    set->Cylinder_Count = count;
    set->Cylinders = New_Counted_Array<BCyl_Entry_Struct>(n, DATA);
    set->Radii_Squared = New_Counted_Array<double>(2 * n, DATA);
    set->Heights = New_Counted_Array<double>(2 * n, DATA);

    std::unordered_map<double, int> radius_index, height_index;
    for (int k = 0; k < count; k++) {
        BCyl_Entry_Struct& entry = set->Cylinders[k];
        entry.Inner_Radius = Distinct_Index(inner_radii[k], radius_index, set->Radii_Squared, set->Radius_Count);
        entry.Outer_Radius = Distinct_Index(outer_radii[k], radius_index, set->Radii_Squared, set->Radius_Count);
        entry.Bottom_Height = Distinct_Index(bottom_heights[k], height_index, set->Heights, set->Height_Count);
        entry.Top_Height = Distinct_Index(top_heights[k], height_index, set->Heights, set->Height_Count);
    }
    for (int i = 0; i < set->Radius_Count; i++)
        set->Radii_Squared[i] *= set->Radii_Squared[i];

    set->Radius_Hits = New_Counted_Array<BCyl_Radius_Hit>(2 * n, SCRATCH);
    set->Height_Hits = New_Counted_Array<BCyl_Height_Hit>(2 * n, SCRATCH);
    set->Cylinder_Intervals = New_Counted_Array<BCyl_Interval>(n, SCRATCH);
    return set;
}

int Intersect_BCyl(BCyl_Struct* set, const Vector& origin, const Vector& direction)
{
    intersect_bound_elements(*set, origin, direction);
    BCyl_Interval* intervals = set->Cylinder_Intervals;
    int count = 0;
    for (int k = 0; k < set->Cylinder_Count; k++) {
        double distances[MAX_DISTANCES];
        const int n = intersect_thick_cylinder(*set, set->Cylinders[k], distances);
        double entry = 0.0;
        if (!Entry_Distance(distances, n, entry))
            continue;
        // Before the first interval entered no nearer: among equal depths the later cylinder comes first.
        int at = 0;
        while (at < count && intervals[at].Entry < entry)
            at++;
        std::move_backward(intervals + at, intervals + count, intervals + count + 1);
        intervals[at] = {k, entry};
        count++;
    }
    return count;
}

void Destroy_BCyl(BCyl_Struct* set)
{
    if (set == nullptr)
        return;
    Free_Counted_Array(set->Cylinders);
    Free_Counted_Array(set->Radii_Squared);
    Free_Counted_Array(set->Heights);
    Free_Counted_Array(set->Radius_Hits);
    Free_Counted_Array(set->Height_Hits);
    Free_Counted_Array(set->Cylinder_Intervals);
    Delete_Counted(set);
}
