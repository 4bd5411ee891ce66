// JPEG output through libjpeg, which cannot be continued, and the reader of greyscale and colour JPEG
// images for image maps.
#pragma once

#include "imagefile/renderio.h"

struct Image_Struct;

// Reads a greyscale or colour JPEG file into the record; every failure is fatal.
void Read_JPEG_Image(Image_Struct* image, const char* name);
