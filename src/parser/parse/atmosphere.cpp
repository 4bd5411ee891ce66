// The atmosphere statements: `fog`, `rainbow` and `sky_sphere`, each read into a new record that the
// caller links into the scene or stores in an identifier.
#include <cmath>
#include <numbers>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "render/atmosph.h"
#include "texture/pattern.h"
#include "texture/pigment.h"
#include "texture/warps.h"

namespace {

// Reads the atmosphere statements into records that the caller receives. Each parser opens the
// brace, starts from a copy of a named record or from a new one, and applies settings until it
// meets a token that is not its own, which it puts back before the closing brace is read. Settings
// may come in any order, so checks and conversions that involve several of them wait until the
// brace is closed. The rainbow needs most of this: its angles are in degrees while being read and
// in radians once finished.
constexpr int MIN_OCTAVES = 1;
constexpr int MAX_OCTAVES = 10;
constexpr double ZERO_LENGTH = 1e-10;  // a rainbow axis this short has no direction
constexpr double COLINEAR_TOLERANCE = 1e-10;
constexpr double DEGREES = 180.0 / std::numbers::pi;

int Parse_Int()
{
    return Truncate_To_Int(Parse_Float());
}

bool Begins_Colour()
{
    return Token.Token_Category == COLOUR_KEY_TOKEN || Token.Token_Id == COLOR_TOKEN ||
           Token.Token_Id == COLOUR_ID_TOKEN;
}

// Creates the turbulence warp on first use, so turbulence, octaves, omega and lambda can come in
// any order and all fill the same warp. A fog that uses none of them gets no warp here.
Turb_Struct& Fog_Turbulence(Fog_Struct& fog)
{
    if (fog.Turb == nullptr)
        fog.Turb = static_cast<Turb_Struct*>(Create_Warp(WARP_CLASSIC_TURB));
    return *fog.Turb;
}

// Reads one setting and returns true, or puts the token back and returns false, which ends the
// loop in Parse_Fog.
bool Parse_Fog_Keyword(Fog_Struct& fog)
{
    Get_Token();
    // A colour may stand without a keyword in front. The token goes back because Parse_Colour must
    // read the expression from its start.
    if (Begins_Colour()) {
        Unget_Token();
        Parse_Colour(fog.Fog_Colour);
        return true;
    }
    if (Token_Begins_Float()) {
        Unget_Token();
        Warning(150, "Should use distance keyword.");
        fog.Distance = Parse_Float();
        return true;
    }
    switch (Token.Token_Id) {
    case DISTANCE_TOKEN:
        fog.Distance = Parse_Float();
        return true;
    case FOG_TYPE_TOKEN:
        fog.Type = Parse_Int();
        if (fog.Type != FOG_CONSTANT && fog.Type != FOG_GROUND)
            Warning(0, "Unknown fog type.");
        return true;
    case FOG_ALT_TOKEN:
        fog.Fog_Alt = Parse_Float();
        return true;
    case FOG_OFFSET_TOKEN:
        fog.Fog_Offset = Parse_Float();
        return true;
    case TURB_DEPTH_TOKEN:
        fog.Turb_Depth = static_cast<float>(Parse_Float());
        return true;
    case UP_TOKEN:
        Parse_Vector(fog.Up);
        return true;
    case TURBULENCE_TOKEN:
        Parse_Vector(Fog_Turbulence(fog).Turbulence_Vector);
        return true;
    case OCTAVES_TOKEN: {
        const int octaves = Parse_Int();
        // Out-of-range counts are clamped without a message: 0 becomes 1 and 25 becomes 10.
        Fog_Turbulence(fog).Octaves =
            octaves < MIN_OCTAVES ? MIN_OCTAVES : (octaves > MAX_OCTAVES ? MAX_OCTAVES : octaves);
        return true;
    }
    case OMEGA_TOKEN:
        Fog_Turbulence(fog).Omega = static_cast<float>(Parse_Float());
        return true;
    case LAMBDA_TOKEN:
        Fog_Turbulence(fog).Lambda = static_cast<float>(Parse_Float());
        return true;
    // The vector still has to be read to get past it, but its value is dropped. Catching the
    // keyword here also keeps it from reaching Parse_Transform_Keyword below.
    case TRANSLATE_TOKEN: {
        Vector ignored;
        Parse_Vector(ignored);
        Warning(0, "A fog's up vector can't be translated.");
        return true;
    }
    default:
        break;
    }
    if (Parsed_Transform transform; Parse_Transform_Keyword(transform)) {
        // The transformation acts at once on the up vector as it stands, so an `up` written after
        // a rotation replaces the rotated vector.
        MTransDirection(fog.Up, fog.Up, transform.Trans);
        return true;
    }
    Unget_Token();
    return false;
}

// The angle and width of a rainbow as the scene writes them, from the stored radians.
void Rainbow_Angles_In_Degrees(Rainbow_Struct& rainbow)
{
    // The width must be converted first, as the next line needs it in degrees. A stored inner edge
    // of 40 degrees and width of 5, both in radians, come back as width 5 and angle 42.5.
    rainbow.Width *= DEGREES;
    rainbow.Angle = rainbow.Angle * DEGREES + rainbow.Width / 2.0;
}

// Turns the settings as written into the stored form: checks the arcs, builds three perpendicular
// unit axes and converts the angles to radians. It must run once per statement, since a second run
// would convert radians again.
void Finish_Rainbow(Rainbow_Struct& rainbow, bool arc_given, bool falloff_given)
{
    // An arc given alone gets no falloff zone: the falloff angle follows it and the width below
    // becomes 0. This also replaces a falloff angle that came with a copied rainbow.
    if (arc_given && !falloff_given)
        rainbow.Falloff_Angle = rainbow.Arc_Angle;
    if (rainbow.Falloff_Angle > rainbow.Arc_Angle)
        Error("Arc angle is smaller than falloff angle in rainbow.");
    rainbow.Falloff_Width = rainbow.Arc_Angle - rainbow.Falloff_Angle;

    // Dot gives the squared length, so the limit of 1e-10 corresponds to a length of 1e-5.
    if (Dot(rainbow.Direction, rainbow.Direction) < ZERO_LENGTH)
        Error("Rainbow's direction vector is zero.");
    if (Dot(rainbow.Up, rainbow.Up) < ZERO_LENGTH)
        Error("Rainbow's up vector is zero.");
    rainbow.Direction = Normalize(rainbow.Direction);
    rainbow.Up = Normalize(rainbow.Up);
    // With both vectors at unit length the dot product is the cosine between them. The inner fabs
    // catches opposite directions as well as equal ones; either would leave the cross product
    // below without a direction.
    if (std::fabs(std::fabs(Dot(rainbow.Up, rainbow.Direction)) - 1.0) < COLINEAR_TOLERANCE)
        Error("Rainbow's up and direction vector are co-linear.");

    // The direction is kept and the up vector is rebuilt at right angles to it. Direction (0,0,1)
    // with up (0,0.6,0.8) gives right (0.6,0,0), then up (0,1,0), and right is scaled to (1,0,0).
    rainbow.Right = Cross(rainbow.Up, rainbow.Direction);
    rainbow.Up = Normalize(Cross(rainbow.Direction, rainbow.Right));
    rainbow.Right = Normalize(rainbow.Right);

    // The stored angle is the inner edge of the band, not its middle: angle 42.5 and width 5 give
    // 40 degrees, about 0.698 radians. The width must still be in degrees here, so it is converted
    // afterwards.
    rainbow.Angle = (rainbow.Angle - rainbow.Width / 2.0) / DEGREES;
    rainbow.Width = rainbow.Width / DEGREES;
}

// Takes a full arc in degrees and returns half of it in radians, so 360 gives pi and 180 gives
// pi/2. The caller supplies the message for values outside 0 to 360.
double Parse_Half_Arc(const char* message)
{
    const double degrees = Parse_Float();
    if (degrees < 0.0 || degrees > 360.0)
        Error("%s", message);
    return degrees * std::numbers::pi / 360.0;
}

void Parse_Rainbow_Colour_Map(Rainbow_Struct& rainbow)
{
    // A pigment from a copied rainbow or an earlier colour map is dropped, and the pointer is
    // cleared before its replacement is created.
    Destroy_Pigment(rainbow.Pigment);
    rainbow.Pigment = nullptr;
    Pigment_Struct* pigment = Create_Pigment();
    rainbow.Pigment = pigment;
    pigment->Type = PATTERN_GRADIENT;
    // The gradient runs along x, so the x coordinate picks the colour from the map.
    pigment->Vals.Gradient = Vector(1.0, 0.0, 0.0);
    pigment->Blend_Map = Parse_Colour_Map();
}

}  // namespace

Fog_Struct* Parse_Fog()
{
    Parse_Begin();
    Get_Token();
    Fog_Struct* fog;
    if (Token.Token_Id == FOG_ID_TOKEN) {
        // Works on a copy, so the settings that follow leave the fog held by the identifier
        // unchanged.
        fog = Copy_Fog(static_cast<const Fog_Struct*>(Token.Data));
    } else {
        Unget_Token();
        fog = Create_Fog();
    }
    while (Parse_Fog_Keyword(*fog)) {
    }
    Parse_End();
    // Measured only now, because `up` and the transformations may have changed the vector's
    // length.
    const double length = Length(fog->Up);
    // A zero up vector has no direction: the fog keeps the usual one.
    fog->Up = length > 0.0 ? fog->Up / length : Vector(0.0, 1.0, 0.0);
    return fog;
}

Rainbow_Struct* Parse_Rainbow()
{
    Parse_Begin();
    Get_Token();
    Rainbow_Struct* rainbow;
    if (Token.Token_Id == RAINBOW_ID_TOKEN) {
        rainbow = Copy_Rainbow(static_cast<const Rainbow_Struct*>(Token.Data));
        // The finishing steps below convert again.
        Rainbow_Angles_In_Degrees(*rainbow);
    } else {
        Unget_Token();
        rainbow = Create_Rainbow();
    }
    // These flags record only what this statement says; for a copied rainbow they start false even
    // if its arcs were set before.
    bool arc_given = false;
    bool falloff_given = false;
    for (bool more = true; more;) {
        Get_Token();
        switch (Token.Token_Id) {
        case ANGLE_TOKEN:
            // Angle and width stay in degrees until Finish_Rainbow, while the two arc angles are
            // converted as they are read.
            rainbow->Angle = Parse_Float();
            break;
        case WIDTH_TOKEN:
            rainbow->Width = Parse_Float();
            break;
        case DISTANCE_TOKEN:
            rainbow->Distance = Parse_Float();
            break;
        case JITTER_TOKEN:
            rainbow->Jitter = Parse_Float();
            break;
        case DIRECTION_TOKEN:
            Parse_Vector(rainbow->Direction);
            break;
        case UP_TOKEN:
            Parse_Vector(rainbow->Up);
            break;
        case ARC_ANGLE_TOKEN:
            rainbow->Arc_Angle = Parse_Half_Arc("Illegal arc angle in rainbow (Use value from 0 to 360 degrees).");
            arc_given = true;
            break;
        case FALLOFF_ANGLE_TOKEN:
            rainbow->Falloff_Angle =
                Parse_Half_Arc("Illegal falloff angle in rainbow (Use value from 0 to 360 degrees).");
            falloff_given = true;
            break;
        case COLOR_MAP_TOKEN:
            Parse_Rainbow_Colour_Map(*rainbow);
            break;
        default:
            Unget_Token();
            more = false;
            break;
        }
    }
    Parse_End();
    Finish_Rainbow(*rainbow, arc_given, falloff_given);
    return rainbow;
}

// Pigments and transformations may be mixed freely. A statement that starts from an identifier
// adds its pigments after the copied ones.
Skysphere_Struct* Parse_Skysphere()
{
    Parse_Begin();
    Get_Token();
    Skysphere_Struct* sky;
    if (Token.Token_Id == SKYSPHERE_ID_TOKEN) {
        sky = Copy_Skysphere(static_cast<const Skysphere_Struct*>(Token.Data));
    } else {
        Unget_Token();
        sky = Create_Skysphere();
    }
    for (;;) {
        Get_Token();
        if (Token.Token_Id == PIGMENT_TOKEN) {
            // The pointer array grows by one slot per pigment. Count goes up only once the slot
            // holds a pigment, so it never covers an unset pointer.
            const size_t count = static_cast<size_t>(sky->Count) + 1;
            sky->Pigments = static_cast<Pigment_Struct**>(
                qvx_realloc(sky->Pigments, count * sizeof(Pigment_Struct*), __FILE__, __LINE__, "sky-sphere pigment"));
            sky->Pigments[count - 1] = Create_Pigment();
            sky->Count++;
            Parse_Begin();
            Parse_Pigment(&sky->Pigments[count - 1]);
            Parse_End();
            continue;
        }
        if (Parsed_Transform transform; Parse_Transform_Keyword(transform)) {
            Transform_Skysphere(sky, &transform.Trans);
            continue;
        }
        Unget_Token();
        break;
    }
    Parse_End();
    // Copied pigments count too, so a statement that only names a sky sphere with pigments passes.
    if (sky->Count == 0)
        Error("Empty sky_sphere statement.");
    return sky;
}
