// Finishing each object before it joins the scene: what a CSG child inherits from its parent, the light
// sources' own set-up, interiors, opacity and the unbounded flag; then linking into the frame (bounding
// lists removed, unions split) and the layering of textures with the flag settings of whole CSG trees.
#include <cmath>

#include "foundation/csg.h"
#include "foundation/objects.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "parser/frame.h"
#include "parser/parse.h"
#include "parser/parse/internal.h"
#include "render/lightgrp.h"
#include "render/point.h"
#include "shapes/blob.h"
#include "shapes/mesh.h"
#include "shapes/poly.h"
#include "shapes/quadrics.h"
#include "texture/interior.h"
#include "texture/media.h"
#include "texture/pigment.h"
#include "texture/texture.h"

namespace {

// Completes parsed objects and hands them to the frame. Post_Process walks from parent to child:
// an object first takes what it lacks from its parent, then gets default texture, interior and
// light set-up, and only then are its children visited, so they inherit finished values. Light
// sources are entered in the frame's light lists during that walk, other top-level objects through
// Link_To_Frame. Post_Process has to come first, because splitting a union destroys the parent its
// children inherit from. The remaining functions stack texture layers and set flags through CSG
// trees.
constexpr double INFINITE_VOLUME = 2e10;            // a box larger than this is treated as unbounded
constexpr double AREA_AXIS_LENGTH_EPSILON = 1e-10;  // orient: axes of equal length within this

// Texture, interior texture and interior are taken over only where the child has none. The
// visibility flags are added to the child's own, while the photon reflection and refraction
// settings of the parent replace those of the child.
void Inherit_From_Parent(Object_Struct* object, const Object_Struct* parent)
{
    if (object->Texture == nullptr) {
        object->Texture = Copy_Texture_Pointer(parent->Texture);
        // The UV flag belongs with the texture that is inherited, so it is taken over together
        // with it.
        if ((parent->Flags & UV_MAPPING_FLAG) != 0)
            object->Flags |= UV_MAPPING_FLAG;
    }
    if (object->Interior_Texture == nullptr) {
        object->Interior_Texture = Copy_Texture_Pointer(parent->Interior_Texture);
        if ((parent->Flags & UV_MAPPING_FLAG) != 0)
            object->Flags |= UV_MAPPING_FLAG;
    }
    if (object->Interior == nullptr)
        object->Interior = Copy_Interior_Pointer(parent->Interior);

    // These flags are only ever added: a child that already has no_shadow keeps it when the parent
    // lacks it.
    object->Flags |= parent->Flags & (NO_REFLECTION_FLAG | NO_IMAGE_FLAG | NO_SHADOW_FLAG | MULTITEXTURE_FLAG);

    if ((parent->Flags & PHOTON_TARGET_FLAG) != 0) {
        object->Flags |= PHOTON_TARGET_FLAG;
        object->Photon_Spacing = parent->Photon_Spacing;
        CheckPassThru(object, PHOTON_TARGET_FLAG);
    }
    if ((parent->Flags & PHOTON_PASS_THROUGH_FLAG) != 0) {
        object->Flags |= PHOTON_PASS_THROUGH_FLAG;
        CheckPassThru(object, PHOTON_PASS_THROUGH_FLAG);
    }

    // Both bits are cleared before one is set, so exactly one of the pair is on afterwards. A
    // parent with neither bit counts as off. Refraction below follows the same scheme.
    object->Flags &= ~(PHOTON_REFLECTION_ON_FLAG | PHOTON_REFLECTION_OFF_FLAG);
    object->Flags |=
        (parent->Flags & PHOTON_REFLECTION_ON_FLAG) != 0 ? PHOTON_REFLECTION_ON_FLAG : PHOTON_REFLECTION_OFF_FLAG;
    object->Flags &= ~(PHOTON_REFRACTION_ON_FLAG | PHOTON_REFRACTION_OFF_FLAG);
    if ((parent->Flags & PHOTON_REFRACTION_ON_FLAG) != 0) {
        object->Flags |= PHOTON_REFRACTION_ON_FLAG;
        CheckPassThru(object, PHOTON_REFRACTION_ON_FLAG);
    } else {
        object->Flags |= PHOTON_REFRACTION_OFF_FLAG;
    }
    object->Flags |= parent->Flags & PHOTON_NO_COLLECT_FLAG;
}

// Corrects contradictory area light settings with warnings, strips the projected-through object,
// and enters the light in one of the frame's two lists.
void Post_Process_Light(Light_Source_Struct* light)
{
    if (light->Orient != 0) {
        if (light->Circular == 0) {
            light->Circular = 1;
            Warning(0, "Orient can only be used with circular area lights. This area light is now circular.");
        }
        if (std::abs(Length(light->Area_Axis1) - Length(light->Area_Axis2)) > AREA_AXIS_LENGTH_EPSILON)
            Warning(0, "When using orient, the two axes of the area light must be of equal length.\nOnly the length "
                       "of the first axis will be used.");
        if (light->Area_Size1 != light->Area_Size2)
            Warning(0, "When using orient, the two sample sizes for the area light should be equal.");
    }
    // Runs after the orient test, which may just have made the light circular. An oriented light
    // with sizes 1 and 5 is therefore made circular above and turned back here, giving both
    // warnings.
    if (light->Circular != 0 && (light->Area_Size1 < 2 || light->Area_Size2 < 2)) {
        light->Circular = 0;
        Warning(0, "Circular area lights must have more than one sample along each axis.");
    }
    if (Object_Struct* through = light->Projected_Through; through != nullptr) {
        if (through->Interior != nullptr) {
            Destroy_Interior(through->Interior);
            // The pointer is cleared after the destroy so that later code does not use or free the
            // interior again. The same goes for the texture below.
            through->Interior = nullptr;
            Warning(0, "Projected through objects can not have interior, interior removed.");
        }
        if (through->Texture != nullptr) {
            Destroy_Textures(through->Texture);
            through->Texture = nullptr;
            Warning(0, "Projected through objects can not have texture, texture removed.");
        }
    }

    // Lights of a light group get a list node of their own and are not counted in
    // Number_Of_Light_Sources. Both lists grow at the head, so they end up in reverse order of
    // processing.
    if ((light->Type & GROUP_LIGHT_TYPE_FLAG) != 0) {
        auto* node = New_Counted<Light_Group_Light_Struct>("light group light");
        node->Light = light;
        node->Next = Frame.Light_Group_Lights;
        Frame.Light_Group_Lights = node;
    } else {
        light->Next_Light = Frame.Light_Sources;
        Frame.Light_Sources = light;
        Frame.Number_Of_Light_Sources++;
    }
}

// The interior of a shape: its hollow setting, the refraction values old scenes give in the finish, and
// the atmosphere's index where none was given.
void Post_Process_Interior(Object_Struct* object)
{
    if (object->Interior == nullptr)
        object->Interior = Create_Interior();
    Interior_Struct* interior = object->Interior;
    interior->Hollow = (object->Flags & HOLLOW_FLAG) != 0 ? 1 : 0;

    const Texture_Struct* texture = object->Texture;
    // Only a plain texture is examined, and of a layered one only the first layer. A negative
    // Old_IOR or Old_Caustics leaves the interior's value alone; zero or more overrides it.
    if (texture != nullptr && texture->Type == PATTERN_PLAIN && texture->Finish != nullptr) {
        const Finish_Struct* finish = texture->Finish;
        if (finish->Old_IOR >= 0.0f) {
            interior->IOR = finish->Old_IOR;
            interior->Dispersion = finish->Old_Dispersion;
        }
        if (finish->Old_Caustics >= 0.0f)
            interior->Caustics = finish->Old_Caustics;
        interior->Old_Refraction = finish->Old_Refraction;
    }
    // Comes after the finish has been consulted, so an index of 0 from either source is replaced
    // by the atmosphere's, along with its dispersion.
    if (interior->IOR == 0.0f) {
        interior->IOR = static_cast<float>(Frame.Atmosphere_IOR);
        interior->Dispersion = static_cast<float>(Frame.Atmosphere_Dispersion);
    }
}

// Children of such an intersection must be able to stay without a texture, so Post_Process does
// not give them the default one.
bool Is_Cutaway_Intersection(const Object_Struct* parent)
{
    return parent != nullptr && parent->Methods == &CSG_Intersection_Methods &&
           (parent->Flags & MULTITEXTURE_FLAG) != 0;
}

// A union with a clipping object stays whole, since its children would lose the clip once on their
// own. Splitting also needs Split_Union set and bounding switched on.
bool Is_Splittable_Union(const Object_Struct* object)
{
    return object->Methods == &CSG_Union_Methods && object->Clip == nullptr &&
           (object->Type & LIGHT_CSG_TYPE_FLAG) == 0 && static_cast<const CSG_Struct*>(object)->Split_Union != 0 &&
           opts.Bounding != 0;
}

}  // namespace

bool Is_Unbounded_Box(const Bounding_Box_Struct& box)
{
    // The factors are widened before multiplying, so that large lengths do not overflow in single
    // precision. A cube with sides of 2000 has a volume of 8e9 and counts as bounded; with sides
    // of 3000 it has 2.7e10 and does not.
    const double volume =
        static_cast<double>(box.Lengths.x) * static_cast<double>(box.Lengths.y) * static_cast<double>(box.Lengths.z);
    return volume > INFINITE_VOLUME;
}

// Recursive: top-level objects are passed with a null parent, and children with the object that
// contains them. A null object is ignored.
void Post_Process(Object_Struct* object, Object_Struct* parent)
{
    if (object == nullptr)
        return;
    // A CSG of this kind only passes its children on with itself as parent. It returns before the
    // rest, so it gets no default texture or interior of its own.
    if ((object->Type & LIGHT_CSG_TYPE_FLAG) != 0) {
        for (Object_Struct* child = static_cast<Compound_Object_Struct*>(object)->Children; child != nullptr;
             child = child->Sibling)
            Post_Process(child, object);
        return;
    }

    if (parent != nullptr)
        Inherit_From_Parent(object, parent);

    if (object->Interior != nullptr)
        Post_Media(object->Interior->Media);

    // Tested after inheritance, so the default is used only if neither the object nor its parent
    // supplied a texture. Light sources and types flagged as textured are left out.
    if (object->Texture == nullptr && (object->Type & (TEXTURED_TYPE_FLAG | LIGHT_SOURCE_TYPE_FLAG)) == 0 &&
        !Is_Cutaway_Intersection(parent))
        object->Texture = Copy_Textures(Default_Texture);

    if ((object->Type & (LIGHT_GROUP_TYPE_FLAG | GROUP_LIGHT_TYPE_FLAG)) == 0) {
        Post_Textures(object->Texture);
        Post_Textures(object->Interior_Texture);
    }

    if ((object->Type & LIGHT_SOURCE_TYPE_FLAG) != 0)
        Post_Process_Light(static_cast<Light_Source_Struct*>(object));
    else
        Post_Process_Interior(object);

    // The children come after the parent's texture and interior are complete, because
    // Inherit_From_Parent takes them from it.
    if ((object->Type & COMPOUND_TYPE_FLAG) != 0)
        for (Object_Struct* child = static_cast<Compound_Object_Struct*>(object)->Children; child != nullptr;
             child = child->Sibling)
            Post_Process(child, object);

    if (Is_Unbounded_Box(object->BBox))
        object->Flags |= INFINITE_FLAG;

    // Blobs and meshes have opacity tests of their own. Any other object is marked opaque only if
    // its texture is opaque and so is the interior texture, where there is one.
    if (object->Methods == &Blob_Methods)
        Test_Blob_Opacity(static_cast<Blob_Struct*>(object));
    else if (object->Methods == &Mesh_Methods)
        Test_Mesh_Opacity(static_cast<Mesh_Struct*>(object));
    else if (Test_Opacity(object->Texture) &&
             (object->Interior_Texture == nullptr || Test_Opacity(object->Interior_Texture)))
        object->Flags |= OPAQUE_FLAG;
}

namespace {

// Whether the bounding list the user gave is what limits the object: CSG objects (text among them) cannot
// compute a better one, a polynomial surface and a quadric without a box of its own are limited by nothing
// else, and neither is any shape whose list narrowed its own box or stood where that box was unbounded (a
// plane, a quadric cylinder). Only a list that saves nothing over a finite box of the object's own goes.
bool Needs_Bounding_List(const Object_Struct& object)
{
    if ((object.Flags & BOUND_LIMITS_FLAG) != 0)
        return true;
    if (object.Methods == &Quadric_Methods)
        return static_cast<const Quadric_Struct&>(object).Automatic_Bounds == 0;
    return Is_CSG(object) || object.Methods == &Poly_Methods;
}

}  // namespace

// Takes over the object: it ends up in Frame.Objects, or, if it is a union that can be split, its
// children do and the union itself is destroyed. The caller must not use the pointer to a union
// afterwards.
void Link_To_Frame(Object_Struct* object)
{
    if (object == nullptr)
        return;

    if ((opts.Options & REMOVE_BOUNDS_FLAG) != 0 && object->Bound != nullptr && !Needs_Bounding_List(*object)) {
        Warning(0, "Unnecessary bounding object removed.");
        // Bound and Clip may be the same list. In that case only the pointer is dropped, because
        // the list is still in use as the clip.
        if (object->Bound != object->Clip)
            Destroy_Object(object->Bound);
        object->Bound = nullptr;
    }

    // Light sources are ignored when looking for a child that casts a shadow. If none does, the
    // union as a whole can be left out of shadow tests; a union without children is marked too.
    if (object->Methods == &CSG_Union_Methods) {
        bool casts_shadow = false;
        for (Object_Struct* child = static_cast<CSG_Struct*>(object)->Children; child != nullptr;
             child = child->Sibling)
            if ((child->Type & LIGHT_SOURCE_TYPE_FLAG) == 0 && (child->Flags & NO_SHADOW_FLAG) == 0)
                casts_shadow = true;
        if (!casts_shadow)
            object->Flags |= NO_SHADOW_FLAG;
    }

    if (Is_Splittable_Union(object)) {
        auto* csg = static_cast<CSG_Struct*>(object);
        if (csg->Bound != nullptr)
            Warning(0, "Bounded CSG union split.");
        Object_Struct* child = csg->Children;
        // The children are detached first, so that destroying the union below does not destroy
        // them as well.
        csg->Children = nullptr;
        while (child != nullptr) {
            // The next child has to be remembered here, since Link_To_Frame overwrites Sibling
            // when it puts the child into the frame's list.
            Object_Struct* next = child->Sibling;
            child->Sibling = nullptr;
            child->Type &= ~CSG_CHILD_TYPE_FLAG;
            // The recursive call splits nested unions in turn, each by its own settings, so a
            // nested union that may not be split enters the frame as one object.
            Link_To_Frame(child);
            child = next;
        }
        csg->Sibling = nullptr;
        Destroy_Object(csg);
        return;
    }

    object->Sibling = Frame.Objects;
    Frame.Objects = object;
}

// Puts an object at the head of a singly linked list. The field must be the address of the link
// inside that same object; for an empty list it receives null.
void Link(Object_Struct* object, Object_Struct** field, Object_Struct** list)
{
    *field = *list;
    *list = object;
}

// Places a chain of layers on top of those already in the list. A patterned texture may have
// nothing above or below it, so the old head is checked before linking and the new head after it.
void Link_Textures(Texture_Struct** list, Texture_Struct* textures)
{
    if (textures == nullptr)
        return;
    if (*list != nullptr && (*list)->Type != PATTERN_PLAIN)
        Error("Cannot layer over a patterned texture.");

    Texture_Struct* last = textures;
    while (last->Next != nullptr)
        last = last->Next;

    // In scenes up to version 3.1 every layer except the lowest of the whole stack is converted.
    // Adding B and C to an empty list converts B and keeps C; adding them over an existing A
    // converts both, since A is then the lowest.
    if (opts.Language_Version <= 310)
        for (Texture_Struct* layer = textures; layer != nullptr; layer = layer->Next)
            if (layer != last || *list != nullptr)
                Convert_Filter_To_Transmit(layer->Pigment);

    last->Next = *list;
    *list = textures;

    if (textures->Type != PATTERN_PLAIN && textures->Next != nullptr)
        Error("Cannot layer a patterned texture over another.");
}

// Moves the filter part of each colour into transmit, going down through nested pigment maps.
// Filter 0.3 with transmit 0.5 becomes 0 and 0.8. A second pass changes nothing, as the filter is
// already 0.
void Convert_Filter_To_Transmit(Pigment_Struct* pigment)
{
    if (pigment == nullptr)
        return;
    auto move = [](Colour& colour) {
        colour[pTRANSM] += colour[pFILTER];
        colour[pFILTER] = 0.0f;
    };
    if (pigment->Type == PATTERN_PLAIN) {
        move(pigment->Plain_Colour);
        return;
    }
    Blend_Map_Struct* map = pigment->Blend_Map;
    if (map == nullptr)
        return;
    // The map type tells which member of the entry data is in use: pigment and density maps hold
    // pointers to follow, the others are treated as holding colours.
    const bool of_pigments = map->Blend_Map_Type == BLEND_MAP_PIGMENT || map->Blend_Map_Type == BLEND_MAP_DENSITY;
    for (size_t i = 0; i < map->Number_Of_Entries; i++) {
        Blend_Map_Entry& entry = map->Map_Entries[i];
        if (of_pigments)
            Convert_Filter_To_Transmit(entry.Entry_Data.Pigment);
        else
            move(entry.Entry_Data.Colour_Value);
    }
}

// Changes only the leaves of the tree: nested CSG objects are walked through but keep their own
// flags. The bits in mask are cleared before flag is set, so a pair of on and off bits can be
// switched in one call.
void Set_CSG_Children_Flag(Object_Struct* csg, unsigned flag, unsigned mask, unsigned protect)
{
    for (Object_Struct* child = static_cast<Compound_Object_Struct*>(csg)->Children; child != nullptr;
         child = child->Sibling) {
        // A child carrying a protected flag is skipped, and if it is a CSG, so is everything
        // beneath it. This lets an explicit setting deeper in the tree win over the one being
        // applied.
        if ((child->Flags & protect) != 0)
            continue;
        if (Is_CSG(*child))
            Set_CSG_Children_Flag(child, flag, mask, protect);
        else
            child->Flags = (child->Flags & ~mask) | flag;
    }
}

// Unlike Set_CSG_Children_Flag, this also changes the nested CSG objects and respects no protected
// flags. The object passed in is not changed itself, so the caller has to set its flag separately.
void Set_CSG_Tree_Flag(Object_Struct* csg, unsigned flag, bool on)
{
    for (Object_Struct* child = static_cast<Compound_Object_Struct*>(csg)->Children; child != nullptr;
         child = child->Sibling) {
        if (Is_CSG(*child))
            Set_CSG_Tree_Flag(child, flag, on);
        if (on)
            child->Flags |= flag;
        else
            child->Flags &= ~flag;
    }
}
