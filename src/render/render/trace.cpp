// Tracing one ray: the cut by depth and weight, the nearest hit through the bounding slabs or the object
// list, the shading of the hit or the background of a miss, and the atmosphere up to the hit.
#include <algorithm>

#include "foundation/bbox.h"
#include "foundation/csg.h"
#include "foundation/objects.h"
#include "foundation/statsqvx.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "parser/frame.h"
#include "render/atmosph.h"
#include "render/lighting.h"
#include "render/photons.h"
#include "render/render.h"
#include "render/stereo.h"
#include "texture/interior.h"

namespace {

// The atmosphere between the origin and the hit applies only where the ray travels through nothing that is
// filled: outside every object, or inside hollow ones alone.
inline bool In_Open_Space(const Ray_Struct& ray)
{
    for (int i = 0; i <= ray.Interior_Index; i++)
        if (!ray.Interiors[i]->Hollow)
            return false;
    return true;
}

// The nearest hit among the scene's objects. best.Depth holds the farthest distance of interest on entry.
inline bool Find_Nearest_Hit(const Ray_Struct& ray, istk_entry& best)
{
    if (opts.Bounding && Root_Object != nullptr) {
        Object_Struct* object = nullptr;
        return Intersect_BBox_Tree(Root_Object, ray, &best, &object, false);
    }
    bool found = false;
    for (Object_Struct* object = Frame.Objects; object != nullptr; object = object->Sibling)
        if (Visible_To_Ray(*object) && Intersection_Nearer(&best, object, ray))
            found = true;
    return found;
}

// A photon fresh from its light (or passing through) goes on at the target it was shot at, or through an
// object that lets photons pass; anything else ends it.
bool Photon_Goes_On(const Object_Struct& object)
{
    Photon_Options_Struct& p = photonOptions;
    if (object.Flags & PHOTON_TARGET_FLAG) {
        bool target = &object == p.Photon_Object;
        // The children of a plain shape are not there to walk.
        if (!target && (p.Photon_Object->Type & COMPOUND_TYPE_FLAG))
            for (const Object_Struct* child = static_cast<const Compound_Object_Struct*>(p.Photon_Object)->Children;
                 child != nullptr && !target; child = child->Sibling)
                target = IsObjectInCSG(&object, child);
        if (target)
            return true;
    }
    if (object.Flags & PHOTON_PASS_THROUGH_FLAG) {
        p.Pass_Through_This = 1;
        return true;
    }
    return false;
}

}  // namespace

double Trace(const Ray_Struct& ray, Colour& colour, double weight)
{
    Do_Cooperate(1);
    Count(STAT_RAYS);
    if (!backtraceFlag)
        colour = Colour();

    if (Trace_Level > Max_Trace_Level || weight < ADC_Bailout) {
        if (weight < ADC_Bailout)
            Count(STAT_ADC_SAVES);
        return TRACE_CUT_DEPTH;
    }
    Highest_Trace_Level = std::max(Highest_Trace_Level, Trace_Level);

    // A hit fills the entry whole; only a miss needs it cleared, so that every ray does not pay for it.
    Unset_Hit room;
    istk_entry& best = room.entry;
    best.Depth = TRACE_CUT_DEPTH;
    bool found = Find_Nearest_Hit(ray, best);
    if (!found) {
        const double depth = best.Depth;
        best = istk_entry{};
        best.Depth = depth;
    }
    istk_entry* shaded = &best;
    if (opts.Stereo_Trace && opts.Stereo_Cache)
        shaded = Use_Stereo_Cache(ray, found, &best);

    // No photon uses the background or the atmosphere; their shadow rays would disturb the photon's state.
    if (!found) {
        best.Depth = TRACE_MISS_DEPTH;
        best.Object = nullptr;
        if (!backtraceFlag)
            Do_Infinite_Atmosphere(ray, colour);
    } else if (backtraceFlag && photonOptions.Photon_Object != nullptr) {
        Photon_Options_Struct& p = photonOptions;
        const int previous = p.Pass_Through_Previous;
        const int was_passing = p.Pass_Through_This;
        p.Pass_Through_Previous = p.Pass_Through_This;
        p.Pass_Through_This = 0;
        if (Trace_Level == 1 || was_passing) {
            if (!Photon_Goes_On(*best.Object)) {
                p.Pass_Through_This = p.Pass_Through_Previous;
                p.Pass_Through_Previous = previous;
                return TRACE_CUT_DEPTH;
            }
        }
        p.Hit_Target = 1;
        Determine_Apparent_Colour(&best, colour, ray, weight);
        p.Pass_Through_This = p.Pass_Through_Previous;
        p.Pass_Through_Previous = previous;
    } else {
        Determine_Apparent_Colour(shaded, colour, ray, weight);
    }

    // A hit reused from the stereo cache carries its distance from this ray's origin.
    if (!backtraceFlag && (opts.Quality_Flags & QUALITY_MEDIA_FLAG) != 0 && In_Open_Space(ray))
        Do_Finite_Atmosphere(ray, shaded, colour, 0);

    return shaded->Depth;
}

bool IsObjectInCSG(const Object_Struct* object, const Object_Struct* parent)
{
    if (object == parent)
        return true;
    if (parent == nullptr || !Is_CSG(*parent))
        return false;
    // Every child is examined, as the photon target test expects.
    bool found = false;
    for (const Object_Struct* child = static_cast<const Compound_Object_Struct*>(parent)->Children; child != nullptr;
         child = child->Sibling)
        if (IsObjectInCSG(object, child))
            found = true;
    return found;
}
