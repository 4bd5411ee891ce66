// The camera statement. Scenes of version 3.5 and later store every keyword first and fix the vectors up
// once, in a fixed order, after the last one; older scenes apply each keyword at once, so their order
// matters. Both end with the same closing steps.
#include <cmath>
#include <limits>

#include "foundation/matrices.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "render/camera.h"
#include "texture/texture.h"

namespace {

// Turns one camera statement into a finished Camera_Struct, filling in the caller's existing
// camera, a copy of a declared one or a new one. Parse_Camera picks one of three readers by
// language version and by whether an identifier comes first, and Close_Camera then settles the
// focal distance and checks the axes. The readers pass a Camera_Parse along, so that the length
// Direction gets from an angle or a look_at reaches that last step. Parse_Camera_Mods reads a
// single keyword and can also be called from outside; the file-level pointer Pending_Transforms
// tells it whether to gather a transformation or apply it at once.
constexpr int NEW_CAMERA_SYNTAX_ABOVE = 349;  // language version 3.5 and later
// Infinity works as a marker because it compares equal to itself, which a NaN would not.
constexpr double NOT_GIVEN = std::numeric_limits<double>::infinity();
constexpr double DEGENERATE_LENGTH = 1e-10;  // shorter vectors have no direction
constexpr double PERPENDICULAR_EPSILON = 1e-10;
constexpr double STEREO_SET_EPSILON = 1e-10;  // stereo settings above it ask for the stereo set-up
constexpr double CROSS_EYED_MARK = -1e-10;    // a cross-eyed pair whose base the stereo set-up chooses
constexpr int STEREO_BASE_LEVEL = 10;
constexpr int STEREO_WINDOW_LEVEL = 20;

const Vector NOT_GIVEN_VECTOR{NOT_GIVEN, NOT_GIVEN, NOT_GIVEN};

// The length of Direction last computed by an angle or a look_at, for the default focal distance.
struct Camera_Parse
{
    // Not owned: it points at the caller's camera, so it must be set after the caller's pointer
    // has its final value.
    Camera_Struct* camera;
    double direction_length = 1.0;
};

bool Is_Cylinder(int type)
{
    // Relies on the five cylinder constants being consecutive, as does the arithmetic in
    // Parse_Projection.
    return type >= CAMERA_CYLINDER_1 && type <= CAMERA_CYLINDER_5;
}

bool Is_Ultra_Wide(int type)
{
    return type == CAMERA_ULTRA_WIDE_ANGLE || type == CAMERA_ULTRA_WIDE_ANGLE_2;
}

bool Is_Projection_Keyword(int id)
{
    switch (id) {
    case PERSPECTIVE_TOKEN:
    case ORTHOGRAPHIC_TOKEN:
    case FISHEYE_TOKEN:
    case ULTRA_WIDE_ANGLE_TOKEN:
    case OMNIMAX_TOKEN:
    case PANORAMIC_TOKEN:
    case CYLINDER_TOKEN:
    case SPHERICAL_TOKEN:
        return true;
    default:
        return false;
    }
}

// The projection keyword of a type (one keyword stands for both ultra wide angle and all five cylinder types).
int Projection_Keyword(int type)
{
    // The types that share a keyword are handled first, so the switch below needs only one case
    // per remaining type.
    if (Is_Ultra_Wide(type))
        return ULTRA_WIDE_ANGLE_TOKEN;
    if (Is_Cylinder(type))
        return CYLINDER_TOKEN;
    switch (type) {
    case CAMERA_ORTHOGRAPHIC:
        return ORTHOGRAPHIC_TOKEN;
    case CAMERA_FISHEYE:
        return FISHEYE_TOKEN;
    case CAMERA_OMNIMAX:
        return OMNIMAX_TOKEN;
    case CAMERA_PANORAMIC:
        return PANORAMIC_TOKEN;
    case CAMERA_SPHERICAL:
        return SPHERICAL_TOKEN;
    default:
        return PERSPECTIVE_TOKEN;
    }
}

// Text for the error raised when a later projection keyword contradicts the chosen type. Going
// through Projection_Keyword gives all variants of a projection the same wording.
const char* Modifier_Name(int type)
{
    switch (Projection_Keyword(type)) {
    case ORTHOGRAPHIC_TOKEN:
        return "orthographic camera modifier";
    case FISHEYE_TOKEN:
        return "fisheye camera modifier";
    case ULTRA_WIDE_ANGLE_TOKEN:
        return "ultra_wide_angle camera modifier";
    case OMNIMAX_TOKEN:
        return "omnimax camera modifier";
    case PANORAMIC_TOKEN:
        return "panoramic camera modifier";
    case CYLINDER_TOKEN:
        return "cylinder camera modifier";
    case SPHERICAL_TOKEN:
        return "spherical camera modifier";
    default:
        return "perspective camera modifier";
    }
}

// The projection keyword that is current: its type, or 0 for an invalid number (`strict` makes that fatal).
int Parse_Projection(bool strict)
{
    switch (Token.Token_Id) {
    case PERSPECTIVE_TOKEN:
        return CAMERA_PERSPECTIVE;
    case ORTHOGRAPHIC_TOKEN:
        return CAMERA_ORTHOGRAPHIC;
    case FISHEYE_TOKEN:
        return CAMERA_FISHEYE;
    case OMNIMAX_TOKEN:
        return CAMERA_OMNIMAX;
    case PANORAMIC_TOKEN:
        return CAMERA_PANORAMIC;
    case SPHERICAL_TOKEN:
        return CAMERA_SPHERICAL;
    case ULTRA_WIDE_ANGLE_TOKEN: {
        // The number is optional here and falls back to form 1, whereas cylinder must have one.
        // Fractions are cut off, so 2.9 selects form 2.
        const int form = Truncate_To_Int(Allow_Float(1.0));
        if (form == 1 || form == 2)
            return form == 1 ? CAMERA_ULTRA_WIDE_ANGLE : CAMERA_ULTRA_WIDE_ANGLE_2;
        if (strict)
            Error("Invalid ultra wide angle camera type, valid are types 1 or 2.");
        return 0;
    }
    case CYLINDER_TOKEN: {
        const int form = Truncate_To_Int(Parse_Float());
        // Form 3, for example, gives CAMERA_CYLINDER_1 + 2. The range check must come first, or
        // the sum could land on an unrelated type.
        if (form >= 1 && form <= 5)
            return CAMERA_CYLINDER_1 + form - 1;
        if (strict)
            Error("Invalid cylinder camera type, valid are types 1 to 5.");
        return 0;
    }
    default:
        return 0;
    }
}

// Optional only for the orthographic camera of the new grammar. The fallback of 0 passes the sign
// check and leaves Direction alone in Apply_Angle, but still counts as a given angle when
// Parse_New_Camera decides on scaling.
double Parse_Viewing_Angle(bool optional)
{
    const double angle = optional ? Allow_Float(0.0) : Parse_Float();
    if (angle < 0.0)
        Error("Negative viewing angle.");
    return angle;
}

// An angle scales Direction to the image plane it implies: perspective and orthographic cameras through
// the tangent, the ultra wide angle 2 and cylinder 5 cameras linearly. Only an angle above 0 does.
void Apply_Angle(Camera_Parse& parse, bool perspective_rule)
{
    Camera_Struct& camera = *parse.camera;
    const double right_length = Length(camera.Right);
    if (perspective_rule) {
        if (camera.Angle >= 180.0)
            Error("Viewing angle has to be smaller than 180 degrees.");
        if (camera.Angle > 0.0) {
            // Angle * pi / 360 is half the angle in radians. With a Right of length 1.33 and an
            // angle of 90, Direction gets length 0.5 * 1.33 / tan(45 degrees) = 0.665. Only the
            // length changes, and a length written in the scene is overridden.
            camera.Direction =
                Normalize(camera.Direction) * (0.5 * right_length / std::tan(camera.Angle * M_PI / 360.0));
            parse.direction_length = Length(camera.Direction);
        }
    } else if ((camera.Type == CAMERA_ULTRA_WIDE_ANGLE_2 || camera.Type == CAMERA_CYLINDER_5) && camera.Angle > 0.0) {
        // The full angle in radians divides the width: a Right of length 1 and an angle of 180
        // give a Direction of length 1 / pi, about 0.318. There is no upper limit on the angle in
        // this branch.
        camera.Direction = Normalize(camera.Direction) * (right_length / (camera.Angle * DEGREES_TO_RADIANS));
        parse.direction_length = Length(camera.Direction);
    }
}

// Turns the camera towards Look_At, keeping the lengths of its vectors and its handedness.
void Apply_Look_At(Camera_Parse& parse)
{
    Camera_Struct& camera = *parse.camera;
    const double direction_length = Length(camera.Direction);
    const double up_length = Length(camera.Up);
    const double right_length = Length(camera.Right);
    // The sign has to be taken before the vectors are overwritten below. Up (0,1,0), Direction
    // (0,0,1) and Right (1.33,0,0) give +1.33; a Right of (-1.33,0,0) gives -1.33, the mirrored
    // camera.
    const double handedness = Dot(Cross(camera.Up, camera.Direction), camera.Right);

    camera.Direction = camera.Look_At - camera.Location;
    // The dot product is a squared length, so points closer together than about 1e-5 are rejected.
    if (Dot(camera.Direction, camera.Direction) < DEGENERATE_LENGTH)
        Error("Camera location and look_at point must be different.");
    camera.Direction = Normalize(camera.Direction);

    const Vector old_right = camera.Right;
    camera.Right = Cross(camera.Sky, camera.Direction);
    // Sky parallel to the viewing direction gives a zero cross product, which cannot be
    // normalized. The previous Right then stands in for it.
    if (std::fabs(camera.Right.x) < DEGENERATE_LENGTH && std::fabs(camera.Right.y) < DEGENERATE_LENGTH &&
        std::fabs(camera.Right.z) < DEGENERATE_LENGTH)
        camera.Right = old_right;
    camera.Right = Normalize(camera.Right);
    // Up is built while Direction and Right are unit vectors and before Right gets its sign, so a
    // mirrored camera flips Right but not Up.
    camera.Up = Cross(camera.Direction, camera.Right);

    camera.Direction *= direction_length;
    parse.direction_length = Length(camera.Direction);
    // A handedness of exactly zero takes the negative branch.
    camera.Right *= handedness > 0.0 ? right_length : -right_length;
    camera.Up *= up_length;
}

// An orthographic camera spans as much as a perspective one shows at the look_at distance.
void Scale_Orthographic(Camera_Struct& camera)
{
    const double distance = Length(camera.Look_At - camera.Location);
    const double direction_length = Length(camera.Direction);
    // A perspective view is distance / |Direction| times as wide at the look_at point as at the
    // image plane. At distance 10 with a Direction of length 1, a Right of 1.33 becomes 13.3. If
    // either length is near zero, the vectors stay as they are, which also avoids a division by
    // zero.
    if (distance > DEGENERATE_LENGTH && direction_length > DEGENERATE_LENGTH) {
        const double factor = distance / direction_length;
        camera.Right *= factor;
        camera.Up *= factor;
    }
}

void Parse_Normal_Block(Camera_Struct& camera)
{
    Parse_Begin();
    Parse_Tnormal(&camera.Normal);
    Parse_End();
}

// The keywords both grammars share with the same effect; false when the token is none of them.
bool Parse_Shared_Keyword(Camera_Struct& camera)
{
    switch (Token.Token_Id) {
    case NORMAL_TOKEN:
        Parse_Normal_Block(camera);
        return true;
    case APERTURE_TOKEN:
        camera.Aperture = Parse_Float();
        return true;
    case BLUR_SAMPLES_TOKEN:
        camera.Blur_Samples = Truncate_To_Int(Parse_Float());
        if (camera.Blur_Samples <= 0)
            Error("Illegal number of focal blur samples.");
        return true;
    case CONFIDENCE_TOKEN: {
        const double confidence = Parse_Float();
        // Both ends are excluded here, while variance below accepts 0 and 1. A rejected value
        // leaves the field unchanged and parsing goes on, unlike a bad blur_samples, which is an
        // error.
        if (confidence > 0.0 && confidence < 1.0)
            camera.Confidence = confidence;
        else
            Warning(0, "Illegal confidence value. Default is used.");
        return true;
    }
    case VARIANCE_TOKEN: {
        const double variance = Parse_Float();
        if (variance >= 0.0 && variance <= 1.0)
            camera.Variance = variance;
        else
            Warning(0, "Illegal variance value. Default is used.");
        return true;
    }
    case STEREO_BASE_TOKEN:
        need_RidaruVER(STEREO_BASE_LEVEL);
        camera.Stereo_Base = Parse_Float();
        return true;
    default:
        return false;
    }
}

void Compose_Onto(Transform_Struct& accumulated, const Parsed_Transform& transform)
{
    Compose_Transforms(accumulated, transform.Trans);
}

// The camera-identifier form of the new grammar: only transformations follow the copy.
void Parse_Camera_Identifier_Transforms(Camera_Struct& camera)
{
    // The copy starts with a fresh transform in place of the one it brought along.
    Destroy_Transform(camera.Trans);
    camera.Trans = Create_Transform();
    Transform_Struct accumulated;
    for (;;) {
        Get_Token();
        Parsed_Transform transform;
        if (!Parse_Transform_Keyword(transform)) {
            // Any other keyword ends the list, and its token is left for the Parse_End in
            // Close_Camera.
            Unget_Token();
            break;
        }
        Compose_Onto(accumulated, transform);
    }
    Transform_Camera(&camera, accumulated);
}

// The transformations of the new grammar, gathered until the end of the statement.
Transform_Struct* Pending_Transforms = nullptr;

void Parse_New_Camera(Camera_Parse& parse)
{
    Camera_Struct& camera = *parse.camera;
    const Vector saved_look_at = camera.Look_At;
    const Vector saved_up = camera.Up;
    const Vector saved_right = camera.Right;
    const Vector saved_focal_point = camera.Focal_Point;
    const double saved_angle = camera.Angle;
    // The marker shows afterwards which keywords were written, even if a written value equals the
    // old one. Each marked field must get a real value back before any geometry uses it. Location,
    // Direction and Sky are not marked, since nothing later asks whether they were given.
    camera.Look_At = camera.Up = camera.Right = camera.Focal_Point = NOT_GIVEN_VECTOR;
    camera.Angle = NOT_GIVEN;

    // Projection keywords come first because the meaning of angle depends on the type. If several
    // are written, the last one wins.
    for (;;) {
        Get_Token();
        if (!Is_Projection_Keyword(Token.Token_Id)) {
            Unget_Token();
            break;
        }
        camera.Type = Parse_Projection(true);
    }

    Transform_Struct accumulated;
    Pending_Transforms = &accumulated;
    for (;;) {
        Get_Token();
        // Handled here and not in Parse_Camera_Mods because the syntax varies with the type. A
        // spherical camera takes two angles, the second defaulting to half the first: 360 gives
        // 180. It leaves Angle marked as not given, so Apply_Angle is skipped.
        if (Token.Token_Id == ANGLE_TOKEN) {
            if (camera.Type == CAMERA_SPHERICAL) {
                camera.Horizontal_Angle = Parse_Float();
                if (camera.Horizontal_Angle < 0.0)
                    Error("Negative horizontal angle not allowed.");
                Parse_Comma();
                camera.Vertical_Angle = Allow_Float(0.5 * camera.Horizontal_Angle);
                if (camera.Vertical_Angle < 0.0)
                    Error("Negative vertical angle not allowed.");
            } else
                camera.Angle = Parse_Viewing_Angle(camera.Type == CAMERA_ORTHOGRAPHIC);
            continue;
        }
        if (Is_Projection_Keyword(Token.Token_Id) && Token.Token_Id != Projection_Keyword(camera.Type))
            Expectation_Error(Modifier_Name(camera.Type));
        // Parse_Camera_Mods fetches its own token, so this one must go back first.
        Unget_Token();
        if (!Parse_Camera_Mods(&camera))
            break;
    }
    Pending_Transforms = nullptr;

    // Kept in variables because the restore below wipes out the marker, and the orthographic rule
    // further down still needs the answer.
    const bool up_given = camera.Up != NOT_GIVEN_VECTOR;
    const bool right_given = camera.Right != NOT_GIVEN_VECTOR;
    if (!up_given)
        camera.Up = saved_up;
    if (!right_given)
        camera.Right = saved_right;

    const bool angle_given = camera.Angle != NOT_GIVEN;
    if (!angle_given)
        camera.Angle = saved_angle;
    else
        Apply_Angle(parse, camera.Type == CAMERA_PERSPECTIVE || camera.Type == CAMERA_ORTHOGRAPHIC);

    // Location and Sky have their final values by now, so look_at may stand anywhere among the
    // keywords.
    if (camera.Look_At == NOT_GIVEN_VECTOR)
        camera.Look_At = saved_look_at;
    else
        Apply_Look_At(parse);

    if (camera.Stereo_Base > STEREO_SET_EPSILON || camera.Window_Distance > STEREO_SET_EPSILON ||
        camera.Screen_Width > STEREO_SET_EPSILON)
        Setup_Stereo_Camera(&camera);

    // A right or up vector written without an angle is taken as the exact size of the view. With
    // neither written, or with an angle, the size follows from the look_at distance, so this must
    // come after the look_at step.
    if (camera.Type == CAMERA_ORTHOGRAPHIC && ((!up_given && !right_given) || angle_given))
        Scale_Orthographic(camera);

    // Measured from the untransformed Location. Without a focal_point the distance is not
    // recomputed, and Close_Camera can still supply a default.
    if (camera.Focal_Point == NOT_GIVEN_VECTOR)
        camera.Focal_Point = saved_focal_point;
    else
        camera.Focal_Distance = Length(camera.Focal_Point - camera.Location);

    // Applied last, so the transformations move the completed camera wherever they stood among the
    // keywords.
    Transform_Camera(&camera, accumulated);
}

// Scenes before version 3.5: each keyword acts at once.
void Parse_Old_Camera(Camera_Parse& parse)
{
    Camera_Struct& camera = *parse.camera;
    for (;;) {
        Get_Token();
        // spherical is not part of this grammar: it reaches the default case below and ends the
        // keyword list.
        if (Is_Projection_Keyword(Token.Token_Id) && Token.Token_Id != SPHERICAL_TOKEN) {
            const int type = Parse_Projection(false);
            // An invalid form number is read and dropped, and the camera keeps its current type.
            if (type != 0)
                camera.Type = type;
            if (type == CAMERA_ORTHOGRAPHIC)
                Scale_Orthographic(camera);
            continue;
        }
        if (Parse_Shared_Keyword(camera))
            continue;
        if (Parsed_Transform transform; Parse_Transform_Keyword(transform)) {
            switch (transform.Keyword) {
            case TRANSLATE_TOKEN:
                Translate_Camera(&camera, transform.Value);
                break;
            case ROTATE_TOKEN:
                Rotate_Camera(&camera, transform.Value);
                break;
            case SCALE_TOKEN:
                Scale_Camera(&camera, transform.Value);
                break;
            default:
                Transform_Camera(&camera, transform.Trans);
                break;
            }
            continue;
        }
        switch (Token.Token_Id) {
        case ANGLE_TOKEN:
            // Uses the Right read so far, so a right written after angle does not change the
            // Direction computed here. For an orthographic camera the value is only stored.
            camera.Angle = Parse_Viewing_Angle(false);
            if (camera.Type == CAMERA_PERSPECTIVE)
                Apply_Angle(parse, true);
            else
                Apply_Angle(parse, false);
            continue;
        case LOCATION_TOKEN:
            Parse_Vector(camera.Location);
            continue;
        case DIRECTION_TOKEN:
            Parse_Vector(camera.Direction);
            continue;
        case UP_TOKEN:
            Parse_Vector(camera.Up);
            continue;
        case RIGHT_TOKEN:
            Parse_Vector(camera.Right);
            continue;
        case SKY_TOKEN:
            Parse_Vector(camera.Sky);
            continue;
        case LOOK_AT_TOKEN:
            Parse_Vector(camera.Look_At);
            Apply_Look_At(parse);
            continue;
        case FOCAL_POINT_TOKEN:
            Parse_Vector(camera.Focal_Point);
            // A location written later does not update this distance.
            camera.Focal_Distance = Length(camera.Focal_Point - camera.Location);
            continue;
        case WINDOW_DISTANCE_TOKEN:
        case SCREEN_WIDTH_TOKEN:
            Error("convienience shortcuts \"window_distance\" and \"screen_width\" not supported in old-style "
                  "(QVX3.1) camera definition. \"stereo_base\"");
        default:
            Unget_Token();
            return;
        }
    }
}

void Close_Camera(Camera_Parse& parse)
{
    Camera_Struct& camera = *parse.camera;
    Parse_End();
    // A negative distance means none was set. It becomes the length recorded by the last angle or
    // look_at, such as 0.665, or 1.0 if neither was applied. The second test then replaces an
    // exact zero.
    if (camera.Focal_Distance < 0.0)
        camera.Focal_Distance = parse.direction_length;
    if (camera.Focal_Distance == 0.0)
        camera.Focal_Distance = 1.0;

    // The vectors are not normalized, so the tolerance is absolute and long vectors meet it less
    // easily. The camera is kept as it is in either case.
    if (std::fabs(Dot(camera.Up, camera.Right)) > PERPENDICULAR_EPSILON ||
        std::fabs(Dot(camera.Right, camera.Direction)) > PERPENDICULAR_EPSILON ||
        std::fabs(Dot(camera.Direction, camera.Up)) > PERPENDICULAR_EPSILON)
        Warning(0, "Camera vectors are not perpendicular.\nMaking look_at the last statement may help.");
}

}  // namespace

// Reads at most one keyword. True means it was consumed with its values; false means the token was
// put back for the caller. look_at and focal_point are only stored here, and it is
// Parse_New_Camera that derives the orientation and the focal distance from them.
bool Parse_Camera_Mods(Camera_Struct* camera)
{
    Get_Token();
    if (Parse_Shared_Keyword(*camera))
        return true;
    if (Parsed_Transform transform; Parse_Transform_Keyword(transform)) {
        // Within a new-style camera statement the transformation joins the gathered ones; for any
        // other caller it acts at once.
        if (Pending_Transforms != nullptr)
            Compose_Onto(*Pending_Transforms, transform);
        else
            Transform_Camera(camera, transform.Trans);
        return true;
    }
    switch (Token.Token_Id) {
    case LOCATION_TOKEN:
        Parse_Vector(camera->Location);
        return true;
    case DIRECTION_TOKEN:
        Parse_Vector(camera->Direction);
        return true;
    case UP_TOKEN:
        Parse_Vector(camera->Up);
        return true;
    case RIGHT_TOKEN:
        Parse_Vector(camera->Right);
        return true;
    case SKY_TOKEN:
        Parse_Vector(camera->Sky);
        return true;
    case LOOK_AT_TOKEN:
        Parse_Vector(camera->Look_At);
        return true;
    case FOCAL_POINT_TOKEN:
        Parse_Vector(camera->Focal_Point);
        return true;
    case WINDOW_DISTANCE_TOKEN:
        need_RidaruVER(STEREO_WINDOW_LEVEL);
        // The sign is dropped, so -0.5 is stored as 0.5.
        camera->Window_Distance = std::fabs(Parse_Float());
        return true;
    case SCREEN_WIDTH_TOKEN:
        need_RidaruVER(STEREO_WINDOW_LEVEL);
        camera->Screen_Width = std::fabs(Parse_Float());
        return true;
    case CROSS_EYED_TOKEN:
        need_RidaruVER(STEREO_WINDOW_LEVEL);
        // A negative base marks a cross-eyed pair. 0.06 becomes -0.06 and stays so if the keyword
        // is repeated; a base of 0 has no sign to carry, so the tiny mark takes its place.
        camera->Stereo_Base = camera->Stereo_Base == 0.0 ? CROSS_EYED_MARK : -std::fabs(camera->Stereo_Base);
        return true;
    default:
        Unget_Token();
        return false;
    }
}

// The pointer is both input and output. An existing camera is modified in place, so fields that no
// keyword touches keep their values; an identifier replaces it with a copy, and null leads to a
// new camera.
void Parse_Camera(Camera_Struct** camera_ptr)
{
    Parse_Begin();
    // Version 350 takes the new grammar, 349 the old one.
    const bool new_syntax = opts.Language_Version > NEW_CAMERA_SYNTAX_ABOVE;

    Get_Token();
    // Remembered now because later reads overwrite Token.
    const bool from_identifier = Token.Token_Id == CAMERA_ID_TOKEN;
    if (from_identifier) {
        Destroy_Camera(*camera_ptr);
        *camera_ptr = Copy_Camera(static_cast<const Camera_Struct*>(Token.Data));
    } else
        Unget_Token();
    if (*camera_ptr == nullptr)
        *camera_ptr = Create_Camera();

    Camera_Parse parse{*camera_ptr};
    // The version is tested first: in older scenes the full keyword list may follow an identifier,
    // while newer ones allow only transformations there.
    if (!new_syntax)
        Parse_Old_Camera(parse);
    else if (from_identifier)
        Parse_Camera_Identifier_Transforms(**camera_ptr);
    else
        Parse_New_Camera(parse);
    Close_Camera(parse);
}
