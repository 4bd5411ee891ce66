// The vista buffer: the scene's bounding slabs projected onto the image once a frame, so that a camera
// ray tests only the objects whose projections hold its pixel's column, after each row has pruned those
// that miss its row.
#pragma once

#include "foundation/colour.h"

struct Project_Tree_Node_Struct;
struct Ray_Struct;
struct istk_entry;

extern Project_Tree_Node_Struct* Root_Vista;  // null when there is none

// After the slab tree: switches the buffer off for the run when the scene's camera cannot use it, else
// builds it.
void Build_Vista_Buffer();
void Destroy_Vista_Buffer();  // safe to call twice
// Draws the projected rectangles on the preview when the options ask for it.
void Draw_Vista_Buffer();
// Marks the nodes that cannot contribute to an image row; before the row's camera rays.
void Prune_Vista_Tree(int row);

// Traces one camera ray of the given pixel through the vista tree and shades it, as Trace does; returns
// its depth. The tree holds what the image shows: a pixel beyond its edges, which the radiosity pretrace
// samples, is traced by Trace itself.
double Trace_Primary_Ray(const Ray_Struct& ray, Colour& colour, double weight, int column, int row);
bool intersect_vista_tree(const Ray_Struct& ray, Project_Tree_Node_Struct* root, int column, istk_entry* best);
