// The entry of shading: the normal facing the ray, the list of textures that apply at the hit, and the
// descent of patterned, averaged, uv-mapped and material-mapped textures down to plain layers.
#include <cmath>

#include "foundation/csg.h"
#include "parser/frame.h"
#include "render/lightgrp.h"
#include "render/lighting/internal.h"
#include "render/render.h"
#include "render/stereo.h"
#include "shapes/blob.h"
#include "shapes/mesh.h"
#include "texture/image_maps.h"
#include "texture/warps.h"

using namespace lighting;

// Turns a hit into a colour: it finds the normal facing the ray, lists the textures at the hit
// with their weights, and descends each one through do_texture_map to the plain layers that are
// computed. Determine_Apparent_Colour drives these steps, and shadow filtering reuses them. The
// lists belong to a shading level, taken before they are filled and given back after use, because
// shading can trace rays that shade further hits. With backtraceFlag set, the colour comes in as a
// photon's energy and is shared out among the textures instead of being gathered from them.
Light_Tested_Struct* Light_List = nullptr;
// Filled in step with Weight_List: entry i of one belongs to entry i of the other.
Texture_Struct** Texture_List = nullptr;
double* Weight_List = nullptr;
int Number_Of_Textures_And_Weights = 0;
// The summed depth of the hits now being shaded, one inside the other; each adds its depth on
// entry and takes it off on leaving.
double Total_Depth = 0.0;
// A stack of the non-plain textures that do_texture_map is inside of, outermost first;
// warpNormalTextures is its height.
Texture_Struct* warpNormalTextureList[MAX_NESTED_TEXTURES];
int warpNormalTextures = 0;
int photonsAlreadyGathered = -1;
int backtraceFlag = 0;
int In_Reflection_Ray = 0;

namespace {

Texture_Struct* Entry_Texture(const Blend_Map_Entry& entry)
{
    return entry.Entry_Data.Texture;
}

// While photons are shot the colour is the photon's energy, split between the entries by their values.
void backtrace_average_textures(Colour& colour, Texture_Struct* texture, const Vector& point, const Vector& raw_normal,
                                const Ray_Struct& ray, double weight, istk_entry* hit)
{
    const Blend_Map_Struct& map = *texture->Blend_Map;
    double total = 0.0;
    for (size_t i = 0; i < map.Number_Of_Entries; i++)
        total += map.Map_Entries[i].Value;
    // Weights that sum to 0 share nothing out: no photon goes on.
    if (total == 0.0)
        return;
    for (size_t i = 0; i < map.Number_Of_Entries; i++) {
        // With values 1 and 3, an energy of 0.8 is split into 0.2 and 0.6, so the parts add up to
        // what came in.
        const double share = map.Map_Entries[i].Value / total;
        Colour part(static_cast<float>(colour[pRED] * share), static_cast<float>(colour[pGREEN] * share),
                    static_cast<float>(colour[pBLUE] * share));
        do_texture_map(part, Entry_Texture(map.Map_Entries[i]), point, raw_normal, ray, weight, hit, 0);
    }
}

// Both neighbouring entries are shaded at the warped point, not the original one, so the warps of
// nested textures build on each other.
void Patterned_Texture(Colour& colour, Texture_Struct* texture, const Vector& point, const Vector& raw_normal,
                       const Ray_Struct& ray, double weight, istk_entry* hit, int shadow_flag)
{
    Vector warped;
    Warp_EPoint(warped, point, texture);
    const double value = Evaluate_TPat(texture, warped, hit);
    Blend_Map_Entry* prev = nullptr;
    Blend_Map_Entry* cur = nullptr;
    Search_Blend_Map(value, texture->Blend_Map, &prev, &cur);

    // The value falls on a single entry. Leaving here also keeps the division below from becoming
    // 0/0.
    if (prev == cur) {
        do_texture_map(colour, Entry_Texture(*cur), warped, raw_normal, ray, weight, hit, shadow_flag);
        return;
    }
    // The share of the upper entry: a value of 0.3 between entries at 0.2 and 0.6 gives it 0.25
    // and leaves 0.75 to the lower one.
    const double k = (value - prev->Value) / (cur->Value - prev->Value);
    // A photon's energy is divided before the descent, since nothing comes back to be blended. The
    // shares k and 1 - k together keep all of it.
    if (backtraceFlag) {
        Colour cur_part(static_cast<float>(k * colour[pRED]), static_cast<float>(k * colour[pGREEN]),
                        static_cast<float>(k * colour[pBLUE]));
        Colour prev_part(static_cast<float>((1.0 - k) * colour[pRED]), static_cast<float>((1.0 - k) * colour[pGREEN]),
                         static_cast<float>((1.0 - k) * colour[pBLUE]));
        do_texture_map(cur_part, Entry_Texture(*cur), warped, raw_normal, ray, weight, hit, shadow_flag);
        do_texture_map(prev_part, Entry_Texture(*prev), warped, raw_normal, ray, weight, hit, shadow_flag);
        return;
    }
    // The lower entry needs a colour of its own, because the upper entry's result already occupies
    // the caller's.
    Colour below;
    do_texture_map(colour, Entry_Texture(*cur), warped, raw_normal, ray, weight, hit, shadow_flag);
    do_texture_map(below, Entry_Texture(*prev), warped, raw_normal, ray, weight, hit, shadow_flag);
    for (int i = 0; i < 5; i++)
        colour[i] = static_cast<float>(k * colour[i] + (1.0 - k) * below[i]);
}

// A triangle's one texture, or its three vertex textures weighted by where the hit lies; an index below
// 0 stands for the object's own texture.
int Mesh_Texture_List(Mesh_Struct* mesh, const istk_entry& hit)
{
    // Writes up to three entries into the current level's lists and returns how many. Three are
    // returned even when the vertices share a texture, which then appears with three weights.
    const auto& triangle = *static_cast<const Mesh_Triangle_Struct*>(hit.Shape_Pointer);
    auto texture_of = [mesh](int index) { return index < 0 ? mesh->Texture : mesh->Mesh_Textures[index]; };
    double weights[3];
    if (Mesh_Interpolate(weights, hit.Point, mesh, triangle)) {
        const int indices[3] = {triangle.Texture_Index, triangle.Texture_Index2, triangle.Texture_Index3};
        for (int i = 0; i < 3; i++) {
            Texture_List[i] = texture_of(indices[i]);
            Weight_List[i] = weights[i];
        }
        return 3;
    }
    Texture_List[0] = texture_of(triangle.Texture_Index);
    Weight_List[0] = 1.0;
    return 1;
}

// The bodies of Prepare_Hit_Surface and create_texture_list, inlined into the shading of every hit.
[[gnu::always_inline]] inline Hit_Surface Surface_At(istk_entry* hit, const Ray_Struct& ray)
{
    Object_Struct* object = hit->Object;
    Hit_Surface surface;
    object->Methods->Normal(surface.raw_normal, object, *hit);
    // An inverted object has its inside and outside exchanged, so this turn must come before the
    // facing is measured.
    if (object->Flags & INVERTED_FLAG)
        surface.raw_normal = -surface.raw_normal;
    surface.facing = Dot(surface.raw_normal, ray.Direction);
    // Only the normal is turned here; facing keeps its sign. A positive value thus still tells
    // Texture_List_At that the ray meets the surface from behind and that an interior texture
    // applies.
    if (surface.facing > 0.0)
        surface.raw_normal = -surface.raw_normal;
    hit->Normal = surface.raw_normal;
    hit->Perturbed_Normal = surface.raw_normal;

    surface.texture_point = hit->Point;
    if (object->Flags & UV_MAPPING_FLAG) {
        object->Methods->UVCoord(hit->UV, object, *hit);
        // Only the point used for texturing becomes (u, v, 0); the hit keeps its place in space.
        surface.texture_point = Vector(hit->UV.u, hit->UV.v, 0.0);
    }
    return surface;
}

[[gnu::always_inline]] inline int Texture_List_At(istk_entry* hit, double normal_direction)
{
    Object_Struct* object = hit->Object;
    const bool multi = (object->Flags & MULTITEXTURE_FLAG) != 0;

    // The hit belongs to a CSG that passes its textures on to cut surfaces. An object without a
    // texture takes them from there.
    const bool cutaway = hit->CSG != nullptr && multi && Is_CSG(*hit->CSG);
    if (cutaway && object->Texture == nullptr) {
        int count = 0;
        // The lists are handed over by address, so the call is able to exchange them; read them
        // afresh afterwards.
        Determine_CSG_Textures(static_cast<CSG_Struct*>(hit->CSG), hit->Point, &count, &Texture_List, &Weight_List);
        return count;
    }
    // A textured child of a cutaway CSG shows its own texture, even a blob or mesh with textured parts.
    if (multi && !cutaway && object->Methods == &Blob_Methods) {
        int count = 0;
        Determine_Blob_Textures(static_cast<Blob_Struct*>(object), hit->Point, &count, &Texture_List, &Weight_List);
        return count;
    }
    if (multi && !cutaway && object->Methods == &Mesh_Methods)
        return Mesh_Texture_List(static_cast<Mesh_Struct*>(object), *hit);
    // Any other object carries a single texture.

    if (object->Texture == nullptr)
        return 0;
    // normal_direction is the facing from Surface_At, positive when the surface is met from
    // behind.
    Texture_List[0] =
        (normal_direction > 0.0 && object->Interior_Texture != nullptr) ? object->Interior_Texture : object->Texture;
    Weight_List[0] = 1.0;
    return 1;
}

}  // namespace

Hit_Surface lighting::Prepare_Hit_Surface(istk_entry* hit, const Ray_Struct& ray)
{
    return Surface_At(hit, ray);
}

// Adds to the caller's colour rather than setting it, so what it held before stays in the result.
// In a photon pass the colour is only read.
void Determine_Apparent_Colour(istk_entry* hit, Colour& colour, const Ray_Struct& ray, double weight)
{
    const int level = Take_Shading_Level();
    // A camera ray's hit may take its tested lights from the stereo cache, or leave them there.
    const bool cached = opts.Stereo_Trace && opts.Stereo_Cache;
    Light_Tested_Struct* saved_list = nullptr;
    if (cached) {
        Start_Using_StereoCached_Data(LightListPool[level], saved_list);
        Use_Shading_Level(level);
    }
    // The tested marks are kept only when the stereo cache has put another list in place of the
    // level's own. Otherwise marks left by an earlier hit would pass for results of this one.
    if (!cached || LightListPool[level] == saved_list) {
        const int records = Frame.Number_Of_Light_Sources + max_LLight_length;
        for (int i = 0; i < records; i++) {
            Light_List[i].Tested = 0;
            Light_List[i].Shadow_Tested = 0;
        }
    }

    // Added before any texture is shaded, so that hits reached through this one count the whole
    // path.
    Total_Depth += hit->Depth;

    const auto [raw_normal, texture_point, facing] = Surface_At(hit, ray);
    const int count = Texture_List_At(hit, facing);
    photonsAlreadyGathered = -1;

    // A deeper level may grow every level's lists, so they are read through the level each time.
    for (int i = 0; i < count; i++) {
        const double list_weight = WeightListPool[level][i];
        // Textures too faint to matter are skipped before the costly descent, for photons as well.
        if (list_weight < ADC_Bailout)
            continue;
        Texture_Struct* texture = TextureListPool[level][i];
        Colour local;
        // The photon's energy is weighted on the way in, and what the call leaves in local is
        // dropped.
        if (backtraceFlag) {
            local =
                Colour(static_cast<float>(colour[pRED] * list_weight), static_cast<float>(colour[pGREEN] * list_weight),
                       static_cast<float>(colour[pBLUE] * list_weight));
            do_texture_map(local, texture, texture_point, raw_normal, ray, weight, hit, 0);
            continue;
        }
        // A plain texture is what do_texture_map would pass on to at once.
        if (texture->Type == PATTERN_PLAIN)
            compute_lighted_texture(local, texture, texture_point, raw_normal, ray, weight, hit);
        else
            do_texture_map(local, texture, texture_point, raw_normal, ray, weight, hit, 0);
        // A weight of exactly 1 (an object's one texture) gives each channel as it is.
        if (list_weight == 1.0) {
            // Filter is left out: only red, green, blue and transmit are passed up to the caller.
            for (int c : {pRED, pGREEN, pBLUE, pTRANSM})
                colour[c] += local[c];
        } else {
            for (int c : {pRED, pGREEN, pBLUE, pTRANSM})
                colour[c] += static_cast<float>(list_weight * local[c]);
        }
    }

    // Must come before the level is given back, since it still works on that level's light list.
    if (cached)
        End_Using_StereoCached_Data(LightListPool[level], saved_list);
    Give_Back_Shading_Level();
    Total_Depth -= hit->Depth;
}

// Writes into the lists of the current shading level, so the caller takes a level first, as
// filter_shadow_ray does. Returns 0 for an object without any texture.
int create_texture_list(istk_entry* hit, double normal_direction)
{
    return Texture_List_At(hit, normal_direction);
}

// Calls itself through the map types until it meets a plain texture or none. There the mode
// decides: photon energy first, then the shadow filter, else the lit colour.
void do_texture_map(Colour& colour, Texture_Struct* texture, const Vector& point, const Vector& raw_normal,
                    const Ray_Struct& ray, double weight, istk_entry* hit, int shadow_flag)
{
    // Perturbed normals are warped through every texture the point has been carried through.
    const bool stacked = opts.Language_Version > 310 && texture->Type != PATTERN_PLAIN && texture->Type != PATTERN_NONE;
    // The push here and the pop at the end must stay paired, so each case leaves by break; a
    // return inside the switch would let the stack grow with every call.
    if (stacked) {
        if (warpNormalTextures >= MAX_NESTED_TEXTURES)
            Error("Too many nested textures.");
        warpNormalTextureList[warpNormalTextures++] = texture;
    }

    switch (texture->Type) {
    case PATTERN_NONE:
        colour = Colour(1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        break;
    case PATTERN_PLAIN:
        if (backtraceFlag)
            compute_backtrace_texture(colour, texture, point, raw_normal, ray, weight, hit);
        else if (shadow_flag)
            compute_shadow_texture(colour, texture, point, raw_normal, ray, hit);
        else
            compute_lighted_texture(colour, texture, point, raw_normal, ray, weight, hit);
        break;
    case PATTERN_AVERAGE: {
        Vector warped;
        Warp_EPoint(warped, point, texture);
        if (backtraceFlag)
            backtrace_average_textures(colour, texture, warped, raw_normal, ray, weight, hit);
        else
            average_textures(colour, texture, warped, raw_normal, ray, weight, hit, shadow_flag);
        break;
    }
    case PATTERN_UV_MAPPING: {
        UV_Vect uv;
        // The coordinates come from the hit itself, so the point handed in, with the warps applied
        // to it so far, plays no part below this texture. Only the first map entry is used.
        hit->Object->Methods->UVCoord(uv, hit->Object, *hit);
        do_texture_map(colour, Entry_Texture(texture->Blend_Map->Map_Entries[0]), Vector(uv.u, uv.v, 0.0), raw_normal,
                       ray, weight, hit, shadow_flag);
        break;
    }
    case PATTERN_BITMAP: {
        Vector warped;
        Warp_EPoint(warped, point, texture);
        // The image selects one texture for the point, and the descent goes on with that one
        // alone, without blending.
        do_texture_map(colour, material_map(warped, texture), warped, raw_normal, ray, weight, hit, shadow_flag);
        break;
    }
    default:
        // Types up to this bound that have no case of their own are patterns that yield a value
        // for a blend map.
        if (texture->Type > PATTERN_IMAGE_PATTERN)
            Error("Bad texture type in do_texture_map()");
        Patterned_Texture(colour, texture, point, raw_normal, ray, weight, hit, shadow_flag);
        break;
    }

    if (stacked)
        --warpNormalTextures;
}

// Each entry is shaded in full and weighted afterwards, in all five channels. With values 1 and 3,
// channel results of 0.4 and 0.8 give (0.4 + 2.4) / 4 = 0.7, so the values need not add up to 1.
void average_textures(Colour& colour, Texture_Struct* texture, const Vector& point, const Vector& raw_normal,
                      const Ray_Struct& ray, double weight, istk_entry* hit, int shadow_flag)
{
    const Blend_Map_Struct& map = *texture->Blend_Map;
    Colour sum;
    double total = 0.0;
    for (size_t i = 0; i < map.Number_Of_Entries; i++) {
        const Blend_Map_Entry& entry = map.Map_Entries[i];
        Colour part;
        do_texture_map(part, Entry_Texture(entry), point, raw_normal, ray, weight, hit, shadow_flag);
        for (int c = 0; c < 5; c++)
            sum[c] += entry.Value * part[c];
        total += entry.Value;
    }
    // Weights that sum to 0 give black, not the quotient 0/0.
    if (total == 0.0) {
        colour = Colour();
        return;
    }
    for (int c = 0; c < 5; c++)
        colour[c] = static_cast<float>(sum[c] / total);
}
