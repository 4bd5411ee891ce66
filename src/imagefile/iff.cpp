#include "imagefile/iff.h"

#include "foundation/userio.h"

void Read_Iff_Image(Image_Struct*, const char*)
{
    Not_Built_Yet("IFF images");
}
