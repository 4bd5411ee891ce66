// The renderer: the per-frame set-up, the two pixel loops with their anti-aliasing (one centre sample per
// pixel refined where neighbours differ, or corner samples subdivided where they differ), the abort poll,
// and `Trace`, the one entry for following a ray through the scene.
#pragma once

#include "foundation/colour.h"
#include "foundation/ray.h"

struct Object_Struct;

// ---- Row buffers, Output_Width + 1 entries each; index c is output column c ----
extern Colour* Previous_Line;
extern Colour* Current_Line;
extern Colour* Temp_Line;  // scratch line of the image output
// Only while anti-aliasing is on: 1 marks a pixel whose colour is already the supersampled one.
extern char* Previous_Line_Antialiased_Flags;
extern char* Current_Line_Antialiased_Flags;

extern int Current_Line_Number;  // the row being traced; 0 outside the loops
extern Ray_Struct Camera_Ray;    // the one ray of every camera sample
extern double JitterScale;       // scale of the jitter table values
extern int Jitt_Offset;          // running offset of the jitter look-up; never reset

// ---- Tracing ----
extern int Trace_Level;          // depth of the ray being traced: 1 for camera rays
extern int Highest_Trace_Level;  // deepest level at which a ray was traced in this run
extern int Max_Trace_Level;      // the scene's max_trace_level (5 at program start)
extern int Had_Max_Trace_Level;  // the scene set max_trace_level
extern double ADC_Bailout;       // the scene's adc_bailout (1/255 at program start)
extern int In_Reflection_Ray;    // 1 while a reflected ray is traced

// Depths that Trace returns besides a hit's own.
inline constexpr double TRACE_MISS_DEPTH = 1e7;  // the ray hit nothing
inline constexpr double TRACE_CUT_DEPTH = 2e10;  // cut by the trace level or the weight, or a discarded photon

// Once per frame, after the output file and the preview are open.
void Initialize_Renderer();
// Frees the row buffers and the focal-blur tables; safe to call twice.
void Terminate_Renderer();

// Sampling method 1 and sampling method 2 (which falls back to method 1 without anti-aliasing).
void Start_Non_Adaptive_Tracing();
void Start_Adaptive_Tracing();

// The centre sample of pixel (x, y), clipped and gamma-corrected; also used by the preview passes.
void trace_pixel(int x, int y, Colour& colour);

// The coarse passes before the image (render/preview.cpp); block sizes are powers of two.
void Start_Tracing_Mosaic_Preview(int start_size, int end_size);
void Start_Tracing_Radiosity_Preview(int start_size, int end_size);
// One sub-sample at pixel offset (dx, dy), jittered when anti-aliasing is on.
void trace_ray_with_offset(int x, int y, double dx, double dy, Colour& colour);
// Replaces the colour of pixel (x, y), which holds its centre sample, by the mean of a jittered sub-grid.
void supersample(Colour& colour, int x, int y);
// Jitter offsets of a sample of pixel (x, y); each call gives new ones.
void jitter_pixel_position(int x, int y, double& jx, double& jy);

// The abort poll: any stop request ends the program with exit code 2. forced: a shell command asked for it.
void Check_User_Abort(int forced);

// The colour seen along the ray (five channels) and the depth of what it hit (or the two depths above).
// weight is the ray's share of the pixel: 1.0 for a camera ray.
double Trace(const Ray_Struct& ray, Colour& colour, double weight);
// True when object is parent or lies anywhere below it in a CSG tree.
bool IsObjectInCSG(const Object_Struct* object, const Object_Struct* parent);
