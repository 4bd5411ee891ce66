// Density files: loading the big-endian header and the voxels, sharing the grid, and the lookup.
#include "texture/densfile.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "foundation/file_qvx.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "texture/pattern.h"

namespace {

constexpr double BYTE_SCALE = 0.00392156862745098;  // 1 / 255

[[noreturn]] void Short_File()
{
    Error("Error reading density_file");
}

// The high byte comes first, so bytes 1 and 44 give 300. The two reads are separate statements
// because the operands of a single sum could be evaluated in either order.
size_t readushort(qvx_istream_class& file)
{
    const int high = file.Read_Byte();
    const int low = file.Read_Byte();
    if (!file || high < 0 || low < 0)
        Short_File();
    return static_cast<size_t>(high) * 256 + static_cast<size_t>(low);
}

// The bytes left after the header, or the maximum when the stream cannot tell.
size_t Bytes_Left(qvx_istream_class& file)
{
    const long here = file.tellg();
    // The maximum lets the caller's size check pass; a file that is too short is then caught while
    // its rows are read.
    if (here < 0 || !file.seekg(0, SEEK_END))
        return std::numeric_limits<size_t>::max();
    const long end = file.tellg();
    // The position must go back to the first voxel, since the caller goes on reading from here.
    file.seekg(here, SEEK_SET);
    if (end < here || !file)
        return std::numeric_limits<size_t>::max();
    return static_cast<size_t>(end - here);
}

// x runs fastest, then y, then z: in a grid 4 wide and 3 high, voxel (1, 2, 1) is byte (1 * 3 + 2)
// * 4 + 1 = 21. Bytes 0 to 255 become 0 to 1. The indices are not checked here, so callers must
// keep them below the sizes.
double Voxel(const Density_File_Data_Struct& data, size_t i, size_t j, size_t k)
{
    return data.Density[(k * data.Size_Y + j) * data.Size_X + i] * BYTE_SCALE;
}

// The lower index and the fraction along one axis of the trilinear lookup.
struct Axis_Step
{
    size_t low, high;
    double fraction;
};

// The coordinate is stretched over size - 1 steps, so 0 falls on the first voxel and values near 1
// approach the last. With size 5, 0.6 becomes 2.4: voxels 2 and 3 with fraction 0.4.
Axis_Step Trilinear_Axis(double coordinate, size_t size)
{
    const double scaled = coordinate * static_cast<double>(size - 1);
    const size_t low = static_cast<size_t>(scaled);
    // An axis of one voxel has no second voxel to blend with.
    const size_t high = low + 1 < size ? low + 1 : size - 1;
    return {low, high, scaled - std::floor(scaled)};
}

double Trilinear(const Density_File_Data_Struct& data, double x, double y, double z)
{
    const Axis_Step ax = Trilinear_Axis(x, data.Size_X);
    const Axis_Step ay = Trilinear_Axis(y, data.Size_Y);
    const Axis_Step az = Trilinear_Axis(z, data.Size_Z);
    const double fx = ax.fraction, fy = ay.fraction, fz = az.fraction;
    // The eight weights add up to 1, so the result stays within the range of the corner voxels,
    // apart from rounding.
    return Voxel(data, ax.low, ay.low, az.low) * (1 - fx) * (1 - fy) * (1 - fz) +
           Voxel(data, ax.high, ay.low, az.low) * fx * (1 - fy) * (1 - fz) +
           Voxel(data, ax.low, ay.high, az.low) * (1 - fx) * fy * (1 - fz) +
           Voxel(data, ax.high, ay.high, az.low) * fx * fy * (1 - fz) +
           Voxel(data, ax.low, ay.low, az.high) * (1 - fx) * (1 - fy) * fz +
           Voxel(data, ax.high, ay.low, az.high) * fx * (1 - fy) * fz +
           Voxel(data, ax.low, ay.high, az.high) * (1 - fx) * fy * fz +
           Voxel(data, ax.high, ay.high, az.high) * fx * fy * fz;
}

// Here the axis is cut into size equal cells, not size - 1 steps: with size 4, 0.6 becomes 2.4 and
// picks voxel 2.
double Nearest(const Density_File_Data_Struct& data, double x, double y, double z)
{
    const auto i = static_cast<size_t>(x * static_cast<double>(data.Size_X));
    const auto j = static_cast<size_t>(y * static_cast<double>(data.Size_Y));
    const auto k = static_cast<size_t>(z * static_cast<double>(data.Size_Z));
    // An axis of size 0 gives index 0, which is refused here before any voxel is read.
    if (i >= data.Size_X || j >= data.Size_Y || k >= data.Size_Z)
        return 0.0;
    return Voxel(data, i, j, k);
}

// The upper end is open so that a scaled coordinate stays below the size. A NaN fails both
// comparisons and counts as outside.
bool In_Unit_Cube(double c)
{
    return c >= 0.0 && c < 1.0;
}

}  // namespace

Density_file_Struct* Create_Density_File()
{
    auto* handle = New_Counted<Density_file_Struct>("density file");
    handle->Data = New_Counted<Density_File_Data_Struct>("density file data");
    return handle;
}

// The copy has its own Interpolation but shares the grid record, so a grid read through one handle
// is seen by the others that share it.
Density_file_Struct* Copy_Density_File(const Density_file_Struct* handle)
{
    if (handle == nullptr)
        return nullptr;
    auto* copy = New_Counted<Density_file_Struct>("density file");
    copy->Interpolation = handle->Interpolation;
    copy->Data = handle->Data;
    if (copy->Data != nullptr)
        copy->Data->References++;
    return copy;
}

void Destroy_Density_File(Density_file_Struct* handle)
{
    if (handle == nullptr)
        return;
    Density_File_Data_Struct* data = handle->Data;
    // The voxels belong to the shared record and go with its last handle; they are freed first
    // because the record holds their only pointer.
    if (data != nullptr && --data->References == 0) {
        Free_Counted_Array(data->Density);
        Delete_Counted(data);
    }
    Delete_Counted(handle);
}

void Read_Density_File(Density_file_Struct* handle)
{
    if (handle == nullptr || handle->Data == nullptr || handle->Data->Name.empty())
        return;
    Density_File_Data_Struct& data = *handle->Data;
    std::unique_ptr<qvx_istream_class> file(Locate_File(data.Name.c_str(), FILE_TYPE_DENSITY, nullptr, true));
    if (file == nullptr)
        Error("Cannot read media density file.");

    // The sizes must be read before Bytes_Left is called, which measures from the current
    // position.
    const size_t sx = readushort(*file);
    const size_t sy = readushort(*file);
    const size_t sz = readushort(*file);
    const size_t count = sx * sy * sz;  // at most 65535^3: no overflow
    // A file cut short is refused before the grid is allocated, so a tiny file never asks for much memory.
    if (count > Bytes_Left(*file))
        Short_File();

    unsigned char* voxels = New_Counted_Array<unsigned char>(count, "media density file data");
    // The file holds the voxels in the order Voxel expects, so each row of sx bytes is read
    // straight into its place.
    for (size_t row = 0; row < sy * sz; row++) {
        if (!file->read(voxels + row * sx, sx)) {
            // Short_File does not return, so the new array has to be released before the call.
            Free_Counted_Array(voxels);
            Short_File();
        }
    }
    // The old grid is replaced only after every row has been read. Sizes and voxels change
    // together because Voxel computes its index from those sizes.
    Free_Counted_Array(data.Density);
    data.Size_X = sx;
    data.Size_Y = sy;
    data.Size_Z = sz;
    data.Density = voxels;
}

double Density_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    const Density_file_Struct* handle = pattern->Vals.Density_File;
    if (handle == nullptr || handle->Data == nullptr || handle->Data->Density == nullptr)
        return 0.0;
    // This test must precede the lookups, which convert the scaled coordinates to unsigned indices
    // and cannot take negative ones.
    if (!In_Unit_Cube(p.x) || !In_Unit_Cube(p.y) || !In_Unit_Cube(p.z))
        return 0.0;
    const Density_File_Data_Struct& data = *handle->Data;
    switch (handle->Interpolation) {
    case 0:
        return Nearest(data, p.x, p.y, p.z);
    case 1:
        return Trilinear(data, p.x, p.y, p.z);
    default:
        return 0.0;
    }
}
