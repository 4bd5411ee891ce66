// The library of internal functions that a scene reaches as internal(n), and the special functions behind
// pigment, transform and spline functions. Each takes a pointer to its arguments on the machine's stack
// (x, y, z, then the parameters P0, P1, ...) and the index of the running wrapper; several use their
// argument slots as scratch.
#pragma once

#include <cmath>

#include "function/fnqvxfpu.h"

namespace fnintern {

constexpr double FIELD_LIMIT = 10.0;  // the polynomial fields are clamped to [-10, 10]

inline double Clamp_Field(double v)
{
    return v < -FIELD_LIMIT ? -FIELD_LIMIT : (v > FIELD_LIMIT ? FIELD_LIMIT : v);
}

// A count, exponent or generator from any double: truncated and saturated to the int range; NaN is 0.
inline int Saturate(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

// The rows of QVXFPU_TrapTable, by internal(n) number, split over the files of this module.
double f_algbr_cyl1(double* a, unsigned);
double f_algbr_cyl2(double* a, unsigned);
double f_algbr_cyl3(double* a, unsigned);
double f_algbr_cyl4(double* a, unsigned);
double f_bicorn(double* a, unsigned);
double f_bifolia(double* a, unsigned);
double f_blob(double* a, unsigned);
double f_blob2(double* a, unsigned);
double f_boy_surface(double* a, unsigned);
double f_comma(double* a, unsigned);
double f_cross_ellipsoids(double* a, unsigned);
double f_crossed_trough(double* a, unsigned);
double f_cubic_saddle(double* a, unsigned);
double f_cushion(double* a, unsigned);
double f_devils_curve(double* a, unsigned);
double f_devils_curve_2d(double* a, unsigned);
double f_dupin_cyclid(double* a, unsigned);
double f_ellipsoid(double* a, unsigned);
double f_enneper(double* a, unsigned);
double f_flange_cover(double* a, unsigned);
double f_folium_surface(double* a, unsigned);
double f_folium_surface_2d(double* a, unsigned);
double f_glob(double* a, unsigned);
double f_heart(double* a, unsigned);
double f_helical_torus(double* a, unsigned);
double f_helix1(double* a, unsigned);
double f_helix2(double* a, unsigned);
double f_hex_x(double* a, unsigned);
double f_hex_y(double* a, unsigned);
double f_hetero_mf(double* a, unsigned);
double f_hunt_surface(double* a, unsigned);
double f_hyperbolic_torus(double* a, unsigned);
double f_isect_ellipsoids(double* a, unsigned);
double f_kampyle_of_eudoxus(double* a, unsigned);
double f_kampyle_of_eudoxus_2d(double* a, unsigned);
double f_klein_bottle(double* a, unsigned);
double f_kummer_surface_v1(double* a, unsigned);
double f_kummer_surface_v2(double* a, unsigned);
double f_lemniscate_of_gerono(double* a, unsigned);
double f_lemniscate_of_gerono_2d(double* a, unsigned);
double f_mesh1(double* a, unsigned);
double f_mitre(double* a, unsigned);
double f_nodal_cubic(double* a, unsigned);
double f_odd(double* a, unsigned);
double f_ovals_of_cassini(double* a, unsigned);
double f_paraboloid(double* a, unsigned);
double f_parabolic_torus(double* a, unsigned);
double f_ph(double* a, unsigned);
double f_pillow(double* a, unsigned);
double f_piriform(double* a, unsigned);
double f_piriform_2d(double* a, unsigned);
double f_poly4(double* a, unsigned);
double f_polytubes(double* a, unsigned);
double f_quantum(double* a, unsigned);
double f_quartic_paraboloid(double* a, unsigned);
double f_quartic_saddle(double* a, unsigned);
double f_quartic_cylinder(double* a, unsigned);
double f_r(double* a, unsigned);
double f_ridge(double* a, unsigned);
double f_ridged_mf(double* a, unsigned);
double f_rounded_box(double* a, unsigned);
double f_sphere(double* a, unsigned);
double f_spikes(double* a, unsigned);
double f_spikes_2d(double* a, unsigned);
double f_spiral(double* a, unsigned);
double f_steiners_roman(double* a, unsigned);
double f_strophoid(double* a, unsigned);
double f_strophoid_2d(double* a, unsigned);
double f_superellipsoid(double* a, unsigned);
double f_th(double* a, unsigned);
double f_torus(double* a, unsigned);
double f_torus2(double* a, unsigned);
double f_torus_gumdrop(double* a, unsigned);
double f_umbrella(double* a, unsigned);
double f_witch_of_agnesi(double* a, unsigned);
double f_witch_of_agnesi_2d(double* a, unsigned);
double f_noise3d(double* a, unsigned);
double f_pattern(double* a, unsigned);
double f_noise_generator(double* a, unsigned);

void f_pigment(double* a, unsigned function, unsigned frame_base);
void f_transform(double* a, unsigned function, unsigned frame_base);
void f_spline(double* a, unsigned function, unsigned frame_base);

}  // namespace fnintern
