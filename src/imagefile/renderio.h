// The render output: the output format and file name chosen from the options, the output image of the
// current frame, the finished lines and pixels of the row loops on their way to the file and the preview,
// and the read-back of a partial file when a render is continued. Every image format is a subclass of one
// abstract class that writes an image line by line and reads a partial file back line by line.
#pragma once

#include <memory>
#include <string>

#include "foundation/colour.h"
#include "texture/image.h"  // the format codes of Output_File_Handle_Type, IMAGE_FILE_TGA and so on

class qvx_ostream_class;

constexpr int GRAY16_OUTPUT_TYPE_FLAG = 0x1000;  // the scene's hf_gray_16; not a format

// The output name fields hold this many characters with their terminator; only a numbered name is cut
// to it, with a warning, and its frame number and extension are always kept.
constexpr size_t OUTPUT_NAME_FIELD_SIZE = 150;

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
    virtual int Line() { return line; }
    virtual int Width() { return width; }
    virtual int Height() { return height; }

    bool Valid() const { return valid; }
    // A partial file of this program's own that cannot be read back: the render starts anew over it.
    bool Renders_Anew() const { return renders_anew; }
    // An interrupted read-back leaves the partial file as a later continuation will look for it.
    virtual void Abandon_Read_Back() {}

protected:
    Image_File_Class(const char* name, int width, int height, int mode, int line)
        : filename(name != nullptr ? name : ""), mode(mode), width(width), height(height), line(line)
    {
    }
    Image_File_Class(const Image_File_Class&) = delete;
    Image_File_Class& operator=(const Image_File_Class&) = delete;

    // Each format opens its file(s) for one of the three modes.
    virtual void Open_Read() = 0;
    virtual void Open_Write() = 0;
    virtual void Open_Append() = 0;
    // Called at the end of each format's constructor, once its own fields are set.
    void Open_For_Mode()
    {
        switch (mode) {
        case IMAGE_MODE_READ:
            Open_Read();
            break;
        case IMAGE_MODE_WRITE:
            Open_Write();
            break;
        case IMAGE_MODE_APPEND:
            Open_Append();
            break;
        default:
            break;
        }
    }

    bool valid = false;    // set once the constructor has opened its file(s)
    bool renders_anew = false;
    std::string filename;  // as given to the constructor
    int mode;              // an Image_Mode
    int width;             // pixels per line
    int height;            // lines
    int line;              // the next line to read back, counted from the top
};

extern Image_File_Class* Output_File;   // the open output image of the current frame; null between frames
extern std::string Actual_Output_Name;  // the full path of the current frame's output file

// Once per run, after the options are final: the format code, and the output name completed with the
// scene name and the format's extension.
void init_output_file_handle();
// Before every frame: the output name with the frame number of an animation, and its full path.
void setup_output_file_name();
// After parsing: opens the frame's output image, or the partial file of a continued render for reading.
void open_output_file();
// Reads the finished lines of the partial file back, shows them, sets the resume row and reopens the file
// for appending; returns the reopened image.
Image_File_Class* Read_Rendered_Part(const char* name);
// The object of the format that `type` selects, or null when no format matches or it could not open.
Image_File_Class* Open_Image(int type, const char* name, int width, int height, int mode, int line);
void destroy_output_file_handle();
// A writer's release: its stream, when open, is flushed, closed (a standard stream is flushed, never
// closed) and let go. False when what was written did not all reach the file; the image then stops being
// the frame's output, so that the error the caller raises does not release it a second time.
bool Close_Image_Output(std::unique_ptr<qvx_ostream_class>& out, const Image_File_Class* image);

// The row loops' ends: a finished line to the file, the previous row at the end of each row, and every
// finished pixel to the preview.
void Compensate_For_Alpha_AA(Colour& dst, const Colour& src);
void output_single_image_line_with_alpha_correction(Colour* line, int y);
void output_prev_image_line_and_advance(int y);
void plot_pixel(int x, int y, const Colour& colour);

// Shared by the writers. A channel in [0, 1] scaled to 0..scale and truncated; what is not a number or
// below 0 gives 0. The writers take the result modulo their sample range.
// Truncating a positive value is taking its floor, so no floor is needed.
inline long Scaled_Channel(double value, double scale)
{
    const double scaled = value * scale;
    if (!(scaled > 0.0))
        return 0;
    return scaled < 1e9 ? static_cast<long>(scaled) : 1000000000L;
}

// The grey value of hf_gray_16 output, 0.3 red + 0.59 green + 0.11 blue. Weighed in hundredths so that
// white gives exactly 1 (the three weights summed in double fall just short of it).
inline double Grey_Value(const Colour& colour)
{
    return (30.0 * colour[pRED] + 59.0 * colour[pGREEN] + 11.0 * colour[pBLUE]) / 100.0;
}

inline long Grey_16(const Colour& colour)
{
    return Scaled_Channel(Grey_Value(colour), 65535.0) & 0xFFFF;
}

// A byte of a partial file as a channel; 255 times the result truncates back to the byte, for all 256.
inline float Byte_Channel(int byte)
{
    return static_cast<float>(byte) * (1.0f / 255.0f);
}
