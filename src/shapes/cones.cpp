// The cone and the cylinder in their local frames: side by a quadratic, caps by planes at the two ends.
#include "shapes/cones.h"

#include <algorithm>
#include <cmath>

#include "foundation/userio.h"
#include "shapes/shape_common.h"

namespace {

constexpr double EQUAL_RADII = 1e-10;        // radii this close make a cylinder
constexpr double DEGENERATE_LENGTH = 1e-10;  // end points this close have no axis
constexpr double PARALLEL_EPSILON = 1e-10;   // a quadratic or direction term this small vanishes
constexpr double INSIDE_MARGIN = 1e-10;      // a closed solid shrinks by this, an open one grows
constexpr double MIN_DEPTH = 1e-6;           // along the normalised local ray

// The window is measured in units of the normalised local ray, before Hit_List::Add converts to
// world depth. Both ends are excluded, and a NaN fails the comparisons and so counts as a miss.
bool In_Window(double t)
{
    return t > MIN_DEPTH && t < MAX_DISTANCE;
}

bool Is_Cylinder(const Cone_Struct& cone)
{
    return (cone.Flags & CYLINDER_FLAG) != 0;
}

// Collects hits in the caller's array without a bounds check. Side_Hits adds at most two and
// Cap_Hits at most two, which is what MAX_CONE_HITS must cover.
struct Hit_List
{
    Cone_Intersection_Structure* list;
    double length;
    int count = 0;

    // Dividing by the length the local direction had before normalising gives the world depth:
    // with length 0.5, a local t of 2 is stored as depth 4.
    void Add(double t, int part) { list[count++] = {t / length, part}; }
};

void Side_Hits(const Cone_Struct& cone, const Vector& P, const Vector& D, Hit_List& hits)
{
    // The z range cuts the infinite surface down to the solid's length. For the cone it also drops
    // the mirrored half below the tip, which satisfies the same quadratic, because Cap_Distance is
    // not negative there.
    const auto side = [&](double t) {
        const double z = P.z + t * D.z;
        const double lower = Is_Cylinder(cone) ? 0.0 : cone.Cap_Distance;
        if (In_Window(t) && z >= lower && z <= 1.0)
            hits.Add(t, CONE_PART_SIDE);
    };

    if (Is_Cylinder(cone)) {
        const double a = D.x * D.x + D.y * D.y;
        // The ray runs along the axis and can meet only the caps; dividing by this a would blow
        // up.
        if (a <= PARALLEL_EPSILON)
            return;
        // b is half the usual linear coefficient, so the roots are (-b +- root) / a without
        // factors of 2 or 4. From (-3, 0, 0.5) along +x: a = 1, b = -3, c = 8, disc = 1, giving t
        // = 4 and t = 2. The farther root is added first, so the list is not sorted by depth.
        const double b = P.x * D.x + P.y * D.y;
        const double c = P.x * P.x + P.y * P.y - 1.0;
        const double disc = b * b - a * c;
        if (disc < 0.0)
            return;
        const double root = Root_Of(disc);
        side((root - b) / a);
        side((-b - root) / a);
        return;
    }

    const double a = D.x * D.x + D.y * D.y - D.z * D.z;
    const double b = P.x * D.x + P.y * D.y - P.z * D.z;
    const double c = P.x * P.x + P.y * P.y - P.z * P.z;
    // The cone's a changes sign with the steepness of the ray, so either root may be the nearer
    // one. When a vanishes the equation is 2bt + c = 0, and when b vanishes too no side hit is
    // recorded.
    if (std::abs(a) >= PARALLEL_EPSILON) {
        const double disc = b * b - a * c;
        if (disc < 0.0)
            return;
        const double root = Root_Of(disc);
        side((-b - root) / a);
        side((root - b) / a);
    } else if (std::abs(b) > PARALLEL_EPSILON)
        side(-c / (2.0 * b));  // along a generating line: one crossing
}

void Cap_Hits(const Cone_Struct& cone, const Vector& P, const Vector& D, Hit_List& hits)
{
    if ((cone.Flags & CLOSED_FLAG) == 0 || std::abs(D.z) <= PARALLEL_EPSILON)
        return;
    // Squared radii are compared, which saves a square root for each cap.
    const auto radius_squared_at = [&](double t) {
        const double x = P.x + t * D.x;
        const double y = P.y + t * D.y;
        return x * x + y * y;
    };
    double t = (1.0 - P.z) / D.z;
    if (radius_squared_at(t) <= 1.0 && In_Window(t))
        hits.Add(t, CONE_PART_CAP);

    // On the cone x^2 + y^2 = z^2 the radius at the small end equals Cap_Distance itself, hence
    // the squared limit. A cylinder has Cap_Distance 0 but radius 1, so it needs its own limit.
    // With a sharp cone the limit is 0 and the base shrinks to the tip.
    t = (cone.Cap_Distance - P.z) / D.z;
    const double base_limit = Is_Cylinder(cone) ? 1.0 : cone.Cap_Distance * cone.Cap_Distance;
    if (radius_squared_at(t) <= base_limit && In_Window(t))
        hits.Add(t, CONE_PART_BASE);
}

// The pushes of a cone with a clipping list, whose tests may call anything.
[[gnu::noinline]] bool Push_Clipped_Cone_Hits(Cone_Struct& cone, const Ray_Struct& ray, istack_struct& hits,
                                              const Cone_Intersection_Structure* list, int count)
{
    bool pushed = false;
    // The compound assignment does not short-circuit, so later hits are still tested and pushed
    // after one has succeeded.
    for (int i = 0; i < count; i++)
        pushed |= Push_Unless_Clipped(hits, cone, list[i].Depth, Ray_Point(ray, list[i].Depth), list[i].Part);
    return pushed;
}

// Kept out of line: most rays miss, and the miss then costs no saving of registers that only the pushes use.
// Without a clipping list the pushes make no call either.
[[gnu::noinline]] bool Push_Cone_Hits(Cone_Struct& cone, const Ray_Struct& ray, istack_struct& hits,
                                      const Cone_Intersection_Structure* list, int count)
{
    if (cone.Clip != nullptr)
        return Push_Clipped_Cone_Hits(cone, ray, hits, list, count);
    for (int i = 0; i < count; i++)
        Push_Hit(hits, cone, list[i].Depth, Ray_Point(ray, list[i].Depth), list[i].Part, [](istk_entry&) {});
    // The caller comes here only with count > 0, so without a clipping list at least one hit has
    // gone in.
    return true;
}

// The hits pass through a fixed array on the stack: intersect_cone fills it with world depths and
// part codes, and the push stores each part code in the entry, where Cone_Normal reads it back.
bool All_Cone_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& cone = static_cast<Cone_Struct&>(*object);
    Cone_Intersection_Structure list[MAX_CONE_HITS];
    const int count = intersect_cone(ray, &cone, list);
    return count > 0 && Push_Cone_Hits(cone, ray, hits, list, count);
}

bool Inside_Cone(const Vector& point, Object_Struct* object)
{
    const auto& cone = static_cast<Cone_Struct&>(*object);
    bool inside = false;
    if ((cone.Flags & DEGENERATE_FLAG) == 0) {
        // The sign of e decides who owns the surface: at local (1, 0, 0.5) on a cylinder r2 is 1,
        // which is outside when closed (limit 1 - 1e-10) and inside when open (limit 1 + 1e-10).
        // The z limits move the same way.
        const double e = (cone.Flags & CLOSED_FLAG) ? -INSIDE_MARGIN : INSIDE_MARGIN;
        const Vector p = Local_Point(point, cone.Trans);
        const double r2 = p.x * p.x + p.y * p.y;
        if (Is_Cylinder(cone))
            inside = r2 <= 1.0 + e && p.z >= -e && p.z <= 1.0 + e;
        else
            inside = r2 <= p.z * p.z + e && p.z >= cone.Cap_Distance - e && p.z <= 1.0 + e;
    }
    // A degenerate shape reaches this with inside still false, so once inverted it contains every
    // point.
    return (cone.Flags & INVERTED_FLAG) ? !inside : inside;
}

// At the tip the side normal vanishes; any unit vector serves there.
void Cone_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& cone = static_cast<Cone_Struct&>(*object);
    const Vector p = Local_Point(hit.Point, cone.Trans);
    Vector local;
    switch (hit.Shape_Int1) {
    case CONE_PART_BASE:
        local = {0.0, 0.0, -1.0};
        break;
    case CONE_PART_CAP:
        local = {0.0, 0.0, 1.0};
        break;
    default:
        // Half the gradient of the surface equation: (x, y, 0) for the cylinder, (x, y, -z) for
        // the cone. The missing factor of 2 disappears in the normalising below.
        local = Is_Cylinder(cone) ? Vector(p.x, p.y, 0.0) : Vector(p.x, p.y, -p.z);
        break;
    }
    const Vector normal = Normal_Times_Transpose(local, cone.Trans->Inverse_Matrix);
    const double length = Root_Of(Dot(normal, normal));  // Length(normal)
    result = length > 0.0 && std::isfinite(length) ? normal / length : Vector(1.0, 0.0, 0.0);
}

void Transform_Cone(Object_Struct* object, const Transform_Struct& trans)
{
    auto& cone = static_cast<Cone_Struct&>(*object);
    Compose_Into_Trans(cone, trans);
    Compute_Cone_BBox(&cone);
}

Cone_Struct* Create_Cone_Record(double base_radius, unsigned flags)
{
    auto* cone = New_Shape<Cone_Struct>(Cone_Methods);
    cone->Base_Radius = base_radius;
    cone->Flags = flags;
    // Compute_Cone_BBox passes Trans on to Recompute_BBox, so the transform has to exist before
    // the box is computed.
    cone->Trans = Create_Transform();
    Compute_Cone_BBox(cone);
    return cone;
}

// A zero radius scales the frame to nothing; the shape keeps the identity frame and is never hit.
void Make_Degenerate(Cone_Struct& cone)
{
    // The flag goes on before the box is computed, because it makes Compute_Cone_BBox use the end
    // points instead of the local unit frame.
    cone.Flags |= DEGENERATE_FLAG;
    cone.Cap_Distance = 0.0;
    Compute_Cone_BBox(&cone);
}

}  // namespace

const Methods_Struct Cone_Methods = {
    .All_Intersections = All_Cone_Intersections,
    .Inside = Inside_Cone,
    .Normal = Cone_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_Shape<Cone_Struct>,
    .Translate = Forward_To_Transform<Transform_Cone>,
    .Rotate = Forward_To_Transform<Transform_Cone>,
    .Scale = Forward_To_Transform<Transform_Cone>,
    .Transform = Transform_Cone,
    .Invert = Toggle_Inverted,
    .Destroy = Destroy_Shape<Cone_Struct>,
};

Cone_Struct* Create_Cone()
{
    return Create_Cone_Record(0.0, CLOSED_FLAG);
}

Cone_Struct* Create_Cylinder()
{
    return Create_Cone_Record(1.0, CLOSED_FLAG | CYLINDER_FLAG);
}

void Compute_Cone_Data(Object_Struct* object)
{
    auto& cone = static_cast<Cone_Struct&>(*object);
    if (std::abs(cone.Apex_Radius - cone.Base_Radius) < EQUAL_RADII) {
        cone.Flags |= CYLINDER_FLAG;
        return Compute_Cylinder_Data(object);
    }
    // After the swap Apex_Radius exceeds Base_Radius by at least EQUAL_RADII, so the division for
    // the tip distance has a positive denominator.
    if (cone.Base_Radius > cone.Apex_Radius) {
        std::swap(cone.Apex, cone.Base);
        std::swap(cone.Apex_Radius, cone.Base_Radius);
    }

    Vector axis = cone.Apex - cone.Base;
    const double length = Length(axis);
    if (length < DEGENERATE_LENGTH)
        Error("Degenerate cone/cylinder.");
    if (cone.Apex_Radius == 0.0)
        return Make_Degenerate(cone);
    axis /= length;

    // The tip lies where the radius would reach 0, beyond Base.
    const double tip_distance = length * cone.Base_Radius / (cone.Apex_Radius - cone.Base_Radius);
    // Similar triangles: with length 2 and radii 1 and 3 the tip is 2 * 1 / (3 - 1) = 1 beyond
    // Base, and Cap_Distance is 1 / (2 + 1) = 1/3. The frame starts at the tip and scales both
    // radius and length so that the wide end has z = 1 and radius 1.
    const Vector tip = cone.Base - axis * tip_distance;
    cone.Cap_Distance = tip_distance / (length + tip_distance);
    Compute_Coordinate_Transform(*cone.Trans, tip, axis, cone.Apex_Radius, length + tip_distance);
    Compute_Cone_BBox(&cone);
}

void Compute_Cylinder_Data(Object_Struct* object)
{
    auto& cone = static_cast<Cone_Struct&>(*object);
    Vector axis = cone.Apex - cone.Base;
    const double length = Length(axis);
    if (length < DEGENERATE_LENGTH)
        Error("Degenerate cylinder, base point = apex point.");
    if (cone.Apex_Radius == 0.0)
        return Make_Degenerate(cone);
    axis /= length;
    // Here the frame starts at Base, not at a tip, and the radius is taken from Apex_Radius alone.
    Compute_Coordinate_Transform(*cone.Trans, cone.Base, axis, cone.Apex_Radius, length);
    cone.Cap_Distance = 0.0;
    Compute_Cone_BBox(&cone);
}

void Compute_Cone_BBox(Cone_Struct* cone)
{
    if (cone->Flags & DEGENERATE_FLAG) {
        // The end points are world points, and Trans holds only the transforms given since.
        const Vector lower(std::min(cone->Apex.x, cone->Base.x), std::min(cone->Apex.y, cone->Base.y),
                           std::min(cone->Apex.z, cone->Base.z));
        const Vector upper(std::max(cone->Apex.x, cone->Base.x), std::max(cone->Apex.y, cone->Base.y),
                           std::max(cone->Apex.z, cone->Base.z));
        // The local box uses radius 1 over its whole height, since no part of the cone or cylinder
        // is wider than its end at z = 1.
        cone->BBox = Make_BBox(lower, upper);
    } else
        cone->BBox = Make_BBox({-1.0, -1.0, cone->Cap_Distance}, {1.0, 1.0, 1.0});
    Recompute_BBox(cone->BBox, cone->Trans);
}

int intersect_cone(const Ray_Struct& ray, const Cone_Struct* cone, Cone_Intersection_Structure* list)
{
    Count(STAT_CONE_CYLINDER_TESTS);
    // A degenerate shape still counts as tested, but its Trans is no frame for the quadratic, so
    // it leaves before the ray is transformed.
    if (cone->Flags & DEGENERATE_FLAG)
        return 0;
    const Local_Ray local = To_Local_Normalized_Paired(ray, *cone->Trans);
    Hit_List hits{list, local.length};
    Side_Hits(*cone, local.origin, local.direction, hits);
    Cap_Hits(*cone, local.origin, local.direction, hits);
    if (hits.count > 0)
        Count(STAT_CONE_CYLINDER_TESTS_SUCCEEDED);
    return hits.count;
}
