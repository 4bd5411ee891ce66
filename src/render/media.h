// Participating media along one ray segment: the segment is split into stretches that the spot and cylinder
// lights can or cannot reach, the stretches into sampling intervals, and each interval is sampled (at
// random, stratified or by adaptive subdivision) for its optical depth and the light it emits and scatters
// towards the viewer. Calls may nest: a shadow ray from inside a sample integrates media one level deeper.
#pragma once

#include "foundation/colour.h"
#include "foundation/objects.h"
#include "foundation/ray.h"
#include "texture/media.h"

// Attenuates colour by the media of the null-terminated array of lists between the ray origin and the hit
// depth and adds what they emit and scatter; a light ray (light_ray 1) is only attenuated.
void Simulate_Media(Media_Struct** lists, const Ray_Struct& ray, istk_entry* hit, Colour& colour, int light_ray);

// The photon's way through media: attenuates it and, for scattering media, leaves media photons behind.
void Backtrace_Simulate_Media(Media_Struct** lists, const Ray_Struct& ray, istk_entry* hit, Colour& colour);

// The media lists of the interiors a ray is inside, in stack order, for one call: taken from a pool level
// and given back when it goes out of scope, so nothing is allocated per ray once the pool has grown.
class Ray_Media_Lists
{
public:
    enum Pool
    {
        LIGHTING,
        SHADOW
    };
    Ray_Media_Lists(const Ray_Struct& ray, Pool pool);
    ~Ray_Media_Lists();
    Ray_Media_Lists(const Ray_Media_Lists&) = delete;
    Ray_Media_Lists& operator=(const Ray_Media_Lists&) = delete;

    bool Empty() const { return Lists[0] == nullptr; }
    Media_Struct** Lists;

private:
    Pool Kind;
};

// The scratch levels of media integration; the frame end and close-down give them back.
void Deinitialize_Media_Code();
