// Integrating participating media along a ray segment: sampling each interval for its optical depth and
// the light it emits and scatters, and combining the intervals; the photon variant leaves media photons.
#include "render/media.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "foundation/qvx_mem.h"
#include "foundation/statsqvx.h"
#include "foundation/userio.h"
#include "parser/frame.h"
#include "render/lighting.h"
#include "render/media/internal.h"
#include "render/photons.h"
#include "render/point.h"
#include "texture/interior.h"
#include "texture/noise.h"
#include "texture/pigment.h"

using namespace media;

namespace {

constexpr double RAND_SCALE = 1.0 / 32767.0;  // a draw of the random stream as a fraction

// Holds pointers, so growing the vector for a deeper call does not move the Media_Level that an
// outer call is still using.
Counted_Vector<Media_Level*> Levels;
// The level in use by the innermost integration, or -1 when none is running.
int Level_Index = -1;

// Enters one level deeper for the life of the object.
class Media_Level_Use
{
public:
    Media_Level_Use()
    {
        ++Level_Index;
        // The index rises by one at a time, so a single push_back is enough. Levels stay allocated
        // after use, and later rays at the same depth reuse them.
        if (static_cast<size_t>(Level_Index) >= Levels.size())
            Levels.push_back(New_Counted<Media_Level>("media level"));
        Level = Levels[static_cast<size_t>(Level_Index)];
    }
    ~Media_Level_Use() { --Level_Index; }
    // A copy would lower the index a second time on destruction and hand an outer call's level to
    // someone else.
    Media_Level_Use(const Media_Level_Use&) = delete;
    Media_Level_Use& operator=(const Media_Level_Use&) = delete;
    Media_Level* Level;
};

// Per-level arrays of media lists for the interiors of a ray.
struct List_Pool
{
    // One array per nesting depth, held by pointer for the same reason as the media levels: outer
    // arrays must not move while a nested ray adds its own.
    Counted_Vector<Counted_Vector<Media_Struct*>*> Levels;
    int Index = -1;
};
// One pool for each value of Ray_Media_Lists::Pool, which is used directly as the index.
List_Pool List_Pools[2];

// Each call takes one draw from the stream, so adding, dropping or reordering calls changes the
// noise of every later sample.
double Random_Fraction()
{
    return QVX_RAND() * RAND_SCALE;
}

// What one integration needs to know of the media it walks.
struct Media_Walk
{
    Media_Struct** Lists;
    int List_Count;
    Media_Struct* Leading;  // the first medium with the most intervals
    const Ray_Struct* Ray;
    int Light_Ray;
    bool No_Collect = false;  // every medium gathers no media photons
};

// The densities of a medium multiply, channel by channel. A medium without any pigments has
// density 1 throughout, and a black pigment empties it.
Colour Density_At(const Media_Struct& media, const Vector& point)
{
    Colour density(1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    for (Pigment_Struct* pigment = media.Density; pigment != nullptr; pigment = pigment->Next) {
        Colour colour;
        Compute_Pigment(colour, pigment, point, nullptr);
        for (int c = pRED; c <= pBLUE; c++)
            density[c] *= colour[c];
    }
    return density;
}

// The weight of light scattered at an angle whose cosine is c, where c = 1 means that the viewing
// ray and the light ray point the same way. Types not listed scatter evenly in all directions.
double Phase_Value(const Media_Struct& media, double c)
{
    switch (media.Type) {
    case SCATTERING_MIE_HAZY:
        // The term 0.5 * (1 + c) maps the cosine to 0..1, so the power forms a peak at c = 1. The
        // murky variant's exponent of 32 makes that peak much narrower than the 8 used here.
        return (1.0 + 9.0 * std::pow(0.5 * (1.0 + c), 8.0)) * 0.576655375;
    case SCATTERING_MIE_MURKY:
        return (1.0 + 50.0 * std::pow(0.5 * (1.0 + c), 32.0)) * 0.495714547;
    case SCATTERING_RAYLEIGH:
        // Symmetric in c: light along the ray, from either side, scatters twice as strongly as
        // light across it.
        return (1.0 + c * c) * 0.799372013;
    case SCATTERING_HENYEY_GREENSTEIN: {
        const double g = media.Eccentricity;
        // An eccentricity of 0 gives 1 for every angle. With 0.5 the value is 0.75 / 0.125 = 6 at
        // c = 1 and 0.75 / 3.375, about 0.22, at c = -1, so positive values favour c = 1.
        return (1.0 - g * g) / std::pow(1.0 + g * g - 2.0 * g * c, 1.5);
    }
    default:
        return 1.0;
    }
}

// The light of colour `light` scattered from the ray towards the viewer, added to te.
void scattering_attenuation(const Media_Walk& walk, Colour& te, const Colour& sc, const Colour& light,
                            const Ray_Struct& light_ray)
{
    const double c = Dot(walk.Ray->Direction, light_ray.Direction);
    double sum = 0.0;
    for (Media_Struct** list = walk.Lists; *list != nullptr; list++)
        for (const Media_Struct* media = *list; media != nullptr; media = media->Next)
            sum += Phase_Value(*media, c);
    // List_Count cannot be 0 here: both entry points return for an empty array, and Survey_Media
    // counts the lists before any sampling.
    sum /= walk.List_Count;
    for (int k = pRED; k <= pBLUE; k++)
        te[k] = static_cast<float>(te[k] + sum * sc[k] * light[k]);
}

// ---- Sampling ----

struct Sample_Lights
{
    const Light_List_Struct* Global;
    size_t Global_Count;
    const Light_List_Struct* Local;
    size_t Local_Count;
};

void Scatter_From_Lights(const Media_Walk& walk, const Sample_Lights& lights, double d, const Vector& point,
                         const Colour& sc, Colour& te)
{
    const Light_List_Struct* parts[2] = {lights.Global, lights.Local};
    const size_t counts[2] = {lights.Global_Count, lights.Local_Count};
    for (int part = 0; part < 2; part++)
        for (size_t i = 0; i < counts[part]; i++) {
            const Light_List_Struct& entry = parts[part][i];
            // S0 and S1 bound the part of the ray that this light can reach. Samples outside it
            // skip the shadow test, which is the costly part of a scattering sample.
            if (!entry.Active || !(entry.S0 <= d && d <= entry.S1))
                continue;
            double distance = 0.0;
            Ray_Struct light_ray;
            Colour light;
            // A false result means that the point is lit, and light then holds the colour that
            // arrives there.
            if (!Test_Shadow(entry.Light, distance, light_ray, *walk.Ray, point, light))
                scattering_attenuation(walk, te, sc, light, light_ray);
        }
}

// The media photons around the point, scattered towards the viewer like light.
void Scatter_From_Photons(const Media_Walk& walk, const Vector& point, const Colour& sc, Colour& te)
{
    const Photon_Options_Struct& p = photonOptions;
    double radius = 0.0;
    // Returns the number of photons found and sets radius to the extent of the gather, which is
    // needed for the density below.
    const int count = gatherPhotons(point, p.Media_Map.Radius, radius, Vector(), false, p.Media_Map);
    // A gather of no extent has no density.
    if (!(radius > 0.0))
        return;
    Colour sum;
    for (int i = 0; i < count; i++) {
        const photon_struct& photon = *p.Gathered_Photons[i];
        Colour light;
        photonRgbe2colour(light, photon.Photon_Colour);
        const Vector direction = Photon_Direction(photon);
        const Vector position(photon.Loc[0], photon.Loc[1], photon.Loc[2]);
        // The photon is turned into a light ray along its direction of travel, so it can go
        // through the same scattering code as a light source.
        const Ray_Struct light_ray(position - direction, direction);
        scattering_attenuation(walk, sum, sc, light, light_ray);
    }
    // Divides by the volume of the gathering sphere, 4/3 * pi * r^3, which turns the summed photon
    // energy into a density.
    const double scale = 3.0 / (4.0 * std::numbers::pi * radius * radius * radius);
    for (int c = pRED; c <= pBLUE; c++)
        te[c] = static_cast<float>(te[c] + sum[c] * scale);
}

// Takes one sample at fraction f of the interval. The plain methods add it to the interval's sums.
// The adaptive method only gets it back in te and od, since its caller has to weight and combine
// samples first.
void sample_media(const Media_Walk& walk, const Sample_Lights& lights, Media_Interval_Struct& interval, double f,
                  Colour& te, Colour& od, int method)
{
    Count(STAT_MEDIA_SAMPLES);
    const double d = interval.S0 + f * interval.DS;
    const Vector point = walk.Ray->Origin + d * walk.Ray->Direction;

    Colour ext, em, sc;
    bool need_light = false;
    for (Media_Struct** list = walk.Lists; *list != nullptr; list++)
        for (const Media_Struct* media = *list; media != nullptr; media = media->Next) {
            const Colour density =
                media->Density != nullptr ? Density_At(*media, point) : Colour(1.0f, 1.0f, 1.0f, 0.0f, 0.0f);
            for (int c = pRED; c <= pBLUE; c++)
                ext[c] += density[c] * media->Extinction[c];
            // A light ray is only attenuated, so its emission and scattering stay zero and no
            // lights are tested for it. This also ends the nesting of shadow rays.
            if (!walk.Light_Ray)
                for (int c = pRED; c <= pBLUE; c++) {
                    em[c] += density[c] * media->Emission[c];
                    sc[c] += density[c] * media->Scattering[c];
                }
            need_light = need_light || media->Use_Scattering;
        }

    // Every sample estimates the optical depth of the whole interval, not of its own share:
    // extinction 0.3 over a length of 2 gives 0.6. The sums must therefore be divided by the
    // number of samples later.
    for (int c = pRED; c <= pBLUE; c++)
        od[c] = static_cast<float>(interval.DS * ext[c]);
    if (method != MEDIA_METHOD_ADAPTIVE)
        for (int c = pRED; c <= pBLUE; c++)
            interval.Od[c] += od[c];

    te = em;
    if (!walk.Light_Ray && need_light && interval.Lighted) {
        // These global options are set for the shadow rays of this sample. While photons are being
        // traced they belong to the photon pass and are left alone.
        if (!backtraceFlag) {
            photonOptions.Object_Flags =
                PHOTON_REFLECTION_ON_FLAG | PHOTON_REFRACTION_ON_FLAG | (walk.No_Collect ? PHOTON_NO_COLLECT_FLAG : 0u);
            photonOptions.Photon_Object = nullptr;
        }
        Scatter_From_Lights(walk, lights, d, point, sc, te);
    }
    // Photons are gathered even in an interval that no spot or cylinder light reaches, because
    // they may have been sent there by reflection or refraction.
    if (!walk.Light_Ray && need_light && photonOptions.Media_Map.Photon_Count > 0)
        Scatter_From_Photons(walk, point, sc, te);

    if (method == MEDIA_METHOD_ADAPTIVE) {
        for (int c = pRED; c <= pBLUE; c++)
            te[c] = static_cast<float>(te[c] * interval.DS);
    } else {
        for (int c = pRED; c <= pBLUE; c++) {
            // Dims the sample by the media between the interval's start and the sample, taking the
            // extinction found here as constant over that distance. Dimming by the intervals in
            // front follows in Simulate_Media.
            te[c] = static_cast<float>(te[c] * std::exp(-ext[c] * f * interval.DS) * interval.DS);
            interval.Te[c] += te[c];
            // The sum of squares is kept for the variance test in Too_Varied.
            interval.Te2[c] += te[c] * te[c];
        }
    }
    interval.Samples++;
}

void sample_media_rec(const Media_Walk& walk, const Sample_Lights& lights, Media_Interval_Struct& interval, double f1,
                      double f3, const Colour& te1, const Colour& od1, const Colour& te3, const Colour& od3, int depth,
                      double threshold, Colour& te, Colour& od);

// One half [fa, fb] of a stretch with its end samples: subdivided again where they differ, and then worth
// half its own result; else weighted a third for the sample at the stretch's end and a sixth for the one in
// its middle. a_at_end: the sample at fa is the stretch's end one.
void Sample_Half(const Media_Walk& walk, const Sample_Lights& lights, Media_Interval_Struct& interval, double fa,
                 double fb, const Colour& te_a, const Colour& od_a, const Colour& te_b, const Colour& od_b,
                 bool a_at_end, int depth, double threshold, Colour& te, Colour& od)
{
    if (Colour_Distance(te_a, te_b) > threshold) {
        sample_media_rec(walk, lights, interval, fa, fb, te_a, od_a, te_b, od_b, depth - 1, threshold, te, od);
        // Each half covers half the stretch, and the recursion returns a mean over its own part.
        // Without the halving, adding the two halves would count the light twice.
        te *= 0.5f;
        od *= 0.5f;
        return;
    }
    const float weight_a = a_at_end ? 1.0f / 3.0f : 1.0f / 6.0f;
    const float weight_b = a_at_end ? 1.0f / 6.0f : 1.0f / 3.0f;
    te = te_a * weight_a + te_b * weight_b;
    od = od_a * weight_a + od_b * weight_b;
}

void sample_media_rec(const Media_Walk& walk, const Sample_Lights& lights, Media_Interval_Struct& interval, double f1,
                      double f3, const Colour& te1, const Colour& od1, const Colour& te3, const Colour& od3, int depth,
                      double threshold, Colour& te, Colour& od)
{
    // The middle sample is moved at random by up to half of Jitter times the width of the stretch,
    // to either side of the centre.
    const double f2 = 0.5 * (f1 + f3) + (f3 - f1) * walk.Leading->Jitter * (Random_Fraction() - 0.5);
    Colour te2, od2;
    sample_media(walk, lights, interval, f2, te2, od2, MEDIA_METHOD_ADAPTIVE);
    // At the depth limit the three samples are averaged. Two undivided halves give the same
    // result: a third for each end, and a sixth from each half for the shared middle.
    if (depth == 0) {
        te = (te1 + te2 + te3) * (1.0f / 3.0f);
        od = (od1 + od2 + od3) * (1.0f / 3.0f);
        return;
    }
    Colour te_a, od_a, te_b, od_b;
    Sample_Half(walk, lights, interval, f1, f2, te1, od1, te2, od2, true, depth, threshold, te_a, od_a);
    Sample_Half(walk, lights, interval, f2, f3, te2, od2, te3, od3, false, depth, threshold, te_b, od_b);
    te = te_a + te_b;
    od = od_a + od_b;
}

// Tests the variance of the mean in each channel and needs at least one sample. Samples of 0.2 and
// 0.4 have mean 0.3 and mean square 0.1, so the value is (0.1 - 0.09) / 2 = 0.005. One channel at
// or above the threshold is enough.
bool Too_Varied(const Media_Interval_Struct& interval, double threshold)
{
    const double n = interval.Samples;
    for (int c = pRED; c <= pBLUE; c++) {
        const double mean = interval.Te[c] / n;
        if ((interval.Te2[c] / n - mean * mean) / n >= threshold)
            return true;
    }
    return false;
}

void Sample_Intervals_Plain(const Media_Walk& walk, const Sample_Lights& lights, std::span<Media_Interval_Struct> all,
                            bool constant_light_ray)
{
    const Media_Struct& leading = *walk.Leading;
    // The adaptive method compares several samples and has nothing to do where one is enough, so a
    // constant light ray uses a single random sample.
    const int method = constant_light_ray && leading.Sample_Method == MEDIA_METHOD_ADAPTIVE ? MEDIA_METHOD_RANDOM
                                                                                            : leading.Sample_Method;
    const int count = constant_light_ray ? 1 : leading.Min_Samples;
    Colour te, od;
    for (Media_Interval_Struct& interval : all) {
        Count(STAT_MEDIA_INTERVALS);
        for (int j = 0; j < count; j++) {
            // Stratified sampling puts each sample in its own part of the interval: four samples
            // without jitter lie at 0.125, 0.375, 0.625 and 0.875. The random method may leave
            // gaps or clusters.
            const double f = method == MEDIA_METHOD_STRATIFIED ? (j + 0.5 + leading.Jitter * Random_Fraction()) / count
                                                               : Random_Fraction();
            sample_media(walk, lights, interval, f, te, od, method);
        }
    }
    // Light rays carry no light to refine, and without room above Min_Samples there is nothing to
    // add.
    if (walk.Light_Ray || leading.Max_Samples <= leading.Min_Samples)
        return;
    for (Media_Interval_Struct& interval : all) {
        // The count comes first: the sample that exceeds Max_Samples stays, but reads no threshold beyond it.
        while (interval.Samples <= leading.Max_Samples &&
               Too_Varied(interval, leading.Sample_Threshold[interval.Samples - 1]))
            sample_media(walk, lights, interval, Random_Fraction(), te, od, MEDIA_METHOD_RANDOM);
    }
}

void Sample_Intervals_Adaptive(const Media_Walk& walk, const Sample_Lights& lights,
                               std::span<Media_Interval_Struct> all)
{
    const Media_Struct& leading = *walk.Leading;
    double threshold = 1000.0;
    for (const Media_Struct* media = walk.Lists[0]; media != nullptr; media = media->Next)
        threshold = std::min(threshold, media->AA_Threshold);
    // At least two stretches are used, whatever Min_Samples says: 3 gives int(1.5) + 1 = 2 and 10
    // gives 6.
    const int n = std::max(static_cast<int>(leading.Min_Samples * 0.5) + 1, 2);
    const double step = 1.0 / (n + 1);
    for (Media_Interval_Struct& interval : all) {
        Count(STAT_MEDIA_INTERVALS);
        Colour te0, od0;
        sample_media(walk, lights, interval, step * leading.Jitter * (Random_Fraction() - 0.5), te0, od0,
                     MEDIA_METHOD_ADAPTIVE);
        for (int i = 1; i <= n; i++) {
            const double x = i * step;
            Colour te1, od1;
            sample_media(walk, lights, interval, x + step * leading.Jitter * (Random_Fraction() - 0.5), te1, od1,
                         MEDIA_METHOD_ADAPTIVE);
            Colour te, od;
            sample_media_rec(walk, lights, interval, x - step, x, te0, od0, te1, od1, leading.AA_Level - 1, threshold,
                             te, od);
            for (int c = pRED; c <= pBLUE; c++) {
                // The light of a stretch is dimmed by the stretches before it, so this must come
                // before the stretch's own depth is added. Each od is an estimate for the whole
                // interval, hence the division by n.
                interval.Te[c] = static_cast<float>(interval.Te[c] + te[c] * std::exp(-interval.Od[c] / n));
                interval.Od[c] += od[c];
            }
            // Neighbouring stretches share their end sample, which saves one sample per stretch.
            te0 = te1;
            od0 = od1;
        }
        // Replaces the count of samples actually taken. The sums hold one combined value per
        // stretch, so the later division by Samples must use n to give their mean.
        interval.Samples = n;
    }
}

// The leading medium, the number of lists and what all the media share.
void Survey_Media(Media_Walk& walk, bool& extinction, bool& constant_light_ray)
{
    walk.No_Collect = true;
    for (Media_Struct** list = walk.Lists; *list != nullptr; list++) {
        walk.List_Count++;
        for (Media_Struct* media = *list; media != nullptr; media = media->Next) {
            // The strict comparison keeps the earlier medium on a tie. The leading medium supplies
            // the sampling method, sample counts and jitter for all the others.
            if (walk.Leading == nullptr || media->Intervals > walk.Leading->Intervals)
                walk.Leading = media;
            extinction = extinction || media->Use_Extinction;
            if (media->Density != nullptr && media->Density->Type != PATTERN_PLAIN)
                constant_light_ray = false;
            walk.No_Collect = walk.No_Collect && media->No_Collect;
        }
    }
}

}  // namespace

void Simulate_Media(Media_Struct** lists, const Ray_Struct& ray, istk_entry* hit, Colour& colour, int light_ray)
{
    if (lists == nullptr || lists[0] == nullptr)
        return;
    // Takes the scratch level for this call. The shadow tests made while sampling may enter this
    // function again and then get the next level.
    Media_Level_Use use;
    Media_Level& level = *use.Level;

    Media_Walk walk{lists, 0, nullptr, &ray, light_ray};
    bool extinction = false;
    // Starts true for light rays only, and the survey can clear it but not set it. A viewing ray
    // is thus always sampled in full.
    bool constant_light_ray = light_ray != 0;
    Survey_Media(walk, extinction, constant_light_ray);
    // Without extinction a light ray passes unchanged, so no sampling is needed.
    if (light_ray && !extinction)
        return;

    const double depth = hit->Depth;
    // A miss, or the end of a light ray, has no object: no local lights, no flags.
    const Object_Struct* object = hit->Object;
    const bool no_globals = object != nullptr && (object->Flags & NO_GLOBAL_LIGHTS_FLAG) != 0;
    const size_t global_count = no_globals ? 0 : static_cast<size_t>(std::max(Frame.Number_Of_Light_Sources, 0));

    size_t stretches = 1;
    // The level still holds the lights of its last use. They have to go even for a light ray,
    // which fills no lists but still passes them on below.
    level.Global_Lights.clear();
    level.Local_Lights.clear();
    level.Lit.resize(std::max<size_t>(level.Lit.size(), 1));
    if (light_ray) {
        // A light ray needs no division by lights, so one stretch covers its whole length.
        level.Lit[0] = {0, 0.0, depth, depth};
    } else {
        if (global_count > 0)
            get_light_list(level.Global_Lights, Frame.Light_Sources, ray, depth);
        if (object != nullptr && object->Local_Lights != nullptr)
            get_light_list(level.Local_Lights, object->Local_Lights, ray, depth);
        stretches = get_lit_interval(level, std::min(global_count, level.Global_Lights.size()), depth);
    }

    // The buffer has to be large enough beforehand, because the set-up function receives only a
    // bare pointer. With 4 stretches and 10 intervals there is room for 30.
    const size_t wanted = 3 * std::max(stretches, static_cast<size_t>(std::max(walk.Leading->Intervals, 1)));
    if (level.Intervals.size() < wanted)
        level.Intervals.resize(wanted);
    const size_t count = set_up_sampling_intervals(level.Intervals.data(), level.Lit.data(), stretches, *walk.Leading);
    const std::span<Media_Interval_Struct> intervals(level.Intervals.data(), count);

    const Sample_Lights lights{level.Global_Lights.data(), std::min(global_count, level.Global_Lights.size()),
                               level.Local_Lights.data(), level.Local_Lights.size()};
    // A light ray through constant media takes the plain path even when the leading medium asks
    // for the adaptive method.
    if (walk.Leading->Sample_Method == MEDIA_METHOD_ADAPTIVE && !constant_light_ray)
        Sample_Intervals_Adaptive(walk, lights, intervals);
    else
        Sample_Intervals_Plain(walk, lights, intervals, constant_light_ray);

    double T[3] = {0.0, 0.0, 0.0};
    double E[3] = {0.0, 0.0, 0.0};
    for (const Media_Interval_Struct& interval : intervals) {
        // An interval without samples adds nothing.
        if (interval.Samples == 0)
            continue;
        for (int k = 0; k < 3; k++) {
            // The intervals are combined from the viewer outwards, so T must still hold only the
            // depth in front of this one. Two intervals that each give 0.5 and halve what lies
            // behind add up to 0.5 + 0.25 = 0.75, and a background of 1 keeps 0.25.
            E[k] += (interval.Te[k] / interval.Samples) * std::exp(-T[k]);
            T[k] += interval.Od[k] / interval.Samples;
        }
    }
    double A[3];
    for (int k = 0; k < 3; k++) {
        A[k] = std::exp(-T[k]);
        colour[k] = static_cast<float>(A[k] * colour[k] + E[k]);
    }
    // Transmittance is a single channel, so it takes a weighted mean of the three attenuations.
    // The weights add up to 1: if all three are 0.25, it is scaled by 0.25.
    colour[pTRANSM] = static_cast<float>(colour[pTRANSM] * (0.297 * A[0] + 0.589 * A[1] + 0.114 * A[2]));
}

void Backtrace_Simulate_Media(Media_Struct** lists, const Ray_Struct& ray, istk_entry* hit, Colour& colour)
{
    if (lists == nullptr || lists[0] == nullptr)
        return;
    Media_Level_Use use;
    Media_Level& level = *use.Level;
    // Walking as a light ray makes sample_media collect optical depth alone, since a photon picks
    // up no emission or scattered light on its way.
    Media_Walk walk{lists, 0, nullptr, &ray, 1};
    bool extinction = false;
    bool constant = true;
    Survey_Media(walk, extinction, constant);
    bool scattering = false;
    for (Media_Struct** list = lists; *list != nullptr; list++)
        for (const Media_Struct* media = *list; media != nullptr; media = media->Next)
            scattering = scattering || media->Use_Scattering;
    // Media that do not weaken the photon are passed without a trace: no sampling and no media
    // photons.
    if (!extinction)
        return;

    const Photon_Options_Struct& p = photonOptions;
    const double depth = hit->Depth;
    level.Lit.resize(std::max<size_t>(level.Lit.size(), 1));
    level.Lit[0] = {0, 0.0, depth, depth};
    const size_t wanted = static_cast<size_t>(std::max(walk.Leading->Intervals, 1));
    if (level.Intervals.size() < wanted)
        level.Intervals.resize(wanted);
    const size_t count = set_up_sampling_intervals(level.Intervals.data(), level.Lit.data(), 1, *walk.Leading);
    const std::span<Media_Interval_Struct> intervals(level.Intervals.data(), count);
    const Colour incoming = colour;
    Colour C(incoming[pRED], incoming[pGREEN], incoming[pBLUE]);
    const bool parallel = p.Photon_Light != nullptr && p.Photon_Light->Parallel;
    const Sample_Lights no_lights{nullptr, 0, nullptr, 0};

    for (Media_Interval_Struct& interval : intervals) {
        // The distance between deposits. Photons from a parallel light keep their spacing, while
        // others spread apart with the distance travelled, so their step grows with Photon_Depth.
        const double h = parallel ? p.Media_Spacing_Factor * p.Photon_Spread
                                  : p.Media_Spacing_Factor * p.Photon_Spread * p.Photon_Depth;
        // Compared as doubles: a step of 0 or a tiny one gives no int overflow.
        const double steps = interval.DS / h;
        int u;
        double w = p.Media_Spacing_Factor;
        // Written as a negated comparison so that a NaN, as from 0 / 0, also ends in the capped
        // branch instead of being converted to int.
        if (!(steps <= static_cast<double>(p.Max_Media_Steps))) {
            u = p.Max_Media_Steps;
            // With the number of steps capped, each one must stand for a longer piece. The weight
            // is chosen so that u steps span the interval: length 100, spread 0.1, depth 10 and u
            // = 20 give w = 5.
            w = parallel ? interval.DS / (p.Photon_Spread * u) : interval.DS / (p.Photon_Spread * p.Photon_Depth * u);
        } else {
            // Rounds down: a length of 10 with h = 3 gives 3 steps. An interval shorter than one
            // step gets none, so it leaves no photon and is passed over in the final sum.
            u = static_cast<int>(steps);
        }
        Count(STAT_MEDIA_INTERVALS);
        for (int j = 0; j < u; j++) {
            const double f = (j + 0.5 + p.Jitter * (Random_Fraction() - 0.5)) / u;
            Colour te, od;
            sample_media(walk, no_lights, interval, f, te, od, MEDIA_METHOD_STRATIFIED);
            if (scattering && !walk.No_Collect) {
                const double distance = interval.S0 + f * interval.DS;
                // Scales the deposit by the step length at this spot. For a light that is not
                // parallel, that includes the distance covered inside the media as well as before
                // them.
                const double energy =
                    parallel ? w * p.Photon_Spread : w * p.Photon_Spread * (p.Photon_Depth + distance);
                addMediaPhoton(ray.Origin + distance * ray.Direction, ray.Origin, C * static_cast<float>(energy),
                               distance);
                for (int c = pRED; c <= pBLUE; c++)
                    C[c] = static_cast<float>(incoming[c] * std::exp(-interval.Od[c] / (2.0 * u)));
            }
        }
    }
    for (int k = 0; k < 3; k++) {
        double T = 0.0;
        // An interval without samples adds nothing.
        for (const Media_Interval_Struct& interval : intervals)
            if (interval.Samples > 0)
                T += interval.Od[k] / interval.Samples;
        colour[k] = static_cast<float>(colour[k] * std::exp(-T));
    }
}

Ray_Media_Lists::Ray_Media_Lists(const Ray_Struct& ray, Pool pool) : Kind(pool)
{
    List_Pool& lists = List_Pools[Kind];
    // Objects of one pool must be destroyed in the reverse order of their creation, as scopes do,
    // because the index alone decides which array is in use.
    ++lists.Index;
    if (static_cast<size_t>(lists.Index) >= lists.Levels.size())
        lists.Levels.push_back(New_Counted<Counted_Vector<Media_Struct*>>("temp media list"));
    Counted_Vector<Media_Struct*>& entries = *lists.Levels[static_cast<size_t>(lists.Index)];
    // One entry per interior plus one for the terminating null: an Interior_Index of 2 needs 4,
    // and -1, a ray outside everything, needs 1.
    const size_t needed = static_cast<size_t>(std::max(ray.Interior_Index + 1, 0)) + 1;
    // The array only ever grows, so what lies behind the terminator may be left from an earlier
    // ray and must not be read.
    if (entries.size() < needed)
        entries.resize(needed);
    size_t n = 0;
    for (int i = 0; i <= ray.Interior_Index; i++)
        if (ray.Interiors[i]->Media != nullptr)
            entries[n++] = ray.Interiors[i]->Media;
    entries[n] = nullptr;
    Lists = entries.data();
}

Ray_Media_Lists::~Ray_Media_Lists()
{
    --List_Pools[Kind].Index;
}

void Deinitialize_Media_Code()
{
    if (Level_Index >= 0)
        return;  // still in use: an error ends the process from inside an integration
    for (Media_Level* level : Levels)
        Delete_Counted(level);
    // Swapping with an empty vector gives back its storage too, which clear() would not be bound
    // to do.
    Counted_Vector<Media_Level*>().swap(Levels);
    for (List_Pool& pool : List_Pools) {
        // A pool whose lists are still in use is left as it is, and the other one is still freed.
        if (pool.Index >= 0)
            continue;
        for (auto* entries : pool.Levels)
            Delete_Counted(entries);
        Counted_Vector<Counted_Vector<Media_Struct*>*>().swap(pool.Levels);
    }
}
