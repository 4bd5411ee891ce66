// The sphere sweep: the volume swept by a sphere whose centre and radius move along a path through a
// list of modelling spheres, piecewise linear, Catmull-Rom or a uniform cubic B-spline. A ray meets the
// end spheres of the segments and the segments' envelopes; of the hits, sorted, only those on the outer
// boundary of the union are kept. Translations, rotations and uniform scales move the modelling spheres;
// only another transform gives the sweep a Trans.
#pragma once

#include "foundation/objects.h"

inline constexpr int SWEEP_INTERP_LINEAR = 0;
inline constexpr int SWEEP_INTERP_CATMULL_ROM = 1;
inline constexpr int SWEEP_INTERP_B_SPLINE = 2;

// A spline segment gives two disc records and up to two records for each of ten roots.
inline constexpr int MAX_SEGMENT_RECORDS = 22;

struct Sphere_Sweep_Sphere_Struct
{
    Vector Center;
    double Radius;
};

// c(t) = Σ Center_Coefficients[k]·t^k and r(t) likewise, for t from 0 to 1.
struct Sphere_Sweep_Segment_Struct
{
    Sphere_Sweep_Sphere_Struct End_Spheres[2];  // at t = 0 and t = 1
    Vector Center_Slopes[2];                    // c'(0) and c'(1)
    double Radius_Slopes[2];                    // r'(0) and r'(1)
    int Coefficient_Count;                      // 2 (linear) or 4
    Vector Center_Coefficients[4];
    double Radius_Coefficients[4];
};

struct Sphere_Sweep_Intersection_Structure
{
    double Depth;
    Vector Point;
    Vector Normal;  // unit
};

inline constexpr double DEFAULT_SWEEP_TOLERANCE = 1e-6;

struct Sphere_Sweep_Struct : Object_Struct
{
    int Interpolation = -1;
    int Number_Of_Modeling_Spheres = 0;
    Sphere_Sweep_Sphere_Struct* Modeling_Spheres = nullptr;  // in the sweep's own frame
    int Number_Of_Segment_Spheres = 0;                       // Number_Of_Segments + 1
    Sphere_Sweep_Sphere_Struct* Segment_Spheres = nullptr;   // each segment's start, and the last end
    int Number_Of_Segments = 0;
    Sphere_Sweep_Segment_Struct* Segments = nullptr;
    double Depth_Tolerance = DEFAULT_SWEEP_TOLERANCE;  // hits at this world depth or nearer are dropped
    // The records of one ray, sized for every record it can give; owned by this object alone.
    Sphere_Sweep_Intersection_Structure* Scratch = nullptr;
    size_t Scratch_Size = 0;

    static constexpr const char* What = "sphere sweep";  // the allocation
};

extern const Methods_Struct Sphere_Sweep_Methods;

Sphere_Sweep_Struct* Create_Sphere_Sweep();

// The number of modelling spheres the interpolation needs at least: 2, or 4 for the splines.
int Sphere_Sweep_Minimum(int interpolation);

// The segments and segment spheres from the modelling spheres.
void Compute_Sphere_Sweep(Sphere_Sweep_Struct* sweep);
void Compute_Sphere_Sweep_BBox(Sphere_Sweep_Struct* sweep);
