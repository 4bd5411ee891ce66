// Pattern evaluation: the pattern function of the type, then frequency and phase, then the wave shape;
// and the search for the two blend-map entries around a value.
#include <cmath>

#include "foundation/userio.h"
#include "function/fnqvxfpu.h"
#include "texture/densfile.h"
#include "texture/image_maps.h"
#include "texture/noise.h"
#include "texture/pattern.h"

namespace {

// Not 1: a value of exactly 1 at frequency 1 and phase 0 stays 1 and reaches the last map entry.
constexpr double FREQUENCY_PERIOD = 1.00001;

// A type without an evaluation of its own (an image map, say, is looked up by its caller).
[[noreturn]] void Refuse_Pattern()
{
    Error("Problem in Evaluate_TPat.");
}

// A user function of x, y, z, run on the pattern's own context (made on first use): the function may be
// reached from inside another evaluation, whose locals it must not overwrite. Values above 1 wrap.
double Function_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    auto& vals = const_cast<Pattern_Struct*>(pattern)->Vals;
    if (vals.Fn_Context == nullptr)
        vals.Fn_Context = QVXFPU_NewContext();
    FPUContext_Struct* previous = QVXFPU_SwitchContext(static_cast<FPUContext_Struct*>(vals.Fn_Context));
    QVXFPU_SetLocal_XYZ(p.x, p.y, p.z);
    const double value = QVXFPU_RunDefault(*vals.Function);
    QVXFPU_SwitchContext(previous);
    return value > 1.0 ? std::fmod(value, 1.0) : value;
}

double Pattern_Function_Value(Pattern_Struct* pattern, const Vector& p, const istk_entry* intersection)
{
    switch (pattern->Type) {
    case PATTERN_BUMPS:
    case PATTERN_BOZO:
    case PATTERN_SPOTTED:
        return Noise(p, pattern);
    case PATTERN_AGATE:
        return Agate_Pattern(p, pattern);
    case PATTERN_BOXED:
        return Boxed_Pattern(p);
    case PATTERN_BRICK:
        return Brick_Pattern(p, pattern);
    case PATTERN_CELLS:
        return Cells_Pattern(p);
    case PATTERN_CHECKER:
        return Checker_Pattern(p);
    case PATTERN_CRACKLE:
        return Crackle_Pattern(p, pattern);
    case PATTERN_DENSITY_FILE:
        return Density_Pattern(p, pattern);
    case PATTERN_JULIA:
    case PATTERN_JULIA3:
    case PATTERN_JULIA4:
    case PATTERN_JULIAX:
    case PATTERN_MANDEL:
    case PATTERN_MANDEL3:
    case PATTERN_MANDEL4:
    case PATTERN_MANDELX:
    case PATTERN_MAGNET1M:
    case PATTERN_MAGNET1J:
    case PATTERN_MAGNET2M:
    case PATTERN_MAGNET2J:
        return Fractal_Pattern(p, pattern);
    case PATTERN_OBJECT:
        return Object_Pattern(p, pattern);
    case PATTERN_SLOPE:
        return Slope_Pattern(p, pattern, intersection);
    case PATTERN_CYLINDRICAL:
        return Cylindrical_Pattern(p);
    case PATTERN_DENTS:
        return Dents_Pattern(p, pattern);
    case PATTERN_FUNCTION:
        return Function_Pattern(p, pattern);
    case PATTERN_GRADIENT:
        return Gradient_Pattern(p, pattern);
    case PATTERN_GRANITE:
        return Granite_Pattern(p, pattern);
    case PATTERN_HEXAGON:
        return Hexagon_Pattern(p);
    case PATTERN_IMAGE_PATTERN:
        return image_pattern(p, pattern);
    case PATTERN_LEOPARD:
        return Leopard_Pattern(p);
    case PATTERN_MARBLE:
        return Marble_Pattern(p, pattern);
    case PATTERN_ONION:
        return Onion_Pattern(p);
    case PATTERN_PIGMENT_PATTERN:
        return Pigment_Pattern(p, pattern, intersection);
    case PATTERN_PLANAR:
        return Planar_Pattern(p);
    case PATTERN_QUILTED:
        return Quilted_Pattern(p, pattern);
    case PATTERN_RADIAL:
        return Radial_Pattern(p);
    case PATTERN_RIPPLES:
        return Ripples_Pattern(p, pattern);
    case PATTERN_SPHERICAL:
        return Spherical_Pattern(p);
    case PATTERN_SPIRAL1:
        return Spiral1_Pattern(p, pattern);
    case PATTERN_SPIRAL2:
        return Spiral2_Pattern(p, pattern);
    case PATTERN_WAVES:
        return Waves_Pattern(p, pattern);
    case PATTERN_WOOD:
        return Wood_Pattern(p, pattern);
    case PATTERN_WRINKLES:
        return Wrinkles_Pattern(p, pattern);
    default:
        Refuse_Pattern();
    }
}

// A pattern value that is not a number or infinite matches no map entry; it counts as 0.
inline double Finite_Or_Zero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

double Wave_Shape(const Pattern_Struct& pattern, double value)
{
    switch (pattern.Wave_Type) {
    case WAVE_RAMP:
        return value;
    case WAVE_SINE:
        return (cycloidal(value) + 1.0) * 0.5;
    case WAVE_TRIANGLE:
        return Triangle_Wave(value);
    case WAVE_SCALLOP:
        return std::fabs(cycloidal(value * 0.5));
    case WAVE_CUBIC:
        return value * value * (3.0 - 2.0 * value);
    case WAVE_POLY:
        return std::pow(value, static_cast<double>(pattern.Exponent));
    default:
        Error("Unknown Wave Type %d.", pattern.Wave_Type);
    }
}

}  // namespace

double Evaluate_TPat(Pattern_Struct* pattern, const Vector& EPoint, const istk_entry* intersection)
{
    double value = Finite_Or_Zero(Pattern_Function_Value(pattern, EPoint, intersection));

    if (pattern->Frequency != 0.0f)
        value = std::fmod(value * pattern->Frequency + pattern->Phase, FREQUENCY_PERIOD);
    if (value < 0.0)
        value -= std::floor(value);

    return Finite_Or_Zero(Wave_Shape(*pattern, value));
}

void Search_Blend_Map(double value, const Blend_Map_Struct* map, Blend_Map_Entry** Prev, Blend_Map_Entry** Cur)
{
    Blend_Map_Entry* entries = map->Map_Entries;
    const size_t last = map->Number_Of_Entries - 1;

    if (value >= entries[last].Value) {
        *Prev = *Cur = &entries[last];
        return;
    }

    // The walk ends at the last entry whatever the value.
    size_t i = 0;
    while (i < last && value > entries[i].Value)
        i++;
    *Cur = &entries[i];
    *Prev = &entries[i > 0 ? i - 1 : 0];
    if (value == entries[i].Value)
        *Prev = *Cur;
}
