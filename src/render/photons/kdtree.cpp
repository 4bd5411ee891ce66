// The photon kd-tree: each range of a map's photon array is ordered so that its median photon sits at the
// middle index and names the axis the range was split on. Gathering walks that tree with a bounded
// max-heap of the nearest photons; the gather radius of a map is estimated from its photon density.
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "foundation/statsqvx.h"
#include "frontend/optout.h"
#include "frontend/quvix.h"
#include "render/photons.h"

namespace {

constexpr int REPORTED_RANGE = 1000;  // sorting a longer range reports progress
constexpr int ESTIMATE_SAMPLES_MIN = 100;
constexpr int ESTIMATE_SAMPLES_MAX = 1000;
constexpr double ESTIMATE_RADIUS = 1e7;
constexpr int WALK_STACK = 128;  // ranges waiting in a gather: two per level of a tree of 2^31 photons

// The search state of one gather.
struct Gather_State
{
    Vector Point;
    Vector Normal;
    double Flatten = 0.0;
    const Photon_Map_Struct* Map = nullptr;
    int Found = 0;
    int Wanted = 0;
    double Radius2 = 0.0;
};
Gather_State gather;

float Loc(const Photon_Map_Struct& map, int i, int axis)
{
    return map.At(i).Loc[axis];
}

void Swap_Photons(const Photon_Map_Struct& map, int i, int j)
{
    std::swap(map.At(i), map.At(j));
}

// Puts the two photons s and s + 1 in order on the axis; equal ones keep theirs.
void Order_Pair(const Photon_Map_Struct& map, int s, int axis)
{
    if (Loc(map, s, axis) > Loc(map, s + 1, axis))
        Swap_Photons(map, s, s + 1);
}

// Moves the photon of rank m on the axis to position m, the smaller ones before it and the larger after.
// The pivot is the median of the first, the middle and the last photon, which needs three photons: a range
// of two is put in order directly.
void halfSortRec(const Photon_Map_Struct& map, int s, int e, int axis, int m)
{
    while (s < e) {
        if (e - s == 1) {
            Order_Pair(map, s, axis);
            return;
        }
        Swap_Photons(map, (s + e) / 2, s + 1);
        if (Loc(map, s + 1, axis) > Loc(map, e, axis))
            Swap_Photons(map, s + 1, e);
        if (Loc(map, s, axis) > Loc(map, e, axis))
            Swap_Photons(map, s, e);
        if (Loc(map, s + 1, axis) > Loc(map, s, axis))
            Swap_Photons(map, s + 1, s);
        const float pivot = Loc(map, s, axis);

        int i = s + 1;
        int j = e;
        for (;;) {
            do
                i++;
            while (i <= e && Loc(map, i, axis) < pivot);
            do
                j--;
            while (j >= s && Loc(map, j, axis) > pivot);
            if (i >= j)
                break;
            Swap_Photons(map, i, j);
        }
        Swap_Photons(map, s, j);

        if (j - s >= 1 && s <= m && m < j)
            e = j - 1;
        else if (e - j >= 1 && j < m && m <= e)
            s = j + 1;
        else
            return;
    }
}

void sortAndSubdivide(const Photon_Map_Struct& map, int s, int e)
{
    if (e < s)
        return;
    if (s == e) {
        map.At(s).Info = 0;
        return;
    }
    Do_Cooperate(1);
    float low[3] = {1e10f, 1e10f, 1e10f};
    float high[3] = {-1e10f, -1e10f, -1e10f};
    for (int i = s; i <= e; i++)
        for (int k = 0; k < 3; k++) {
            low[k] = std::min(low[k], Loc(map, i, k));
            high[k] = std::max(high[k], Loc(map, i, k));
        }
    int axis = high[1] - low[1] > high[0] - low[0] ? 1 : 0;
    if (high[2] - low[2] > high[axis] - low[axis])
        axis = 2;

    // A range of two is a node and its right range: the second photon must not lie below the first.
    const int m = (s + e) / 2;
    if (e - s > 1) {
        if (e - s > REPORTED_RANGE)
            Status_Info("\nSorting photons... %d", e);
        halfSortRec(map, s, e, axis, m);
    } else
        Order_Pair(map, s, axis);
    map.At(m).Info = static_cast<unsigned char>(axis);
    sortAndSubdivide(map, s, m - 1);
    sortAndSubdivide(map, m + 1, e);
}

// ---- The heap of the nearest photons, 1-based positions over 0-based arrays ----

void PQInsert(photon_struct* photon, double distance2)
{
    Count(STAT_PHOTON_QUEUE_INSERTS);
    photon_struct** photons = photonOptions.Gathered_Photons;
    double* distances = photonOptions.Gathered_Distances;
    int k = ++gather.Found;
    while (k > 1 && distances[k / 2 - 1] < distance2) {
        photons[k - 1] = photons[k / 2 - 1];
        distances[k - 1] = distances[k / 2 - 1];
        k /= 2;
    }
    photons[k - 1] = photon;
    distances[k - 1] = distance2;
    if (distance2 > gather.Radius2)
        gather.Radius2 = distance2;
}

void PQDelMax()
{
    Count(STAT_PHOTON_QUEUE_REMOVES);
    photon_struct** photons = photonOptions.Gathered_Photons;
    double* distances = photonOptions.Gathered_Distances;
    const int n = --gather.Found;
    photon_struct* last = photons[n];
    const double last_distance = distances[n];
    int k = 1;
    while (2 * k <= n) {
        int child = 2 * k;
        if (child < n && distances[child] > distances[child - 1])
            child++;
        if (!(distances[child - 1] > last_distance))
            break;
        photons[k - 1] = photons[child - 1];
        distances[k - 1] = distances[child - 1];
        k = child;
    }
    if (n > 0) {
        photons[k - 1] = last;
        distances[k - 1] = last_distance;
    }
    gather.Radius2 = n > 0 ? distances[0] : gather.Radius2;
}

void Consider_Photon(photon_struct& photon, const Vector& delta)
{
    double d2 = Dot(delta, delta);
    if (gather.Flatten != 0.0)
        d2 *= 1.0 + 16.0 * gather.Flatten * std::fabs(Dot(delta, gather.Normal));
    if (!(d2 < gather.Radius2))
        return;
    if (gather.Found == gather.Wanted)
        PQDelMax();
    PQInsert(&photon, d2);
}

// The tree walk, depth first in the order of the nearer side, with the ranges still to visit on a stack.
void gatherPhotonsRec(int first, int last)
{
    struct Range
    {
        int s, e;
    };
    Range stack[WALK_STACK];
    int top = 0;
    stack[top++] = {first, last};
    const Photon_Map_Struct& map = *gather.Map;
    const double point[3] = {gather.Point.x, gather.Point.y, gather.Point.z};
    while (top > 0) {
        const Range range = stack[--top];
        const int m = (range.s + range.e) / 2;
        photon_struct& node = map.At(m);
        const int k = node.Info & 7;
        const double loc[3] = {node.Loc[0], node.Loc[1], node.Loc[2]};
        const Vector delta(loc[0] - point[0], loc[1] - point[1], loc[2] - point[2]);
        const double along = k == 0 ? delta.x : (k == 1 ? delta.y : delta.z);
        if (!(along * along > gather.Radius2))
            Consider_Photon(node, delta);

        const double D = std::sqrt(gather.Radius2);
        const bool right = m + 1 <= range.e && point[k] + D > loc[k];
        const bool left = range.s <= m - 1 && point[k] - D < loc[k];
        // The side visited first goes on the stack last.
        if (point[k] >= loc[k]) {
            if (left)
                stack[top++] = {range.s, m - 1};
            if (right)
                stack[top++] = {m + 1, range.e};
        } else {
            if (right)
                stack[top++] = {m + 1, range.e};
            if (left)
                stack[top++] = {range.s, m - 1};
        }
    }
}

double Sample_Density(int count, double radius, bool media)
{
    if (!(radius > 0.0))
        return 0.0;
    return media ? 3.0 * count / (4.0 * std::numbers::pi * radius * radius * radius)
                 : count / (std::numbers::pi * radius * radius);
}

double Estimate_Radius(const Photon_Map_Struct& map, bool media)
{
    int n = std::min(map.Photon_Count / 20, ESTIMATE_SAMPLES_MAX);
    n = std::max(n, ESTIMATE_SAMPLES_MIN);
    const Vector no_normal(0.0, 0.0, 0.0);
    double density = 0.0;
    for (int i = 0; i < n; i++) {
        const photon_struct& photon = map.At(std::rand() % map.Photon_Count);
        double radius = 0.0;
        const int k = gatherPhotons(Vector(photon.Loc[0], photon.Loc[1], photon.Loc[2]), ESTIMATE_RADIUS, radius,
                                    no_normal, false, map);
        density += Sample_Density(k, radius, media);
    }
    density /= n;
    if (!(density > 0.0) || !std::isfinite(density))
        return 0.0;  // coincident photons: no radius gathers anything
    const double wanted = photonOptions.Max_Gather_Count;
    const double r0 = media ? std::pow(3.0 * wanted / (4.0 * std::numbers::pi * density), 0.3333)
                            : std::sqrt(wanted / (std::numbers::pi * density));
    int c = 0;
    for (int i = 0; i < n; i++) {
        const photon_struct& photon = map.At(std::rand() % map.Photon_Count);
        double radius = 0.0;
        const int k =
            gatherPhotons(Vector(photon.Loc[0], photon.Loc[1], photon.Loc[2]), r0, radius, no_normal, false, map);
        const double d = Sample_Density(k, radius, media);
        if (d > 0.05 * density && d < 0.7 * density)
            c++;
    }
    return (static_cast<double>(c) / n * 20.0 + 1.0) * r0;
}

}  // namespace

void buildTree(Photon_Map_Struct& map)
{
    sortAndSubdivide(map, 0, map.Photon_Count - 1);
}

int gatherPhotons(const Vector& point, double radius, double& found_radius, const Vector& normal, bool flatten,
                  const Photon_Map_Struct& map)
{
    if (map.Photon_Count == 0)
        return 0;
    gather.Point = point;
    gather.Normal = normal;
    gather.Flatten = flatten ? 1.0 : 0.0;
    gather.Map = &map;
    gather.Found = 0;
    gather.Wanted = photonOptions.Max_Gather_Count;
    gather.Radius2 = radius * radius;
    gatherPhotonsRec(0, map.Photon_Count - 1);
    found_radius = std::sqrt(gather.Radius2);
    return gather.Found;
}

void setGatherOptions(Photon_Map_Struct& map, bool media)
{
    // The scene's radius is kept apart from the result, so later frames start from the setting again.
    double radius = map.Gather_Radius > 0.0 ? map.Gather_Radius : Estimate_Radius(map, media);
    radius *= map.Gather_Radius_Multiplier;
    if (media)
        radius *= 2.0;
    map.Radius = radius;
    map.Radius_Step = 2.0 * radius;
}
