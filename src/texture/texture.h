// Textures and finishes. A texture layer is plain (pigment, normal, finish), averaged (a texture map whose
// entries are averaged), a material map (an image picks one texture of a list) or patterned (a pattern
// picks between the textures of a texture map); layers chain through Next and are drawn over the ones
// behind. The first layer's References counts the owners of the whole chain. The normal record is kept
// here as far as textures create, copy, post-process and release it.
#pragma once

#include "foundation/colour.h"
#include "foundation/matrices.h"
#include "texture/pattern.h"
#include "texture/pigment.h"

// A normal perturbation: a pattern head, the bump amount and the sampling distance of the slope.
struct Tnormal_Struct : Pattern_Struct
{
    Tnormal_Struct* Next = nullptr;  // not followed: a normal has no layers
    float Amount = 0.5f;
    float Delta = 0.02f;  // the scene's accuracy
};

struct Finish_Struct
{
    float Diffuse = 0.6f;
    float Brilliance = 1.0f;
    float Specular = 0.0f;
    float Roughness = 20.0f;  // stored as 1 / roughness
    float Phong = 0.0f;
    float Phong_Size = 40.0f;
    float Irid = 0.0f;
    float Irid_Thickness = 0.0f;
    float Irid_Turbulence = 0.0f;
    float Old_Caustics = -1.0f;   // given in a finish when not negative; moved to the interior
    float Old_IOR = -1.0f;        // likewise
    float Old_Dispersion = 1.0f;  // moved with Old_IOR
    float Old_Refraction = 1.0f;
    float Reflection_Exponent = 1.0f;  // stored as 1 / exponent
    float Crand = 0.0f;
    float Metallic = 0.0f;
    RGB_Colour Ambient{{0.1f, 0.1f, 0.1f}};
    RGB_Colour Reflection_Max;
    RGB_Colour Reflection_Min;
    float Reflection_Falloff = 1.0f;
    int Fresnel = 0;
    float Reflection_Metallic = 0.0f;
    int Conserve_Energy = 0;
};

struct Texture_Struct : Pattern_Struct
{
    Texture_Struct* Next = nullptr;           // the next layer
    Texture_Struct* Next_Material = nullptr;  // the next texture of a material map's list
    Pigment_Struct* Pigment = nullptr;        // plain layer, owned
    Tnormal_Struct* Tnormal = nullptr;        // plain layer, may be null, owned
    Finish_Struct* Finish = nullptr;          // plain layer, owned
    Texture_Struct* Materials = nullptr;      // material map's list, owned
    int Materials_Count = 0;
};

// A plain layer with one reference and no pigment, normal or finish.
Texture_Struct* Create_Texture();
// One more reference to the same chain; null gives null.
Texture_Struct* Copy_Texture_Pointer(Texture_Struct* texture);
// A deep copy of the layer chain, each layer with one reference; null gives null.
Texture_Struct* Copy_Textures(const Texture_Struct* chain);
// A deep copy of a Next_Material list, in the same order.
Texture_Struct* Copy_Materials(const Texture_Struct* list);
// Drops one reference; the last one releases every layer. Null does nothing.
void Destroy_Textures(Texture_Struct* chain);
// After parsing: pigments and normals of plain layers, material lists and map entries. Null does nothing.
void Post_Textures(Texture_Struct* chain);
// A plain layer moves its pigment and normal, any other layer its own pattern. Null does nothing.
void Transform_Textures(Texture_Struct* chain, const Transform_Struct* trans);
// True when some layer is certainly opaque; false for no texture.
bool Test_Opacity(const Texture_Struct* chain);

// The defaults of a new finish are those of the parser's default texture.
Finish_Struct* Create_Finish();
Finish_Struct* Copy_Finish(const Finish_Struct* finish);
void Destroy_Finish(Finish_Struct* finish);

Tnormal_Struct* Create_Tnormal();
Tnormal_Struct* Copy_Tnormal(const Tnormal_Struct* old);
void Destroy_Tnormal(Tnormal_Struct* tnormal);
// Once per record; null does nothing. A record without a type is fatal "No normal type given.".
void Post_Tnormal(Tnormal_Struct* tnormal);
