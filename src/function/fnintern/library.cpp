// Noise and fractal noise, the pattern function, the special functions of pigment, transform and spline
// functions, and the two tables the machine calls them through.
#include <algorithm>
#include <cmath>

#include "foundation/colour.h"
#include "foundation/matrices.h"
#include "foundation/splines.h"
#include "function/fnintern.h"
#include "texture/noise.h"
#include "texture/pattern.h"
#include "texture/pigment.h"
#include "texture/warps.h"

namespace fnintern {

namespace {

// The three coordinates fill a[0..2], so parameter n lies three slots further on: P(a, 0) is a[3].
inline double P(const double* a, int n)
{
    return a[3 + n];
}

// Noise with the generator of a parameter (its integer part, masked to the two generator bits).
double Noise_With(const Vector& point, double generator)
{
    static Pattern_Struct patterns[4];
    const int g = Saturate(generator) & 3;
    // The entries outlive the call, but entry g is only given flags made from g, so writing it
    // again changes nothing. The mask keeps the index in 0..3: an integer part of 6 (binary 110)
    // picks entry 2.
    patterns[g].Flags = static_cast<unsigned short>(g << NOISE_GENERATOR_SHIFT);
    return Noise(point, &patterns[g]);
}

Vector Point_Of(const double* a)
{
    return {a[0], a[1], a[2]};
}

// The index is the one the machine passes in for the function it is running. The result can be
// null, and the callers test for that before use.
void* Private_Data_Of(unsigned function)
{
    return QVXFPU_GetFunction(function)->Code.Private_Data;
}

}  // namespace

double f_noise3d(double* a, unsigned)
{
    return Noise(Point_Of(a), nullptr);
}

double f_noise_generator(double* a, unsigned)
{
    return Noise_With(Point_Of(a), P(a, 0));
}

double f_ridge(double* a, unsigned)
{
    const double lambda = P(a, 0), octaves = P(a, 1), omega = P(a, 2), offset = P(a, 3), ridge = P(a, 4);
    const double generator = P(a, 5);
    // For noise in 0..1 the distance from ridge is at most max(ridge, 1 - ridge), so k stretches
    // it to 0..1. That maximum is at least 0.5, as is the one in g, so neither division meets a
    // zero. With ridge and offset both 0.5, noise 1 gives 0.5 * 2 - 0.5 = 0.5, which divided by g
    // makes 1.
    const double k = 1.0 / std::max(ridge, 1.0 - ridge);
    const double g = std::max(offset, 1.0 - offset);
    // 2.5 octaves split into n = 2 and a fraction of 0.5: the first octave is taken before the
    // loop, the second inside it, and half of the third after it.
    const int n = Saturate(octaves);
    const double fraction = octaves - n;
    Vector p = Point_Of(a);
    double v = std::fabs(Noise_With(p, generator) - ridge) * k - offset;
    double weight_sum = 1.0;
    double weight = 1.0;
    int i = 1;
    for (; i < n; i++) {
        p = p * lambda;
        weight *= omega;
        v += (std::fabs(Noise_With(p, generator) - ridge) * k - offset) * weight;
        weight_sum += weight;
    }
    if (fraction != 0.0) {
        // The next octave, i = n; with fewer than one octave that is the first point again.
        Vector q = Point_Of(a);
        // Point and weight are rebuilt from the start because p stands one step behind octave n
        // when n is 1 or more, but not when n is 0. With 0.5 octaves, v and weight_sum both come
        // to 1.5 times their first values, so the result equals that of one octave.
        double w = 1.0;
        for (int j = 0; j < n; j++) {
            q = q * lambda;
            w *= omega;
        }
        v += fraction * (std::fabs(Noise_With(q, generator) - ridge) * k - offset) * w;
        weight_sum += fraction * w;
    }
    return (v / g) / weight_sum;
}

// The two multifractals weight octave i by (lambda^i)^-H, worked out from this very call's H and lambda.
// No table is cached from the first call: a scene may vary the parameters from call to call, and a table
// built for other parameters (or fewer octaves) would give wrong values.
double f_ridged_mf(double* a, unsigned)
{
    const double H = P(a, 0), lambda = P(a, 1), octaves = P(a, 2), offset = P(a, 3), gain = P(a, 4);
    const double generator = P(a, 5);
    Vector p = Point_Of(a);
    // Noise 0.5 gives the peak, offset itself, while noise 0 or 1 gives offset - 1.
    double s = offset - std::fabs(2.0 * Noise_With(p, generator) - 1.0);
    s *= s;
    double result = s;
    double frequency = 1.0;
    // The counter is compared with octaves as a double, so 2.5 octaves run the loop for i = 1 and
    // 2 and the fraction counts as a whole octave. With octaves of 1 or less, just the first
    // octave remains.
    for (double i = 1.0; i < octaves; i += 1.0) {
        p = p * lambda;
        frequency *= lambda;
        // Taken from the previous octave's s before s is replaced below, so detail fades where
        // that octave was low. The clamp to 0..1 stops a large gain from making one octave amplify
        // the next.
        const double weight = std::min(1.0, std::max(0.0, s * gain));
        s = offset - std::fabs(2.0 * Noise_With(p, generator) - 1.0);
        s = s * s * weight;
        // With lambda 2 and H 1, octave 1 is scaled by 1/2 and octave 2 by 1/4.
        result += s * std::pow(frequency, -H);
    }
    return result;
}

// Octave i weighted by (lambda^i)^-H from this call's parameters, as in f_ridged_mf.
double f_hetero_mf(double* a, unsigned)
{
    const double H = P(a, 0), lambda = P(a, 1), octaves = P(a, 2), offset = P(a, 3);
    // Held as an integer so that pow(v, T) stays a real number when v is negative; a fractional
    // exponent would give NaN there.
    const int T = Saturate(P(a, 4));
    const double generator = P(a, 5);
    Vector p = Point_Of(a);
    double v = 2.0 * Noise_With(p, generator) - 1.0 + offset;
    double frequency = 1.0;
    double i = 1.0;
    for (; i < octaves; i += 1.0) {
        p = p * lambda;
        frequency *= lambda;
        double increment = (2.0 * Noise_With(p, generator) - 1.0 + offset) * std::pow(frequency, -H);
        if (T > 0)
            increment *= std::pow(v, T);
        v += increment;
    }
    const double fraction = octaves - std::trunc(octaves);
    if (fraction != 0.0) {
        // p and frequency still stand at the last octave reached, so a single further step is
        // enough.
        p = p * lambda;
        frequency *= lambda;
        v += fraction * (2.0 * Noise_With(p, generator) - 1.0 + offset) * std::pow(frequency, -H) * v;
    }
    return v;
}

double f_pattern(double* a, unsigned function)
{
    auto* pigment = static_cast<Pigment_Struct*>(Private_Data_Of(function));
    if (pigment == nullptr)
        return 0.0;
    Vector point;
    // The pattern is evaluated at the warped point, so the warp has to be applied first.
    Warp_EPoint(point, Point_Of(a), pigment);
    return Evaluate_TPat(pigment, point, nullptr);
}

void f_pigment(double* a, unsigned function, unsigned frame_base)
{
    auto* pigment = static_cast<Pigment_Struct*>(Private_Data_Of(function));
    // Slots a[0..4] are for the five results and the point follows them. It is copied out before a
    // result is written, since QVXFPU_SetFrameValue may reallocate the stack that a points into.
    const Vector point(a[5], a[6], a[7]);
    Colour colour;
    if (pigment != nullptr)
        Compute_Pigment(colour, pigment, point, nullptr);
    for (unsigned i = 0; i < 5; i++)
        QVXFPU_SetFrameValue(frame_base + i, pigment != nullptr ? colour[static_cast<int>(i)] : 0.0);
}

void f_transform(double* a, unsigned function, unsigned frame_base)
{
    const auto* trans = static_cast<const Transform_Struct*>(Private_Data_Of(function));
    // The result slots come first and the point to transform follows in a[3..5]. Without a
    // transform the result stays at the zero set here.
    Vector result(0.0, 0.0, 0.0);
    if (trans != nullptr)
        MTransPoint(result, Vector(a[3], a[4], a[5]), *trans);
    QVXFPU_SetFrameValue(frame_base + 0, result.x);
    QVXFPU_SetFrameValue(frame_base + 1, result.y);
    QVXFPU_SetFrameValue(frame_base + 2, result.z);
}

void f_spline(double* a, unsigned function, unsigned frame_base)
{
    const FunctionCode& code = QVXFPU_GetFunction(function)->Code;
    auto* spline = static_cast<Spline_Struct*>(code.Private_Data);
    if (spline == nullptr) {
        for (unsigned i = 0; i < 3; i++)
            QVXFPU_SetFrameValue(frame_base + i, 0.0);
        return;
    }
    double values[SPLINE_TERMS];
    int terms = 0;
    // The argument lies just past the result slots: with a Return_Size of 3 it is a[3].
    Get_Spline_Val(spline, a[static_cast<int>(code.Return_Size)], values, &terms);
    // The upper bound keeps the copy loop inside values, whatever terms says.
    const int count = std::max(2, std::min(terms, SPLINE_TERMS));
    for (int i = 0; i < count; i++)
        QVXFPU_SetFrameValue(frame_base + static_cast<unsigned>(i), values[i]);
}

}  // namespace fnintern

using namespace fnintern;

// The operand of OP_TRAP is a row number in this table, so moving a row makes programs call a
// different function. For f_ridge the 9 covers the three coordinates and the six parameters P(a,
// 0) to P(a, 5).
const Trap_Row QVXFPU_TrapTable[] = {
    {f_algbr_cyl1, 8},
    {f_algbr_cyl2, 8},
    {f_algbr_cyl3, 8},
    {f_algbr_cyl4, 8},
    {f_bicorn, 5},
    {f_bifolia, 5},
    {f_blob, 8},
    {f_blob2, 7},
    {f_boy_surface, 5},
    {f_comma, 4},
    {f_cross_ellipsoids, 7},
    {f_crossed_trough, 4},
    {f_cubic_saddle, 4},
    {f_cushion, 4},
    {f_devils_curve, 4},
    {f_devils_curve_2d, 9},
    {f_dupin_cyclid, 9},
    {f_ellipsoid, 6},
    {f_enneper, 4},
    {f_flange_cover, 7},
    {f_folium_surface, 6},
    {f_folium_surface_2d, 9},
    {f_glob, 4},
    {f_heart, 4},
    {f_helical_torus, 13},
    {f_helix1, 10},
    {f_helix2, 10},
    {f_hex_x, 4},
    {f_hex_y, 4},
    {f_hetero_mf, 9},
    {f_hunt_surface, 4},
    {f_hyperbolic_torus, 6},
    {f_isect_ellipsoids, 7},
    {f_kampyle_of_eudoxus, 6},
    {f_kampyle_of_eudoxus_2d, 9},
    {f_klein_bottle, 4},
    {f_kummer_surface_v1, 4},
    {f_kummer_surface_v2, 7},
    {f_lemniscate_of_gerono, 4},
    {f_lemniscate_of_gerono_2d, 9},
    {f_mesh1, 8},
    {f_mitre, 4},
    {f_nodal_cubic, 4},
    {f_odd, 4},
    {f_ovals_of_cassini, 7},
    {f_paraboloid, 4},
    {f_parabolic_torus, 6},
    {f_ph, 3},
    {f_pillow, 4},
    {f_piriform, 4},
    {f_piriform_2d, 10},
    {f_poly4, 8},
    {f_polytubes, 9},
    {f_quantum, 4},
    {f_quartic_paraboloid, 4},
    {f_quartic_saddle, 4},
    {f_quartic_cylinder, 6},
    {f_r, 3},
    {f_ridge, 9},
    {f_ridged_mf, 9},
    {f_rounded_box, 7},
    {f_sphere, 4},
    {f_spikes, 8},
    {f_spikes_2d, 7},
    {f_spiral, 9},
    {f_steiners_roman, 4},
    {f_strophoid, 7},
    {f_strophoid_2d, 10},
    {f_superellipsoid, 5},
    {f_th, 3},
    {f_torus, 5},
    {f_torus2, 6},
    {f_torus_gumdrop, 4},
    {f_umbrella, 4},
    {f_witch_of_agnesi, 5},
    {f_witch_of_agnesi_2d, 9},
    {f_noise3d, 3},
    {f_pattern, 3},
    {f_noise_generator, 4},
};
const unsigned QVXFPU_TrapTableSize = sizeof(QVXFPU_TrapTable) / sizeof(QVXFPU_TrapTable[0]);
// Catches a row added or dropped by mistake, but not two rows that changed places.
static_assert(sizeof(QVXFPU_TrapTable) / sizeof(QVXFPU_TrapTable[0]) == 79);

// Row numbers are the operands of OP_TRAPS. The counts leave out the result slots: f_pigment has 3
// for the point in a[5..7], although five result slots precede it.
const Special_Trap_Row QVXFPU_TrapSTable[] = {{f_pigment, 3}, {f_transform, 3}, {f_spline, 1}};
// Written by hand, and the machine checks operands against it, so it has to change together with
// the table.
const unsigned QVXFPU_TrapSTableSize = 3;
