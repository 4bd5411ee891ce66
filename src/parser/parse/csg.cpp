// The parsers of union, merge, intersection and difference, and of light groups: unions whose light
// sources light only the group's own objects. Children are read until a token starts no object, so every
// child stands before the first modifier; the list ends in reverse order of the scene text.
#include "foundation/csg.h"
#include "foundation/objects.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/parse/internal.h"
#include "parser/tokenize.h"
#include "render/lightgrp.h"

namespace {

void Adopt_Child(CSG_Struct* csg, Object_Struct* child)
{
    child->Type |= CSG_CHILD_TYPE_FLAG;
    Link(child, &child->Sibling, &csg->Children);
}

}  // namespace

Object_Struct* Parse_CSG(int csg_type)
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;

    CSG_Struct* csg = (csg_type & CSG_UNION_TYPE) != 0   ? Create_CSG_Union()
                      : (csg_type & CSG_MERGE_TYPE) != 0 ? Create_CSG_Merge()
                                                         : Create_CSG_Intersection();
    csg->Children = nullptr;

    bool all_lights = true;
    int count = 0;
    while (Object_Struct* child = Parse_Object()) {
        if ((csg_type & CSG_INTERSECTION_TYPE) != 0 && (child->Type & PATCH_TYPE_FLAG) != 0)
            Warning(0, "Patch objects not allowed in intersection.");
        count++;
        if ((csg_type & (CSG_DIFFERENCE_TYPE & ~CSG_INTERSECTION_TYPE)) != 0 && count > 1)
            Invert_Object(child);
        csg->Type |= child->Type & (PATCH_TYPE_FLAG | TEXTURED_TYPE_FLAG);
        if ((child->Type & LIGHT_SOURCE_TYPE_FLAG) == 0)
            all_lights = false;
        Adopt_Child(csg, child);
    }
    if (all_lights)
        csg->Type |= LIGHT_CSG_TYPE_FLAG;
    if (count < 2 && opts.Language_Version > 149)
        Warning(150, "Should have at least 2 objects in csg.");

    Compute_CSG_BBox(csg);
    Parse_Object_Mods(csg);
    if ((csg_type & (CSG_DIFFERENCE_TYPE & ~CSG_INTERSECTION_TYPE)) != 0)
        csg->Type |= DIFFERENCE_TYPE_FLAG;
    return csg;
}

Object_Struct* Parse_Light_Group()
{
    Parse_Begin();
    CSG_Struct* group = Create_CSG_Union();
    group->Type |= LIGHT_GROUP_TYPE_FLAG;
    group->Flags |= NO_GLOBAL_LIGHTS_FLAG;
    group->Children = nullptr;

    while (Object_Struct* child = Parse_Object()) {
        if ((child->Type & LIGHT_SOURCE_TYPE_FLAG) != 0)
            child->Type |= GROUP_LIGHT_TYPE_FLAG;
        Adopt_Child(group, child);
    }
    Promote_Local_Lights(group);
    Compute_CSG_BBox(group);

    for (;;) {
        Get_Token();
        if (Parsed_Transform transform; Parse_Transform_Keyword(transform)) {
            Transform_By(group, transform);
            continue;
        }
        if (Token.Token_Id == GLOBAL_LIGHTS_TOKEN) {
            if (Allow_Float(1.0) > 0.5)
                group->Flags &= ~NO_GLOBAL_LIGHTS_FLAG;
            else
                group->Flags |= NO_GLOBAL_LIGHTS_FLAG;
            continue;
        }
        if (Token.Token_Id == PHOTONS_TOKEN) {
            Parse_Photon_Mods(group);
            continue;
        }
        Unget_Token();
        break;
    }

    // Photon targets inside the group keep their own state: no flag marks an explicit global_lights.
    Set_CSG_Children_Flag(group, group->Flags & NO_GLOBAL_LIGHTS_FLAG, NO_GLOBAL_LIGHTS_FLAG, PHOTON_TARGET_FLAG);
    Parse_End();
    return group;
}
