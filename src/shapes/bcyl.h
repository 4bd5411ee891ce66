// Bounding cylinders of the bodies of revolution (lathe, surface of revolution): each curve segment is
// enclosed by a thick cylinder about the y axis, between an inner and an outer radius and a bottom and a
// top height. Radii and heights that segments share are stored once, so a ray meets every distinct
// cylinder wall and plane once; the thick cylinders it meets are then listed nearest entry first.
#pragma once

#include "foundation/vector.h"

// Indices into the distinct lists of the set.
struct BCyl_Entry_Struct
{
    int Inner_Radius;
    int Outer_Radius;
    int Bottom_Height;
    int Top_Height;
};

// The ray against one infinite cylinder: 0 or 2 hits, their depths and the heights there.
struct BCyl_Radius_Hit
{
    int Count;
    double Depth[2];
    double Height[2];
};

// The ray against one plane: its depth and the squared distance from the axis there.
struct BCyl_Height_Hit
{
    bool Hit;
    double Depth;
    double Radius_Squared;
};

struct BCyl_Interval
{
    int Cylinder;
    double Entry;  // 0 when the ray starts inside
};

// The scratch arrays are made with the set and reused by every ray, so a set serves one ray at a time.
struct BCyl_Struct
{
    int Cylinder_Count = 0;
    int Radius_Count = 0;
    int Height_Count = 0;
    double* Radii_Squared = nullptr;  // distinct radii, squared, in order of first appearance
    double* Heights = nullptr;        // distinct heights, in order of first appearance
    BCyl_Radius_Hit* Radius_Hits = nullptr;
    BCyl_Height_Hit* Height_Hits = nullptr;
    BCyl_Interval* Cylinder_Intervals = nullptr;  // the thick cylinders met, by entry depth
    BCyl_Entry_Struct* Cylinders = nullptr;
};

// One thick cylinder per segment, from count values in each array.
BCyl_Struct* Create_BCyl(int count, const double* inner_radii, const double* outer_radii, const double* bottom_heights,
                         const double* top_heights);

// The number of thick cylinders the ray meets, listed in Cylinder_Intervals by increasing entry depth;
// among equal depths the later cylinder comes first. Origin and direction are in the shape's frame.
int Intersect_BCyl(BCyl_Struct* set, const Vector& origin, const Vector& direction);

void Destroy_BCyl(BCyl_Struct* set);
