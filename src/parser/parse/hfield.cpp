// The parser of `height_field { image [smooth] [water_level f] ... }`: the grid of the image's pixels
// scaled onto the unit cube, built once the modifiers are read.
#include "shapes/hfield.h"
#include "frontend/options.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "texture/image.h"
#include "texture/image_maps.h"

namespace {

constexpr double HEIGHT_RANGE = 65536;  // raw heights run from 0 to 65535

}  // namespace

Object_Struct* Parse_HField()
{
    if (Object_Struct* copy = Parse_Object_Begin())
        return copy;
    HField_Struct* hfield = Create_HField();
    Image_Struct* image = Parse_Image(HEIGHT_FIELD_USE_MASK);
    image->Use_Colour = 0;  // palette images give their indices

    const int w = image->Pixel_Width, h = image->Pixel_Height;
    if (w - 1 < 1 || h - 1 < 1) {
        Destroy_Image(image);
        Error("Height field image must be at least 2 by 2 pixels.");
    }
    hfield->Bounding_Corner1 = {0, 0, 0};
    hfield->Bounding_Corner2 = {double(w - 1), HEIGHT_RANGE, double(h - 1)};
    const Vector factors(1.0 / (w - 1), 1.0 / HEIGHT_RANGE, 1.0 / (h - 1));
    Compute_Scaling_Transform(*hfield->Trans, factors);

    for (bool more = true; more;) {
        Get_Token();
        switch (Token.Token_Id) {
        case SMOOTH_TOKEN:
            hfield->Flags |= SMOOTHED_FLAG;
            break;
        case WATER_LEVEL_TOKEN: {
            double level = Parse_Float();
            if (opts.Language_Version < 200)
                level /= 256;
            hfield->Bounding_Corner1.y = level * HEIGHT_RANGE;
            break;
        }
        default:
            Unget_Token();
            more = false;
            break;
        }
    }

    Parse_Object_Mods(hfield);
    Compute_HField(hfield, image);
    Compute_HField_BBox(hfield);
    Destroy_Image(image);
    return hfield;
}
