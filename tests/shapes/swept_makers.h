// The swept shapes as the scene makes them, for the table of shape properties and the tests of each
// shape: the record, its fields, its set-up and its box.
#pragma once

#include <vector>

#include "shapes/lathe.h"
#include "shapes/sor.h"

namespace swept {

inline Lathe_Struct* Lathe(int spline, const std::vector<UV_Vect>& points, bool sturm = false)
{
    Lathe_Struct* lathe = Create_Lathe();
    lathe->Spline_Type = spline;
    lathe->Number_Of_Points = static_cast<int>(points.size());
    if (sturm)
        lathe->Flags |= STURM_FLAG;
    Compute_Lathe(lathe, points.data());
    Compute_Lathe_BBox(lathe);
    return lathe;
}

inline Sor_Struct* Sor(const std::vector<UV_Vect>& points, bool open = false, bool sturm = false)
{
    Sor_Struct* sor = Create_Sor();
    sor->Number_Of_Points = static_cast<int>(points.size()) - 3;
    if (open)
        sor->Flags &= ~CLOSED_FLAG;
    if (sturm)
        sor->Flags |= STURM_FLAG;
    Compute_Sor(sor, points.data());
    Compute_Sor_BBox(sor);
    return sor;
}

// A diamond of radius 1 from y = -1 to 1: its widest ring lies exactly at a joint.
inline const std::vector<UV_Vect> DIAMOND = {{0, -1}, {1, 0}, {0, 1}};

// A vase closed on the axis at both ends, for the cubic spline (first and last points are control points).
inline const std::vector<UV_Vect> VASE = {{0.5, -1.5}, {0, -1}, {1, -0.8}, {0.5, 0}, {0.8, 0.8}, {0, 1}, {0.5, 1.5}};

// A bottle for the surface of revolution: r² rises and falls with y; the first and last points give slopes.
inline const std::vector<UV_Vect> BOTTLE = {{0, -2}, {1, -1}, {0.8, 0}, {0.4, 0.5}, {0.5, 1}, {0.6, 2}};

}  // namespace swept

#include "shapes/prism.h"

namespace swept {

inline Prism_Struct* Prism(int spline, int sweep, double h1, double h2, const std::vector<UV_Vect>& points,
                           bool open = false, bool sturm = false)
{
    Prism_Struct* prism = Create_Prism();
    prism->Spline_Type = spline;
    prism->Sweep_Type = sweep;
    prism->Height1 = h1;
    prism->Height2 = h2;
    prism->Number_Of_Segments = static_cast<int>(points.size());
    if (open)
        prism->Flags &= ~CLOSED_FLAG;
    if (sturm)
        prism->Flags |= STURM_FLAG;
    Compute_Prism(prism, points.data());
    Compute_Prism_BBox(prism);
    return prism;
}

// A square of side 4 round a square hole of side 2, as two closed linear outlines.
inline const std::vector<UV_Vect> SQUARE_RING = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}, {-2, -2},
                                                 {-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};

// A rounded square as a closed cubic outline: a leading control point, the loop, two trailing ones.
inline const std::vector<UV_Vect> ROUNDED = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};

// The unit circle, nearly, as four Bezier quarters, each given end to start.
inline const std::vector<UV_Vect> BEZIER_CIRCLE = {
    {1, 0},  {1, 0.55},   {0.55, 1},   {0, 1},  {0, 1},  {-0.55, 1}, {-1, 0.55}, {-1, 0},
    {-1, 0}, {-1, -0.55}, {-0.55, -1}, {0, -1}, {0, -1}, {0.55, -1}, {1, -0.55}, {1, 0}};

}  // namespace swept

#include "foundation/qvx_mem.h"
#include "shapes/sphsweep.h"

namespace swept {

struct Ball
{
    Vector centre;
    double radius;
};

inline Sphere_Sweep_Struct* Sweep(int interpolation, const std::vector<Ball>& spheres)
{
    Sphere_Sweep_Struct* sweep = Create_Sphere_Sweep();
    sweep->Interpolation = interpolation;
    sweep->Number_Of_Modeling_Spheres = static_cast<int>(spheres.size());
    sweep->Modeling_Spheres = New_Counted_Array<Sphere_Sweep_Sphere_Struct>(spheres.size(), "modeling sphere");
    for (size_t i = 0; i < spheres.size(); i++)
        sweep->Modeling_Spheres[i] = {spheres[i].centre, spheres[i].radius};
    Compute_Sphere_Sweep(sweep);
    Compute_Sphere_Sweep_BBox(sweep);
    return sweep;
}

// A bent path of four spheres of varying radius.
inline const std::vector<Ball> BENT = {{{-2, 0, 0}, 0.5}, {{0, 0, 0}, 0.8}, {{1, 1.5, 0}, 0.4}, {{2, 2, 1}, 0.6}};

// A wavy path for the splines, whose ends only steer.
inline const std::vector<Ball> WAVE = {{{-3, 0, 0}, 0.3},  {{-2, 1, 0}, 0.5}, {{-1, -1, 0}, 0.6},
                                       {{0, 1, 0.5}, 0.5}, {{1, -1, 0}, 0.4}, {{2, 0, 0}, 0.3}};

// A gently winding path along the diagonal, for the splines: no axis-parallel ray meets it nearly at
// right angles to it, where the sphere at the root stands in for the envelope.
inline const std::vector<Ball> DIAGONAL = {{{-2, -2, -2}, 0.3},  {{-1, -0.8, -1.2}, 0.5}, {{0, 0, 0}, 0.6},
                                           {{1, 1.2, 0.8}, 0.5}, {{2, 2, 2}, 0.4},        {{3, 3, 3}, 0.3}};

}  // namespace swept

#include "shapes/bezier.h"

namespace swept {

// A patch over the net whose point [i][j] lies at (x0 + i·step, height(i, j), z0 + j·step).
template <class Height>
Bicubic_Patch_Struct* Patch(int type, int u_steps, int v_steps, double flatness, Height height, double step = 1,
                            double x0 = -1.5, double z0 = -1.5)
{
    Bicubic_Patch_Struct* patch = Create_Bicubic_Patch();
    patch->Patch_Type = type;
    patch->U_Steps = u_steps;
    patch->V_Steps = v_steps;
    patch->Flatness = flatness;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            patch->Control_Points[i][j] = {x0 + i * step, height(i, j), z0 + j * step};
    Precompute_Patch_Values(patch);
    Compute_Bicubic_Patch_BBox(patch);
    return patch;
}

inline double Hill(int i, int j)
{
    return (i == 1 || i == 2) && (j == 1 || j == 2) ? 1.0 : 0.0;
}

}  // namespace swept
