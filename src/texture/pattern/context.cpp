// The patterns that read the scene around the point: inside or outside an object, and the slope of the
// surface being shaded (with an optional altitude term).
#include <cmath>

#include "foundation/objects.h"
#include "texture/pattern.h"

namespace {

constexpr double INV_PI = 0.3183098861837907;
constexpr double BELOW_ONE = 1e-10;  // a value of exactly 1 is kept just below it, at the map's top end

// Component a of a vector for an axis code +1..+3, its negative for -1..-3, else the dot product.
double Along(const Vector& v, short axis, const Vector& direction)
{
    if (axis > 0)
        return v[axis - 1];
    if (axis < 0)
        return -v[-axis - 1];
    return Dot(direction, v);
}

double Wrap_Unit(double v)
{
    v = std::fmod(v, 1.0);
    return v < 0.0 ? v + 1.0 : v;
}

}  // namespace

double Object_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    Object_Struct* object = pattern->Vals.Object;
    if (object == nullptr)
        return 0.0;
    return Inside_Object(p, object) ? 1.0 : 0.0;
}

double Slope_Pattern(const Vector& p, const Pattern_Struct* pattern, const istk_entry* intersection)
{
    if (intersection == nullptr)
        return 0.0;
    const Pattern_Values& vals = pattern->Vals;
    double s = Along(intersection->Perturbed_Normal, vals.Slope_Axis, vals.Slope_Vector);
    s = s < -1.0 ? -1.0 : (s > 1.0 ? 1.0 : s);

    double v = (std::atan2(s, std::sqrt(1.0 - s * s)) * 2.0 * INV_PI + 1.0) * 0.5;
    if (vals.Slope_Range != 0.0)
        v = (v - vals.Slope_Low) / vals.Slope_Range;

    if (vals.Altitude_Weight == 0.0f)
        return v == 1.0 ? 1.0 - BELOW_ONE : Wrap_Unit(v);

    double h = Along(p, vals.Altitude_Axis, vals.Altitude_Vector);
    if (vals.Altitude_Range != 0.0)
        h = (h - vals.Altitude_Low) / vals.Altitude_Range;
    const double t = vals.Slope_Weight * v + vals.Altitude_Weight * h;
    if (t >= 1.0 && t < 1.0 + BELOW_ONE)
        return t - BELOW_ONE;
    return Wrap_Unit(t);
}
