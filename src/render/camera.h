// Cameras: the record that maps image positions to rays (location, spanning vectors, one of thirteen
// projections, focal blur and stereo settings), its life cycle, and the camera rays themselves: create_ray
// for one image position, focal_blur for a pixel seen through a lens, and the interiors around the camera.
#pragma once

#include "foundation/colour.h"
#include "foundation/matrices.h"
#include "foundation/ray.h"
#include "foundation/vector.h"

struct Tnormal_Struct;

// Projections (Camera_Struct::Type).
inline constexpr int CAMERA_PERSPECTIVE = 1;
inline constexpr int CAMERA_ORTHOGRAPHIC = 2;
inline constexpr int CAMERA_FISHEYE = 3;
inline constexpr int CAMERA_ULTRA_WIDE_ANGLE = 4;
inline constexpr int CAMERA_ULTRA_WIDE_ANGLE_2 = 5;
inline constexpr int CAMERA_OMNIMAX = 6;
inline constexpr int CAMERA_PANORAMIC = 7;
inline constexpr int CAMERA_CYLINDER_1 = 8;
inline constexpr int CAMERA_CYLINDER_2 = 9;
inline constexpr int CAMERA_CYLINDER_3 = 10;
inline constexpr int CAMERA_CYLINDER_4 = 11;
inline constexpr int CAMERA_CYLINDER_5 = 12;
inline constexpr int CAMERA_SPHERICAL = 13;

// The defaults are those of Create_Camera. The first camera ray of a frame may rescale or normalise
// Direction, Up and Right in place (each frame parses a fresh camera).
struct Camera_Struct
{
    Vector Location{0.0, 0.0, 0.0};
    Vector Direction{0.0, 0.0, 1.0};  // its length is the distance of the image plane
    Vector Up{0.0, 1.0, 0.0};
    Vector Right{1.33, 0.0, 0.0};  // its length against Up's gives the aspect ratio
    Vector Sky{0.0, 1.0, 0.0};     // the parser's, for look_at
    Vector Look_At{0.0, 0.0, 1.0};
    Vector Focal_Point{0.0, 0.0, 1.0};
    double Focal_Distance = -1.0;
    double Aperture = 0.0;  // 0: no focal blur
    int Blur_Samples = 0;   // most rays per pixel with focal blur
    double Confidence = 0.9;
    double Variance = 1.0 / 10000.0;
    int Type = CAMERA_PERSPECTIVE;
    double Angle = 90.0;  // degrees
    double Horizontal_Angle = 360.0;
    double Vertical_Angle = 180.0;
    Tnormal_Struct* Normal = nullptr;   // perturbs the ray directions; owned
    Transform_Struct* Trans = nullptr;  // every transform applied so far; owned
    double Stereo_Base = 0.0;           // 0: mono; negative: cross-eyed pair
    double Window_Distance = 0.0;       // 0: unset
    double Screen_Width = 0.0;          // 0: unset
};

Camera_Struct* Create_Camera();                        // the defaults and an identity Trans
Camera_Struct* Copy_Camera(const Camera_Struct* old);  // null for null; own Normal and Trans
void Destroy_Camera(Camera_Struct* camera);            // null does nothing

void Translate_Camera(Camera_Struct* camera, const Vector& offset);  // moves Location only
void Rotate_Camera(Camera_Struct* camera, const Vector& degrees);
void Scale_Camera(Camera_Struct* camera, const Vector& factors);
// Location as a point; Direction, Up and Right as directions; a stereo base follows the transformed Right.
void Transform_Camera(Camera_Struct* camera, const Transform_Struct& trans);

// The parser calls it for a camera with stereo settings.
void Setup_Stereo_Camera(Camera_Struct* camera);

// ---- Camera rays (state of the frame being rendered) ----

extern int Focal_Blur_Is_Used;  // the frame camera has an aperture and blur samples (set per frame)

// Per frame, from the renderer's set-up (Frame.Camera must be set): decides Focal_Blur_Is_Used, builds the
// focal-blur tables when it is set, and has the next camera ray recompute the camera constants and the
// interiors around the camera.
void Initialize_Camera_Code();
// Frees the focal-blur tables; safe to call twice.
void Deinitialize_Camera_Code();

// The camera ray through image position (x, y) (pixel units; y downwards) for focal-blur sample k: unit
// direction, origin and interior stack. 0 when the position lies outside the projection.
int create_ray(Ray_Struct& ray, double x, double y, int k);
// The colour of pixel (x, y) seen through the lens: rays until their colours settle (unclipped average).
void focal_blur(Ray_Struct& ray, Colour& colour, double x, double y);
// Moves a ray made by create_ray (direction not yet normalised) to lens position k and aims it at the
// focal plane.
void jitter_camera_ray(Ray_Struct& ray, int k);
// The interior stack of a camera ray; recompute searches the scene for the interiors around its origin.
void initialize_ray_container_state(Ray_Struct& ray, bool recompute);
