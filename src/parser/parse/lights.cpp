// The light_source statement: position and colour, the kind of light (point, spot, cylinder, shadowless,
// parallel), the area-light grid, fading, media interaction, a visible shape (looks_like), a shape the light
// must pass (projected_through), its photon settings and transformations.
#include <cmath>

#include "foundation/colutils.h"
#include "foundation/matrices.h"
#include "foundation/objects.h"
#include "foundation/userio.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "render/point.h"

namespace {

// Both defaults are in degrees and pass through the cosine before they are stored: 30 becomes
// about 0.866 and 45 about 0.707. The wider cone therefore has the smaller stored number.
constexpr double SPOT_RADIUS_DEGREES = 30.0;
constexpr double SPOT_FALLOFF_DEGREES = 45.0;
constexpr double CYLINDER_RADIUS = 0.75;
constexpr double CYLINDER_FALLOFF = 1.0;
constexpr double DEGENERATE_DIRECTION = 1e-10;  // a shorter Direction is left unnormalised

bool Is_Spot_Or_Cylinder(const Light_Source_Struct& light)
{
    return light.Light_Type == LIGHT_SPOT || light.Light_Type == LIGHT_CYLINDER;
}

// Looks at the kind of light set so far, so `spotlight` or `cylinder` must come before the
// keywords that need it.
void Require_Spot_Or_Cylinder(const Light_Source_Struct& light, const char* keyword)
{
    if (!Is_Spot_Or_Cylinder(light))
        Not_With(keyword, "standard light source");
}

// Spot angles are stored as cosines; a cylinder light's radius and falloff are distances.
double Cone_Value(const Light_Source_Struct& light, double value)
{
    // The unit depends on the light's kind at the moment of reading. A radius of 60 is stored as
    // 0.5 for a spotlight and as 60 for a cylinder light.
    return light.Light_Type == LIGHT_SPOT ? std::cos(value * DEGREES_TO_RADIANS) : value;
}

void Parse_Light_Colour_Map(Light_Source_Struct& light)
{
    Destroy_Blend_Map(light.Colour_Map);
    // Cleared before the new map is read, so that an error raised while parsing doesn't leave the
    // light pointing at a destroyed map.
    light.Colour_Map = nullptr;
    light.Colour_Map = Parse_Colour_Map();

    // The light's colour becomes the sum of the map's colours weighted by each entry's Value,
    // replacing the colour read at the head of the statement. Entries of 0.25 with red 1 and 0.75
    // with red 0 give a red of 0.25. Only the channels from pRED to pBLUE are summed.
    Colour sum;
    const Blend_Map_Struct& map = *light.Colour_Map;
    for (size_t i = 0; i < map.Number_Of_Entries; i++) {
        const Blend_Map_Entry& entry = map.Map_Entries[i];
        for (int channel = pRED; channel <= pBLUE; channel++)
            sum[channel] += entry.Value * entry.Entry_Data.Colour_Value[channel];
    }
    light.Light_Colour = sum;
}

void Parse_Area_Light(Light_Source_Struct& light)
{
    Vector axis1;
    Vector axis2;
    Parse_Vector(axis1);
    Parse_Comma();
    Parse_Vector(axis2);
    Parse_Comma();
    const int size1 = Truncate_To_Int(Parse_Float());
    Parse_Comma();
    const int size2 = Truncate_To_Int(Parse_Float());

    // A grid of a second area_light replaces the first, which goes by its own sizes.
    Colour** grid = Create_Light_Grid(size1, size2);
    // Must come before Area_Size1 is overwritten below, because the old grid is released by the
    // old size. The new grid already exists by then, in a local variable.
    Destroy_Light_Grid(light.Area_Grid, light.Area_Size1);
    light.Area_Light = 1;
    light.Area_Axis1 = axis1;
    light.Area_Axis2 = axis2;
    light.Area_Size1 = size1;
    light.Area_Size2 = size2;
    light.Area_Grid = grid;
}

// On when the optional float (1 when absent) is above 0.
int Parse_Switch()
{
    // Zero, a negative number and NaN all give 0.
    return Allow_Float(1.0) > 0.0 ? 1 : 0;
}

// looks_like { object [modifiers] } and projected_through { object [modifiers] }.
Object_Struct* Parse_Light_Shape(Light_Source_Struct& light)
{
    // Opens the brace and reads the object only. Both callers go on to Parse_Object_Mods for the
    // rest of the block, and none of the three calls Parse_End.
    Parse_Begin();
    // Parse_Looks_Like sets this bit again when the shape it has read carries it.
    light.Type &= ~PATCH_TYPE_FLAG;
    Object_Struct* shape = Parse_Object();
    if (shape == nullptr)
        Expectation_Error("object");
    return shape;
}

void Parse_Looks_Like(Light_Source_Struct& light)
{
    if (light.Children != nullptr)
        Error("Only one looks_like allowed per light_source.");
    Object_Struct* shape = Parse_Light_Shape(light);
    // Linked before the modifiers are read, so the shape already belongs to the light if one of
    // them fails. The pointer also makes a second looks_like an error.
    light.Children = shape;

    Transform_Struct at_light;
    // The shape is described around the origin and moved to the light before its own modifiers are
    // applied. For a light at <0, 10, 0>, a sphere centred on the origin is at <0, 10, 0> when its
    // first modifier is read.
    Compute_Translation_Transform(at_light, light.Location);
    Translate_Object(shape, light.Location, at_light);
    Parse_Object_Mods(shape);

    shape->Flags |= NO_SHADOW_FLAG;
    // The light takes over the patch and textured bits of its visible shape, so that type tests on
    // the light also cover the shape.
    light.Type |= shape->Type & (PATCH_TYPE_FLAG | TEXTURED_TYPE_FLAG);
    light.Flags |= PHOTON_PASS_THROUGH_FLAG | NO_SHADOW_FLAG;
}

void Parse_Projected_Through(Light_Source_Struct& light)
{
    if (light.Projected_Through != nullptr)
        Error("Only one projected through allowed per light_source.");
    Object_Struct* shape = Parse_Light_Shape(light);
    light.Projected_Through = shape;
    // Unlike a looks_like shape, this one isn't moved to the light: it stays where the scene puts
    // it.
    Parse_Object_Mods(shape);
    light.Flags |= PHOTON_PASS_THROUGH_FLAG | NO_SHADOW_FLAG;
}

// Sets one flag of the pair and clears the other, so that a repeated keyword can't leave both set.
// When the keyword is absent neither is touched, which keeps "not given" apart from "off".
void Set_Photon_Pair(Light_Source_Struct& light, bool on, unsigned on_flag, unsigned off_flag)
{
    if (on) {
        light.Flags |= on_flag;
        light.Flags &= ~off_flag;
    } else {
        light.Flags &= ~on_flag;
        light.Flags |= off_flag;
    }
}

void Parse_Light_Photons(Light_Source_Struct& light)
{
    Parse_Begin();
    for (;;) {
        Get_Token();
        switch (Token.Token_Id) {
        case REFRACTION_TOKEN:
            Set_Photon_Pair(light, Truncate_To_Int(Parse_Float()) != 0, PHOTON_REFRACTION_ON_FLAG,
                            PHOTON_REFRACTION_OFF_FLAG);
            continue;
        case REFLECTION_TOKEN:
            Set_Photon_Pair(light, Truncate_To_Int(Parse_Float()) != 0, PHOTON_REFLECTION_ON_FLAG,
                            PHOTON_REFLECTION_OFF_FLAG);
            continue;
        case AREA_LIGHT_TOKEN:
            // Only marks the light for photons. The grid itself comes from the area_light keyword
            // outside this block.
            light.Photon_Area_Light = 1;
            continue;
        default:
            Unget_Token();
            break;
        }
        // The break inside the switch leaves only the switch, and this one ends the loop. The
        // known keywords use `continue` and never get here.
        break;
    }
    Parse_End();
}

// One keyword of the statement; false for a token that is none (pushed back).
bool Parse_Light_Keyword(Light_Source_Struct& light)
{
    Get_Token();
    if (Parsed_Transform transform; Parse_Transform_Keyword(transform)) {
        // Applied at once to the light as read so far. A point_at that follows is stored as
        // written and isn't moved by it.
        Transform_By(&light, transform);
        return true;
    }
    switch (Token.Token_Id) {
    case COLOR_MAP_TOKEN:
        Parse_Light_Colour_Map(light);
        return true;
    case SPOTLIGHT_TOKEN:
        light.Light_Type = LIGHT_SPOT;
        // The keyword resets radius, falloff and tightness, so values meant for this light must
        // follow it.
        light.Radius = std::cos(SPOT_RADIUS_DEGREES * DEGREES_TO_RADIANS);
        light.Falloff = std::cos(SPOT_FALLOFF_DEGREES * DEGREES_TO_RADIANS);
        light.Tightness = 0.0;
        return true;
    case CYLINDER_TOKEN:
        light.Light_Type = LIGHT_CYLINDER;
        light.Radius = CYLINDER_RADIUS;
        light.Falloff = CYLINDER_FALLOFF;
        light.Tightness = 0.0;
        // A cylinder light is parallel from the start, without the `parallel` keyword.
        light.Parallel = 1;
        return true;
    case SHADOWLESS_TOKEN:
        light.Light_Type = LIGHT_SHADOWLESS;
        return true;
    case PARALLEL_TOKEN:
        light.Parallel = 1;
        return true;
    case POINT_AT_TOKEN:
        // A plain light has no use for a target, so spotlight, cylinder or parallel must have been
        // read before point_at.
        if (!Is_Spot_Or_Cylinder(light) && light.Parallel == 0)
            Not_With("point_at", "standard light source");
        Parse_Vector(light.Point_At);
        return true;
    case TIGHTNESS_TOKEN:
        Require_Spot_Or_Cylinder(light, "tightness");
        light.Tightness = Parse_Float();
        return true;
    case RADIUS_TOKEN:
        Require_Spot_Or_Cylinder(light, "radius");
        light.Radius = Cone_Value(light, Parse_Float());
        return true;
    case FALLOFF_TOKEN:
        Require_Spot_Or_Cylinder(light, "falloff");
        light.Falloff = Cone_Value(light, Parse_Float());
        return true;
    case FADE_DISTANCE_TOKEN:
        light.Fade_Distance = Parse_Float();
        return true;
    case FADE_POWER_TOKEN:
        light.Fade_Power = Parse_Float();
        return true;
    case AREA_LIGHT_TOKEN:
        Parse_Area_Light(light);
        return true;
    case JITTER_TOKEN:
        light.Jitter = 1;
        return true;
    case ADAPTIVE_TOKEN:
        light.Adaptive_Level = Truncate_To_Int(Parse_Float());
        return true;
    case ORIENT_TOKEN:
        light.Orient = 1;
        // Tests only what has been read so far. An area_light written after `orient` still brings
        // the warning, but the flag is kept and takes effect; `circular` below works the same way.
        if (light.Area_Light == 0)
            Warning(0, "Orient only affects area_light");
        return true;
    case CIRCULAR_TOKEN:
        light.Circular = 1;
        if (light.Area_Light == 0)
            Warning(0, "Circular only affects area_light");
        return true;
    case MEDIA_ATTENUATION_TOKEN:
        light.Media_Attenuation = Parse_Switch();
        return true;
    case MEDIA_INTERACTION_TOKEN:
        light.Media_Interaction = Parse_Switch();
        return true;
    case LOOKS_LIKE_TOKEN:
        Parse_Looks_Like(light);
        return true;
    case PROJECTED_THROUGH_TOKEN:
        Parse_Projected_Through(light);
        return true;
    case PHOTONS_TOKEN:
        Parse_Light_Photons(light);
        return true;
    default:
        Unget_Token();
        return false;
    }
}

}  // namespace

Object_Struct* Parse_Light_Source()
{
    // A non-null result is a complete object, so none of the light's own syntax is read for it.
    if (Object_Struct* copy = Parse_Object_Begin(); copy != nullptr)
        return copy;

    Light_Source_Struct* light = Create_Light_Source();
    // Location and colour have no keywords and must come first, in this order; everything after
    // them is optional.
    Parse_Vector(light->Location);
    Parse_Comma();
    Parse_Colour(light->Light_Colour);

    while (Parse_Light_Keyword(*light)) {
    }
    Parse_End();

    // Worked out after the loop, because both point_at and the transformations can change its two
    // ends. A light at <0, 10, 0> aimed at the origin gives <0, -10, 0>, of length 10, and so the
    // direction <0, -1, 0>.
    light->Direction = light->Point_At - light->Location;
    const double length = Length(light->Direction);
    // When the target coincides with the light there is nothing to normalise, and the test
    // prevents a division by zero.
    if (length > DEGENERATE_DIRECTION)
        light->Direction /= length;

    // Checked last because `circular` and `area_light` can come in either order. A grid of 5 by 1
    // is refused, one of 2 by 2 is accepted.
    if (light->Circular != 0 && (light->Area_Size1 <= 1 || light->Area_Size2 <= 1))
        Error("Circular area light must have more than 1 point per axis");
    return light;
}
