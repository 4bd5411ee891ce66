// Radiosity: the ambient light of a surface point replaced by the indirect light around it. A point either
// interpolates the samples cached near it or shoots a hemisphere of rays (a gather) whose average becomes a
// new sample. Samples live in an octree (render/octree.h) and in a cache file beside the output, so that an
// interrupted render continues with them; a pretrace over the image fills the cache before the final pass.
#pragma once

#include <cstdio>

#include "foundation/colour.h"
#include "foundation/vector.h"

extern long ra_gather_count;           // samples gathered in this frame
extern long ra_reuse_count;            // samples reused in this frame
extern int Radiosity_Trace_Level;      // 1 outside gathers, one more in each nested gather
extern Colour Radiosity_Gather_Total;  // the sum of the gathers made at level 1, for the pretrace
extern int Radiosity_Gather_Total_Count;
extern int firstRadiosityPass;  // set for the whole first pass of the pretrace
extern std::FILE* ot_fd;        // the open cache file, or null

inline constexpr int RADIOSITY_SAMPLE_COUNT = 1600;
// The hemisphere directions around +z, unpacked once: density by the cosine, every prefix spread evenly.
extern const Vector* const Radiosity_Directions;

// Per frame. Initialisation reads or clears the cache file; the end closes it, removes or keeps it, writes
// the save file and frees the tree. The end does nothing unless the initialisation ran for this frame,
// and runs once.
bool Initialize_Radiosity_Code();
bool Deinitialize_Radiosity_Code();

// The radiosity light at a surface point into colour; 1 when a new sample was gathered.
int Compute_Ambient(const Vector& point, const Vector& raw_normal, const Vector& normal, Colour& colour, double weight);
