// Rays: a line and the stack of interiors (media, index of refraction) of the objects the ray is inside,
// outermost first. Refraction and media push an interior when a ray enters an object and remove it when
// the ray leaves.
#pragma once

#include <algorithm>

#include "foundation/vector.h"

struct Interior_Struct;

inline constexpr int MAX_CONTAINING_OBJECTS = 100;

// Ray_Flags: a shadow ray cast toward a light. Merges let such rays see hidden children that cast shadows.
inline constexpr unsigned LIGHT_RAY_FLAG = 0x1;

[[noreturn]] void Containing_Index_Error();  // "Containing index too high."
[[noreturn]] void Too_Many_Enters_Error();   // "Too many nested refracting objects."
[[noreturn]] void Too_Many_Exits_Error();    // "Too many exits from refractions."

// Every new ray is inside nothing and has no flags. Only the used entries of the interior stack are ever
// read or copied, so a copy of a ray costs what its stack holds.
struct Ray_Struct
{
    Vector Origin;
    Vector Direction;         // kept at unit length by the callers
    int Interior_Index = -1;  // innermost entry of Interiors; -1 when inside nothing
    unsigned Ray_Flags = 0;
    Interior_Struct* Interiors[MAX_CONTAINING_OBJECTS];  // entries above Interior_Index are not set

    Ray_Struct() {}
    Ray_Struct(const Vector& origin, const Vector& direction) : Origin(origin), Direction(direction) {}
    Ray_Struct(const Ray_Struct& other)
        : Origin(other.Origin), Direction(other.Direction), Interior_Index(other.Interior_Index),
          Ray_Flags(other.Ray_Flags)
    {
        std::copy_n(other.Interiors, Interior_Index + 1, Interiors);
    }
    Ray_Struct& operator=(const Ray_Struct& other)
    {
        if (this != &other) {
            Origin = other.Origin;
            Direction = other.Direction;
            Interior_Index = other.Interior_Index;
            Ray_Flags = other.Ray_Flags;
            std::copy_n(other.Interiors, Interior_Index + 1, Interiors);
        }
        return *this;
    }
};

inline void Initialize_Ray_Containers(Ray_Struct& ray, unsigned flags)
{
    ray.Interior_Index = -1;
    ray.Ray_Flags = flags;
}

// The interior stack only; origin, direction and flags stay.
inline void Copy_Ray_Containers(Ray_Struct& dest, const Ray_Struct& src)
{
    if (src.Interior_Index >= MAX_CONTAINING_OBJECTS)
        Containing_Index_Error();
    dest.Interior_Index = src.Interior_Index;
    if (src.Interior_Index >= 0)
        std::copy_n(src.Interiors, src.Interior_Index + 1, dest.Interiors);
}

inline void Ray_Enter(Ray_Struct& ray, Interior_Struct* interior)
{
    if (ray.Interior_Index + 1 >= MAX_CONTAINING_OBJECTS)
        Too_Many_Enters_Error();
    ray.Interiors[++ray.Interior_Index] = interior;
}

// Removes entry i; the entries above it move down by one.
inline void Ray_Exit(Ray_Struct& ray, int i)
{
    if (ray.Interior_Index < 0)
        Too_Many_Exits_Error();
    if (i >= 0 && i < ray.Interior_Index)
        std::copy(ray.Interiors + i + 1, ray.Interiors + ray.Interior_Index + 1, ray.Interiors + i);
    --ray.Interior_Index;
}

// The index of the first (outermost) entry equal to the interior, or -1.
inline int Interior_In_Ray_Container(const Ray_Struct& ray, const Interior_Struct* interior)
{
    for (int i = 0; i <= ray.Interior_Index; i++)
        if (ray.Interiors[i] == interior)
            return i;
    return -1;
}
