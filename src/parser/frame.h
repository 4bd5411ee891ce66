// The scene record: everything one frame renders. The parser fills it and the end of the frame empties it;
// only the image size, set from the options, outlives that.
#pragma once

#include "foundation/colour.h"

struct Object_Struct;
struct Camera_Struct;
struct Light_Source_Struct;
struct Light_Group_Light_Struct;
struct Fog_Struct;
struct Rainbow_Struct;
struct Skysphere_Struct;
struct Media_Struct;

struct Frame_Struct
{
    int Image_Width;
    int Image_Height;
    int Output_Width;    // twice the image width for a stereo pair
    int Stereo_Eye = 0;  // the eye being traced in a stereo pair: 0 left, 1 right

    // ---- Camera, lights and atmosphere (render/camera.h, point.h, lightgrp.h, atmosph.h) ----
    Object_Struct* Objects = nullptr;              // top-level objects, lights included, by Sibling; owned
    Camera_Struct* Camera = nullptr;               // the scene camera; owned
    Light_Source_Struct* Light_Sources = nullptr;  // lights outside light groups, newest first, by Next_Light
    int Number_Of_Light_Sources = 0;
    Light_Group_Light_Struct* Light_Group_Lights = nullptr;  // lights inside light groups; owned nodes
    Colour Background_Colour;                                // colour of empty space
    Media_Struct* Atmosphere = nullptr;                      // scene media, newest first
    Fog_Struct* Fog = nullptr;                               // newest first
    Rainbow_Struct* Rainbow = nullptr;                       // newest first
    Skysphere_Struct* Skysphere = nullptr;
    // ---- end of camera, lights and atmosphere ----

    // ---- Shading settings of the scene (render/lighting.h) ----
    double Atmosphere_IOR = 1.0;
    double Atmosphere_Dispersion = 1.0;
    Colour Ambient_Light{1.0f, 1.0f, 1.0f};
    Colour Irid_Wavelengths{0.25f, 0.18f, 0.14f};
    // ---- end of shading settings ----
};

extern Frame_Struct Frame;
