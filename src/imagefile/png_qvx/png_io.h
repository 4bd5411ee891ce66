// What the PNG output and the PNG reader share of libpng: the callbacks on the system's own streams, and
// the calls that set a recovery point. libpng reports errors by a long jump: every function here that sets
// a recovery point holds no object with a destructor, and does nothing but the library calls.
#pragma once

#include <cstddef>
#include <png.h>

namespace png_qvx {

// Errors and warnings: shown when the error pointer is set; an error returns to the recovery point.
void png_qvx_err(png_structp png, png_const_charp message);
void png_qvx_warn(png_structp png, png_const_charp message);
// The io pointer of a reader is its input stream.
void png_qvx_read_data(png_structp png, png_bytep buffer, size_t length);
// The io pointer of a writer is the address of the output stream pointer, so that the output can be
// redirected.
void png_qvx_write_data(png_structp png, png_bytep data, size_t length);
void png_qvx_flush_data(png_structp png);

struct Png_Header
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 8;
    int colour_type = PNG_COLOR_TYPE_RGB;
    int interlace = PNG_INTERLACE_NONE;
    bool has_sbit = false;
    png_color_8 sbit{};
    bool has_gamma = false;
    png_fixed_point gamma = PNG_FP_1;
    bool has_offsets = false;
    png_int_32 x_offset = 0;
    png_int_32 y_offset = 0;
    int offset_unit = PNG_OFFSET_PIXEL;
};

// Each is false when libpng raised an error.
bool Write_Png_Header(png_structp png, png_infop info, const Png_Header* header);
bool Read_Png_Header(png_structp png, png_infop info, Png_Header* header);
bool Read_Png_Row(png_structp png, unsigned char* row);
bool Write_Png_Chunk(png_structp png, const char* chunk, const unsigned char* data, size_t length);

}  // namespace png_qvx
