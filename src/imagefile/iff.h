// IFF interleaved bitmaps: colour-mapped, hold-and-modify and 24-plane images read into image records.
#pragma once

struct Image_Struct;

// Every failure is fatal.
void Read_Iff_Image(Image_Struct* image, const char* name);
