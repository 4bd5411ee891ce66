// Union, merge and intersection: filtering the children's hits, inside tests, transforms, inversion, copy,
// the box from the children and the cutaway textures.
#include "foundation/csg.h"

#include <algorithm>
#include <vector>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "render/lightgrp.h"  // light groups
#include "render/lighting.h"  // the texture and weight lists of the shading code
#include "shapes/planes.h"
#include "shapes/quadrics.h"

namespace {

// Copies a kept hit of a child onto the caller's stack, marked with the CSG when its cutaway textures ask.
inline void Pass_On(istack_struct& hits, const istk_entry& entry, CSG_Struct& csg)
{
    // The entry is written into the top slot first and counted by incstack afterwards. In nested
    // CSGs the outer one passes the hit on later, so its mark replaces an inner one; without the
    // flag the inner mark stays.
    istk_entry& top = Stack_Top(hits);
    top = entry;
    if (csg.Flags & MULTITEXTURE_FLAG)
        top.CSG = &csg;
    incstack(hits);
}

// A merge also lets a shadow ray see a hidden child that casts shadows.
inline bool Counts_In_Merge(const Object_Struct& child, const Ray_Struct& ray)
{
    return Visible_To_Ray(child) || ((ray.Ray_Flags & LIGHT_RAY_FLAG) != 0 && (child.Flags & NO_SHADOW_FLAG) == 0);
}

// Calls the child's All_Intersections into the local stack and hands every entry, popped, to keep.
template <class Keep>
void Filter_Child_Hits(Object_Struct* child, const Ray_Struct& ray, istack_struct& local, Keep keep)
{
    if (child->Methods->All_Intersections(child, ray, local))
        while (local.Top > 0) {
            // The slot stays intact while keep reads it, because keep pushes onto the caller's
            // stack and not onto this one.
            --local.Top;
            keep(local.Stack_Entries[local.Top]);
        }
    // Leaves the stack empty for the next child, even when the child reported no hit but left
    // entries behind.
    local.Top = 0;
}

// Hits are not tested against the other children, so surfaces inside a neighbour remain. If a ray
// is in A from 1 to 3 and in B from 2 to 4, all four hits are kept.
bool All_CSG_Union_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& csg = static_cast<CSG_Struct&>(*object);
    Count(STAT_CSG_UNION_TESTS);
    bool found = false;
    if (csg.Clip == nullptr) {
        // Unclipped, the children push straight onto the caller's stack, unmarked.
        for (Object_Struct* child = csg.Children; child != nullptr; child = child->Sibling)
            if (Visible_To_Ray(*child) && Ray_In_Bound(ray, child->Bound))
                found |= child->Methods->All_Intersections(child, ray, hits);
    } else {
        Local_IStack local;
        for (Object_Struct* child = csg.Children; child != nullptr; child = child->Sibling) {
            if (!Visible_To_Ray(*child) || !Ray_In_Bound(ray, child->Bound))
                continue;
            Filter_Child_Hits(child, ray, *local, [&](const istk_entry& entry) {
                // Only hits that pass the clip test count as found, so a child hit that is clipped
                // away does not make the union report success.
                if (Point_In_Clip(entry.Point, csg.Clip)) {
                    Pass_On(hits, entry, csg);
                    found = true;
                }
            });
        }
    }
    if (found)
        Count(STAT_CSG_UNION_TESTS_SUCCEEDED);
    return found;
}

// Keeps a hit on one child only where it lies inside all the others. With A from 1 to 3 and B from
// 2 to 4, the hits at 2 and 3 remain. Unlike in a union or merge, the children's visibility is not
// asked, so a hidden child still cuts and still gives hits.
bool All_CSG_Intersect_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& csg = static_cast<CSG_Struct&>(*object);
    Count(STAT_CSG_INTERSECTION_TESTS);
    bool found = false;
    Local_IStack local;
    for (Object_Struct* child = csg.Children; child != nullptr; child = child->Sibling) {
        // A missed bound skips only the hits of this child; it still takes part as other in the
        // inside tests below.
        if (!Ray_In_Bound(ray, child->Bound))
            continue;
        Filter_Child_Hits(child, ray, *local, [&](const istk_entry& entry) {
            // The return leaves only the lambda: this hit is dropped and the next one is examined.
            // Shapeless lights are passed over, or they would be asked for an inside and could
            // reject hits.
            for (Object_Struct* other = csg.Children; other != nullptr; other = other->Sibling)
                if (other != child && !Is_Shapeless_Light(*other) && !Inside_Object(entry.Point, other))
                    return;
            if (Point_In_Clip(entry.Point, csg.Clip)) {
                Pass_On(hits, entry, csg);
                found = true;
            }
        });
    }
    if (found)
        Count(STAT_CSG_INTERSECTION_TESTS_SUCCEEDED);
    return found;
}

// Keeps the outer skin only: with A from 1 to 3 and B from 2 to 4, the hit at 2 lies in A and the
// one at 3 in B, so 1 and 4 remain.
bool All_CSG_Merge_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& csg = static_cast<CSG_Struct&>(*object);
    Count(STAT_CSG_MERGE_TESTS);
    bool found = false;
    Local_IStack local;
    for (Object_Struct* child = csg.Children; child != nullptr; child = child->Sibling) {
        if (!Counts_In_Merge(*child, ray) || !Ray_In_Bound(ray, child->Bound))
            continue;
        Filter_Child_Hits(child, ray, *local, [&](const istk_entry& entry) {
            if (!Point_In_Clip(entry.Point, csg.Clip))
                return;
            // A child that does not count for this ray must not remove hits either, or it would
            // leave holes in its visible neighbours. So the same test is applied to both child and
            // other.
            for (Object_Struct* other = csg.Children; other != nullptr; other = other->Sibling)
                if (other != child && Counts_In_Merge(*other, ray) && !Is_Shapeless_Light(*other) &&
                    Inside_Object(entry.Point, other))
                    return;
            Pass_On(hits, entry, csg);
            found = true;
        });
    }
    if (found)
        Count(STAT_CSG_MERGE_TESTS_SUCCEEDED);
    return found;
}

// An empty union is never inside.
bool Inside_CSG_Union(const Vector& point, Object_Struct* object)
{
    // One child containing the point is enough. This also serves merges, since both kinds enclose
    // the same solid and differ only in the surfaces they show.
    for (Object_Struct* child = static_cast<CSG_Struct&>(*object).Children; child != nullptr; child = child->Sibling)
        if (!Is_Shapeless_Light(*child) && Inside_Object(point, child))
            return true;
    return false;
}

// An empty intersection is inside everywhere.
bool Inside_CSG_Intersection(const Vector& point, Object_Struct* object)
{
    for (Object_Struct* child = static_cast<CSG_Struct&>(*object).Children; child != nullptr; child = child->Sibling)
        if (!Is_Shapeless_Light(*child) && !Inside_Object(point, child))
            return false;
    return true;
}

Object_Struct* Copy_CSG(Object_Struct* object)
{
    const auto& old = static_cast<CSG_Struct&>(*object);
    auto* copy = New_Counted<CSG_Struct>("csg");
    *copy = old;
    // The assignment copied the pointer to the source's children; the list is rebuilt here so that
    // the two objects do not share them.
    copy->Children = nullptr;
    Object_Struct** link = &copy->Children;
    // Appending through link keeps the children in order, which matters because Find_CSG_Textures
    // takes a difference's texture from the last child.
    for (Object_Struct* child = old.Children; child != nullptr; child = child->Sibling) {
        *link = Copy_Object(child);
        link = &(*link)->Sibling;
    }
    // Local_Lights still holds what the source had, so it is cleared before Promote_Local_Lights
    // works on the copy, and this must wait until the new children are in place.
    if (copy->Type & LIGHT_GROUP_TYPE_FLAG) {
        copy->Local_Lights = nullptr;
        Promote_Local_Lights(copy);
    }
    return copy;
}

// The children move; the CSG's own box is carried through the change, not recomputed from them.
template <class Apply> void Transform_Children(Object_Struct* object, const Transform_Struct& trans, Apply apply)
{
    for (Object_Struct* child = static_cast<CSG_Struct&>(*object).Children; child != nullptr; child = child->Sibling)
        apply(child);
    Recompute_BBox(object->BBox, &trans);
}

// The offset is only handed to the children; the CSG's own box needs just the matrix. Rotation and
// scaling work the same way.
void Translate_CSG(Object_Struct* object, const Vector& offset, const Transform_Struct& trans)
{
    Transform_Children(object, trans, [&](Object_Struct* child) { Translate_Object(child, offset, trans); });
}

void Rotate_CSG(Object_Struct* object, const Vector& degrees, const Transform_Struct& trans)
{
    Transform_Children(object, trans, [&](Object_Struct* child) { Rotate_Object(child, degrees, trans); });
}

void Scale_CSG(Object_Struct* object, const Vector& factors, const Transform_Struct& trans)
{
    Transform_Children(object, trans, [&](Object_Struct* child) { Scale_Object(child, factors, trans); });
}

void Transform_CSG(Object_Struct* object, const Transform_Struct& trans)
{
    Transform_Children(object, trans, [&](Object_Struct* child) { Transform_Object(child, trans); });
}

// The complement of a union is the intersection of the complements, and that of an intersection the merge
// of them: inverting twice turns a union into a merge.
void Invert_Children(Object_Struct* object, const Methods_Struct& methods)
{
    // The method table is the kind of the CSG, so swapping it changes the hit test, the inside
    // test and the next inversion together. A union of A and B becomes the intersection of not-A
    // and not-B, then the merge of A and B.
    object->Methods = &methods;
    for (Object_Struct* child = static_cast<CSG_Struct&>(*object).Children; child != nullptr; child = child->Sibling)
        Invert_Object(child);
    object->Flags ^= INVERTED_FLAG;
}

// Merges use this too, since their complement is the same intersection.
void Invert_CSG_Union(Object_Struct* object)
{
    Invert_Children(object, CSG_Intersection_Methods);
}

// Gives a merge and not a union, so that parts of one child's surface inside another do not appear
// as hits.
void Invert_CSG_Intersection(Object_Struct* object)
{
    Invert_Children(object, CSG_Merge_Methods);
}

void Destroy_CSG(Object_Struct* object)
{
    auto* csg = static_cast<CSG_Struct*>(object);
    // The children go first, as their list is reached through the record released next.
    Destroy_Object(csg->Children);
    Delete_Counted(csg);
}

CSG_Struct* Create_CSG(const Methods_Struct& methods, const char* what)
{
    auto* csg = New_Counted<CSG_Struct>(what);
    csg->Methods = &methods;
    // Find_CSG_Textures relies on this flag before it casts a child to a compound and descends
    // into it.
    csg->Type = COMPOUND_TYPE_FLAG;
    return csg;
}

// Running box of a union: grows from an empty one. Of an intersection: shrinks from an unbounded one.
struct Running_Box
{
    Vector min;
    Vector max;

    // Starting from min = BOUND_HUGE and max = -BOUND_HUGE, the first box enclosed replaces both
    // ends.
    void Enclose(const Vector& lower, const Vector& upper)
    {
        for (int axis = 0; axis < 3; axis++) {
            min[axis] = std::min(min[axis], lower[axis]);
            max[axis] = std::max(max[axis], upper[axis]);
        }
    }
    // Boxes that do not meet leave min above max on some axis, which Compute_CSG_BBox detects. For
    // example, [0, 1] and [2, 3] give min 2 and max 1.
    void Overlap(const Vector& lower, const Vector& upper)
    {
        for (int axis = 0; axis < 3; axis++) {
            min[axis] = std::max(min[axis], lower[axis]);
            max[axis] = std::min(max[axis], upper[axis]);
        }
    }
};

void Box_Corners(const Bounding_Box_Struct& box, Vector& lower, Vector& upper)
{
    lower = box.Lower_Corner.To_Vector();
    upper = lower + box.Lengths.To_Vector();
}

}  // namespace

namespace {

// The three kinds share every slot but how they are hit, what is inside and how they invert.
constexpr Methods_Struct CSG_Methods(decltype(Methods_Struct::All_Intersections) all_intersections,
                                     decltype(Methods_Struct::Inside) inside, decltype(Methods_Struct::Invert) invert)
{
    // Normal stays null because a hit passed up is still the child's entry; the CSG has no surface
    // of its own.
    return {
        .All_Intersections = all_intersections,
        .Inside = inside,
        .Normal = nullptr,
        .UVCoord = Default_UVCoord,
        .Copy = Copy_CSG,
        .Translate = Translate_CSG,
        .Rotate = Rotate_CSG,
        .Scale = Scale_CSG,
        .Transform = Transform_CSG,
        .Invert = invert,
        .Destroy = Destroy_CSG,
    };
}

}  // namespace

// The addresses of these tables identify the kind: Compute_CSG_BBox compares Methods with them, so
// a copy of a table would not be recognised as the same kind.
const Methods_Struct CSG_Union_Methods = CSG_Methods(All_CSG_Union_Intersections, Inside_CSG_Union, Invert_CSG_Union);
const Methods_Struct CSG_Merge_Methods = CSG_Methods(All_CSG_Merge_Intersections, Inside_CSG_Union, Invert_CSG_Union);
const Methods_Struct CSG_Intersection_Methods =
    CSG_Methods(All_CSG_Intersect_Intersections, Inside_CSG_Intersection, Invert_CSG_Intersection);

CSG_Struct* Create_CSG_Union()
{
    CSG_Struct* csg = Create_CSG(CSG_Union_Methods, "union");
    // Only unions get this mark. Their hits do not depend on sibling children, whereas those of a
    // merge or an intersection do.
    csg->Split_Union = 1;
    return csg;
}

CSG_Struct* Create_CSG_Merge()
{
    return Create_CSG(CSG_Merge_Methods, "merge");
}

CSG_Struct* Create_CSG_Intersection()
{
    return Create_CSG(CSG_Intersection_Methods, "intersection");
}

// Builds a box from the children's boxes, which must therefore be up to date, and installs it only
// when its volume is smaller than that of the present box. Inversion changes Methods, so the
// current kind decides between overlapping and enclosing.
void Compute_CSG_BBox(Object_Struct* object)
{
    auto& csg = static_cast<CSG_Struct&>(*object);
    Running_Box box;
    Vector lower, upper;
    if (csg.Methods == &CSG_Intersection_Methods) {
        // Children whose box does not hold their solid (inverted ones among them) bound nothing; a plane
        // bounds by its half-space; quadrics are bounded last, within what the others leave.
        box = {{-BOUND_HUGE, -BOUND_HUGE, -BOUND_HUGE}, {BOUND_HUGE, BOUND_HUGE, BOUND_HUGE}};
        std::vector<Quadric_Struct*> quadrics;
        for (Object_Struct* child = csg.Children; child != nullptr; child = child->Sibling) {
            if (!Box_Bounds_Solid(child))
                continue;
            if (child->Methods == &Quadric_Methods) {
                quadrics.push_back(static_cast<Quadric_Struct*>(child));
                continue;
            }
            if (child->Methods == &Plane_Methods)
                Compute_Plane_Min_Max(static_cast<Plane_Struct*>(child), lower, upper);
            else
                Box_Corners(child->BBox, lower, upper);
            box.Overlap(lower, upper);
        }
        // Each quadric is bounded within the box left so far, and its own BBox is read back
        // afterwards, so a later quadric gains from the earlier ones. The limits are copies, so
        // box itself changes only through Overlap.
        for (Quadric_Struct* quadric : quadrics) {
            Vector limit_min = box.min, limit_max = box.max;
            Compute_Quadric_BBox(quadric, limit_min, limit_max);
            Box_Corners(quadric->BBox, lower, upper);
            box.Overlap(lower, upper);
        }
    } else {
        box = {{BOUND_HUGE, BOUND_HUGE, BOUND_HUGE}, {-BOUND_HUGE, -BOUND_HUGE, -BOUND_HUGE}};
        for (Object_Struct* child = csg.Children; child != nullptr; child = child->Sibling) {
            Box_Corners(child->BBox, lower, upper);
            box.Enclose(lower, upper);
        }
    }

    // Also catches a union or merge without children, whose starting box is still inside out. The
    // old box then stays. A flat box, with min equal to max, passes.
    if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z) {
        Warning(0, "Degenerate CSG bounding box (not used!).");
        return;
    }

    const Vector lengths = box.max - box.min;
    const double new_volume = lengths.x * lengths.y * lengths.z;
    const Vector old_lengths = csg.BBox.Lengths.To_Vector();
    const double old_volume = old_lengths.x * old_lengths.y * old_lengths.z;
    // The negated test also keeps the old box when a volume is NaN. An old box of 2 by 2 by 2 has
    // volume 8, so a new one of 1 by 2 by 3 replaces it, but one of equal volume does not.
    if (!(new_volume < old_volume))
        return;
    // One side that is too long makes the whole box infinite, even if the other two are short.
    if (lengths.x > CRITICAL_LENGTH || lengths.y > CRITICAL_LENGTH || lengths.z > CRITICAL_LENGTH)
        csg.BBox = Infinite_BBox();
    else
        csg.BBox = Make_BBox(box.min, box.max);
}

// Adds to *count the textures of the children that contain the point, descending into nested
// compounds with the same running count. With textures null it only counts, so the caller can size
// the array first; both passes must see the same point and children.
void Find_CSG_Textures(Compound_Object_Struct* csg, const Vector& point, int* count, Texture_Struct** textures)
{
    Object_Struct* child = csg->Children;
    // Of a difference only the first-written child, the last in the list, gives its texture.
    if (csg->Type & DIFFERENCE_TYPE_FLAG)
        while (child != nullptr && child->Sibling != nullptr)
            child = child->Sibling;
    for (; child != nullptr; child = child->Sibling) {
        if (!Inside_Object(point, child))
            continue;
        // A compound child contributes through its own children, and its own Texture is not looked
        // at. A simple child without a texture is not counted.
        if (child->Type & COMPOUND_TYPE_FLAG)
            Find_CSG_Textures(static_cast<Compound_Object_Struct*>(child), point, count, textures);
        else if (child->Texture != nullptr) {
            if (textures != nullptr)
                textures[*count] = child->Texture;
            ++*count;
        }
    }
}

void Determine_CSG_Textures(CSG_Struct* csg, const Vector& point, int* count, Texture_Struct*** textures,
                            double** weights)
{
    int needed = 0;
    Find_CSG_Textures(csg, point, &needed, nullptr);
    if (needed == 0)
        Error("No textures in multi-texture CSG object.");
    // Must come between the two passes: it gets the count and the addresses of both list pointers,
    // so the lists are read through those pointers only after the call.
    Reinitialize_Lighting_Code(needed, textures, weights);
    int filled = 0;
    Find_CSG_Textures(csg, point, &filled, *textures);
    // The textures share the weight equally: three give 1/3 each. A texture found through two
    // children is listed twice and so counts double.
    for (int i = 0; i < filled; i++)
        (*weights)[i] = 1.0 / filled;
    *count = filled;
}
