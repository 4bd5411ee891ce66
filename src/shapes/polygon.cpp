// The flat polygon. Set-up builds a frame (U, V, W) at the first point with W normal to the polygon,
// stores the points as (u, v) in it, and makes Trans the map from that frame to the world; a ray is met
// with the plane z = 0 of the frame and the point is tested by its crossing number.
#include "shapes/polygon.h"

#include <algorithm>
#include <cmath>

#include "foundation/userio.h"
#include "shapes/shape_common.h"

namespace {

constexpr double SAME_POINT = 1e-10;        // squared distance below which a point repeats the first one
constexpr double COLLINEAR = 1e-10;         // squared cross product below which two offsets are parallel
constexpr double OFF_PLANE = 1e-10;         // a point farther than this from the plane makes it degenerate
constexpr double PARALLEL_EPSILON = 1e-10;  // |local direction z| below this: the ray runs along the plane
constexpr double MIN_DEPTH = 1e-8;          // along the normalised local ray
constexpr double UNSET_EXTENT = 2e10;       // the box's starting limits, beyond any point
constexpr double THIN_AXIS = 0.001;         // an axis shorter than this gets this much room on each side

void Set_Normal(Polygon_Struct& polygon)
{
    Vector normal;
    MTransNormal(normal, {0.0, 0.0, 1.0}, *polygon.Trans);
    polygon.Normal = Normalize(normal);
}

// The frame transform: a world point p goes to ((p - o).U, (p - o).V, (p - o).W).
void Set_Frame(Transform_Struct& trans, const Vector& o, const Vector& u, const Vector& v, const Vector& w)
{
    Matrix& inverse = trans.Inverse_Matrix;
    MIdentity(inverse);
    for (int row = 0; row < 3; row++) {
        inverse[row][0] = u[row];
        inverse[row][1] = v[row];
        inverse[row][2] = w[row];
    }
    inverse[3][0] = -Dot(o, u);
    inverse[3][1] = -Dot(o, v);
    inverse[3][2] = -Dot(o, w);
    MInvers(trans.Forward_Matrix, inverse);
}

bool All_Polygon_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& polygon = static_cast<Polygon_Struct&>(*object);
    double depth;
    if (!intersect_poylgon(ray, &polygon, &depth))
        return false;
    return Push_Unless_Clipped(hits, polygon, ray, depth);
}

bool Inside_Polygon(const Vector&, Object_Struct*)
{
    return false;
}

void Polygon_Normal(Vector& result, Object_Struct* object, const istk_entry&)
{
    result = static_cast<const Polygon_Struct&>(*object).Normal;
}

void Transform_Polygon(Object_Struct* object, const Transform_Struct& trans)
{
    auto& polygon = static_cast<Polygon_Struct&>(*object);
    Compose_Into_Trans(polygon, trans);
    Set_Normal(polygon);
    Compute_Polygon_BBox(&polygon);
}

void Invert_Polygon(Object_Struct*) {}

// The copy shares the points.
Object_Struct* Copy_Polygon(Object_Struct* object)
{
    Polygon_Struct* copy = Copy_Shape_Record<Polygon_Struct>(object);
    if (copy->Points_Data != nullptr)
        copy->Points_Data->References++;
    return copy;
}

void Destroy_Polygon(Object_Struct* object)
{
    auto& polygon = static_cast<Polygon_Struct&>(*object);
    if (Polygon_Data_Struct* data = polygon.Points_Data; data != nullptr && --data->References == 0) {
        Free_Counted_Array(data->Points);
        Delete_Counted(data);
    }
    Destroy_Shape<Polygon_Struct>(object);
}

}  // namespace

const Methods_Struct Polygon_Methods = {
    .All_Intersections = All_Polygon_Intersections,
    .Inside = Inside_Polygon,
    .Normal = Polygon_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_Polygon,
    .Translate = Forward_To_Transform<Transform_Polygon>,
    .Rotate = Forward_To_Transform<Transform_Polygon>,
    .Scale = Forward_To_Transform<Transform_Polygon>,
    .Transform = Transform_Polygon,
    .Invert = Invert_Polygon,
    .Destroy = Destroy_Polygon,
};

Polygon_Struct* Create_Polygon()
{
    Polygon_Struct* polygon = New_Shape<Polygon_Struct>(Polygon_Methods);
    polygon->Trans = Create_Transform();
    return polygon;
}

void Compute_Polygon(Polygon_Struct* polygon, int number, const Vector* points)
{
    if (polygon->Points_Data != nullptr)
        Error("Polygon data already computed.");
    auto* data = New_Counted<Polygon_Data_Struct>("polygon points");
    data->Number_Of_Points = number;
    data->Points = New_Counted_Array<UV_Vect>(static_cast<size_t>(std::max(number, 0)), "polygon points");
    polygon->Points_Data = data;

    // Two offsets from the first point that span the plane: the first that is not the first point again,
    // and the first after it that is not parallel to it.
    const Vector o = points[0];
    Vector a, b, w;
    int i = 1;
    while (i < number && !(Dot(points[i] - o, points[i] - o) > SAME_POINT))
        i++;
    bool spanned = false;
    if (i < number) {
        a = points[i] - o;
        for (int j = i + 1; j < number && !spanned; j++) {
            const Vector d = points[j] - o;
            const Vector normal = Cross(a, d);
            if (Dot(d, d) > SAME_POINT && Dot(normal, normal) > COLLINEAR) {
                b = d;
                w = normal;
                spanned = true;
            }
        }
    }
    if (!spanned) {
        // Nothing to build a frame from: the identity Trans stays and every point is (0, 0).
        polygon->Flags |= DEGENERATE_FLAG;
        Warning(0, "Points in polygon are co-linear. Ignoring polygon.");
        Compute_Polygon_BBox(polygon);
        return;
    }

    const Vector u_axis = Normalize(Cross(b, w));
    const Vector v_axis = Normalize(Cross(w, u_axis));
    const Vector w_axis = Normalize(w);
    Set_Frame(*polygon->Trans, o, u_axis, v_axis, w_axis);

    for (int k = 0; k < number; k++) {
        const Vector d = points[k] - o;
        if (std::abs(Dot(d, w_axis)) > OFF_PLANE) {
            polygon->Flags |= DEGENERATE_FLAG;
            Warning(0, "Points in polygon are not co-planar. Ignoring polygons.");
        }
        data->Points[k] = {Dot(d, u_axis), Dot(d, v_axis)};
    }
    Set_Normal(*polygon);
    Compute_Polygon_BBox(polygon);
}

void Compute_Polygon_BBox(Polygon_Struct* polygon)
{
    Vector lower(UNSET_EXTENT, UNSET_EXTENT, UNSET_EXTENT);
    Vector upper(-UNSET_EXTENT, -UNSET_EXTENT, -UNSET_EXTENT);
    const Polygon_Data_Struct* data = polygon->Points_Data;
    if (data == nullptr)
        return;  // no points yet: the box stays as it is
    for (int k = 0; k < data->Number_Of_Points; k++) {
        Vector p;
        MTransPoint(p, {data->Points[k].u, data->Points[k].v, 0.0}, *polygon->Trans);
        for (int axis = 0; axis < 3; axis++) {
            lower[axis] = std::min(lower[axis], p[axis]);
            upper[axis] = std::max(upper[axis], p[axis]);
        }
    }
    Vector lengths = upper - lower;
    for (int axis = 0; axis < 3; axis++) {
        if (std::abs(lengths[axis]) < THIN_AXIS) {
            lower[axis] -= THIN_AXIS;
            lengths[axis] += 2.0 * THIN_AXIS;
        }
    }
    polygon->BBox = {Float_Vector(lower), Float_Vector(lengths)};
}

bool intersect_poylgon(const Ray_Struct& ray, const Polygon_Struct* polygon, double* depth)
{
    if ((polygon->Flags & DEGENERATE_FLAG) != 0)
        return false;
    Count(STAT_POLYGON_TESTS);

    const Local_Ray local = To_Local_Normalized(ray, *polygon->Trans);
    if (std::abs(local.direction.z) < PARALLEL_EPSILON)
        return false;
    const double t = -local.origin.z / local.direction.z;
    *depth = t;
    if (!(t >= MIN_DEPTH && t <= MAX_DISTANCE))
        return false;
    const Polygon_Data_Struct* data = polygon->Points_Data;
    if (!in_polygon(data->Number_Of_Points, data->Points, local.origin.x + t * local.direction.x,
                    local.origin.y + t * local.direction.y))
        return false;
    Count(STAT_POLYGON_TESTS_SUCCEEDED);
    *depth = local.World_Depth(t);
    return true;
}

// A horizontal line through the point crosses each edge to its right or not; an edge counts when its ends
// lie on different sides of the line (an end on the line counts as above), so an outline passing through
// a vertex is crossed once there.
bool in_polygon(int number, const UV_Vect* points, double u, double v)
{
    bool inside = false;
    UV_Vect first = points[0];
    UV_Vect vtx0 = points[0];
    UV_Vect vtx1 = points[1];
    bool above0 = v <= vtx0.v;
    for (int i = 1; i < number;) {
        const bool above1 = v <= vtx1.v;
        if (above0 != above1 && above1 == ((vtx0.u - vtx1.u) * (vtx1.v - v) >= (vtx1.u - u) * (vtx0.v - vtx1.v)))
            inside = !inside;

        if (i >= number - 2 || vtx1.u != first.u || vtx1.v != first.v) {
            if (i + 1 >= number)
                break;  // that was the last edge
            vtx0 = vtx1;
            vtx1 = points[i + 1];
            above0 = above1;
            i += 1;
        } else {
            // vtx1 closed the outline; the next one starts after it.
            vtx0 = first = points[i + 1];
            above0 = v <= vtx0.v;
            vtx1 = points[i + 2];
            i += 2;
        }
    }
    return inside;
}
