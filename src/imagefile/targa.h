// Targa output, the default and the system format: uncompressed or run-length compressed true colour of
// 24 or 32 bits per pixel, or 16-bit grey values for height fields; a partial file is read back and
// reopened for appending when a render is continued. And the reader of Targa images for image maps.
#pragma once

#include <memory>
#include <vector>

#include "imagefile/renderio.h"

class qvx_istream_class;
class qvx_ostream_class;
struct Image_Struct;

// Reads a Targa file of types 1 to 3 or 9 to 11 into the record; every failure is fatal.
void Read_Targa_Image(Image_Struct* image, const char* name);

class Targa_Image : public Image_File_Class
{
public:
    Targa_Image(const char* name, int width, int height, int mode, int line);
    ~Targa_Image() override;

    void Write_Line(Colour* row) override;
    int Read_Line(Colour* row) override;

private:
    void Open_Write() override;
    void Open_Read() override;
    void Open_Append() override;
    [[noreturn]] void Write_Failed();
    void Put_Pixel(const Colour& colour);
    int Read_Plain_Line(Colour* row);
    int Read_Compressed_Line(Colour* row);
    void Store_Pixel(const unsigned char* bytes, Colour& colour) const;

    int buffer_size = 0;  // the Buffer_Size option; 0 flushes after every line
    std::unique_ptr<qvx_istream_class> in_file;
    std::unique_ptr<qvx_ostream_class> out_file;
    bool compressed = false;             // run-length packets
    bool alpha = false;                  // a fourth byte of alpha
    bool grey = false;                   // 16-bit grey values of hf_gray_16
    std::vector<unsigned char> pending;  // the encoded bytes of the line being written
};
