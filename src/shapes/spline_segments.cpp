// Spline segments of the swept outlines: coefficients, ranges and crossing counts.
#include "shapes/spline_segments.h"

#include <algorithm>

#include "foundation/bbox.h"
#include "foundation/polysolv.h"

namespace {

constexpr double JOINT_EPSILON = 1e-9;  // a root this near an end lying on the line is that end

// Whether the curve lies above the level just inside the segment from its start (or, with at_end, just
// before its end), found from the first derivative that does not vanish there.
bool Leaves_Upwards(const Spline_Segment& s, int axis, bool at_end)
{
    const double a = s.A[axis], b = s.B[axis], c = s.C[axis];
    if (!at_end) {
        // Just after t = 0 the lowest power with a non-zero coefficient decides the sign. A curve
        // that stays on the level counts as not above it, here and at the end.
        if (c != 0.0)
            return c > 0.0;
        if (b != 0.0)
            return b > 0.0;
        return a > 0.0;
    }
    // For (1 − t)², with a = 0, b = 1 and c = −2, the slope at the end is 0 and the second
    // derivative 2, so the curve comes down to the level from above.
    const double first = 3.0 * a + 2.0 * b + c;  // going back from t = 1 flips odd derivatives
    if (first != 0.0)
        return first < 0.0;
    const double second = 6.0 * a + 2.0 * b;
    if (second != 0.0)
        return second > 0.0;
    return a < 0.0;
}

}  // namespace

// The result is A·t³ + B·t² + C·t + D. End is the control point itself, not the sum of the
// coefficients, because Spline_Segment_Crossings compares it exactly with a level.
Spline_Segment Make_Spline_Segment(int spline, const UV_Vect* P)
{
    Spline_Segment s;
    switch (spline) {
    case CURVE_LINEAR:
        s.C = P[1] - P[0];
        s.D = P[0];
        s.End = P[1];
        break;
    case CURVE_QUADRATIC:
        // The curve runs from P[1] to P[2]; P[0] only sets the slope at the start.
        s.B = 0.5 * P[0] - P[1] + 0.5 * P[2];
        s.C = 0.5 * (P[2] - P[0]);
        s.D = P[1];
        s.End = P[2];
        break;
    case CURVE_CUBIC:
        s.A = -0.5 * P[0] + 1.5 * P[1] - 1.5 * P[2] + 0.5 * P[3];
        s.B = P[0] - 2.5 * P[1] + 2.0 * P[2] - 0.5 * P[3];
        s.C = 0.5 * (P[2] - P[0]);
        s.D = P[1];
        s.End = P[2];
        break;
    default:  // Bezier
        // The parameter runs backwards here: t = 0 is P[3] and t = 1 is P[0].
        s.A = P[0] - 3.0 * P[1] + 3.0 * P[2] - P[3];
        s.B = 3.0 * P[1] - 6.0 * P[2] + 3.0 * P[3];
        s.C = 3.0 * (P[2] - P[3]);
        s.D = P[3];
        s.End = P[0];
        break;
    }
    return s;
}

void Spline_Segment_Range(const Spline_Segment& segment, int spline, const UV_Vect* P, int component, double& low,
                          double& high)
{
    const auto take = [&](double value) {
        low = std::min(low, value);
        high = std::max(high, value);
    };
    // The limits passed in are overwritten, not widened.
    low = BOUND_HUGE;
    high = -BOUND_HUGE;
    switch (spline) {
    case CURVE_LINEAR:
        take(P[0][component]);
        take(P[1][component]);
        return;
    // A Bezier curve stays within the hull of its control points, so their range encloses it but
    // may be wider than the curve.
    case CURVE_BEZIER:
        for (int i = 0; i < 4; i++)
            take(P[i][component]);
        return;
    default:
        break;
    }
    take(segment.D[component]);
    take(segment.End[component]);
    const double c[3] = {3.0 * segment.A[component], 2.0 * segment.B[component], segment.C[component]};
    double roots[2];
    const int n = Solve_Polynomial(2, c, roots, 0, 0.0);
    for (int i = 0; i < n; i++)
        if (roots[i] >= 0.0 && roots[i] <= 1.0)
            take(segment.Value(component, roots[i]));
}

int Spline_Segment_Crossings(const Spline_Segment& s, int level_axis, double level, double from, bool sturm)
{
    const int other = 1 - level_axis;
    // A joint on the line belongs to two segments, so roots near it are skipped and each segment
    // counts its own end only if it lies above the line there. Passing through gives 1, touching
    // from below 0 and touching from above 2, so the parity stays right.
    const bool start_on_line = s.D[level_axis] == level;
    const bool end_on_line = s.End[level_axis] == level;

    const double c[4] = {s.A[level_axis], s.B[level_axis], s.C[level_axis], s.D[level_axis] - level};
    double roots[3];
    const int n = Solve_Polynomial(3, c, roots, sturm ? 1 : 0, 0.0);
    int count = 0;
    for (int i = 0; i < n; i++) {
        const double t = roots[i];
        if (t < 0.0 || t > 1.0 || (start_on_line && t < JOINT_EPSILON) || (end_on_line && t > 1.0 - JOINT_EPSILON))
            continue;
        if (s.Value(other, t) >= from)
            count++;
    }
    if (start_on_line && Leaves_Upwards(s, level_axis, false) && s.D[other] >= from)
        count++;
    if (end_on_line && Leaves_Upwards(s, level_axis, true) && s.End[other] >= from)
        count++;
    return count;
}
