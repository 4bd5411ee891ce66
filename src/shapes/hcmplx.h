// The per-algebra functions of the julia fractal: for each algebra and function kind an iteration that
// decides inside, one that also estimates the distance to the set, a normal from the stored iterates, and
// the bounding test; and the complex functions that the hypercomplex kinds apply. All of them share the
// iteration stacks and the march's direction and precision below: one iteration at a time.
#pragma once

#include <cstddef>

#include "shapes/fractal.h"

// The iterates q0 ... q(n) of the last iteration, component by component.
struct Iteration_Stacks
{
    double* x = nullptr;
    double* y = nullptr;
    double* z = nullptr;
    double* w = nullptr;
    size_t capacity = 0;  // the largest n the stacks hold; 0 when freed
};
extern Iteration_Stacks Fractal_Stacks;
// Set by each intersection test of a fractal; read by the hypercomplex distance estimates.
extern Vector Fractal_Direction;
extern double Fractal_Precision;

// One row per algebra and function kind.
struct Fractal_Family
{
    Fractal_Iteration Iteration;
    Fractal_Distance_Iteration D_Iteration;
    Fractal_Normal_Calc Normal_Calc;
    Fractal_Bound F_Bound;
};
extern const Fractal_Family Julia_Family;              // quaternion square
extern const Fractal_Family Z3_Family;                 // quaternion cube
extern const Fractal_Family HCompl_Family;             // hypercomplex square and unknown kinds
extern const Fractal_Family HCompl_Z3_Family;          // hypercomplex cube (which iterates the square)
extern const Fractal_Family HCompl_Reciprocal_Family;  // hypercomplex reciprocal
extern const Fractal_Family HCompl_Func_Family;        // hypercomplex function 0 to 14

// Indexed by Function_Kind 0 to 14.
extern const Complex_Function Complex_Function_List[15];

void Complex_Mult(cmplx& result, const cmplx& a, const cmplx& b);
// Leaves the result as it was when the divisor is 0.
void Complex_Div(cmplx& result, const cmplx& a, const cmplx& b);
void Complex_Sqrt(cmplx& result, const cmplx& a);
void Complex_Power(cmplx& result, const cmplx& a, const cmplx& b);
