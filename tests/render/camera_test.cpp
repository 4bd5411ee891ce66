// Camera rays called directly: the direction and origin of each projection for a few image positions,
// the once-a-frame camera constants, focal blur's lens positions and the interiors around the camera.
#include "render/camera.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/bbox.h"
#include "foundation/objects.h"
#include "foundation/qvx_mem.h"
#include "foundation/statsqvx.h"
#include "foundation/stream_capture.h"
#include "frontend/options.h"
#include "parser/frame.h"
#include "shapes/spheres.h"
#include "texture/interior.h"
#include "texture/noise.h"
#include "texture/texture.h"

namespace {

constexpr double PI = std::numbers::pi;
constexpr double TOLERANCE = 1e-12;

Vector Unit(const Vector& v)
{
    return v / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void Expect_Near(const Vector& actual, const Vector& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, TOLERANCE) << what;
    EXPECT_NEAR(actual.y, expected.y, TOLERANCE) << what;
    EXPECT_NEAR(actual.z, expected.z, TOLERANCE) << what;
}

// A fresh frame camera on a width x height image; no pixel-centre shift unless the version asks for it.
class Camera_Frame : public ::testing::Test
{
protected:
    void SetUp() override { Use_Image(100, 100); }
    void TearDown() override
    {
        Deinitialize_Camera_Code();
        Destroy_Camera(Frame.Camera);
        Frame.Camera = nullptr;
        Frame.Objects = nullptr;
    }

    void Use_Image(int width, int height, int version = 300)
    {
        Frame.Image_Width = width;
        Frame.Image_Height = height;
        Frame.Objects = nullptr;
        opts.Language_Version = version;
        opts.Bounding = 0;
        opts.Stereo_Trace = 0;
        Destroy_Camera(Frame.Camera);
        Frame.Camera = Create_Camera();
        camera().Right = {1.0, 0.0, 0.0};
    }
    Camera_Struct& camera() { return *Frame.Camera; }

    // A new frame: the camera constants are worked out again.
    void Start_Frame() { Initialize_Camera_Code(); }

    // The image position with screen offsets u (right) and v (up) on the 100 x 100 image, version 3.0.
    static double X_At(double u) { return (u + 0.5) * 100.0; }
    static double Y_At(double v) { return 99.0 - (v + 0.5) * 100.0; }
};

TEST_F(Camera_Frame, EveryProjectionFollowsItsFormula)
{
    // At u = v = 0.25 (px = py = 0.5) unless stated; D, R, U unit along z, x, y.
    const double r = std::sqrt(0.5);  // distance from the image centre, in half-images
    const double q = PI / 8.0;        // 90° × 0.25
    const double omnimax_theta = 1.411269 * r - 0.09439 * r * r * r + 0.25674 * r * r * r * r * r;
    const double uwa2_k = 1.0 - 0.125 * std::sin(0.375) * std::sin(0.375);  // sin²(1.5 w), w = 0.25
    const double uwa2_g = 0.25 * uwa2_k / std::cos(0.25);
    const double w = PI / 4.0;  // spherical: 180° × 0.25 up, 360° × 0.25 = 90° right
    const struct
    {
        const char* what;
        int type;
        double u, v;
        int made;
        Vector origin;
        Vector direction;  // before normalising
    } cases[] = {
        {"perspective", CAMERA_PERSPECTIVE, 0.25, 0.25, 1, {0, 0, 0}, {0.25, 0.25, 1}},
        {"orthographic", CAMERA_ORTHOGRAPHIC, 0.25, 0.25, 1, {0.25, 0.25, 0}, {0, 0, 1}},
        {"fisheye",
         CAMERA_FISHEYE,
         0.25,
         0.25,
         1,
         {0, 0, 0},
         {std::sin(r * PI / 2) * std::cos(PI / 4), std::sin(r * PI / 2) * std::sin(PI / 4), std::cos(r * PI / 2)}},
        {"fisheye centre", CAMERA_FISHEYE, 0.0, 0.0, 1, {0, 0, 0}, {0, 0, 1}},
        {"fisheye rim", CAMERA_FISHEYE, 0.5, 0.0, 1, {0, 0, 0}, {1, 0, 0}},
        {"fisheye left rim", CAMERA_FISHEYE, -0.5, 0.0, 1, {0, 0, 0}, {-1, 0, 0}},
        {"fisheye corner", CAMERA_FISHEYE, 0.5, 0.49, 0, {}, {}},
        {"ultra wide angle",
         CAMERA_ULTRA_WIDE_ANGLE,
         0.25,
         0.25,
         1,
         {0, 0, 0},
         {std::sin(q), std::sin(q), std::cos(q) * std::cos(q)}},
        {"ultra wide angle 2",
         CAMERA_ULTRA_WIDE_ANGLE_2,
         0.25,
         0.25,
         1,
         {0, 0, 0},
         {std::sin(uwa2_g) * std::cos(0.25), std::sin(0.25), std::cos(uwa2_g) * std::cos(0.25)}},
        {"ultra wide angle 2 beyond", CAMERA_ULTRA_WIDE_ANGLE_2, 0.25, 1.6, 0, {}, {}},
        {"omnimax",
         CAMERA_OMNIMAX,
         0.25,
         0.25,
         1,
         {0, 0, 0},
         {std::sin(omnimax_theta) * std::cos(PI / 4), std::sin(omnimax_theta) * std::sin(PI / 4),
          std::cos(omnimax_theta)}},
        {"omnimax below the dome", CAMERA_OMNIMAX, 0.0, -0.45, 0, {}, {}},
        {"panoramic", CAMERA_PANORAMIC, 0.25, 0.25, 1, {0, 0, 0}, {std::cos(PI / 4), 1, std::sin(PI / 4)}},
        {"panoramic middle row", CAMERA_PANORAMIC, 0.0, 0.0, 1, {0, 0, 0}, {std::cos(PI / 2), 0, 1}},
        {"panoramic pole", CAMERA_PANORAMIC, 0.0, 0.5, 1, {0, 0, 0}, {std::cos(PI / 2), 2e10, 1}},
        {"panoramic south pole", CAMERA_PANORAMIC, 0.0, -0.5, 1, {0, 0, 0}, {std::cos(PI / 2), -2e10, 1}},
        {"cylinder 1", CAMERA_CYLINDER_1, 0.25, 0.25, 1, {0, 0, 0}, {std::sin(q), 0.25, std::cos(q)}},
        {"cylinder 2", CAMERA_CYLINDER_2, 0.25, 0.25, 1, {0, 0, 0}, {0.25, std::sin(q), std::cos(q)}},
        {"cylinder 3", CAMERA_CYLINDER_3, 0.25, 0.25, 1, {0, 0.25, 0}, {std::sin(q), 0, std::cos(q)}},
        {"cylinder 4", CAMERA_CYLINDER_4, 0.25, 0.25, 1, {0.25, 0, 0}, {0, std::sin(q), std::cos(q)}},
        {"cylinder 5", CAMERA_CYLINDER_5, 0.25, 0.25, 1, {0, 0, 0}, {std::sin(0.25), 0.25, std::cos(0.25)}},
        // D turned up by w about R, then right by h about U.
        {"spherical",
         CAMERA_SPHERICAL,
         0.25,
         0.25,
         1,
         {0, 0, 0},
         {std::cos(w) * std::sin(PI / 2), std::sin(w), std::cos(w) * std::cos(PI / 2)}},
        {"spherical left edge", CAMERA_SPHERICAL, -0.5, 0.0, 1, {0, 0, 0}, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        Use_Image(100, 100);
        camera().Type = c.type;
        camera().Angle = c.type == CAMERA_FISHEYE ? 180.0 : 90.0;
        Start_Frame();
        Ray_Struct ray;
        ASSERT_EQ(create_ray(ray, X_At(c.u), Y_At(c.v), 0), c.made) << c.what;
        if (c.made == 0)
            continue;
        Expect_Near(ray.Origin, c.origin, c.what);
        Expect_Near(ray.Direction, Unit(c.direction), c.what);
        EXPECT_EQ(ray.Interior_Index, -1) << c.what;
    }
}

TEST_F(Camera_Frame, FromVersion35PositionsArePixelCentres)
{
    // The default camera (Right 1.33) on 320 x 240: pixel (0, 0).
    const struct
    {
        int version;
        double u, v;
    } cases[] = {
        {350, 0.5 / 320 - 0.5, (239 + 0.5) / 240 - 0.5},
        {349, -0.5, 239.0 / 240 - 0.5},
    };
    for (const auto& c : cases) {
        Use_Image(320, 240, c.version);
        camera().Right = {1.33, 0, 0};
        Start_Frame();
        Ray_Struct ray;
        ASSERT_EQ(create_ray(ray, 0, 0, 0), 1);
        Expect_Near(ray.Direction, Unit({c.u * 1.33, c.v, 1}), "version " + std::to_string(c.version));
    }
}

TEST_F(Camera_Frame, ConstantsComeOnceAFrameFromTheCameraAsParsed)
{
    // Fisheye with an aspect ratio of 2: Right and Up are scaled to |D| on the first ray, even when that
    // ray is rejected, and the aspect ratio stays that of the parsed camera.
    camera().Type = CAMERA_FISHEYE;
    camera().Angle = 180;
    camera().Right = {2, 0, 0};
    camera().Direction = {0, 0, 3};
    Start_Frame();
    Ray_Struct ray;
    EXPECT_EQ(create_ray(ray, X_At(0.5), Y_At(0.49), 0), 0);
    Expect_Near(camera().Right, {3, 0, 0}, "right");
    Expect_Near(camera().Up, {0, 3, 0}, "up");
    // u = 0.25: px = 0.5 × 2 = 1, the rim of the image circle, 90° to the side.
    ASSERT_EQ(create_ray(ray, X_At(0.25), Y_At(0), 0), 1);
    Expect_Near(ray.Direction, {1, 0, 0}, "rim");
    Expect_Near(camera().Right, {3, 0, 0}, "right after the second ray");

    // Cylinder 5 and ultra wide angle 2 take their angle from Right and Direction, and normalise.
    for (const int type : {CAMERA_CYLINDER_5, CAMERA_ULTRA_WIDE_ANGLE_2}) {
        Use_Image(100, 100);
        camera().Type = type;
        camera().Right = {2, 0, 0};
        camera().Up = {0, 4, 0};
        camera().Direction = {0, 0, 4};
        Start_Frame();
        ASSERT_EQ(create_ray(ray, X_At(0), Y_At(0), 0), 1);
        EXPECT_NEAR(camera().Angle, 0.5 * 180 / PI, TOLERANCE) << type;
        Expect_Near(camera().Right, {1, 0, 0}, "normalised right");
        Expect_Near(camera().Up, {0, 1, 0}, "normalised up");
        Expect_Near(camera().Direction, {0, 0, 1}, "normalised direction");
        // u = 0.25: h = 0.25 × 0.5 rad; v = 0.25: w = 0.5 × (4 / 2) × 0.25 rad.
        ASSERT_EQ(create_ray(ray, X_At(0.25), Y_At(0.25), 0), 1);
        if (type == CAMERA_CYLINDER_5)
            Expect_Near(ray.Direction, Unit({std::sin(0.125), 0.25, std::cos(0.125)}), "cylinder 5");
    }
}

TEST_F(Camera_Frame, AnUnknownProjectionIsFatal)
{
    camera().Type = 14;
    Start_Frame();
    Ray_Struct ray;
    EXPECT_EXIT(create_ray(ray, 10, 10, 0), ::testing::ExitedWithCode(1), "Unknown camera type in create_ray\\(\\)\\.");
}

TEST_F(Camera_Frame, CopiesOwnTheirNormalAndTransform)
{
    camera().Location = {1, 2, 3};
    camera().Angle = 45;
    camera().Normal = Create_Tnormal();
    camera().Normal->Amount = 0.75f;
    Camera_Struct* copy = Copy_Camera(Frame.Camera);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Location, (Vector{1, 2, 3}));
    EXPECT_EQ(copy->Angle, 45);
    EXPECT_NE(copy->Trans, camera().Trans);
    ASSERT_NE(copy->Normal, nullptr);
    EXPECT_NE(copy->Normal, camera().Normal);
    EXPECT_EQ(copy->Normal->Amount, 0.75f);
    Destroy_Camera(copy);
    EXPECT_EQ(camera().Normal->Amount, 0.75f);  // the source keeps its own
    EXPECT_EQ(Copy_Camera(nullptr), nullptr);
    Destroy_Camera(nullptr);
}

TEST_F(Camera_Frame, TransformsMoveLocationAndTurnTheSpanningVectors)
{
    camera().Location = {1, 1, 1};
    camera().Stereo_Base = -0.1;
    Scale_Camera(Frame.Camera, {2, 2, 2});
    Expect_Near(camera().Location, {2, 2, 2}, "scaled location");
    Expect_Near(camera().Right, {2, 0, 0}, "scaled right");
    EXPECT_NEAR(camera().Stereo_Base, -0.2, TOLERANCE);  // doubles and keeps its sign

    Translate_Camera(Frame.Camera, {1, 0, 0});
    Expect_Near(camera().Location, {3, 2, 2}, "translated location");
    Expect_Near(camera().Direction, {0, 0, 2}, "translation leaves the direction");

    Rotate_Camera(Frame.Camera, {0, 0, 90});
    EXPECT_NEAR(Length(camera().Right), 2, TOLERANCE);
    EXPECT_NEAR(camera().Right.x, 0, TOLERANCE);
    EXPECT_NEAR(Dot(camera().Right, camera().Up), 0, TOLERANCE);
    Expect_Near(camera().Look_At, {0, 0, 1}, "look_at is the parser's");
}

// ---- Focal blur ----

class Focal_Blur : public Camera_Frame
{
protected:
    // The lens offset o of sample k with the jitter drawn from the random stream at seed.
    static Vector Lens_Offset(double half_aperture, double gx, double gy, double max_jitter, uint32_t seed)
    {
        QVX_SRAND(seed);
        const double jx = (2.0 * QVX_RAND() / 32767.0 - 1.0) * max_jitter;
        const double jy = (2.0 * QVX_RAND() / 32767.0 - 1.0) * max_jitter;
        // XPerp = unit(U × D) = x, YPerp = unit(D × XPerp) = y for the default vectors.
        return {half_aperture * (gx + jx), -(half_aperture * (gy + jy)), 0};
    }
};

TEST_F(Focal_Blur, SevenSamplesUseTheHexagonalLensAndKeepEachPixelsOrigin)
{
    const double unit_x = std::sqrt(3.0) / 12.0;
    const double hexgrid2[7][2] = {{-2, 0}, {0, 0}, {2, 0}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    // Each projection's own origin and direction for u = v = 0.25, before the lens moves it.
    const struct
    {
        const char* what;
        int type;
        Vector origin;
        Vector direction;
    } cameras[] = {
        {"perspective", CAMERA_PERSPECTIVE, {0, 0, 0}, {0.25, 0.25, 1}},
        {"orthographic", CAMERA_ORTHOGRAPHIC, {0.25, 0.25, 0}, {0, 0, 1}},
        {"cylinder 3", CAMERA_CYLINDER_3, {0, 0.25, 0}, {std::sin(PI / 8), 0, std::cos(PI / 8)}},
        {"cylinder 4", CAMERA_CYLINDER_4, {0.25, 0, 0}, {0, std::sin(PI / 8), std::cos(PI / 8)}},
    };
    for (const auto& c : cameras) {
        Use_Image(100, 100);
        camera().Type = c.type;
        camera().Aperture = 0.2;
        camera().Blur_Samples = 7;
        camera().Focal_Distance = 4;
        Start_Frame();
        ASSERT_EQ(Focal_Blur_Is_Used, 1);
        for (int k = 0; k < 7; k++) {
            const std::string what = std::string(c.what) + " sample " + std::to_string(k);
            const Vector o = Lens_Offset(0.1, hexgrid2[k][0] * unit_x, hexgrid2[k][1] / 4, unit_x, 1000 + k);
            QVX_SRAND(1000 + k);
            Ray_Struct ray;
            ASSERT_EQ(create_ray(ray, X_At(0.25), Y_At(0.25), k), 1) << what;
            Expect_Near(ray.Origin, c.origin + o, what);
            // The ray still passes through the point of the focal plane that the pixel shows.
            Expect_Near(ray.Direction, Unit(4.0 * c.direction - o), what);
        }
    }
}

TEST_F(Focal_Blur, MoreSamplesThanTheLensFillFreeCellsOfAnOddGrid)
{
    // 10 samples: the 7 hexagonal points, then 3 centres of free cells of a 5 x 5 grid (g = 3, m = 5).
    camera().Aperture = 2;  // a = 1: the offset is the lens position plus the jitter
    camera().Blur_Samples = 10;
    camera().Focal_Distance = 1;
    QVX_SRAND(7);
    Start_Frame();
    const double max_jitter = 1.0 / (2.0 * std::sqrt(10.0));
    std::set<std::pair<int, int>> cells;
    const double unit_x = std::sqrt(3.0) / 12.0;
    for (const auto& [x, y] : {std::pair{-2, 0}, {0, 0}, {2, 0}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}})
        cells.insert({static_cast<int>((x * unit_x + 0.5) * 5), static_cast<int>((y / 4.0 + 0.5) * 5)});
    const size_t template_cells = cells.size();
    for (int k = 7; k < 10; k++) {
        const uint32_t seed = 50 + k;
        QVX_SRAND(seed);
        const double jx = (2.0 * QVX_RAND() / 32767.0 - 1.0) * max_jitter;
        const double jy = (2.0 * QVX_RAND() / 32767.0 - 1.0) * max_jitter;
        QVX_SRAND(seed);
        Ray_Struct ray;
        ASSERT_EQ(create_ray(ray, X_At(0), Y_At(0), k), 1);
        const double gx = ray.Origin.x - jx;
        const double gy = -ray.Origin.y - jy;
        const double i = (gx + 0.5) * 10 - 1;  // gx = (2i + 1) / 10 - 0.5
        const double j = (gy + 0.5) * 10 - 1;
        EXPECT_NEAR(i / 2, std::round(i / 2), 1e-9) << k;
        EXPECT_NEAR(j / 2, std::round(j / 2), 1e-9) << k;
        cells.insert({static_cast<int>(std::round(i / 2)), static_cast<int>(std::round(j / 2))});
    }
    EXPECT_EQ(cells.size(), template_cells + 3);  // each in a cell of its own
}

TEST_F(Focal_Blur, AFlatBackgroundSettlesAfterTheFirstPass)
{
    // Every sample sees the same background: all variances are 0 after the first pass, below any
    // positive threshold, so a pixel takes the first pass (4 on the square lens, 7 on the hexagonal ones).
    const struct
    {
        int blur_samples;
        long samples;
    } cases[] = {{1, 1}, {4, 4}, {6, 4}, {7, 7}, {10, 7}, {20, 7}, {40, 7}};
    Frame.Background_Colour = Colour(0.25f, 0.5f, 0.75f);
    for (const auto& c : cases) {
        Use_Image(100, 100);
        camera().Aperture = 0.5;
        camera().Blur_Samples = c.blur_samples;
        camera().Focal_Distance = 2;
        Start_Frame();
        const auto before = stats[STAT_SAMPLES];
        Ray_Struct ray;
        Colour colour(9, 9, 9, 9, 9);
        focal_blur(ray, colour, 10, 20);
        EXPECT_EQ(static_cast<long>(stats[STAT_SAMPLES] - before), c.samples) << c.blur_samples;
        const Colour expected(0.25f, 0.5f, 0.75f, 0.0f, 1.0f);
        for (int i = 0; i < 5; i++)
            EXPECT_NEAR(colour[i], expected[i], 1e-6) << c.blur_samples << " channel " << i;
    }
    Frame.Background_Colour = Colour();
}

// ---- Interiors around the camera ----

TEST_F(Camera_Frame, CameraRaysStartInsideTheInteriorsAroundTheirOrigin)
{
    Stream_Capture capture;
    opts.Warning_Level = 10;
    Sphere_Struct* sphere = Create_Sphere();
    sphere->Center = {0, 0.25, 0};
    sphere->Radius = 0.1;
    Compute_Sphere_BBox(sphere);
    sphere->Interior = Create_Interior();
    Frame.Objects = sphere;

    // A perspective camera at the origin is outside; cylinder 3 moves each row's origin into the sphere.
    const struct
    {
        int type;
        double v;
        int inside;
    } cases[] = {
        {CAMERA_PERSPECTIVE, 0.25, -1},
        {CAMERA_CYLINDER_3, 0.25, 0},
        {CAMERA_CYLINDER_3, 0.0, -1},
    };
    for (const auto& c : cases) {
        Destroy_Camera(Frame.Camera);
        Frame.Camera = Create_Camera();
        camera().Type = c.type;
        Start_Frame();
        Ray_Struct ray;
        ASSERT_EQ(create_ray(ray, X_At(0), Y_At(c.v), 0), 1);
        EXPECT_EQ(ray.Interior_Index, c.inside) << c.type << " " << c.v;
        if (c.inside == 0) {
            EXPECT_EQ(ray.Interiors[0], sphere->Interior);
        }
    }
    // The sphere's interior is not hollow: one warning in the frame where the camera was inside it.
    const std::string& warnings = Stream_Capture::Of(WARNING_STREAM);
    const std::string text = "Camera is inside a non-hollow object. Fog and participating media\nmay not work";
    EXPECT_NE(warnings.find(text), std::string::npos);
    EXPECT_EQ(warnings.find(text, warnings.find(text) + 1), std::string::npos);
    Frame.Objects = nullptr;
    Destroy_Object(sphere);
}

TEST_F(Camera_Frame, TheInteriorsAroundTheCameraDoNotDependOnTheSlabs)
{
    // Cylinder 3 moves each row's origin up the image: nested spheres a > b at height 0.25, c at -0.25.
    const struct
    {
        Vector center;
        double radius;
    } spheres[] = {{{0, 0.25, 0}, 0.2}, {{0, 0.25, 0}, 0.1}, {{0, -0.25, 0}, 0.1}, {{5, 5, 5}, 1}};
    Object_Struct* list = nullptr;
    std::vector<Interior_Struct*> interiors;
    for (const auto& [center, radius] : spheres) {
        Sphere_Struct* sphere = Create_Sphere();
        sphere->Center = center;
        sphere->Radius = radius;
        Compute_Sphere_BBox(sphere);
        sphere->Interior = Create_Interior();
        sphere->Interior->Hollow = 1;
        interiors.push_back(sphere->Interior);
        sphere->Sibling = list;
        list = sphere;
    }
    const struct
    {
        double v;
        std::set<Interior_Struct*> inside;
    } rows[] = {
        {0.25, {interiors[0], interiors[1]}},
        {0.4, {interiors[0]}},
        {-0.25, {interiors[2]}},
        {0.0, {}},
    };
    for (const bool slabs : {false, true}) {
        Frame.Objects = list;
        opts.Bounding = slabs ? 1 : 0;
        opts.Bounding_Threshold = 1;
        if (slabs) {
            Build_Bounding_Slabs_From(&Root_Object, list);
            ASSERT_NE(Root_Object, nullptr);
        }
        camera().Type = CAMERA_CYLINDER_3;
        Start_Frame();
        for (const auto& row : rows) {
            Ray_Struct ray;
            ASSERT_EQ(create_ray(ray, X_At(0.1), Y_At(row.v), 0), 1);
            const int held = ray.Interior_Index + 1;  // an empty stack has index -1
            const std::set<Interior_Struct*> found(ray.Interiors, ray.Interiors + held);
            EXPECT_EQ(found, row.inside) << "slabs " << slabs << " row " << row.v;
            EXPECT_EQ(static_cast<size_t>(held), row.inside.size());
        }
        if (slabs)
            Destroy_Bounding_Slabs();
    }
    opts.Bounding = 0;
    Frame.Objects = nullptr;
    Destroy_Object(list);
}

}  // namespace
