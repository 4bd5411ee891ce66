// The prism: a closed 2-D outline in the xz plane, made of spline segments, swept along y between two
// heights, linearly (the outline keeps its size) or conically (the outline at height y is scaled by y, a
// cone with its apex at the origin). Two caps close it unless it is open. The hits of a ray are first
// collected in a list that each object owns, then pushed.
#pragma once

#include "foundation/objects.h"
#include "shapes/spline_segments.h"

inline constexpr int SWEEP_LINEAR = 1;
inline constexpr int SWEEP_CONIC = 2;

inline constexpr int PRISM_BASE_HIT = 1;
inline constexpr int PRISM_CAP_HIT = 2;
inline constexpr int PRISM_SIDE_HIT = 3;

struct Prism_Segment_Struct
{
    double X1, Z1, X2, Z2;                // the segment's rectangle (scaled by the heights when conic)
    double Curve_Z1, Curve_X2, Curve_Z2;  // the unscaled lower z, upper x and upper z
    Spline_Segment Curve;                 // component 0 is x, 1 is z
};

// Shared by the copies of a prism; freed with the last of them.
struct Prism_Segments_Struct
{
    int References = 1;
    Prism_Segment_Struct* Segments = nullptr;
};

struct Prism_Intersection_Structure
{
    double Depth;  // world units
    double Parameter;
    int Segment;
    int Kind;
};

struct Prism_Struct : Object_Struct
{
    int Number_Of_Segments = 0;  // the points given; after Compute_Prism the segments made
    int Spline_Type = CURVE_LINEAR;
    int Sweep_Type = SWEEP_LINEAR;
    double Height1 = 0.0;  // lower and upper sweep height
    double Height2 = 0.0;
    double X1 = 0.0, Z1 = 0.0, X2 = 0.0, Z2 = 0.0;  // bounds of the swept outline
    Prism_Segments_Struct* Segments_Data = nullptr;
    // Room for every hit of one ray: two caps and three sides per segment. Owned by this object alone.
    Prism_Intersection_Structure* Hit_List = nullptr;
    double Curve_X1 = 0.0, Curve_Z1 = 0.0, Curve_X2 = 0.0, Curve_Z2 = 0.0;  // bounds of the unscaled outline

    static constexpr const char* What = "prism";  // the allocation
};

extern const Methods_Struct Prism_Methods;

Prism_Struct* Create_Prism();

// The segments from the Number_Of_Segments points (x, z) of the spline kind, walking each closed
// sub-outline in turn. A degenerate (unclosed) prism stops quietly where its points run out.
void Compute_Prism(Prism_Struct* prism, const UV_Vect* points);
void Compute_Prism_BBox(Prism_Struct* prism);

// Is (x, z) inside the unscaled outline? The crossings to the right of the point are counted.
bool in_curve(const Prism_Struct* prism, double x, double z);
