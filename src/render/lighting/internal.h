// What the files of the lighting module share: shading levels, the grey of a colour, the layer normal and
// the tolerances of the light and shadow tests.
#pragma once

#include <algorithm>
#include <cmath>

#include "foundation/userio.h"
#include "frontend/options.h"
#include "render/lighting.h"
#include "texture/texture.h"

namespace lighting {

constexpr double NO_LIGHT = 1e-10;               // a colour channel this small carries no light
constexpr double SHADOW_TOLERANCE = 1e-3;        // blockers nearer than this to either end are the end itself
constexpr double RAND_SCALE = 3.0518509476e-05;  // 1/32767: a draw of the random stream as a fraction

// Luminance as the lighting code weighs it.
inline double Grey(const Colour& colour)
{
    return 0.297 * colour[pRED] + 0.589 * colour[pGREEN] + 0.114 * colour[pBLUE];
}

inline bool Below(const Colour& colour, double limit)
{
    return std::fabs(colour[pRED]) < limit && std::fabs(colour[pGREEN]) < limit && std::fabs(colour[pBLUE]) < limit;
}

inline bool Has_Quality(uint32_t flag)
{
    return (opts.Quality_Flags & flag) != 0;
}

// The lists of one shading level become the current ones. The pools may have been grown by a deeper
// level, so they are always read afresh from the level arrays.
inline void Use_Shading_Level(int level)
{
    Light_List = LightListPool[level];
    Texture_List = TextureListPool[level];
    Weight_List = WeightListPool[level];
}

inline int Take_Shading_Level()
{
    if (LightingPoolIndex + 1 >= MaxLightPoolDepth)
        ResizeLightMallocPools(2 * MaxLightPoolDepth);
    ++LightingPoolIndex;
    Use_Shading_Level(LightingPoolIndex);
    return LightingPoolIndex;
}

inline void Give_Back_Shading_Level()
{
    --LightingPoolIndex;
    Use_Shading_Level(LightingPoolIndex);
}

// The normal of one layer: the raw normal, perturbed by the layer's normal pattern when the quality asks.
inline Vector Layer_Normal(const Texture_Struct* layer, const Vector& raw_normal)
{
    if (layer->Tnormal != nullptr && Has_Quality(QUALITY_NORMALS_FLAG))
        Not_Built_Yet("Normal perturbation");
    return raw_normal;
}

// True when the ray travels inside interiors that are all hollow and one of them holds media.
bool Media_On_Ray(const Ray_Struct& ray);

// What one texture layer sees of its surroundings (surface.cpp).
struct Layer_Light
{
    const Finish_Struct* finish;
    const Colour& layer_colour;  // C
    const Colour& filter;        // F, what the layers above let through
    double opacity;              // Att
    const Vector& normal;        // the layer normal
};

// The ambient term (with the radiosity estimate when radiosity is in use) added to result.
void Add_Ambient(const Layer_Light& layer, istk_entry* hit, double weight, Colour& radiosity, bool& radiosity_known,
                 Colour& result);
// The light of every lamp that reaches the point, filtered by F, added to result.
void Add_Lights(const Layer_Light& layer, istk_entry* hit, const Ray_Struct& ray, Colour& result);

// The angle of incidence for a cosine; a cosine rounded just past 1 is taken as 1.
inline double Incidence_Angle(double cosine)
{
    return std::atan2(std::sqrt(std::max(0.0, 1.0 - cosine * cosine)), cosine);
}

// The metallic curve: how far a highlight or reflection keeps its own colour at an angle of incidence.
inline double Metallic_Fraction(double cosine)
{
    const double theta = Incidence_Angle(cosine);
    const double d = std::fabs(theta) * 0.6366197723675814 - 1.12;
    const double x = 0.014567225 / (d * d) - 0.011612903;
    return std::clamp(x, 0.0, 1.0);
}

}  // namespace lighting
