// The surface of revolution: a curve turned about the y axis whose squared radius is, on each segment, a
// cubic of the height, r²(y) = A·y³ + B·y² + C·y + D, so a ray meets a segment in the roots of a cubic.
// Flat caps close it at the lowest and highest height unless it is open.
#pragma once

#include "foundation/objects.h"

struct BCyl_Struct;

struct Sor_Segment_Struct
{
    double A, B, C, D;

    double Radius_Squared(double y) const { return ((A * y + B) * y + C) * y + D; }
};

// Shared by the copies of a surface of revolution; freed with the last of them.
struct Sor_Segments_Struct
{
    int References = 1;
    Sor_Segment_Struct* Segments = nullptr;
    BCyl_Struct* BCyl = nullptr;
};

inline constexpr int SOR_BASE_HIT = 1;
inline constexpr int SOR_CAP_HIT = 2;
inline constexpr int SOR_SIDE_HIT = 3;

struct Sor_Struct : Object_Struct
{
    int Number_Of_Points = 0;  // the points given less 3: the number of segments
    Sor_Segments_Struct* Segments_Data = nullptr;
    double Height1 = 0.0;  // lowest and highest segment height
    double Height2 = 0.0;
    double Radius1 = 0.0;  // smallest inner and largest outer radius of the segment bounds
    double Radius2 = 0.0;
    double Base_Radius2 = 0.0;  // squared radii of the caps (0 where the curve's square is negative)
    double Cap_Radius2 = 0.0;

    static constexpr const char* What = "surface of revolution";  // the allocation
};

extern const Methods_Struct Sor_Methods;

Sor_Struct* Create_Sor();

// The segments, heights, radii and caps from Number_Of_Points + 3 points (r, y); every r is at least 0
// and the heights from the second point to the last but one rise strictly.
void Compute_Sor(Sor_Struct* sor, const UV_Vect* points);
void Compute_Sor_BBox(Sor_Struct* sor);
