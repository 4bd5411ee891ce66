// Radiosity at a point: reusing the cached samples around it, or gathering a new sample from a hemisphere
// of rays; and the table of hemisphere directions.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "foundation/qvx_mem.h"
#include "foundation/ray.h"
#include "frontend/options.h"
#include "parser/frame.h"
#include "render/camera.h"
#include "render/octree.h"
#include "render/radiosit.h"
#include "render/render.h"

// Estimates diffuse light arriving at a surface point, either by averaging samples cached in an
// octree or by tracing a fan of rays and caching their mean. Compute_Ambient is the entry: it asks
// ra_reuse first, falls back on ra_gather, then asks ra_reuse again so the new sample blends with
// its neighbours. A gather ray runs through Trace one radiosity level deeper, and deeper levels
// use fewer rays and looser error bounds. The code works on shared globals (the options, the trace
// levels, the octree root), so each temporary change is put back afterwards.
long ra_gather_count = 0;
long ra_reuse_count = 0;
// 1 outside gather rays; Trace_Gather_Ray raises it by one around its Trace call.
int Radiosity_Trace_Level = 1;
Colour Radiosity_Gather_Total;
int Radiosity_Gather_Total_Count = 0;
int firstRadiosityPass = 0;

namespace {

constexpr double SAME_POINT = 1e-6;
constexpr double BEHIND_SURFACE = -0.05;
constexpr double LEAST_WEIGHT = 0.001;
constexpr double NEAR_AXIS = 0.1;
constexpr double ON_AXIS = 0.001;
constexpr int GRADIENT_RAYS = 10;  // more usable rays than this give a sample its gradient
constexpr int MIN_GATHER_RAYS = 5;
constexpr double FAR_DISTANCE = 2e10;
constexpr double Z_LOWEST = 0.117;  // the lowest direction of the table

struct byte_xyz
{
    unsigned char x, y, z;
};

// The first directions of the table as the format knows them.
constexpr byte_xyz GIVEN_SAMPLES[] = {{250, 127, 71},  {116, 109, 251}, {146, 45, 191}, {110, 249, 71},
                                      {196, 182, 186}, {178, 16, 71},   {80, 150, 232}, {9, 127, 94}};

// x and y unpack from 0..255 to -1..1 but z to 0..1, so no entry points below the surface.
// Normalizing removes the rounding error of the bytes.
Vector VUnpack(const byte_xyz& entry)
{
    return Normalize(Vector(2.0 * entry.x / 255.0 - 1.0, 2.0 * entry.y / 255.0 - 1.0, entry.z / 255.0));
}

// Mirrors the digits of i about the point, giving a value in [0, 1): i = 6 in base 2 is 110, which
// yields 0.25 + 0.125 = 0.375.
double Radical_Inverse(int i, int base)
{
    double result = 0.0;
    double scale = 1.0 / base;
    for (; i > 0; i /= base, scale /= base)
        result += (i % base) * scale;
    return result;
}

unsigned char To_Byte(double v)
{
    return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
}

// The rest of the table follows a Halton sequence (bases 2 and 3), mapped to the hemisphere with density by
// the cosine and packed as the given rows are.
std::array<Vector, RADIOSITY_SAMPLE_COUNT> Make_Directions()
{
    std::array<Vector, RADIOSITY_SAMPLE_COUNT> table;
    constexpr int given = static_cast<int>(std::size(GIVEN_SAMPLES));
    for (int i = 0; i < given; i++)
        table[i] = VUnpack(GIVEN_SAMPLES[i]);
    // Keeps u below 1 - Z_LOWEST squared, so z = sqrt(1 - u) stays above Z_LOWEST before packing
    // and grazing directions are left out.
    const double reach = 1.0 - Z_LOWEST * Z_LOWEST;
    for (int i = given; i < RADIOSITY_SAMPLE_COUNT; i++) {
        const double u = Radical_Inverse(i, 2) * reach;
        const double phi = 2.0 * std::numbers::pi * Radical_Inverse(i, 3);
        const double r = std::sqrt(u);
        const double z = std::sqrt(1.0 - u);
        const byte_xyz packed{To_Byte((r * std::cos(phi) + 1.0) * 0.5 * 255.0),
                              To_Byte((r * std::sin(phi) + 1.0) * 0.5 * 255.0), To_Byte(z * 255.0)};
        table[i] = VUnpack(packed);
    }
    return table;
}

const std::array<Vector, RADIOSITY_SAMPLE_COUNT> Directions = Make_Directions();

struct Radiosity_Reuse_Struct
{
    double Colour_Sum[3] = {0.0, 0.0, 0.0};
    double Weight_Sum = 0.0;
    int Found = 0;
    Vector Query_Point;
    Vector Query_Normal;
    double Weight_Bound = 0.0;
};

// Adds one cached sample to the running sums if it is valid for the query point. It returns true
// on every path, whether the sample was counted or rejected.
bool ra_average_near(ot_block_struct* sample, void* data)
{
    auto& state = *static_cast<Radiosity_Reuse_Struct*>(data);
    const Vector delta = state.Query_Point - sample->Sample_Point;
    const double d2 = Dot(delta, delta);
    double R = sample->Mean_Distance;
    const double b = state.Weight_Bound;
    // Cheap rejection on squared distance before any root is taken. It also drops a sample with
    // zero radius, which would otherwise divide by zero below.
    if ((R * b) * (R * b) <= d2)
        return true;
    const double d = std::sqrt(d2);
    Vector u;
    if (d > SAME_POINT) {
        u = delta / d;
        // Shrinks the radius towards the nearest surface the sample saw: with c = 0.5, a closest
        // distance of 2 and a mean of 10, R becomes 6.
        const double c = Dot(u, sample->Closest_Direction);
        if (c > 0.0)
            R = c * sample->Closest_Distance + (1.0 - c) * R;
    }
    if (d >= R * b)
        return true;
    // The error grows with distance and with the turn between normals: d = 1, R = 5 and equal
    // normals give 0.2. fabs protects the root when rounding lifts the dot product above 1.
    const double e = d / R + 2.0 * std::sqrt(std::fabs(1.0 - Dot(state.Query_Normal, sample->Sample_Normal)));
    if (e >= b)
        return true;
    // Coincident points have no direction u, so v keeps 1.0 and they pass the test for lying
    // behind the sample.
    double v = 1.0;
    if (d > SAME_POINT)
        v = Dot(Normalize((sample->Sample_Normal + state.Query_Normal) / 2.0), u);
    if (v <= BEHIND_SURFACE)
        return true;
    // e < b holds here, so the base is positive. The fourth root keeps weights high until close to
    // the bound: e/b = 0.5 gives about 0.84.
    const double w = std::pow(1.0 - e / b, 0.25);
    if (w <= LEAST_WEIGHT)
        return true;
    for (int k = 0; k < 3; k++) {
        const double light = sample->Irradiance[k] + sample->Gradient[0][k] * delta.x +
                             sample->Gradient[1][k] * delta.y + sample->Gradient[2][k] * delta.z;
        state.Colour_Sum[k] += w * std::clamp(light, 0.0, 1.0);
    }
    state.Weight_Sum += w;
    state.Found++;
    return true;
}

// Returns the number of samples used. With 0, colour is left untouched.
int ra_reuse(const Vector& point, const Vector& normal, Colour& colour)
{
    if (ot_root == nullptr)
        return 0;
    Radiosity_Reuse_Struct state;
    state.Query_Point = point;
    state.Query_Normal = normal;
    // The accepted error doubles per level: 1, 2, then 4 times the option at levels 1, 2 and 3.
    state.Weight_Bound = opts.Radiosity_Error_Bound * std::ldexp(1.0, Radiosity_Trace_Level - 1);
    ot_dist_traverse(ot_root, point, Radiosity_Trace_Level, ra_average_near, &state);
    if (state.Found > 0)
        for (int k = 0; k < 3; k++)
            colour[k] = static_cast<float>(state.Colour_Sum[k] / state.Weight_Sum);
    return state.Found;
}

double Camera_Distance(const Vector& point)
{
    return Frame.Camera != nullptr ? Length(Frame.Camera->Location - point) : 0.0;
}

// The options and limits that a gather changes for its rays, given back however it ends.
class Gather_Settings
{
public:
    Gather_Settings()
        : minimum_reuse(opts.Radiosity_Minimum_Reuse), nearest_count(opts.Radiosity_Nearest_Count),
          distance_maximum(opts.Radiosity_Distance_Maximum), bailout(ADC_Bailout), trace_level(Max_Trace_Level)
    {
    }
    ~Gather_Settings()
    {
        opts.Radiosity_Minimum_Reuse = minimum_reuse;
        opts.Radiosity_Nearest_Count = nearest_count;
        opts.Radiosity_Distance_Maximum = distance_maximum;
        ADC_Bailout = bailout;
        Max_Trace_Level = trace_level;
    }
    // A copy would write the saved values back a second time from its own destructor.
    Gather_Settings(const Gather_Settings&) = delete;
    Gather_Settings& operator=(const Gather_Settings&) = delete;

private:
    double minimum_reuse;
    int nearest_count;
    double distance_maximum;
    double bailout;
    int trace_level;
};

// One gather ray: traced at one more level, with the options a gather switches off.
double Trace_Gather_Ray(const Vector& point, const Vector& direction, Colour& colour, double bailout)
{
    Ray_Struct ray(point, direction);
    Initialize_Ray_Containers(ray, 0);
    const uint32_t options = opts.Options;
    const uint32_t quality = opts.Quality_Flags;
    opts.Options &= ~LIGHT_BUFFER_FLAG;
    opts.Quality_Flags &= ~QUALITY_AREA_LIGHTS_FLAG;
    if (!opts.Radiosity_Use_Media)
        opts.Quality_Flags &= ~QUALITY_MEDIA_FLAG;
    ++Trace_Level;
    ++Radiosity_Trace_Level;
    const double depth = Trace(ray, colour, bailout);
    --Radiosity_Trace_Level;
    --Trace_Level;
    opts.Options = options;
    opts.Quality_Flags = quality;
    return depth;
}

// Sets colour before any early return, so the caller gets a result even when no sample is stored.
// The plain mean needs no cosine factor because the table's density already follows the cosine.
void ra_gather(const Vector& point, const Vector& raw_normal, const Vector& normal_in, Colour& colour, double weight)
{
    const Gather_Settings saved;
    int n = opts.Radiosity_Count;
    // Applied at the first level only; nested gathers run while the scaled value is in force and
    // would multiply it again.
    if (Radiosity_Trace_Level == 1)
        ADC_Bailout *= opts.Radiosity_ADC_Bailout;
    double D = 0.2 * Camera_Distance(point);
    if (Radiosity_Trace_Level >= 2) {
        // A count of 150 becomes 50 rays at level 2 and 25 from level 3 on, never fewer than
        // MIN_GATHER_RAYS.
        n /= 3;
        opts.Radiosity_Minimum_Reuse *= 2.0;
        opts.Radiosity_Nearest_Count = 2;
        D *= 2.0;
    }
    if (Radiosity_Trace_Level >= 3) {
        n /= 2;
        opts.Radiosity_Nearest_Count = 1;
        D *= 2.0;
    }
    n = std::max(n, MIN_GATHER_RAYS);
    Max_Trace_Level = std::min(Max_Trace_Level, opts.Radiosity_Recursion_Limit + Trace_Level + 1);

    Vector normal = normal_in;
    // The helper axis must not be nearly parallel to the normal, or the cross product would shrink
    // towards zero; a normal near either z pole takes the y axis.
    const Vector a = std::fabs(std::fabs(normal.z) - 1.0) >= NEAR_AXIS ? Vector(0.0, 0.0, 1.0) : Vector(0.0, 1.0, 0.0);
    const Vector e1 = Normalize(Cross(normal, a));
    const Vector e2 = Normalize(Cross(normal, e1));
    const double bailout = std::max(weight / n, ADC_Bailout);

    double light[3] = {0.0, 0.0, 0.0};
    double inverse_sum = 0.0;
    double closest = FAR_DISTANCE;
    Vector closest_direction;
    int usable = 0;
    double distance_sum = 0.0, inverse_distance_sum = 0.0;
    double G[3][3] = {};
    int t = 0;
    int drawn = 0;
    for (int ray = 0; ray < n; ray++) {
        Vector direction;
        // t carries on from ray to ray, so rejected directions are skipped for good until the
        // table wraps. The bound ends the search after one full pass.
        for (int draw = 0; draw < RADIOSITY_SAMPLE_COUNT; draw++) {
            const Vector& v = Directions[t];
            t = t + 1 < RADIOSITY_SAMPLE_COUNT ? t + 1 : 0;
            // Too many draws fell below the real surface: with n = 50, the 251st draw switches to
            // the raw normal, which also becomes the stored Sample_Normal.
            if (++drawn > 5 * n)
                normal = raw_normal;
            direction = std::fabs(normal.z - 1.0) >= ON_AXIS ? v.x * e1 + v.y * e2 + v.z * normal : v;
            if (Dot(direction, raw_normal) > 0.0)
                break;
        }
        Colour seen;
        double r = Trace_Gather_Ray(point, direction, seen, bailout);
        if (opts.Radiosity_Max_Sample > 0.0) {
            // Scales all three channels alike to keep the hue: (4, 2, 1) with a limit of 2 becomes
            // (2, 1, 0.5).
            const double brightest = std::max({seen[pRED], seen[pGREEN], seen[pBLUE]});
            if (brightest > opts.Radiosity_Max_Sample)
                for (int k = 0; k < 3; k++)
                    seen[k] = static_cast<float>(seen[k] * opts.Radiosity_Max_Sample / brightest);
        }
        if (r < 10.0 * D) {
            usable++;
            distance_sum += r;
            inverse_distance_sum += 1.0 / r;
            const double dir[3] = {direction.x, direction.y, direction.z};
            for (int axis = 0; axis < 3; axis++)
                for (int k = 0; k < 3; k++)
                    G[axis][k] += dir[axis] * std::fabs(dir[axis]) * seen[k] / r;
        }
        // Must follow the gradient test above, which needs the unclamped depth. Clamping stops
        // misses from stretching the sample's radius beyond D.
        r = std::min(r, D);
        if (r < closest) {
            closest = r;
            closest_direction = direction;
        }
        for (int k = 0; k < 3; k++)
            light[k] += seen[k];
        inverse_sum += 1.0 / r;
    }

    for (int k = 0; k < 3; k++)
        colour[k] = static_cast<float>(light[k] / n);
    // The harmonic mean favours near surfaces: distances 1 and 3 give 1.5, not 2.
    double H = n / inverse_sum;
    if (Radiosity_Trace_Level == 1) {
        for (int k = 0; k < 3; k++)
            Radiosity_Gather_Total[k] += colour[k];
        Radiosity_Gather_Total_Count++;
    }
    // Without a camera D is 0, every clamped depth is 0 and so is H; the colour is returned but
    // not cached.
    if (!(H > 0.0001 * D))
        return;
    // A floor that grows with camera distance, so corners do not fill with tiny samples.
    H = std::max(H, Camera_Distance(point) * opts.Radiosity_Minimum_Reuse);
    ot_id_struct id;
    // A sample whose region has no finite extent is not kept.
    if (!ot_index_sphere(point, H * opts.Radiosity_Saved_Error_Bound, id))
        return;
    auto* sample = New_Counted<ot_block_struct>("octree block");
    sample->Sample_Point = point;
    sample->Sample_Normal = normal;
    for (int k = 0; k < 3; k++)
        sample->Irradiance[k] = colour[k];
    sample->Mean_Distance = static_cast<float>(H);
    sample->Closest_Distance = static_cast<float>(closest);
    sample->Closest_Direction = closest_direction;
    sample->Trace_Depth = static_cast<short>(Radiosity_Trace_Level);
    // When all usable distances are equal the factor is 1 / usable, a plain mean; uneven distances
    // make it smaller.
    if (usable > GRADIENT_RAYS)
        for (int axis = 0; axis < 3; axis++)
            for (int k = 0; k < 3; k++)
                sample->Gradient[axis][k] =
                    static_cast<float>(G[axis][k] * usable / (distance_sum * inverse_distance_sum));
    ot_ins(&ot_root, sample, id);
    if (opts.Radiosity_Cache_Save_While_Tracing && ot_fd != nullptr)
        ot_write_block(sample, ot_fd);
}

}  // namespace

const Vector* const Radiosity_Directions = Directions.data();

// Returns 1 if a new sample was gathered, else 0.
int Compute_Ambient(const Vector& point, const Vector& raw_normal, const Vector& normal, Colour& colour, double weight)
{
    const double saved_bound = opts.Radiosity_Error_Bound;
    // Faint rays tolerate more error: weight 0.05 adds 0.2. The bound is restored before
    // gathering, so nested lookups and the second reuse do not inherit it.
    if (weight < 0.25)
        opts.Radiosity_Error_Bound += 0.25 - weight;
    const int n = ra_reuse(point, normal, colour);
    opts.Radiosity_Error_Bound = saved_bound;

    int gathered = 0;
    // If neither branch runs, colour keeps the average of the few samples found and neither
    // counter moves.
    if (n >= opts.Radiosity_Nearest_Count) {
        ra_reuse_count++;
    } else if (firstRadiosityPass || n == 0 || opts.Radiosity_Always_Sample) {
        ra_gather(point, raw_normal, normal, colour, weight);
        Colour reused;
        // A gather that stored nothing may find no sample here; its own colour then stands.
        if (ra_reuse(point, normal, reused) > 0)
            colour = reused;
        ra_gather_count++;
        gathered = 1;
    }

    // Applied after the cache, which therefore holds ungreyed light. With g = 0.5, pure red (1, 0,
    // 0) becomes about (0.65, 0.15, 0.15) before brightness.
    const double g = opts.Radiosity_Gray_Threshold;
    const double grey = g * (0.297 * colour[pRED] + 0.589 * colour[pGREEN] + 0.114 * colour[pBLUE]);
    for (int k = 0; k < 3; k++)
        colour[k] = static_cast<float>((grey + colour[k] * (1.0 - g)) * opts.Radiosity_Brightness);
    return gathered;
}
