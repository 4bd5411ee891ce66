// The warp block of a pattern: one kind of warp with its values, put at the head of the pattern's warp
// list, so that the block written last acts first.
#include <cmath>

#include "foundation/userio.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "texture/warps.h"

namespace {

// Octave counts outside 1 to 10 are clamped to the nearer end without a message.
constexpr int MIN_OCTAVES = 1;
constexpr int MAX_OCTAVES = 10;
constexpr double MIN_HOLE_REPEAT = 0.001;  // a smaller repeat spacing switches that axis off

// The orientation as a unit vector; a zero vector keeps the orientation it had.
void Parse_Orientation(Vector& orientation)
{
    Vector given;
    Parse_Vector(given);
    const double length = Length(given);
    // The test avoids a division by zero. A vector such as <0,0,2> has length 2 and is stored as
    // <0,0,1>.
    if (length != 0.0)
        orientation = given / length;
}

// The turbulence vector must come first. The modifiers after it are optional, may come in any
// order, and a repeated one overwrites the earlier value. The first token that is no modifier is
// pushed back, so that Parse_Warp can go on to the end of the block.
void Parse_Turbulence_Warp(Turb_Struct& turb)
{
    Parse_Vector(turb.Turbulence_Vector);
    for (;;) {
        Get_Token();
        switch (Token.Token_Id) {
        case OCTAVES_TOKEN: {
            // Truncation comes before clamping, so 0.5 becomes 0 and then 1, while 12.7 becomes 12
            // and then 10.
            const int octaves = Truncate_To_Int(Parse_Float());
            turb.Octaves = octaves < MIN_OCTAVES ? MIN_OCTAVES : (octaves > MAX_OCTAVES ? MAX_OCTAVES : octaves);
            break;
        }
        case OMEGA_TOKEN:
            turb.Omega = static_cast<float>(Parse_Float());
            break;
        case LAMBDA_TOKEN:
            turb.Lambda = static_cast<float>(Parse_Float());
            break;
        default:
            Unget_Token();
            return;
        }
    }
}

// One vector gives both the axis and the spacing: <0,2,0> sets Axis to 1 and Width to 2. Exactly
// one component may differ from zero.
void Parse_Repeat_Warp(Repeat_Warp& repeat)
{
    Vector along;
    Parse_Vector(along);
    // -1 marks that no axis has been found yet; both error checks below depend on it.
    repeat.Axis = -1;
    for (int i = 0; i < 3; i++) {
        if (along[i] == 0.0)
            continue;
        if (repeat.Axis >= 0)
            Error("Can only repeat along 1 axis.");
        repeat.Axis = i;
        repeat.Width = static_cast<float>(along[i]);
    }
    if (repeat.Axis < 0)
        Error("No axis specified in repeat.");
    for (;;) {
        Get_Token();
        switch (Token.Token_Id) {
        case OFFSET_TOKEN:
            Parse_Vector(repeat.Offset);
            break;
        case FLIP_TOKEN: {
            Vector flip;
            Parse_Vector(flip);
            // Only zero or nonzero matters here, not the size: <1,0,5> gives the factors -1, 1,
            // -1.
            for (int i = 0; i < 3; i++)
                repeat.Flip[i] = flip[i] != 0.0 ? -1.0 : 1.0;
            break;
        }
        default:
            Unget_Token();
            return;
        }
    }
}

// A repeated hole keeps its spacing wide enough for the hole and its uncertainty.
void Check_BH_Parameters(Black_Hole_Warp& hole)
{
    // Without a repeat there is no spacing to check, so turbulence read before the repeat keyword
    // changes nothing here.
    if (hole.Repeat == 0)
        return;
    const char* const axes[] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; i++) {
        if (hole.Repeat_Vector[i] <= 0.0)
            continue;
        // The centre is moved first because the spacing needed is computed from it. With centre
        // 0.5, radius 1, uncertainty 0.25 and spacing 2, the centre becomes 1 and the spacing is
        // raised to 2.25.
        if (hole.Center[i] < hole.Radius)
            hole.Center[i] = hole.Radius;
        const double needed = hole.Center[i] + hole.Radius + hole.Uncertainty_Vector[i];
        if (hole.Repeat_Vector[i] < needed) {
            hole.Repeat_Vector[i] = needed;
            Warning(0, "Black Hole repeat vector %s too small ; increased to %g", axes[i], needed);
        }
        if (hole.Repeat_Vector[i] < MIN_HOLE_REPEAT) {
            Warning(0, "Black Hole repeat vector %s is less than %f ; ignored", axes[i],
                    static_cast<double>(static_cast<float>(MIN_HOLE_REPEAT)));
            // Zero makes a later call skip this axis, so the same warning is not given twice.
            hole.Repeat_Vector[i] = 0.0;
        }
    }
}

// Centre and radius are required, and the defaults are set before the loop so that the keywords
// can override them. The repeat and uncertainty fields are written only when their keyword
// appears; otherwise they keep what Create_Warp gave them.
void Parse_Black_Hole_Warp(Black_Hole_Warp& hole)
{
    Parse_Vector(hole.Center);
    Parse_Comma();
    hole.Radius = Parse_Float();
    hole.Radius_Squared = hole.Radius * hole.Radius;
    hole.Inverse_Radius = 1.0 / hole.Radius;
    hole.Strength = 1.0;
    hole.Falloff = 2.0;
    hole.Inverse = 0;
    hole.Hole_Type = 0;
    for (;;) {
        Get_Token();
        switch (Token.Token_Id) {
        case STRENGTH_TOKEN:
            hole.Strength = Parse_Float();
            break;
        case FALLOFF_TOKEN:
            hole.Falloff = Parse_Float();
            break;
        case INVERSE_TOKEN:
            hole.Inverse = 1;
            break;
        case TYPE_TOKEN:
            hole.Hole_Type = static_cast<short>(Truncate_To_Int(Parse_Float()));
            break;
        case REPEAT_TOKEN:
            Parse_Vector(hole.Repeat_Vector);
            // The flag must be set before the check, which returns at once while it is zero.
            hole.Repeat = 1;
            Check_BH_Parameters(hole);
            break;
        case TURBULENCE_TOKEN:
            Parse_Vector(hole.Uncertainty_Vector);
            hole.Uncertain = 1;
            // Checked again because the uncertainty widens the spacing needed. Whichever of the
            // two keywords comes last, the check then sees both values.
            Check_BH_Parameters(hole);
            break;
        default:
            Unget_Token();
            return;
        }
    }
}

// The modifiers of the cylindrical, spherical and toroidal mappings; major_radius only for the torus.
void Parse_Mapping_Warp(Vector& orientation, double& dist_exp, double* major_radius)
{
    for (;;) {
        Get_Token();
        if (Token.Token_Id == ORIENTATION_TOKEN)
            Parse_Orientation(orientation);
        else if (Token.Token_Id == DIST_EXP_TOKEN)
            dist_exp = Parse_Float();
        else if (Token.Token_Id == MAJOR_RADIUS_TOKEN && major_radius != nullptr)
            *major_radius = Parse_Float();
        else {
            // A major radius keyword also ends up here when the caller passed a null pointer, and
            // so ends the list of modifiers.
            Unget_Token();
            return;
        }
    }
}

// The vector and the offset come together or not at all: without a vector the offset is not looked
// for either, and both fields keep their values.
void Parse_Planar_Warp(Planar_Warp& planar)
{
    Vector given;
    if (Allow_Vector(given) == 0)
        return;
    const double length = Length(given);
    // A zero vector leaves the orientation alone, but the offset after it is still read.
    if (length != 0.0)
        planar.Orientation = given / length;
    Parse_Comma();
    planar.Offset = Parse_Float();
}

// The kind passed to Create_Warp must match the type in the cast beside it, since static_cast
// checks nothing at run time. The warp is returned unlinked, with its modifiers already read.
Warps_Struct* Parse_Warp_Kind()
{
    Get_Token();
    switch (Token.Token_Id) {
    case TURBULENCE_TOKEN: {
        auto* turb = static_cast<Turb_Struct*>(Create_Warp(WARP_TURBULENCE));
        Parse_Turbulence_Warp(*turb);
        return turb;
    }
    case REPEAT_TOKEN: {
        auto* repeat = static_cast<Repeat_Warp*>(Create_Warp(WARP_REPEAT));
        Parse_Repeat_Warp(*repeat);
        return repeat;
    }
    case BLACK_HOLE_TOKEN: {
        auto* hole = static_cast<Black_Hole_Warp*>(Create_Warp(WARP_BLACK_HOLE));
        Parse_Black_Hole_Warp(*hole);
        return hole;
    }
    case CYLINDRICAL_TOKEN: {
        auto* warp = static_cast<Cylindrical_Warp*>(Create_Warp(WARP_CYLINDRICAL));
        Parse_Mapping_Warp(warp->Orientation, warp->Dist_Exp, nullptr);
        return warp;
    }
    case SPHERICAL_TOKEN: {
        auto* warp = static_cast<Spherical_Warp*>(Create_Warp(WARP_SPHERICAL));
        Parse_Mapping_Warp(warp->Orientation, warp->Dist_Exp, nullptr);
        return warp;
    }
    case TOROIDAL_TOKEN: {
        auto* warp = static_cast<Toroidal_Warp*>(Create_Warp(WARP_TOROIDAL));
        Parse_Mapping_Warp(warp->Orientation, warp->Dist_Exp, &warp->Major_Radius);
        return warp;
    }
    case PLANAR_TOKEN: {
        auto* warp = static_cast<Planar_Warp*>(Create_Warp(WARP_PLANAR));
        Parse_Planar_Warp(*warp);
        return warp;
    }
    default:
        Expectation_Error("warp type");
    }
}

}  // namespace

void Parse_Warp(Warps_Struct** list)
{
    Parse_Begin();
    Warps_Struct* warp = Parse_Warp_Kind();
    // With A, B in the list, a new warp C gives C, A, B. The old head has to be saved in the new
    // warp before the list pointer is overwritten.
    warp->Next_Warp = *list;
    *list = warp;
    Parse_End();
}
