// Projection trees: the node stack and queue that every walk reuses, polygon clipping against a pyramid,
// building a tree from the slab tree and destroying it.
#include "render/vlbuffer.h"

#include <algorithm>
#include <cmath>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/quvix.h"

Project_Queue_Struct* Node_Queue = nullptr;
Priority_Queue_Struct* VLBuffer_Queue = nullptr;
namespace {

Project_Tree_Node_Struct End_Node(bool pair)
{
    Project_Tree_Node_Struct end;
    for (int& edge : end.Edges)
        edge = INT_MIN;  // x1 and y1 at INT_MIN, x2 and y2 at INT_MAX
    if (pair) {
        end.Pair = Project_Pair{};
        for (int16_t& edge : end.Pair.Edges)
            edge = -32768;
    }
    return end;
}

}  // namespace

Project_Tree_Node_Struct Light_Walk_End = End_Node(true);
Project_Tree_Node_Struct Vista_Walk_End = End_Node(false);

namespace {

constexpr unsigned INITIAL_QUEUE_ENTRIES = 256;
constexpr unsigned MAX_NODE_QUEUE_ENTRIES = 1073741822;

// Clips against one plane into out; gives the number of vertices kept.
int Clip_To_Plane(const Vector* in, int count, Vector* out, const Vector& normal, double distance)
{
    double side[CLIP_POLYGON_ROOM];
    for (int i = 0; i < count; i++)
        side[i] = Dot(normal, in[i]) - distance;

    int kept = 0;
    if (side[0] <= 0.0)
        out[kept++] = in[0];
    for (int i = 1; i < count; i++) {
        const double previous = side[i - 1];
        const double current = side[i];
        if ((previous < 0.0 && current > 0.0) || (previous > 0.0 && current < 0.0)) {
            const Vector edge = in[i - 1] - in[i];
            out[kept++] = in[i] + edge * (-current / Dot(normal, edge));
        }
        if (current <= 0.0)
            out[kept++] = in[i];
    }
    const double last = side[count - 1];
    const double first = side[0];
    if ((last < 0.0 && first > 0.0) || (last > 0.0 && first < 0.0)) {
        const Vector edge = in[0] - in[count - 1];
        out[kept++] = in[count - 1] + edge * (-last / Dot(normal, edge));
    }
    return kept;
}

Project_Tree_Node_Struct* Project_Leaf(const BBox_Tree_Struct* node, const Tree_Projection& projection)
{
    const Project_Struct rect = projection.project_leaf(node, projection.context);
    if (rect.Empty())
        return nullptr;
    auto* leaf = New_Counted<Project_Leaf_Struct>(projection.leaf_tag);
    leaf->Flags = PROJECT_LEAF_FLAG;
    leaf->Node = const_cast<BBox_Tree_Struct*>(node);
    leaf->Project = rect;
    const Vector lower = node->BBox.Lower_Corner.To_Vector();
    const Vector lengths = node->BBox.Lengths.To_Vector();
    for (int axis = 0; axis < 3; axis++) {
        leaf->Lower[axis] = projection.origin != nullptr ? lower[axis] - (*projection.origin)[axis] : lower[axis];
        leaf->Lengths[axis] = lengths[axis];
    }
    leaf->Infinite = node->Infinite != 0;
    return leaf;
}

Project_Tree_Node_Struct* Build_Subtree(const BBox_Tree_Struct* node, const Tree_Projection& projection)
{
    if (projection.node_visible != nullptr && !projection.node_visible(node, projection.context))
        return nullptr;
    if (node->Entries == 0)
        return Project_Leaf(node, projection);

    const auto entries = static_cast<size_t>(node->Entries);
    auto** kept = New_Counted_Array<Project_Tree_Node_Struct*>(entries, "temporary tree entry");
    Project_Struct covered = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    unsigned count = 0;
    for (size_t i = 0; i < entries; i++) {
        Project_Tree_Node_Struct* child = Build_Subtree(node->Node[i], projection);
        if (child == nullptr)
            continue;
        covered.Widen(child->Project);
        kept[count++] = child;
    }

    Project_Tree_Node_Struct* result = nullptr;
    if (count == 1) {
        result = kept[0];
    } else if (count > 1) {
        result = New_Counted<Project_Tree_Node_Struct>(projection.node_tag);
        result->Node = const_cast<BBox_Tree_Struct*>(node);
        result->Project = covered;
        result->Entries = count;
        result->Child_Nodes = New_Counted_Array<Project_Tree_Node_Struct*>(count, projection.node_tag);
        for (unsigned i = 0; i < count; i++)
            result->Child_Nodes[i] = kept[i];
    }
    Free_Counted_Array(kept);
    return result;
}

// Sets the node's edges and threads it and all below it in walk order; skip follows the whole subtree.
// With rows, the row thread is set the same.
void Thread_Subtree(Project_Tree_Node_Struct& node, Project_Tree_Node_Struct* skip, bool rows)
{
    node.Edges[0] = node.Project.x1;
    node.Edges[1] = node.Project.y1;
    node.Edges[2] = ~node.Project.x2;
    node.Edges[3] = ~node.Project.y2;
    node.Thread.Skip = skip;
    if (!(node.Flags & PROJECT_LEAF_FLAG)) {
        node.Thread.Down = node.Child_Nodes[node.Entries - 1];
        node.Thread.Weight = Walk_Weight(node.Entries);
        for (unsigned i = node.Entries; i-- > 0;)
            Thread_Subtree(*node.Child_Nodes[i], i > 0 ? node.Child_Nodes[i - 1] : skip, rows);
    }
    if (rows)
        node.Row = node.Thread;
}

int16_t Short_Edge(int edge)
{
    return static_cast<int16_t>(std::clamp(edge, -32768, 32767));
}

// Sets the pair edges of the node and all below it, once they are all threaded.
void Pair_Subtree(Project_Tree_Node_Struct& node)
{
    Project_Pair pair{};
    for (int i = 0; i < 4; i++) {
        pair.Edges[i] = Short_Edge(node.Edges[i]);
        pair.Edges[4 + i] = Short_Edge(node.Thread.Skip->Edges[i]);
    }
    pair.Skip2 = node.Thread.Skip->Thread.Skip;
    node.Pair = pair;
    if (!(node.Flags & PROJECT_LEAF_FLAG))
        for (unsigned i = 0; i < node.Entries; i++)
            Pair_Subtree(*node.Child_Nodes[i]);
}

}  // namespace

void Initialize_VLBuffer_Code()
{
    Deinitialize_VLBuffer_Code();
    Node_Queue = New_Counted<Project_Queue_Struct>("vista/light buffer node queue");
    Node_Queue->Max_Entries = INITIAL_QUEUE_ENTRIES;
    Node_Queue->Nodes =
        New_Counted_Array<Project_Tree_Node_Struct*>(INITIAL_QUEUE_ENTRIES, "vista/light buffer node queue");
    VLBuffer_Queue = Create_Priority_Queue(INITIAL_QUEUE_ENTRIES);
}

void Reinitialize_VLBuffer_Code()
{
    if (Node_Queue->Current_Entries < Node_Queue->Max_Entries)
        return;
    if (Node_Queue->Current_Entries > MAX_NODE_QUEUE_ENTRIES)
        Error("Node queue overflow.");
    Node_Queue->Max_Entries *= 2;
    Node_Queue->Nodes = static_cast<Project_Tree_Node_Struct**>(
        qvx_realloc(Node_Queue->Nodes, size_t{Node_Queue->Max_Entries} * sizeof(Project_Tree_Node_Struct*), __FILE__,
                    __LINE__, "vista/light buffer node queue"));
}

void Deinitialize_VLBuffer_Code()
{
    if (Node_Queue != nullptr) {
        Free_Counted_Array(Node_Queue->Nodes);
        Delete_Counted(Node_Queue);
        Node_Queue = nullptr;
    }
    Destroy_Priority_Queue(VLBuffer_Queue);
    VLBuffer_Queue = nullptr;
}

void Destroy_Project_Tree(Project_Tree_Node_Struct* node)
{
    if (node->Flags & PROJECT_LEAF_FLAG) {
        Do_Cooperate(1);
        Delete_Counted(static_cast<Project_Leaf_Struct*>(node));
        return;
    }
    for (unsigned i = 0; i < node->Entries; i++)
        Destroy_Project_Tree(node->Child_Nodes[i]);
    Free_Counted_Array(node->Child_Nodes);
    Delete_Counted(node);
}

void Clip_Polygon(Vector* points, int& count, const Clip_Planes& planes)
{
    Vector scratch[CLIP_POLYGON_ROOM];
    for (int plane = 0; plane < 4 && count > 0; plane++) {
        const int kept = Clip_To_Plane(points, count, scratch, planes.normal[plane], planes.distance[plane]);
        for (int i = 0; i < kept; i++)
            points[i] = scratch[i];
        count = kept;
    }
}

Project_Tree_Node_Struct* Build_Project_Tree(const BBox_Tree_Struct* node, const Tree_Projection& projection)
{
    Project_Tree_Node_Struct* root = Build_Subtree(node, projection);
    if (root != nullptr) {
        Thread_Subtree(*root, projection.rows ? &Vista_Walk_End : &Light_Walk_End, projection.rows);
        if (!projection.rows)
            Pair_Subtree(*root);
    }
    return root;
}

int Truncated_Coordinate(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}
