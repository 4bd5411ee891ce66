// The statements of the shapes made of user functions: isosurface and parametric.
#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/bbox.h"
#include "foundation/userio.h"
#include "foundation/vector.h"
#include "function/function.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "shapes/fpmetric.h"
#include "shapes/isosurf.h"

namespace {

// Fallback for both shapes in this file. The isosurface warning spells the number out in its text,
// so the two must change together.
constexpr double DEFAULT_ACCURACY = 0.001;
constexpr double DEFAULT_MAX_GRADIENT = 1.1;
// Both the ceiling for `max_trace` and the value that `all_intersections` stores.
constexpr int MAX_ISOSURFACE_TRACE = 10;

// `contained_by { box {...} }` or `{ sphere {...} }`, into the kind and the two vectors; true when a
// container was read. Any other token leaves the container as it was.
bool Parse_Container(int& kind, Vector container[2], Bounding_Box_Struct& bbox)
{
    Parse_Begin();
    Get_Token();
    bool read = true;
    if (Token.Token_Id == BOX_TOKEN) {
        Parse_Begin();
        Vector a, b;
        Parse_Vector(a);
        Parse_Comma();
        Parse_Vector(b);
        Parse_End();
        kind = CONTAINER_BOX;
        // The two corners may be given in any order; sorting them per axis puts the minimum in
        // container[0] and the maximum in container[1]. <1, 0, 5> and <0, 2, 3> become <0, 0, 3>
        // and <1, 2, 5>.
        for (int axis = 0; axis < 3; axis++) {
            container[0][axis] = std::min(a[axis], b[axis]);
            container[1][axis] = std::max(a[axis], b[axis]);
        }
    } else if (Token.Token_Id == SPHERE_TOKEN) {
        Parse_Begin();
        Vector centre;
        Parse_Vector(centre);
        Parse_Comma();
        const double radius = Parse_Float();
        Parse_End();
        kind = CONTAINER_SPHERE;
        container[0] = centre;
        // A sphere uses the same two vectors as a box: the centre goes in the first and the radius
        // in the x component of the second.
        container[1] = Vector(radius, 0.0, 0.0);
        // The cube around the sphere: centre <1, 2, 3> with radius 2 gives <-1, 0, 1> to <3, 4,
        // 5>.
        bbox = Make_BBox(centre - Vector(radius, radius, radius), centre + Vector(radius, radius, radius));
    } else {
        // With empty braces this token is the closing brace, which the Parse_End below still has
        // to read.
        Unget_Token();
        read = false;
    }
    Parse_End();
    return read;
}

// Cuts towards zero and limits the result to the range of a 16-bit integer: 2.9 gives 2 and 40000
// gives 32767.
int Saturate_Short(double value)
{
    // NaN has to be caught first: it would pass through the clamp, and converting it to int is
    // undefined. The 0 returned here is later raised to 1 by the `max_trace` check.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(value), -32768.0, 32767.0));
}

}  // namespace

Object_Struct* Parse_Isosurface()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    IsoSurface_Struct* iso = Create_IsoSurface();
    Get_Token();
    // The function is mandatory and comes before the optional keywords.
    if (Token.Token_Id != FUNCTION_TOKEN)
        Parse_Error(FUNCTION_TOKEN);
    iso->Function = Parse_Function();

    // Values are stored unchecked inside the loop and tested after it, so just the last value
    // given for a keyword has to be valid.
    for (bool more = true; more;) {
        Get_Token();
        switch (Token.Token_Id) {
        case MAX_GRADIENT_TOKEN:
            iso->Max_Gradient = Parse_Float();
            break;
        case ACCURACY_TOKEN:
            iso->Accuracy = Parse_Float();
            break;
        case THRESHOLD_TOKEN:
            iso->Threshold = Parse_Float();
            break;
        case MAX_TRACE_TOKEN:
            iso->Max_Trace = Saturate_Short(Parse_Float());
            break;
        case ALL_INTERSECTIONS_TOKEN:
            // Shares its field with `max_trace`, so whichever of the two keywords comes later
            // wins.
            iso->Max_Trace = MAX_ISOSURFACE_TRACE;
            break;
        case EVALUATE_TOKEN:
            iso->Evaluate = 1;
            iso->Evaluate_Params[0] = Parse_Float();
            Parse_Comma();
            iso->Evaluate_Params[1] = Parse_Float();
            Parse_Comma();
            iso->Evaluate_Params[2] = Parse_Float();
            break;
        case OPEN_TOKEN:
            iso->Closed = 0;
            break;
        case CONTAINED_BY_TOKEN:
            // Parse_Container must stay the first operand, since it consumes the braces whether or
            // not there is a transformation. The box is recomputed just when a container was read
            // and the object already has a transformation.
            if (Parse_Container(iso->Container_Kind, iso->Container, iso->BBox) && iso->Trans != nullptr)
                Compute_IsoSurface_BBox(iso);
            break;
        default:
            Unget_Token();
            more = false;
            break;
        }
    }

    // A non-positive accuracy would subdivide for ever.
    if (!(iso->Accuracy > 0.0)) {
        // The negated comparison also catches NaN, which a plain `<= 0.0` would let through.
        Warning(0, "Isosurface 'accuracy' is not positive. Using 0.001 (default).");
        iso->Accuracy = DEFAULT_ACCURACY;
    }
    if (!(iso->Max_Gradient > 0.0)) {
        Warning(0, "Isosurface 'max_gradient' is not positive. Using 1.1 (default).");
        iso->Max_Gradient = DEFAULT_MAX_GRADIENT;
    }
    // After this check and the next the value lies between 1 and 10: 15 becomes 10, while 0 and
    // negative counts become 1.
    if (iso->Max_Trace > MAX_ISOSURFACE_TRACE) {
        Warning(0, "Isosurface 'max_trace' exceeds maximum of %d. Using maximum.", MAX_ISOSURFACE_TRACE);
        iso->Max_Trace = MAX_ISOSURFACE_TRACE;
    }
    if (iso->Max_Trace <= 0) {
        Warning(0, "Isosurface 'max_trace' is not positive. Using 1 (default).");
        iso->Max_Trace = 1;
    }
    // The modifiers come after the checks, so they work on an object whose settings are already
    // corrected.
    Parse_Object_Mods(iso);
    return iso;
}

namespace {

// `function { ... }`, or an expression written without the keyword: its first token is pushed back so the
// whole expression is compiled.
Function_ID* Parse_Parametric_Function()
{
    Get_Token();
    if (Token.Token_Id == FUNCTION_TOKEN)
        return Parse_Function();
    Unget_Token();
    return Parse_FunctionContent();
}

}  // namespace

Object_Struct* Parse_Parametric()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Parametric_Struct* surface = Create_Parametric();
    // The loop variable is a reference to the pointer, so the assignment fills the surface's own
    // array. A comma is also taken after the last function, before the first corner of the
    // parameter range.
    for (Function_ID*& function : surface->Function) {
        function = Parse_Parametric_Function();
        Parse_Comma();
    }
    UV_Vect a, b;
    Parse_UV_Vect(a);
    Parse_Comma();
    Parse_UV_Vect(b);
    // The corners of the u,v rectangle may come in either order: <6, 0> and <0, 3> give u from 0
    // to 6 and v from 0 to 3.
    surface->U_Min = std::min(a.u, b.u);
    surface->U_Max = std::max(a.u, b.u);
    surface->V_Min = std::min(a.v, b.v);
    surface->V_Max = std::max(a.v, b.v);

    // The depth matters just when at least one axis bit gets set; with `axes` at 0 nothing is
    // precomputed.
    int depth = 1;
    char axes = 0;
    for (bool more = true; more;) {
        Get_Token();
        switch (Token.Token_Id) {
        case ACCURACY_TOKEN:
            surface->Accuracy = Parse_Float();
            break;
        case MAX_GRADIENT_TOKEN:
            surface->Max_Gradient = Parse_Float();
            break;
        case PRECOMPUTE_TOKEN: {
            const double value = Parse_Float();
            // Clamped before the cast so that it fits an int: 250 gives 100 and -7.5 gives -1. NaN
            // is turned into 0 separately, because the clamp would not stop it.
            depth = std::isnan(value) ? 0 : static_cast<int>(std::clamp(std::trunc(value), -1.0, 100.0));
            // The axis letters are optional but are looked for in the order x, y, z. For `x, z`
            // the second round finds z, pushes it back, and the third round takes it. The bits add
            // up over repeated `precompute` keywords, while the depth is replaced.
            for (const auto& [keyword, bit] : {std::pair{X_TOKEN, PRECOMPUTE_X}, std::pair{Y_TOKEN, PRECOMPUTE_Y},
                                               std::pair{Z_TOKEN, PRECOMPUTE_Z}}) {
                Parse_Comma();
                Get_Token();
                if (Token.Token_Id == keyword)
                    axes |= bit;
                else
                    Unget_Token();
            }
            break;
        }
        case CONTAINED_BY_TOKEN:
            if (Parse_Container(surface->Container_Kind, surface->Container, surface->BBox) &&
                surface->Trans != nullptr)
                Compute_Parametric_BBox(surface);
            break;
        default:
            Unget_Token();
            more = false;
            break;
        }
    }
    // A non-positive accuracy would subdivide for ever.
    if (!(surface->Accuracy > 0.0))
        surface->Accuracy = DEFAULT_ACCURACY;
    Parse_Object_Mods(surface);
    // Done after the modifiers, when the functions, the range and the accuracy have their final
    // values.
    if (axes != 0)
        surface->Precomputed = Precompute_Parametric_Values(surface, axes, depth);
    return surface;
}
