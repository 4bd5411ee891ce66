// An image read from a file and held in memory for image maps, bump maps, material maps, image patterns
// and height fields: its size, its palette or its colour rows, and how it is mapped. The image readers
// fill the size, the palette and the rows of a record made for them.
#pragma once

#include "foundation/vector.h"

// File_Type codes: the format an image was read from, one bit each, so that a use mask can name the
// formats it accepts. The output formats use the same codes.
constexpr int IMAGE_FILE_GIF = 1;
constexpr int IMAGE_FILE_POT = 2;
constexpr int IMAGE_FILE_SYS = 4;  // the system format, which is Targa
constexpr int IMAGE_FILE_IFF = 8;
constexpr int IMAGE_FILE_TGA = 16;
constexpr int IMAGE_FILE_PGM = 64;
constexpr int IMAGE_FILE_PPM = 128;
constexpr int IMAGE_FILE_PNG = 256;
constexpr int IMAGE_FILE_JPEG = 512;
constexpr int IMAGE_FILE_TIFF = 1024;
constexpr int IMAGE_FILE_MASK = 0x7ff;

// Bits of Image_Type beside the caller's use mask.
constexpr int IMAGE_DISPLAY_GAMMA_FLAG = 0x800;  // use mask: convert a PNG to the display gamma
constexpr int IMAGE_HEIGHT_FIELD_FLAG = 0x1000;  // use mask: keep 16-bit grey for a height field
constexpr int IMAGE_16BIT_FLAG = 0x20000;        // rows of 16-bit values
constexpr int IMAGE_GREY_FLAG = 0x40000;         // with IMAGE_16BIT_FLAG: one grey row per line

// One palette entry, each channel 0 to 255.
struct Image_Colour
{
    unsigned short Red = 0;
    unsigned short Green = 0;
    unsigned short Blue = 0;
    unsigned short Filter = 0;
    unsigned short Transmit = 0;
};

// One line of a true-colour image: a row of each channel; Transmit is null when the file has no alpha.
struct Image_Line
{
    unsigned char* Red = nullptr;
    unsigned char* Green = nullptr;
    unsigned char* Blue = nullptr;
    unsigned char* Transmit = nullptr;
};

struct Image16_Line
{
    unsigned short* Red = nullptr;
    unsigned short* Green = nullptr;
    unsigned short* Blue = nullptr;
    unsigned short* Transmit = nullptr;
};

// The pixel rows, one entry per line from the top, of the kind the record's palette and flags say.
union Image_Data
{
    unsigned char** Map_Lines;      // with a palette: a row of indices, each below Colour_Map_Size
    Image_Line* RGB_Lines;          // 8-bit colour
    Image16_Line* RGB16_Lines;      // IMAGE_16BIT_FLAG
    unsigned short** Grey16_Lines;  // IMAGE_16BIT_FLAG and IMAGE_GREY_FLAG
};

// Every field starts as 0 or null, so that a record no reader has filled reads as an empty image.
struct Image_Struct
{
    int References = 1;
    int Map_Type = 0;
    int File_Type = 0;
    int Image_Type = 0;  // the use mask and the 16-bit flags
    int Interpolation_Type = 0;
    int Pixel_Width = 0;
    int Pixel_Height = 0;
    int Colour_Map_Size = 0;  // 0 for a true-colour image
    char Once = 0;
    char Use_Colour = 0;
    Vector Gradient_Vector{1.0, -1.0, 0.0};
    float Width = 0.0f;  // one repetition, in pixels
    float Height = 0.0f;
    UV_Vect Image_Offset;
    double All_Filter = 0.0;
    double All_Transmit = 0.0;
    Image_Colour* Colour_Map = nullptr;
    Image_Data Data{nullptr};
    unsigned char* Pixel_Block = nullptr;  // once packed: every row of Data lies in this one allocation
};
