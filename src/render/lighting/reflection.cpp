// How much a layer reflects (plain or Fresnel reflection, tinted by metallic
// reflection) and the reflected ray itself.
#include <algorithm>
#include <cmath>

#include "parser/frame.h"
#include "render/lighting/internal.h"
#include "render/render.h"
#include "texture/interior.h"

using namespace lighting;

namespace {

constexpr double EXACT = 1e-10;  // a falloff or fraction this close to 0 or 1 is
                                 // taken as exactly that

float Max_Channel(const RGB_Colour& colour)
{
    return std::max({colour[pRED], colour[pGREEN], colour[pBLUE]});
}

// The ratio of the index of refraction the ray comes from to the one it goes
// into.
double Fresnel_Ratio(const Ray_Struct& ray, const Interior_Struct& interior)
{
    if (ray.Interior_Index < 0)
        return Frame.Atmosphere_IOR / interior.IOR;
    const int k = Interior_In_Ray_Container(ray, &interior);
    if (k >= 0) {
        // Leaving: the medium beyond is the innermost one left once this interior
        // is removed.
        for (int i = ray.Interior_Index; i >= 0; i--)
            if (i != k)
                return interior.IOR / ray.Interiors[i]->IOR;
        return interior.IOR / Frame.Atmosphere_IOR;
    }
    return ray.Interiors[ray.Interior_Index]->IOR / interior.IOR;
}

// The Fresnel reflectance at cosine c for the index ratio n; 1 under total
// internal reflection.
double Fresnel_Reflectance(double n, double c)
{
    const double r = 1.0 / n;
    const double sum = r * r + c * c;
    if (sum < 1.0)
        return 1.0;
    const double g = std::sqrt(sum - 1.0);
    const double a = (g - c) / (g + c);
    const double b = (c * (g + c) - 1.0) / (c * (g - c) + 1.0);
    const double f = 0.5 * a * a * (1.0 + b * b);
    // g + c = 0 gives 0/0: all of the light is reflected then.
    if (!std::isfinite(f))
        return 1.0;
    return std::clamp(f, 0.0, 1.0);
}

bool Has_Falloff(double falloff)
{
    return std::fabs(falloff - 1.0) > EXACT;
}

// Between minimum and maximum by the fraction f, the ends taken exactly.
void Blend_Reflectivity(Colour& reflectivity, const RGB_Colour& maximum, const RGB_Colour& minimum, double f)
{
    for (int c = pRED; c <= pBLUE; c++) {
        if (std::fabs(f) < EXACT)
            reflectivity[c] = minimum[c];
        else if (std::fabs(f - 1.0) < EXACT)
            reflectivity[c] = maximum[c];
        else
            reflectivity[c] = static_cast<float>(f * maximum[c] + (1.0 - f) * minimum[c]);
    }
}

// Record_Layer for any layer: falloff, Fresnel reflection and metallic tint.
[[gnu::noinline]] const Colour& Record_Any_Layer(ComTexData_Struct* data, int layers, const Finish_Struct* finish,
                                                 const Vector& normal, double weight, const Colour& layer_colour,
                                                 const Ray_Struct& ray, const Interior_Struct* interior)
{
    if (layers == MAX_LAYERS)
        Error("Too many texture layers.");
    data->Layer_Exponents[layers] = finish->Reflection_Exponent;
    data->Layer_Weights[layers] = weight;
    data->Layer_Normals[layers] = normal;

    const double cosine = -Dot(normal, ray.Direction);
    if (interior == nullptr && finish->Fresnel == 1)
        Error("Reflection_Type 1 used with no interior.");
    Colour& reflectivity = data->Layer_Reflectivity[layers];
    determine_reflectivity(data->Layer_Weights[layers], reflectivity, finish->Reflection_Max, finish->Reflection_Min,
                           finish->Fresnel, finish->Reflection_Falloff, cosine, ray, interior);
    if (finish->Reflection_Metallic != 0.0f)
        Metallic_Reflectivity(reflectivity, finish->Reflection_Metallic, cosine, layer_colour);
    return reflectivity;
}

}  // namespace

void determine_reflectivity(double& weight, Colour& reflectivity, const RGB_Colour& maximum, const RGB_Colour& minimum,
                            int type, double falloff, double cosine, const Ray_Struct& ray,
                            const Interior_Struct* interior)
{
    switch (type) {
    case 0: {
        weight *= std::max(Max_Channel(maximum), Max_Channel(minimum));
        // A cosine rounded just past 1 would make a negative base.
        double f = std::max(0.0, 1.0 - cosine);
        if (Has_Falloff(falloff))
            f = std::pow(f, falloff);
        Blend_Reflectivity(reflectivity, maximum, minimum, f);
        break;
    }
    case 1: {
        const double f = Fresnel_Reflectance(Fresnel_Ratio(ray, *interior), cosine);
        for (int c = pRED; c <= pBLUE; c++)
            reflectivity[c] = static_cast<float>(f * maximum[c] + (1.0 - f) * minimum[c]);
        weight *= std::max({reflectivity[pRED], reflectivity[pGREEN], reflectivity[pBLUE]});
        break;
    }
    default:
        Error("Illegal reflection_type.");
    }
}

void Metallic_Reflectivity(Colour& reflectivity, double metallic, double cosine, const Colour& layer_colour)
{
    const double m = metallic * (1.0 - Metallic_Fraction(cosine));
    for (int c = pRED; c <= pBLUE; c++)
        reflectivity[c] = static_cast<float>(reflectivity[c] * (1.0 + m * (layer_colour[c] - 1.0)));
}

void Reflect(const Vector& point, const Ray_Struct& ray, const Vector& normal, const Vector& raw_normal, Colour& colour,
             double weight)
{
    ++Trace_Level;
    In_Reflection_Ray = 1;
    if (!backtraceFlag)
        colour = Colour();

    const Vector& d = ray.Direction;
    Vector r = d - 2.0 * Dot(d, normal) * normal;
    // A perturbed normal can mirror the ray into the surface; the geometric
    // normal bends it back out.
    if (Dot(r, raw_normal) < 0.0) {
        if (Dot(r, normal) < 0.0)
            r = d - 2.0 * Dot(d, raw_normal) * raw_normal;
        else
            r = r - 2.0 * Dot(r, raw_normal) * raw_normal;
    }

    Ray_Struct reflected(point, r / Root_Of(Dot(r, r)));  // Normalize(r)
    Copy_Ray_Containers(reflected, ray);
    Count(STAT_REFLECTED_RAYS);

    if (backtraceFlag) {
        Trace(reflected, colour, weight);
    } else {
        Colour traced;
        Trace(reflected, traced, weight);
        for (int c = pRED; c <= pBLUE; c++)
            colour[c] += traced[c];
    }

    --Trace_Level;
    In_Reflection_Ray = 0;
}

const Colour& lighting::Record_Layer(ComTexData_Struct* data, int layers, const Finish_Struct* finish,
                                     const Vector& normal, double weight, const Colour& layer_colour,
                                     const Ray_Struct& ray, const Interior_Struct* interior)
{
    // Most layers: plain reflection without falloff or metallic tint, worked out without a call, so that it
    // saves no registers.
    if (layers == MAX_LAYERS || finish->Fresnel != 0 || Has_Falloff(finish->Reflection_Falloff) ||
        finish->Reflection_Metallic != 0.0f)
        return Record_Any_Layer(data, layers, finish, normal, weight, layer_colour, ray, interior);
    data->Layer_Exponents[layers] = finish->Reflection_Exponent;
    const RGB_Colour& maximum = finish->Reflection_Max;
    const RGB_Colour& minimum = finish->Reflection_Min;
    data->Layer_Weights[layers] = weight * std::max(Max_Channel(maximum), Max_Channel(minimum));
    data->Layer_Normals[layers] = normal;
    const double cosine = -Dot(normal, ray.Direction);
    Colour& reflectivity = data->Layer_Reflectivity[layers];
    Blend_Reflectivity(reflectivity, maximum, minimum, std::max(0.0, 1.0 - cosine));
    return reflectivity;
}
