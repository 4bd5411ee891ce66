// Bounding boxes and the bounding-slab hierarchy. Every object carries an axis-aligned world box; before
// a frame is traced the frame-level objects are gathered into a tree of boxes, and every ray walks it
// nearest box first through a priority queue, stopping at the first box beyond the best hit. The builder,
// the queue, the per-ray slab data and the box test also serve meshes and the vista and light buffers.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/matrices.h"
#include "foundation/ray.h"
#include "foundation/statsqvx.h"
#include "foundation/vector.h"

struct Object_Struct;
struct istk_entry;

inline constexpr double BOUND_HUGE = 2e10;  // starts running minima and maxima
inline constexpr float INFINITE_BOX_CORNER = -1e10f;
inline constexpr float INFINITE_BOX_LENGTH = 2e10f;
inline constexpr double CRITICAL_LENGTH = 1e6;       // a CSG box longer than this is not worth bounding
inline constexpr double INFINITE_NODE_DEPTH = -1e7;  // where infinite nodes are queued, untested
inline constexpr double SLAB_EXIT_MIN = 1e-10;       // a box left before this depth lies behind the ray

// Single precision, unpadded.
struct Bounding_Box_Struct
{
    Float_Vector Lower_Corner;
    Float_Vector Lengths;

    constexpr bool operator==(const Bounding_Box_Struct&) const = default;
};

constexpr Bounding_Box_Struct Infinite_BBox()
{
    return {{INFINITE_BOX_CORNER, INFINITE_BOX_CORNER, INFINITE_BOX_CORNER},
            {INFINITE_BOX_LENGTH, INFINITE_BOX_LENGTH, INFINITE_BOX_LENGTH}};
}

// The box from lower to upper corner, each rounded once to single precision.
inline Bounding_Box_Struct Make_BBox(const Vector& lower, const Vector& upper)
{
    return {Float_Vector(lower), Float_Vector(upper - lower)};
}

// The split of a sorted group of n after element i whose cost, the size of the first i + 1 elements' bound
// (left[i]) times their count plus that of the rest (right[i + 1]) times theirs, is least; n when no split
// beats (n - 3) times the whole group's size. A group whose size is not finite is split in the middle.
// Both tree builders choose their splits by it.
size_t Cheapest_Split(const double* left, const double* right, size_t n);

// The box of the eight corners mapped by the transform (or its inverse), clamped to +-1e10. A null
// transform changes nothing.
void Recompute_BBox(Bounding_Box_Struct& box, const Transform_Struct* trans);
void Recompute_Inverse_BBox(Bounding_Box_Struct& box, const Transform_Struct* trans);

// The six coordinates of a box in the order a node keeps its children's boxes.
enum Slab_Coordinate { LOWER_X, LOWER_Y, LOWER_Z, LENGTH_X, LENGTH_Y, LENGTH_Z, SLAB_COORDINATES };

// How the walk tests an inner node's children: in pairs, from its copy of their boxes (for rays that cross
// all three slabs), or one by one, as every other ray tests them. An infinite child is queued untested.
enum class Pair_Test : short
{
    NONE,            // one by one: an infinite child after the first, or a lone infinite child
    ALL,             // no child is infinite
    AFTER_INFINITE,  // only the first child is infinite (the root's node of the infinite objects)
};

// One node of a tree. An inner node owns its child array, the copy of its children's boxes (what the walk
// reads) and the children; a leaf points at its element, which it never owns.
struct BBox_Tree_Struct
{
    short Infinite = 0;                 // the node of the infinite objects, the root above it, each infinite leaf
    Pair_Test Pairs = Pair_Test::NONE;  // inner nodes only
    int Entries = 0;                    // number of children; 0 for a leaf
    Bounding_Box_Struct BBox{};
    // What a walk reads of a leaf lies in its first 40 bytes, so that most leaves need one cache line.
    void* Leaf = nullptr;               // a leaf's element: an Object_Struct of the scene, a mesh triangle
    BBox_Tree_Struct** Node = nullptr;  // the children, when Entries > 0
    double* Child_Slabs = nullptr;      // the children's boxes, placed by Child_Slab_Index, widened once
};

// Where coordinate k of child i lies in a node's slab array: the children go in pairs, each pair's twelve
// values coordinate by coordinate (both lower x, both lower y, ...), so that the walk loads two boxes'
// coordinate at once; a last child without a partner has its six values after them.
constexpr size_t Child_Slab_Index(size_t entries, size_t i, Slab_Coordinate k)
{
    const size_t pair = i / 2 * 2 * SLAB_COORDINATES;
    if (entries % 2 == 1 && i + 1 == entries)
        return pair + k;
    return pair + 2 * k + i % 2;
}

struct Queue_Entry
{
    double Depth;  // where the ray enters the node's box
    BBox_Tree_Struct* Node;
};

// A binary min-heap on depth from index 1; the children of entry i are 2i and 2i + 1.
struct Priority_Queue_Struct
{
    unsigned Current_Entries = 0;
    unsigned Max_Entries = 0;
    Queue_Entry* Queue_Entries = nullptr;
};

// The slab data of one ray.
struct Rayinfo_Struct
{
    double Slab_Origin[3];
    double Inverse_Direction[3];  // set only where Nonzero
    int Nonzero[3];
    int Positive[3];
    int Crossing;       // every Nonzero: the ray crosses all three slabs
    unsigned Negative;  // bit k: Positive[k] is 0
};

extern BBox_Tree_Struct* Root_Object;  // null when no slabs were built
extern int numberOfFiniteObjects;
extern int numberOfInfiniteObjects;

void Initialize_BBox_Code();    // the scene queue of 256 entries
void Deinitialize_BBox_Code();  // accepts a module that holds nothing

// Builds the scene tree from Frame.Objects into *root when bounding applies, and reports the counts.
void Build_Bounding_Slabs(BBox_Tree_Struct** root);
// The same walk over any object list (the scene's, or a test's).
void Build_Bounding_Slabs_From(BBox_Tree_Struct** root, Object_Struct* objects);
void Destroy_Bounding_Slabs();

// The general builder over leaves made by the caller (Entries 0, BBox and Leaf set, Infinite for infinite
// leaves). The leaves become nodes of the tree; the caller keeps its arrays, which the builder only reads.
void Build_BBox_Tree(BBox_Tree_Struct** root, size_t finite_count, BBox_Tree_Struct** finite, size_t infinite_count,
                     BBox_Tree_Struct** infinite);
void Destroy_BBox_Tree(BBox_Tree_Struct* node);  // the node and all below it, not the elements; null allowed
// A leaf over an element, as the builder and Destroy_BBox_Tree expect it ("bounding box node").
BBox_Tree_Struct* Create_BBox_Leaf(const Bounding_Box_Struct& box, void* element, bool infinite);

// Nearest hit through a tree. On entry best->Depth holds the largest distance of interest; on success
// best holds the hit and *best_object the object. shadow: a point-light shadow ray.
bool Intersect_BBox_Tree(BBox_Tree_Struct* root, const Ray_Struct& ray, istk_entry* best, Object_Struct** best_object,
                         bool shadow);

Priority_Queue_Struct* Create_Priority_Queue(unsigned capacity);
void Destroy_Priority_Queue(Priority_Queue_Struct* queue);  // null allowed
void Grow_Priority_Queue(Priority_Queue_Struct& queue);     // doubles it; fatal past 1073741822 entries
[[noreturn]] void Priority_Queue_Empty_Error();

#if defined(__SSE2__)
// The fields of the ray data after its two vectors, as Create_Rayinfo sets them, for each six bits of a
// direction: bits 0 to 2 its nonzero components, bits 3 to 5 its positive ones.
struct Rayinfo_Flags
{
    int Nonzero[3];
    int Positive[3];
    int Crossing;
    unsigned Negative;
};
inline constexpr size_t RAYINFO_FLAGS_OFFSET = offsetof(Rayinfo_Struct, Nonzero);
static_assert(offsetof(Rayinfo_Struct, Positive) == RAYINFO_FLAGS_OFFSET + offsetof(Rayinfo_Flags, Positive) &&
                  offsetof(Rayinfo_Struct, Crossing) == RAYINFO_FLAGS_OFFSET + offsetof(Rayinfo_Flags, Crossing) &&
                  offsetof(Rayinfo_Struct, Negative) == RAYINFO_FLAGS_OFFSET + offsetof(Rayinfo_Flags, Negative) &&
                  sizeof(Rayinfo_Struct) == RAYINFO_FLAGS_OFFSET + sizeof(Rayinfo_Flags),
              "the ray data end with the fields of Rayinfo_Flags");

inline constexpr std::array<Rayinfo_Flags, 64> RAYINFO_FLAGS = [] {
    std::array<Rayinfo_Flags, 64> table{};
    for (unsigned bits = 0; bits < 64; bits++) {
        Rayinfo_Flags& flags = table[bits];
        for (int axis = 0; axis < 3; axis++) {
            flags.Nonzero[axis] = (bits >> axis) & 1;
            flags.Positive[axis] = (bits >> (3 + axis)) & 1;
        }
        flags.Crossing = (bits & 7) == 7;
        flags.Negative = ~(bits >> 3) & 7;
    }
    return table;
}();
#endif

inline void Create_Rayinfo(const Vector& origin, const Vector& direction, Rayinfo_Struct& info)
{
#if defined(__SSE2__)
    // x and y side by side and z alone, without a branch: the same division and the same two tests of
    // each component. A zero component is divided as 1 and its quotient masked to +0; the flags come
    // whole from the table.
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d xy = _mm_loadu_pd(&direction.x);
    const __m128d z = _mm_load_sd(&direction.z);
    const __m128d nonzero_xy = _mm_cmpneq_pd(xy, zero);
    const __m128d nonzero_z = _mm_cmpneq_sd(z, zero);
    const __m128d inverse_xy = _mm_and_pd(nonzero_xy, _mm_div_pd(one, _mm_or_pd(xy, _mm_andnot_pd(nonzero_xy, one))));
    const __m128d inverse_z = _mm_and_pd(nonzero_z, _mm_div_sd(one, _mm_or_pd(z, _mm_andnot_pd(nonzero_z, one))));
    // The upper lanes of the z masks come from z's upper lane, which is 0.
    const int bits = _mm_movemask_pd(nonzero_xy) | _mm_movemask_pd(nonzero_z) << 2 |
                     _mm_movemask_pd(_mm_cmpgt_pd(xy, zero)) << 3 | _mm_movemask_pd(_mm_cmpgt_sd(z, zero)) << 5;
    _mm_storeu_pd(info.Slab_Origin, _mm_loadu_pd(&origin.x));
    info.Slab_Origin[2] = origin.z;
    _mm_storeu_pd(info.Inverse_Direction, inverse_xy);
    _mm_store_sd(&info.Inverse_Direction[2], inverse_z);
    std::memcpy(reinterpret_cast<char*>(&info) + RAYINFO_FLAGS_OFFSET, &RAYINFO_FLAGS[bits], sizeof(Rayinfo_Flags));
#else
    for (int axis = 0; axis < 3; axis++) {
        const double d = direction[axis];
        info.Slab_Origin[axis] = origin[axis];
        info.Nonzero[axis] = d != 0.0;
        info.Inverse_Direction[axis] = d != 0.0 ? 1.0 / d : 0.0;
        info.Positive[axis] = d > 0.0;
    }
    info.Negative = (info.Positive[0] ? 0u : 1u) | (info.Positive[1] ? 0u : 2u) | (info.Positive[2] ? 0u : 4u);
    info.Crossing = info.Nonzero[0] && info.Nonzero[1] && info.Nonzero[2];
#endif
}

inline void Create_Rayinfo(const Ray_Struct& ray, Rayinfo_Struct& info)
{
    Create_Rayinfo(ray.Origin, ray.Direction, info);
}

[[gnu::always_inline]] inline void priority_queue_insert(Priority_Queue_Struct& queue, double depth, BBox_Tree_Struct* node)
{
    Count(STAT_PRIORITY_QUEUE_ADDS);
    const unsigned last = ++queue.Current_Entries;
    if (last >= queue.Max_Entries)
        Grow_Priority_Queue(queue);
    // The climb in byte offsets: the parent of the entry at offset k is at k / 2 rounded down to a whole
    // entry, one shift and one mask a step.
    constexpr size_t ENTRY = sizeof(Queue_Entry);
    static_assert((ENTRY & (ENTRY - 1)) == 0);
    auto* const base = reinterpret_cast<char*>(queue.Queue_Entries);
    size_t at = last * ENTRY;
    while (at > ENTRY) {
        const size_t parent = (at >> 1) & ~(ENTRY - 1);
        const Queue_Entry& above = *reinterpret_cast<const Queue_Entry*>(base + parent);
        if (!(above.Depth > depth))
            break;
        *reinterpret_cast<Queue_Entry*>(base + at) = above;
        at = parent;
    }
    *reinterpret_cast<Queue_Entry*>(base + at) = {depth, node};
}

[[gnu::always_inline]] inline void Priority_Queue_Delete(Priority_Queue_Struct& queue, double& depth, BBox_Tree_Struct*& node)
{
    if (queue.Current_Entries == 0)
        Priority_Queue_Empty_Error();
    // The sift in byte offsets, as the insert's climb: the children of the entry at offset k are at 2k
    // and 2k + one entry.
    constexpr size_t ENTRY = sizeof(Queue_Entry);
    auto* const base = reinterpret_cast<char*>(queue.Queue_Entries);
    const auto entry = [base](size_t at) -> Queue_Entry& { return *reinterpret_cast<Queue_Entry*>(base + at); };
    depth = entry(ENTRY).Depth;
    node = entry(ENTRY).Node;
    const size_t end = queue.Current_Entries * ENTRY;  // the last entry, which leaves its place
    const Queue_Entry last = entry(end);
    --queue.Current_Entries;
    size_t at = ENTRY;
    for (;;) {
        size_t child = 2 * at;
        if (child >= end)
            break;
        // On equal depths the right child is taken, chosen without a branch. A right child at the end is
        // the last entry itself, still in its old place: taken, it ends the sift where it stands, as
        // when only the left child is looked at.
        const double left = entry(child).Depth;
        const double right = entry(child + ENTRY).Depth;
        const bool take_right = right <= left;
        child += ENTRY & -static_cast<size_t>(take_right);
        const double nearest = take_right ? right : left;
        if (!(last.Depth > nearest))
            break;
        entry(at) = entry(child);
        at = child;
    }
    entry(at) = last;
}

// One slab of the box test: narrows [tmin, tmax] to where the ray lies between the box's two faces on one
// axis; false when that rejects the node. The first non-parallel x slab sets the interval outright.
template <bool X_Axis, bool Crossing>
inline bool Clip_To_Slab(double origin, double inverse, int nonzero, int positive, double lower, double length,
                         double& tmin, double& tmax)
{
    if (!Crossing && !nonzero)
        return !(origin < lower || origin > lower + length);
    const double t1 = (lower - origin) * inverse;
    const double t2 = t1 + length * inverse;
    const double near = positive ? t1 : t2;
    const double far = positive ? t2 : t1;
    if (X_Axis) {
        tmin = near;
        tmax = far;
        return !(tmax < SLAB_EXIT_MIN || tmin > tmax);
    }
    if (far < tmax) {
        tmax = far;
        if (tmax < SLAB_EXIT_MIN || tmin > tmax)
            return false;
    }
    if (near > tmin) {
        tmin = near;
        if (tmin > tmax)
            return false;
    }
    return true;
}

// Where the ray enters the node's box (negative when it starts inside), counted as a box test; false when
// it misses the box. Infinite nodes are entered first, untested.
inline bool Enter_Node(const BBox_Tree_Struct& node, const Bounding_Box_Struct& box, const Rayinfo_Struct& info,
                       double& depth)
{
    if (node.Infinite) {
        depth = INFINITE_NODE_DEPTH;
        return true;
    }
    Count(STAT_BOUNDING_BOX_TESTS);
    // The slabs in turn; a ray known to cross all three needs no look at each axis for a parallel one.
    const auto clip = [&]<bool Crossing>() {
        double tmin = -BOUND_HUGE;
        double tmax = BOUND_HUGE;
        if (!Clip_To_Slab<true, Crossing>(info.Slab_Origin[0], info.Inverse_Direction[0], info.Nonzero[0],
                                          info.Positive[0], box.Lower_Corner.x, box.Lengths.x, tmin, tmax) ||
            !Clip_To_Slab<false, Crossing>(info.Slab_Origin[1], info.Inverse_Direction[1], info.Nonzero[1],
                                           info.Positive[1], box.Lower_Corner.y, box.Lengths.y, tmin, tmax) ||
            !Clip_To_Slab<false, Crossing>(info.Slab_Origin[2], info.Inverse_Direction[2], info.Nonzero[2],
                                           info.Positive[2], box.Lower_Corner.z, box.Lengths.z, tmin, tmax))
            return false;
        depth = tmin;
        return true;
    };
    if (!(info.Crossing ? clip.template operator()<true>() : clip.template operator()<false>()))
        return false;
    Count(STAT_BOUNDING_BOX_TESTS_SUCCEEDED);
    return true;
}

// Queues the node at the depth where the ray enters its box, or not at all when the ray misses it.
inline void Check_And_Enqueue(Priority_Queue_Struct& queue, BBox_Tree_Struct* node, const Bounding_Box_Struct& box,
                              const Rayinfo_Struct& info)
{
    double depth;
    if (Enter_Node(*node, box, info, depth))
        priority_queue_insert(queue, depth, node);
}

// The slab data of a ray, each value in both halves of a register, for testing two boxes at once. Plain
// when the ray crosses all three slabs (no direction component is 0): the pair test serves only those.
struct Paired_Rayinfo
{
    bool Plain = false;
    unsigned Negative = 0;  // bit k: the direction's component k is negative
#if defined(__SSE2__)
    __m128d Origin[3];
    __m128d Inverse[3];
    __m128d Exit_Min = _mm_set1_pd(SLAB_EXIT_MIN);  // kept beside them, so that no node loads it again
#endif

    explicit Paired_Rayinfo(const Rayinfo_Struct& info)
    {
        Plain = info.Crossing != 0;
        Negative = info.Negative;
#if defined(__SSE2__)
        for (int axis = 0; axis < 3; axis++) {
            Origin[axis] = _mm_set1_pd(info.Slab_Origin[axis]);
            Inverse[axis] = _mm_set1_pd(info.Inverse_Direction[axis]);
        }
#endif
    }
};

#if defined(__SSE2__)
// Check_And_Enqueue's box test of two boxes at once, for a plain ray whose direction has the Negative
// signs: load(k) gives the two boxes' values of Slab_Coordinate k, one in each half. Gives the bits of the
// boxes it rejects and their entry depths in depths. The products, sums and choices of near and far are
// the same; the running interval, narrowed by the same comparisons, is checked once at the end, since a
// rejected interval stays rejected as it narrows.
template <unsigned Negative, class Load>
[[gnu::always_inline]] inline int Rejected_Boxes(Load load, const Paired_Rayinfo& ray, double depths[2])
{
    // The near and far depths of both boxes on one axis.
    const auto clip = [&](int axis, __m128d& near, __m128d& far) {
        const __m128d t1 =
            _mm_mul_pd(_mm_sub_pd(load(Slab_Coordinate(LOWER_X + axis)), ray.Origin[axis]), ray.Inverse[axis]);
        const __m128d t2 =
            _mm_add_pd(t1, _mm_mul_pd(load(Slab_Coordinate(LENGTH_X + axis)), ray.Inverse[axis]));
        const bool negative = (Negative >> axis) & 1;
        near = negative ? t2 : t1;
        far = negative ? t1 : t2;
    };
    __m128d tmin, tmax;
    clip(0, tmin, tmax);
    for (int axis = 1; axis < 3; axis++) {
        __m128d near, far;
        clip(axis, near, far);
        // As far < tmax ? far : tmax and near > tmin ? near : tmin, NaN included.
        tmin = _mm_max_pd(near, tmin);
        tmax = _mm_min_pd(far, tmax);
    }
    // tmax < SLAB_EXIT_MIN || tmax < tmin as one comparison: the larger of tmin and SLAB_EXIT_MIN is
    // SLAB_EXIT_MIN when tmin is NaN, and a NaN tmax is below nothing.
    const __m128d entered = _mm_max_pd(tmin, ray.Exit_Min);
    _mm_storeu_pd(depths, tmin);
    return _mm_movemask_pd(_mm_cmplt_pd(tmax, entered));
}

// The same for a pair of children (of a last child alone when Single), their values at slabs (bit 1 is
// meaningless when Single).
template <bool Single, unsigned Negative>
inline int Rejected_Children(const double* slabs, const Paired_Rayinfo& ray, double depths[2])
{
    return Rejected_Boxes<Negative>(
        [slabs](Slab_Coordinate k) {
            if (Single)
                return _mm_load_sd(slabs + k);
            return _mm_loadu_pd(slabs + 2 * k);
        },
        ray, depths);
}

// Calls form<Negative>() with the signs of a plain ray's direction: the eight forms of a test side by side
// in the code that calls it, chosen by one jump, so that a walk's code is there once for rays of every
// sign and stays in the instruction cache. The forms are lambdas forced inline: one left out of line by
// the inliner would reach every variable it shares with its caller through memory. One form for every
// sign, near and far swapped by a mask of the signs, gives the same bits with four more operations an axis
// for each pair, and is measurably slower where the scene walk dominates (docs/speed.md).
template <class Form> [[gnu::always_inline]] inline auto For_Signs(unsigned negative, Form form)
{
    switch (negative) {
    case 0:
        return form.template operator()<0>();
    case 1:
        return form.template operator()<1>();
    case 2:
        return form.template operator()<2>();
    case 3:
        return form.template operator()<3>();
    case 4:
        return form.template operator()<4>();
    case 5:
        return form.template operator()<5>();
    case 6:
        return form.template operator()<6>();
    default:
        return form.template operator()<7>();
    }
}

// The box tests of count children whose slabs start at slabs, a pair's place: bit k of the result is set
// when child k is rejected, and depths[k] is its entry depth (depths has room for one more). When count is
// odd, the last child is the node's last, whose slabs stand alone.
[[gnu::always_inline]] inline uint64_t Rejected_Children_Of(const double* slabs, size_t count,
                                                            const Paired_Rayinfo& ray, double* depths)
{
    return For_Signs(
        ray.Negative, [&]<unsigned Negative>() __attribute__((always_inline)) {
            uint64_t rejected = 0;
            const double* pair = slabs;
            size_t k = 0;
            for (; k + 1 < count; k += 2, pair += 2 * SLAB_COORDINATES)
                rejected |= static_cast<uint64_t>(Rejected_Children<false, Negative>(pair, ray, depths + k)) << k;
            if (k < count)
                rejected |= static_cast<uint64_t>(Rejected_Children<true, Negative>(pair, ray, depths + k) & 1) << k;
            return rejected;
        });
}

// With Infinite_First, the first child is infinite: it is queued first and untested, as Check_And_Enqueue
// queues it, and its place in the first pair is not looked at.
template <bool Infinite_First = false>
[[gnu::always_inline]] inline void Enqueue_Plain_Children(Priority_Queue_Struct& queue, const BBox_Tree_Struct& node,
                                                          const Paired_Rayinfo& pairs)
{
    const auto entries = static_cast<size_t>(node.Entries);
    BBox_Tree_Struct* const* children = node.Node;
    if (Infinite_First)
        priority_queue_insert(queue, INFINITE_NODE_DEPTH, children[0]);
    stats[STAT_BOUNDING_BOX_TESTS] += entries - (Infinite_First ? 1 : 0);
    // The children are tested without a branch on their outcome, the entry depths kept and the children
    // rejected marked in a mask, and then the others are queued in child order, a batch at a time: which
    // children a ray enters is no guess for the processor to make.
    constexpr size_t BATCH = 64;  // children, one bit each; an even number, so that batches start at pairs
    alignas(16) double entered[BATCH + 1];
    for (size_t first = 0; first < entries; first += BATCH) {
        const size_t count = std::min(BATCH, entries - first);
        uint64_t mask = ~Rejected_Children_Of(node.Child_Slabs + first * SLAB_COORDINATES, count, pairs, entered) &
                        (~uint64_t{0} >> (BATCH - count));
        if (Infinite_First && first == 0)
            mask &= ~uint64_t{1};
        for (; mask != 0; mask &= mask - 1) {
            const auto k = static_cast<size_t>(__builtin_ctzll(mask));
            Count(STAT_BOUNDING_BOX_TESTS_SUCCEEDED);
            priority_queue_insert(queue, entered[k], children[first + k]);
        }
    }
}
#endif

#if defined(__SSE2__)
[[gnu::noinline]] inline void Enqueue_Children_After_Infinite(Priority_Queue_Struct& queue,
                                                              const BBox_Tree_Struct& node, const Paired_Rayinfo& pairs)
{
    Enqueue_Plain_Children<true>(queue, node, pairs);
}
#endif

// Check_And_Enqueue for every child of an inner node, in child order. Rays is the kind of ray the walk
// is made for: PLAIN_RAYS, which cross all three slabs, or ANY_RAY.
inline constexpr unsigned PLAIN_RAYS = 0;
inline constexpr unsigned ANY_RAY = 1;

template <unsigned Rays>
[[gnu::always_inline]] inline void Enqueue_Children(Priority_Queue_Struct& queue, const BBox_Tree_Struct& node,
                                                    const Rayinfo_Struct& info,
                                                    [[maybe_unused]] const Paired_Rayinfo& pairs)
{
#if defined(__SSE2__)
    if (Rays != ANY_RAY && node.Pairs != Pair_Test::NONE) {
        if (node.Pairs == Pair_Test::ALL) [[likely]]
            return Enqueue_Plain_Children(queue, node, pairs);
        // Only the root: out of line, so that the walk's loop stays as short.
        return Enqueue_Children_After_Infinite(queue, node, pairs);
    }
#endif
    for (int i = 0; i < node.Entries; i++)
        Check_And_Enqueue(queue, node.Node[i], node.Node[i]->BBox, info);
}

template <unsigned Rays, class Visit>
void Walk_BBox_Tree_For(Priority_Queue_Struct& queue, BBox_Tree_Struct* root, const Rayinfo_Struct& info,
                        const Paired_Rayinfo& pairs, const double& limit, Visit& visit)
{
    // The root would be the one entry of an empty queue, taken out at once: it is counted as queued and
    // opened without the queue's work.
    double root_depth;
    if (!Enter_Node(*root, root->BBox, info, root_depth))
        return;
    Count(STAT_PRIORITY_QUEUE_ADDS);
    if (root_depth > limit)
        return;
    for (BBox_Tree_Struct* node = root;;) {
        if (node->Entries > 0)
            Enqueue_Children<Rays>(queue, *node, info, pairs);
        else
            visit(node->Leaf);
        // The nearest entry is looked at before it is taken out: the walk ends with the queue as it
        // stands, which the next walk empties anyway.
        if (queue.Current_Entries == 0 || queue.Queue_Entries[1].Depth > limit)
            return;
        double depth;
        Priority_Queue_Delete(queue, depth, node);
    }
}

// The walk of a tree nearest box first, with the queue emptied first: each leaf whose box the ray enters
// no farther than limit goes to visit(element) in the order of entry, and visit may lower limit.
template <class Visit>
void Walk_BBox_Tree(Priority_Queue_Struct& queue, BBox_Tree_Struct* root, const Rayinfo_Struct& info,
                    const double& limit, Visit&& visit)
{
    queue.Current_Entries = 0;
    const Paired_Rayinfo pairs(info);
    if (!pairs.Plain)
        return Walk_BBox_Tree_For<ANY_RAY>(queue, root, info, pairs, limit, visit);
    return Walk_BBox_Tree_For<PLAIN_RAYS>(queue, root, info, pairs, limit, visit);
}
