// Walk cells: the grid over a projection tree's root and the flat walk of each cell asked for.
#include "render/walkcells.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>

#include "foundation/qvx_mem.h"

namespace {

// The grid (at most 4,096 cells of 4 bytes) and the pages of programs stay within the 16 KiB blocks that
// every run allocates, so that the statistics' largest allocation stays what it was; a grid of a few cells
// is kept in its record, so that the smallest stays too.
constexpr unsigned GRID_CELLS = 4096;
constexpr unsigned LIGHT_GRID_SIDE = 64;
constexpr unsigned LIGHT_CELLS_A_LEAF = 4;  // a light tree of fewer than 1,024 leaves has fewer cells
constexpr unsigned VISTA_CELL_SHIFT = 4;    // at least sixteen columns a cell
constexpr unsigned RECORD_CELLS = 4;
// A light tree's cells take pages of programs of twice the size of their last, from the first's to the
// largest, or of the size of a program that is longer; the vista tree's, filled again for every row, take
// the largest from the first.
constexpr size_t FIRST_PAGE_BYTES = 512;
constexpr size_t PAGE_BYTES = 16384;
constexpr unsigned PAGE_SHIFT = 14;  // a program's place: its page << PAGE_SHIFT | its offset there
static_assert(PAGE_BYTES <= (size_t{1} << PAGE_SHIFT));
constexpr size_t PROGRAM_ALIGNMENT = 32;
// The grids and programs of all trees of a frame take at most this many bytes; past it, cells walk.
constexpr size_t ROOM_BYTES = size_t{4} << 20;

// A cell is 0 until a position in it is asked for. Then it is its program's place with LAID_OUT; or, when
// the program would be too long, the place of SPLIT_SIDE x SPLIT_SIDE cells that share it out, with SPLIT;
// or REFUSED when even a cell of one position would be too long or there is no room left.
using Cell = uint32_t;
constexpr Cell LAID_OUT = Cell{1} << 31;
constexpr Cell SPLIT = Cell{1} << 30;
constexpr Cell REFUSED = SPLIT - 1;
constexpr Cell PLACE_MASK = SPLIT - 1;
static_assert((ROOM_BYTES / FIRST_PAGE_BYTES << PAGE_SHIFT) <= REFUSED);
constexpr unsigned SPLIT_SHIFT = 1;  // a split cell's parts are half as wide and high
constexpr unsigned SPLIT_SIDE = 1u << SPLIT_SHIFT;

size_t Room_Taken = 0;  // bytes of the grids and pages of all trees' cells

// The entries of the program being laid out.
struct Layout
{
    // Entry k's edges are slot k % 4 of groups[k / 4], copied from its block while the block is at hand.
    Walk_Edges groups[CELL_PROGRAM_ENTRIES / 4];
    uint64_t words[CELL_PROGRAM_ENTRIES];
    unsigned count = 0;
    bool too_long = false;
};

// A cell as lanes that a child's edges are compared with: those of the children that reach into it and
// those of the children that cover it whole. A child's rectangle reaches into the cell x1..x2 when its x1
// is at most x2 and its ~x2 at most ~x1; it covers the cell when its x1 is at most x1 and its ~x2 at most
// ~x2 (and so for y). A light tree's children have four edges, the vista tree's two.
template <class Lanes> struct Cell_Lanes
{
    Lanes reached, covered;
};

template <class Lanes> Cell_Lanes<Lanes> Lanes_Of_Cell(const Project_Struct& cell)
{
    if constexpr (std::is_same_v<Lanes, Light_Lanes>)
        return {Light_Lanes::Of(cell.x2, cell.y2, ~cell.x1, ~cell.y1),
                Light_Lanes::Of(cell.x1, cell.y1, ~cell.x2, ~cell.y2)};
    else
        return {Vista_Lanes::Of(cell.x2, ~cell.x1), Vista_Lanes::Of(cell.x1, ~cell.x2)};
}

// Copies slot from of one group of edges into slot to of another: the four 16-bit edges of a light tree's
// child or the two 32-bit edges of a vista tree's, eight bytes either way.
void Copy_Slot(const Walk_Edges& from, unsigned from_slot, Walk_Edges& to, unsigned to_slot)
{
    static_assert(sizeof(Walk_Edges) == 4 * 8 && sizeof(Walk_Edges::Light[0]) == 8 &&
                  sizeof(Walk_Edges::Vista[0]) == 8);
    std::memcpy(reinterpret_cast<unsigned char*>(&to) + 8 * to_slot,
                reinterpret_cast<const unsigned char*>(&from) + 8 * from_slot, 8);
}

// Lays out what lies below a node that reaches into the cell asked for: its children that reach into it
// too, in walk order. Tests and held take the node's own children's tests and the counts of the nodes
// folded into it. False when the program would be too long or its counts too large for their fields.
template <class Lanes>
bool Lay_Out_Below(const Walk_Block& first, const Cell_Lanes<Lanes>& cell, Layout& out, uint64_t& tests, uint64_t& held)
{
    tests += first.Kept;
    for (const Walk_Block* block = &first;; block = block->Next()) {
        const uint32_t covering = Block_Held(*block, cell.covered);
        for (uint32_t children = Block_Held(*block, cell.reached); children != 0; children &= children - 1) {
            const unsigned k = std::countr_zero(children);
            const uintptr_t child = block->Children()[k];
            const auto* below = reinterpret_cast<const Walk_Block*>(child);
            if (!(child & WALK_LEAF_BIT) && (covering >> k & 1)) {
                held++;
                if (!Lay_Out_Below(*below, cell, out, tests, held))
                    return false;
                continue;
            }
            if (out.count == CELL_PROGRAM_ENTRIES) {
                out.too_long = true;
                return false;
            }
            const unsigned place = out.count++;
            Copy_Slot(block->Edges()[k / 4], k % 4, out.groups[place / 4], place % 4);
            out.words[place] = child;
            if (child & WALK_LEAF_BIT)
                continue;
            uint64_t own_tests = 0, own_held = 1;
            if (!Lay_Out_Below(*below, cell, out, own_tests, own_held) || own_tests > UINT32_MAX ||
                own_held > CELL_HELD_MAX)
                return false;
            out.words[place] = Inner_Cell_Word(own_tests, own_held);
        }
        if (!block->Continued)
            return true;
    }
}

}  // namespace

namespace {

struct Program_Page
{
    unsigned char* bytes;
    size_t size;
};

}  // namespace

struct Walk_Cells
{
    const Walk_Block* root;
    bool vista;
    int x0, y0;                 // the grid's lowest position on each axis
    unsigned x_span, y_span;    // the highest less the lowest
    unsigned x_shift, y_shift;  // a cell is 2^x_shift positions wide and 2^y_shift high
    unsigned columns, rows;
    Cell* grid;  // record_grid, or counted memory of its own
    Cell record_grid[RECORD_CELLS];
    Cell forgotten;       // what Forget_Walk_Cells leaves in each cell: 0, or REFUSED in a grid with no room
    Walk_Edges nowhere;   // a group of four children that hold no position
    Program_Page* pages;  // in the order taken, page_room of them
    unsigned page_room;
    size_t first_page;    // the size of the first page taken
    unsigned page_count;  // taken from memory
    unsigned page_now;    // the page being filled
    size_t page_used;     // its bytes in use
};

namespace {

unsigned char* Place_Of(const Walk_Cells& cells, Cell cell)
{
    const Cell place = cell & PLACE_MASK;
    return cells.pages[place >> PAGE_SHIFT].bytes + (place & ((Cell{1} << PAGE_SHIFT) - 1));
}

// The least shift, at least low_shift, that cuts the span of positions into at most side cells.
unsigned Cell_Shift(int low, int high, unsigned side, unsigned low_shift)
{
    unsigned shift = low_shift;
    while ((static_cast<unsigned>(high - low) >> shift) + 1 > side)
        shift++;
    return shift;
}

// A page after the cells' last, of at least room bytes; false when the frame's room is used up.
bool Add_Page(Walk_Cells& cells, size_t room)
{
    const size_t size =
        std::max(room, cells.page_count == 0 ? cells.first_page
                                             : std::min(PAGE_BYTES, 2 * cells.pages[cells.page_count - 1].size));
    if (size > ROOM_BYTES - Room_Taken)
        return false;
    if (cells.page_count == cells.page_room) {
        const unsigned room_now = std::max(4u, 2 * cells.page_room);
        auto* pages = New_Counted_Array<Program_Page>(room_now, "walk cell pages");
        std::copy_n(cells.pages, cells.page_count, pages);
        Free_Counted_Array(cells.pages);
        cells.pages = pages;
        cells.page_room = room_now;
    }
    cells.pages[cells.page_count++] = {New_Counted_Array<unsigned char>(size, "walk cell program"), size};
    Room_Taken += size;
    return true;
}

// Room for the given bytes in the cells' pages; null when there is none. Pages kept from before a
// Forget_Walk_Cells are filled again in order.
unsigned char* Take_Room(Walk_Cells& cells, size_t bytes, Cell& place)
{
    const size_t room = (bytes + PROGRAM_ALIGNMENT - 1) / PROGRAM_ALIGNMENT * PROGRAM_ALIGNMENT;
    for (;; cells.page_now++, cells.page_used = 0) {
        if (cells.page_now == cells.page_count && !Add_Page(cells, room))
            return nullptr;
        if (cells.page_used + room <= cells.pages[cells.page_now].size)
            break;
    }
    place = cells.page_now << PAGE_SHIFT | static_cast<Cell>(cells.page_used);
    unsigned char* taken = cells.pages[cells.page_now].bytes + cells.page_used;
    cells.page_used += room;
    return taken;
}

// The cells at one depth of splitting: 2^x_shift positions wide and 2^y_shift high.
struct Cell_Size
{
    unsigned x_shift, y_shift;
    Cell_Size Part() const
    {
        return {x_shift - std::min(x_shift, SPLIT_SHIFT), y_shift - std::min(y_shift, SPLIT_SHIFT)};
    }
};

// The positions of the cell of the given size that holds x, y.
Project_Struct Cell_Holding(const Walk_Cells& cells, int x, int y, Cell_Size size)
{
    const int x1 = cells.x0 + static_cast<int>(static_cast<unsigned>(x - cells.x0) >> size.x_shift << size.x_shift);
    const int y1 = cells.y0 + static_cast<int>(static_cast<unsigned>(y - cells.y0) >> size.y_shift << size.y_shift);
    // The last cell of a grid may reach past the int range on an image of some 2^31 columns.
    const auto last = [](int first, unsigned shift, int low, unsigned span) {
        return static_cast<int>(std::min<long long>(static_cast<long long>(low) + span, first + (1ll << shift) - 1));
    };
    return {x1, y1, last(x1, size.x_shift, cells.x0, cells.x_span), last(y1, size.y_shift, cells.y0, cells.y_span)};
}

// The cells that share out a cell whose program is too long, all still to be asked for.
Cell Split_Cell(Walk_Cells& cells)
{
    Cell place = REFUSED;
    auto* parts = reinterpret_cast<Cell*>(Take_Room(cells, SPLIT_SIDE * SPLIT_SIDE * sizeof(Cell), place));
    if (parts == nullptr)
        return REFUSED;
    std::fill_n(parts, SPLIT_SIDE * SPLIT_SIDE, Cell{0});
    return SPLIT | place;
}

// Keeps a laid-out program in the cells' pages.
Cell Keep_Program(Walk_Cells& cells, const Layout& out, uint64_t tests, uint64_t held)
{
    Cell place = REFUSED;
    auto* program = reinterpret_cast<Cell_Program*>(Take_Room(cells, Cell_Program::Size(out.count), place));
    if (program == nullptr)
        return REFUSED;
    uint64_t leaves = 0;
    for (unsigned k = 0; k < out.count; k++)
        leaves |= (out.words[k] & WALK_LEAF_BIT) ? uint64_t{1} << k : 0;
    *program = {leaves, static_cast<uint32_t>(tests), static_cast<uint16_t>(held), static_cast<uint16_t>(out.count)};
    Walk_Edges* groups = program->Groups();
    std::copy(out.groups, out.groups + out.count / 4, groups);
    if (out.count % 4 != 0) {
        // The places after the last entry hold no position, as a packed node's do.
        groups[out.count / 4] = out.groups[out.count / 4];
        for (unsigned k = out.count % 4; k < 4; k++)
            Copy_Slot(cells.nowhere, 0, groups[out.count / 4], k);
    }
    std::copy(out.words, out.words + out.count, program->Words());
    return LAID_OUT | place;
}

// Lays out the program of the cell of the given size that holds x, y; gives the cell's new value.
template <class Lanes> Cell Lay_Out_Cell(Walk_Cells& cells, int x, int y, Cell_Size size)
{
    const Project_Struct cell = Cell_Holding(cells, x, y, size);
    Layout out;
    uint64_t tests = 0, held = 0;
    if (Lay_Out_Below(*cells.root, Lanes_Of_Cell<Lanes>(cell), out, tests, held) && tests <= UINT32_MAX &&
        held <= CELL_HELD_MAX)
        return Keep_Program(cells, out, tests, held);
    if (!out.too_long || (size.x_shift == 0 && size.y_shift == 0))
        return REFUSED;
    return Split_Cell(cells);
}

// The cells over span, at most columns_at_most by rows_at_most of them (a grid of one refused cell when
// the frame's room has none for more), each at least 2^low_shift positions wide.
Walk_Cells* Create_Cells(const Project_Tree_Node_Struct& root, bool vista, const Project_Struct& span,
                         unsigned columns_at_most, unsigned rows_at_most, unsigned low_shift)
{
    if (root.Packed == nullptr || span.Empty())
        return nullptr;
    auto* cells = New_Counted<Walk_Cells>("walk cells");
    cells->root = root.Packed;
    cells->vista = vista;
    cells->first_page = vista ? PAGE_BYTES : FIRST_PAGE_BYTES;
    cells->x0 = span.x1;
    cells->y0 = span.y1;
    cells->x_span = static_cast<unsigned>(span.x2) - static_cast<unsigned>(span.x1);
    cells->y_span = static_cast<unsigned>(span.y2) - static_cast<unsigned>(span.y1);
    const auto cut = [&](unsigned columns, unsigned rows, unsigned shift) {
        cells->x_shift = Cell_Shift(span.x1, span.x2, columns, shift);
        cells->y_shift = Cell_Shift(span.y1, span.y2, rows, 0);
        cells->columns = (cells->x_span >> cells->x_shift) + 1;
        cells->rows = (cells->y_span >> cells->y_shift) + 1;
        return size_t{cells->columns} * cells->rows;
    };
    const size_t count = cut(columns_at_most, rows_at_most, low_shift);
    cells->grid = cells->record_grid;
    if (count > RECORD_CELLS && count * sizeof(Cell) <= ROOM_BYTES - Room_Taken) {
        cells->grid = New_Counted_Array<Cell>(count, "walk cells");
        Room_Taken += count * sizeof(Cell);
    } else if (count > RECORD_CELLS) {
        cut(1, 1, 0);
        cells->forgotten = REFUSED;
        cells->grid[0] = REFUSED;
    }
    for (unsigned k = 0; k < 4; k++) {
        if (vista) {
            cells->nowhere.Vista[k][0] = INT_MAX;
            cells->nowhere.Vista[k][1] = INT_MAX;
        } else {
            std::fill_n(cells->nowhere.Light[k], 4, INT16_MAX);
        }
    }
    return cells;
}

unsigned Leaves_Below(const Project_Tree_Node_Struct& node)
{
    if (node.Flags & PROJECT_LEAF_FLAG)
        return 1;
    unsigned leaves = 0;
    for (unsigned i = 0; i < node.Entries; i++)
        leaves += Leaves_Below(*node.Child_Nodes[i]);
    return leaves;
}

}  // namespace

Walk_Cells* Create_Light_Cells(const Project_Tree_Node_Struct& root)
{
    // Shadow rays' positions lie within the plane, whatever the rectangles' widening.
    const Project_Struct span{
        std::max(root.Project.x1, -LIGHT_PLANE_EXTENT), std::max(root.Project.y1, -LIGHT_PLANE_EXTENT),
        std::min(root.Project.x2, LIGHT_PLANE_EXTENT), std::min(root.Project.y2, LIGHT_PLANE_EXTENT)};
    // A program holds what reaches into its cell: a few leaves' rectangles need few cells.
    const size_t cells =
        std::min<size_t>(LIGHT_GRID_SIDE * LIGHT_GRID_SIDE, size_t{LIGHT_CELLS_A_LEAF} * Leaves_Below(root));
    unsigned side = 1;
    while ((side + 1) * (side + 1) <= cells)
        side++;
    return Create_Cells(root, false, span, side, side, 0);
}

Walk_Cells* Create_Vista_Cells(const Project_Tree_Node_Struct& root, int width)
{
    // Camera rays ask for the columns of the image.
    const Project_Struct span{std::max(root.Project.x1, 0), 0, std::min(root.Project.x2, width - 1), 0};
    return Create_Cells(root, true, span, GRID_CELLS, 1, VISTA_CELL_SHIFT);
}

void Destroy_Walk_Cells(Walk_Cells* cells)
{
    if (cells == nullptr)
        return;
    for (unsigned i = 0; i < cells->page_count; i++) {
        Free_Counted_Array(cells->pages[i].bytes);
        Room_Taken -= cells->pages[i].size;
    }
    Free_Counted_Array(cells->pages);
    if (cells->grid != cells->record_grid) {
        Free_Counted_Array(cells->grid);
        Room_Taken -= size_t{cells->columns} * cells->rows * sizeof(Cell);
    }
    Delete_Counted(cells);
}

void Forget_Walk_Cells(Walk_Cells& cells)
{
    std::fill_n(cells.grid, size_t{cells.columns} * cells.rows, cells.forgotten);
    cells.page_now = 0;
    cells.page_used = 0;
}

namespace {

// The rest of Find_Cell_Program, out of line: a cell that is split, or asked for the first time.
[[gnu::noinline]] const Cell_Program* Find_Cell_Program_Slowly(Walk_Cells& cells, Cell* cell, int x, int y)
{
    Cell_Size size{cells.x_shift, cells.y_shift};
    while ((*cell & (LAID_OUT | SPLIT)) == SPLIT) {
        const Cell_Size part = size.Part();
        const unsigned part_column = (static_cast<unsigned>(x - cells.x0) >> part.x_shift) & (SPLIT_SIDE - 1);
        const unsigned part_row = (static_cast<unsigned>(y - cells.y0) >> part.y_shift) & (SPLIT_SIDE - 1);
        cell = reinterpret_cast<Cell*>(Place_Of(cells, *cell)) + part_row * SPLIT_SIDE + part_column;
        size = part;
    }
    if (*cell == 0)
        *cell =
            cells.vista ? Lay_Out_Cell<Vista_Lanes>(cells, x, y, size) : Lay_Out_Cell<Light_Lanes>(cells, x, y, size);
    if (!(*cell & LAID_OUT))
        return nullptr;
    return reinterpret_cast<const Cell_Program*>(Place_Of(cells, *cell));
}

}  // namespace

const Cell_Program* Find_Cell_Program(Walk_Cells& cells, int x, int y)
{
    // The last cell may reach past the span; a program there was laid out for the span's part of it.
    const auto across = static_cast<unsigned>(x - cells.x0), down = static_cast<unsigned>(y - cells.y0);
    if (across > cells.x_span || down > cells.y_span)
        return nullptr;
    Cell* cell = &cells.grid[(down >> cells.y_shift) * cells.columns + (across >> cells.x_shift)];
    // Most asks find their cell laid out, whole.
    if ((*cell & (LAID_OUT | SPLIT)) == LAID_OUT) [[likely]]
        return reinterpret_cast<const Cell_Program*>(Place_Of(cells, *cell));
    return Find_Cell_Program_Slowly(cells, cell, x, y);
}
