// Colour records and blend maps: counted colours, the reference-counted maps from a pattern value to
// colours, slopes, pigments, normals or textures, the conversion of a finished pixel to output channel
// values, and the shared-exponent packing in which photon maps keep their colours.
#pragma once

#include <cstddef>

#include "foundation/colour.h"

struct Pigment_Struct;
struct Tnormal_Struct;
struct Texture_Struct;

// The largest output channel value, 2^bits - 1; set by the renderer and the continue-trace reader.
extern double maxclr;

enum Blend_Map_Type_Code : short
{
    BLEND_MAP_PIGMENT = 0,
    BLEND_MAP_NORMAL = 1,
    BLEND_MAP_TEXTURE = 4,
    BLEND_MAP_COLOUR = 5,
    BLEND_MAP_SLOPE = 6,
    BLEND_MAP_DENSITY = 7,
};

// What one entry maps to, chosen by the map's type; the pointers are owned by the entry.
union Blend_Map_Data
{
    Colour Colour_Value;      // colour maps
    double Point_Slope[2];    // slope maps: height and slope
    Pigment_Struct* Pigment;  // pigment and density maps
    Tnormal_Struct* Tnormal;  // normal maps
    Texture_Struct* Texture;  // texture maps

    constexpr Blend_Map_Data() : Colour_Value() {}
};

struct Blend_Map_Entry
{
    float Value;  // position in the map
    char Same;    // set by the parser
    Blend_Map_Data Entry_Data;
};

struct Blend_Map_Struct
{
    size_t Number_Of_Entries;
    short Parsed_Flag;             // set by the map parsers; nothing reads it
    short Blend_Map_Type;          // a Blend_Map_Type_Code
    int References;                // negative for the static default maps, which are never counted or freed
    Blend_Map_Entry* Map_Entries;  // sorted by value, owned
};

Colour* Create_Colour();
Colour* Copy_Colour(const Colour* colour);

Blend_Map_Struct* Create_Blend_Map();
Blend_Map_Struct* Copy_Blend_Map(Blend_Map_Struct* map);  // shares the map
void Destroy_Blend_Map(Blend_Map_Struct* map);
Blend_Map_Entry* Create_BMap_Entries(size_t count);
Blend_Map_Entry* Copy_BMap_Entries(const Blend_Map_Entry* entries, size_t count, int map_type);

// Output conversion; callers pass clipped colours.
void gamma_correct(Colour& colour);
void extract_colors(const Colour& colour, unsigned char& red, unsigned char& green, unsigned char& blue,
                    unsigned char& alpha, double& grey);

// A hue in [0, 1].
double RGBtoHue(const Colour& colour);

void colour2photonRgbe(Photon_Rgbe& packed, const Colour& colour);
void photonRgbe2colour(Colour& colour, const Photon_Rgbe& packed);
