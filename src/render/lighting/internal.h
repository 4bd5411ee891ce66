// What the files of the lighting module share: shading levels, the grey of a colour, the layer normal and
// the tolerances of the light and shadow tests.
#pragma once

#include <algorithm>
#include <cmath>

#include "foundation/userio.h"
#include "frontend/options.h"
#include "render/lighting.h"
#include "texture/normal.h"
#include "texture/texture.h"
#include "texture/warps.h"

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
// Newer scenes carry the normal through the transforms of every texture the point was mapped through, in
// and back out again.
inline Vector Layer_Normal(const Texture_Struct* layer, const Vector& raw_normal, const Vector& point, istk_entry* hit)
{
    Tnormal_Struct* tnormal = layer->Tnormal;
    if (tnormal == nullptr || !Has_Quality(QUALITY_NORMALS_FLAG))
        return raw_normal;
    Vector normal = raw_normal;
    const bool stacked = opts.Language_Version > 310;
    if (stacked) {
        for (int i = 0; i < warpNormalTextures; i++) {
            const Texture_Struct* outer = warpNormalTextureList[i];
            Warp_Normal(normal, normal, outer, (outer->Flags & NO_BUMP_SCALE_FLAG) != 0);
        }
    }
    Perturb_Normal(normal, tnormal, point, hit);
    if (stacked) {
        if ((tnormal->Flags & NO_BUMP_SCALE_FLAG) != 0)
            normal = Normalize(normal);
        for (int i = warpNormalTextures - 1; i >= 0; i--) {
            const Texture_Struct* outer = warpNormalTextureList[i];
            UnWarp_Normal(normal, normal, outer, (outer->Flags & NO_BUMP_SCALE_FLAG) != 0);
        }
    }
    return normal;
}

constexpr double SAME_NORMAL = 1e-10;  // layer normals this close to the top normal reflect alike

inline bool Same_Normal(const Vector& a, const Vector& b)
{
    return std::fabs(a.x - b.x) < SAME_NORMAL && std::fabs(a.y - b.y) < SAME_NORMAL &&
           std::fabs(a.z - b.z) < SAME_NORMAL;
}

// The scratch record of one layer loop, returned to the pool however the loop ends.
class Scratch_Record
{
public:
    Scratch_Record() : data_(NewComTexData()) {}
    ~Scratch_Record() { FreeComTexData(data_); }
    Scratch_Record(const Scratch_Record&) = delete;
    Scratch_Record& operator=(const Scratch_Record&) = delete;
    ComTexData_Struct* operator->() const { return data_; }
    ComTexData_Struct* get() const { return data_; }

private:
    ComTexData_Struct* data_;
};

// Records layer number `layers` of a layer loop: its reflection exponent, weight and normal, and its
// reflectivity (Fresnel or falloff, then the metallic tint by the layer colour). Returns the reflectivity.
const Colour& Record_Layer(ComTexData_Struct* data, int layers, const Finish_Struct* finish, const Vector& normal,
                           double weight, const Colour& layer_colour, const Ray_Struct& ray,
                           const Interior_Struct* interior);

// What a layer of colour C lets through to the layers below it: F.c *= C.filter x C.c + C.transmit, less
// what it reflects when the finish conserves energy.
inline void Filter_Through_Layer(Colour& filter, const Colour& layer_colour, const Finish_Struct* finish,
                                 const Colour& reflectivity)
{
    for (int c = pRED; c <= pBLUE; c++) {
        filter[c] *= layer_colour[pFILTER] * layer_colour[c] + layer_colour[pTRANSM];
        if (finish != nullptr && finish->Conserve_Energy)
            filter[c] *= std::min(1.0f, 1.0f - reflectivity[c]);
    }
}

// True when stored layer k sends a reflected ray: it reflects some light, and it is not the top surface
// that has already reflected everything totally.
inline bool Layer_Reflects(const ComTexData_Struct* data, int k, bool total_reflection, const Vector& top_normal)
{
    if (total_reflection && Same_Normal(data->Layer_Normals[k], top_normal))
        return false;
    const Colour& reflectivity = data->Layer_Reflectivity[k];
    return reflectivity[pRED] != 0.0f || reflectivity[pGREEN] != 0.0f || reflectivity[pBLUE] != 0.0f;
}

// What shading and the filtering of a shadow ray first make of a hit (shading.cpp): its normal turned to
// face the ray, also stored in the hit as its raw and perturbed normal, and the point its textures are
// evaluated at (the uv point under uv mapping). facing is the dot product of the untouched normal with the
// ray: positive where the ray leaves through the surface, which selects an interior texture.
struct Hit_Surface
{
    Vector raw_normal;
    Vector texture_point;
    double facing;
};
Hit_Surface Prepare_Hit_Surface(istk_entry* hit, const Ray_Struct& ray);

// block_light_source on a light ray that the caller no longer needs: the ray itself is walked toward the
// light and left wherever the walk ends.
void Block_Light_Ray(Light_Source_Struct* light, double distance, Ray_Struct& ray, const Ray_Struct& eye_ray,
                     const Vector& point, Colour& colour);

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
