// Shadows: how much of a light reaches a point. Opaque objects between them block it, transparent ones
// filter it through their textures, refracting ones brighten it by their caustics, interiors fade it. The
// light remembers the last object that blocked it completely and tests that one first.
#include <cmath>

#include "foundation/bbox.h"
#include "parser/frame.h"
#include "render/atmosph.h"
#include "render/lbuffer.h"
#include "render/lighting/internal.h"
#include "render/media.h"
#include "render/photons.h"
#include "render/point.h"
#include "render/render.h"
#include "render/vlbuffer.h"
#include "texture/interior.h"
#include "texture/pigment.h"

using namespace lighting;

namespace {

constexpr double MIN_MEDIA_DISTANCE = 1e-3;  // a shorter remaining light ray crosses no media

// The commonest case of filter_shadow_ray: an opaque blocker stops all light.
[[gnu::always_inline]] inline bool Opaque_Shadow(const istk_entry* hit)
{
    return Has_Quality(QUALITY_SHADOWS_FLAG) && (hit->Object->Flags & OPAQUE_FLAG);
}

// The count and filter of a blocker that the search has found: true when no light passes it, as for the
// black that an opaque blocker leaves.
[[gnu::always_inline]] inline bool Filter_Blocks(istk_entry* hit, Ray_Struct& ray, Colour& colour)
{
    Count(STAT_SHADOW_RAYS_SUCCEEDED);
    if (Opaque_Shadow(hit)) {
        colour = Colour();
        return true;
    }
    filter_shadow_ray(hit, ray, colour);
    return Below(colour, NO_LIGHT);
}

// A pooled stack opened when first asked for and kept for the next one who asks, until it is given back.
// The shadow cache's test and the light walks share one so: nothing else opens a stack between them, so
// it is the very stack that each would open for itself. It is given back before a blocker's filter runs,
// which may open stacks of its own.
class Held_IStack
{
public:
    Held_IStack() = default;
    ~Held_IStack() { Give_Back(); }
    Held_IStack(const Held_IStack&) = delete;
    Held_IStack& operator=(const Held_IStack&) = delete;

    istack_struct& Get()
    {
        if (stack_ == nullptr)
            stack_ = open_istack();
        return *stack_;
    }
    void Give_Back()
    {
        if (stack_ != nullptr)
            close_istack(stack_);
        stack_ = nullptr;
    }

private:
    istack_struct* stack_ = nullptr;
};

// The projected-through test and the shadow cache, which every point-light test starts with. True when the
// test is decided; else margin is how far before the light the search stops (the stretch between the
// projected-through object and the light never blocks). Inline: it runs for every shadow test.
[[gnu::always_inline]] inline bool Projected_And_Cached(Light_Source_Struct* light, double distance, Ray_Struct& ray,
                                                        Colour& colour, double& margin, Held_IStack& held)
{
    margin = 0.0;
    if (light->Projected_Through != nullptr) {
        istk_entry hit;
        if (!Intersection(&hit, light->Projected_Through, ray) || !(hit.Depth < distance)) {
            colour[pRED] = colour[pGREEN] = colour[pBLUE] = 0.0f;
            return true;
        }
        margin = distance - std::fabs(hit.Depth) + SHADOW_TOLERANCE;
        if (light->Light_Type == LIGHT_SHADOWLESS)
            return true;
    }

    Object_Struct* cached = light->Last_Blocking_Object;
    if (cached == nullptr)
        return false;
    Count(STAT_SHADOW_RAY_TESTS);
    istack_struct& stack = held.Get();
    if (!Ray_In_Bound(ray, cached->Bound) || !cached->Methods->All_Intersections(cached, ray, stack))
        return false;
    while (stack.Top > 0) {
        --stack.Top;
        istk_entry& hit = stack.Stack_Entries[stack.Top];
        if (hit.Object->Flags & NO_SHADOW_FLAG)
            continue;
        const double t = hit.Depth;
        if (t < distance - SHADOW_TOLERANCE && distance - t > margin && t > SHADOW_TOLERANCE &&
            Filter_Blocks(&hit, ray, colour)) {
            Count(STAT_SHADOW_CACHE_HITS);
            return true;
        }
    }
    return false;
}

// The nearest possible blocker among all objects of the scene, nearer than limit.
bool Nearest_In_Object_List(const Ray_Struct& ray, const Light_Source_Struct* light, double limit, istk_entry& best,
                            Object_Struct*& blocker)
{
    best.Depth = limit;
    blocker = nullptr;
    for (Object_Struct* object = Frame.Objects; object != nullptr; object = object->Sibling) {
        if (object == light->Last_Blocking_Object || (object->Flags & NO_SHADOW_FLAG))
            continue;
        Count(STAT_SHADOW_RAY_TESTS);
        istk_entry hit;
        if (Intersection(&hit, object, ray) && hit.Depth < best.Depth) {
            best = hit;
            blocker = object;
        }
    }
    return blocker != nullptr;
}

// The light buffer's face tree when the search uses one, else the slab search or, without slabs, the
// scene's object list.
struct Blocker_Search
{
    Project_Tree_Node_Struct* tree = nullptr;
    Light_Face_Position position{};
};

bool Nearest_Blocker(Light_Source_Struct* light, const Ray_Struct& ray, double distance, double limit,
                     const Blocker_Search* search, Held_IStack& held, istk_entry& hit, Object_Struct*& blocker)
{
    if (search != nullptr) {
        Count(STAT_SHADOW_RAY_TESTS);
        hit.Depth = distance;
        return Intersect_Light_Tree(ray, search->tree, search->position.x, search->position.y, &hit, &blocker, light,
                                    held.Get());
    }
    if (opts.Bounding) {
        Count(STAT_SHADOW_RAY_TESTS);
        hit.Depth = distance;
        return Intersect_BBox_Tree(Root_Object, ray, &hit, &blocker, true);
    }
    return Nearest_In_Object_List(ray, light, limit, hit, blocker);
}

// Walks the blockers between the point and the light one after the other, from each hit on. A blocker
// that is opaque and stops all light on the first pass becomes the light's cached blocker. Only the light
// walks use the held stack; the other searches open their own.
[[gnu::always_inline]] inline void Search_Blockers(Light_Source_Struct* light, double& distance, Ray_Struct& ray,
                                                   Colour& colour, double margin, Held_IStack& held,
                                                   const Blocker_Search* search = nullptr)
{
    bool first_pass = true;
    for (;;) {
        // A search that finds nothing writes only the depth, which is then not read: clearing the entry
        // for every shadow ray would be work for nothing.
        Unset_Hit found;
        istk_entry& hit = found.entry;
        Object_Struct* blocker = nullptr;
        if (!Nearest_Blocker(light, ray, distance, distance - margin, search, held, hit, blocker) ||
            hit.Depth > distance - margin)
            break;
        held.Give_Back();
        if (!(hit.Object->Flags & NO_SHADOW_FLAG) && blocker != light->Last_Blocking_Object) {
            if (Filter_Blocks(&hit, ray, colour) && (blocker->Flags & OPAQUE_FLAG)) {
                if (first_pass)
                    light->Last_Blocking_Object = blocker;
                break;
            }
        }
        // A search that would start again where it stands, or behind, finds the same surface for ever.
        if (!(hit.Depth > 0.0) || hit.Point == ray.Origin)
            break;
        distance -= hit.Depth;
        ray.Origin = hit.Point;
        first_pass = false;
    }
}

}  // namespace

bool lighting::Media_On_Ray(const Ray_Struct& ray)
{
    bool media = false;
    for (int i = 0; i <= ray.Interior_Index; i++) {
        if (!ray.Interiors[i]->Hollow)
            return false;
        media = media || ray.Interiors[i]->Media != nullptr;
    }
    return media;
}

void block_light_source(Light_Source_Struct* light, double distance, const Ray_Struct& light_ray,
                        const Ray_Struct& eye_ray, const Vector& point, Colour& colour)
{
    Ray_Struct ray(light_ray);
    Block_Light_Ray(light, distance, ray, eye_ray, point, colour);
}

void lighting::Block_Light_Ray(Light_Source_Struct* light, double distance, Ray_Struct& ray, const Ray_Struct& eye_ray,
                               const Vector& point, Colour& colour)
{
    photonOptions.Light_Flags = light->Flags;
    ray.Ray_Flags |= LIGHT_RAY_FLAG;
    double remaining = distance;

    // Area lights have no light buffer: they are always tested point by point.
    if (light->Area_Light) {
        if (Has_Quality(QUALITY_AREA_LIGHTS_FLAG))
            block_area_light(light, remaining, ray, eye_ray, point, colour, 0, 0, 0, 0, 0);
        else
            block_point_light(light, remaining, ray, colour);
    } else if ((opts.Options & LIGHT_BUFFER_FLAG) && light->Light_Type != LIGHT_CYLINDER && !light->Parallel &&
               !(light->Type & GROUP_LIGHT_TYPE_FLAG)) {
        block_point_light_LBuffer(light, remaining, ray, colour);
    } else {
        block_point_light(light, remaining, ray, colour);
    }

    if (light->Media_Attenuation && light->Media_Interaction && remaining > MIN_MEDIA_DISTANCE) {
        istk_entry end{};
        end.Depth = remaining;
        end.Object = nullptr;
        do_light_ray_atmosphere(ray, &end, colour, 0);
    }
}

void block_point_light(Light_Source_Struct* light, double& distance, Ray_Struct& light_ray, Colour& colour)
{
    double margin = 0.0;
    Held_IStack held;
    if (Projected_And_Cached(light, distance, light_ray, colour, margin, held))
        return;
    held.Give_Back();
    Search_Blockers(light, distance, light_ray, colour, margin, held);
}

void block_point_light_LBuffer(Light_Source_Struct* light, double& distance, Ray_Struct& light_ray, Colour& colour)
{
    double margin = 0.0;
    Held_IStack held;
    if (Projected_And_Cached(light, distance, light_ray, colour, margin, held))
        return;

    // The cube face that the ray leaves the light through: the dominant axis of the way back. A face
    // without a tree has nothing in front of it: no object that casts a shadow projects onto it.
    Blocker_Search search;
    search.position = Light_Face_Toward(light_ray.Direction);
    search.tree = light->Light_Buffer[search.position.face];
    if (search.tree != nullptr)
        Search_Blockers(light, distance, light_ray, colour, margin, held, &search);
}

bool do_blocking(istk_entry* hit, Ray_Struct& light_ray, Colour& colour, istack_struct& stack)
{
    if (Filter_Blocks(hit, light_ray, colour)) {
        stack.Top = 0;
        return true;
    }
    return false;
}

void filter_shadow_ray(istk_entry* hit, Ray_Struct& light_ray, Colour& colour)
{
    if (!Has_Quality(QUALITY_SHADOWS_FLAG))
        return;
    Object_Struct* object = hit->Object;
    // Light through a refracting photon target arrives as caustic photons instead.
    const Photon_Options_Struct& photons = photonOptions;
    if (photons.Photons_On && (object->Flags & PHOTON_TARGET_FLAG) &&
        !(photons.Object_Flags & PHOTON_NO_COLLECT_FLAG) &&
        (((object->Flags & PHOTON_REFRACTION_ON_FLAG) && !(photons.Light_Flags & PHOTON_REFRACTION_OFF_FLAG)) ||
         (!(object->Flags & PHOTON_REFRACTION_OFF_FLAG) && (photons.Light_Flags & PHOTON_REFRACTION_ON_FLAG)))) {
        colour = Colour();
        return;
    }
    if (object->Flags & OPAQUE_FLAG) {
        colour = Colour();
        return;
    }

    const auto [raw_normal, texture_point, facing] = Prepare_Hit_Surface(hit, light_ray);
    const int level = Take_Shading_Level();
    const int count = create_texture_list(hit, facing);
    Colour filter;
    for (int i = 0; i < count; i++) {
        const double weight = WeightListPool[level][i];
        if (weight < ADC_Bailout)
            continue;
        Colour part;
        do_texture_map(part, TextureListPool[level][i], texture_point, raw_normal, light_ray, 0.0, hit, 1);
        for (int c = 0; c < 5; c++)
            filter[c] += static_cast<float>(weight * part[c]);
    }
    Give_Back_Shading_Level();

    if (std::fabs(filter[pFILTER]) + std::fabs(filter[pTRANSM]) >= ADC_Bailout) {
        for (int c = pRED; c <= pBLUE; c++)
            colour[c] *= filter[pFILTER] * filter[c] + filter[pTRANSM];
    } else {
        colour = Colour();
    }
    do_light_ray_atmosphere(light_ray, hit, colour, 1);
}

void compute_shadow_texture(Colour& colour, Texture_Struct* texture, const Vector& point, const Vector& raw_normal,
                            const Ray_Struct& light_ray, istk_entry* hit)
{
    Colour filter(1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    const Interior_Struct* interior = hit->Object->Interior;
    for (Texture_Struct* layer = texture; layer != nullptr; layer = layer->Next) {
        Colour layer_colour;
        if (Compute_Pigment(layer_colour, layer->Pigment, point, hit))
            for (int c = pRED; c <= pBLUE; c++)
                filter[c] *= layer_colour[pFILTER] * layer_colour[c] + layer_colour[pTRANSM];
        if (interior != nullptr && interior->Caustics != 0.0f) {
            const Vector normal = Layer_Normal(layer, raw_normal, point, hit);
            const double caustic =
                1.0 + std::pow(std::fabs(Dot(light_ray.Direction, normal)), static_cast<double>(interior->Caustics));
            for (int c = pRED; c <= pBLUE; c++)
                filter[c] = static_cast<float>(filter[c] * caustic);
        }
    }
    if (interior != nullptr && Interior_In_Ray_Container(light_ray, interior) >= 0 && interior->Fade_Power > 0.0f &&
        std::fabs(interior->Fade_Distance) > NO_LIGHT)
        Interior_Fade(filter, *interior, hit->Depth);
    if (Has_Quality(QUALITY_MEDIA_FLAG) && light_ray.Interior_Index >= 0 && Media_On_Ray(light_ray)) {
        const Ray_Media_Lists media(light_ray, Ray_Media_Lists::SHADOW);
        if (!media.Empty())
            Simulate_Media(media.Lists, light_ray, hit, filter, 1);
    }
    colour = filter;
}

void do_light_ray_atmosphere(Ray_Struct& light_ray, istk_entry* hit, Colour& colour, int texture_flag)
{
    if (Below(colour, NO_LIGHT))
        return;
    Interior_Struct* interior = texture_flag ? hit->Object->Interior : nullptr;
    if (Has_Quality(QUALITY_MEDIA_FLAG)) {
        bool all_hollow = true;
        for (int i = 0; i <= light_ray.Interior_Index; i++)
            all_hollow = all_hollow && light_ray.Interiors[i]->Hollow;
        if (all_hollow || interior != nullptr)
            Do_Finite_Atmosphere(light_ray, hit, colour, 1);
    }
    // The light ray passes through the surface into or out of the object.
    if (interior != nullptr) {
        const int k = Interior_In_Ray_Container(light_ray, interior);
        if (k >= 0)
            Ray_Exit(light_ray, k);
        else
            Ray_Enter(light_ray, interior);
    }
}

bool Test_Shadow(Light_Source_Struct* light, double& distance, Ray_Struct& light_ray, const Ray_Struct& eye_ray,
                 const Vector& point, Colour& colour)
{
    do_light(light, distance, light_ray, eye_ray, point, colour);
    if (Below(colour, NO_LIGHT))
        return true;
    if (Has_Quality(QUALITY_SHADOWS_FLAG) &&
        (light->Projected_Through != nullptr || light->Light_Type != LIGHT_SHADOWLESS)) {
        block_light_source(light, distance, light_ray, eye_ray, point, colour);
        return Below(colour, NO_LIGHT);
    }
    return false;
}
