// What every shape repeats, written once: making the record, taking a ray into the shape's frame, the
// clip test and push of a hit, forwarding a transform to the shape's own Transform, composing into Trans,
// and copying and destroying the record. Shapes include this in their sources only.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/matrices.h"
#include "foundation/objects.h"
#include "foundation/qvx_mem.h"

inline constexpr double MAX_DISTANCE = 1e7;  // the upper end of most depth windows

// A ray in a shape's frame. length is that of the local direction before it was normalised (1 when it was
// not), so a depth along the normalised local ray becomes a world depth by dividing by it.
struct Local_Ray
{
    Vector origin;
    Vector direction;
    double length = 1.0;

    Vector At(double t) const { return origin + direction * t; }
    double World_Depth(double t) const { return t / length; }
};

// Through the inverse transform; the direction keeps its length, so depths stay world depths.
inline Local_Ray To_Local(const Ray_Struct& ray, const Transform_Struct* trans)
{
    if (trans == nullptr)
        return {ray.Origin, ray.Direction};
    return {Point_Times(ray.Origin, trans->Inverse_Matrix), Direction_Times(ray.Direction, trans->Inverse_Matrix)};
}

// Through the inverse transform with the local direction normalised.
inline Local_Ray To_Local_Normalized(const Ray_Struct& ray, const Transform_Struct& trans)
{
    Local_Ray local = To_Local(ray, &trans);
    local.length = Root_Of(Dot(local.direction, local.direction));  // Length(local.direction)
    local.direction /= local.length;
    return local;
}

// To_Local_Normalized with the x and y columns of the matrix side by side in the two lanes of SSE2
// registers and z alone. Every lane makes the products and sums of Point_Times, Direction_Times and Length
// in their order, and each component is divided by the length, so the result is the same to the last bit.
// Cones and cylinders use it, whose tests are mostly of shadow rays that miss; in the other shapes the
// compiler's own code costs less.
inline Local_Ray To_Local_Normalized_Paired(const Ray_Struct& ray, const Transform_Struct& trans)
{
#if !defined(__SSE2__)
    return To_Local_Normalized(ray, trans);
#else
    const Matrix& m = trans.Inverse_Matrix;
    const Vector& p = ray.Origin;
    const Vector& d = ray.Direction;
    const __m128d row0 = _mm_loadu_pd(&m[0][0]);
    const __m128d row1 = _mm_loadu_pd(&m[1][0]);
    const __m128d row2 = _mm_loadu_pd(&m[2][0]);
    __m128d origin = _mm_mul_pd(_mm_set1_pd(p.x), row0);
    origin = _mm_add_pd(origin, _mm_mul_pd(_mm_set1_pd(p.y), row1));
    origin = _mm_add_pd(origin, _mm_mul_pd(_mm_set1_pd(p.z), row2));
    origin = _mm_add_pd(origin, _mm_loadu_pd(&m[3][0]));
    __m128d direction = _mm_mul_pd(_mm_set1_pd(d.x), row0);
    direction = _mm_add_pd(direction, _mm_mul_pd(_mm_set1_pd(d.y), row1));
    direction = _mm_add_pd(direction, _mm_mul_pd(_mm_set1_pd(d.z), row2));
    double direction_z = d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2];

    Local_Ray local;
    local.origin.z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
    const __m128d squares = _mm_mul_pd(direction, direction);
    local.length = Root_Of(_mm_cvtsd_f64(squares) + _mm_cvtsd_f64(_mm_unpackhi_pd(squares, squares)) +
                           direction_z * direction_z);
    direction = _mm_div_pd(direction, _mm_set1_pd(local.length));
    direction_z /= local.length;
    _mm_storeu_pd(&local.origin.x, origin);
    _mm_storeu_pd(&local.direction.x, direction);
    local.direction.z = direction_z;
    return local;
#endif
}

inline Vector Ray_Point(const Ray_Struct& ray, double depth)
{
    return ray.Origin + ray.Direction * depth;
}

// Fills the stack's top entry with a hit at the world point and completes the push: Depth, Point, UV = (x,
// y), Object, Shape_Int1, CSG null. fill_extra(entry) adds the shape's own values before the push completes.
template <class Extra>
inline void Push_Hit(istack_struct& hits, Object_Struct& object, double depth, const Vector& point, int shape_int1,
                     Extra&& fill_extra)
{
    istk_entry& entry = Stack_Top(hits);
    entry.Depth = depth;
    entry.Point = point;
    entry.UV = {point.x, point.y};
    entry.Object = &object;
    entry.Shape_Int1 = shape_int1;
    entry.CSG = nullptr;
    fill_extra(entry);
    incstack(hits);
}

// The same unless the object's clipping list cuts the point away; true when pushed.
template <class Extra>
inline bool Push_Unless_Clipped(istack_struct& hits, Object_Struct& object, double depth, const Vector& point,
                                int shape_int1, Extra&& fill_extra)
{
    if (!Point_In_Clip(point, object.Clip))
        return false;
    Push_Hit(hits, object, depth, point, shape_int1, fill_extra);
    return true;
}

inline bool Push_Unless_Clipped(istack_struct& hits, Object_Struct& object, double depth, const Vector& point,
                                int shape_int1 = 0)
{
    return Push_Unless_Clipped(hits, object, depth, point, shape_int1, [](istk_entry&) {});
}

// The hit at depth along the world ray.
inline bool Push_Unless_Clipped(istack_struct& hits, Object_Struct& object, const Ray_Struct& ray, double depth)
{
    return Push_Unless_Clipped(hits, object, depth, Ray_Point(ray, depth));
}

// The world normal of a local normal: through the transform's normal matrix, then unit length.
inline Vector World_Normal(const Vector& local_normal, const Transform_Struct* trans)
{
    if (trans == nullptr)
        return local_normal;
    return Normalize(Normal_Times_Transpose(local_normal, trans->Inverse_Matrix));
}

inline Vector Local_Point(const Vector& point, const Transform_Struct* trans)
{
    return trans == nullptr ? point : Point_Times(point, trans->Inverse_Matrix);
}

// Appends the transform to the shape's Trans, made (identity) when missing.
inline void Compose_Into_Trans(Object_Struct& object, const Transform_Struct& trans)
{
    if (object.Trans == nullptr)
        object.Trans = Create_Transform();
    Compose_Transforms(*object.Trans, trans);
}

// A Translate, Rotate or Scale slot that hands the change, as a transform, to the shape's Transform.
template <void (*Shape_Transform)(Object_Struct*, const Transform_Struct&)>
void Forward_To_Transform(Object_Struct* object, const Vector&, const Transform_Struct& trans)
{
    Shape_Transform(object, trans);
}

// A new record with the shape's defaults and the common head (see Object_Struct). Shape::What names the
// allocation.
template <class Shape> Shape* New_Shape(const Methods_Struct& methods)
{
    Shape* shape = New_Counted<Shape>(Shape::What);
    shape->Methods = &methods;
    return shape;
}

// The whole record copied, with its own duplicate of Trans; the generic Copy_Object rebuilds the head.
// A shape that owns more copies that after calling this.
template <class Shape> Shape* Copy_Shape_Record(Object_Struct* object)
{
    Shape* copy = New_Counted<Shape>(Shape::What);
    *copy = static_cast<const Shape&>(*object);
    copy->Trans = Copy_Transform(object->Trans);
    return copy;
}

template <class Shape> Object_Struct* Copy_Shape(Object_Struct* object)
{
    return Copy_Shape_Record<Shape>(object);
}

// Frees Trans and the record; a shape that owns more frees that first.
template <class Shape> void Destroy_Shape(Object_Struct* object)
{
    Destroy_Transform(object->Trans);
    Delete_Counted(static_cast<Shape*>(object));
}

inline void Toggle_Inverted(Object_Struct* object)
{
    object->Flags ^= INVERTED_FLAG;
}
