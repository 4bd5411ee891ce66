// JPEG output through libjpeg, which cannot be continued, and the reader of greyscale and colour JPEG
// images for image maps. Both move bytes between libjpeg and the system's streams through a buffer of
// their own and show libjpeg's messages as possible errors.
#pragma once

#include <memory>

#include "imagefile/renderio.h"

struct Image_Struct;

// Reads a greyscale or colour JPEG file into the record; every failure is fatal.
void Read_JPEG_Image(Image_Struct* image, const char* name);

struct JPEG_Writer_State;

class JPEG_Image : public Image_File_Class
{
public:
    JPEG_Image(const char* name, int width, int height, int mode, int line);
    ~JPEG_Image() override;

    void Write_Line(Colour* row) override;
    int Read_Line(Colour* row) override;
    int Line() override { return -1; }

private:
    void Open_Write() override;
    void Open_Read() override;
    void Open_Append() override;

    std::unique_ptr<JPEG_Writer_State> state;
};
