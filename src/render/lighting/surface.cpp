// The light that a texture layer receives: the ambient term, and for every
// light that reaches the point the diffuse term, the phong and specular
// highlights and iridescence. A light's direction, colour and shadow are worked
// out once per hit and shared by every layer through the tested-light list.
#include <cmath>

#include "parser/frame.h"
#include "render/lighting/internal.h"
#include "render/point.h"
#include "render/radiosit.h"
#include "render/render.h"
#include "texture/noise.h"
#include "texture/warps.h"

using namespace lighting;

namespace {

constexpr double FOUR_PI = 12.566370614359172;
constexpr double PHONG_CUTOFF_SIZE = 60.0;  // from this size on, a faint phong is no phong at all
constexpr double PHONG_CUTOFF = 0.0008;

// The colour of a highlight: the light's own, or tinted toward the layer colour
// by a metallic finish, less so at grazing angles.
Colour Highlight_Colour(const Finish_Struct* finish, const Vector& light_direction, const Vector& normal,
                        const Colour& light_colour, const Colour& layer_colour)
{
    // Without a metallic finish the highlight keeps the light's own colour, and the layer colour
    // plays no part.
    if (finish->Metallic <= 0.0f)
        return light_colour;
    const double fraction = Metallic_Fraction(Dot(light_direction, normal));
    const double metallic = finish->Metallic * (1.0 - fraction);
    // Starting from a copy keeps the channels beyond red, green and blue as the light had them.
    // The loop then scales each of the three between the plain light (metallic 0) and light times
    // layer colour (metallic 1): light 0.8, layer 0.5 and metallic 0.5 give 0.8 * (1 + 0.5 * -0.5)
    // = 0.6.
    Colour highlight = light_colour;
    for (int c = pRED; c <= pBLUE; c++)
        highlight[c] = static_cast<float>(light_colour[c] * (1.0 + metallic * (layer_colour[c] - 1.0)));
    return highlight;
}

// Adds to red, green and blue only, so the filter and transmit channels of the sum stay as they
// were.
void Add_Scaled(Colour& sum, double intensity, const Colour& colour)
{
    for (int c = pRED; c <= pBLUE; c++)
        sum[c] += static_cast<float>(intensity * colour[c]);
}

// The body of do_diffuse.
inline void Add_Diffuse(const Finish_Struct* finish, const Vector& light_direction, const Vector& layer_normal,
                        Colour& sum, const Colour& light_colour, const Colour& layer_colour, double opacity)
{
    // The absolute value matters for double-illuminated objects: Light_One lets a light behind the
    // layer normal through for them, and it then counts as if it stood in front.
    const double cosine = std::fabs(Dot(light_direction, layer_normal));
    // A brilliance of 1 leaves the cosine unchanged, so that case skips the costly power.
    double intensity = finish->Brilliance == 1.0f ? cosine : std::pow(cosine, static_cast<double>(finish->Brilliance));
    intensity *= finish->Diffuse * opacity;
    // One draw serves all three channels, so the grain darkens the layer colour evenly instead of
    // speckling it with hues. It is subtracted after the scaling by opacity, so a thin layer gets
    // grain of the same strength.
    if (finish->Crand > 0.0f)
        intensity -= finish->Crand * (QVX_RAND() * RAND_SCALE);
    for (int c = pRED; c <= pBLUE; c++)
        sum[c] += static_cast<float>(intensity * layer_colour[c] * light_colour[c]);
}

// The body of Diffuse_One_Light, inlined into the light loop of Add_Lights: for most lights the call with
// its eleven arguments cost more than the work. light_ray is scratch space, made once for all lights.
[[gnu::always_inline]] inline void Light_One(Light_Source_Struct* light, int index, const Vector& eye,
                                             const Finish_Struct* finish, const Vector& point,
                                             const Ray_Struct& eye_ray, const Vector& layer_normal,
                                             const Colour& layer_colour, Colour& sum, double opacity,
                                             Object_Struct* object, Ray_Struct& light_ray)
{
    // The slot belongs to this light for the whole hit. Callers must therefore pass the same index
    // for the same light in every layer, or one light would read another's direction and colour.
    Light_Tested_Struct& record = Light_List[index];
    double distance = 0.0;

    // A pending shadow test needs the light ray again, so only a fully tested
    // record skips this. The shadow test walks the ray itself: it is not read after it.
    if (!(record.Tested && record.Shadow_Tested)) {
        // Writes the unshadowed colour into the record again, which also undoes nothing from a
        // shadow test, since a shadow-tested record does not get here.
        do_light(light, distance, light_ray, eye_ray, point, record.Light_Colour);
        // The direction has to be saved before the shadow test below, which moves the ray.
        record.Direction = light_ray.Direction;
        record.Tested = 1;
    }
    // Lights that deliver nothing at this point leave before the expensive shadow test.
    if (Below(record.Light_Colour, NO_LIGHT))
        return;
    // A light behind the surface is dropped for this layer only. Shadow_Tested stays 0, so another
    // layer whose perturbed normal does face the light can still run the test.
    if (!(object->Flags & DOUBLE_ILLUMINATE_FLAG) && Dot(record.Direction, layer_normal) < NO_LIGHT)
        return;

    // A shadowless light is normally exempt, but one projected through an object needs the test,
    // because that object decides what light arrives.
    if (!record.Shadow_Tested && Has_Quality(QUALITY_SHADOWS_FLAG) &&
        (light->Projected_Through != nullptr || light->Light_Type != LIGHT_SHADOWLESS)) {
        // Changes the stored colour in place. It must run once per record, right after do_light
        // has set the colour, or the blocking would be applied twice.
        Block_Light_Ray(light, distance, light_ray, eye_ray, point, record.Light_Colour);
        record.Shadow_Tested = 1;
    }
    const Colour& colour = record.Light_Colour;
    // Checked again because the shadow test may have taken all the light. The absolute values let
    // a channel with a negative colour count as light.
    if (std::fabs(colour[pRED]) <= NO_LIGHT && std::fabs(colour[pGREEN]) <= NO_LIGHT &&
        std::fabs(colour[pBLUE]) <= NO_LIGHT)
        return;

    if (finish->Diffuse > 0.0f)
        Add_Diffuse(finish, record.Direction, layer_normal, sum, colour, layer_colour, opacity);
    // Highlights are left out for shadowless lights and in the deeper levels of radiosity
    // gathering, while the diffuse term above is still added.
    if (light->Light_Type != LIGHT_SHADOWLESS && Radiosity_Trace_Level <= 1) {
        if (finish->Phong > 0.0f)
            do_phong(finish, record.Direction, eye_ray.Direction, layer_normal, sum, colour, layer_colour);
        if (finish->Specular > 0.0f)
            do_specular(finish, record.Direction, eye, layer_normal, sum, colour, layer_colour);
    }
    if (finish->Irid > 0.0f)
        do_irid(finish, record.Direction, layer_normal, point, sum);
}

}  // namespace

// Adds the layer's ambient light to result. The gathered radiosity and its known flag belong to
// the caller and are carried from layer to layer, so one gather serves all the layers of a hit.
void lighting::Add_Ambient(const Layer_Light& layer, istk_entry* hit, double weight, Colour& radiosity,
                           bool& radiosity_known, Colour& result)
{
    const Finish_Struct* finish = layer.finish;
    const Colour& C = layer.layer_colour;
    const Colour& F = layer.filter;
    const double att = layer.opacity;
    const bool use_radiosity = opts.Radiosity_Enabled && Radiosity_Trace_Level <= opts.Radiosity_Recursion_Limit;

    if (use_radiosity && !radiosity_known) {
        double tmp[3];
        for (int c = pRED; c <= pBLUE; c++)
            tmp[c] = att * F[c] * C[c] * finish->Diffuse;
        const double grey = 0.287 * tmp[pRED] + 0.589 * tmp[pGREEN] + 0.114 * tmp[pBLUE];
        // A layer that would contribute too little does not pay for a gather. The flag then stays
        // false, so a later layer with more weight can still start one.
        if (grey > 3.0 * ADC_Bailout) {
            const Vector& normal = opts.Radiosity_Use_Normal ? layer.normal : hit->Normal;
            // The last argument tells the gather how much its result counts in the final pixel:
            // the ray's weight times the grey share of this layer.
            Compute_Ambient(hit->Point, hit->Normal, normal, radiosity, weight * grey);
            // The gather rays moved the point whose photons were gathered.
            photonsAlreadyGathered = -1;
            radiosity_known = true;
        }
    }
    for (int c = pRED; c <= pBLUE; c++) {
        double ambient = use_radiosity ? att * F[c] * C[c] * radiosity[c] * finish->Diffuse : 0.0;
        ambient += att * F[c] * C[c] * finish->Ambient[c] * Frame.Ambient_Light[c];
        result[c] += static_cast<float>(ambient);
    }
}

// Sums all lights for one layer before applying the filter of the layers above it. Opacity goes to
// the diffuse term only, so a highlight on a thin layer is not dimmed by it.
void lighting::Add_Lights(const Layer_Light& layer, istk_entry* hit, const Ray_Struct& ray, Colour& result)
{
    const Finish_Struct* finish = layer.finish;
    if (finish->Diffuse == 0.0f && finish->Specular == 0.0f && finish->Phong == 0.0f)
        return;
    Vector eye;
    // The eye vector is read for specular highlights alone, so it is left unset for other
    // finishes.
    if (finish->Specular != 0.0f)
        eye = -ray.Direction;

    Object_Struct* object = hit->Object;
    Colour sum;
    Ray_Struct light_ray;
    int index = 0;
    if (!(object->Flags & NO_GLOBAL_LIGHTS_FLAG))
        for (Light_Source_Struct* light = Frame.Light_Sources; light != nullptr; light = light->Next_Light)
            Light_One(light, index++, eye, finish, hit->Point, ray, layer.normal, layer.layer_colour, sum,
                      layer.opacity, object, light_ray);
    // Local lights take the slots after all global ones, even when the object ignores global
    // lights. The slot of a local light thus never depends on that flag.
    index = Frame.Number_Of_Light_Sources;
    for (Light_Source_Struct* light = object->Local_Lights; light != nullptr; light = light->Next_Light)
        Light_One(light, index++, eye, finish, hit->Point, ray, layer.normal, layer.layer_colour, sum, layer.opacity,
                  object, light_ray);

    for (int c = pRED; c <= pBLUE; c++)
        result[c] += sum[c] * layer.filter[c];
}

// Entry point for a single light outside the loop of Add_Lights. It pays for its own scratch ray,
// and it reads and fills the same tested-light record.
void Diffuse_One_Light(Light_Source_Struct* light, int index, const Vector& eye, const Finish_Struct* finish,
                       const Vector& point, const Ray_Struct& eye_ray, const Vector& layer_normal,
                       const Colour& layer_colour, Colour& sum, double opacity, Object_Struct* object)
{
    Ray_Struct light_ray;
    Light_One(light, index, eye, finish, point, eye_ray, layer_normal, layer_colour, sum, opacity, object, light_ray);
}

void do_diffuse(const Finish_Struct* finish, const Vector& light_direction, const Vector& layer_normal, Colour& sum,
                const Colour& light_colour, const Colour& layer_colour, double opacity)
{
    Add_Diffuse(finish, light_direction, layer_normal, sum, light_colour, layer_colour, opacity);
}

void do_phong(const Finish_Struct* finish, const Vector& light_direction, const Vector& eye_direction,
              const Vector& layer_normal, Colour& sum, const Colour& light_colour, const Colour& layer_colour)
{
    // Mirrors the viewing direction at the surface: direction (0.6, -0.8, 0) on normal (0, 1, 0)
    // gives (0.6, 0.8, 0). The closer this is to the light's direction, the brighter the
    // highlight.
    const Vector mirrored = eye_direction - 2.0 * Dot(layer_normal, eye_direction) * layer_normal;
    const double cosine = Dot(mirrored, light_direction);
    if (cosine <= 0.0)
        return;
    double intensity = 0.0;
    // A tiny cosine raised to a power of 60 or more is practically zero, so the power is skipped
    // and the intensity stays 0.
    if (!(finish->Phong_Size >= PHONG_CUTOFF_SIZE && cosine <= PHONG_CUTOFF))
        intensity = finish->Phong * std::pow(cosine, static_cast<double>(finish->Phong_Size));
    Add_Scaled(sum, intensity, Highlight_Colour(finish, light_direction, layer_normal, light_colour, layer_colour));
}

void do_specular(const Finish_Struct* finish, const Vector& light_direction, const Vector& eye,
                 const Vector& layer_normal, Colour& sum, const Colour& light_colour, const Colour& layer_colour)
{
    const Vector halfway = (light_direction + eye) / 2.0;
    // Zero when the light stands exactly opposite the eye. There is no halfway direction then, and
    // the division below would fail.
    const double length = Length(halfway);
    if (length <= 0.0)
        return;
    // Dividing by the length normalises the halfway vector, so its earlier halving has no
    // influence on the cosine.
    const double cosine = Dot(halfway, layer_normal) / length;
    if (cosine <= 0.0)
        return;
    // Roughness is used directly as the exponent, so a larger value gives a smaller, sharper
    // highlight.
    const double intensity = finish->Specular * std::pow(cosine, static_cast<double>(finish->Roughness));
    Add_Scaled(sum, intensity, Highlight_Colour(finish, light_direction, layer_normal, light_colour, layer_colour));
}

void do_irid(const Finish_Struct* finish, const Vector& light_direction, const Vector& layer_normal,
             const Vector& point, Colour& sum)
{
    double thickness = finish->Irid_Thickness;
    // Without turbulence the film has the same thickness everywhere. With it, the thickness
    // follows the noise at the point and so varies over the surface.
    if (finish->Irid_Turbulence != 0.0f) {
        Turb_Struct turbulence;
        turbulence.Octaves = 5;
        turbulence.Lambda = 2.0f;
        turbulence.Omega = 0.5f;
        thickness *= Turbulence(point, &turbulence, nullptr) * finish->Irid_Turbulence;
    }
    const double cosine = Dot(light_direction, layer_normal);
    // The phase of a film's interference before division by wavelength. Each channel divides by
    // its own wavelength below, so the channels peak at different angles and colours appear. The
    // cosine term swings each between 0.5 and 1.5 times the base intensity.
    const double interference = FOUR_PI * thickness * cosine;
    const double intensity = finish->Irid * cosine;
    for (int c = pRED; c <= pBLUE; c++)
        sum[c] += static_cast<float>(finish->Irid *
                                     (intensity * (1.0 - 0.5 * std::cos(interference / Frame.Irid_Wavelengths[c]))));
}
