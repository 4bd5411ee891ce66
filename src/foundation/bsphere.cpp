// The bounding-sphere hierarchy: passes of splits over the element array, each appending the nodes it
// makes, until one pass makes a single node for its whole range.
#include "foundation/bsphere.h"

#include <algorithm>
#include <cmath>

#include "foundation/bbox.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/quvix.h"

namespace {

constexpr double SAME_CENTER = 1e-10;  // centres closer than this on the sort axis compare equal
constexpr size_t SMALLEST_SPLIT = 4;   // a group of at most this many spheres is never split

int Axis = 0;  // the axis of the current sort

struct Element_Array
{
    BSphere_Tree_Struct*** elements;
    size_t count;
    size_t capacity;  // maxelements

    void Append(BSphere_Tree_Struct* node)
    {
        if (count == capacity) {
            capacity = capacity + capacity / 2;
            Debug_Info("Reallocing elements to %zu\n", capacity);
            *elements = static_cast<BSphere_Tree_Struct**>(
                qvx_realloc(*elements, capacity * sizeof(BSphere_Tree_Struct*), __FILE__, __LINE__, "bounding slabs"));
        }
        (*elements)[count++] = node;
    }
};

// The axis along which the centres spread furthest; x wins ties over y, y over z.
int find_axis(BSphere_Tree_Struct* const* nodes, size_t n)
{
    Vector min(BOUND_HUGE, BOUND_HUGE, BOUND_HUGE), max(-BOUND_HUGE, -BOUND_HUGE, -BOUND_HUGE);
    for (size_t i = 0; i < n; i++)
        for (int axis = 0; axis < 3; axis++) {
            min[axis] = std::min(min[axis], nodes[i]->Center[axis]);
            max[axis] = std::max(max[axis], nodes[i]->Center[axis]);
        }
    const Vector spread = max - min;
    int axis = 0;
    if (spread.y > spread[axis])
        axis = 1;
    if (spread.z > spread[axis])
        axis = 2;
    return axis;
}

// Strictly below by more than the tolerance. The tolerance makes the order no strict weak ordering, so the
// sort must be one that stays within bounds for any comparison: a stable merge sort.
bool comp_elements(const BSphere_Tree_Struct* a, const BSphere_Tree_Struct* b)
{
    return a->Center[Axis] - b->Center[Axis] < -SAME_CENTER;
}

// The sphere of nodes[0..n) merged in order from the first.
void Enclose(const BSphere_Tree_Struct* const* nodes, size_t n, Vector& center, double& radius_squared)
{
    center = nodes[0]->Center;
    radius_squared = nodes[0]->Radius_Squared;
    for (size_t i = 1; i < n; i++)
        Merge_Spheres(center, radius_squared, center, radius_squared, nodes[i]->Center, nodes[i]->Radius_Squared);
}

// The split after which the sorted group costs least, or n when keeping it whole is no worse.
size_t Best_Split(BSphere_Tree_Struct* const* nodes, size_t n)
{
    double* left = New_Counted_Array<double>(n, "blob bounding hierarchy");
    double* right = New_Counted_Array<double>(n, "blob bounding hierarchy");
    Vector center = nodes[0]->Center;
    double radius_squared = nodes[0]->Radius_Squared;
    left[0] = radius_squared;
    for (size_t i = 1; i < n; i++) {
        Merge_Spheres(center, radius_squared, center, radius_squared, nodes[i]->Center, nodes[i]->Radius_Squared);
        left[i] = radius_squared;
    }
    center = nodes[n - 1]->Center;
    radius_squared = nodes[n - 1]->Radius_Squared;
    right[n - 1] = radius_squared;
    for (size_t i = n - 1; i-- > 0;) {
        Merge_Spheres(center, radius_squared, center, radius_squared, nodes[i]->Center, nodes[i]->Radius_Squared);
        right[i] = radius_squared;
    }

    const size_t best = Cheapest_Split(left, right, n);
    Free_Counted_Array(left);
    Free_Counted_Array(right);
    return best;
}

int sort_and_split(BSphere_Tree_Struct** root, Element_Array& array, size_t first, size_t last)
{
    if (last <= first)
        return 0;
    const size_t n = last - first;
    Do_Cooperate(1);

    BSphere_Tree_Struct** nodes = *array.elements + first;
    Axis = find_axis(nodes, n);
    std::stable_sort(nodes, nodes + n, comp_elements);

    const size_t best = Best_Split(nodes, n);
    if (n > SMALLEST_SPLIT && best < n) {
        sort_and_split(root, array, first, first + best + 1);
        sort_and_split(root, array, first + best + 1, last);
        return 0;
    }

    auto* node = New_Counted<BSphere_Tree_Struct>("blob bounding hierarchy");
    node->Entries = static_cast<int>(n);
    auto** children = New_Counted_Array<BSphere_Tree_Struct*>(n, "blob bounding hierarchy");
    std::copy_n(nodes, n, children);
    node->Node = children;
    Enclose(children, n, node->Center, node->Radius_Squared);
    *root = node;
    array.Append(node);
    return 1;
}

}  // namespace

void Merge_Spheres(Vector& center, double& radius_squared, const Vector& center1, double radius_squared1,
                   const Vector& center2, double radius_squared2)
{
    const Vector delta = center1 - center2;
    const double distance = Length(delta);
    const double r1 = std::sqrt(radius_squared1);
    const double r2 = std::sqrt(radius_squared2);
    if (distance + r1 <= r2) {
        center = center2;
        radius_squared = radius_squared2;
        return;
    }
    if (distance + r2 <= r1) {
        center = center1;
        radius_squared = radius_squared1;
        return;
    }
    const double radius = (distance + r1 + r2) / 2.0;
    const double k1 = (distance + r1 - r2) / (2.0 * distance);
    const double k2 = (distance + r2 - r1) / (2.0 * distance);
    center = center1 * k1 + center2 * k2;
    radius_squared = radius * radius;
}

void Build_Bounding_Sphere_Hierarchy(BSphere_Tree_Struct** root, size_t count, BSphere_Tree_Struct*** elements)
{
    if (count < 1)
        return;
    // Each pass over the nodes of the last makes at most half as many, so the array holds 2 × count.
    Element_Array array{elements, count, 2 * count};
    size_t first = 0;
    size_t last = count;
    while (sort_and_split(root, array, first, last) == 0) {
        first = last;
        last = array.count;
        Do_Cooperate(0);
    }
}

void Destroy_Bounding_Sphere_Hierarchy(BSphere_Tree_Struct* node)
{
    if (node == nullptr)
        return;
    if (node->Entries > 0) {
        BSphere_Tree_Struct** children = node->Children();
        for (int i = 0; i < node->Entries; i++)
            Destroy_Bounding_Sphere_Hierarchy(children[i]);
        Free_Counted_Array(children);
    }
    Delete_Counted(node);
}
