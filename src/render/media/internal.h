// What the files of the media module share: the scratch records of one integration and the forming of
// the lit stretches and sampling intervals. Nothing outside src/render/media uses it.
#pragma once

#include <cstddef>
#include <vector>

#include "foundation/colour.h"
#include "foundation/qvx_mem.h"
#include "foundation/ray.h"
#include "render/point.h"
#include "texture/media.h"

namespace media {

template <class T> using Counted_Vector = std::vector<T, Counting_Allocator<T>>;

struct Light_List_Struct
{
    char Active;
    double S0, S1;
    Light_Source_Struct* Light;
};

struct Lit_Interval_Struct
{
    int Lighted;
    double S0, S1, DS;
};

struct Media_Interval_Struct
{
    int Lighted;
    int Samples;
    double S0, S1, DS;
    Colour Od;   // sum of the optical-depth samples
    Colour Te;   // sum of the emitted-and-scattered samples
    Colour Te2;  // sum of their squares
};

// The scratch records of one nesting level; they only grow.
struct Media_Level
{
    Counted_Vector<Light_List_Struct> Global_Lights;
    Counted_Vector<Light_List_Struct> Local_Lights;
    Counted_Vector<Lit_Interval_Struct> Lit;
    Counted_Vector<double> S0, S1;
    Counted_Vector<Media_Interval_Struct> Intervals;
};

// The ranges of the lights of the list along the ray up to depth (inactive for lights that do not light
// media; an empty range [0, 0] where a light cannot reach the segment).
void get_light_list(Counted_Vector<Light_List_Struct>& list, Light_Source_Struct* first, const Ray_Struct& ray,
                    double depth);
// The lit and unlit stretches of [0, depth] from the first global_count global and all local entries of the
// level; returns their count.
size_t get_lit_interval(Media_Level& level, size_t global_count, double depth);
// The sampling intervals of the stretches, by the leading medium's intervals and ratio; returns their count.
size_t set_up_sampling_intervals(Media_Interval_Struct* intervals, const Lit_Interval_Struct* lit, size_t m,
                                 const Media_Struct& leading);

}  // namespace media
