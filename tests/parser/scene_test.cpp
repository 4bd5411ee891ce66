// Scene assembly through the real program: objects, modifiers, CSG and global settings are parsed into the
// scene and seen in the pixels of a tiny render, in the statistics, and in the messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace {

struct Pixel
{
    int r, g, b;
    bool operator==(const Pixel&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

constexpr int SIZE = 9;  // the picture is SIZE x SIZE; the default camera looks along +z from the origin
constexpr Pixel RED{255, 0, 0};
constexpr Pixel GREEN{0, 255, 0};
constexpr Pixel BLUE{0, 0, 255};
constexpr Pixel BLACK{0, 0, 0};

// Every surface shows its pigment unlit: no lights, full ambient, no diffuse.
const std::string FLAT = "default { finish { ambient 1 diffuse 0 } }\n#declare P = pigment { rgb <1, 0, 0> };\n";

struct Render
{
    Run_Result run;
    std::vector<Pixel> pixels;  // empty when no picture was written

    Pixel at(int x, int y) const { return pixels.at(static_cast<size_t>(y * SIZE + x)); }
    Pixel centre() const { return at(SIZE / 2, SIZE / 2); }
    Pixel corner() const { return at(0, 0); }
};

std::vector<Pixel> Read_PPM(const std::string& data)
{
    // "P6\n9 9\n255\n" then the samples.
    const std::string header = "P6\n" + std::to_string(SIZE) + " " + std::to_string(SIZE) + "\n255\n";
    if (data.compare(0, header.size(), header) != 0 || data.size() != header.size() + SIZE * SIZE * 3)
        return {};
    std::vector<Pixel> pixels;
    for (size_t i = header.size(); i + 2 < data.size(); i += 3)
        pixels.push_back({static_cast<unsigned char>(data[i]), static_cast<unsigned char>(data[i + 1]),
                          static_cast<unsigned char>(data[i + 2])});
    return pixels;
}

Render Render_Scene(const std::string& scene, std::vector<std::string> extra = {})
{
    Sandbox box;
    box.write("scene.qvx", scene);
    std::vector<std::string> arguments = {"+Iscene.qvx", "-D", "+W9", "+H9", "+FP", "+Oout.ppm", "-A"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Render result{box.run(arguments), {}};
    if (box.exists("out.ppm"))
        result.pixels = Read_PPM(box.read("out.ppm"));
    return result;
}

TEST(Scene, ObjectStatementsPlaceTheirShapes)
{
    const struct
    {
        const char* scene;
        Pixel centre;
    } cases[] = {
        {"sphere { <0,0,3>, 1 pigment { P } }", RED},
        {"sphere { <0,0,3> 1 pigment { P } }", RED},  // the comma is optional
        {"sphere { <0,0,-3>, 1 pigment { P } }", BLACK},
        // The normal is made unit length and the distance is taken along it: the plane z = 3.
        {"plane { <0,0,-2>, -3 pigment { P } clipped_by { sphere { <0,0,3>, 1 } } }", RED},
        {"plane { <0,0,2>, -3 pigment { P } }", BLACK},  // z = -3, behind the camera
        {"box { <1,1,4>, <-1,-1,2> pigment { P } }", RED},
        {"box { <1,-1,2>, <-1,1,4> pigment { P } }", RED},  // corners exchanged axis by axis
        {"sphere { 0, 1 pigment { P } translate z*3 }", RED},
        // A translation followed by a rotation moves first, then turns about the origin.
        {"sphere { 0, 1 pigment { P } translate z*-3 rotate y*180 }", RED},
        {"sphere { 0, 1 pigment { P } rotate y*180 translate z*-3 }", BLACK},
        // inverse turns the whole block round, wherever it stands.
        {"sphere { 0, 1 pigment { P } transform { translate z*-3 inverse } }", RED},
        {"sphere { 0, 1 pigment { P } transform { inverse translate z*-3 } }", RED},
        {"#declare T = transform { translate z*3 }\nsphere { 0, 1 pigment { P } transform T }", RED},
        {"#declare T = transform { translate z*-3 }\nsphere { 0, 1 pigment { P } transform { T inverse } }", RED},
        {"sphere { 0, 1 pigment { P } matrix <1,0,0, 0,1,0, 0,0,1, 0,0,3> }", RED},
        {"sphere { 0, 1 pigment { P } scale 0.5 translate z*3 }", RED},
        {"object { sphere { 0, 1 } pigment { P } translate z*3 }", RED},
        // A declared object: a copy of it, alone or with modifiers, whatever statement names it.
        {"#declare S = sphere { <0,0,3>, 1 pigment { P } }\nS", RED},
        {"#declare S = sphere { 0, 1 pigment { P } }\nsphere { S translate z*3 }", RED},
        {"#declare S = box { -1, 1 pigment { P } }\nsphere { S translate z*3 }", RED},
        {"#declare S = sphere { 0, 1 pigment { P } }\nobject { S translate z*3 }", RED},
        {"#declare S = sphere { 0, 1 pigment { P } }\nunion { S translate z*3 }", RED},
    };
    for (const auto& [scene, centre] : cases) {
        const Render render = Render_Scene(FLAT + scene + "\n");
        ASSERT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
        ASSERT_EQ(render.pixels.size(), size_t{SIZE * SIZE}) << scene;
        EXPECT_EQ(render.centre(), centre) << scene;
        EXPECT_EQ(render.corner(), BLACK) << scene;
    }
}

TEST(Scene, CsgCombinesItsChildren)
{
    const struct
    {
        const char* scene;
        Pixel centre;
    } cases[] = {
        {"union { sphere { <0,0,3>, 1 } sphere { <5,0,3>, 1 } pigment { P } }", RED},
        {"merge { sphere { <0,0,3>, 1 } sphere { <0,0,3.5>, 1 } pigment { P } }", RED},
        {"intersection { sphere { <0,0,3>, 1 } sphere { <0,0,4>, 1 } pigment { P } }", RED},
        {"intersection { sphere { <0,0,3>, 1 } sphere { <0,0,6>, 1 } pigment { P } }", BLACK},
        // Only the children after the first are taken away.
        {"difference { sphere { <0,0,3>, 1.5 } sphere { <0,0,3>, 1 } pigment { P } }", RED},
        {"difference { sphere { <0,0,3>, 1 } sphere { <0,0,3>, 1.5 } pigment { P } }", BLACK},
        {"difference { sphere { <0,0,3>, 1 } sphere { <0,0,5>, 0.5 } sphere { <0,0,3>, 1.5 } pigment { P } }", BLACK},
        // A member keeps its own texture and otherwise takes the one of the CSG around it.
        {"union { sphere { <0,0,3>, 1 pigment { rgb <0,1,0> } } sphere { <5,0,3>, 1 } pigment { P } }", GREEN},
        {"union { union { sphere { <0,0,3>, 1 } sphere { <5,0,3>, 1 } } sphere { 9, 1 } pigment { P } }", RED},
        // A mesh or blob with textures on its parts shows them, but inside a CSG with cutaway textures its
        // own texture wins.
        {"#declare G = texture { pigment { rgb <0,1,0> } }\n"
         "difference { mesh { triangle { <-2,-2,3>, <2,-2,3>, <0,2,3> texture { G } }\n"
         "texture { pigment { rgb <0,0,1> } } } sphere { 9, 0.1 } }",
         GREEN},
        {"#declare G = texture { pigment { rgb <0,1,0> } }\n"
         "difference { mesh { triangle { <-2,-2,3>, <2,-2,3>, <0,2,3> texture { G } }\n"
         "texture { pigment { rgb <0,0,1> } } } sphere { 9, 0.1 } cutaway_textures }",
         BLUE},
        {"difference { blob { threshold 0.5 sphere { <0,0,3>, 1, 1 texture { pigment { rgb <0,1,0> } } }\n"
         "texture { pigment { rgb <0,0,1> } } } sphere { 9, 0.1 } }",
         GREEN},
        {"difference { blob { threshold 0.5 sphere { <0,0,3>, 1, 1 texture { pigment { rgb <0,1,0> } } }\n"
         "texture { pigment { rgb <0,0,1> } } } sphere { 9, 0.1 } cutaway_textures }",
         BLUE},
        // The default texture fills what no CSG passes down.
        {"default { pigment { rgb <0,0,1> } }\nunion { sphere { <0,0,3>, 1 } sphere { <5,0,3>, 1 } }", BLUE},
        // Unions are split into the scene, or kept whole; the picture is the same.
        {"union { sphere { <0,0,3>, 1 } sphere { <5,0,3>, 1 } pigment { P } split_union off }", RED},
        {"union { sphere { <0,0,3>, 1 } sphere { <5,0,3>, 1 } pigment { P } clipped_by { sphere { 0, 9 } } }", RED},
        {"sphere { <0,0,3>, 1 pigment { P } clipped_by { box { <0.5,-5,-5>, <5,5,5> } } }", BLACK},
        {"sphere { <0,0,3>, 1 pigment { P } clipped_by { plane { z, 2.5 } } }", RED},
        // A height field's solid runs down without end below its box, which therefore narrows neither an
        // intersection nor a clipped object: here its box is a flat sheet above the centre ray (y = 0.25,
        // and y = 0.5 for the field over x from -2 to 2 and z from 1.5 to 5.5).
        {"intersection { height_field { function 4, 4 { 0.75 } } box { <0.25,0.25,0.25>, <0.75,1,0.75> }"
         " translate <-0.5,-0.5,3> pigment { P } }",
         RED},
        {"sphere { <0,0,3>, 1 pigment { P }"
         " clipped_by { height_field { function 4, 4 { 0.75 } scale <4,1,4> translate <-2,-0.25,1.5> } } }",
         RED},
        {"quadric { <1,1,1>, <0,0,0>, <0,0,-6>, 8 pigment { P }"
         " clipped_by { height_field { function 4, 4 { 0.75 } scale <4,1,4> translate <-2,-0.25,1.5> } } }",
         RED},
    };
    for (const auto& [scene, centre] : cases) {
        for (const char* slabs : {"+MB1", "+MB999999"}) {
            const Render render = Render_Scene(FLAT + scene + "\n", {slabs});
            ASSERT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
            ASSERT_EQ(render.pixels.size(), size_t{SIZE * SIZE}) << scene;
            EXPECT_EQ(render.centre(), centre) << scene << " " << slabs;
            EXPECT_EQ(render.corner(), BLACK) << scene << " " << slabs;
        }
    }
}

TEST(Scene, BackgroundAndDefaultTextureColourThePicture)
{
    const Render render = Render_Scene("background { rgb <0.2, 0.4, 0.6> }\n"
                                       "default { pigment { rgb <0,0,1> } finish { ambient 1 diffuse 0 } }\n"
                                       "sphere { <0,0,3>, 1 }\n");
    ASSERT_EQ(render.run.exit_code, 0) << render.run.err;
    ASSERT_FALSE(render.pixels.empty());
    EXPECT_EQ(render.centre(), BLUE);
    EXPECT_EQ(render.corner(), (Pixel{51, 102, 153}));  // truncated: 0.2, 0.4, 0.6 of 255
}

// A union or merge whose member's box does not hold the member's solid is not trusted to bound, at any
// depth: neither by an intersection, a clipped object and a quadric's box within its clip, nor by a plane or
// a polynomial whose box is found again from its clip when it moves. Each form's solid holds the point
// (0, 0, 3.25) where the centre ray meets each shape, and each form's box misses that ray: the height field
// (over x from -2 to 2 and z from 1.5 to 5.5, its solid below y = 0.25) and the disc's half-space below
// y = 0.25 have flat boxes at y = 0.25, and the outside of the sphere of radius 0.6 about (0, 0.75, 3.25)
// has the sphere's box, above y = 0.15; the small sphere beside the field keeps its union's box above y = 0.
TEST(Scene, MembersThatDoNotFillTheirBoxBoundNothing)
{
    const std::string field = "height_field { function 4, 4 { 0.75 } scale <4,1,4> translate <-2,-0.5,1.5> }";
    const std::string forms[] = {
        "union { " + field + " }",
        "merge { " + field + " }",
        "union { union { " + field + " } sphere { <0,0.75,3>, 0.1 } }",
        "intersection { union { " + field + " } sphere { <0,0,3>, 3 } }",
        "difference { merge { " + field + " } sphere { <9,9,9>, 0.1 } }",
        "union { disc { <0,0.25,3>, y, 5 } }",
        "union { sphere { <0,0.75,3.25>, 0.6 inverse } }",
    };
    // The box from z = 3.25, the spheres (the quadric x^2 + y^2 + (z - 3.5)^2 = 1/16) in front at z = 3.25
    // and the plane z = 3.25 in both its forms. The clipped sphere's box is larger than every form's, so
    // that the form's would take its place.
    const struct
    {
        const char* before;
        const char* after;
    } holders[] = {
        {"intersection { ", " box { <-0.25,-0.25,3.25>, <0.25,0.25,3.75> } pigment { P } }"},
        {"sphere { <0,0,5.25>, 2 pigment { P } clipped_by { ", " } }"},
        {"quadric { <1,1,1>, <0,0,0>, <0,0,-7>, 12.1875 pigment { P } clipped_by { ", " } }"},
        {"plane { z, 3.25 pigment { P } clipped_by { ", " } translate 0 }"},
        {"poly { 2, <0,0,0,0, 0,0,0, 0,1,-3.25> pigment { P } clipped_by { ", " } translate 0 }"},
    };
    for (const std::string& form : forms) {
        for (const auto& [before, after] : holders) {
            const std::string scene = FLAT + before + form + after + "\n";
            const Render plain = Render_Scene(scene, {"-MB"});
            const Render slabs = Render_Scene(scene, {"+MB1"});
            ASSERT_EQ(plain.run.exit_code, 0) << scene << "\n" << plain.run.err;
            ASSERT_EQ(plain.pixels.size(), size_t{SIZE * SIZE}) << scene;
            EXPECT_EQ(plain.centre(), RED) << scene;
            EXPECT_EQ(slabs.pixels, plain.pixels) << scene;
        }
    }
}

// Remove_Bounds drops a bounding list only where it saves nothing over a finite box of the shape's own, so
// the picture is the same with it or without, and with the slabs or without. A polynomial surface, a quadric
// whose box is unbounded, a plane, a sphere too large to bound and a CSG object are limited by nothing else:
// here each is a surface about z = 3, kept to the bounding sphere's silhouette, which the rays of the corner
// and of the top middle miss (they pass 1.8 and 1.2 from its centre). The list also stays where it is
// smaller than the shape's own box.
TEST(Scene, RemoveBoundsKeepsTheListsThatLimitTheShape)
{
    const std::string bound = " pigment { P } bounded_by { sphere { <0,0,3>, 0.5 } } }";
    const struct
    {
        std::string scene;
        bool kept;
    } cases[] = {
        {"poly { 2, <0,0,0,0, 0,0,0, 0,1,-3>" + bound, true},
        {"cubic { <0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,1,-3>" + bound, true},
        {"quartic { <0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,-3>" + bound, true},
        {"quadric { <0,0,0>, <0,0,0>, <0,0,1>, -3" + bound, true},
        {"union { plane { z, 3 } sphere { <9,9,9>, 1 } split_union off" + bound, true},
        {"plane { z, 3" + bound, true},
        {"#declare Q = plane { z, 2 }\nobject { Q translate z" + bound, true},
        // The cylinder x^2 + (z - 3)^2 = 1 along y and the paraboloid y = x^2 + (z - 3)^2 - 1: their automatic
        // boxes are unbounded along y.
        {"quadric { <1,0,1>, <0,0,0>, <0,0,-6>, 8" + bound, true},
        {"quadric { <1,0,1>, <0,0,0>, <0,-1,-6>, 8" + bound, true},
        {"sphere { <0,0,3003>, 3000" + bound, true},
        {"sphere { <0,0,3>, 1" + bound, true},
        // The bounding sphere's box holds the sphere's own and the quadric's automatic one, x^2 + y^2 +
        // (z - 3)^2 = 1/16.
        {"sphere { <0,0,3>, 0.25" + bound, false},
        {"quadric { <1,1,1>, <0,0,0>, <0,0,-6>, 8.9375" + bound, false},
    };
    for (const auto& [scene, kept] : cases) {
        const Render bounded = Render_Scene(FLAT + scene + "\n", {"-UR", "-MB"});
        ASSERT_EQ(bounded.run.exit_code, 0) << scene << "\n" << bounded.run.err;
        ASSERT_EQ(bounded.pixels.size(), size_t{SIZE * SIZE}) << scene;
        EXPECT_EQ(bounded.centre(), RED) << scene;
        EXPECT_EQ(bounded.corner(), BLACK) << scene;
        EXPECT_EQ(bounded.at(SIZE / 2, 0), BLACK) << scene;
        for (const char* slabs : {"+MB1", "-MB"}) {
            for (const bool removing : {true, false}) {
                const char* removal = removing ? "+UR" : "-UR";
                const Render render = Render_Scene(FLAT + scene + "\n", {slabs, removal});
                ASSERT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
                EXPECT_EQ(Contains(render.run.err, "Unnecessary bounding object removed."), removing && !kept)
                    << scene << " " << slabs << " " << removal;
                EXPECT_EQ(render.pixels, bounded.pixels) << scene << " " << slabs << " " << removal;
            }
        }
    }
}

// An inverted clipping object bounds nothing: the plane keeps its infinite box, so the slabs still find it
// far from the clipping sphere.
TEST(Scene, PlaneClippedByAnInvertedObjectStaysUnbounded)
{
    for (const char* slabs : {"+MB1", "+MB999999"}) {
        const Render render = Render_Scene(
            FLAT + "plane { z, 3 pigment { P } clipped_by { sphere { <0,0,3>, 0.2 inverse } } }\n", {slabs});
        ASSERT_EQ(render.run.exit_code, 0) << render.run.err;
        ASSERT_FALSE(render.pixels.empty());
        EXPECT_EQ(render.centre(), BLACK) << slabs;
        EXPECT_EQ(render.corner(), RED) << slabs;
    }
}

// A bounding object smaller than the shape becomes the shape's box, so the slabs cut the sphere down to it.
TEST(Scene, BoundingObjectShrinksTheBox)
{
    const Render render =
        Render_Scene(FLAT + "sphere { <0,0,3>, 1 pigment { P } bounded_by { box { <-0.1,-0.1,1>, <0.1,0.1,5> } } }\n",
                     {"+MB1", "-UR"});
    ASSERT_EQ(render.run.exit_code, 0) << render.run.err;
    ASSERT_FALSE(render.pixels.empty());
    EXPECT_EQ(render.centre(), RED);
    EXPECT_EQ(render.at(3, 4), BLACK);
}

TEST(Scene, FaultsEndTheParseWithTheirMessage)
{
    const struct
    {
        const char* scene;
        const char* message;
    } cases[] = {
        {"plane { <0,0,0>, 1 }", "Degenerate plane normal."},
        {"sphere 0, 1", "Missing { after 'sphere'"},
        {"3", "Expected 'object or directive'"},
        {"object { }", "Expected 'object'"},
        {"sphere { 0, 1 texture { pigment { rgb 1 } } uv_mapping }", "uv_mapping must be specified before texture."},
        {"sphere { 0, 1 sturm }", "Keyword 'sturm' cannot be used with this object."},
        {"box { 0, 1 hierarchy }", "Keyword 'hierarchy' cannot be used with this object."},
        {"sphere { 0, 1 split_union off }", "split_union found in non-union object."},
        {"union { sphere { 0, 1 } sphere { x, 1 } cutaway_textures }",
         "cutaway_textures can only be used with intersection and difference."},
        {"sphere { 0, 1 light_source { 0, 1 } }", "Light source must be defined using new syntax."},
        {"sphere { 0, 1 clipped_by { sphere { 0, 2 } } bounded_by { clipped_by } bounded_by { sphere { 0, 3 } } }",
         "Cannot add bounds after linking bounds and clips."},
        {"sphere { 0, 1 bounded_by { sphere { 0, 2 } } bounded_by { clipped_by } }",
         "Cannot link clips with previous bounds."},
        {"sphere { 0, 1 bounded_by { sphere { 0, 2 } } clipped_by { bounded_by } clipped_by { sphere { 0, 3 } } }",
         "Cannot add clips after linking bounds and clips."},
        {"sphere { 0, 1 interior_texture { pigment { rgb 1 } } }", "Interior texture requires an exterior texture."},
        {"sphere { 0, 1 clipped_by { sphere { 0, 2 pigment { rgb 1 } } } }",
         "Illegal texture or patch in clip, bound or object pattern."},
        {"sphere { 0, 1 bounded_by { } }", "Expected 'object'"},
        {"sphere { 0, 1 } }", "Expected 'object or directive'"},
        {"sphere { 0, 1 pigment { rgb 1 }", "No matching } in 'sphere'"},
        {"union { sphere { 0, 1 } translate x sphere { 0, 1 } }", "No matching } in 'union'"},
        {"light_group { sphere { 0, 1 } pigment { rgb 1 } }", "No matching } in 'light_group'"},
        {"#declare T = texture { pigment { rgb 1 } } texture { pigment { rgbt 0.5 } }\ndefault { texture { T } }",
         "Default texture cannot be layered."},
        {"global_settings { noise_generator 4 }", "Value for noise_generator in global_settings must be 1, 2, or 3."},
        {"global_settings { charset latin }", "Expected 'charset type'"},
        {"global_settings { assumed_gamma 1 sphere }", "No matching } in 'global_settings'"},
        {"global_settings { radiosity { count 0 } }", "Radiosity count must be a positive number."},
        {"global_settings { radiosity { count 1601 } }", "Radiosity count can not be more than 1600."},
        {"global_settings { radiosity { nearest_count 21 } }", "Radiosity nearest count must be a value from 1 to 20."},
        {"global_settings { radiosity { recursion_limit 0 } }",
         "Radiosity recursion limit must be in the range 1 to 20."},
        {"global_settings { radiosity { gray_threshold 1.5 } }", "Radiosity gray threshold must be from 0.0 to 1.0."},
        {"global_settings { radiosity { brightness 0 } }", "Radiosity brightness must be a positive number."},
        {"global_settings { radiosity { adc_bailout 0 } }", "ADC Bailout must be a positive number."},
        {"global_settings { photons { gather 30, 20 } }", "min_gather_count must be less than max_gather_count."},
        {"global_settings { photons { gather -1, 20 } }", "min_gather_count cannot be negative."},
        {"global_settings { photons { media -1 } }", "max media steps must be non-negative."},
        {"global_settings { photons { media 1, 0 } }", "media spacing factor must be greater than zero."},
    };
    for (const auto& [scene, message] : cases) {
        const Render render = Render_Scene(std::string(scene) + "\n");
        EXPECT_NE(render.run.exit_code, 0) << scene;
        EXPECT_TRUE(Contains(render.run.err, message)) << scene << "\n" << render.run.err;
    }
}

// A refused object is freed with the list read before it: the run ends by the parse error alone, and the
// leak checker of an instrumented build would otherwise end it.
TEST(Scene, RefusedObjectsAreFreedWithTheirList)
{
    const std::string refused = "sphere { 0, 1 } box { -1, 1 } sphere { 0, 2 pigment { rgb 1 } }";
    const std::string scenes[] = {
        "sphere { 0, 1 clipped_by { " + refused + " } }",
        "sphere { 0, 1 bounded_by { " + refused + " } }",
        "sphere { 0, 1 pigment { object { " + refused + " } } }",
        // A patch is refused as a textured object is.
        "sphere { 0, 1 clipped_by { sphere { 0, 2 } triangle { 0, x, y } } }",
    };
    for (const std::string& scene : scenes) {
        const Render render = Render_Scene(scene + "\n");
        EXPECT_EQ(render.run.exit_code, 1) << scene << "\n" << render.run.err;
        EXPECT_TRUE(Contains(render.run.err, "Illegal texture or patch in clip, bound or object pattern."))
            << scene << "\n" << render.run.err;
        EXPECT_FALSE(Contains(render.run.err, "LeakSanitizer")) << scene << "\n" << render.run.err;
    }
}

TEST(Scene, WarningsCorrectAndGoOn)
{
    const struct
    {
        const char* scene;
        const char* warning;
    } cases[] = {
        {"camera { }", "No objects in scene."},
        {"light_group { sphere { <0,0,3>, 1 } }", "No light source(s) found in light group."},
        {"camera { } camera { } sphere { <0,0,3>, 1 }", "More than one camera in scene. Ignoring previous camera(s)."},
        {"union { sphere { <0,0,3>, 1 } }", "Should have at least 2 objects in csg."},
        {"composite { sphere { <0,0,3>, 1 } sphere { x, 1 } }", "Use union instead of composite."},
        {"sphere { 0, 1 matrix <0,0,0, 0,1,0, 0,0,1, 0,0,3> }", "Illegal matrix column: Scale by 0.0. Changed to 1.0."},
        {"sphere { <0,0,3>, 1 bounded_by { box { -5, 5 } } }", "Unnecessary bounding object removed."},
        {"union { sphere { <0,0,3>, 1 } sphere { x, 1 } bounded_by { box { -5, 5 } } }", "Bounded CSG union split."},
        {"max_trace_level 5 sphere { <0,0,3>, 1 }", "'max_trace_level' should be in global_settings block."},
        {"max_intersections 5 sphere { <0,0,3>, 1 }", "'max_intersections' should be in global_settings block."},
        {"global_settings { number_of_waves 0 } sphere { <0,0,3>, 1 }",
         "Illegal Value: Number_Of_Waves = 0. Changed to 1."},
        // A negative count would size the wave tables: it is treated like 0.
        {"global_settings { number_of_waves -3 } sphere { <0,0,3>, 1 }",
         "Illegal Value: Number_Of_Waves = 0. Changed to 1."},
        {"global_settings { photons { load_file \"a\" save_file \"b\" } } sphere { <0,0,3>, 1 }",
         "Cannot both load and save photon map. Now switching to save mode."},
        {"global_settings { photons { save_file \"a\" load_file \"b\" } } sphere { <0,0,3>, 1 }",
         "Cannot both load and save photon map. Now switching to load mode."},
        {"global_settings { photons { save_file \"a\" save_file \"b\" } } sphere { <0,0,3>, 1 }",
         "Filename already given, using new name"},
        {"global_settings { photons { spacing 0.1 } } sphere { <0,0,3>, 1 }",
         "A photons{}-block has been found but photons remain disabled because\nthe output quality is set to 8 or "
         "less."},
        {"global_settings { radiosity { } } sphere { <0,0,3>, 1 }",
         "In Quvix 3.5 and later a radiosity{}-block will automatically\nturn on radiosity"},
        {"global_settings { radiosity { load_file \"a\" load_file \"b\" } } sphere { <0,0,3>, 1 }",
         "Filename already given, using new name"},
    };
    for (const auto& [scene, warning] : cases) {
        const Render render = Render_Scene(std::string(scene) + "\n", {"+Q8"});
        EXPECT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
        EXPECT_TRUE(Contains(render.run.err, warning)) << scene << "\n" << render.run.err;
    }
}

// A second sky sphere replaces the first with a warning; with an alpha channel every sky sphere warns
// that only reflections show it.
TEST(Scene, SkySphereWarnings)
{
    const std::string two = "sky_sphere { pigment { rgb <1,0,0> } } sky_sphere { pigment { rgb <0,0,1> } }\n";
    const Render render = Render_Scene(two);
    EXPECT_EQ(render.run.exit_code, 0) << render.run.err;
    EXPECT_EQ(Occurrences(render.run.err, "Only one sky-sphere allowed (last one will be used)."), 1) << render.run.err;
    ASSERT_FALSE(render.pixels.empty()) << render.run.err;
    EXPECT_EQ(render.corner(), BLUE);
    EXPECT_FALSE(Contains(render.run.err, "Alpha channel output")) << render.run.err;

    const Render alpha = Render_Scene(two, {"+UA"});
    EXPECT_EQ(alpha.run.exit_code, 0) << alpha.run.err;
    EXPECT_EQ(Occurrences(alpha.run.err,
                          "Alpha channel output is enabled, so the skysphere will only be visible in reflections."),
              2)
        << alpha.run.err;
}

// The camera at the origin stands inside the big sphere, which warns unless the sphere is hollow: `hollow`
// on a CSG reaches every member, nested ones too, that has not set it for itself.
TEST(Scene, HollowOfACsgReachesItsMembers)
{
    const struct
    {
        const char* scene;
        int warnings;
    } cases[] = {
        {"union { sphere { 0, 5 } sphere { <20,0,0>, 1 } }", 1},
        {"union { sphere { 0, 5 } sphere { <20,0,0>, 1 } hollow }", 0},
        {"union { sphere { 0, 5 hollow off } sphere { <20,0,0>, 1 } hollow }", 1},
        {"merge { union { sphere { 0, 5 } sphere { <30,0,0>, 1 } } sphere { <20,0,0>, 1 } hollow }", 0},
        {"union { sphere { 0, 5 } sphere { <20,0,0>, 1 } hollow hollow off }", 1},
    };
    for (const auto& [scene, warnings] : cases) {
        const Render render = Render_Scene(std::string(scene) + "\n");
        EXPECT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
        EXPECT_EQ(Occurrences(render.run.err, "Camera is inside a non-hollow object."), warnings) << scene;
    }
}

// The brace stack names 199 open statements; a deeper brace warns and the parse goes on, drawing the
// object as usual. Far deeper nesting is fatal rather than a stack overflow.
TEST(Scene, DeepBracesWarnAndParseOn)
{
    const auto nested = [](int unions) {
        std::string scene = FLAT;
        for (int i = 0; i < unions; i++)
            scene += "union { ";
        scene += "sphere { <0,0,3>, 1 pigment { P } }";
        for (int i = 0; i < unions; i++)
            scene += " }";
        return scene + "\n";
    };
    const struct
    {
        int unions;  // the sphere's and its pigment's braces come on top
        int warnings;
    } cases[] = {{197, 0}, {198, 1}, {200, 3}};
    for (const auto& [unions, warnings] : cases) {
        const Render render = Render_Scene(nested(unions));
        ASSERT_EQ(render.run.exit_code, 0) << unions << "\n" << render.run.err;
        EXPECT_EQ(Occurrences(render.run.err, "Too many nested '{' braces."), warnings) << unions;
        ASSERT_FALSE(render.pixels.empty());
        EXPECT_EQ(render.centre(), RED) << unions;
    }
    const Render fatal = Render_Scene(nested(2000));
    EXPECT_EQ(fatal.run.exit_code, 1);
    EXPECT_TRUE(Contains(fatal.run.err, "Parse Error: Too many nested '{' braces.")) << fatal.run.err;
}

// A grey of 0.5 written as bytes: 0.5 x 255 truncated is 127; corrected for an assumed gamma of 1 on the
// display gamma 2.2 it is 0.5^(1/2.2) = 0.7297, 186. An assumed gamma within 0.1 of the display's, as the
// last setting, leaves the colours alone.
TEST(Scene, AssumedGammaCorrectsAwayFromTheDisplayGamma)
{
    const struct
    {
        const char* settings;
        int grey;
    } cases[] = {
        {"", 127},
        {"global_settings { assumed_gamma 1.0 }", 186},
        {"global_settings { assumed_gamma 2.25 }", 127},
        {"global_settings { assumed_gamma 1.0 } global_settings { assumed_gamma 2.2 }", 127},
    };
    for (const auto& [settings, grey] : cases) {
        const Render render =
            Render_Scene(std::string(settings) + "\n" + FLAT + "sphere { <0,0,3>, 1 pigment { rgb 0.5 } }\n");
        ASSERT_FALSE(render.pixels.empty()) << render.run.err;
        EXPECT_EQ(render.centre(), (Pixel{grey, grey, grey})) << settings;
    }
}

// The character set converts the string literals read after it: the two bytes of an e with acute accent
// are two units (blanks in place of the non-ASCII bytes) before `charset utf8`, one after.
TEST(Scene, CharsetConvertsTheLiteralsAfterIt)
{
    const Render render = Render_Scene("#declare A = \"\xc3\xa9\";\nglobal_settings { charset utf8 }\n"
                                       "#declare B = \"\xc3\xa9\";\n"
                                       "#debug concat(\"<<\", str(strlen(A), 0, 0), str(strlen(B), 0, 0), \">>\")\n");
    EXPECT_TRUE(Contains(render.run.err, "<<21>>")) << render.run.err;
}

// hf_gray_16 turns the PNG output into 16-bit grey (IHDR bit depth 16, colour type 0); a value of 0 changes
// nothing, and does not undo an earlier setting. Otherwise the output is 8-bit RGB (colour type 2).
TEST(Scene, HfGray16TurnsOnGreyOutput)
{
    const struct
    {
        const char* settings;
        int depth, colour_type;
    } cases[] = {
        {"", 8, 2},
        {"global_settings { hf_gray_16 }", 16, 0},
        {"global_settings { hf_gray_16 0 }", 8, 2},
        {"global_settings { hf_gray_16 } global_settings { hf_gray_16 off }", 16, 0},
    };
    for (const auto& [settings, depth, colour_type] : cases) {
        Sandbox box;
        box.write("scene.qvx", std::string(settings) + "\nsphere { <0,0,3>, 1 pigment { rgb 0.5 } }\n");
        const Run_Result run = box.run({"+Iscene.qvx", "-D", "+W9", "+H9", "+FN", "+Oout.png", "-A"});
        ASSERT_EQ(run.exit_code, 0) << settings << "\n" << run.err;
        const std::string png = box.read("out.png");
        ASSERT_GT(png.size(), 26u);
        EXPECT_EQ(static_cast<unsigned char>(png[24]), depth) << settings;
        EXPECT_EQ(static_cast<unsigned char>(png[25]), colour_type) << settings;
    }
}

// The trace level limit shows in the statistics as "Max Level: <reached>/<limit>".
TEST(Scene, MaxTraceLevelIsKeptWithinItsRange)
{
    const struct
    {
        const char* setting;
        const char* limit;
    } cases[] = {
        {"max_trace_level 0", "/1\n"},
        {"max_trace_level 1", "/1\n"},
        {"max_trace_level 7", "/7\n"},
        {"max_trace_level 300", "/256\n"},
        {"max_trace_level 7 max_trace_level 9", "/9\n"},
    };
    for (const auto& [setting, limit] : cases) {
        const Render render = Render_Scene(FLAT + "global_settings { " + setting + " }\nsphere { <0,0,3>, 1 }\n");
        ASSERT_EQ(render.run.exit_code, 0) << setting << "\n" << render.run.err;
        const size_t at = render.run.err.find("Max Level: ");
        ASSERT_NE(at, std::string::npos) << render.run.err;
        EXPECT_EQ(render.run.err.compare(at + 12, std::string(limit).size(), limit), 0)
            << setting << "\n"
            << render.run.err.substr(at, 30);
    }
    const Render warned = Render_Scene("global_settings { max_trace_level 300 }\nsphere { <0,0,3>, 1 }\n");
    EXPECT_TRUE(Contains(warned.run.err, "Maximum max_trace_level is 256 but 300 was specified.\nGoing to use "
                                         "max_trace_level 256."))
        << warned.run.err;
}

// Any intersection limit, negative ones included, leaves room for the hits of a CSG.
TEST(Scene, MaxIntersectionsBelowThreeStillTraces)
{
    for (const char* value : {"-5", "0", "2", "3"}) {
        const Render render = Render_Scene(FLAT + "global_settings { max_intersections " + value +
                                           " }\nintersection { sphere { <0,0,3>, 1 } sphere { <0,0,4>, 1 } "
                                           "pigment { P } }\n");
        ASSERT_EQ(render.run.exit_code, 0) << value << "\n" << render.run.err;
        ASSERT_FALSE(render.pixels.empty());
        EXPECT_EQ(render.centre(), RED) << value;
    }
}

// Lit by diffuse light alone: the camera's ray meets the front of the sphere head-on, so a light at the
// camera gives the full pigment and nothing else lights it.
TEST(Scene, LightsReachTheObjectsOfTheirGroup)
{
    const std::string lit = "default { finish { ambient 0 diffuse 1 } }\n";
    const std::string sphere = "sphere { <0,0,3>, 1 pigment { P } }";
    const std::string here = "light_source { 0, rgb 1 }";
    const std::string behind = "light_source { <0,0,100>, rgb 1 }";  // lights only the back of the sphere
    const struct
    {
        std::string scene;
        Pixel centre;
    } cases[] = {
        {here + sphere, RED},
        {behind + sphere, BLACK},
        {"union { light_source { 0, rgb 0.5 } light_source { 0, rgb 0.5 } }" + sphere, RED},
        {"union { " + here + sphere + " }", RED},
        {"light_group { " + here + sphere + " }", RED},
        // Group lights light the group alone; lights outside reach it only with global_lights.
        {"light_group { " + here + " }" + sphere, BLACK},
        {here + "light_group { " + behind + sphere + " }", BLACK},
        {here + "light_group { " + behind + sphere + " global_lights }", RED},
        {here + "light_group { " + behind + sphere + " global_lights off }", BLACK},
        {here + "light_group { " + behind + "union { " + sphere + " sphere { 9, 1 } } global_lights }", RED},
        {"light_group { " + here + " light_group { " + behind + sphere + " } }", RED},
        {"light_group { " + here + sphere + " translate z*2 }", RED},
    };
    for (const auto& [scene, centre] : cases) {
        const Render render = Render_Scene("#declare P = pigment { rgb <1, 0, 0> };\n" + lit + scene + "\n");
        ASSERT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
        ASSERT_FALSE(render.pixels.empty()) << scene;
        EXPECT_EQ(render.centre(), centre) << scene;
    }
}

// Radiosity and photons take their settings from the scene; a frame that would use them needs the
// modules, which this version does not have.
TEST(Scene, RadiosityAndPhotonsAreTurnedOnByQuality)
{
    const std::string sphere = "sphere { <0,0,3>, 1 }\n";
    const Render radiosity = Render_Scene("global_settings { radiosity { } }\n" + sphere, {"+Q9"});
    EXPECT_EQ(radiosity.run.exit_code, 0) << radiosity.run.err;
    EXPECT_TRUE(Contains(radiosity.run.err, "experimental feature(s): radiosity")) << radiosity.run.err;
    EXPECT_FALSE(Contains(radiosity.run.err, "radiosity{}-block will automatically")) << radiosity.run.err;

    const Render off = Render_Scene("global_settings { photons { gather 20, 0 } }\n" + sphere, {"+Q9"});
    EXPECT_EQ(off.run.exit_code, 0) << off.run.err;
    EXPECT_FALSE(Contains(off.run.err, "photons{}-block")) << off.run.err;

    const Render equal = Render_Scene("global_settings { photons { gather 20, 20 } }\n" + sphere, {"+Q8"});
    EXPECT_EQ(equal.run.exit_code, 0) << equal.run.err;
}

}  // namespace
