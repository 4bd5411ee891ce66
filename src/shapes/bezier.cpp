// The bicubic patch. Pieces are halved by de Casteljau subdivision at 1/2; a piece is hit where one of
// the triangles ([0][0], [0][3], [3][3]) and ([0][0], [3][3], [3][0]) of its corners is, and the hit's
// parameters are the triangle's weights applied to its corners' parameters.
#include "shapes/bezier.h"

#include <algorithm>
#include <cmath>

#include "foundation/bbox.h"
#include "foundation/matrices.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "shapes/shape_common.h"

namespace {

// Two routes lead from a ray to the patch and share the same helpers. bezier_subdivider bounds,
// tests and cuts pieces while the ray waits; bezier_tree_builder makes the same decisions ahead of
// time, and bezier_tree_walker then repeats only the sphere test and the triangles. Both end in
// bezier_subpatch_intersect, which stores normal and uv in the hit, so the Normal and UVCoord
// methods merely read them back. The tree and the box are derived from the control points, so the
// transforming methods move the points first and then call Net_Changed.
constexpr double MIN_DEPTH = 1e-5;      // nearer hits are the surface the ray has just left
constexpr double SMALL = 1e-10;         // coincident corners, vanishing normals and parallel rays
constexpr double SPHERE_SLACK = 1e-10;  // a ray this far outside a bounding sphere still enters it
// Halving stops here whatever the steps say: 2^32 pieces a side are far below any triangle that can be
// hit, and so is a piece whose squared bounding radius is below 3e-6 (its triangles miss every ray).
constexpr int MAX_DEPTH = 32;
// Three corners inside a sphere of squared radius R2 span a cross product no longer than 2.6 R2.
// For 3e-6 that is 7.8e-6, whose square, 6.1e-11, is under the SMALL that intersect_subpatch
// demands, so cutting further cannot produce a hit.
constexpr double SMALLEST_PIECE = 3e-6;

// The binomial coefficients of the cubic; with them the four polynomials sum to 1 at every x.
constexpr double C[4] = {1, 3, 3, 1};

double Bernstein(int k, double x)
{
    // pow(0, 0) is 1, so at x = 0 the values are exactly 1, 0, 0, 0 and the surface passes through
    // its corner control points.
    return C[k] * std::pow(x, k) * std::pow(1.0 - x, 3 - k);
}

// The derivative of B_k.
double Bernstein_Slope(int k, double x)
{
    double slope = 0.0;
    // Both guards keep out a power of -1: at x = 0 with k = 0 (below, at x = 1 with k = 3) it
    // would be infinite, and times the factor 0 it would turn the sum into NaN.
    if (k > 0)
        slope += C[k] * k * std::pow(x, k - 1) * std::pow(1.0 - x, 3 - k);
    if (k < 3)
        slope -= C[k] * (3 - k) * std::pow(x, k) * std::pow(1.0 - x, 2 - k);
    return slope;
}

// Cuts the range of the first index, s, treating each j as a cubic of its own. Control values 0,
// 0, 8, 8 give a = 0, b = 4, c = 8, d = 2, e = 6, f = 4, hence the halves 0, 0, 2, 4 and 4, 6, 8,
// 8. Both halves hold f, so they meet without a gap.
void bezier_split_left_right(const Bezier_Net& net, Bezier_Net& first, Bezier_Net& second)
{
    for (int j = 0; j < 4; j++) {
        const Vector a = (net[0][j] + net[1][j]) * 0.5, b = (net[1][j] + net[2][j]) * 0.5,
                     c = (net[2][j] + net[3][j]) * 0.5;
        const Vector d = (a + b) * 0.5, e = (b + c) * 0.5, f = (d + e) * 0.5;
        // The outputs must not be the input net: net[3][j] is still read after first[3][j] has
        // been written.
        first[0][j] = net[0][j];
        first[1][j] = a;
        first[2][j] = d;
        first[3][j] = f;
        second[0][j] = f;
        second[1][j] = e;
        second[2][j] = c;
        second[3][j] = net[3][j];
    }
}

// The same cut along the second index, t, row by row; here too the outputs must be separate from
// the input.
void bezier_split_up_down(const Bezier_Net& net, Bezier_Net& first, Bezier_Net& second)
{
    for (int i = 0; i < 4; i++) {
        const Vector a = (net[i][0] + net[i][1]) * 0.5, b = (net[i][1] + net[i][2]) * 0.5,
                     c = (net[i][2] + net[i][3]) * 0.5;
        const Vector d = (a + b) * 0.5, e = (b + c) * 0.5, f = (d + e) * 0.5;
        first[i][0] = net[i][0];
        first[i][1] = a;
        first[i][2] = d;
        first[i][3] = f;
        second[i][0] = f;
        second[i][1] = e;
        second[i][2] = c;
        second[i][3] = net[i][3];
    }
}

// The centre is the mean of the 16 points, so this is not the smallest sphere. It still encloses
// the whole piece, because a Bezier surface stays within the convex hull of its control points.
void bezier_bounding_sphere(const Bezier_Net& net, Vector& centre, double& radius_squared)
{
    centre = Vector();
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            centre += net[i][j];
    centre /= 16.0;
    radius_squared = 0.0;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            const Vector d = net[i][j] - centre;
            radius_squared = std::max(radius_squared, Dot(d, d));
        }
}

bool Ray_Enters_Sphere(const Ray_Struct& ray, const Vector& centre, double radius_squared)
{
    const Vector V = centre - ray.Origin;
    const double c = Dot(V, V);
    // A ray that starts inside enters whatever its direction, so the projection below is needed
    // only for outside origins.
    if (c < radius_squared)
        return true;
    // With a unit direction, b is the distance along the ray to the point nearest the centre and c
    // - b * b the squared distance there. With b = 0 the nearest point is the origin, already
    // known not to be inside. A negative b is not rejected: a sphere behind the origin passes, and
    // its hits fall to MIN_DEPTH later.
    const double b = Dot(V, ray.Direction);
    return !(b == 0.0 || c - b * b > radius_squared + SPHERE_SLACK);
}

// The unit normal (V0 − V1) × (V2 − V1) and offset of the plane through three corners.
bool subpatch_normal(const Vector& V0, const Vector& V1, const Vector& V2, Vector& normal, double& offset)
{
    normal = Cross(V0 - V1, V2 - V1);
    const double length = Length(normal);
    // The corners coincide or lie on a line. The normal is then left unscaled and the offset
    // unwritten, so callers must look at the result before using either.
    if (length < SMALL)
        return false;
    normal /= length;
    offset = -Dot(normal, V0);
    return true;
}

// The distance is signed, and the division by the length lets the normal be of any size. A
// vanishing normal gives 0 instead of a division by zero.
double point_plane_distance(const Vector& p, const Vector& normal, double offset)
{
    const double length = Length(normal);
    return length < SMALL ? 0.0 : (Dot(normal, p) + offset) / length;
}

bool Differ(const Vector& a, const Vector& b)
{
    const Vector d = a - b;
    return std::abs(d.x) >= SMALL || std::abs(d.y) >= SMALL || std::abs(d.z) >= SMALL;
}

// The largest distance of a control point from the plane of three corners, or -1 when they span none.
double determine_subpatch_flatness(const Bezier_Net& net)
{
    const Vector &a = net[0][0], &b = net[0][3], &c = net[3][3], &d = net[3][0];
    Vector normal;
    double offset = 0.0;
    bool made;
    // The plane is taken at corner a from its two neighbours. Where a neighbour coincides with a,
    // as on a patch with an edge drawn together to a point, the opposite corner c replaces it, so
    // such a patch can still be found flat.
    if (Differ(b, a) && Differ(d, a))
        made = subpatch_normal(b, a, d, normal, offset);
    else if (!Differ(d, a))
        made = Differ(b, a) && subpatch_normal(b, a, c, normal, offset);
    else
        made = subpatch_normal(c, a, d, normal, offset);
    // The negative value makes flat_enough say no, so a piece without a plane is cut on until the
    // steps or the size limit end it.
    if (!made)
        return -1.0;
    double flatness = 0.0;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            flatness = std::max(flatness, std::abs(point_plane_distance(net[i][j], normal, offset)));
    return flatness;
}

// The comparison with patch.Flatness is strict, so a Flatness of 0 never counts as reached, not
// even by an exactly plane piece, and the steps alone decide.
bool flat_enough(const Bicubic_Patch_Struct& patch, const Bezier_Net& net)
{
    const double flatness = determine_subpatch_flatness(net);
    return flatness >= 0.0 && flatness < patch.Flatness;
}

// How the piece at this depth is cut: 4 (both ways), 2 in s, 2 in t (-2), or 0.
int Split_Rule(const Bicubic_Patch_Struct& patch, int depth, double radius_squared)
{
    if (depth >= MAX_DEPTH || radius_squared < SMALLEST_PIECE)
        return 0;
    // With U_Steps = 3 and V_Steps = 1 the rule is 4 at depth 0, 2 at depths 1 and 2, and 0 at
    // depth 3. That makes 4 * 2 * 2 = 16 pieces, 8 along s by 2 along t.
    const bool s = depth < patch.U_Steps, t = depth < patch.V_Steps;
    return s && t ? 4 : (s ? 2 : (t ? -2 : 0));
}

// The net is a complete patch with parameters of its own from 0 to 1; s0..s1 and t0..t1 say which
// part of the whole patch it covers, so that a hit can be expressed in the whole patch's
// parameters.
struct Piece
{
    Bezier_Net net;
    double s0, s1, t0, t1;
};

// The children of a piece by the rule, in the order (s0..sm, t0..tm), (s0..sm, tm..t1), (sm..s1, t0..tm),
// (sm..s1, tm..t1), or two halves of one range.
int Split_Piece(const Piece& piece, int rule, Piece* children)
{
    // The bounds are multiples of a power of 1/2 no finer than 2^-32, which a double holds
    // exactly, so neighbouring pieces agree on their common bound to the last bit.
    const double sm = (piece.s0 + piece.s1) * 0.5, tm = (piece.t0 + piece.t1) * 0.5;
    if (rule == 4) {
        Piece halves[2];
        bezier_split_left_right(piece.net, halves[0].net, halves[1].net);
        for (int h = 0; h < 2; h++) {
            bezier_split_up_down(halves[h].net, children[2 * h].net, children[2 * h + 1].net);
            const double s0 = h == 0 ? piece.s0 : sm, s1 = h == 0 ? sm : piece.s1;
            children[2 * h].s0 = children[2 * h + 1].s0 = s0;
            children[2 * h].s1 = children[2 * h + 1].s1 = s1;
            children[2 * h].t0 = piece.t0;
            children[2 * h].t1 = tm;
            children[2 * h + 1].t0 = tm;
            children[2 * h + 1].t1 = piece.t1;
        }
        return 4;
    }
    // The copy supplies the bounds of the range that is not cut and the outer bounds of the one
    // that is. Below, the nets are replaced and only the two bounds that meet in the middle are
    // changed.
    children[0] = children[1] = piece;
    if (rule == 2) {
        bezier_split_left_right(piece.net, children[0].net, children[1].net);
        children[0].s1 = children[1].s0 = sm;
    } else {
        bezier_split_up_down(piece.net, children[0].net, children[1].net);
        children[0].t1 = children[1].t0 = tm;
    }
    return 2;
}

// Tests one triangle by writing vectors as alpha * E1 + beta * E2 + height * N. The inverse of the
// matrix with those three rows yields the coefficients, so one inversion serves the depth as well
// as the position within the triangle. The outputs mean something only when the result is true.
bool intersect_subpatch(const Bicubic_Patch_Struct& patch, const Ray_Struct& ray, const Vector* V, const double* s,
                        const double* t, double& depth, Vector& point, Vector& normal, double& hit_s, double& hit_t)
{
    const Vector E1 = V[1] - V[0], E2 = V[2] - V[0];
    Vector N = Cross(E1, E2);
    // This compares the squared length, so a triangle is skipped once twice its area falls below
    // 1e-5.
    if (Dot(N, N) < SMALL)
        return false;
    // The unit length makes the third coefficient a true distance from the triangle's plane.
    N = Normalize(N);
    Matrix_3x3 m, r;
    for (int k = 0; k < 3; k++) {
        m[0][k] = E1[k];
        m[1][k] = E2[k];
        m[2][k] = N[k];
    }
    if (!MInvers3(m, r))
        return false;
    const auto coefficient = [&](const Vector& d, int j) { return d.x * r[0][j] + d.y * r[1][j] + d.z * r[2][j]; };
    // The rate is the change of height per unit of depth; near 0 the ray runs along the plane and
    // the division below would blow up. An origin 6 above the plane with a rate of -0.5 meets it
    // at depth -6 / -0.5 = 12.
    const double rate = coefficient(ray.Direction, 2);
    if (std::abs(rate) < SMALL)
        return false;
    depth = -coefficient(ray.Origin - V[0], 2) / rate;
    if (depth < MIN_DEPTH)
        return false;
    point = ray.Origin + ray.Direction * depth;
    const double alpha = coefficient(point - V[0], 0), beta = coefficient(point - V[0], 1);
    // The edges count as part of the triangle, so a ray through an edge common to two triangles
    // does not slip between them.
    if (alpha < 0.0 || beta < 0.0 || alpha + beta > 1.0)
        return false;

    // The weights sum to 1: alpha = 0.25 and beta = 0.5 leave 0.25 for V[0].
    const double w[3] = {1.0 - alpha - beta, alpha, beta};
    Vector blended;
    hit_s = hit_t = 0.0;
    for (int k = 0; k < 3; k++) {
        Vector p, n;
        // The surface normal is evaluated at the triangle's three corners and blended, which makes
        // the shading vary smoothly over a flat triangle. The points p are not used; the hit stays
        // on the triangle.
        bezier_value(patch.Control_Points, s[k], t[k], p, n);
        blended += n * w[k];
        hit_s += w[k] * s[k];
        hit_t += w[k] * t[k];
    }
    // Corner normals that oppose each other can cancel, and a fixed direction then avoids
    // normalising a zero vector.
    normal = Dot(blended, blended) > SMALL ? Normalize(blended) : Vector(1.0, 0.0, 0.0);
    return true;
}

UV_Vect Compute_Texture_UV(double s, double t, const UV_Vect* c)
{
    return (1.0 - s) * ((1.0 - t) * c[0] + t * c[1]) + s * ((1.0 - t) * c[3] + t * c[2]);
}

// Both triangles of the piece with corners V ([0][0], [0][3], [3][3], [3][0]); a ray through their shared
// diagonal may push twice.
int bezier_subpatch_intersect(const Ray_Struct& ray, Bicubic_Patch_Struct& patch, const Vector* V, double s0, double s1,
                              double t0, double t1, istack_struct& stack)
{
    const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    // These two tables must keep the order of V, because the triangle indices above pick from all
    // three alike.
    const double corner_s[4] = {s0, s0, s1, s1}, corner_t[4] = {t0, t1, t1, t0};
    int pushed = 0;
    for (const auto& triangle : triangles) {
        Vector corners[3];
        double s[3], t[3];
        for (int k = 0; k < 3; k++) {
            corners[k] = V[triangle[k]];
            s[k] = corner_s[triangle[k]];
            t[k] = corner_t[triangle[k]];
        }
        double depth, hit_s, hit_t;
        Vector point, normal;
        if (!intersect_subpatch(patch, ray, corners, s, t, depth, point, normal, hit_s, hit_t))
            continue;
        // The slot is filled in place and counted only by incstack, so a triangle that is missed
        // leaves the stack as it was.
        istk_entry& entry = Stack_Top(stack);
        entry.Depth = depth;
        entry.Point = point;
        entry.Normal = normal;
        entry.UV = Compute_Texture_UV(hit_s, hit_t, patch.UV_Corners);
        entry.Object = &patch;
        entry.CSG = nullptr;
        incstack(stack);
        pushed++;
    }
    return pushed;
}

void Corners(const Bezier_Net& net, Vector* V)
{
    V[0] = net[0][0];
    V[1] = net[0][3];
    V[2] = net[3][3];
    V[3] = net[3][0];
}

// Returns the number of hits pushed. The children are taken in the order of Split_Piece, not by
// distance, so the hits do not arrive sorted by depth. The depth argument counts cuts made so far
// and ends the recursion through Split_Rule.
int bezier_subdivider(const Ray_Struct& ray, Bicubic_Patch_Struct& patch, const Piece& piece, int depth,
                      istack_struct& stack)
{
    Vector centre;
    double radius_squared;
    bezier_bounding_sphere(piece.net, centre, radius_squared);
    if (!Ray_Enters_Sphere(ray, centre, radius_squared))
        return 0;
    const int rule = flat_enough(patch, piece.net) ? 0 : Split_Rule(patch, depth, radius_squared);
    if (rule == 0) {
        Vector V[4];
        Corners(piece.net, V);
        return bezier_subpatch_intersect(ray, patch, V, piece.s0, piece.s1, piece.t0, piece.t1, stack);
    }
    Piece children[4];
    const int count = Split_Piece(piece, rule, children);
    int pushed = 0;
    for (int k = 0; k < count; k++)
        pushed += bezier_subdivider(ray, patch, children[k], depth + 1, stack);
    return pushed;
}

// Takes the decisions of bezier_subdivider without a ray, so the leaves are the pieces a ray would
// have reached there. The caller owns the returned node and frees it with bezier_tree_deleter.
Bezier_Node_Struct* bezier_tree_builder(const Bicubic_Patch_Struct& patch, const Piece& piece, int depth)
{
    auto* node = New_Counted<Bezier_Node_Struct>("bezier node");
    bezier_bounding_sphere(piece.net, node->Center, node->Radius_Squared);
    const int rule = flat_enough(patch, piece.net) ? 0 : Split_Rule(patch, depth, node->Radius_Squared);
    if (rule == 0) {
        // A new node is marked interior by default, so a leaf must be marked here; the walker and
        // the deleter choose between Vertices and Children by this mark alone.
        node->Node_Type = BEZIER_LEAF_NODE;
        node->Vertices = New_Counted<Bezier_Vertices_Struct>("bezier vertices");
        // The bounds are narrowed to float, which is exact for up to 24 halvings of a range;
        // beyond that they are rounded.
        const double bounds[4] = {piece.s0, piece.s1, piece.t0, piece.t1};
        for (int k = 0; k < 4; k++)
            node->Vertices->UV_Bounds[k] = static_cast<float>(bounds[k]);
        Corners(piece.net, node->Vertices->Vertices);
        return node;
    }
    Piece children[4];
    node->Count = Split_Piece(piece, rule, children);
    node->Children = New_Counted_Array<Bezier_Node_Struct*>(static_cast<size_t>(node->Count), "bezier children");
    for (int k = 0; k < node->Count; k++)
        node->Children[k] = bezier_tree_builder(patch, children[k], depth + 1);
    return node;
}

// The bounding sphere is tested at each level, so one miss drops a whole branch. The leaf keeps no
// net: its corners and bounds suffice, since normals are evaluated from the patch's own control
// points.
int bezier_tree_walker(const Ray_Struct& ray, Bicubic_Patch_Struct& patch, const Bezier_Node_Struct* node,
                       istack_struct& stack)
{
    if (!Ray_Enters_Sphere(ray, node->Center, node->Radius_Squared))
        return 0;
    switch (node->Node_Type) {
    case BEZIER_LEAF_NODE: {
        const Bezier_Vertices_Struct& leaf = *node->Vertices;
        return bezier_subpatch_intersect(ray, patch, leaf.Vertices, leaf.UV_Bounds[0], leaf.UV_Bounds[1],
                                         leaf.UV_Bounds[2], leaf.UV_Bounds[3], stack);
    }
    case BEZIER_INTERIOR_NODE: {
        int pushed = 0;
        for (int k = 0; k < node->Count; k++)
            pushed += bezier_tree_walker(ray, patch, node->Children[k], stack);
        return pushed;
    }
    default:
        Error("Bad Node type in bezier_tree_walker().");
    }
}

// Accepts null, which is what a patch that subdivides per ray holds. Children go before the array
// that points to them, and that array before its node.
void bezier_tree_deleter(Bezier_Node_Struct* node)
{
    if (node == nullptr)
        return;
    if (node->Node_Type == BEZIER_INTERIOR_NODE) {
        for (int k = 0; k < node->Count; k++)
            bezier_tree_deleter(node->Children[k]);
        Free_Counted_Array(node->Children);
    } else
        Delete_Counted(node->Vertices);
    Delete_Counted(node);
}

Piece Whole_Patch(const Bicubic_Patch_Struct& patch)
{
    // The empty braces zero s0 and t0, so only the upper bounds have to be set.
    Piece piece{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            piece.net[i][j] = patch.Control_Points[i][j];
    piece.s1 = piece.t1 = 1.0;
    return piece;
}

// Clipping lists are not consulted: a patch shows outside its clip objects too, as it always has.
bool All_Bicubic_Patch_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& stack)
{
    auto& patch = static_cast<Bicubic_Patch_Struct&>(*object);
    Count(STAT_BICUBIC_PATCH_TESTS);
    int pushed = 0;
    switch (patch.Patch_Type) {
    case PATCH_TYPE_SUBDIVIDE:
        pushed = bezier_subdivider(ray, patch, Whole_Patch(patch), 0, stack);
        break;
    case PATCH_TYPE_TREE:
        // A type 1 patch whose tree has not been built is simply missed.
        if (patch.Subdivision_Tree != nullptr)
            pushed = bezier_tree_walker(ray, patch, patch.Subdivision_Tree, stack);
        break;
    default:
        Error("Bad patch type in All_Bicubic_Patch_Intersections.");
    }
    if (pushed == 0)
        return false;
    Count(STAT_BICUBIC_PATCH_TESTS_SUCCEEDED);
    return true;
}

bool Inside_Bicubic_Patch(const Vector&, Object_Struct*)
{
    return false;
}

// The hit entry does not keep s and t, so the normal could not be found again from it; it is
// stored at the time of the intersection.
void Bicubic_Patch_Normal(Vector& result, Object_Struct*, const istk_entry& hit)
{
    result = hit.Normal;
}

void Bicubic_Patch_UVCoord(UV_Vect& result, Object_Struct*, const istk_entry& hit)
{
    result = hit.UV;
}

// Without this step rays would go on meeting the old tree, and the old box would go on bounding
// the patch.
void Net_Changed(Bicubic_Patch_Struct& patch)
{
    Precompute_Patch_Values(&patch);
    Compute_Bicubic_Patch_BBox(&patch);
}

void Translate_Bicubic_Patch(Object_Struct* object, const Vector& offset, const Transform_Struct&)
{
    auto& patch = static_cast<Bicubic_Patch_Struct&>(*object);
    for (auto& row : patch.Control_Points)
        for (Vector& point : row)
            point += offset;
    Net_Changed(patch);
}

void Scale_Bicubic_Patch(Object_Struct* object, const Vector& factors, const Transform_Struct&)
{
    auto& patch = static_cast<Bicubic_Patch_Struct&>(*object);
    for (auto& row : patch.Control_Points)
        for (Vector& point : row)
            point *= factors;
    Net_Changed(patch);
}

// Moving the control points by an affine transform moves the surface with them, because the
// weights at each (s, t) sum to 1. No transform therefore has to be kept with the patch or applied
// to rays.
void Transform_Bicubic_Patch(Object_Struct* object, const Transform_Struct& trans)
{
    auto& patch = static_cast<Bicubic_Patch_Struct&>(*object);
    for (auto& row : patch.Control_Points)
        for (Vector& point : row)
            MTransPoint(point, point, trans);
    Net_Changed(patch);
}

void Invert_Bicubic_Patch(Object_Struct*) {}

// The fields are carried over one by one, so a field added to the patch has to be added here as
// well. The tree is not shared: each patch frees its own.
Object_Struct* Copy_Bicubic_Patch(Object_Struct* object)
{
    const auto& original = static_cast<const Bicubic_Patch_Struct&>(*object);
    Bicubic_Patch_Struct* copy = Create_Bicubic_Patch();
    copy->Photon_Spacing = original.Photon_Spacing;
    copy->Patch_Type = original.Patch_Type;
    copy->U_Steps = original.U_Steps;
    copy->V_Steps = original.V_Steps;
    copy->Flatness = original.Flatness;
    copy->Accuracy = original.Accuracy;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++)
            copy->Control_Points[i][j] = original.Control_Points[i][j];
        copy->UV_Corners[i] = original.UV_Corners[i];
    }
    // This must follow the copying above, since building the tree reads the type, steps, flatness
    // and control points.
    Precompute_Patch_Values(copy);
    copy->BBox = original.BBox;
    return copy;
}

void Destroy_Bicubic_Patch(Object_Struct* object)
{
    auto* patch = static_cast<Bicubic_Patch_Struct*>(object);
    bezier_tree_deleter(patch->Subdivision_Tree);
    Delete_Counted(patch);
}

}  // namespace

const Methods_Struct Bicubic_Patch_Methods = {
    .All_Intersections = All_Bicubic_Patch_Intersections,
    .Inside = Inside_Bicubic_Patch,
    .Normal = Bicubic_Patch_Normal,
    .UVCoord = Bicubic_Patch_UVCoord,
    .Copy = Copy_Bicubic_Patch,
    .Translate = Translate_Bicubic_Patch,
    .Rotate = Forward_To_Transform<Transform_Bicubic_Patch>,
    .Scale = Scale_Bicubic_Patch,
    .Transform = Transform_Bicubic_Patch,
    .Invert = Invert_Bicubic_Patch,
    .Destroy = Destroy_Bicubic_Patch,
};

// Patch_Type is still -1 here, which the ray test answers with an error. The creator has to set
// the type and the net and then call Precompute_Patch_Values and Compute_Bicubic_Patch_BBox.
Bicubic_Patch_Struct* Create_Bicubic_Patch()
{
    auto* patch = New_Shape<Bicubic_Patch_Struct>(Bicubic_Patch_Methods);
    patch->Type = PATCH_TYPE_FLAG;
    return patch;
}

void Precompute_Patch_Values(Bicubic_Patch_Struct* patch)
{
    bezier_tree_deleter(patch->Subdivision_Tree);
    // Cleared at once so that a patch changed from type 1 to type 0 keeps no pointer to the freed
    // tree.
    patch->Subdivision_Tree = nullptr;
    if (patch->Patch_Type == PATCH_TYPE_TREE)
        patch->Subdivision_Tree = bezier_tree_builder(*patch, Whole_Patch(*patch), 0);
}

// The box holds the control points and hence the surface, though the surface may not fill it. The
// limits start inverted so that the first point replaces both.
void Compute_Bicubic_Patch_BBox(Bicubic_Patch_Struct* patch)
{
    Vector low(BOUND_HUGE, BOUND_HUGE, BOUND_HUGE), high(-BOUND_HUGE, -BOUND_HUGE, -BOUND_HUGE);
    for (const auto& row : patch->Control_Points)
        for (const Vector& point : row)
            for (int axis = 0; axis < 3; axis++) {
                low[axis] = std::min(low[axis], point[axis]);
                high[axis] = std::max(high[axis], point[axis]);
            }
    patch->BBox = Make_BBox(low, high);
}

// Sums the 16 control points with product weights for the point and, with one factor replaced by
// its slope, for the two derivatives. Where an edge is drawn together to one point the derivative
// along it vanishes, and so does the cross product; the fixed normal stands in there.
void bezier_value(const Bezier_Net& net, double s, double t, Vector& point, Vector& normal)
{
    Vector ds, dt;
    point = Vector();
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            const double bs = Bernstein(i, s), bt = Bernstein(j, t);
            point += net[i][j] * (bs * bt);
            ds += net[i][j] * (Bernstein_Slope(i, s) * bt);
            dt += net[i][j] * (bs * Bernstein_Slope(j, t));
        }
    normal = Cross(ds, dt);
    normal = Dot(normal, normal) > SMALL ? Normalize(normal) : Vector(1.0, 0.0, 0.0);
}
