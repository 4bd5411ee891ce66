// The blob statement: an optional threshold and a list of sphere and cylinder components, each with a
// strength and optionally transformations and a texture of its own, then the blob's object modifiers.
// The components are collected, newest first, and handed to the blob, which builds its data from them.
#include <cmath>

#include "foundation/matrices.h"
#include "foundation/userio.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "shapes/blob.h"
#include "texture/texture.h"

namespace {

constexpr double SHORTEST_CYLINDER = 1e-10;

// The first layer of the component's texture, made plain for pigment, normal and finish to go into.
Texture_Struct* Plain_Element_Texture(Blob_Element_Struct& element)
{
    if (element.Texture == nullptr)
        element.Texture = Copy_Textures(Default_Texture);
    else if (element.Texture->Type != PATTERN_PLAIN)
        Link_Textures(&element.Texture, Copy_Textures(Default_Texture));
    return element.Texture;
}

// pigment, normal and finish, with the first of them as the current token.
void Parse_Element_Layer(Blob_Element_Struct& element)
{
    Texture_Struct* texture = Plain_Element_Texture(element);
    for (;;) {
        switch (Token.Token_Id) {
        case PIGMENT_TOKEN:
            Parse_Begin();
            Parse_Pigment(&texture->Pigment);
            Parse_End();
            break;
        case NORMAL_TOKEN:
            Parse_Begin();
            Parse_Tnormal(&texture->Tnormal);
            Parse_End();
            break;
        case FINISH_TOKEN:
            Parse_Finish(&texture->Finish);
            break;
        default:
            Unget_Token();
            return;
        }
        Get_Token();
    }
}

// The modifiers of one component, through its closing brace.
void Parse_Blob_Element_Mods(Blob_Element_Struct& element)
{
    for (;;) {
        Get_Token();
        if (Parsed_Transform transform; Parse_Transform_Keyword(transform)) {
            switch (transform.Keyword) {
            case TRANSLATE_TOKEN:
                Translate_Blob_Element(&element, transform.Value);
                break;
            case ROTATE_TOKEN:
                Rotate_Blob_Element(&element, transform.Value);
                break;
            case SCALE_TOKEN:
                Scale_Blob_Element(&element, transform.Value);
                break;
            default:
                Transform_Blob_Element(&element, transform.Trans);
                break;
            }
            continue;
        }
        switch (Token.Token_Id) {
        case TEXTURE_TOKEN: {
            Parse_Begin();
            Texture_Struct* texture = Parse_Texture();
            Parse_End();
            Link_Textures(&element.Texture, texture);
            continue;
        }
        case PIGMENT_TOKEN:
        case NORMAL_TOKEN:
        case FINISH_TOKEN:
            Parse_Element_Layer(element);
            continue;
        default:
            break;
        }
        Unget_Token();
        break;
    }
    Parse_End();
    Post_Textures(element.Texture);
}

// The strength, with its optional keyword, into c2.
void Parse_Strength(Blob_Element_Struct& element)
{
    Parse_Comma();
    Get_Token();
    if (Token.Token_Id != STRENGTH_TOKEN)
        Unget_Token();
    element.Field_Coefficients[2] = Parse_Float();
}

void Parse_Sphere_Component(Blob_Element_Struct& element)
{
    Parse_Begin();
    element.Kind = BLOB_SPHERE;
    Parse_Vector(element.Center);
    Parse_Comma();
    const double radius = Parse_Float();
    element.Radius2 = radius * radius;
    Parse_Strength(element);
    Parse_Blob_Element_Mods(element);
}

void Parse_Cylinder_Component(Blob_Element_Struct& element)
{
    Parse_Begin();
    element.Kind = BLOB_CYLINDER;
    element.Trans = Create_Transform();
    Vector base, apex;
    Parse_Vector(base);
    Parse_Comma();
    Parse_Vector(apex);
    Parse_Comma();
    const double radius = Parse_Float();
    element.Radius2 = radius * radius;
    Parse_Strength(element);
    Vector axis = apex - base;
    element.Length = Length(axis);
    if (element.Length < SHORTEST_CYLINDER)
        Error("Degenerate cylindrical component in blob.");
    axis /= element.Length;
    Compute_Coordinate_Transform(*element.Trans, base, axis, 1.0, 1.0);
    Parse_Blob_Element_Mods(element);
}

// The old form: strength, radius and centre, without modifiers.
void Parse_Old_Component(Blob_Element_Struct& element)
{
    element.Kind = BLOB_SPHERE;
    element.Field_Coefficients[2] = Parse_Float();
    Parse_Comma();
    const double radius = Parse_Float();
    element.Radius2 = radius * radius;
    Parse_Comma();
    Parse_Vector(element.Center);
}

}  // namespace

Object_Struct* Parse_Blob()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Blob_Struct* blob = Create_Blob();
    double threshold = 1.0;
    Blob_List_Struct* list = nullptr;
    int count = 0;
    for (bool more = true; more;) {
        Get_Token();
        void (*parse_component)(Blob_Element_Struct&) = nullptr;
        switch (Token.Token_Id) {
        case THRESHOLD_TOKEN:
            threshold = Parse_Float();
            continue;
        case COMPONENT_TOKEN:
            parse_component = Parse_Old_Component;
            break;
        case SPHERE_TOKEN:
            parse_component = Parse_Sphere_Component;
            break;
        case CYLINDER_TOKEN:
            parse_component = Parse_Cylinder_Component;
            break;
        default:
            Unget_Token();
            more = false;
            continue;
        }
        Blob_List_Struct* node = Create_Blob_List_Element();
        node->Next = list;
        list = node;
        count++;
        parse_component(node->Element);
    }
    Create_Blob_Element_Texture_List(blob, list, count);
    Parse_Object_Mods(blob);
    Post_Textures(blob->Texture);
    Make_Blob(blob, threshold, list, count);
    return blob;
}
