// The blob: an implicit surface where the summed field of its components equals the threshold. A
// component is a sphere, an ellipsoid (a sphere with a transform of its own) or a cylinder (kept as its
// body and two closing hemispheres); inside its radius of influence its field falls smoothly from its
// strength at the centre to zero at the radius, and negative strengths subtract. A tree of bounding
// spheres keeps every query to the components near the ray or point.
#pragma once

#include <vector>

#include "foundation/bsphere.h"
#include "foundation/objects.h"
#include "foundation/qvx_mem.h"

struct Texture_Struct;

// Component kinds. Bit 0 is never part of one: an interval event sets it to mark an exit.
inline constexpr short BLOB_SPHERE = 2;
inline constexpr short BLOB_CYLINDER = 4;
inline constexpr short BLOB_ELLIPSOID = 8;
inline constexpr short BLOB_BASE_HEMISPHERE = 16;
inline constexpr short BLOB_APEX_HEMISPHERE = 32;

inline constexpr int MAX_BLOB_COMPONENTS = 1000000;

struct Blob_Element_Struct
{
    short Kind = 0;
    int Index = 0;        // the position in Components, and in the blob's Element_Textures
    Vector Center;        // of a sphere (blob space) or an ellipsoid (its own frame); zero for cylinder parts
    double Length = 0.0;  // of a cylinder along its local z axis, shared by its hemispheres
    double Radius2 = 0.0;
    // Inside the radius the field at squared distance d2 is (c0 d2 + c1) d2 + c2. The parser puts the
    // strength in c2; Make_Blob derives the others.
    double Field_Coefficients[3] = {};
    double Quartic_Scratch[5] = {};     // the field along the current ray while the ray is inside the component
    Texture_Struct* Texture = nullptr;  // as parsed; read until Make_Blob
    // Its own frame: shared by a cylinder's three parts (base at the origin, axis along +z, unit scale),
    // an ellipsoid's accumulated transform, null for a sphere.
    Transform_Struct* Trans = nullptr;
};

struct Blob_Interval_Struct
{
    int Event_Kind;      // the component's kind, bit 0 set for an exit
    double Event_Depth;  // along the normalised ray in blob space
    Blob_Element_Struct* Element;
};

template <class T> using Blob_Array = std::vector<T, Counting_Allocator<T>>;

// Shared between copies. The ray test writes Intervals and the components' scratch: blob queries are not
// reentrant.
struct Blob_Data_Struct
{
    int References = 1;
    int Number_Of_Components = 0;  // a cylinder counts three
    double Threshold = 0.0;
    Blob_Array<Blob_Element_Struct> Components;
    Blob_Array<Blob_Interval_Struct> Intervals;  // two per component
    BSphere_Tree_Struct* Sphere_Tree = nullptr;  // null when the hierarchy is off
};

struct Blob_Struct : Object_Struct
{
    Blob_Data_Struct* Blob_Data = nullptr;
    // One per component, by Index; null takes the blob's own texture. Each object owns its own.
    Texture_Struct** Element_Textures = nullptr;

    static constexpr const char* What = "blob";
};

// A parsed component.
struct Blob_List_Struct
{
    Blob_Element_Struct Element;
    Blob_List_Struct* Next = nullptr;
};

extern const Methods_Struct Blob_Methods;

Blob_Struct* Create_Blob();
Blob_List_Struct* Create_Blob_List_Element();

// The modifiers of one component before Make_Blob; each also moves the component's texture.
void Translate_Blob_Element(Blob_Element_Struct* element, const Vector& offset);
void Rotate_Blob_Element(Blob_Element_Struct* element, const Vector& degrees);
void Scale_Blob_Element(Blob_Element_Struct* element, const Vector& factors);
void Transform_Blob_Element(Blob_Element_Struct* element, const Transform_Struct& trans);
void Invert_Blob_Element(Blob_Element_Struct* element);  // negates the strength

// The shared data and the texture array from the parsed list (count nodes), before the object modifiers.
void Create_Blob_Element_Texture_List(Blob_Struct* blob, Blob_List_Struct* list, int count);
// The components from the list, whose nodes it frees; then the box and the hierarchy.
void Make_Blob(Blob_Struct* blob, double threshold, Blob_List_Struct* list, int count);
void Compute_Blob_BBox(Blob_Struct* blob);

void Test_Blob_Opacity(Blob_Struct* blob);
// The distinct textures whose components reach the world point, with weights summing to 1. The lists may
// be made longer (and moved) to hold one entry per component.
void Determine_Blob_Textures(Blob_Struct* blob, const Vector& point, int* count, Texture_Struct*** textures,
                             double** weights);

// Whether the running quartic (highest power first) may cross zero on [t0, t1]: its Bernstein
// coefficients over the interval bound it, so without a sign change among them there is no root.
bool Blob_Interval_May_Have_Root(const double q[5], double t0, double t1);

// The stack of every tree walk, kept for a frame; both accept being called again.
void Init_Blob_Queue();
void Destroy_Blob_Queue();
