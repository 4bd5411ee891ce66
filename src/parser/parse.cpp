// Building the scene record from the scene file: the parse of one frame, the loop over the top-level
// statements, `#default` and the dispatch of object statements. Each top-level object is finished before it
// joins the scene (parse/finishing.cpp).
#include "parser/parse.h"

#include <cmath>
#include <string>

#include "foundation/csg.h"
#include "foundation/objects.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "frontend/qvxms.h"
#include "parser/express.h"
#include "parser/frame.h"
#include "parser/parse/internal.h"
#include "parser/symbols.h"
#include "parser/tokenize.h"
#include "render/atmosph.h"
#include "render/camera.h"
#include "render/lightgrp.h"
#include "render/point.h"
#include "shapes/blob.h"
#include "shapes/mesh.h"
#include "texture/interior.h"
#include "texture/media.h"
#include "texture/pigment.h"
#include "texture/texture.h"

// Turns one scene file into the contents of `Frame`, then releases them again. Parse builds the
// per-parse state (random streams, tokenizer, brace stack, default camera and texture), resets the
// record, declares the constants and runs Parse_Frame, which takes one top-level statement per
// turn until the end of the file. Statement parsers share a single current token: whoever reads
// one that belongs to somebody else pushes it back with Unget_Token before returning. Objects are
// read by Parse_Object, finished by Post_Process and only then linked. Destroy_Frame has to come
// between two parses, because the reset overwrites the pointers of the record without freeing what
// they held.
Frame_Struct Frame;
Texture_Struct* Default_Texture = nullptr;
Camera_Struct* Default_Camera = nullptr;
short Not_In_Default = 1;

namespace {

constexpr uint32_t KEY_IDENTIFIER = Four_CC("Iden");
constexpr uint32_t KEY_VALUE = Four_CC("Valu");

// Set by the first Destroy_Frame after a parse and cleared only by Frame_Init, so it stays true
// between frames and not just while the release is running.
bool Destroying_Frame = false;
// Counted only for scenes with a language version above 349, where each camera statement starts
// afresh.
int Camera_Statements = 0;

// Needs Default_Camera to exist already. The image and output sizes are left alone.
void Frame_Init()
{
    Destroying_Frame = false;
    Camera_Statements = 0;
    // A scene without a camera statement renders with this copy. A later `#default` camera changes
    // Default_Camera, not the copy made here.
    Frame.Camera = Copy_Camera(Default_Camera);
    Frame.Number_Of_Light_Sources = 0;
    Frame.Light_Sources = nullptr;
    Frame.Objects = nullptr;
    Frame.Atmosphere_IOR = 1.0;
    Frame.Atmosphere_Dispersion = 1.0;
    Frame.Background_Colour = Colour();
    Frame.Ambient_Light = Colour(1.0f, 1.0f, 1.0f);
    Frame.Irid_Wavelengths = Colour(0.25f, 0.18f, 0.14f);
    Frame.Atmosphere = nullptr;
    Frame.Fog = nullptr;
    Frame.Rainbow = nullptr;
    Frame.Skysphere = nullptr;
    Frame.Light_Group_Lights = nullptr;
    max_LLight_length = 0;
}

// The constants of the command line and INI files become global float identifiers, in list order.
void Declare_Constants()
{
    QVXMSData* list = &opts.Declared_Constants;
    int32_t count = 0;
    // Without a list, or when it cannot be counted, the parse simply goes on with no constants.
    if (list->Value_Ptr == nullptr || QVXMSAttrList_Count(list, &count) != QVXMS_OK)
        return;
    // Items are numbered from 1, hence the inclusive upper bound. One that cannot be fetched is
    // skipped and the rest are still declared.
    for (int32_t n = 1; n <= count; n++) {
        QVXMSData constant = {QVXMS_TYPE_VOID, 0, nullptr};
        if (QVXMSAttrList_GetNth(list, n, &constant) != QVXMS_OK)
            continue;
        std::string name;
        float value = 0.0f;
        // All three conditions must hold: a name, a name that is not empty, and a float value. An
        // item failing any of them is passed over without a message.
        if (QVXMSUtil_GetText(&constant, KEY_IDENTIFIER, name) == QVXMS_OK && !name.empty() &&
            QVXMSUtil_GetFloat(&constant, KEY_VALUE, &value) == QVXMS_OK) {
            Sym_Table_Entry* entry = Add_Symbol(1, name.c_str(), TOKEN_FLOAT_IDENTIFIER);
            // The option holds a float while identifiers hold doubles, so a constant given as 0.1
            // reaches the scene as about 0.10000000149.
            auto* number = New_Counted<double>("float value");
            *number = static_cast<double>(value);
            entry->Data = number;
        }
        // Runs for skipped items too, since the fetch succeeded for both. By now the name and the
        // value have been copied out.
        QVXMSAttr_Delete(&constant);
    }
}

// fog and rainbow go to the head of their lists, a sky sphere replaces the one before, scene media join the
// atmosphere.
void Parse_Atmosphere_Statement(int id)
{
    switch (id) {
    case FOG_TOKEN: {
        Fog_Struct* fog = Parse_Fog();
        fog->Next = Frame.Fog;
        Frame.Fog = fog;
        return;
    }
    case RAINBOW_TOKEN: {
        Rainbow_Struct* rainbow = Parse_Rainbow();
        rainbow->Next = Frame.Rainbow;
        Frame.Rainbow = rainbow;
        return;
    }
    case SKY_SPHERE_TOKEN: {
        if ((opts.Options & OUTPUT_ALPHA_FLAG) != 0)
            Warning(0, "Alpha channel output is enabled, so the skysphere will only be visible in reflections.");
        // The new sky is read completely before the old one is destroyed, so Frame.Skysphere
        // points to a live record during the parse.
        Skysphere_Struct* sky = Parse_Skysphere();
        if (Frame.Skysphere != nullptr)
            Warning(0, "Only one sky-sphere allowed (last one will be used).");
        Destroy_Skysphere(Frame.Skysphere);
        Frame.Skysphere = sky;
        // These pigments hang on no object, so the Post_Process call in Parse_Frame is never
        // handed them; they are finished here instead.
        for (int i = 0; i < sky->Count; i++)
            Post_Pigment(sky->Pigments[i]);
        return;
    }
    // Parse_Frame sends only MEDIA_TOKEN this way. A keyword added to its group there without a
    // case here would be read as media.
    default:
        Parse_Media(&Frame.Atmosphere);
        return;
    }
}

void Destroy_Atmosphere()
{
    while (Frame.Fog != nullptr) {
        // The successor is fetched first because the node is gone after the next call. The
        // rainbows below follow the same pattern.
        Fog_Struct* next = Frame.Fog->Next;
        Destroy_Fog(Frame.Fog);
        Frame.Fog = next;
    }
    while (Frame.Rainbow != nullptr) {
        Rainbow_Struct* next = Frame.Rainbow->Next;
        Destroy_Rainbow(Frame.Rainbow);
        Frame.Rainbow = next;
    }
    Destroy_Skysphere(Frame.Skysphere);
    Frame.Skysphere = nullptr;
    Destroy_Media(Frame.Atmosphere);
    Frame.Atmosphere = nullptr;
}

void Parse_Camera_Statement()
{
    // Above version 349 a second camera statement discards the first and starts again from the
    // default. In older scenes the statements add up: each one changes the camera the previous one
    // left.
    if (opts.Language_Version > 349) {
        if (++Camera_Statements > 1)
            Warning(0, "More than one camera in scene. Ignoring previous camera(s).");
        Destroy_Camera(Frame.Camera);
        Frame.Camera = Copy_Camera(Default_Camera);
    }
    Parse_Camera(&Frame.Camera);
}

void Parse_Background()
{
    if ((opts.Options & OUTPUT_ALPHA_FLAG) != 0)
        Warning(0, "Alpha channel output is enabled, so background color will only be visible in reflections.");
    Parse_Begin();
    Parse_Colour(Frame.Background_Colour);
    Parse_End();
}

// The value is read whatever the language version; only the first warning depends on it.
void Parse_Top_Level_Limit(int id)
{
    if (opts.Language_Version > 349)
        Warning(0, id == MAX_INTERSECTIONS_TOKEN
                       ? "'max_intersections' should be in global_settings block.\nFuture versions may not support "
                         "'max_intersections' outside global_settings."
                       : "'max_trace_level' should be in global_settings block.\nFuture versions may not support "
                         "'max_trace_level' outside global_settings.");
    Global_Setting_Warn();
    Parse_Global_Setting_Value(id);
}

void Parse_Frame()
{
    for (;;) {
        Get_Token();
        // Kept in a local because Token is overwritten by each Get_Token that the statement
        // parsers make.
        const int id = Token.Token_Id;
        if (id == END_OF_FILE_TOKEN)
            break;
        switch (id) {
        case DECLARE_TOKEN:
        case INCLUDE_TOKEN:
        case VERSION_TOKEN:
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
        case CAMERA_TOKEN:
            Parse_Camera_Statement();
            continue;
        case DEFAULT_TOKEN:
            Parse_Default();
            continue;
        case BACKGROUND_TOKEN:
            Parse_Background();
            continue;
        case MAX_INTERSECTIONS_TOKEN:
        case MAX_TRACE_LEVEL_TOKEN:
            Parse_Top_Level_Limit(id);
            continue;
        case GLOBAL_SETTINGS_TOKEN:
            Parse_Global_Settings();
            continue;
        case FOG_TOKEN:
        case RAINBOW_TOKEN:
        case SKY_SPHERE_TOKEN:
        case MEDIA_TOKEN:
            Parse_Atmosphere_Statement(id);
            continue;
        default:
            break;
        }
        // A token of the float function category can start no statement, so it is refused before
        // Parse_Object sees it.
        if (Token.Token_Category == FLOAT_FUNCT_TOKEN)
            Expectation_Error("object or directive");
        // Parse_Object fetches its own first token, so the one examined here has to go back.
        Unget_Token();
        Object_Struct* object = Parse_Object();
        if (object == nullptr)
            Expectation_Error("object or directive");
        // Finishing comes before linking, and the null parent marks the object as top-level. Once
        // linked, the object belongs to Frame.Objects and is released by Destroy_Frame.
        Post_Process(object, nullptr);
        Link_To_Frame(object);
    }
}

void Destroy_Light_Group_Lights()
{
    while (Light_Group_Light_Struct* node = Frame.Light_Group_Lights) {
        // The head moves on before the node is deleted, which also ends the loop when the last
        // Next is null.
        Frame.Light_Group_Lights = node->Next;
        Delete_Counted(node);
    }
}

}  // namespace

// ---- The object dispatcher ----

Object_Struct* Parse_Object()
{
    // Each parser called below starts with its keyword as the current token.
    Get_Token();
    const int id = Token.Token_Id;
    switch (id) {
    case SPHERE_TOKEN:
        return Parse_Sphere();
    case PLANE_TOKEN:
        return Parse_Plane();
    case BOX_TOKEN:
        return Parse_Box();
    case CONE_TOKEN:
        return Parse_Cone();
    case CYLINDER_TOKEN:
        return Parse_Cylinder();
    case DISC_TOKEN:
        return Parse_Disc();
    case TRIANGLE_TOKEN:
        return Parse_Triangle();
    case SMOOTH_TRIANGLE_TOKEN:
        return Parse_Smooth_Triangle();
    case POLYGON_TOKEN:
        return Parse_Polygon();
    case SUPERELLIPSOID_TOKEN:
        return Parse_Superellipsoid();
    case POLY_TOKEN:
        return Parse_Poly(0);
    case CUBIC_TOKEN:
        return Parse_Poly(3);
    case QUARTIC_TOKEN:
        return Parse_Poly(4);
    case QUADRIC_TOKEN:
        return Parse_Quadric();
    case TORUS_TOKEN:
        return Parse_Torus();
    case LATHE_TOKEN:
        return Parse_Lathe();
    case SOR_TOKEN:
        return Parse_Sor();
    case BLOB_TOKEN:
        return Parse_Blob();
    case MESH_TOKEN:
        return Parse_Mesh();
    case MESH2_TOKEN:
        return Parse_Mesh2();
    case TEXT_TOKEN:
        return Parse_TrueType();
    case HEIGHT_FIELD_TOKEN:
        return Parse_HField();
    case JULIA_FRACTAL_TOKEN:
        return Parse_Julia_Fractal();
    case PRISM_TOKEN:
        return Parse_Prism();
    case SPHERE_SWEEP_TOKEN:
        return Parse_Sphere_Sweep();
    case BICUBIC_PATCH_TOKEN:
        return Parse_Bicubic_Patch();
    case ISOSURFACE_TOKEN:
        return Parse_Isosurface();
    case PARAMETRIC_TOKEN:
        return Parse_Parametric();
    case UNION_TOKEN:
        return Parse_CSG(CSG_UNION_TYPE);
    case COMPOSITE_TOKEN:
        Warning(150, "Use union instead of composite.");
        return Parse_CSG(CSG_UNION_TYPE);
    case MERGE_TOKEN:
        return Parse_CSG(CSG_MERGE_TYPE);
    case INTERSECTION_TOKEN:
        return Parse_CSG(CSG_INTERSECTION_TYPE);
    case DIFFERENCE_TOKEN:
        return Parse_CSG(CSG_DIFFERENCE_TYPE);
    case LIGHT_GROUP_TOKEN:
        return Parse_Light_Group();
    case LIGHT_SOURCE_TOKEN:
        return Parse_Light_Source();
    case OBJECT_ID_TOKEN:
        // A bare identifier takes no modifiers here. The result is a copy, so modifiers applied by
        // the caller leave the declared object unchanged.
        return Copy_Object(static_cast<Object_Struct*>(Token.Data));
    // For `object { Ball translate x }`, Parse_Begin takes the brace, the inner call returns a
    // copy of Ball, and Parse_Object_Mods reads the translation and the closing brace. That is why
    // no Parse_End follows.
    case OBJECT_TOKEN: {
        Parse_Begin();
        Object_Struct* object = Parse_Object();
        if (object == nullptr)
            Expectation_Error("object");
        Parse_Object_Mods(object);
        return object;
    }
    default:
        Unget_Token();
        return nullptr;
    }
}

Object_Struct* Parse_Object_Id()
{
    Get_Token();
    if (Token.Token_Id != OBJECT_ID_TOKEN) {
        Unget_Token();
        return nullptr;
    }
    Warn_State(OBJECT_ID_TOKEN, OBJECT_TOKEN);
    // Token.Data has to be used before Parse_Object_Mods, which reads further tokens into the same
    // Token.
    Object_Struct* object = Copy_Object(static_cast<Object_Struct*>(Token.Data));
    Parse_Object_Mods(object);
    return object;
}

// ---- #default ----

void Parse_Default()
{
    // Stays 0 for the whole block. An error inside leaves it that way, and the next Parse sets it
    // back to 1.
    Not_In_Default = 0;
    Parse_Begin();
    // Items may come in any order and may repeat. The first token that is none of them ends the
    // loop and must then satisfy Parse_End.
    for (bool more = true; more;) {
        Get_Token();
        switch (Token.Token_Id) {
        case CAMERA_TOKEN:
            Parse_Camera(&Default_Camera);
            break;
        case FINISH_TOKEN: {
            // A copy of the present default is edited and then swapped in, so values the block
            // does not mention carry over from earlier `#default` blocks, and Default_Texture
            // stays whole meanwhile. Parse_Finish reads its own braces, whereas the pigment and
            // normal bodies need them read here.
            Finish_Struct* finish = Copy_Finish(Default_Texture->Finish);
            Parse_Finish(&finish);
            Destroy_Finish(Default_Texture->Finish);
            Default_Texture->Finish = finish;
            break;
        }
        case PIGMENT_TOKEN: {
            Pigment_Struct* pigment = Copy_Pigment(Default_Texture->Pigment);
            Parse_Begin();
            Parse_Pigment(&pigment);
            Parse_End();
            Destroy_Pigment(Default_Texture->Pigment);
            Default_Texture->Pigment = pigment;
            break;
        }
        case NORMAL_TOKEN: {
            // Null until a `#default` gives a normal, so the copy and the destroy below are also
            // called with null.
            Tnormal_Struct* tnormal = Copy_Tnormal(Default_Texture->Tnormal);
            Parse_Begin();
            Parse_Tnormal(&tnormal);
            Parse_End();
            Destroy_Tnormal(Default_Texture->Tnormal);
            Default_Texture->Tnormal = tnormal;
            break;
        }
        // Unlike the parts above, a texture replaces the whole default, including any pigment,
        // normal or finish set earlier. It is linked nowhere until both checks pass, so a refused
        // one is destroyed before the error is raised.
        case TEXTURE_TOKEN: {
            Parse_Begin();
            Texture_Struct* texture = Parse_Texture();
            Parse_End();
            if (texture->Type != PATTERN_PLAIN) {
                Destroy_Textures(texture);
                Error("Default texture cannot be material map or tiles.");
            }
            if (texture->Next != nullptr) {
                Destroy_Textures(texture);
                Error("Default texture cannot be layered.");
            }
            Destroy_Textures(Default_Texture);
            Default_Texture = texture;
            break;
        }
        default:
            Unget_Token();
            more = false;
            break;
        }
    }
    Parse_End();
    Not_In_Default = 1;
}

// ---- One parse ----

void Parse()
{
    // Also clears streams left by a parse that ended in an error.
    Init_Random_Generators();
    Initialize_Tokenizer();
    Init_Brace_Stack();

    // Both defaults are null after a completed parse; after a failed one they may still hold
    // records, which go before new ones are made.
    Destroy_Camera(Default_Camera);
    Default_Camera = Create_Camera();
    Destroy_Textures(Default_Texture);
    Default_Texture = Create_Texture();
    Default_Texture->Pigment = Create_Pigment();
    Default_Texture->Tnormal = nullptr;
    Default_Texture->Finish = Create_Finish();

    Not_In_Default = 1;
    Ok_To_Declare = 1;
    LValue_Ok = 0;
    // Must follow the creation of Default_Camera, which it copies.
    Frame_Init();
    Stage = STAGE_PARSE;

    // Declared ahead of the header file and the scene, so that both can use the constants.
    Declare_Constants();
    if (!opts.Include_Header.empty())
        IncludeHeader(opts.Include_Header.c_str());
    Parse_Frame();
    Close_All_Data_Files();
    // Done once after the loop, because media statements may stand anywhere in the scene and each
    // adds to the same list.
    Post_Media(Frame.Atmosphere);

    Stage = STAGE_CLEANUP_PARSE;
    // Only a warning: an empty scene is still a finished parse. Light sources are linked as
    // objects too, so a scene holding just a light does not trigger it.
    if (Frame.Objects == nullptr)
        Warning(0, "No objects in scene.");

    // From here on only the helpers of the parse are released; `Frame` keeps the scene. The
    // defaults are set to null so that Destroy_Frame does not free them again.
    Terminate_Tokenizer();
    Destroy_Textures(Default_Texture);
    Default_Texture = nullptr;
    Destroy_Camera(Default_Camera);
    Default_Camera = nullptr;
    Destroy_Brace_Stack();
    Destroy_Value_Holds();
    Destroy_Random_Generators();
}

void Destroy_Frame()
{
    // A parse ended by an error leaves its defaults behind.
    Destroy_Textures(Default_Texture);
    Default_Texture = nullptr;
    Destroy_Camera(Default_Camera);
    Default_Camera = nullptr;

    // The defaults above are handled on every call, the scene itself only on the first one after a
    // parse.
    if (Destroying_Frame)
        return;
    Destroying_Frame = true;

    Destroy_Camera(Frame.Camera);
    Frame.Camera = nullptr;
    Destroy_Atmosphere();

    if (Frame.Objects != nullptr) {
        Destroy_Object(Frame.Objects);
        Frame.Objects = nullptr;
        // The lights were members of the object list just destroyed, so this second list through
        // them is dropped and not freed.
        Frame.Light_Sources = nullptr;
    }
    Destroy_Light_Group_Lights();
}
