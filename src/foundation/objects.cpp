// The generic operations on objects and the pool of intersection stacks.
#include "foundation/objects.h"

#include "foundation/qvx_mem.h"
#include "texture/interior.h"
#include "texture/texture.h"

// Read only when a stack is created, so stacks already pooled keep their old capacity after a
// change. Emptying the pool with Destroy_IStacks makes later stacks take the new value.
int Max_Intersections = 64;
istack_struct* free_istack = nullptr;
// Goes up when a stack is made, not when a pooled one is reused; freeing the pool does not lower
// it.
int Number_of_istacks = 0;

namespace {

// A stack of fewer than 2 entries could not hold even its scratch entry.
constexpr int MIN_ISTACK_ENTRIES = 2;
constexpr int SMALLEST_USEFUL_MAX_INTERSECTIONS = 3;

// Copy_Object clears Sibling on each copy, so the list has to be relinked here, in its original
// order.
Object_Struct* Copy_List(Object_Struct* list)
{
    Object_Struct* first = nullptr;
    // The slot that receives the next copy: the list head at first, then the Sibling of the latest
    // copy. An empty list needs no special case and gives null.
    Object_Struct** link = &first;
    for (Object_Struct* object = list; object != nullptr; object = object->Sibling) {
        *link = Copy_Object(object);
        link = &(*link)->Sibling;
    }
    return first;
}

// What every object transform does before the kind's own method: bound and clip lists, textures (unless
// uv-mapped), the composed UV_Trans and the interior.
template <class Apply> void Transform_Head(Object_Struct* object, const Transform_Struct& trans, Apply apply)
{
    // apply is the calling public operation, so a bounding object with Bound or Clip lists of its
    // own gets those transformed as well.
    for (Object_Struct* bound = object->Bound; bound != nullptr; bound = bound->Sibling)
        apply(bound);
    // A list shared with Bound was transformed just above; a second pass would shift it by 10 for
    // a translation of 5.
    if (object->Clip != object->Bound)
        for (Object_Struct* clip = object->Clip; clip != nullptr; clip = clip->Sibling)
            apply(clip);
    if ((object->Flags & UV_MAPPING_FLAG) == 0) {
        Transform_Textures(object->Texture, &trans);
        Transform_Textures(object->Interior_Texture, &trans);
    }
    if (object->UV_Trans == nullptr)
        object->UV_Trans = Create_Transform();
    Compose_Transforms(*object->UV_Trans, trans);
    if (object->Interior != nullptr)
        Transform_Interior(object->Interior, &trans);
}

// Everything the head owns, then the kind's own parts and the record.
void Destroy_One(Object_Struct* object)
{
    // Sibling and Local_Lights are left alone: the caller deals with the rest of the list, and the
    // lights are not owned.
    Destroy_Textures(object->Texture);
    Destroy_Textures(object->Interior_Texture);
    Destroy_Object(object->Bound);
    Destroy_Interior(object->Interior);
    Destroy_Transform(object->UV_Trans);
    // When both fields name one list, it went with Bound, and destroying it again would free it
    // twice.
    if (object->Clip != object->Bound)
        Destroy_Object(object->Clip);
    // Must come last, since it frees the record whose fields are read above.
    object->Methods->Destroy(object);
}

}  // namespace

// The new stack is not on the free list; it joins the pool when close_istack first gives it back.
istack_struct* Create_IStack()
{
    // Limits of 2 or less, even 0 or negative ones, give 2 entries, which is room for one hit
    // beside the scratch entry. A limit of 3 gives 3 entries and two hits.
    const int capacity = Max_Intersections < SMALLEST_USEFUL_MAX_INTERSECTIONS ? MIN_ISTACK_ENTRIES : Max_Intersections;
    auto* stack = New_Counted<istack_struct>("istack");
    // Zeroed: pushers leave fields they do not own, and whole entries are copied.
    stack->Stack_Entries = New_Counted_Array<istk_entry>(static_cast<size_t>(capacity), "istack entries");
    stack->Max_Entries = static_cast<unsigned>(capacity);
    stack->Top = 0;
    stack->Next = nullptr;
    ++Number_of_istacks;
    return stack;
}

// Reaches only the stacks on the free list. One that is still open survives and returns to the
// pool when it is closed.
void Destroy_IStacks()
{
    while (free_istack != nullptr) {
        istack_struct* next = free_istack->Next;
        Free_Counted_Array(free_istack->Stack_Entries);
        Delete_Counted(free_istack);
        free_istack = next;
    }
}

bool Point_In_Clip_List(const Vector& point, Object_Struct* clip)
{
    for (Object_Struct* object = clip; object != nullptr; object = object->Sibling) {
        Count(STAT_CLIPPING_OBJECT_TESTS);
        if (!Inside_Object(point, object))
            return false;
        Count(STAT_CLIPPING_OBJECT_TESTS_SUCCEEDED);
    }
    return true;
}

// The object's own clips are tested first, recursively, so a clip that is itself clipped counts
// only where its clips allow. These nested tests do not touch the clipping statistics.
bool Inside_Object(const Vector& point, Object_Struct* object)
{
    for (Object_Struct* clip = object->Clip; clip != nullptr; clip = clip->Sibling)
        if (!Inside_Object(point, clip))
            return false;
    return object->Methods->Inside(point, object);
}

bool Ray_In_Bound_List(const Ray_Struct& ray, Object_Struct* bound)
{
    for (Object_Struct* object = bound; object != nullptr; object = object->Sibling) {
        Count(STAT_BOUNDING_OBJECT_TESTS);
        bool passes;
        {
            // The inner scope gives the stack back before the inside test. Only whether a hit
            // exists leaves it, because the entry belongs to the stack.
            Local_IStack stack;
            passes = Nearest_Hit(object, ray, *stack) != nullptr;
        }
        // A ray may start inside an unbounded shape and never meet its surface, as in a half-space
        // when heading away from the plane. It still passes this bound.
        if (!passes && !Inside_Object(ray.Origin, object))
            return false;
        Count(STAT_BOUNDING_OBJECT_TESTS_SUCCEEDED);
    }
    return true;
}

void Translate_Object(Object_Struct* object, const Vector& offset, const Transform_Struct& trans)
{
    if (object == nullptr)
        return;
    Transform_Head(object, trans, [&](Object_Struct* part) { Translate_Object(part, offset, trans); });
    object->Methods->Translate(object, offset, trans);
}

void Rotate_Object(Object_Struct* object, const Vector& degrees, const Transform_Struct& trans)
{
    if (object == nullptr)
        return;
    Transform_Head(object, trans, [&](Object_Struct* part) { Rotate_Object(part, degrees, trans); });
    object->Methods->Rotate(object, degrees, trans);
}

void Scale_Object(Object_Struct* object, const Vector& factors, const Transform_Struct& trans)
{
    if (object == nullptr)
        return;
    Transform_Head(object, trans, [&](Object_Struct* part) { Scale_Object(part, factors, trans); });
    object->Methods->Scale(object, factors, trans);
}

void Transform_Object(Object_Struct* object, const Transform_Struct& trans)
{
    if (object == nullptr)
        return;
    Transform_Head(object, trans, [&](Object_Struct* part) { Transform_Object(part, trans); });
    object->Methods->Transform(object, trans);
}

// Only the kind's own method runs: the Bound and Clip lists are not inverted.
void Invert_Object(Object_Struct* object)
{
    if (object != nullptr)
        object->Methods->Invert(object);
}

Object_Struct* Copy_Object(Object_Struct* object)
{
    if (object == nullptr)
        return nullptr;
    // The kind's Copy copies its whole record; every owned pointer of the head is replaced below, and
    // UV_Trans is copied here alone.
    Object_Struct* copy = object->Methods->Copy(object);
    copy->Methods = object->Methods;
    copy->Type = object->Type;
    copy->BBox = object->BBox;
    copy->Flags = object->Flags;
    copy->Sibling = nullptr;
    copy->Local_Lights = nullptr;
    copy->Texture = Copy_Textures(object->Texture);
    copy->Interior_Texture = Copy_Textures(object->Interior_Texture);
    copy->Bound = Copy_List(object->Bound);
    copy->Interior = Copy_Interior(object->Interior);
    copy->UV_Trans = Copy_Transform(object->UV_Trans);
    // Keeps a shared list shared in the copy, which the Clip and Bound comparisons elsewhere rely
    // on. Bound must have been copied by now.
    copy->Clip = object->Clip == object->Bound ? copy->Bound : Copy_List(object->Clip);
    return copy;
}

void Destroy_Object(Object_Struct* list)
{
    while (list != nullptr) {
        Object_Struct* next = list->Sibling;
        Destroy_One(list);
        list = next;
    }
}

void Destroy_Single_Object(Object_Struct** link)
{
    Object_Struct* object = *link;
    if (object == nullptr)
        return;
    *link = object->Sibling;
    // Runs after the link has moved on, so the list no longer refers to the object when its record
    // is freed.
    Destroy_One(object);
}

void Default_UVCoord(UV_Vect& result, Object_Struct*, const istk_entry& hit)
{
    result = {hit.Point.x, hit.Point.y};
}
