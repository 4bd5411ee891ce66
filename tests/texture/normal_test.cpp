// Normal perturbation: the slope-map cubic, the pattern slope worked out from the tetrahedron, the bump
// shapes' formulas and symmetries, the facets cache, and normals in scenes and on the camera.
#include <cmath>
#include <gtest/gtest.h>
#include <string>

#include "foundation/objects.h"
#include "foundation/qvx_mem.h"
#include "frontend/options.h"
#include "support/harness.h"
#include "texture/noise.h"
#include "texture/normal.h"
#include "texture/texture.h"

namespace {

constexpr double CLOSE = 1e-9;

class NormalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_version = opts.Language_Version;
        saved_generator = opts.Noise_Generator;
        opts.Language_Version = 350;
        opts.Noise_Generator = 1;
        Initialize_Noise();
    }
    void TearDown() override
    {
        Free_Noise_Tables();
        opts.Language_Version = saved_version;
        opts.Noise_Generator = saved_generator;
    }
    int saved_version = 0;
    int saved_generator = 0;
};

void Expect_Near(const Vector& got, const Vector& expected, const std::string& what)
{
    EXPECT_NEAR(got.x, expected.x, CLOSE) << what;
    EXPECT_NEAR(got.y, expected.y, CLOSE) << what;
    EXPECT_NEAR(got.z, expected.z, CLOSE) << what;
}

Tnormal_Struct* Normal_Of(unsigned short type, float amount = 0.5f)
{
    Tnormal_Struct* t = Create_Tnormal();
    t->Type = type;
    t->Amount = amount;
    return t;
}

Blend_Map_Struct* Slope_Map(std::initializer_list<std::array<double, 3>> entries)
{
    Blend_Map_Struct* map = Create_Blend_Map();
    map->Blend_Map_Type = BLEND_MAP_SLOPE;
    map->Number_Of_Entries = entries.size();
    map->Map_Entries = Create_BMap_Entries(entries.size());
    size_t i = 0;
    for (const auto& [value, height, slope] : entries) {
        map->Map_Entries[i].Value = static_cast<float>(value);
        map->Map_Entries[i].Entry_Data.Point_Slope[0] = height;
        map->Map_Entries[i].Entry_Data.Point_Slope[1] = slope;
        i++;
    }
    return map;
}

TEST(SlopeMaps, HermiteCubicMeetsItsEndsAndSlopes)
{
    const struct
    {
        double t;
        double p1[2], p2[2];
        double expected;
    } cases[] = {
        {0.0, {0.3, 2}, {0.9, -1}, 0.3}, {1.0, {0.3, 2}, {0.9, -1}, 0.9}, {0.5, {0, 0}, {1, 0}, 0.5},  // 3t^2 - 2t^3
        {0.25, {0, 0}, {1, 0}, 0.15625},                                                               // the same
        {0.5, {0, 1}, {0, 1}, 0.0},  // t - 3t^2 + 2t^3
        {0.5, {0, 1}, {1, 1}, 0.5},  // a straight line of slope 1
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Hermite_Cubic(c.t, c.p1, c.p2), c.expected, 1e-15) << c.t;

    EXPECT_EQ(Do_Slope_Map(0.7, nullptr), 0.7);
    Blend_Map_Struct* map = Slope_Map({{0.0, 0.0, 0.0}, {0.5, 1.0, 0.0}, {1.0, 0.2, 0.0}});
    EXPECT_EQ(Do_Slope_Map(0.5, map), 1.0);                // on an entry: its height
    EXPECT_EQ(Do_Slope_Map(1.5, map), 0.2);                // beyond the last entry
    EXPECT_NEAR(Do_Slope_Map(0.125, map), 0.15625, 1e-7);  // a quarter of the way from 0 to 1
    Destroy_Blend_Map(map);
}

TEST_F(NormalTest, NullRecordAndFlatPatternLeaveTheNormal)
{
    Vector normal(0, 0, -1);
    istk_entry hit{};
    hit.Perturbed_Normal = Vector(7, 7, 7);
    Perturb_Normal(normal, nullptr, Vector(0.5, 0.5, 0.5), &hit);
    EXPECT_EQ(normal, Vector(0, 0, -1));
    EXPECT_EQ(hit.Perturbed_Normal, Vector(7, 7, 7));

    // All four samples inside one checker cube: the rows of the tetrahedron sum to zero.
    Tnormal_Struct* checker = Normal_Of(PATTERN_CHECKER);
    checker->Frequency = 0.0f;
    Perturb_Normal(normal, checker, Vector(0.5, 0.5, 0.5), &hit);
    Expect_Near(normal, {0, 0, -1}, "flat");
    EXPECT_EQ(hit.Perturbed_Normal, normal);
    Destroy_Tnormal(checker);
}

TEST_F(NormalTest, PatternSlopeFollowsTheTetrahedron)
{
    // gradient x has the value x: the four samples add K x Delta x (4/3, 0, 0), K = (0.02 / Delta)(-5 Amount).
    for (const int version : {350, 310}) {
        opts.Language_Version = version;
        for (const float delta : {0.02f, 0.1f}) {
            Tnormal_Struct* gradient = Normal_Of(PATTERN_GRADIENT, 0.5f);
            gradient->Vals.Gradient = Vector(1, 0, 0);
            gradient->Delta = delta;
            Vector normal(0, 0, -1);
            Perturb_Normal(normal, gradient, Vector(0.3, 0.2, 0.1), nullptr);
            const double tilt = (0.02 / delta) * (-5.0 * 0.5) * delta * (4.0 / 3.0);
            Expect_Near(normal, Normalize(Vector(tilt, 0, -1)), "version " + std::to_string(version));

            // Through a slope map that doubles the value, the tilt doubles.
            gradient->Blend_Map = Slope_Map({{0.0, 0.0, 2.0}, {1.0, 2.0, 2.0}});
            normal = Vector(0, 0, -1);
            Perturb_Normal(normal, gradient, Vector(0.3, 0.2, 0.1), nullptr);
            EXPECT_NEAR(normal.x / -normal.z, 2.0 * tilt, 1e-6);
            Destroy_Tnormal(gradient);
        }
    }
}

TEST_F(NormalTest, ANormalWithoutDirectionKeepsTheIncomingOne)
{
    // Sampled at distance 0 the slope is infinite and the tilt NaN; with the old normalising the same.
    for (const int version : {350, 310}) {
        opts.Language_Version = version;
        Tnormal_Struct* gradient = Normal_Of(PATTERN_GRADIENT, 0.5f);
        gradient->Vals.Gradient = Vector(1, 0, 0);
        gradient->Delta = 0.0f;
        Vector normal(0, 0.6, -0.8);
        istk_entry hit{};
        Perturb_Normal(normal, gradient, Vector(0.3, 0.2, 0.1), &hit);
        EXPECT_EQ(normal, Vector(0, 0.6, -0.8)) << version;
        EXPECT_EQ(hit.Perturbed_Normal, normal) << version;
        Destroy_Tnormal(gradient);
    }
}

TEST_F(NormalTest, BumpShapesFollowTheirFormulas)
{
    const Vector point(0.3, 1.7, -2.2);
    Vector d;
    DNoise(d, point);

    Tnormal_Struct* bumps = Normal_Of(PATTERN_BUMPS, 0.8f);
    Vector normal(0, 1, 0);
    Perturb_Normal(normal, bumps, point, nullptr);
    Expect_Near(normal, Normalize(Vector(0, 1, 0) + 0.800000011920929 * d), "bumps");
    Destroy_Tnormal(bumps);

    Tnormal_Struct* dents = Normal_Of(PATTERN_DENTS, 0.8f);
    const double v = Noise(point, dents);
    normal = Vector(0, 1, 0);
    Perturb_Normal(normal, dents, point, nullptr);
    Expect_Near(normal, Normalize(Vector(0, 1, 0) + (v * v * v * 0.800000011920929) * d), "dents");
    Destroy_Tnormal(dents);

    // Quilted at 0 uses -0.5 and at -1 uses 0.5 in every coordinate: opposite tilts.
    Tnormal_Struct* quilted = Normal_Of(PATTERN_QUILTED, 0.5f);
    quilted->Vals.Control0 = quilted->Vals.Control1 = 1.0f;
    const double f = quilt_cubic(std::sqrt(0.75), 1.0, 1.0);
    Vector at_zero(0, 0, -1), at_minus_one(0, 0, -1);
    Perturb_Normal(at_zero, quilted, Vector(0, 0, 0), nullptr);
    Perturb_Normal(at_minus_one, quilted, Vector(-1, -1, -1), nullptr);
    Expect_Near(at_zero, Normalize(Vector(-0.25 * f, -0.25 * f, -1 - 0.25 * f)), "quilted at 0");
    Expect_Near(at_minus_one, Normalize(Vector(0.25 * f, 0.25 * f, -1 + 0.25 * f)), "quilted at -1");
    Destroy_Tnormal(quilted);

    // A ripple source at the point itself counts with length 1 and adds nothing along D = 0.
    Tnormal_Struct* ripples = Normal_Of(PATTERN_RIPPLES);
    normal = Vector(0, 0, -1);
    Vector expected(0, 0, -1);
    for (int i = 0; i < Number_Of_Waves; i++) {
        const Vector to = Wave_Sources[0] - Wave_Sources[i];
        const double l = Length(to) == 0.0 ? 1.0 : Length(to);
        expected += (cycloidal(l) * 0.5 / (l * Number_Of_Waves)) * to;
    }
    Perturb_Normal(normal, ripples, Wave_Sources[0], nullptr);
    Expect_Near(normal, Normalize(expected), "ripples");
    Destroy_Tnormal(ripples);
}

TEST_F(NormalTest, NoBumpScaleKeepsTheLength)
{
    Tnormal_Struct* bumps = Normal_Of(PATTERN_BUMPS, 0.8f);
    bumps->Flags |= NO_BUMP_SCALE_FLAG;
    const Vector point(0.3, 1.7, -2.2);
    Vector d;
    DNoise(d, point);
    Vector normal(0, 1, 0);
    Perturb_Normal(normal, bumps, point, nullptr);
    Expect_Near(normal, Vector(0, 1, 0) + 0.800000011920929 * d, "not renormalised");
    Destroy_Tnormal(bumps);
}

TEST_F(NormalTest, FacetsDependOnTheCubeNotOnWhatCameBefore)
{
    Tnormal_Struct* facets = Normal_Of(PATTERN_FACETS);
    facets->Vals.Facets_Size = 1.0;
    facets->Vals.Facets_Coords = 1.0;
    facets->Vals.Facets_Metric = Vector(2, 2, 2);

    // Cubes 4096 apart along x share their 12-bit seed; each must still use its own candidates.
    const Vector near_point(0.4, 0.6, 0.3), far_point(4096.4, 0.6, 0.3);
    Vector fresh(0, 0, -1);
    Perturb_Normal(fresh, facets, far_point, nullptr);
    Vector other(0, 0, -1);
    Perturb_Normal(other, facets, near_point, nullptr);
    Vector again(0, 0, -1);
    Perturb_Normal(again, facets, far_point, nullptr);
    EXPECT_EQ(again, fresh);

    // Without coords the normal becomes a cell point of the normal's direction: nearby normals share one.
    facets->Vals.Facets_Coords = 0.0;
    facets->Vals.Facets_Size = 0.5;
    Vector a(0.01, 0.02, -1), b(0.0, 0.0, -1);
    Perturb_Normal(a, facets, near_point, nullptr);
    Perturb_Normal(b, facets, near_point, nullptr);
    EXPECT_EQ(a, b);
    Destroy_Tnormal(facets);
}

TEST(NormalDeathTest, PatternsThatMakeNoNormal)
{
    Initialize_Noise();
    for (const unsigned short type : {PATTERN_NONE, PATTERN_PLAIN, PATTERN_UV_MAPPING}) {
        Tnormal_Struct* t = Normal_Of(type);
        Vector normal(0, 0, 1);
        EXPECT_EXIT(Perturb_Normal(normal, t, Vector(), nullptr), ::testing::ExitedWithCode(1),
                    "Normal pattern not yet implemented\\.")
            << type;
        Destroy_Tnormal(t);
    }
    Free_Noise_Tables();
}

// Normals in scenes: a lit wall facing the camera; the light sits behind the camera, so a tilted normal
// darkens the wall.
struct Shot
{
    Run_Result run;
    std::string ppm;
};

Shot Lit_Wall(const std::string& normal, const std::string& camera_extra = "")
{
    Sandbox box;
    box.write("s.qvx", "#version 3.5;\ncamera { location <0,0,-5> look_at 0 " + camera_extra +
                           " }\nlight_source { <0,0,-1000> rgb 1 }\nplane { -z, 0 pigment { rgb 1 } " + normal +
                           " finish { ambient 0 diffuse 1 } }\n");
    Shot shot{box.run({"+Is.qvx", "-D", "+FP", "+Os.ppm", "+W4", "+H4", "-A"}), ""};
    if (box.exists("s.ppm"))
        shot.ppm = box.read("s.ppm");
    return shot;
}

TEST(NormalScenes, NormalsTiltTheLightAndCanBeSwitchedOff)
{
    const Shot flat = Lit_Wall("");
    ASSERT_EQ(flat.run.exit_code, 0) << flat.run.err;
    const std::string bumpy_kinds[] = {
        "normal { bumps 1 scale 0.3 }",
        "normal { crackle 1 scale 0.3 }",
        "normal { agate 1 }",
        "normal { facets size 0.3 coords 1 }",
        "normal { leopard 10 scale 0.2 slope_map { [0 <0,1>] [1 <1,0>] } }",
        "normal { gradient x normal_map { [0 bumps 1 scale 0.2] [1 dents 1 scale 0.2] } }",
        "normal { average normal_map { [1 bumps 1 scale 0.2] [1 ripples 1] } }",
        "normal { checker normal { waves 1 } normal { wrinkles 1 } scale 0.3 }",
        "normal { bozo 1 scale 0.2 warp { turbulence 0.5 } }",
    };
    for (const std::string& normal : bumpy_kinds) {
        const Shot bumpy = Lit_Wall(normal);
        ASSERT_EQ(bumpy.run.exit_code, 0) << normal << "\n" << bumpy.run.err;
        EXPECT_NE(bumpy.ppm, flat.ppm) << normal;
    }
    // Quality 7 and below draw no perturbed normals.
    Sandbox box;
    box.write("s.qvx",
              "#version 3.5;\ncamera { location <0,0,-5> look_at 0 }\nlight_source { <0,0,-1000> rgb 1 }\n"
              "plane { -z, 0 pigment { rgb 1 } normal { bumps 1 scale 0.3 } finish { ambient 0 diffuse 1 } }\n");
    ASSERT_EQ(box.run({"+Is.qvx", "-D", "+FP", "+Os.ppm", "+W4", "+H4", "-A", "+Q7"}).exit_code, 0);
    EXPECT_EQ(box.read("s.ppm"), flat.ppm);

    // accuracy 0 gives no slope: the wall stays flat instead of turning black.
    const Shot no_slope = Lit_Wall("normal { gradient x slope_map { [0 <0,1>] [1 <1,0>] } accuracy 0 }");
    ASSERT_EQ(no_slope.run.exit_code, 0) << no_slope.run.err;
    EXPECT_EQ(no_slope.ppm, flat.ppm);
}

TEST(NormalScenes, CameraNormalBendsTheRays)
{
    const Shot straight = Lit_Wall("normal { bumps 1 scale 0.3 }");
    const Shot bent = Lit_Wall("normal { bumps 1 scale 0.3 }", "normal { bumps 0.5 scale 0.1 }");
    ASSERT_EQ(bent.run.exit_code, 0) << bent.run.err;
    EXPECT_NE(bent.ppm, straight.ppm);

    // A uv-mapped camera normal has no surface to take its uv coordinates from.
    const Shot uv = Lit_Wall("", "normal { uv_mapping bumps }");
    EXPECT_EQ(uv.run.exit_code, 1);
    EXPECT_NE(uv.run.err.find("Normal pattern not yet implemented."), std::string::npos) << uv.run.err;
}

}  // namespace
