// The parser of `text { ttf "font", "string", depth, <offset> ... }`: the text becomes a union of one
// glyph object per character, turned by a thousandth of a degree about each axis.
#include "foundation/csg.h"
#include "foundation/matrices.h"
#include "foundation/qvx_mem.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/parsestr.h"
#include "parser/tokenize.h"
#include "shapes/truetype.h"

namespace {

// Keeps glyph edges off the axes, where rays along a grid of pixels would graze them.
constexpr double TEXT_TURN = 0.001;  // degrees

}  // namespace

Object_Struct* Parse_TrueType()
{
    Parse_Begin();
    Get_Token();
    if (Token.Token_Id != TTF_TOKEN)
        Parse_Error(TTF_TOKEN);
    if (Object_Struct* copy = Parse_Object_Id())
        return copy;

    char* font_name = Parse_C_String(true);
    Parse_Comma();
    UCS2* text = Parse_String(false);
    Parse_Comma();
    const double depth = Parse_Float();
    Parse_Comma();
    Vector offset;
    Parse_Vector(offset);

    CSG_Struct* csg_union = Create_CSG_Union();
    ProcessNewTTF(csg_union, font_name, text, depth, offset);
    qvx_free(font_name, __FILE__, __LINE__);
    qvx_free(text, __FILE__, __LINE__);

    Compute_CSG_BBox(csg_union);
    const Vector turn(TEXT_TURN, TEXT_TURN, TEXT_TURN);
    Transform_Struct trans;
    Compute_Rotation_Transform(trans, turn);
    Rotate_Object(csg_union, turn, trans);
    Parse_Object_Mods(csg_union);
    return csg_union;
}
