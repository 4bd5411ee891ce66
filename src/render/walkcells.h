// The cells of a projection tree's plane. The root's rectangle is cut into a grid, and a cell gets the walk
// of its positions laid out flat when a ray first asks for one of them: the nodes whose rectangles reach
// into the cell, in walk order, at most 64 of them. A node that covers the whole cell needs no test there;
// it is folded into the entry above it, which counts its test and its success. A run tests every entry at
// once, four at a time as the walk tests a node's children; as a node's rectangle covers its children's,
// the entries that hold the position are the ones the walk reaches: a few masks in place of the walk's
// chain of loads and jumps. A light tree's cells cut both axes of its face, are made when a ray first
// looks into the face and last the frame; the vista tree's cut the columns of one row, whose pruning they
// follow, and are laid out again for each row. The grids and programs of all trees share one budget of
// memory; past it, cells are walked.
#pragma once

#include <bit>
#include <cstdint>

#include "render/vlbuffer.h"

// A laid-out cell: this header, the edges of its entries in groups of four as the tree keeps them (the
// places after the last hold no position), then a word for each entry. A leaf's word is the walk's child
// word, its slab leaf with the leaf bit (and the infinite bit); it stands for one success. An inner
// node's word holds its own success and those of the nodes folded into it, and the tests of its children
// and theirs; the entries of its subtree follow it. Tests and held are those of the root and the nodes
// folded into it.
struct Cell_Program
{
    uint64_t leaves;  // bit k: entry k is a leaf
    uint32_t tests;
    uint16_t held;
    uint16_t count;  // 0 to 64

    const Walk_Edges* Groups() const { return reinterpret_cast<const Walk_Edges*>(this + 1); }
    Walk_Edges* Groups() { return reinterpret_cast<Walk_Edges*>(this + 1); }
    const uint64_t* Words() const { return reinterpret_cast<const uint64_t*>(Groups() + (count + 3) / 4); }
    uint64_t* Words() { return reinterpret_cast<uint64_t*>(Groups() + (count + 3) / 4); }
    static size_t Size(unsigned count)
    {
        return sizeof(Cell_Program) + (count + 3) / 4 * sizeof(Walk_Edges) + count * sizeof(uint64_t);
    }
};
static_assert(sizeof(Cell_Program) % alignof(Walk_Edges) == 0);

inline constexpr unsigned CELL_PROGRAM_ENTRIES = 64;
// An inner entry's word: its tests in the top 32 bits, its successes in the 16 below them, as many bits
// as the header keeps for its own; the low 16 bits, where a leaf's word has its leaf and infinite bits,
// are 0.
inline constexpr unsigned CELL_TESTS_SHIFT = 32;
inline constexpr unsigned CELL_HELD_SHIFT = 16;
inline constexpr uint64_t CELL_HELD_MAX = UINT16_MAX;
static_assert(CELL_HELD_MAX == decltype(Cell_Program::held)(~0u) && CELL_HELD_SHIFT + 16 == CELL_TESTS_SHIFT);

inline constexpr uint64_t Inner_Cell_Word(uint64_t tests, uint64_t held)
{
    return tests << CELL_TESTS_SHIFT | held << CELL_HELD_SHIFT;
}

struct Walk_Cells;

// The cells of a light tree, over the positions of its root's rectangle, as many as its leaves need, or
// of the vista tree, over the columns of its root's rectangle within the image's width. The root must be
// inner and outlive them.
Walk_Cells* Create_Light_Cells(const Project_Tree_Node_Struct& root);
Walk_Cells* Create_Vista_Cells(const Project_Tree_Node_Struct& root, int width);
void Destroy_Walk_Cells(Walk_Cells* cells);  // null is allowed
// Forgets every laid-out cell, keeping the memory for the next ones: the vista tree's row has changed.
void Forget_Walk_Cells(Walk_Cells& cells);

// The program of the cell of a position (a column and 0 in the vista tree) within the root's rectangle,
// laid out on the first ask; null when it does not fit, and the caller walks the tree.
const Cell_Program* Find_Cell_Program(Walk_Cells& cells, int x, int y);

// The number of bits set, counted in a register: the baseline instruction set has no instruction for it,
// and std::popcount would be a library call.
constexpr unsigned Bits_Set(uint64_t bits)
{
    bits -= (bits >> 1) & 0x5555555555555555;
    bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<unsigned>((bits * 0x0101010101010101) >> 56);
}
static_assert(Bits_Set(0) == 0 && Bits_Set(~uint64_t{0}) == 64 && Bits_Set(0x8000000000000101) == 3);

// The leaves that a run of a program finds: the bits of their places, and the program's words.
struct Cell_Leaves
{
    const uint64_t* words;
    uint64_t found;
};

// Counts what Collect_Leaves counts for a position of the program's cell, and gives the leaves it would
// give, in its order.
template <class Lanes>
[[gnu::always_inline]] inline Cell_Leaves Run_Cell_Program(const Cell_Program& program, const Lanes& position,
                                                           Stat_Id tested, Stat_Id succeeded)
{
    const Walk_Edges* groups = program.Groups();
    const uint64_t* words = program.Words();
    const unsigned count = program.count;
    // The walk looks at no entry below one that misses. A node's rectangle covers its children's, so an
    // entry that holds the position has no ancestor that misses it: the entries held are the walk's.
    uint64_t found = 0;
    for (unsigned group = 0; 4 * group < count; group++)
        found |= uint64_t{position.Held(groups[group])} << (4 * group);

    COUNTER tests = program.tests;
    COUNTER successes = program.held;
    for (uint64_t inner = found & ~program.leaves; inner != 0; inner &= inner - 1) {
        const uint64_t word = words[std::countr_zero(inner)];
        tests += word >> CELL_TESTS_SHIFT;
        successes += (word >> CELL_HELD_SHIFT) & CELL_HELD_MAX;
    }
    const uint64_t leaves = found & program.leaves;
    stats[tested] += tests;
    stats[succeeded] += successes + Bits_Set(leaves);
    return {words, leaves};
}

// Gives each leaf found to leaf(leaf, infinite), in order.
template <class Leaf> [[gnu::always_inline]] inline void Each_Cell_Leaf(const Cell_Leaves& leaves, Leaf leaf)
{
    for (uint64_t found = leaves.found; found != 0; found &= found - 1) {
        const uint64_t word = leaves.words[std::countr_zero(found)];
        auto* node = reinterpret_cast<BBox_Tree_Struct*>(word & ~(WALK_LEAF_BIT | WALK_INFINITE_BIT));
        leaf(Walk_Leaf{node->BBox, node}, (word & WALK_INFINITE_BIT) != 0);
    }
}

// The leaves that a program found, queued by Enqueue_Plain_Leaf::Test_All. Out of line: inlined into the
// walk, the batch's own steps would not be.
[[gnu::noinline]] inline void Enqueue_Found_Leaves(const Cell_Leaves& leaves, Priority_Queue_Struct& queue,
                                                   const Rayinfo_Struct& info)
{
    Enqueue_Plain_Leaf{queue, info}.Test_All(leaves.words, leaves.found);
}

// Queues the leaves below root whose rectangles hold the position, and counts their tests: by the program
// of the position's cell when there is one, else by the walk. The leaves that a program finds are known
// at once, so for a ray that crosses all three slabs their boxes are all tested in one batch before any
// is queued; for any other ray one by one, as the walk tests them.
template <class Lanes>
[[gnu::always_inline]] inline void Enqueue_Held_Leaves(const Walk_Block& root, const Cell_Program* program,
                                                       const Lanes& position, Stat_Id tested, Stat_Id succeeded,
                                                       Priority_Queue_Struct& queue, const Rayinfo_Struct& info)
{
    if (program == nullptr) {
        Enqueue_Leaves(root, position, tested, succeeded, queue, info);
        return;
    }
    const Cell_Leaves leaves = Run_Cell_Program(*program, position, tested, succeeded);
    if (info.Crossing)
        Enqueue_Found_Leaves(leaves, queue, info);
    else
        Each_Cell_Leaf(leaves, Enqueue_Leaf{queue, info});
}
