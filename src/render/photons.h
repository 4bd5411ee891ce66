// Photon mapping: photons shot from the lights at the objects marked as photon targets and stored where
// they land, so that caustics and light scattered by media can be gathered while the image is traced.
// This build holds the settings the scene fills; the maps themselves arrive with a later version.
#pragma once

#include <string>

// The settings of one photon map.
struct Photon_Map_Struct
{
    double Gather_Radius = -1.0;  // negative: estimated from the scene
    double Gather_Radius_Multiplier = 1.0;
    int Gather_Steps = 2;
};

// The scene's photon settings, set by `global_settings { photons { ... } }`; the start values hold
// otherwise. Photons are used only when Photons_On is set.
struct Photon_Options_Struct
{
    int Photons_On = 0;
    double Surface_Separation = 1.0;
    int Surface_Count = 0;
    double Expand_Tolerance = 0.2;
    int Minimum_Expand_Count = 35;
    int Photon_Max_Trace_Level = -1;   // negative: the scene's max_trace_level
    double Photon_ADC_Bailout = -1.0;  // negative: the scene's adc_bailout
    double Jitter = 0.4;
    double Autostop_Percent = 0.5;
    int Min_Gather_Count = 20;
    int Max_Gather_Count = 100;
    std::string File_Name;  // empty: none
    int Load_File = 0;      // 1: File_Name is read, 0: written
    Photon_Map_Struct Surface_Map;
    Photon_Map_Struct Media_Map{-1.0, 1.0, 1};
    double Media_Spacing_Factor = 1.0;
    int Max_Media_Steps = 0;
};

extern Photon_Options_Struct photonOptions;

// Shoots the photons of a frame whose scene turned photons on.
void BuildPhotonMaps();
