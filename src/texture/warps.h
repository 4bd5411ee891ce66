// Warps deform the space in which a pattern is evaluated. A pattern holds a list of them, applied from the
// head: each new warp block and each pattern transform goes in front, the classic turbulence stays last.
// This module holds the records with their creation, copying and release; the point is warped by
// Warp_EPoint.
#pragma once

#include "foundation/matrices.h"
#include "foundation/vector.h"

struct Pattern_Struct;

enum Warp_Type_Code : unsigned short
{
    WARP_CLASSIC_TURB = 1,  // turbulence written directly in a pattern or a fog
    WARP_REPEAT = 2,
    WARP_BLACK_HOLE = 3,
    WARP_TURBULENCE = 4,  // turbulence inside a warp block
    WARP_TRANSFORM = 5,
    WARP_CYLINDRICAL = 6,
    WARP_SPHERICAL = 7,
    WARP_TOROIDAL = 8,
    WARP_PLANAR = 9,
};

// The head of every warp record.
struct Warps_Struct
{
    unsigned short Warp_Type = 0;  // a Warp_Type_Code
    Warps_Struct* Next_Warp = nullptr;
};

struct Turb_Struct : Warps_Struct
{
    Vector Turbulence_Vector;
    int Octaves = 6;
    float Lambda = 2.0f;
    float Omega = 0.5f;
};

struct Repeat_Warp : Warps_Struct
{
    int Axis = -1;  // none yet
    float Width = 0.0f;
    Vector Flip{1.0, 1.0, 1.0};
    Vector Offset;
};

struct Black_Hole_Warp : Warps_Struct
{
    Vector Center;
    Vector Repeat_Vector;
    Vector Uncertainty_Vector;
    double Strength = 1.0;
    double Radius = 1.0;
    double Radius_Squared = 1.0;
    double Inverse_Radius = 1.0;
    double Falloff = 2.0;
    short Inverse = 0;
    short Hole_Type = 0;  // only 0 has an effect
    short Repeat = 0;
    short Uncertain = 0;
};

struct Transform_Warp : Warps_Struct
{
    Transform_Struct Trans;
};

struct Cylindrical_Warp : Warps_Struct
{
    Vector Orientation{0.0, 0.0, 1.0};
    double Dist_Exp = 0.0;
};

struct Spherical_Warp : Warps_Struct
{
    Vector Orientation{0.0, 0.0, 1.0};
    double Dist_Exp = 0.0;
};

struct Toroidal_Warp : Warps_Struct
{
    Vector Orientation{0.0, 0.0, 1.0};
    double Dist_Exp = 0.0;
    double Major_Radius = 1.0;
};

struct Planar_Warp : Warps_Struct
{
    Vector Orientation{0.0, 0.0, 1.0};
    double Offset = 0.0;
};

// A record of the type with its defaults; a type outside 1..9 is fatal "Unknown Warp type %d.".
Warps_Struct* Create_Warp(int type);
// Each record copied whole, in the same order; null gives null.
Warps_Struct* Copy_Warps(const Warps_Struct* list);
void Destroy_Warps(Warps_Struct* list);

// A turbulence record with the defaults of WARP_CLASSIC_TURB.
Turb_Struct* Create_Turb();

// The point passed through the pattern's warps from the head of the list, each coordinate then clamped to
// [-1e17, 1e17] (a NaN coordinate becomes 0).
void Warp_EPoint(Vector& result, const Vector& point, const Pattern_Struct* pattern);
// Only the classic turbulence (the last warp) and the clamp.
void Warp_Classic_Turb(Vector& result, const Vector& point, const Pattern_Struct* pattern);
// A normal taken into (Warp_Normal) or back out of (UnWarp_Normal) the pattern's space through its transform
// warps, head first; normalised before and after unless keep_length is set.
void Warp_Normal(Vector& result, const Vector& normal, const Pattern_Struct* pattern, bool keep_length);
void UnWarp_Normal(Vector& result, const Vector& normal, const Pattern_Struct* pattern, bool keep_length);
