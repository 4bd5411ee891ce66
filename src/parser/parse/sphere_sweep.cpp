// The parser of the sphere sweep: its interpolation, the modelling spheres and the depth tolerance.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "shapes/sphsweep.h"

// `sphere_sweep { kind, count, <centre>, radius ... [tolerance t] }`
Object_Struct* Parse_Sphere_Sweep()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Sphere_Sweep_Struct* sweep = Create_Sphere_Sweep();

    Get_Token();
    switch (Token.Token_Id) {
    case LINEAR_SPLINE_TOKEN:
        sweep->Interpolation = SWEEP_INTERP_LINEAR;
        break;
    case CUBIC_SPLINE_TOKEN:
        sweep->Interpolation = SWEEP_INTERP_CATMULL_ROM;
        break;
    case B_SPLINE_TOKEN:
        sweep->Interpolation = SWEEP_INTERP_B_SPLINE;
        break;
    default:
        Unget_Token();
        break;
    }
    if (sweep->Interpolation == -1)
        Error("Invalid type of interpolation.");

    Parse_Comma();
    const int count = Truncate_To_Int(Parse_Float());
    // Fewer spheres make no segment: the count is checked before anything is allocated.
    if (count < Sphere_Sweep_Minimum(sweep->Interpolation))
        Error("Too few spheres in sphere sweep.");
    // Read into a growing list first: a count far beyond the spheres written ends at the first one
    // missing, not in a huge allocation.
    std::vector<Sphere_Sweep_Sphere_Struct, Counting_Allocator<Sphere_Sweep_Sphere_Struct>> spheres;
    for (int i = 0; i < count; i++) {
        Sphere_Sweep_Sphere_Struct& sphere = spheres.emplace_back();
        Parse_Comma();
        Parse_Vector(sphere.Center);
        Parse_Comma();
        sphere.Radius = Parse_Float();
    }
    sweep->Number_Of_Modeling_Spheres = count;
    sweep->Modeling_Spheres =
        New_Counted_Array<Sphere_Sweep_Sphere_Struct>(static_cast<size_t>(count), "sphere sweep modeling spheres");
    std::copy(spheres.begin(), spheres.end(), sweep->Modeling_Spheres);

    Get_Token();
    if (Token.Token_Id == TOLERANCE_TOKEN)
        sweep->Depth_Tolerance = Parse_Float();
    else
        Unget_Token();
    // A negative tolerance would keep hits behind the ray and at its very origin, where a search that
    // moves on from hit to hit stands still.
    if (!(sweep->Depth_Tolerance >= 0.0)) {
        Warning(0, "Sphere sweep 'tolerance' is negative. Using 1e-6 (default).");
        sweep->Depth_Tolerance = DEFAULT_SWEEP_TOLERANCE;
    }

    Compute_Sphere_Sweep(sweep);
    Compute_Sphere_Sweep_BBox(sweep);
    Parse_Object_Mods(sweep);
    return sweep;
}
