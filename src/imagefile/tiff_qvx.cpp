#include "imagefile/tiff_qvx.h"

#include "foundation/userio.h"

void Read_Tiff_Image(Image_Struct*, const char*)
{
    Not_Built_Yet("TIFF images");
}
