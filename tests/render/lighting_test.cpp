// Shading on tiny scenes built in code: a wall in the plane z = 0 seen from
// above, lit by lights placed around it, with blockers between. Expected values
// are worked out from the lighting formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/colutils.h"
#include "foundation/objects.h"
#include "foundation/qvx_mem.h"
#include "frontend/options.h"
#include "parser/frame.h"
#include "render/lightgrp.h"
#include "render/lighting.h"
#include "render/point.h"
#include "render/render.h"
#include "shapes/planes.h"
#include "shapes/spheres.h"
#include "texture/interior.h"
#include "texture/pigment.h"
#include "texture/texture.h"

namespace {

// The defaults switch off every term of the finish, so a case names only the terms it tests.
// Brilliance is 1 and not 0, which leaves the cosine of the diffuse term as it is.
struct Finish_Values
{
    float ambient = 0.0f;
    float diffuse = 0.0f;
    float brilliance = 1.0f;
    float phong = 0.0f;
    float specular = 0.0f;
    int conserve_energy = 0;
};

// Builds a single-layer texture with one colour and one finish. Nothing here releases it: the
// caller passes it on to an object or links it into another texture.
Texture_Struct* Plain_Texture(const Colour& colour, const Finish_Values& values = {})
{
    Texture_Struct* texture = Create_Texture();
    texture->Type = PATTERN_PLAIN;
    texture->Pigment = Create_Pigment();
    texture->Pigment->Type = PATTERN_PLAIN;
    texture->Pigment->Plain_Colour = colour;
    texture->Finish = Create_Finish();
    Finish_Struct& finish = *texture->Finish;
    finish.Ambient = RGB_Colour{{values.ambient, values.ambient, values.ambient}};
    finish.Diffuse = values.diffuse;
    finish.Brilliance = values.brilliance;
    finish.Phong = values.phong;
    // An exponent of 1 keeps the expected highlight a plain cosine: a light at 45 degrees to the
    // mirror direction gives 0.7071 with phong 1.
    finish.Phong_Size = 1.0f;
    finish.Specular = values.specular;
    finish.Roughness = 1.0f;
    finish.Conserve_Energy = values.conserve_energy;
    return texture;
}

// The caller owns the interior: it either hangs it on an object or releases it with
// Destroy_Interior. An index of 1.0 equals the atmosphere's, so such a surface does not bend rays.
Interior_Struct* Glass(float ior)
{
    Interior_Struct* interior = Create_Interior();
    interior->IOR = ior;
    return interior;
}

// The scene record of one test; everything is released with it.
class Scene
{
public:
    // Writes the global options and the global Frame, so only one Scene may be alive at a time.
    // The argument is an index into Quality_Values; 9 is what the shadow cases use, while 3 and 0
    // switch parts of the shading off.
    explicit Scene(unsigned quality = 9)
    {
        opts.Quality_Flags = Quality_Values[quality];
        opts.Options = 0;  // no light buffers
        opts.Bounding = 0;
        opts.Stereo_Trace = 0;
        opts.Radiosity_Enabled = 0;
        opts.Language_Version = 350;
        Frame.Objects = nullptr;
        Frame.Light_Sources = nullptr;
        Frame.Number_Of_Light_Sources = 0;
        Frame.Background_Colour = Colour();
        Frame.Atmosphere_IOR = 1.0;
        Frame.Atmosphere_Dispersion = 1.0;
        Frame.Ambient_Light = Colour(1.0f, 1.0f, 1.0f);
        Frame.Irid_Wavelengths = Colour(0.25f, 0.18f, 0.14f);
        max_LLight_length = 0;
        Trace_Level = 1;
        // The wall is kept out of Frame.Objects, so no shadow or refracted ray can meet it.
        // Shade_Origin presents it as the hit object itself, and the destructor has to release it
        // separately.
        wall_ = Create_Plane();
        wall_->Normal = Vector(0.0, 0.0, 1.0);
        wall_->Distance = 0.0;
        wall_->Interior = Glass(1.0f);
    }
    // Releases the blockers, the wall and the lights, and with them the textures and interiors
    // tests have handed over. A test must not use references from Light or Blocker after this.
    ~Scene()
    {
        Deinitialize_Lighting_Code();
        Destroy_Object(Frame.Objects);
        Destroy_Object(wall_);
        for (Light_Source_Struct* light = Frame.Light_Sources; light != nullptr;) {
            // The link is read before the light is destroyed, since it lives in the memory being
            // released.
            Light_Source_Struct* next = light->Next_Light;
            Destroy_Object(light);
            light = next;
        }
        // Frame outlives the scene, so its pointers and its count are cleared together; otherwise
        // code that runs between two scenes would follow released lists.
        Frame.Objects = nullptr;
        Frame.Light_Sources = nullptr;
        Frame.Number_Of_Light_Sources = 0;
    }

    // Hands the texture to the wall. Call it once per scene, as the pointer is simply overwritten.
    // The returned reference lets a test set flags, such as double illumination, before shading.
    Plane_Struct& Wall(Texture_Struct* texture)
    {
        wall_->Texture = texture;
        return *wall_;
    }

    // Puts a light at the head of the list. It is linked before the test changes its type or area
    // settings, so those changes must be made through the reference before Shade_Origin is called.
    Light_Source_Struct& Light(const Vector& location)
    {
        Light_Source_Struct* light = Create_Light_Source();
        light->Location = location;
        light->Next_Light = Frame.Light_Sources;
        Frame.Light_Sources = light;
        // The count has to match the length of the linked list, so both change here together.
        ++Frame.Number_Of_Light_Sources;
        return *light;
    }

    // Puts a ball into the object list, where shadow rays find it. Its index of 1.0 means that
    // light is only filtered by its two surfaces and not bent.
    Sphere_Struct& Blocker(const Vector& centre, double radius, Texture_Struct* texture, bool opaque)
    {
        Sphere_Struct* sphere = Create_Sphere();
        sphere->Center = centre;
        sphere->Radius = radius;
        sphere->Texture = texture;
        sphere->Interior = Glass(1.0f);
        // The flag is not worked out from the texture: the caller must pass true only for a colour
        // without filter and transmit.
        if (opaque)
            sphere->Flags |= OPAQUE_FLAG;
        sphere->Sibling = Frame.Objects;
        Frame.Objects = sphere;
        return *sphere;
    }

    // The colour of the wall's origin for a ray coming straight down.
    Colour Shade_Origin()
    {
        // Done here and not in the constructor, because the test adds its lights in between. It
        // runs again at each shading and must leave the lights' cached blockers alone, as
        // ShadowCacheDecidesTheNextPoint depends on them.
        Initialize_Lighting_Code();
        Ray_Struct ray(Vector(0.0, 0.0, 1.0), Vector(0.0, 0.0, -1.0));
        // The hit is filled in by hand and must agree with the ray: from z = 1 straight down, the
        // wall at z = 0 is met at depth 1 in the origin.
        istk_entry hit{};
        hit.Depth = 1.0;
        hit.Point = Vector(0.0, 0.0, 0.0);
        hit.Object = wall_;
        Colour colour;
        Determine_Apparent_Colour(&hit, colour, ray, 1.0);
        return colour;
    }

private:
    Plane_Struct* wall_;
};

// Compares filter and transmit as well as the three colours. An expected value that lists three
// numbers therefore also demands 0 in the last two channels, and an empty one demands black.
void Expect_Colour(const Colour& actual, const Colour& expected, const char* what)
{
    for (int c = 0; c < 5; c++)
        EXPECT_NEAR(actual[c], expected[c], 1e-6) << what << ", channel " << c;
}

const Colour WHITE(1.0f, 1.0f, 1.0f);
// The cosine between the wall's normal and a light at <10, 0, 10> seen from the origin, about
// 0.7071.
const double COS45 = std::sqrt(0.5);

// One light and one finish per case. The lights do not weaken with distance, so diffuse 0.25 gives
// 0.25 from 10 units away. At 45 degrees the cosine 0.7071 is the diffuse result, and brilliance 2
// turns it into 0.5.
TEST(Lighting, FollowsTheFinish)
{
    const struct
    {
        const char* what;
        Colour pigment;
        Finish_Values finish;
        Vector light;
        Colour expected;
    } cases[] = {
        {"ambient 0.5 diffuse 0", WHITE, {.ambient = 0.5f}, {0, 0, 10}, {0.5f, 0.5f, 0.5f}},
        {"ambient 0 diffuse 0.25", WHITE, {.diffuse = 0.25f}, {0, 0, 10}, {0.25f, 0.25f, 0.25f}},
        {"ambient and diffuse add", WHITE, {.ambient = 0.1f, .diffuse = 0.6f}, {0, 0, 10}, {0.7f, 0.7f, 0.7f}},
        {"pigment colours the light", {1.0f, 0.5f, 0.25f}, {.diffuse = 1.0f}, {0, 0, 10}, {1.0f, 0.5f, 0.25f}},
        {"light at 45 degrees", WHITE, {.diffuse = 1.0f}, {10, 0, 10}, {float(COS45), float(COS45), float(COS45)}},
        {"brilliance 2 squares the cosine",
         WHITE,
         {.diffuse = 1.0f, .brilliance = 2.0f},
         {10, 0, 10},
         {0.5f, 0.5f, 0.5f}},
        {"light behind the wall", WHITE, {.diffuse = 1.0f}, {0, 0, -10}, {}},
        {"light in the tangent plane", WHITE, {.diffuse = 1.0f}, {10, 0, 0}, {}},
        {"phong on the mirror direction", WHITE, {.phong = 1.0f}, {0, 0, 10}, {1.0f, 1.0f, 1.0f}},
        {"phong off the mirror direction",
         WHITE,
         {.phong = 1.0f},
         {10, 0, 10},
         {float(COS45), float(COS45), float(COS45)}},
        {"specular on the half vector", WHITE, {.specular = 1.0f}, {0, 0, 10}, {1.0f, 1.0f, 1.0f}},
        // Opacity 1 - (0 + 0.5) halves the lit part; the refracted ray sees the
        // black background and passes on the transmitted half.
        {"transmit 0.5", {1.0f, 1.0f, 1.0f, 0.0f, 0.5f}, {.diffuse = 1.0f}, {0, 0, 10}, {0.5f, 0.5f, 0.5f, 0.0f, 0.5f}},
    };
    for (const auto& [what, pigment, finish, light, expected] : cases) {
        // A new scene for each case, destroyed at the end of the pass, so that no light or texture
        // carries over through the global Frame.
        Scene scene;
        scene.Wall(Plain_Texture(pigment, finish));
        scene.Light(light);
        Expect_Colour(scene.Shade_Origin(), expected, what);
    }
}

TEST(Lighting, LightKindsAndSides)
{
    {
        Scene scene;
        // Diffuse 1 and phong 1 under a light straight above would add up to 2, so a result of 1
        // shows that the highlight was left out.
        scene.Wall(Plain_Texture(WHITE, {.diffuse = 1.0f, .phong = 1.0f}));
        scene.Light({0, 0, 10}).Light_Type = LIGHT_SHADOWLESS;
        Expect_Colour(scene.Shade_Origin(), WHITE, "a shadowless light gives no highlight");
    }
    {
        Scene scene;
        // The same light behind the wall gives black in FollowsTheFinish; the flag alone makes the
        // difference.
        scene.Wall(Plain_Texture(WHITE, {.diffuse = 1.0f})).Flags |= DOUBLE_ILLUMINATE_FLAG;
        scene.Light({0, 0, -10});
        Expect_Colour(scene.Shade_Origin(), WHITE, "double illuminated from behind");
    }
    {
        Scene scene;
        scene.Wall(Plain_Texture(WHITE, {.diffuse = 0.5f}));
        scene.Light({0, 0, 10});
        scene.Light({10, 0, 10});
        // The light above gives 0.5 and the one at 45 degrees 0.5 x 0.7071, together about 0.854.
        const float sum = float(0.5 + 0.5 * COS45);
        Expect_Colour(scene.Shade_Origin(), {sum, sum, sum}, "two lights add");
    }
}

// The ball of radius 1 at z = 5 stands straight between the origin and the light at z = 10, so a
// shadow ray crosses its surface twice, at z = 4 and z = 6.
TEST(Lighting, Shadows)
{
    const struct
    {
        const char* what;
        unsigned quality;
        Colour blocker;  // null transmit and filter: opaque
        bool opaque;
        float expected;
    } cases[] = {
        {"opaque blocker", 9, WHITE, true, 0.0f},
        {"no shadows below quality 4", 3, WHITE, true, 1.0f},
        {"fully transparent blocker", 9, {1.0f, 1.0f, 1.0f, 0.0f, 1.0f}, false, 1.0f},
        // Two surfaces, each passing half.
        {"half transparent blocker", 9, {1.0f, 1.0f, 1.0f, 0.0f, 0.5f}, false, 0.25f},
        // Filter 1 passes the blocker's own colour.
        {"red filter", 9, {1.0f, 0.0f, 0.0f, 1.0f, 0.0f}, false, -1.0f},
    };
    for (const auto& [what, quality, blocker, opaque, expected] : cases) {
        Scene scene(quality);
        scene.Wall(Plain_Texture(WHITE, {.diffuse = 1.0f}));
        Light_Source_Struct& light = scene.Light({0, 0, 10});
        Sphere_Struct& sphere = scene.Blocker({0, 0, 5}, 1.0, Plain_Texture(blocker), opaque);
        const Colour colour = scene.Shade_Origin();
        // A negative expected value is only a marker for the filter case: white light through a
        // red filter of 1 leaves <1, 0, 0>, which one grey number cannot express.
        if (expected < 0.0f)
            Expect_Colour(colour, {1.0f, 0.0f, 0.0f}, what);
        else
            Expect_Colour(colour, {expected, expected, expected}, what);
        // Only a blocker that is opaque and stops everything becomes the light's
        // cached blocker.
        EXPECT_EQ(light.Last_Blocking_Object, opaque && quality == 9 ? &sphere : nullptr) << what;
    }
}

// A blocker that reports one surface to every shadow search: where the search stands, behind it, or
// nearer than the search can move. It answers a limited number of searches, so that a search which stands
// still ends, having filtered the light once at every pass.
struct Still_Blocker : Object_Struct
{
    double depth = 0.0;
    bool at_origin = false;  // the point reported is the ray's origin whatever the depth
    // Bounds a search that does not advance. It would filter the light by 0.5 up to fifty times
    // and end near black, so the test fails on the colour instead of hanging.
    int answers = 50;
};

// Each call uses up one answer, whichever ray asks, and once they are gone it reports a miss.
// Until then it pushes exactly one hit, without looking at the ray's direction or length.
bool All_Still_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    // The cast holds because Still_Methods is attached only to objects created as Still_Blocker.
    auto& blocker = static_cast<Still_Blocker&>(*object);
    if (blocker.answers-- <= 0)
        return false;
    istk_entry& entry = Stack_Top(hits);
    entry.Depth = blocker.depth;
    // With at_origin set, depth and point disagree on purpose: the depth says 1e-3 ahead while the
    // point is where the ray starts, so a search that moves on to the reported point gets nowhere.
    entry.Point = blocker.at_origin ? ray.Origin : ray.Origin + ray.Direction * blocker.depth;
    entry.Object = object;
    entry.CSG = nullptr;
    // The entry becomes part of the stack only here, so it has to be filled in before.
    incstack(hits);
    return true;
}

bool Inside_Still(const Vector&, Object_Struct*)
{
    return false;
}

void Still_Normal(Vector& result, Object_Struct*, const istk_entry&)
{
    result = Vector(0.0, 0.0, 1.0);
}

void Still_Ignores(Object_Struct*, const Vector&, const Transform_Struct&) {}
void Still_Ignores_Transform(Object_Struct*, const Transform_Struct&) {}
void Still_Ignores_Inversion(Object_Struct*) {}

void Destroy_Still(Object_Struct* object)
{
    // Pairs with New_Counted in the test. The cast back to the full type is needed so that the
    // object is deleted as what it was created as.
    Delete_Counted(static_cast<Still_Blocker*>(object));
}

// Copy is null, so a still blocker must never be copied. The transforming entries do nothing,
// which is enough for an object that is placed by its own fields.
const Methods_Struct Still_Methods = {
    .All_Intersections = All_Still_Intersections,
    .Inside = Inside_Still,
    .Normal = Still_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = nullptr,
    .Translate = Still_Ignores,
    .Rotate = Still_Ignores,
    .Scale = Still_Ignores,
    .Transform = Still_Ignores_Transform,
    .Invert = Still_Ignores_Inversion,
    .Destroy = Destroy_Still,
};

// Whatever a shape reports, a shadow search moves on or stops: the half transparent surface filters the
// light once, and the search does not stand on it.
TEST(Lighting, NoShadowSearchStandsStill)
{
    const struct
    {
        const char* what;
        double depth;
        bool at_origin;
    } cases[] = {
        {"at the point itself", 0.0, false},
        {"behind the point", -1.0, false},
        {"ahead, but reported where the search stands", 1e-3, true},
    };
    for (const auto& [what, depth, at_origin] : cases) {
        Scene scene;
        scene.Wall(Plain_Texture(WHITE, {.diffuse = 1.0f}));
        scene.Light({0, 0, 10});
        // Built and linked by hand, because Blocker makes only spheres. Once it is in
        // Frame.Objects the scene's destructor releases it through its Destroy method.
        auto* blocker = New_Counted<Still_Blocker>("still blocker");
        blocker->Methods = &Still_Methods;
        blocker->Texture = Plain_Texture({1.0f, 1.0f, 1.0f, 0.0f, 0.5f});
        blocker->Interior = Glass(1.0f);
        blocker->depth = depth;
        blocker->at_origin = at_origin;
        blocker->Sibling = Frame.Objects;
        Frame.Objects = blocker;
        // One pass through a surface of transmit 0.5 leaves 0.5. A second filtering would give
        // 0.25, and a surface that is ignored would give 1.
        Expect_Colour(scene.Shade_Origin(), {0.5f, 0.5f, 0.5f}, what);
    }
}

TEST(Lighting, ShadowCacheDecidesTheNextPoint)
{
    Scene scene;
    scene.Wall(Plain_Texture(WHITE, {.diffuse = 1.0f}));
    scene.Light({0, 0, 10});
    scene.Blocker({0, 0, 5}, 1.0, Plain_Texture(WHITE), true);
    // The colour is of no interest here: this shading makes the ball the light's cached blocker.
    scene.Shade_Origin();
    // Read after the first shading, so that the difference counts only the second one. With one
    // light and one shadow ray it must be exactly 1.
    const COUNTER hits = stats[STAT_SHADOW_CACHE_HITS];
    Expect_Colour(scene.Shade_Origin(), {}, "second point");
    EXPECT_EQ(stats[STAT_SHADOW_CACHE_HITS], hits + 1);
}

TEST(Lighting, AreaLightAveragesItsCells)
{
    // Three samples along x at -2, 0 and 2; a small ball on the way to the first
    // one. The cell [0, 2] is split into [0, 1] and [1, 2], each the mean of its
    // ends: (s0 + 2 s1 + s2) / 4.
    const struct
    {
        const char* what;
        bool blocked;
        // With the sample at -2 blocked, s0 = 0 and s1 = s2 = 1 give (0 + 2 + 1) / 4 = 0.75. A
        // plain mean of the three samples would be 2/3.
        float expected;
    } cases[] = {
        {"unblocked", false, 1.0f},
        {"one end sample blocked", true, 0.75f},
    };
    for (const auto& [what, blocked, expected] : cases) {
        Scene scene;
        scene.Wall(Plain_Texture(WHITE, {.diffuse = 1.0f}));
        Light_Source_Struct& light = scene.Light({0, 0, 10});
        light.Area_Light = 1;
        light.Area_Size1 = 3;
        light.Area_Size2 = 1;
        light.Area_Axis1 = Vector(4, 0, 0);
        // The grid's dimensions must match Area_Size1 and Area_Size2 set above.
        light.Area_Grid = Create_Light_Grid(3, 1);
        // The ball sits halfway on the line from the origin to the sample <-2, 0, 10>. With radius
        // 0.3 it stays clear of the line to the centre sample, which passes 1 unit away.
        if (blocked)
            scene.Blocker({-1, 0, 5}, 0.3, Plain_Texture(WHITE), true);
        Expect_Colour(scene.Shade_Origin(), {expected, expected, expected}, what);
        EXPECT_EQ(light.Location, Vector(0, 0, 10)) << what << ": the centre is put back";
    }
}

TEST(Lighting, TexturesAreAveragedAndLayered)
{
    // The weights are the entries' values and are divided by their sum: 1 and 3 give 1/4 red and
    // 3/4 blue. Ambient 1 without diffuse makes each texture show its own colour, so no light is
    // needed.
    auto averaged = [](float first, float second) {
        Texture_Struct* texture = Create_Texture();
        texture->Type = PATTERN_AVERAGE;
        texture->Blend_Map = Create_Blend_Map();
        texture->Blend_Map->Blend_Map_Type = BLEND_MAP_TEXTURE;
        texture->Blend_Map->Number_Of_Entries = 2;
        texture->Blend_Map->Map_Entries = Create_BMap_Entries(2);
        texture->Blend_Map->Map_Entries[0].Value = first;
        texture->Blend_Map->Map_Entries[0].Entry_Data.Texture = Plain_Texture({1, 0, 0}, {.ambient = 1.0f});
        texture->Blend_Map->Map_Entries[1].Value = second;
        texture->Blend_Map->Map_Entries[1].Entry_Data.Texture = Plain_Texture({0, 0, 1}, {.ambient = 1.0f});
        return texture;
    };
    {
        Scene scene;
        scene.Wall(averaged(1.0f, 3.0f));
        Expect_Colour(scene.Shade_Origin(), {0.25f, 0.0f, 0.75f}, "values 1 and 3");
    }
    {
        Scene scene;
        scene.Wall(averaged(1.0f, -1.0f));
        Expect_Colour(scene.Shade_Origin(), {}, "values that sum to 0 give black, not NaN");
    }
    {
        // Quick colour shows the last layer evaluated, with filter and transmit 0,
        // also when the finish conserves energy (which has no reflectivity to read
        // there).
        Scene scene(0);
        Texture_Struct* top = Plain_Texture({1, 0, 0, 0, 1}, {.conserve_energy = 1});
        // The lower layer is linked through Next and goes to the wall together with the top one.
        // Its green is what quality 0 must show.
        top->Next = Plain_Texture({0, 1, 0}, {.conserve_energy = 1});
        scene.Wall(top);
        Expect_Colour(scene.Shade_Origin(), {0, 1, 0}, "quality 0");
    }
}

TEST(Lighting, Reflectivity)
{
    Interior_Struct* glass = Glass(1.5f);
    Ray_Struct outside(Vector(0, 0, 1), Vector(0, 0, -1));
    Ray_Struct inside(outside);
    // Only the copy enters the glass, so the same interior is met from outside by one ray and from
    // within by the other. From within at cosine 0.1, 1.5 times the sine exceeds 1 and everything
    // is reflected.
    Ray_Enter(inside, glass);
    // There is no Scene in this test, so the index the rays start from is set here, and the two
    // interiors are released at the end by hand.
    Frame.Atmosphere_IOR = 1.0;
    Interior_Struct* air_like = Glass(1.0f);

    const RGB_Colour zero{{0, 0, 0}};
    const RGB_Colour one{{1, 1, 1}};
    // Used with falloff 0.5 and a cosine just above 1, where 1 - cosine is negative and its root
    // would be NaN. The result must be the minimum, 0.2.
    const RGB_Colour fifth{{0.2f, 0.2f, 0.2f}};
    const struct
    {
        const char* what;
        int type;
        RGB_Colour minimum;
        double falloff;
        double cosine;
        const Ray_Struct* ray;
        const Interior_Struct* interior;
        double reflectivity;
        double weight;
    } cases[] = {
        {"plain, head-on", 0, zero, 1.0, 1.0, &outside, glass, 0.0, 1.0},
        {"plain, cosine 0.25", 0, zero, 1.0, 0.25, &outside, glass, 0.75, 1.0},
        {"plain, falloff 2", 0, zero, 2.0, 0.5, &outside, glass, 0.25, 1.0},
        {"plain, cosine just past 1", 0, fifth, 0.5, 1.0000000000000002, &outside, glass, 0.2, 1.0},
        {"Fresnel, glass at normal incidence", 1, zero, 1.0, 1.0, &outside, glass, 0.04, 0.04},
        {"Fresnel, leaving glass at a grazing angle", 1, zero, 1.0, 0.1, &inside, glass, 1.0, 1.0},
        {"Fresnel, g + c = 0", 1, zero, 1.0, 0.0, &outside, air_like, 1.0, 1.0},
    };
    for (const auto& [what, type, minimum, falloff, cosine, ray, interior, reflectivity, weight] : cases) {
        // The weight goes in and out through this variable, so it starts at 1 anew for each case.
        double w = 1.0;
        Colour r;
        determine_reflectivity(w, r, one, minimum, type, falloff, cosine, *ray, interior);
        EXPECT_NEAR(r[pRED], reflectivity, 1e-6) << what;
        EXPECT_NEAR(w, weight, 1e-6) << what;
    }

    Colour tinted(1, 1, 1);
    Metallic_Reflectivity(tinted, 1.0, 1.0, Colour(1.0f, 0.5f, 0.0f));
    Expect_Colour(tinted, {1.0f, 0.5f, 0.0f}, "metallic 1 at normal incidence takes the pigment's colour");
    Colour grazing(1, 1, 1);
    Metallic_Reflectivity(grazing, 1.0, 1.0000000000000002, Colour(1.0f, 0.5f, 0.0f));
    EXPECT_TRUE(std::isfinite(grazing[pGREEN]));

    // The statement runs in a child process, so its ending does not stop the other checks. Type 2
    // is neither of the two kinds used above.
    EXPECT_DEATH(
        {
            double w = 1.0;
            Colour r;
            determine_reflectivity(w, r, one, zero, 2, 1.0, 1.0, outside, glass);
        },
        "Illegal reflection_type.");
    Destroy_Interior(glass);
    Destroy_Interior(air_like);
}

TEST(Lighting, Refraction)
{
    Scene scene;
    // A white background makes visible what a refracted ray brings back, since nothing stands in
    // its way.
    Frame.Background_Colour = Colour(1, 1, 1);
    Interior_Struct* glass = Glass(1.5f);
    const Vector up(0, 0, 1);

    {
        // Leaving glass at 60 degrees, beyond the critical angle asin(1/1.5).
        Ray_Struct inside(Vector(0, 0, -1), Normalize(Vector(std::sqrt(3.0), 0, 1)));
        Ray_Enter(inside, glass);
        Colour colour;
        const COUNTER before = stats[STAT_INTERNAL_REFLECTED_RAYS];
        // The normals are negated because the ray comes from below: they must face the side it
        // arrives from. A return of 1 reports total reflection, here since 1.5 x sin 60 is about
        // 1.3.
        EXPECT_EQ(Refract(glass, Vector(0, 0, 0), inside, -up, -up, colour, 1.0), 1);
        EXPECT_EQ(stats[STAT_INTERNAL_REFLECTED_RAYS], before + 1);
    }
    {
        Interior_Struct* same = Glass(1.0f);
        Ray_Struct ray(Vector(0, 0, 1), Vector(0, 0, -1));
        Colour colour;
        const COUNTER before = stats[STAT_TRANSMITTED_RAYS];
        EXPECT_EQ(Refract(same, Vector(0, 0, 0), ray, up, up, colour, 1.0), 0);
        // With equal indices the ray goes on unbent and is counted as transmitted, not as
        // refracted.
        EXPECT_EQ(stats[STAT_TRANSMITTED_RAYS], before + 1);
        Expect_Colour(colour, {1, 1, 1, 0, 1}, "passes straight on to the background");
        Destroy_Interior(same);
    }
    {
        glass->Dispersion = 1.1f;
        glass->Dispersion_Samples = 7;
        Ray_Struct ray(Vector(0, 0, 1), Normalize(Vector(1, 0, -1)));
        // Filter and transmit start at 0.5 so that the checks below show they are cleared and not
        // merely left at 0.
        Colour colour(0, 0, 0, 0.5f, 0.5f);
        const COUNTER before = stats[STAT_REFRACTED_RAYS];
        EXPECT_EQ(Refract(glass, Vector(0, 0, 0), ray, up, up, colour, 1.0), 0);
        // One refracted ray for each of the seven samples.
        EXPECT_EQ(stats[STAT_REFRACTED_RAYS], before + 7);
        // White samples weighted by the hues, times 3/7; nothing of them is filter
        // or transmit.
        double hue_sum[3] = {0, 0, 0};
        // Elements count from 1 up to and including the number of samples.
        for (int e = 1; e <= 7; e++) {
            RGB_Colour hue;
            Dispersion_Element_Hue(hue, e, 7);
            for (int c = 0; c < 3; c++)
                hue_sum[c] += hue[c];
        }
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(colour[c], hue_sum[c] / 7 * 3, 1e-5) << c;
        EXPECT_EQ(colour[pFILTER], 0.0f);
        EXPECT_EQ(colour[pTRANSM], 0.0f);
        // Both globals must be back at 0, or later rays would still be taken for one element of a
        // spectrum.
        EXPECT_EQ(disp_elem, 0);
        EXPECT_EQ(disp_nelems, 0);
    }
    Destroy_Interior(glass);
}

// The third hue shows that a channel stops at 0 where its parabola falls below. The fades start
// from white, so the resulting colour is the factor itself.
TEST(Lighting, DispersionHuesAndFade)
{
    const struct
    {
        int element, count;
        RGB_Colour hue;
    } hues[] = {
        // x = 0.964: only a trace of red, 1.15 - (5 x 0.214)^2.
        {1, 2, {{0.0051f, 0.0f, 0.0f}}},
        // x = 0.497: green 0.97 (1.1 - (4.5 x -0.073)^2), blue 0.98 (1 - (4 x
        // 0.217)^2).
        {2, 3, {{0.0f, 0.96233f, 0.24164f}}},
        // x = 0.03: violet's end, nothing left.
        {3, 3, {{0.0f, 0.0f, 0.0f}}},
    };
    for (const auto& [element, count, hue] : hues) {
        RGB_Colour h;
        Dispersion_Element_Hue(h, element, count);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(h[c], hue[c], 2e-5) << element << " of " << count << ", channel " << c;
    }

    Interior_Struct* interior = Glass(1.0f);
    interior->Fade_Distance = 10.0f;
    // The three channels cover full, half and no absorption: blue at 1 must stay at 1 for every
    // power and distance.
    interior->Fade_Colour = Colour(0.0f, 0.5f, 1.0f);
    const struct
    {
        float power;
        double distance;
        double red, green;
    } fades[] = {
        {2.0f, 10.0, 0.5, 0.75},  // colour + (1 - colour) / (1 + 1)
        {2.0f, 0.0, 1.0, 1.0},
        {1000.0f, 10.0, std::exp(-1.0), std::exp(-0.5)},  // exp((colour - 1) d / distance)
    };
    for (const auto& [power, distance, red, green] : fades) {
        // The power also selects the formula: 2 gives the quotient, with green 0.5 + 0.5 / 2 =
        // 0.75 at the fade distance, while 1000 gives the exponential.
        interior->Fade_Power = power;
        Colour colour(1, 1, 1);
        Interior_Fade(colour, *interior, distance);
        EXPECT_NEAR(colour[pRED], red, 1e-6) << power << " at " << distance;
        EXPECT_NEAR(colour[pGREEN], green, 1e-6) << power << " at " << distance;
        EXPECT_NEAR(colour[pBLUE], 1.0, 1e-6) << power << " at " << distance;
    }
    Destroy_Interior(interior);
}

}  // namespace
