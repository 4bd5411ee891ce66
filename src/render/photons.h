// Photon mapping: photons shot from the lights at the objects marked as photon targets, followed through
// reflections and refractions by the tracer, and stored where they land on surfaces or along their way
// through media. Each map is ordered in place into a kd-tree, so that the photons around a point can be
// gathered while the image is traced. Maps can be saved to a file and loaded again instead of shooting.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/colour.h"
#include "foundation/vector.h"

struct Object_Struct;
struct Light_Source_Struct;

// One photon, 20 bytes, also the record of the photon map file.
struct photon_struct
{
    float Loc[3];
    Photon_Rgbe Photon_Colour;
    unsigned char Info;  // kd-tree split axis: 0 x, 1 y, 2 z
    signed char Theta;   // the direction back towards where it came from, in steps of pi/127
    signed char Phi;
    unsigned char Padding;
};
static_assert(sizeof(photon_struct) == 20);

inline constexpr int PHOTON_BLOCK_SIZE = 16384;
inline constexpr int PHOTON_INITIAL_BLOCKS = 100;

// One photon map, its photons kept in blocks that are never moved.
struct Photon_Map_Struct
{
    photon_struct** Blocks = nullptr;
    int Block_Count = 0;
    int Photon_Count = 0;
    double Gather_Radius = -1.0;  // the scene's value; negative or 0: estimated from the map
    double Gather_Radius_Multiplier = 1.0;
    int Gather_Steps = 2;
    double Radius = 0.0;       // the radius in use this frame
    double Radius_Step = 0.0;  // twice Radius

    photon_struct& At(int i) const { return Blocks[i / PHOTON_BLOCK_SIZE][i % PHOTON_BLOCK_SIZE]; }
};

// The scene's photon settings, set by `global_settings { photons { ... } }`, and the state of the photon
// being shot. Photons are used only when Photons_On is set.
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
    Photon_Map_Struct Media_Map{nullptr, 0, 0, -1.0, 1.0, 1};
    double Media_Spacing_Factor = 1.0;
    int Max_Media_Steps = 0;

    // ---- The photon being shot ----
    int Hit_Target = 0;
    double Photon_Spread = 0.0;
    double Photon_Depth = 0.0;
    Object_Struct* Photon_Object = nullptr;
    int Pass_Through_This = 0;
    int Pass_Through_Previous = 0;
    unsigned Light_Flags = 0;   // of the light being shot or tested
    unsigned Object_Flags = 0;  // of the object being lit
    Light_Source_Struct* Photon_Light = nullptr;
    char Photon_Light_Is_Global = 1;

    // ---- Gathering ----
    double Cos_Table[255];
    double Sin_Table[255];
    photon_struct** Gathered_Photons = nullptr;  // Max_Gather_Count, a max-heap on the distance
    double* Gathered_Distances = nullptr;        // their squared distances
};

extern Photon_Options_Struct photonOptions;

// Per frame, only with photons on: storage, shooting or loading, and release (which clears Photons_On).
void InitBacktraceEverything();
void BuildPhotonMaps();
void FreeBacktraceEverything();

// Storing, called by the photon texture and media code while photons are shot.
void addSurfacePhoton(const Vector& point, const Vector& origin, const Colour& colour);
void addMediaPhoton(const Vector& point, const Vector& origin, const Colour& colour, double distance);

// The unit direction a photon came from, unpacked through the tables.
inline Vector Photon_Direction(const photon_struct& photon)
{
    const Photon_Options_Struct& p = photonOptions;
    const int t = photon.Theta + 127;
    const int f = photon.Phi + 127;
    return Vector(p.Cos_Table[t] * p.Cos_Table[f], p.Sin_Table[t], p.Cos_Table[t] * p.Sin_Table[f]);
}

// ---- Maps and their kd-tree (photons/kdtree.cpp) ----

void buildTree(Photon_Map_Struct& map);
// The photons nearest to point within radius, at most Max_Gather_Count, into the gather arrays; returns
// their number and the final search radius. With flatten, photons off the plane of normal count farther.
int gatherPhotons(const Vector& point, double radius, double& found_radius, const Vector& normal, bool flatten,
                  const Photon_Map_Struct& map);
// The radius of the map for this frame, from the scene's value or estimated from the photons.
void setGatherOptions(Photon_Map_Struct& map, bool media);

// The file of both maps; true on success.
bool savePhotonMap();
bool loadPhotonMap();
