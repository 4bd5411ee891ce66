// GIF images, the first image of a file of version 87a or 89a, read into a colour-mapped image record.
#pragma once

struct Image_Struct;

// Every failure is fatal.
void Read_Gif_Image(Image_Struct* image, const char* name);
