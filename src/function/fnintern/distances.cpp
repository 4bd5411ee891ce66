// Distance and coordinate functions: spheres, tori, boxes, helixes, spirals, meshes and the other shapes
// measured as distances. a[0..2] are x, y, z; P(n) is a[3 + n].
#include <algorithm>
#include <cmath>
#include <numbers>

#include "function/fnintern.h"

namespace fnintern {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double AXIS_NUDGE = 1e-6;    // keeps atan2 defined on the y axis
constexpr double ROUNDING = 0.000001;  // taken off the rounded box
constexpr double TUBES_FAR = 10000.0;  // the value of f_polytubes far from every tube

inline double P(const double* a, int n)
{
    return a[3 + n];
}

inline double Sq(double v)
{
    return v * v;
}

// Changes the caller's x slot, so x must be read after this call. Points with only one of x and z
// at zero are left alone.
inline void Nudge_Off_Axis(double* a, double amount)
{
    if (a[0] == 0.0 && a[2] == 0.0)
        a[0] = amount;
}

// An angle reduced into [0, 2 pi).
inline double Reduce_Angle(double angle)
{
    // fmod keeps the sign of its first argument, so a negative remainder needs one turn added:
    // -pi/2 becomes 3 pi/2.
    angle = std::fmod(angle, TWO_PI);
    if (angle < 0.0)
        angle += TWO_PI;
    return angle;
}

// The cross-section measure of type `type`: round (1), square (0) or a superellipse.
inline double Section(double u, double w, double type)
{
    // Types 1 and 0 are handled apart: 1 is the plain distance and 0 would divide by zero below.
    // For u = 3 and w = 4, type 1 gives 5, type 0 gives 4 and type 2 gives 7.
    if (type == 1.0)
        return std::sqrt(u * u + w * w);
    if (type == 0.0)
        return std::max(std::fabs(u), std::fabs(w));
    return std::pow(std::pow(std::fabs(u), 2.0 / type) + std::pow(std::fabs(w), 2.0 / type), type / 2.0);
}

// |(v mod 2a, made non-negative) - a|
inline double Wrap(double v, double a)
{
    // A triangle wave of period 2a that is 0 at odd multiples of a and a at even ones. With a = 1,
    // v = 2.5 gives 0.5, and v = -0.5 wraps to 1.5 and also gives 0.5.
    double m = std::fmod(v, 2.0 * a);
    if (m < 0.0)
        m += 2.0 * a;
    return std::fabs(m - a);
}

}  // namespace

double f_r(double* a, unsigned)
{
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

// The angle about the y axis, measured from +z towards +x.
double f_th(double* a, unsigned)
{
    return std::atan2(a[0], a[2]);
}

// The angle from the +y axis, between 0 and pi because the first argument of atan2 is never
// negative.
double f_ph(double* a, unsigned)
{
    return std::atan2(std::sqrt(a[0] * a[0] + a[2] * a[2]), a[1]);
}

double f_sphere(double* a, unsigned)
{
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) - P(a, 0);
}

// The parameters multiply the coordinates, so a larger one makes the shape shorter: with P0 = 2
// the value reaches 1 at x = 0.5. No radius is subtracted.
double f_ellipsoid(double* a, unsigned)
{
    return std::sqrt(Sq(P(a, 0) * a[0]) + Sq(P(a, 1) * a[1]) + Sq(P(a, 2) * a[2]));
}

double f_torus(double* a, unsigned)
{
    // Reuses the x slot for the distance from the ring in the xz plane. With radii 3 and 1, the
    // point (3, 0, 0) gives -1 and (4, 0, 0) gives 0.
    a[0] = std::sqrt(a[0] * a[0] + a[2] * a[2]) - P(a, 0);
    return std::sqrt(a[1] * a[1] + a[0] * a[0]) - P(a, 1);
}

double f_superellipsoid(double* a, unsigned)
{
    // Positive inside and 1 at the origin, the opposite sign to f_sphere. Both exponents are
    // divisors and must not be 0; with both at 1 the value is 1 minus the distance from the
    // origin.
    const double e = P(a, 0), n = P(a, 1);
    const double xy = std::pow(std::fabs(a[0]), 2.0 / e) + std::pow(std::fabs(a[1]), 2.0 / e);
    return 1.0 - std::pow(std::pow(std::fabs(a[2]), 2.0 / n) + std::pow(xy, e / n), n / 2.0);
}

double f_rounded_box(double* a, unsigned)
{
    const double radius = P(a, 0);
    // Each coordinate becomes its excess over an inner box that is smaller by the radius, or 0
    // within it. For half size 1 and radius 0.2, x = 1 leaves 0.2, so the face lies at about 0;
    // anywhere in the inner box the value is constant.
    for (int axis = 0; axis < 3; axis++) {
        const double half = P(a, 1 + axis) - radius;
        const double v = a[axis];
        if (v - half > 0.0)
            a[axis] = v - half;
        else if (-v - half > 0.0)
            a[axis] = -v - half;
        else
            a[axis] = 0.0;
    }
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) - radius - ROUNDING;
}

double f_poly4(double* a, unsigned)
{
    const double y = a[1];
    // The radius about the y axis is a polynomial in y. Where it is negative the value stays
    // positive and there is no surface; the floor of -5 limits how large the value gets there.
    const double radius = P(a, 0) + P(a, 1) * y + P(a, 2) * y * y + P(a, 3) * y * y * y + P(a, 4) * y * y * y * y;
    return std::sqrt(a[0] * a[0] + a[2] * a[2]) - std::max(radius, -5.0);
}

double f_polytubes(double* a, unsigned)
{
    const int n = Saturate(P(a, 0));
    const double y = a[1];
    const double radius = P(a, 1) + P(a, 2) * y + P(a, 3) * y * y + P(a, 4) * y * y * y + P(a, 5) * y * y * y * y;
    // With a count below 1 the loop does not run and this value is returned, so the division by P0
    // happens only when P0 is at least 1.
    double best = TUBES_FAR;
    for (int i = 0; i < n; i++) {
        const double angle = TWO_PI * i / P(a, 0);
        const double d = std::sqrt(Sq(a[2] - radius * std::cos(angle)) + Sq(a[0] - radius * std::sin(angle)));
        best = std::min(best, d);
    }
    return best;
}

double f_helix2(double* a, unsigned)
{
    const double t = P(a, 1) * a[1];
    const double R = P(a, 3);
    // The offset from the tube's centre at this height, which circles the y axis at radius R.
    // Turning it back by t below makes a non-round section rotate along with the helix.
    const double u = a[0] - R * std::cos(t), w = a[2] - R * std::sin(t);
    a[0] = u * std::cos(t) + w * std::sin(t);
    a[2] = w * std::cos(t) - u * std::sin(t);
    return Section(a[0], a[2], P(a, 5)) - P(a, 2);
}

double f_helix1(double* a, unsigned)
{
    const double k = P(a, 0), period = P(a, 1), minor = P(a, 2), major = P(a, 3);
    const double shape = P(a, 4), type = P(a, 5), rotation = P(a, 6);
    Nudge_Off_Axis(a, AXIS_NUDGE);
    const double rho = std::sqrt(a[0] * a[0] + a[2] * a[2]);
    // Multiplying by k repeats the pattern k times around the axis. Subtracting PI centres each
    // strand, and dividing by k * period turns the phase back into a height: with k = 2, period 1
    // and shape 1, Z runs from -pi/2 to pi/2. These three must not be 0.
    const double theta = Reduce_Angle(std::atan2(a[2], a[0]) * k + period * a[1] * k);
    double Z = ((theta - PI) / shape) / (k * period);
    double X = rho - major;
    a[0] = X;
    a[2] = Z;
    double m;
    if (type == 1.0) {
        m = std::sqrt(X * X + Z * Z);
    } else {
        // The rotation is in degrees and is skipped for a round section, which it would not
        // change. Zr holds the new Z until X, which still needs the old one, is computed.
        if (rotation != 0.0) {
            const double angle = rotation * PI / 180.0;
            const double Zr = X * std::sin(angle) + Z * std::cos(angle);
            X = X * std::cos(angle) - Z * std::sin(angle);
            Z = Zr;
        }
        m = Section(X, Z, type);
    }
    return std::min(m, rho + major) - minor;
}

double f_helical_torus(double* a, unsigned)
{
    const double major = P(a, 0), winding = P(a, 1), twist = P(a, 2), fatness = P(a, 3), offset = P(a, 4);
    const double minor = P(a, 5);
    Nudge_Off_Axis(a, AXIS_NUDGE);
    const double rho = std::sqrt(a[0] * a[0] + a[2] * a[2]);
    const double phi = std::atan2(a[0], a[2]);
    const double psi = std::atan2(rho - major, a[1]);
    const double d = std::sqrt(Sq(rho - major) + a[1] * a[1]);
    // The phase combines the angle around the ring with the angle around its tube, and lies in
    // [-pi, pi) with 0 at the centre of a strand. A whole winding number makes the strands meet
    // where phi jumps by a full turn.
    const double t = Reduce_Angle(phi * winding + psi * twist) - PI;
    const double angle = std::atan2(t * P(a, 8), d - minor);
    const double s = fatness * std::cos(phi * P(a, 9) + angle * P(a, 7)) + offset;
    const double e = std::sqrt(Sq(d - minor) + P(a, 6) * t * t);
    const double m = s - std::min(e, d + minor);
    const double g = minor + offset - major - rho;
    return -std::max(m, g);
}

double f_spiral(double* a, unsigned)
{
    const double spacing = P(a, 0), thickness = P(a, 1), outer = P(a, 2), type = P(a, 5);
    Nudge_Off_Axis(a, AXIS_NUDGE);
    const double r = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    // One turn of the angle shifts w by exactly one spacing, so fmod hides the jump of atan2. The
    // spacing is a divisor and must not be 0.
    const double w = std::atan2(a[2], a[0]) * spacing / TWO_PI + std::sqrt(a[0] * a[0] + a[2] * a[2]);
    const double e = std::fmod(w, spacing) - spacing / 2.0;
    const double m = Section(e, a[1], type);
    // The larger of r - outer and min(r, m) - thickness: the spiral cut off by a ball of radius
    // outer, with a small ball of radius thickness at its centre.
    return -std::min(outer - r, thickness - std::min(r, m));
}

double f_mesh1(double* a, unsigned)
{
    const double x = a[0], y = a[1], z = a[2];
    const double sx = P(a, 0), sz = P(a, 1), thick = P(a, 2), amplitude = P(a, 3), scale = P(a, 4);
    // Two sets of threads run along z and two along x, with neighbours in opposite waves. Where x
    // = sx and z = sz, the d1 thread is at y = -amplitude and the d3 thread at +amplitude, so one
    // passes under the other. The value is 0 on the threads' centre lines, and sx and sz must not
    // be 0.
    const double cz = amplitude * std::cos(PI * z / sz), cx = amplitude * std::cos(PI * x / sx);
    const double d1 = std::sqrt(Sq(thick * Wrap(x, sx)) + Sq(scale * (y - cz)));
    const double d2 = std::sqrt(Sq(thick * Wrap(x - sx, sx)) + Sq(scale * (y + cz)));
    const double d3 = std::sqrt(Sq(thick * Wrap(z, sz)) + Sq(scale * (y + cx)));
    const double d4 = std::sqrt(Sq(thick * Wrap(z - sz, sz)) + Sq(scale * (y - cx)));
    return std::min({d1, d2, d3, d4});
}

double f_comma(double* a, unsigned)
{
    const double size = P(a, 0);
    Nudge_Off_Axis(a, 0.0001);
    const double x = a[0], y = a[1], z = a[2];
    const double angle = std::atan2(z, x);
    const double tail =
        std::cos(angle / 2.0) * size / 2.0 - std::sqrt(y * y + Sq(std::sqrt(z * z + Sq(x + size / 4.0)) - 0.75 * size));
    const double head = size / 2.0 - std::sqrt(z * z + Sq(x - size / 2.0) + y * y);
    // min with z keeps only the half of the tail with positive z, max joins it to the head, and
    // the minus makes the inside negative.
    return -std::max(std::min(tail, z), head);
}

namespace {

// The point folded into one cell of the hexagonal lattice, then the two hexagon coordinates.
void Hex_Coordinates(const double* a, double& X, double& Y, bool& beyond)
{
    const double root3 = std::sqrt(3.0);
    // Mirrors the point into one rectangle with a hexagon centre at two opposite corners, then
    // measures from the nearer one. The origin gives X = 0.866 and Y = 1.5, which the swap turns
    // into (0, 0), so it is a hexagon centre.
    X = std::fabs(std::fmod(std::fabs(a[0]), root3) - root3 / 2.0);
    Y = std::fabs(std::fmod(std::fabs(a[1]), 3.0) - 1.5);
    if (X * X + Y * Y > Sq(root3 / 2.0 - X) + Sq(1.5 - Y)) {
        X = root3 / 2.0 - X;
        Y = 1.5 - Y;
    }
    beyond = std::atan2(Y, X) >= PI / 6.0;
}

}  // namespace

double f_hex_x(double* a, unsigned)
{
    double X, Y;
    bool beyond;
    Hex_Coordinates(a, X, Y, beyond);
    // Points beyond 30 degrees are measured along the 60 degree direction instead, which gives the
    // distance from the centre towards the nearest edge, at most half of root 3.
    return beyond ? X * std::cos(PI / 3.0) + Y * std::sin(PI / 3.0) : X;
}

double f_hex_y(double* a, unsigned)
{
    double X, Y;
    bool beyond;
    Hex_Coordinates(a, X, Y, beyond);
    // The coordinate along that edge. After the turn it is negative between 30 and 60 degrees,
    // hence the fabs.
    return beyond ? std::fabs(-X * std::sin(PI / 3.0) + Y * std::cos(PI / 3.0)) : Y;
}

double f_quantum(double* a, unsigned)
{
    Nudge_Off_Axis(a, AXIS_NUDGE);
    const double R = std::sqrt(a[0] * a[0] + a[2] * a[2]);
    const double D = 2.0 * std::sqrt(R * R + a[1] * a[1]);
    const double l = std::cos(std::atan2(R, a[1]));
    // The factor 3 l^2 - 1 vanishes on a cone about the y axis, where the result is 1.2, as it is
    // near the origin. On the axis at D = 6, m is about 9.7 and the result about -8.3; it is
    // negative wherever m * m exceeds 12.
    const double m = std::exp(-D * 0.33333333) * D * D * (3.0 * l * l - 1.0);
    return (m * m - 12.0) * -0.1;
}

}  // namespace fnintern
