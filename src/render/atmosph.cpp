// The atmosphere: background and sky sphere, rainbows, the scene media and fog, and the life cycle of
// their records.
#include "render/atmosph.h"

#include <algorithm>
#include <cmath>

#include "foundation/qvx_mem.h"
#include "frontend/options.h"
#include "parser/frame.h"
#include "render/lighting.h"
#include "render/media.h"
#include "render/radiosit.h"
#include "render/render.h"
#include "texture/noise.h"
#include "texture/pigment.h"
#include "texture/warps.h"

namespace {

constexpr double NO_FOG_DISTANCE = 1e-10;   // a fog this thin is none
constexpr double SAME_HEIGHT = 1e-10;       // ground fog: the segment runs level
constexpr double LAST_BAND = 0.9999999999;  // the colour map's end, left out
constexpr double RAND_SCALE = 1.0 / 32767.0;

// The weights add up to 1, so equal channels keep their value: 0.5, 0.5, 0.5 gives 0.5.
double Grey(const double a[3])
{
    return 0.297 * a[0] + 0.589 * a[1] + 0.114 * a[2];
}

// Blends the pigment layers over the colour already present, which the caller must have set to the
// background. Without a sky sphere or pigments the colour stays as it is.
void do_skysphere(const Ray_Struct& ray, Colour& colour)
{
    const Skysphere_Struct* sky = Frame.Skysphere;
    if (sky == nullptr || sky->Pigments == nullptr)
        return;
    // The direction itself is the point at which the pigments are sampled, moved into the sky's
    // own space by the inverse transform.
    Vector p = ray.Direction;
    if (sky->Trans != nullptr)
        MInvTransPoint(p, ray.Direction, *sky->Trans);

    double sum[3] = {0.0, 0.0, 0.0};
    Colour product(1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    double weight = 1.0;
    // The last pigment is the top layer. weight is the share of light that the layers done so far
    // let through: if the top one has transmit 0.25 and no filter, it adds 0.75 of its colour, and
    // an opaque layer below adds 0.25.
    for (int i = sky->Count - 1; i >= 0; i--) {
        Colour c;
        Compute_Pigment(c, sky->Pigments[i], p, nullptr);
        const double e = weight * (1.0 - c[pFILTER] - c[pTRANSM]);
        for (int k = 0; k < 3; k++)
            sum[k] += e * c[k];
        product *= c;
        weight = std::fabs(product[pFILTER]) + std::fabs(product[pTRANSM]);
    }
    // The background shows through by what all layers pass: the filtered part is tinted by their
    // product, the transmitted part is not. One opaque layer makes both zero and leaves just sum.
    for (int k = 0; k < 3; k++)
        colour[k] = static_cast<float>((product[pFILTER] * product[k] + product[pTRANSM]) * colour[k] + sum[k]);
    colour[pFILTER] *= product[pFILTER];
    colour[pTRANSM] *= product[pTRANSM];
}

// Each bow that the ray meets is blended with the incoming colour separately, and the results are
// averaged, while filter and transmit are multiplied over all of them. colour must therefore stay
// unchanged until the loop is over.
void do_rainbow(const Ray_Struct& ray, const istk_entry* hit, Colour& colour)
{
    if (Frame.Rainbow == nullptr)
        return;
    const Vector& D = ray.Direction;
    double sum[3] = {0.0, 0.0, 0.0};
    double filter = 1.0;
    double transmit = 1.0;
    int n = 0;
    for (const Rainbow_Struct* rainbow = Frame.Rainbow; rainbow != nullptr; rainbow = rainbow->Next) {
        // Distance and Width are divisors below, so a zero in either skips the bow.
        if (rainbow->Pigment == nullptr || rainbow->Distance == 0.0 || rainbow->Width == 0.0)
            continue;
        const double x = Dot(D, rainbow->Right);
        const double y = Dot(D, rainbow->Up);
        const double across = x * x + y * y;
        // Angle around the bow's axis, measured from Up: x equal to a positive y gives
        // acos(0.707), 45 degrees. It is in radians, as Arc_Angle and Falloff_Angle must be. The
        // clamp keeps rounding from pushing acos out of its domain; a ray along the axis takes the
        // other branch, where no division occurs.
        const double g = across > 0.0 ? std::acos(std::clamp(y / std::sqrt(across), -1.0, 1.0))
                                      : std::acos(std::clamp(y, -1.0, 1.0));
        if (g > rainbow->Arc_Angle)
            continue;
        // Directions pointing away from the bow's axis are left out.
        const double z = Dot(D, rainbow->Direction);
        if (z < 0.0)
            continue;
        // Position across the band, 0 at Angle and 1 at Angle + Width. With Angle 0.7 and Width
        // 0.1, a ray 0.75 radians off the axis gives 0.5, the middle of the colour map.
        double h = (std::acos(std::min(z, 1.0)) - rainbow->Angle) / rainbow->Width;
        // A draw of 0 shifts h by -Jitter and one of 32767 by +Jitter. The range test comes
        // afterwards, so jitter can also carry a ray into or out of the band.
        if (rainbow->Jitter > 0.0)
            h += (2.0 * QVX_RAND() * RAND_SCALE - 1.0) * rainbow->Jitter;
        if (h < 0.0 || h > LAST_BAND)
            continue;

        Colour c;
        Compute_Pigment(c, rainbow->Pigment, Vector(h, 0.0, 0.0), hit);
        double t = 0.0;
        // Smooth fade towards the ends of the arc, without a visible edge: halfway through the
        // falloff u = 0.5 gives t = 0.25 * 2 = 0.5.
        if (rainbow->Falloff_Width > 0.0 && g > rainbow->Falloff_Angle) {
            const double u = (g - rainbow->Falloff_Angle) / rainbow->Falloff_Width;
            t = u * u * (3.0 - 2.0 * u);
        }
        // v shrinks with depth, so a bow in front of a near object is faint; at a depth equal to
        // Distance it is about 0.37.
        const double v = std::exp(-hit->Depth / rainbow->Distance);
        // Share of the old colour that stays. With transmit 0.6 and t = 0.5 the second term is
        // 0.8, which beats v = 0.37, so the bow gets 0.2. At t = 1 the share is 1 and the bow has
        // vanished.
        const double q = std::max(v, c[pTRANSM] + t * (1.0 - c[pTRANSM]));
        const double e = 1.0 - q;
        const double G = c[pFILTER] * e;
        for (int k = 0; k < 3; k++)
            sum[k] += e * c[k] + colour[k] * q * (1.0 - G + G * c[k]);
        filter *= q * c[pFILTER];
        transmit *= c[pTRANSM] * q;
        n++;
    }
    // No bow was met: the colour stays as it was, and the division by n is avoided.
    if (n == 0)
        return;
    for (int k = 0; k < 3; k++)
        colour[k] = static_cast<float>(sum[k] / n);
    colour[pFILTER] = static_cast<float>(colour[pFILTER] * filter);
    colour[pTRANSM] = static_cast<float>(colour[pTRANSM] * transmit);
}

// The length of fog that a turbulent fog puts on a segment of length w, turbulence sampled at p.
double Turbulent_Length(const Fog_Struct& fog, Vector p, double w)
{
    // Needs a fog with Turb set. The cap on t keeps the length from turning negative. For w equal
    // to Distance, 100 say, and t = 0.5, the result is 100 * (1 - 0.368 * 0.5), about 81.6.
    const Turb_Struct& turb = *fog.Turb;
    p = Vector(p.x * turb.Turbulence_Vector.x, p.y * turb.Turbulence_Vector.y, p.z * turb.Turbulence_Vector.z);
    const double t = std::min(Turbulence(p, fog.Turb, nullptr) * fog.Turb_Depth, 1.0);
    return w * (1.0 - std::exp(-w / fog.Distance) * t);
}

// Returns the share of light that passes the segment of length w starting at distance d0.
// Turbulence is sampled once, at the segment's middle.
double constant_fog(const Ray_Struct& ray, double d0, double w, const Fog_Struct& fog)
{
    double length = w;
    if (fog.Turb != nullptr)
        length = Turbulent_Length(fog, ray.Origin + (d0 + 0.5 * w) * ray.Direction, w);
    return std::exp(-length / fog.Distance);
}

// The mean density of ground fog between heights y1 and y2, in units of Fog_Alt.
double Mean_Ground_Density(double y1, double y2)
{
    // Density is 1 up to height 0 and 1 / (1 + y * y) above it, so its integral over height is y
    // below and atan(y) above. The mean is the difference of the integrals divided by that of the
    // heights: from -1 to 1 it is (0.785 + 1) / 2, about 0.89.
    if (y1 > 0.0 && y2 > 0.0) {
        // For nearly equal heights the quotient would approach 0 / 0, so the density at that
        // height is used instead.
        if (std::fabs(y1 - y2) > SAME_HEIGHT)
            return (std::atan(y1) - std::atan(y2)) / (y1 - y2);
        return 1.0 / (1.0 + y1 * y1);
    }
    if (y1 > 0.0)
        return (std::atan(y1) - y2) / (y1 - y2);
    if (y2 > 0.0)
        return (std::atan(y2) - y1) / (y2 - y1);
    return 1.0;
}

// Height changes linearly along a straight segment, so the mean density over height is also the
// mean along the ray.
double ground_fog(const Ray_Struct& ray, double d0, double w, const Fog_Struct& fog)
{
    const Vector p1 = ray.Origin + d0 * ray.Direction;
    const Vector p2 = p1 + w * ray.Direction;
    const double h1 = Dot(p1, fog.Up) - fog.Fog_Offset;
    const double h2 = Dot(p2, fog.Up) - fog.Fog_Offset;
    // Mean density over the segment, from 0 to 1. In the sharp case, a segment from 1 below the
    // offset to 3 above it gives 1 / 4.
    double m;
    if (fog.Fog_Alt == 0.0) {
        // Without a height scale the fog stops sharply at the offset height: m is the share of the segment
        // at or below it.
        if (h1 <= 0.0 && h2 <= 0.0)
            m = 1.0;
        else if (h1 > 0.0 && h2 > 0.0)
            m = 0.0;
        else
            m = (h1 <= 0.0 ? -h1 : -h2) / std::fabs(h1 - h2);
    } else {
        m = Mean_Ground_Density(h1 / fog.Fog_Alt, h2 / fog.Fog_Alt);
    }
    double length = w;
    if (fog.Turb != nullptr)
        length = Turbulent_Length(fog, 0.5 * (p1 + p2), w);
    return std::exp(-m * length / fog.Distance);
}

// Collects one factor and one added light per channel over the whole list before touching the
// colour. Factors multiply and lights add up, so the order of the fogs does not matter.
void do_fog(const Ray_Struct& ray, const istk_entry* hit, Colour& colour, int light_ray)
{
    if (Frame.Fog == nullptr)
        return;
    double A[3] = {1.0, 1.0, 1.0};
    double S[3] = {0.0, 0.0, 0.0};
    for (const Fog_Struct* fog = Frame.Fog; fog != nullptr; fog = fog->Next) {
        // Also keeps a zero Distance out of the divisions in the fog functions.
        if (std::fabs(fog->Distance) <= NO_FOG_DISTANCE)
            continue;
        const Colour& f = fog->Fog_Colour;
        double k =
            fog->Type == FOG_GROUND ? ground_fog(ray, 0.0, hit->Depth, *fog) : constant_fog(ray, 0.0, hit->Depth, *fog);
        // The fog's transmit is a lower limit: with 0.2, at least a fifth of the light gets
        // through at whatever depth.
        k = std::max(k, static_cast<double>(f[pTRANSM]));
        for (int c = 0; c < 3; c++) {
            // Filter sets how strongly passing light is tinted. With filter 0.5 and a channel of
            // 0.4 the factor is 1 - 0.5 + 0.2 = 0.7; with filter 0 the light is only dimmed by k.
            // A light ray is dimmed too but gains no fog colour.
            A[c] *= k * (1.0 - f[pFILTER] + f[pFILTER] * f[c]);
            if (!light_ray)
                S[c] += f[c] * (1.0 - k);
        }
    }
    for (int c = 0; c < 3; c++)
        colour[c] = static_cast<float>(colour[c] * A[c] + S[c]);
    // Transmit follows the grey value of the dimming, so that a see-through background fades
    // behind fog.
    colour[pTRANSM] = static_cast<float>(colour[pTRANSM] * Grey(A));
}

// Out of line, so that a ray through a scene without any of them pays for no more than the test below.
[[gnu::noinline]] void Finite_Atmosphere_Along(const Ray_Struct& ray, istk_entry* hit, Colour& colour, int light_ray)
{
    // Each step works on the colour left by the one before, so media act on the rainbow and fog
    // covers both. Light rays skip the rainbow.
    if (!light_ray)
        do_rainbow(ray, hit, colour);
    if (Frame.Atmosphere != nullptr) {
        Media_Struct* lists[2] = {Frame.Atmosphere, nullptr};
        Simulate_Media(lists, ray, hit, colour, light_ray);
    }
    do_fog(ray, hit, colour, light_ray);
}

}  // namespace

void Initialize_Atmosphere_Code() {}

void Deinitialize_Atmosphere_Code()
{
    Deinitialize_Media_Code();
}

void Do_Infinite_Atmosphere(const Ray_Struct& ray, Colour& colour)
{
    // With an alpha channel the background of the picture is see-through; reflections still show it.
    if ((opts.Options & OUTPUT_ALPHA_FLAG) != 0 && In_Reflection_Ray == 0 && Radiosity_Trace_Level <= 1) {
        // Black with full transmit marks the background as empty; the sky sphere is left out too.
        colour = Colour(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    // Filter and transmit are reset whatever the background colour holds, because do_skysphere
    // scales them: an opaque sky then brings transmit from 1 down to 0.
    colour = Frame.Background_Colour;
    colour[pFILTER] = 0.0f;
    colour[pTRANSM] = 1.0f;
    do_skysphere(ray, colour);
}

void Do_Finite_Atmosphere(const Ray_Struct& ray, istk_entry* hit, Colour& colour, int light_ray)
{
    if (Frame.Rainbow != nullptr || Frame.Atmosphere != nullptr || Frame.Fog != nullptr)
        Finite_Atmosphere_Along(ray, hit, colour, light_ray);
}

// ---- Records ----

Fog_Struct* Create_Fog()
{
    return New_Counted<Fog_Struct>("fog");
}

// The assignment also copies the pointers, so Turb gets its own copy; shared warps would be freed
// twice. Next is cleared, as the copy belongs to no list yet.
Fog_Struct* Copy_Fog(const Fog_Struct* fog)
{
    if (fog == nullptr)
        return nullptr;
    Fog_Struct* copy = Create_Fog();
    *copy = *fog;
    copy->Next = nullptr;
    copy->Turb = static_cast<Turb_Struct*>(Copy_Warps(fog->Turb));
    return copy;
}

// Frees one record and does not follow Next, so whoever destroys a list has to read Next
// beforehand.
void Destroy_Fog(Fog_Struct* fog)
{
    if (fog == nullptr)
        return;
    Destroy_Warps(fog->Turb);
    Delete_Counted(fog);
}

Rainbow_Struct* Create_Rainbow()
{
    return New_Counted<Rainbow_Struct>("fog");
}

// As with fog, the copy owns its pigment and stands outside the list.
Rainbow_Struct* Copy_Rainbow(const Rainbow_Struct* rainbow)
{
    if (rainbow == nullptr)
        return nullptr;
    Rainbow_Struct* copy = Create_Rainbow();
    *copy = *rainbow;
    copy->Next = nullptr;
    copy->Pigment = Copy_Pigment(rainbow->Pigment);
    return copy;
}

void Destroy_Rainbow(Rainbow_Struct* rainbow)
{
    if (rainbow == nullptr)
        return;
    Destroy_Pigment(rainbow->Pigment);
    Delete_Counted(rainbow);
}

Skysphere_Struct* Create_Skysphere()
{
    Skysphere_Struct* sky = New_Counted<Skysphere_Struct>("fog");
    sky->Trans = Create_Transform();
    return sky;
}

// Fields are copied one by one instead of by assignment, so a field added to the record must be
// added here as well. The pigments are copied too, and the two skies share nothing that their
// destruction frees.
Skysphere_Struct* Copy_Skysphere(const Skysphere_Struct* sky)
{
    if (sky == nullptr)
        return nullptr;
    Skysphere_Struct* copy = New_Counted<Skysphere_Struct>("fog");
    copy->Trans = Copy_Transform(sky->Trans);
    if (sky->Count > 0) {
        copy->Pigments = New_Counted_Array<Pigment_Struct*>(static_cast<size_t>(sky->Count), "skysphere pigment");
        for (int i = 0; i < sky->Count; i++)
            copy->Pigments[i] = Copy_Pigment(sky->Pigments[i]);
        copy->Count = sky->Count;
    }
    return copy;
}

void Destroy_Skysphere(Skysphere_Struct* sky)
{
    if (sky == nullptr)
        return;
    // The pigments go before the array that holds their pointers.
    for (int i = 0; i < sky->Count; i++)
        Destroy_Pigment(sky->Pigments[i]);
    Free_Counted_Array(sky->Pigments);
    Destroy_Transform(sky->Trans);
    Delete_Counted(sky);
}

// Like scaling and translation, builds a temporary transform that Transform_Skysphere folds into
// the sky's own.
void Rotate_Skysphere(Skysphere_Struct* sky, const Vector& degrees)
{
    Transform_Struct trans;
    Compute_Rotation_Transform(trans, degrees);
    Transform_Skysphere(sky, &trans);
}

void Scale_Skysphere(Skysphere_Struct* sky, const Vector& factors)
{
    Transform_Struct trans;
    Compute_Scaling_Transform(trans, factors);
    Transform_Skysphere(sky, &trans);
}

void Translate_Skysphere(Skysphere_Struct* sky, const Vector& offset)
{
    Transform_Struct trans;
    Compute_Translation_Transform(trans, offset);
    Transform_Skysphere(sky, &trans);
}

// Changes accumulate in the order of the calls. The sky keeps no pointer to trans, so a local one
// will do; sky itself must not be null.
void Transform_Skysphere(Skysphere_Struct* sky, const Transform_Struct* trans)
{
    if (sky->Trans == nullptr)
        sky->Trans = Create_Transform();
    Compose_Transforms(*sky->Trans, *trans);
}
