// Light sources: point, spot, cylinder and shadowless lights, area lights and their sample grid. A light is
// a compound object of the scene (its one child is its optional looks_like shape) and is also linked into
// the scene's or a light group's light list. do_light gives the ray from a point toward a light and the
// light arriving there; Attenuate_Light gives the cone and distance fall-off.
#pragma once

#include "foundation/colour.h"
#include "foundation/objects.h"
#include "foundation/ray.h"
#include "foundation/vector.h"

struct Blend_Map_Struct;
struct Project_Tree_Node_Struct;

// Light_Source_Struct::Light_Type
inline constexpr char LIGHT_POINT = 1;
inline constexpr char LIGHT_SPOT = 2;
inline constexpr char LIGHT_SHADOWLESS = 3;
inline constexpr char LIGHT_CYLINDER = 4;

// Children holds the looks_like shape, or null. The defaults are those of Create_Light_Source.
struct Light_Source_Struct : Compound_Object_Struct
{
    Colour Light_Colour{1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    Vector Direction{0.0, 0.0, 0.0};  // unit vector from Location toward Point_At
    Vector Location{0.0, 0.0, 0.0};   // the centre of an area light
    Vector Point_At{0.0, 0.0, 1.0};
    Vector Area_Axis1{0.0, 0.0, 1.0};  // full extent of an area light along its first grid direction
    Vector Area_Axis2{0.0, 1.0, 0.0};
    double Tightness = 0.0;                     // exponent of the cone's falloff
    double Radius = 0.0;                        // spot: cosine of the hotspot angle; cylinder: distance from the axis
    double Falloff = 0.0;                       // spot: cosine of the edge angle; cylinder: distance where light ends
    double Fade_Distance = 0.0;                 // 0: no distance fade
    double Fade_Power = 0.0;                    // 0: no distance fade
    Light_Source_Struct* Next_Light = nullptr;  // the scene's or a light group's list
    char Light_Type = LIGHT_POINT;
    char Area_Light = 0;
    char Jitter = 0;
    char Orient = 0;
    char Circular = 0;
    char Parallel = 0;  // every light ray follows Direction
    char Photon_Area_Light = 0;
    int Area_Size1 = 0;  // grid points along Area_Axis1
    int Area_Size2 = 0;
    int Adaptive_Level = 100;
    int Media_Attenuation = 0;
    int Media_Interaction = 1;
    Colour** Area_Grid = nullptr;                    // Area_Size1 rows of Area_Size2 colours; red -1: not yet computed
    Object_Struct* Last_Blocking_Object = nullptr;   // shadow cache; not owned
    Object_Struct* Projected_Through = nullptr;      // owned
    Blend_Map_Struct* Colour_Map = nullptr;          // counted reference
    Project_Tree_Node_Struct* Light_Buffer[6] = {};  // one tree per cube face

    static constexpr const char* What = "light_source";  // allocation description
};

extern const Methods_Struct Light_Source_Methods;

// A new light: Type PATCH | COMPOUND | LIGHT_SOURCE, Flags NO_SHADOW, the infinite box.
Light_Source_Struct* Create_Light_Source();

// rows pointers to rows of columns colours, all counted ("area light"); both sizes at least 1.
Colour** Create_Light_Grid(int rows, int columns);
void Destroy_Light_Grid(Colour** grid, int rows);  // null does nothing

// The ray from point toward the light (unit direction, interiors of the eye ray), the distance along it and
// the light colour arriving there. A point where no direction exists (at the light itself, or a cylinder
// light whose Point_At is its Location) gets colour 0.
void do_light(Light_Source_Struct* light, double& distance, Ray_Struct& light_ray, const Ray_Struct& eye_ray,
              const Vector& point, Colour& colour);
// The product of the spot or cylinder cone fall-off and the distance fade, for a light ray from a point.
double Attenuate_Light(const Light_Source_Struct* light, const Ray_Struct& light_ray, double distance);

// The direction from point toward the light and the distance along it, before a parallel light turns
// them: along a cylinder light's axis to the plane across it at Location, else straight to Location.
// False where no direction exists (the point is the light's location, the axis has no length).
bool Light_Direction(const Light_Source_Struct& light, const Vector& point, Vector& direction, double& distance);
// A parallel light's rays all run one way, and the distance shrinks to the part along it: an area light's
// from Point_At toward Location (false when those coincide), any other's against Direction.
bool Parallel_Light_Direction(const Light_Source_Struct& light, Vector& direction, double& distance);
