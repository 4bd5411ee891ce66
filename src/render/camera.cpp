// Cameras and camera rays: the record's life cycle, the thirteen projections and the interiors that
// contain the camera. Focal blur is camera/focal_blur.cpp.
#include "render/camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/bbox.h"
#include "foundation/objects.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "parser/frame.h"
#include "render/camera/internal.h"
#include "render/lighting.h"
#include "render/render.h"
#include "render/stereo.h"
#include "texture/interior.h"
#include "texture/normal.h"
#include "texture/texture.h"

// Turns image positions into rays. create_ray works out the constants of the frame on its first
// call, lets Project choose origin and direction for the camera type, then applies focal blur,
// hands the ray the interiors around it, bends it by the camera normal and normalises it. Results
// shared between rays live in file-level variables, so Initialize_Camera_Code has to run before
// the first ray of a frame to clear their flags. The constants step rewrites the vectors of
// Frame.Camera in place, so anything that needs their parsed lengths must read them before it.
int Focal_Blur_Is_Used = 0;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double RAD = PI / 180.0;
constexpr double STEREO_BASE_EPSILON = 1e-10;  // a smaller base is no base: the camera is mono
constexpr double PANORAMIC_POLE = 1e-10;       // rows this near the poles look straight up or down
// Steeper than any row outside the tolerance can get: tan(PI/2 - 1e-10) is about 1e10.
constexpr double PANORAMIC_POLE_SLOPE = 2e10;
// The reciprocal of OMNIMAX_WIDE (1 / 1.283458 = 0.779145), which makes the two wide mappings in
// Project agree at that ratio.
constexpr double OMNIMAX_STRETCH = 0.7791450908405262;
constexpr double OMNIMAX_WIDE = 1.283458;       // aspect ratio above which the dome is fitted to the width
constexpr double DEFAULT_STEREO_BASE = 0.0325;  // of the image diagonal, for a stereo camera without a base

// ---- Frame state ----

int Precompute_Camera_Constants = 1;  // no camera ray has been completed in this frame
bool Camera_Constants_Ready = false;  // the per-type constants of this frame are worked out
// Its meaning depends on the camera type: right over up for fisheye and omnimax, up over right for
// the ultra wide angles and cylinder 5, and a plain vector length for cylinders 1 to 4.
// Perspective, orthographic, panoramic and spherical do not use it.
double Camera_Aspect_Ratio = 1.0;

// ---- Stereo pairs: the two eyes of this frame ----

bool Stereo_Ready = false;   // the stereo constants of this frame are worked out
Vector Stereo_shift;         // half the base along Right
Vector cam_Ll, cam_Lr;       // perspective and orthographic eye positions
Vector cam_Dl, cam_Dr;       // their directions to the centre of the stereo window
double window_adjust = 0.0;  // ultra wide angle 2 and cylinder 5: the eyes' turn toward the window

// A stack filled from 0 to Containing_Index. It outlives the ray that filled it, so later rays
// from the same origin can copy it without a search. The interiors still belong to their objects.
Interior_Struct* Containing_Interiors[MAX_CONTAINING_OBJECTS];
int Containing_Index = -1;
// Limits the warning about a solid around the camera to one per frame; Initialize_Camera_Code
// clears it.
int Primary_Ray_State_Tested = 0;

// ---- Interiors around the camera ----

void Add_Containing_Interior(Interior_Struct* interior)
{
    // Tested before the write: at index MAX_CONTAINING_OBJECTS - 1 the array is full.
    if (Containing_Index + 1 >= MAX_CONTAINING_OBJECTS)
        Error("Too many nested objects");
    Containing_Interiors[++Containing_Index] = interior;
}

// An object without an interior adds nothing, even when the point is inside it.
void Test_Containing_Object(const Vector& point, Object_Struct* object)
{
    if (Inside_Object(point, object) && object->Interior != nullptr)
        Add_Containing_Interior(object->Interior);
}

// Borders included, compared in the box's own single precision.
bool Box_Contains(const Bounding_Box_Struct& box, const Vector& point)
{
    for (int axis = 0; axis < 3; axis++) {
        // The cast matters on a border. A corner given as 0.1 is stored as 0.1000000015, so the
        // double 0.1 would count as outside; rounded to float it equals the corner and counts as
        // inside.
        const float value = static_cast<float>(point[axis]);
        const float lower = box.Lower_Corner[axis];
        // Lengths holds sizes, not the upper corner: lower 2 with length 3 spans 2 to 5.
        if (value < lower || value > lower + box.Lengths[axis])
            return false;
    }
    return true;
}

// Walks down to the objects whose boxes hold the origin. The node's own box is the caller's to
// test, since only the children are tested here.
void initialize_ray_container_state_tree(const Ray_Struct& ray, BBox_Tree_Struct* node)
{
    // No entries marks a leaf, whose Leaf is the object itself.
    if (node->Entries == 0) {
        Test_Containing_Object(ray.Origin, static_cast<Object_Struct*>(node->Leaf));
        return;
    }
    // Sibling boxes may overlap, so the loop goes on after a match; stopping there would lose
    // interiors.
    for (int i = 0; i < node->Entries; i++)
        if (Box_Contains(node->Node[i]->BBox, ray.Origin))
            initialize_ray_container_state_tree(ray, node->Node[i]);
}

}  // namespace

// Gives the ray its list of surrounding interiors. With recompute the list is rebuilt for the
// ray's origin; without it the ray gets the list of the last search, which is right only if the
// origin lies inside the same objects.
void initialize_ray_container_state(Ray_Struct& ray, bool recompute)
{
    if (recompute) {
        Containing_Index = -1;
        // With bounding off or no tree built, every object in the frame's sibling list is tested
        // instead.
        if (opts.Bounding != 0 && Root_Object != nullptr) {
            if (Box_Contains(Root_Object->BBox, ray.Origin))
                initialize_ray_container_state_tree(ray, Root_Object);
        } else {
            for (Object_Struct* object = Frame.Objects; object != nullptr; object = object->Sibling)
                Test_Containing_Object(ray.Origin, object);
        }
    }

    // Counted first: an empty stack has index -1, and a pointer before the array is undefined.
    const int held = Containing_Index + 1;
    ray.Interior_Index = Containing_Index;
    std::copy_n(Containing_Interiors, held, ray.Interiors);

    // A photon starts at its light, which may well sit inside a solid.
    if (Primary_Ray_State_Tested == 0 && !backtraceFlag) {
        const bool solid = std::any_of(Containing_Interiors, Containing_Interiors + held,
                                       [](const Interior_Struct* interior) { return interior->Hollow == 0; });
        if (solid)
            Warning(0, "Camera is inside a non-hollow object. Fog and participating media\n"
                       "may not work as expected.");
        // Set whether or not a solid was found, so the check runs for one camera ray per frame.
        // Photon rays skip the block and leave it for the first camera ray.
        Primary_Ray_State_Tested = 1;
    }
}

// ---- The camera record ----

Camera_Struct* Create_Camera()
{
    auto* camera = New_Counted<Camera_Struct>("camera");
    camera->Trans = Create_Transform();
    return camera;
}

Camera_Struct* Copy_Camera(const Camera_Struct* old)
{
    if (old == nullptr)
        return nullptr;
    auto* camera = New_Counted<Camera_Struct>("camera");
    *camera = *old;
    // The assignment above copied the pointers of the old record. Normal and Trans are replaced by
    // copies because Destroy_Camera frees both, and two cameras sharing them would free them
    // twice.
    camera->Normal = old->Normal != nullptr ? Copy_Tnormal(old->Normal) : nullptr;
    camera->Trans = Copy_Transform(old->Trans);
    return camera;
}

void Destroy_Camera(Camera_Struct* camera)
{
    if (camera == nullptr)
        return;
    Destroy_Tnormal(camera->Normal);
    Destroy_Transform(camera->Trans);
    Delete_Counted(camera);
}

void Translate_Camera(Camera_Struct* camera, const Vector& offset)
{
    camera->Location += offset;
}

void Rotate_Camera(Camera_Struct* camera, const Vector& degrees)
{
    Transform_Struct trans;
    Compute_Rotation_Transform(trans, degrees);
    Transform_Camera(camera, trans);
}

void Scale_Camera(Camera_Struct* camera, const Vector& factors)
{
    Transform_Struct trans;
    Compute_Scaling_Transform(trans, factors);
    Transform_Camera(camera, trans);
}

void Transform_Camera(Camera_Struct* camera, const Transform_Struct& trans)
{
    // Location is transformed as a point and takes the translation; the three vectors are
    // directions and do not.
    MTransPoint(camera->Location, camera->Location, trans);
    MTransDirection(camera->Direction, camera->Direction, trans);
    MTransDirection(camera->Up, camera->Up, trans);
    MTransDirection(camera->Right, camera->Right, trans);

    if (std::abs(camera->Stereo_Base) > STEREO_BASE_EPSILON) {
        Vector base = camera->Stereo_Base * Normalize(camera->Right);
        MTransDirection(base, base, trans);
        // A length has no sign, so the sign of the old base is put back. It matters: a negative
        // base swaps the sides of the two eyes.
        camera->Stereo_Base = std::copysign(Length(base), camera->Stereo_Base);
    }

    if (camera->Trans == nullptr)
        camera->Trans = Create_Transform();
    Compose_Transforms(*camera->Trans, trans);
}

void Setup_Stereo_Camera(Camera_Struct* camera)
{
    double right = Length(camera->Right);
    double up = Length(camera->Up);
    // Scaling all three vectors by the same t keeps the perspective view and makes Direction as
    // long as Window_Distance. The eye directions meet at the tip of Direction, so this puts the
    // stereo window at that distance.
    if (camera->Window_Distance > STEREO_BASE_EPSILON) {
        const double t = camera->Window_Distance / Length(camera->Direction);
        camera->Direction *= t;
        camera->Right *= t;
        camera->Up *= t;
        right *= t;
        up *= t;
    }
    if (std::abs(camera->Stereo_Base) <= STEREO_BASE_EPSILON) {
        const double sign = camera->Stereo_Base >= 0.0 ? 1.0 : -1.0;
        // The default follows the shorter side: right 1.33 and up 1 give 1 * 1.4142 * 0.0325 =
        // 0.046. A tiny negative base still chooses the sign, and zero counts as positive.
        camera->Stereo_Base = std::min(right, up) * std::sqrt(2.0) * DEFAULT_STEREO_BASE * sign;
    }
    if (camera->Screen_Width > STEREO_BASE_EPSILON)
        camera->Stereo_Base = camera->Stereo_Base * right / camera->Screen_Width;
}

// ---- Camera rays ----

void Initialize_Camera_Code()
{
    // Gives back the focal blur data of the previous frame before new data is set up.
    Deinitialize_Camera_Code();
    const Camera_Struct& camera = *Frame.Camera;
    Focal_Blur_Is_Used = camera.Aperture != 0.0 && camera.Blur_Samples > 0 ? 1 : 0;
    if (Focal_Blur_Is_Used != 0)
        Initialize_Focal_Blur(camera);
    // Clearing the flags is all that happens here; the constants themselves are computed by the
    // first create_ray of the frame.
    Precompute_Camera_Constants = 1;
    Camera_Constants_Ready = false;
    Stereo_Ready = false;
    Primary_Ray_State_Tested = 0;
}

void Deinitialize_Camera_Code()
{
    Deinitialize_Focal_Blur();
}

namespace {

void Normalize_Camera_Vectors(Camera_Struct& camera)
{
    camera.Direction = Normalize(camera.Direction);
    camera.Right = Normalize(camera.Right);
    camera.Up = Normalize(camera.Up);
}

// Once a frame, from the camera as parsed: the aspect ratio of the projection and the changes the
// projection makes to the camera's vectors.
void Compute_Camera_Constants(Camera_Struct& camera)
{
    const double direction_length = Length(camera.Direction);
    const double right_length = Length(camera.Right);
    const double up_length = Length(camera.Up);
    switch (camera.Type) {
    case CAMERA_FISHEYE:
        Camera_Aspect_Ratio = right_length / up_length;
        // Right and Up get the length of Direction, so that mixing the three by sines and cosines
        // keeps the angles true. Their old ratio survives in Camera_Aspect_Ratio.
        camera.Right *= direction_length / right_length;
        camera.Up *= direction_length / up_length;
        break;
    case CAMERA_ULTRA_WIDE_ANGLE:
        Camera_Aspect_Ratio = up_length / right_length;
        Normalize_Camera_Vectors(camera);
        break;
    case CAMERA_ULTRA_WIDE_ANGLE_2:
    case CAMERA_CYLINDER_5:
        Camera_Aspect_Ratio = up_length / right_length;
        // The angle is taken from the parsed lengths and replaces the one in the record. Right
        // 1.33 and direction 1 give 1.33 radians, or 76.2 degrees. Running this twice on one
        // record would measure unit vectors, hence the ready flag.
        camera.Angle = right_length / direction_length * (180.0 / PI);
        Normalize_Camera_Vectors(camera);
        break;
    case CAMERA_OMNIMAX:
        Camera_Aspect_Ratio = right_length / up_length;
        Normalize_Camera_Vectors(camera);
        break;
    case CAMERA_CYLINDER_1:
    case CAMERA_CYLINDER_3:
        Camera_Aspect_Ratio = up_length;
        Normalize_Camera_Vectors(camera);
        break;
    case CAMERA_CYLINDER_2:
    case CAMERA_CYLINDER_4:
        Camera_Aspect_Ratio = right_length;
        Normalize_Camera_Vectors(camera);
        break;
    // Perspective, orthographic, panoramic and spherical keep their vectors as parsed; for the
    // first two the lengths of Right and Up set the size of the view.
    default:
        break;
    }
    Camera_Constants_Ready = true;
}

// The angle about the image centre of a point at distance r from it (fisheye and omnimax).
double Polar_Angle(double px, double py, double r)
{
    // The centre has no direction, and py / r would be 0 / 0.
    if (r == 0.0)
        return 0.0;
    // asin covers only the right half, so the left half is mirrored: px -0.5 and py 0.5 give PI -
    // PI/4 = 3PI/4. Results run from -PI/2 to 3PI/2.
    return px >= 0.0 ? std::asin(py / r) : PI - std::asin(py / r);
}

// What one projection makes of an image position, before focal blur, interiors and normalising.
struct Projected_Ray
{
    bool exists = true;
    bool blur = true;            // focal blur applies
    bool always_inside = false;  // the origin moves per ray: search its interiors every time
    double p1 = 0.0;             // the point a camera normal is evaluated at
    double p2 = 0.0;
};

// Ultra wide angle 2 and cylinder 5: each eye stands half the base beside the location, square to the ray.
void Shift_Eye_Sideways(const Camera_Struct& camera, Ray_Struct& ray)
{
    // Up cross the ray direction points to the right for the usual axes, so eye 0 goes left with a
    // positive base. The offset is recomputed for each ray and needs ray.Direction set first.
    const Vector n = Normalize(Cross(camera.Up, ray.Direction));
    const double half = (Frame.Stereo_Eye == 0 ? -0.5 : 0.5) * camera.Stereo_Base;
    ray.Origin = camera.Location + half * n;
}

// Expects ray.Origin preset to the camera location, because most projections set only the
// direction, and the frame constants ready. Row 0 is the top of the image, so y is flipped; u and
// v run from about -0.5 to 0.5, px and py over twice that. When exists is false the image position
// has no ray and the ray's contents are not to be used.
Projected_Ray Project(Camera_Struct& camera, Ray_Struct& ray, double x, double y, bool stereo)
{
    const double width = Frame.Image_Width;
    const double height = Frame.Image_Height;
    const Vector& D = camera.Direction;
    const Vector& U = camera.Up;
    const Vector& R = camera.Right;
    const double u = x / width - 0.5;
    const double v = (height - 1.0 - y) / height - 0.5;
    double px = 2.0 * x / width - 1.0;
    double py = 2.0 * (height - 1.0 - y) / height - 1.0;
    Vector& direction = ray.Direction;
    Projected_Ray result;

    switch (camera.Type) {
    case CAMERA_PERSPECTIVE:
        if (stereo) {
            ray.Origin = Frame.Stereo_Eye == 0 ? cam_Ll : cam_Lr;
            direction = (Frame.Stereo_Eye == 0 ? cam_Dl : cam_Dr) + u * R + v * U;
        } else {
            direction = D + u * R + v * U;
        }
        result.always_inside = Focal_Blur_Is_Used != 0;
        result.p1 = u, result.p2 = v;
        break;
    case CAMERA_ORTHOGRAPHIC:
        if (stereo) {
            ray.Origin = (Frame.Stereo_Eye == 0 ? cam_Ll : cam_Lr) + u * R + v * U;
            direction = Frame.Stereo_Eye == 0 ? cam_Dl : cam_Dr;
        } else {
            ray.Origin = camera.Location + u * R + v * U;
            direction = D;
        }
        result.always_inside = true;
        result.p1 = u, result.p2 = v;
        break;
    case CAMERA_FISHEYE: {
        px *= Camera_Aspect_Ratio;
        const double r = std::sqrt(px * px + py * py);
        // Only the unit disc carries an image. With aspect 1.33, px reaches 1.33 at the sides, so
        // the disc fills the height and the sides stay empty.
        if (r > 1.0)
            return {.exists = false};
        const double phi = Polar_Angle(px, py, r);
        // r = 1 is half the camera angle off the axis: 180 degrees gives PI/2 at the rim.
        const double theta = r * camera.Angle * PI / 360.0;
        direction = std::cos(theta) * D + std::sin(theta) * std::cos(phi) * R + std::sin(theta) * std::sin(phi) * U;
        if (stereo) {
            // Toward the edge of the dome the eyes close in on each other.
            const double cw = std::cos(std::min(2.0 * theta / PI, 1.0) * (PI / 2.0));
            const double side = Frame.Stereo_Eye == 0 ? 1.0 : -1.0;
            ray.Origin = camera.Location - side * cw * Stereo_shift;
            direction += side * cw * Stereo_shift;
        }
        result.p1 = phi, result.p2 = theta;
        break;
    }
    case CAMERA_ULTRA_WIDE_ANGLE: {
        const double h = camera.Angle * RAD * u;
        const double w = camera.Angle * Camera_Aspect_Ratio * RAD * v;
        direction = std::cos(h) * std::cos(w) * D + std::sin(h) * R + std::sin(w) * U;
        result.p1 = h, result.p2 = w;
        break;
    }
    case CAMERA_ULTRA_WIDE_ANGLE_2: {
        // Each eye's image is turned toward the window by an equal and opposite angle, which makes
        // up for the sideways shift of its origin.
        const double turn = stereo ? (Frame.Stereo_Eye == 0 ? window_adjust : -window_adjust) : 0.0;
        const double h = u * camera.Angle * RAD + turn;
        const double w = camera.Angle * RAD * Camera_Aspect_Ratio * v;
        const double s = std::sin(1.5 * w);
        const double k = 1.0 - 0.125 * s * s;
        const double g = h * k / std::cos(w);
        // Drops positions that would wrap past half a turn to either side, measured without the
        // eye's own turn, or pass over a pole.
        if (std::abs(g - turn) >= PI || std::abs(w) >= PI / 2.0)
            return {.exists = false};
        direction = std::cos(g) * std::cos(w) * D + std::sin(g) * std::cos(w) * R + std::sin(w) * U;
        if (stereo) {
            last_h_scale_factor = std::cos(w) / k;
            Shift_Eye_Sideways(camera, ray);
        }
        result.blur = false;
        result.p1 = h * k, result.p2 = w;
        break;
    }
    case CAMERA_OMNIMAX: {
        const double aspect = Camera_Aspect_Ratio;
        if (aspect <= 1.0) {
            py = py / aspect;
        } else if (aspect <= OMNIMAX_WIDE) {
            // Keeps the top edge fixed, since py = 1 stays 1, and pulls the bottom edge up: at
            // aspect 1.25, py = -1 becomes -0.6.
            py = (py - 1.0) / aspect + 1.0;
        } else {
            px = OMNIMAX_STRETCH * aspect * px;
            py = (py - 1.0) * OMNIMAX_STRETCH + 1.0;
        }
        const double r = std::sqrt(px * px + py * py);
        if (r > 1.0)
            return {.exists = false};
        const double phi = Polar_Angle(px, py, r);
        const double theta = 1.411269 * r - 0.09439 * (r * r * r) + 0.25674 * (r * r * r * r * r);
        // The tangent is -1, so this cuts the dome where the Up part of the ray falls below minus
        // its forward part, 45 degrees under the axis.
        if (std::sin(theta) * std::sin(phi) < std::tan(3.0 * PI / 4.0) * std::cos(theta))
            return {.exists = false};
        direction = std::cos(theta) * D + std::sin(theta) * std::cos(phi) * R + std::sin(theta) * std::sin(phi) * U;
        result.p1 = phi, result.p2 = theta;
        break;
    }
    case CAMERA_PANORAMIC: {
        // x = 0 gives PI, which looks along minus Right; the middle gives PI/2, along Direction;
        // the right edge gives 0, along Right.
        const double a = (1.0 - x / width) * PI;
        const double b = py * (PI / 2.0);
        double t = std::tan(b);
        // The tangent grows without bound toward the poles, so a fixed steep slope stands in for
        // it, with the sign of b choosing up or down.
        if (std::abs(PI / 2.0 - std::abs(b)) < PANORAMIC_POLE)
            t = b > 0.0 ? PANORAMIC_POLE_SLOPE : -PANORAMIC_POLE_SLOPE;
        direction = std::sin(a) * D + std::cos(a) * R + t * U;
        result.p1 = a, result.p2 = b;
        break;
    }
    case CAMERA_CYLINDER_1:
    case CAMERA_CYLINDER_2:
    case CAMERA_CYLINDER_3:
    case CAMERA_CYLINDER_4: {
        // Types 1 and 3 bend the horizontal image axis round the cylinder, 2 and 4 the vertical one; 3 and 4
        // move the origin along the straight axis where 1 and 2 tilt the ray along it.
        const bool vertical = camera.Type == CAMERA_CYLINDER_2 || camera.Type == CAMERA_CYLINDER_4;
        const double angle = RAD * camera.Angle * (vertical ? v : u);
        const double offset = (vertical ? u : v) * Camera_Aspect_Ratio;
        const Vector& bent = vertical ? U : R;
        const Vector& straight = vertical ? R : U;
        if (camera.Type == CAMERA_CYLINDER_1 || camera.Type == CAMERA_CYLINDER_2) {
            direction = std::cos(angle) * D + std::sin(angle) * bent + offset * straight;
        } else {
            ray.Origin = camera.Location + offset * straight;
            direction = std::cos(angle) * D + std::sin(angle) * bent;
            result.always_inside = true;
        }
        result.p1 = vertical ? offset : angle;
        result.p2 = vertical ? angle : offset;
        break;
    }
    case CAMERA_CYLINDER_5: {
        const double turn = stereo ? (Frame.Stereo_Eye == 0 ? window_adjust : -window_adjust) : 0.0;
        const double h = u * camera.Angle * RAD + turn;
        // Angle in radians is right over direction and the aspect is up over right, so w is v
        // times up over direction: the same vertical slope a perspective camera has in the middle
        // column.
        const double w = camera.Angle * RAD * Camera_Aspect_Ratio * v;
        direction = std::cos(h) * D + std::sin(h) * R + w * U;
        if (stereo)
            Shift_Eye_Sideways(camera, ray);
        result.blur = false;
        result.p1 = h, result.p2 = w;
        break;
    }
    case CAMERA_SPHERICAL: {
        const double w = camera.Vertical_Angle * RAD * v;
        const double h = camera.Horizontal_Angle * RAD * u;
        Transform_Struct turn;
        // Tilt first, then turn. The turn about Up leaves the height angle alone, so a row keeps
        // one elevation across the image; in the other order it would not.
        Compute_Axis_Rotation_Transform(turn, R, -w);
        MTransPoint(direction, D, turn);
        Compute_Axis_Rotation_Transform(turn, U, h);
        MTransPoint(direction, direction, turn);
        result.p1 = h, result.p2 = w;
        break;
    }
    default:
        Error("Unknown camera type in create_ray().");
    }
    return result;
}

// Also guards the division by Stereo_Base in Compute_Stereo_Constants, which runs only when this
// holds.
bool Stereo_Mode(const Camera_Struct& camera)
{
    return opts.Stereo_Trace != 0 && std::abs(camera.Stereo_Base) > STEREO_BASE_EPSILON;
}

// Once a frame, from the camera as parsed (before a projection rescales its vectors).
void Compute_Stereo_Constants(const Camera_Struct& camera)
{
    Stereo_shift = Normalize(camera.Right) * (camera.Stereo_Base / 2.0);
    SC_hit_tolerance(Length(camera.Right) / Frame.Image_Width,
                     camera.Type == CAMERA_ORTHOGRAPHIC ? 1.0 : Length(camera.Direction));
    Stereo_Camera_Constants(camera);
    switch (camera.Type) {
    case CAMERA_PERSPECTIVE:
    case CAMERA_ORTHOGRAPHIC:
        cam_Ll = camera.Location - Stereo_shift;
        cam_Lr = camera.Location + Stereo_shift;
        // Opposite shifts on position and direction cancel: either eye plus its direction gives
        // Location + Direction, so both look at the same window centre.
        cam_Dl = camera.Direction + Stereo_shift;
        cam_Dr = camera.Direction - Stereo_shift;
        break;
    case CAMERA_FISHEYE: {
        const double d = Length(camera.Direction);
        // Shortens half the base from an arc to its sine on a circle of radius d: base 0.1 and d 1
        // turn 0.05 into 0.04998.
        Stereo_shift *= 2.0 * d * std::sin(camera.Stereo_Base / (2.0 * d)) / camera.Stereo_Base;
        break;
    }
    case CAMERA_ULTRA_WIDE_ANGLE_2:
    case CAMERA_CYLINDER_5:
        window_adjust = camera.Stereo_Base * 0.5 / Length(camera.Direction);
        break;
    default:
        break;
    }
    Stereo_Ready = true;
}

}  // namespace

// Returns 0 when the projection has no ray for the position, otherwise 1 with a unit direction. k
// is passed on to the focal blur jitter.
int create_ray(Ray_Struct& ray, double x, double y, int k)
{
    Camera_Struct& camera = *Frame.Camera;
    if (opts.Language_Version > 349) {
        // Moves the position to the pixel centre. For a width and height of 100, pixel (0, 0) then
        // gives u = -0.495 and v = 0.495, symmetric about the axis.
        x += 0.5;
        y -= 0.5;
    }
    const bool stereo = Stereo_Mode(camera);
    if (stereo) {
        if (!Stereo_Ready)
            Compute_Stereo_Constants(camera);
        last_created_X = x;
        last_created_Y = y;
    }
    if (!Camera_Constants_Ready)
        Compute_Camera_Constants(camera);

    ray.Origin = camera.Location;
    Initialize_Ray_Containers(ray, 0);
    const Projected_Ray made = Project(camera, ray, x, y, stereo);
    // Leaves before Precompute_Camera_Constants is cleared. A fisheye frame often starts in an
    // empty corner, and the first ray that does exist must still search for its interiors.
    if (!made.exists)
        return 0;

    if (made.blur && Focal_Blur_Is_Used != 0)
        jitter_camera_ray(ray, k);

    initialize_ray_container_state(ray, made.always_inside || Precompute_Camera_Constants != 0);
    Precompute_Camera_Constants = 0;

    if (camera.Normal != nullptr) {
        // The perturbation starts from a unit vector, and the result is normalised again below
        // because bending can change its length.
        ray.Direction = Normalize(ray.Direction);
        Perturb_Normal(ray.Direction, camera.Normal, Vector(made.p1, made.p2, 0.0), nullptr);
    }

    ray.Direction = Normalize(ray.Direction);
    return 1;
}
