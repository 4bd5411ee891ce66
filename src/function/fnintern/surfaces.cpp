// Implicit surfaces: clamped polynomial fields, plane curves extruded or revolved, algebraic cylinders and
// exponential fields. a[0..2] are x, y, z; P(n) is a[3 + n].
#include <algorithm>
#include <cmath>
#include <numbers>

#include "function/fnintern.h"

namespace fnintern {

namespace {

inline double P(const double* a, int n)
{
    return a[3 + n];
}

inline double Sq(double v)
{
    return v * v;
}

// Field strength times the polynomial, clamped.
inline double Field(const double* a, double q)
{
    // The strength is applied before the clamp, so a larger P(a, 0) steepens the field around its
    // zero surface and reaches the clamp sooner. A negative one swaps the signs of the two sides.
    return Clamp_Field(P(a, 0) * q);
}

// The plane of a "_2d" curve: with S > 0 the curve is revolved (distance from the y axis less R, turned by A
// degrees), else extruded along z. X and Y are written back into a[0] and a[1].
void Curve_Plane(double* a, int s_index)
{
    // The switch, radius and angle are three consecutive parameters starting at s_index, which
    // lets curves with more parameters of their own pass a higher index.
    const double S = P(a, s_index), R = P(a, s_index + 1), A = P(a, s_index + 2);
    double X = a[0], Y = a[1];
    if (S > 0.0) {
        // The point (3, 1, 4) with R = 5 has rho = 5 - 5 = 0, so X = 0 and Y = 1. With A = 90 it
        // is turned on to X = -1, Y = 0.
        const double rho = std::sqrt(a[0] * a[0] + a[2] * a[2]) - R;
        if (A != 0.0) {
            const double angle = A * std::numbers::pi / 180.0;
            X = rho * std::cos(angle) - a[1] * std::sin(angle);
            Y = rho * std::sin(angle) + a[1] * std::cos(angle);
        } else {
            X = rho;
            Y = a[1];
        }
    }
    // Written back last, as the formulas above read the original a[0] and a[1]. Callers have to
    // run this before they read either slot, and must not expect the original point afterwards.
    // a[2] and the parameters keep their values.
    a[0] = X;
    a[1] = Y;
}

// Bounds v to -limit..limit for a limit of zero or more: 5 with limit 3 gives 3. A NaN fails both
// comparisons and comes back unchanged.
inline double Limit(double v, double limit)
{
    return v < -limit ? -limit : (v > limit ? limit : v);
}

// The one polynomial behind f_cushion and f_odd, so a change here alters both. The points (1, 0,
// 0) and (0, 1, 0) give 0 and lie on the surface.
inline double Cushion(const double* a)
{
    const double x = a[0], y = a[1], z = a[2];
    const double x2 = x * x, y2 = y * y, z2 = z * z;
    return y2 + x2 + x2 * z2 - z2 * z2 - 2 * x2 * z + 2 * z2 * z - z2 - Sq(x2 - z) - y2 * y2 - 2 * x2 * y2 - y2 * z2 +
           2 * y2 * z;
}

// The three exponentials of the ellipsoid fields: P0 the eccentricity, P1 the inverse size.
void Ellipsoid_Exponentials(const double* a, double& e1, double& e2, double& e3)
{
    const double x2 = a[0] * a[0], y2 = a[1] * a[1], z2 = a[2] * a[2];
    const double e = P(a, 0), s = P(a, 1);
    // Each exponential weights one axis by 1 and the other two by e. An e below 1 makes it fall
    // off slowly along those two, a flat disc; e = 1 makes all three the same sphere; above 1 it
    // is long along its own axis. At the origin each is 1.
    e1 = std::exp(-s * (x2 + e * y2 + e * z2));
    e2 = std::exp(-s * (e * x2 + y2 + e * z2));
    e3 = std::exp(-s * (e * x2 + e * y2 + z2));
}

}  // namespace

// ---- Family 1: clamped polynomial surfaces ----

double f_bicorn(double* a, unsigned)
{
    const double x = a[0], y = a[1], z = a[2], p1 = P(a, 1);
    // x and z enter only through h, the squared distance from the y axis, so the surface is one of
    // revolution. With p1 = 1, (0, 1, 0) gives 1 * 1 - 1 * 1 = 0 and (1, 0, 0) gives 0 - 0, so
    // both lie on it.
    const double h = x * x + z * z;
    const double l = h + 2 * p1 * y - p1 * p1;
    return Field(a, y * y * (p1 * p1 - h) - l * l);
}

double f_bifolia(double* a, unsigned)
{
    const double x = a[0], y = a[1], z = a[2];
    // With P(a, 1) = 4 the point (1, 1, 0) gives 4 * 1 * 1 - 2 * 2 = 0 and lies on the surface.
    return Field(a, P(a, 1) * y * (x * x + z * z) - Sq(x * x + y * y + z * z));
}

double f_boy_surface(double* a, unsigned)
{
    const double x = a[0], y = a[1], z = a[2];
    const double v = x * x + y * y;
    const double z2 = z * z, z4 = z2 * z2, w = 1 - z;
    const double q =
        64 * z2 * z * w * w * w - 48 * z2 * w * w * (3 * x * x + 3 * y * y + 2 * z2) +
        12 * z * w * (4 * z4 + 27 * v * v - 24 * z2 * v + 50.911688245431421754 * z * y * (y * y - 3 * x * x)) +
        (9 * x * x + 9 * y * y - 2 * z2) *
            (4 * z4 - 81 * v * v - 72 * z2 * v + 152.73506473629426526 * z * x * (x * x - 3 * y * y));
    // P(a, 1) is a second factor under the same clamp, so just the product P(a, 0) * P(a, 1)
    // matters.
    return Field(a, P(a, 1) * q);
}

double f_crossed_trough(double* a, unsigned)
{
    return Field(a, a[0] * a[0] * a[2] * a[2] - a[1]);
}

double f_cubic_saddle(double* a, unsigned)
{
    const double x = a[0], y = a[1];
    // For x = 2 and y = 1 the surface lies at z = 8 - 1 = 7; with a positive strength the field is
    // positive above it.
    return Field(a, a[2] - (x * x * x - y * y * y));
}

double f_cushion(double* a, unsigned)
{
    return Field(a, Cushion(a));
}

// Gives the same value as f_cushion for the same slots, but has its own row in the trap table.
double f_odd(double* a, unsigned)
{
    return Field(a, Cushion(a));
}

double f_devils_curve(double* a, unsigned)
{
    const double x2 = a[0] * a[0], y2 = a[1] * a[1], z2 = a[2] * a[2];
    // In the plane z = 0 this is the polynomial of f_devils_curve_2d with its P(a, 1) = 0.6 and
    // P(a, 2) = 0.5, whose squares are the 0.36 and 0.25 here.
    return Field(a, -(2 * x2 * z2 + x2 * x2 - 0.36 * x2 - y2 * y2 + 0.25 * y2 + z2 * z2));
}

double f_dupin_cyclid(double* a, unsigned)
{
    const double x = a[0], y = a[1], z = a[2];
    const double p1 = P(a, 1), p3 = P(a, 3), p4 = P(a, 4);
    // d and F already hold squares, so the F * F * F * F at the end of q is the eighth power of
    // P(a, 5). It is the one term left at the origin.
    const double d = Sq(P(a, 2)), F = Sq(P(a, 5));
    const double x2 = x * x, y2 = y * y, z2 = z * z;
    const double t = (d - p4 * p4 - Sq(p3 + p1)) * (d - p4 * p4 - Sq(p3 - p1));
    const double q =
        t * (y2 * y2 + x2 * x2 + z2 * z2) + 2 * t * (x2 * z2 + x2 * y2 + y2 * z2) +
        2 * F * (x2 + y2 + z2) * ((d + p1 * p1 - p4 * p4 - p3 * p3) * (2 * p3 * x + 2 * p4 * y - F) - 4 * d * p4 * y) +
        4 * F * F * (p3 * x + p4 * y) * (p3 * x + p4 * y - F) + 4 * F * F * p1 * p1 * y2 + F * F * F * F;
    return Field(a, -q);
}

double f_enneper(double* a, unsigned)
{
    const double x = a[0], y = a[1], z = a[2];
    // Replaces z in the two denominators only, which would otherwise divide by zero at z = 0.
    // Small negative values are moved to +0.2 as well: z = -0.1 divides by 0.8 and 0.4. The z * z
    // term below keeps the true z.
    const double s = std::fabs(z) < 0.2 ? 0.2 : z;
    const double u = (y * y - x * x) / (4 * s);
    const double w = (y * y - x * x) / (2 * s) + 2 * z * z / 9;
    return Field(a, 6 * u * u - w * w * w);
}

double f_folium_surface(double* a, unsigned)
{
    const double x = a[0], y = a[1], z = a[2], p1 = P(a, 1), p2 = P(a, 2);
    return Field(a, (y * y + z * z) * (x * (p2 - 4 * p1) + 1) + (p2 + 1) * x * x);
}

double f_glob(double* a, unsigned)
{
    const double x = a[0], x2 = x * x, x4 = x2 * x2;
    // The squared radius around the x axis is 0.5 * x^4 * (1 + x): 0 at x = -1, pinched to a point
    // at x = 0 and 1 at x = 1. Beyond x = -1 it is negative, so there is no surface.
    return Field(a, 0.5 * x4 + 0.5 * x4 * x - a[1] * a[1] - a[2] * a[2]);
}

double f_heart(double* a, unsigned)
{
    const double x2 = a[0] * a[0], y2 = a[1] * a[1], z = a[2], z3 = z * z * z;
    // At the origin g is -1, which makes the field equal to P(a, 0) before the clamp: positive
    // inside for a positive strength.
    const double g = 2 * x2 + y2 + z * z - 1;
    return Field(a, y2 * z3 + 0.1 * x2 * z3 - g * g * g);
}

double f_hunt_surface(double* a, unsigned)
{
    const double x2 = a[0] * a[0], y2 = a[1] * a[1], z2 = a[2] * a[2];
    const double g = x2 + y2 + z2 - 13, h = y2 + 3 * x2 - 4 * z2 - 12;
    // The square of h cannot be negative, so the sum reaches 0 only where g is 0 or less. The
    // whole surface therefore lies within x2 + y2 + z2 <= 13.
    return Field(a, -(4 * g * g * g + 27 * h * h));
}

double f_hyperbolic_torus(double* a, unsigned)
{
    const double x2 = a[0] * a[0], y2 = a[1] * a[1], z2 = a[2] * a[2];
    const double m = Sq(P(a, 1)), o = Sq(P(a, 2)), k = 2 * (m + o);
    // This is the polynomial of f_torus2 with z2 replaced by -z2; the two should be changed
    // together.
    return Field(a, -(y2 * y2 + 2 * x2 * y2 + x2 * x2 - 2 * x2 * z2 - k * x2 - 2 * y2 * z2 + 2 * (m - o) * y2 +
                      z2 * z2 + k * z2 + Sq(m - o)));
}

double f_kampyle_of_eudoxus(double* a, unsigned)
{
    const double x2 = a[0] * a[0], p1 = P(a, 1), p2 = P(a, 2);
    // The squared radius around the x axis is p2^2 * x^2 * (x^2 - p1^2), so apart from the origin
    // the surface starts at |x| = p1. With p1 = p2 = 1 and x = 2 it is 4 * 3 = 12.
    return Field(a, -(a[1] * a[1] + a[2] * a[2] - p2 * p2 * x2 * x2 + p1 * p1 * p2 * p2 * x2));
}

double f_klein_bottle(double* a, unsigned)
{
    const double x = a[0], y = a[1], z = a[2];
    const double g = x * x + y * y + z * z, h = g - 2 * y - 1;
    return Field(a, -((g + 2 * y - 1) * (h * h - 8 * z * z) + 16 * x * z * h));
}

double f_kummer_surface_v1(double* a, unsigned)
{
    const double x2 = a[0] * a[0], y2 = a[1] * a[1], z2 = a[2] * a[2];
    return Field(a, -(x2 * x2 + y2 * y2 + z2 * z2 - x2 - y2 - z2 - x2 * y2 - x2 * z2 - y2 * z2 + 1));
}

double f_kummer_surface_v2(double* a, unsigned)
{
    const double x = a[0], y = a[1], z = a[2];
    const double x2 = x * x, y2 = y * y, z2 = z * z;
    // The constant is +1 here and -1 in f_kummer_surface_v1. So P(a, 1) = P(a, 2) = -1 with P(a,
    // 3) = 0 does not reproduce that function, and neither can stand in for the other.
    return Field(a, 1 - (x2 * x2 + y2 * y2 + z2 * z2 + P(a, 1) * (x2 + y2 + z2) +
                         P(a, 2) * (x2 * y2 + x2 * z2 + y2 * z2) + P(a, 3) * x * y * z));
}

double f_lemniscate_of_gerono(double* a, unsigned)
{
    const double x2 = a[0] * a[0];
    // The squared radius around the x axis is x2 * (1 - x2), so the surface spans -1..1 and
    // pinches to a point at x = 0.
    return Field(a, -(x2 * x2 - x2 + a[1] * a[1] + a[2] * a[2]));
}

double f_mitre(double* a, unsigned)
{
    const double x2 = a[0] * a[0], y2 = a[1] * a[1], z2 = a[2] * a[2];
    return Field(a, y2 * (1 - y2 - z2) - 4 * x2 * (x2 + y2 + z2));
}

double f_nodal_cubic(double* a, unsigned)
{
    const double y = a[1], z = a[2];
    // x is not used, so the curve is extruded along the x axis. The point y = z = 3 gives 54 - 27
    // - 27 = 0.
    return Field(a, 6 * y * z - y * y * y - z * z * z);
}

double f_ovals_of_cassini(double* a, unsigned)
{
    const double x2 = a[0] * a[0], y2 = a[1] * a[1], z2 = a[2] * a[2];
    const double p1 = P(a, 1);
    const double o = p1 * p1 + x2 + y2 + z2;
    // With P(a, 1) = P(a, 2) = 1 and P(a, 3) = 4, a point with x2 = 2 and y = z = 0 has o = 3 and
    // gives 1 - (9 - 8) = 0, so it is on the surface.
    return Field(a, Sq(P(a, 2)) - (o * o - p1 * p1 * P(a, 3) * (x2 + z2)));
}

double f_paraboloid(double* a, unsigned)
{
    return Field(a, -(a[0] * a[0] - a[1] + a[2] * a[2]));
}

double f_parabolic_torus(double* a, unsigned)
{
    const double x2 = a[0] * a[0], y2 = a[1] * a[1], z = a[2];
    const double g = Sq(P(a, 1)), h = Sq(P(a, 2));
    return Field(a, -((g + h) * z + z * z + (g - h) * y2 + y2 * y2 + 2 * x2 * y2 + x2 * x2 - 2 * x2 * z - (g + h) * x2 -
                      2 * y2 * z + Sq(g - h)));
}

double f_pillow(double* a, unsigned)
{
    const double x2 = a[0] * a[0], y2 = a[1] * a[1], z2 = a[2] * a[2];
    return Field(a, x2 * x2 + y2 * y2 + z2 * z2 - (x2 + y2 + z2));
}

double f_piriform(double* a, unsigned)
{
    const double x = a[0], x2 = x * x;
    // The outer minus is applied after the clamp and turns the sign: with a positive strength the
    // inside is negative. At (0.5, 0, 0) the result is -0.0625 times P(a, 0), clamp aside.
    return -Field(a, -(x2 * x2 - x2 * x + a[1] * a[1] + a[2] * a[2]));
}

double f_quartic_paraboloid(double* a, unsigned)
{
    const double x2 = a[0] * a[0], z2 = a[2] * a[2];
    return Field(a, a[1] - (x2 * x2 + z2 * z2));
}

double f_quartic_saddle(double* a, unsigned)
{
    const double x2 = a[0] * a[0], z2 = a[2] * a[2];
    return Field(a, a[1] - (x2 * x2 - z2 * z2));
}

double f_quartic_cylinder(double* a, unsigned)
{
    const double h = a[0] * a[0] + a[2] * a[2];
    const double p1 = P(a, 1), p2 = P(a, 2);
    // The squared radius around the y axis is p1^2 * p2^2 / (y^2 + p2^2): p1 is the radius at y =
    // 0, and at y = p2 the square has halved.
    return Field(a, p1 * p1 * p2 * p2 - a[1] * a[1] * h - p2 * p2 * h);
}

double f_steiners_roman(double* a, unsigned)
{
    const double x = a[0], y = a[1], z = a[2];
    const double x2 = x * x, y2 = y * y, z2 = z * z;
    return Field(a, -(x2 * y2 + x2 * z2 + y2 * z2 + x * y * z));
}

double f_strophoid(double* a, unsigned)
{
    const double x = a[0], x2 = x * x, p3 = P(a, 3);
    // The squared radius around the x axis is p3^2 * x^2 * (x + P(a, 1)) / (P(a, 2) - x). The
    // equation is multiplied out, so x = P(a, 2), where the radius has no bound, causes no
    // division by zero.
    return Field(a, p3 * p3 * x2 * x - (a[1] * a[1] + a[2] * a[2]) * (P(a, 2) - x) + P(a, 1) * p3 * p3 * x2);
}

double f_torus2(double* a, unsigned)
{
    const double x2 = a[0] * a[0], y2 = a[1] * a[1], z2 = a[2] * a[2];
    const double m = Sq(P(a, 1)), o = Sq(P(a, 2)), k = 2 * (m + o);
    // P(a, 1) is the radius of the ring around the y axis and P(a, 2) that of the tube. With 3 and
    // 1, m = 9, o = 1 and k = 20, so x = 4 gives 256 - 320 + 64 = 0. At x = 3, in the middle of
    // the tube, the bracket is -35 and the field positive.
    return Field(a, -(x2 * x2 + y2 * y2 + z2 * z2 + 2 * x2 * y2 + 2 * x2 * z2 + 2 * y2 * z2 - k * x2 +
                      2 * (m - o) * y2 - k * z2 + Sq(m - o)));
}

double f_torus_gumdrop(double* a, unsigned)
{
    const double x2 = a[0] * a[0], y2 = a[1] * a[1], z2 = a[2] * a[2];
    return Field(a, -(4 * (Sq(y2 + z2) + x2 * x2) + 17 * x2 * (y2 + z2) - 20 * (x2 + y2 + z2) + 17));
}

double f_umbrella(double* a, unsigned)
{
    return Field(a, a[1] * a[2] * a[2] - a[0] * a[0]);
}

double f_witch_of_agnesi(double* a, unsigned)
{
    const double y = a[1];
    // Solved for y this is P(a, 1) / (P(a, 1) + h), with h the squared distance from the y axis:
    // the height is 1 on the axis and, for P(a, 1) = 1, 0.5 at distance 1.
    return Field(a, -((y - 1) * P(a, 1) + y * (a[0] * a[0] + a[2] * a[2])));
}

// ---- Family 2: plane curves ----

double f_devils_curve_2d(double* a, unsigned)
{
    // P(a, 1) and P(a, 2) shape the curve, so the plane parameters start at 3. The call has to
    // precede the reads of a[0] and a[1] below.
    Curve_Plane(a, 3);
    const double X2 = a[0] * a[0], Y2 = a[1] * a[1];
    return Field(a, Y2 * (Y2 - Sq(P(a, 2))) - X2 * (X2 - Sq(P(a, 1))));
}

double f_folium_surface_2d(double* a, unsigned)
{
    Curve_Plane(a, 3);
    const double X = a[0], Y = a[1];
    // Same polynomial as f_folium_surface at z = 0, but returned with the opposite sign.
    return Field(a, -(Y * Y * (X * (P(a, 2) - 4 * P(a, 1)) + 1) + X * X * (P(a, 2) + 1)));
}

double f_kampyle_of_eudoxus_2d(double* a, unsigned)
{
    Curve_Plane(a, 3);
    const double X2 = a[0] * a[0], p1 = P(a, 1), p2 = P(a, 2);
    return Field(a, -(a[1] * a[1] - p2 * p2 * X2 * X2 + p1 * p2 * p2 * p2 * X2));
}

double f_lemniscate_of_gerono_2d(double* a, unsigned)
{
    Curve_Plane(a, 3);
    const double X2 = a[0] * a[0], p1 = P(a, 1), p2 = P(a, 2);
    // Solved for the curve, Y^2 = p2^2 * X^2 * (p1^2 - X^2): p1 is the half length along X and p2
    // scales the height.
    return Field(a, -(a[1] * a[1] - p1 * p1 * p2 * p2 * X2 + p2 * p2 * X2 * X2));
}

double f_piriform_2d(double* a, unsigned)
{
    // P(a, 3) belongs to the curve here, so the plane parameters start one later than in the
    // curves above.
    Curve_Plane(a, 4);
    const double X = a[0], X2 = X * X, p3 = P(a, 3);
    return Field(a, P(a, 2) * p3 * p3 * X2 * X2 - a[1] * a[1] + P(a, 1) * p3 * p3 * X2 * X);
}

double f_strophoid_2d(double* a, unsigned)
{
    Curve_Plane(a, 4);
    const double X = a[0], X2 = X * X, p3 = P(a, 3);
    return Field(a, p3 * p3 * X2 * X - a[1] * a[1] * (P(a, 2) - X) + P(a, 1) * p3 * p3 * X2);
}

double f_witch_of_agnesi_2d(double* a, unsigned)
{
    Curve_Plane(a, 3);
    const double X = a[0];
    // P(a, 1) is squared here, while f_witch_of_agnesi uses it as it is, so equal parameters give
    // different shapes.
    return Field(a, P(a, 2) - a[1] * (Sq(P(a, 1)) + X * X));
}

// ---- Family 3: algebraic cylinders; P1 limits the field, P2..P4 are the curve plane ----

double f_algbr_cyl1(double* a, unsigned)
{
    Curve_Plane(a, 2);
    // Mirrors the half with positive X onto the other side. The absolute value also goes back into
    // the argument slot.
    a[0] = std::fabs(a[0]);
    const double X = a[0], Y = a[1];
    // The two minus signs cancel for a limit of zero or more, leaving P(a, 0) * (Y^2 + |X|^3 -
    // X^2). f_algbr_cyl2 and f_algbr_cyl3 return their polynomials negated, so the sides have
    // opposite signs there.
    return -Limit(P(a, 0) * -(Y * Y + X * X * std::fabs(X) - X * X), P(a, 1));
}

double f_algbr_cyl2(double* a, unsigned)
{
    Curve_Plane(a, 2);
    const double X = a[0], Y = a[1], X2 = X * X, Y2 = Y * Y;
    return Limit(P(a, 0) * -(Y2 + 2 * X2 * X2 - 3 * X2 * Y - 2 * Y2 * Y + Y2 * Y2), P(a, 1));
}

double f_algbr_cyl3(double* a, unsigned)
{
    Curve_Plane(a, 2);
    const double X = a[0], Y = a[1], X2 = X * X, Y2 = Y * Y;
    // The bracket equals (Y - X2)^2 - X * Y2 * (1 - X), so the curve exists just for X in 0..1; it
    // passes through (0, 0) and (1, 1).
    return Limit(P(a, 0) * -(Y2 + X2 * Y2 + X2 * X2 - 2 * X2 * Y - X * Y2), P(a, 1));
}

double f_algbr_cyl4(double* a, unsigned)
{
    Curve_Plane(a, 2);
    const double X = a[0], Y = a[1], X2 = X * X, Y2 = Y * Y;
    // In polar form the curve is r = -sin(3 * angle), three leaves that reach out to radius 1, one
    // of them to (0, 1).
    return Limit(P(a, 0) * (Y2 * Y - Y2 * Y2 - X2 * X2 - 2 * X2 * Y2 - 3 * X2 * Y), P(a, 1));
}

// ---- Family 4: exponential fields ----

double f_cross_ellipsoids(double* a, unsigned)
{
    double e1, e2, e3;
    Ellipsoid_Exponentials(a, e1, e2, e3);
    // The largest exponential decides, which joins the three ellipsoids; the smallest, in
    // f_isect_ellipsoids, leaves their common part, and the sum, in f_flange_cover, blends them.
    // The surface lies where the chosen value equals P(a, 3) / P(a, 2), and for a positive P(a, 2)
    // larger values lie on the negative side.
    return P(a, 3) - P(a, 2) * std::max({e1, e2, e3});
}

double f_isect_ellipsoids(double* a, unsigned)
{
    double e1, e2, e3;
    Ellipsoid_Exponentials(a, e1, e2, e3);
    return P(a, 3) - P(a, 2) * std::min({e1, e2, e3});
}

double f_flange_cover(double* a, unsigned)
{
    double e1, e2, e3;
    Ellipsoid_Exponentials(a, e1, e2, e3);
    return P(a, 3) - P(a, 2) * (e1 + e2 + e3);
}

double f_spikes(double* a, unsigned)
{
    double e1, e2, e3;
    Ellipsoid_Exponentials(a, e1, e2, e3);
    const double r2 = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    // Unlike the three functions above there is no fixed threshold: the surface lies where the sum
    // equals the central term. At the origin the value is P(a, 2) * (3 - P(a, 4)).
    return P(a, 2) * (e1 + e2 + e3 - P(a, 4) * std::exp(-P(a, 3) * r2));
}

double f_blob2(double* a, unsigned)
{
    const double x = a[0], y2 = a[1] * a[1], z2 = a[2] * a[2];
    const double s = P(a, 1);
    // The two centres are x = 0 and x = P(a, 0), so the pair is not centred on the origin as in
    // f_blob.
    return P(a, 3) - P(a, 2) * (std::exp(-s * (x * x + y2 + z2)) + std::exp(-s * (Sq(x - P(a, 0)) + y2 + z2)));
}

double f_blob(double* a, unsigned)
{
    const double x = a[0], y2 = a[1] * a[1], z2 = a[2] * a[2];
    const double half = P(a, 0) / 2;
    // Each component falls from 1 at its centre to 0 at distance 1 / P(a, 2), or 1 / P(a, 4) for
    // the second. The min has to come before the squaring below, or points beyond that distance
    // would count again as positive. With P(a, 2) = 2 and distance 0.25, c1 is 1 - 4 * 0.0625 =
    // 0.75.
    const double c1 = 1 - std::min(1.0, Sq(P(a, 2)) * (Sq(x + half) + y2 + z2));
    const double c2 = 1 - std::min(1.0, Sq(P(a, 4)) * (Sq(x - half) + y2 + z2));
    return -(P(a, 1) * c1 * c1 + P(a, 3) * c2 * c2);
}

double f_spikes_2d(double* a, unsigned)
{
    const double x = a[0], z = a[2];
    // A height field over the xz plane: positive above the surface, whose height at the origin is
    // P(a, 0).
    return a[1] - P(a, 0) * std::cos(P(a, 1) * x) * std::cos(P(a, 2) * z) * std::exp(-P(a, 3) * (x * x + z * z));
}

}  // namespace fnintern
