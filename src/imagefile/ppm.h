// Portable pixmap output: binary PPM of 8 or 16 bits per channel, or binary 16-bit PGM for height fields;
// an 8-bit PPM partial file is read back and reopened for appending when a render is continued. And the
// reader of PPM images (plain and binary) for image maps.
#pragma once

#include <memory>
#include <vector>

#include "imagefile/renderio.h"

class qvx_istream_class;
class qvx_ostream_class;
struct Image_Struct;

// Reads a P3 or P6 file into the record; every failure is fatal.
void Read_PPM_Image(Image_Struct* image, const char* name);

class PPM_Image : public Image_File_Class
{
public:
    PPM_Image(const char* name, int width, int height, int mode, int line);
    ~PPM_Image() override;

    void Write_Line(Colour* row) override;
    int Read_Line(Colour* row) override;

private:
    void Open_Write() override;
    void Open_Read() override;
    void Open_Append() override;
    [[noreturn]] void Write_Failed();
    unsigned File_Type() const;

    int buffer_size = 0;  // the Buffer_Size option; 0 flushes after every line
    std::unique_ptr<qvx_istream_class> in_file;
    std::unique_ptr<qvx_ostream_class> out_file;
    std::vector<unsigned char> pending;  // the bytes of the line being written or read
};

// The header of a portable pixmap or greymap: the magic digit, the width, the height and maxval. Comment
// lines may stand between the fields; the header ends at the first line end after maxval. False when the
// stream does not hold such a header.
struct Netpbm_Header
{
    int magic = 0;  // the digit after "P"
    long width = 0;
    long height = 0;
    long maxval = 0;
};
bool Read_Netpbm_Header(qvx_istream_class& file, Netpbm_Header& header);

// The pieces of a header, for the readers that report each one: the magic digit (-1 without one), a
// decimal number after whitespace and comment lines, and the rest of the line up to its "\n".
int Read_Netpbm_Magic(qvx_istream_class& file);
bool Read_Netpbm_Number(qvx_istream_class& file, long& value);
bool Skip_Netpbm_Line(qvx_istream_class& file);
