// The julia fractal: the 3-D slice of a 4-D julia set in the quaternion or the hypercomplex algebra. A
// point lies inside when its iterates do not escape within Max_Iteration steps. A ray marches through
// the bounding sphere by a distance estimate and refines each change of state by bisection; the normal is
// found from the iterates when a hit is pushed.
#pragma once

#include "foundation/objects.h"
#include "foundation/vector.h"

struct cmplx
{
    double x = 0.0;  // real part
    double y = 0.0;  // imaginary part
};

enum Fractal_Algebra : int
{
    FRACTAL_QUATERNION = 0,
    FRACTAL_HYPERCOMPLEX = 1,
};

// 0 to 14 are the entries of Complex_Function_List.
enum Fractal_Function : int
{
    FRACTAL_FUNC_EXP = 0,
    FRACTAL_FUNC_LN = 1,
    FRACTAL_FUNC_SIN = 2,
    FRACTAL_FUNC_ASIN = 3,
    FRACTAL_FUNC_COS = 4,
    FRACTAL_FUNC_ACOS = 5,
    FRACTAL_FUNC_TAN = 6,
    FRACTAL_FUNC_ATAN = 7,
    FRACTAL_FUNC_SINH = 8,
    FRACTAL_FUNC_ASINH = 9,
    FRACTAL_FUNC_COSH = 10,
    FRACTAL_FUNC_ACOSH = 11,
    FRACTAL_FUNC_TANH = 12,
    FRACTAL_FUNC_ATANH = 13,
    FRACTAL_FUNC_PWR = 14,
    FRACTAL_FUNC_SQR = 15,
    FRACTAL_FUNC_CUBE = 16,
    FRACTAL_FUNC_RECIPROCAL = 17,
};

struct Fractal_Struct;
using Fractal_Iteration = int (*)(const Vector& point, const Fractal_Struct& fractal);
using Fractal_Distance_Iteration = int (*)(const Vector& point, const Fractal_Struct& fractal, double& distance);
using Fractal_Normal_Calc = void (*)(Vector& result, int count, const Fractal_Struct& fractal);
using Fractal_Bound = bool (*)(const Ray_Struct& ray, const Fractal_Struct& fractal, double& depth1, double& depth2);
using Complex_Function = void (*)(cmplx& result, const cmplx& z);

struct Fractal_Struct : Object_Struct
{
    Vector Center;  // of the bounding sphere; the origin
    Vector_4D Julia_Parameter{1.0, 0.0, 0.0, 0.0};
    Vector_4D Slice_Normal{0.0, 0.0, 0.0, 1.0};  // the slice: Slice_Normal . q = Slice_Distance
    double Slice_Distance = 0.0;
    double Escape_Limit = 4.0;  // squared norm above which an iterate has escaped
    int Max_Iteration = 20;
    double Precision = 0.05;  // the smallest march step
    int Inverted = 0;         // in place of INVERTED_FLAG, which would flip the normal
    int Algebra = FRACTAL_QUATERNION;
    int Function_Kind = FRACTAL_FUNC_SQR;
    cmplx Power_Exponent;
    Fractal_Normal_Calc Normal_Function = nullptr;
    Fractal_Iteration Iteration_Function = nullptr;
    Fractal_Distance_Iteration Derivative_Iteration_Function = nullptr;
    Fractal_Bound Bound_Function = nullptr;
    Complex_Function Complex_Function_Pointer = nullptr;
    double Radius2 = 0.0;  // of the bounding sphere

    static constexpr const char* What = "Fractal Set";  // the allocation
};

extern const Methods_Struct Fractal_Methods;

Fractal_Struct* Create_Fractal();
// Chooses the iteration functions from Algebra and Function_Kind, sizes the iteration stacks and sets the
// box. "Illegal function: quaternion only supports sqr and cube" and "Algebra unknown in fractal." are
// fatal.
void SetUp_Fractal(Fractal_Struct* fractal);
void Compute_Fractal_BBox(Fractal_Struct* fractal);

// The iterates of the last iteration, shared by every fractal: index 0 to Max_Iteration.
void Allocate_Iteration_Stack(int n);
void Free_Iteration_Stack();  // at the end of each frame
