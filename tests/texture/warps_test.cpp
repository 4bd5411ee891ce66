// Warps: the point each kind makes of a few points worked out by hand, the order of a list, the normal
// carried through the transform warps.
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "foundation/qvx_mem.h"
#include "texture/noise.h"
#include "texture/pattern.h"
#include "texture/warps.h"

namespace {

// An absolute bound on each coordinate, not a relative one. It suits this file because the
// expected values compared with it stay below ten, where rounding in a double is far smaller than
// 1e-12.
constexpr double CLOSE = 1e-12;

// EXPECT rather than ASSERT, so one wrong coordinate hides neither the other two nor the later
// rows of a table. The text in `what` names the failing row.
void Expect_Near(const Vector& got, const Vector& expected, const std::string& what)
{
    EXPECT_NEAR(got.x, expected.x, CLOSE) << what;
    EXPECT_NEAR(got.y, expected.y, CLOSE) << what;
    EXPECT_NEAR(got.z, expected.z, CLOSE) << what;
}

// A bozo pattern holding the one warp that `setup` fills.
template <class Record> Vector Warped(int type, const std::function<void(Record&)>& setup, const Vector& point)
{
    Pattern_Struct pattern;
    Init_TPat_Fields(&pattern);
    pattern.Type = PATTERN_BOZO;
    // The cast is unchecked, so `type` and `Record` must name the same kind of warp. Fields that
    // `setup` leaves alone keep what Create_Warp gave them, and several cases below rely on those
    // defaults.
    auto* warp = static_cast<Record*>(Create_Warp(type));
    setup(*warp);
    pattern.Warps = warp;
    Vector result;
    Warp_EPoint(result, point, &pattern);
    Destroy_Warps(pattern.Warps);
    return result;
}

TEST(Warps, RepeatMirrorsAndShiftsItsCells)
{
    // The inner lambda captures by value because it outlives the arguments of this call: the table
    // stores it and runs it later.
    const auto repeat = [](double width, Vector flip, Vector offset) {
        return [=](Repeat_Warp& w) {
            w.Axis = 0;
            w.Width = static_cast<float>(width);
            w.Flip = flip;
            w.Offset = offset;
        };
    };
    // The cell is the floor of x / width, and the remainder is the new x. For 1.25 the cell is 1
    // and the remainder 0.25, mirrored to 0.75 by a flip of -1. For -0.75 the cell is -1, so x
    // becomes 0.25. The offset counts once per cell: 3.5 lies in cell 3, so y goes from 1 to 1 + 3
    // * 0.5 = 2.5.
    const struct
    {
        const char* what;
        std::function<void(Repeat_Warp&)> setup;
        Vector point, expected;
    } cases[] = {
        {"cell 0 unchanged", repeat(1, {-1, 1, 1}, {}), {0.25, 3, 4}, {0.25, 3, 4}},
        {"odd cell mirrored", repeat(1, {-1, 1, 1}, {}), {1.25, 3, 4}, {0.75, 3, 4}},
        {"even cell moved back", repeat(1, {-1, 1, 1}, {}), {2.25, 3, 4}, {0.25, 3, 4}},
        {"negative cell", repeat(1, {1, 1, 1}, {}), {-0.75, 0, 0}, {0.25, 0, 0}},
        {"flip of another axis", repeat(1, {1, -1, 1}, {}), {1.25, 3, 4}, {0.25, -3, 4}},
        {"offset per cell", repeat(1, {1, 1, 1}, {0, 0.5, 0}), {3.5, 1, 0}, {0.5, 2.5, 0}},
        {"width 2", repeat(2, {1, 1, 1}, {}), {5, 0, 0}, {1, 0, 0}},
    };
    for (const auto& c : cases)
        Expect_Near(Warped<Repeat_Warp>(WARP_REPEAT, c.setup, c.point), c.expected, c.what);
}

TEST(Warps, BlackHolePullsWithinItsRadius)
{
    const auto hole = [](short inverse, short type) {
        return [=](Black_Hole_Warp& h) {
            h.Inverse = inverse;
            h.Hole_Type = type;
        };
    };
    // The inverse row uses the same s with the opposite sign: 0.5 * (1 - 0.25) = 0.375. The
    // centre, radius, strength and power are left at their defaults.
    const struct
    {
        const char* what;
        std::function<void(Black_Hole_Warp&)> setup;
        Vector point, expected;
    } cases[] = {
        // s = ((1 - 0.5) / 1)^2 = 0.25: the point moves to 1.25 times its distance.
        {"half the radius", hole(0, 0), {0.5, 0, 0}, {0.625, 0, 0}},
        {"inverse", hole(1, 0), {0, 0.5, 0}, {0, 0.375, 0}},
        {"on the radius", hole(0, 0), {0, 0, 1}, {0, 0, 1}},
        {"outside", hole(0, 0), {2, 0, 0}, {2, 0, 0}},
        {"another hole type", hole(0, 1), {0.5, 0, 0}, {0.5, 0, 0}},
    };
    for (const auto& c : cases)
        Expect_Near(Warped<Black_Hole_Warp>(WARP_BLACK_HOLE, c.setup, c.point), c.expected, c.what);

    // Repeated, the hole sits in every cell of the repeat spacing.
    const auto repeated = [](Black_Hole_Warp& h) {
        h.Center = Vector(1, 1, 1);
        h.Repeat = 1;
        h.Repeat_Vector = Vector(3, 3, 3);
    };
    // The nearest centre is 2 * 3 + 1 = 7 on each axis, so the point is 0.5 from it along x and
    // moves out to 0.625, as in the first row of the table.
    Expect_Near(Warped<Black_Hole_Warp>(WARP_BLACK_HOLE, repeated, {7.5, 7, 7}), {7.625, 7, 7}, "repeated");
}

TEST(Warps, UncertainHoleLeavesTheStreamAlone)
{
    Initialize_Noise();
    // Seeded after the noise tables are built, so nothing done while building them can disturb the
    // value checked below.
    QVX_SRAND(12345);
    const auto uncertain = [](Black_Hole_Warp& h) {
        h.Repeat = 1;
        h.Repeat_Vector = Vector(4, 4, 4);
        h.Center = Vector(2, 2, 2);
        // Even with the centre shifted by 0.5 on each axis, the test point is at most sqrt(0.49 +
        // 0.36 + 0.64), about 1.22, away from it, and so still inside the hole.
        h.Radius = 1.5;
        h.Uncertain = 1;
        h.Uncertainty_Vector = Vector(0.5, 0.5, 0.5);
    };
    const Vector a = Warped<Black_Hole_Warp>(WARP_BLACK_HOLE, uncertain, {2.2, 2.1, 2.3});
    EXPECT_EQ(QVX_GET_OLD_RAND(), 12345u);
    // Compared exactly, not within CLOSE: the displaced centre must be the same each time the same
    // point is warped.
    EXPECT_EQ(Warped<Black_Hole_Warp>(WARP_BLACK_HOLE, uncertain, {2.2, 2.1, 2.3}), a);
    Free_Noise_Tables();
}

TEST(Warps, MappingsTurnCoordinatesIntoPatternSpace)
{
    const auto cylinder = [](Vector orientation, double exponent) {
        return [=](Cylindrical_Warp& w) {
            w.Orientation = orientation;
            w.Dist_Exp = exponent;
        };
    };
    const Vector z(0, 0, 1);
    // With orientation z the result is (turn, height, distance), the turn running from 0 at +x
    // through 0.25 at +z. The turn is multiplied by the distance raised to Dist_Exp: at distance
    // 2, 0.25 becomes 0.5 for exponent 1 and 1 for exponent 2. The other orientations rotate that
    // result, so (0.25, 2, 1) becomes (1, 2, -0.25) along x.
    const struct
    {
        const char* what;
        std::function<void(Cylindrical_Warp&)> setup;
        Vector point, expected;
    } cases[] = {
        {"on +x", cylinder(z, 0), {1, 2, 0}, {0, 2, 1}},
        {"on +z", cylinder(z, 0), {0, 2, 1}, {0.25, 2, 1}},
        {"on -x", cylinder(z, 0), {-1, 2, 0}, {0.5, 2, 1}},
        {"on -z", cylinder(z, 0), {0, 2, -1}, {0.75, 2, 1}},
        {"on the axis", cylinder(z, 0), {0, 2, 0}, {0, 2, 0}},
        {"distance exponent 1", cylinder(z, 1), {0, 2, 2}, {0.5, 2, 2}},
        {"distance exponent 2", cylinder(z, 2), {0, 2, 2}, {1, 2, 2}},
        {"oriented along x", cylinder({1, 0, 0}, 0), {0, 2, 1}, {1, 2, -0.25}},
        {"oriented along y", cylinder({0, 1, 0}, 0), {0, 2, 1}, {0.25, -1, 2}},
    };
    for (const auto& c : cases)
        Expect_Near(Warped<Cylindrical_Warp>(WARP_CYLINDRICAL, c.setup, c.point), c.expected, c.what);

    const auto plain_sphere = [](Spherical_Warp&) {};
    Expect_Near(Warped<Spherical_Warp>(WARP_SPHERICAL, plain_sphere, {0, 2, 0}), {0, 1, 2}, "sphere pole");
    Expect_Near(Warped<Spherical_Warp>(WARP_SPHERICAL, plain_sphere, {0, 0, 3}), {0.25, 0.5, 3}, "sphere equator");

    const auto plain_torus = [](Toroidal_Warp&) {};
    // Tube angle acos(-r'/len): outside the major circle, below it, is half a turn round the tube.
    Expect_Near(Warped<Toroidal_Warp>(WARP_TOROIDAL, plain_torus, {2, 0, 0}), {0, 0.5, 1}, "torus outside");
    // The point is 1 from the axis, right under the major circle, so r' is 0 and acos(0) gives a
    // quarter turn.
    Expect_Near(Warped<Toroidal_Warp>(WARP_TOROIDAL, plain_torus, {0, -0.5, 1}), {0.25, 0.25, 0.5}, "torus below");
    // On the major circle the tube angle has no direction: a finite point, never NaN.
    const Vector circle = Warped<Toroidal_Warp>(WARP_TOROIDAL, plain_torus, {1, 0, 0});
    // Here r' and len are both 0, so the quotient would be 0 / 0.
    EXPECT_EQ(circle, Vector(0, 0, 0));

    const auto planar = [](Planar_Warp& w) { w.Offset = 5; };
    Expect_Near(Warped<Planar_Warp>(WARP_PLANAR, planar, {1, 2, 3}), {1, 2, 5}, "planar");
}

TEST(Warps, ListActsFromItsHeadAndClampsTheResult)
{
    Pattern_Struct pattern;
    Init_TPat_Fields(&pattern);
    pattern.Type = PATTERN_BOZO;
    Vector result;
    // No warp has been added yet, so this shows the clamp alone: large values stop at 1e17 with
    // their sign kept, and NaN becomes 0.
    Warp_EPoint(result, Vector(1e20, -1e20, std::nan("")), &pattern);
    EXPECT_EQ(result, Vector(1e17, -1e17, 0));

    // Scaled by 2, then translated by 1: the translation, written last, is undone first.
    Scale_Tpattern(&pattern, Vector(2, 2, 2));
    auto* planar = static_cast<Planar_Warp*>(Create_Warp(WARP_PLANAR));
    // Link the old head before replacing it, or the scale would drop out of the list.
    planar->Next_Warp = pattern.Warps;
    pattern.Warps = planar;
    Translate_Tpattern(&pattern, Vector(1, 0, 0));
    // (5, 4, 9) becomes (4, 4, 9), then (4, 4, 0), then (2, 2, 0). Undoing the scale first would
    // give x = 2.5 - 1 = 1.5 instead.
    Warp_EPoint(result, Vector(5, 4, 9), &pattern);
    Expect_Near(result, {2, 2, 0}, "translate, planar, scale");
    Destroy_TPat_Fields(&pattern);
}

TEST(Warps, NormalsPassTheTransformWarpsOnly)
{
    Pattern_Struct pattern;
    Init_TPat_Fields(&pattern);
    pattern.Type = PATTERN_BOZO;
    Scale_Tpattern(&pattern, Vector(1, 4, 1));
    auto* turb = static_cast<Turb_Struct*>(Create_Warp(WARP_TURBULENCE));
    turb->Turbulence_Vector = Vector(1, 1, 1);
    // Scale_Tpattern has to run first, since it supplies the head warp written to here. The
    // expected normals below come from the scale alone, so any effect of the turbulence would
    // show.
    pattern.Warps->Next_Warp = turb;

    Vector n;
    // Into the pattern's space the normal is multiplied by the transposed forward matrix.
    Warp_Normal(n, Vector(0, 2, 0), &pattern, true);
    Expect_Near(n, {0, 8, 0}, "kept length");
    Warp_Normal(n, Vector(0, 2, 0), &pattern, false);
    Expect_Near(n, {0, 1, 0}, "normalised");
    // The reverse of the first call: 2 * 4 = 8 on the way in, 8 / 4 = 2 on the way out.
    UnWarp_Normal(n, Vector(0, 8, 0), &pattern, true);
    Expect_Near(n, {0, 2, 0}, "back out");
    Destroy_TPat_Fields(&pattern);
}

}  // namespace
