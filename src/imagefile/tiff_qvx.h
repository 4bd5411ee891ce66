// TIFF images read through libtiff: palette images keep their palette, every other kind becomes 8-bit colour with
// alpha.
#pragma once

struct Image_Struct;

// Every failure is fatal.
void Read_Tiff_Image(Image_Struct* image, const char* name);
