// The disc in its local frame: the ray meets the plane z = 0, and the point must lie on the ring.
#include "shapes/discs.h"

#include <cmath>

#include "shapes/shape_common.h"

namespace {

constexpr double PARALLEL_EPSILON = 1e-10;  // |local D.z| this small: the ray runs in the disc's plane
constexpr double MIN_DEPTH = 1e-3;          // nearer hits are the surface the ray has just left
constexpr double HALF_THICKNESS = 1e-3;     // of the local box, across the plane

bool Has_Direction(const Vector& normal)
{
    const double length = Length(normal);
    return length > 0.0 && std::isfinite(length);
}

bool All_Disc_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& disc = static_cast<Disc_Struct&>(*object);
    double depth;
    if (!Intersect_Disc(ray, &disc, &depth))
        return false;
    return Push_Unless_Clipped(hits, disc, ray, depth);
}

// A point on the plane is outside.
bool Inside_Disc(const Vector& point, Object_Struct* object)
{
    const auto& disc = static_cast<Disc_Struct&>(*object);
    const bool inside = (disc.Flags & DEGENERATE_FLAG) == 0 && Local_Point(point, disc.Trans).z < 0.0;
    return (disc.Flags & INVERTED_FLAG) ? !inside : inside;
}

void Disc_Normal(Vector& result, Object_Struct* object, const istk_entry&)
{
    result = static_cast<Disc_Struct&>(*object).Normal;
}

void Transform_Disc(Object_Struct* object, const Transform_Struct& trans)
{
    auto& disc = static_cast<Disc_Struct&>(*object);
    if ((disc.Flags & DEGENERATE_FLAG) == 0)
        disc.Normal = Normalize(Normal_Times_Transpose(disc.Normal, trans.Inverse_Matrix));
    Compose_Into_Trans(disc, trans);
    Compute_Disc_BBox(&disc);
}

}  // namespace

const Methods_Struct Disc_Methods = {
    .All_Intersections = All_Disc_Intersections,
    .Inside = Inside_Disc,
    .Normal = Disc_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_Shape<Disc_Struct>,
    .Translate = Forward_To_Transform<Transform_Disc>,
    .Rotate = Forward_To_Transform<Transform_Disc>,
    .Scale = Forward_To_Transform<Transform_Disc>,
    .Transform = Transform_Disc,
    .Invert = Toggle_Inverted,
    .Destroy = Destroy_Shape<Disc_Struct>,
};

Disc_Struct* Create_Disc()
{
    auto* disc = New_Shape<Disc_Struct>(Disc_Methods);
    disc->Trans = Create_Transform();
    Compute_Disc_BBox(disc);
    return disc;
}

// A normal without direction would give a frame of NaNs; that disc keeps the identity frame.
void Compute_Disc(Disc_Struct* disc)
{
    if (Has_Direction(disc->Normal))
        Compute_Coordinate_Transform(*disc->Trans, disc->Center, disc->Normal, 1.0, 1.0);
    else
        disc->Flags |= DEGENERATE_FLAG;
    Compute_Disc_BBox(disc);
}

void Compute_Disc_BBox(Disc_Struct* disc)
{
    const double r = std::sqrt(disc->Outer_Radius_Squared);
    if (disc->Flags & DEGENERATE_FLAG) {
        const Vector reach(r, r, r);
        disc->BBox = Make_BBox(disc->Center - reach, disc->Center + reach);
    } else
        disc->BBox = Make_BBox({-r, -r, -HALF_THICKNESS}, {r, r, HALF_THICKNESS});
    Recompute_BBox(disc->BBox, disc->Trans);
}

bool Intersect_Disc(const Ray_Struct& ray, const Disc_Struct* disc, double* depth)
{
    Count(STAT_DISC_TESTS);
    if (disc->Flags & DEGENERATE_FLAG)
        return false;
    const Local_Ray local = To_Local_Normalized(ray, *disc->Trans);
    const Vector& P = local.origin;
    const Vector& D = local.direction;
    if (std::abs(D.z) <= PARALLEL_EPSILON)
        return false;
    const double t = -P.z / D.z;
    if (t < 0.0)
        return false;

    // Both circles belong to the disc.
    const double x = P.x + t * D.x;
    const double y = P.y + t * D.y;
    const double r2 = x * x + y * y;
    if (r2 < disc->Inner_Radius_Squared || r2 > disc->Outer_Radius_Squared)
        return false;

    *depth = local.World_Depth(t);
    if (!(*depth > MIN_DEPTH && *depth < MAX_DISTANCE))
        return false;
    Count(STAT_DISC_TESTS_SUCCEEDED);
    return true;
}
