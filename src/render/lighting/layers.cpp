// The layer loop of a plain texture: each layer's pigment, normal, reflectivity, ambient and lights, seen
// through the filter of the layers above it; then the refracted ray, one reflected ray per reflecting
// layer, and the media of the interiors the ray travels through.
#include <algorithm>
#include <cmath>

#include "render/lighting/internal.h"
#include "render/media.h"
#include "render/photons.h"
#include "render/render.h"
#include "render/stereo.h"
#include "texture/interior.h"
#include "texture/pigment.h"

using namespace lighting;

namespace {

// The colour of the refracted ray's light as the surface passes it on: the interior's refraction and its
// fade over the distance the ray has travelled inside it.
Colour Refraction_Fade(const Interior_Struct& interior, const Ray_Struct& ray, double depth)
{
    // Old_Refraction applies on either side of the surface; the distance fade is added just for a
    // ray whose container list already holds this interior.
    const float old = interior.Old_Refraction;
    Colour fade(old, old, old);
    if (Interior_In_Ray_Container(ray, &interior) >= 0 && std::fabs(interior.Fade_Distance) > NO_LIGHT)
        Interior_Fade(fade, interior, depth);
    return fade;
}

}  // namespace

// Layers are walked from the top down: result gathers light, filter holds what the layers passed
// so far let through, and trans is its strength as one number. Refraction and reflection wait
// until the loop has ended, because the refracted ray needs the finished filter and Layer_Reflects
// needs to know whether total reflection took place.
void compute_lighted_texture(Colour& colour, Texture_Struct* texture, const Vector& point, const Vector& raw_normal,
                             const Ray_Struct& ray, double weight, istk_entry* hit)
{
    Object_Struct* object = hit->Object;
    Colour result;
    Colour filter(1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    double trans = 1.0;
    Colour radiosity;
    bool radiosity_known = false;
    bool one_colour_found = false;
    int layers = 0;
    Vector top_normal = raw_normal;
    Scratch_Record data;
    // A camera ray's hit in a stereo pair: one eye works the layers out and keeps them, the other reads them.
    bool use_cached = false;
    bool store_cached = false;
    if (opts.Stereo_Trace && opts.Stereo_Cache)
        StereoCache_Check_Local(use_cached, store_cached, radiosity_known, radiosity);

    // Once trans has fallen to ADC_Bailout the deeper layers are skipped, so the final value of
    // layers can be less than the length of the list.
    for (Texture_Struct* layer = texture; layer != nullptr && trans > ADC_Bailout; layer = layer->Next) {
        Colour layer_colour;
        bool found = false;
        Vector normal;
        if (!use_cached || !StereoCache_Get_Local(found, layer_colour, normal, layers)) {
            // A plain pigment is its colour, as Compute_Pigment gives it, without the call.
            const Pigment_Struct* pigment = layer->Pigment;
            if (pigment->Type == PATTERN_PLAIN) {
                layer_colour = pigment->Plain_Colour;
                found = true;
            } else
                found = Compute_Pigment(layer_colour, layer->Pigment, point, hit) != 0;
            normal = Layer_Normal(layer, raw_normal, point, hit);
            if (store_cached)
                StereoCache_Put_Local(found, layer_colour, normal, layers);
        }
        // Refraction and the Layer_Reflects test further down use the top layer's own normal, not
        // that of the last layer visited.
        if (layer == texture)
            top_normal = normal;
        const double layer_weight = weight * trans;
        if (found)
            one_colour_found = true;

        // Quick colour shows the pigment alone; it reflects nothing, so energy conservation keeps all.
        Colour reflectivity;
        if (Has_Quality(QUALITY_COLOUR_ONLY_FLAG)) {
            result = Colour(layer_colour[pRED], layer_colour[pGREEN], layer_colour[pBLUE]);
        } else {
            reflectivity = Record_Layer(data.get(), layers, layer->Finish, normal, layer_weight, layer_colour, ray,
                                        object->Interior);
            const Finish_Struct* finish = layer->Finish;

            // The share of light the layer keeps for its own shading: a strongest channel of 0.8
            // with filter 0.5 and transmit 0.1 gives 1 - (0.4 + 0.1) = 0.5.
            const double opacity = 1.0 - (std::max({layer_colour[pRED], layer_colour[pGREEN], layer_colour[pBLUE]}) *
                                              layer_colour[pFILTER] +
                                          layer_colour[pTRANSM]);
            const Layer_Light lit{finish, layer_colour, filter, opacity, normal};
            // Comparing the flag before and after Add_Ambient finds the one layer at which
            // radiosity becomes known, so it is put in the cache once per hit and not once per
            // layer.
            const bool radiosity_was_known = radiosity_known;
            Add_Ambient(lit, hit, weight, radiosity, radiosity_known, result);
            if (store_cached && radiosity_known && !radiosity_was_known)
                StereoCache_Put_Ambient(radiosity);
            photonOptions.Object_Flags = object->Flags;
            Add_Lights(lit, hit, ray, result);
            if (!(object->Flags & PHOTON_NO_COLLECT_FLAG)) {
                Colour photons;
                if (use_cached || store_cached)
                    StereoCache_Photon_Start();
                // All layers share one point, so the photons gathered for one layer can serve the
                // next; the sum comes back without the effect of the layers above, which is
                // applied below.
                PhotonDiffuse(finish, hit->Point, ray, normal, raw_normal, layer_colour, photons, opacity, object);
                if (use_cached || store_cached)
                    StereoCache_Photon_End();
                for (int c = pRED; c <= pBLUE; c++)
                    result[c] += photons[c] * filter[c];
            }
        }

        if (found)
            Filter_Through_Layer(filter, layer_colour, layer->Finish, reflectivity);
        // With a grey of 0.5, filter 0.6 and transmit 0.2 this gives 0.3 + 0.2 = 0.5, which scales
        // the next layer's weight and decides whether the loop goes on.
        trans = std::min(1.0, std::fabs(filter[pFILTER] * Grey(filter)) + std::fabs(filter[pTRANSM]));
        ++layers;
    }

    bool total_reflection = false;
    if (object->Interior != nullptr && trans > ADC_Bailout && Has_Quality(QUALITY_REFRACTION_FLAG)) {
        const double refraction_weight =
            weight * std::fabs(filter[pFILTER]) *
            std::max({std::fabs(filter[pRED]), std::fabs(filter[pGREEN]), std::fabs(filter[pBLUE])});
        Colour refracted;
        total_reflection =
            Refract(object->Interior, hit->Point, ray, top_normal, raw_normal, refracted, refraction_weight) == 1;
        // Shading further hits can gather photons elsewhere, so the remembered count is dropped;
        // otherwise PhotonDiffuse could take that gather for one made at its own point. The same
        // reset follows reflected rays and media.
        photonsAlreadyGathered = -1;
        const Colour fade = Refraction_Fade(*object->Interior, ray, hit->Depth);
        // Under total reflection the light is added with the fade alone, not tinted by the layers'
        // filter.
        if (total_reflection) {
            for (int c = pRED; c <= pBLUE; c++)
                result[c] += refracted[c] * fade[c];
        } else if (one_colour_found) {
            // Filtered light takes the layers' colour and transmitted light does not: filter 0.5,
            // red 0.8 and transmit 0.1 pass 0.5 of the refracted red.
            for (int c = pRED; c <= pBLUE; c++)
                result[c] += refracted[c] * fade[c] * (filter[pFILTER] * filter[c] + filter[pTRANSM]);
            result[pTRANSM] = static_cast<float>(Grey(fade) * refracted[pTRANSM] * trans);
        } else {
            for (int c = pRED; c <= pBLUE; c++)
                result[c] += refracted[c] * fade[c];
            result[pTRANSM] = static_cast<float>(Grey(fade) * refracted[pTRANSM]);
        }
    }

    if (Has_Quality(QUALITY_REFLECTION_FLAG)) {
        for (int k = 0; k < layers; k++) {
            if (!Layer_Reflects(data.get(), k, total_reflection, top_normal))
                continue;
            const Colour& reflectivity = data->Layer_Reflectivity[k];
            Colour reflected;
            Reflect(hit->Point, ray, data->Layer_Normals[k], raw_normal, reflected, data->Layer_Weights[k]);
            photonsAlreadyGathered = -1;
            const float exponent = data->Layer_Exponents[k];
            // The exponent bends the traced colour before the reflectivity scales it: 0.25 with
            // exponent 0.5 becomes 0.5, and a reflectivity of 0.4 then adds 0.2. An exponent of 1
            // spares the call to pow.
            for (int c = pRED; c <= pBLUE; c++)
                result[c] += (exponent == 1.0f ? reflected[c] : std::pow(reflected[c], exponent)) * reflectivity[c];
        }
    }

    // Media come last because they act on the whole sum of light leaving the hit point towards the
    // ray's origin.
    if (Has_Quality(QUALITY_MEDIA_FLAG) && ray.Interior_Index >= 0 && Media_On_Ray(ray)) {
        const Ray_Media_Lists media(ray, Ray_Media_Lists::LIGHTING);
        if (!media.Empty())
            Simulate_Media(media.Lists, ray, hit, result, 0);
        photonsAlreadyGathered = -1;
    }

    colour = result;
}
