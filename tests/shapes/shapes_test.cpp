// Every shape in one table, held to the properties every shape shares: a hit lies on the ray and in the
// bounding box, its normal has unit length, inside flips across a solid's surface, and a moved copy is hit
// at the moved point. Then the rows that pin each shape's own comparisons, faces and transforms.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/objects.h"
#include "foundation/qvx_mem.h"
#include "foundation/stream_capture.h"
#include "function/fnqvxfpu.h"
#include "function/function.h"
#include "shapes/boxes.h"
#include "shapes/cones.h"
#include "shapes/discs.h"
#include "shapes/fpmetric.h"
#include "shapes/fractal.h"
#include "shapes/hfield.h"
#include "shapes/isosurf.h"
#include "shapes/mesh_blob_fixtures.h"
#include "shapes/planes.h"
#include "shapes/poly.h"
#include "shapes/polygon.h"
#include "shapes/quadrics.h"
#include "shapes/spheres.h"
#include "shapes/superellipsoid.h"
#include "shapes/swept_makers.h"
#include "shapes/torus.h"
#include "shapes/triangle.h"
#include "shapes/truetype.h"
#include "texture/image.h"

namespace {

// Bounds the deviation of hit points, unit normals and most expected depths in this suite. Checks
// whose result comes out of an iterative root search or a float box use a wider figure of their
// own, such as 1e-5 or 1e-6, so widening this one would loosen the exact shapes too.
constexpr double TOLERANCE = 1e-9;  // rounding of a few transforms of unit-sized values
constexpr double BOX_SLACK = 1e-5;  // bounding boxes are single precision
// Half the width of the inside test in the common-property loop: a point this far before a hit and
// one this far after it must lie on opposite sides. A solid thinner than this along a test ray
// would be stepped over whole and fail.
constexpr double ACROSS = 1e-4;     // a step across a surface, far above its rounding

// The object movers take a vector and also the transform made from it, and some shapes use one,
// some the other. This helper and the two below build the second argument, so a call must feed
// them the same vector it passes beside them.
Transform_Struct Translation(const Vector& v)
{
    Transform_Struct t;
    Compute_Translation_Transform(t, v);
    return t;
}

Transform_Struct Rotation(const Vector& degrees)
{
    Transform_Struct t;
    Compute_Rotation_Transform(t, degrees);
    return t;
}

Transform_Struct Scaling(const Vector& factors)
{
    Transform_Struct t;
    Compute_Scaling_Transform(t, factors);
    return t;
}

// The box is derived from the centre and radius, so it is computed after both are set. The caller
// owns the object and gives it back with Destroy_Object, as with the other makers here.
Sphere_Struct* Sphere(const Vector& center, double radius)
{
    Sphere_Struct* sphere = Create_Sphere();
    sphere->Center = center;
    sphere->Radius = radius;
    Compute_Sphere_BBox(sphere);
    return sphere;
}

// No sorting of the corners happens in this helper. The callers give the smaller value of each
// axis in corner1 and the larger, or an equal one for a flat box, in corner2.
Box_Struct* Box(const Vector& corner1, const Vector& corner2)
{
    Box_Struct* box = Create_Box();
    box->Corner1 = corner1;
    box->Corner2 = corner2;
    Compute_Box_BBox(box);
    return box;
}

// `distance` is the constant of the equation Dot(normal, p) + distance = 0, so it has the opposite
// sign of the plane's place along its normal: Plane({0, 0, 1}, -2) lies at z = 2, and Plane({0, 1,
// 0}, 1) at y = -1. The solid is the side where the sum is negative.
Plane_Struct* Plane(const Vector& normal, double distance)
{
    Plane_Struct* plane = Create_Plane();
    plane->Normal = normal;
    plane->Distance = distance;
    Compute_Plane_BBox(plane);
    return plane;
}

// New cones come closed, so an open one has its flag cleared before the data is computed. The
// fields read back later need not be the ones given: Compute_Cone_Data makes the wide end the
// apex, turns nearly equal radii into a cylinder, and ends the process when both ends coincide.
Cone_Struct* Cone(const Vector& apex, double apex_radius, const Vector& base, double base_radius, bool open = false)
{
    Cone_Struct* cone = Create_Cone();
    cone->Apex = apex;
    cone->Apex_Radius = apex_radius;
    cone->Base = base;
    cone->Base_Radius = base_radius;
    if (open)
        cone->Flags &= ~CLOSED_FLAG;
    Compute_Cone_Data(cone);
    return cone;
}

// Both radii are set to one value, but the set-up goes through Compute_Cylinder_Data and not
// through the cone's routine, which has its own message for coinciding ends.
Cone_Struct* Cylinder(const Vector& apex, const Vector& base, double radius, bool open = false)
{
    Cone_Struct* cylinder = Create_Cylinder();
    cylinder->Apex = apex;
    cylinder->Base = base;
    cylinder->Apex_Radius = cylinder->Base_Radius = radius;
    if (open)
        cylinder->Flags &= ~CLOSED_FLAG;
    Compute_Cylinder_Data(cylinder);
    return cylinder;
}

// Since the normal is divided by its length, this helper cannot make a disc with a zero normal
// without filling it with not-a-numbers. The test of such discs builds them by hand for that
// reason. A hole of 0 leaves a full disc.
Disc_Struct* Disc(const Vector& center, const Vector& normal, double radius, double hole = 0)
{
    Disc_Struct* disc = Create_Disc();
    disc->Center = center;
    disc->Normal = normal / Length(normal);
    disc->Outer_Radius_Squared = radius * radius;
    disc->Inner_Radius_Squared = hole * hole;
    // The unit normal stored just above has to be used here, not the argument. For the centre (1,
    // 2, 3) and the normal (1, 1, 0) the unit normal is (0.7071, 0.7071, 0) and the distance
    // -2.1213; the raw normal would give -3 and put the plane elsewhere.
    disc->Plane_Distance = -Dot(disc->Normal, center);
    Compute_Disc(disc);
    return disc;
}

// Compute_Triangle may swap vertices to get the winding it wants, so the stored order can differ
// from the arguments. Its result, false for a triangle that cannot be used, is dropped here; such
// a triangle is recognised by DEGENERATE_FLAG instead.
Triangle_Struct* Triangle(const Vector& v1, const Vector& v2, const Vector& v3)
{
    Triangle_Struct* triangle = Create_Triangle();
    triangle->Vertex1 = v1;
    triangle->Vertex2 = v2;
    triangle->Vertex3 = v3;
    Compute_Triangle(triangle, false);
    return triangle;
}

// The vertex normals are made unit length, as the scene does.
Smooth_Triangle_Struct* Smooth_Triangle(const Vector& v1, const Vector& n1, const Vector& v2, const Vector& n2,
                                        const Vector& v3, const Vector& n3)
{
    Smooth_Triangle_Struct* triangle = Create_Smooth_Triangle();
    triangle->Vertex1 = v1;
    triangle->Vertex2 = v2;
    triangle->Vertex3 = v3;
    triangle->Vertex_Normal1 = Normalize(n1);
    triangle->Vertex_Normal2 = Normalize(n2);
    triangle->Vertex_Normal3 = Normalize(n3);
    // The true asks for the smooth set-up, which also looks at the vertex normals: if they do not
    // all lie strictly on one side of the face, the triangle is marked degenerate although its
    // vertices are sound.
    Compute_Triangle(triangle, true);
    return triangle;
}

// With its box found as the scene finds it: within +-2e10, or within its clipping list when it has one.
Quadric_Struct* Quadric(const Vector& squares, const Vector& mixed, const Vector& linear, double constant,
                        Object_Struct* clip = nullptr)
{
    // The solid is where the sum of squares, mixed products, linear terms and constant is not
    // above 0. Squares (1, 4, 1) with the constant -4 give x^2 + 4y^2 + z^2 = 4, an ellipsoid with
    // half-axes 2, 1 and 2. The first mixed coefficient belongs to xy.
    Quadric_Struct* quadric = Create_Quadric();
    quadric->Square_Coeffs = squares;
    quadric->Mixed_Coeffs = mixed;
    quadric->Linear_Coeffs = linear;
    quadric->Constant_Coeff = constant;
    // Attached before the box is found, because the box search narrows its limits to the clip. The
    // quadric owns the clip from here on: destroying the quadric destroys it as well.
    quadric->Clip = clip;
    Vector min(-2e10, -2e10, -2e10), max(2e10, 2e10, 2e10);
    Compute_Quadric_BBox(quadric, min, max);
    return quadric;
}

// The centre circle lies in the xz plane round the y axis, so the box reaches major + minor in x
// and z and minor in y: radii 0.5 and 1 give 1.5, 1, 1.5. With `sturm` the flag selects the other
// root solver, and the depths must agree to within the test's tolerance.
Torus_Struct* Torus(double major, double minor, bool sturm = false)
{
    Torus_Struct* torus = Create_Torus();
    torus->Major_Radius = major;
    torus->Minor_Radius = minor;
    if (sturm)
        torus->Flags |= STURM_FLAG;
    Compute_Torus_BBox(torus);
    return torus;
}

// A function registered from machine words written here, with the parameters x, y, z; the machine is
// started once for the whole test process.
void Start_Function_Machine()
{
    // A second start would replace the context that already registered functions live in, hence
    // the check. The makers below call this as a statement of its own, since they register
    // constants while the argument list of Hand_Function is being built, before that function's
    // body runs.
    if (QVXFPU_Current_Context == nullptr)
        QVXFPU_Init();
}

// Registers a program and returns an id on the heap, the form in which the surfaces hold their
// functions. Three parameters are declared for each program, whether it reads them or not.
Function_ID* Hand_Function(std::vector<uint32_t> words)
{
    FunctionCode code{};
    // The words are copied out of the vector, which is gone when this function returns, while the
    // registered function is run much later by the ray tests. The names are heap copies for the
    // same reason, empty but not null.
    code.Program = static_cast<uint32_t*>(qvx_malloc(words.size() * sizeof(uint32_t), __FILE__, __LINE__, "test"));
    std::copy(words.begin(), words.end(), code.Program);
    code.Program_Size = static_cast<int>(words.size());
    code.Parameter_Count = 3;
    code.Name = qvx_strdup("");
    code.File_Name = qvx_strdup("");
    auto* id = static_cast<Function_ID*>(qvx_malloc(sizeof(Function_ID), __FILE__, __LINE__, "Function ID"));
    *id = QVXFPU_AddFunction(&code);
    return id;
}

// Parameters arrive in frame slots: x, y and z, or u and v, in slots 0, 1 and 2. The programs
// below copy them to registers 2, 3 and 4 and keep 0 and 1 free for the arithmetic.
uint32_t Load(unsigned reg, unsigned slot)
{
    return Make_Word(OP_LOAD | FRAME_SLOT_BIT | reg, slot);
}
// The second register is the one written: R2(OP_MOVE, 2, 0) copies register 2 into register 0, and
// R2(OP_MUL, 2, 0) multiplies register 0 by register 2. Swapping the arguments would overwrite a
// loaded parameter.
uint32_t R2(unsigned op, unsigned a, unsigned b)
{
    return Make_Word(Register_Pair(op, a, b), 0);
}

// x*x + y*y + z*z - 1, or with `u_v` the value of a parametric axis: u, v or a constant.
Function_ID* Unit_Sphere_Function()
{
    Start_Function_Machine();
    // Register 0 gathers the sum and register 1 holds one square at a time: 0 becomes x*x, 1
    // becomes y*y and is added, 1 becomes z*z and is added, then the constant is subtracted. The
    // result is left in register 0. At (2, 0, 0) it is 4 + 0 + 0 - 1 = 3, outside, and at the
    // origin -1, inside.
    return Hand_Function({Make_Word(OP_GROW, 3), Load(2, 0), Load(3, 1), Load(4, 2), R2(OP_MOVE, 2, 0),
                          R2(OP_MUL, 2, 0), R2(OP_MOVE, 3, 1), R2(OP_MUL, 3, 1), R2(OP_ADD, 1, 0), R2(OP_MOVE, 4, 1),
                          R2(OP_MUL, 4, 1), R2(OP_ADD, 1, 0), Make_Word(OP_SUBI, QVXFPU_AddConstant(1.0)),
                          Make_Word(OP_RTS, 0)});
}

// Gives one of its parameters back unchanged, by the register it was loaded into: 2 for the first
// and 3 for the second. As an axis of a parametric surface that makes the coordinate equal to u or
// to v.
Function_ID* Register_Function(unsigned reg)
{
    Start_Function_Machine();
    return Hand_Function(
        {Make_Word(OP_GROW, 3), Load(2, 0), Load(3, 1), Load(4, 2), R2(OP_MOVE, reg, 0), Make_Word(OP_RTS, 0)});
}

// No frame is grown and no slot is loaded, since the result does not depend on the parameters: the
// constant goes straight into register 0, where the result is expected.
Function_ID* Constant_Function(double value)
{
    Start_Function_Machine();
    return Hand_Function({Make_Word(OP_LOADI, QVXFPU_AddConstant(value)), Make_Word(OP_RTS, 0)});
}

// Both kinds of container enclose the unit sphere with room to spare, so the ray meets the
// container first and the surface inside it, and the container's own faces do not cut the ball.
IsoSurface_Struct* Iso_Sphere(int container)
{
    IsoSurface_Struct* iso = Create_IsoSurface();
    iso->Function = Unit_Sphere_Function();
    iso->Accuracy = 1e-9;   // roots this near the surface lie far inside the test's step across it
    // The gradient of the function is 2r long. At a corner of the box r = 1.5 * sqrt(3) = 2.598,
    // so the steepest value is 5.196, below 6. In the sphere container it is 3. A bound below the
    // true gradient would let the search step over a root.
    iso->Max_Gradient = 6;  // above 2r at the container's corners
    iso->Container_Kind = container;
    // A container sphere has its radius in the x of the second vector and its centre in the first,
    // which is left as the surface was created with. A container box has its two corners there.
    if (container == CONTAINER_SPHERE)
        iso->Container[1] = {1.5, 0, 0};
    else
        iso->Container[0] = {-1.5, -1.5, -1.5}, iso->Container[1] = {1.5, 1.5, 1.5};
    Compute_IsoSurface_BBox(iso);
    return iso;
}

// The plane z = 0.5 over u, v in [-1, 1].
Parametric_Struct* Parametric_Square()
{
    // The three functions give x, y and z of the surface point for (u, v): here u itself, v itself
    // and 0.5. The limits of u and v are set before the box, since they decide how far the surface
    // reaches.
    Parametric_Struct* surface = Create_Parametric();
    surface->Function[0] = Register_Function(2);
    surface->Function[1] = Register_Function(3);
    surface->Function[2] = Constant_Function(0.5);
    surface->U_Min = surface->V_Min = -1.0;
    surface->U_Max = surface->V_Max = 1.0;
    Compute_Parametric_BBox(surface);
    return surface;
}

// An outline is closed by repeating its first point, and whatever follows opens the next outline.
// The call may be made once for a polygon; a second one ends the process, as a test below holds.
Polygon_Struct* Polygon(const std::vector<Vector>& points)
{
    Polygon_Struct* polygon = Create_Polygon();
    Compute_Polygon(polygon, static_cast<int>(points.size()), points.data());
    return polygon;
}

// A square of side 4 round a square hole of side 2, centred on the origin in the plane z = 1.
std::vector<Vector> Ring_Points()
{
    // The first five points close the outer square and the last five the inner one. A ray through
    // the hole lies within both outlines, an even count, and misses; one at x = 1.5 lies within
    // the outer alone and hits.
    return {{-2, -2, 1}, {2, -2, 1}, {2, 2, 1}, {-2, 2, 1}, {-2, -2, 1},
            {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}};
}

// The exponents as the scene gives them: e east-west, n north-south.
Superellipsoid_Struct* Superellipsoid(double e, double n)
{
    Superellipsoid_Struct* s = Create_Superellipsoid();
    // The stored numbers are the powers used in the solid's formula (|x|^X + |y|^X)^Y + |z|^Z, not
    // the scene's pair: e = n = 1 gives (2, 1, 2), the sphere, and e = n = 0.5 gives (4, 1, 4). A
    // zero exponent divides to infinity, or 0/0 for both, which the test of degenerate exponents
    // passes in on purpose.
    s->Exponents = {2 / e, e / n, 2 / n};
    Compute_Superellipsoid_BBox(s);
    return s;
}

// One term c * x^x * y^y * z^z: the three integers are powers and not coordinates.
struct Monomial
{
    int x, y, z;
    double c;
};

// A polynomial from its non-zero monomials, each put at its place in the order of terms: powers of x
// falling, then of y, then of z.
Poly_Struct* Poly(int order, const std::vector<Monomial>& terms, bool sturm = false)
{
    Poly_Struct* poly = Create_Poly(order);
    for (const Monomial& m : terms) {
        // The running index counts through the terms of the whole order until the powers match.
        // For order 2 the places are x^2, xy, xz, x, y^2, yz, y, z^2, z, 1, so the constant is at
        // 9. A term given twice overwrites itself instead of adding up, and one whose powers sum
        // to more than the order matches no place and is dropped.
        int index = 0;
        for (int i = order; i >= 0; i--)
            for (int j = order - i; j >= 0; j--)
                for (int k = order - i - j; k >= 0; k--, index++)
                    if (i == m.x && j == m.y && k == m.z)
                        poly->Coefficients[index] = m.c;
    }
    if (sturm)
        poly->Flags |= STURM_FLAG;
    Compute_Poly_BBox(poly);
    return poly;
}

// The 2 is the order, which also selects how the roots are found: a second-order polynomial gives
// a quadratic along the ray, so its test depths can be read off by hand.
Poly_Struct* Unit_Sphere_Poly()
{
    return Poly(2, {{2, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 2, 1}, {0, 0, 0, -1}});
}

// (x^2 + y^2 + z^2 + R^2 - r^2)^2 - 4 R^2 (x^2 + z^2), R = 2, r = 0.5: a torus round the y axis.
std::vector<Monomial> Torus_Terms()
{
    // With s = x^2 + y^2 + z^2 the square is s^2 + 2ks + k^2, and 4 R^2 = 16 is taken from x^2 and
    // z^2. So k = 3.75 gives -8.5 for x^2 and z^2, 7.5 for y^2 and 14.0625 for the constant. At
    // (2.5, 0, 0): 39.0625 - 53.125 + 14.0625 = 0, on the surface.
    const double k = 4 - 0.25;  // R^2 - r^2
    return {{4, 0, 0, 1}, {0, 4, 0, 1},          {0, 0, 4, 1},     {2, 2, 0, 2},          {2, 0, 2, 2},
            {0, 2, 2, 2}, {2, 0, 0, 2 * k - 16}, {0, 2, 0, 2 * k}, {0, 0, 2, 2 * k - 16}, {0, 0, 0, k * k}};
}

// A square glyph whose right side bulges out to x = 1.25 through a quadratic segment; 1000 units per em.
const GlyphStruct* Bulging_Square_Glyph()
{
    // Built on the first call and kept for the whole process, because the text objects hold a bare
    // pointer to it.
    static const GlyphStruct* glyph = [] {
        static GlyphStruct g;
        ContourStruct contour;
        // Five points make the outline, but the arrays hold six: the last entry repeats the first,
        // so that the segment after the fifth point finds its end.
        contour.count = 5;
        // A 1 marks a point on the outline and the 0 the control point of a quadratic segment.
        // Halfway along, that segment is at 0.25 * 1 + 0.5 * 1.5 + 0.25 * 1 = 1.25 in x and at 0.5
        // in y.
        contour.flags = {1, 1, 0, 1, 1, 1};
        contour.x = {0, 1, 1.5, 1, 0, 0};
        contour.y = {0, 0, 0.5, 1, 1, 0};
        g.contours.push_back(contour);
        g.numContours = 1;
        // The limits are in font units while the points are in ems, so the bulge at 1.25 becomes
        // 1250. Taking the control point's 1.5 instead would give a box wider than the glyph.
        g.xMax = 1250;
        g.yMax = 1000;
        g.unitsPerEm = 1000;
        return &g;
    }();
    return glyph;
}

// The glyph is shared by all the objects made here, so nothing may change or free it through an
// object; the const_cast is there because the field is a pointer to non-const. The letter fills z
// from 0 to `depth`, and the targets of the shape table lie halfway in.
TrueTypeFont_Struct* Glyph_Object(double depth)
{
    TrueTypeFont_Struct* ttf = Create_TTF();
    ttf->Glyph = const_cast<GlyphStruct*>(Bulging_Square_Glyph());
    ttf->Depth = depth;
    Compute_TTF_BBox(ttf);
    return ttf;
}

// A height field over a 5 x 4 grid of 16-bit heights, row r of the image (from the top) holding
// heights[r]; scaled onto the unit cube as the scene does.
HField_Struct* Height_Field(bool smooth, bool hierarchy = true)
{
    // Static, since the line pointers below point into these rows. The pointers are collected on
    // the first call and reused after it.
    static const std::vector<std::vector<unsigned short>> rows = {
        {1000, 20000, 40000, 30000, 9000},
        {5000, 60000, 45000, 20000, 4000},
        {8000, 30000, 65000, 10000, 2000},
        {3000, 15000, 25000, 35000, 1000},
    };
    static std::vector<unsigned short*> lines;
    if (lines.empty())
        for (const auto& row : rows)
            lines.push_back(const_cast<unsigned short*>(row.data()));
    // The image is a local that only hands the heights over: Compute_HField has to take what it
    // needs before this function returns, as the height field outlives it.
    Image_Struct image;
    image.File_Type = IMAGE_FILE_PGM;
    image.Image_Type = IMAGE_16BIT_FLAG | IMAGE_GREY_FLAG;
    image.Pixel_Width = 5;
    image.Pixel_Height = 4;
    image.Data.Grey16_Lines = lines.data();

    // Both flags are changed before Compute_HField so that it sees them while it builds its data.
    // A new height field has its hierarchy on, so the plain grid walk is what has to be asked for.
    HField_Struct* hfield = Create_HField();
    if (smooth)
        hfield->Flags |= SMOOTHED_FLAG;
    if (!hierarchy)
        hfield->Flags &= ~HIERARCHY_FLAG;
    hfield->Bounding_Corner1 = {0, 0, 0};
    // Five columns and four rows of points span 4 by 3 cells, so the corner is (4, 65536, 3) and
    // the scaling its reciprocal. A height of 65000 ends up at 65000 / 65536 = 0.992 in the unit
    // cube.
    hfield->Bounding_Corner2 = {4, 65536, 3};
    Compute_Scaling_Transform(*hfield->Trans, {1.0 / 4, 1.0 / 65536, 1.0 / 3});
    Compute_HField(hfield, &image);
    Compute_HField_BBox(hfield);
    return hfield;
}

// A larger field of gentle waves, scaled onto the unit cube, with its hierarchy of blocks.
HField_Struct* Wavy_Height_Field(int width, int height)
{
    // One set of rows serves all calls, so another call overwrites the heights of the last. The
    // line pointers are cleared and gathered afresh each time, since assigning the rows can move
    // them.
    static std::vector<std::vector<unsigned short>> rows;
    static std::vector<unsigned short*> lines;
    rows.assign(static_cast<size_t>(height), std::vector<unsigned short>(static_cast<size_t>(width)));
    lines.clear();
    for (int r = 0; r < height; r++) {
        for (int c = 0; c < width; c++)
            rows[r][c] = static_cast<unsigned short>(32768 + 20000 * std::sin(c / 4.0) * std::cos(r / 3.0));
        lines.push_back(rows[r].data());
    }
    Image_Struct image;
    image.File_Type = IMAGE_FILE_PGM;
    image.Image_Type = IMAGE_16BIT_FLAG | IMAGE_GREY_FLAG;
    image.Pixel_Width = width;
    image.Pixel_Height = height;
    image.Data.Grey16_Lines = lines.data();
    HField_Struct* hfield = Create_HField();
    hfield->Bounding_Corner1 = {0, 0, 0};
    hfield->Bounding_Corner2 = {double(width - 1), 65536, double(height - 1)};
    Compute_Scaling_Transform(*hfield->Trans, {1.0 / (width - 1), 1.0 / 65536, 1.0 / (height - 1)});
    Compute_HField(hfield, &image);
    Compute_HField_BBox(hfield);
    // Without more than one block the hierarchy would have nothing to skip, and the shape would
    // exercise the same walk as the small field. The check is here so that a change of the size or
    // of the block rule shows up.
    EXPECT_GT(hfield->Grid_Data->Blocks_X, 1);
    return hfield;
}

// With c = 0 and no slice the julia set of the square is the unit ball.
Fractal_Struct* Julia_Ball(int algebra = FRACTAL_QUATERNION)
{
    // With the constant 0 each step squares the point, so its length is squared too: from 0.9 it
    // falls to 0.81, 0.656 and on to 0, and from 1.1 it grows without limit. The boundary is
    // length 1 exactly, which makes an inside and a surface that can be checked.
    Fractal_Struct* julia = Create_Fractal();
    julia->Julia_Parameter = {0, 0, 0, 0};
    julia->Algebra = algebra;
    SetUp_Fractal(julia);
    return julia;
}

// Calls one of the three specific movers and hands the object back, so that makers can be nested
// in one expression. `v` and `t` must describe the same move: a box that is scaled changes its
// corners and has no transform, while other shapes rely on the transform.
template <class Shape>
Shape* Moved(Shape* shape, void (*move)(Object_Struct*, const Vector&, const Transform_Struct&), const Vector& v,
             const Transform_Struct& t)
{
    move(shape, v, t);
    return shape;
}

// The general path, as opposed to the specific movers: the shape is told nothing about what kind
// of transform it gets. A sphere therefore turns into an ellipsoid here even for a pure rotation,
// which the table uses to reach that code.
Object_Struct* Transformed(Object_Struct* object, const Transform_Struct& t)
{
    Transform_Object(object, t);
    return object;
}

// Empties the stack from the top, so the hits come back in the reverse of the order in which they
// were pushed. Tests that care about the push order walk the result from its end. The call goes
// straight to the shape's own method, so no bounding box filters the ray beforehand.
std::vector<istk_entry> All_Hits(Object_Struct* object, const Ray_Struct& ray)
{
    std::vector<istk_entry> hits;
    Local_IStack stack;
    object->Methods->All_Intersections(object, ray, *stack);
    while (stack->Top > 0) {
        --stack->Top;
        hits.push_back(stack->Stack_Entries[stack->Top]);
    }
    return hits;
}

bool In_Box(const Vector& p, const Bounding_Box_Struct& box)
{
    for (int axis = 0; axis < 3; axis++) {
        const double lower = box.Lower_Corner[axis];
        const double upper = lower + box.Lengths[axis];
        // The slack grows with the coordinate because single precision loses absolute accuracy as
        // values grow: 1e-5 near 0, and 1.1e-4 at a coordinate of 10.
        const double slack = BOX_SLACK * (1.0 + std::abs(p[axis]));
        if (p[axis] < lower - slack || p[axis] > upper + slack)
            return false;
    }
    return true;
}

// One row of the table. The shape is built by a function and not stored, so that each test gets an
// object of its own, changes it and destroys it.
struct Shape_Case
{
    const char* name;
    std::function<Object_Struct*()> make;
    Vector target;  // a point inside the shape the rays aim near
    bool solid;     // has an inside that flips across the surface
};

// The vertices (-1, -1, 2), (2, -1, 2.5) and (0, 2, 1.5) add up to (1, 0, 6), a third of which is
// this point. It lies inside the triangle whatever the winding, and moved rows carry it through
// the same transform.
const Vector TRIANGLE_CENTROID(1.0 / 3.0, 0, 2);  // of the triangle rows' vertices

// Built at the first call. The rows hold makers and target points, so no shape exists until a test
// calls `make`, and a row added here is covered by the common checks without any other change.
const std::vector<Shape_Case>& Shapes()
{
    static const std::vector<Shape_Case> cases = {
        {"sphere",
         [] {
             return Sphere({1, 2, 3}, 2);
         },
         {1, 2, 3},
         true},
        {"inverted sphere",
         [] {
             // Kept as an Object_Struct pointer from here, since inverting acts through the
             // general interface. The solid is then everything outside the ball, but the surface
             // and its hits stay where they were.
             Object_Struct* s = Sphere({0, 0, 0}, 1);
             Invert_Object(s);
             return s;
         },
         {0, 0, 0},
         true},
        {"uniformly scaled sphere",
         [] {
             // The centre moves from (1, 0, 0) to (3, 0, 0) along with the radius, because scaling
             // is about the origin; the target follows.
             return Moved(Sphere({1, 0, 0}, 1), Scale_Object, {3, 3, 3}, Scaling({3, 3, 3}));
         },
         {3, 0, 0},
         true},
        {"ellipsoid",
         [] {
             // Stretched first and moved second, so the shift is in world units and the centre
             // ends at (0, 1, -2). In the other order the shift would be stretched as well, to (0,
             // 2, -1).
             Object_Struct* s = Moved(Sphere({0, 0, 0}, 1), Scale_Object, {1, 2, 0.5}, Scaling({1, 2, 0.5}));
             return Moved(s, Translate_Object, {0, 1, -2}, Translation({0, 1, -2}));
         },
         {0, 1, -2},
         true},
        {"rotated sphere",
         [] {
             return Transformed(Sphere({2, 0, 0}, 1), Rotation({0, 0, 90}));
         },
         Point_Times({2, 0, 0}, Rotation({0, 0, 90}).Forward_Matrix), true},
        {"box",
         [] {
             return Box({-1, -2, -3}, {1, 2, 3});
         },
         {0, 0, 0},
         true},
        {"scaled box",
         [] {
             // The factor -1 turns the y range from -1..2 into 1..-2, so the corners have to be
             // put in order again. The result reaches from -2 to 1, with the middle at -0.5, which
             // is the target.
             return Moved(Box({-1, -1, -1}, {1, 2, 1}), Scale_Object, {2, -1, 1}, Scaling({2, -1, 1}));
         },
         {0, -0.5, 0},
         true},
        {"rotated box",
         [] {
             return Moved(Box({-1, -2, -3}, {1, 2, 3}), Rotate_Object, {30, 45, 10}, Rotation({30, 45, 10}));
         },
         {0, 0, 0},
         true},
        {"inverted box",
         [] {
             Object_Struct* b = Box({-1, -1, -1}, {1, 1, 1});
             Invert_Object(b);
             return b;
         },
         {0, 0, 0},
         true},
        {"plane",
         [] {
             // The target lies on the surface y = -1 itself and not below it: a plane has no
             // middle, and the rays aimed there cross it from both sides.
             return Plane({0, 1, 0}, 1);
         },
         {0, -1, 0},
         true},
        {"rotated plane",
         [] {
             return Moved(Plane({0, 1, 0}, 0), Rotate_Object, {0, 0, 30}, Rotation({0, 0, 30}));
         },
         {0, 0, 0},
         true},
        {"transformed plane",
         [] {
             return Transformed(Plane({0, 0, 1}, -2), Rotation({20, 10, 0}));
         },
         Point_Times({0, 0, 2}, Rotation({20, 10, 0}).Forward_Matrix), true},
        {"cone",
         [] {
             return Cone({0, 0, 0}, 1, {0, 2, 0}, 0.5);
         },
         {0, 1, 0},
         true},
        {"pointed cone, tip given first",
         [] {
             // The tip is given as the apex, which is the narrow end, so the set-up has to swap
             // the ends. The target is near the wide end, where the radius is 0.75, so that the
             // rays beside it still pass through the solid.
             return Cone({1, 1, 1}, 0, {1, 3, 1}, 1);
         },
         {1, 2.5, 1},
         true},
        {"open cone",
         [] {
             return Cone({0, 0, -1}, 0.3, {0, 0, 1}, 1.2, true);
         },
         {0, 0, 0},
         true},
        {"inverted, rotated cone",
         [] {
             // The axis runs from the origin to (1, 1, 0), and the target is its midpoint carried
             // through the same rotation.
             Object_Struct* c =
                 Moved(Cone({0, 0, 0}, 2, {1, 1, 0}, 1), Rotate_Object, {10, 20, 30}, Rotation({10, 20, 30}));
             Invert_Object(c);
             return c;
         },
         Point_Times({0.5, 0.5, 0}, Rotation({10, 20, 30}).Forward_Matrix), true},
        {"cylinder",
         [] {
             return Cylinder({0, -1, 0}, {0, 1, 0}, 0.5);
         },
         {0, 0, 0},
         true},
        {"open cylinder",
         [] {
             return Cylinder({0, 0, 2}, {0, 0, -2}, 1, true);
         },
         {0.5, 0, 0},
         true},
        {"scaled slanted cylinder",
         [] {
             // The axis from (-1, 0, 0) to (1, 1, 1) has its midpoint at (0, 0.5, 0.5), which the
             // factors 1, 2 and 0.5 take to (0, 1, 0.25).
             return Moved(Cylinder({-1, 0, 0}, {1, 1, 1}, 1), Scale_Object, {1, 2, 0.5}, Scaling({1, 2, 0.5}));
         },
         {0, 1, 0.25},
         true},
        {"disc",
         [] {
             return Disc({0, 0, 2}, {0, 0, 1}, 1);
         },
         {0.2, 0.1, 2},
         true},
        {"tilted disc with a hole",
         [] {
             // The z axis is at right angles to the normal (1, 1, 0), so the target, 1.5 along z
             // from the centre, stays in the disc's plane and falls between the hole's radius 1
             // and the rim at 2. Aiming at the centre would go through the hole.
             return Disc({1, 2, 3}, {1, 1, 0}, 2, 1);
         },
         Vector(1, 2, 3) + Vector(0, 0, 1.5), true},
        {"scaled, inverted disc",
         [] {
             Object_Struct* d = Moved(Disc({0, 1, 0}, {0, 1, 1}, 1), Scale_Object, {1, 1, 3}, Scaling({1, 1, 3}));
             Invert_Object(d);
             return d;
         },
         {0, 1, 0},
         true},
        {"triangle",
         [] {
             return Triangle({-1, -1, 2}, {2, -1, 2.5}, {0, 2, 1.5});
         },
         TRIANGLE_CENTROID, false},
        {"triangle wound the other way",
         [] {
             return Triangle({2, -1, 2.5}, {-1, -1, 2}, {0, 2, 1.5});
         },
         TRIANGLE_CENTROID, false},
        {"scaled triangle",
         [] {
             // The negative factor mirrors the triangle and reverses its winding, so the edge
             // tests have to be set up again and not just scaled.
             return Moved(Triangle({-1, -1, 2}, {2, -1, 2.5}, {0, 2, 1.5}), Scale_Object, {2, -1, 0.5},
                          Scaling({2, -1, 0.5}));
         },
         TRIANGLE_CENTROID * Vector(2, -1, 0.5), false},
        {"rotated triangle",
         [] {
             return Moved(Triangle({-1, -1, 2}, {2, -1, 2.5}, {0, 2, 1.5}), Rotate_Object, {30, 45, 10},
                          Rotation({30, 45, 10}));
         },
         Point_Times(TRIANGLE_CENTROID, Rotation({30, 45, 10}).Forward_Matrix), false},
        {"smooth triangle",
         [] {
             return Smooth_Triangle({-1, -1, 2}, {0.3, 0.2, -1}, {2, -1, 2.5}, {-0.2, 0.1, -1}, {0, 2, 1.5},
                                    {0.1, -0.3, -1});
         },
         TRIANGLE_CENTROID, false},
        {"scaled smooth triangle",
         [] {
             return Moved(Smooth_Triangle({-1, -1, 2}, {0.3, 0.2, -1}, {2, -1, 2.5}, {-0.2, 0.1, -1}, {0, 2, 1.5},
                                          {0.1, -0.3, -1}),
                          Scale_Object, {1, 2, -3}, Scaling({1, 2, -3}));
         },
         TRIANGLE_CENTROID * Vector(1, 2, -3), false},
        {"transformed smooth triangle",
         [] {
             return Transformed(Smooth_Triangle({-1, -1, 2}, {0.3, 0.2, -1}, {2, -1, 2.5}, {-0.2, 0.1, -1}, {0, 2, 1.5},
                                                {0.1, -0.3, -1}),
                                Rotation({20, -30, 40}));
         },
         Point_Times(TRIANGLE_CENTROID, Rotation({20, -30, 40}).Forward_Matrix), false},
        {"quadric ellipsoid",
         [] {
             return Quadric({1, 4, 1}, {0, 0, 0}, {0, 0, 0}, -4);
         },
         {0, 0, 0},
         true},
        {"translated, rotated quadric ellipsoid",
         [] {
             Object_Struct* q = Moved(Quadric({1, 4, 1}, {0, 0, 0}, {0, 0, 0}, -4), Rotate_Object, {10, 30, 50},
                                      Rotation({10, 30, 50}));
             return Moved(q, Translate_Object, {1, -2, 3}, Translation({1, -2, 3}));
         },
         {1, -2, 3},
         true},
        {"quadric sphere, solid outside",
         [] {
             // All signs are turned round: 1 - r^2 is positive within the unit sphere and negative
             // beyond it. The target is then outside the solid, but the rays still cross the
             // surface and the inside flips there.
             return Quadric({-1, -1, -1}, {0, 0, 0}, {0, 0, 0}, 1);
         },
         {0, 0, 0},
         true},
        {"inverted quadric hyperboloid, scaled",
         [] {
             Object_Struct* q =
                 Moved(Quadric({1, -1, 1}, {0, 0, 0}, {0, 0, 0}, -1), Scale_Object, {2, 1, 1}, Scaling({2, 1, 1}));
             Invert_Object(q);
             return q;
         },
         {0, 0.5, 0},
         true},
        {"quadric paraboloid clipped by a box, rotated",
         [] {
             Object_Struct* q = Quadric({1, 0, 1}, {0, 0, 0}, {0, -1, 0}, 0, Box({-5, -1, -5}, {5, 3, 5}));
             return Transformed(q, Rotation({30, 0, 20}));
         },
         Point_Times({0, 1, 0}, Rotation({30, 0, 20}).Forward_Matrix), true},
        {"torus", [] { return Torus(2, 0.5); }, {2, 0, 0}, true},
        {"isosurface in a box", [] { return Iso_Sphere(CONTAINER_BOX); }, {0, 0, 0}, true},
        {"isosurface in a sphere, moved",
         [] {
             return Moved(Iso_Sphere(CONTAINER_SPHERE), Translate_Object, {1, 2, 3}, Translation({1, 2, 3}));
         },
         {1, 2, 3},
         true},
        {"parametric", [] { return Parametric_Square(); }, {0.2, 0.1, 0.5}, false},
        {"parametric in a sphere, rotated",
         [] {
             // The corners (1, 1, 0.5) lie sqrt(1 + 1 + 0.25) = 1.5 from the origin, so this
             // sphere just holds the square. The box found in Parametric_Square belongs to the
             // container it had then, hence the second computation.
             Parametric_Struct* surface = Parametric_Square();
             surface->Container_Kind = CONTAINER_SPHERE;
             surface->Container[0] = {0, 0, 0};
             surface->Container[1] = {1.5, 0, 0};
             Compute_Parametric_BBox(surface);
             return Moved(surface, Rotate_Object, {0, 30, 0}, Rotation({0, 30, 0}));
         },
         {0, 0, 0},
         false},
        {"torus with sturm, rotated and scaled",
         [] {
             // Turned first and scaled second; the target, a point of the centre circle, goes
             // through the same steps in the same order. Uneven scaling of a turned torus makes a
             // frame whose axes are not at right angles in the world, which the normals have to
             // cope with.
             Object_Struct* t = Moved(Torus(1, 0.4, true), Rotate_Object, {30, 0, 60}, Rotation({30, 0, 60}));
             return Moved(t, Scale_Object, {1, 2, 0.5}, Scaling({1, 2, 0.5}));
         },
         Point_Times({0, 0, 1}, Rotation({30, 0, 60}).Forward_Matrix) * Vector(1, 2, 0.5), true},
        {"inverted, translated torus",
         [] {
             // The centre of the tube at (0, 0, 1.5) moves by (1, 2, 3) to the target. The torus's
             // own centre would be a poor one: it lies in the hole.
             Object_Struct* t = Moved(Torus(1.5, 0.5), Translate_Object, {1, 2, 3}, Translation({1, 2, 3}));
             Invert_Object(t);
             return t;
         },
         {1, 2, 4.5},
         true},
        {"polygon with a hole", [] { return Polygon(Ring_Points()); }, {1.5, 0.5, 1}, false},
        {"rotated and scaled polygon",
         [] {
             Object_Struct* p = Moved(Polygon(Ring_Points()), Rotate_Object, {30, 20, 10}, Rotation({30, 20, 10}));
             return Moved(p, Scale_Object, {1, 2, 0.5}, Scaling({1, 2, 0.5}));
         },
         Point_Times({1.5, 0.5, 1}, Rotation({30, 20, 10}).Forward_Matrix) * Vector(1, 2, 0.5), false},
        {"superellipsoid, all exponents 2", [] { return Superellipsoid(1, 1); }, {0, 0, 0}, true},
        {"rounded-box superellipsoid, scaled and moved",
         [] {
             Object_Struct* s = Moved(Superellipsoid(0.25, 0.5), Scale_Object, {2, 1, 0.5}, Scaling({2, 1, 0.5}));
             return Moved(s, Translate_Object, {1, -1, 2}, Translation({1, -1, 2}));
         },
         {1, -1, 2},
         true},
        {"star-like superellipsoid, rotated and inverted",
         [] {
             // Exponents above 2 give powers below 1, so the solid is pinched towards its axes. It
             // is thin away from them, and the derivatives have negative powers there.
             Object_Struct* s = Moved(Superellipsoid(2.5, 3), Rotate_Object, {20, 30, 40}, Rotation({20, 30, 40}));
             Invert_Object(s);
             return s;
         },
         {0, 0, 0},
         true},
        {"quadric poly",
         [] {
             // Scaled up a hundredfold the values near the surface clear the inside margin of 1e-4.
             Poly_Struct* p = Poly(2, {{2, 0, 0, 100}, {0, 2, 0, 100}, {0, 0, 2, 100}, {0, 0, 0, -100}});
             return Moved(p, Scale_Object, {1, 2, 3}, Scaling({1, 2, 3}));
         },
         {0, 0, 0},
         true},
        {"linear poly",
         [] {
             return Poly(1, {{1, 0, 0, 100}, {0, 1, 0, 100}, {0, 0, 0, -50}});
         },
         {0, 0, 0},
         true},
        {"cubic poly, z = x^3 + y^2",
         [] {
             // The function is x^3 + y^2 - z, so the solid is the side above the sheet, and the
             // target (0, 0, 1) has the value -1, within it before the rotation.
             return Transformed(Poly(3, {{3, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 1, -1}}), Rotation({10, 0, 20}));
         },
         Point_Times({0, 0, 1}, Rotation({10, 0, 20}).Forward_Matrix), true},
        {"quartic torus", [] { return Poly(4, Torus_Terms()); }, {2, 0, 0}, true},
        {"quartic torus with sturm, rotated and moved",
         [] {
             Object_Struct* t = Moved(Poly(4, Torus_Terms(), true), Rotate_Object, {30, 0, 60}, Rotation({30, 0, 60}));
             return Moved(t, Translate_Object, {0, 1, 0}, Translation({0, 1, 0}));
         },
         Point_Times({-2, 0, 0}, Rotation({30, 0, 60}).Forward_Matrix) + Vector(0, 1, 0), true},
        {"linear diamond lathe", [] { return swept::Lathe(CURVE_LINEAR, swept::DIAMOND); }, {0.5, 0, 0}, true},
        {"quadratic lathe, rotated",
         [] {
             Object_Struct* l = swept::Lathe(CURVE_QUADRATIC, {{0.5, -2}, {0, -1}, {1, 0}, {0, 1}, {0.5, 2}});
             return Transformed(l, Rotation({30, 0, 40}));
         },
         Point_Times({0.5, 0, 0}, Rotation({30, 0, 40}).Forward_Matrix), true},
        {"cubic vase lathe with sturm, scaled",
         [] {
             return Moved(swept::Lathe(CURVE_CUBIC, swept::VASE, true), Scale_Object, {1, 2, 0.5},
                          Scaling({1, 2, 0.5}));
         },
         {0, 0, 0},
         true},
        {"bezier lathe, inverted",
         [] {
             Object_Struct* l = swept::Lathe(CURVE_BEZIER, {{0, 1}, {1, 1}, {1.5, -1}, {0, -1}});
             Invert_Object(l);
             return l;
         },
         {0.3, 0, 0},
         true},
        {"surface of revolution", [] { return swept::Sor(swept::BOTTLE); }, {0, 0, 0}, true},
        {"open surface of revolution, moved",
         [] {
             return Moved(swept::Sor(swept::BOTTLE, true), Translate_Object, {1, 2, 3}, Translation({1, 2, 3}));
         },
         {1.5, 2, 3},
         true},
        {"inverted, rotated surface of revolution with sturm",
         [] {
             Object_Struct* s = Transformed(swept::Sor(swept::BOTTLE, false, true), Rotation({80, 0, 10}));
             Invert_Object(s);
             return s;
         },
         {0, 0, 0},
         true},
        {"linear prism with a hole",
         [] { return swept::Prism(CURVE_LINEAR, SWEEP_LINEAR, -1, 1, swept::SQUARE_RING); },
         {1.5, 0, 0},
         true},
        {"quadratic prism, rotated",
         [] {
             Object_Struct* p = swept::Prism(CURVE_QUADRATIC, SWEEP_LINEAR, 0, 2, swept::ROUNDED);
             return Transformed(p, Rotation({20, 30, 80}));
         },
         Point_Times({0, 1, 0}, Rotation({20, 30, 80}).Forward_Matrix), true},
        {"cubic prism with sturm, scaled",
         [] {
             return Moved(swept::Prism(CURVE_CUBIC, SWEEP_LINEAR, -1, 1, swept::ROUNDED, false, true), Scale_Object,
                          {2, 1, 0.5}, Scaling({2, 1, 0.5}));
         },
         {0, 0, 0},
         true},
        {"conic bezier prism",
         [] { return swept::Prism(CURVE_BEZIER, SWEEP_CONIC, 0.5, 2, swept::BEZIER_CIRCLE); },
         {0, 1, 0},
         true},
        {"open conic prism, inverted and moved",
         [] {
             // The section of a conic sweep grows with the height: the ring's 1.5, inside it at
             // height 1, is at 3 where y = 2. The target adds the shift of 1 to that, and aiming
             // at the axis would go through the hole.
             Object_Struct* p = swept::Prism(CURVE_LINEAR, SWEEP_CONIC, 1, 3, swept::SQUARE_RING, true);
             Invert_Object(p);
             return Moved(p, Translate_Object, {1, 0, 0}, Translation({1, 0, 0}));
         },
         {1 + 3, 2, 0},
         true},
        {"linear sphere sweep", [] { return swept::Sweep(SWEEP_INTERP_LINEAR, swept::BENT); }, {0, 0, 0}, true},
        {"Catmull-Rom sphere sweep, rotated",
         [] {
             return Moved(swept::Sweep(SWEEP_INTERP_CATMULL_ROM, swept::DIAGONAL), Rotate_Object, {20, 30, 40},
                          Rotation({20, 30, 40}));
         },
         Point_Times({0.5, 0.6, 0.4}, Rotation({20, 30, 40}).Forward_Matrix), true},
        {"B-spline sphere sweep, scaled unevenly and inverted",
         [] {
             Object_Struct* s = Moved(swept::Sweep(SWEEP_INTERP_B_SPLINE, swept::DIAGONAL), Scale_Object, {1, 2, 0.5},
                                      Scaling({1, 2, 0.5}));
             Invert_Object(s);
             return s;
         },
         {0, 0, 0},
         true},
        {"bicubic patch, subdivided per ray",
         [] { return swept::Patch(0, 3, 3, 0.01, swept::Hill); },
         {0, 0.3, 0},
         false},
        {"bicubic patch tree, rotated and moved",
         [] {
             Object_Struct* p = Transformed(swept::Patch(1, 4, 2, 0, swept::Hill), Rotation({30, 10, 60}));
             return Moved(p, Translate_Object, {1, 2, 3}, Translation({1, 2, 3}));
         },
         Point_Times({0, 0.3, 0}, Rotation({30, 10, 60}).Forward_Matrix) + Vector(1, 2, 3), false},
        {"order 6 poly, x^6 + y^6 + z^6 = 1",
         [] {
             return Poly(6, {{6, 0, 0, 1}, {0, 6, 0, 1}, {0, 0, 6, 1}, {0, 0, 0, -1}});
         },
         {0, 0, 0},
         true},
        {"text glyph", [] { return Glyph_Object(0.5); }, {0.5, 0.5, 0.25}, true},
        {"text glyph, rotated, scaled and inverted",
         [] {
             // Three general movers in a row, the last of them uneven, then an inversion. The
             // target is the middle of the glyph at half its depth of 2, turned and then scaled in
             // the same order.
             Object_Struct* g = Moved(Glyph_Object(2), Rotate_Object, {20, 30, 40}, Rotation({20, 30, 40}));
             g = Moved(g, Scale_Object, {2, 1, 0.5}, Scaling({2, 1, 0.5}));
             Invert_Object(g);
             return g;
         },
         Point_Times({0.5, 0.5, 1}, Rotation({20, 30, 40}).Forward_Matrix) * Vector(2, 1, 0.5), true},
        {"height field", [] { return Height_Field(false); }, {0.5, 0.2, 0.5}, true},
        {"height field of 6 x 5 blocks, inverted",
         [] {
             Object_Struct* h = Wavy_Height_Field(40, 30);
             Invert_Object(h);
             return h;
         },
         {0.4, 0.3, 0.6},
         true},
        {"smooth height field without hierarchy, scaled and rotated",
         [] {
             // The target is the plain field's (0.5, 0.2, 0.5) times (4, 2, 3), so (2, 0.4, 1.5)
             // before the turn. Without the hierarchy the same heights are walked cell by cell.
             Object_Struct* h = Moved(Height_Field(true, false), Scale_Object, {4, 2, 3}, Scaling({4, 2, 3}));
             return Moved(h, Rotate_Object, {10, 20, 0}, Rotation({10, 20, 0}));
         },
         Point_Times({2, 0.4, 1.5}, Rotation({10, 20, 0}).Forward_Matrix), true},
        {"julia fractal ball", [] { return Julia_Ball(); }, {0, 0, 0}, true},
        {"julia fractal ball, scaled, moved and inverted",
         [] {
             Object_Struct* j = Moved(Julia_Ball(), Scale_Object, {2, 1, 0.5}, Scaling({2, 1, 0.5}));
             j = Moved(j, Translate_Object, {1, 2, 3}, Translation({1, 2, 3}));
             Invert_Object(j);
             return j;
         },
         {1, 2, 3},
         true},
        // A generic inside vector keeps the crossing ray off the faces' shared diagonals.
        {"closed box mesh with an inside vector",
         [] {
             return fixtures::Box_Mesh({-1, -2, -1}, {2, 1, 1.5}, {0.31, 1, 0.17});
         },
         {0.2, -0.3, 0.1},
         true},
        {"rotated, scaled box mesh without a tree or inside vector",
         [] {
             // A mesh without an inside vector has no way to tell which side a point is on, so the
             // row is marked as not solid, closed though the box is.
             Object_Struct* m = Moved(fixtures::Box_Mesh({-1, -1, -1}, {1, 1, 1}, {}, false), Rotate_Object,
                                      {20, 30, 40}, Rotation({20, 30, 40}));
             return Moved(m, Scale_Object, {1, 2, 0.5}, Scaling({1, 2, 0.5}));
         },
         {0, 0, 0},
         false},
        {"smooth octahedron mesh, transformed",
         [] {
             return Transformed(fixtures::Smooth_Octahedron(1.5, {0.23, 0.41, 1}), Rotation({10, -20, 30}));
         },
         {0, 0, 0},
         true},
        {"blob of two spheres",
         [] {
             return fixtures::Make_Blob_Of({{BLOB_SPHERE, {0, 0, 0}, {}, 1, 1}, {BLOB_SPHERE, {0.8, 0.3, 0}, {}, 1, 1}},
                                           0.3);
         },
         {0.4, 0.1, 0},
         true},
        {"blob of a cylinder and an ellipsoid, moved",
         [] {
             Object_Struct* b = fixtures::Make_Blob_Of({{BLOB_CYLINDER, {-1, 0, 0}, {1, 0.5, 0}, 0.8, 1},
                                                        {BLOB_SPHERE,
                                                         {0, 0, 0},
                                                         {},
                                                         1,
                                                         1.5,
                                                         [](Blob_Element_Struct* e) {
                                                             Scale_Blob_Element(e, {1.5, 0.7, 1});
                                                         }}},
                                                       0.4);
             return Moved(b, Translate_Object, {1, -1, 2}, Translation({1, -1, 2}));
         },
         {1, -1, 2},
         true},
        {"inverted, rotated blob without a tree",
         [] {
             // The second component has negative strength and takes away from the field near (0,
             // 0.6, 0), leaving a dent. The target lies below the centre, away from it, and the
             // last argument asks for a blob without a bounding tree.
             Object_Struct* b = fixtures::Make_Blob_Of(
                 {{BLOB_SPHERE, {0, 0, 0}, {}, 1.2, 2}, {BLOB_SPHERE, {0, 0.6, 0}, {}, 0.5, -1}}, 0.6, false);
             Invert_Object(b);
             return Moved(b, Rotate_Object, {30, 0, 10}, Rotation({30, 0, 10}));
         },
         {0, -0.3, 0},
         true},
    };
    return cases;
}

// Rays from all sides at the target and a little beside it.
std::vector<Ray_Struct> Rays_At(const Vector& target)
{
    std::vector<Ray_Struct> rays;
    const Vector froms[] = {{10, 0.3, 0.2}, {-10, 0.1, -0.4}, {0.2, 10, 0.1}, {-0.3, -10, 0.2},
                            {0.1, 0.2, 10}, {0.3, -0.1, -10}, {7, 6, -5}};
    const Vector besides[] = {{0, 0, 0}, {0.3, -0.2, 0.1}};
    // The origin is target + from and the direction beside - from, so a ray passes through target
    // + beside exactly: 7 starts times 2 aims make 14 rays. The directions have unit length, which
    // makes the depths distances and lets the step across the surface be a true length. None of
    // them runs exactly along an axis.
    for (const Vector& from : froms)
        for (const Vector& beside : besides)
            rays.emplace_back(target + from, Normalize(beside - from));
    return rays;
}

// Runs the table against checks that need no knowledge of the shape. The target only has to be
// placed so that some ray meets the shape, since the exact depths are pinned in the tests that
// follow.
TEST(Shapes, EveryShapeKeepsTheCommonProperties)
{
    for (const Shape_Case& c : Shapes()) {
        Object_Struct* shape = c.make();
        int hit_count = 0;
        for (const Ray_Struct& ray : Rays_At(c.target)) {
            for (const istk_entry& hit : All_Hits(shape, ray)) {
                ++hit_count;
                EXPECT_EQ(hit.Object, shape) << c.name;
                EXPECT_EQ(hit.CSG, nullptr) << c.name;
                // Shapes with a transform find their hits on a local ray, whose direction may have
                // another length. This ties the depth and the point they report to the ray in the
                // world: a depth left in local units fails here for the scaled rows.
                EXPECT_LT(Length(hit.Point - (ray.Origin + ray.Direction * hit.Depth)), TOLERANCE) << c.name;
                EXPECT_TRUE(In_Box(hit.Point, shape->BBox)) << c.name;
                Vector normal;
                // Called with the very entry that was pushed, because many shapes read from it
                // which face or part was hit. A point alone would not be enough for them.
                shape->Methods->Normal(normal, shape, hit);
                EXPECT_NEAR(Length(normal), 1.0, TOLERANCE) << c.name;
                if (c.solid) {
                    const Vector before = ray.Origin + ray.Direction * (hit.Depth - ACROSS);
                    const Vector after = ray.Origin + ray.Direction * (hit.Depth + ACROSS);
                    // Compares the two sides with each other and not with fixed answers, so that
                    // inverted shapes and those with the solid outside pass by the same rule.
                    EXPECT_NE(Inside_Object(before, shape), Inside_Object(after, shape)) << c.name;
                }
            }

            // A moved copy is hit at the moved point, at the same depth.
            const Vector offset(3, -2, 5);
            // A fresh copy for each ray, moved once. Since the original is tested after the copy
            // has moved, a copy that shared its transform or data with it would show up as a wrong
            // hit on either.
            Object_Struct* copy = Copy_Object(shape);
            Translate_Object(copy, offset, Translation(offset));
            Ray_Struct moved_ray(ray.Origin + offset, ray.Direction);
            istk_entry original{}, moved{};
            const bool hit = Intersection(&original, shape, ray);
            // The nearest hit is sought through the general entry point this time. Both must agree
            // on whether there is one; the depths are compared only if there is, as the entries
            // hold nothing otherwise.
            ASSERT_EQ(Intersection(&moved, copy, moved_ray), hit) << c.name;
            if (hit) {
                // Looser than the checks above: the origin and the shape are shifted separately,
                // and a root searched for by steps can end a little differently.
                EXPECT_NEAR(moved.Depth, original.Depth, 1e-7) << c.name;
                EXPECT_LT(Length(moved.Point - (original.Point + offset)), 1e-7) << c.name;
                EXPECT_EQ(moved.Object, copy) << c.name;
                EXPECT_TRUE(In_Box(moved.Point, copy->BBox)) << c.name;
            }
            Destroy_Object(copy);
        }
        // A shape that is not hit at all would pass the loop without a single check having run.
        // This makes a badly placed target or a broken intersection fail.
        EXPECT_GT(hit_count, 0) << c.name;
        Destroy_Object(shape);
    }
}

// ---- Sphere and ellipsoid ----

TEST(Sphere, DepthWindowAndTangents)
{
    const struct
    {
        const char* what;
        Vector center;
        double radius;
        Ray_Struct ray;
        std::vector<double> depths;  // in push order
        // Counted separately from the hits, because the two can differ: in the last row the sphere
        // is met, which counts, but both depths, 1e7 and 1e7 + 2, lie beyond the window and
        // nothing is pushed.
        uint64_t successes;          // of Intersect_Sphere
    } cases[] = {
        {"through", {0, 0, 0}, 1, Ray_Struct({0, 0, -5}, {0, 0, 1}), {4, 6}, 1},
        {"tangent", {0, 0, 0}, 1, Ray_Struct({1, 0, -5}, {0, 0, 1}), {}, 0},
        {"away from the centre", {0, 0, 0}, 1, Ray_Struct({0, 0, -5}, {0, 0, -1}), {}, 0},
        {"from inside", {0, 0, 0}, 2, Ray_Struct({0, 0, 1}, {0, 0, 1}), {1}, 1},
        {"from the surface, inward", {0, 0, 0}, 1, Ray_Struct({0, 0, -1}, {0, 0, 1}), {2}, 1},
        // 1e7 + 1 squared is exact, so the near depth is exactly 1e7: outside the strict window.
        {"at exactly 1e7", {0, 0, 1e7 + 1}, 1, Ray_Struct({0, 0, 0}, {0, 0, 1}), {}, 1},
    };
    for (const auto& c : cases) {
        Sphere_Struct* sphere = Sphere(c.center, c.radius);
        // The counters are global and add up over all tests, so they are reset before each query.
        // The expected count of 1 holds only from here.
        init_statistics(stats);
        std::vector<double> depths;
        std::vector<istk_entry> hits = All_Hits(sphere, c.ray);
        // The helper returns the last push first, so it is walked backwards to compare in push
        // order: the near depth 4, then the far depth 6.
        for (auto it = hits.rbegin(); it != hits.rend(); ++it)
            depths.push_back(it->Depth);
        // Compared without a tolerance. The centres, radii and origins are chosen so that the
        // squares and the root come out exactly.
        EXPECT_EQ(depths, c.depths) << c.what;
        EXPECT_EQ(stats[STAT_SPHERE_TESTS], 1u) << c.what;
        EXPECT_EQ(stats[STAT_SPHERE_TESTS_SUCCEEDED], c.successes) << c.what;
        for (const istk_entry& hit : hits)
            EXPECT_EQ(hit.UV, UV_Vect(hit.Point.x, hit.Point.y)) << c.what;
        Destroy_Object(sphere);
    }
}

TEST(Sphere, ScalingKeepsASphereOnlyWhenUniform)
{
    const struct
    {
        Vector factors;
        bool ellipsoid;
        Vector center;
        double radius;
    } cases[] = {
        {{2, 2, 2}, false, {2, 4, 6}, 2},
        {{-2, -2, -2}, false, {-2, -4, -6}, 2},
        {{1, 2, 1}, true, {1, 2, 3}, 1},  // the local sphere stays
    };
    // The uniform rows change the sphere in place: the centre (1, 2, 3) is multiplied by the
    // factor and the radius by its size, so -2 gives the radius 2. The uneven row keeps centre and
    // radius, puts the factors in a transform and switches the method table.
    for (const auto& c : cases) {
        Sphere_Struct* sphere = Sphere({1, 2, 3}, 1);
        Scale_Object(sphere, c.factors, Scaling(c.factors));
        EXPECT_EQ(sphere->Methods, c.ellipsoid ? &Ellipsoid_Methods : &Sphere_Methods);
        EXPECT_EQ(sphere->Trans != nullptr, c.ellipsoid);
        EXPECT_EQ(sphere->Center, c.center);
        EXPECT_EQ(sphere->Radius, c.radius);
        // A copy stays what it copies; once an ellipsoid, always one.
        Object_Struct* copy = Copy_Object(sphere);
        EXPECT_EQ(copy->Methods, sphere->Methods);
        // Moving an ellipsoid must not switch it back, as a translation alone says nothing about
        // the scaling already in the transform.
        Translate_Object(sphere, {1, 0, 0}, Translation({1, 0, 0}));
        EXPECT_EQ(sphere->Methods, c.ellipsoid ? &Ellipsoid_Methods : &Sphere_Methods);
        Destroy_Object(copy);
        Destroy_Object(sphere);
    }

    // Any general transform, even the identity, makes an ellipsoid.
    Sphere_Struct* sphere = Sphere({0, 0, 0}, 1);
    // A default transform is the identity, so the shape in the world is still a ball. The general
    // mover does not look into what it is given.
    Transform_Object(sphere, Transform_Struct{});
    EXPECT_EQ(sphere->Methods, &Ellipsoid_Methods);
    Destroy_Object(sphere);
}

TEST(Sphere, AnEllipsoidGivesWorldDepths)
{
    Sphere_Struct* sphere = Sphere({0, 0, 0}, 1);
    Scale_Object(sphere, {1, 1, 3}, Scaling({1, 1, 3}));
    // The sphere reaches from z = -3 to 3 and the ray starts at -10, so the depths are 7 and 13.
    // In the local frame the same ray is only a third as long, so an answer that was not converted
    // back would be about 2.33 and 4.33.
    const std::vector<istk_entry> hits = All_Hits(sphere, Ray_Struct({0, 0, -10}, {0, 0, 1}));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NEAR(hits[1].Depth, 7, TOLERANCE);  // pushed first: the near one, at z = -3
    EXPECT_NEAR(hits[0].Depth, 13, TOLERANCE);
    EXPECT_TRUE(Inside_Object({0, 0, 2.9}, sphere));
    EXPECT_FALSE(Inside_Object({0, 0, 3.1}, sphere));
    EXPECT_EQ(sphere->BBox, Make_BBox({-1, -1, -3}, {1, 1, 3}));
    Destroy_Object(sphere);
}

TEST(Sphere, UVIsLongitudeAndLatitude)
{
    const struct
    {
        Vector point;
        UV_Vect uv;
    } cases[] = {
        {{3, 0, 0}, {0, 0.5}},     {{-1, 0, 0}, {0.5, 0.5}}, {{1, 0, 1}, {0.25, 0.5}},
        {{1, 0, -1}, {0.75, 0.5}}, {{1, 1, 0}, {0, 1}},      {{1, -1, 0}, {0, 0}},
    };
    // The centre is at x = 1, so the points are read relative to it: (1, 0, 1) is one step along
    // +z, a quarter turn from +x, and gives u = 0.25, while -z gives 0.75. The v runs from 0 at
    // the lowest point to 1 at the highest; at the two poles the turn is undefined and 0 is
    // expected.
    Sphere_Struct* sphere = Sphere({1, 0, 0}, 1);
    for (const auto& c : cases) {
        istk_entry hit{};
        hit.Point = c.point;
        // Starts at values the mapping cannot return, so that a result left unwritten shows. The
        // check at the centre depends on it.
        UV_Vect uv(-1, -1);
        sphere->Methods->UVCoord(uv, sphere, hit);
        EXPECT_NEAR(uv.u, c.uv.u, TOLERANCE) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_NEAR(uv.v, c.uv.v, TOLERANCE) << c.point.x << " " << c.point.y << " " << c.point.z;
    }
    // At the centre nothing is written.
    istk_entry hit{};
    hit.Point = {1, 0, 0};
    UV_Vect uv(-1, -1);
    sphere->Methods->UVCoord(uv, sphere, hit);
    EXPECT_EQ(uv, UV_Vect(-1, -1));
    Destroy_Object(sphere);

    // The mapping moves with the object: it is taken in the frame of the composed object transforms.
    Sphere_Struct* moved = Sphere({1, 0, 0}, 1);
    Translate_Object(moved, {0, 5, 0}, Translation({0, 5, 0}));
    // Taking the shift (0, 5, 0) away leaves (1, 0, 1), which is the quarter-turn row above, hence
    // (0.25, 0.5) again.
    hit.Point = {1, 5, 1};
    moved->Methods->UVCoord(uv, moved, hit);
    EXPECT_NEAR(uv.u, 0.25, TOLERANCE);
    EXPECT_NEAR(uv.v, 0.5, TOLERANCE);
    Destroy_Object(moved);

    Sphere_Struct* stretched = Sphere({0, 0, 0}, 1);
    Scale_Object(stretched, {1, 2, 1}, Scaling({1, 2, 1}));
    // The top of the stretched sphere is y = 2 in the world and y = 1 in its frame, so it is still
    // the pole with v = 1. Read in the world frame the point would not be on the unit sphere.
    hit.Point = {0, 2, 0};
    stretched->Methods->UVCoord(uv, stretched, hit);
    EXPECT_NEAR(uv.u, 0, TOLERANCE);
    EXPECT_NEAR(uv.v, 1, TOLERANCE);
    hit.Point = Point_Times({0, 0, -1}, stretched->Trans->Forward_Matrix);
    stretched->Methods->UVCoord(uv, stretched, hit);
    EXPECT_NEAR(uv.u, 0.75, TOLERANCE);
    EXPECT_NEAR(uv.v, 0.5, TOLERANCE);
    Destroy_Object(stretched);
}

// ---- Plane ----

TEST(Plane, WindowIncludesBothEndsAndParallelRaysMiss)
{
    // The ray starts at the origin, so a plane with the constant -d is met at depth d. Both ends
    // of the window are let through here, unlike the sphere, which refuses 1e7 itself. The
    // parallel row has a normal with no part along the ray, so there is nothing to divide by.
    const struct
    {
        const char* what;
        double distance;
        Vector direction;
        bool hit;
    } cases[] = {
        {"at 1e-6", -1e-6, {0, 0, 1}, true}, {"at 1e7", -1e7, {0, 0, 1}, true},  {"beyond 1e7", -2e7, {0, 0, 1}, false},
        {"behind", 5, {0, 0, 1}, false},     {"parallel", -1, {1, 0, 0}, false},
    };
    for (const auto& c : cases) {
        Plane_Struct* plane = Plane({0, 0, 1}, c.distance);
        EXPECT_EQ(All_Hits(plane, Ray_Struct({0, 0, 0}, c.direction)).size(), c.hit ? 1u : 0u) << c.what;
        Destroy_Object(plane);
    }
}

TEST(Plane, InvertingNegatesTheCoefficientsNotTheFlag)
{
    // The surface counts as inside with a small margin, and still does after the inversion. A
    // point 5e-11 off the plane is therefore inside for both the plane and its inverse, while
    // points well away are inside for just one.
    Plane_Struct* plane = Plane({0, 1, 0}, 0);
    EXPECT_TRUE(Inside_Object({0, -1, 0}, plane));
    EXPECT_TRUE(Inside_Object({0, 5e-11, 0}, plane));  // just above counts as inside
    Invert_Object(plane);
    // The coefficients carry the inversion. Were the flag set as well, code that looks at it would
    // turn the plane round a second time.
    EXPECT_EQ(plane->Flags & INVERTED_FLAG, 0u);
    EXPECT_EQ(plane->Normal, Vector(0, -1, 0));
    EXPECT_TRUE(Inside_Object({0, 1, 0}, plane));
    EXPECT_TRUE(Inside_Object({0, -5e-11, 0}, plane));
    EXPECT_FALSE(Inside_Object({0, -1, 0}, plane));
    Destroy_Object(plane);
}

TEST(Plane, TakesTheBoxOfItsFirstClipObject)
{
    const struct
    {
        const char* what;
        bool first_inverted;
        Bounding_Box_Struct box;
    } cases[] = {
        {"first clip object", false, Make_BBox({-1, -1, -1}, {1, 1, 1})},
        {"inverted first clip object", true, Infinite_BBox()},
    };
    for (const auto& c : cases) {
        Plane_Struct* plane = Plane({0, 1, 0}, 0);
        Object_Struct* first = Sphere({0, 0, 0}, 1);
        if (c.first_inverted)
            Invert_Object(first);
        // A second clip object, smaller than the first, shows that it is not consulted: taking it
        // into account would give a box of half-size 0.5.
        first->Sibling = Sphere({0, 0, 0}, 0.5);
        plane->Clip = first;
        // The box was found before there was a clip, so it is computed again. An inverted clip
        // keeps what is outside it and so bounds nothing, and the box stays infinite.
        Compute_Plane_BBox(plane);
        EXPECT_EQ(plane->BBox, c.box) << c.what;
        Destroy_Object(plane);
    }
}

TEST(Plane, MinMaxBoundsTheInsideHalfSpace)
{
    // The limit used for an axis the plane does not bound. A limit is narrowed just where the
    // normal lies along an axis: for (0, -1, 0) and 2 the inside is -y + 2 < 0, so y starts at 2.
    // The tilted plane bounds no single axis, and all six limits stay.
    constexpr double U = 1e10;
    const struct
    {
        const char* what;
        Vector normal;
        double distance;
        Vector min, max;
    } cases[] = {
        {"x + 3 < 0", {1, 0, 0}, 3, {-U, -U, -U}, {-3, U, U}},
        {"y > 2", {0, -1, 0}, 2, {-U, 2, -U}, {U, U, U}},
        {"tilted", {0, 0.6, 0.8}, 1, {-U, -U, -U}, {U, U, U}},
    };
    for (const auto& c : cases) {
        Plane_Struct* plane = Plane(c.normal, c.distance);
        Vector min, max;
        Compute_Plane_Min_Max(plane, min, max);
        EXPECT_EQ(min, c.min) << c.what;
        EXPECT_EQ(max, c.max) << c.what;
        Destroy_Object(plane);
    }

    // Through a transform: the half-space y < 0 moved up by 5, and turned to face -x.
    Plane_Struct* moved = static_cast<Plane_Struct*>(Transformed(Plane({0, 1, 0}, 0), Translation({0, 5, 0})));
    Vector min, max;
    Compute_Plane_Min_Max(moved, min, max);
    EXPECT_NEAR(max.y, 5, TOLERANCE);
    EXPECT_EQ(min, Vector(-U, -U, -U));
    EXPECT_EQ(max.x, U);
    Destroy_Object(moved);

    // The solid y < 1 ends up facing one way along x. The checks below take the sign from the
    // normal the plane reports, so they hold for either sense of rotation.
    Plane_Struct* turned = static_cast<Plane_Struct*>(Transformed(Plane({0, 1, 0}, -1), Rotation({0, 0, 90})));
    Compute_Plane_Min_Max(turned, min, max);
    Vector world_normal;
    // The method is given an empty entry, since a plane's normal is the same at any point.
    turned->Methods->Normal(world_normal, turned, istk_entry{});
    ASSERT_NEAR(std::abs(world_normal.x), 1, TOLERANCE);
    // Every inside point within the infinite box lies within the limits.
    for (double a = -1e10; a <= 1e10; a += 5e9)
        for (double b = -1e10; b <= 1e10; b += 5e9)
            for (double c = -1e10; c <= 1e10; c += 5e9)
                if (Inside_Object({a, b, c}, turned)) {
                    EXPECT_GE(a, min.x);
                    EXPECT_LE(a, max.x);
                }
    // The loop above would be satisfied by limits that were not narrowed at all. This requires one
    // of the two x limits to lie within the infinite box.
    EXPECT_TRUE(std::abs(min.x) < U || std::abs(max.x) < U);
    // With the normal along +x the inside is x < 1 and the upper limit is 1; along -x it is x > -1
    // and the lower limit is -1.
    EXPECT_NEAR(world_normal.x > 0 ? max.x : min.x, world_normal.x > 0 ? 1 : -1, 1e-5);
    Destroy_Object(turned);
}

// ---- Box ----

struct Box_Hit
{
    double depth;
    int side;
};

// Keeps just what the box tests compare, the depth and the face, and turns the reversed list of
// All_Hits back into push order: the entry first, then the exit.
std::vector<Box_Hit> Box_Hits(Box_Struct* box, const Ray_Struct& ray)
{
    std::vector<Box_Hit> hits;
    const std::vector<istk_entry> entries = All_Hits(box, ray);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)  // push order
        hits.push_back({it->Depth, it->Shape_Int1});
    return hits;
}

TEST(Box, FacesOfEntryAndExit)
{
    // The edge rows leave through an edge, where two faces are met at the same depth. From (0.5,
    // 0, 0) along (0.5, 1, 0) both x and y reach 1 at the parameter 1, and the face kept is the
    // one whose axis has the larger part of the direction, here y. With equal parts the earlier
    // axis, x, keeps it.
    const struct
    {
        const char* what;
        Vector origin;
        Vector direction;  // not normalised where the depths are read as parameters
        std::vector<int> sides;
    } cases[] = {
        {"through along x", {-5, 0, 0}, {1, 0, 0}, {BOX_SIDE_X_MIN, BOX_SIDE_X_MAX}},
        {"through along -y", {0, 5, 0}, {0, -1, 0}, {BOX_SIDE_Y_MAX, BOX_SIDE_Y_MIN}},
        {"through along -z", {0.2, 0.1, 5}, {0, 0, -1}, {BOX_SIDE_Z_MAX, BOX_SIDE_Z_MIN}},
        {"from inside", {0, 0, 0}, {0, 0, 1}, {BOX_SIDE_Z_MAX}},
        {"edge, y steeper", {0.5, 0, 0}, {0.5, 1, 0}, {BOX_SIDE_Y_MAX}},
        {"edge, x steeper", {0, 0.5, 0}, {1, 0.5, 0}, {BOX_SIDE_X_MAX}},
        {"edge, equal: x keeps it", {0, 0, 0}, {1, 1, 0}, {BOX_SIDE_X_MAX}},
        {"edge, z steeper than x", {0.5, 0, 0}, {0.5, 0, 1}, {BOX_SIDE_Z_MAX}},
        {"edge, x steeper than z", {0, 0, 0.5}, {1, 0, 0.5}, {BOX_SIDE_X_MAX}},
        {"edge, z steeper than y", {0, 0.5, 0}, {0, 0.5, 1}, {BOX_SIDE_Z_MAX}},
        {"parallel, outside the slab", {0, 2, -5}, {0, 0, 1}, {}},
        {"parallel, inside the slab", {0, 0.5, -5}, {0, 0, 1}, {BOX_SIDE_Z_MIN, BOX_SIDE_Z_MAX}},
        {"behind", {0, 0, 5}, {0, 0, 1}, {}},
    };
    for (const auto& c : cases) {
        Box_Struct* box = Box({-1, -1, -1}, {1, 1, 1});
        std::vector<int> sides;
        for (const Box_Hit& hit : Box_Hits(box, Ray_Struct(c.origin, c.direction)))
            sides.push_back(hit.side);
        EXPECT_EQ(sides, c.sides) << c.what;
        Destroy_Object(box);
    }
}

TEST(Box, NormalsAndUVFollowTheFace)
{
    Box_Struct* box = Box({-1, -1, -1}, {1, 1, 1});
    // The uv follow a cube unfolded into 4 columns and 3 rows. For 0.5 on an axis from -1 to 1 the
    // fraction is 0.75: the x-min face is in the first column, u = 0.75 / 4, the x-max face in the
    // third, mirrored, u = 0.75 - 0.75 / 4, both in the middle row. The y faces lie below and
    // above the second column.
    const struct
    {
        int side;
        Vector point;
        Vector normal;
        UV_Vect uv;
    } cases[] = {
        {BOX_SIDE_X_MIN, {-1, 0, 0.5}, {-1, 0, 0}, {0.75 / 4, 0.5}},
        {BOX_SIDE_X_MAX, {1, 0, 0.5}, {1, 0, 0}, {0.75 - 0.75 / 4, 0.5}},
        {BOX_SIDE_Y_MIN, {0.5, -1, 0}, {0, -1, 0}, {0.25 + 0.75 / 4, 0.5 / 3}},
        {BOX_SIDE_Y_MAX, {0.5, 1, 0}, {0, 1, 0}, {0.25 + 0.75 / 4, 1 - 0.5 / 3}},
        {BOX_SIDE_Z_MIN, {0.5, 0, -1}, {0, 0, -1}, {1 - 0.75 / 4, 1.0 / 3 + 0.5 / 3}},
        {BOX_SIDE_Z_MAX, {0.5, 0, 1}, {0, 0, 1}, {0.25 + 0.75 / 4, 1.0 / 3 + 0.5 / 3}},
    };
    for (const auto& c : cases) {
        // The entry is made by hand, with the two fields that a box's normal and mapping depend
        // on: the face number picks the answer and the point gives the place on the face.
        istk_entry hit{};
        hit.Point = c.point;
        hit.Shape_Int1 = c.side;
        Vector normal;
        UV_Vect uv;
        box->Methods->Normal(normal, box, hit);
        box->Methods->UVCoord(uv, box, hit);
        EXPECT_EQ(normal, c.normal) << c.side;
        EXPECT_NEAR(uv.u, c.uv.u, TOLERANCE) << c.side;
        EXPECT_NEAR(uv.v, c.uv.v, TOLERANCE) << c.side;
    }
    // A zeroed entry has the face number 0, which is none of the six sides. The call ends the
    // process, and EXPECT_EXIT runs it in a child process, so the test goes on afterwards.
    istk_entry no_face{};
    Vector normal;
    UV_Vect uv;
    EXPECT_EXIT(box->Methods->Normal(normal, box, no_face), testing::ExitedWithCode(1),
                "Unknown box side in Box_Normal\\(\\)\\.");
    EXPECT_EXIT(box->Methods->UVCoord(uv, box, no_face), testing::ExitedWithCode(1),
                "Unknown box side in Box_Normal\\(\\)\\.");
    Destroy_Object(box);

    // A flat axis gives the fraction 0, not 0/0.
    Box_Struct* flat = Box({-1, 0, -1}, {1, 0, 1});
    istk_entry hit{};
    hit.Point = {-1, 0, 0.5};
    hit.Shape_Int1 = BOX_SIDE_X_MIN;
    flat->Methods->UVCoord(uv, flat, hit);
    EXPECT_EQ(uv, UV_Vect(0.75 / 4, 1.0 / 3));
    Destroy_Object(flat);
}

TEST(Box, TransformsKeepTheCornersOrdered)
{
    Box_Struct* box = Box({1, 2, 3}, {4, 5, 6});
    // Scaling x from 1..4 by -1 gives -1..-4, so the ends are exchanged and the first corner stays
    // the lower one. The slab tests and the box rely on that order. z goes from 3..6 to 6..12.
    Scale_Object(box, {-1, 1, 2}, Scaling({-1, 1, 2}));
    EXPECT_EQ(box->Corner1, Vector(-4, 2, 6));
    EXPECT_EQ(box->Corner2, Vector(-1, 5, 12));
    EXPECT_EQ(box->Trans, nullptr);
    EXPECT_EQ(box->BBox, Make_BBox({-4, 2, 6}, {-1, 5, 12}));
    Translate_Object(box, {1, 1, 1}, Translation({1, 1, 1}));
    EXPECT_EQ(box->Corner1, Vector(-3, 3, 7));
    EXPECT_EQ(box->Trans, nullptr);
    Rotate_Object(box, {0, 0, 90}, Rotation({0, 0, 90}));
    EXPECT_NE(box->Trans, nullptr);  // a rotated box needs a transform
    // The corners are still the unturned ones, now from (-3, 3, 7) to (0, 6, 13). The point (-2,
    // 4, 8) lies among them, and the transform takes it to where it is in the world.
    EXPECT_TRUE(Inside_Object(Point_Times({-2, 4, 8}, box->Trans->Forward_Matrix), box));
    Destroy_Object(box);

    // The faces belong to the box.
    Box_Struct* unit = Create_Box();
    EXPECT_TRUE(Inside_Object({1, 1, 1}, unit));
    EXPECT_TRUE(Inside_Object({-1, 0, 0}, unit));
    EXPECT_FALSE(Inside_Object({1.000001, 0, 0}, unit));
    Destroy_Object(unit);
}

TEST(Box, CountsATestAndASuccessPerQuery)
{
    Box_Struct* box = Box({-1, -1, -1}, {1, 1, 1});
    init_statistics(stats);
    All_Hits(box, Ray_Struct({-5, 0, 0}, {1, 0, 0}));
    // At y = 5 the ray passes above the box: it adds a test but no success, which makes 2 tests
    // and 1 success.
    All_Hits(box, Ray_Struct({-5, 5, 0}, {1, 0, 0}));
    EXPECT_EQ(stats[STAT_BOX_TESTS], 2u);
    EXPECT_EQ(stats[STAT_BOX_TESTS_SUCCEEDED], 1u);
    double depth1, depth2;
    int side1, side2;
    // The direction has length 2, so the faces at distances 4 and 6 come out as 2 and 3. Callers
    // that need distances must pass a unit direction or convert. The null stands for a box without
    // a transform.
    EXPECT_TRUE(Intersect_Box(Ray_Struct({-5, 0, 0}, {2, 0, 0}), nullptr, box->Corner1, box->Corner2, &depth1, &depth2,
                              &side1, &side2));
    EXPECT_EQ(depth1, 2);  // a parameter of the direction as given
    EXPECT_EQ(depth2, 3);
    EXPECT_EQ(stats[STAT_BOX_TESTS], 2u);  // Intersect_Box counts nothing
    Destroy_Object(box);
}

// ---- Triangle and smooth triangle ----

std::vector<double> Depths(Object_Struct* object, const Ray_Struct& ray)
{
    std::vector<double> depths;
    for (const istk_entry& hit : All_Hits(object, ray))
        depths.push_back(hit.Depth);
    return depths;
}

TEST(Triangle, EdgesVerticesAndTheDepthWindow)
{
    const struct
    {
        const char* what;
        Vector origin;
        Vector direction;
        std::vector<double> depths;
    } cases[] = {
        {"inside", {0.2, 0.2, -2}, {0, 0, 1}, {2}},
        {"through a vertex", {1, 0, -2}, {0, 0, 1}, {2}},
        {"through the corner", {0, 0, -2}, {0, 0, 1}, {2}},
        {"on the long edge", {0.5, 0.5, -2}, {0, 0, 1}, {2}},
        {"on a short edge", {0, 0.5, -2}, {0, 0, 1}, {2}},
        {"beyond the long edge", {0.5, 0.51, -2}, {0, 0, 1}, {}},
        {"beside a short edge", {-0.01, 0.5, -2}, {0, 0, 1}, {}},
        {"from the other side", {0.2, 0.2, 2}, {0, 0, -1}, {2}},
        {"along its plane", {-1, 0.2, 0}, {1, 0, 0}, {}},
        {"at exactly 1e-6", {0.2, 0.2, -1e-6}, {0, 0, 1}, {1e-6}},
        {"nearer than 1e-6", {0.2, 0.2, -5e-7}, {0, 0, 1}, {}},
        {"at exactly 1e7", {0.2, 0.2, -1e7}, {0, 0, 1}, {1e7}},
        {"beyond 1e7", {0.2, 0.2, -2e7}, {0, 0, 1}, {}},
    };
    // The same triangle in both windings, and its smooth twin: all are hit alike.
    const std::vector<std::function<Object_Struct*()>> makes = {
        [] {
            return Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        },
        [] {
            return Triangle({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
        },
        [] {
            return Smooth_Triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1});
        },
    };
    for (const auto& make : makes) {
        // The same rows are run against one object again and again, so a query must leave no trace
        // in the triangle that would change the next one.
        Object_Struct* triangle = make();
        for (const auto& c : cases) {
            init_statistics(stats);
            // Compared exactly: the depths here are plain coordinates of the origin. At 1e-6 and
            // at 1e7 the hit is kept, so both ends of the window belong to it.
            EXPECT_EQ(Depths(triangle, Ray_Struct(c.origin, c.direction)), c.depths) << c.what;
            EXPECT_EQ(stats[STAT_TRIANGLE_TESTS], 1u) << c.what;
            // The list has no or one depth, so its size is also the number of successes expected.
            EXPECT_EQ(stats[STAT_TRIANGLE_TESTS_SUCCEEDED], c.depths.size()) << c.what;
        }
        // A triangle is a surface without volume, so even a point on it is not inside. Its type
        // marks it as a patch for the code that has to know.
        EXPECT_FALSE(Inside_Object({0.2, 0.2, 0}, triangle));
        EXPECT_EQ(triangle->Type, PATCH_TYPE_FLAG);
        EXPECT_EQ(triangle->Trans, nullptr);
        Destroy_Object(triangle);
    }
}

TEST(Triangle, TheFaceNormalKeepsTheOrderGiven)
{
    // (V1 - V2) x (V3 - V2): -z for this order, +z for the other; the winding step reorders the vertices
    // in the second case but leaves the plane alone.
    Triangle_Struct* given = Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // For the order given the edges are (-1, 0, 0) and (-1, 1, 0), whose product is along -z; with
    // the first two vertices exchanged they are (1, 0, 0) and (0, 1, 0), along +z. After the
    // set-up both triangles store the same vertices, and the normal is the trace left of the order
    // that was given.
    Triangle_Struct* reversed = Triangle({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(given->Face_Normal, Vector(0, 0, -1));
    EXPECT_EQ(reversed->Face_Normal, Vector(0, 0, 1));
    EXPECT_EQ(reversed->Vertex1, Vector(0, 0, 0));
    EXPECT_EQ(reversed->Vertex2, Vector(1, 0, 0));
    // The axis along which the normal is largest, counted from 0, so 2 is z. The hit test can drop
    // that coordinate without squashing the triangle to a line.
    EXPECT_EQ(given->Dominant_Axis, 2u);
    Vector normal;
    given->Methods->Normal(normal, given, istk_entry{});
    EXPECT_EQ(normal, Vector(0, 0, -1));
    Destroy_Object(given);
    Destroy_Object(reversed);
}

TEST(Triangle, ADegenerateTriangleIsNeverHitAndStaysPut)
{
    const struct
    {
        const char* what;
        std::function<Triangle_Struct*()> make;
        bool has_box;
    } cases[] = {
        {"collinear",
         [] {
             return Triangle({0, 0, 2}, {1, 1, 2}, {2, 2, 2});
         },
         false},
        {"two equal vertices",
         [] {
             return Triangle({0, 0, 2}, {0, 0, 2}, {1, 0, 2});
         },
         false},
        // A vertex normal along the face (product 0) is on neither side.
        {"normal along the face",
         [] {
             return Smooth_Triangle({-1, -1, 2}, {0, 0, -1}, {1, -1, 2}, {1, 0, 0}, {0, 1, 2}, {0, 0, -1});
         },
         true},
        {"normals on both sides",
         [] {
             return Smooth_Triangle({-1, -1, 2}, {0, 0, -1}, {1, -1, 2}, {0, 0, 1}, {0, 1, 2}, {0, 0, -1});
         },
         true},
    };
    for (const auto& c : cases) {
        Triangle_Struct* triangle = c.make();
        EXPECT_NE(triangle->Flags & DEGENERATE_FLAG, 0u) << c.what;
        // Vertices that span no plane leave the box infinite, since the set-up gives up before
        // finding it. With bad vertex normals the face itself is sound and so is its box, but the
        // triangle is refused all the same.
        EXPECT_EQ(triangle->BBox != Infinite_BBox(), c.has_box) << c.what;
        EXPECT_FALSE(Compute_Triangle(triangle, triangle->Methods == &Smooth_Triangle_Methods)) << c.what;
        // This ray meets the plane z = 2 at (0, 0): a vertex of the first two triangles and a
        // point within the other two. A miss therefore comes from the degenerate mark and not from
        // the geometry.
        const Ray_Struct ray({0, 0, 0}, {0, 0, 1});
        EXPECT_TRUE(All_Hits(triangle, ray).empty()) << c.what;
        const Vector vertex1 = triangle->Vertex1;
        // All three movers have to leave the vertices alone. There is no valid frame to move, and
        // comparing the first vertex once at the end covers the three together.
        Translate_Object(triangle, {1, 2, 3}, Translation({1, 2, 3}));
        Rotate_Object(triangle, {0, 90, 0}, Rotation({0, 90, 0}));
        Scale_Object(triangle, {2, 2, 2}, Scaling({2, 2, 2}));
        EXPECT_EQ(triangle->Vertex1, vertex1) << c.what;
        Destroy_Object(triangle);
    }
}

// The triangle (0,0,0), (1,0,0), (0,1,0) with normals -z at Vertex1 and tilted out at the others: s = x + y
// runs from Vertex1 to the long edge, which the line from Vertex1 meets at the fraction u = y / (x + y).
TEST(Triangle, TheSmoothNormalBlendsTheVertexNormals)
{
    const Vector n1(0, 0, -1);
    const Vector n2 = Normalize({1, 0, -1});
    const Vector n3 = Normalize({0, 1, -1});
    Smooth_Triangle_Struct* triangle = Smooth_Triangle({0, 0, 0}, n1, {1, 0, 0}, n2, {0, 1, 0}, n3);
    ASSERT_EQ(triangle->Flags & DEGENERATE_FLAG, 0u);
    // At (0.75, 0.25) s is 1 and u is 0.25, so the normal is a quarter of the way from n2 to n3.
    // At (0.25, 0.25) s is 0.5 and u is 0.5: the middle of n2 and n3 first, then half the way back
    // to n1. The blend is scaled to unit length at the end.
    const struct
    {
        Vector point;
        Vector normal;
    } cases[] = {
        {{0, 0, 0}, n1},
        {{1, 0, 0}, n2},
        {{0, 1, 0}, n3},
        {{0.5, 0.5, 0}, Normalize(n2 + n3)},
        {{0.75, 0.25, 0}, Normalize(n2 + 0.25 * (n3 - n2))},
        {{0.25, 0.25, 0}, Normalize(n1 + 0.5 * (0.5 * (n2 + n3) - n1))},
    };
    for (const auto& c : cases) {
        istk_entry hit{};
        hit.Point = c.point;
        Vector normal;
        triangle->Methods->Normal(normal, triangle, hit);
        EXPECT_LT(Length(normal - c.normal), TOLERANCE) << c.point.x << " " << c.point.y;
    }
    Destroy_Object(triangle);
}

TEST(Triangle, ScalingKeepsUnitVertexNormalsAndATransformDoesNot)
{
    const Vector n3 = Normalize({0, 1, -1});
    Smooth_Triangle_Struct* scaled = Smooth_Triangle({0, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, n3);
    // Copied before either is changed, so both start from the same vertices and normals and differ
    // just in the mover used.
    Smooth_Triangle_Struct* transformed = static_cast<Smooth_Triangle_Struct*>(Copy_Object(scaled));
    Scale_Object(scaled, {1, 2, 1}, Scaling({1, 2, 1}));
    Transform_Object(transformed, Scaling({1, 2, 1}));
    EXPECT_NEAR(Length(scaled->Vertex_Normal3), 1, TOLERANCE);
    EXPECT_LT(Length(scaled->Vertex_Normal3 - Normalize({0, 0.5, -1})), TOLERANCE);
    // Through the normal matrix (1, 1/2, 1) and no more: (0, 1/2, -1) / sqrt 2.
    EXPECT_NEAR(Length(transformed->Vertex_Normal3), std::sqrt(1.25 / 2), TOLERANCE);
    EXPECT_EQ(scaled->Vertex3, Vector(0, 2, 0));
    EXPECT_EQ(transformed->Vertex3, Vector(0, 2, 0));
    // The blended normal is of unit length either way.
    istk_entry hit{};
    // In the triangle after scaling, whose corners are (0, 0), (1, 0) and (0, 2): 0.2 + 1.2 / 2 =
    // 0.8, short of the long edge.
    hit.Point = {0.2, 1.2, 0};
    Vector a, b;
    scaled->Methods->Normal(a, scaled, hit);
    transformed->Methods->Normal(b, transformed, hit);
    EXPECT_NEAR(Length(a), 1, TOLERANCE);
    EXPECT_NEAR(Length(b), 1, TOLERANCE);
    Destroy_Object(scaled);
    Destroy_Object(transformed);
}

TEST(Triangle, SmoothTIsTheFractionTowardsTheOppositeEdge)
{
    // The line from v1 through the point is followed to the edge from v2 to v3, and t is how far
    // along it the point lies. (0.25, 0.25) leads to (0.5, 0.5), so t is 0.5; (0.1, 0.3) leads to
    // (0.25, 0.75), so t is 0.4. The three planes are tried because a triangle in one of them is
    // flat in the other projections.
    const struct
    {
        const char* what;
        Vector point, v1, v2, v3;
        double t;
    } cases[] = {
        {"in the xy plane", {0.25, 0.25, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.5},
        {"on the edge", {0.5, 0.5, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1},
        {"in the xz plane", {0.1, 0, 0.3}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0.4},
        {"in the yz plane", {0, 0.25, 0.25}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Calculate_Smooth_T(c.point, c.v1, c.v2, c.v3), c.t, TOLERANCE) << c.what;

    // At v1 itself there is no direction to follow, so the function reports that on stderr and
    // returns 0, which gives v1 the full weight. The capture keeps the message out of the test's
    // output and lets its text be compared.
    testing::internal::CaptureStderr();
    const double at_vertex = Calculate_Smooth_T({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "all determinants too small\n");
    EXPECT_EQ(at_vertex, 0);
}

// ---- Polygon ----

TEST(Polygon, OutlinesMakeHolesAndIslands)
{
    // All rays run along z from -5 to the plane z = 1, so a hit is at depth 6. The last row is
    // level with the top side, y = 2, where a crossing count that took both ends of a side could
    // come out odd for a point outside.
    Polygon_Struct* ring = Polygon(Ring_Points());
    const struct
    {
        const char* what;
        double x, y;
        bool hit;
    } cases[] = {
        {"in the hole", 0, 0, false},
        {"in the ring, right", 1.5, 0, true},
        {"in the ring, below", 0.3, -1.5, true},
        {"in the ring, corner", -1.8, 1.9, true},
        {"outside", 2.5, 0, false},
        {"outside, level with a side", 3, 2, false},
    };
    for (const auto& c : cases) {
        init_statistics(stats);
        const std::vector<double> depths = Depths(ring, Ray_Struct({c.x, c.y, -5}, {0, 0, 1}));
        EXPECT_EQ(depths.size(), c.hit ? 1u : 0u) << c.what;
        if (c.hit) {
            EXPECT_NEAR(depths[0], 6, TOLERANCE) << c.what;
        }
        EXPECT_EQ(stats[STAT_POLYGON_TESTS], 1u) << c.what;
        EXPECT_EQ(stats[STAT_POLYGON_TESTS_SUCCEEDED], c.hit ? 1u : 0u) << c.what;
    }
    EXPECT_FALSE(Inside_Object({1.5, 0, 1}, ring));
    Destroy_Object(ring);

    // The horizontal line through the centre of a diamond passes through two corners: each counts once.
    Polygon_Struct* diamond = Polygon({{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}});
    EXPECT_EQ(Depths(diamond, Ray_Struct({0, 0, -1}, {0, 0, 1})).size(), 1u);
    EXPECT_EQ(Depths(diamond, Ray_Struct({0.9, 0.9, -1}, {0, 0, 1})).size(), 0u);
    Destroy_Object(diamond);
}

TEST(Polygon, CrossingTestStopsAtTheLastPoint)
{
    // Exactly sized, so that a read past the last point shows under the address sanitizer.
    const std::vector<UV_Vect> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    EXPECT_TRUE(in_polygon(5, square.data(), 0.5, 0.5));
    EXPECT_FALSE(in_polygon(5, square.data(), 1.5, 0.5));
    const std::vector<UV_Vect> two = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 0}};
    EXPECT_TRUE(in_polygon(8, two.data(), 0.9, 0.5));
    EXPECT_TRUE(in_polygon(8, two.data(), 2.9, 0.5));
    EXPECT_FALSE(in_polygon(8, two.data(), 1.5, 0.5));
}

TEST(Polygon, TheFrameSkipsRepeatsAndTheBoxIsNeverFlat)
{
    // Leading repeats of the first point span nothing and are passed over.
    Polygon_Struct* repeated = Polygon({{0, 0, 1}, {0, 0, 1}, {2, 0, 1}, {0, 2, 1}, {0, 0, 1}});
    EXPECT_EQ(repeated->Flags & DEGENERATE_FLAG, 0u);
    EXPECT_EQ(Depths(repeated, Ray_Struct({0.5, 0.5, 0}, {0, 0, 1})).size(), 1u);
    Destroy_Object(repeated);

    // In the plane x = 3: 0.002 thick in x around 3.
    Polygon_Struct* wall = Polygon({{3, 0, 0}, {3, 1, 0}, {3, 1, 2}, {3, 0, 2}, {3, 0, 0}});
    // The outline is widened by 0.001 to both sides of its plane, here from 2.999 to 3.001. A box
    // with no thickness would be easy for a ray to miss by rounding. The 1e-6 allows for the box
    // being single precision.
    EXPECT_NEAR(wall->BBox.Lower_Corner.x, 2.999, 1e-6);
    EXPECT_NEAR(wall->BBox.Lengths.x, 0.002, 1e-6);
    EXPECT_NEAR(wall->BBox.Lower_Corner.y, 0, 1e-6);
    EXPECT_NEAR(wall->BBox.Lengths.y, 1, 1e-6);
    EXPECT_NEAR(wall->BBox.Lengths.z, 2, 1e-6);
    EXPECT_NEAR(std::abs(wall->Normal.x), 1, TOLERANCE);
    Destroy_Object(wall);
}

TEST(Polygon, TheDepthWindowIsOnTheLocalRay)
{
    // The lower end of the window lies between 5e-9 and 2e-8, much nearer than the triangle's
    // 1e-6. The upper end includes 1e7. A ray in the plane has no crossing at all.
    const struct
    {
        const char* what;
        Ray_Struct ray;
        bool hit;
    } cases[] = {
        {"at 2e-8", Ray_Struct({0.5, 0.5, -2e-8}, {0, 0, 1}), true},
        {"at 5e-9", Ray_Struct({0.5, 0.5, -5e-9}, {0, 0, 1}), false},
        {"at exactly 1e7", Ray_Struct({0.5, 0.5, -1e7}, {0, 0, 1}), true},
        {"beyond 1e7", Ray_Struct({0.5, 0.5, -2e7}, {0, 0, 1}), false},
        {"in its plane", Ray_Struct({-1, 0.5, 0}, {1, 0, 0}), false},
    };
    for (const auto& c : cases) {
        Polygon_Struct* square = Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
        EXPECT_EQ(Depths(square, c.ray).size(), c.hit ? 1u : 0u) << c.what;
        Destroy_Object(square);
    }

    // Scaled by 4 along z the local ray is a quarter as long: the depth returned is the world one, and
    // the window is tested on the local one.
    Polygon_Struct* square = Polygon({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}});
    Scale_Object(square, {1, 1, 4}, Scaling({1, 1, 4}));
    const std::vector<double> depths = Depths(square, Ray_Struct({0.5, 0.5, 0}, {0, 0, 1}));
    ASSERT_EQ(depths.size(), 1u);
    EXPECT_NEAR(depths[0], 4, TOLERANCE);
    // 2e-8 in the world is 2e-8 / 4 = 5e-9 on the local ray, below the limit, though the first row
    // of the table shows that 2e-8 passes on an unscaled polygon.
    EXPECT_EQ(Depths(square, Ray_Struct({0.5, 0.5, 4 - 2e-8}, {0, 0, 1})).size(), 0u);  // local 5e-9
    Destroy_Object(square);
}

TEST(Polygon, CopiesShareThePoints)
{
    Polygon_Struct* original = Polygon(Ring_Points());
    // The points are counted and not copied, so nothing may change them through one polygon. The
    // transform is separate for each copy, as the copies are moved on their own.
    auto* copy = static_cast<Polygon_Struct*>(Copy_Object(original));
    EXPECT_EQ(copy->Points_Data, original->Points_Data);
    EXPECT_EQ(copy->Points_Data->References, 2);
    EXPECT_NE(copy->Trans, original->Trans);
    // Destroying the original drops the count to 1 and must leave the points in place: the copy is
    // hit afterwards to prove it can still read them.
    Destroy_Object(original);
    EXPECT_EQ(copy->Points_Data->References, 1);
    EXPECT_EQ(Depths(copy, Ray_Struct({1.5, 0, -5}, {0, 0, 1})).size(), 1u);
    Destroy_Object(copy);  // the last one frees the points; the leak check would tell
}

TEST(Polygon, PointsThatSpanNoPlaneOrLeaveItMakeItDegenerate)
{
    const struct
    {
        const char* what;
        std::vector<Vector> points;
        int colinear_warnings;
        int coplanar_warnings;
    } cases[] = {
        {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}}, 1, 0},
        {"all one point", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 1, 0},
        // The first three points make the plane; the later ones are measured against it.
        {"one point off the plane", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 2e-10}, {0, 0, 0}}, 0, 1},
        {"two points off the plane",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 2e-10}, {-1, 1, -2e-10}, {0, 0, 0}},
         0,
         2},
    };
    for (const auto& c : cases) {
        Stream_Capture capture;
        // Set so that the warnings counted here are let through to the stream. The options are
        // global and not part of the polygon.
        opts.Warning_Level = 10;
        opts.Language_Version = 350;
        Polygon_Struct* polygon = Polygon(c.points);
        const std::string& warnings = Stream_Capture::Of(WARNING_STREAM);
        int colinear = 0, coplanar = 0;
        // Counts how often the text occurs, moving one character past each find so that the same
        // place is not found twice. The numbers tell a warning per polygon from one per point:
        // co-linear points are reported once, while each point off the plane is reported by
        // itself.
        for (size_t at = 0;
             (at = warnings.find("Points in polygon are co-linear. Ignoring polygon.", at)) != std::string::npos; at++)
            colinear++;
        for (size_t at = 0;
             (at = warnings.find("Points in polygon are not co-planar. Ignoring polygons.", at)) != std::string::npos;
             at++)
            coplanar++;
        EXPECT_EQ(colinear, c.colinear_warnings) << c.what;
        EXPECT_EQ(coplanar, c.coplanar_warnings) << c.what;
        EXPECT_NE(polygon->Flags & DEGENERATE_FLAG, 0u) << c.what;
        EXPECT_TRUE(Depths(polygon, Ray_Struct({0.5, 0.5, -1}, {0, 0, 1})).empty()) << c.what;
        // A finite frame and box, whatever the points.
        for (int row = 0; row < 4; row++)
            for (int column = 0; column < 4; column++)
                EXPECT_TRUE(std::isfinite(polygon->Trans->Forward_Matrix[row][column])) << c.what;
        for (int axis = 0; axis < 3; axis++) {
            EXPECT_TRUE(std::isfinite(polygon->BBox.Lower_Corner[axis])) << c.what;
            EXPECT_GT(polygon->BBox.Lengths[axis], 0) << c.what;
            EXPECT_TRUE(std::isfinite(polygon->Normal[axis])) << c.what;
        }
        Destroy_Object(polygon);
    }

    // Without a plane the frame stays the identity and every point is (0, 0).
    Stream_Capture capture;
    // These three points lie on one line, so no plane and no frame can be made from them. The box
    // is what is left of a single point at the origin, widened by 0.001 on all sides, although the
    // points given are around (6, 6, 6).
    Polygon_Struct* collinear = Polygon({{5, 5, 5}, {6, 6, 6}, {7, 7, 7}});
    EXPECT_EQ(collinear->Trans->Forward_Matrix, Identity_Matrix());
    EXPECT_EQ(collinear->Points_Data->Points[2], UV_Vect(0, 0));
    EXPECT_EQ(collinear->BBox, Make_BBox({-0.001, -0.001, -0.001}, {0.001, 0.001, 0.001}));
    Destroy_Object(collinear);
}

TEST(Polygon, ItsDataIsComputedOnce)
{
    Polygon_Struct* polygon = Polygon(Ring_Points());
    const std::vector<Vector> points = Ring_Points();
    // The points are shared with copies, so a second set-up is refused instead of replacing them.
    // The exit takes place in a child process, and the polygon here is still whole and is
    // destroyed normally.
    EXPECT_EXIT(Compute_Polygon(polygon, 10, points.data()), testing::ExitedWithCode(1),
                "Polygon data already computed\\.");
    Destroy_Object(polygon);
}

}  // namespace

// ---- Cone and cylinder ----

std::vector<Cone_Intersection_Structure> Cone_Hits(const Cone_Struct* cone, const Ray_Struct& ray)
{
    Cone_Intersection_Structure list[MAX_CONE_HITS];
    const int count = intersect_cone(ray, cone, list);
    return {list, list + count};
}

// The depths follow from the distance to the planes and the radius at a height. For the cone from
// radius 1 at z = 1 to radius 2 at z = 2 the ray at z = 1.5 meets radius 1.5, so 5 - 1.5 and 5 +
// 1.5. For the pointed one the radius is 2(z - 1), so x = 0.5 is met at z = 1.25, depth 6.25, and
// the cap at 7.
TEST(Cone, PartsInListOrder)
{
    const struct
    {
        const char* what;
        Cone_Struct* (*make)();
        Ray_Struct ray;
        std::vector<int> parts;
        std::vector<double> depths;
    } cases[] = {
        {"along the axis: apex cap, then base cap",
         [] {
             return Cylinder({0, 0, 1}, {0, 0, 0}, 1);
         },
         Ray_Struct({0.5, 0, -5}, {0, 0, 1}),
         {CONE_PART_CAP, CONE_PART_BASE},
         {6, 5}},
        {"open, along the axis inside the tube",
         [] {
             return Cylinder({0, 0, 1}, {0, 0, 0}, 1, true);
         },
         Ray_Struct({0.5, 0, -5}, {0, 0, 1}),
         {},
         {}},
        {"across the side",
         [] {
             return Cylinder({0, 0, 1}, {0, 0, 0}, 1, true);
         },
         Ray_Struct({-5, 0, 0.5}, {1, 0, 0}),
         {CONE_PART_SIDE, CONE_PART_SIDE},
         {6, 4}},
        {"cone across the side",
         [] {
             return Cone({0, 0, 2}, 2, {0, 0, 1}, 1);
         },
         Ray_Struct({-5, 0, 1.5}, {1, 0, 0}),
         {CONE_PART_SIDE, CONE_PART_SIDE},
         {3.5, 6.5}},
        {"cone along the axis",
         [] {
             return Cone({0, 0, 2}, 2, {0, 0, 1}, 1);
         },
         Ray_Struct({0, 0, -5}, {0, 0, 1}),
         {CONE_PART_CAP, CONE_PART_BASE},
         {7, 6}},
        // Beside the axis the base cap of radius 0 is missed; exactly through the tip, x^2 + y^2 <= 0 holds.
        {"pointed cone, beside the axis",
         [] {
             return Cone({0, 0, 2}, 2, {0, 0, 1}, 0);
         },
         Ray_Struct({0.5, 0, -5}, {0, 0, 1}),
         {CONE_PART_SIDE, CONE_PART_CAP},
         {6.25, 7}},
        {"pointed cone, through the tip",
         [] {
             return Cone({0, 0, 2}, 2, {0, 0, 1}, 0);
         },
         Ray_Struct({0, 0, -5}, {0, 0, 1}),
         {CONE_PART_SIDE, CONE_PART_SIDE, CONE_PART_CAP, CONE_PART_BASE},
         {6, 6, 7, 6}},
    };
    for (const auto& c : cases) {
        Cone_Struct* cone = c.make();
        init_statistics(stats);
        std::vector<int> parts;
        std::vector<double> depths;
        for (const auto& hit : Cone_Hits(cone, c.ray)) {
            parts.push_back(hit.Part);
            depths.push_back(hit.Depth);
        }
        EXPECT_EQ(parts, c.parts) << c.what;
        // The lengths must agree before the depths are compared one by one, or the loop would read
        // past the shorter list.
        ASSERT_EQ(depths.size(), c.depths.size()) << c.what;
        for (size_t i = 0; i < depths.size(); i++)
            EXPECT_NEAR(depths[i], c.depths[i], 1e-9) << c.what;
        EXPECT_EQ(stats[STAT_CONE_CYLINDER_TESTS], 1u) << c.what;
        EXPECT_EQ(stats[STAT_CONE_CYLINDER_TESTS_SUCCEEDED], c.parts.empty() ? 0u : 1u) << c.what;
        Destroy_Object(cone);
    }
}

TEST(Cone, SetUp)
{
    // The wide end becomes the apex.
    Cone_Struct* cone = Cone({0, 0, 0}, 0, {0, 3, 0}, 1);
    EXPECT_EQ(cone->Apex, Vector(0, 3, 0));
    EXPECT_EQ(cone->Base, Vector(0, 0, 0));
    EXPECT_EQ(cone->Apex_Radius, 1);
    EXPECT_EQ(cone->Cap_Distance, 0);
    EXPECT_EQ(cone->Flags & CYLINDER_FLAG, 0u);
    Destroy_Object(cone);

    // Radii 1 and 2, 2 apart: the tip lies 2 beyond the small end, a third of the way to the wide one.
    cone = Cone({0, 0, 0}, 1, {0, 0, 2}, 2);
    // The radius shrinks by 1 over a length of 2, so from the small end with radius 1 it takes 2
    // more to reach 0, at z = -2. The local origin is at that tip, which the transform shows by
    // taking (0, 0, 0) there.
    EXPECT_NEAR(cone->Cap_Distance, 0.5, TOLERANCE);
    EXPECT_LT(Length(Point_Times({0, 0, 0}, cone->Trans->Forward_Matrix) - Vector(0, 0, -2)), TOLERANCE);
    Destroy_Object(cone);

    // Radii this close would put the tip about 2e11 away and ruin the frame, so the shape is
    // treated as a cylinder. The radius kept is the 2 and not the sum with the tiny excess.
    cone = Cone({0, 0, 0}, 2, {0, 0, 1}, 2 + 1e-11);
    EXPECT_NE(cone->Flags & CYLINDER_FLAG, 0u);
    EXPECT_EQ(cone->Apex_Radius, 2);
    EXPECT_TRUE(Inside_Object({1.9, 0, 0.5}, cone));
    Destroy_Object(cone);

    EXPECT_EXIT(Cone({1, 1, 1}, 1, {1, 1, 1}, 2), testing::ExitedWithCode(1), "Degenerate cone/cylinder\\.");
    EXPECT_EXIT(Cylinder({1, 1, 1}, {1, 1, 1}, 2), testing::ExitedWithCode(1),
                "Degenerate cylinder, base point = apex point\\.");

    // Scaling keeps the local frame and recomputes the box from the local one.
    Cone_Struct* cylinder = Cylinder({0, 0, 1}, {0, 0, 0}, 1);
    // Scaling x doubles the box to both sides, -2 to 2. It is worked out from the local box
    // through the transform, so errors do not add up when a shape is moved many times.
    Scale_Object(cylinder, {2, 1, 1}, Scaling({2, 1, 1}));
    EXPECT_EQ(cylinder->BBox, Make_BBox({-2, -1, 0}, {2, 1, 1}));
    Destroy_Object(cylinder);
}

TEST(Cone, InsideKeepsItsMargins)
{
    Cone_Struct* closed = Cylinder({0, 0, 1}, {0, 0, 0}, 1);
    Cone_Struct* open = Cylinder({0, 0, 1}, {0, 0, 0}, 1, true);
    // The closed cylinder leaves its surface and caps out, the open one takes them in with a
    // little to spare: 4e-11 beyond the radius is still inside it. Points clearly outside are out
    // for both.
    const struct
    {
        Vector point;
        bool closed_inside, open_inside;
    } cases[] = {
        {{0.5, 0, 0.5}, true, true},        {{1, 0, 0.5}, false, true},  // on the surface
        {{1 + 4e-11, 0, 0.5}, false, true}, {{0.5, 0, 1}, false, true},  // on a cap
        {{1.1, 0, 0.5}, false, false},      {{0, 0, 1.1}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Inside_Object(c.point, closed), c.closed_inside) << c.point.x << " " << c.point.z;
        EXPECT_EQ(Inside_Object(c.point, open), c.open_inside) << c.point.x << " " << c.point.z;
    }
    Destroy_Object(closed);
    Destroy_Object(open);
}

// A zero largest radius would scale the frame to nothing: the shape stays, never hit, holding nothing.
TEST(Cone, ZeroRadiusIsUnhittable)
{
    // The third cone has the radii 0 and -1, so its largest radius is 0 as well though one of them
    // is not.
    Cone_Struct* shapes[] = {Cone({0, 0, 3}, 0, {0, 0, 5}, 0), Cylinder({0, 0, 3}, {0, 0, 5}, 0),
                             Cone({0, 0, 3}, 0, {0, 0, 5}, -1)};
    for (Cone_Struct* shape : shapes) {
        EXPECT_NE(shape->Flags & DEGENERATE_FLAG, 0u);
        // The box is the axis itself, from z = 3 to 5 with no width. It stays finite through the
        // turn, which then puts the axis on x from 3 to 5, so (4, 0, 0) is on it and still not
        // inside.
        EXPECT_EQ(shape->BBox, Make_BBox({0, 0, 3}, {0, 0, 5}));
        Rotate_Object(shape, {0, 90, 0}, Rotation({0, 90, 0}));
        for (int axis = 0; axis < 3; axis++) {
            EXPECT_TRUE(std::isfinite(shape->BBox.Lower_Corner[axis]));
            EXPECT_TRUE(std::isfinite(shape->BBox.Lengths[axis]));
        }
        EXPECT_TRUE(All_Hits(shape, Ray_Struct({-5, 0, 0}, {1, 0, 0})).empty());
        EXPECT_FALSE(Inside_Object({4, 0, 0}, shape));
        // An inverted empty solid is all of space, so the same point is now inside.
        Invert_Object(shape);
        EXPECT_TRUE(Inside_Object({4, 0, 0}, shape));
        Destroy_Object(shape);
    }
}

TEST(Cone, NormalsOfTheParts)
{
    // The radius equals z, so the side rises at 45 degrees and its outward normal points as much
    // down as out: at (1, 0, 1) it is (0.707, 0, -0.707). At the tip the gradient vanishes, and a
    // fixed unit vector stands in for it.
    Cone_Struct* cone = Cone({0, 0, 2}, 2, {0, 0, 0}, 0);
    const struct
    {
        int part;
        Vector point;
        Vector normal;
    } cases[] = {
        {CONE_PART_CAP, {0.5, 0, 2}, {0, 0, 1}},
        {CONE_PART_SIDE, {1, 0, 1}, {std::sqrt(0.5), 0, -std::sqrt(0.5)}},
        {CONE_PART_SIDE, {0, 0, 0}, {1, 0, 0}},  // the tip: no direction of its own
    };
    for (const auto& c : cases) {
        istk_entry hit{};
        hit.Point = c.point;
        hit.Shape_Int1 = c.part;
        Vector normal;
        cone->Methods->Normal(normal, cone, hit);
        EXPECT_LT(Length(normal - c.normal), TOLERANCE) << c.part << " " << c.point.x;
    }
    Destroy_Object(cone);
}

// ---- Disc ----

TEST(Disc, RingAndDepthWindow)
{
    const struct
    {
        const char* what;
        Ray_Struct ray;
        bool hit;
    } cases[] = {
        {"through the ring", Ray_Struct({1.5, 0, -5}, {0, 0, 1}), true},
        {"through the hole", Ray_Struct({0.5, 0, -5}, {0, 0, 1}), false},
        {"on the hole's rim", Ray_Struct({1, 0, -5}, {0, 0, 1}), true},
        {"on the outer rim", Ray_Struct({0, 2, -5}, {0, 0, 1}), true},
        {"outside", Ray_Struct({2.1, 0, -5}, {0, 0, 1}), false},
        {"in the plane", Ray_Struct({-5, 1.5, 0}, {1, 0, 0}), false},
        {"at depth 0.001", Ray_Struct({1.5, 0, -0.001}, {0, 0, 1}), false},
        {"at depth 0.002", Ray_Struct({1.5, 0, -0.002}, {0, 0, 1}), true},
        {"behind", Ray_Struct({1.5, 0, 1}, {0, 0, 1}), false},
    };
    // The ring lies between the radii 1 and 2, and both rims belong to it. The least depth is
    // coarser than that of the other shapes: 0.001 is refused and 0.002 taken.
    Disc_Struct* disc = Disc({0, 0, 0}, {0, 0, 1}, 2, 1);
    for (const auto& c : cases) {
        init_statistics(stats);
        EXPECT_EQ(All_Hits(disc, c.ray).size(), c.hit ? 1u : 0u) << c.what;
        EXPECT_EQ(stats[STAT_DISC_TESTS], 1u) << c.what;
        EXPECT_EQ(stats[STAT_DISC_TESTS_SUCCEEDED], c.hit ? 1u : 0u) << c.what;
    }
    // The solid is the half-space behind the normal; the plane itself is outside.
    EXPECT_TRUE(Inside_Object({50, 0, -1}, disc));
    EXPECT_FALSE(Inside_Object({0.5, 0, 0}, disc));
    EXPECT_FALSE(Inside_Object({0, 0, 1}, disc));
    Destroy_Object(disc);
}

TEST(Disc, TransformsKeepTheNormalAndTheRadius)
{
    Disc_Struct* disc = Disc({0, 0, 0}, {0, 0, 1}, 1);
    // Stretching along the normal has to leave it (0, 0, 1) of unit length. The box is 0.001 thick
    // to each side in the disc's frame, and so 0.003 after the scaling.
    Scale_Object(disc, {1, 1, 3}, Scaling({1, 1, 3}));
    EXPECT_LT(Length(disc->Normal - Vector(0, 0, 1)), TOLERANCE);
    EXPECT_EQ(disc->BBox, Make_BBox({-1, -1, -0.003}, {1, 1, 0.003}));
    // A quarter turn about x takes +z to -y. The rays at 0.9 and 1.1 then show that the radius is
    // still 1, with the disc in the xz plane.
    Rotate_Object(disc, {90, 0, 0}, Rotation({90, 0, 0}));
    EXPECT_LT(Length(disc->Normal - Vector(0, -1, 0)), TOLERANCE);
    EXPECT_EQ(All_Hits(disc, Ray_Struct({0.9, 5, 0}, {0, -1, 0})).size(), 1u);
    EXPECT_TRUE(All_Hits(disc, Ray_Struct({1.1, 5, 0}, {0, -1, 0})).empty());
    Destroy_Object(disc);

    // A normal without direction (the parser's zero normal divided by its length) leaves a disc that is
    // never hit, contains nothing and has a finite box.
    for (const Vector& normal : {Vector(0, 0, 0), Vector(NAN, NAN, NAN)}) {
        // Made without the helper above, which would divide by the normal's length. The radius is
        // the one a new disc has. As the disc's direction is unknown, its box is a cube of that
        // radius round the centre and moves with it.
        Disc_Struct* flat = Create_Disc();
        flat->Center = {0, 0, 3};
        flat->Normal = normal;
        Compute_Disc(flat);
        EXPECT_NE(flat->Flags & DEGENERATE_FLAG, 0u);
        EXPECT_EQ(flat->BBox, Make_BBox({-1, -1, 2}, {1, 1, 4}));
        Translate_Object(flat, {1, 0, 0}, Translation({1, 0, 0}));
        EXPECT_EQ(flat->BBox, Make_BBox({0, -1, 2}, {2, 1, 4}));
        EXPECT_TRUE(All_Hits(flat, Ray_Struct({1, 0, 0}, {0, 0, 1})).empty());
        EXPECT_FALSE(Inside_Object({1, 0, 0}, flat));
        Destroy_Object(flat);
    }
}

// ---- Superellipsoid ----

std::vector<double> Sorted_Depths(Object_Struct* object, const Ray_Struct& ray)
{
    std::vector<double> depths;
    for (const istk_entry& hit : All_Hits(object, ray))
        depths.push_back(hit.Depth);
    std::sort(depths.begin(), depths.end());
    return depths;
}

// The lengths are asserted first, since the loop indexes both lists together. The assertion leaves
// this helper alone, so the test that called it runs on to its next row.
void Expect_Depths(const std::vector<double>& got, const std::vector<double>& expected, double tolerance,
                   const std::string& what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_NEAR(got[i], expected[i], tolerance) << what << " #" << i;
}

// Outside a CSG the search stops at the first accepted hit; a CSG child gets all of them. With all
// exponents 2 the shape is the unit sphere of its frame, and a ray starting in the cube searches from
// local depth 1e-4 on.
TEST(Superellipsoid, DepthsOfTheSphereAndTheCSGChild)
{
    const double off = 0.6;  // the ray's distance from the centre
    // At 0.6 from the centre the unit sphere is cut sqrt(1 - 0.36) = 0.8 to each side, so the
    // depths from z = -5 are 4.2 and 5.8.
    const double half_chord = std::sqrt(1 - off * off);
    const struct
    {
        const char* what;
        Ray_Struct ray;
        bool csg_child;
        std::vector<double> depths;
    } cases[] = {
        {"through the centre", Ray_Struct({0, 0, -5}, {0, 0, 1}), false, {4}},
        // The sphere touches its cube where the ray enters and leaves: each hit is pushed once.
        {"through the centre, in a CSG", Ray_Struct({0, 0, -5}, {0, 0, 1}), true, {4, 6}},
        {"along a diagonal plane, in a CSG", Ray_Struct({-5, 0, 0}, {1, 0, 0}), true, {4, 6}},
        {"off the centre in a CSG", Ray_Struct({off, 0, -5}, {0, 0, 1}), true, {5 - half_chord, 5 + half_chord}},
        {"oblique, in a CSG",
         Ray_Struct({-5, -5, 0}, Normalize({1, 1, 0})),
         true,
         {std::sqrt(50.0) - 1, std::sqrt(50.0) + 1}},
        {"from the centre", Ray_Struct({0, 0, 0}, {0, 1, 0}), true, {1}},
        {"from just inside the surface", Ray_Struct({0, 0, 0.99995}, {0, 0, 1}), true, {}},
        {"beside the sphere, in its cube", Ray_Struct({0.9, 0.9, -5}, {0, 0, 1}), true, {}},
        {"away from the cube", Ray_Struct({0, 0, -5}, {0, 0, -1}), true, {}},
    };
    for (const auto& c : cases) {
        Superellipsoid_Struct* s = Superellipsoid(1, 1);
        // Set on the object directly, without putting it in a CSG: the intersection reads this
        // flag to decide whether to go on after the first hit.
        if (c.csg_child)
            s->Type |= CSG_CHILD_TYPE_FLAG;
        Expect_Depths(Sorted_Depths(s, c.ray), c.depths, 1e-5, c.what);  // twenty bracketing steps
        Destroy_Object(s);
    }

    // Scaled by 2 the world depths double.
    Superellipsoid_Struct* s = Superellipsoid(1, 1);
    s->Type |= CSG_CHILD_TYPE_FLAG;
    // The ray is moved out to 1.2, which is 0.6 in the frame, so the half chord is 0.8 there and
    // 1.6 in the world: 3.4 and 6.6. The tolerance doubles with the scale.
    Scale_Object(s, {2, 2, 2}, Scaling({2, 2, 2}));
    Expect_Depths(Sorted_Depths(s, Ray_Struct({2 * off, 0, -5}, {0, 0, 1})), {5 - 2 * half_chord, 5 + 2 * half_chord},
                  2e-5, "scaled");
    Destroy_Object(s);
}

// |x|^Ex + |y|^Ex <= 1 in each section of a box-like shape: its corners lie far outside the sphere.
TEST(Superellipsoid, ExponentsShapeTheSolid)
{
    // Both sides of the surface are bracketed closely. For e = n = 1 the point (0.7, 0.7, 0) gives
    // 0.98 and (0.72, 0.72, 0) gives 1.037. For 0.1 and 0.1 the power is 20: twice 0.96^20 is
    // 0.88, twice 0.97^20 is 1.09. For 1 and 0.1 the section's 0.98 is raised to 10 first: 0.82 +
    // 0.9^20 is 0.94, but with 0.95 it is 1.18.
    const struct
    {
        double e, n;
        Vector point;
        bool inside;
    } cases[] = {
        {1, 1, {0.7, 0.7, 0}, true},
        {1, 1, {0.72, 0.72, 0}, false},
        {0.1, 0.1, {0.9, 0.9, 0.9}, true},
        {0.1, 0.1, {0.96, 0.96, 0}, true},
        {0.1, 0.1, {0.97, 0.97, 0}, false},
        {3, 3, {0.5, 0.5, 0}, false},
        {3, 3, {0.1, 0.1, 0.1}, true},
        {1, 0.1, {0.7, 0.7, 0.9}, true},
        {1, 0.1, {0.7, 0.7, 0.95}, false},
        {1, 0.1, {0.72, 0.72, 0.5}, false},
        {0.1, 1, {0.9, 0.9, 0.3}, true},
        {0.1, 1, {0.9, 0.9, 0.5}, false},
        {1, 1, {0, 0, 1}, true},
        {1, 1, {0, 0, 1.01}, false},
    };
    for (const auto& c : cases) {
        Superellipsoid_Struct* s = Superellipsoid(c.e, c.n);
        EXPECT_EQ(Inside_Object(c.point, s), c.inside) << c.e << ", " << c.n << " at " << c.point.x;
        Invert_Object(s);
        EXPECT_EQ(Inside_Object(c.point, s), !c.inside) << c.e << ", " << c.n;
        Destroy_Object(s);
    }
}

// Where a coordinate is 0 and its exponent less 1 is negative, that component is 0, not 0 to a negative
// power: the poles of <0.5, 1>, and the coordinate planes when e or n is above 2. Zero and infinite
// exponents give a shape, or none, but never a NaN.
TEST(Superellipsoid, NormalsAtThePolesAndDegenerateExponents)
{
    const struct
    {
        double e, n;
        Ray_Struct ray;
        Vector normal;
    } cases[] = {
        {0.5, 1, Ray_Struct({0, 0, -5}, {0, 0, 1}), {0, 0, -1}}, {0.5, 1, Ray_Struct({0, 0, 5}, {0, 0, -1}), {0, 0, 1}},
        {3, 1, Ray_Struct({-5, 0, 0}, {1, 0, 0}), {-1, 0, 0}},   {3, 1, Ray_Struct({0, 5, 0}, {0, -1, 0}), {0, 1, 0}},
        {1, 3, Ray_Struct({0, 0, -5}, {0, 0, 1}), {0, 0, -1}},   {1, 3, Ray_Struct({-5, 0, 0}, {1, 0, 0}), {-1, 0, 0}},
        {3, 3, Ray_Struct({0, -5, 0}, {0, 1, 0}), {0, -1, 0}},
    };
    for (const auto& c : cases) {
        Superellipsoid_Struct* s = Superellipsoid(c.e, c.n);
        const std::vector<istk_entry> hits = All_Hits(s, c.ray);
        // One hit is expected because the shape is not a CSG child, so the search ends at the
        // first. That is the near surface, and its normal points back along the ray.
        ASSERT_EQ(hits.size(), 1u) << c.e << ", " << c.n;
        Vector normal;
        s->Methods->Normal(normal, s, hits[0]);
        EXPECT_LT(Length(normal - c.normal), 1e-9) << c.e << ", " << c.n;
        Destroy_Object(s);
    }

    // Only the x and y of these vectors are used, as e and n. They lead to powers that are
    // infinite, zero or negative. The number of hits is left open; what is required is that the
    // hits there are have finite depths and unit normals.
    for (const Vector& exponents : {Vector(0, 1, 0), Vector(1, 0, 0), Vector(0, 0, 0), Vector(-1, 1, 0)}) {
        Superellipsoid_Struct* s = Superellipsoid(exponents.x, exponents.y);
        s->Type |= CSG_CHILD_TYPE_FLAG;
        for (const Ray_Struct& ray : Rays_At({0.1, 0.2, 0.3}))
            for (const istk_entry& hit : All_Hits(s, ray)) {
                EXPECT_TRUE(std::isfinite(hit.Depth));
                Vector normal;
                s->Methods->Normal(normal, s, hit);
                EXPECT_NEAR(Length(normal), 1.0, TOLERANCE) << exponents.x << ", " << exponents.y;
            }
        Destroy_Object(s);
    }
}

// The box is the local cube, a little widened; a copy keeps the exponents and the photon spacing.
TEST(Superellipsoid, BoxAndCopy)
{
    Superellipsoid_Struct* s = Superellipsoid(0.5, 0.5);
    Translate_Object(s, {1, 2, 3}, Translation({1, 2, 3}));
    for (int axis = 0; axis < 3; axis++) {
        // The centre is at axis + 1 and the cube reaches 1.0001 from it, so the lower corner is at
        // axis - 0.0001 and the side is 2.0002 long. The margin keeps hits on the cube's own faces
        // within the box after rounding to single precision.
        EXPECT_NEAR(s->BBox.Lower_Corner[axis], axis - 0.0001, 1e-6);
        EXPECT_NEAR(s->BBox.Lengths[axis], 2.0002, 1e-6);
    }
    s->Photon_Spacing = 0.25f;
    // The photon spacing belongs to the general object and the exponents to this shape, so both
    // parts of the copy are looked at. The shift does not change the exponents: 0.5 and 0.5 still
    // give (4, 1, 4).
    Object_Struct* copy = Copy_Object(s);
    EXPECT_EQ(copy->Photon_Spacing, 0.25f);
    EXPECT_EQ(static_cast<Superellipsoid_Struct*>(copy)->Exponents, Vector(4, 1, 4));
    Destroy_Object(copy);
    Destroy_Object(s);
}

// ---- Polynomial surfaces ----

TEST(Poly, RootsTangentsAndTheLocalDepthWindow)
{
    // Some depths by hand: the curve y = x^3 at x = 0.5 is at 0.125, so 5.125 from y = -5. The
    // torus is cut on the x axis at -2.5, -1.5, 1.5 and 2.5, hence 2.5, 3.5, 6.5 and 7.5 from x =
    // -5. Where the leading terms vanish along a ray, the degree has to drop before the solver
    // divides by them.
    const struct
    {
        const char* what;
        std::function<Poly_Struct*()> make;
        Ray_Struct ray;
        std::vector<double> depths;
    } cases[] = {
        {"sphere", Unit_Sphere_Poly, Ray_Struct({0, 0, -5}, {0, 0, 1}), {4, 6}},
        // The discriminant is exactly 0: one entry, not two.
        {"tangent to the sphere", Unit_Sphere_Poly, Ray_Struct({-5, 1, 0}, {1, 0, 0}), {5}},
        {"from the sphere's surface", Unit_Sphere_Poly, Ray_Struct({0, 0, -1}, {0, 0, 1}), {2}},
        // Scaled up 1e4: the near root lies 5e-5 ahead in the frame, 0.5 in the world, and is dropped.
        {"scaled sphere, near root in the frame",
         [] {
             return Moved(Unit_Sphere_Poly(), Scale_Object, {1e4, 1e4, 1e4}, Scaling({1e4, 1e4, 1e4}));
         },
         Ray_Struct({-10000.5, 0, 0}, {1, 0, 0}),
         {20000.5}},
        {"plane x = 2",
         [] {
             return Poly(1, {{1, 0, 0, 1}, {0, 0, 0, -2}});
         },
         Ray_Struct({0, 5, 0}, {1, 0, 0}),
         {2}},
        {"parallel to the plane",
         [] {
             return Poly(1, {{1, 0, 0, 1}, {0, 0, 0, -2}});
         },
         Ray_Struct({0, 5, 0}, {0, 1, 0}),
         {}},
        // Along y the polynomial of x^3 - y is linear in t: it still has its root.
        {"y = x^3 along y",
         [] {
             return Poly(3, {{3, 0, 0, 1}, {0, 1, 0, -1}});
         },
         Ray_Struct({0.5, -5, 0}, {0, 1, 0}),
         {5.125}},
        {"y = x^3 along y, sturm",
         [] {
             return Poly(3, {{3, 0, 0, 1}, {0, 1, 0, -1}}, true);
         },
         Ray_Struct({0.5, -5, 0}, {0, 1, 0}),
         {5.125}},
        {"a cubic seen as a quadric",
         [] {
             return Poly(3, {{2, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 2, 1}, {0, 0, 0, -1}});
         },
         Ray_Struct({0, 0, -5}, {0, 0, 1}),
         {4, 6}},
        {"constant along the ray",
         [] {
             return Poly(3, {{3, 0, 0, 1}, {0, 0, 0, -1}});
         },
         Ray_Struct({0.5, -5, 0}, {0, 1, 0}),
         {}},
        {"torus across its ring",
         [] { return Poly(4, Torus_Terms()); },
         Ray_Struct({-5, 0, 0}, {1, 0, 0}),
         {2.5, 3.5, 6.5, 7.5}},
        {"torus across its ring, sturm",
         [] { return Poly(4, Torus_Terms(), true); },
         Ray_Struct({-5, 0, 0}, {1, 0, 0}),
         {2.5, 3.5, 6.5, 7.5}},
        {"torus through its hole", [] { return Poly(4, Torus_Terms(), true); }, Ray_Struct({0, -5, 0}, {0, 1, 0}), {}},
        // Order 15 takes binomial coefficients of n = 15, computed outside the table.
        {"x^15 + y^2 + z^2 = 1",
         [] {
             return Poly(15, {{15, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 2, 1}, {0, 0, 0, -1}});
         },
         Ray_Struct({1.5, 0, 0}, {-1, 0, 0}),
         {0.5}},
    };
    for (const auto& c : cases) {
        Poly_Struct* poly = c.make();
        Expect_Depths(Sorted_Depths(poly, c.ray), c.depths, 1e-6, c.what);
        Destroy_Object(poly);
    }
}

TEST(Poly, BinomialsBeyondTheTable)
{
    // A full row of the triangle, with its two middle values equal at 6435. Arguments outside the
    // triangle give 0 and not an error: k above n, a negative n and a negative k.
    const int row15[] = {1, 15, 105, 455, 1365, 3003, 5005, 6435, 6435, 5005, 3003, 1365, 455, 105, 15, 1};
    for (int k = 0; k <= 15; k++)
        EXPECT_EQ(binomial(15, k), row15[k]) << k;
    EXPECT_EQ(binomial(14, 7), 3432);
    EXPECT_EQ(binomial(15, 16), 0);
    EXPECT_EQ(binomial(-1, 0), 0);
    EXPECT_EQ(binomial(3, -1), 0);
}

TEST(Poly, InsideNormalBoxAndCopy)
{
    // The value 1e-4 exactly is outside.
    Poly_Struct* plane = Poly(1, {{1, 0, 0, 1}, {0, 0, 0, 1e-4}});
    EXPECT_FALSE(Inside_Object({0, 0, 0}, plane));
    EXPECT_TRUE(Inside_Object({-1e-9, 0, 0}, plane));
    Invert_Object(plane);
    EXPECT_TRUE(Inside_Object({0, 0, 0}, plane));
    Destroy_Object(plane);

    // The gradient vanishes at the tip of the cone x^2 + y^2 - z^2: the normal is (1, 0, 0).
    Poly_Struct* cone = Poly(2, {{2, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 2, -1}});
    // At the origin all three partial derivatives are 0 and there is nothing to scale to unit
    // length. The fixed direction keeps a not-a-number out of the shading.
    istk_entry tip{};
    tip.Point = {0, 0, 0};
    Vector normal;
    cone->Methods->Normal(normal, cone, tip);
    EXPECT_EQ(normal, Vector(1, 0, 0));
    Destroy_Object(cone);

    // Order 6 and up differentiate term by term: 6x^5 on the surface x^6 + y^6 + z^6 = 1.
    Poly_Struct* rounded = Poly(6, {{6, 0, 0, 1}, {0, 6, 0, 1}, {0, 0, 6, 1}, {0, 0, 0, -1}});
    istk_entry hit{};
    // Two sixth powers of 0.5 each add up to 1, so the point is on the surface. Its derivatives in
    // x and y are equal and the one in z is 0, which makes the normal the diagonal (1, 1, 0).
    const double x = std::pow(0.5, 1.0 / 6);
    hit.Point = {x, x, 0};
    rounded->Methods->Normal(normal, rounded, hit);
    EXPECT_LT(Length(normal - Normalize({1, 1, 0})), 1e-12);
    Destroy_Object(rounded);

    // Infinite whatever the transforms; a clipped poly takes the box of its first clip object, unless
    // that is inverted.
    Poly_Struct* sphere = Unit_Sphere_Poly();
    Scale_Object(sphere, {2, 2, 2}, Scaling({2, 2, 2}));
    EXPECT_EQ(sphere->BBox, Infinite_BBox());
    // The clip is attached without the box being computed; the next move does both, shifting the
    // clip with the poly and taking its box. That gives 0 to 2 in x. Inverting the clip shows its
    // effect at the following move in the same way.
    sphere->Clip = Box({-1, -1, -1}, {1, 1, 1});
    Translate_Object(sphere, {1, 0, 0}, Translation({1, 0, 0}));
    EXPECT_EQ(sphere->BBox, Make_BBox({0, -1, -1}, {2, 1, 1}));
    Invert_Object(sphere->Clip);
    Translate_Object(sphere, {1, 0, 0}, Translation({1, 0, 0}));
    EXPECT_EQ(sphere->BBox, Infinite_BBox());

    // A copy keeps the coefficients, the frame and the photon spacing.
    sphere->Photon_Spacing = 0.5f;
    // The original is destroyed before the copy is used, so a copy that pointed at the original's
    // coefficients or transform would fail here.
    Object_Struct* copy = Copy_Object(sphere);
    EXPECT_EQ(copy->Photon_Spacing, 0.5f);
    Destroy_Object(sphere);
    EXPECT_EQ(copy->Type, STURM_TYPE_FLAG);
    // The radius is 2 and the two moves put the centre at (2, 0, 0), so the ray from z = -5 meets
    // it at 3 and 7. Those points, at z = -2 and 2, are outside the clip box, which is inverted
    // and so keeps them.
    Expect_Depths(Sorted_Depths(copy, Ray_Struct({2, 0, -5}, {0, 0, 1})), {3, 7}, 1e-9, "copy");
    Destroy_Object(copy);
}

// ---- Quadric ----

TEST(Quadric, DepthsAndTheirWindow)
{
    const Vector SPHERE[] = {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}};  // x^2 + y^2 + z^2 - 1
    const struct
    {
        const char* what;
        // Chooses between two sets of coefficients: the sphere, where `constant` varies the size,
        // and y = x^2, where rays along y make the quadratic term vanish and leave a single root
        // to find.
        bool sphere;  // else the parabolic cylinder y = x^2
        double constant;
        Ray_Struct ray;
        // In the rows that start close to the surface the near root is dropped and the far one
        // stays: 0.0005 and 0.001 are both refused, so the least depth itself does not belong to
        // the window. A grazing ray gives nothing here, while the polynomial surface of the same
        // sphere gives one hit.
        std::vector<double> depths;  // nearest first
        bool success;
    } cases[] = {
        {"no real points", true, 1, Ray_Struct({-5, 0, 0}, {1, 0, 0}), {}, false},
        {"through", true, -1, Ray_Struct({-5, 0, 0}, {1, 0, 0}), {4, 6}, true},
        {"grazing", true, -1, Ray_Struct({-5, 1, 0}, {1, 0, 0}), {}, false},
        {"from inside", true, -1, Ray_Struct({0, 0, 0}, {0, 1, 0}), {1}, true},
        {"first at depth 0.0005", true, -1, Ray_Struct({-1.0005, 0, 0}, {1, 0, 0}), {2.0005}, true},
        {"first at depth 0.001", true, -1, Ray_Struct({-1.001, 0, 0}, {1, 0, 0}), {2.001}, true},
        {"along the axis: one root, 1e7 refused", false, 0, Ray_Struct({0, -5, 0}, {0, 1, 0}), {5}, true},
        {"along the axis, no linear term", false, 0, Ray_Struct({0, -5, 0}, {0, 0, 1}), {}, false},
    };
    for (const auto& c : cases) {
        Quadric_Struct* q = c.sphere ? Quadric(SPHERE[0], SPHERE[1], SPHERE[2], c.constant)
                                     : Quadric({1, 0, 0}, {0, 0, 0}, {0, -1, 0}, 0);
        // Success is counted when the quadratic has a root that can be used, and so it goes with a
        // non-empty list of depths in these rows.
        init_statistics(stats);
        const std::vector<istk_entry> hits = All_Hits(q, c.ray);
        ASSERT_EQ(hits.size(), c.depths.size()) << c.what;
        std::vector<double> depths;
        for (const istk_entry& hit : hits)
            depths.push_back(hit.Depth);
        std::sort(depths.begin(), depths.end());
        for (size_t i = 0; i < depths.size(); i++)
            EXPECT_NEAR(depths[i], c.depths[i], 1e-9) << c.what;
        EXPECT_EQ(stats[STAT_QUADRIC_TESTS], 1u) << c.what;
        EXPECT_EQ(stats[STAT_QUADRIC_TESTS_SUCCEEDED], c.success ? 1u : 0u) << c.what;
        Destroy_Object(q);
    }
}

TEST(Quadric, TransformsActOnTheCoefficients)
{
    Quadric_Struct* q = Quadric({1, 1, 1}, {0, 0, 0}, {0, 0, 0}, -1);
    // Putting x - 1 for x gives x^2 - 2x + 1, and the 1 cancels the constant -1: hence the linear
    // term -2 and the constant 0. The equation itself is rewritten, so no transform is kept.
    Translate_Object(q, {1, 0, 0}, Translation({1, 0, 0}));
    EXPECT_EQ(q->Trans, nullptr);
    EXPECT_LT(Length(q->Square_Coeffs - Vector(1, 1, 1)), TOLERANCE);
    EXPECT_LT(Length(q->Mixed_Coeffs), TOLERANCE);
    EXPECT_LT(Length(q->Linear_Coeffs - Vector(-2, 0, 0)), TOLERANCE);
    EXPECT_NEAR(q->Constant_Coeff, 0, TOLERANCE);
    EXPECT_EQ(q->BBox, Make_BBox({0, -1, -1}, {2, 1, 1}));  // the box moves along, it is not found again

    // A rotation brings mixed terms: the cylinder x^2 + z^2 = 1 turned 45 degrees about z has the axis
    // (-1, 1, 0) / sqrt(2), so it is |p|^2 - (y - x)^2 / 2 = x^2/2 + xy + y^2/2 + z^2 = 1.
    Quadric_Struct* cylinder = Quadric({1, 0, 1}, {0, 0, 0}, {0, 0, 0}, -1);
    Rotate_Object(cylinder, {0, 0, 45}, Rotation({0, 0, 45}));
    EXPECT_LT(Length(cylinder->Square_Coeffs - Vector(0.5, 0.5, 1)), TOLERANCE);
    EXPECT_LT(Length(cylinder->Mixed_Coeffs - Vector(1, 0, 0)), TOLERANCE);

    // The surface belongs to the solid before and after inversion; the solid changes sides.
    EXPECT_TRUE(Inside_Object({2, 0, 0}, q));
    EXPECT_TRUE(Inside_Object({1, 0, 0}, q));
    EXPECT_FALSE(Inside_Object({3, 0, 0}, q));
    Invert_Object(q);
    // Unlike the plane, the quadric records the inversion in its flag as well as turning the signs
    // of its coefficients, so the linear term goes from -2 to 2.
    EXPECT_NE(q->Flags & INVERTED_FLAG, 0u);
    EXPECT_LT(Length(q->Linear_Coeffs - Vector(2, 0, 0)), TOLERANCE);
    EXPECT_TRUE(Inside_Object({2, 0, 0}, q));
    EXPECT_FALSE(Inside_Object({1, 0, 0}, q));
    EXPECT_TRUE(Inside_Object({3, 0, 0}, q));

    // The gradient as normal, (1, 0, 0) where it vanishes.
    istk_entry hit{};
    Vector normal;
    Quadric_Struct* cone = Quadric({1, -1, 1}, {0, 0, 0}, {0, 0, 0}, 0);
    // On x^2 - y^2 + z^2 = 0 the gradient at (1, 1, 0) is (2, -2, 0), which scales to (0.707,
    // -0.707, 0). The tip has none.
    hit.Point = {1, 1, 0};
    cone->Methods->Normal(normal, cone, hit);
    EXPECT_LT(Length(normal - Vector(std::sqrt(0.5), -std::sqrt(0.5), 0)), TOLERANCE);
    hit.Point = {0, 0, 0};
    cone->Methods->Normal(normal, cone, hit);
    EXPECT_EQ(normal, Vector(1, 0, 0));

    Object_Struct* copy = Copy_Object(q);
    EXPECT_EQ(static_cast<Quadric_Struct*>(copy)->Linear_Coeffs, q->Linear_Coeffs);
    EXPECT_EQ(copy->Trans, nullptr);
    for (Object_Struct* o : {static_cast<Object_Struct*>(q), static_cast<Object_Struct*>(cylinder),
                             static_cast<Object_Struct*>(cone), copy})
        Destroy_Object(o);
}

TEST(Quadric, AutomaticBounds)
{
    const Bounding_Box_Struct INFINITE = Infinite_BBox();
    // Inverts and hands the object back, so that it can be written in the table as the clip of a
    // row.
    auto inverted = [](Object_Struct* o) {
        Invert_Object(o);
        return o;
    };
    // The hyperboloid is x^2 + z^2 = 1 + y^2, and the clip lets y go up to 2, so the largest
    // radius is sqrt(1 + 4).
    const double root5 = std::sqrt(5.0);
    const struct
    {
        const char* what;
        Vector squares, mixed, linear;
        double constant;
        // Created as the table is built, one for a row that has one. The quadric takes it over and
        // destroys it with itself, so a clip must not be used in two rows.
        Object_Struct* clip;
        Bounding_Box_Struct box;
        // 1 if the bounds could be derived from the coefficients. Mixed terms mean the axes are
        // tilted, and then nothing is narrowed; the two rows round the limit show that the
        // coefficient 2e-10 already counts and 1.9e-10 does not.
        char automatic;
        // True where the solid is on the far side of the surface, so the box holds the surface but
        // not the solid. Code that wants to bound the solid has to ask Box_Bounds_Solid and not
        // look at the box alone.
        bool solid_outside;
    } cases[] = {
        {"ellipsoid", {1, 4, 1}, {0, 0, 0}, {0, 0, 0}, -4, nullptr, Make_BBox({-2, -1, -2}, {2, 1, 2}), 1, false},
        {"moved ellipsoid (x - 1)^2 + y^2 + z^2 = 1",
         {1, 1, 1},
         {0, 0, 0},
         {-2, 0, 0},
         0,
         nullptr,
         Make_BBox({0, -1, -1}, {2, 1, 1}),
         1,
         false},
        {"negated sphere: the solid is outside",
         {-1, -1, -1},
         {0, 0, 0},
         {0, 0, 0},
         1,
         nullptr,
         Make_BBox({-1, -1, -1}, {1, 1, 1}),
         1,
         true},
        {"clipped cylinder",
         {1, 0, 1},
         {0, 0, 0},
         {0, 0, 0},
         -1,
         Box({-5, 0, -5}, {5, 3, 5}),
         Make_BBox({-1, 0, -1}, {1, 3, 1}),
         1,
         false},
        {"unclipped cylinder", {1, 0, 1}, {0, 0, 0}, {0, 0, 0}, -1, nullptr, INFINITE, 1, false},
        {"an inverted clip narrows nothing",
         {1, 0, 1},
         {0, 0, 0},
         {0, 0, 0},
         -1,
         inverted(Box({-5, 0, -5}, {5, 3, 5})),
         INFINITE,
         1,
         false},
        {"mixed term 1e-10", {1, 4, 1}, {2e-10, 0, 0}, {0, 0, 0}, -4, nullptr, INFINITE, 0, false},
        {"mixed term below 1e-10",
         {1, 4, 1},
         {1.9e-10, 0, 0},
         {0, 0, 0},
         -4,
         nullptr,
         Make_BBox({-2, -1, -2}, {2, 1, 2}),
         1,
         false},
        {"cone along y",
         {1, -1, 1},
         {0, 0, 0},
         {0, 0, 0},
         0,
         Box({-10, -2, -10}, {10, 1, 10}),
         Make_BBox({-2, -2, -2}, {2, 1, 2}),
         1,
         false},
        {"outside of a cone along y",
         {-1, 1, -1},
         {0, 0, 0},
         {0, 0, 0},
         0,
         Box({-10, -2, -10}, {10, 1, 10}),
         Make_BBox({-2, -2, -2}, {2, 1, 2}),
         1,
         true},
        {"hyperboloid of one sheet along y",
         {1, -1, 1},
         {0, 0, 0},
         {0, 0, 0},
         -1,
         Box({-10, -1, -10}, {10, 2, 10}),
         Make_BBox({-root5, -1, -root5}, {root5, 2, root5}),
         1,
         false},
        // y^2 + z^2 = x^2 + 1, its solid outside; at |x| = 3 the radius is sqrt(10).
        {"hyperboloid along x",
         {1, -1, -1},
         {0, 0, 0},
         {0, 0, 0},
         1,
         Box({-3, -10, -10}, {2, 10, 10}),
         Make_BBox({-3, -std::sqrt(10.0), -std::sqrt(10.0)}, {2, std::sqrt(10.0), std::sqrt(10.0)}),
         1,
         true},
        {"paraboloid y = x^2 + z^2",
         {1, 0, 1},
         {0, 0, 0},
         {0, -1, 0},
         0,
         Box({-10, 0, -10}, {10, 4, 10}),
         Make_BBox({-2, 0, -2}, {2, 4, 2}),
         1,
         false},
        {"paraboloid x = y^2 + z^2 + 1",
         {0, 1, 1},
         {0, 0, 0},
         {-1, 0, 0},
         1,
         Box({0, -10, -10}, {5, 10, 10}),
         Make_BBox({0, -2, -2}, {5, 2, 2}),
         1,
         false},
        {"saddle y = x^2 - z^2: only the limits",
         {1, 0, -1},
         {0, 0, 0},
         {0, -1, 0},
         0,
         Box({-10, 0, -10}, {10, 4, 10}),
         Make_BBox({-10, 0, -10}, {10, 4, 10}),
         1,
         false},
    };
    for (const auto& c : cases) {
        // The limits come from the clip and the radius from the equation at the far end. For the
        // cone the clip runs from y = -2 to 1, so the radius is 2, taken from the end further from
        // the tip. The paraboloid y = x^2 + z^2 cut at y = 4 has the radius 2 as well. The saddle
        // has no largest radius, so the clip's own limits remain.
        Quadric_Struct* q = Quadric(c.squares, c.mixed, c.linear, c.constant, c.clip);
        for (int axis = 0; axis < 3; axis++) {
            EXPECT_NEAR(q->BBox.Lower_Corner[axis], c.box.Lower_Corner[axis], BOX_SLACK) << c.what << " " << axis;
            EXPECT_NEAR(q->BBox.Lengths[axis], c.box.Lengths[axis], BOX_SLACK) << c.what << " " << axis;
        }
        EXPECT_EQ(q->Automatic_Bounds, c.automatic) << c.what;
        EXPECT_EQ(q->Solid_Outside_Box, c.solid_outside) << c.what;
        EXPECT_EQ(Box_Bounds_Solid(q), !c.solid_outside) << c.what;
        Destroy_Object(q);  // and its clip
    }
}

// ---- Torus ----

TEST(Torus, BoundThenQuartic)
{
    // The bound is a thick cylinder round the tube, 0.5 high to each side and from 1.5 to 2.5
    // wide. The ray at (2.45, 0.45) is within it but passes the tube's centre at sqrt(0.45^2 +
    // 0.45^2) = 0.64, more than 0.5, so the quartic is solved and has no root. The rays above and
    // down the hole are turned away before that.
    const struct
    {
        const char* what;
        double major, minor;
        Ray_Struct ray;
        std::vector<double> depths;  // nearest first
        bool bound;                  // the thick cylinder was met
    } cases[] = {
        {"through both tubes", 2, 0.5, Ray_Struct({-5, 0, 0}, {1, 0, 0}), {2.5, 3.5, 6.5, 7.5}, true},
        {"above the tube", 2, 0.5, Ray_Struct({-5, 1, 0}, {1, 0, 0}), {}, false},
        {"down the hole", 2, 0.5, Ray_Struct({0, 5, 0}, {0, -1, 0}), {}, false},
        {"past the tube, within its bound", 2, 0.5, Ray_Struct({2.45, 0.45, -5}, {0, 0, 1}), {}, true},
        {"from the surface: the root at 0 is dropped", 2, 0.5, Ray_Struct({-2.5, 0, 0}, {1, 0, 0}), {1, 4, 5}, true},
        // The bound has no hole. At distance 0.1 from the axis the ray meets the tube on its own side,
        // (0.1 - R)^2 + y^2 = r^2, and the one across the axis, (0.1 + R)^2 + y^2 = r^2.
        {"self-intersecting, beside the axis",
         0.5,
         1,
         Ray_Struct({0.1, 5, 0}, {0, -1, 0}),
         {5 - std::sqrt(0.84), 5 - 0.8, 5 + 0.8, 5 + std::sqrt(0.84)},
         true},
    };
    for (const auto& c : cases)
        for (const bool sturm : {false, true}) {
            // Each row is run with both root solvers, which must give the same depths. The
            // counters are reset within the loop, because each run counts one test of its own.
            Torus_Struct* torus = Torus(c.major, c.minor, sturm);
            init_statistics(stats);
            std::vector<double> depths;
            for (const istk_entry& hit : All_Hits(torus, c.ray))
                depths.push_back(hit.Depth);
            std::sort(depths.begin(), depths.end());
            ASSERT_EQ(depths.size(), c.depths.size()) << c.what << " sturm " << sturm;
            for (size_t i = 0; i < depths.size(); i++)
                EXPECT_NEAR(depths[i], c.depths[i], 1e-6) << c.what << " sturm " << sturm;
            EXPECT_EQ(stats[STAT_TORUS_TESTS], 1u) << c.what;
            EXPECT_EQ(stats[STAT_TORUS_BOUND_TESTS], 1u) << c.what;
            EXPECT_EQ(stats[STAT_TORUS_BOUND_TESTS_SUCCEEDED], c.bound ? 1u : 0u) << c.what;
            EXPECT_EQ(stats[STAT_TORUS_TESTS_SUCCEEDED], c.depths.empty() ? 0u : 1u) << c.what;
            Destroy_Object(torus);
        }
}

// The surface depends on the squares of the radii only, so a negative radius makes the same torus: the
// bound, the box, the inside, the normal and the uv follow it.
TEST(Torus, ANegativeRadiusMakesTheSameTorus)
{
    const Ray_Struct rays[] = {Ray_Struct({-5, 0, 0}, {1, 0, 0}), Ray_Struct({2.2, 5, 0.1}, {0, -1, 0}),
                               Ray_Struct({-5, 0.2, -4}, Normalize({1, 0, 0.8}))};
    // The reference that the three sign combinations are compared with; it is kept through the
    // whole loop and destroyed at the end.
    Torus_Struct* plain = Torus(2, 0.5);
    for (const auto& [major, minor] : {std::pair{-2.0, 0.5}, std::pair{2.0, -0.5}, std::pair{-2.0, -0.5}}) {
        Torus_Struct* torus = Torus(major, minor);
        EXPECT_EQ(torus->BBox, plain->BBox) << major << " " << minor;
        for (const Ray_Struct& ray : rays) {
            const std::vector<istk_entry> expected = All_Hits(plain, ray);
            const std::vector<istk_entry> hits = All_Hits(torus, ray);
            // The counts are asserted because the hits are then compared pair by pair. That works
            // without sorting since the same solver gets the same equation and pushes in the same
            // order.
            ASSERT_EQ(hits.size(), expected.size()) << major << " " << minor;
            for (size_t i = 0; i < hits.size(); i++) {
                EXPECT_NEAR(hits[i].Depth, expected[i].Depth, 1e-9);
                Vector normal, plain_normal;
                torus->Methods->Normal(normal, torus, hits[i]);
                plain->Methods->Normal(plain_normal, plain, expected[i]);
                // A bound or normal that used the signed radius would put the tube's centre on the
                // far side of the axis and turn the normal round, though the depths could still be
                // right.
                EXPECT_LT(Length(normal - plain_normal), 1e-9);
                EXPECT_NEAR(hits[i].UV.v, expected[i].UV.v, 1e-9);
            }
        }
        // The tube's centre is 2 from the axis: (2.4, 0, 0) is 0.4 from it and (0, 0.3, -2.1) is
        // 0.32, both under 0.5. The origin is 2 away, in the hole.
        EXPECT_TRUE(Inside_Object({2.4, 0, 0}, torus));
        EXPECT_TRUE(Inside_Object({0, 0.3, -2.1}, torus));
        EXPECT_FALSE(Inside_Object({0, 0, 0}, torus));
        Destroy_Object(torus);
    }
    Destroy_Object(plain);
}

TEST(Torus, InsideNormalAndUV)
{
    Torus_Struct* torus = Torus(2, 0.5);
    EXPECT_TRUE(Inside_Object({2.5, 0, 0}, torus));  // the surface belongs to the torus
    EXPECT_FALSE(Inside_Object({2.51, 0, 0}, torus));
    EXPECT_FALSE(Inside_Object({0, 0, 0}, torus));
    // Inverted and then inverted back, so the rest of the test works on the torus as it was made.
    Invert_Object(torus);
    EXPECT_TRUE(Inside_Object({0, 0, 0}, torus));
    Invert_Object(torus);

    // The u is the turn about the y axis, with +z at 0.25 and -z at 0.75. The v goes round the
    // tube: 0.25 at the bottom, 0.5 on the outside, 0.75 on top and 1 on the inner side. The inner
    // normal at (0, 0, -1.5) points to the axis, which is +z.
    const struct
    {
        Vector point;
        Vector normal;
        UV_Vect uv;
    } cases[] = {
        {{2.5, 0, 0}, {1, 0, 0}, {0, 0.5}},
        {{2, 0.5, 0}, {0, 1, 0}, {0, 0.75}},
        {{0, -0.5, 2}, {0, -1, 0}, {0.25, 0.25}},
        {{0, 0, -1.5}, {0, 0, 1}, {0.75, 1}},
    };
    for (const auto& c : cases) {
        istk_entry hit{};
        hit.Point = c.point;
        Vector normal;
        torus->Methods->Normal(normal, torus, hit);
        EXPECT_LT(Length(normal - c.normal), TOLERANCE) << c.point.x << " " << c.point.y << " " << c.point.z;
        UV_Vect uv;
        CalcUV(torus, c.point, uv);
        EXPECT_NEAR(uv.u, c.uv.u, TOLERANCE) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_NEAR(uv.v, c.uv.v, TOLERANCE) << c.point.x << " " << c.point.y << " " << c.point.z;
    }

    // The uv is fixed when the hit is pushed and read back from the entry.
    const std::vector<istk_entry> hits = All_Hits(torus, Ray_Struct({-5, 0, 0}, {1, 0, 0}));
    ASSERT_FALSE(hits.empty());
    for (const istk_entry& hit : hits) {
        UV_Vect uv;
        torus->Methods->UVCoord(uv, torus, hit);
        UV_Vect expected;
        CalcUV(torus, hit.Point, expected);
        // Compared exactly, as the entry should hold the very result of CalcUV at the hit point
        // and not a value worked out again from another point.
        EXPECT_EQ(uv.u, expected.u);
        EXPECT_EQ(uv.v, expected.v);
    }
    Destroy_Object(torus);

    // On the axis a point is its own normal: the centre circle's nearest point is taken as the origin.
    Torus_Struct* spindle = Torus(0.5, 1);
    istk_entry hit{};
    hit.Point = {0, std::sqrt(0.75), 0};
    Vector normal;
    spindle->Methods->Normal(normal, spindle, hit);
    EXPECT_LT(Length(normal - Vector(0, 1, 0)), TOLERANCE);
    EXPECT_EQ(spindle->BBox, Make_BBox({-1.5, -1, -1.5}, {1.5, 1, 1.5}));
    Destroy_Object(spindle);
}

// ---- Clipping ----

// Spheres, cylinders, planes and triangles push their hits one way without a clipping list and another way
// with one: with one, only the hits inside it remain.
TEST(Clipping, OnlyTheHitsInsideTheClippingListRemain)
{
    // The ray runs along the x axis from -5, so a surface at x = -1 is at depth 4 and one at x = 1
    // at depth 6. The clipping box starts at x = 0.5 and so splits the pairs.
    const Ray_Struct ray({-5, 0, 0}, {1, 0, 0});
    const struct
    {
        const char* what;
        // Built with the table, one for each row, and destroyed in the loop together with the clip
        // attached there.
        Object_Struct* shape;
        std::vector<double> depths;  // at x = -1 (depth 4) and x = 1 (depth 6)
        std::vector<double> kept;    // those inside the clipping box 0.5 <= x <= 2
    } cases[] = {
        {"sphere", Sphere({0, 0, 0}, 1), {4, 6}, {6}},
        {"open cylinder", Cylinder({0, 0, -1}, {0, 0, 1}, 1, true), {4, 6}, {6}},
        {"plane at x = 1", Plane({1, 0, 0}, -1), {6}, {6}},
        {"plane at x = -1", Plane({1, 0, 0}, 1), {4}, {}},
        {"triangle at x = 1", Triangle({1, -1, -1}, {1, 1, -1}, {1, 0, 1}), {6}, {6}},
        {"triangle at x = -1", Triangle({-1, -1, -1}, {-1, 1, -1}, {-1, 0, 1}), {4}, {}},
    };
    for (const auto& c : cases) {
        Expect_Depths(Sorted_Depths(c.shape, ray), c.depths, 1e-9, std::string(c.what) + " unclipped");
        // The same object is tested before and after the clip is attached, so the two ways of
        // pushing are compared on equal geometry. The flat shapes at x = -1 lose their one hit,
        // and those at x = 1 keep it, which shows that a clip neither drops nor lets through
        // everything.
        c.shape->Clip = Box({0.5, -2, -2}, {2, 2, 2});
        Expect_Depths(Sorted_Depths(c.shape, ray), c.kept, 1e-9, std::string(c.what) + " clipped");
        Destroy_Object(c.shape);
    }
}
