// Pigments: the colour of a point, as a plain colour, an average of pigments, a pigment at the surface's
// uv coordinates, an image map, or a pattern whose value blends two entries of a colour or pigment map.
// Layers chain through Next; Compute_Pigment evaluates one layer and the caller combines them.
#pragma once

#include "foundation/colour.h"
#include "foundation/colutils.h"
#include "foundation/vector.h"
#include "texture/pattern.h"

struct Pigment_Struct : Pattern_Struct
{
    Pigment_Struct* Next = nullptr;  // the next layer
    Colour Plain_Colour;
};

// The built-in colour maps: static, never counted or freed (References -1); filled by Make_Pigment_Entries.
extern Blend_Map_Struct Gray_Default_Map;
extern Blend_Map_Struct Bozo_Default_Map;
extern Blend_Map_Struct Wood_Default_Map;
extern Blend_Map_Struct Mandel_Default_Map;
extern Blend_Map_Struct Agate_Default_Map;
extern Blend_Map_Struct Radial_Default_Map;
extern Blend_Map_Struct Marble_Default_Map;
extern Blend_Map_Struct Brick_Default_Map;
extern Blend_Map_Struct Hex_Default_Map;
extern Blend_Map_Struct Check_Default_Map;

Pigment_Struct* Create_Pigment();
// A deep copy with every following layer; null gives null. Only a plain pigment keeps its plain colour.
Pigment_Struct* Copy_Pigment(const Pigment_Struct* old);
// The following layers first, then the record; null does nothing.
void Destroy_Pigment(Pigment_Struct* pigment);

// Once per record: a missing type becomes plain black, a patterned pigment without a map gets its type's
// default map. 1 when this layer or a pigment inside its map has filter or transmit, else 0; the following
// layers are post-processed too. Null is fatal.
int Post_Pigment(Pigment_Struct* pigment);

// The colour of one layer at a point in the pigment's own space (before its warps). 1 when a colour was
// found; only an image map, directly or inside a pigment map, reports 0. `hit` may be null.
int Compute_Pigment(Colour& colour, Pigment_Struct* pigment, const Vector& point, const istk_entry* hit);
// The weighted average of the pigments of the map; all five channels 0 when the weights sum to 0.
void Do_Average_Pigments(Colour& colour, Pigment_Struct* pigment, const Vector& point, const istk_entry* hit);

// Fills the entries of the default maps; every call after the first does nothing.
void Make_Pigment_Entries();
