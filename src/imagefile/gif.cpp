#include "imagefile/gif.h"

#include "foundation/userio.h"

void Read_Gif_Image(Image_Struct*, const char*)
{
    Not_Built_Yet("GIF images");
}
