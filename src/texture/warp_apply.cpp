// Applying warps: a point passed through a pattern's warp list, and a normal carried into and out of the
// pattern's space through its transform warps.
#include <cmath>

#include "foundation/userio.h"
#include "texture/noise.h"
#include "texture/pattern.h"
#include "texture/warps.h"

namespace {

// Applied once, after the last warp; between warps a coordinate may be larger.
constexpr double WARP_CLAMP = 1e17;  // pattern functions never see a runaway coordinate
constexpr double INV_TWO_PI = 0.15915494309189535;
constexpr double INV_PI = 0.3183098861837907;
constexpr double TWO_PI = 6.283185307179586;
// Also keeps the division in Hole_Centre away from zero. A spacing of zero or less switches off
// repetition along that axis.
constexpr double MIN_HOLE_REPEAT = 0.001;
// Stays below the largest long long, about 9.2e18, because converting a larger double to that type
// is undefined.
constexpr double CELL_LIMIT =
    4.0e18;  // a repeat cell beyond this counts as cell 0  // a black hole repeat spacing below this does not repeat

double Clamp_Coordinate(double c)
{
    // Needs its own test: every comparison with NaN is false, so the range check below would let
    // it through.
    if (std::isnan(c))
        return 0.0;
    return c < -WARP_CLAMP ? -WARP_CLAMP : (c > WARP_CLAMP ? WARP_CLAMP : c);
}

// Affects only turbulence of type WARP_CLASSIC_TURB; turbulence from a warp block is applied to
// these patterns too.
bool Skips_Classic_Turbulence(const Pattern_Struct& pattern)
{
    return pattern.Type == PATTERN_MARBLE || pattern.Type == PATTERN_WOOD || pattern.Type == PATTERN_NONE;
}

void Apply_Turbulence(Vector& point, const Turb_Struct& turb)
{
    Vector d;
    // The noise is sampled at the point as earlier warps left it, so the place of turbulence in
    // the list matters.
    DTurbulence(d, point, &turb);
    point += turb.Turbulence_Vector * d;
}

// Folds the point into the first cell along one axis. Axis must have been set to 0, 1 or 2 and
// Width must not be zero; a fresh record has -1 and 0.
void Apply_Repeat(Vector& point, const Repeat_Warp& warp)
{
    const int a = warp.Axis;
    const float w = warp.Width;
    // The cell number and the cell's start stay in single precision, as the width is.
    const float n = static_cast<float>(Floor(point[a] / w));
    Vector p = point;
    p[a] = point[a] - n * w;
    // Odd cells are mirrored. With width 2 and a flip of -1, coordinate 2.5 lies in cell 1 and
    // becomes 0.5, then -0.5, and adding the width brings it back into the cell at 1.5. Comparing
    // with 0 also catches negative odd cells, where fmod gives -1.
    if (std::fmod(static_cast<double>(n), 2.0) != 0.0) {
        p *= warp.Flip;
        if (warp.Flip[a] < 0.0)
            p[a] += w;
    }
    // The shift grows with the cell number: cell 3 moves by three offsets, cell 0 by none.
    point = p + static_cast<double>(n) * warp.Offset;
}

// The hole's centre in the repeat cell of the point, jittered per cell when the hole is uncertain.
Vector Hole_Centre(const Vector& point, const Black_Hole_Warp& hole)
{
    Vector centre = hole.Center;
    if (hole.Repeat == 0)
        return centre;
    // Axes that do not repeat stay at cell 0 and so add nothing to the centre.
    long long cell[3] = {0, 0, 0};
    for (int i = 0; i < 3; i++) {
        if (hole.Repeat_Vector[i] < MIN_HOLE_REPEAT)
            continue;
        const double k = Floor(point[i] / hole.Repeat_Vector[i]);
        if (std::fabs(k) < CELL_LIMIT)
            cell[i] = static_cast<long long>(k);
    }
    if (hole.Uncertain != 0) {
        // The mask gives an index of 0 to 4095 even for negative cells; -1 becomes 4095. The seed
        // depends only on the cell, so every point in a cell sees the same hole, and the jitter
        // recurs every 4096 cells along an axis.
        const int seed = hashTable[hashTable[hashTable[cell[0] & 0xFFF] ^ (cell[1] & 0xFFF)] ^ (cell[2] & 0xFFF)];
        centre += Cell_Jitter(seed) * hole.Uncertainty_Vector;
    }
    // With a spacing of 2 in x, a point at x = 5 is in cell 2, and the centre moves by 4.
    return centre + Vector(static_cast<double>(cell[0]), static_cast<double>(cell[1]), static_cast<double>(cell[2])) *
                        hole.Repeat_Vector;
}

void Apply_Black_Hole(Vector& point, const Black_Hole_Warp& hole)
{
    const Vector d = point - Hole_Centre(point, hole);
    const double length = Length(d);
    // Leaving here at or beyond the radius keeps the base of the power below positive and rules
    // out dividing by a zero radius.
    if (length >= hole.Radius || hole.Hole_Type != 0)
        return;
    // The effect falls from Strength at the centre to 0 at the rim. With radius 1, falloff 2 and
    // strength 1, a point at distance 0.5 gets 0.25 and moves out to 0.625.
    double s = std::pow((hole.Radius - length) / hole.Radius, hole.Falloff) * hole.Strength;
    if (s > 1.0)
        s = 1.0;
    // A negative factor pulls the point towards the centre. The cap of 1 above means it can reach
    // the centre but not pass it.
    if (hole.Inverse != 0)
        s = -s;
    point += s * d;
}

// The angle of (x, z) about the y axis as a fraction of a turn; r is the horizontal distance, above 0.
double Turn_Fraction(double x, double z, double r)
{
    double angle;
    if (z == 0.0)
        angle = x > 0.0 ? 0.0 : M_PI;
    else {
        const double c = x / r;
        // Gives only 0 to half a turn, since the sine is taken as positive; the sign of z picks
        // the other half. (0, 1) yields 0.25 of a turn and (0, -1) yields 0.75.
        angle = std::atan2(std::sqrt(1.0 - c * c), c);
        if (z < 0.0)
            angle = TWO_PI - angle;
    }
    return angle * INV_TWO_PI;
}

double Distance_Factor(double length, double exponent)
{
    return exponent == 1.0 ? length : std::pow(length, exponent);
}

// Turns the mapped result to face the orientation. For (1, 0, 0) the triple (a, b, c) becomes (c,
// b, -a), for (0, 1, 0) it becomes (a, -c, b). The default (0, 0, 1) would give the triple back
// unchanged, so it returns early.
Vector Orient(const Vector& abc, const Vector& o)
{
    const double a = abc.x, b = abc.y, c = abc.z;
    if (o == Vector(0.0, 0.0, 1.0))
        return abc;
    return {o.x * c + o.y * a + o.z * a, o.x * b - o.y * c + o.z * b, -o.x * a + o.y * b + o.z * c};
}

void Apply_Cylindrical(Vector& point, const Cylindrical_Warp& warp)
{
    const double r = std::sqrt(point.x * point.x + point.z * point.z);
    // The angle is undefined on the axis, so such a point passes through unchanged, without
    // orientation either.
    if (r == 0.0)
        return;
    double a = Turn_Fraction(point.x, point.z, r);
    // Only the angle is scaled by distance; height and radius stay as they are. An exponent of 0
    // means no scaling.
    if (warp.Dist_Exp != 0.0)
        a *= Distance_Factor(r, warp.Dist_Exp);
    point = Orient({a, point.y, r}, warp.Orientation);
}

void Apply_Spherical(Vector& point, const Spherical_Warp& warp)
{
    const double length = Length(point);
    if (length == 0.0)
        return;
    const Vector unit = point / length;
    // Height runs from 0 at the bottom pole through 0.5 at the equator to 1 at the top. The point
    // (0, 0, 2) maps to (0.25, 0.5, 2).
    double b = std::asin(point.y / length) * INV_PI + 0.5;
    const double horizontal = std::sqrt(unit.x * unit.x + unit.z * unit.z);
    // At the poles there is no horizontal direction, and Turn_Fraction needs a distance above 0,
    // so the angle is set to 0.
    double a = horizontal > 0.0 ? Turn_Fraction(unit.x, unit.z, horizontal) : 0.0;
    if (warp.Dist_Exp != 0.0) {
        const double k = Distance_Factor(length, warp.Dist_Exp);
        a *= k;
        b *= k;
    }
    point = Orient({a, b, length}, warp.Orientation);
}

void Apply_Toroidal(Vector& point, const Toroidal_Warp& warp)
{
    const double r = std::sqrt(point.x * point.x + point.z * point.z);
    if (r == 0.0)
        return;
    double a = Turn_Fraction(point.x, point.z, r);
    const double rr = r - warp.Major_Radius;
    const double length = std::sqrt(rr * rr + point.y * point.y);
    // On the major circle the tube angle has no direction; such a point takes angle 0.
    double tube = length > 0.0 ? std::acos(-rr / length) : 0.0;
    // The tube angle starts at 0 on the side facing the axis, passes 0.25 of a turn underneath,
    // 0.5 on the outside and 0.75 on top. With major radius 1, the point (3, 0, 0) maps to (0,
    // 0.5, 2).
    if (point.y > 0.0)
        tube = TWO_PI - tube;
    double b = tube * INV_TWO_PI;
    if (warp.Dist_Exp != 0.0) {
        // Distance here is measured from the circle inside the tube, not from the axis.
        const double k = Distance_Factor(length, warp.Dist_Exp);
        a *= k;
        b *= k;
    }
    point = Orient({a, b, length}, warp.Orientation);
}

void Apply_Warp(Vector& point, const Warps_Struct& warp, const Pattern_Struct& pattern)
{
    // The casts rely on Warp_Type alone to tell the real record type, so the two must agree.
    switch (warp.Warp_Type) {
    case 0:
        break;
    case WARP_CLASSIC_TURB:
        if (!Skips_Classic_Turbulence(pattern))
            Apply_Turbulence(point, static_cast<const Turb_Struct&>(warp));
        break;
    case WARP_TURBULENCE:
        Apply_Turbulence(point, static_cast<const Turb_Struct&>(warp));
        break;
    case WARP_TRANSFORM:
        MInvTransPoint(point, point, static_cast<const Transform_Warp&>(warp).Trans);
        break;
    case WARP_REPEAT:
        Apply_Repeat(point, static_cast<const Repeat_Warp&>(warp));
        break;
    case WARP_BLACK_HOLE:
        Apply_Black_Hole(point, static_cast<const Black_Hole_Warp&>(warp));
        break;
    case WARP_CYLINDRICAL:
        Apply_Cylindrical(point, static_cast<const Cylindrical_Warp&>(warp));
        break;
    case WARP_SPHERICAL:
        Apply_Spherical(point, static_cast<const Spherical_Warp&>(warp));
        break;
    case WARP_TOROIDAL:
        Apply_Toroidal(point, static_cast<const Toroidal_Warp&>(warp));
        break;
    case WARP_PLANAR: {
        const auto& planar = static_cast<const Planar_Warp&>(warp);
        // The point's z is dropped and replaced by the fixed offset, which makes the pattern
        // constant along z before orientation.
        point = Orient({point.x, point.y, planar.Offset}, planar.Orientation);
        break;
    }
    default:
        Error("Warp type %d not yet implemented", warp.Warp_Type);
    }
}

void Clamp_Point(Vector& point)
{
    point = {Clamp_Coordinate(point.x), Clamp_Coordinate(point.y), Clamp_Coordinate(point.z)};
}

// `Through` fixes the direction at compile time. Only transform warps act on a normal; turbulence,
// repeats and the mappings are passed over.
template <void (*Through)(Vector&, const Vector&, const Transform_Struct&)>
void Carry_Normal(Vector& result, const Vector& normal, const Pattern_Struct* pattern, bool keep_length)
{
    result = keep_length ? normal : Normalize(normal);
    for (const Warps_Struct* warp = pattern->Warps; warp != nullptr; warp = warp->Next_Warp) {
        if (warp->Warp_Type == WARP_TRANSFORM)
            Through(result, result, static_cast<const Transform_Warp*>(warp)->Trans);
    }
    // Transforms that scale change the length, so it is restored to 1 here; with keep_length the
    // change is kept.
    if (!keep_length)
        result = Normalize(result);
}

}  // namespace

void Warp_EPoint(Vector& result, const Vector& point, const Pattern_Struct* pattern)
{
    result = point;
    for (const Warps_Struct* warp = pattern->Warps; warp != nullptr; warp = warp->Next_Warp)
        Apply_Warp(result, *warp, *pattern);
    Clamp_Point(result);
}

void Warp_Classic_Turb(Vector& result, const Vector& point, const Pattern_Struct* pattern)
{
    result = point;
    const Warps_Struct* last = pattern->Warps;
    // Classic turbulence is kept at the tail of the list, so only the last record is checked. With
    // an empty list or another warp at the tail, the point is only clamped.
    while (last != nullptr && last->Next_Warp != nullptr)
        last = last->Next_Warp;
    if (last != nullptr && last->Warp_Type == WARP_CLASSIC_TURB && !Skips_Classic_Turbulence(*pattern))
        Apply_Turbulence(result, *static_cast<const Turb_Struct*>(last));
    Clamp_Point(result);
}

void Warp_Normal(Vector& result, const Vector& normal, const Pattern_Struct* pattern, bool keep_length)
{
    Carry_Normal<MInvTransNormal>(result, normal, pattern, keep_length);
}

void UnWarp_Normal(Vector& result, const Vector& normal, const Pattern_Struct* pattern, bool keep_length)
{
    Carry_Normal<MTransNormal>(result, normal, pattern, keep_length);
}
