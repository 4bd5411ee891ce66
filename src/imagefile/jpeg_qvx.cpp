#include "imagefile/jpeg_qvx.h"

#include "foundation/userio.h"

void Read_JPEG_Image(Image_Struct*, const char*)
{
    Not_Built_Yet("JPEG images");
}
