// The julia fractal and its algebras: bounds, distance estimates, the march inside CSG, the complex
// functions, and the statement through the real program.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/objects.h"
#include "parser/shape_render.h"
#include "shapes/fractal.h"
#include "shapes/hcmplx.h"

namespace {

using namespace shape_render;

Vector Ray_Point_At(const Ray_Struct& ray, double depth)
{
    return ray.Origin + ray.Direction * depth;
}

Fractal_Struct* Julia(const Vector_4D& c, int algebra = FRACTAL_QUATERNION, int kind = FRACTAL_FUNC_SQR)
{
    Fractal_Struct* julia = Create_Fractal();
    julia->Julia_Parameter = c;
    julia->Algebra = algebra;
    julia->Function_Kind = kind;
    SetUp_Fractal(julia);
    return julia;
}

TEST(Julia, BoundsFollowTheAlgebra)
{
    const struct
    {
        Vector_4D c;
        int algebra;
        double radius2;
    } cases[] = {
        {{1, 0, 0, 0}, FRACTAL_QUATERNION, 4},  // min(2 + 1e-7, 2)
        {{0, 0, 0, 0}, FRACTAL_QUATERNION, (1 + 1e-7) * (1 + 1e-7)},
        {{0.3, 0, 0.4, 0}, FRACTAL_QUATERNION, (1.5 + 1e-7) * (1.5 + 1e-7)},
        {{0.3, 0, 0.4, 0}, FRACTAL_HYPERCOMPLEX, 16},
    };
    for (const auto& c : cases) {
        Fractal_Struct* julia = Julia(c.c, c.algebra);
        EXPECT_DOUBLE_EQ(julia->Radius2, c.radius2);
        EXPECT_DOUBLE_EQ(julia->Escape_Limit, c.radius2);
        Destroy_Object(julia);
    }
}

TEST(Julia, StacksGrowToTheLargestIterationCount)
{
    Free_Iteration_Stack();
    Fractal_Struct* a = Create_Fractal();
    a->Max_Iteration = 50;
    SetUp_Fractal(a);
    Fractal_Struct* b = Create_Fractal();
    b->Max_Iteration = 10;
    SetUp_Fractal(b);
    EXPECT_EQ(Fractal_Stacks.capacity, 50u);
    Free_Iteration_Stack();
    EXPECT_EQ(Fractal_Stacks.capacity, 0u);
    EXPECT_EQ(Fractal_Stacks.x, nullptr);
    Destroy_Object(a);
    Destroy_Object(b);
}

TEST(Julia, DistanceEstimates)
{
    Fractal_Struct* ball = Julia({0, 0, 0, 0});
    double distance = 0;
    // Escaped before the first step: ln(H) sqrt(H) / 2 / |q0| with H = 9.
    EXPECT_EQ(ball->Derivative_Iteration_Function({3, 0, 0}, *ball, distance), 0);
    EXPECT_DOUBLE_EQ(distance, std::log(9.0) * 3 * 0.5 / 3);
    // Inside, the step is the precision.
    EXPECT_EQ(ball->Derivative_Iteration_Function({0.5, 0, 0}, *ball, distance), 1);
    EXPECT_EQ(distance, ball->Precision);
    Destroy_Object(ball);

    Fractal_Struct* cube = Julia({0, 0, 0, 0}, FRACTAL_QUATERNION, FRACTAL_FUNC_CUBE);
    EXPECT_EQ(cube->Derivative_Iteration_Function({0, 2, 0}, *cube, distance), 0);
    EXPECT_DOUBLE_EQ(distance, std::log(4.0) * 2 / 3.0 / 2);
    Destroy_Object(cube);
}

TEST(Julia, HypercomplexKindsThatAgree)
{
    // The cube kind iterates the square, and pwr (2, 0) is the square too.
    Fractal_Struct* square = Julia({0.3, -0.2, 0.1, 0.05}, FRACTAL_HYPERCOMPLEX);
    Fractal_Struct* cube = Julia({0.3, -0.2, 0.1, 0.05}, FRACTAL_HYPERCOMPLEX, FRACTAL_FUNC_CUBE);
    Fractal_Struct* power = Create_Fractal();
    power->Julia_Parameter = {0.3, -0.2, 0.1, 0.05};
    power->Algebra = FRACTAL_HYPERCOMPLEX;
    power->Function_Kind = FRACTAL_FUNC_PWR;
    power->Power_Exponent = {2, 0};
    SetUp_Fractal(power);
    for (double x = -1.2; x <= 1.2; x += 0.3)
        for (double y = -1.2; y <= 1.2; y += 0.4)
            for (double z = -1.0; z <= 1.0; z += 0.5) {
                const Vector p(x, y, z);
                const int inside = square->Iteration_Function(p, *square);
                EXPECT_EQ(cube->Iteration_Function(p, *cube), inside);
                // The power goes through logarithms: only points well away from the boundary agree.
                int far = 1;
                for (const Vector& q : {p * 0.999, p * 1.001})
                    far &= power->Iteration_Function(q, *power) == inside;
                if (far) {
                    EXPECT_EQ(power->Iteration_Function(p, *power), inside) << x << " " << y << " " << z;
                }
            }
    // Their gradients differ by the square's factor 2 per step after the first.
    const Vector p(0.1, 0.2, -0.1);
    ASSERT_EQ(square->Iteration_Function(p, *square), 1);
    Vector g_square, g_cube;
    square->Normal_Function(g_square, 5, *square);
    cube->Normal_Function(g_cube, 5, *cube);
    EXPECT_LT(Length(g_square - g_cube * 16.0), 1e-12 * Length(g_square));
    Destroy_Object(square);
    Destroy_Object(cube);
    Destroy_Object(power);
}

// atanh leaves its result alone at 1; on the first step of an iteration that result is 0.
TEST(Julia, AnUnwrittenFunctionValueStartsAtZero)
{
    Fractal_Struct* julia = Julia({0, 0, 0, 0}, FRACTAL_HYPERCOMPLEX, FRACTAL_FUNC_ATANH);
    EXPECT_EQ(julia->Iteration_Function({1, 0, 0}, *julia), 1);  // both parts are 1: q1 = 0, and so on
    for (int i = 1; i <= julia->Max_Iteration; i++) {
        EXPECT_EQ(Fractal_Stacks.x[i], 0.0) << i;
        EXPECT_EQ(Fractal_Stacks.y[i], 0.0) << i;
    }
    Destroy_Object(julia);
}

TEST(Julia, ComplexPowerUnderflowsToZero)
{
    cmplx result{5, 5};
    Complex_Power(result, {1e-100, 0}, {4, 0});  // ln(a) b is about -921
    EXPECT_EQ(result.x, 0.0);
    EXPECT_EQ(result.y, 0.0);
    Complex_Power(result, {0, 0}, {2, 0});
    EXPECT_EQ(result.x, 0.0);
    Complex_Power(result, {0, 2}, {2, 0});  // (2i)^2 = -4
    EXPECT_NEAR(result.x, -4, 1e-12);
    EXPECT_NEAR(result.y, 0, 1e-12);
}

// Inside a CSG every change of state is pushed, each with the depth of its own point. The set of
// q^2 - 0.2 reaches z = 0.985 on the z axis, well inside its bounding sphere of radius 1.2.
TEST(Julia, EveryHitOfACsgChildHasItsOwnDepth)
{
    Fractal_Struct* julia = Julia({-0.2, 0, 0, 0});
    julia->Type |= CSG_CHILD_TYPE_FLAG;
    const Ray_Struct ray({0.1, 0.2, -5}, {0, 0, 1});
    Local_IStack stack;
    ASSERT_TRUE(julia->Methods->All_Intersections(julia, ray, *stack));
    ASSERT_EQ(stack->Top, 2u);
    const istk_entry& entry = stack->Stack_Entries[0];
    const istk_entry& exit = stack->Stack_Entries[1];
    EXPECT_GT(exit.Depth, entry.Depth + 1);
    for (const istk_entry& hit : {entry, exit}) {
        EXPECT_LT(Length(hit.Point - (ray.Origin + ray.Direction * hit.Depth)), 1e-9);
        EXPECT_NE(Inside_Object(Ray_Point_At(ray, hit.Depth - 1e-4), julia),
                  Inside_Object(Ray_Point_At(ray, hit.Depth + 1e-4), julia));
    }
    Destroy_Object(julia);
}

TEST(Julia, Statements)
{
    const std::string ball = "julia_fractal { <0, 0, 0, 0> pigment { P } translate z*3 }";
    const struct
    {
        std::string scene;
        std::vector<std::pair<std::pair<int, int>, Pixel>> pixels;
    } cases[] = {
        {ball, {{{4, 4}, RED}, {{1, 1}, BLACK}}},
        {"julia_fractal { <0, 0, 0, 0> quaternion cube max_iteration 7.9 precision 0.5 pigment { P } translate z*3 }",
         {{{4, 4}, RED}, {{1, 1}, BLACK}}},
        // The slice through the ball's centre, tilted: still a ball of radius 1.
        {"julia_fractal { <0, 0, 0, 0> slice <0, 1, 0, 1>, 0 pigment { P } translate z*3 }", {{{4, 4}, RED}}},
        // Cut out of a large box, the ball does not shrink the box: the box's far corners still show.
        {"difference { box { <-3, -3, 4>, <3, 3, 10> } julia_fractal { <0, 0, 0, 0> translate z*4 } pigment { P } }",
         {{{4, 4}, RED}, {{1, 1}, RED}, {{7, 7}, RED}}},
        // Rays that start inside with a step too small to move end at once.
        {"julia_fractal { <0, 0, 0, 0> precision 1e300 pigment { P } }", {}},
        {"julia_fractal { <0, 0, 0, 0> precision 1e300 pigment { P } }\n"
         "union { julia_fractal { <0, 0, 0, 0> precision 1e300 translate z*3 } sphere { 100, 1 } pigment { P } }",
         {}},
    };
    for (const auto& [scene, pixels] : cases) {
        const Render render = Render_Scene(scene, {"+MB1"});  // bounding boxes in use
        ASSERT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
        ASSERT_EQ(render.pixels.size(), size_t{SIZE * SIZE}) << scene;
        for (const auto& [where, colour] : pixels)
            EXPECT_EQ(render.at(where.first, where.second), colour) << scene << " at " << where.first;
    }

    // Every hypercomplex function renders.
    for (const char* kind : {"sqr", "cube", "reciprocal", "exp", "ln", "sin", "asin", "cos", "acos", "tan", "atan",
                             "sinh", "asinh", "cosh", "acosh", "tanh", "atanh", "pwr(2, 0.5)"}) {
        const std::string scene = "julia_fractal { <0.3, 0.2, -0.1, 0> hypercomplex " + std::string(kind) +
                                  " max_iteration 6 pigment { P } translate z*4 }";
        const Render render = Render_Scene(scene);
        EXPECT_EQ(render.run.exit_code, 0) << scene << "\n" << render.run.err;
    }
}

TEST(Julia, StatementErrors)
{
    const struct
    {
        const char* scene;
        const char* message;
    } cases[] = {
        {"julia_fractal { <0, 0, 0, 0> slice <0, 0, 1, 0>, 0 }", "Slice t component is zero."},
        {"julia_fractal { <0, 0, 0, 0> slice <0, 0, 0, 0>, 0 }", "Slice vector is zero."},
        {"julia_fractal { <0, 0, 0, 0> 3 }", "fractal keyword"},
        {"julia_fractal { <0, 0, 0, 0> abs }", "fractal keyword"},
        {"julia_fractal { <0, 0, 0, 0> quaternion sin }", "Illegal function: quaternion only supports sqr and cube"},
        {"julia_fractal { <0, 0, 0, 0> reciprocal }", "Illegal function: quaternion only supports sqr and cube"},
    };
    for (const auto& c : cases) {
        const Render render = Render_Scene(c.scene);
        EXPECT_EQ(render.run.exit_code, 1) << c.scene;
        EXPECT_TRUE(Contains(render.run.err, c.message)) << c.scene << "\n" << render.run.err;
    }
}

// A scene's number that sizes memory beyond what the process may have is refused with the out-of-memory
// error before any of it is taken: the julia fractal's four iteration stacks of max_iteration + 1 doubles,
// a function image's 16-bit samples.
TEST(Julia, AStackThatCannotBeHadIsRefusedFirst)
{
    if (ADDRESS_SANITIZER)
        GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
    const struct
    {
        const char* scene;
        const char* message;
    } cases[] = {
        // max_iteration stops at the largest int: 4 stacks of 2^31 doubles.
        {"julia_fractal { <0, 0, 0, 0> max_iteration 1e30 }",
         "Parse Error: Out of memory.  Cannot allocate 68719476736 bytes for fractal stack."},
        {"julia_fractal { <0, 0, 0, 0> max_iteration 15e6 }",
         "Parse Error: Out of memory.  Cannot allocate 480000032 bytes for fractal stack."},
        {"height_field { function 100000, 100000 { x } }",
         "Parse Error: Out of memory.  Cannot allocate 20000000000 bytes for function image."},
    };
    for (const auto& [scene, message] : cases) {
        Sandbox box;
        box.write("scene.qvx", std::string("camera { location <0, 0, -5> look_at 0 }\n") + scene + "\n");
        const Run_Result run =
            box.shell("ulimit -v 400000; exec '" + Program_Path() + "' +Iscene.qvx -D +W8 +H8 +FP +Oout.ppm");
        ASSERT_FALSE(run.timed_out) << scene;
        EXPECT_EQ(run.exit_code, 1) << scene << "\n" << run.err;
        EXPECT_TRUE(Contains(run.err, message)) << scene << "\n" << run.err;
    }
}

}  // namespace
