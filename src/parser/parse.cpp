// Building the scene record from the scene file: the parse of one frame, the loop over the top-level
// statements, and the dispatch of object statements. Statements whose parsers this build does not have
// yet end the parse with a message that names them.
#include "parser/parse.h"

#include <string>

#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "frontend/qvxms.h"
#include "parser/express.h"
#include "parser/frame.h"
#include "parser/parse/internal.h"
#include "parser/symbols.h"
#include "parser/tokenize.h"

Frame_Struct Frame;

namespace {

constexpr uint32_t KEY_IDENTIFIER = Four_CC("Iden");
constexpr uint32_t KEY_VALUE = Four_CC("Valu");

bool Destroying_Frame = false;
bool Frame_Has_Objects = false;

void Frame_Init()
{
    Destroying_Frame = false;
    Frame_Has_Objects = false;
}

// The constants of the command line and INI files become global float identifiers, in list order.
void Declare_Constants()
{
    QVXMSData* list = &opts.Declared_Constants;
    int32_t count = 0;
    if (list->Value_Ptr == nullptr || QVXMSAttrList_Count(list, &count) != QVXMS_OK)
        return;
    for (int32_t n = 1; n <= count; n++) {
        QVXMSData constant = {QVXMS_TYPE_VOID, 0, nullptr};
        if (QVXMSAttrList_GetNth(list, n, &constant) != QVXMS_OK)
            continue;
        std::string name;
        float value = 0.0f;
        if (QVXMSUtil_GetText(&constant, KEY_IDENTIFIER, name) == QVXMS_OK && !name.empty() &&
            QVXMSUtil_GetFloat(&constant, KEY_VALUE, &value) == QVXMS_OK) {
            Sym_Table_Entry* entry = Add_Symbol(1, name.c_str(), TOKEN_FLOAT_IDENTIFIER);
            auto* number = New_Counted<double>("float value");
            *number = static_cast<double>(value);
            entry->Data = number;
        }
        QVXMSAttr_Delete(&constant);
    }
}

bool Is_Object_Keyword(int id)
{
    switch (id) {
    case SPHERE_TOKEN:
    case PLANE_TOKEN:
    case BOX_TOKEN:
    case CONE_TOKEN:
    case CYLINDER_TOKEN:
    case DISC_TOKEN:
    case TORUS_TOKEN:
    case QUADRIC_TOKEN:
    case SUPERELLIPSOID_TOKEN:
    case TRIANGLE_TOKEN:
    case SMOOTH_TRIANGLE_TOKEN:
    case POLYGON_TOKEN:
    case POLY_TOKEN:
    case CUBIC_TOKEN:
    case QUARTIC_TOKEN:
    case BICUBIC_PATCH_TOKEN:
    case LATHE_TOKEN:
    case SOR_TOKEN:
    case PRISM_TOKEN:
    case SPHERE_SWEEP_TOKEN:
    case UNION_TOKEN:
    case MERGE_TOKEN:
    case INTERSECTION_TOKEN:
    case DIFFERENCE_TOKEN:
    case LIGHT_GROUP_TOKEN:
    case COMPOSITE_TOKEN:
    case LIGHT_SOURCE_TOKEN:
    case BLOB_TOKEN:
    case MESH_TOKEN:
    case MESH2_TOKEN:
    case HEIGHT_FIELD_TOKEN:
    case TEXT_TOKEN:
    case JULIA_FRACTAL_TOKEN:
    case ISOSURFACE_TOKEN:
    case PARAMETRIC_TOKEN:
    case OBJECT_TOKEN:
    case OBJECT_ID_TOKEN:
        return true;
    default:
        return false;
    }
}

// Top-level statements other than objects, each with its own parser.
bool Is_Scene_Statement(int id)
{
    switch (id) {
    case CAMERA_TOKEN:
    case DEFAULT_TOKEN:
    case FOG_TOKEN:
    case RAINBOW_TOKEN:
    case SKY_SPHERE_TOKEN:
    case BACKGROUND_TOKEN:
    case MAX_INTERSECTIONS_TOKEN:
    case MAX_TRACE_LEVEL_TOKEN:
    case GLOBAL_SETTINGS_TOKEN:
    case MEDIA_TOKEN:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void Statement_Not_Built(const char* keyword)
{
    Not_Built_Yet(Format_Text("The '%s' statement", keyword).c_str());
}

void Parse_Frame()
{
    for (;;) {
        Get_Token();
        const int id = Token.Token_Id;
        if (id == END_OF_FILE_TOKEN)
            break;
        if (id == DECLARE_TOKEN || id == INCLUDE_TOKEN || id == VERSION_TOKEN) {
            if (id == DECLARE_TOKEN)
                Warning(295, "Should have '#' before 'declare'.");
            else if (id == INCLUDE_TOKEN)
                Warning(295, "Should have '#' before 'include'.");
            Parse_Directive(0);
            // A token the directive leaves pending is the next statement; End of File means read on (or,
            // with End_Of_File set, the end of the scene, which the next Get_Token keeps).
            if (Token.Token_Id != END_OF_FILE_TOKEN || Token.End_Of_File)
                Unget_Token();
            continue;
        }
        if (Is_Scene_Statement(id))
            Statement_Not_Built(Token.Token_String);
        if (Token.Token_Category == FLOAT_FUNCT_TOKEN)
            Expectation_Error("object or directive");
        Unget_Token();
        if (Parse_Object() == nullptr)
            Expectation_Error("object or directive");
        Frame_Has_Objects = true;
    }
}

}  // namespace

Object_Struct* Parse_Object()
{
    Get_Token();
    if (Is_Object_Keyword(Token.Token_Id)) {
        if (Token.Token_Id == OBJECT_ID_TOKEN)
            Not_Built_Yet("Objects");
        Statement_Not_Built(Token.Token_String);
    }
    Unget_Token();
    return nullptr;
}

void Parse()
{
    Init_Random_Generators();
    Initialize_Tokenizer();
    Init_Brace_Stack();
    Ok_To_Declare = 1;
    LValue_Ok = 0;
    Frame_Init();
    Stage = STAGE_PARSE;

    Declare_Constants();
    if (!opts.Include_Header.empty())
        IncludeHeader(opts.Include_Header.c_str());
    Parse_Frame();
    Close_All_Data_Files();

    Stage = STAGE_CLEANUP_PARSE;
    if (!Frame_Has_Objects)
        Warning(0, "No objects in scene.");

    Terminate_Tokenizer();
    Destroy_Brace_Stack();
    Destroy_Value_Holds();
    Destroy_Random_Generators();
}

void Destroy_Frame()
{
    if (Destroying_Frame)
        return;
    Destroying_Frame = true;
}
