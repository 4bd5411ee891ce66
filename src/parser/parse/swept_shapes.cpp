// The parsers of the shapes swept about the y axis: the lathe and the surface of revolution. Each opens
// its statement (the brace and a declared-object copy), reads its points, lets the shape build its
// segments and box, and hands the rest of the statement to the object modifiers.
#include <vector>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "foundation/vector.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "shapes/lathe.h"
#include "shapes/sor.h"

namespace {

using Point_List = std::vector<UV_Vect, Counting_Allocator<UV_Vect>>;

constexpr int MIN_SOR_POINTS = 4;  // the two ends only shape the slopes

// A spline keyword, or 0 for another token (pushed back).
int Spline_Keyword()
{
    Get_Token();
    switch (Token.Token_Id) {
    case LINEAR_SPLINE_TOKEN:
        return CURVE_LINEAR;
    case QUADRATIC_SPLINE_TOKEN:
        return CURVE_QUADRATIC;
    case CUBIC_SPLINE_TOKEN:
        return CURVE_CUBIC;
    case BEZIER_SPLINE_TOKEN:
        return CURVE_BEZIER;
    default:
        Unget_Token();
        return 0;
    }
}

void Check_Lathe_Points(int spline, int count)
{
    switch (spline) {
    case CURVE_LINEAR:
        if (count < 2)
            Error("Lathe with linear splines must have at least two points.");
        break;
    case CURVE_QUADRATIC:
        if (count < 3)
            Error("Lathe with quadratic splines must have at least three points.");
        break;
    case CURVE_CUBIC:
        if (count < 4)
            Error("Lathe with cubic splines must have at least four points.");
        break;
    default:
        // A count of 0 or below passes the test of four per segment but makes no segment.
        if (count <= 0 || count % 4 != 0)
            Error("Lathe with Bezier splines must have four points per segment.");
        break;
    }
}

// The points of the statement, each after an optional comma. The list grows as they are read, so a count
// far beyond the points written ends at the first one missing, not in a huge allocation.
Point_List Parse_Points(int count)
{
    Point_List points;
    for (int i = 0; i < count; i++) {
        Parse_Comma();
        Parse_UV_Vect(points.emplace_back());
    }
    return points;
}

}  // namespace

// `lathe { [spline kind] count, <r, y> ... }`: the ends may lie left of the axis, the other points not.
Object_Struct* Parse_Lathe()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Lathe_Struct* lathe = Create_Lathe();
    while (const int spline = Spline_Keyword())
        lathe->Spline_Type = spline;

    const int count = Truncate_To_Int(Parse_Float());
    Check_Lathe_Points(lathe->Spline_Type, count);
    lathe->Number_Of_Points = count;
    const Point_List points = Parse_Points(count);
    for (int i = 1; i + 1 < count; i++)
        if (points[i].u < 0.0)
            Error("Incorrect point in lathe.");
    Compute_Lathe(lathe, points.data());
    Compute_Lathe_BBox(lathe);
    Parse_Object_Mods(lathe);
    return lathe;
}

// `sor { count, <r, y> ... [open] }`: the first and last points only give the slopes at the ends.
Object_Struct* Parse_Sor()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Sor_Struct* sor = Create_Sor();
    const int count = Truncate_To_Int(Parse_Float());
    if (count < MIN_SOR_POINTS)
        Error("Surface of revolution must have at least four points.");
    const Point_List points = Parse_Points(count);
    for (int i = 0; i < count; i++)
        if (points[i].u < 0.0 || (i >= 2 && i <= count - 2 && points[i].v <= points[i - 1].v))
            Error("Incorrect point in surface of revolution.");

    Get_Token();
    if (Token.Token_Id == OPEN_TOKEN)
        sor->Flags &= ~CLOSED_FLAG;
    else
        Unget_Token();

    sor->Number_Of_Points = count - 3;
    Compute_Sor(sor, points.data());
    Compute_Sor_BBox(sor);
    Parse_Object_Mods(sor);
    return sor;
}
