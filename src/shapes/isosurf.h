// The isosurface: where a user function of x, y, z equals a threshold, cut out of a box or sphere
// container. A ray is searched inside the container by subdividing its depth range under a bound on the
// function's rate of change (max_gradient): an interval whose end values cannot reach the threshold is
// skipped whole.
#pragma once

#include "foundation/objects.h"
#include "function/fnqvxfpu.h"

constexpr int CONTAINER_BOX = 0;
constexpr int CONTAINER_SPHERE = 1;

// What the copies of one isosurface learn about its gradient, for the advice at the end of the frame.
struct IsoSurface_Gradient_Struct
{
    int Use_Count = 1;
    double Max_Gradient_Set = 0.0;
    double Max_Gradient_Found = 0.0;
    double Max_Evaluated = 0.0;
    double Evaluate_Count = 0.0;
    double Evaluate_Sum = 0.0;
    double Max_Variation = 0.0;
};

struct IsoSurface_Struct : Object_Struct
{
    Function_ID* Function = nullptr;
    double Max_Gradient = 1.1;
    double Gradient_Found = 0.0;
    double Threshold = 0.0;
    double Accuracy = 0.001;
    double Evaluate_Params[3] = {0.0, 0.0, 0.0};  // lower bound, factor, decay
    int Max_Trace = 1;
    int Function_Sign = 1;
    char Closed = 1;
    char Evaluate = 0;
    int Container_Kind = CONTAINER_BOX;
    // Box: the corners. Sphere: the centre, and the radius in the first component of the second.
    Vector Container[2] = {Vector(-1.0, -1.0, -1.0), Vector(1.0, 1.0, 1.0)};
    // During a search the object-space ray; afterwards the ends of the last segment proven empty.
    Vector Cache_Start;
    Vector Cache_End;
    double Direction_Length = 0.0;
    double Root_Depth = 0.0;
    double Min_Value = 0.0;
    IsoSurface_Gradient_Struct* Gradient_Record = nullptr;
    char Cache_Valid = 0;

    static constexpr const char* What = "isosurface";
};

extern const Methods_Struct IsoSurface_Methods;

IsoSurface_Struct* Create_IsoSurface();
void Compute_IsoSurface_BBox(IsoSurface_Struct* iso);
