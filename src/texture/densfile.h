// Density files: a grid of byte voxels mapped onto the unit cube, shared by every pattern that names the
// file, and the density_file pattern that looks it up, nearest or trilinear.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/vector.h"

struct Pattern_Struct;

// The grid, shared by all copies of a handle. Voxels are one block, x fastest, then y, then z.
struct Density_File_Data_Struct
{
    int References = 1;
    std::string Name;  // as the scene gives it; empty: nothing to read
    size_t Size_X = 0;
    size_t Size_Y = 0;
    size_t Size_Z = 0;
    unsigned char* Density = nullptr;  // Size_X * Size_Y * Size_Z voxels, owned; null before loading
};

// The handle a pattern holds.
struct Density_file_Struct
{
    int Interpolation = 0;  // 0 nearest voxel, 1 trilinear
    Density_File_Data_Struct* Data = nullptr;
};

Density_file_Struct* Create_Density_File();
// A new handle sharing the grid; null gives null.
Density_file_Struct* Copy_Density_File(const Density_file_Struct* handle);
// Drops the handle's share of the grid; the last one frees it. Null does nothing.
void Destroy_Density_File(Density_file_Struct* handle);
// Loads the grid named by the data's Name: fatal "Cannot read media density file." when it cannot be
// opened, "Error reading density_file" for a file cut short. Nothing for a null handle or an empty name.
void Read_Density_File(Density_file_Struct* handle);

// The voxel value in [0, 1] at a point of the unit cube; 0 outside it or without a grid.
double Density_Pattern(const Vector& EPoint, const Pattern_Struct* pattern);
