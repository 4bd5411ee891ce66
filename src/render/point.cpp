// Light sources: the record as a scene object, its area-light grid, and the light arriving at a point.
#include "render/point.h"

#include <algorithm>
#include <cmath>

#include "foundation/colutils.h"
#include "foundation/matrices.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"

namespace {

// Gives the colour, unit direction and distance of the light reaching a point, and lets a light
// take part in the scene as an object. Light_Source_Methods forwards hits, inside tests and
// normals to the looks_like child, while moves and copies also cover the light's own geometry and
// owned parts. do_light answers plain lights itself and hands the rest to Light_Arriving, which
// finds the direction, then the attenuation, and only then turns the ray for a parallel light. The
// spot and cylinder formulas rely on Direction being a unit vector, which Transform_Light_Source
// restores.
constexpr double FADE_DISTANCE_EPSILON = 1e-10;  // a nearer fade distance switches the fade off
constexpr double DIRECTION_EPSILON = 1e-10;      // a shorter transformed direction is not normalised

// The cast is unchecked: object must be non-null and really a Light_Source_Struct.
Light_Source_Struct& Light_Of(Object_Struct* object)
{
    return static_cast<Light_Source_Struct&>(*object);
}

// The smooth step k²(3 - 2k) that softens the edge between a hotspot and the falloff.
double Smooth_Edge(double k)
{
    // Maps 0 to 0, 0.25 to 0.15625, 0.5 to 0.5 and 1 to 1, with zero slope at both ends, so
    // neither edge shows a crease. k must lie in 0..1.
    return k * k * (3.0 - 2.0 * k);
}

// ---- The methods: a light acts through its looks_like shape ----

bool All_Light_Source_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    Object_Struct* shape = Light_Of(object).Children;
    if (shape == nullptr)
        return false;
    // The bound test comes first, so a ray that misses the shape's box never pays for the full
    // intersection.
    return Ray_In_Bound(ray, shape->Bound) && shape->Methods->All_Intersections(shape, ray, hits);
}

bool Inside_Light_Source(const Vector& point, Object_Struct* object)
{
    Object_Struct* shape = Light_Of(object).Children;
    return shape != nullptr && Inside_Object(point, shape);
}

void Light_Source_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    Object_Struct* shape = Light_Of(object).Children;
    // Without a shape, result keeps whatever the caller had in it.
    if (shape != nullptr)
        shape->Methods->Normal(result, shape, hit);
}

void Light_Source_UVCoord(UV_Vect& result, Object_Struct* object, const istk_entry& hit)
{
    Object_Struct* shape = Light_Of(object).Children;
    if (shape != nullptr)
        shape->Methods->UVCoord(result, shape, hit);
}

// The head's owned parts (uv transform included) are copied by Copy_Object, which calls this.
Object_Struct* Copy_Light_Source(Object_Struct* object)
{
    const Light_Source_Struct& old = Light_Of(object);
    auto* light = New_Counted<Light_Source_Struct>(Light_Source_Struct::What);
    *light = old;
    // The assignment above copied the old light's pointers. Each owned one is replaced here, or
    // both lights would release the same shape, grid or map when destroyed.
    light->Children = Copy_Object(old.Children);
    light->Projected_Through = Copy_Object(old.Projected_Through);
    light->Area_Grid = nullptr;
    if (old.Area_Grid != nullptr) {
        light->Area_Grid = Create_Light_Grid(old.Area_Size1, old.Area_Size2);
        // Cells are copied as they are, so those marked not yet computed (red -1) stay marked in
        // the copy.
        for (int row = 0; row < old.Area_Size1; row++)
            std::copy_n(old.Area_Grid[row], old.Area_Size2, light->Area_Grid[row]);
    }
    light->Colour_Map = Copy_Blend_Map(old.Colour_Map);
    // The copy belongs to no light list yet; keeping the old link would chain it into the
    // original's list.
    light->Next_Light = nullptr;
    return light;
}

// Direction and the area axes are left alone, since an offset moves points but does not change
// directions or extents.
void Translate_Light_Source(Object_Struct* object, const Vector& offset, const Transform_Struct& trans)
{
    Light_Source_Struct& light = Light_Of(object);
    light.Location += offset;
    light.Point_At += offset;
    Translate_Object(light.Children, offset, trans);
    Translate_Object(light.Projected_Through, offset, trans);
}

void Transform_Light_Source(Object_Struct* object, const Transform_Struct& trans)
{
    Light_Source_Struct& light = Light_Of(object);
    MTransPoint(light.Location, light.Location, trans);
    MTransPoint(light.Point_At, light.Point_At, trans);
    // The axes are not normalised afterwards, because their length is the extent of the area light
    // and has to scale with it.
    MTransDirection(light.Area_Axis1, light.Area_Axis1, trans);
    MTransDirection(light.Area_Axis2, light.Area_Axis2, trans);
    MTransDirection(light.Direction, light.Direction, trans);
    // Scaling changes the length of Direction, while the cone formulas read its dot products as
    // cosines and distances. A direction squashed to almost nothing is left as it is, to avoid
    // dividing by a near-zero length.
    const double length = Length(light.Direction);
    if (length > DIRECTION_EPSILON)
        light.Direction /= length;
    Transform_Object(light.Children, trans);
    Transform_Object(light.Projected_Through, trans);
}

void Rotate_Light_Source(Object_Struct* object, const Vector&, const Transform_Struct& trans)
{
    Transform_Light_Source(object, trans);
}

void Scale_Light_Source(Object_Struct* object, const Vector&, const Transform_Struct& trans)
{
    Transform_Light_Source(object, trans);
}

void Invert_Light_Source(Object_Struct* object)
{
    Invert_Object(Light_Of(object).Children);
}

void Destroy_Light_Source(Object_Struct* object)
{
    Light_Source_Struct* light = &Light_Of(object);
    // Area_Size1 must still be the row count the grid was created with, and the parts go before
    // the record that points to them.
    Destroy_Light_Grid(light->Area_Grid, light->Area_Size1);
    Destroy_Blend_Map(light->Colour_Map);
    Destroy_Object(light->Children);
    Destroy_Object(light->Projected_Through);
    Delete_Counted(light);
}

// ---- Attenuation ----

double Spot_Attenuation(const Light_Source_Struct& light, const Vector& direction, double distance)
{
    const double cosine = Dot(light.Direction, direction);
    // For a positive distance the ray runs toward the light, against Direction, so the sign is
    // flipped to make g the cosine of the angle off the cone's axis: 1 on the axis, 0 at 90
    // degrees.
    const double g = distance > 0.0 ? -cosine : cosine;
    if (g <= 0.0)
        return 0.0;
    double attenuation = std::pow(g, light.Tightness);
    // Both limits are cosines, so a smaller g is farther out. With Radius 0.9 and Falloff 0.8, g =
    // 0.85 gives k = 0.5 and halves the light, while g = 0.75 gets none. If the limits are equal,
    // the return below comes before the division by zero.
    if (light.Radius > 0.0 && g < light.Radius) {
        if (g < light.Falloff)
            return 0.0;
        attenuation *= Smooth_Edge((g - light.Falloff) / (light.Radius - light.Falloff));
    }
    return attenuation;
}

double Cylinder_Attenuation(const Light_Source_Struct& light, const Vector& point)
{
    const Vector offset = point - light.Location;
    const double along = Dot(offset, light.Direction);
    if (along <= 0.0)
        return 0.0;  // behind the light
    // Removing the part along the axis leaves the perpendicular offset, whose length is the
    // distance from the axis. This needs Direction to be a unit vector.
    const double r = Length(offset - along * light.Direction);
    if (r >= light.Falloff)
        return 0.0;
    // b runs from 1 on the axis down to 0 at the edge. A Falloff of 0 has already returned, since
    // r is never negative.
    const double b = 1.0 - r / light.Falloff;
    double attenuation = std::pow(b, light.Tightness);
    if (light.Radius > 0.0 && r > light.Radius) {
        // The hotspot's rim on the scale of b. With Falloff 2, Radius 1 and r = 1.5, b is 0.25 and
        // the rim 0.5, so k is 0.5 and the light is halved on top of the tightness power.
        const double hotspot = 1.0 - light.Radius / light.Falloff;
        if (b < 0.0)
            return 0.0;
        if (b < hotspot)
            attenuation *= Smooth_Edge(b / hotspot);
    }
    return attenuation;
}

}  // namespace

// The extern declaration in the header gives this const table external linkage. Designated
// initialisers have to follow the member order of Methods_Struct.
const Methods_Struct Light_Source_Methods = {
    .All_Intersections = All_Light_Source_Intersections,
    .Inside = Inside_Light_Source,
    .Normal = Light_Source_Normal,
    .UVCoord = Light_Source_UVCoord,
    .Copy = Copy_Light_Source,
    .Translate = Translate_Light_Source,
    .Rotate = Rotate_Light_Source,
    .Scale = Scale_Light_Source,
    .Transform = Transform_Light_Source,
    .Invert = Invert_Light_Source,
    .Destroy = Destroy_Light_Source,
};

Light_Source_Struct* Create_Light_Source()
{
    auto* light = New_Counted<Light_Source_Struct>(Light_Source_Struct::What);
    light->Methods = &Light_Source_Methods;
    light->Type = PATCH_TYPE_FLAG | COMPOUND_TYPE_FLAG | LIGHT_SOURCE_TYPE_FLAG;
    light->Flags = NO_SHADOW_FLAG;
    return light;
}

Colour** Create_Light_Grid(int rows, int columns)
{
    // Checked before the casts below, which would turn a negative count into a huge size.
    if (rows < 1 || columns < 1)
        Error("Area light needs at least one point per axis.");
    Colour** grid = New_Counted_Array<Colour*>(static_cast<size_t>(rows), "area light");
    for (int row = 0; row < rows; row++)
        grid[row] = New_Counted_Array<Colour>(static_cast<size_t>(columns), "area light");
    return grid;
}

void Destroy_Light_Grid(Colour** grid, int rows)
{
    if (grid == nullptr)
        return;
    // The rows are freed first, because their addresses are held only in the outer array. rows
    // must match the count passed to Create_Light_Grid.
    for (int row = 0; row < rows; row++)
        Free_Counted_Array(grid[row]);
    Free_Counted_Array(grid);
}

// A spot reads the ray's direction and a cylinder its origin, so both must be set before the call,
// and the direction must not yet be turned for a parallel light.
double Attenuate_Light(const Light_Source_Struct* light, const Ray_Struct& light_ray, double distance)
{
    double attenuation = 1.0;
    if (light->Light_Type == LIGHT_SPOT)
        attenuation = Spot_Attenuation(*light, light_ray.Direction, distance);
    else if (light->Light_Type == LIGHT_CYLINDER)
        attenuation = Cylinder_Attenuation(*light, light_ray.Origin);

    // The fade factor is 1 at Fade_Distance and nears 2 close to the light, so the result can
    // exceed 1. At twice the distance with power 2 it is 2 / (1 + 4) = 0.4.
    if (attenuation > 0.0 && light->Fade_Power > 0.0 && std::abs(light->Fade_Distance) > FADE_DISTANCE_EPSILON)
        attenuation *= 2.0 / (1.0 + std::pow(distance / light->Fade_Distance, light->Fade_Power));
    return attenuation;
}

namespace {

// The body of Light_Direction, inlined into do_light, which runs for every light at every hit.
[[gnu::always_inline]] inline bool Direction_Toward(const Light_Source_Struct& light, const Vector& point,
                                                    Vector& direction, double& distance)
{
    if (light.Light_Type == LIGHT_CYLINDER) {
        const Vector axis = light.Location - light.Point_At;
        const double axis_length = Root_Of(Dot(axis, axis));
        // Written as a negated comparison so that a NaN length is refused as well as zero.
        if (!(axis_length > 0.0))
            return false;
        direction = axis / axis_length;
        // The signed distance along the axis only: for a light at the origin aimed at +z, the
        // point (3, 0, 5) gives 5, and the sideways 3 is left to Cylinder_Attenuation. Behind the
        // light it is negative.
        distance = Dot(light.Location - point, axis) / axis_length;
        return true;
    }
    const Vector toward = light.Location - point;
    distance = Root_Of(Dot(toward, toward));
    if (!(distance > 0.0))
        return false;
    direction = toward / distance;
    return true;
}

}  // namespace

bool Light_Direction(const Light_Source_Struct& light, const Vector& point, Vector& direction, double& distance)
{
    return Direction_Toward(light, point, direction, distance);
}

bool Parallel_Light_Direction(const Light_Source_Struct& light, Vector& direction, double& distance)
{
    if (light.Area_Light != 0) {
        const Vector axis = light.Location - light.Point_At;
        const double axis_length = Length(axis);
        if (!(axis_length > 0.0))
            return false;
        const Vector unit = axis / axis_length;
        // Projects the old way onto the new one, so it has to run before direction is overwritten:
        // a distance of 10 at 60 degrees to the axis becomes 5.
        distance *= Dot(unit, direction);
        direction = unit;
    } else {
        // Direction leads away from the light, hence the minus signs here and in the new ray
        // direction.
        distance *= -Dot(light.Direction, direction);
        direction = -light.Direction;
    }
    return true;
}

namespace {

// do_light for any light: cones, fades, parallel lights, and eye rays inside objects.
[[gnu::noinline]] void Light_Arriving(Light_Source_Struct* light, double& distance, Ray_Struct& light_ray,
                                      const Ray_Struct& eye_ray, const Vector& point, Colour& colour)
{
    // Attenuation below scales only red, green and blue; the last two components keep the light's
    // values.
    colour = light->Light_Colour;
    light_ray.Origin = point;
    Initialize_Ray_Containers(light_ray, 0);
    // The light ray starts inside the same objects as the eye ray. do_light's short path skips
    // this because its eye ray is inside none.
    Copy_Ray_Containers(light_ray, eye_ray);

    // The cone and fade follow the ray toward the light before a parallel light turns it. Where no direction
    // toward the light exists, no light arrives.
    const bool toward = Direction_Toward(*light, point, light_ray.Direction, distance);
    const double attenuation = toward ? Attenuate_Light(light, light_ray, distance) : 0.0;
    // The turn happens inside this condition, after the attenuation was taken from the unturned
    // ray. A failure of either step clears all three outputs, so no stale direction or distance is
    // left.
    if (!toward || (light->Parallel != 0 && !Parallel_Light_Direction(*light, light_ray.Direction, distance))) {
        colour = Colour();
        distance = 0.0;
        light_ray.Direction = Vector();
        return;
    }

    // A channel times exactly 1 is the channel itself: most lights have neither cone nor fade.
    if (attenuation != 1.0)
        for (int c = pRED; c <= pBLUE; c++)
            colour[c] = static_cast<float>(colour[c] * attenuation);
}

}  // namespace

void do_light(Light_Source_Struct* light, double& distance, Ray_Struct& light_ray, const Ray_Struct& eye_ray,
              const Vector& point, Colour& colour)
{
    // Most lights at most points: a point or shadowless light without fade, seen from outside every object.
    // It arrives whole, along the way to its location; the test makes no call, so it saves no registers.
    if (light->Light_Type != LIGHT_SPOT && light->Light_Type != LIGHT_CYLINDER && light->Parallel == 0 &&
        !(light->Fade_Power > 0.0) && eye_ray.Interior_Index < 0) {
        const Vector toward = light->Location - point;
        const double length = Root_Of(Dot(toward, toward));
        // A point exactly at the light falls through to Light_Arriving, which gives it colour 0.
        if (length > 0.0) {
            colour = light->Light_Colour;
            light_ray.Origin = point;
            Initialize_Ray_Containers(light_ray, 0);
            light_ray.Direction = toward / length;
            distance = length;
            return;
        }
    }
    Light_Arriving(light, distance, light_ray, eye_ray, point, colour);
}
