// The parser of the prism: its spline and sweep kinds, heights and outline points, the check that every
// sub-outline is closed, and the set-up of its segments and box.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "foundation/vector.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "shapes/prism.h"

namespace {

constexpr double SAME_POINT = 1e-10;  // points this close in both coordinates close an outline

bool Same_Point(const UV_Vect& a, const UV_Vect& b)
{
    return std::abs(a.u - b.u) < SAME_POINT && std::abs(a.v - b.v) < SAME_POINT;
}

// Reads the spline and sweep keywords, the last of each group winning; false at any other token.
bool Parse_Prism_Kind(Prism_Struct* prism)
{
    Get_Token();
    switch (Token.Token_Id) {
    case LINEAR_SPLINE_TOKEN:
        prism->Spline_Type = CURVE_LINEAR;
        return true;
    case QUADRATIC_SPLINE_TOKEN:
        prism->Spline_Type = CURVE_QUADRATIC;
        return true;
    case CUBIC_SPLINE_TOKEN:
        prism->Spline_Type = CURVE_CUBIC;
        return true;
    case BEZIER_SPLINE_TOKEN:
        prism->Spline_Type = CURVE_BEZIER;
        return true;
    case LINEAR_SWEEP_TOKEN:
        prism->Sweep_Type = SWEEP_LINEAR;
        return true;
    case CONIC_SWEEP_TOKEN:
        prism->Sweep_Type = SWEEP_CONIC;
        return true;
    default:
        Unget_Token();
        return false;
    }
}

void Check_Prism_Points(int spline, int count)
{
    switch (spline) {
    case CURVE_LINEAR:
        if (count < 3)
            Error("Prism with linear splines must have at least three points.");
        break;
    case CURVE_QUADRATIC:
        if (count < 5)
            Error("Prism with quadratic splines must have at least five points.");
        break;
    case CURVE_CUBIC:
        if (count < 6)
            Error("Prism with cubic splines must have at least six points.");
        break;
    default:
        // A count of 0 or below passes the test of four per segment but makes no segment.
        if (count <= 0 || count % 4 != 0)
            Error("Prism with Bezier splines must have four points per segment.");
        break;
    }
}

// Whether every sub-outline returns to its start; `first` is left at the start of the last one.
bool Outline_Closed(int spline, const UV_Vect* points, int count, int& first)
{
    if (spline == CURVE_BEZIER) {
        first = 0;
        for (int i = 4; i < count; i += 4) {
            if (Same_Point(points[i], points[i - 1]))
                continue;  // the segments join
            if (!Same_Point(points[i - 1], points[first]))
                return false;
            first = i;
        }
        return Same_Point(points[count - 1], points[first]);
    }
    // Quadratic and cubic outlines begin with a control point, and a closed one is followed by one or two.
    const int skip = spline == CURVE_LINEAR ? 1 : (spline == CURVE_QUADRATIC ? 2 : 3);
    first = spline == CURVE_LINEAR ? 0 : 1;
    bool closed = false;
    for (int i = first + 1; i < count;) {
        closed = false;
        if (Same_Point(points[i], points[first])) {
            closed = true;
            const int next = i + skip;
            if (next < count)
                first = next;
            i = next + 1;
        } else
            i++;
    }
    return closed;
}

}  // namespace

// `prism { [kinds] height1, height2, count, <x, z> ... [open] }`
Object_Struct* Parse_Prism()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Prism_Struct* prism = Create_Prism();
    while (Parse_Prism_Kind(prism)) {
    }

    prism->Height1 = Parse_Float();
    Parse_Comma();
    prism->Height2 = Parse_Float();
    Parse_Comma();
    if (prism->Height1 > prism->Height2)
        std::swap(prism->Height1, prism->Height2);

    int count = Truncate_To_Int(Parse_Float());
    Check_Prism_Points(prism->Spline_Type, count);
    // Grown as the points are read: a count far beyond the points written ends at the first one missing.
    std::vector<UV_Vect, Counting_Allocator<UV_Vect>> points;
    for (int i = 0; i < count; i++) {
        Parse_Comma();
        Parse_UV_Vect(points.emplace_back());
    }

    Get_Token();
    if (Token.Token_Id == OPEN_TOKEN)
        prism->Flags &= ~CLOSED_FLAG;
    else
        Unget_Token();

    int first = 0;
    if (!Outline_Closed(prism->Spline_Type, points.data(), count, first)) {
        if (prism->Spline_Type == CURVE_LINEAR) {
            points.push_back(points[first]);
            count++;
            Warning(0, "Linear prism not closed. Closing it.");
        } else {
            prism->Flags |= DEGENERATE_FLAG;
            Warning(0, "Prism not closed. Ignoring it.");
        }
    }
    prism->Number_Of_Segments = count;
    Compute_Prism(prism, points.data());
    Compute_Prism_BBox(prism);
    Parse_Object_Mods(prism);
    return prism;
}
