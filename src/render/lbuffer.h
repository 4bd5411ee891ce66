// Light buffers: the scene's bounding slabs projected onto the six faces of a cube round each point light,
// so that a shadow ray toward the light tests only the objects whose projections hold its direction.
#pragma once

#include "foundation/vector.h"

struct Light_Source_Struct;
struct Object_Struct;
struct Project_Tree_Node_Struct;
struct Ray_Struct;
struct istk_entry;
struct istack_struct;

// Hits this near the shadow ray's origin are the surface it starts from.
inline constexpr double LIGHT_BUFFER_MIN_DEPTH = 0.001;

// After the slab tree: switches the buffers off for the run when shadows or slabs are off, else builds the
// trees of every light that can use them.
void Build_Light_Buffers();
void Destroy_Light_Buffers();  // safe to call twice

// The face (0 to 5: +x, -x, +y, -y, +z, -z) that a ray toward the light along to_light reaches it through
// (the face that -to_light leaves the light through), and the integer position of -to_light on it.
struct Light_Face_Position
{
    int face;
    int x;
    int y;
};
Light_Face_Position Light_Face_Toward(const Vector& to_light);

// The nearest hit within one face's tree that lies beyond LIGHT_BUFFER_MIN_DEPTH and before best->Depth;
// best receives it and *blocker the leaf's object. The leaves are tested on the open stack given.
bool Intersect_Light_Tree(const Ray_Struct& ray, Project_Tree_Node_Struct* root, int x, int y, istk_entry* best,
                          Object_Struct** blocker, Light_Source_Struct* light, istack_struct& stack);
