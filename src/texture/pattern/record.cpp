// The pattern head: its start values, and the copying and release of what it owns or shares.
#include "texture/pattern.h"

#include "foundation/objects.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "function/function.h"
#include "texture/densfile.h"
#include "texture/image_maps.h"
#include "texture/pigment.h"
#include "texture/warps.h"

namespace {

// These two types keep their image in the same field. Copying and release both ask here, so a new
// image type has to be added only once.
bool Holds_Image(const Pattern_Struct& pattern)
{
    return pattern.Type == PATTERN_BITMAP || pattern.Type == PATTERN_IMAGE_PATTERN;
}

Vector* Create_Crackle_Cache()
{
    return New_Counted_Array<Vector>(CRACKLE_CACHE_SIZE, "crackle cache");
}

}  // namespace

// Leaves Vals untouched: whoever sets Type must also set the values that go with it, since Type
// decides what is later copied and released.
void Init_TPat_Fields(Pattern_Struct* pattern)
{
    pattern->Type = PATTERN_NONE;
    pattern->Wave_Type = WAVE_RAMP;
    pattern->Flags = 0;
    pattern->References = 1;
    pattern->Frequency = 1.0f;
    pattern->Phase = 0.0f;
    pattern->Exponent = 1.0f;
    pattern->Warps = nullptr;
    pattern->Blend_Map = nullptr;
}

// The plain assignment overwrites whatever New pointed to, so New must own nothing yet. It also
// leaves both records with the same pointers; the lines after it replace those that each record
// must hold for itself.
void Copy_TPat_Fields(Pattern_Struct* New, const Pattern_Struct* Old)
{
    *New = *Old;
    Pattern_Values& vals = New->Vals;

    New->Warps = Copy_Warps(Old->Warps);
    New->Blend_Map = Copy_Blend_Map(Old->Blend_Map);

    switch (Old->Type) {
    case PATTERN_DENSITY_FILE:
        vals.Density_File = Copy_Density_File(Old->Vals.Density_File);
        break;
    case PATTERN_PIGMENT_PATTERN:
        vals.Pattern_Pigment = Copy_Pigment(Old->Vals.Pattern_Pigment);
        break;
    case PATTERN_OBJECT:
        if (vals.Object != nullptr)
            vals.Object = Copy_Object(Old->Vals.Object);
        break;
    case PATTERN_CRACKLE:
        if (Old->Vals.Crackle_Cache != nullptr) {
            vals.Crackle_Cache = Create_Crackle_Cache();
            // The cached points are not copied. The new cache is empty, so it must not claim to
            // hold the cube that the old one did.
            vals.Crackle_Last_Cube = CRACKLE_NO_CUBE;
        }
        break;
    case PATTERN_FUNCTION:
        if (Old->Vals.Function != nullptr)
            vals.Function = Copy_Function(Old->Vals.Function);
        break;
    default:
        if (Holds_Image(*Old))
            vals.Image = Copy_Image(Old->Vals.Image);
        break;
    }
}

// Releases the contents but not the record itself, which the caller frees, as Destroy_Pigment
// does.
void Destroy_TPat_Fields(Pattern_Struct* pattern)
{
    Destroy_Warps(pattern->Warps);
    pattern->Warps = nullptr;
    Destroy_Blend_Map(pattern->Blend_Map);
    pattern->Blend_Map = nullptr;
    Release_TPat_Values(pattern);
}

// Type selects the pointer to release, so this has to run before Type is changed. Cleared pointers
// keep a later release from reaching the same data again.
void Release_TPat_Values(Pattern_Struct* pattern)
{
    Pattern_Values& vals = pattern->Vals;
    switch (pattern->Type) {
    case PATTERN_DENSITY_FILE:
        Destroy_Density_File(vals.Density_File);
        vals.Density_File = nullptr;
        break;
    case PATTERN_PIGMENT_PATTERN:
        Destroy_Pigment(vals.Pattern_Pigment);
        vals.Pattern_Pigment = nullptr;
        break;
    case PATTERN_OBJECT:
        Destroy_Object(vals.Object);
        vals.Object = nullptr;
        break;
    case PATTERN_CRACKLE:
        Free_Counted_Array(vals.Crackle_Cache);
        vals.Crackle_Cache = nullptr;
        vals.Crackle_Last_Cube = CRACKLE_NO_CUBE;
        break;
    case PATTERN_FUNCTION:
        Destroy_Function(vals.Function);
        vals.Function = nullptr;
        break;
    default:
        if (Holds_Image(*pattern)) {
            Destroy_Image(vals.Image);
            vals.Image = nullptr;
        }
        break;
    }
}
