// The flat and the smooth triangle. A hit is found on the triangle's plane and tested against the three
// edges in the coordinate plane most nearly parallel to the triangle; the vertices are ordered so that
// the inside lies on the same side of every edge there.
#include "shapes/triangle.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "shapes/shape_common.h"

namespace {

constexpr double PARALLEL_EPSILON = 1e-10;  // |Face_Normal . direction| below this: the ray runs along the plane
constexpr double MIN_DEPTH = 1e-6;
constexpr double BOX_MARGIN = 1e-10;       // the box is widened by this, so a flat axis has some thickness
constexpr double NEAR_VERTEX1 = 1e-10;     // an interpolation parameter this small is at Vertex1
constexpr double SOLVABLE_SQUARE = 1e-10;  // a squared determinant or span this small cannot be divided by

// x when its magnitude is the largest, then y, else z; ties go to the later axis.
unsigned Largest_Axis(const Vector& v)
{
    const double a = std::abs(v.x);
    const double b = std::abs(v.y);
    const double c = std::abs(v.z);
    if (a > b && a > c)
        return 0;
    if (b > c)
        return 1;
    return 2;
}

// The two axes left when the dominant one is dropped.
struct Projection
{
    int a;
    int b;
};

Projection Projection_Of(unsigned dominant_axis)
{
    switch (dominant_axis) {
    case 0:
        return {1, 2};
    case 1:
        return {0, 2};
    default:
        return {0, 1};
    }
}

void Compute_Smooth_Triangle(Smooth_Triangle_Struct& triangle)
{
    triangle.Interpolation_Axis = Largest_Axis(triangle.Vertex3 - triangle.Vertex2);
    const Vector e = Normalize(triangle.Vertex2 - triangle.Vertex3);
    const Vector w = triangle.Vertex1 - triangle.Vertex3;
    // The unit vector from the edge Vertex2-Vertex3 towards Vertex1, across the edge, reversed.
    const Vector p = Normalize(e * Dot(w, e) - w);
    triangle.Interpolation_Vector = p / -Dot(p, w);
}

// The vertex normals lie on one side of the face, all of them.
bool Normals_Agree(const Smooth_Triangle_Struct& triangle)
{
    const double c1 = Dot(triangle.Face_Normal, triangle.Vertex_Normal1);
    const double c2 = Dot(triangle.Face_Normal, triangle.Vertex_Normal2);
    const double c3 = Dot(triangle.Face_Normal, triangle.Vertex_Normal3);
    return (c1 < 0.0 && c2 < 0.0 && c3 < 0.0) || (c1 > 0.0 && c2 > 0.0 && c3 > 0.0);
}

// The push of a triangle with a clipping list, whose tests may call anything.
[[gnu::noinline]] bool Push_Clipped_Triangle_Hit(Triangle_Struct& triangle, const Ray_Struct& ray, istack_struct& hits,
                                                 double depth)
{
    return Push_Unless_Clipped(hits, triangle, ray, depth);
}

// Without a clipping list the test and the push make no call, so they save no registers.
bool All_Triangle_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& triangle = static_cast<Triangle_Struct&>(*object);
    double depth;
    if (!Intersect_Triangle(ray, &triangle, &depth))
        return false;
    if (triangle.Clip != nullptr)
        return Push_Clipped_Triangle_Hit(triangle, ray, hits, depth);
    Push_Hit(hits, triangle, depth, Ray_Point(ray, depth), 0, [](istk_entry&) {});
    return true;
}

bool Inside_Triangle(const Vector&, Object_Struct*)
{
    return false;
}

void Triangle_Normal(Vector& result, Object_Struct* object, const istk_entry&)
{
    result = static_cast<const Triangle_Struct&>(*object).Face_Normal;
}

// The vertex normals blended across the face: along the line from Vertex1 through the point, s runs from 0
// at Vertex1 to 1 at the opposite edge, which it meets at the fraction u from Vertex2 to Vertex3.
void Smooth_Triangle_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& triangle = static_cast<const Smooth_Triangle_Struct&>(*object);
    const Vector from_vertex1 = hit.Point - triangle.Vertex1;
    const double s = Dot(triangle.Interpolation_Vector, from_vertex1);
    if (s < NEAR_VERTEX1) {
        result = triangle.Vertex_Normal1;
        return;
    }
    const int k = static_cast<int>(triangle.Interpolation_Axis);
    const double u =
        (from_vertex1[k] / s + triangle.Vertex1[k] - triangle.Vertex2[k]) / (triangle.Vertex3[k] - triangle.Vertex2[k]);
    const Vector on_edge = triangle.Vertex_Normal2 + u * (triangle.Vertex_Normal3 - triangle.Vertex_Normal2);
    result = Normalize(triangle.Vertex_Normal1 + s * (on_edge - triangle.Vertex_Normal1));
}

bool Is_Degenerate(const Object_Struct& object)
{
    return (object.Flags & DEGENERATE_FLAG) != 0;
}

void Transform_Triangle(Object_Struct* object, const Transform_Struct& trans)
{
    auto& triangle = static_cast<Triangle_Struct&>(*object);
    if (Is_Degenerate(triangle))
        return;
    MTransPoint(triangle.Vertex1, triangle.Vertex1, trans);
    MTransPoint(triangle.Vertex2, triangle.Vertex2, trans);
    MTransPoint(triangle.Vertex3, triangle.Vertex3, trans);
    Compute_Triangle(&triangle, false);
}

void Translate_Triangle(Object_Struct* object, const Vector& offset, const Transform_Struct&)
{
    auto& triangle = static_cast<Triangle_Struct&>(*object);
    if (Is_Degenerate(triangle))
        return;
    triangle.Vertex1 += offset;
    triangle.Vertex2 += offset;
    triangle.Vertex3 += offset;
    Compute_Triangle(&triangle, false);
}

void Scale_Triangle(Object_Struct* object, const Vector& factors, const Transform_Struct&)
{
    auto& triangle = static_cast<Triangle_Struct&>(*object);
    if (Is_Degenerate(triangle))
        return;
    triangle.Vertex1 *= factors;
    triangle.Vertex2 *= factors;
    triangle.Vertex3 *= factors;
    Compute_Triangle(&triangle, false);
}

// The vertex normals move as normals do and keep the lengths the transform gives them; the blended normal
// is normalised anyway.
void Transform_Smooth_Triangle(Object_Struct* object, const Transform_Struct& trans)
{
    auto& triangle = static_cast<Smooth_Triangle_Struct&>(*object);
    if (Is_Degenerate(triangle))
        return;
    MTransPoint(triangle.Vertex1, triangle.Vertex1, trans);
    MTransPoint(triangle.Vertex2, triangle.Vertex2, trans);
    MTransPoint(triangle.Vertex3, triangle.Vertex3, trans);
    MTransNormal(triangle.Vertex_Normal1, triangle.Vertex_Normal1, trans);
    MTransNormal(triangle.Vertex_Normal2, triangle.Vertex_Normal2, trans);
    MTransNormal(triangle.Vertex_Normal3, triangle.Vertex_Normal3, trans);
    Compute_Triangle(&triangle, true);
}

void Translate_Smooth_Triangle(Object_Struct* object, const Vector& offset, const Transform_Struct&)
{
    auto& triangle = static_cast<Smooth_Triangle_Struct&>(*object);
    if (Is_Degenerate(triangle))
        return;
    triangle.Vertex1 += offset;
    triangle.Vertex2 += offset;
    triangle.Vertex3 += offset;
    Compute_Triangle(&triangle, true);
}

void Scale_Smooth_Triangle(Object_Struct* object, const Vector& factors, const Transform_Struct&)
{
    auto& triangle = static_cast<Smooth_Triangle_Struct&>(*object);
    if (Is_Degenerate(triangle))
        return;
    triangle.Vertex1 *= factors;
    triangle.Vertex2 *= factors;
    triangle.Vertex3 *= factors;
    for (Vector* normal : {&triangle.Vertex_Normal1, &triangle.Vertex_Normal2, &triangle.Vertex_Normal3})
        *normal = Normalize({normal->x / factors.x, normal->y / factors.y, normal->z / factors.z});
    Compute_Triangle(&triangle, true);
}

void Invert_Triangle(Object_Struct*) {}

}  // namespace

const Methods_Struct Triangle_Methods = {
    .All_Intersections = All_Triangle_Intersections,
    .Inside = Inside_Triangle,
    .Normal = Triangle_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_Shape<Triangle_Struct>,
    .Translate = Translate_Triangle,
    .Rotate = Forward_To_Transform<Transform_Triangle>,
    .Scale = Scale_Triangle,
    .Transform = Transform_Triangle,
    .Invert = Invert_Triangle,
    .Destroy = Destroy_Shape<Triangle_Struct>,
};

const Methods_Struct Smooth_Triangle_Methods = {
    .All_Intersections = All_Triangle_Intersections,
    .Inside = Inside_Triangle,
    .Normal = Smooth_Triangle_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_Shape<Smooth_Triangle_Struct>,
    .Translate = Translate_Smooth_Triangle,
    .Rotate = Forward_To_Transform<Transform_Smooth_Triangle>,
    .Scale = Scale_Smooth_Triangle,
    .Transform = Transform_Smooth_Triangle,
    .Invert = Invert_Triangle,
    .Destroy = Destroy_Shape<Smooth_Triangle_Struct>,
};

const Methods_Struct Smooth_Color_Triangle_Methods = Smooth_Triangle_Methods;

Triangle_Struct* Create_Triangle()
{
    Triangle_Struct* triangle = New_Shape<Triangle_Struct>(Triangle_Methods);
    triangle->Type = PATCH_TYPE_FLAG;
    return triangle;
}

Smooth_Triangle_Struct* Create_Smooth_Triangle()
{
    Smooth_Triangle_Struct* triangle = New_Shape<Smooth_Triangle_Struct>(Smooth_Triangle_Methods);
    triangle->Type = PATCH_TYPE_FLAG;
    return triangle;
}

bool Compute_Triangle(Triangle_Struct* triangle, bool smooth)
{
    const Vector normal = Cross(triangle->Vertex1 - triangle->Vertex2, triangle->Vertex3 - triangle->Vertex2);
    const double length = Length(normal);
    if (length == 0.0) {
        triangle->Flags |= DEGENERATE_FLAG;
        return false;
    }
    triangle->Face_Normal = normal / length;
    triangle->Plane_Distance = -Dot(triangle->Face_Normal, triangle->Vertex1);
    triangle->Dominant_Axis = Largest_Axis(triangle->Face_Normal);

    // Order the vertices so that the edge test of Intersect_Triangle sees the inside on one side of each
    // edge. The plane stays as computed from the order given.
    const auto [a, b] = Projection_Of(triangle->Dominant_Axis);
    const Vector& v1 = triangle->Vertex1;
    const Vector& v2 = triangle->Vertex2;
    const Vector& v3 = triangle->Vertex3;
    const bool reversed = (v2[a] - v3[a]) * (v2[b] - v1[b]) < (v2[a] - v1[a]) * (v2[b] - v3[b]);
    if (reversed) {
        std::swap(triangle->Vertex1, triangle->Vertex2);
        if (smooth) {
            auto& smooth_triangle = static_cast<Smooth_Triangle_Struct&>(*triangle);
            std::swap(smooth_triangle.Vertex_Normal1, smooth_triangle.Vertex_Normal2);
        }
    }

    bool accepted = true;
    if (smooth) {
        auto& smooth_triangle = static_cast<Smooth_Triangle_Struct&>(*triangle);
        Compute_Smooth_Triangle(smooth_triangle);
        if (!Normals_Agree(smooth_triangle)) {
            triangle->Flags |= DEGENERATE_FLAG;
            accepted = false;
        }
    }
    Compute_Triangle_BBox(triangle);
    return accepted;
}

void Compute_Triangle_BBox(Triangle_Struct* triangle)
{
    Vector lower = triangle->Vertex1;
    Vector upper = triangle->Vertex1;
    for (const Vector* vertex : {&triangle->Vertex2, &triangle->Vertex3}) {
        for (int axis = 0; axis < 3; axis++) {
            lower[axis] = std::min(lower[axis], (*vertex)[axis]);
            upper[axis] = std::max(upper[axis], (*vertex)[axis]);
        }
    }
    const Vector margin(BOX_MARGIN, BOX_MARGIN, BOX_MARGIN);
    triangle->BBox = Make_BBox(lower - margin, upper + margin);
}

bool Intersect_Triangle(const Ray_Struct& ray, const Triangle_Struct* triangle, double* depth)
{
    Count(STAT_TRIANGLE_TESTS);
    if (Is_Degenerate(*triangle))
        return false;

    const double along_normal = Dot(triangle->Face_Normal, ray.Direction);
    if (std::abs(along_normal) < PARALLEL_EPSILON)
        return false;
    *depth = -(Dot(triangle->Face_Normal, ray.Origin) + triangle->Plane_Distance) / along_normal;
    if (!(*depth >= MIN_DEPTH && *depth <= MAX_DISTANCE))
        return false;

    // The hit (s, t) and the vertices in the projection; a point on an edge passes.
    const auto [a, b] = Projection_Of(triangle->Dominant_Axis);
    const double s = ray.Origin[a] + *depth * ray.Direction[a];
    const double t = ray.Origin[b] + *depth * ray.Direction[b];
    const Vector* vertices[3] = {&triangle->Vertex1, &triangle->Vertex2, &triangle->Vertex3};
    for (int edge = 0; edge < 3; edge++) {
        const Vector& from = *vertices[edge];
        const Vector& to = *vertices[(edge + 1) % 3];
        if ((to[b] - t) * (to[a] - from[a]) > (to[b] - from[b]) * (to[a] - s))
            return false;
    }
    Count(STAT_TRIANGLE_TESTS_SUCCEEDED);
    return true;
}

double Calculate_Smooth_T(const Vector& point, const Vector& v1, const Vector& v2, const Vector& v3)
{
    const Vector d = point - v1;
    const Vector e = v2 - v3;

    // The edge parameter from the first pair of components whose 2x2 system can be solved.
    double u;
    double det = d.x * e.y - d.y * e.x;
    if (det * det >= SOLVABLE_SQUARE)
        u = (d.x * (v2.y - v1.y) - d.y * (v2.x - v1.x)) / det;
    else if (det = d.x * e.z - e.x * d.z; det * det >= SOLVABLE_SQUARE)
        u = (d.x * (v2.z - v1.z) - d.z * (v2.x - v1.x)) / det;
    else if (det = e.z * d.y - e.y * d.z; det * det >= SOLVABLE_SQUARE)
        u = (d.y * (v2.z - v1.z) - d.z * (v2.y - v1.y)) / det;
    else {
        std::fputs("all determinants too small\n", stderr);
        return 0.0;
    }

    const Vector on_edge = v2 + u * (v3 - v2);
    for (int axis = 0; axis < 3; axis++) {
        const double span = on_edge[axis] - v1[axis];
        if (span * span >= SOLVABLE_SQUARE)
            return d[axis] / span;
    }
    return 0.0;
}
