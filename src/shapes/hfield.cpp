// The height field in its grid frame: building the grid, its vertex normals and its blocks from an image,
// and the ray test: the box, then the blocks the ray passes, then the cells under the ray in a block by a
// digital differential analyser, then the cell's two triangles.
#include "shapes/hfield.h"

#include <algorithm>
#include <cmath>

#include "foundation/userio.h"
#include "shapes/boxes.h"
#include "shapes/shape_common.h"
#include "texture/image.h"
#include "texture/image_maps.h"

namespace {

// Intersect_Box can put the start of the span at or behind the ray's origin;
// All_HField_Intersections then moves it up to this depth, so no triangle hit can be nearer.
constexpr double MIN_DEPTH = 1e-6;         // nearer hits are the surface the ray has just left
constexpr double PARALLEL = 1e-10;         // a direction component this small runs parallel
constexpr double HEIGHT_MARGIN = 0.001;    // the box and the blocks reach this far beyond their heights
constexpr double RANGE_EPSILON = 1e-10;    // height ranges that touch within this cross
constexpr double EDGE_TOLERANCE = 0.0001;  // a hit this far outside a triangle still counts
constexpr double START_SLACK = 0.001;      // a cell walk may start this far before its block
constexpr double SEARCH_HEIGHT = 65536;    // a vertical ray searches up to here
constexpr double FAR_AWAY = 2e10;          // the parameter of a boundary a ray never meets
constexpr int NORMAL_SCALE = 32767;

// What one ray carries through the block, cell and triangle tests. The members are mostly
// references to locals and arguments of All_HField_Intersections, so a Walk must not outlive that
// call.
struct Walk
{
    HField_Struct& hfield;
    HField_Data_Struct& data;
    const Vector& O;  // the local ray; depths along it are world depths
    const Vector& D;
    const Ray_Struct& ray;
    istack_struct& hits;
    // The span of the ray inside the bounding box. Test_Triangle drops plane hits outside it.
    double mindist, maxdist;
    bool all_hits;  // a CSG child reports every hit
};

// Toward zero; far-off values stay far off and NaN gives 0, without an out-of-range conversion.
int Truncate(double value)
{
    // Just under the largest 32-bit int, 2147483647, so the casts below stay in range.
    constexpr double LIMIT = 2e9;
    if (value > -LIMIT && value < LIMIT)
        return static_cast<int>(value);
    // NaN fails both comparisons above and therefore arrives here.
    if (std::isnan(value))
        return 0;
    return value > 0 ? static_cast<int>(LIMIT) : -static_cast<int>(LIMIT);
}

// Intersects the ray with the triangle's plane through V0 with normal n, then checks the hit
// against the triangle's outline seen from above. The cell's diagonal runs from (x + 1, z) to (x,
// z + 1); first selects the triangle at corner (x, z), otherwise it is the one at (x + 1, z + 1).
// Returns true only when a hit was pushed.
bool Test_Triangle(Walk& w, int x, int z, const Vector& V0, const Vector& n, bool first)
{
    Count(STAT_HEIGHT_FIELD_TRIANGLE_TESTS);
    const double nd = Dot(n, w.D);
    // A ray in or along the plane has no single hit, and nd near 0 would blow up the division
    // below.
    if (nd >= -PARALLEL && nd <= PARALLEL)
        return false;
    const double t = Dot(n, V0 - w.O) / nd;
    if (t < w.mindist || t > w.maxdist)
        return false;
    // The hit's position within the cell, 0 to 1 on both axes; the diagonal is u + v = 1.
    const double u = w.O.x + t * w.D.x - x;
    const double v = w.O.z + t * w.D.z - z;
    // The tolerance makes neighbouring triangles overlap a little, so rounding does not let a ray
    // slip through a shared edge. A hit close to the diagonal can pass for both triangles.
    if (first ? !(u >= -EDGE_TOLERANCE && v >= -EDGE_TOLERANCE && u + v <= 1 + EDGE_TOLERANCE)
              : !(u <= 1 + EDGE_TOLERANCE && v <= 1 + EDGE_TOLERANCE && u + v >= 1 - EDGE_TOLERANCE))
        return false;
    Count(STAT_HEIGHT_FIELD_TRIANGLE_TESTS_SUCCEEDED);
    if (!Push_Unless_Clipped(w.hits, w.hfield, t, Ray_Point(w.ray, t)))
        return false;
    // HField_Normal looks the hit up by its local x and z. Once the cache is full, further hits
    // are simply not stored and their normals are worked out again from the heights. Smoothed
    // fields blend vertex normals, so a triangle's normal is of no use to them.
    if ((w.hfield.Flags & SMOOTHED_FLAG) == 0 && w.data.Normal_Cache_Count < HFIELD_CACHE_SIZE)
        w.data.Normal_Cache[w.data.Normal_Cache_Count++] = {u + x, v + z, n};
    return true;
}

// Closed ranges: two that share just an end value count as meeting.
bool Reaches(double low, double high, double ylo, double yhi)
{
    return high >= ylo && low <= yhi;
}

// Both triangles of the cell whose height range reaches [ylo, yhi].
bool intersect_pixel(Walk& w, int x, int z, double ylo, double yhi)
{
    Count(STAT_HEIGHT_FIELD_CELL_TESTS);
    const HField_Data_Struct& d = w.data;
    // A cell reads the vertices at x + 1 and z + 1, so the last valid cell is two less than the
    // vertex count. A vertical ray on the grid's far edge truncates to one cell beyond and is
    // brought back here.
    x = std::clamp(x, 0, d.Max_Cell_X);
    z = std::clamp(z, 0, d.Max_Cell_Z);
    const double h00 = d.H(x, z), h10 = d.H(x + 1, z), h01 = d.H(x, z + 1), h11 = d.H(x + 1, z + 1);
    // The lowest and highest corner bound both triangles, so this rejects a cell before any plane
    // is intersected.
    if (std::max({h00, h10, h01, h11}) < ylo || std::min({h00, h10, h01, h11}) > yhi)
        return false;
    Count(STAT_HEIGHT_FIELD_CELL_TESTS_SUCCEEDED);
    bool pushed = false;
    // The plane over the corner (x, z) has slopes h10 - h00 and h01 - h00; their negatives with y
    // = 1 form the normal. With h00 = 10, h10 = 12 and h01 = 9 it is (-2, 1, 1).
    if (Reaches(std::min({h00, h10, h01}), std::max({h00, h10, h01}), ylo, yhi))
        pushed |= Test_Triangle(w, x, z, {double(x), h00, double(z)}, {h00 - h10, 1, h00 - h01}, true);
    // The same for the opposite corner, with the slopes taken towards h11. Its y is 1 too, so both
    // normals point up, which Inside_HField relies on.
    if (Reaches(std::min({h11, h01, h10}), std::max({h11, h01, h10}), ylo, yhi))
        pushed |= Test_Triangle(w, x, z, {double(x + 1), h11, double(z + 1)}, {h01 - h11, 1, h10 - h11}, false);
    return pushed;
}

// The cells of one block under the ray from S, along its major axis a, crossing rows of the minor axis b.
bool dda_traversal(Walk& w, Vector S, const HField_Block_Struct& block)
{
    const HField_Data_Struct& d = w.data;
    // The walk may run one cell past the block, but not past the grid's last cell.
    const int x_end = std::min(block.Max_X + 1, d.Max_Cell_X);
    const int z_end = std::min(block.Max_Z + 1, d.Max_Cell_Z);
    // Including the start height keeps a ray that enters above the block's heights and descends
    // from being stopped before it reaches them.
    const double ylo = std::min(S.y, block.Min_Y), yhi = std::max(S.y, block.Max_Y);
    // Refuses a start clearly outside the range and pulls a slightly misplaced one in, so that
    // truncation yields a cell of the range. For cells 0 to 9, a start at 10 becomes 10 - 1e-10
    // and falls in cell 9.
    auto clamp_start = [](double& value, int start, int end) {
        if (value < start - START_SLACK || value > end + 1 + RANGE_EPSILON)
            return false;
        value = std::clamp(value, double(start), end + 1 - RANGE_EPSILON);
        return true;
    };
    if (!clamp_start(S.x, block.Min_X, x_end) || !clamp_start(S.z, block.Min_Z, z_end)) {
        Warning(0, "Illegal grid value in dda_traversal().\nThe height field may contain dark spots. To "
                   "eliminate them\nmoving the camera a tiny bit should help. For more information\nread the "
                   "user manual!");
        return false;
    }

    // The major axis is the one the ray covers faster, so k below is at most 1 and a column
    // crosses at most one row boundary. Da cannot be 0 here, since block_traversal handles
    // vertical rays itself.
    const bool x_major = std::abs(w.D.x) >= std::abs(w.D.z);
    const double Sa = x_major ? S.x : S.z, Sb = x_major ? S.z : S.x;
    const double Da = x_major ? w.D.x : w.D.z, Db = x_major ? w.D.z : w.D.x;
    const int a_start = x_major ? block.Min_X : block.Min_Z, a_end = x_major ? x_end : z_end;
    const int b_start = x_major ? block.Min_Z : block.Min_X, b_end = x_major ? z_end : x_end;
    int ca = Truncate(Sa), cb = Truncate(Sb);
    const double fa = Sa - ca, fb = Sb - cb;
    const double k = std::abs(Db / Da);
    // How far past the current row's boundary the ray will be when it leaves the current column;
    // positive means it changes row before that. Moving up both axes with fa = 0.25, fb = 0.8 and
    // k = 0.5, e = 0.375 - 0.2 = 0.175, so the next row is entered too. Subtracting 1 for the row
    // and adding k for the column then gives -0.325: no crossing in the next column.
    double e = (Da >= 0 ? (1 - fa) * k : fa * k) + (Db >= 0 ? fb - 1 : -fb);
    const double dy = w.D.y / std::abs(Da);
    // The ray's height where its line enters the first column, extended back from S, and y2 where
    // it leaves. The pair thus covers the full width of the column.
    double y1 = Da >= 0 ? S.y - fa * dy : S.y - (1 - fa) * dy;
    double y2 = y1 + dy;
    const int sa = Da >= 0 ? 1 : -1, sb = Db >= 0 ? 1 : -1;
    const double margin = x_major ? RANGE_EPSILON : 2 * RANGE_EPSILON;

    bool pushed = false;
    // Captures y1 and y2 by reference, so the height range follows the walk, and turns major and
    // minor back into x and z.
    auto test = [&](int a, int b) {
        const double lo = std::min(y1, y2), hi = std::max(y1, y2);
        return x_major ? intersect_pixel(w, a, b, lo, hi) : intersect_pixel(w, b, a, lo, hi);
    };
    for (;;) {
        if (test(ca, cb)) {
            pushed = true;
            // Cells are visited in the ray's order, so a ray that does not need all hits can stop
            // at the first cell that gives one.
            if (!w.all_hits)
                return true;
        }
        // The ray passes through two rows in this column, so the second cell is tested as well,
        // with the same height range.
        if (e > RANGE_EPSILON) {
            const int next = cb + sb;
            if (next < b_start || next > b_end)
                break;
            if (test(ca, next)) {
                pushed = true;
                if (!w.all_hits)
                    return true;
            }
            cb = next;
            e -= 1;
        } else if (e > -RANGE_EPSILON) {
            // The ray leaves through the cell's corner: row and column advance together and no
            // extra cell is tested.
            cb += sb;
            e -= 1;
        }
        ca += sa;
        e += k;
        // y2 still belongs to the column just finished, which makes it the entry height of the
        // next one. It must be checked before the two heights move on below.
        if (y2 < ylo - margin || y2 > yhi + margin || ca < a_start || ca > a_end || cb < b_start || cb > b_end)
            break;
        y1 = y2;
        y2 += dy;
    }
    return pushed;
}

// Walks from the entry point S through the grid of blocks and hands those whose height range the
// ray meets to dda_traversal.
bool block_traversal(Walk& w, const Vector& S)
{
    HField_Data_Struct& d = w.data;
    const Vector& O = w.O;
    const Vector& D = w.D;
    // A vertical ray stays over one cell, and neither traversal could divide by its x or z
    // direction. The range runs from the start to beyond the largest height, 65535, when going up,
    // or to 0 when going down.
    if (std::abs(D.x) < PARALLEL && std::abs(D.z) < PARALLEL) {
        const double end = D.y >= 0 ? SEARCH_HEIGHT : 0.0;
        return intersect_pixel(w, Truncate(S.x), Truncate(S.z), std::min(S.y, end), std::max(S.y, end));
    }
    if (d.Blocks_X == 1 && d.Blocks_Z == 1)
        return dda_traversal(w, S, d.Blocks[0]);

    // The entry point may lie on the far face of the box, where the division can give an index
    // past the last block.
    int bx = std::clamp(Truncate(S.x / d.Block_Size_X), 0, d.Blocks_X - 1);
    int bz = std::clamp(Truncate(S.z / d.Block_Size_Z), 0, d.Blocks_Z - 1);
    Vector P = S;
    double entry_y = S.y;
    // The distance tolerance converted to a ray parameter.
    const double eps = RANGE_EPSILON / std::max(std::abs(D.x), std::abs(D.z));
    bool pushed = false;
    for (;;) {
        Count(STAT_HEIGHT_FIELD_BLOCK_TESTS);
        const HField_Block_Struct& block = d.Blocks[static_cast<size_t>(bz) * d.Blocks_X + bx];
        // The depth at which the ray crosses the side of the block it is heading for. Max_X is an
        // inclusive cell, so its far side is at Max_X + 1.
        const double tx = std::abs(D.x) < PARALLEL ? FAR_AWAY : ((D.x < 0 ? block.Min_X : block.Max_X + 1) - O.x) / D.x;
        const double tz = std::abs(D.z) < PARALLEL ? FAR_AWAY : ((D.z < 0 ? block.Min_Z : block.Max_Z + 1) - O.z) / D.z;
        int next_x = bx, next_z = bz;
        double t = tz;
        // The nearer of the two crossings decides the next block. When both lie within eps the ray
        // leaves through a corner and moves diagonally, skipping the block it would merely touch.
        if (std::abs(D.z) < PARALLEL || (tx < tz - eps && tx > 0)) {
            next_x += D.x < 0 ? -1 : 1;
            t = tx;
        } else {
            next_z += D.z < 0 ? -1 : 1;
            if (tx < tz + eps && tx > 0) {
                next_x += D.x < 0 ? -1 : 1;
                t = tx;
            }
        }
        const Vector Q = O + D * t;
        // The ray is straight, so its heights at entry and exit bound everything between them; a
        // block wholly above or below that range is skipped without visiting its cells.
        if (Reaches(std::min(entry_y, Q.y), std::max(entry_y, Q.y), block.Min_Y - RANGE_EPSILON,
                    block.Max_Y + RANGE_EPSILON)) {
            Count(STAT_HEIGHT_FIELD_BLOCK_TESTS_SUCCEEDED);
            if (dda_traversal(w, P, block)) {
                pushed = true;
                if (!w.all_hits)
                    return true;
            }
        }
        // The exit from this block is the start point for the next one.
        P = Q;
        // Has to come before bx and bz are updated, because they index Blocks at the top of the
        // loop.
        if (next_x < 0 || next_x >= d.Blocks_X || next_z < 0 || next_z >= d.Blocks_Z ||
            Q.y < d.Min_Height - RANGE_EPSILON || Q.y > d.Max_Height + RANGE_EPSILON)
            break;
        entry_y = Q.y;
        bx = next_x;
        bz = next_z;
    }
    return pushed;
}

// Moves the ray into the grid frame, cuts it to the bounding box and walks what is left. Only the
// surface's triangles produce hits; the faces of the box just limit the span.
bool All_HField_Intersections(Object_Struct* object, const Ray_Struct& ray, istack_struct& hits)
{
    auto& hfield = static_cast<HField_Struct&>(*object);
    Count(STAT_HEIGHT_FIELD_TESTS);
    const Local_Ray local = To_Local(ray, hfield.Trans);
    Count(STAT_HEIGHT_FIELD_BOX_TESTS);
    double d1 = 0, d2 = 0;
    int side1 = 0, side2 = 0;
    const Ray_Struct local_ray(local.origin, local.direction);
    if (!Intersect_Box(local_ray, nullptr, hfield.Bounding_Corner1, hfield.Bounding_Corner2, &d1, &d2, &side1, &side2))
        return false;
    Count(STAT_HEIGHT_FIELD_BOX_TESTS_SUCCEEDED);
    HField_Data_Struct& data = *hfield.Grid_Data;
    // The cache lives in the shared grid data, so entries of an earlier ray are dropped before
    // this one adds its own.
    data.Normal_Cache_Count = 0;
    // The ray starts inside the box or on it. If the exit is not ahead either, the box lies behind
    // the ray.
    if (d1 < MIN_DEPTH) {
        d1 = MIN_DEPTH;
        if (d2 < MIN_DEPTH)
            return false;
    }
    Walk w{hfield, data, local.origin, local.direction, ray, hits, d1, d2, (hfield.Type & CSG_CHILD_TYPE_FLAG) != 0};
    if (!block_traversal(w, local.At(d1)))
        return false;
    Count(STAT_HEIGHT_FIELD_TESTS_SUCCEEDED);
    return true;
}

bool Inside_HField(const Vector& point, Object_Struct* object)
{
    const auto& hfield = static_cast<HField_Struct&>(*object);
    const HField_Data_Struct& d = *hfield.Grid_Data;
    const Vector P = Local_Point(point, hfield.Trans);
    const Vector& c1 = hfield.Bounding_Corner1;
    const Vector& c2 = hfield.Bounding_Corner2;
    bool inside = false;
    if (P.x < 0 || P.x >= c2.x || P.z < 0 || P.z >= c2.z || P.y >= c2.y)
        inside = false;
    else if (P.y < c1.y)
        inside = true;
    else {
        // Both coordinates are known to be non-negative here, so only the upper end needs
        // limiting.
        const int x = std::min(Truncate(P.x), d.Max_Cell_X), z = std::min(Truncate(P.z), d.Max_Cell_Z);
        // Heights below the floor count as the floor, so the solid's top is flat there.
        auto raised = [&](int cx, int cz) { return std::max(double(d.H(cx, cz)), c1.y); };
        const double h00 = raised(x, z), h10 = raised(x + 1, z), h01 = raised(x, z + 1), h11 = raised(x + 1, z + 1);
        Vector n, V0;
        if ((P.x - x) + (P.z - z) >= 1) {
            n = {h01 - h11, 1, h10 - h11};
            V0 = {double(x + 1), h11, double(z + 1)};
        } else {
            n = {h00 - h10, 1, h00 - h01};
            V0 = {double(x), h00, double(z)};
        }
        // With n.y = 1 this asks whether the point is below the triangle's plane. On a flat cell
        // at height 10, n is (0, 1, 0) and a point at height 9 gives 9 < 10: inside.
        inside = Dot(n, P) < Dot(n, V0);
    }
    return (hfield.Flags & INVERTED_FLAG) ? !inside : inside;
}

// Works for smoothed fields only, as Normals is empty otherwise. The factor 32767 stays in; it is
// the same for all vertices and does not change the direction of a blend.
Vector Vertex_Normal(const HField_Data_Struct& d, int x, int z)
{
    const size_t at = (static_cast<size_t>(z) * d.Row_Length() + x) * 3;
    return {double(d.Normals[at]), double(d.Normals[at + 1]), double(d.Normals[at + 2])};
}

// An S-curve from 0 to 1 with slope 0 at both ends: 0.25 gives 0.125, 0.5 gives 0.5 and 0.75 gives
// 0.875. The flat ends keep the blended normals from changing abruptly in slope across cell
// borders.
double Stretch(double t)
{
    return t <= 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
}

void HField_Normal(Vector& result, Object_Struct* object, const istk_entry& hit)
{
    const auto& hfield = static_cast<HField_Struct&>(*object);
    const HField_Data_Struct& d = *hfield.Grid_Data;
    const Vector P = Local_Point(hit.Point, hfield.Trans);
    // The comparison is exact, so a point that differs by rounding misses and takes the path
    // below. The surface has one height per x and z, so a match is the same spot on the grid,
    // whichever copy of the field stored it.
    for (int i = 0; i < d.Normal_Cache_Count; i++)
        if (d.Normal_Cache[i].X == P.x && d.Normal_Cache[i].Z == P.z) {
            result = World_Normal(d.Normal_Cache[i].Normal, hfield.Trans);
            return;
        }
    const int x = std::clamp(Truncate(P.x), 0, d.Max_Cell_X), z = std::clamp(Truncate(P.z), 0, d.Max_Cell_Z);
    Vector n;
    if ((hfield.Flags & SMOOTHED_FLAG) == 0) {
        const double h00 = d.H(x, z), h10 = d.H(x + 1, z), h01 = d.H(x, z + 1), h11 = d.H(x + 1, z + 1);
        // The same choice of triangle and the same normals as in intersect_pixel.
        n = (P.x - x) + (P.z - z) > 1 ? Vector(h01 - h11, 1, h10 - h11) : Vector(h00 - h10, 1, h00 - h01);
    } else {
        const double sx = Stretch(P.x - x), sz = Stretch(P.z - z);
        // Blends along x on the two rows of the cell, then between the rows along z.
        n = (Vertex_Normal(d, x, z) * (1 - sx) + Vertex_Normal(d, x + 1, z) * sx) * (1 - sz) +
            (Vertex_Normal(d, x, z + 1) * (1 - sx) + Vertex_Normal(d, x + 1, z + 1) * sx) * sz;
    }
    result = World_Normal(n, hfield.Trans);
}

// Only the transform and the bounding box change. The grid stays in its own frame, which is why
// copies placed differently can share it.
void Transform_HField(Object_Struct* object, const Transform_Struct& trans)
{
    Compose_Into_Trans(*object, trans);
    Compute_HField_BBox(static_cast<HField_Struct*>(object));
}

Object_Struct* Copy_HField(Object_Struct* object)
{
    HField_Struct* copy = Copy_Shape_Record<HField_Struct>(object);
    // The copy points to the same grid; each holder counts once, and Destroy_HField takes the
    // count down again.
    copy->Grid_Data->References++;
    return copy;
}

void Destroy_HField(Object_Struct* object)
{
    auto* hfield = static_cast<HField_Struct*>(object);
    // The last holder deletes the grid. This comes before the record is destroyed, because the
    // pointer to the grid is in the record.
    if (--hfield->Grid_Data->References == 0)
        Delete_Counted(hfield->Grid_Data);
    Destroy_Shape<HField_Struct>(object);
}

// The fallback avoids a division by almost 0 when summed normals cancel out.
Vector Normalized_Or_Up(const Vector& v)
{
    const double length = Length(v);
    return length < 1e-10 ? Vector(0, 1, 0) : v / length;
}

// Each quadrant of a vertex whose two axis neighbours lie in the grid gives the normal of its corner.
void smooth_height_field(HField_Data_Struct& d, int width, int height)
{
    d.Normals.assign(static_cast<size_t>(width) * height * 3, 0);
    for (int z = 0; z < height; z++)
        for (int x = 0; x < width; x++) {
            const double h = d.H(x, z);
            Vector sum;
            bool found = false;
            for (const int sx : {1, -1})
                for (const int sz : {1, -1}) {
                    // A corner vertex keeps one quadrant, an edge vertex two and an inner vertex
                    // four.
                    if (x + sx < 0 || x + sx >= width || z + sz < 0 || z + sz >= height)
                        continue;
                    found = true;
                    // The sign turns both directions into the same slope: with heights rising by 2
                    // per column, the neighbours left and right both give x = -2. Normalising
                    // first gives each quadrant equal weight, however steep it is.
                    sum += Normalized_Or_Up({-sx * (d.H(x + sx, z) - h), 1, -sz * (d.H(x, z + sz) - h)});
                }
            if (!found)
                Error("Failed to find any normals at: (%d, %d).", z, x);
            const Vector n = Normalized_Or_Up(sum);
            const size_t at = (static_cast<size_t>(z) * width + x) * 3;
            // Components of a unit vector stay within -1 to 1, so the product fits a short; the
            // cast drops the fraction.
            d.Normals[at] = static_cast<short>(n.x * NORMAL_SCALE);
            d.Normals[at + 1] = static_cast<short>(n.y * NORMAL_SCALE);
            d.Normals[at + 2] = static_cast<short>(n.z * NORMAL_SCALE);
        }
}

HField_Block_Struct Block_Of(const HField_Struct& hfield, int min_x, int max_x, int min_z, int max_z)
{
    const HField_Data_Struct& d = *hfield.Grid_Data;
    double low = 65535, high = 0;
    // One vertex beyond the last cell, since a cell's far corners belong to its height range.
    for (int z = min_z; z <= max_z + 1; z++)
        for (int x = min_x; x <= max_x + 1; x++) {
            low = std::min(low, double(d.H(x, z)));
            high = std::max(high, double(d.H(x, z)));
        }
    return {min_x, max_x, min_z, max_z, std::max(low, hfield.Bounding_Corner1.y) - HEIGHT_MARGIN, high + HEIGHT_MARGIN};
}

void build_hfield_blocks(HField_Struct& hfield)
{
    HField_Data_Struct& d = *hfield.Grid_Data;
    // About as many blocks as the square root of the cell count, with the size rounded up to cover
    // all vertices. For 100 vertices max_cell is 98, giving 9 blocks of 108 / 9 = 12.
    auto blocks_along = [](int max_cell, int& count, int& size) {
        count = std::max(1, Truncate(std::sqrt(double(max_cell))));
        size = (max_cell + 2 + count - 1) / count;
        if (count * size < max_cell + 2)
            count++;
    };
    int nx = 0, nz = 0;
    blocks_along(d.Max_Cell_X, nx, d.Block_Size_X);
    blocks_along(d.Max_Cell_Z, nz, d.Block_Size_Z);
    d.Blocks.clear();
    // Without the hierarchy one block spans the grid, and block_traversal goes straight to its
    // cells. Its height range comes from the corners, so they must be set before this runs.
    if ((hfield.Flags & HIERARCHY_FLAG) == 0 || (nx == 1 && nz == 1)) {
        d.Blocks_X = d.Blocks_Z = 1;
        d.Block_Size_X = d.Max_Cell_X + 2;
        d.Block_Size_Z = d.Max_Cell_Z + 2;
        d.Blocks.push_back({0, d.Max_Cell_X, 0, d.Max_Cell_Z, hfield.Bounding_Corner1.y, hfield.Bounding_Corner2.y});
        return;
    }
    d.Blocks_X = nx;
    d.Blocks_Z = nz;
    for (int bz = 0; bz < nz; bz++)
        for (int bx = 0; bx < nx; bx++) {
            const int min_x = bx * d.Block_Size_X, min_z = bz * d.Block_Size_Z;
            // Pushed row by row, matching the index bz * Blocks_X + bx in block_traversal. The
            // last block of a row or column is cut off at the grid's last cell.
            d.Blocks.push_back(Block_Of(hfield, min_x, std::min(min_x + d.Block_Size_X - 1, d.Max_Cell_X), min_z,
                                        std::min(min_z + d.Block_Size_Z - 1, d.Max_Cell_Z)));
        }
}

}  // namespace

const Methods_Struct HField_Methods = {
    .All_Intersections = All_HField_Intersections,
    .Inside = Inside_HField,
    .Normal = HField_Normal,
    .UVCoord = Default_UVCoord,
    .Copy = Copy_HField,
    .Translate = Forward_To_Transform<Transform_HField>,
    .Rotate = Forward_To_Transform<Transform_HField>,
    .Scale = Forward_To_Transform<Transform_HField>,
    .Transform = Transform_HField,
    .Invert = Toggle_Inverted,
    .Destroy = Destroy_HField,
};

// The new field owns an empty grid with a reference count of 1. Compute_HField must fill it before
// rays are tested, and the smoothing flag has to be set by then, because the vertex normals are
// built there.
HField_Struct* Create_HField()
{
    auto* hfield = New_Shape<HField_Struct>(HField_Methods);
    hfield->Type = HIERARCHY_TYPE_FLAG;
    hfield->Flags = HIERARCHY_FLAG;
    hfield->Trans = Create_Transform();
    hfield->Grid_Data = New_Counted<HField_Data_Struct>("height field");
    return hfield;
}

void Compute_HField(HField_Struct* hfield, const Image_Struct* image)
{
    const int width = image->Pixel_Width, height = image->Pixel_Height;
    if (width < 2 || height < 2)
        Error("Height field image must be at least 2 by 2 pixels.");
    HField_Data_Struct& d = *hfield->Grid_Data;
    // Set before anything calls H, which takes its row length from Max_Cell_X.
    d.Max_Cell_X = width - 2;
    d.Max_Cell_Z = height - 2;
    d.Heights.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    int low = 65535, high = 0;
    for (int i = 0; i < height; i++)
        for (int j = 0; j < width; j++) {
            // Flips the image: row 0 of the grid is its last line. The clamp makes the value fit
            // an unsigned short.
            const int h = std::clamp(image_height_at(image, j, height - 1 - i), 0, 65535);
            d.Heights[static_cast<size_t>(i) * width + j] = static_cast<unsigned short>(h);
            low = std::min(low, h);
            high = std::max(high, h);
        }
    d.Min_Height = static_cast<unsigned short>(low);
    d.Max_Height = static_cast<unsigned short>(high);
    // On entry this y is the wanted floor; it is raised to the lowest height if below it. With a
    // lowest height of 500, a floor of -1 becomes 499.999 and a floor of 1000 becomes 999.999.
    hfield->Bounding_Corner1.y = std::max(double(low), hfield->Bounding_Corner1.y) - HEIGHT_MARGIN;
    hfield->Bounding_Corner2.y = high + HEIGHT_MARGIN;
    if ((hfield->Flags & SMOOTHED_FLAG) != 0)
        smooth_height_field(d, width, height);
    // Comes last, since the blocks take their ranges from the heights and from the corners set
    // above.
    build_hfield_blocks(*hfield);
}

// Starts from the corners in the grid frame each time, so repeated transforms do not inflate the
// box. The corner heights come from Compute_HField.
void Compute_HField_BBox(HField_Struct* hfield)
{
    hfield->BBox = Make_BBox(hfield->Bounding_Corner1, hfield->Bounding_Corner2);
    Recompute_BBox(hfield->BBox, hfield->Trans);
}
