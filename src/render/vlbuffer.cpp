// Projection trees: the node stack and queue that every walk reuses, polygon clipping against a pyramid,
// building a tree from the slab tree and destroying it.
#include "render/vlbuffer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/quvix.h"

Project_Queue_Struct* Node_Queue = nullptr;
Priority_Queue_Struct* VLBuffer_Queue = nullptr;
Walk_Frame* Walk_Stack = nullptr;

namespace {

constexpr unsigned INITIAL_QUEUE_ENTRIES = 256;
constexpr unsigned MAX_NODE_QUEUE_ENTRIES = 1073741822;

size_t Walk_Stack_Room = 0;  // frames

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
    auto* leaf = New_Counted<Project_Tree_Node_Struct>(projection.leaf_tag);
    leaf->Flags = PROJECT_LEAF_FLAG;
    leaf->Node = const_cast<BBox_Tree_Struct*>(node);
    leaf->Project = rect;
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

int16_t Short_Edge(int edge)
{
    return static_cast<int16_t>(std::clamp(edge, -32768, 32767));
}

// Sets child k of the group to a rectangle; null: one that holds no position.
void Set_Edges(Walk_Edges& group, unsigned k, const Project_Struct* rect, bool vista)
{
    if (vista) {
        int32_t* edges = group.Vista[k];
        edges[0] = rect != nullptr ? rect->x1 : INT_MAX;
        edges[1] = rect != nullptr ? ~rect->x2 : INT_MAX;
    } else {
        int16_t* edges = group.Light[k];
        const Project_Struct none{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        const Project_Struct& r = rect != nullptr ? *rect : none;
        edges[0] = Short_Edge(r.x1);
        edges[1] = Short_Edge(r.y1);
        edges[2] = Short_Edge(~r.x2);
        edges[3] = Short_Edge(~r.y2);
    }
}

// The memory of a packed tree, taken in order from pages of counted memory; each page begins with the
// address of the one before. Every piece starts at a multiple of 32 bytes from its page's start.
class Walk_Pages
{
public:
    static size_t Room(size_t bytes) { return (bytes + PIECE_ALIGNMENT - 1) / PIECE_ALIGNMENT * PIECE_ALIGNMENT; }

    // The pieces to come take bytes of room in all.
    Walk_Pages(const char* tag, size_t bytes) : tag(tag), remaining(bytes) {}
    unsigned char* Last() const { return page; }
    void* Take(size_t bytes)
    {
        if (page == nullptr || used + bytes > size) {
            size = PAGE_HEADER + std::max(std::min(PAGE_BYTES - PAGE_HEADER, remaining), bytes);
            auto* fresh = New_Counted_Array<unsigned char>(size, tag);
            *reinterpret_cast<unsigned char**>(fresh) = page;
            page = fresh;
            used = PAGE_HEADER;
        }
        void* taken = page + used;
        used += Room(bytes);
        remaining -= Room(bytes);
        return taken;
    }

private:
    // No page is larger than the 16 KiB blocks that every run allocates, so that the statistics' largest
    // allocation stays what it was.
    static constexpr size_t PAGE_BYTES = 16384;
    static constexpr size_t PAGE_HEADER = 32;
    static constexpr size_t PIECE_ALIGNMENT = 32;
    const char* tag;
    unsigned char* page = nullptr;
    size_t used = 0;
    size_t size = 0;
    size_t remaining;
};

// The blocks of an inner node, and the pieces of room they take.
struct Block_Shape
{
    unsigned first, count, pairs;
    bool continued;
};

template <class Each>
void For_Each_Block(unsigned entries, Each each)
{
    for (unsigned first = 0; first < entries; first += BLOCK_CHILDREN) {
        const unsigned count = std::min(entries - first, BLOCK_CHILDREN);
        each(Block_Shape{first, count, (count + 7) / 8, first + count < entries});
    }
}

// The room that packing the inner node and all below it takes.
size_t Packed_Room(const Project_Tree_Node_Struct& node)
{
    size_t room = 0;
    For_Each_Block(node.Entries, [&room](const Block_Shape& shape) {
        room += Walk_Pages::Room(Walk_Block::Size(shape.pairs, shape.continued));
    });
    for (unsigned i = 0; i < node.Entries; i++) {
        const Project_Tree_Node_Struct& child = *node.Child_Nodes[i];
        if (!(child.Flags & PROJECT_LEAF_FLAG))
            room += Packed_Room(child);
    }
    return room;
}

// Packs the inner node and every inner node below it, in walk order; gives the number of blocks on the
// longest way down.
size_t Pack_Subtree(Project_Tree_Node_Struct& node, bool vista, Walk_Pages& pages)
{
    const unsigned entries = node.Entries;
    size_t depth = 0;
    Walk_Block** link = &node.Packed;
    For_Each_Block(entries, [&](const Block_Shape& shape) {
        // The shape's children, from the first-th that a walk meets (the node's last is the 0th) on.
        const auto [first, count, pairs, continued] = shape;
        auto* block = new (pages.Take(Walk_Block::Size(pairs, continued)))
            Walk_Block{count == BLOCK_CHILDREN ? ~uint32_t{0} : (uint32_t{1} << count) - 1, first == 0 ? entries : 0,
                       pairs, continued ? 1u : 0u};
        *link = block;
        for (unsigned k = count; k < pairs * 8; k++) {
            Set_Edges(block->Edges()[k / 4], k % 4, nullptr, vista);
            block->Children()[k] = 0;
        }
        for (unsigned k = 0; k < count; k++) {
            Project_Tree_Node_Struct& child = *node.Child_Nodes[entries - 1 - first - k];
            assert(node.Project.Covers(child.Project) && "a node's rectangle covers its children's");
            Set_Edges(block->Edges()[k / 4], k % 4, &child.Project, vista);
            if (child.Flags & PROJECT_LEAF_FLAG) {
                block->Children()[k] = reinterpret_cast<uintptr_t>(child.Node) | WALK_LEAF_BIT |
                                       (child.Node->Infinite ? WALK_INFINITE_BIT : 0);
            } else {
                depth = std::max(depth, Pack_Subtree(child, vista, pages));
                block->Children()[k] = reinterpret_cast<uintptr_t>(child.Packed);
            }
        }
        if (continued)
            link = &block->Next();
    });
    return depth + 1;
}

// Makes room for a walk through depth blocks.
void Reserve_Walk_Stack(size_t depth)
{
    if (depth <= Walk_Stack_Room)
        return;
    Free_Counted_Array(Walk_Stack);
    Walk_Stack = New_Counted_Array<Walk_Frame>(depth, "vista/light buffer walk stack");
    Walk_Stack_Room = depth;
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
    Free_Counted_Array(Walk_Stack);
    Walk_Stack = nullptr;
    Walk_Stack_Room = 0;
}

void Destroy_Project_Tree(Project_Tree_Node_Struct* node)
{
    if (node->Flags & PROJECT_LEAF_FLAG) {
        Do_Cooperate(1);
        Delete_Counted(node);
        return;
    }
    for (unsigned i = 0; i < node->Entries; i++)
        Destroy_Project_Tree(node->Child_Nodes[i]);
    Free_Counted_Array(node->Child_Nodes);
    while (node->Pages != nullptr) {
        unsigned char* page = node->Pages;
        node->Pages = *reinterpret_cast<unsigned char**>(page);
        Free_Counted_Array(page);
    }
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
    if (root != nullptr && !(root->Flags & PROJECT_LEAF_FLAG)) {
        Walk_Pages pages(projection.node_tag, Packed_Room(*root));
        Reserve_Walk_Stack(Pack_Subtree(*root, projection.vista, pages));
        root->Pages = pages.Last();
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
