// The vista buffer and the light buffers only narrow the search: a picture must not depend on them. Each
// scene is rendered with both buffers, with each alone and with neither, and the files are compared; the
// statistics show that the buffers were really searched.
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "foundation/bbox.h"
#include "foundation/ray.h"
#include "foundation/vector.h"
#include "render/lbuffer.h"
#include "render/vlbuffer.h"
#include "support/harness.h"

namespace {

struct Output
{
    Run_Result run;
    std::string image;
};

Output Render(const std::string& scene, std::vector<std::string> extra, const std::string& height_field = "")
{
    Sandbox box;
    box.write("scene.qvx", "#version 3.5;\n" + scene);
    if (!height_field.empty())
        box.write("hf.pgm", height_field);
    std::vector<std::string> arguments = {"+Iscene.qvx", "-D", "+FP", "+Oout.ppm", "+MB1"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Output output{box.run(arguments), ""};
    if (box.exists("out.ppm"))
        output.image = box.read("out.ppm");
    return output;
}

// The counts of one statistics line ("Vista Buffer", "Light Buffer"); 0 when it is missing.
long Buffer_Tests(const Run_Result& run, const std::string& name)
{
    const std::string text = run.out + run.err;
    const size_t at = text.find("\n" + name + " ");
    if (at == std::string::npos)
        return 0;
    return std::stol(text.substr(at + 1 + name.size()));
}

const std::string LIGHTS = "light_source { <-5, 8, -6> color rgb 1 }\n"
                           "light_source { <4, 5, -3> color rgb 0.6 spotlight point_at <0, 0, 0> radius 20 "
                           "falloff 30 }\n"
                           "light_source { <0, 1.2, 0> color rgb 0.3 }\n";

// Shapes of every kind of projection: infinite, boxes (turned), triangles, CSG with a child that casts no
// shadow, a light inside a transparent ball, and a ball behind and beside the camera.
const std::string OBJECTS =
    "plane { y, 0 pigment { checker rgb 1 rgb 0.3 } }\n"
    "sphere { <-2, 1, 0>, 1 pigment { rgb <1, 0.2, 0.2> } finish { specular 0.6 } }\n"
    "box { <-0.5, 0, -0.5>, <0.5, 1, 0.5> rotate <10, 30, 5> translate <1.5, 0, -1> pigment { rgb <0.2, 1, 0.2> } }\n"
    "triangle { <-3, 0, 2>, <3, 0, 2>, <0, 3, 2.5> pigment { rgb <0.3, 0.3, 1> } }\n"
    "smooth_triangle { <-1, 0, -3>, <0, 1, 0>, <0, 0.2, -2.5>, <0, 1, 0>, <-1.5, 1.5, -2.8>, <0, 1, 0> "
    "pigment { rgb 1 } }\n"
    "cylinder { <3, 0, 1>, <3, 2, 1>, 0.4 pigment { rgb <1, 1, 0> } }\n"
    "union { sphere { <0, 2.5, 0>, 0.4 } sphere { <0, 2.5, -0.6>, 0.3 no_shadow } pigment { rgb 0.8 } }\n"
    "torus { 0.8, 0.2 translate <-0.5, 0.2, -2> pigment { rgb <1, 0.5, 0> } }\n"
    "sphere { <0, 1.2, 0>, 0.3 pigment { rgbf <1, 1, 1, 0.9> } interior { ior 1.3 } }\n"
    "sphere { <0.5, 3, -8.9>, 0.8 pigment { rgb 1 } }\n"
    "disc { <2, 0.01, -3>, y, 0.7 pigment { rgb <0, 1, 1> } }\n";

TEST(Buffers, ChangeNoPicture)
{
    const struct
    {
        const char* what;
        std::string scene;
        std::vector<std::string> options;
        bool vista;  // the vista buffer can serve the camera
    } cases[] = {
        {"perspective", "camera { location <0, 3, -8> look_at <0, 1, 0> angle 60 }\n", {"+W64", "+H48"}, true},
        {"anti-aliased",
         "camera { location <0, 3, -8> look_at <0, 1, 0> angle 60 }\n",
         {"+W64", "+H48", "+A0.1", "-J"},
         true},
        {"adaptive",
         "camera { location <0, 3, -8> look_at <0, 1, 0> angle 60 }\n",
         {"+W64", "+H48", "+A0.1", "+AM2", "+R2", "-J"},
         true},
        {"wide angle, near objects",
         "camera { location <0, 1, -1.2> look_at <0, 1, 0> angle 100 }\n",
         {"+W64", "+H48", "+A0.1", "-J"},
         true},
        {"odd size", "camera { location <0, 3, -8> look_at <0, 1, 0> angle 60 }\n", {"+W37", "+H23"}, true},
        {"orthographic",
         "camera { orthographic location <0, 3, -8> look_at <0, 1, 0> right x*8 up y*6 }\n",
         {"+W64", "+H48", "+A0.1", "-J"},
         true},
        // Objects lie between the camera and its screen, which is 3 units ahead.
        {"orthographic, long direction",
         "camera { orthographic location <0, 1, -0.2> look_at <0, 1, 0> right x*4 up y*3 direction z*3 }\n",
         {"+W64", "+H48"},
         true},
        {"many objects", std::string("camera { location <0, 3, -8> look_at <0, 1, 0> angle 60 }\n") +
         "#declare I = 0; #while (I < 60) sphere { <mod(I, 10) * 0.6 - 2.7, 0.3 + div(I, 10) * 0.5, " +
         "mod(I * 7, 5) - 1>, 0.22 pigment { rgb <1, 0.8, 0.6> } } #declare I = I + 1; #end\n",
         {"+W64", "+H48", "+A0.1", "-J"},
         true},
        {"fisheye", "camera { fisheye location <0, 3, -8> look_at <0, 1, 0> angle 120 }\n", {"+W48", "+H48"}, false},
        {"focal blur",
         "camera { location <0, 3, -8> look_at <0, 1, 0> aperture 0.2 blur_samples 4 focal_point <0, 1, 0> }\n",
         {"+W32", "+H24"},
         false},
    };
    for (const auto& [what, camera, options, vista] : cases) {
        const std::string scene = camera + LIGHTS + OBJECTS;
        const Output both = Render(scene, options);
        ASSERT_EQ(both.run.exit_code, 0) << what << "\n" << both.run.err;
        EXPECT_FALSE(both.image.empty()) << what;
        EXPECT_EQ(Buffer_Tests(both.run, "Vista Buffer") > 0, vista) << what;
        EXPECT_GT(Buffer_Tests(both.run, "Light Buffer"), 0) << what;
        for (const std::vector<std::string>& off : {std::vector<std::string>{"-UV", "-UL"}, {"-UV"}, {"-UL"}}) {
            std::vector<std::string> arguments = options;
            arguments.insert(arguments.end(), off.begin(), off.end());
            const Output other = Render(scene, arguments);
            EXPECT_TRUE(other.image == both.image) << what << " with " << off.back();
        }
    }
}

// A light shining through an object has trees only where that object is seen, holding only what overlaps
// it: the pool of light on the floor and the shadows inside it stay as they are.
TEST(Buffers, LightsThatShineThroughAnObjectKeepTheirShadows)
{
    const std::string scene = "camera { location <0, 3, -8> look_at <0, 1, 0> angle 60 }\n"
                              "light_source { <0, 6, 0> color rgb 1 projected_through { sphere { <0, 4, 0>, 0.8 } } }\n"
                              "light_source { <3, 5, -4> color rgb 0.3 }\n"
                              "plane { y, 0 pigment { rgb 1 } }\n"
                              "sphere { <-1, 1, 0>, 0.6 pigment { rgb <1, 0.2, 0.2> } }\n"
                              "box { <0.3, 0, 0.3>, <1, 0.7, 1> pigment { rgb <0.2, 1, 0.2> } }\n"
                              "sphere { <4, 1, 0>, 0.6 pigment { rgb <1, 0.2, 1> } }\n";
    const Output with = Render(scene, {"+W48", "+H36"});
    ASSERT_EQ(with.run.exit_code, 0) << with.run.err;
    EXPECT_GT(Buffer_Tests(with.run, "Light Buffer"), 0);
    EXPECT_TRUE(with.image == Render(scene, {"+W48", "+H36", "-UL"}).image);
}

// The vista tree's rectangles span the int range: objects beyond column 32000 stay visible.
TEST(Buffers, VeryWideImagesKeepTheirRightEdge)
{
    std::string scene = "camera { location <0, 0, -5> look_at <0, 0, 0> right x*400 up y angle 160 }\n"
                        "light_source { <0, 5, -5> color rgb 1 }\n";
    for (int i = 0; i < 30; i++)
        scene += "sphere { <" + std::to_string(i * 2 - 30) + ", 0, 0>, 0.9 pigment { rgb 1 } }\n";
    const Output with = Render(scene, {"+W40000", "+H2"});
    const Output without = Render(scene, {"+W40000", "+H2", "-UV"});
    ASSERT_EQ(with.run.exit_code, 0) << with.run.err;
    EXPECT_GT(Buffer_Tests(with.run, "Vista Buffer"), 0);
    ASSERT_EQ(with.image.size(), without.image.size());
    // The last pixel of the first row shows a ball.
    const size_t header = std::string("P6\n40000 2\n255\n").size();
    EXPECT_NE(with.image[header + 3 * 39999], 0);
    EXPECT_TRUE(with.image == without.image);
}

// The radiosity pretrace samples pixels up to a few past the image's right and bottom edges, where no
// projection reaches: a box seen only there must still give those samples, which light what the image
// shows. Widths of 16 columns' multiples hid the right edge's fault, the bottom's showed at any size.
TEST(Buffers, RadiosityPretraceSeesPastTheEdges)
{
    const struct
    {
        const char* what;
        std::string scene;
    } cases[] = {
        {"right edge", "camera { location <0, 1, -5> look_at <0, 1, 0> }\n"
                       "plane { y, 0 pigment { rgb <0.8, 0.8, 0.6> } }\n"
                       "box { <1.8, 0, -0.5>, <4, 2, 0.5> pigment { rgb <1, 0.2, 0.2> } }\n"},
        // The view's lowest ray passes 0.5 over the box's top, 3 units ahead.
        {"bottom edge", "camera { location <0, 2, -5> look_at <0, 2, 0> }\n"
                        "plane { z, 3 pigment { rgb <0.8, 0.8, 0.6> } }\n"
                        "plane { y, -3 pigment { rgb <0.8, 0.8, 0.6> } }\n"
                        "box { <-1, -1, -3.2>, <1, 0.45, -2> pigment { rgb <1, 0.2, 0.2> } }\n"},
    };
    for (const auto& [what, scene] : cases) {
        const std::string full = "global_settings { radiosity { count 10 } }\n"
                                 "light_source { <-5, 8, -6> color rgb 1 }\n" +
                                 scene;
        const Output with = Render(full, {"+W100", "+H75", "+MB0"});
        ASSERT_EQ(with.run.exit_code, 0) << what << "\n" << with.run.err;
        EXPECT_GT(Buffer_Tests(with.run, "Vista Buffer"), 0) << what;
        EXPECT_TRUE(with.image == Render(full, {"+W100", "+H75", "+MB0", "-UV"}).image) << what;
    }
}

// The buffers' cells take memory only where rays look, as much as each tree needs: a thousand lights on a
// circle between two planes, every one of them asked for by every pixel's shadow ray (three tests each:
// the root and its two planes), stay within 12 MB. And no allocation of theirs is smaller than the rest
// of the run's: the lights' trees of two leaves, or thirty small balls far away, whose vista tree spans
// fewer than 16 columns, have grids of a single cell.
TEST(Buffers, CellsTakeMemoryOnlyWhereRaysLook)
{
    const std::string lights = "camera { location <0, 5, -12> look_at <0, 2, 0> }\n"
                               "#declare I = 0; #while (I < 1000)\n"
                               "  light_source { <4 * cos(2 * pi * I / 1000), 5, 4 * sin(2 * pi * I / 1000)> "
                               "color rgb 0.003 }\n"
                               "  #declare I = I + 1; #end\n"
                               "plane { y, 0 pigment { rgb 1 } }\n"
                               "plane { y, 10 pigment { rgb 1 } }\n";
    const Output many = Render(lights, {"+W16", "+H12"});
    ASSERT_EQ(many.run.exit_code, 0) << many.run.err;
    const std::string text = many.run.out + many.run.err;
    EXPECT_EQ(Statistic(text, "\nLight Buffer"), 3 * 16 * 12 * 1000);
    EXPECT_EQ(Statistic(text, "\nLight Buffer", 1), 3 * 16 * 12 * 1000);
    EXPECT_LE(Statistic(text, "Peak memory used:"), 12'000'000);

    std::string far = "camera { location <0, 0, -10> look_at <0, 0, 0> }\n"
                      "light_source { <-5, 8, -60> color rgb 1 }\n";
    for (int i = 0; i < 30; i++)
        far += "sphere { <" + std::to_string(i % 6 * 0.3 - 0.75) + ", " + std::to_string(i / 6 * 0.3 - 0.6) +
               ", 200>, 0.05 pigment { rgb 1 } }\n";
    const struct
    {
        const char* what;
        std::string scene;
        std::vector<std::string> options;
    } cases[] = {{"a thousand lights", lights, {"+W16", "+H12"}}, {"far balls", far, {"+W320", "+H240"}}};
    for (const auto& [what, scene, options] : cases) {
        const Output with = Render(scene, options);
        std::vector<std::string> without = options;
        without.insert(without.end(), {"-UL", "-UV"});
        const Output plain = Render(scene, without);
        ASSERT_EQ(with.run.exit_code, 0) << what << "\n" << with.run.err;
        EXPECT_GT(Buffer_Tests(with.run, "Vista Buffer"), 0) << what;
        const long smallest = Statistic(with.run.out + with.run.err, "Smallest Alloc:");
        EXPECT_GT(smallest, 0) << what;
        EXPECT_EQ(smallest, Statistic(plain.run.out + plain.run.err, "Smallest Alloc:")) << what;
        EXPECT_TRUE(with.image == plain.image) << what;
    }
}

// A light at the origin shines on a white wall at z = 5 facing it (N . L = 1, full white); a thin box that
// the camera does not see lies just before the wall. Shadow rays leave the wall toward the light.
TEST(Buffers, ShadowHitsNearTheirStartDoNotBlockInTheLightBuffer)
{
    const struct
    {
        const char* box;
        const char* buffer;
        int expected;
    } cases[] = {
        // The box's far face is 0.0004 from the wall: the surface the ray starts from, for the light buffer.
        {"<-9, -9, 4.9995>, <9, 9, 4.9996>", "+UL", 255},
        {"<-9, -9, 4.9995>, <9, 9, 4.9996>", "-UL", 0},
        {"<-9, -9, 4.99>, <9, 9, 4.998>", "+UL", 0},
        {"<-9, -9, 4.99>, <9, 9, 4.998>", "-UL", 0},
    };
    for (const auto& [box, buffer, expected] : cases) {
        const std::string scene = std::string("light_source { <0, 0, 0> color rgb 1 }\n"
                                              "plane { -z, -5 pigment { rgb 1 } finish { ambient 0 diffuse 1 } }\n"
                                              "box { ") +
                                  box + " no_image pigment { rgb 1 } }\n";
        const Output output = Render(scene, {"+W1", "+H1", buffer});
        ASSERT_EQ(output.run.exit_code, 0) << output.run.err;
        ASSERT_EQ(output.image.size(), std::string("P6\n1 1\n255\n").size() + 3);
        EXPECT_EQ(static_cast<unsigned char>(output.image.back()), expected) << box << " " << buffer;
    }
}

// A turned height field projects its own box turned with it, not the larger world box round it: camera
// rays in the gap between the two never test it, where the slab search still does.
TEST(Buffers, TurnedHeightFieldsProjectTheirOwnBox)
{
    std::string pgm = "P5\n4 4\n255\n";
    for (int i = 0; i < 16; i++)
        pgm += static_cast<char>(40 + 12 * i);
    const std::string scene = "camera { location <0, 0.5, -3> look_at <0, 0.3, 0> angle 50 }\n"
                              "light_source { <2, 5, -4> color rgb 1 }\n"
                              "height_field { pgm \"hf.pgm\" translate <-0.5, 0, -0.5> scale <1.6, 0.3, 1.6> "
                              "rotate <0, 45, 30> pigment { rgb <0.9, 0.7, 0.3> } }\n";
    const Output with = Render(scene, {"+W48", "+H36", "+MB0"}, pgm);
    const Output without = Render(scene, {"+W48", "+H36", "+MB0", "-UV"}, pgm);
    ASSERT_EQ(with.run.exit_code, 0) << with.run.err;
    ASSERT_EQ(without.run.exit_code, 0) << without.run.err;
    EXPECT_GT(Buffer_Tests(with.run, "Vista Buffer"), 0);
    EXPECT_TRUE(with.image == without.image);
    EXPECT_LT(Buffer_Tests(with.run, "Height Field"), Buffer_Tests(without.run, "Height Field"));
}

TEST(Buffers, SkewedCameraVectorsStopTheVistaBuffer)
{
    const std::string scene = "camera { location <0, 0, -5> direction z right <1.33, 0.2, 0> up y }\n"
                              "light_source { <0, 5, -5> color rgb 1 }\n"
                              "sphere { 0, 1 pigment { rgb 1 } }\n";
    const Output with = Render(scene, {"+W8", "+H6"});
    EXPECT_EQ(with.run.exit_code, 1);
    EXPECT_TRUE(Contains(with.run.err, "Cannot use non-perpendicular camera vectors with vista buffer."))
        << with.run.err;
    EXPECT_EQ(Render(scene, {"+W8", "+H6", "-UV"}).run.exit_code, 0);
}

// ---- Polygon clipping and the node stack ----

const Clip_Planes UNIT_PYRAMID{{Vector(-1, 0, -1), Vector(1, 0, -1), Vector(0, -1, -1), Vector(0, 1, -1)},
                               {0, 0, 0, 0}};

TEST(ClipPolygon, KeepsWhatIsInsideAndCutsTheRest)
{
    Vector inside[CLIP_POLYGON_ROOM] = {Vector(0, 0, 1), Vector(0.5, 0, 1), Vector(0, 0.5, 1)};
    int count = 3;
    Clip_Polygon(inside, count, UNIT_PYRAMID);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(inside[1], Vector(0.5, 0, 1));

    Vector outside[CLIP_POLYGON_ROOM] = {Vector(2, 0, 1), Vector(3, 0, 1), Vector(2, 0.5, 1)};
    count = 3;
    Clip_Polygon(outside, count, UNIT_PYRAMID);
    EXPECT_EQ(count, 0);

    // A vertex exactly on the plane x = z stays, with no extra point beside it.
    Vector touching[CLIP_POLYGON_ROOM] = {Vector(0, 0, 1), Vector(1, 0, 1), Vector(0, 0.5, 1)};
    count = 3;
    Clip_Polygon(touching, count, UNIT_PYRAMID);
    EXPECT_EQ(count, 3);

    // A square reaching across x = z loses its corner there: the cut edge meets x = z at y = 0 and y = 0.5.
    Vector across[CLIP_POLYGON_ROOM] = {Vector(0, 0, 1), Vector(2, 0, 1), Vector(2, 0.5, 1), Vector(0, 0.5, 1)};
    count = 4;
    Clip_Polygon(across, count, UNIT_PYRAMID);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(across[1], Vector(1, 0, 1));
    EXPECT_EQ(across[2], Vector(1, 0.5, 1));
}

constexpr int EDGE_COORDINATES[] = {-LIGHT_PLANE_EXTENT, -31990, -1, 0, 1, 31999, LIGHT_PLANE_EXTENT};

// What a walk finds, and what it counts.
struct Walk_Result
{
    std::vector<const BBox_Tree_Struct*> leaves;
    COUNTER tests = 0;
    COUNTER held = 0;

    bool operator==(const Walk_Result&) const = default;
};

// The walk that the packed one stands for, on the built nodes and their full rectangles: the children of
// a node that holds the position are all tested, from the last, and each one that holds it is a leaf found
// or a node walked in its turn.
void Walk_Built(const Project_Tree_Node_Struct& node, int x, int y, bool vista, Walk_Result& result)
{
    result.tests += node.Entries;
    for (unsigned i = node.Entries; i-- > 0;) {
        const Project_Tree_Node_Struct& child = *node.Child_Nodes[i];
        const Project_Struct& rect = child.Project;
        if (!(rect.x1 <= x && x <= rect.x2 && (vista || (rect.y1 <= y && y <= rect.y2))))
            continue;
        result.held++;
        if (child.Flags & PROJECT_LEAF_FLAG)
            result.leaves.push_back(child.Node);
        else
            Walk_Built(child, x, y, vista, result);
    }
}

template <class Lanes>
Walk_Result Walk_Packed(const Project_Tree_Node_Struct& root, const Lanes& position)
{
    Walk_Result result;
    const COUNTER tests = stats[STAT_LIGHT_BUFFER_TESTS];
    const COUNTER held = stats[STAT_LIGHT_BUFFER_TESTS_SUCCEEDED];
    Collect_Leaves(*root.Packed, position, STAT_LIGHT_BUFFER_TESTS, STAT_LIGHT_BUFFER_TESTS_SUCCEEDED,
                   [&](const Walk_Leaf& leaf, bool) { result.leaves.push_back(leaf.Node); });
    result.tests = stats[STAT_LIGHT_BUFFER_TESTS] - tests;
    result.held = stats[STAT_LIGHT_BUFFER_TESTS_SUCCEEDED] - held;
    return result;
}

// The packed walk of a light tree (16-bit edges, four children a test) and of the vista tree (columns in
// 32 bits) finds the same leaves in the same order, with the same counts, as the walk on the full
// rectangles: for rectangles past the 16-bit range, positions at the plane's edges and corners, a node
// whose children fill several groups and one of more than 32 children.
TEST(PackedWalk, FindsWhatTheFullRectanglesHold)
{
    std::vector<Project_Struct> rects = {LIGHT_FULL_RECT,
                                         {-32002, -32002, 32002, 32002},
                                         {40000, 0, 50000, 10},
                                         {-50000, -50000, -40000, 5},
                                         {INT_MIN, -5, INT_MAX, 5},
                                         {0, 0, 0, 0},
                                         {-32000, 31990, -31990, 32000},
                                         {1, -32768, 32767, -1}};
    constexpr int WIDE = 45;
    for (int i = 0; i < WIDE; i++) {
        const int x = EDGE_COORDINATES[i % 7];
        const int y = EDGE_COORDINATES[(i * 3) % 7];
        rects.push_back({x - i % 3, y - i % 2, x + i % 4, y + 40000 * (i % 5 == 0)});
    }
    // The slab tree: a root over an inner node of three leaves, a leaf, an inner node of four and one of
    // all the rest; the root and the wide node have a child past their first eight.
    std::vector<BBox_Tree_Struct> leaves(rects.size());
    for (size_t i = 0; i < rects.size(); i++)
        leaves[i].Leaf = &rects[i];
    std::vector<BBox_Tree_Struct*> first = {&leaves[0], &leaves[1], &leaves[2]};
    std::vector<BBox_Tree_Struct*> last = {&leaves[4], &leaves[5], &leaves[6], &leaves[7]};
    std::vector<BBox_Tree_Struct*> wide;
    for (int i = 0; i < WIDE; i++)
        wide.push_back(&leaves[8 + i]);
    BBox_Tree_Struct inner_first, inner_last, inner_wide, root;
    inner_first.Entries = 3;
    inner_first.Node = first.data();
    inner_last.Entries = 4;
    inner_last.Node = last.data();
    inner_wide.Entries = WIDE;
    inner_wide.Node = wide.data();
    std::vector<BBox_Tree_Struct*> top = {&inner_first, &leaves[3],  &inner_last, &inner_wide, &leaves[8],
                                          &leaves[9],   &leaves[10], &leaves[11], &leaves[12]};
    root.Entries = static_cast<int>(top.size());
    root.Node = top.data();

    for (const bool vista : {false, true}) {
        const Tree_Projection projection{
            "tree node", "tree leaf", nullptr,
            [](const BBox_Tree_Struct* leaf, const void*) { return *static_cast<const Project_Struct*>(leaf->Leaf); },
            nullptr, vista};
        Project_Tree_Node_Struct* tree = Build_Project_Tree(&root, projection);
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->Entries, top.size());
        std::vector<int> coordinates(std::begin(EDGE_COORDINATES), std::end(EDGE_COORDINATES));
        for (int i = 0; i < WIDE; i += 4)
            coordinates.push_back(EDGE_COORDINATES[i % 7] + i % 4 - 1);
        for (int x : coordinates)
            for (int y : coordinates) {
                Walk_Result expected;
                Walk_Built(*tree, x, y, vista, expected);
                const Walk_Result found =
                    vista ? Walk_Packed(*tree, Vista_Lanes::At_Column(x)) : Walk_Packed(*tree, Light_Lanes::At(x, y));
                EXPECT_TRUE(found == expected) << (vista ? "vista" : "light") << " at " << x << ", " << y;
            }
        Destroy_Project_Tree(tree);
    }
}

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITE = std::numeric_limits<double>::infinity();

// A direction from the light leaves it through the face of its largest component (the later axis on a
// tie), at the other two components over that one times 32000, cut toward zero; a ratio that is not a
// number gives 0. A shadow ray's direction is the other way round.
TEST(LightFace, IsTheLargestComponentsFaceAtTheRatiosOfTheOthers)
{
    struct Case
    {
        Vector direction;
        int face, x, y;
    };
    const Case cases[] = {
        {{1, 0.5, -0.25}, 0, 16000, -8000},
        {{-2, 1, 1}, 1, 16000, 16000},
        {{0.3, -0.9, 0.1}, 3, 10666, 3555},
        {{1, -1.0 / 3.0, 0}, 0, -10666, 0},
        {{1, 1, 0}, 2, 32000, 0},
        {{-1, -1, -1}, 5, -32000, -32000},
        {{0, 0, -1}, 5, 0, 0},
        {{0, 0, 0}, 5, 0, 0},
        {{NOT_A_NUMBER, 1, 0.5}, 2, 0, 16000},
        {{INFINITE, 1, 0}, 0, 0, 0},
        {{INFINITE, -INFINITE, 0}, 3, 0, 0},
    };
    for (const Case& c : cases) {
        const Light_Face_Position position = Light_Face_Toward(-c.direction);
        EXPECT_EQ(position.face, c.face) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
        EXPECT_EQ(position.x, c.x) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
        EXPECT_EQ(position.y, c.y) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
    }
}

TEST(NodeQueue, DoublesWhenFullAndIsFreedOnce)
{
    Initialize_VLBuffer_Code();
    EXPECT_EQ(Node_Queue->Max_Entries, 256u);
    Project_Tree_Node_Struct node;
    for (int i = 0; i < 257; i++)
        Push_Node(&node);
    EXPECT_EQ(Node_Queue->Current_Entries, 257u);
    EXPECT_EQ(Node_Queue->Max_Entries, 512u);
    Deinitialize_VLBuffer_Code();
    EXPECT_EQ(Node_Queue, nullptr);
    EXPECT_EQ(VLBuffer_Queue, nullptr);
    Deinitialize_VLBuffer_Code();
}

}  // namespace
