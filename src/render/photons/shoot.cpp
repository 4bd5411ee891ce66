// Building the photon maps of a frame: loading them, or shooting photons from every light at every photon
// target in rings of directions around the target, then ordering the maps and saving them on request.
#include <cmath>
#include <numbers>

#include "foundation/matrices.h"
#include "foundation/objects.h"
#include "foundation/statsqvx.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/optout.h"
#include "frontend/quvix.h"
#include "frontend/qvxmsend.h"
#include "parser/frame.h"
#include "render/camera.h"
#include "render/lightgrp.h"
#include "render/lighting.h"
#include "render/photons.h"
#include "render/point.h"
#include "render/render.h"
#include "texture/noise.h"

namespace {

// Fills the photon maps once per frame and leaves them ready for gathering. BuildPhotonMaps either
// loads a file or walks the lights twice at most: a counting pass that adjusts the photon spacing
// to a wanted number, then the pass that traces. For each pair of light and target,
// ShootPhotonsAtObject puts the light, target, spread and depth into photonOptions, where the
// storing code picks them up while Trace runs. Tracer settings are changed only for the shooting
// and restored before the maps are ordered.
constexpr double SMALL_TOLERANCE = 1e-10;
constexpr double MIN_PHOTON_SHARE = 0.00001;   // a weaker photon is not traced
constexpr int PHOTON_TRACE_LEVEL_LIMIT = 256;  // as for the scene's max_trace_level
constexpr int PROGRESS_STEP = 100;
constexpr double RAND_SCALE = 1.0 / 32767.0;

// Sum over the pairs of light and target in the counting pass; BuildPhotonMaps clears it before
// that pass.
double photonCountEstimate = 0.0;

double Random_Fraction()
{
    return QVX_RAND() * RAND_SCALE;
}

// An off flag wins over an on flag. The caller passes the flags of light and target merged, so an
// off on either one overrules an on from the other.
bool Turned_On(unsigned flags, unsigned on, unsigned off)
{
    return (flags & on) != 0 && (flags & off) == 0;
}

// The frame of the shot: from the light's position to the centre of the target's sphere.
struct Shot_Frame
{
    Vector t;     // unit, towards the centre
    Vector left;  // unit, across t
    double dist;
};

Shot_Frame Frame_Towards(const Vector& from, const Vector& centre, const Light_Source_Struct& light)
{
    Shot_Frame frame;
    frame.t = centre - from;
    frame.dist = Length(frame.t);
    // A light exactly at the centre has no direction to normalize, so the z axis stands in and
    // dist stays 0.
    frame.t = frame.dist > 0.0 ? frame.t / frame.dist : Vector(0.0, 0.0, 1.0);
    const Vector up_z(0.0, 0.0, 1.0), up_y(0.0, 1.0, 0.0);
    // A cross product with a nearly parallel vector would vanish, so y takes over as up once t is
    // close to the z axis in either direction.
    const Vector up = std::fabs(std::fabs(frame.t.z) - 1.0) < 0.1 ? up_y : up_z;
    // Offsets of a parallel light are turned around its own direction, so left has to be across
    // that direction and not across t.
    if (light.Parallel) {
        // The light's direction may run along the chosen up: then the other one serves.
        Vector left = Cross(light.Direction, up);
        if (Length(left) < SMALL_TOLERANCE)
            left = Cross(light.Direction, up == up_y ? up_z : up_y);
        frame.left = Normalize(left);
    } else {
        frame.left = Normalize(Cross(frame.t, up));
    }
    return frame;
}

// For a light inside the target's sphere: the distance is raised to the radius, and the axes are
// replaced only when the light sat at the centre. original_dist is passed by value, so it still
// holds the old distance after frame.dist is overwritten.
void Reset_If_Centred(Shot_Frame& frame, double radius, double original_dist)
{
    frame.dist = radius;
    if (original_dist < SMALL_TOLERANCE) {
        frame.t = Vector(0.0, 0.0, 1.0);
        frame.left = Vector(0.0, 1.0, 0.0);
    }
}

// Radius and Falloff are compared with the cosine of the angle to the light's axis, so the inner
// cone has the larger value.
double Spot_Attenuation(const Light_Source_Struct& light, const Vector& direction)
{
    const double c = Dot(light.Direction, direction);
    if (c <= 0.0)
        return 0.0;
    double a = std::pow(c, light.Tightness);
    if (light.Radius > 0.0) {
        if (c < light.Falloff)
            return 0.0;
        // A smooth step from 0 at Falloff to 1 at Radius. With Radius 0.9 and Falloff 0.8, a
        // cosine of 0.85 gives u = 0.5 and a factor of 0.5. Equal limits never get here, so the
        // division is not by zero.
        if (c < light.Radius) {
            const double u = (c - light.Falloff) / (light.Radius - light.Falloff);
            a *= u * u * (3.0 - 2.0 * u);
        }
    }
    return a;
}

// Here Radius and Falloff are distances from the axis, and s is the photon's distance. With Radius
// 1 and Falloff 2, s = 1.5 gives base 0.25, u = 0.5 and a smooth factor of 0.5 on top of the
// tightness power.
double Cylinder_Attenuation(const Light_Source_Struct& light, const Vector& direction, double s)
{
    const double c = Dot(light.Direction, direction);
    if (c <= 0.0 || s >= light.Falloff)
        return 0.0;
    const double base = 1.0 - s / light.Falloff;
    double a = std::pow(base, light.Tightness);
    if (light.Radius > 0.0 && s > light.Radius) {
        if (base < 0.0)
            return 0.0;
        const double u = base / (1.0 - light.Radius / light.Falloff);
        a *= u * u * (3.0 - 2.0 * u);
    }
    return a;
}

// Traces one photon; a photon that misses the projected_through object is dropped untraced.
void Trace_Photon(Ray_Struct& ray, Colour& colour, const Light_Source_Struct& light, bool& fresh_start)
{
    if (light.Projected_Through != nullptr) {
        istk_entry hit;
        if (!Intersection(&hit, light.Projected_Through, ray))
            return;
        // The photon starts again behind the last surface of the object it must pass.
        do {
            // The small extra step keeps the next test from finding the same surface again.
            // Photon_Depth grows with the origin, so it remains the path length from the light:
            // surfaces at 5 and 8 leave it just above 8.
            const double step = hit.Depth + SMALL_TOLERANCE;
            ray.Origin = ray.Origin + step * ray.Direction;
            photonOptions.Photon_Depth += step;
        } while (Intersection(&hit, light.Projected_Through, ray));
    }
    // The containers are set up from the final origin, so this has to follow the move above. A
    // dropped photon returns earlier and leaves fresh_start alone, so the first photon really
    // traced still sees it as true.
    Initialize_Ray_Containers(ray, 0);
    initialize_ray_container_state(ray, fresh_start);
    fresh_start = false;
    disp_elem = 0;
    disp_nelems = 0;
    Trace(ray, colour, 1.0);
}

// Covers the target's bounding sphere with rings of photons around the line from light to centre.
// With count_only it adds an estimate and returns before anything is traced.
void ShootPhotonsAtObject(Object_Struct* target, Light_Source_Struct* light, bool count_only)
{
    Photon_Options_Struct& p = photonOptions;
    p.Photon_Light = light;
    p.Photon_Object = target;
    p.Light_Flags = light->Flags;
    const unsigned F = light->Flags | target->Flags;
    const bool refraction = Turned_On(F, PHOTON_REFRACTION_ON_FLAG, PHOTON_REFRACTION_OFF_FLAG);
    const bool reflection = Turned_On(F, PHOTON_REFLECTION_ON_FLAG, PHOTON_REFLECTION_OFF_FLAG);
    if (!refraction && !reflection)
        return;

    const Bounding_Box_Struct& box = target->BBox;
    const Vector half(box.Lengths.x / 2.0, box.Lengths.y / 2.0, box.Lengths.z / 2.0);
    const Vector C = Vector(box.Lower_Corner.x, box.Lower_Corner.y, box.Lower_Corner.z) + half;
    // Half the box diagonal, so the sphere encloses the whole box: a cube of side 2 gives about
    // 1.73.
    const double R = Length(half);
    Shot_Frame frame = Frame_Towards(light->Location, C, *light);
    // A lamp at the very centre of its target spreads over the sphere's radius instead.
    const double spread_dist = frame.dist < SMALL_TOLERANCE ? R : frame.dist;
    const double spacing = p.Surface_Separation * target->Photon_Spacing;
    // A length for a parallel light, otherwise the spacing per unit of distance: 0.1 at distance
    // 20 gives 0.005. Store_Photon multiplies by the depth again to get the area.
    p.Photon_Spread = light->Parallel ? spacing : spacing / spread_dist;

    if (count_only) {
        // The sphere's disc divided by the square of the spacing, weighted for the paths that can
        // store photons. R = 1 and spacing 0.1 give 314; with refraction, reflection and a
        // collecting target that becomes 314 * 1.5 * 3 / 2, about 707.
        double e = std::numbers::pi * std::pow(R / spacing, 2.0);
        if (refraction && reflection)
            e *= 1.5;
        if (!(target->Flags & PHOTON_NO_COLLECT_FLAG) && refraction)
            e *= reflection ? 3.0 : 2.0;
        photonCountEstimate += e / 2.0;
        return;
    }

    int g1 = 1, g2 = 1;
    // The spread widens only when the photons are shared out over the grid of the area light.
    if (light->Area_Light && light->Photon_Area_Light && !light->Parallel) {
        // Each direction is shot once per grid point, so the spread grows to keep the total about
        // the same. A 3 by 3 grid triples it: about a ninth of the directions, nine photons each.
        // The larger area in Store_Photon balances the share of 1/9.
        p.Photon_Spread *= std::sqrt(static_cast<double>(light->Area_Size1) * light->Area_Size2);
        g1 = light->Area_Size1;
        g2 = light->Area_Size2;
    }
    // For a parallel light theta is a distance from the axis, otherwise an angle. The test below
    // also catches NaN; with a step of 0 the ring loop would not advance.
    const double dtheta = light->Parallel ? p.Photon_Spread : std::atan(p.Photon_Spread);
    if (!(dtheta > 0.0))
        return;

    double theta_max;
    if (light->Parallel) {
        theta_max = R;
    } else if (frame.dist >= R) {
        theta_max = std::atan(R / frame.dist);
    } else {
        // From inside the sphere the target may lie in any direction, so the rings run over the
        // full sphere of directions.
        theta_max = std::numbers::pi;
        Reset_If_Centred(frame, R, frame.dist);
    }

    int shot = 0;
    bool some_ring_hit = false;
    bool fresh_start = true;
    const double share = 1.0 / (static_cast<double>(g1) * g2);
    for (double theta = 0.0; theta < theta_max;) {
        p.Hit_Target = 0;
        // Divides the ring so that neighbours are about dtheta apart along it. The centre ring
        // takes a full turn as its step, which leaves one photon and avoids a division by zero.
        const double dphi = theta < SMALL_TOLERANCE ? 2.0 * std::numbers::pi
                                                    : (light->Parallel ? dtheta / theta : dtheta / std::sin(theta));
        // A random start keeps the photons of successive rings from lining up.
        const double start = -std::numbers::pi + Random_Fraction() * dphi / 2.0;
        // Stopping half a step early keeps the last photon from crowding the first. With dphi 0.5
        // the offsets run from 0 to 6.0, which makes 13 photons and leaves a gap of 0.28.
        for (double phi = start; phi < start + 2.0 * std::numbers::pi - dphi / 2.0; phi += dphi) {
            // Jitter 0.4 moves a photon by up to 0.2 of a step either way, in both directions of
            // the grid.
            const double jphi = phi + (Random_Fraction() - 0.5) * dphi * p.Jitter;
            const double jtheta = theta + (Random_Fraction() - 0.5) * dtheta * p.Jitter;
            for (int i = 0; i < g1; i++)
                for (int j = 0; j < g2; j++) {
                    Vector origin = light->Location;
                    Shot_Frame from = frame;
                    // Grid points run from -0.5 to 0.5 along each axis: a size of 3 gives -0.5, 0
                    // and 0.5. A size of 1 is left out because it would divide by zero. Each point
                    // then needs its own frame towards the centre.
                    if (light->Area_Light && !light->Parallel && (g1 >= 2 || g2 >= 2)) {
                        if (light->Area_Size1 >= 2 && g1 >= 2)
                            origin =
                                origin + (static_cast<double>(i) / (light->Area_Size1 - 1) - 0.5) * light->Area_Axis1;
                        if (light->Area_Size2 >= 2 && g2 >= 2)
                            origin =
                                origin + (static_cast<double>(j) / (light->Area_Size2 - 1) - 0.5) * light->Area_Axis2;
                        from = Frame_Towards(origin, C, *light);
                        if (from.dist < R)
                            Reset_If_Centred(from, R, from.dist);
                    }

                    Ray_Struct ray;
                    double a = 1.0;
                    if (light->Parallel) {
                        const Vector& D = light->Direction;
                        Transform_Struct turn;
                        Compute_Axis_Rotation_Transform(turn, D, jphi);
                        Vector offset;
                        MTransPoint(offset, jtheta * from.left, turn);
                        // Starts on a disc centred on the line through C along D, set back by the
                        // light's distance measured along D. With D = (0, -1, 0), C at the origin
                        // and the light at (5, 10, 0), the disc centre is (0, 10, 0): the sideways
                        // 5 drops out.
                        ray.Origin = C - (Dot(D, from.t) * from.dist) * D + offset;
                        ray.Direction = D;
                        if (light->Light_Type == LIGHT_CYLINDER)
                            a = Cylinder_Attenuation(*light, D, Length(offset));
                        else if (light->Light_Type == LIGHT_SPOT)
                            a = Spot_Attenuation(*light, D);
                    } else {
                        Transform_Struct turn;
                        Compute_Axis_Rotation_Transform(turn, from.t, jphi);
                        // A vector tilted by jtheta away from the axis; turning it around the axis
                        // by jphi places it on the cone of this ring.
                        const Vector v = std::cos(jtheta) * from.t - std::sin(jtheta) * from.left;
                        Vector direction;
                        MTransPoint(direction, v, turn);
                        ray.Origin = origin;
                        ray.Direction = Normalize(direction);
                        if (light->Light_Type == LIGHT_SPOT)
                            a = Spot_Attenuation(*light, ray.Direction);
                        else if (light->Light_Type == LIGHT_CYLINDER)
                            a = Cylinder_Attenuation(*light, ray.Direction, 0.0);
                    }

                    // Counted before the tests below, so the number includes photons that are then
                    // not traced.
                    Count(STAT_PHOTONS_SHOT);
                    // State left by the previous photon has to be reset before Trace_Photon, which
                    // adds to Photon_Depth even before tracing starts.
                    p.Pass_Through_Previous = 1;
                    p.Pass_Through_This = 0;
                    p.Photon_Depth = 0.0;
                    Trace_Level = 1;
                    Total_Depth = 0.0;
                    Colour colour(static_cast<float>(light->Light_Colour[pRED] * a * share),
                                  static_cast<float>(light->Light_Colour[pGREEN] * a * share),
                                  static_cast<float>(light->Light_Colour[pBLUE] * a * share));
                    // The test is on the attenuation and grid share, not on the light's colour. On
                    // a 10 by 10 grid the share is 0.01, so photons attenuated below 0.001 are
                    // skipped.
                    if (a * share >= MIN_PHOTON_SHARE)
                        Trace_Photon(ray, colour, *light, fresh_start);
                    if (++shot % PROGRESS_STEP == 0)
                        Status_Info("\rBuilding Photon Maps... this=%d, total=%d, m=%d, area %d, %d", shot,
                                    p.Surface_Map.Photon_Count, p.Media_Map.Photon_Count, g1, g2);
                }
        }
        const bool this_ring_hit = p.Hit_Target != 0;
        if (this_ring_hit)
            some_ring_hit = true;
        // Stops at a ring without a hit, but only after an earlier ring has hit, so a hole in the
        // middle does not end the search. Autostop_Percent is a fraction: at 0.5 and theta_max
        // 0.1, theta must also exceed 0.05.
        if (some_ring_hit && !this_ring_hit && p.Photon_Object != nullptr && theta > theta_max * p.Autostop_Percent)
            break;
        theta += dtheta;
    }
    Status_Info("\rBuilding Photon Maps... this=%d, total=%d, m=%d", shot, p.Surface_Map.Photon_Count,
                p.Media_Map.Photon_Count);
}

void Search_Targets(Object_Struct* first, Light_Source_Struct* light, bool count_only)
{
    for (Object_Struct* object = first; object != nullptr; object = object->Sibling) {
        // A compound marked as a target is shot at as a whole and its children are not searched;
        // an unmarked one is only searched for targets inside it.
        if ((object->Flags & PHOTON_TARGET_FLAG) && !(object->Type & LIGHT_SOURCE_TYPE_FLAG)) {
            if (!(object->Flags & NO_GLOBAL_LIGHTS_FLAG)) {
                ShootPhotonsAtObject(object, light, count_only);
                Do_Cooperate(1);
            }
        } else if (object->Type & COMPOUND_TYPE_FLAG) {
            Search_Targets(static_cast<Compound_Object_Struct*>(object)->Children, light, count_only);
        }
    }
}

// Serves both passes, so the count covers the same lights and targets as the shooting.
// Photon_Light_Is_Global is 0 only while the light group list is walked and ends at 1 again.
void Shoot_From_All_Lights(bool count_only)
{
    photonOptions.Photon_Light_Is_Global = 1;
    for (Light_Source_Struct* light = Frame.Light_Sources; light != nullptr; light = light->Next_Light) {
        if (light->Light_Type == LIGHT_SHADOWLESS)
            continue;
        // Limited to the shooting pass, or the warning would come twice when photons are counted
        // first.
        if (!count_only && light->Light_Type == LIGHT_CYLINDER && !light->Parallel)
            Warning(0, "Cylinder lights should be parallel when used with photons.");
        Search_Targets(Frame.Objects, light, count_only);
    }
    photonOptions.Photon_Light_Is_Global = 0;
    for (Light_Group_Light_Struct* node = Frame.Light_Group_Lights; node != nullptr; node = node->Next) {
        Light_Source_Struct* light = node->Light;
        if (light->Light_Type == LIGHT_SHADOWLESS)
            continue;
        if (!count_only && light->Light_Type == LIGHT_CYLINDER && !light->Parallel)
            Warning(0, "Cylinder lights should be parallel when used with photons.");
        Search_Targets(Frame.Objects, light, count_only);
    }
    photonOptions.Photon_Light_Is_Global = 1;
}

void Order_Maps()
{
    Photon_Options_Struct& p = photonOptions;
    // The tree has to come first, because estimating a radius gathers photons through it. Empty
    // maps are skipped: the estimate picks photons modulo their number, which would divide by
    // zero.
    if (p.Surface_Map.Photon_Count > 0) {
        buildTree(p.Surface_Map);
        setGatherOptions(p.Surface_Map, false);
    }
    if (p.Media_Map.Photon_Count > 0) {
        buildTree(p.Media_Map);
        setGatherOptions(p.Media_Map, true);
    }
}

}  // namespace

// InitBacktraceEverything must have run, since both loading and shooting append to the maps it
// sets up.
void BuildPhotonMaps()
{
    Photon_Options_Struct& p = photonOptions;
    if (!p.Photons_On)
        return;

    if (!p.File_Name.empty() && p.Load_File) {
        Status_Info("\nLoading Photon Maps...");
        Send_RenderStatus("Loading Photon Maps");
        if (!loadPhotonMap())
            Error("Could not load photon map (%s)", p.File_Name.c_str());
        Do_Cooperate(0);
        // No buildTree here: the records were saved in tree order with their split axes. The
        // radius is not in the file, so it is worked out again.
        if (p.Surface_Map.Photon_Count > 0)
            setGatherOptions(p.Surface_Map, false);
        if (p.Media_Map.Photon_Count > 0)
            setGatherOptions(p.Media_Map, true);
        return;
    }

    backtraceFlag = 1;
    Status_Info("\nBuilding Photon Maps...");
    Send_RenderStatus("Building Photon Maps");
    const int saved_cache = opts.Stereo_Cache;
    const double saved_bailout = ADC_Bailout;
    const int saved_level = Max_Trace_Level;
    opts.Stereo_Cache = 0;
    // Zero is a valid setting for both limits; only a negative value keeps the scene's own.
    if (p.Photon_Max_Trace_Level >= 0)
        Max_Trace_Level = std::min(p.Photon_Max_Trace_Level, PHOTON_TRACE_LEVEL_LIMIT);
    if (p.Photon_ADC_Bailout >= 0.0)
        ADC_Bailout = p.Photon_ADC_Bailout;

    // The number of photons goes with the inverse square of the separation, hence the root: an
    // estimate of 40000 for a wanted 10000 doubles the separation. The result replaces the
    // setting, so the pass below uses it.
    if (p.Surface_Count > 0) {
        photonCountEstimate = 0.0;
        Shoot_From_All_Lights(true);
        // Without a target in this frame there is nothing to scale by.
        if (photonCountEstimate > 0.0)
            p.Surface_Separation = std::sqrt(photonCountEstimate / p.Surface_Count) * p.Surface_Separation;
        Do_Cooperate(0);
    }
    Shoot_From_All_Lights(false);

    Max_Trace_Level = saved_level;
    opts.Stereo_Cache = saved_cache;
    ADC_Bailout = saved_bailout;
    backtraceFlag = 0;
    // With no target set, addMediaPhoton stores nothing from here on.
    p.Photon_Object = nullptr;

    Order_Maps();

    const bool any = p.Surface_Map.Photon_Count + p.Media_Map.Photon_Count > 0;
    // Saving comes after Order_Maps because loading relies on the order and axes in the file. A
    // failed save only warns, as the maps in memory can still be used.
    if (!p.File_Name.empty() && !p.Load_File) {
        if (any) {
            Status_Info("\nSaving Photon Maps...");
            Send_RenderStatus("Saving Photon Maps");
            if (!savePhotonMap())
                Warning(0, "Could not save photon map.");
        } else {
            Warning(0, "Could not save photon map - no photons!");
        }
    }
    Do_Cooperate(0);
}
