// Constructive solid geometry: a union shows every child, a merge the same solid without the inner
// surfaces, an intersection the common part; a difference is an intersection whose children after the
// first-written one are inverted. CSG objects filter their children's hits, answer inside tests from their
// children, pass transforms down, take their box from their children and, for cutaway textures, tell the
// shading code which children's textures apply at a point.
#pragma once

#include "foundation/objects.h"

// The children run in reverse order of the scene text: the child written first is the last in the list.
struct CSG_Struct : Compound_Object_Struct
{
    int Split_Union = 0;  // unions only: 1 when the union is split into the scene
};

extern const Methods_Struct CSG_Union_Methods;  // also light groups
extern const Methods_Struct CSG_Merge_Methods;
extern const Methods_Struct CSG_Intersection_Methods;  // also differences

inline bool Is_CSG(const Object_Struct& object)
{
    return object.Methods == &CSG_Union_Methods || object.Methods == &CSG_Merge_Methods ||
           object.Methods == &CSG_Intersection_Methods;
}

CSG_Struct* Create_CSG_Union();
CSG_Struct* Create_CSG_Merge();
CSG_Struct* Create_CSG_Intersection();

// Sets the box from the children once they are complete.
void Compute_CSG_BBox(Object_Struct* csg);

// The textures of the children that contain the point, each with weight 1/count. The lists may be grown
// (and moved) by the shading code first; textures and weights then point at the current ones.
void Determine_CSG_Textures(CSG_Struct* csg, const Vector& point, int* count, Texture_Struct*** textures,
                            double** weights);
// The recursive worker: counts the contributions, and stores them when textures is not null.
void Find_CSG_Textures(Compound_Object_Struct* csg, const Vector& point, int* count, Texture_Struct** textures);
