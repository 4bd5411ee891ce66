// The 2-D curve segments that the lathe and the prism sweep: each is a cubic polynomial per component in a
// parameter t from 0 to 1, made from four points by the spline kind. Both shapes also bound their
// segments and count the crossings of an outline with a line in the same way.
#pragma once

#include "foundation/vector.h"

inline constexpr int CURVE_LINEAR = 1;
inline constexpr int CURVE_QUADRATIC = 2;
inline constexpr int CURVE_CUBIC = 3;
inline constexpr int CURVE_BEZIER = 4;

// value(t) = A·t³ + B·t² + C·t + D, componentwise. End is the point the segment runs to, as given: the
// polynomial at t = 1 may miss it by a rounding.
struct Spline_Segment
{
    UV_Vect A, B, C, D;
    UV_Vect End;

    double Value(int component, double t) const
    {
        return ((A[component] * t + B[component]) * t + C[component]) * t + D[component];
    }
    double Slope(int component, double t) const
    {
        return (3.0 * A[component] * t + 2.0 * B[component]) * t + C[component];
    }
};

// The segment of the spline kind over the points P[0..3] (those the kind reads). Linear runs from P0 to
// P1; quadratic and cubic from P1 to P2; Bezier from P3 at t = 0 to P0 at t = 1.
Spline_Segment Make_Spline_Segment(int spline, const UV_Vect* P);

// The range [low, high] of one component over the segment: the points for linear and Bezier, the end
// points and the turning points inside [0, 1] for quadratic and cubic.
void Spline_Segment_Range(const Spline_Segment& segment, int spline, const UV_Vect* P, int component, double& low,
                          double& high);

// The crossings of the segment with the line where component `level_axis` equals level, counted where the
// other component is at least `from`. An end lying exactly on the line counts only when the curve leaves
// it upwards into the segment: a joint that the outline passes through counts once, one it only touches
// an even number of times, as a polygon's half-open edges count.
int Spline_Segment_Crossings(const Spline_Segment& segment, int level_axis, double level, double from, bool sturm);
