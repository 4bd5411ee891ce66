// Light buffers. A face sees the pyramid |u| <= w, |v| <= w of its face coordinates (u, v, w), w being the
// depth away from the light; a point's position on the face is 32000 (u / w, v / w), truncated.
#include "render/lbuffer.h"

#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "foundation/bbox.h"
#include "foundation/objects.h"
#include "foundation/statsqvx.h"
#include "frontend/options.h"
#include "frontend/optout.h"
#include "frontend/quvix.h"
#include "parser/frame.h"
#include "render/point.h"
#include "render/vlbuffer.h"
#include "render/walkcells.h"
#include "shapes/triangle.h"

namespace {

constexpr double FACE_EPSILON = 1e-10;  // smaller depths and ratios are taken as 0
constexpr double HALF_SQRT2 = 0.7071067812;

constexpr Clip_Planes FACE_PLANES{{Vector(-HALF_SQRT2, 0.0, -HALF_SQRT2), Vector(HALF_SQRT2, 0.0, -HALF_SQRT2),
                                   Vector(0.0, -HALF_SQRT2, -HALF_SQRT2), Vector(0.0, HALF_SQRT2, -HALF_SQRT2)},
                                  {0.0, 0.0, 0.0, 0.0}};

int BuffersInit = 0;

// The world axes of a face's u, v and depth, and the depth's sign.
struct Face_Axes
{
    int u, v, w;
    double sign;
};

Face_Axes Axes_Of(int face)
{
    static constexpr int u_axis[3] = {1, 0, 0};
    static constexpr int v_axis[3] = {2, 2, 1};
    const int axis = face / 2;
    return {u_axis[axis], v_axis[axis], axis, (face % 2 == 0) ? 1.0 : -1.0};
}

[[gnu::always_inline]] inline Vector To_Face(const Vector& p, int face, const Vector& light)
{
    const Face_Axes axes = Axes_Of(face);
    return Vector(p[axes.u] - light[axes.u], p[axes.v] - light[axes.v], axes.sign * (p[axes.w] - light[axes.w]));
}

int Face_Coordinate(double ratio)
{
    if (std::fabs(ratio) < FACE_EPSILON)
        ratio = 0.0;
    return Truncated_Coordinate(LIGHT_PLANE_EXTENT * ratio);
}

[[gnu::always_inline]] inline void Include_Point(Project_Struct& rect, const Vector& p)
{
    if (p.z >= FACE_EPSILON)
        rect.Include(Face_Coordinate(p.x / p.z), Face_Coordinate(p.y / p.z));
    else
        rect.Include(0, 0);
}

bool Inside_Pyramid(const Vector& p)
{
    return std::fabs(p.x) <= p.z && std::fabs(p.y) <= p.z;
}

// All points beyond one side of the pyramid.
bool Beyond_One_Side(const Vector* points, int count)
{
    bool right = true, left = true, top = true, bottom = true;
    for (int i = 0; i < count; i++) {
        const Vector& p = points[i];
        right = right && p.x >= 0.0 && p.x > p.z;
        left = left && p.x <= 0.0 && -p.x > p.z;
        top = top && p.y >= 0.0 && p.y > p.z;
        bottom = bottom && p.y <= 0.0 && -p.y > p.z;
    }
    return right || left || top || bottom;
}

void Project_Clipped(Project_Struct& rect, Vector* points, int count, bool& visible)
{
    Clip_Polygon(points, count, FACE_PLANES);
    for (int i = 0; i < count; i++)
        Include_Point(rect, points[i]);
    if (count > 0)
        visible = true;
}

void project_rectangle(Project_Struct& rect, const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4,
                       bool& visible)
{
    Vector points[CLIP_POLYGON_ROOM] = {p1, p2, p3, p4};
    Project_Clipped(rect, points, 4, visible);
}

void project_triangle(Project_Struct& rect, const Vector& p1, const Vector& p2, const Vector& p3, bool& visible)
{
    Vector points[CLIP_POLYGON_ROOM] = {p1, p2, p3};
    if (p1.z > 0.0 && p2.z > 0.0 && p3.z > 0.0) {
        if (Inside_Pyramid(p1) && Inside_Pyramid(p2) && Inside_Pyramid(p3)) {
            for (int i = 0; i < 3; i++)
                Include_Point(rect, points[i]);
            visible = true;
            return;
        }
        if (Beyond_One_Side(points, 3))
            return;
    }
    Project_Clipped(rect, points, 3, visible);
}

void project_bbox(Project_Struct& rect, const Vector (&corners)[8], bool& visible)
{
    bool in_front = true;
    bool inside = true;
    for (const Vector& p : corners) {
        in_front = in_front && p.z > 0.0;
        inside = inside && Inside_Pyramid(p);
    }
    if (in_front) {
        if (inside) {
            for (const Vector& p : corners)
                Include_Point(rect, p);
            visible = true;
            return;
        }
        if (Beyond_One_Side(corners, 8))
            return;
    }
    static constexpr int sides[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                        {2, 3, 7, 6}, {1, 3, 7, 5}, {0, 2, 6, 4}};
    for (const auto& side : sides)
        project_rectangle(rect, corners[side[0]], corners[side[1]], corners[side[2]], corners[side[3]], visible);
}

bool Is_Triangle(const Object_Struct& object)
{
    return object.Methods == &Triangle_Methods || object.Methods == &Smooth_Triangle_Methods;
}

// The rectangle of an object on a face, clipped to through_rect when the light shines through an object.
Project_Struct project_object(const Object_Struct& object, int face, const Vector& light,
                              const Project_Struct* through_rect)
{
    if (object.Flags & INFINITE_FLAG)
        return LIGHT_FULL_RECT;

    Project_Struct rect = LIGHT_EMPTY_RECT;
    bool visible = false;
    if (Is_Triangle(object)) {
        const auto& triangle = static_cast<const Triangle_Struct&>(object);
        project_triangle(rect, To_Face(triangle.Vertex1, face, light), To_Face(triangle.Vertex2, face, light),
                         To_Face(triangle.Vertex3, face, light), visible);
    } else {
        const Vector lower = object.BBox.Lower_Corner.To_Vector();
        const Vector lengths = object.BBox.Lengths.To_Vector();
        Vector corners[8];
        for (int i = 0; i < 8; i++)
            corners[i] = To_Face(Vector(lower.x + ((i & 1) ? lengths.x : 0.0), lower.y + ((i & 2) ? lengths.y : 0.0),
                                        lower.z + ((i & 4) ? lengths.z : 0.0)),
                                 face, light);
        project_bbox(rect, corners, visible);
    }

    if (visible && through_rect != nullptr) {
        const Project_Struct& t = *through_rect;
        visible =
            !rect.Empty() && !t.Empty() && rect.x2 >= t.x1 && t.x2 >= rect.x1 && rect.y2 >= t.y1 && t.y2 >= rect.y1;
        if (visible)
            rect = {std::max(rect.x1, t.x1), std::max(rect.y1, t.y1), std::min(rect.x2, t.x2), std::min(rect.y2, t.y2)};
    }
    if (!visible)
        return LIGHT_EMPTY_RECT;
    return {rect.x1 - 2, rect.y1 - 2, rect.x2 + 2, rect.y2 + 2};
}

// The box lies wholly behind the face or beyond one side of its pyramid.
bool bbox_invisible(int face, const Bounding_Box_Struct& box, const Vector& light)
{
    const Face_Axes axes = Axes_Of(face);
    const Vector lower = box.Lower_Corner.To_Vector();
    const Vector upper = lower + box.Lengths.To_Vector();
    const double wmax = axes.sign > 0.0 ? upper[axes.w] - light[axes.w] : light[axes.w] - lower[axes.w];
    if (wmax <= 0.0)
        return true;
    for (int axis : {axes.u, axes.v}) {
        const double low = lower[axis] - light[axis];
        const double high = upper[axis] - light[axis];
        if ((low > 0.0 && low > wmax) || (high < 0.0 && high < -wmax))
            return true;
    }
    return false;
}

struct Face_Context
{
    int face;
    Vector light;
    const Project_Struct* through_rect;  // null without a projected-through object
};

bool Face_Node_Visible(const BBox_Tree_Struct* node, const void* context)
{
    Do_Cooperate(1);
    const auto& face = *static_cast<const Face_Context*>(context);
    if (bbox_invisible(face.face, node->BBox, face.light))
        return false;
    // Objects that cast no shadow never enter a light buffer.
    return node->Entries > 0 || (static_cast<const Object_Struct*>(node->Leaf)->Flags & NO_SHADOW_FLAG) == 0;
}

Project_Struct Face_Leaf(const BBox_Tree_Struct* leaf, const void* context)
{
    const auto& face = *static_cast<const Face_Context*>(context);
    return project_object(*static_cast<const Object_Struct*>(leaf->Leaf), face.face, face.light, face.through_rect);
}

void Build_Light(Light_Source_Struct& light)
{
    for (int face = 0; face < 6; face++) {
        light.Light_Buffer[face] = nullptr;
        Project_Struct through_rect = LIGHT_EMPTY_RECT;
        if (light.Projected_Through != nullptr) {
            through_rect = project_object(*light.Projected_Through, face, light.Location, nullptr);
            if (through_rect.Empty())
                continue;
        }
        const Face_Context context{face, light.Location, light.Projected_Through != nullptr ? &through_rect : nullptr};
        const Tree_Projection projection{"light tree node", "light tree leaf", Face_Node_Visible, Face_Leaf, &context,
                                         false};
        light.Light_Buffer[face] = Build_Project_Tree(Root_Object, projection);
    }
}

bool Contains(const Project_Struct& rect, int x, int y)
{
    return rect.x1 <= x && x <= rect.x2 && rect.y1 <= y && y <= rect.y2;
}

// The face and the position on it of two components over the largest size (or its negation). The ratios
// lie within [-1, 1] or are not numbers (a direction of zeros or of infinities), so the positions need no
// clamp; not a number gives 0.
Light_Face_Position Face_At(int face, double u, double v, double largest)
{
#ifdef __SSE2__
    const __m128d position =
        _mm_mul_pd(_mm_div_pd(_mm_set_pd(v, u), _mm_set1_pd(largest)), _mm_set1_pd(LIGHT_PLANE_EXTENT));
    const __m128i cut = _mm_cvttpd_epi32(_mm_and_pd(position, _mm_cmpord_pd(position, position)));
    return {face, _mm_cvtsi128_si32(cut), _mm_cvtsi128_si32(_mm_shuffle_epi32(cut, 1))};
#else
    const auto cut = [largest](double component) {
        const double position = component / largest * LIGHT_PLANE_EXTENT;
        return position == position ? static_cast<int>(position) : 0;
    };
    return {face, cut(u), cut(v)};
#endif
}


// A face's cells are made when a ray first looks into it.
[[gnu::noinline]] const Cell_Program* Find_First_Cell_Program(Project_Tree_Node_Struct& root, int x, int y)
{
    root.Cells = Create_Light_Cells(root);
    return root.Cells != nullptr ? Find_Cell_Program(*root.Cells, x, y) : nullptr;
}

// Kept out of line: inlined into the shadow search, the walk would save and restore the search's live
// floating-point values around every node. Program is the laid-out cell of the position, if any.
[[gnu::noinline]] void Collect_Light_Leaves(Project_Tree_Node_Struct* root, const Cell_Program* program, int x, int y,
                                            Priority_Queue_Struct& queue, const Rayinfo_Struct& info)
{
    if (root->Flags == PROJECT_LEAF_FLAG) {
        Check_And_Enqueue(queue, root->Node, root->Node->BBox, info);
        return;
    }
    Enqueue_Held_Leaves(*root->Packed, program, Light_Lanes::At(x, y), STAT_LIGHT_BUFFER_TESTS,
                        STAT_LIGHT_BUFFER_TESTS_SUCCEEDED, queue, info);
}

}  // namespace

void Build_Light_Buffers()
{
    if (!(opts.Quality_Flags & QUALITY_SHADOWS_FLAG) || !opts.Bounding || Root_Object == nullptr)
        opts.Options &= ~LIGHT_BUFFER_FLAG;
    if (!(opts.Options & LIGHT_BUFFER_FLAG))
        return;

    Status_Info("\nCreating light buffers");
    BuffersInit = 1;
    for (Light_Source_Struct* light = Frame.Light_Sources; light != nullptr; light = light->Next_Light) {
        if (light->Area_Light || light->Light_Type == LIGHT_SHADOWLESS || light->Parallel)
            continue;
        Status_Info(".");
        Build_Light(*light);
    }
}

void Destroy_Light_Buffers()
{
    if ((opts.Options & LIGHT_BUFFER_FLAG) && BuffersInit)
        for (Light_Source_Struct* light = Frame.Light_Sources; light != nullptr; light = light->Next_Light) {
            if (light->Area_Light || light->Light_Type == LIGHT_SHADOWLESS)
                continue;
            for (Project_Tree_Node_Struct*& root : light->Light_Buffer) {
                if (root != nullptr) {
                    Destroy_Walk_Cells(root->Cells);
                    Destroy_Project_Tree(root);
                }
                root = nullptr;
            }
        }
    BuffersInit = 0;
}

// The direction from the light is -to_light: its signs are the other way round, and a component over the
// largest size is to_light's over that size negated, the very same number.
Light_Face_Position Light_Face_Toward(const Vector& to_light)
{
    const Vector& v = to_light;
    const double ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    if (ax > ay && ax > az)
        return Face_At(v.x < 0.0 ? 0 : 1, v.y, v.z, -ax);
    if (ay > az)
        return Face_At(v.y < 0.0 ? 2 : 3, v.x, v.z, -ay);
    return Face_At(v.z < 0.0 ? 4 : 5, v.x, v.y, -az);
}


bool Intersect_Light_Tree(const Ray_Struct& ray, Project_Tree_Node_Struct* root, int x, int y, istk_entry* best,
                          Object_Struct** blocker, Light_Source_Struct*, istack_struct& stack)
{
    if (root == nullptr)
        return false;
    Priority_Queue_Struct& queue = *VLBuffer_Queue;
    queue.Current_Entries = 0;
    Count(STAT_BOUNDING_TREE_TRAVERSALS);
    Count(STAT_LIGHT_BUFFER_TESTS);
    if (!Contains(root->Project, x, y))
        return false;
    Count(STAT_LIGHT_BUFFER_TESTS_SUCCEEDED);
    // The cell is looked up before the ray's slab data are made, so that its loads overlap their divisions.
    const Cell_Program* program = nullptr;
    if (root->Cells != nullptr) [[likely]]
        program = Find_Cell_Program(*root->Cells, x, y);
    else if (!(root->Flags & PROJECT_LEAF_FLAG))
        program = Find_First_Cell_Program(*root, x, y);
    Rayinfo_Struct info;
    Create_Rayinfo(ray, info);
    Collect_Light_Leaves(root, program, x, y, queue, info);
    if (queue.Current_Entries == 0)
        return false;

    // The stack serves every leaf, emptied before each test. A leaf of the scene tree always has its object.
    bool found = false;
    do {
        double depth;
        BBox_Tree_Struct* node;
        if (queue.Current_Entries == 1) {
            // The last entry leaves nothing to sift.
            depth = queue.Queue_Entries[1].Depth;
            node = queue.Queue_Entries[1].Node;
            queue.Current_Entries = 0;
        } else {
            Priority_Queue_Delete(queue, depth, node);
        }
        if (depth > best->Depth)
            break;
        auto* object = static_cast<Object_Struct*>(node->Leaf);
        stack.Top = 0;
        const istk_entry* hit = Nearest_Hit(object, ray, stack);
        if (hit != nullptr && hit->Depth < best->Depth && hit->Depth > LIGHT_BUFFER_MIN_DEPTH) {
            *best = *hit;
            *blocker = object;
            found = true;
        }
    } while (queue.Current_Entries > 0);
    return found;
}
