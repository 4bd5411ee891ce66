// Stereo tracing: a left-eye and a right-eye image side by side in one output image twice as wide, and a
// cache that lets one eye's camera ray reuse the lighting another eye's ray worked out at nearly the same
// surface point, found where that point appears for it (its disparity).
#pragma once

#include "foundation/colour.h"
#include "foundation/vector.h"

struct Camera_Struct;
struct Light_Tested_Struct;
struct Ray_Struct;
struct istk_entry;

// Written by every camera ray in stereo mode: its image position, and the horizontal scale of the
// ultra wide angle 2 projection.
extern double last_created_X;
extern double last_created_Y;
extern double last_h_scale_factor;

// Before the first frame: the options the user gave, which every frame starts from.
void Save_Stereo_Options();
// After parsing: decides whether the frame is a stereo pair, for a camera with a stereo base.
void Enable_Stereo_If_Needed();

void Initialize_Stereo_Tracing_Code();
void SC_Setup_Cache_Parameters();
void Deinitialize_Stereo_Tracing_Code();  // safe to call twice

// After each pass of the pixel loops at column x: whether the eye switched.
bool stereo_toggle(int x);
// From the first camera ray of a frame: the camera constants of the disparity.
void Stereo_Camera_Constants(const Camera_Struct& camera);
// The shift in pixels between the hit at depth of the ray in this eye and in the other.
double Stereo_Deviation(const Ray_Struct& ray, double depth);

void SC_set_range(int cells);
void SC_hit_tolerance(double cell_size, double depth_scale);
void SC_line_done();

// For a camera ray's nearest hit: the record to shade, a cached one of the other eye or the fresh one.
istk_entry* Use_Stereo_Cache(const Ray_Struct& ray, bool& found, istk_entry* hit);

// Around the shading of a camera ray's hit: the light list of the level becomes the cached one (or one
// that the cache keeps afterwards). slot is the level's list pointer.
void Start_Using_StereoCached_Data(Light_Tested_Struct*& slot, Light_Tested_Struct*& saved);
void End_Using_StereoCached_Data(Light_Tested_Struct*& slot, Light_Tested_Struct*& saved);

// The layer loop of a camera ray's hit (surface lighting). use: the layers' colours and normals, cached by
// the eye that fed the entry, are read back with Get_Local; store: this eye feeds them with Put_Local.
// A cached radiosity colour sets ambient and have_ambient, which is otherwise left alone.
void StereoCache_Check_Local(bool& use, bool& store, bool& have_ambient, Colour& ambient);
// False when the record of layer key is not the next one: this and every later read of the hit fail, and
// the caller works the layer out itself.
bool StereoCache_Get_Local(bool& value, Colour& colour, Vector& normal, int key);
void StereoCache_Put_Local(bool value, const Colour& colour, const Vector& normal, int key);
void StereoCache_Put_Ambient(const Colour& ambient);
// Around the photon gathering of such a hit: the gathering made for one eye stays with the entry, so the
// other eye finds it already made.
void StereoCache_Photon_Start();
void StereoCache_Photon_End();
