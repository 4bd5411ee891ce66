// The pixel loops with both anti-aliasing methods, field rendering, rendering windows, the abort poll, and
// tracing one ray, called directly on small scenes built in code. The scenes are black and opaque, so a hit
// is (0, 0, 0, 0, 0) and a miss the background with transmit 1: the two differ by exactly 1, and whether a
// pixel is refined follows from the geometry alone.
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <vector>

#include "foundation/bbox.h"
#include "foundation/csg.h"
#include "foundation/objects.h"
#include "foundation/statsqvx.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "frontend/unix.h"
#include "imagefile/renderio.h"
#include "parser/frame.h"
#include "render/camera.h"
#include "render/lightgrp.h"
#include "render/lighting.h"
#include "render/point.h"
#include "render/render.h"
#include "shapes/planes.h"
#include "shapes/spheres.h"
#include "texture/interior.h"
#include "texture/noise.h"
#include "texture/texture.h"

namespace {

using Output_Line = std::vector<Colour>;

// An output image that keeps the lines the loops write.
class Line_Capture : public Image_File_Class
{
public:
    explicit Line_Capture(std::vector<Output_Line>& lines)
        : Image_File_Class("capture", 0, 0, IMAGE_MODE_WRITE, 0), lines(lines)
    {
        valid = true;
    }
    void Write_Line(Colour* row) override { lines.emplace_back(row, row + Frame.Output_Width); }
    int Read_Line(Colour*) override { return 0; }

private:
    void Open_Read() override {}  // it keeps the lines in memory and has no file
    void Open_Write() override {}
    void Open_Append() override {}

    std::vector<Output_Line>& lines;
};

int abort_hook_calls = 0;
int abort_hook_result = 0;

int Counting_Abort_Hook()
{
    abort_hook_calls++;
    return abort_hook_result;
}

void Give_Black_Texture(Object_Struct* object)
{
    Texture_Struct* texture = Create_Texture();
    texture->Pigment = Create_Pigment();
    texture->Pigment->Type = PATTERN_PLAIN;
    texture->Pigment->Plain_Colour = Colour(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    texture->Finish = Create_Finish();
    Post_Textures(texture);
    object->Texture = texture;
    object->Interior = Create_Interior();
    if (Test_Opacity(texture))
        object->Flags |= OPAQUE_FLAG;
}

// Normal . P + distance = 0, the camera at the origin on its outer side.
Plane_Struct* Black_Plane(const Vector& normal, double distance)
{
    Plane_Struct* plane = Create_Plane();
    plane->Normal = normal;
    plane->Distance = distance;
    Compute_Plane_BBox(plane);
    Give_Black_Texture(plane);
    return plane;
}

Sphere_Struct* Black_Sphere(const Vector& centre, double radius)
{
    Sphere_Struct* sphere = Create_Sphere();
    sphere->Center = centre;
    sphere->Radius = radius;
    Compute_Sphere_BBox(sphere);
    Give_Black_Texture(sphere);
    return sphere;
}

void Add(Object_Struct* object)
{
    object->Sibling = Frame.Objects;
    Frame.Objects = object;
}

// Each line as the transmit of its columns.
std::vector<std::vector<float>> Transmits(const std::vector<Output_Line>& lines)
{
    std::vector<std::vector<float>> result;
    for (const Output_Line& line : lines) {
        result.emplace_back();
        for (const Colour& colour : line)
            result.back().push_back(colour[pTRANSM]);
    }
    return result;
}

class Pixel_Loops : public ::testing::Test
{
protected:
    static constexpr int WIDTH = 8;
    static constexpr int HEIGHT = 4;

    void SetUp() override
    {
        // Other tests lend the row buffers and the scene record their own storage; none of it is ours to free.
        Previous_Line = Current_Line = Temp_Line = nullptr;
        Previous_Line_Antialiased_Flags = Current_Line_Antialiased_Flags = nullptr;
        Frame.Objects = nullptr;
        Root_Object = nullptr;

        Set_Default_Options();
        opts.Options &= ~(JITTER_FLAG | DISPLAY_FLAG | VERBOSE_FLAG | VISTA_BUFFER_FLAG | LIGHT_BUFFER_FLAG);
        opts.Options |= OUTPUT_TO_FILE_FLAG;
        opts.Stereo_Trace = 0;
        opts.Stereo_Cache = 0;
        opts.Bounding = 0;
        Stop_Flag = 0;
        Trace_Level = 0;
        Highest_Trace_Level = 0;
        In_Reflection_Ray = 0;
        max_LLight_length = 0;
        SuperSampleCount = 0;
        init_statistics(stats);

        Frame.Image_Width = WIDTH;
        Frame.Image_Height = HEIGHT;
        Frame.Output_Width = WIDTH;
        Frame.Camera = Create_Camera();
        Frame.Background_Colour = Colour();
        Window(0, HEIGHT, 0, WIDTH);

        // One light, as the parser links it: in the object list and the light list.
        Light_Source_Struct* light = Create_Light_Source();
        light->Location = Vector(-5.0, 5.0, -5.0);
        Add(light);
        Frame.Light_Sources = light;
        Frame.Number_Of_Light_Sources = 1;

        Output_File = new Line_Capture(lines);
    }

    void TearDown() override
    {
        delete Output_File;
        Output_File = nullptr;
        Terminate_Renderer();
        Deinitialize_Lighting_Code();
        Destroy_Bounding_Slabs();
        Deinitialize_BBox_Code();
        Destroy_Object(Frame.Objects);
        Frame.Objects = nullptr;
        Frame.Light_Sources = nullptr;
        Frame.Number_Of_Light_Sources = 0;
        Destroy_Camera(Frame.Camera);
        Frame.Camera = nullptr;
        Destroy_IStacks();
    }

    static void Window(int start_row, int end_row, int start_column, int end_column)
    {
        opts.Start_Row = start_row;
        opts.End_Row = end_row;
        opts.Start_Column = start_column;
        opts.End_Column = end_column;
    }

    static void Anti_Aliasing(int method, int depth, double threshold)
    {
        opts.Options |= ANTIALIAS_FLAG;
        opts.Sampling_Method = method;
        opts.Antialias_Depth = depth;
        opts.Antialias_Threshold = threshold;
    }

    // The frame's set-up, one loop by the sampling method, and its statistics afresh.
    void Render_Frame()
    {
        Initialize_BBox_Code();
        Initialize_Lighting_Code();
        Initialize_Renderer();
        init_statistics(stats);
        SuperSampleCount = 0;
        lines.clear();
        if (opts.Sampling_Method == 2)
            Start_Adaptive_Tracing();
        else
            Start_Non_Adaptive_Tracing();
    }

    std::vector<Output_Line> lines;
};

// A vertical edge through the middle of the image: the plane x = 0.1 is hit by every ray that leans right,
// so columns 0..3 miss and columns 4..7 hit (column 4 looks along u = 0.5 / 8 > 0).
void Add_Vertical_Edge()
{
    Add(Black_Plane(Vector(-1.0, 0.0, 0.0), 0.1));
}

// A horizontal edge: the plane y = -0.1 is hit by the rays that lean down, rows 2 and 3 of four.
void Add_Horizontal_Edge()
{
    Add(Black_Plane(Vector(0.0, 1.0, 0.0), 0.1));
}

TEST_F(Pixel_Loops, NonAdaptiveRefinesThePixelsBesideAnEdge)
{
    // The extra row above the image is traced too: 5 rows of 8 centre samples. Beside the edge the pixel
    // on it and its left neighbour are refined once per row; a grid of n x n sub-samples adds n^2 - 1 for
    // odd n and n^2 for even n.
    constexpr int rows = HEIGHT + 1;
    constexpr int centres = rows * WIDTH;
    const struct
    {
        int depth;
        double threshold;
        int refined;
        int supersampled;
        int samples;
    } cases[] = {
        {3, 0.5, 2 * rows, 2 * rows, centres + 2 * rows * 8},
        {2, 0.5, 2 * rows, 2 * rows, centres + 2 * rows * 4},
        {4, 0.5, 2 * rows, 2 * rows, centres + 2 * rows * 16},
        {1, 0.5, 2 * rows, 0, centres},  // flagged and counted, but depth 1 adds no sub-samples
        {3, 1.5, 0, 0, centres},         // the edge differs by 1 only
        {3, 0.0, centres, centres, centres * 9},
    };
    Add_Vertical_Edge();
    for (const auto& [depth, threshold, refined, supersampled, samples] : cases) {
        Anti_Aliasing(1, depth, threshold);
        Render_Frame();
        EXPECT_EQ(SuperSampleCount, refined) << depth << " " << threshold;
        EXPECT_EQ(stats[STAT_PIXELS_SUPERSAMPLED], COUNTER(supersampled)) << depth << " " << threshold;
        EXPECT_EQ(stats[STAT_SAMPLES], COUNTER(samples)) << depth << " " << threshold;
        EXPECT_EQ(stats[STAT_PIXELS], COUNTER(centres)) << depth << " " << threshold;

        // Every sub-sample lies on its pixel's side of the edge, so refining changes no colour.
        const std::vector<float> row{1, 1, 1, 1, 0, 0, 0, 0};
        EXPECT_EQ(Transmits(lines), std::vector<std::vector<float>>(HEIGHT, row)) << depth << " " << threshold;
    }
}

TEST_F(Pixel_Loops, AdaptiveTracesEverySubSampleOnce)
{
    // With s = 2^depth cells per pixel side, a fully refined image traces each of the (s W + 1)(s H + 1)
    // lattice points once, an unrefined one only the pixel corners. At depth 1 the edge pixel (its left
    // corners lie on the edge, u = 0, and miss) is split into its 3 x 3 cells in every row: 5 new cells in
    // the first row, 4 in each later one, whose top middle cell the row above traced.
    constexpr int corners = (WIDTH + 1) * (HEIGHT + 1);
    const struct
    {
        int depth;
        double threshold;
        int refined;
        int samples;
    } cases[] = {
        {1, 1.5, 0, corners},
        {1, 0.5, HEIGHT, corners + 5 + 4 * (HEIGHT - 1)},
        {1, 0.0, WIDTH * HEIGHT, (2 * WIDTH + 1) * (2 * HEIGHT + 1)},
        {2, 0.0, WIDTH * HEIGHT, (4 * WIDTH + 1) * (4 * HEIGHT + 1)},
        {3, 0.0, WIDTH * HEIGHT, (8 * WIDTH + 1) * (8 * HEIGHT + 1)},
    };
    Add_Vertical_Edge();
    for (const auto& [depth, threshold, refined, samples] : cases) {
        Anti_Aliasing(2, depth, threshold);
        Render_Frame();
        EXPECT_EQ(SuperSampleCount, refined) << depth << " " << threshold;
        EXPECT_EQ(stats[STAT_SAMPLES], COUNTER(samples)) << depth << " " << threshold;
        EXPECT_EQ(stats[STAT_PIXELS], COUNTER(WIDTH * HEIGHT)) << depth << " " << threshold;
        EXPECT_EQ(lines.size(), size_t(HEIGHT));
    }
}

TEST_F(Pixel_Loops, AdaptiveAveragesTheCornersWithoutFilter)
{
    // Unrefined, a pixel is the mean of its four corners: the edge pixel has two missing corners.
    Add_Vertical_Edge();
    Anti_Aliasing(2, 1, 1.5);
    Render_Frame();
    ASSERT_EQ(lines.size(), size_t(HEIGHT));
    const std::vector<float> row{1, 1, 1, 1, 0.5f, 0, 0, 0};
    EXPECT_EQ(Transmits(lines), std::vector<std::vector<float>>(HEIGHT, row));
    for (const Output_Line& line : lines)
        for (const Colour& colour : line)
            EXPECT_EQ(colour[pFILTER], 0.0f);
}

TEST_F(Pixel_Loops, FieldRenderingWritesTheRowBeforeInPlaceOfASkippedRow)
{
    // Rows 0 and 1 miss (transmit 1), rows 2 and 3 hit (0). A frame skips the rows of parity 1 when its
    // number's parity matches Odd_Field, else those of parity 0; a skipped first row leaves a row of zero
    // colour at the top.
    const struct
    {
        int frame;
        int odd_field;
        std::vector<float> rows;
    } cases[] = {
        {0, 0, {1, 1, 0, 0}},  // rows 0 and 2 traced
        {1, 1, {1, 1, 0, 0}},
        {0, 1, {0, 1, 1, 0}},  // rows 1 and 3 traced
        {1, 0, {0, 1, 1, 0}},
    };
    Add_Horizontal_Edge();
    opts.Field_Render = 1;
    for (const auto& [frame, odd_field, rows] : cases) {
        opts.Frame_Number = frame;
        opts.Odd_Field = static_cast<unsigned char>(odd_field);
        Render_Frame();
        EXPECT_EQ(stats[STAT_PIXELS], COUNTER(2 * WIDTH)) << frame << " " << odd_field;
        ASSERT_EQ(lines.size(), size_t(HEIGHT)) << frame << " " << odd_field;
        for (int y = 0; y < HEIGHT; y++)
            EXPECT_EQ(Transmits(lines)[y], std::vector<float>(WIDTH, rows[y])) << frame << " " << odd_field << " " << y;
    }
}

TEST_F(Pixel_Loops, FieldRenderingWithAntiAliasingTracesEveryRowButComparesNoneUpwards)
{
    // Without fields, each pixel of row 2 differs from the one above: both are refined (16).
    Add_Horizontal_Edge();
    for (const int method : {1, 2})
        for (const int field : {0, 1}) {
            Anti_Aliasing(method, 3, 0.5);
            opts.Field_Render = static_cast<unsigned char>(field);
            opts.Frame_Number = 0;
            opts.Odd_Field = 0;
            Render_Frame();
            const int traced_rows = method == 1 ? HEIGHT + 1 : HEIGHT;
            EXPECT_EQ(stats[STAT_PIXELS], COUNTER(traced_rows * WIDTH)) << method << " " << field;
            EXPECT_EQ(lines.size(), size_t(HEIGHT));
            if (method == 1) {
                EXPECT_EQ(SuperSampleCount, field ? 0 : 2 * WIDTH) << field;
            }
        }
}

TEST_F(Pixel_Loops, RenderingWindowTracesAndWritesItsRowsOnly)
{
    // Rows 1 and 2, columns 4 to 7, with the left half hit: the window sees only misses. Its first column
    // is not compared with column 3, which holds no traced colour.
    Add(Black_Plane(Vector(1.0, 0.0, 0.0), 0.1));
    const struct
    {
        int method;
        bool antialias;
        int traced_rows;
    } cases[] = {{1, false, 2}, {1, true, 3}, {2, true, 2}};
    for (const auto& [method, antialias, traced_rows] : cases) {
        Window(1, 3, 4, 8);
        if (antialias)
            Anti_Aliasing(method, 3, 0.5);
        else
            opts.Options &= ~ANTIALIAS_FLAG;
        Render_Frame();
        EXPECT_EQ(stats[STAT_PIXELS], COUNTER(traced_rows * 4)) << method << antialias;
        EXPECT_EQ(SuperSampleCount, 0) << method << antialias;
        const std::vector<float> row{0, 0, 0, 0, 1, 1, 1, 1};
        EXPECT_EQ(Transmits(lines), std::vector<std::vector<float>>(2, row)) << method << antialias;
    }
}

TEST_F(Pixel_Loops, SlabsAndTheObjectListGiveTheSamePicture)
{
    // Spheres in front of one another and beside the image, and a plane behind them.
    Add(Black_Sphere(Vector(0.0, 0.0, 6.0), 1.0));
    Add(Black_Sphere(Vector(0.5, 0.2, 4.0), 0.5));
    Add(Black_Sphere(Vector(-1.5, -0.5, 8.0), 1.5));
    Add(Black_Sphere(Vector(9.0, 0.0, 3.0), 1.0));
    Add(Black_Plane(Vector(-1.0, 0.0, 0.0), 3.0));
    Anti_Aliasing(1, 2, 0.5);
    opts.Bounding_Threshold = 0;

    std::vector<std::vector<std::vector<float>>> pictures;
    std::vector<COUNTER> samples;
    for (const int bounding : {0, 1}) {
        opts.Bounding = static_cast<unsigned char>(bounding);
        Destroy_Bounding_Slabs();
        if (bounding)
            Build_Bounding_Slabs_From(&Root_Object, Frame.Objects);
        Render_Frame();
        pictures.push_back(Transmits(lines));
        samples.push_back(stats[STAT_SAMPLES]);
    }
    ASSERT_NE(Root_Object, nullptr);
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_EQ(samples[0], samples[1]);
    EXPECT_GT(samples[0], COUNTER((HEIGHT + 1) * WIDTH));  // the silhouettes were refined
}

TEST_F(Pixel_Loops, NoLastRowWhenTheStartIsAtOrPastTheEnd)
{
    // A continued file may already reach past the window's end.
    for (const int method : {1, 2})
        for (const auto& [start, end] : {std::pair{2, 2}, std::pair{3, 2}}) {
            Window(start, end, 0, WIDTH);
            Anti_Aliasing(method, 3, 0.3);
            Render_Frame();
            EXPECT_TRUE(lines.empty()) << method << " " << start << " " << end;
        }
}

TEST_F(Pixel_Loops, AbortPollAsksTheHookOnlyWhenTheCountdownRunsOut)
{
    const auto saved_hook = UNIX_Test_Abort;
    const int saved_every = Abort_Test_Every;
    UNIX_Test_Abort = Counting_Abort_Hook;
    abort_hook_calls = 0;
    abort_hook_result = 0;
    Abort_Test_Every = 3;
    opts.Test_Abort_Count = 2;
    const int expected_calls[] = {0, 1, 1, 1, 2, 2, 2, 3};
    for (const int calls : expected_calls) {
        Check_User_Abort(0);
        EXPECT_EQ(abort_hook_calls, calls);
    }
    EXPECT_EQ(Stop_Flag, 0);
    UNIX_Test_Abort = saved_hook;
    Abort_Test_Every = saved_every;
}

TEST_F(Pixel_Loops, AnyStopRequestEndsWithExitCodeTwo)
{
    UNIX_Test_Abort = Counting_Abort_Hook;
    Abort_Test_Every = 1;
    // Two signals during a countdown, one signal, the abort hook, and a shell command's request.
    EXPECT_EXIT(
        {
            opts.Test_Abort_Count = 100;
            UNIX_Signal_Number = SIGINT;
            UNIX_Signal_Count = 2;
            Stop_Flag = 2;
            Check_User_Abort(0);
        },
        testing::ExitedWithCode(2), "Got 2 SIGINT\\.");
    EXPECT_EXIT(
        {
            Stop_Flag = 1;
            Check_User_Abort(0);
        },
        testing::ExitedWithCode(2), "");
    EXPECT_EXIT(
        {
            abort_hook_result = 1;
            Check_User_Abort(0);
        },
        testing::ExitedWithCode(2), "");
    EXPECT_EXIT(Check_User_Abort(1), testing::ExitedWithCode(2), "");
}

TEST_F(Pixel_Loops, LoopsStopAtTheNextPollAfterAStopRequest)
{
    UNIX_Test_Abort = Counting_Abort_Hook;
    Abort_Test_Every = 1;
    abort_hook_result = 0;
    Add_Vertical_Edge();
    for (const int method : {1, 2}) {
        Anti_Aliasing(method, 2, 0.3);
        EXPECT_EXIT(
            {
                Stop_Flag = 1;
                Render_Frame();
            },
            testing::ExitedWithCode(2), "")
            << method;
    }
}

TEST_F(Pixel_Loops, JitterDiffersOnEveryCallWithinItsScale)
{
    Initialize_Noise();
    JitterScale = 0.25;
    double jx = 1.0, jy = 1.0;
    jitter_pixel_position(3, 2, jx, jy);
    EXPECT_EQ(jx, 0.0);  // jitter off
    EXPECT_EQ(jy, 0.0);

    opts.Options |= JITTER_FLAG;
    std::vector<double> offsets;
    for (int call = 0; call < 8; call++) {
        const int before = Jitt_Offset;
        jitter_pixel_position(3, 2, jx, jy);
        EXPECT_EQ(Jitt_Offset, before + 2);
        for (const double offset : {jx, jy}) {
            EXPECT_GE(offset, -0.5 * 0.25);
            EXPECT_LT(offset, 0.5 * 0.25);
        }
        offsets.push_back(jx);
    }
    EXPECT_NE(std::count(offsets.begin(), offsets.end(), offsets[0]), 8);
    Free_Noise_Tables();
}

TEST_F(Pixel_Loops, TraceFollowsTheLevelAndWeightCuts)
{
    Add(Black_Sphere(Vector(0.0, 0.0, 5.0), 1.0));
    Frame.Background_Colour = Colour(0.25f, 0.5f, 0.75f);
    Initialize_Lighting_Code();
    const Ray_Struct forward(Vector(0.0, 0.0, 0.0), Vector(0.0, 0.0, 1.0));
    const Ray_Struct backward(Vector(0.0, 0.0, 0.0), Vector(0.0, 0.0, -1.0));

    const struct
    {
        const Ray_Struct& ray;
        int level;
        double weight;
        double depth;
        Colour colour;
        COUNTER saves;
    } cases[] = {
        {forward, 1, 1.0, 4.0, Colour(), 0},
        {forward, 5, 1.0, 4.0, Colour(), 0},  // the deepest level still traced
        {backward, 1, 1.0, TRACE_MISS_DEPTH, Colour(0.25f, 0.5f, 0.75f, 0.0f, 1.0f), 0},
        {backward, 6, 1.0, TRACE_CUT_DEPTH, Colour(), 0},
        {backward, 1, 0.003, TRACE_CUT_DEPTH, Colour(), 1},  // below 1/255
    };
    for (const auto& [ray, level, weight, depth, colour, saves] : cases) {
        init_statistics(stats);
        Trace_Level = level;
        Colour result(9.0f, 9.0f, 9.0f, 9.0f, 9.0f);
        EXPECT_DOUBLE_EQ(Trace(ray, result, weight), depth) << level << " " << weight;
        EXPECT_EQ(result, colour) << level << " " << weight;
        EXPECT_EQ(stats[STAT_ADC_SAVES], saves) << level << " " << weight;
        EXPECT_EQ(stats[STAT_RAYS], COUNTER(1));
    }
    EXPECT_EQ(Highest_Trace_Level, 5);
}

TEST_F(Pixel_Loops, TraceSkipsObjectsHiddenFromTheRayKind)
{
    // The same answers through the object list and through the bounding slabs.
    const struct
    {
        unsigned flag;
        int reflected;
        double depth;
    } cases[] = {
        {0, 0, 4.0},
        {NO_IMAGE_FLAG, 0, TRACE_MISS_DEPTH},
        {NO_IMAGE_FLAG, 1, 4.0},
        {NO_REFLECTION_FLAG, 0, 4.0},
        {NO_REFLECTION_FLAG, 1, TRACE_MISS_DEPTH},
    };
    Sphere_Struct* sphere = Black_Sphere(Vector(0.0, 0.0, 5.0), 1.0);
    Add(sphere);
    Initialize_Lighting_Code();
    Initialize_BBox_Code();
    const Ray_Struct ray(Vector(0.0, 0.0, 0.0), Vector(0.0, 0.0, 1.0));
    for (const int bounding : {0, 1}) {
        opts.Bounding = static_cast<unsigned char>(bounding);
        opts.Bounding_Threshold = 0;
        Destroy_Bounding_Slabs();
        if (bounding)
            Build_Bounding_Slabs_From(&Root_Object, Frame.Objects);
        for (const auto& [flag, reflected, depth] : cases) {
            sphere->Flags = (sphere->Flags & ~(NO_IMAGE_FLAG | NO_REFLECTION_FLAG)) | flag;
            In_Reflection_Ray = reflected;
            Trace_Level = 1;
            Colour colour;
            EXPECT_DOUBLE_EQ(Trace(ray, colour, 1.0), depth) << bounding << " " << flag << " " << reflected;
        }
    }
    In_Reflection_Ray = 0;
}

TEST(Trace, ObjectInCsgLooksThroughEveryChild)
{
    CSG_Struct* outer = Create_CSG_Union();
    CSG_Struct* inner = Create_CSG_Union();
    Sphere_Struct* deep = Create_Sphere();
    Sphere_Struct* near = Create_Sphere();
    Sphere_Struct* outside = Create_Sphere();
    inner->Children = deep;
    near->Sibling = inner;
    outer->Children = near;

    const struct
    {
        const Object_Struct* object;
        const Object_Struct* parent;
        bool inside;
    } cases[] = {
        {outer, outer, true}, {near, outer, true},     {inner, outer, true}, {deep, outer, true},
        {deep, inner, true},  {outside, outer, false}, {near, inner, false}, {outer, near, false},
        {deep, deep, true},   {deep, nullptr, false},
    };
    for (const auto& [object, parent, inside] : cases)
        EXPECT_EQ(IsObjectInCSG(object, parent), inside);

    Destroy_Object(outer);
    Destroy_Object(outside);
}

}  // namespace
