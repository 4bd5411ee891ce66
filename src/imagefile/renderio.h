// The render output: the output format and file name chosen from the options, and the output image of the
// current frame. Every image format is a subclass of one abstract class that writes an image line by line
// and reads a partial file back line by line for a continued render.
#pragma once

#include <string>

#include "foundation/colour.h"

// Format codes of Output_File_Handle_Type; one bit each.
constexpr int IMAGE_FILE_SYS = 4;  // the system format, which is Targa
constexpr int IMAGE_FILE_TGA = 16;
constexpr int IMAGE_FILE_PPM = 128;
constexpr int IMAGE_FILE_PNG = 256;
constexpr int IMAGE_FILE_JPEG = 512;
constexpr int GRAY16_OUTPUT_TYPE_FLAG = 0x1000;  // the scene's hf_gray_16; not a format

enum Image_Mode : int
{
    IMAGE_MODE_READ = 0,    // read a partial file back
    IMAGE_MODE_WRITE = 1,   // create and write
    IMAGE_MODE_APPEND = 2,  // reopen a partial file and append after the lines read back
};

class Image_File_Class
{
public:
    virtual ~Image_File_Class() = default;
    virtual void Write_Line(Colour* row) = 0;
    virtual int Read_Line(Colour* row) = 0;  // 1 a whole line, 0 a clean end, -1 a damaged file
    virtual int Line() = 0;
    virtual int Width() = 0;
    virtual int Height() = 0;

protected:
    Image_File_Class() = default;
    Image_File_Class(const Image_File_Class&) = delete;
    Image_File_Class& operator=(const Image_File_Class&) = delete;
};

extern Image_File_Class* Output_File;   // the open output image of the current frame; null between frames
extern std::string Actual_Output_Name;  // the full path of the current frame's output file

// Once per run, after the options are final: the format code, and the output name completed with the
// scene name and the format's extension.
void init_output_file_handle();
// Before every frame: the output name with the frame number of an animation, and its full path.
void setup_output_file_name();
