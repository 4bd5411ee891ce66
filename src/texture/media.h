// The media record: a volume that absorbs, emits and scatters light, as it fills an interior or the whole
// scene. Media chain through Next into lists; a medium owns its density pigments and its threshold table.
// Integrating media along a ray is the render engine's part (render/media.h).
#pragma once

#include "foundation/colour.h"
#include "foundation/matrices.h"

struct Pigment_Struct;

// Media_Struct::Type
inline constexpr int SCATTERING_ISOTROPIC = 1;
inline constexpr int SCATTERING_MIE_HAZY = 2;
inline constexpr int SCATTERING_MIE_MURKY = 3;
inline constexpr int SCATTERING_RAYLEIGH = 4;
inline constexpr int SCATTERING_HENYEY_GREENSTEIN = 5;

// Media_Struct::Sample_Method
inline constexpr int MEDIA_METHOD_RANDOM = 1;
inline constexpr int MEDIA_METHOD_STRATIFIED = 2;
inline constexpr int MEDIA_METHOD_ADAPTIVE = 3;

struct Media_Struct
{
    int Type = SCATTERING_ISOTROPIC;
    int Intervals = 10;
    int Min_Samples = 1;
    int Max_Samples = 1;
    int Sample_Method = MEDIA_METHOD_RANDOM;
    double Jitter = 0.0;
    int Is_Constant = 0;  // no density pigment (Post_Media)
    double Eccentricity = 0.0;
    double Scattering_Extinction = 1.0;
    int Use_Absorption = 0;  // the four flags are set by Post_Media
    int Use_Emission = 0;
    int Use_Extinction = 0;
    int Use_Scattering = 0;
    Colour Absorption;
    Colour Emission;
    Colour Extinction;  // Absorption + Scattering_Extinction x Scattering (Post_Media)
    Colour Scattering;
    double Ratio = 0.9;  // share of the intervals given to lit stretches
    double Confidence = 0.9;
    double Variance = 1.0 / 128.0;
    double* Sample_Threshold = nullptr;  // Max_Samples entries (Post_Media); owned
    double AA_Threshold = 0.1;
    int AA_Level = 3;
    int No_Collect = 0;
    Pigment_Struct* Density = nullptr;  // chained through the pigments' Next; owned
    Media_Struct* Next = nullptr;
};

Media_Struct* Create_Media();
// A deep copy of the whole list, in the same order; null gives null.
Media_Struct* Copy_Media(const Media_Struct* list);
// Frees every record of the list; null does nothing.
void Destroy_Media(Media_Struct* list);
// Readies every record of the list for rendering: extinction, the presence flags and the thresholds of the
// variance test. May run again; the threshold table is then made anew.
void Post_Media(Media_Struct* list);
// The density pigments of every record follow the transform.
void Transform_Media(Media_Struct* list, const Transform_Struct* trans);
void Transform_Density(Pigment_Struct* density, const Transform_Struct* trans);
