// The height field: a surface over a grid of 16-bit heights from an image, each cell split into two
// triangles, and the solid below it down to a floor. The grid lives in its own frame (x the column, z the
// row, y the raw height 0 to 65535), which Trans maps into the scene. Cells are grouped into blocks with
// their height ranges; a ray walks the blocks, then the cells of a block whose range it crosses.
#pragma once

#include <vector>

#include "foundation/objects.h"
#include "foundation/qvx_mem.h"

struct Image_Struct;

struct HField_Block_Struct
{
    int Min_X = 0, Max_X = 0, Min_Z = 0, Max_Z = 0;  // cells, inclusive
    double Min_Y = 0.0, Max_Y = 0.0;                 // heights, with a margin
};

struct HField_Cache_Struct
{
    double X = 0.0, Z = 0.0;  // local x and z of a hit
    Vector Normal;            // of its triangle, not normalised
};

inline constexpr int HFIELD_CACHE_SIZE = 16;

// The grid, shared by the copies of a height field.
struct HField_Data_Struct
{
    int References = 1;
    int Normal_Cache_Count = 0;  // entries filled by the current ray
    int Max_Cell_X = 0;          // the last cell column: width - 2
    int Max_Cell_Z = 0;          // the last cell row: height - 2
    unsigned short Min_Height = 0, Max_Height = 0;
    int Blocks_X = 0, Blocks_Z = 0;
    int Block_Size_X = 0, Block_Size_Z = 0;
    // Row z of the grid from the image's last line up, Max_Cell_X + 2 heights each.
    std::vector<unsigned short, Counting_Allocator<unsigned short>> Heights;
    // Smoothed fields only: per vertex the unit normal times 32767, three shorts.
    std::vector<short, Counting_Allocator<short>> Normals;
    HField_Cache_Struct Normal_Cache[HFIELD_CACHE_SIZE];
    std::vector<HField_Block_Struct, Counting_Allocator<HField_Block_Struct>> Blocks;  // row by row

    int Row_Length() const { return Max_Cell_X + 2; }
    unsigned short H(int x, int z) const { return Heights[static_cast<size_t>(z) * Row_Length() + x]; }
};

struct HField_Struct : Object_Struct
{
    Vector Bounding_Corner1{-1.0, -1.0, -1.0};  // y: the floor of the solid
    Vector Bounding_Corner2{1.0, 1.0, 1.0};     // y: the largest height plus 0.001
    HField_Data_Struct* Grid_Data = nullptr;

    static constexpr const char* What = "height field";  // the allocation
};

extern const Methods_Struct HField_Methods;

HField_Struct* Create_HField();
// The grid from the image (at least 2 by 2 pixels), the vertex normals of a smoothed field and the blocks.
void Compute_HField(HField_Struct* hfield, const Image_Struct* image);
void Compute_HField_BBox(HField_Struct* hfield);
