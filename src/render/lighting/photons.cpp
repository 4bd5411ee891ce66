// Photons at surfaces. While the maps are built, a photon that meets a plain texture is stored there (once
// it has been reflected or refracted) and sent on by reflection and refraction through the texture's
// layers. While the image is traced, the photons gathered around a point light each layer like lamps.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/statsqvx.h"
#include "render/lightgrp.h"
#include "render/lighting/internal.h"
#include "render/media.h"
#include "render/photons.h"
#include "render/radiosit.h"
#include "render/render.h"
#include "texture/interior.h"
#include "texture/pigment.h"

using namespace lighting;

Colour GFilCol;
// Radius that belongs to the count in photonsAlreadyGathered; PhotonDiffuse writes the two
// together and they mean nothing apart.
double previousRad = 0.0;

namespace {

constexpr double MIN_PHOTON_COSINE = 0.1;  // grazing photons are boosted at most tenfold
// Stands in for a density of zero, so that the relative growth worked out in PhotonDiffuse never
// divides by zero.
constexpr double EMPTY_DENSITY = 1e-16;

// The object's or the light's flag turns a photon path on, unless the other turns it off.
bool Photon_Path_On(unsigned object_flags, unsigned on, unsigned off)
{
    const unsigned light_flags = photonOptions.Light_Flags;
    // With neither "on" flag set the path stays off. An "on" flag of the object is cancelled by
    // the light's "off" flag, and the other way round.
    return ((object_flags & on) && !(light_flags & off)) || (!(object_flags & off) && (light_flags & on));
}

void Photon_Through_Media(const Ray_Struct& ray, istk_entry* hit, Colour& photon)
{
    if (!Has_Quality(QUALITY_MEDIA_FLAG) || ray.Interior_Index < 0 || !Media_On_Ray(ray))
        return;
    const Ray_Media_Lists media(ray, Ray_Media_Lists::SHADOW);
    if (media.Empty())
        return;
    // The backtrace variant runs under the same level and pass-through conditions as storing a
    // photon at a surface, and also needs a positive Max_Media_Steps; other photons just go
    // through the plain simulation.
    if (Trace_Level > 1 && !photonOptions.Pass_Through_Previous && photonOptions.Max_Media_Steps > 0)
        Backtrace_Simulate_Media(media.Lists, ray, hit, photon);
    else
        Simulate_Media(media.Lists, ray, hit, photon, 1);
}

}  // namespace

// The photon's colour arrives in photon and is first reduced by the media and interior it has
// crossed, then stored, and only then sent on. Changing that order would store light that had not
// yet lost what the path took from it.
void compute_backtrace_texture(Colour& photon, Texture_Struct* texture, const Vector& point, const Vector& raw_normal,
                               const Ray_Struct& ray, double weight, istk_entry* hit)
{
    Photon_Options_Struct& p = photonOptions;
    Object_Struct* object = hit->Object;
    Interior_Struct* interior = object->Interior;
    const double depth = hit->Depth;
    Scratch_Record data;
    Colour filter(1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    double trans = 1.0;
    int layers = 0;

    Photon_Through_Media(ray, hit, photon);
    if (interior != nullptr) {
        for (int c = pRED; c <= pBLUE; c++)
            photon[c] *= interior->Old_Refraction;
        if (Interior_In_Ray_Container(ray, interior) >= 0 && interior->Fade_Power > 0.0f &&
            std::fabs(interior->Fade_Distance) > NO_LIGHT)
            Interior_Fade(photon, *interior, depth);
    }

    // Running length of the photon's path: the rays traced below see it with this leg included,
    // and the matching subtraction at the end gives the caller its own value back.
    p.Photon_Depth += depth;
    if (Trace_Level > 1 && !p.Pass_Through_Previous && !(object->Flags & PHOTON_NO_COLLECT_FLAG) &&
        Check_Photon_Light_Group(object))
        addSurfacePhoton(hit->Point, ray.Origin, photon);

    if (p.Pass_Through_This) {
        Ray_Struct straight(hit->Point, ray.Direction);
        Copy_Ray_Containers(straight, ray);
        // The straight ray works on a copy, so whatever Trace does to the colour leaves photon
        // intact for the refraction and reflection below.
        Colour copy = photon;
        ++Trace_Level;
        Trace(straight, copy, weight);
        --Trace_Level;
    }

    Vector top_normal = raw_normal;
    for (Texture_Struct* layer = texture; layer != nullptr && trans > ADC_Bailout; layer = layer->Next) {
        const Vector normal = Layer_Normal(layer, raw_normal, point, hit);
        if (layer == texture)
            top_normal = normal;
        const double layer_weight = weight * trans;
        Colour layer_colour;
        const bool found = Compute_Pigment(layer_colour, layer->Pigment, point, hit) != 0;
        for (int c = pRED; c <= pBLUE; c++)
            layer_colour[c] *= filter[c];
        const Colour& reflectivity =
            Record_Layer(data.get(), layers, layer->Finish, normal, layer_weight, layer_colour, ray, interior);
        if (found)
            Filter_Through_Layer(filter, layer_colour, layer->Finish, reflectivity);
        trans = std::min(1.0, std::fabs(filter[pFILTER] * Grey(filter)));
        ++layers;
    }

    bool total_reflection = false;
    // Pass-through forces refraction on here whatever the flags say, while further down it
    // switches reflection off.
    const bool refract =
        Photon_Path_On(object->Flags, PHOTON_REFRACTION_ON_FLAG, PHOTON_REFRACTION_OFF_FLAG) || p.Pass_Through_This;
    if (refract && interior != nullptr && trans > ADC_Bailout && Has_Quality(QUALITY_REFRACTION_FLAG)) {
        // The stronger of the two ways through sets the weight: filter 0.5 with a strongest
        // channel of 0.8 gives 0.4, which wins over a transmit of 0.3.
        const double refraction_weight =
            weight * std::max(std::fabs(filter[pFILTER]) * std::max({filter[pRED], filter[pGREEN], filter[pBLUE]}),
                              std::fabs(filter[pTRANSM]));
        // BacktraceRefract has no parameter for the filter, so the global must be set before the
        // call.
        GFilCol = filter;
        total_reflection =
            BacktraceRefract(interior, hit->Point, ray, top_normal, raw_normal, photon, refraction_weight) == 1;
    }

    if (Photon_Path_On(object->Flags, PHOTON_REFLECTION_ON_FLAG, PHOTON_REFLECTION_OFF_FLAG) && !p.Pass_Through_This &&
        Has_Quality(QUALITY_REFLECTION_FLAG) && layers > 0) {
        for (int k = 0; k < layers; k++) {
            if (!Layer_Reflects(data.get(), k, total_reflection, top_normal))
                continue;
            const Colour& reflectivity = data->Layer_Reflectivity[k];
            const float exponent = data->Layer_Exponents[k];
            Colour reflected;
            // Light travels forwards here, so exponent and reflectivity are applied before the ray
            // is traced, not to what comes back. Reflect keeps the colour passed in only while
            // backtraceFlag is set; otherwise it starts from black.
            for (int c = pRED; c <= pBLUE; c++)
                reflected[c] = (exponent == 1.0f ? photon[c] : std::pow(photon[c], exponent)) * reflectivity[c];
            Reflect(hit->Point, ray, data->Layer_Normals[k], raw_normal, reflected,
                    data->Layer_Weights[k] * std::max({reflectivity[pRED], reflectivity[pGREEN], reflectivity[pBLUE]}));
        }
    }
    p.Photon_Depth -= depth;
}

// Estimates the light at a point from the density of photons around it: each gathered photon is
// shaded like a lamp, and the total is divided by the area of the disc they came from. The count
// and radius are left in globals so that the next layer at the same point can skip the search.
void PhotonDiffuse(const Finish_Struct* finish, const Vector& point, const Ray_Struct& ray, const Vector& layer_normal,
                   const Vector& raw_normal, const Colour& layer_colour, Colour& sum, double opacity,
                   const Object_Struct* object)
{
    // Cleared before any early return, so the caller can add the sum without checking whether
    // photons were used.
    sum = Colour();
    const Photon_Options_Struct& p = photonOptions;
    if (!p.Photons_On || p.Surface_Map.Photon_Count == 0 ||
        (finish->Diffuse == 0.0f && finish->Specular == 0.0f && finish->Phong == 0.0f))
        return;
    Count(STAT_GATHER_CALLS);
    Vector eye;
    // Set only for a specular finish, the one case in which it is read.
    if (finish->Specular != 0.0f)
        eye = -ray.Direction;

    double r = p.Surface_Map.Radius;
    Colour best;
    int best_count = -1;
    double best_radius = 0.0;
    int step = 0;
    double previous_density = EMPTY_DENSITY;
    bool expanded = false;
    // Starting at -1, best_count lets the first gather run even if Min_Gather_Count is 0. Each
    // further try widens the radius by Radius_Step, until an accepted gather holds enough photons
    // or Gather_Steps runs out.
    while (best_count < p.Min_Gather_Count && step < p.Surface_Map.Gather_Steps) {
        int count;
        double radius = 0.0;
        // A count of 0 or -1 means a fresh search; a positive one takes the photon list as it
        // stands, with previousRad as its radius.
        const bool reused = photonsAlreadyGathered > 0;
        if (reused) {
            count = photonsAlreadyGathered;
            radius = previousRad;
        } else {
            count = gatherPhotons(point, r, radius, layer_normal, true, p.Surface_Map);
        }

        Colour total;
        for (int i = 0; i < count; i++) {
            const photon_struct& photon = *p.Gathered_Photons[i];
            Colour light;
            photonRgbe2colour(light, photon.Photon_Colour);
            const Vector direction = Photon_Direction(photon);
            // Dividing by the cosine to the raw normal undoes the thinning of photons on a slanted
            // surface: 0.5 doubles the light, while 0.02 is raised to 0.1 and gives a factor of
            // 10. Negative cosines also become 0.1.
            double q = std::min(1.0, Dot(direction, raw_normal));
            if (q < MIN_PHOTON_COSINE)
                q = MIN_PHOTON_COSINE;
            for (int c = pRED; c <= pBLUE; c++)
                light[c] = static_cast<float>(light[c] / std::fabs(q));
            // Photons from behind the layer's normal count only for objects lit on both sides.
            if (!(object->Flags & DOUBLE_ILLUMINATE_FLAG) && Dot(direction, layer_normal) < NO_LIGHT)
                continue;
            if (finish->Diffuse > 0.0f)
                do_diffuse(finish, direction, layer_normal, total, light, layer_colour, opacity);
            // Highlights are left out at deeper radiosity levels; the diffuse part above is still
            // added.
            if (Radiosity_Trace_Level <= 1) {
                if (finish->Phong > 0.0f)
                    do_phong(finish, direction, ray.Direction, layer_normal, total, light, layer_colour);
                if (finish->Specular > 0.0f)
                    do_specular(finish, direction, eye, layer_normal, total, light, layer_colour);
            }
            if (finish->Irid > 0.0f)
                do_irid(finish, direction, layer_normal, point, total);
        }

        // A gather of no extent (a radius multiplier of 0, coincident photons) has no density.
        const double density = radius > 0.0 ? count / (radius * radius) : 0.0;
        // A wider gather replaces the kept one only if density does not jump. With a tolerance of
        // 0.2 and a previous density of 100, 110 is accepted and 130 is not, which keeps light
        // beyond a bright edge from bleeding in. The first gather and those with very few photons
        // are accepted regardless.
        if ((density - previous_density) / previous_density < p.Expand_Tolerance || step == 0 ||
            (count > 0 && count < p.Minimum_Expand_Count)) {
            best = total;
            best_count = count;
            best_radius = radius;
            previous_density = density > 0.0 ? density : EMPTY_DENSITY;
            if (step > 0)
                expanded = true;
        }
        // A reused list has a fixed radius, so there is nothing to widen and one pass is enough.
        if (reused)
            break;
        r += p.Surface_Map.Radius_Step;
        step++;
    }
    if (expanded)
        Count(STAT_GATHER_RADIUS_EXPANDED);
    // A radius of 2 divides the total by about 12.57. A radius of zero has no area, so the sum
    // stays black.
    if (best_radius > 0.0)
        for (int c = pRED; c <= pBLUE; c++)
            sum[c] += static_cast<float>(best[c] / (std::numbers::pi * best_radius * best_radius));
    previousRad = best_radius;
    photonsAlreadyGathered = best_count;
}
