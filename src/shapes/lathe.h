// The lathe: a 2-D curve of points (r, y) turned about the y axis, interpolated by one of four spline
// kinds. Each segment is bounded by a thick cylinder, and the ray is tested against all of them first;
// the segments it meets are solved nearest first.
#pragma once

#include "foundation/objects.h"
#include "shapes/spline_segments.h"

struct BCyl_Struct;

using Lathe_Segment_Struct = Spline_Segment;  // component 0 the radius, 1 the height

// Shared by the copies of a lathe; freed with the last of them.
struct Lathe_Segments_Struct
{
    int References = 1;
    Lathe_Segment_Struct* Segments = nullptr;
    BCyl_Struct* BCyl = nullptr;
};

struct Lathe_Struct : Object_Struct
{
    int Spline_Type = CURVE_LINEAR;
    int Number_Of_Points = 0;  // the points given; after Compute_Lathe the number of segments
    Lathe_Segments_Struct* Segments_Data = nullptr;
    double Height1 = 0.0;  // lowest and highest y of the segment bounds
    double Height2 = 0.0;
    double Radius1 = 0.0;  // smallest inner and largest outer radius of the segment bounds
    double Radius2 = 0.0;

    static constexpr const char* What = "lathe";  // the allocation
};

extern const Methods_Struct Lathe_Methods;

Lathe_Struct* Create_Lathe();

// The segments and their bounds from the Number_Of_Points points (r, y) of the spline kind.
void Compute_Lathe(Lathe_Struct* lathe, const UV_Vect* points);
void Compute_Lathe_BBox(Lathe_Struct* lathe);

// The number of segments that the spline kind makes of `points` points.
int Lathe_Segment_Count(int spline, int points);
