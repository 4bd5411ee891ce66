// Boxes through transforms, the builder of box trees (scene and mesh), the priority queue, and the walk
// of the scene tree.
#include "foundation/bbox.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/objects.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/optout.h"
#include "frontend/quvix.h"
#include "parser/frame.h"

BBox_Tree_Struct* Root_Object = nullptr;
int numberOfFiniteObjects = 0;
int numberOfInfiniteObjects = 0;

namespace {

constexpr unsigned FRAME_QUEUE_ENTRIES = 256;
constexpr unsigned MAX_QUEUE_ENTRIES = 1073741822;
constexpr double BOX_REACH = 1e10;    // boxes are clamped to the reach of the infinite box
constexpr size_t SMALLEST_SPLIT = 4;  // a group of at most this many boxes is never split

Priority_Queue_Struct* Frame_Queue = nullptr;
int Axis = 0;  // the axis of the current sort

// A node and its sort key, so that the sort compares keys worked out once per pass.
struct Keyed_Node
{
    float key;
    BBox_Tree_Struct* node;
};

// The builder's node array: the caller's leaves, then every node the passes make. The nominal capacity
// starts at twice the leaf count and grows by half when full.
struct Node_Array
{
    BBox_Tree_Struct** nodes = nullptr;
    size_t count = 0;
    size_t capacity = 0;  // maxfinitecount
    // Scratch of the sorts, kept out of the counted memory so that the statistics stay the scene's.
    std::vector<Keyed_Node> keyed;

    void Append(BBox_Tree_Struct* node)
    {
        if (count == capacity) {
            capacity = capacity + capacity / 2;
            Debug_Info("Reallocing Finite to %zu\n", capacity);
            nodes = static_cast<BBox_Tree_Struct**>(
                qvx_realloc(nodes, capacity * sizeof(BBox_Tree_Struct*), __FILE__, __LINE__, "bounding boxes"));
        }
        nodes[count++] = node;
    }
};

struct Extent
{
    Vector min{BOUND_HUGE, BOUND_HUGE, BOUND_HUGE};
    Vector max{-BOUND_HUGE, -BOUND_HUGE, -BOUND_HUGE};

    void Enclose(const Bounding_Box_Struct& box)
    {
        const Vector lower = box.Lower_Corner.To_Vector();
        Enclose(lower, lower + box.Lengths.To_Vector());
    }

    void Enclose(const Vector& lower, const Vector& upper)
    {
        for (int axis = 0; axis < 3; axis++) {
            min[axis] = std::min(min[axis], lower[axis]);
            max[axis] = std::max(max[axis], upper[axis]);
        }
    }

    // Half the surface area.
    double Half_Area() const
    {
        const Vector d = max - min;
        return d.x * d.y + d.x * d.z + d.y * d.z;
    }

    // Whether every length is finite and not negative. Boxes that reach infinity have no such size, nor have
    // boxes turned inside out on an axis (the corners of an object mapped wholly beyond the reach cross when
    // clamped), whose half areas come out negative.
    bool Has_Size() const
    {
        const Vector d = max - min;
        return d.x >= 0.0 && d.y >= 0.0 && d.z >= 0.0 && std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z);
    }

    Bounding_Box_Struct Box() const { return Make_BBox(min, max); }
};

#if defined(__SSE2__)
// Extent with x and y side by side in one register and z in the low half of another, taking in boxes as
// they are kept: the same widenings, sums, minima and maxima (NaN included), so the same half areas.
struct Packed_Extent
{
    __m128d min_xy = _mm_set1_pd(BOUND_HUGE);
    __m128d min_z = _mm_set1_pd(BOUND_HUGE);
    __m128d max_xy = _mm_set1_pd(-BOUND_HUGE);
    __m128d max_z = _mm_set1_pd(-BOUND_HUGE);

    void Enclose(const Bounding_Box_Struct& box)
    {
        const auto pair = [](const float* values) {
            return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(values))));
        };
        const __m128d lower_xy = pair(&box.Lower_Corner.x);
        const __m128d lower_z = _mm_cvtps_pd(_mm_load_ss(&box.Lower_Corner.z));
        const __m128d upper_xy = _mm_add_pd(lower_xy, pair(&box.Lengths.x));
        const __m128d upper_z = _mm_add_pd(lower_z, _mm_cvtps_pd(_mm_load_ss(&box.Lengths.z)));
        // As std::min(min, lower) and std::max(max, upper): the running value stays when either is NaN.
        min_xy = _mm_min_pd(lower_xy, min_xy);
        min_z = _mm_min_pd(lower_z, min_z);
        max_xy = _mm_max_pd(upper_xy, max_xy);
        max_z = _mm_max_pd(upper_z, max_z);
    }

    double Half_Area() const
    {
        const __m128d d_xy = _mm_sub_pd(max_xy, min_xy);
        const double dx = _mm_cvtsd_f64(d_xy);
        const double dy = _mm_cvtsd_f64(_mm_unpackhi_pd(d_xy, d_xy));
        const double dz = _mm_cvtsd_f64(_mm_sub_pd(max_z, min_z));
        return dx * dy + dx * dz + dy * dz;
    }

    Extent Unpacked() const
    {
        Extent extent;
        _mm_storel_pd(&extent.min.x, min_xy);
        _mm_storeh_pd(&extent.min.y, min_xy);
        _mm_storel_pd(&extent.min.z, min_z);
        _mm_storel_pd(&extent.max.x, max_xy);
        _mm_storeh_pd(&extent.max.y, max_xy);
        _mm_storel_pd(&extent.max.z, max_z);
        return extent;
    }

    bool Has_Size() const { return Unpacked().Has_Size(); }
};
#else
struct Packed_Extent : Extent
{
    Extent Unpacked() const { return *this; }
};
#endif

Bounding_Box_Struct Enclosing_BBox(BBox_Tree_Struct* const* nodes, size_t count)
{
    Extent extent;
    for (size_t i = 0; i < count; i++)
        extent.Enclose(nodes[i]->BBox);
    return extent.Box();
}

// Copies the children's boxes into the node's slab array (of SLAB_COORDINATES doubles a child, allocated by
// the caller) and notes how the walk may test them.
void Fill_Child_Slabs(BBox_Tree_Struct& node)
{
    const size_t count = static_cast<size_t>(node.Entries);
    bool plain = true;
    bool later_infinite = false;  // a child after the first is infinite
    for (size_t i = 0; i < count; i++) {
        const BBox_Tree_Struct& child = *node.Node[i];
        for (int axis = 0; axis < 3; axis++) {
            node.Child_Slabs[Child_Slab_Index(count, i, Slab_Coordinate(LOWER_X + axis))] =
                child.BBox.Lower_Corner[axis];
            node.Child_Slabs[Child_Slab_Index(count, i, Slab_Coordinate(LENGTH_X + axis))] = child.BBox.Lengths[axis];
        }
        plain = plain && child.Infinite == 0;
        later_infinite = later_infinite || (i > 0 && child.Infinite != 0);
    }
    node.Pairs = plain                            ? Pair_Test::ALL
                 : count > 1 && !later_infinite ? Pair_Test::AFTER_INFINITE
                                                : Pair_Test::NONE;
}

// An inner node over the nodes, in their order; its box encloses theirs.
BBox_Tree_Struct* Create_Inner_Node(BBox_Tree_Struct* const* children, size_t count)
{
    auto* node = New_Counted<BBox_Tree_Struct>("bounding box node");
    node->Entries = static_cast<int>(count);
    node->Node = New_Counted_Array<BBox_Tree_Struct*>(count, "bounding box node");
    node->Child_Slabs = New_Counted_Array<double>(SLAB_COORDINATES * count, "bounding box node");
    std::copy_n(children, count, node->Node);
    Fill_Child_Slabs(*node);
    node->BBox = Enclosing_BBox(children, count);
    return node;
}

// The axis along which the extent is longest; x wins ties over y, y over z.
int Longest_Axis(const Extent& extent)
{
    const Vector lengths = extent.max - extent.min;
    int axis = 0;
    if (lengths.y > lengths[axis])
        axis = 1;
    if (lengths.z > lengths[axis])
        axis = 2;
    return axis;
}

int Longest_Axis(BBox_Tree_Struct* const* nodes, size_t count)
{
    Extent extent;
    for (size_t i = 0; i < count; i++)
        extent.Enclose(nodes[i]->BBox);
    return Longest_Axis(extent);
}

// Twice the centre along the axis, in single precision as the boxes are kept.
float Sort_Key(const BBox_Tree_Struct* node)
{
    return 2.0f * node->BBox.Lower_Corner[Axis] + node->BBox.Lengths[Axis];
}

// The split that halves a group. A group without a size (Has_Size) has no cost to weigh: negative areas
// make the splits that peel off a few boxes look cheapest, which leaves a chain of nodes as deep as the
// group is large, and infinite ones or NaN let no split beat the whole, which leaves one flat node. It is
// halved instead.
constexpr size_t Middle_Split(size_t n)
{
    return n / 2 - 1;
}

// The split of the sorted group that minimises the count-weighted half areas of the two parts, or n when
// no split beats keeping the group whole; enclose(extent, i) takes in element i.
template <class Enclose> size_t Best_Split(size_t n, Enclose&& enclose)
{
    double* left = New_Counted_Array<double>(n, "bounding boxes");
    double* right = New_Counted_Array<double>(n, "bounding boxes");
    Extent extent;
    for (size_t i = 0; i < n; i++) {
        enclose(extent, i);
        left[i] = extent.Half_Area();
    }
    if (n > 1 && !extent.Has_Size()) {
        Free_Counted_Array(left);
        Free_Counted_Array(right);
        return Middle_Split(n);
    }
    extent = Extent();
    for (size_t i = n; i-- > 0;) {
        enclose(extent, i);
        right[i] = extent.Half_Area();
    }

    const size_t best = Cheapest_Split(left, right, n);
    Free_Counted_Array(left);
    Free_Counted_Array(right);
    return best;
}

size_t Best_Split(BBox_Tree_Struct* const* nodes, size_t n)
{
    return Best_Split(n, [nodes](Extent& extent, size_t i) { extent.Enclose(nodes[i]->BBox); });
}

constexpr size_t SHORT_RUN = 16;              // longer runs of equal keys are sorted by comparison
constexpr size_t SMALLEST_RADIX_SORT = 2048;  // fewer elements are sorted by comparison
constexpr int RADIX_BITS = 11;
constexpr uint32_t RADIX_DIGITS = 1u << RADIX_BITS;

// The order of a stable sort of the identities 0 to n - 1 on their keys (none of them NaN), by a radix sort
// on the keys' bits made to rise with the keys: the sign bit flipped, and the other bits too when it was
// set. Only -0 then comes before +0, which compare equal; a group's split puts runs of equal keys back in
// its own order anyway.
void Radix_Sort(const std::vector<float>& keys, std::vector<uint32_t>& order)
{
    const size_t n = keys.size();
    std::vector<uint32_t> bits(n);
    std::vector<uint32_t> next_bits(n);
    std::vector<uint32_t> next_order(n);
    std::vector<size_t> counts(3 * RADIX_DIGITS);
    for (size_t i = 0; i < n; i++) {
        const uint32_t raw = std::bit_cast<uint32_t>(keys[i]);
        bits[i] = (raw & 0x80000000u) != 0 ? ~raw : raw | 0x80000000u;
        order[i] = static_cast<uint32_t>(i);
        for (int digit = 0; digit < 3; digit++)
            counts[digit * RADIX_DIGITS + ((bits[i] >> (digit * RADIX_BITS)) & (RADIX_DIGITS - 1))]++;
    }
    for (int digit = 0; digit < 3; digit++) {
        size_t* count = counts.data() + digit * RADIX_DIGITS;
        // A digit that all the keys share leaves the order as it is.
        if (count[(bits[0] >> (digit * RADIX_BITS)) & (RADIX_DIGITS - 1)] == n)
            continue;
        size_t start = 0;
        for (uint32_t d = 0; d < RADIX_DIGITS; d++)
            start += std::exchange(count[d], start);
        for (size_t i = 0; i < n; i++) {
            const size_t to = count[(bits[i] >> (digit * RADIX_BITS)) & (RADIX_DIGITS - 1)]++;
            next_bits[to] = bits[i];
            next_order[to] = order[i];
        }
        bits.swap(next_bits);
        order.swap(next_order);
    }
}

// One pass of the builder done without sorting each group again: every element's extent and its three
// sort keys are worked out once, and each group keeps its elements in key order on every axis, handed
// down to its halves by a stable partition. Sorting a group on an axis is then its list for that axis
// with each run of equal keys put back in the group's present order, which is what the stable sort of
// the group gives. It serves only passes without a NaN key, which leaves the order of a sort undefined.
class Presorted_Pass
{
public:
    Presorted_Pass(Node_Array& array, size_t first, size_t last) : array_(array), first_(first)
    {
        const size_t n = last - first;
        elements_.resize(n);
        for (size_t i = 0; i < n; i++) {
            elements_[i] = {array.nodes[first + i]->BBox, array.nodes[first + i]};
            for (int axis = 0; axis < 3; axis++)
                usable_ = usable_ && !std::isnan(Key(static_cast<uint32_t>(i), axis));
        }
        if (!usable_)
            return;
        position_.resize(n);
        scratch_.resize(n);
        for (size_t i = 0; i < n; i++)
            position_[i] = static_cast<uint32_t>(i);
        std::vector<float> keys(n);
        for (int axis = 0; axis < 3; axis++) {
            for (size_t i = 0; i < n; i++)
                keys[i] = Key(static_cast<uint32_t>(i), axis);
            order_[axis] = position_;
            if (n < SMALLEST_RADIX_SORT)
                std::stable_sort(order_[axis].begin(), order_[axis].end(),
                                 [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
            else
                Radix_Sort(keys, order_[axis]);
        }
    }

    bool Usable() const { return usable_; }

    // sort_and_split over [first + lo, first + hi); known is the group's extent when the split above
    // it has worked it out.
    int Split(BBox_Tree_Struct** root, size_t lo, size_t hi, const Packed_Extent* known = nullptr)
    {
        if (hi <= lo)
            return 0;
        const size_t n = hi - lo;
        Do_Cooperate(1);

        Axis = Longest_Axis(known != nullptr ? known->Unpacked() : Group_Extent(lo, hi).Unpacked());
        uint32_t* order = order_[Axis].data();
        for (size_t run = lo; run < hi;) {
            size_t end = run + 1;
            while (end < hi && Key(order[end], Axis) == Key(order[run], Axis))
                end++;
            Sort_By_Position(order + run, end - run);
            run = end;
        }
        for (size_t i = lo; i < hi; i++)
            position_[order[i]] = static_cast<uint32_t>(i);

        Packed_Extent first_part;
        const size_t best = Best_Split(order + lo, n, first_part);
        if (n > SMALLEST_SPLIT && best < n) {
            const size_t middle = lo + best + 1;
            for (int axis = 0; axis < 3; axis++)
                if (axis != Axis)
                    Partition(order_[axis].data(), lo, hi, middle);
            Split(root, lo, middle, &first_part);
            Split(root, middle, hi);
            return 0;
        }

        // The group's elements take its place in the node array only now, in their last order.
        for (size_t i = lo; i < hi; i++)
            array_.nodes[first_ + i] = elements_[order[i]].node;
        BBox_Tree_Struct* node = Create_Inner_Node(array_.nodes + first_ + lo, n);
        *root = node;
        array_.Append(node);
        return 1;
    }

private:
    // Kept as small as the node's own box: a pass over a million leaves holds one for each.
    struct Element
    {
        Bounding_Box_Struct box;
        BBox_Tree_Struct* node;
    };

    // Sort_Key of the element.
    float Key(uint32_t element, int axis) const
    {
        const Bounding_Box_Struct& box = elements_[element].box;
        return 2.0f * box.Lower_Corner[axis] + box.Lengths[axis];
    }

    // The elements in the order of their positions, which differ. Most runs of equal keys are two or three
    // long, too short to be worth a general sort.
    void Sort_By_Position(uint32_t* elements, size_t count) const
    {
        if (count > SHORT_RUN) {
            std::sort(elements, elements + count, [&](uint32_t a, uint32_t b) { return position_[a] < position_[b]; });
            return;
        }
        for (size_t i = 1; i < count; i++) {
            const uint32_t element = elements[i];
            size_t j = i;
            for (; j > 0 && position_[elements[j - 1]] > position_[element]; j--)
                elements[j] = elements[j - 1];
            elements[j] = element;
        }
    }

    // The extent of the group. No box of a usable pass holds a NaN, so the order it is taken in changes at
    // most the sign of a zero, which no comparison of lengths sees.
    Packed_Extent Group_Extent(size_t lo, size_t hi) const
    {
        Packed_Extent extent;
        for (size_t i = lo; i < hi; i++)
            extent.Enclose(elements_[order_[0][i]].box);
        return extent;
    }

    // Best_Split of the group's elements in the given order, the cost of each split weighed as soon as
    // the area before it is known: the same tables, costs and choice (the first of equal costs). The
    // extent of the elements up to the chosen split goes to first_part.
    size_t Best_Split(const uint32_t* order, size_t n, Packed_Extent& first_part) const
    {
        double* left = New_Counted_Array<double>(n, "bounding boxes");
        double* right = New_Counted_Array<double>(n, "bounding boxes");
        Packed_Extent extent;
        for (size_t i = n; i-- > 0;) {
            extent.Enclose(elements_[order[i]].box);
            right[i] = extent.Half_Area();
        }
        if (n > 1 && !extent.Has_Size()) {
            const size_t middle = Middle_Split(n);
            first_part = Packed_Extent();
            for (size_t i = 0; i <= middle; i++)
                first_part.Enclose(elements_[order[i]].box);
            Free_Counted_Array(left);
            Free_Counted_Array(right);
            return middle;
        }

        // Cheapest_Split, with the counts of both parts kept as doubles (exact: they are whole numbers).
        double best_cost = (static_cast<double>(n) - 3.0) * right[0];
        size_t best = n;
        extent = Packed_Extent();
        double before = 1.0;
        double after = static_cast<double>(n) - 1.0;
        for (size_t i = 0; i + 1 < n; i++, before += 1.0, after -= 1.0) {
            extent.Enclose(elements_[order[i]].box);
            left[i] = extent.Half_Area();
            const double cost = left[i] * before + right[i + 1] * after;
            if (cost < best_cost) {
                best_cost = cost;
                best = i;
                first_part = extent;
            }
        }
        extent.Enclose(elements_[order[n - 1]].box);
        left[n - 1] = extent.Half_Area();

        Free_Counted_Array(left);
        Free_Counted_Array(right);
        return best;
    }

    // The elements now before middle first, each part in its old order.
    void Partition(uint32_t* order, size_t lo, size_t hi, size_t middle)
    {
        size_t before = lo;
        size_t after = 0;
        for (size_t i = lo; i < hi; i++) {
            if (position_[order[i]] < middle)
                order[before++] = order[i];
            else
                scratch_[after++] = order[i];
        }
        std::copy_n(scratch_.begin(), after, order + before);
    }

    Node_Array& array_;
    size_t first_;
    bool usable_ = true;
    std::vector<Element> elements_;
    std::vector<uint32_t> order_[3];  // order_[axis][lo, hi): the group's elements by their key on the axis
    std::vector<uint32_t> position_;  // of each element, from first_
    std::vector<uint32_t> scratch_;
};

// One split of [first, last): either two halves split further, whose nodes are appended (0), or a single
// node over the whole range, which becomes the root (1).
int sort_and_split(BBox_Tree_Struct** root, Node_Array& array, size_t first, size_t last)
{
    if (last <= first)
        return 0;
    const size_t n = last - first;
    Do_Cooperate(1);

    Axis = Longest_Axis(array.nodes + first, n);
    // Stable on equal keys: the same order as sorting the nodes themselves.
    array.keyed.resize(n);
    for (size_t i = 0; i < n; i++)
        array.keyed[i] = {Sort_Key(array.nodes[first + i]), array.nodes[first + i]};
    std::stable_sort(array.keyed.begin(), array.keyed.end(),
                     [](const Keyed_Node& a, const Keyed_Node& b) { return a.key < b.key; });
    for (size_t i = 0; i < n; i++)
        array.nodes[first + i] = array.keyed[i].node;

    const size_t best = Best_Split(array.nodes + first, n);
    if (n > SMALLEST_SPLIT && best < n) {
        sort_and_split(root, array, first, first + best + 1);
        sort_and_split(root, array, first + best + 1, last);
        return 0;
    }

    BBox_Tree_Struct* node = Create_Inner_Node(array.nodes + first, n);
    *root = node;
    array.Append(node);
    return 1;
}

void Add_Infinite_Node(BBox_Tree_Struct** root, size_t infinite_count, BBox_Tree_Struct** infinite)
{
    BBox_Tree_Struct* infinite_node = Create_Inner_Node(infinite, infinite_count);
    infinite_node->Infinite = 1;
    if (*root == nullptr) {
        *root = infinite_node;
        return;
    }

    // The infinite node becomes child 0 of the root, the finite children follow.
    BBox_Tree_Struct* old_root = *root;
    const size_t entries = static_cast<size_t>(old_root->Entries) + 1;
    auto** children = New_Counted_Array<BBox_Tree_Struct*>(entries, "composite");
    auto* slabs = New_Counted_Array<double>(SLAB_COORDINATES * entries, "composite");
    children[0] = infinite_node;
    std::copy_n(old_root->Node, entries - 1, children + 1);
    Free_Counted_Array(old_root->Node);
    Free_Counted_Array(old_root->Child_Slabs);
    old_root->Node = children;
    old_root->Child_Slabs = slabs;
    old_root->Entries = static_cast<int>(entries);
    Fill_Child_Slabs(*old_root);
    old_root->BBox = Enclosing_BBox(children, entries);
    old_root->Infinite = 1;
}

// Whether the ray kind being traced tests the object: the visibility rules, and a point-light shadow ray
// also sees every object that casts shadows.
bool Tested_By_Ray(const Object_Struct& object, bool shadow)
{
    return Visible_To_Ray(object) || (shadow && (object.Flags & NO_SHADOW_FLAG) == 0);
}

void Recompute_Box_Through(Bounding_Box_Struct& box, const Matrix& matrix)
{
    const Vector lower = box.Lower_Corner.To_Vector();
    const Vector lengths = box.Lengths.To_Vector();
    Vector min(BOUND_HUGE, BOUND_HUGE, BOUND_HUGE);
    Vector max(-BOUND_HUGE, -BOUND_HUGE, -BOUND_HUGE);
    for (int corner = 0; corner < 8; corner++) {
        const Vector point(lower.x + ((corner & 1) ? lengths.x : 0.0), lower.y + ((corner & 2) ? lengths.y : 0.0),
                           lower.z + ((corner & 4) ? lengths.z : 0.0));
        const Vector mapped = Point_Times(point, matrix);
        for (int axis = 0; axis < 3; axis++) {
            min[axis] = std::min(min[axis], mapped[axis]);
            max[axis] = std::max(max[axis], mapped[axis]);
        }
    }
    for (int axis = 0; axis < 3; axis++) {
        min[axis] = std::max(min[axis], -BOX_REACH);
        max[axis] = std::min(max[axis], BOX_REACH);
    }
    box = Make_BBox(min, max);
}

}  // namespace

size_t Cheapest_Split(const double* left, const double* right, size_t n)
{
    // The whole group's size bounds every part's, so all costs are finite when it is.
    if (n > 1 && !std::isfinite(right[0]))
        return Middle_Split(n);
    double best_cost = (static_cast<double>(n) - 3.0) * right[0];
    size_t best = n;
    for (size_t i = 0; i + 1 < n; i++) {
        const double cost = left[i] * static_cast<double>(i + 1) + right[i + 1] * static_cast<double>(n - 1 - i);
        if (cost < best_cost) {
            best_cost = cost;
            best = i;
        }
    }
    return best;
}

void Recompute_BBox(Bounding_Box_Struct& box, const Transform_Struct* trans)
{
    if (trans != nullptr)
        Recompute_Box_Through(box, trans->Forward_Matrix);
}

void Recompute_Inverse_BBox(Bounding_Box_Struct& box, const Transform_Struct* trans)
{
    if (trans != nullptr)
        Recompute_Box_Through(box, trans->Inverse_Matrix);
}

void Initialize_BBox_Code()
{
    if (Frame_Queue == nullptr)
        Frame_Queue = Create_Priority_Queue(FRAME_QUEUE_ENTRIES);
}

void Deinitialize_BBox_Code()
{
    Destroy_Priority_Queue(Frame_Queue);
    Frame_Queue = nullptr;
}

Priority_Queue_Struct* Create_Priority_Queue(unsigned capacity)
{
    auto* queue = New_Counted<Priority_Queue_Struct>("priority queue");
    queue->Max_Entries = std::max(capacity, 2u);
    queue->Queue_Entries = New_Counted_Array<Queue_Entry>(queue->Max_Entries, "priority queue");
    return queue;
}

void Destroy_Priority_Queue(Priority_Queue_Struct* queue)
{
    if (queue == nullptr)
        return;
    Free_Counted_Array(queue->Queue_Entries);
    Delete_Counted(queue);
}

void Grow_Priority_Queue(Priority_Queue_Struct& queue)
{
    if (queue.Max_Entries > MAX_QUEUE_ENTRIES / 2)
        Error("Priority queue overflow.");
    queue.Max_Entries *= 2;
    queue.Queue_Entries = static_cast<Queue_Entry*>(qvx_realloc(
        queue.Queue_Entries, queue.Max_Entries * sizeof(Queue_Entry), __FILE__, __LINE__, "priority queue"));
    Count(STAT_PRIORITY_QUEUE_GROWS);
}

void Priority_Queue_Empty_Error()
{
    Error("priority queue is empty.");
}

BBox_Tree_Struct* Create_BBox_Leaf(const Bounding_Box_Struct& box, void* element, bool infinite)
{
    auto* leaf = New_Counted<BBox_Tree_Struct>("bounding box node");
    leaf->BBox = box;
    leaf->Leaf = element;
    leaf->Infinite = infinite ? 1 : 0;
    return leaf;
}

void Build_BBox_Tree(BBox_Tree_Struct** root, size_t finite_count, BBox_Tree_Struct** finite, size_t infinite_count,
                     BBox_Tree_Struct** infinite)
{
    if (finite_count > 0) {
        Node_Array array;
        array.capacity = 2 * finite_count;
        array.nodes = New_Counted_Array<BBox_Tree_Struct*>(array.capacity, "bounding boxes");
        std::copy_n(finite, finite_count, array.nodes);
        array.count = finite_count;

        size_t first = 0;
        size_t last = finite_count;
        const auto pass = [&] {
            Presorted_Pass presorted(array, first, last);
            return presorted.Usable() ? presorted.Split(root, 0, last - first)
                                      : sort_and_split(root, array, first, last);
        };
        while (pass() == 0) {
            Do_Cooperate(0);
            first = last;
            last = array.count;
        }
        Free_Counted_Array(array.nodes);
    } else if (infinite_count > 0)
        *root = nullptr;  // the infinite node alone becomes the root

    if (infinite_count > 0)
        Add_Infinite_Node(root, infinite_count, infinite);
}

void Destroy_BBox_Tree(BBox_Tree_Struct* node)
{
    if (node == nullptr)
        return;
    for (int i = 0; i < node->Entries; i++)
        Destroy_BBox_Tree(node->Node[i]);
    Free_Counted_Array(node->Node);
    Free_Counted_Array(node->Child_Slabs);
    Delete_Counted(node);
}

void Build_Bounding_Slabs_From(BBox_Tree_Struct** root, Object_Struct* objects)
{
    // A light source stands for its looks-like shape; one without is left out.
    const auto standing_shape = [](Object_Struct* object) -> Object_Struct* {
        if (object->Type & LIGHT_SOURCE_TYPE_FLAG)
            return static_cast<Compound_Object_Struct*>(object)->Children;
        return object;
    };

    size_t finite_count = 0;
    size_t infinite_count = 0;
    for (Object_Struct* object = objects; object != nullptr; object = object->Sibling)
        if (Object_Struct* shape = standing_shape(object))
            ++((shape->Flags & INFINITE_FLAG) ? infinite_count : finite_count);
    numberOfFiniteObjects = static_cast<int>(finite_count);
    numberOfInfiniteObjects = static_cast<int>(infinite_count);
    const size_t total = finite_count + infinite_count;

    Render_Info("\nScene contains %ld frame level objects; %ld infinite.\n", static_cast<long>(total),
                static_cast<long>(infinite_count));

    if (!opts.Bounding || total == 0 || static_cast<long long>(total) < opts.Bounding_Threshold) {
        opts.Bounding = false;
        return;
    }

    BBox_Tree_Struct** finite =
        finite_count > 0 ? New_Counted_Array<BBox_Tree_Struct*>(finite_count, "bounding boxes") : nullptr;
    BBox_Tree_Struct** infinite =
        infinite_count > 0 ? New_Counted_Array<BBox_Tree_Struct*>(infinite_count, "bounding boxes") : nullptr;
    size_t f = 0;
    size_t i = 0;
    for (Object_Struct* object = objects; object != nullptr; object = object->Sibling) {
        Object_Struct* shape = standing_shape(object);
        if (shape == nullptr)
            continue;
        const bool is_infinite = (shape->Flags & INFINITE_FLAG) != 0;
        BBox_Tree_Struct* leaf = Create_BBox_Leaf(shape->BBox, shape, is_infinite);
        if (is_infinite)
            infinite[i++] = leaf;
        else
            finite[f++] = leaf;
    }
    Build_BBox_Tree(root, finite_count, finite, infinite_count, infinite);
    Free_Counted_Array(finite);
    Free_Counted_Array(infinite);
}

void Build_Bounding_Slabs(BBox_Tree_Struct** root)
{
    Build_Bounding_Slabs_From(root, Frame.Objects);
}

void Destroy_Bounding_Slabs()
{
    Destroy_BBox_Tree(Root_Object);
    Root_Object = nullptr;
}

bool Intersect_BBox_Tree(BBox_Tree_Struct* root, const Ray_Struct& ray, istk_entry* best, Object_Struct** best_object,
                         bool shadow)
{
    if (root == nullptr)
        return false;
    Initialize_BBox_Code();
    Rayinfo_Struct info;
    Create_Rayinfo(ray, info);
    Count(STAT_BOUNDING_TREE_TRAVERSALS);
    bool found = false;
    Walk_BBox_Tree(*Frame_Queue, root, info, best->Depth, [&](void* leaf) {
        auto* object = static_cast<Object_Struct*>(leaf);
        if (Tested_By_Ray(*object, shadow) && Intersection_Nearer(best, object, ray)) {
            *best_object = object;
            found = true;
        }
    });
    return found;
}
