// The parametric surface: the points (x(u,v), y(u,v), z(u,v)) of three user functions over a uv
// rectangle, inside a box or sphere container. A ray is tested by subdividing the rectangle: each piece is
// bounded on every axis from its corner values and the slope bound max_gradient, pieces whose bounds the
// ray misses are dropped, and the first piece smaller than the accuracy is the hit. It has no inside.
#pragma once

#include "foundation/objects.h"
#include "function/fnqvxfpu.h"
#include "shapes/isosurf.h"

constexpr char PRECOMPUTE_X = 1;
constexpr char PRECOMPUTE_Y = 2;
constexpr char PRECOMPUTE_Z = 4;
constexpr int MAX_PRECOMPUTE_DEPTH = 20;

// Bounds of the first levels of the subdivision, per axis, by sector number; shared by copies.
struct PrecompParValues_Struct
{
    int References = 1;
    int Depth = 0;
    char Flags = 0;
    double* Low[3] = {nullptr, nullptr, nullptr};
    double* Hi[3] = {nullptr, nullptr, nullptr};
};

struct Parametric_Struct : Object_Struct
{
    Function_ID* Function[3] = {nullptr, nullptr, nullptr};  // x, y and z of (u, v)
    double U_Min = 0.0, U_Max = 1.0, V_Min = 0.0, V_Max = 1.0;
    double Accuracy = 0.001;
    double Max_Gradient = 1.0;
    int Container_Kind = CONTAINER_BOX;
    Vector Container[2] = {Vector(-1.0, -1.0, -1.0), Vector(1.0, 1.0, 1.0)};
    PrecompParValues_Struct* Precomputed = nullptr;
    UV_Vect Hit_UV;  // of the last hit found, read by the normal

    static constexpr const char* What = "parametric";
};

extern const Methods_Struct Parametric_Methods;

Parametric_Struct* Create_Parametric();
void Compute_Parametric_BBox(Parametric_Struct* surface);
// "Precompute: invalid depth" outside 1..20.
PrecompParValues_Struct* Precompute_Parametric_Values(Parametric_Struct* surface, char flags, int depth);
PrecompParValues_Struct* Copy_PrecompParVal(PrecompParValues_Struct* table);
void Destroy_PrecompParVal(PrecompParValues_Struct* table);

double Evaluate_Function_UV(const Function_ID& function, const UV_Vect& uv);
// The bound of a function with slope at most max_gradient over the piece [lo, hi], less `offset`.
void Evaluate_Function_Interval_UV(const Function_ID& function, double offset, const UV_Vect& lo, const UV_Vect& hi,
                                   double max_gradient, double& out_lo, double& out_hi);
// The range of a function between two samples a and b a distance `extent` apart.
void Interval(double extent, double a, double b, double max_gradient, double& out_lo, double& out_hi);
