// The radiosity sample tree and its cache file.
#include "render/octree.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/optout.h"
#include "render/radiosit.h"

// Keeps radiosity samples in an octree of overlapping cells and saves them to, or reloads them
// from, a text cache. A sample is filed by the cell that ot_index_box picks for its box; ot_ins
// grows the tree upward until the root covers that cell, then walks down, making nodes as needed.
// Lookups go through ot_dist_traverse, which enters only the children whose extent holds the
// point. Reloading computes each cell anew and inserts into the shared ot_root, adding to whatever
// the tree already holds.
ot_node_struct* ot_root = nullptr;

namespace {

constexpr double SPACE_SHIFT = 1e7;             // coordinates are shifted to stay non-negative
constexpr double MAX_CELL_COORDINATE = 1e9;     // cell coordinates must fit an int
constexpr float MIN_CELL_SIZE = 1.0f / 128.0f;  // a box of no extent still starts from a size

// Yields the biased exponent field of the float, so for a power of two Size_Of gives the same size
// back: 1.0 gives 127, 1/128 gives 120.
int Exponent_Of(float size)
{
    return static_cast<int>((std::bit_cast<uint32_t>(size) >> 23) & 0xFF);
}

// Works in double because ot_parent keeps raising the exponent, past what a float could hold.
double Size_Of(int exponent)
{
    return std::ldexp(1.0, exponent - 127);
}

// Testing two opposite corners is enough, as a node's extent is a box along the axes. The upper
// bound is exclusive, so a box ending exactly on it does not fit.
bool Box_In_Node(const Vector& low, const Vector& high, const ot_id_struct& id)
{
    return ot_point_in_node(low, id) && ot_point_in_node(high, id);
}

// The exponent counts too: equal cell numbers at different sizes are different places.
bool Same_Cell(const ot_id_struct& a, const ot_id_struct& b)
{
    return a.Cell_X == b.Cell_X && a.Cell_Y == b.Cell_Y && a.Cell_Z == b.Cell_Z && a.Size_Exponent == b.Size_Exponent;
}

// The slot of a cell in its parent is made of the low bits that halving in ot_parent drops: cell
// (5, 2, 3) has parent (2, 1, 1) and sits in octant 4 + 0 + 1 = 5.
int Octant(const ot_id_struct& id)
{
    return ((id.Cell_X & 1) << 2) | ((id.Cell_Y & 1) << 1) | (id.Cell_Z & 1);
}

ot_node_struct* New_Node(const ot_id_struct& id)
{
    auto* node = New_Counted<ot_node_struct>("octree node");
    node->Node_Id = id;
    return node;
}

// Puts a node one size larger above the root, with the old root as one of its octants. The root
// must not be null.
void ot_newroot(ot_node_struct** root)
{
    ot_id_struct id;
    ot_parent(id, (*root)->Node_Id);
    ot_node_struct* node = New_Node(id);
    node->Octants[Octant((*root)->Node_Id)] = *root;
    *root = node;
}

// Frees children first, then the samples, then the node: the tree owns every sample given to
// ot_ins.
void ot_free_subtree(ot_node_struct* node)
{
    for (ot_node_struct* child : node->Octants)
        if (child != nullptr)
            ot_free_subtree(child);
    while (node->Samples != nullptr) {
        // Read before the block is freed, since the link lives in it.
        ot_block_struct* next = node->Samples->Next_Block;
        Delete_Counted(node->Samples);
        node->Samples = next;
    }
    Delete_Counted(node);
}

// A unit vector as three bytes: -1 gives 00, 0 gives 7f and 1 gives fe. A component beyond those ends is
// held to them, and one that is not a number (the normal of a surface scaled past every limit) is 0.
long Pack_Component(double v)
{
    // The NaN test has to come first: clamp would pass a NaN on, and converting that to an integer
    // is undefined.
    v = std::isnan(v) ? 0.0 : std::clamp(v, -1.0, 1.0);
    // The cast truncates, so the added fraction makes it round to nearest: 0 becomes 127.499999
    // and then 127.
    return static_cast<long>((v + 1.0) * 0.5 * 254.0 + 0.499999);
}

bool Is_Hex_Triple(const char* text, long out[3])
{
    if (std::strlen(text) != 6)
        return false;
    // sscanf alone would accept blanks or a sign within a pair, so each character is checked
    // beforehand.
    for (int i = 0; i < 6; i++)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    return std::sscanf(text, "%02lx%02lx%02lx", &out[0], &out[1], &out[2]) == 3;
}

// Reverses Pack_Component and normalises, because rounding to bytes changes the length. The triple
// 7f7f7f unpacks to exactly zero and is returned as it is, avoiding a division by zero.
Vector Unpack_Triple(const long bytes[3])
{
    const Vector v(2.0 * bytes[0] / 254.0 - 1.0, 2.0 * bytes[1] / 254.0 - 1.0, 2.0 * bytes[2] / 254.0 - 1.0);
    const double length = Length(v);
    return length > 0.0 ? v / length : v;
}

bool Write_Sample(ot_block_struct* sample, void* data)
{
    return ot_write_block(sample, static_cast<std::FILE*>(data));
}

// One "C" line into a new sample; false when a field is missing or unusable.
bool Read_Sample_Line(const std::string& line, long& read)
{
    long depth = 0;
    double x, y, z;
    float r, g, b, mean, closest;
    char normal_text[64] = {}, direction_text[64] = {};
    // The whole line is at hand, so each token has room; the triples are checked for exactly six digits.
    if (line.size() >= 200 || std::sscanf(line.c_str(), "C%ld %lf %lf %lf %63s %f %f %f %f %f %63s", &depth, &x, &y, &z,
                                          normal_text, &r, &g, &b, &mean, &closest, direction_text) != 11)
        return false;
    long normal_bytes[3], direction_bytes[3];
    if (!Is_Hex_Triple(normal_text, normal_bytes) || !Is_Hex_Triple(direction_text, direction_bytes))
        return false;
    // sscanf also reads "nan" and "inf" as numbers.
    for (double value : {x, y, z, static_cast<double>(r), static_cast<double>(g), static_cast<double>(b),
                         static_cast<double>(mean), static_cast<double>(closest)})
        if (!std::isfinite(value))
            return false;
    if (!(mean > 0.0f))
        return false;

    const Vector point(x, y, z);
    // The file holds no cell, so it is derived from the mean distance and the error bound in force
    // while reading; another bound can file the same sample in a different cell.
    const double reach = opts.Radiosity_Saved_Error_Bound * mean;
    const Vector half(reach, reach, reach);
    ot_id_struct id;
    if (!ot_index_box(point - half, point + half, id))
        return false;
    // Allocated only after every check has passed, so the early returns have nothing to free.
    auto* sample = New_Counted<ot_block_struct>("octree node from file");
    sample->Trace_Depth = static_cast<short>(depth);
    sample->Sample_Point = point;
    sample->Sample_Normal = Unpack_Triple(normal_bytes);
    sample->Irradiance[0] = r;
    sample->Irradiance[1] = g;
    sample->Irradiance[2] = b;
    sample->Mean_Distance = mean;
    sample->Closest_Distance = closest;
    sample->Closest_Direction = Unpack_Triple(direction_bytes);
    ot_ins(&ot_root, sample, id);
    read++;
    return true;
}

}  // namespace

// Finds a cell whose extent holds the box, starting near the box's own size and moving to larger
// cells until one fits. For a box from 0 to 3 on each axis the size starts at 2; cell 5000000
// covers [-1, 3) and misses the end, cell 5000001 starts at 1, so the parent of size 4, cell
// 2500000 covering [-2, 6), is chosen. Returns false, leaving id untouched, for input that is not
// finite or too large.
bool ot_index_box(const Vector& low, const Vector& high, ot_id_struct& id)
{
    const float dx = static_cast<float>(high.x - low.x);
    const float dy = static_cast<float>(high.y - low.y);
    const float dz = static_cast<float>(high.z - low.z);
    float m = dx > dy ? dx : dy;
    m = m > dz ? m : dz;
    // The corners are tested as well as m, because the comparisons above can drop a NaN extent.
    if (!std::isfinite(m) || !std::isfinite(low.x) || !std::isfinite(low.y) || !std::isfinite(low.z) ||
        !std::isfinite(high.x) || !std::isfinite(high.y) || !std::isfinite(high.z))
        return false;
    // The largest power of two not above the extent; a box of no extent starts from the smallest size.
    float size = std::bit_cast<float>(std::bit_cast<uint32_t>(m) & 0xFF800000u);
    if (!(size >= MIN_CELL_SIZE))
        size = MIN_CELL_SIZE;
    const double M = std::max({std::fabs(low.x), std::fabs(low.y), std::fabs(low.z)});
    // Doubles the size until the cell numbers fit. Even at the origin 1e7 / (1/128) is 1.28e9, so
    // the size there becomes at least 1/64.
    while ((M + SPACE_SHIFT) / size > MAX_CELL_COORDINATE)
        size *= 2.0f;

    ot_id_struct base;
    base.Cell_X = static_cast<int>(std::floor((low.x + SPACE_SHIFT) / size));
    base.Cell_Y = static_cast<int>(std::floor((low.y + SPACE_SHIFT) / size));
    base.Cell_Z = static_cast<int>(std::floor((low.z + SPACE_SHIFT) / size));
    base.Size_Exponent = Exponent_Of(size);
    for (;;) {
        // The base cell holds the low corner, but a box reaching further up may fit only a
        // neighbour one step higher on some axes.
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 2; j++)
                for (int k = 0; k < 2; k++) {
                    ot_id_struct cell = base;
                    cell.Cell_X += i;
                    cell.Cell_Y += j;
                    cell.Cell_Z += k;
                    if (Box_In_Node(low, high, cell)) {
                        id = cell;
                        return true;
                    }
                }
        ot_id_struct parent;
        ot_parent(parent, base);
        base = parent;
        // A box near the end of the double range would need a cell larger than any double.
        if (!std::isfinite(Size_Of(base.Size_Exponent)))
            return false;
    }
}

bool ot_index_sphere(const Vector& centre, double radius, ot_id_struct& id)
{
    const Vector half(radius, radius, radius);
    return ot_index_box(centre - half, centre + half, id);
}

// Halves the cell numbers and doubles the size. For cells from 0 up the parent's extent encloses
// the child's, which lets a search drop a whole subtree once the point is outside its top node.
void ot_parent(ot_id_struct& parent, const ot_id_struct& child)
{
    auto up = [](int c) { return c > 0 ? c / 2 : (c + 1) / 2; };
    parent.Size_Exponent = child.Size_Exponent + 1;
    parent.Cell_X = up(child.Cell_X);
    parent.Cell_Y = up(child.Cell_Y);
    parent.Cell_Z = up(child.Cell_Z);
}

// A cell reaches half its size beyond itself on both sides, so neighbours overlap: with size 2,
// cell 5000000 covers [-1, 3) and cell 5000001 covers [1, 5). Written so that a NaN coordinate is
// outside.
bool ot_point_in_node(const Vector& point, const ot_id_struct& id)
{
    const double size = Size_Of(id.Size_Exponent);
    const double coordinates[3] = {point.x, point.y, point.z};
    const int cells[3] = {id.Cell_X, id.Cell_Y, id.Cell_Z};
    for (int a = 0; a < 3; a++) {
        const double low = size * cells[a] - SPACE_SHIFT - size / 2.0;
        const double high = size * cells[a] - SPACE_SHIFT + 1.5 * size;
        if (!(coordinates[a] >= low && coordinates[a] < high))
            return false;
    }
    return true;
}

// Files the sample under exactly the cell id and takes ownership of it. The root may be replaced
// by a larger one on the way, so callers must pass the address of their root pointer.
void ot_ins(ot_node_struct** root, ot_block_struct* sample, const ot_id_struct& id)
{
    if (*root == nullptr)
        *root = New_Node(id);
    while ((*root)->Node_Id.Size_Exponent < id.Size_Exponent)
        ot_newroot(root);

    // Cells can be compared only at equal size, so the id is first raised to the root's size.
    ot_id_struct raised = id;
    while (raised.Size_Exponent < (*root)->Node_Id.Size_Exponent) {
        ot_id_struct parent;
        ot_parent(parent, raised);
        raised = parent;
    }
    // Root and id now rise together, one size per turn, until they share an ancestor. Halving
    // brings them together: cells 5 and 9 on an axis go 2 and 4, 1 and 2, 0 and 1, then both 0.
    while (!Same_Cell(raised, (*root)->Node_Id)) {
        ot_newroot(root);
        ot_id_struct parent;
        ot_parent(parent, raised);
        raised = parent;
    }

    ot_node_struct* node = *root;
    while (node->Node_Id.Size_Exponent > id.Size_Exponent) {
        // A cell knows only its parent, so the ancestor just under the node is found by climbing
        // from id again at each level.
        ot_id_struct below = id;
        while (below.Size_Exponent < node->Node_Id.Size_Exponent - 1) {
            ot_id_struct parent;
            ot_parent(parent, below);
            below = parent;
        }
        // A reference to the slot, so that a new node is linked in by the assignment.
        ot_node_struct*& child = node->Octants[Octant(below)];
        if (child == nullptr)
            child = New_Node(below);
        node = child;
    }
    sample->Next_Block = node->Samples;
    node->Samples = sample;
}

// Visits the children before the node's own samples and stops at the first false from the
// callback, which it passes up. The node must not be null.
bool ot_traverse(ot_node_struct* node, ot_callback callback, void* data)
{
    for (ot_node_struct* child : node->Octants)
        if (child != nullptr && !ot_traverse(child, callback, data))
            return false;
    for (ot_block_struct* sample = node->Samples; sample != nullptr; sample = sample->Next_Block)
        if (!callback(sample, data))
            return false;
    return true;
}

// Offers the samples of the given depth from nodes whose extent holds the point. Extents overlap,
// so several children may be entered. The starting node is not tested, and a sample offered may
// still be too far away, so the callback has to judge the distance itself.
bool ot_dist_traverse(ot_node_struct* node, const Vector& point, int level, ot_callback callback, void* data)
{
    for (ot_node_struct* child : node->Octants)
        if (child != nullptr && ot_point_in_node(point, child->Node_Id) &&
            !ot_dist_traverse(child, point, level, callback, data))
            return false;
    for (ot_block_struct* sample = node->Samples; sample != nullptr; sample = sample->Next_Block)
        if (sample->Trace_Depth == level && !callback(sample, data))
            return false;
    return true;
}

// Clears the pointer too, so that a later ot_ins starts a new tree.
void ot_free_tree(ot_node_struct** root)
{
    if (*root != nullptr)
        ot_free_subtree(*root);
    *root = nullptr;
}

bool ot_write_block(const ot_block_struct* sample, std::FILE* file)
{
    // Only depth 1 goes to the file; the others report success, since false would end the
    // traversal.
    if (sample->Trace_Depth != 1)
        return true;
    const Vector& n = sample->Sample_Normal;
    const Vector& d = sample->Closest_Direction;
    // The field order must match the sscanf in Read_Sample_Line. %g keeps six significant digits,
    // so a coordinate of 123456.789 comes back as 123457.
    return std::fprintf(file, "C%ld\t%g\t%g\t%g\t%02lx%02lx%02lx\t%.4f\t%.4f\t%.4f\t%g\t%g\t%02lx%02lx%02lx\n",
                        static_cast<long>(sample->Trace_Depth), sample->Sample_Point.x, sample->Sample_Point.y,
                        sample->Sample_Point.z, Pack_Component(n.x), Pack_Component(n.y), Pack_Component(n.z),
                        static_cast<double>(sample->Irradiance[0]), static_cast<double>(sample->Irradiance[1]),
                        static_cast<double>(sample->Irradiance[2]), static_cast<double>(sample->Mean_Distance),
                        static_cast<double>(sample->Closest_Distance), Pack_Component(d.x), Pack_Component(d.y),
                        Pack_Component(d.z)) > 0;
}

// An empty tree counts as saved, with nothing written. The file stays open for the caller.
bool ot_save_tree(ot_node_struct* root, std::FILE* file)
{
    if (file == nullptr || (root != nullptr && !ot_traverse(root, Write_Sample, file)) || std::ferror(file)) {
        Warning(0, "Bad radiosity cache file handle");
        return false;
    }
    return true;
}

// Returns false only for a null file; a file without one usable sample still gives true, with a
// different message.
bool ot_read_file(std::FILE* file)
{
    if (file == nullptr)
        return false;
    Radiosity_Gather_Total = Colour();
    Radiosity_Gather_Total_Count = 0;
    long read = 0;
    std::string line;
    // The end of file is handled like a line end, so a last line without a newline is still read.
    for (int c = std::fgetc(file);; c = std::fgetc(file)) {
        if (c != EOF && c != '\n') {
            // A line too long for any field is kept short; it is skipped below.
            if (line.size() < 1024)
                line.push_back(static_cast<char>(c));
            continue;
        }
        if (!line.empty()) {
            switch (line[0]) {
            case 'B': {
                double brightness = 0.0;
                if (std::sscanf(line.c_str(), "B%lf", &brightness) == 1 && std::isfinite(brightness))
                    opts.Radiosity_Brightness = brightness;
                break;
            }
            case 'C':
                // The result is ignored on purpose of the loop: a bad line is passed over and the
                // remaining ones still load.
                Read_Sample_Line(line, read);
                break;
            case 'P':
                opts.Radiosity_Preview_Done = 1;
                break;
            default:
                break;
            }
        }
        line.clear();
        if (c == EOF)
            break;
    }
    if (read > 0)
        Status_Info("\nReloaded %ld values from radiosity cache file.", read);
    else
        Status_Info("\nUnable to read any values from the radiosity cache file.");
    return true;
}
