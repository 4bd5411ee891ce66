// PNG output of 5 to 16 bits per channel, colour or 16-bit grey, with or without alpha, and the
// continuation of an interrupted PNG render through a temporary copy of its partial file. One PNG output
// file is open at a time: the object that reads a partial file back hands the writer it has started to
// the object that appends after the lines read back. And the reader of PNG images for image maps.
#pragma once

#include "imagefile/renderio.h"

struct Image_Struct;

// Reads a PNG file into the record, by its colour type; every failure is fatal.
void Read_Png_Image(Image_Struct* image, const char* name);

class PNG_Image : public Image_File_Class
{
public:
    PNG_Image(const char* name, int width, int height, int mode, int line);
    ~PNG_Image() override;

    void Write_Line(Colour* row) override;
    int Read_Line(Colour* row) override;
    int Line() override;
    void Abandon_Read_Back() override;

private:
    void Open_Write() override;
    void Open_Read() override;
    void Open_Append() override;
    [[noreturn]] void Write_Failed();

    bool owns_writer = false;  // this object ends the file
    bool owns_reader = false;  // this object reads the partial file back
};
