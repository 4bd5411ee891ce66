// The vista buffer. In view coordinates the eye is at (0, 0, -1), the screen is the plane z = 0 and the
// image covers -0.5 <= x, y <= 0.5 on it, so the visible region is the pyramid |x|, |y| <= (z + 1) / 2.
#include "render/vbuffer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "foundation/bbox.h"
#include "foundation/objects.h"
#include "foundation/statsqvx.h"
#include "frontend/options.h"
#include "frontend/optout.h"
#include "frontend/quvix.h"
#include "frontend/unix.h"
#include "parser/frame.h"
#include "render/atmosph.h"
#include "render/camera.h"
#include "render/lighting.h"
#include "render/render.h"
#include "render/vlbuffer.h"
#include "render/walkcells.h"
#include "shapes/boxes.h"
#include "shapes/hfield.h"
#include "shapes/triangle.h"
#include "texture/interior.h"

Project_Tree_Node_Struct* Root_Vista = nullptr;

namespace {

constexpr double PERPENDICULAR_TOLERANCE = 1e-10;
constexpr double EYE_PLANE_Z = -0.9999999999;  // nearer the eye plane a point projects to the centre
constexpr double SIDE_NORMAL = 0.894427191;
constexpr double DEPTH_NORMAL = 0.4472135955;

constexpr Clip_Planes VIEW_PLANES{{Vector(-SIDE_NORMAL, 0.0, -DEPTH_NORMAL), Vector(SIDE_NORMAL, 0.0, -DEPTH_NORMAL),
                                   Vector(0.0, -SIDE_NORMAL, -DEPTH_NORMAL), Vector(0.0, SIDE_NORMAL, -DEPTH_NORMAL)},
                                  {DEPTH_NORMAL, DEPTH_NORMAL, DEPTH_NORMAL, DEPTH_NORMAL}};

Vector gO, gU, gV, gW;  // the view frame of the frame's camera

void init_view_coordinates()
{
    const Camera_Struct& camera = *Frame.Camera;
    const Vector right = Normalize(camera.Right);
    const Vector up = Normalize(camera.Up);
    const Vector direction = Normalize(camera.Direction);
    if (std::fabs(Dot(right, up)) > PERPENDICULAR_TOLERANCE ||
        std::fabs(Dot(right, direction)) > PERPENDICULAR_TOLERANCE ||
        std::fabs(Dot(up, direction)) > PERPENDICULAR_TOLERANCE)
        Error("Cannot use non-perpendicular camera vectors with vista buffer.");
    gU = right / Length(camera.Right);
    gV = up / Length(camera.Up);
    gW = direction / Length(camera.Direction);
    gO = camera.Location + camera.Direction;
}

Vector transform_point(const Vector& p)
{
    const Vector d = p - gO;
    return Vector(Dot(d, gU), Dot(d, gV), Dot(d, gW));
}

// A pixel position held to what an int holds: past the ends of the widest image no pixel lies anyway.
int Saturated(long long position)
{
    return static_cast<int>(std::clamp<long long>(position, INT_MIN, INT_MAX));
}

// The pixel of a screen position; rows grow downward.
int Pixel_Column(double sx)
{
    return Saturated(static_cast<long long>(Truncated_Coordinate(sx * Frame.Image_Width)) + Frame.Image_Width / 2);
}

int Pixel_Row(double sy)
{
    return Saturated(Frame.Image_Height / 2 - static_cast<long long>(Truncated_Coordinate(sy * Frame.Image_Height)));
}

void Include_Point(Project_Struct& rect, const Vector& p)
{
    double sx = 0.0, sy = 0.0;
    if (p.z >= EYE_PLANE_Z) {
        sx = p.x / (p.z + 1.0);
        sy = p.y / (p.z + 1.0);
    }
    rect.Include(Pixel_Column(sx), Pixel_Row(sy));
}

bool Inside_View(const Vector& p)
{
    const double half = (p.z + 1.0) / 2.0;
    return p.z >= -1.0 && std::fabs(p.x) <= half && std::fabs(p.y) <= half;
}

// A polygon of view points, clipped to the view when it leaves it.
void Project_Polygon(Project_Struct& rect, Vector* points, int count, bool& visible)
{
    if (!std::all_of(points, points + count, Inside_View))
        Clip_Polygon(points, count, VIEW_PLANES);
    for (int i = 0; i < count; i++)
        Include_Point(rect, points[i]);
    if (count > 0)
        visible = true;
}

void project_raw_rectangle(Project_Struct& rect, const Vector& p1, const Vector& p2, const Vector& p3, const Vector& p4,
                           bool& visible)
{
    Vector points[CLIP_POLYGON_ROOM] = {p1, p2, p3, p4};
    Project_Polygon(rect, points, 4, visible);
}

void project_raw_triangle(Project_Struct& rect, const Vector& p1, const Vector& p2, const Vector& p3, bool& visible)
{
    Vector points[CLIP_POLYGON_ROOM] = {p1, p2, p3};
    Project_Polygon(rect, points, 3, visible);
}

void Clip_Rect_To(Project_Struct& rect, const Project_Struct& to)
{
    rect.x1 = std::max(rect.x1, to.x1);
    rect.y1 = std::max(rect.y1, to.y1);
    rect.x2 = std::min(rect.x2, to.x2);
    rect.y2 = std::min(rect.y2, to.y2);
}

void project_bbox(Project_Struct& rect, const Vector (&corners)[8], bool& visible)
{
    Project_Struct covered = VISTA_EMPTY_RECT;
    bool seen = false;
    if (std::all_of(std::begin(corners), std::end(corners),
                    [](const Vector& p) { return p.z > -1.0 && Inside_View(p); })) {
        for (const Vector& p : corners)
            Include_Point(covered, p);
        seen = true;
    } else {
        static constexpr int sides[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                            {2, 3, 7, 6}, {1, 3, 7, 5}, {0, 2, 6, 4}};
        for (const auto& side : sides)
            project_raw_rectangle(covered, corners[side[0]], corners[side[1]], corners[side[2]], corners[side[3]],
                                  seen);
    }
    if (seen) {
        Clip_Rect_To(rect, covered);
        visible = true;
    }
}

// The eight corners of a box from lower to upper, each through trans when there is one, in view coordinates.
void Box_Corners(const Vector& lower, const Vector& upper, const Transform_Struct* trans, Vector (&corners)[8])
{
    for (int i = 0; i < 8; i++) {
        Vector p((i & 1) ? upper.x : lower.x, (i & 2) ? upper.y : lower.y, (i & 4) ? upper.z : lower.z);
        if (trans != nullptr)
            MTransPoint(p, p, *trans);
        corners[i] = transform_point(p);
    }
}

void BBox_Corners(const Object_Struct& object, Vector (&corners)[8])
{
    const Vector lower = object.BBox.Lower_Corner.To_Vector();
    Box_Corners(lower, lower + object.BBox.Lengths.To_Vector(), nullptr, corners);
}

// The first row the tree holds: anti-aliasing traces an extra row above the image.
int Top_Row()
{
    return (opts.Options & ANTIALIAS_FLAG) ? -1 : 0;
}

// The pixels that the projections are clipped to. Each projection is also clipped to the view's pyramid,
// so that past these a rectangle would miss what lies beyond the image's edges.
bool Inside_Image(int column, int row)
{
    const auto top = static_cast<unsigned>(Top_Row());
    return static_cast<unsigned>(column) < static_cast<unsigned>(Frame.Image_Width) &&
           static_cast<unsigned>(row) - top < static_cast<unsigned>(Frame.Image_Height) - top;
}

void Widen_Visible(Project_Struct& rect, int right_and_bottom)
{
    const int margin = (opts.Options & ANTIALIAS_FLAG) ? 2 : 1;
    const int top = Top_Row();
    // In 64 bits: a rectangle may still span the whole int range.
    rect.x1 = static_cast<int>(std::max<long long>(static_cast<long long>(rect.x1) - margin, 0));
    rect.x2 = static_cast<int>(
        std::min<long long>(static_cast<long long>(rect.x2) + right_and_bottom, Frame.Image_Width - 1));
    rect.y1 = static_cast<int>(std::max<long long>(static_cast<long long>(rect.y1) - margin, top));
    rect.y2 = static_cast<int>(
        std::min<long long>(static_cast<long long>(rect.y2) + right_and_bottom, Frame.Image_Height - 1));
}

void get_perspective_projection(const Object_Struct& object, Project_Struct& rect)
{
    if (object.Flags & INFINITE_FLAG)
        return;
    bool visible = false;
    Vector corners[8];
    if (object.Methods == &Box_Methods) {
        const auto& box = static_cast<const Box_Struct&>(object);
        Box_Corners(box.Corner1, box.Corner2, box.Trans, corners);
        project_bbox(rect, corners, visible);
    } else if (object.Methods == &HField_Methods) {
        // The field's own box, turned with it: tighter than the world box round the turned field.
        const auto& field = static_cast<const HField_Struct&>(object);
        Box_Corners(field.Bounding_Corner1, field.Bounding_Corner2, field.Trans, corners);
        project_bbox(rect, corners, visible);
    } else if (object.Methods == &Triangle_Methods || object.Methods == &Smooth_Triangle_Methods) {
        const auto& triangle = static_cast<const Triangle_Struct&>(object);
        Project_Struct covered = VISTA_EMPTY_RECT;
        project_raw_triangle(covered, transform_point(triangle.Vertex1), transform_point(triangle.Vertex2),
                             transform_point(triangle.Vertex3), visible);
        if (visible)
            Clip_Rect_To(rect, covered);
    } else {
        BBox_Corners(object, corners);
        project_bbox(rect, corners, visible);
    }
    if (visible)
        Widen_Visible(rect, (opts.Options & ANTIALIAS_FLAG) ? 2 : 1);
    else
        rect = VISTA_EMPTY_RECT;
}

void get_orthographic_projection(const Object_Struct& object, Project_Struct& rect)
{
    if (object.Flags & INFINITE_FLAG)
        return;
    Vector corners[8];
    BBox_Corners(object, corners);
    // The rays start on the plane z = -1, not at the screen.
    if (std::none_of(std::begin(corners), std::end(corners), [](const Vector& p) { return p.z >= -1.0; })) {
        rect = VISTA_EMPTY_RECT;
        return;
    }
    rect = VISTA_EMPTY_RECT;
    for (const Vector& p : corners)
        rect.Include(Pixel_Column(std::clamp(p.x, -0.5, 0.5)), Pixel_Row(std::clamp(p.y, -0.5, 0.5)));
    Widen_Visible(rect, 1);
}

Project_Struct Vista_Leaf(const BBox_Tree_Struct* leaf, const void*)
{
    Do_Cooperate(0);
    Project_Struct rect = VISTA_FULL_RECT;
    const auto& object = *static_cast<const Object_Struct*>(leaf->Leaf);
    switch (Frame.Camera->Type) {
    case CAMERA_PERSPECTIVE:
        get_perspective_projection(object, rect);
        break;
    case CAMERA_ORTHOGRAPHIC:
        get_orthographic_projection(object, rect);
        break;
    default:
        Error("Wrong camera type in project_object().");
    }
    return rect;
}

bool Row_Inside(const Project_Tree_Node_Struct& node, int row)
{
    return node.Project.y1 <= row && row <= node.Project.y2;
}

// Tests a node against the row, marks it and tells whether it stays.
bool Prune_Node(Project_Tree_Node_Struct& node, int row)
{
    Count(STAT_VISTA_BUFFER_TESTS);
    if (!Row_Inside(node, row)) {
        node.Flags |= PROJECT_PRUNED_FLAG;
        return false;
    }
    Count(STAT_VISTA_BUFFER_TESTS_SUCCEEDED);
    node.Flags &= static_cast<unsigned short>(~PROJECT_PRUNED_FLAG);
    return true;
}

bool Column_Inside(const Project_Tree_Node_Struct& node, int column)
{
    Count(STAT_VISTA_BUFFER_TESTS);
    if (node.Project.x1 <= column && column <= node.Project.x2) {
        Count(STAT_VISTA_BUFFER_TESTS_SUCCEEDED);
        return true;
    }
    return false;
}

// Tests the children of a kept inner node against the row and marks the ones it keeps in the node's row
// masks; the kept inner ones go onto the stack, to be pruned in their turn. A kept leaf is counted as
// tested twice, once here and once more as if popped, as a leaf always was.
void Prune_Children(Project_Tree_Node_Struct& node, int row)
{
    stats[STAT_VISTA_BUFFER_TESTS] += node.Entries;
    Walk_Block* block = node.Packed;
    block->Mask = 0;
    unsigned kept = 0;
    // In walk order, the last child first, as the blocks keep them.
    for (unsigned k = 0; k < node.Entries; k++) {
        if (k > 0 && k % BLOCK_CHILDREN == 0) {
            block = block->Next();
            block->Mask = 0;
        }
        Project_Tree_Node_Struct* child = node.Child_Nodes[node.Entries - 1 - k];
        if (!Row_Inside(*child, row))
            continue;
        Count(STAT_VISTA_BUFFER_TESTS_SUCCEEDED);
        kept++;
        block->Mask |= uint32_t{1} << (k % BLOCK_CHILDREN);
        if (child->Flags & PROJECT_LEAF_FLAG) {
            Count(STAT_VISTA_BUFFER_TESTS);
            Count(STAT_VISTA_BUFFER_TESTS_SUCCEEDED);
        } else {
            Push_Node(child);
        }
    }
    node.Packed->Kept = kept;
}

// Out of line for the same reason as the light buffers' walk.
// Program is the laid-out cell of the column, if any.
[[gnu::noinline]] void Collect_Vista_Leaves(Project_Tree_Node_Struct* root, const Cell_Program* program, int column,
                                            Priority_Queue_Struct& queue, const Rayinfo_Struct& info)
{
    Enqueue_Held_Leaves(*root->Packed, program, Vista_Lanes::At_Column(column), STAT_VISTA_BUFFER_TESTS,
                        STAT_VISTA_BUFFER_TESTS_SUCCEEDED, queue, info);
}

void draw_projection(const Project_Struct& rect, bool blue, bool& whole_drawn)
{
    if (rect.Empty())
        return;
    const int width = Frame.Image_Width;
    const int height = Frame.Image_Height;
    const int x1 = std::clamp(rect.x1, 0, width - 1);
    const int x2 = std::clamp(rect.x2, 0, width - 1);
    const int y1 = std::clamp(rect.y1, 0, height - 1);
    const int y2 = std::clamp(rect.y2, 0, height - 1);
    if (x1 == 0 && y1 == 0 && x2 == width - 1 && y2 == height - 1) {
        if (whole_drawn)
            return;
        whole_drawn = true;
    }
    unsigned red = blue ? 0 : 255, green = 0, blue_part = blue ? 255 : 0;
    if (opts.Palette == 'G')
        red = green = blue_part = 255;
    if (Display_Started)
        UNIX_display_plot_box(x1, y1, x2, y2, red, green, blue_part, 0);
}

void draw_vista(const Project_Tree_Node_Struct& node, bool (&whole_drawn)[2])
{
    if (node.Flags & PROJECT_LEAF_FLAG) {
        Do_Cooperate(1);
        const auto& object = *static_cast<const Object_Struct*>(node.Node->Leaf);
        const bool blue = (object.Type & COMPOUND_TYPE_FLAG) != 0;
        draw_projection(node.Project, blue, whole_drawn[blue]);
        return;
    }
    for (unsigned i = 0; i < node.Entries; i++)
        draw_vista(*node.Child_Nodes[i], whole_drawn);
}

bool In_Open_Space(const Ray_Struct& ray)
{
    for (int i = 0; i <= ray.Interior_Index; i++)
        if (!ray.Interiors[i]->Hollow)
            return false;
    return true;
}

}  // namespace

void Build_Vista_Buffer()
{
    Root_Vista = nullptr;
    const Camera_Struct* camera = Frame.Camera;
    if (!opts.Bounding || Root_Object == nullptr || camera->Normal != nullptr ||
        (camera->Type != CAMERA_PERSPECTIVE && camera->Type != CAMERA_ORTHOGRAPHIC) ||
        (camera->Aperture != 0.0 && camera->Blur_Samples > 0) || opts.Stereo_Trace)
        opts.Options &= ~VISTA_BUFFER_FLAG;
    if (!(opts.Options & VISTA_BUFFER_FLAG))
        return;

    Status_Info("\nCreating vista buffer.");
    init_view_coordinates();
    const Tree_Projection projection{"vista tree node", "vista tree leaf", nullptr, Vista_Leaf, nullptr, true};
    Root_Vista = Build_Project_Tree(Root_Object, projection);
    if (Root_Vista != nullptr && !(Root_Vista->Flags & PROJECT_LEAF_FLAG))
        Root_Vista->Cells = Create_Vista_Cells(*Root_Vista, Frame.Image_Width);
}

void Destroy_Vista_Buffer()
{
    if ((opts.Options & VISTA_BUFFER_FLAG) && Root_Vista != nullptr) {
        Destroy_Walk_Cells(Root_Vista->Cells);
        Destroy_Project_Tree(Root_Vista);
        Root_Vista = nullptr;
    }
}

void Draw_Vista_Buffer()
{
    if (Root_Vista == nullptr || !(opts.Options & DRAW_VISTAS_FLAG))
        return;
    bool whole_drawn[2] = {false, false};
    draw_vista(*Root_Vista, whole_drawn);
}

void Prune_Vista_Tree(int row)
{
    if (Root_Vista == nullptr)
        return;
    if (Root_Vista->Cells != nullptr)
        Forget_Walk_Cells(*Root_Vista->Cells);
    if (!Prune_Node(*Root_Vista, row))
        return;
    if (Root_Vista->Flags & PROJECT_LEAF_FLAG) {
        Prune_Node(*Root_Vista, row);  // pushed and popped, a leaf is tested again
        return;
    }
    Node_Queue->Current_Entries = 0;
    Push_Node(Root_Vista);
    while (Node_Queue->Current_Entries > 0)
        Prune_Children(*Node_Queue->Nodes[--Node_Queue->Current_Entries], row);
}

bool intersect_vista_tree(const Ray_Struct& ray, Project_Tree_Node_Struct* root, int column, istk_entry* best)
{
    if (root == nullptr)
        return false;
    Priority_Queue_Struct& queue = *VLBuffer_Queue;
    queue.Current_Entries = 0;
    Count(STAT_BOUNDING_TREE_TRAVERSALS);
    Rayinfo_Struct info;
    Create_Rayinfo(ray, info);

    if (!Column_Inside(*root, column))
        return false;
    if (root->Flags == PROJECT_LEAF_FLAG)
        Check_And_Enqueue(queue, root->Node, root->Node->BBox, info);
    else if (root->Flags == 0)
        Collect_Vista_Leaves(root, root->Cells != nullptr ? Find_Cell_Program(*root->Cells, column, 0) : nullptr,
                             column, queue, info);

    bool found = false;
    while (queue.Current_Entries > 0) {
        double depth;
        BBox_Tree_Struct* node;
        Priority_Queue_Delete(queue, depth, node);
        if (depth > best->Depth)
            break;
        auto* object = static_cast<Object_Struct*>(node->Leaf);
        if (Visible_To_Ray(*object) && Intersection_Nearer(best, object, ray))
            found = true;
    }
    return found;
}

double Trace_Primary_Ray(const Ray_Struct& ray, Colour& colour, double weight, int column, int row)
{
    if (!Inside_Image(column, row))
        return Trace(ray, colour, weight);
    Do_Cooperate(1);
    Count(STAT_RAYS);
    colour = Colour();
    if (Trace_Level > Max_Trace_Level || weight < ADC_Bailout) {
        if (weight < ADC_Bailout)
            Count(STAT_ADC_SAVES);
        return TRACE_CUT_DEPTH;
    }
    Highest_Trace_Level = std::max(Highest_Trace_Level, Trace_Level);

    // A hit fills the entry whole; only a miss needs it cleared.
    Unset_Hit room;
    istk_entry& best = room.entry;
    best.Depth = TRACE_CUT_DEPTH;
    const bool found = intersect_vista_tree(ray, Root_Vista, column, &best);

    if (found) {
        Determine_Apparent_Colour(&best, colour, ray, 1.0);
    } else {
        best = istk_entry{};
        best.Depth = TRACE_MISS_DEPTH;
        Do_Infinite_Atmosphere(ray, colour);
    }
    if ((opts.Quality_Flags & QUALITY_MEDIA_FLAG) && In_Open_Space(ray))
        Do_Finite_Atmosphere(ray, &best, colour, 0);
    return best.Depth;
}
