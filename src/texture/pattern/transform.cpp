// Pattern transforms: every change is composed into the transform warp at the head of the warp list, so
// consecutive transforms share one warp and the most recent is undone first.
#include "texture/pattern.h"

#include "texture/warps.h"

void Translate_Tpattern(Pattern_Struct* pattern, const Vector& offset)
{
    if (pattern == nullptr)
        return;
    Transform_Struct trans;
    Compute_Translation_Transform(trans, offset);
    Transform_Tpattern(pattern, &trans);
}

void Rotate_Tpattern(Pattern_Struct* pattern, const Vector& degrees)
{
    if (pattern == nullptr)
        return;
    Transform_Struct trans;
    Compute_Rotation_Transform(trans, degrees);
    Transform_Tpattern(pattern, &trans);
}

void Scale_Tpattern(Pattern_Struct* pattern, const Vector& factors)
{
    if (pattern == nullptr)
        return;
    Transform_Struct trans;
    Compute_Scaling_Transform(trans, factors);
    Transform_Tpattern(pattern, &trans);
}

void Transform_Tpattern(Pattern_Struct* pattern, const Transform_Struct* trans)
{
    if (pattern == nullptr)
        return;
    if (pattern->Warps == nullptr || pattern->Warps->Warp_Type != WARP_TRANSFORM) {
        Warps_Struct* warp = Create_Warp(WARP_TRANSFORM);
        warp->Next_Warp = pattern->Warps;
        pattern->Warps = warp;
    }
    Compose_Transforms(static_cast<Transform_Warp*>(pattern->Warps)->Trans, *trans);
}
