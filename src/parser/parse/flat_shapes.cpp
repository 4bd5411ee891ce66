// The parsers of the flat shapes: triangle, smooth triangle and polygon. Each opens its statement (the
// brace and a declared-object copy), reads the vertices, lets the shape set itself up and hands the rest of
// the statement to the object modifiers. A degenerate triangle is kept, with a warning; it is never hit.
#include <cmath>
#include <cstddef>
#include <vector>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "foundation/vector.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "shapes/polygon.h"
#include "shapes/triangle.h"

namespace {

using Point_List = std::vector<Vector, Counting_Allocator<Vector>>;

constexpr double SAME_POINT = 1e-10;  // per component: a point this close to an outline's first closes it

void Warn_Degenerate_Triangle()
{
    Warning(0, "Degenerate triangle. Please remove.");
}

// A unit vertex normal; a zero one is left as given and makes the triangle degenerate.
bool Parse_Vertex_Normal(Vector& normal)
{
    Parse_Vector(normal);
    const double length = Length(normal);
    if (length == 0.0)
        return false;
    normal /= length;
    return true;
}

bool Closes(const Vector& point, const Vector& first)
{
    return std::abs(point.x - first.x) < SAME_POINT && std::abs(point.y - first.y) < SAME_POINT &&
           std::abs(point.z - first.z) < SAME_POINT;
}

// Closes every outline that comes back to its first point with an exact copy of that point, so that the
// crossing test sees where it ends, and closes an unclosed last outline with a warning (one point more).
void Close_Outlines(Point_List& points)
{
    const size_t count = points.size();
    size_t first = 0;
    bool closed = false;
    for (size_t i = 1; i < count;) {
        closed = false;
        if (Closes(points[i], points[first])) {
            points[i] = points[first];
            if (i + 1 < count)
                first = i + 1;
            closed = true;
            i += 2;
        } else
            i += 1;
    }
    if (closed)
        return;
    Warning(0, "Polygon not closed. Closing it.");
    const Vector start = points[first];
    points.push_back(start);
}

}  // namespace

Object_Struct* Parse_Triangle()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Triangle_Struct* triangle = Create_Triangle();
    Parse_Vector(triangle->Vertex1);
    Parse_Comma();
    Parse_Vector(triangle->Vertex2);
    Parse_Comma();
    Parse_Vector(triangle->Vertex3);
    if (!Compute_Triangle(triangle, false))
        Warn_Degenerate_Triangle();
    Parse_Object_Mods(triangle);
    return triangle;
}

Object_Struct* Parse_Smooth_Triangle()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Smooth_Triangle_Struct* triangle = Create_Smooth_Triangle();
    bool normals_given = true;
    Parse_Vector(triangle->Vertex1);
    Parse_Comma();
    normals_given &= Parse_Vertex_Normal(triangle->Vertex_Normal1);
    Parse_Comma();
    Parse_Vector(triangle->Vertex2);
    Parse_Comma();
    normals_given &= Parse_Vertex_Normal(triangle->Vertex_Normal2);
    Parse_Comma();
    Parse_Vector(triangle->Vertex3);
    Parse_Comma();
    normals_given &= Parse_Vertex_Normal(triangle->Vertex_Normal3);

    // Without set-up the plane and the interpolation data keep their zero defaults; the flag keeps rays
    // away from them.
    const bool accepted = normals_given && Compute_Triangle(triangle, true);
    if (!accepted) {
        triangle->Flags |= DEGENERATE_FLAG;
        Warn_Degenerate_Triangle();
    }
    Compute_Triangle_BBox(triangle);
    Parse_Object_Mods(triangle);
    return triangle;
}

Object_Struct* Parse_Polygon()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    Polygon_Struct* polygon = Create_Polygon();
    const int count = Truncate_To_Int(Parse_Float());
    if (count < 3)
        Error("Polygon needs at least three points.");

    // The list grows as the points are read, so a count far beyond the points written ends at the first
    // one missing, not in a huge allocation.
    Point_List points;
    for (int i = 0; i < count; i++) {
        Parse_Comma();
        Parse_Vector(points.emplace_back());
    }
    Close_Outlines(points);
    Compute_Polygon(polygon, static_cast<int>(points.size()), points.data());

    Parse_Object_Mods(polygon);
    return polygon;
}
