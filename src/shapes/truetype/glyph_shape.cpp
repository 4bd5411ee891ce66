// One character of a text: the glyph's outline in the local x-y plane (em units) extruded from z = 0 to
// z = Depth. A ray meets the two faces where the outline contains its point and the side walls segment by
// segment, a straight segment in one division and a quadratic one through a quadratic equation.
#include <cmath>

#include "shapes/shape_common.h"
#include "shapes/truetype.h"

namespace {

constexpr double MIN_DEPTH = 1e-6;              // nearer hits are the surface the ray has just left
constexpr double PARALLEL_EPSILON = 1e-10;      // a direction component this small runs parallel
constexpr double CROSSING_EPSILON = 1e-10;      // a straight crossing this close to the point counts
constexpr double CURVE_START = 1e-10;           // a root this near a curve's start lies on its start point
constexpr double CURVE_END = 0.9999999999;      // and this near its end on its end point
constexpr double LINEAR_EPSILON = 1e-20;        // a quadratic coefficient this small vanishes
constexpr double DISCRIMINANT_EPSILON = 1e-10;  // a smaller discriminant has no roots
constexpr double BOX_MARGIN = 1e-6;             // the box is this much thicker than the extrusion

constexpr unsigned char ON_CURVE = 0x01;

// The segment that starts at the pen and uses point j of the contour: straight to point j on the curve,
// else a quadratic with control point j ending at the next on-curve point or the implied midpoint.
struct Segment
{
    bool curved;
    double x1, y1;  // the end of a straight segment, the control point of a curve
    double x2, y2;  // the end of a curve
};

Segment Segment_At(const ContourStruct& contour, int j)
{
    const double x1 = contour.x[j], y1 = contour.y[j];
    if ((contour.flags[j] & ON_CURVE) != 0)
        return {false, x1, y1, x1, y1};
    if (j == contour.count)
        return {true, x1, y1, contour.x[0], contour.y[0]};
    if ((contour.flags[j + 1] & ON_CURVE) != 0)
        return {true, x1, y1, contour.x[j + 1], contour.y[j + 1]};
    return {true, x1, y1, (x1 + contour.x[j + 1]) / 2, (y1 + contour.y[j + 1]) / 2};
}

struct Glyph_Ray
{
    Object_Struct* object;
    const Vector& P;
    const Vector& D;
    double depth;
    const Ray_Struct& ray;
    istack_struct& hits;
    bool use_x;  // parameters from x, else from y
};

bool Try_Hit(const Glyph_Ray& r, double t, const Vector& local_normal)
{
    if (!(t > MIN_DEPTH))
        return false;
    const Vector normal = World_Normal(local_normal, r.object->Trans);
    return Push_Unless_Clipped(r.hits, *r.object, t, Ray_Point(r.ray, t), 0,
                               [&](istk_entry& entry) { entry.Normal = normal; });
}

// A side hit where the outline has no direction (a control point on its end point) has no normal and is
// left out; the neighbouring segment meets the ray there too.
bool Try_Side(const Glyph_Ray& r, double t, const Vector& local_normal)
{
    const double z = r.P.z + t * r.D.z;
    if (local_normal.x == 0.0 && local_normal.y == 0.0)
        return false;
    return z >= 0.0 && z <= r.depth && Try_Hit(r, t, local_normal);
}

bool Straight_Side(const Glyph_Ray& r, double x0, double y0, double x1, double y1)
{
    const Vector& P = r.P;
    const Vector& D = r.D;
    const double den = (y1 - y0) * D.x - (x1 - x0) * D.y;
    if (std::abs(den) < PARALLEL_EPSILON)
        return false;
    const double s = (D.x * (P.y - y0) - D.y * (P.x - x0)) / den;
    if (!(s >= 0.0 && s <= 1.0))
        return false;
    const double t = r.use_x ? (x0 + s * (x1 - x0) - P.x) / D.x : (y0 + s * (y1 - y0) - P.y) / D.y;
    return Try_Side(r, t, {y1 - y0, -(x1 - x0), 0.0});
}

bool Curved_Side(const Glyph_Ray& r, double x0, double y0, const Segment& segment, double k)
{
    const Vector& P = r.P;
    const Vector& D = r.D;
    const double Ax = x0 - 2 * segment.x1 + segment.x2, Bx = 2 * (segment.x1 - x0);
    const double Ay = y0 - 2 * segment.y1 + segment.y2, By = 2 * (segment.y1 - y0);
    const double coefficients[3] = {D.y * Ax - D.x * Ay, D.y * Bx - D.x * By, k + D.y * x0 - D.x * y0};
    double roots[2];
    const int count = solve_quad(coefficients, roots, 0.0, 1.0);
    bool pushed = false;
    for (int i = 0; i < count; i++) {
        const double u = roots[i];
        const double t = r.use_x ? (x0 + Bx * u + Ax * u * u - P.x) / D.x : (y0 + By * u + Ay * u * u - P.y) / D.y;
        pushed |= Try_Side(r, t, {By + 2 * Ay * u, -(Bx + 2 * Ax * u), 0.0});
    }
    return pushed;
}

// A root of a curve's crossing equation at its start or end point counts once between two segments.
bool Keep_Curve_Root(double u, double y, double y0, double y1, double y2)
{
    if (u <= CURVE_START)
        return (y0 < y && y <= y1) || (y1 <= y && y < y0) || (y == y0 && y0 == y1);
    if (u >= CURVE_END)
        return (y1 <= y && y < y2) || y == y2 || (y2 < y && y <= y1);
    return true;
}

int Straight_Crossings(double x, double y, double x0, double y0, double x1, double y1)
{
    if (y0 == y1 || !((y0 < y) != (y1 < y)))
        return 0;
    if (x0 > x && x1 > x)
        return 1;
    if (x0 <= x && x1 <= x)
        return 0;
    const double m = (y1 - y0) / (x1 - x0);
    return (y1 - y) / m - (x1 - x) < CROSSING_EPSILON ? 1 : 0;
}

int Curved_Crossings(double x, double y, double x0, double y0, const Segment& segment)
{
    const double x1 = segment.x1, y1 = segment.y1, x2 = segment.x2, y2 = segment.y2;
    if ((y0 < y && y1 < y && y2 < y) || (y0 > y && y1 > y && y2 > y))
        return 0;
    const double coefficients[3] = {y0 - 2 * y1 + y2, 2 * (y1 - y0), y0 - y};
    double roots[2];
    const int count = solve_quad(coefficients, roots, 0.0, 1.0);
    int crossings = 0;
    for (int i = 0; i < count; i++) {
        const double u = roots[i];
        if (Keep_Curve_Root(u, y, y0, y1, y2) && x0 + 2 * (x1 - x0) * u + (x0 - 2 * x1 + x2) * u * u > x)
            crossings++;
    }
    return crossings;
}

bool All_TTF_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& ttf = static_cast<TrueTypeFont_Struct&>(*object);
    Count(STAT_TTF_TESTS);
    const Local_Ray local = To_Local(ray, ttf.Trans);
    const bool hit = GlyphIntersect(object, local.origin, local.direction, ttf.Glyph, ttf.Depth, ray, hits);
    if (hit)
        Count(STAT_TTF_TESTS_SUCCEEDED);
    return hit;
}

bool Inside_TTF(const Vector& point, Object_Struct* object)
{
    const auto& ttf = static_cast<TrueTypeFont_Struct&>(*object);
    const Vector p = Local_Point(point, ttf.Trans);
    const bool inside = p.z >= 0.0 && p.z <= ttf.Depth && Inside_Glyph(p.x, p.y, ttf.Glyph);
    return (ttf.Flags & INVERTED_FLAG) ? !inside : inside;
}

// Written at push time.
void TTF_Normal(Vector& result, Object_Struct*, const istk_entry& hit)
{
    result = hit.Normal;
}

void Transform_TTF(Object_Struct* object, const Transform_Struct& trans)
{
    Compose_Into_Trans(*object, trans);
    Compute_TTF_BBox(static_cast<TrueTypeFont_Struct*>(object));
}

}  // namespace

const Methods_Struct TTF_Methods = {
    .All_Intersections = All_TTF_Intersections,
    .Inside = Inside_TTF,
    .Normal = TTF_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_Shape<TrueTypeFont_Struct>,  // the glyph outline is shared
    .Translate = Forward_To_Transform<Transform_TTF>,
    .Rotate = Forward_To_Transform<Transform_TTF>,
    .Scale = Forward_To_Transform<Transform_TTF>,
    .Transform = Transform_TTF,
    .Invert = Toggle_Inverted,
    .Destroy = Destroy_Shape<TrueTypeFont_Struct>,
};

TrueTypeFont_Struct* Create_TTF()
{
    auto* ttf = New_Shape<TrueTypeFont_Struct>(TTF_Methods);
    ttf->Trans = Create_Transform();
    ttf->BBox = Make_BBox({0, 0, 0}, {1, 1, 1});
    return ttf;
}

void Compute_TTF_BBox(TrueTypeFont_Struct* ttf)
{
    const GlyphStruct& glyph = *ttf->Glyph;
    const double s = 1.0 / glyph.unitsPerEm;
    ttf->BBox = Make_BBox({glyph.xMin * s, glyph.yMin * s, -BOX_MARGIN},
                          {glyph.xMax * s, glyph.yMax * s, ttf->Depth + BOX_MARGIN});
    Recompute_BBox(ttf->BBox, ttf->Trans);
}

bool GlyphIntersect(Object_Struct* object, const Vector& P, const Vector& D, const GlyphStruct* glyph, double depth,
                    const Ray_Struct& ray, istack_struct& hits)
{
    Glyph_Ray r{object, P, D, depth, ray, hits, true};
    bool pushed = false;

    if (std::abs(D.z) >= PARALLEL_EPSILON) {
        const double t0 = -P.z / D.z;
        const double front = Inside_Glyph(P.x + t0 * D.x, P.y + t0 * D.y, glyph) ? t0 : -1.0;
        const double t1 = t0 + depth / D.z;
        const double back = Inside_Glyph(P.x + t1 * D.x, P.y + t1 * D.y, glyph) ? t1 : -1.0;
        if (front > 0.0)
            pushed |= Try_Hit(r, front, {0.0, 0.0, -1.0});
        if (back > 0.0)
            pushed |= Try_Hit(r, back, {0.0, 0.0, 1.0});
    }

    if (std::abs(D.x) >= PARALLEL_EPSILON)
        r.use_x = true;
    else if (std::abs(D.y) >= PARALLEL_EPSILON)
        r.use_x = false;
    else
        return pushed;
    const double k = D.x * P.y - D.y * P.x;

    for (const ContourStruct& contour : glyph->contours) {
        double x0 = contour.x[0], y0 = contour.y[0];
        for (int j = 1; j <= contour.count; j++) {
            const Segment segment = Segment_At(contour, j);
            if (!segment.curved)
                pushed |= Straight_Side(r, x0, y0, segment.x1, segment.y1);
            else
                pushed |= Curved_Side(r, x0, y0, segment, k);
            x0 = segment.x2;
            y0 = segment.y2;
        }
    }
    return pushed;
}

bool Inside_Glyph(double x, double y, const GlyphStruct* glyph)
{
    int crossings = 0;
    for (const ContourStruct& contour : glyph->contours) {
        double x0 = contour.x[0], y0 = contour.y[0];
        for (int j = 1; j <= contour.count; j++) {
            const Segment segment = Segment_At(contour, j);
            if (!segment.curved)
                crossings += Straight_Crossings(x, y, x0, y0, segment.x1, segment.y1);
            else
                crossings += Curved_Crossings(x, y, x0, y0, segment);
            x0 = segment.x2;
            y0 = segment.y2;
        }
    }
    return (crossings & 1) != 0;
}

int solve_quad(const double* coefficients, double* roots, double low, double high)
{
    const double a = coefficients[0], b = coefficients[1], c = coefficients[2];
    int count = 0;
    if (std::abs(a) < LINEAR_EPSILON) {
        if (std::abs(b) < LINEAR_EPSILON)
            return 0;
        const double u = -c / b;
        if (u >= low && u <= high)
            roots[count++] = u;
        return count;
    }
    const double d = b * b - 4 * a * c;
    if (d < DISCRIMINANT_EPSILON)
        return 0;
    const double root = std::sqrt(d);
    for (const double u : {(-b + root) / (2 * a), (-b - root) / (2 * a)})
        if (u >= low && u <= high)
            roots[count++] = u;
    return count;
}
