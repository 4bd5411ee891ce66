// The modifiers that end every object statement (transformations, textures, interiors, bounding and
// clipping lists, flags, photon settings) and the small parsers that statements share: the five
// transformation keywords, transformation blocks, matrices, lists of bounding objects, polynomial
// coefficients and the uv vectors of triangles.
#include <algorithm>
#include <cmath>

#include "foundation/csg.h"
#include "foundation/matrices.h"
#include "foundation/objects.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/parse/internal.h"
#include "parser/tokenize.h"
#include "shapes/quadrics.h"
#include "texture/interior.h"
#include "texture/pigment.h"
#include "texture/texture.h"

namespace {

constexpr double ZERO_COLUMN_EPSILON = 1e-10;  // a matrix column this small scales by zero

// Separates compound objects from single shapes, for the flags that must reach an object's
// children as well as the object itself.
bool Is_Union_Merge_Or_Intersection(const Object_Struct* object)
{
    return Is_CSG(*object);
}

// An optional float that switches a flag: on above 0, 1 when absent.
void Switch_Flag(Object_Struct* object, unsigned flag)
{
    // Both branches write the flag, so a later `no_image 0` undoes an earlier `no_image`, and a
    // negative number clears it as zero does.
    if (Allow_Float(1.0) > 0.0)
        object->Flags |= flag;
    else
        object->Flags &= ~flag;
}

// Needs a list of at least one object, because the first node is read before any test. Its caller
// passes the result of Parse_Bound_Clip, which reports an empty list as an error.
Object_Struct* Last_Of(Object_Struct* list)
{
    while (list->Sibling != nullptr)
        list = list->Sibling;
    return list;
}

// bounded_by and clipped_by: `own` is the list the keyword fills, `other` the list it may be linked to.
// True when a new list was read rather than linked.
bool Parse_Bound_Or_Clip(Object_Struct** own, Object_Struct** other, bool bounds)
{
    Parse_Begin();
    // Equal pointers mean that an earlier statement linked the two lists. Adding to one head would
    // then leave the other behind, so more members are refused. Two empty lists are equal as well,
    // hence the null test in front.
    if (*own != nullptr && *own == *other)
        Error(bounds ? "Cannot add bounds after linking bounds and clips."
                     : "Cannot add clips after linking bounds and clips.");
    Get_Token();
    bool read = false;
    // The opposite keyword inside the braces asks for sharing: `clipped_by { bounded_by }` makes
    // Clip point at the very objects of Bound. Nothing is copied, so both heads name the same
    // nodes afterwards, and this equality is what the test above recognises.
    if (Token.Token_Id == (bounds ? CLIPPED_BY_TOKEN : BOUNDED_BY_TOKEN)) {
        // Linking overwrites the head pointer, so a list already held there would be lost.
        if (*own != nullptr)
            Error(bounds ? "Cannot link clips with previous bounds." : "Cannot link bounds with previous clips.");
        *own = *other;
    } else {
        Unget_Token();
        Object_Struct* list = Parse_Bound_Clip();
        // New members go in front of the earlier ones. With A, B in place and C, D just read, the
        // list becomes C, D, A, B. The tail must be joined before the head is moved.
        Last_Of(list)->Sibling = *own;
        *own = list;
        read = true;
    }
    Parse_End();
    return read;
}

// The old syntax: loose pigment, normal and finish items change the top layer of the object's texture.
void Parse_Loose_Texture_Items(Object_Struct* object)
{
    // The mark is set even for an object that had no texture so far. Parse_Bound_Clip turns away
    // objects that carry it.
    object->Type |= TEXTURED_TYPE_FLAG;
    // An object without a texture gets a copy of the default, and a copy is needed because the
    // items below edit it in place. A texture that is not plain has no single pigment, normal and
    // finish to edit, so a plain copy is linked to it. An existing plain texture is edited as it
    // is.
    if (object->Texture == nullptr)
        object->Texture = Copy_Textures(Default_Texture);
    else if (object->Texture->Type != PATTERN_PLAIN)
        Link_Textures(&object->Texture, Copy_Textures(Default_Texture));
    Texture_Struct* layer = object->Texture;
    layer->Flags &= ~POST_DONE_FLAG;  // post-processed again, even as part of a finished copy
    // The caller has already consumed the first keyword. Putting it back lets the loop treat the
    // first item like the following ones.
    Unget_Token();
    for (;;) {
        Get_Token();
        switch (Token.Token_Id) {
        case PIGMENT_TOKEN:
            Parse_Begin();
            Parse_Pigment(&layer->Pigment);
            Parse_End();
            continue;
        case NORMAL_TOKEN:
            Parse_Begin();
            Parse_Tnormal(&layer->Tnormal);
            Parse_End();
            continue;
        case FINISH_TOKEN:
            Parse_Finish(&layer->Finish);
            continue;
        default:
            // The first token that is no texture item goes back, so that Parse_Object_Mods can try
            // it as another modifier.
            Unget_Token();
            return;
        }
    }
}

// Works through a temporary record that is primed with the object's own three pointers, so that
// Parse_Material starts from what the object already has. All three are copied back, since the
// block may have changed each of them.
void Parse_Material_Mod(Object_Struct* object)
{
    Material_Struct material;
    material.Texture = object->Texture;
    material.Interior_Texture = object->Interior_Texture;
    material.Interior = object->Interior;
    Parse_Material(&material);
    object->Texture = material.Texture;
    object->Interior_Texture = material.Interior_Texture;
    object->Interior = material.Interior;
    // A material may bring only an interior, so the object counts as textured only when a texture
    // is really there.
    if (object->Texture != nullptr)
        object->Type |= TEXTURED_TYPE_FLAG;
}

void Parse_Quick_Colour(Object_Struct* object)
{
    // The colour keyword is part of what Parse_Colour reads, so it is put back first.
    Unget_Token();
    Colour colour;
    // The colour is read before it is known whether it can be used. Its tokens are consumed either
    // way, and parsing goes on behind it after the warning.
    Parse_Colour(colour);
    Texture_Struct* texture = object->Texture;
    if (opts.Language_Version < 150 && texture != nullptr && texture->Type == PATTERN_PLAIN &&
        texture->Pigment != nullptr && (opts.Quality_Flags & QUALITY_QUICK_COLOUR_FLAG) != 0)
        texture->Pigment->Plain_Colour = colour;
    else
        Warning(0, "Quick color belongs in texture. Color ignored.");
}

// The box common to the members of a list that are not inverted, when it is smaller than the object's; true
// when it took the object's place. Of a clipping list only the members whose box holds their solid count.
bool Shrink_To_List(Object_Struct* object, const Object_Struct* list, bool clip)
{
    // An empty list limits nothing, and the box stays as it is.
    if (list == nullptr)
        return false;
    // The common box starts as large as possible and each member cuts it down. Members reaching
    // from 0 to 4 and from 2 to 6 in x leave 2 to 4, the greater of the lower ends and the smaller
    // of the upper ends.
    Vector lower(-BOUND_HUGE, -BOUND_HUGE, -BOUND_HUGE);
    Vector upper(BOUND_HUGE, BOUND_HUGE, BOUND_HUGE);
    for (const Object_Struct* member = list; member != nullptr; member = member->Sibling) {
        // The solid of an inverted member lies outside its surface, so its box gives no limit.
        // When every member is skipped, the common box keeps its huge starting size.
        if ((member->Flags & INVERTED_FLAG) != 0 || (clip && !Box_Bounds_Solid(member)))
            continue;
        const Bounding_Box_Struct& box = member->BBox;
        // Boxes hold a corner and lengths, so the upper corner has to be summed: a corner at 1
        // with length 3 ends at 4.
        const Vector member_lower(box.Lower_Corner.x, box.Lower_Corner.y, box.Lower_Corner.z);
        const Vector member_upper(member_lower.x + box.Lengths.x, member_lower.y + box.Lengths.y,
                                  member_lower.z + box.Lengths.z);
        lower = {std::max(lower.x, member_lower.x), std::max(lower.y, member_lower.y),
                 std::max(lower.z, member_lower.z)};
        upper = {std::min(upper.x, member_upper.x), std::min(upper.y, member_upper.y),
                 std::min(upper.z, member_upper.z)};
    }
    const Bounding_Box_Struct common = Make_BBox(lower, upper);
    // The first factor is widened so that the product of three possibly huge lengths is formed in
    // double.
    auto volume = [](const Bounding_Box_Struct& box) {
        return static_cast<double>(box.Lengths.x) * box.Lengths.y * box.Lengths.z;
    };
    // Equal volumes keep the old box. The comparison is negated rather than turned round, so a
    // volume that is not a number keeps it too.
    if (!(volume(object->BBox) > volume(common)))
        return false;
    object->BBox = common;
    return true;
}

// One modifier as the current token; false when it is none.
bool Parse_Object_Mod(Object_Struct* object)
{
    // When the token is no transformation keyword, nothing has been consumed, and the tests below
    // still see the same token.
    if (Parsed_Transform transform; Parse_Transform_Keyword(transform)) {
        Transform_By(object, transform);
        return true;
    }
    if (Token.Token_Category == COLOUR_KEY_TOKEN || Token.Token_Id == COLOR_TOKEN ||
        Token.Token_Id == COLOUR_ID_TOKEN) {
        Parse_Quick_Colour(object);
        return true;
    }
    switch (Token.Token_Id) {
    case INVERSE_TOKEN:
        if ((object->Type & PATCH_TYPE_FLAG) != 0)
            Warning(0, "Cannot invert a patch object.");
        Invert_Object(object);
        return true;
    case NO_SHADOW_TOKEN:
        object->Flags |= NO_SHADOW_FLAG;
        return true;
    case STURM_TOKEN:
        // The shape's type bits say whether it takes the keyword at all. Hierarchy below is
        // guarded in the same way by a bit of its own.
        if ((object->Type & STURM_TYPE_FLAG) == 0)
            Not_With("sturm", "this object");
        Switch_Flag(object, STURM_FLAG);
        return true;
    case HIERARCHY_TOKEN:
        if ((object->Type & HIERARCHY_TYPE_FLAG) == 0)
            Not_With("hierarchy", "this object");
        Switch_Flag(object, HIERARCHY_FLAG);
        return true;
    case HOLLOW_TOKEN:
        Switch_Flag(object, HOLLOW_FLAG);
        // Records that hollow was stated, whichever value it got. Without it, an object with
        // `hollow 0` would look like one where the keyword never appeared.
        object->Flags |= HOLLOW_SET_FLAG;
        if (Is_Union_Merge_Or_Intersection(object))
            Set_CSG_Children_Flag(object, object->Flags & HOLLOW_FLAG, HOLLOW_FLAG, HOLLOW_SET_FLAG);
        return true;
    case DOUBLE_ILLUMINATE_TOKEN:
        Switch_Flag(object, DOUBLE_ILLUMINATE_FLAG);
        // The value just stored is handed down, so `double_illuminate 0` clears the flag in the
        // children as well as in the compound.
        if (Is_Union_Merge_Or_Intersection(object))
            Set_CSG_Tree_Flag(object, DOUBLE_ILLUMINATE_FLAG, (object->Flags & DOUBLE_ILLUMINATE_FLAG) != 0);
        return true;
    case NO_IMAGE_TOKEN:
        Switch_Flag(object, NO_IMAGE_FLAG);
        return true;
    case NO_REFLECTION_TOKEN:
        Switch_Flag(object, NO_REFLECTION_FLAG);
        return true;
    case UV_MAPPING_TOKEN:
        // The flag has to be in place before a texture is read, so an object that already has one
        // is refused.
        if (object->Texture != nullptr)
            Error("uv_mapping must be specified before texture.");
        object->Flags |= UV_MAPPING_FLAG;
        return true;
    case SPLIT_UNION_TOKEN:
        // The method table identifies the concrete type. Only after this test is the cast to
        // CSG_Struct below valid.
        if (object->Methods != &CSG_Union_Methods)
            Error("split_union found in non-union object.\n");
        static_cast<CSG_Struct*>(object)->Split_Union = Truncate_To_Int(Parse_Float());
        return true;
    case CUTAWAY_TEXTURES_TOKEN:
        if (object->Methods != &CSG_Intersection_Methods)
            Error("cutaway_textures can only be used with intersection and difference.");
        object->Flags |= MULTITEXTURE_FLAG;
        return true;
    case TEXTURE_TOKEN:
    case INTERIOR_TEXTURE_TOKEN: {
        // Parse_Texture moves the global Token on, so which of the two keywords was read must be
        // kept beforehand.
        const bool interior = Token.Token_Id == INTERIOR_TEXTURE_TOKEN;
        object->Type |= TEXTURED_TYPE_FLAG;
        Parse_Begin();
        Texture_Struct* texture = Parse_Texture();
        Parse_End();
        Link_Textures(interior ? &object->Interior_Texture : &object->Texture, texture);
        return true;
    }
    case PIGMENT_TOKEN:
    case NORMAL_TOKEN:
    case FINISH_TOKEN:
        Parse_Loose_Texture_Items(object);
        return true;
    case INTERIOR_TOKEN:
        Parse_Interior(&object->Interior);
        return true;
    case MATERIAL_TOKEN:
        Parse_Material_Mod(object);
        return true;
    case BOUNDED_BY_TOKEN:
        Parse_Bound_Or_Clip(&object->Bound, &object->Clip, true);
        return true;
    case CLIPPED_BY_TOKEN:
        // A quadric's box is found again within its new clipping list.
        if (Parse_Bound_Or_Clip(&object->Clip, &object->Bound, false) && object->Methods == &Quadric_Methods) {
            Vector min(-BOUND_HUGE, -BOUND_HUGE, -BOUND_HUGE);
            Vector max(BOUND_HUGE, BOUND_HUGE, BOUND_HUGE);
            Compute_Quadric_BBox(static_cast<Quadric_Struct*>(object), min, max);
        }
        return true;
    case PHOTONS_TOKEN:
        Parse_Photon_Mods(object);
        return true;
    case LIGHT_SOURCE_TOKEN:
        Error("Light source must be defined using new syntax.");
    default:
        return false;
    }
}

}  // namespace

// Reads photon settings in any order until another token comes, and each updates the flags at
// once, so the later of two equal keywords wins. Refraction and reflection use a pair of bits
// each, of which the code here sets one and clears the other; with neither set, nothing was
// stated. CheckPassThru runs after each setting that can complete a clash.
void Parse_Photon_Mods(Object_Struct* object)
{
    Parse_Begin();
    for (;;) {
        Get_Token();
        switch (Token.Token_Id) {
        case TARGET_TOKEN:
            object->Photon_Spacing = static_cast<float>(Allow_Float(1.0));
            if (object->Photon_Spacing > 0.0f) {
                object->Flags |= PHOTON_TARGET_FLAG;
                // The check reads object->Flags, so it must follow the line that sets the bit.
                CheckPassThru(object, PHOTON_TARGET_FLAG);
            } else {
                object->Flags &= ~PHOTON_TARGET_FLAG;
            }
            continue;
        case REFRACTION_TOKEN:
            // The number is required here and for reflection, while target, pass_through and
            // collect take 1 when none follows.
            if (Truncate_To_Int(Parse_Float()) != 0) {
                object->Flags |= PHOTON_REFRACTION_ON_FLAG;
                object->Flags &= ~PHOTON_REFRACTION_OFF_FLAG;
                CheckPassThru(object, PHOTON_REFRACTION_ON_FLAG);
            } else {
                object->Flags &= ~PHOTON_REFRACTION_ON_FLAG;
                object->Flags |= PHOTON_REFRACTION_OFF_FLAG;
            }
            continue;
        case REFLECTION_TOKEN:
            // Reflection plays no part in the pass_through clash, so neither branch calls
            // CheckPassThru.
            if (Truncate_To_Int(Parse_Float()) != 0) {
                object->Flags |= PHOTON_REFLECTION_ON_FLAG;
                object->Flags &= ~PHOTON_REFLECTION_OFF_FLAG;
            } else {
                object->Flags &= ~PHOTON_REFLECTION_ON_FLAG;
                object->Flags |= PHOTON_REFLECTION_OFF_FLAG;
            }
            continue;
        case PASS_THROUGH_TOKEN:
            if (Truncate_To_Int(Allow_Float(1.0)) != 0) {
                object->Flags |= PHOTON_PASS_THROUGH_FLAG;
                CheckPassThru(object, PHOTON_PASS_THROUGH_FLAG);
            } else {
                object->Flags &= ~PHOTON_PASS_THROUGH_FLAG;
            }
            continue;
        case COLLECT_TOKEN:
            // The flag stores the refusal, so the sense is reversed: `collect` alone clears it and
            // `collect 0` sets it.
            if (Allow_Float(1.0) > 0.0)
                object->Flags &= ~PHOTON_NO_COLLECT_FLAG;
            else
                object->Flags |= PHOTON_NO_COLLECT_FLAG;
            continue;
        default:
            Unget_Token();
            // This break leaves only the switch, and the one after the switch ends the loop. The
            // other cases get past that one by `continue`.
            break;
        }
        break;
    }
    Parse_End();
}

// Settles the clash between target, pass_through and refraction in favour of the latest keyword.
// After `target pass_through` refraction is switched off with a warning; a following `refraction
// 1` sets it again, and this time pass_through is dropped. The caller must name the flag it has
// just set.
void CheckPassThru(Object_Struct* object, unsigned flag_just_set)
{
    const unsigned flags = object->Flags;
    // There is a clash only when target and pass_through are both set and refraction is not
    // expressly off. Refraction that was never mentioned therefore counts as a clash.
    if ((flags & PHOTON_TARGET_FLAG) == 0 || (flags & PHOTON_PASS_THROUGH_FLAG) == 0 ||
        (flags & PHOTON_REFRACTION_OFF_FLAG) != 0)
        return;
    const bool refraction_on = (flags & PHOTON_REFRACTION_ON_FLAG) != 0;
    // When target comes last, the refraction bit decides: if refraction was expressly on,
    // pass_through gives way, otherwise refraction does.
    if (flag_just_set == PHOTON_PASS_THROUGH_FLAG || (flag_just_set == PHOTON_TARGET_FLAG && !refraction_on)) {
        Warning(0, "Cannot use pass_through with refraction & target.\nTurning off refraction.");
        object->Flags |= PHOTON_REFRACTION_OFF_FLAG;
        object->Flags &= ~PHOTON_REFRACTION_ON_FLAG;
    } else if (flag_just_set == PHOTON_REFRACTION_ON_FLAG || (flag_just_set == PHOTON_TARGET_FLAG && refraction_on)) {
        Warning(0, "Cannot use pass_through with refraction & target.\nTurning off pass_through.");
        object->Flags &= ~PHOTON_PASS_THROUGH_FLAG;
    }
}

// Expects the keyword as the current token and reads its arguments. On false the token is still
// current, and pushing it back is left to the caller. Translate, rotate and scale fill both Value
// and Trans; matrix and transform fill only Trans.
bool Parse_Transform_Keyword(Parsed_Transform& result)
{
    result.Keyword = Token.Token_Id;
    switch (Token.Token_Id) {
    case TRANSLATE_TOKEN:
        Parse_Vector(result.Value);
        Compute_Translation_Transform(result.Trans, result.Value);
        return true;
    case ROTATE_TOKEN:
        Parse_Vector(result.Value);
        Compute_Rotation_Transform(result.Trans, result.Value);
        return true;
    case SCALE_TOKEN:
        Parse_Scale_Vector(result.Value);
        Compute_Scaling_Transform(result.Trans, result.Value);
        return true;
    case MATRIX_TOKEN: {
        Matrix matrix;
        Parse_Matrix(matrix);
        Compute_Matrix_Transform(result.Trans, matrix);
        return true;
    }
    case TRANSFORM_TOKEN:
        // Passing the address makes the result land in Trans itself, so no new record is created
        // and the returned pointer can be ignored.
        Parse_Transform(&result.Trans);
        return true;
    default:
        result.Keyword = 0;
        return false;
    }
}

// Applies a transformation that Parse_Transform_Keyword accepted. The three simple kinds pass the
// vector along with the matrices, and the default branch uses only Trans, because Value was not
// filled for matrix and transform.
void Transform_By(Object_Struct* object, const Parsed_Transform& transform)
{
    switch (transform.Keyword) {
    case TRANSLATE_TOKEN:
        Translate_Object(object, transform.Value, transform.Trans);
        break;
    case ROTATE_TOKEN:
        Rotate_Object(object, transform.Value, transform.Trans);
        break;
    case SCALE_TOKEN:
        Scale_Object(object, transform.Value, transform.Trans);
        break;
    default:
        Transform_Object(object, transform.Trans);
        break;
    }
}

// Reads modifiers up to the first token that is none, then settles the box and the flags that
// depend on the complete statement. The object's BBox must be set before the call, since the lists
// are measured against it.
void Parse_Object_Mods(Object_Struct* object)
{
    for (;;) {
        Get_Token();
        if (!Parse_Object_Mod(object)) {
            Unget_Token();
            break;
        }
    }
    // A bounding list that narrows the object's own box, or stands where that box is unbounded, is what
    // limits the object, and stays when unnecessary ones are removed.
    const bool unbounded = Is_Unbounded_Box(object->BBox);
    // The unbounded test above must come before this call, which may replace the very box it looks
    // at.
    if (Shrink_To_List(object, object->Bound, false) || (object->Bound != nullptr && unbounded))
        object->Flags |= BOUND_LIMITS_FLAG;
    // Clips are compared with the box that the bounding list may already have reduced. The result
    // is dropped, because no flag records a clip that narrows the box.
    Shrink_To_List(object, object->Clip, true);
    // Tested only at the end, so texture and interior_texture may come in either order.
    if (object->Interior_Texture != nullptr && object->Texture == nullptr)
        Error("Interior texture requires an exterior texture.");
    Parse_End();
}

// Opens the brace that Parse_Object_Mods later closes.
Object_Struct* Parse_Object_Begin()
{
    Parse_Begin();
    return Parse_Object_Id();
}

// Accepts a declared transform or a block. Null asks for a new record, while a given one is
// overwritten and returned.
Transform_Struct* Parse_Transform(Transform_Struct* transform)
{
    Get_Token();
    if (Token.Token_Id == TRANSFORM_ID_TOKEN) {
        // The declared record is copied by assignment, never handed out, so work on the result
        // cannot change the declaration's own record.
        if (transform == nullptr)
            transform = Create_Transform();
        *transform = *static_cast<const Transform_Struct*>(Token.Data);
        return transform;
    }
    Unget_Token();
    return Parse_Transform_Block(transform);
}

Transform_Struct* Parse_Transform_Block(Transform_Struct* transform)
{
    Parse_Begin();
    // Steps are composed onto what the record holds, so a caller's record is reset before the
    // first one.
    if (transform == nullptr)
        transform = Create_Transform();
    else
        *transform = Transform_Struct();
    // The keyword is only noted here and acts on the whole block after the closing brace. Its
    // place among the steps does not matter, and giving it twice still inverts once.
    bool inverse = false;
    for (;;) {
        Get_Token();
        if (Token.Token_Id == INVERSE_TOKEN) {
            inverse = true;
            continue;
        }
        if (Token.Token_Id == TRANSFORM_ID_TOKEN) {
            Compose_Transforms(*transform, *static_cast<const Transform_Struct*>(Token.Data));
            continue;
        }
        Parsed_Transform step;
        if (!Parse_Transform_Keyword(step)) {
            Unget_Token();
            break;
        }
        // Steps are composed in the order written, so a rotation before a translation differs from
        // one after it.
        Compose_Transforms(*transform, step.Trans);
    }
    Parse_End();
    if (inverse) {
        // The copy keeps the source of each inversion apart from the matrix being written.
        const Transform_Struct block = *transform;
        MInvers(transform->Forward_Matrix, block.Forward_Matrix);
        MInvers(transform->Inverse_Matrix, block.Inverse_Matrix);
    }
    return transform;
}

// Reads twelve numbers as four rows of three. The last column is not written in the scene: the
// corner is set to 1 here. Row 3 holds the translation.
void Parse_Matrix(Matrix& matrix)
{
    Get_Token();
    if (Token.Token_Id != LEFT_ANGLE_TOKEN)
        Parse_Error(LEFT_ANGLE_TOKEN);
    matrix = Matrix();
    for (int row = 0; row < 4; row++) {
        for (int column = 0; column < 3; column++) {
            matrix[row][column] = Parse_Float();
            // Commas separate the numbers, so the twelfth, at row 3 and column 2, has none after
            // it.
            if (row < 3 || column < 2)
                Parse_Comma();
        }
    }
    matrix[3][3] = 1.0;
    Get_Token();
    if (Token.Token_Id != RIGHT_ANGLE_TOKEN)
        Parse_Error(RIGHT_ANGLE_TOKEN);

    // A column that is zero in the first three rows flattens space along one axis, and such a
    // matrix has no inverse. Row 3 is left out because a translation cannot make up for it. If
    // column 1 is empty, matrix[1][1] becomes 1.
    for (int column = 0; column < 3; column++) {
        if (std::abs(matrix[0][column]) < ZERO_COLUMN_EPSILON && std::abs(matrix[1][column]) < ZERO_COLUMN_EPSILON &&
            std::abs(matrix[2][column]) < ZERO_COLUMN_EPSILON) {
            Warning(0, "Illegal matrix column: Scale by 0.0. Changed to 1.0.");
            matrix[column][column] = 1.0;
        }
    }
}

// Reads one or more objects and then transformations that apply to all of them. The objects come
// back chained through Sibling in the order written.
Object_Struct* Parse_Bound_Clip()
{
    Object_Struct* first = nullptr;
    // The tail is the address of the link to fill next, so the first object needs no case of its
    // own.
    Object_Struct** tail = &first;
    while (Object_Struct* object = Parse_Object()) {
        if ((object->Type & (TEXTURED_TYPE_FLAG | PATCH_TYPE_FLAG)) != 0) {
            // The refused object is not yet linked to the others and needs its own call. Both
            // calls come before Error, which ends the parse.
            Destroy_Object(object);
            Destroy_Object(first);
            Error("Illegal texture or patch in clip, bound or object pattern.");
        }
        *tail = object;
        tail = &object->Sibling;
    }
    // Each transformation is parsed once and then applied to every object of the list. An object
    // written after a transformation is not read here, since the loop that reads objects has
    // ended.
    for (;;) {
        Get_Token();
        Parsed_Transform transform;
        if (!Parse_Transform_Keyword(transform)) {
            Unget_Token();
            break;
        }
        for (Object_Struct* object = first; object != nullptr; object = object->Sibling)
            Transform_By(object, transform);
    }
    // Callers can rely on at least one object; Last_Of reads the first without a test.
    if (first == nullptr)
        Expectation_Error("object");
    return first;
}

void Parse_Coeffs(int order, double* coeffs)
{
    Get_Token();
    if (Token.Token_Id != LEFT_ANGLE_TOKEN)
        Parse_Error(LEFT_ANGLE_TOKEN);
    // The number of terms in x, y and z up to the given order: order 2 gives 3 * 4 * 5 / 6 = 10
    // and order 4 gives 5 * 6 * 7 / 6 = 35. The caller's array must have room for that many.
    const int count = (order + 1) * (order + 2) * (order + 3) / 6;
    for (int i = 0; i < count; i++) {
        coeffs[i] = Parse_Float();
        if (i + 1 < count)
            Parse_Comma();
    }
    Get_Token();
    if (Token.Token_Id != RIGHT_ANGLE_TOKEN)
        Parse_Error(RIGHT_ANGLE_TOKEN);
}

// The vectors are optional. On false the token is put back and a, b and c are untouched, so the
// caller must have values for that case.
bool Parse_Three_UVCoords(UV_Vect& a, UV_Vect& b, UV_Vect& c)
{
    Get_Token();
    if (Token.Token_Id != UV_VECTORS_TOKEN) {
        Unget_Token();
        return false;
    }
    Parse_UV_Vect(a);
    Parse_Comma();
    Parse_UV_Vect(b);
    Parse_Comma();
    Parse_UV_Vect(c);
    return true;
}
