// What a shape's own ray test pushes, for the tests of each shape: every hit in the order pushed, and the
// depths sorted.
#pragma once

#include <algorithm>
#include <vector>

#include "foundation/objects.h"

namespace shape_hits {

inline std::vector<istk_entry> All_Hits(Object_Struct* object, const Ray_Struct& ray)
{
    std::vector<istk_entry> hits;
    Local_IStack stack;
    object->Methods->All_Intersections(object, ray, *stack);
    for (unsigned i = 0; i < stack->Top; i++)
        hits.push_back(stack->Stack_Entries[i]);
    return hits;
}

inline std::vector<double> Sorted_Depths(Object_Struct* object, const Ray_Struct& ray)
{
    std::vector<double> depths;
    for (const istk_entry& hit : All_Hits(object, ray))
        depths.push_back(hit.Depth);
    std::sort(depths.begin(), depths.end());
    return depths;
}

}  // namespace shape_hits
