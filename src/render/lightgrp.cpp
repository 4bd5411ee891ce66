// Light groups: handing a group's lights to its objects as their local lights.
#include "render/lightgrp.h"

#include <algorithm>

#include "foundation/csg.h"
#include "foundation/objects.h"
#include "foundation/userio.h"
#include "render/photons.h"
#include "render/point.h"

int max_LLight_length = 0;

namespace {

int List_Length(const Light_Source_Struct* light)
{
    int length = 0;
    for (; light != nullptr; light = light->Next_Light)
        length++;
    return length;
}

void Measure_Object(Object_Struct* object)
{
    max_LLight_length = std::max(max_LLight_length, List_Length(object->Local_Lights));
    if ((object->Type & COMPOUND_TYPE_FLAG) != 0)
        Measure_Local_Lights(static_cast<Compound_Object_Struct*>(object)->Children);
}

// A nested group's list gets the enclosing group's list appended, once: promoting again finds it there.
// Every list below the nested group that ends in its list grows with it, groups nested deeper included,
// so the whole nested group is measured again.
void Extend_Local_Lights(Object_Struct* object, Light_Source_Struct* lights)
{
    Light_Source_Struct* last = object->Local_Lights;
    while (last != lights && last->Next_Light != nullptr && last->Next_Light != lights)
        last = last->Next_Light;
    if (last != lights && last->Next_Light == nullptr)
        last->Next_Light = lights;
    Measure_Object(object);
}

}  // namespace

void Promote_Local_Lights(CSG_Struct* group)
{
    if (group == nullptr)
        return;

    // The list starts with the group's last light.
    Light_Source_Struct* lights = nullptr;
    int light_count = 0;
    bool has_objects = false;
    for (Object_Struct* child = group->Children; child != nullptr; child = child->Sibling) {
        if ((child->Type & GROUP_LIGHT_TYPE_FLAG) != 0) {
            auto* light = static_cast<Light_Source_Struct*>(child);
            light->Next_Light = lights;
            lights = light;
            light_count++;
        } else {
            has_objects = true;
        }
    }

    if (light_count == 0) {
        Warning(0, "No light source(s) found in light group.");
        return;
    }
    if (!has_objects) {
        Warning(0, "No object(s) found in light group.");
        return;
    }

    max_LLight_length = std::max(max_LLight_length, light_count);
    group->Local_Lights = lights;
    Promote_Local_Lights_Recursive(group, lights);
}

void Promote_Local_Lights_Recursive(Compound_Object_Struct* compound, Light_Source_Struct* lights)
{
    for (Object_Struct* child = compound->Children; child != nullptr; child = child->Sibling) {
        if (child->Local_Lights != nullptr) {
            Extend_Local_Lights(child, lights);
        } else if ((child->Type & COMPOUND_TYPE_FLAG) != 0) {
            child->Local_Lights = lights;
            Promote_Local_Lights_Recursive(static_cast<Compound_Object_Struct*>(child), lights);
        } else {
            child->Local_Lights = lights;
        }
    }
}

void Measure_Local_Lights(Object_Struct* objects)
{
    for (Object_Struct* object = objects; object != nullptr; object = object->Sibling)
        Measure_Object(object);
}

bool Check_Photon_Light_Group(const Object_Struct* object)
{
    if (photonOptions.Photon_Light_Is_Global)
        return (object->Flags & NO_GLOBAL_LIGHTS_FLAG) == 0;
    for (const Light_Source_Struct* light = object->Local_Lights; light != nullptr; light = light->Next_Light)
        if (light == photonOptions.Photon_Light)
            return true;
    return false;
}
