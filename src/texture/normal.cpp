// Normal perturbation: the bump shapes, the pattern slope sampled on a tetrahedron, normal maps and
// averaged normals.
#include "texture/normal.h"

#include <cmath>

#include "foundation/objects.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "texture/image_maps.h"
#include "texture/noise.h"
#include "texture/pattern.h"
#include "texture/texture.h"
#include "texture/warps.h"

namespace {

// The corners of a regular tetrahedron: the pattern is sampled there to find its slope.
constexpr Vector Pyramid_Vect[4] = {
    {0.942809041, -0.333333333, 0.0},
    {-0.471404521, -0.333333333, 0.816496581},
    {-0.471404521, -0.333333333, -0.816496581},
    {0.0, 1.0, 0.0},
};

constexpr double MIN_FACET_SIZE = 1e-6;  // smaller facets count as this size
constexpr int WRINKLE_OCTAVES = 10;

// Version 310 itself takes the older path. Newer scenes carry the normal into pattern space and
// back, while older ones normalize the result instead.
bool Newer_Language()
{
    return opts.Language_Version > 310;
}

bool Keeps_Length(const Tnormal_Struct& t)
{
    return (t.Flags & NO_BUMP_SCALE_FLAG) != 0;
}

// The normal is both source and destination. Each call needs a matching Warp_Out_Of with the same
// record, so that the length flag agrees in both directions.
void Warp_Into(Vector& normal, const Tnormal_Struct& t)
{
    Warp_Normal(normal, normal, &t, Keeps_Length(t));
}

void Warp_Out_Of(Vector& normal, const Tnormal_Struct& t)
{
    UnWarp_Normal(normal, normal, &t, Keeps_Length(t));
}

void Store_In_Hit(const Vector& normal, istk_entry* hit)
{
    if (hit != nullptr)
        hit->Perturbed_Normal = normal;
}

[[noreturn]] void Not_A_Normal_Pattern()
{
    Error("Normal pattern not yet implemented.");
}

// Ripples and waves: each source tilts the normal along the direction from the source.
template <bool With_Frequencies> void Wave_Sources_Tilt(const Vector& point, const Tnormal_Struct& t, Vector& normal)
{
    for (int i = 0; i < Number_Of_Waves; i++) {
        const Vector d = point - Wave_Sources[i];
        // A point exactly on a source has a zero d, so the substitute length only prevents a
        // division by zero and the source adds no tilt.
        double length = Length(d);
        if (length == 0.0)
            length = 1.0;
        double s;
        // Dividing by length makes d a unit direction, and dividing by Number_Of_Waves averages
        // the sources. Waves also divide by the source's frequency, so slow waves tilt more; the
        // table's entries start at 0.01 and are never zero.
        if constexpr (With_Frequencies)
            s = cycloidal(length * t.Frequency * frequency[i] + t.Phase) * t.Amount / frequency[i] /
                (length * Number_Of_Waves);
        else
            s = cycloidal(length * t.Frequency + t.Phase) * t.Amount / (length * Number_Of_Waves);
        normal += s * d;
    }
}

// Flattened: the noise of every octave is inlined, the costliest call of the renderer.
[[gnu::flatten]] void Wrinkles_Tilt(const Vector& point, const Tnormal_Struct& t, Vector& normal)
{
    Vector sum;
    double scale = 1.0;
    // Octave i samples at 2^i times the point and weighs 1/2^i: the third reads 4 x point and
    // counts a quarter. The absolute values keep the sum from cancelling.
    for (int i = 0; i < WRINKLE_OCTAVES; i++, scale *= 2.0) {
        Vector d;
        DNoise(d, scale * point);
        sum += Vector(std::fabs(d.x / scale), std::fabs(d.y / scale), std::fabs(d.z / scale));
    }
    normal += static_cast<double>(t.Amount) * sum;
}

double Quilt_Offset(double x)
{
    return x >= 0.0 ? x - Floor(x) - 0.5 : x + Floor(-x) + 1.0 - 0.5;
}

void Quilted_Tilt(const Vector& point, const Tnormal_Struct& t, Vector& normal)
{
    const Vector q(Quilt_Offset(point.x), Quilt_Offset(point.y), Quilt_Offset(point.z));
    const double f = quilt_cubic(Length(q), t.Vals.Control0, t.Vals.Control1);
    normal += t.Amount * f * q;
}

// The facets' candidate points around the last cube, keyed by its coordinates.
struct Facet_Cache
{
    // Without this flag a first lookup in cube (0, 0, 0) would match the zeroed coordinates and
    // read points that were never filled in.
    bool filled = false;
    long long cube[3] = {};
    Vector points[CUBE_BLOCK_POINTS];
};
// One cache serves all facets normals, because the points do not depend on a pattern's size,
// metric or coordinate settings.
Facet_Cache facet_cache;

// The candidates are those of the cube's neighbours, so they depend on the cube alone.
void Fill_Facet_Cache(const long long cube[3])
{
    size_t n = 0;
    for (const Cube_Offset& offset : Block_Offsets())
        IntPickInCube(cube[0] + offset.dx, cube[1] + offset.dy, cube[2] + offset.dz, facet_cache.points[n++]);
    for (int i = 0; i < 3; i++)
        facet_cache.cube[i] = cube[i];
    facet_cache.filled = true;
}

// The root is left out, since only the order of distances matters for a positive exponent: (1, 2,
// 2) gives 9 for e = 2 and 5 for e = 1.
double Facet_Distance(const Vector& d, double e)
{
    if (e == 2.0)
        return d.x * d.x + d.y * d.y + d.z * d.z;
    if (e == 1.0)
        return std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z);
    return std::pow(std::fabs(d.x), e) + std::pow(std::fabs(d.y), e) + std::pow(std::fabs(d.z), e);
}

void Facets_Tilt(const Vector& point, const Tnormal_Struct& t, Vector& normal)
{
    const Pattern_Values& vals = t.Vals;
    const double e = vals.Facets_Metric.x;
    // Unit length is needed both when the normal itself is the lookup position and for the
    // projection further down.
    normal = Normalize(normal);
    Vector base = vals.Facets_Coords != 0.0 ? point : normal;
    base *= vals.Facets_Size >= MIN_FACET_SIZE ? 1.0 / vals.Facets_Size : 1.0 / MIN_FACET_SIZE;

    long long cube[3];
    Cube_Of(base, cube);
    if (!facet_cache.filled || cube[0] != facet_cache.cube[0] || cube[1] != facet_cache.cube[1] ||
        cube[2] != facet_cache.cube[2])
        Fill_Facet_Cache(cube);

    const Vector* nearest = &facet_cache.points[0];
    double best = Facet_Distance(*nearest - base, e);
    for (size_t i = 1; i < CUBE_BLOCK_POINTS; i++) {
        const double dist = Facet_Distance(facet_cache.points[i] - base, e);
        // The strict comparison keeps the earlier candidate on a tie, so the order of
        // Block_Offsets decides.
        if (dist < best) {
            best = dist;
            nearest = &facet_cache.points[i];
        }
    }

    // With no coordinate scale the lookup ran in normal space, so the nearest point is itself the
    // new direction and all normals closest to it share one facet.
    if (vals.Facets_Coords == 0.0)
        normal = *nearest;
    else {
        Vector d;
        DNoise(d, *nearest);
        // Removes the part of d along the unit normal, leaving a pure sideways tilt: for normal
        // (0, 1, 0), d = (0.3, 0.5, 0.1) becomes (0.3, 0, 0.1). The noise is read at the facet's
        // point, so the whole facet tilts alike.
        d -= Dot(d, normal) * normal;
        normal += vals.Facets_Coords * d;
    }
    if (!Newer_Language())
        normal = Normalize(normal);
}

void Average_Normals(const Vector& point, const Tnormal_Struct& t, Vector& normal, istk_entry* hit)
{
    Vector sum;
    double total = 0.0;
    const Blend_Map_Struct& map = *t.Blend_Map;
    for (size_t i = 0; i < map.Number_Of_Entries; i++) {
        const Blend_Map_Entry& entry = map.Map_Entries[i];
        // Every entry starts from the same incoming normal, not from its predecessor's result.
        // Weights 1 and 3 then count as 0.25 and 0.75.
        Vector copy = normal;
        Perturb_Normal(copy, entry.Entry_Data.Tnormal, point, hit);
        sum += static_cast<double>(entry.Value) * copy;
        total += entry.Value;
    }
    // Weights that sum to zero average nothing: the normal stays as it came.
    if (total != 0.0)
        normal = sum * (1.0 / total);
}

void UV_Mapped_Normal(Vector& normal, const Tnormal_Struct& t, istk_entry* hit)
{
    if (hit == nullptr)
        Not_A_Normal_Pattern();  // uv coordinates need a surface
    UV_Vect uv;
    hit->Object->Methods->UVCoord(uv, hit->Object, *hit);
    // Only the map's first entry is used, and it sees the uv pair as a point with z = 0.
    Perturb_Normal(normal, t.Blend_Map->Map_Entries[0].Entry_Data.Tnormal, Vector(uv.u, uv.v, 0.0), hit);
    normal = Normalize(normal);
    Store_In_Hit(normal, hit);
}

void Normal_Map(Vector& normal, Tnormal_Struct& t, const Vector& point, istk_entry* hit)
{
    Vector warped;
    Warp_EPoint(warped, point, &t);
    const double value = Evaluate_TPat(&t, warped, hit);
    Blend_Map_Entry* prev;
    Blend_Map_Entry* cur;
    Search_Blend_Map(value, t.Blend_Map, &prev, &cur);

    if (Newer_Language())
        Warp_Into(normal, t);
    // Taken before the first perturbation, so that both neighbouring entries work on the same
    // normal.
    Vector copy = normal;
    Perturb_Normal(normal, cur->Entry_Data.Tnormal, warped, hit);
    // Equal pointers mean there is nothing to blend, and the division would have no interval.
    // Otherwise, a value of 0.3 between entries at 0.2 and 0.6 gives f = 0.25, a quarter of cur.
    if (prev != cur) {
        Perturb_Normal(copy, prev->Entry_Data.Tnormal, warped, hit);
        const double f = (value - prev->Value) / (cur->Value - prev->Value);
        normal = (1.0 - f) * copy + f * normal;
    }
    if (Newer_Language())
        Warp_Out_Of(normal, t);
    normal = Normalize(normal);
    Store_In_Hit(normal, hit);
}

// Perturb_By has already warped the normal where the language version asks for it; only the point
// is warped here.
void Bump_Shape(Vector& normal, Tnormal_Struct& t, const Vector& point, istk_entry* hit)
{
    Vector warped;
    Warp_EPoint(warped, point, &t);
    switch (t.Type) {
    case PATTERN_AVERAGE:
        Average_Normals(warped, t, normal, hit);
        break;
    case PATTERN_UV_MAPPING:
        // Reached when uv mapping comes without a normal map. The call does not return, hence no
        // break.
        Not_A_Normal_Pattern();
    case PATTERN_BITMAP:
        bump_map(warped, &t, normal);
        break;
    case PATTERN_WAVES:
        Wave_Sources_Tilt<true>(warped, t, normal);
        break;
    case PATTERN_RIPPLES:
        Wave_Sources_Tilt<false>(warped, t, normal);
        break;
    case PATTERN_WRINKLES:
        Wrinkles_Tilt(warped, t, normal);
        break;
    case PATTERN_BUMPS: {
        Vector d;
        DNoise(d, warped);
        normal += static_cast<double>(t.Amount) * d;
        break;
    }
    case PATTERN_QUILTED:
        Quilted_Tilt(warped, t, normal);
        break;
    case PATTERN_FACETS:
        Facets_Tilt(warped, t, normal);
        break;
    case PATTERN_DENTS: {
        const double v = Noise(warped, &t);
        // Cubing the noise keeps most of the surface nearly flat and leaves isolated dents: 0.5
        // shrinks to 0.125, while 1 stays 1.
        const double s = v * v * v * t.Amount;
        Vector d;
        DNoise(d, warped);
        normal += s * d;
        break;
    }
    default:
        break;
    }
}

// The four corners add up to zero, so a constant pattern leaves the normal alone and only
// differences between the samples tilt it.
void Pattern_Slope(Vector& normal, Tnormal_Struct& t, const Vector& point, istk_entry* hit)
{
    const bool newer = Newer_Language();
    // Dividing by Delta offsets the larger differences of a wider pyramid. Delta 0.02 with Amount
    // 0.5 gives k = -2.5; the minus sign turns the normal away from rising values when Amount is
    // positive.
    const double k = (0.02 / t.Delta) * (-5.0 * t.Amount);
    Vector centre = point;
    if (newer)
        Warp_EPoint(centre, point, &t);
    for (const Vector& corner : Pyramid_Vect) {
        Vector sample = centre + static_cast<double>(t.Delta) * corner;
        // Older scenes warp each corner separately, so the pyramid is laid out before the warp;
        // newer ones warp the centre once and lay it out in pattern space.
        if (!newer)
            Warp_EPoint(sample, sample, &t);
        const double v = Evaluate_TPat(&t, sample, hit);
        const double s = Do_Slope_Map(v, t.Blend_Map);
        normal += corner * (k * s);
    }
}

void Perturb_By(Vector& normal, Tnormal_Struct& t, const Vector& point, istk_entry* hit)
{
    const bool normal_map = t.Blend_Map != nullptr && t.Blend_Map->Blend_Map_Type == BLEND_MAP_NORMAL;

    // This test must precede the general map case, which would otherwise evaluate uv mapping as a
    // pattern. Averages skip both and reach Bump_Shape, which walks their map.
    if (normal_map && t.Type == PATTERN_UV_MAPPING) {
        UV_Mapped_Normal(normal, t, hit);
        return;
    }
    if (normal_map && t.Type != PATTERN_AVERAGE) {
        Normal_Map(normal, t, point, hit);
        return;
    }

    if (t.Type == PATTERN_NONE || t.Type == PATTERN_PLAIN)
        Not_A_Normal_Pattern();
    if (Newer_Language())
        Warp_Into(normal, t);
    // Relies on the numbering of the pattern constants: a type placed inside this range without a
    // case in Bump_Shape leaves the normal unperturbed.
    if (t.Type >= PATTERN_AVERAGE && t.Type <= PATTERN_DENTS)
        Bump_Shape(normal, t, point, hit);
    else
        Pattern_Slope(normal, t, point, hit);

    if (Newer_Language())
        Warp_Out_Of(normal, t);
    else
        normal = Normalize(normal);
}

bool Usable(const Vector& normal)
{
    return std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z) &&
           (normal.x != 0.0 || normal.y != 0.0 || normal.z != 0.0);
}

}  // namespace

// Maps and averages call back into this function for their entries, and each nested call writes
// its own result to the hit. The outermost call stores last, so the final normal is the one that
// remains.
void Perturb_Normal(Vector& normal, Tnormal_Struct* tnormal, const Vector& point, istk_entry* hit)
{
    if (tnormal == nullptr)
        return;
    const Vector incoming = normal;
    Perturb_By(normal, *tnormal, point, hit);
    // A slope sampled at distance 0 (accuracy 0) or a bump that cancels the normal has no direction.
    if (!Usable(normal))
        normal = incoming;
    Store_In_Hit(normal, hit);
}

// Without a map the pattern value itself is the height. With one, Point_Slope holds a height
// followed by a slope.
double Do_Slope_Map(double value, const Blend_Map_Struct* map)
{
    if (map == nullptr)
        return value;
    Blend_Map_Entry* prev;
    Blend_Map_Entry* cur;
    Search_Blend_Map(value, map, &prev, &cur);
    if (prev == cur)
        return cur->Entry_Data.Point_Slope[0];
    const double t = (value - prev->Value) / (cur->Value - prev->Value);
    return Hermite_Cubic(t, prev->Entry_Data.Point_Slope, cur->Entry_Data.Point_Slope);
}

// Cubic through both heights with the given end slopes, measured per unit of t and not of the
// pattern value. t = 0 gives h1 and t = 1 gives h2; heights 0 and 1 with flat ends give 0.5 at t =
// 0.5.
double Hermite_Cubic(double t, const double p1[2], const double p2[2])
{
    const double h1 = p1[0], m1 = p1[1];
    const double h2 = p2[0], m2 = p2[1];
    const double d = h1 - h2;
    const double t2 = t * t;
    return h1 + m1 * t - (3.0 * d + 2.0 * m1 + m2) * t2 + (2.0 * d + m1 + m2) * t2 * t;
}
