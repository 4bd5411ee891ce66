// The refracted ray: the index of refraction across the surface from the ray's
// interior stack, total internal reflection, dispersion into coloured samples,
// and the fading of light inside an interior.
#include <algorithm>
#include <cmath>

#include "parser/frame.h"
#include "render/lighting/internal.h"
#include "render/radiosit.h"
#include "render/render.h"
#include "texture/interior.h"

using namespace lighting;

// Bends a ray at a surface and traces it on, for camera rays in Refract and for photons in
// BacktraceRefract. Both copy the incoming ray with its interior stack, let Cross_Surface update
// that stack and give the two ratios, and then pass straight on, split into dispersion elements,
// or send one ray through Bend_Ray. The globals disp_elem and disp_nelems carry a split down
// through the nested Trace calls: while disp_elem is above 0, a deeper refraction does not split
// again but bends by its element's share.
int disp_elem = 0;
// Set from the interior while disp_elem is 0, held fixed during a split, and put back to 0 after
// it.
int disp_nelems = 0;

namespace {

constexpr double SAME_RATIO = 1e-10;  // a ratio this close to 1 bends nothing

// The two ratios across the surface, with the new ray's interior stack updated
// for the crossing.
struct Crossing
{
    // Going from an atmosphere of 1.0 into an interior of 1.5 gives 0.667, coming out again 1.5.
    // Only a ratio above 1 can lead to total internal reflection.
    double ior = 1.0;         // n: from the side the ray comes from over the side it enters
    // Stays 1 when a camera ray has a single sample, so Unbent then decides on the index of
    // refraction alone.
    double dispersion = 1.0;  // s
};

// A photon keeps its interior's own sample count and always knows its dispersion ratio.
bool Photon_Crossing = false;

// The larger sample count of the two interiors wins. Inside a split the count must not change: it
// bounds the running loop and stands in the exponent of Element_Ratio.
void Raise_Samples(const Interior_Struct& outer)
{
    if (!Photon_Crossing && disp_elem == 0 && outer.Dispersion_Samples > disp_nelems)
        disp_nelems = outer.Dispersion_Samples;
}

Crossing Cross_Surface(Interior_Struct* interior, Ray_Struct& ray)
{
    Crossing crossing;
    if (ray.Interior_Index < 0) {
        Ray_Enter(ray, interior);
        crossing.ior = Frame.Atmosphere_IOR / interior->IOR;
        if (disp_nelems > 1 || Photon_Crossing)
            crossing.dispersion = Frame.Atmosphere_Dispersion / interior->Dispersion;
        return crossing;
    }
    const int k = Interior_In_Ray_Container(ray, interior);
    if (k < 0) {
        // The interior around the ray is the top of the stack before the crossing, so it is read
        // before Ray_Enter changes the stack.
        const Interior_Struct& outer = *ray.Interiors[ray.Interior_Index];
        crossing.ior = outer.IOR / interior->IOR;
        Raise_Samples(outer);
        if (disp_nelems > 1 || Photon_Crossing)
            crossing.dispersion = outer.Dispersion / interior->Dispersion;
        Ray_Enter(ray, interior);
        return crossing;
    }
    // The exit comes first because what lies outside is whatever the stack still holds afterwards:
    // another interior, or the atmosphere when it is empty.
    Ray_Exit(ray, k);
    if (ray.Interior_Index < 0) {
        crossing.ior = interior->IOR / Frame.Atmosphere_IOR;
        if (disp_nelems > 1 || Photon_Crossing)
            crossing.dispersion = interior->Dispersion / Frame.Atmosphere_Dispersion;
        return crossing;
    }
    const Interior_Struct& outer = *ray.Interiors[ray.Interior_Index];
    crossing.ior = interior->IOR / outer.IOR;
    Raise_Samples(outer);
    if (disp_nelems > 1 || Photon_Crossing)
        crossing.dispersion = interior->Dispersion / outer.Dispersion;
    return crossing;
}

// Both ratios are 1: the ray passes the surface unbent.
bool Unbent(double n, double s)
{
    // The dispersion ratio counts too: with equal indices but different dispersion, the elements
    // still bend apart.
    return std::fabs(n - 1.0) < SAME_RATIO && std::fabs(s - 1.0) < SAME_RATIO;
}

void Transmit(const Ray_Struct& new_ray, Colour& colour, double weight)
{
    Count(STAT_TRANSMITTED_RAYS);
    ++Trace_Level;
    Trace(new_ray, colour, weight);
    --Trace_Level;
}

// The normal that faces the incoming ray, and the cosine of incidence.
struct Facing
{
    Vector toward;
    double cosine;
};

Facing Incidence(const Vector& top_normal, const Ray_Struct& ray)
{
    const double c = Dot(top_normal, ray.Direction);
    // The cosine is never negative. It is a true cosine only for a normal and a direction of unit
    // length.
    return c > 0.0 ? Facing{-top_normal, c} : Facing{top_normal, -c};
}

// Inside a dispersion element the ratio is that element's share of the spread s.
double Element_Ratio(double n, double s)
{
    // The exponent runs from -0.5 to 0.5, so the spread is centred on n. Of 7 elements, the first
    // gets n / sqrt(s), the fourth n itself and the seventh n * sqrt(s), the same steps as in the
    // split loops. A count of 1 would divide by zero.
    if (disp_elem > 0 && disp_nelems > 1)
        n *= std::pow(s, static_cast<double>(disp_elem - 1) / (disp_nelems - 1) - 0.5);
    return n;
}

// Sends the new ray on bent by the ratio n, or reflects it; true on total
// internal reflection.
bool Bend_Ray(Ray_Struct& new_ray, double n, double cosine, const Vector& toward, const Vector& point,
              const Ray_Struct& ray, const Vector& top_normal, const Vector& raw_normal, Colour& colour, double weight)
{
    // By Snell's law this is the squared cosine of the refracted angle. With n = 1.5, a cosine of
    // 0.8 gives 0.19 and the ray passes; a cosine of 0.6 gives -0.44 and it is reflected.
    const double t = n * n * (cosine * cosine - 1.0) + 1.0;
    if (t < 0.0) {
        Count(STAT_INTERNAL_REFLECTED_RAYS);
        // The reflection starts from the incoming ray, whose interior stack has not been crossed,
        // since the light stays on its side.
        Reflect(point, ray, top_normal, raw_normal, colour, weight);
        return true;
    }
    new_ray.Direction = n * ray.Direction + (n * cosine - std::sqrt(t)) * toward;
    Count(STAT_REFRACTED_RAYS);
    ++Trace_Level;
    Trace(new_ray, colour, weight);
    --Trace_Level;
    return false;
}

}  // namespace

// The caller must rule out a Fade_Distance of 0. At exactly that distance the ordinary curve lies
// halfway between 1 and the fade colour, so 0.2 gives 0.6; the exponential used from power 1000 on
// gives exp(-0.8), about 0.45.
void Interior_Fade(Colour& colour, const Interior_Struct& interior, double distance)
{
    for (int c = pRED; c <= pBLUE; c++) {
        const double fade_colour = interior.Fade_Colour[c];
        double factor;
        if (interior.Fade_Power >= 1000.0f)
            factor = std::exp((fade_colour - 1.0) * distance / interior.Fade_Distance);
        else
            factor = fade_colour +
                     (1.0 - fade_colour) / (1.0 + std::pow(distance / interior.Fade_Distance, interior.Fade_Power));
        colour[c] = static_cast<float>(colour[c] * factor);
    }
}

int Refract(Interior_Struct* interior, const Vector& point, const Ray_Struct& ray, const Vector& top_normal,
            const Vector& raw_normal, Colour& colour, double weight)
{
    Ray_Struct new_ray(point, ray.Direction);
    Copy_Ray_Containers(new_ray, ray);
    if (disp_elem == 0)
        disp_nelems = interior->Dispersion_Samples;

    // The sample count must be set before this call, which reads it to decide whether the
    // dispersion ratio is needed.
    const Crossing crossing = Cross_Surface(interior, new_ray);
    double n = crossing.ior;
    const double s = crossing.dispersion;

    if (Unbent(n, s)) {
        Transmit(new_ray, colour, weight);
        return 0;
    }
    const auto [toward, cosine] = Incidence(top_normal, ray);

    if (disp_elem == 0 && disp_nelems > 1 && std::fabs(s - 1.0) >= SAME_RATIO && !firstRadiosityPass) {
        Colour sum;
        double ratio = n / std::sqrt(s);
        const double step = std::pow(s, 1.0 / (disp_nelems - 1));
        for (disp_elem = 1; disp_elem <= disp_nelems; disp_elem++) {
            Colour element;
            Ray_Struct element_ray(new_ray);
            Bend_Ray(element_ray, ratio, cosine, toward, point, ray, top_normal, raw_normal, element, weight);
            RGB_Colour hue;
            Dispersion_Element_Hue(hue, disp_elem, disp_nelems);
            for (int k = pRED; k <= pBLUE; k++)
                sum[k] += hue[k] * element[k];
            ratio *= step;
        }
        // The sum carries colour only: nothing of the samples is filter or
        // transmit.
        colour = Colour();
        // Over many elements each hue channel averages roughly 0.35, so the factor 3 keeps the
        // brightness near that of an unsplit ray.
        for (int k = pRED; k <= pBLUE; k++)
            colour[k] = static_cast<float>(sum[k] / disp_nelems * 3.0);
        // The loop leaves disp_elem at count + 1, which would keep later rays from splitting.
        disp_elem = 0;
        disp_nelems = 0;
        return 0;
    }

    n = Element_Ratio(n, s);

    return Bend_Ray(new_ray, n, cosine, toward, point, ray, top_normal, raw_normal, colour, weight) ? 1 : 0;
}

int BacktraceRefract(Interior_Struct* interior, const Vector& point, const Ray_Struct& ray, const Vector& top_normal,
                     const Vector& raw_normal, Colour& photon, double weight)
{
    Ray_Struct new_ray(point, ray.Direction);
    Copy_Ray_Containers(new_ray, ray);
    if (disp_elem == 0)
        disp_nelems = interior->Dispersion_Samples;

    // Raised only around the crossing, so that camera rays keep their own rules in Cross_Surface.
    Photon_Crossing = true;
    const Crossing crossing = Cross_Surface(interior, new_ray);
    Photon_Crossing = false;
    double n = crossing.ior;
    const double s = crossing.dispersion;

    // What the layers above let through.
    Colour passed;
    for (int k = pRED; k <= pBLUE; k++)
        passed[k] = static_cast<float>(photon[k] * (GFilCol[pTRANSM] + GFilCol[pFILTER] * GFilCol[k]));

    if (Unbent(n, s)) {
        Transmit(new_ray, passed, weight);
        return 0;
    }
    const auto [toward, cosine] = Incidence(top_normal, ray);

    if (disp_elem == 0 && disp_nelems > 1 && std::fabs(s - 1.0) >= SAME_RATIO) {
        Colour split;
        for (int k = pRED; k <= pBLUE; k++)
            split[k] =
                static_cast<float>(photon[k] / disp_nelems * 3.0 * (GFilCol[pTRANSM] + GFilCol[pFILTER] * GFilCol[k]));
        double ratio = n / std::sqrt(s);
        const double step = std::pow(s, 1.0 / (disp_nelems - 1));
        for (disp_elem = 1; disp_elem <= disp_nelems; disp_elem++) {
            RGB_Colour hue;
            Dispersion_Element_Hue(hue, disp_elem, disp_nelems);
            Colour element;
            for (int k = pRED; k <= pBLUE; k++)
                element[k] = hue[k] * split[k];
            if (element[pRED] > NO_LIGHT || element[pGREEN] > NO_LIGHT || element[pBLUE] > NO_LIGHT) {
                Ray_Struct element_ray(new_ray);
                Bend_Ray(element_ray, ratio, cosine, toward, point, ray, top_normal, raw_normal, element, weight);
            }
            // Advances for skipped dark elements as well, or the later ones would bend by the
            // wrong ratio.
            ratio *= step;
        }
        disp_elem = 0;
        disp_nelems = 0;
        return 0;
    }

    n = Element_Ratio(n, s);

    return Bend_Ray(new_ray, n, cosine, toward, point, ray, top_normal, raw_normal, passed, weight) ? 1 : 0;
}

void Dispersion_Element_Hue(RGB_Colour& hue, int element, int count)
{
    // The count must be above 1. The position runs from 0.964 at the red end to 0.03 at the violet
    // end; the middle of 7 elements lies at 0.497 and gets green 0.96, blue 0.24 and no red.
    const float x = static_cast<float>(0.964 - static_cast<double>(element - 1) / (count - 1) * 0.934);
    const double b = 4.0 * (x - 0.28);
    hue[pBLUE] = static_cast<float>(std::max(0.0, (1.0 - b * b) * 0.98));
    const double g = 4.5 * (x - 0.57);
    hue[pGREEN] = static_cast<float>(std::max(0.0, (1.1 - g * g) * 0.97));
    const double r = 5.0 * (x - 0.75);
    hue[pRED] = static_cast<float>(1.15 - r * r);
    if (hue[pRED] < 0.0f) {
        const double v = 4.0 * (x - 0.12);
        hue[pRED] = static_cast<float>(std::max(0.0, 0.12 - v * v));
    }
}
