// The radiosity sample tree: a loose octree over all of space whose cells are addressed by integer
// coordinates at a power-of-two size. A sample sits in the cell of the size of its region of influence, so
// a query descends only into cells whose enlarged regions contain the point. The tree is also written to
// and read from the text cache file of an interrupted render.
#pragma once

#include <cstdio>

#include "foundation/vector.h"

// One radiosity sample.
struct ot_block_struct
{
    ot_block_struct* Next_Block = nullptr;
    Vector Sample_Point;
    Vector Sample_Normal;
    float Gradient[3][3] = {};  // [axis][channel]; not kept in cache files
    float Irradiance[3] = {};
    float Mean_Distance = 0.0f;
    float Closest_Distance = 0.0f;
    Vector Closest_Direction;
    short Trace_Depth = 1;
};

struct ot_id_struct
{
    int Cell_X = 0, Cell_Y = 0, Cell_Z = 0;
    int Size_Exponent = 0;  // the exponent field of the cell size as a float: size 2^(Size_Exponent - 127)
};

struct ot_node_struct
{
    ot_id_struct Node_Id;
    ot_block_struct* Samples = nullptr;
    ot_node_struct* Octants[8] = {};
};

extern ot_node_struct* ot_root;

// False means that the placement failed: a box without a finite extent, or one so far out that no
// cell of double range holds it.
bool ot_index_box(const Vector& low, const Vector& high, ot_id_struct& id);
bool ot_index_sphere(const Vector& centre, double radius, ot_id_struct& id);
void ot_parent(ot_id_struct& parent, const ot_id_struct& child);
bool ot_point_in_node(const Vector& point, const ot_id_struct& id);
void ot_ins(ot_node_struct** root, ot_block_struct* sample, const ot_id_struct& id);

using ot_callback = bool (*)(ot_block_struct* sample, void* data);
// Only the cells whose loose regions hold the point, and only samples gathered at the level.
bool ot_dist_traverse(ot_node_struct* node, const Vector& point, int level, ot_callback callback, void* data);
bool ot_traverse(ot_node_struct* node, ot_callback callback, void* data);
void ot_free_tree(ot_node_struct** root);

// The cache format: one "C" line per sample of level 1. False for a failed write.
bool ot_write_block(const ot_block_struct* sample, std::FILE* file);
// The whole tree; a null root writes nothing. False with "Bad radiosity cache file handle" for a missing or
// failed stream.
bool ot_save_tree(ot_node_struct* root, std::FILE* file);
// Reads a cache file into the tree: brightness, samples and the pretrace mark. False without a stream.
bool ot_read_file(std::FILE* file);
