// The atmosphere of the scene as the tracer sees it: the background and sky sphere of rays that leave the
// scene, and along a segment that ends at a hit the rainbows, the scene media and the fogs, in that order.
#pragma once

#include "foundation/colour.h"
#include "foundation/matrices.h"
#include "foundation/objects.h"
#include "foundation/ray.h"
#include "foundation/vector.h"

struct Pigment_Struct;
struct Turb_Struct;

inline constexpr int FOG_CONSTANT = 1;
inline constexpr int FOG_GROUND = 2;

struct Fog_Struct
{
    int Type = FOG_CONSTANT;  // an unknown type is constant fog
    double Distance = 0.0;    // where the fog leaves 1/e of the light; |Distance| <= 1e-10 is no fog
    double Fog_Alt = 0.0;     // ground fog: height scale; 0 is fog only at or below Fog_Offset
    double Fog_Offset = 0.0;  // ground fog: full density below this height
    Colour Fog_Colour;
    Vector Up{0.0, 1.0, 0.0};
    Turb_Struct* Turb = nullptr;  // owned
    float Turb_Depth = 0.5f;
    Fog_Struct* Next = nullptr;
};

// Angles in radians. Angle is where the colour map starts: the scene's angle less half the width.
struct Rainbow_Struct
{
    double Distance = 1e7;
    double Jitter = 0.0;
    double Angle = 0.0;
    double Width = 0.0;
    double Arc_Angle = 180.0;  // half the arc, from Up in the up/right plane
    double Falloff_Angle = 180.0;
    double Falloff_Width = 0.0;  // Arc_Angle - Falloff_Angle
    Vector Direction{0.0, 0.0, 0.0};
    Vector Up{0.0, 1.0, 0.0};
    Vector Right{1.0, 0.0, 0.0};
    Pigment_Struct* Pigment = nullptr;  // the gradient of the colour map; owned
    Rainbow_Struct* Next = nullptr;
};

struct Skysphere_Struct
{
    int Count = 0;
    Pigment_Struct** Pigments = nullptr;  // Count owned pigments, evaluated from the last to the first
    Transform_Struct* Trans = nullptr;    // owned
};

// Called once per frame (and the second at close-down); the second gives back the media scratch levels.
void Initialize_Atmosphere_Code();
void Deinitialize_Atmosphere_Code();

// The colour of a ray that hits nothing.
void Do_Infinite_Atmosphere(const Ray_Struct& ray, Colour& colour);
// Changes the colour seen at the hit by what lies between the ray origin and the hit; light_ray is 1 for
// shadow rays, which see no rainbow and gain no fog colour.
void Do_Finite_Atmosphere(const Ray_Struct& ray, istk_entry* hit, Colour& colour, int light_ray);

// Each destroy frees one record (null allowed); copies are deep and not linked anywhere.
Fog_Struct* Create_Fog();
Fog_Struct* Copy_Fog(const Fog_Struct* fog);
void Destroy_Fog(Fog_Struct* fog);
Rainbow_Struct* Create_Rainbow();
Rainbow_Struct* Copy_Rainbow(const Rainbow_Struct* rainbow);
void Destroy_Rainbow(Rainbow_Struct* rainbow);
Skysphere_Struct* Create_Skysphere();
Skysphere_Struct* Copy_Skysphere(const Skysphere_Struct* sky);
void Destroy_Skysphere(Skysphere_Struct* sky);
void Rotate_Skysphere(Skysphere_Struct* sky, const Vector& degrees);
void Scale_Skysphere(Skysphere_Struct* sky, const Vector& factors);
void Translate_Skysphere(Skysphere_Struct* sky, const Vector& offset);
void Transform_Skysphere(Skysphere_Struct* sky, const Transform_Struct* trans);
