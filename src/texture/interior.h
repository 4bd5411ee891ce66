// Interiors say what is inside an object: refraction, dispersion, caustics, fading, hollowness and the
// media that fill it; they are shared by reference count. A material bundles a texture, an interior and an
// interior texture that an object takes over as a whole.
#pragma once

#include "foundation/colour.h"
#include "foundation/matrices.h"

struct Media_Struct;
struct Texture_Struct;

struct Interior_Struct
{
    int References = 1;
    int Hollow = 0;  // the owning object's hollow flag, written by its post-processing
    int Dispersion_Samples = 7;
    float IOR = 0.0f;  // 0: not given; post-processing fills it
    float Dispersion = 1.0f;
    float Caustics = 0.0f;  // stored as the given value x 45
    float Old_Refraction = 1.0f;
    float Fade_Distance = 0.0f;
    float Fade_Power = 0.0f;
    Colour Fade_Colour;
    Media_Struct* Media = nullptr;  // owned
};

struct Material_Struct
{
    Texture_Struct* Texture = nullptr;
    Interior_Struct* Interior = nullptr;
    Texture_Struct* Interior_Texture = nullptr;
};

Interior_Struct* Create_Interior();
// Does nothing; the interior parser calls it on a new interior.
void Init_Interior(Interior_Struct* interior);
// A new interior with the same values, one reference and its own media; null gives null.
Interior_Struct* Copy_Interior(const Interior_Struct* interior);
// One more reference to the same interior; null gives null.
Interior_Struct* Copy_Interior_Pointer(Interior_Struct* interior);
// Drops one reference; the last one frees the interior and its media. Null does nothing.
void Destroy_Interior(Interior_Struct* interior);
// The media's density patterns follow the object; nothing else of an interior depends on position.
void Transform_Interior(Interior_Struct* interior, const Transform_Struct* trans);

Material_Struct* Create_Material();
// Deep copies of both textures and of the interior; null gives null.
Material_Struct* Copy_Material(const Material_Struct* material);
void Destroy_Material(Material_Struct* material);
