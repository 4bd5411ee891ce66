// The bounding-sphere hierarchy of blobs: a tree of spheres over the components, built by the same plan
// as the bounding slabs (sort along the widest spread, split where the weighted sizes are least), with
// squared radii in place of box areas. The blob walks and destroys the tree itself.
#pragma once

#include <cstddef>

#include "foundation/vector.h"

// One node. An inner node owns its child array and its children; a leaf points at its blob component,
// which it never owns.
struct BSphere_Tree_Struct
{
    int Entries = 0;  // number of children; 0 for a leaf
    Vector Center;
    double Radius_Squared = 0.0;
    void* Node = nullptr;  // BSphere_Tree_Struct** of an inner node, the component of a leaf

    BSphere_Tree_Struct** Children() const { return static_cast<BSphere_Tree_Struct**>(Node); }
};

// The tree over count leaves (Entries 0, sphere and component set) into *root. *elements has room for at
// least 2 × count pointers; the builder may enlarge it and updates the caller's pointer, and the caller
// frees it afterwards. With count below 1 nothing is built.
void Build_Bounding_Sphere_Hierarchy(BSphere_Tree_Struct** root, size_t count, BSphere_Tree_Struct*** elements);
// The node and everything below it, leaves included; null allowed.
void Destroy_Bounding_Sphere_Hierarchy(BSphere_Tree_Struct* node);

// The smallest sphere of the two constructions below that holds both: the outer one when one holds the
// other, else the sphere spanning both along the line of their centres.
void Merge_Spheres(Vector& center, double& radius_squared, const Vector& center1, double radius_squared1,
                   const Vector& center2, double radius_squared2);
