// Area lights: a grid of point lights over the light's two axes, sampled at the corners of a cell and
// subdivided where the corners differ. Each grid point is tested once per shadow test and shared by the
// cells that meet there.
#include <algorithm>
#include <cmath>

#include "render/lighting/internal.h"
#include "render/point.h"
#include "texture/noise.h"

using namespace lighting;

namespace {

constexpr double ORIENT_POLE = 0.01;    // a light seen this nearly along z turns its axes about y
constexpr double CIRCLE_NUDGE = 0.001;  // keeps a circular sample off the centre, where no angle exists
constexpr float CORNERS_DIFFER = 0.1f;  // neighbouring samples further apart than this are subdivided
constexpr float NOT_COMPUTED = -1.0f;   // red of a grid colour not sampled in this test

// The offset of grid position (u, v), jittered already, from the centre of the light.
Vector Sample_Offset(const Light_Source_Struct& light, double u, double v)
{
    if (light.Circular == 1) {
        const double a = u / (light.Area_Size1 - 1) - 0.5 + CIRCLE_NUDGE;
        const double b = v / (light.Area_Size2 - 1) - 0.5 + CIRCLE_NUDGE;
        // The square grid is pressed onto the disc: each ring of the square onto a circle.
        const double scale = std::max(std::fabs(a), std::fabs(b)) / std::sqrt(a * a + b * b);
        return a * scale * light.Area_Axis1 + b * scale * light.Area_Axis2;
    }
    Vector offset;
    if (light.Area_Size1 > 1)
        offset += (u / (light.Area_Size1 - 1) - 0.5) * light.Area_Axis1;
    if (light.Area_Size2 > 1)
        offset += (v / (light.Area_Size2 - 1) - 0.5) * light.Area_Axis2;
    return offset;
}

// The light arriving from grid point (u, v) through everything between it and the point.
Colour Sample_Grid_Point(Light_Source_Struct* light, int u, int v, const Vector& centre, const Ray_Struct& eye_ray,
                         const Vector& point, const Colour& unblocked)
{
    double ju = u;
    double jv = v;
    if (light->Jitter) {
        ju += QVX_RAND() * RAND_SCALE - 0.5;
        jv += QVX_RAND() * RAND_SCALE - 0.5;
    }
    light->Location = centre + Sample_Offset(*light, ju, jv);

    double distance = 0.0;
    Ray_Struct ray;
    // A grid point that lies exactly on the lit point sends it no light.
    if (!do_light_area_light(light, distance, ray, eye_ray, point))
        return Colour();
    ray.Ray_Flags |= LIGHT_RAY_FLAG;
    Colour sample = unblocked;
    block_point_light(light, distance, ray, sample);
    return sample;
}

// Turns the light's axes to face the point, keeping the first axis's length for both.
bool Orient_Axes(Light_Source_Struct* light, const Ray_Struct& eye_ray, const Vector& point)
{
    double distance = 0.0;
    Ray_Struct ray;
    if (!do_light_area_light(light, distance, ray, eye_ray, point))
        return false;
    const Vector d = -ray.Direction;
    const double size = Length(light->Area_Axis1);
    const Vector helper = std::fabs(std::fabs(d.z) - 1.0) < ORIENT_POLE ? Vector(0.0, 1.0, 0.0) : Vector(0.0, 0.0, 1.0);
    light->Area_Axis1 = Normalize(Cross(d, helper)) * size;
    light->Area_Axis2 = Normalize(Cross(light->Area_Axis1, d)) * size;
    return true;
}

}  // namespace

bool do_light_area_light(Light_Source_Struct* light, double& distance, Ray_Struct& light_ray, const Ray_Struct& eye_ray,
                         const Vector& point)
{
    light_ray.Origin = point;
    Vector direction;
    if (!Light_Direction(*light, point, direction, distance))
        return false;
    if (light->Parallel && !Parallel_Light_Direction(*light, direction, distance))
        return false;
    light_ray.Direction = direction;

    if (eye_ray.Interior_Index >= MAX_CONTAINING_OBJECTS)
        Error("ERROR - Containing Index too high.");
    light_ray.Interior_Index = -1;
    Copy_Ray_Containers(light_ray, eye_ray);
    return true;
}

void block_area_light(Light_Source_Struct* light, double distance, Ray_Struct& light_ray, const Ray_Struct& eye_ray,
                      const Vector& point, Colour& colour, int ua, int va, int ub, int vb, int level)
{
    const bool whole_light = level == 0 && ua == 0 && va == 0 && ub == 0 && vb == 0;
    const Vector saved_axis1 = light->Area_Axis1;
    const Vector saved_axis2 = light->Area_Axis2;
    if (whole_light) {
        for (int u = 0; u < light->Area_Size1; u++)
            for (int v = 0; v < light->Area_Size2; v++)
                light->Area_Grid[u][v][pRED] = NOT_COMPUTED;
        ub = light->Area_Size1 - 1;
        vb = light->Area_Size2 - 1;
        if (light->Orient == 1 && !Orient_Axes(light, eye_ray, point)) {
            colour = Colour();
            return;
        }
    }

    const Vector centre = light->Location;
    const int corners[4][2] = {{ua, va}, {ub, va}, {ua, vb}, {ub, vb}};
    Colour samples[4];
    for (int i = 0; i < 4; i++) {
        Colour& stored = light->Area_Grid[corners[i][0]][corners[i][1]];
        if (stored[pRED] < 0.0f)
            stored = Sample_Grid_Point(light, corners[i][0], corners[i][1], centre, eye_ray, point, colour);
        samples[i] = stored;
    }
    light->Location = centre;

    const bool cell_spans = ub - ua >= 2 || vb - va >= 2;
    if (cell_spans && (level < light->Adaptive_Level || Colour_Distance(samples[0], samples[1]) > CORNERS_DIFFER ||
                       Colour_Distance(samples[1], samples[3]) > CORNERS_DIFFER ||
                       Colour_Distance(samples[3], samples[2]) > CORNERS_DIFFER ||
                       Colour_Distance(samples[2], samples[0]) > CORNERS_DIFFER)) {
        const double mu = (ua + ub) / 2.0;
        const double mv = (va + vb) / 2.0;
        const int lo_u = static_cast<int>(std::floor(mu));
        const int hi_u = static_cast<int>(std::ceil(mu));
        const int lo_v = static_cast<int>(std::floor(mv));
        const int hi_v = static_cast<int>(std::ceil(mv));
        const int cells[4][4] = {
            {ua, va, lo_u, lo_v}, {hi_u, va, ub, lo_v}, {ua, hi_v, lo_u, vb}, {hi_u, hi_v, ub, vb}};
        for (int i = 0; i < 4; i++) {
            samples[i] = colour;
            block_area_light(light, distance, light_ray, eye_ray, point, samples[i], cells[i][0], cells[i][1],
                             cells[i][2], cells[i][3], level + 1);
        }
    }

    for (int c = pRED; c <= pBLUE; c++)
        colour[c] = 0.25f * (samples[0][c] + samples[1][c] + samples[2][c] + samples[3][c]);

    if (whole_light && light->Orient == 1) {
        light->Area_Axis1 = saved_axis1;
        light->Area_Axis2 = saved_axis2;
    }
}
