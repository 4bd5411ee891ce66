// Transforms and their inverses, the rotation conventions, the 3x3 and 4x4 inverses and the uv-mapping
// matrices, called directly.
#include "foundation/matrices.h"

#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "foundation/qvx_mem.h"

namespace {

constexpr double TOLERANCE = 1e-12;  // rounding of a few chained products of unit-sized entries

void Expect_Near(const Vector& actual, const Vector& expected, const std::string& what)
{
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(actual[i], expected[i], TOLERANCE) << what << ", component " << i;
}

void Expect_Identity(const Matrix& m, const std::string& what)
{
    const Matrix identity = Identity_Matrix();
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(m[i][j], identity[i][j], TOLERANCE) << what << " [" << i << "][" << j << "]";
}

Transform_Struct Scaling(Vector v)
{
    Transform_Struct t;
    Compute_Scaling_Transform(t, v);
    return t;
}

Transform_Struct Translation(Vector v)
{
    Transform_Struct t;
    Compute_Translation_Transform(t, v);
    return t;
}

Transform_Struct Rotation(Vector degrees)
{
    Transform_Struct t;
    Compute_Rotation_Transform(t, degrees);
    return t;
}

Transform_Struct Axis_Rotation(Vector axis, double radians)
{
    Transform_Struct t;
    Compute_Axis_Rotation_Transform(t, axis, radians);
    return t;
}

Transform_Struct Given_Matrix(const Matrix& m)
{
    Transform_Struct t;
    Compute_Matrix_Transform(t, m);
    return t;
}

// Not affine: column 3 is not (0, 0, 0, 1), so every cofactor of the general inverse takes part.
constexpr Matrix GENERAL = {{{2, 1, 0, 0.5}, {0, 3, 1, 0}, {1, 0, 4, 0.25}, {5, -2, 3, 1}}};
// A scene's matrix: twelve given values and column 3 fixed, so that its upper 3x3 block is inverted too.
constexpr Matrix AFFINE = {{{2, 1, 0, 0}, {0.5, 3, 1, 0}, {1, -1, 4, 0}, {5, -2, 3, 1}}};

}  // namespace

TEST(Transforms, EveryBuilderWritesTheInverse)
{
    Vector up = Normalize({1, 2, 3});
    Transform_Struct frame;
    Compute_Coordinate_Transform(frame, {1, -2, 3}, up, 0.5, 4);

    Transform_Struct composed = Rotation({10, 20, 30});
    Compose_Transforms(composed, Scaling({2, -3, 0.5}));
    Compose_Transforms(composed, Translation({-1, 7, 2}));

    const struct
    {
        const char* what;
        Transform_Struct trans;
    } cases[] = {
        {"scale", Scaling({2, -3, 0.25})},
        {"translate", Translation({1.5, -2, 30})},
        {"rotate", Rotation({33, -71, 140})},
        {"axis rotate", Axis_Rotation({1, -2, 0.5}, 2.1)},
        {"coordinate frame", frame},
        {"matrix", Given_Matrix(AFFINE)},
        {"composed", composed},
    };
    const Vector point = {0.3, -1.7, 2.9};
    const Vector other = {-4, 0.5, 1.25};
    for (const auto& [what, trans] : cases) {
        Expect_Identity(trans.Forward_Matrix * trans.Inverse_Matrix, std::string(what) + ": F x I");
        Expect_Identity(trans.Inverse_Matrix * trans.Forward_Matrix, std::string(what) + ": I x F");

        // In place: the result is the input vector itself.
        Vector v = point;
        MTransPoint(v, v, trans);
        MInvTransPoint(v, v, trans);
        Expect_Near(v, point, std::string(what) + ": point");
        v = point;
        MTransDirection(v, v, trans);
        MInvTransDirection(v, v, trans);
        Expect_Near(v, point, std::string(what) + ": direction");
        v = point;
        MTransNormal(v, v, trans);
        MInvTransNormal(v, v, trans);
        Expect_Near(v, point, std::string(what) + ": normal");

        // A normal moves so that its dot product with every moved direction is kept.
        Vector normal;
        Vector direction;
        MTransNormal(normal, point, trans);
        MTransDirection(direction, other, trans);
        EXPECT_NEAR(Dot(normal, direction), Dot(point, other), TOLERANCE) << what << ": normal . direction";
    }
}

TEST(Transforms, RotationsTurnXThenYThenZ)
{
    const struct
    {
        Vector degrees;
        Vector point;
        Vector expected;
    } cases[] = {
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        // x first: (0, 1, 0) goes to (0, 0, 1), which y takes to (1, 0, 0); y first would leave (0, 0, 1).
        {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},
        {{0, 90, 90}, {0, 0, 1}, {0, 1, 0}},
        {{0, 0, 180}, {2, 3, 5}, {-2, -3, 5}},
    };
    for (const auto& [degrees, point, expected] : cases) {
        Vector turned;
        MTransPoint(turned, point, Rotation(degrees));
        Expect_Near(turned, expected,
                    "rotate <" + std::to_string(degrees.x) + ", " + std::to_string(degrees.y) + ", " +
                        std::to_string(degrees.z) + ">");
    }
}

TEST(Transforms, AxisRotationTakesRadiansAndAgreesWithRotate)
{
    // About a coordinate axis it is the rotation of the same angle in degrees.
    const double angle = 0.7;
    for (int axis = 0; axis < 3; axis++) {
        Vector unit;
        unit[axis] = 3.0;  // not unit length: the builder normalises
        Vector degrees;
        degrees[axis] = angle / DEGREES_TO_RADIANS;
        const Transform_Struct about_axis = Axis_Rotation(unit, angle);
        const Transform_Struct rotate = Rotation(degrees);
        EXPECT_EQ(unit[axis], 3.0) << "the caller's axis is unchanged";
        Expect_Identity(about_axis.Forward_Matrix * rotate.Inverse_Matrix, "axis " + std::to_string(axis));
    }

    // A third of a turn about (1, 1, 1) carries x to y, y to z, z to x.
    const Transform_Struct third = Axis_Rotation({1, 1, 1}, 2 * std::numbers::pi / 3);
    Vector v = {1, 0, 0};
    MTransPoint(v, v, third);
    Expect_Near(v, {0, 1, 0}, "x");
    MTransPoint(v, v, third);
    Expect_Near(v, {0, 0, 1}, "y");
}

TEST(Transforms, ComposeAppliesTheAddedTransformAfter)
{
    Transform_Struct t = Scaling({2, 2, 2});
    Compose_Transforms(t, Translation({1, 0, 0}));
    Vector p;
    MTransPoint(p, {1, 1, 1}, t);
    EXPECT_EQ(p, Vector(3, 2, 2));
    MInvTransPoint(p, p, t);
    EXPECT_EQ(p, Vector(1, 1, 1));

    // Directions ignore the translation; normals take the inverse transposed and are not normalised.
    MTransDirection(p, {1, 1, 1}, t);
    EXPECT_EQ(p, Vector(2, 2, 2));
    MTransNormal(p, {0, 1, 0}, Scaling({1, 2, 1}));
    EXPECT_EQ(p, Vector(0, 0.5, 0));
    MInvTransNormal(p, {0, 1, 0}, Scaling({1, 2, 1}));
    EXPECT_EQ(p, Vector(0, 2, 0));
}

TEST(Transforms, CoordinateFrameCarriesZOntoUp)
{
    const Vector origin = {1, 2, 3};
    const double radius = 0.5;
    const double length = 4;

    Vector up = {0.6, 0, 0.8};
    Transform_Struct t;
    Compute_Coordinate_Transform(t, origin, up, radius, length);
    Vector p;
    MTransPoint(p, {0, 0, 1}, t);
    Expect_Near(p, origin + length * up, "tip");
    MTransPoint(p, {0, 0, 0}, t);
    Expect_Near(p, origin, "base");
    for (const Vector& side : {Vector(1, 0, 0), Vector(0, 1, 0)}) {
        MTransDirection(p, side, t);
        EXPECT_NEAR(Length(p), radius, TOLERANCE);
        EXPECT_NEAR(Dot(p, up), 0.0, TOLERANCE);
    }

    // Along -z: half a turn about x, and up.z is left at exactly -1.
    up = {0, 0, -1};
    Compute_Coordinate_Transform(t, origin, up, radius, length);
    EXPECT_EQ(up.z, -1.0);
    MTransPoint(p, {0, 0, 1}, t);
    Expect_Near(p, origin - Vector(0, 0, length), "along -z, tip");
    MTransPoint(p, {0, 1, 0}, t);
    Expect_Near(p, origin - Vector(0, radius, 0), "along -z, y side");

    // Nearly along +z: snapped to exactly +1, so no turn at all and the frame is exact.
    up = {0, 0, 0.99999999995};
    Compute_Coordinate_Transform(t, origin, up, radius, length);
    EXPECT_EQ(up.z, 1.0);
    MTransPoint(p, {1, 1, 1}, t);
    EXPECT_EQ(p, Vector(1.5, 2.5, 7));
}

TEST(Transforms, GeneralInverse)
{
    Matrix inverse;
    MInvers(inverse, GENERAL);
    Expect_Identity(GENERAL * inverse, "m x inverse");

    // Result and input may be one matrix.
    Matrix same = GENERAL;
    MInvers(same, same);
    EXPECT_EQ(same, inverse);

    // No tolerance: a determinant of 1e-300 is inverted.
    Matrix tiny = Identity_Matrix();
    tiny[0][0] = 1e-300;
    MInvers(inverse, tiny);
    EXPECT_EQ(inverse[0][0], 1.0 / 1e-300);
    EXPECT_EQ(inverse[1][1], 1.0);
}

TEST(TransformsDeathTest, SingularMatricesAreFatal)
{
    Matrix zero_row = GENERAL;
    for (double& value : zero_row[2])
        value = 0.0;
    Matrix inverse;
    EXPECT_EXIT(MInvers(inverse, zero_row), testing::ExitedWithCode(1), "Singular matrix in MInvers\\.");

    Matrix equal_rows = GENERAL;
    for (int j = 0; j < 4; j++)
        equal_rows[3][j] = equal_rows[1][j];
    Transform_Struct t;
    EXPECT_EXIT(Compute_Matrix_Transform(t, equal_rows), testing::ExitedWithCode(1), "Singular matrix in MInvers\\.");

    const UV_Vect same[4] = {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}};
    Matrix_3x3 sq;
    EXPECT_EXIT(MSquareQuad(same, sq), testing::ExitedWithCode(1), "Equal uv-vectors detected, division by zero!");
}

TEST(Transforms, ThreeByThreeInverse)
{
    // Not symmetric, so a transposed result would show; every value is exact in binary.
    const Matrix_3x3 m = {{{2, 1, 0}, {0, 1, 0}, {0, 0, 4}}};
    const Matrix_3x3 expected = {{{0.5, -0.5, 0}, {0, 1, 0}, {0, 0, 0.25}}};
    Matrix_3x3 r;
    EXPECT_EQ(MInvers3(m, r), 1);
    EXPECT_EQ(r, expected);

    // The coefficients of d = c × m in the basis of m's rows are d × r.
    const double c[3] = {3, -1, 0.5};
    double d[3];
    for (int j = 0; j < 3; j++)
        d[j] = c[0] * m[0][j] + c[1] * m[1][j] + c[2] * m[2][j];
    for (int j = 0; j < 3; j++)
        EXPECT_EQ(d[0] * r[0][j] + d[1] * r[1][j] + d[2] * r[2][j], c[j]) << "coefficient " << j;

    Matrix_3x3 same = m;
    EXPECT_EQ(MInvers3(same, same), 1);
    EXPECT_EQ(same, expected);

    // |det| = 5e-11 is singular: 0, and the adjugate is left unscaled.
    const Matrix_3x3 flat = {{{5e-11, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const Matrix_3x3 adjugate = {{{1, 0, 0}, {0, 5e-11, 0}, {0, 0, 5e-11}}};
    EXPECT_EQ(MInvers3(flat, r), 0);
    EXPECT_EQ(r, adjugate);
}

TEST(Transforms, SquareMapsOntoTheQuadrilateral)
{
    const UV_Vect quad[4] = {{1, 1}, {4, 2}, {5, 6}, {0, 3}};
    const UV_Vect corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Matrix_3x3 sq;
    MSquareQuad(quad, sq);
    for (int i = 0; i < 4; i++) {
        UV_Vect mapped;
        MTransUVPoint(corners[i], sq, mapped);
        EXPECT_NEAR(mapped.u, quad[i].u, TOLERANCE) << "corner " << i;
        EXPECT_NEAR(mapped.v, quad[i].v, TOLERANCE) << "corner " << i;
    }
}

TEST(Transforms, ArithmeticKeepsItsOrder)
{
    // Summed left to right: (1 + 1e16) - 1e16 is 0, where 1 + (1e16 - 1e16) would be 1.
    EXPECT_EQ(Dot({1, 1e16, -1e16}, {1, 1, 1}), 0.0);
    Transform_Struct t;
    t.Forward_Matrix[1][0] = 1;
    t.Forward_Matrix[2][0] = 1;
    Vector p;
    MTransPoint(p, {1, 1e16, -1e16}, t);
    EXPECT_EQ(p.x, 0.0);

    // Divided by the length, not multiplied by its reciprocal: 3 / 5 differs from 3 x 0.2.
    EXPECT_EQ(Normalize({0, 3, 4}).y, 3.0 / 5.0);
    EXPECT_NE(3.0 / 5.0, 3.0 * (1.0 / 5.0));
}

TEST(Transforms, CountedBlocks)
{
    const uint64_t before = mem_stats_current_mem_usage();
    Transform_Struct* t = Create_Transform();
    EXPECT_EQ(t->Forward_Matrix, Identity_Matrix());
    EXPECT_EQ(t->Inverse_Matrix, Identity_Matrix());
    Compute_Matrix_Transform(*t, GENERAL);

    Transform_Struct* copy = Copy_Transform(t);
    ASSERT_NE(copy, t);
    EXPECT_EQ(copy->Forward_Matrix, t->Forward_Matrix);
    EXPECT_EQ(copy->Inverse_Matrix, t->Inverse_Matrix);
    EXPECT_EQ(Copy_Transform(nullptr), nullptr);

    Vector* v = Create_Vector();
    double* f = Create_Float();
    UV_Vect* uv = Create_UV_Vect();
    Vector_4D* v4 = Create_Vector_4D();
    EXPECT_EQ(*v, Vector());
    EXPECT_EQ(*f, 0.0);
    EXPECT_EQ(*uv, UV_Vect());
    EXPECT_EQ(*v4, Vector_4D());
    EXPECT_GT(mem_stats_current_mem_usage(), before);

    Destroy_Transform(t);
    Destroy_Transform(copy);
    Destroy_Transform(nullptr);
    Delete_Counted(v);
    Delete_Counted(f);
    Delete_Counted(uv);
    Delete_Counted(v4);
    EXPECT_EQ(mem_stats_current_mem_usage(), before);
}
