// The object model: the head that every scene object begins with, the method table that gives each kind
// its behaviour, the intersection record and the pooled stacks that shapes push their hits on, and the
// operations that work on any object (nearest hit, inside, transform, copy, invert, destroy).
#pragma once

#include <limits>

#include "foundation/bbox.h"
#include "foundation/matrices.h"
#include "foundation/ray.h"
#include "foundation/statsqvx.h"
#include "foundation/vector.h"

struct Texture_Struct;       // texture layers (texture module)
struct Interior_Struct;      // interiors (texture module)
struct Light_Source_Struct;  // light sources (renderer)
struct Object_Struct;
struct istk_entry;
struct istack_struct;

// ---- Kind bits of Object_Struct::Type ----
inline constexpr int PATCH_TYPE_FLAG = 0x1;           // no inside: triangles, patches, mesh, light source
inline constexpr int TEXTURED_TYPE_FLAG = 0x2;        // given a texture; a CSG takes it from any child
inline constexpr int COMPOUND_TYPE_FLAG = 0x4;        // a Compound_Object_Struct with children
inline constexpr int STURM_TYPE_FLAG = 0x8;           // the sturm modifier is allowed
inline constexpr int LIGHT_SOURCE_TYPE_FLAG = 0x20;   // a light source
inline constexpr int CSG_CHILD_TYPE_FLAG = 0x100;     // child of a CSG or light group
inline constexpr int HIERARCHY_TYPE_FLAG = 0x200;     // the hierarchy modifier is allowed
inline constexpr int LIGHT_CSG_TYPE_FLAG = 0x400;     // a CSG whose children are all light sources
inline constexpr int LIGHT_GROUP_TYPE_FLAG = 0x800;   // a light group (a union)
inline constexpr int GROUP_LIGHT_TYPE_FLAG = 0x1000;  // a light source inside a light group
inline constexpr int DIFFERENCE_TYPE_FLAG = 0x2000;   // an intersection made by difference

// ---- Modifier bits of Object_Struct::Flags ----
inline constexpr unsigned NO_SHADOW_FLAG = 0x1;
inline constexpr unsigned CLOSED_FLAG = 0x2;
inline constexpr unsigned INVERTED_FLAG = 0x4;
inline constexpr unsigned SMOOTHED_FLAG = 0x8;
inline constexpr unsigned CYLINDER_FLAG = 0x10;
inline constexpr unsigned DEGENERATE_FLAG = 0x20;
inline constexpr unsigned STURM_FLAG = 0x40;
inline constexpr unsigned OPAQUE_FLAG = 0x80;
inline constexpr unsigned MULTITEXTURE_FLAG = 0x100;
inline constexpr unsigned INFINITE_FLAG = 0x200;
inline constexpr unsigned HIERARCHY_FLAG = 0x400;
inline constexpr unsigned HOLLOW_FLAG = 0x800;
inline constexpr unsigned HOLLOW_SET_FLAG = 0x1000;
inline constexpr unsigned UV_MAPPING_FLAG = 0x2000;
inline constexpr unsigned DOUBLE_ILLUMINATE_FLAG = 0x4000;
inline constexpr unsigned NO_IMAGE_FLAG = 0x8000;
inline constexpr unsigned NO_REFLECTION_FLAG = 0x10000;
inline constexpr unsigned NO_GLOBAL_LIGHTS_FLAG = 0x20000;
inline constexpr unsigned PHOTON_TARGET_FLAG = 0x40000;
inline constexpr unsigned PHOTON_PASS_THROUGH_FLAG = 0x80000;
inline constexpr unsigned PHOTON_REFLECTION_ON_FLAG = 0x100000;
inline constexpr unsigned PHOTON_REFLECTION_OFF_FLAG = 0x200000;
inline constexpr unsigned PHOTON_REFRACTION_ON_FLAG = 0x400000;
inline constexpr unsigned PHOTON_REFRACTION_OFF_FLAG = 0x800000;
inline constexpr unsigned PHOTON_NO_COLLECT_FLAG = 0x1000000;
inline constexpr unsigned BOUND_LIMITS_FLAG = 0x2000000;  // the bounding list narrows an unbounded or larger own box

// The eleven operations of a kind, in this order. A table is filled with designated initialisers, and its
// address identifies the kind.
struct Methods_Struct
{
    // Pushes every hit along the ray that lies inside the object's clipping list; true when one was pushed.
    bool (*All_Intersections)(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits);
    // Inverted objects answer the complement.
    bool (*Inside)(const Vector& point, Object_Struct* object);
    void (*Normal)(Vector& result, Object_Struct* object, const istk_entry& hit);
    void (*UVCoord)(UV_Vect& result, Object_Struct* object, const istk_entry& hit);
    Object_Struct* (*Copy)(Object_Struct* object);
    // The vector (offset, degrees, factors) and the same change as a transform, built by the caller.
    void (*Translate)(Object_Struct* object, const Vector& offset, const Transform_Struct& trans);
    void (*Rotate)(Object_Struct* object, const Vector& degrees, const Transform_Struct& trans);
    void (*Scale)(Object_Struct* object, const Vector& factors, const Transform_Struct& trans);
    void (*Transform)(Object_Struct* object, const Transform_Struct& trans);
    void (*Invert)(Object_Struct* object);
    // Frees the kind's own parts (Trans included) and the record.
    void (*Destroy)(Object_Struct* object);
};

// The head of every object; the kind's own fields follow in a derived record of the same allocation.
// A new head is the creator's default: no links, Type and Flags 0, the infinite box.
struct Object_Struct
{
    const Methods_Struct* Methods = nullptr;
    int Type = 0;
    Object_Struct* Sibling = nullptr;             // next object of the same list
    Texture_Struct* Texture = nullptr;            // owned
    Texture_Struct* Interior_Texture = nullptr;   // owned
    Interior_Struct* Interior = nullptr;          // reference-counted
    Object_Struct* Bound = nullptr;               // owned list
    Object_Struct* Clip = nullptr;                // owned list; may be the very same list as Bound
    Light_Source_Struct* Local_Lights = nullptr;  // light-group lights; not owned
    Bounding_Box_Struct BBox = Infinite_BBox();   // world box
    Transform_Struct* Trans = nullptr;            // the shape's own transform, owned by the kind
    Transform_Struct* UV_Trans = nullptr;         // every object transform since creation; owned
    float Photon_Spacing = 0.0f;
    unsigned Flags = 0;
};

// A CSG, light group or light source: a head and its children, linked through Sibling, owned.
struct Compound_Object_Struct : Object_Struct
{
    Object_Struct* Children = nullptr;
};

// A light source that stands for nothing but light: it has no looks-like shape. Inside tests and CSG skip it.
inline bool Is_Shapeless_Light(const Object_Struct& object)
{
    return (object.Type & LIGHT_SOURCE_TYPE_FLAG) != 0 &&
           static_cast<const Compound_Object_Struct&>(object).Children == nullptr;
}

// One intersection. Pushers fill every field they own; the stack zeroes its entries when it is made.
struct istk_entry
{
    double Depth;
    Vector Point;
    Vector Normal;  // written by the shading code, or at push time by shapes that know it
    Vector Perturbed_Normal;
    UV_Vect UV;  // most pushes store the point's x and y
    Object_Struct* Object;
    int Shape_Int1;  // box side, cone part, curve segment
    int Shape_Int2;
    double Shape_Double1;  // curve parameter
    void* Shape_Pointer;   // the mesh triangle hit
    Object_Struct* CSG;    // the CSG whose cutaway textures apply at this hit, or null
};

// Room for one entry that is not cleared first, for a search that fills the entry whole when it finds a hit
// and whose caller reads no more than the depth it set otherwise.
union Unset_Hit
{
    istk_entry entry;
    Unset_Hit() {}
};

// A pooled stack of intersections. It holds at most Max_Entries - 1 entries: the entry at index Top is the
// one being filled, and a push onto a full stack overwrites it again.
struct istack_struct
{
    istack_struct* Next;        // link of the free list
    istk_entry* Stack_Entries;  // Max_Entries entries
    unsigned Max_Entries;
    unsigned Top;
};

// The capacity given to each newly made stack (64 at program start; the scene's max_intersections).
extern int Max_Intersections;
extern istack_struct* free_istack;
extern int Number_of_istacks;

istack_struct* Create_IStack();  // a new stack of Max_Intersections entries (at least 2)
void Destroy_IStacks();          // frees the whole pool

inline istack_struct* open_istack()
{
    istack_struct* stack = free_istack;
    if (stack == nullptr)
        stack = Create_IStack();
    else
        free_istack = stack->Next;
    stack->Top = 0;
    return stack;
}

inline void close_istack(istack_struct* stack)
{
    stack->Next = free_istack;
    free_istack = stack;
}

// Completes a push of the entry at Top.
inline void incstack(istack_struct& stack)
{
    if (stack.Top + 1 < stack.Max_Entries)
        ++stack.Top;
    else
        Count(STAT_ISTACK_OVERFLOWS);
}

// The entry a push fills.
inline istk_entry& Stack_Top(istack_struct& stack)
{
    return stack.Stack_Entries[stack.Top];
}

// Opens a pooled stack for a scope and gives it back at its end.
class Local_IStack
{
public:
    Local_IStack() : stack_(open_istack()) {}
    ~Local_IStack() { close_istack(stack_); }
    Local_IStack(const Local_IStack&) = delete;
    Local_IStack& operator=(const Local_IStack&) = delete;

    istack_struct& operator*() const { return *stack_; }
    istack_struct* operator->() const { return stack_; }

private:
    istack_struct* stack_;
};

// Who sees an object: camera rays skip NO_IMAGE objects and reflected rays NO_REFLECTION ones; while
// photons are shot, NO_SHADOW objects are skipped. Both globals belong to the renderer.
extern int backtraceFlag;      // 1 while photons are shot
extern int In_Reflection_Ray;  // 1 while a reflected ray is traced

inline bool Visible_To_Ray(const Object_Struct& object)
{
    if (backtraceFlag == 0)
        return !(((object.Flags & NO_IMAGE_FLAG) != 0 && In_Reflection_Ray != 1) ||
                 ((object.Flags & NO_REFLECTION_FLAG) != 0 && In_Reflection_Ray != 0));
    return (object.Flags & NO_SHADOW_FLAG) == 0;
}

// ---- Generic operations on any object ----

bool Point_In_Clip_List(const Vector& point, Object_Struct* clip);

// True when the point is inside every object of the list; an empty list is true and counts nothing.
inline bool Point_In_Clip(const Vector& point, Object_Struct* clip)
{
    return clip == nullptr || Point_In_Clip_List(point, clip);
}

bool Inside_Object(const Vector& point, Object_Struct* object);
bool Ray_In_Bound_List(const Ray_Struct& ray, Object_Struct* bound);

inline bool Ray_In_Bound(const Ray_Struct& ray, Object_Struct* bound)
{
    return bound == nullptr || Ray_In_Bound_List(ray, bound);
}

// Pops the whole stack and gives the index of the nearest entry, or -1 when no depth was below +infinity
// (none pushed, or all not numbers). Among equal depths the entry popped first, pushed last, wins.
inline int Pop_Nearest(istack_struct& stack)
{
    double nearest = std::numeric_limits<double>::infinity();
    int index = -1;
    while (stack.Top > 0) {
        --stack.Top;
        const double depth = stack.Stack_Entries[stack.Top].Depth;
        if (depth < nearest) {
            nearest = depth;
            index = static_cast<int>(stack.Top);
        }
    }
    return index;
}

// The nearest hit of the object, its bounding list passed, as an entry of the given stack. After a miss
// the stack may still hold entries: every caller gives it back at once, and opening one empties it.
inline const istk_entry* Nearest_Hit(Object_Struct* object, const Ray_Struct& ray, istack_struct& stack)
{
    if (!Ray_In_Bound(ray, object->Bound))
        return nullptr;
    if (!object->Methods->All_Intersections(object, ray, stack))
        return nullptr;
    const int index = Pop_Nearest(stack);
    return index < 0 ? nullptr : &stack.Stack_Entries[index];
}

// Nearest hit of one object, its bounding list tested first. best is written only when the answer is true.
// Inline, as the leaf test of every tree walk: most leaves are missed, and a miss then costs no call.
inline bool Intersection(istk_entry* best, Object_Struct* object, const Ray_Struct& ray)
{
    if (object == nullptr)
        return false;
    Local_IStack stack;
    const istk_entry* hit = Nearest_Hit(object, ray, *stack);
    if (hit == nullptr)
        return false;
    *best = *hit;
    return true;
}

// The same, but the hit is taken only when it is strictly nearer than best->Depth (the tree walk). Always
// inlined: as a call, the leaf test of the scene and vista walks paid some 20 instructions for it.
[[gnu::always_inline]] inline bool Intersection_Nearer(istk_entry* best, Object_Struct* object, const Ray_Struct& ray)
{
    if (object == nullptr)
        return false;
    Local_IStack stack;
    const istk_entry* hit = Nearest_Hit(object, ray, *stack);
    if (hit == nullptr || !(hit->Depth < best->Depth))
        return false;
    *best = *hit;
    return true;
}

// A null object does nothing.
void Translate_Object(Object_Struct* object, const Vector& offset, const Transform_Struct& trans);
void Rotate_Object(Object_Struct* object, const Vector& degrees, const Transform_Struct& trans);
void Scale_Object(Object_Struct* object, const Vector& factors, const Transform_Struct& trans);
void Transform_Object(Object_Struct* object, const Transform_Struct& trans);
void Invert_Object(Object_Struct* object);

Object_Struct* Copy_Object(Object_Struct* object);  // null for null
void Destroy_Object(Object_Struct* list);           // the whole sibling list; null does nothing
void Destroy_Single_Object(Object_Struct** link);   // the one object *link; *link becomes its Sibling

// u, v = the hit point's x and y.
void Default_UVCoord(UV_Vect& result, Object_Struct* object, const istk_entry& hit);
