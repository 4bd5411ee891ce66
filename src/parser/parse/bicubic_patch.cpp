// The parser of the bicubic patch: its keywords (or the old list of bare numbers), then the sixteen
// control points, row by row.
#include "foundation/userio.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "shapes/bezier.h"

namespace {

constexpr int OLD_KEYWORD_VERSION = 150;  // from here on the bare list is warned about

// The settings before the points; returns when a token is none of them.
void Parse_Patch_Settings(Bicubic_Patch_Struct* patch)
{
    for (;;) {
        Get_Token();
        switch (Token.Token_Id) {
        case TYPE_TOKEN:
            patch->Patch_Type = Truncate_To_Int(Parse_Float());
            break;
        case FLATNESS_TOKEN:
            patch->Flatness = Parse_Float();
            break;
        case U_STEPS_TOKEN:
            patch->U_Steps = Truncate_To_Int(Parse_Float());
            break;
        case V_STEPS_TOKEN:
            patch->V_Steps = Truncate_To_Int(Parse_Float());
            break;
        case ACCURACY_TOKEN:
            patch->Accuracy = Parse_Float();
            break;
        case UV_VECTORS_TOKEN:
            for (UV_Vect& corner : patch->UV_Corners) {
                Parse_Comma();
                Parse_UV_Vect(corner);
            }
            return;
        default:
            Unget_Token();
            if (!Token_Begins_Float())
                return;
            // The old list: type, a flatness for the types 2 and 3 only, then the two steps.
            Warning(OLD_KEYWORD_VERSION, "Should use keywords for bicubic parameters.");
            patch->Patch_Type = Truncate_To_Int(Parse_Float());
            Parse_Comma();
            if (patch->Patch_Type == 2 || patch->Patch_Type == 3) {
                patch->Flatness = Parse_Float();
                Parse_Comma();
            } else
                patch->Flatness = 0.1;
            patch->U_Steps = Truncate_To_Int(Parse_Float());
            Parse_Comma();
            patch->V_Steps = Truncate_To_Int(Parse_Float());
            return;
        }
    }
}

}  // namespace

// `bicubic_patch { [type n] [flatness f] [u_steps n] [v_steps n] [accuracy f] [uv_vectors a, b, c, d]
// <16 points> }`
Object_Struct* Parse_Bicubic_Patch()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Bicubic_Patch_Struct* patch = Create_Bicubic_Patch();
    Parse_Patch_Settings(patch);
    if (patch->Patch_Type > PATCH_TYPE_TREE) {
        patch->Patch_Type = PATCH_TYPE_TREE;
        Warning(0, "Patch type no longer supported. Using type 1.");
    }
    if (patch->Patch_Type < 0)
        Error("Undefined bicubic patch type.");

    Parse_Comma();
    for (auto& row : patch->Control_Points)
        for (Vector& point : row) {
            Parse_Comma();
            Parse_Vector(point);
        }
    Precompute_Patch_Values(patch);
    Compute_Bicubic_Patch_BBox(patch);
    Parse_Object_Mods(patch);
    return patch;
}
