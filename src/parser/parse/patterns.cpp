// The pattern head of pigments, normals, textures and media densities: an optional pattern keyword with its
// own parameters, then any number of modifiers (parse/pattern_modifiers.cpp). The record kind decides which
// keywords are allowed. The same reader, without maps, colours or images, makes the pattern of a pattern
// function. Also here: the classic turbulence warp.
#include <cmath>

#include "foundation/colutils.h"
#include "foundation/objects.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "function/function.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/parse/pattern_reader.h"
#include "parser/parsestr.h"
#include "parser/tokenize.h"
#include "texture/densfile.h"
#include "texture/image_maps.h"
#include "texture/pattern.h"
#include "texture/pigment.h"
#include "texture/texture.h"
#include "texture/warps.h"

namespace {

using namespace pattern_reader;

// Turns the tokens of a pattern body into a filled Pattern_Struct. Both entry points wrap the
// record in a Pattern_Reader and pass it to Read_Pattern, which takes pattern keywords first, then
// the amount of a normal, then modifiers until one is refused. Keywords switch the type through
// Set_Type, which releases what a different old type owned, and store their parameters in the
// record's Vals. The steps share the global Token, so a step that does not recognise a token
// pushes it back for the next one. Nested pigments and map entries come back through
// Parse_Pattern, so the reading is recursive.
constexpr float DEFAULT_BRICK_MORTAR = 0.498f;
constexpr float TILE_NORMAL_DELTA = 0.02f;  // slope sampling distance of the tiling normals

// The exponent is written only when the caller asks for it: a pattern function leaves
// Fractal_Exponent as it was.
void Set_Fractal_Defaults(Pattern_Values& vals, bool set_exponent, int exponent)
{
    vals.Interior_Type = 0;
    vals.Exterior_Type = 1;
    vals.Exterior_Factor = 1.0;
    vals.Interior_Factor = 1.0;
    if (set_exponent)
        vals.Fractal_Exponent = exponent;
}

// checker, brick, hexagon and object: frequency off and the entries written in the pattern's own body.
void Set_Tiling(Pattern_Reader& reader, int entries, const Blend_Map_Struct* default_map)
{
    Pattern_Struct* pattern = reader.pattern;
    pattern->Frequency = 0.0f;
    // A pattern function has no entries, so whatever follows the keyword stays unread for the
    // caller.
    if (reader.function_form)
        return;
    // The new list is parsed in full before Replace_Map destroys the old one. For a normal without
    // written entries the list is null, which leaves the record with no map.
    Replace_Map(pattern, Parse_Blend_List(entries, default_map, reader.kind));
    if (reader.kind == BLEND_MAP_NORMAL)
        As_Tnormal(pattern).Delta = TILE_NORMAL_DELTA;
}

// Reads the julia and mandel parameters in source order: julia has a coordinate before the
// iteration count, as in "julia <0.3, 0.5>, 20", while mandel goes straight to the count.
void Parse_Fractal(Pattern_Reader& reader, unsigned type)
{
    Pattern_Values& vals = reader.pattern->Vals;
    Set_Type(reader.pattern, type);
    if (type == PATTERN_JULIA) {
        Parse_UV_Vect(vals.Fractal_Coord);
        Parse_Comma();
    }
    vals.Max_Iteration = Parse_Int();
    Set_Fractal_Defaults(vals, !reader.function_form, 2);
}

// The number comes before the word that selects the set, so it is held in form until the next
// token tells mandel from julia. "magnet 2 julia" gives PATTERN_MAGNET2J; a number other than 1 or
// 2 is an error in both branches.
void Parse_Magnet(Pattern_Reader& reader)
{
    Pattern_Values& vals = reader.pattern->Vals;
    Set_Fractal_Defaults(vals, !reader.function_form, 0);
    const int form = Parse_Int();
    Get_Token();
    if (Token.Token_Id == MANDEL_TOKEN) {
        if (form == 1)
            Set_Type(reader.pattern, PATTERN_MAGNET1M);
        else if (form == 2)
            Set_Type(reader.pattern, PATTERN_MAGNET2M);
        else
            Error("Invalid magnet-mandel pattern type found. Valid types are 1 and 2.");
    } else if (Token.Token_Id == JULIA_TOKEN) {
        if (form == 1)
            Set_Type(reader.pattern, PATTERN_MAGNET1J);
        else if (form == 2)
            Set_Type(reader.pattern, PATTERN_MAGNET2J);
        else
            Error("Invalid magnet-julia pattern type found. Valid types are 1 and 2.");
        // Only the julia form has a coordinate; the iteration count after it is common to both
        // forms.
        Parse_UV_Vect(vals.Fractal_Coord);
        Parse_Comma();
    } else
        Error("Invalid magnet pattern found. Valid types are 'mandel' and 'julia'.");
    vals.Max_Iteration = Parse_Int();
}

// Low and high of a slope or altitude range: the low end and the range, cleared when the range is empty.
void Parse_Slope_Range(double& low, double& range, const char* warning)
{
    Parse_Comma();
    const double from = Allow_Float(0.0);
    Parse_Comma();
    const double to = Allow_Float(0.0);
    low = from;
    // The end of the range is stored as a distance: 0.25, 0.75 gives low 0.25 and range 0.5.
    // Leaving both numbers out gives 0 and 0 without a warning, which is why the test below asks
    // for a nonzero end.
    range = to - from;
    if (to != 0.0 && to == from) {
        low = 0.0;
        range = 0.0;
        Warning(0, "%s", warning);
    }
}

// +1, +2, +3 for the unit vector +x, +y, +z, negative for the opposite ones, else 0.
short Slope_Axis_Of(const Vector& unit)
{
    // The comparison is exact, so a vector that is merely close to an axis gets 0, and so does the
    // zero vector. <0, -1, 0> fails against +y, matches its negation and returns -2.
    for (int axis = 0; axis < 3; axis++) {
        const Vector along(axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0);
        if (unit == along)
            return static_cast<short>(axis + 1);
        if (unit == -along)
            return static_cast<short>(-(axis + 1));
    }
    return 0;
}

// Accepts either a block with vector, range and altitude parts or a bare optional vector, then
// reduces both directions to unit vectors with weights that add up to 1.
void Parse_Slope(Pattern_Struct* pattern)
{
    Pattern_Values& vals = pattern->Vals;
    // The slope vector of a record that was no slope pattern means nothing yet.
    if (pattern->Type != PATTERN_SLOPE)
        vals.Slope_Vector = Vector();
    Set_Type(pattern, PATTERN_SLOPE);
    // Altitude and both ranges start from zero on every slope keyword, so a copied slope record
    // keeps only its slope vector, and that only until a new one is read.
    vals.Altitude_Vector = Vector();
    vals.Slope_Low = vals.Slope_Range = 0.0;
    vals.Altitude_Low = vals.Altitude_Range = 0.0;

    Get_Token();
    if (Token.Token_Id == LEFT_CURLY_TOKEN) {
        Parse_Vector(vals.Slope_Vector);
        Parse_Slope_Range(vals.Slope_Low, vals.Slope_Range, "Zero slope range, ignoring.");
        // Altitude may be repeated; each one overwrites the vector and the range before it, so the
        // last one counts. The loop ends with the first other token already current, and that must
        // be the closing brace.
        for (;;) {
            Get_Token();
            if (Token.Token_Id != ALTITUDE_TOKEN)
                break;
            Experimental_Flag |= EXPERIMENTAL_SLOPE_PATTERN_FLAG;
            Parse_Vector(vals.Altitude_Vector);
            Parse_Slope_Range(vals.Altitude_Low, vals.Altitude_Range, "Zero gradient range, ignoring.");
        }
        if (Token.Token_Id != RIGHT_CURLY_TOKEN)
            Parse_Error(RIGHT_CURLY_TOKEN);
    } else {
        // The test looks at the current token, so it has to run before the token is pushed back.
        // Without a vector the one kept from a copied slope record stays in use; on a record that
        // was no slope pattern it is zero and ends in the error below.
        const bool vector_follows = Token_Begins_Expression();
        Unget_Token();
        if (vector_follows)
            Parse_Vector(vals.Slope_Vector);
    }

    const double slope_length = Length(vals.Slope_Vector);
    const double altitude_length = Length(vals.Altitude_Vector);
    // The lengths are saved as weights before the vectors are scaled to unit length, because the
    // scaling loses them. A zero vector is left alone, which avoids a division by zero.
    vals.Slope_Weight = static_cast<float>(slope_length);
    vals.Altitude_Weight = static_cast<float>(altitude_length);
    if (vals.Slope_Weight != 0.0f)
        vals.Slope_Vector /= slope_length;
    if (vals.Altitude_Weight != 0.0f)
        vals.Altitude_Vector /= altitude_length;
    // This also guards the division below, whose divisor is the sum of the two weights.
    if (vals.Slope_Weight == 0.0f && vals.Altitude_Weight == 0.0f)
        Error("Zero length for both slope and gradient.");
    // A slope vector of length 3 with an altitude vector of length 1 gives weights 0.75 and 0.25.
    // Without an altitude vector the slope weight is 1 and the altitude weight 0.
    vals.Slope_Weight = vals.Slope_Weight / (vals.Slope_Weight + vals.Altitude_Weight);
    vals.Altitude_Weight = 1.0f - vals.Slope_Weight;

    // Must follow the scaling, since only unit vectors can match: <0, 3, 0> has become <0, 1, 0>
    // and yields 2.
    vals.Slope_Axis = Slope_Axis_Of(vals.Slope_Vector);
    vals.Altitude_Axis = Slope_Axis_Of(vals.Altitude_Vector);
}

// Expects the df3 keyword and a file name, and reads the file at once.
void Parse_Density_File(Pattern_Struct* pattern)
{
    Set_Type(pattern, PATTERN_DENSITY_FILE);
    // Set_Type releases nothing when the record already was a density file, so the old file goes
    // here. The pointer is cleared before more tokens are read, so the record never points at a
    // destroyed file while parsing goes on.
    Destroy_Density_File(pattern->Vals.Density_File);
    pattern->Vals.Density_File = nullptr;
    Get_Token();
    if (Token.Token_Id != DF3_TOKEN)
        Parse_Error(DF3_TOKEN);
    char* name = Parse_C_String(true);
    Density_file_Struct* file = Create_Density_File();
    // The record takes the file before its data is read, so the file already has an owner during
    // the read.
    pattern->Vals.Density_File = file;
    file->Data->Name = name;
    qvx_free(name, __FILE__, __LINE__);
    Read_Density_File(file);
}

// The braces enclose both the object and the two entries that follow it, so the entry list is read
// before Parse_End.
void Parse_Object_Pattern(Pattern_Reader& reader)
{
    Pattern_Struct* pattern = reader.pattern;
    Parse_Begin();
    Set_Type(pattern, PATTERN_OBJECT);
    Destroy_Object(pattern->Vals.Object);
    pattern->Vals.Object = Parse_Bound_Clip();
    if (pattern->Vals.Object == nullptr)
        Error("object or object identifier expected.");
    Set_Tiling(reader, 2, &Check_Default_Map);
    Parse_End();
}

// The inner pigment is parsed by the full reader even when the outer pattern belongs to a
// function, so it may have colours, maps and images of its own.
void Parse_Pigment_Pattern(Pattern_Struct* pattern)
{
    Parse_Begin();
    Set_Type(pattern, PATTERN_PIGMENT_PATTERN);
    Destroy_Pigment(pattern->Vals.Pattern_Pigment);
    pattern->Vals.Pattern_Pigment = nullptr;

    Get_Token();
    Pigment_Struct* pigment = nullptr;
    if (Token.Token_Id == PIGMENT_ID_TOKEN)
        pigment = Copy_Pigment(static_cast<const Pigment_Struct*>(Token.Data));
    else {
        Unget_Token();
        pigment = Create_Pigment();
    }
    // Attached before its body is parsed, so the record already owns the pigment if the parse
    // stops early.
    pattern->Vals.Pattern_Pigment = pigment;
    Parse_Pattern(pigment, BLEND_MAP_PIGMENT);
    if (Not_In_Default && pigment->Type == PATTERN_NONE)
        Warning(155, "Pigment type unspecified or not 1st item.");
    // The inner pigment is post-processed here, once its body is complete.
    Post_Pigment(pigment);
    Parse_End();
}

// Tells Read_Pattern whether to look for one more pattern keyword or move on to the modifiers.
enum class Keyword_Result
{
    None,        // not a pattern keyword (pushed back)
    Done,        // the pattern keyword is complete
    Read_Again,  // the next token may be another pattern keyword
};

// Reads at most one pattern keyword together with its parameters. The casts to pigment or normal
// depend on the checks around them: the kind must match, and in function form the keywords that
// need a cast are refused up front or, for tilings, Set_Tiling returns before it.
Keyword_Result Parse_Pattern_Keyword(Pattern_Reader& reader)
{
    Pattern_Struct* pattern = reader.pattern;
    Pattern_Values& vals = pattern->Vals;
    const int kind = reader.kind;

    Get_Token();
    if (reader.function_form && Is_Record_Only_Keyword(Token.Token_Id)) {
        Unget_Token();
        return Keyword_Result::None;
    }
    if (Token.Token_Category == COLOUR_KEY_TOKEN || Token.Token_Id == COLOR_TOKEN ||
        Token.Token_Id == COLOUR_ID_TOKEN) {
        if (!Is_Pigment_Like(kind))
            Only_In("color", "pigment or density");
        // The colour token is part of the value, so it goes back for Parse_Colour to read.
        Unget_Token();
        Set_Type(pattern, PATTERN_PLAIN);
        Parse_Colour(As_Pigment(pattern).Plain_Colour);
        return Keyword_Result::Done;
    }

    switch (Token.Token_Id) {
    case AGATE_TOKEN:
        Set_Type(pattern, PATTERN_AGATE);
        // Makes sure a classic turbulence warp ends the chain. One that is already last is reused
        // with its settings.
        Check_Turb(&pattern->Warps);
        vals.Agate_Turb_Scale = 1.0f;
        break;
    case AVERAGE_TOKEN:
        Set_Type(pattern, PATTERN_AVERAGE);
        break;
    case BOZO_TOKEN:
        Set_Type(pattern, PATTERN_BOZO);
        break;
    case BRICK_TOKEN:
        // Has to come before Set_Type, which overwrites the old type. A record that already was a
        // brick keeps its size and mortar, so a copy can change its entries alone.
        if (pattern->Type != PATTERN_BRICK) {
            vals.Brick_Size = Vector(8.0, 3.0, 4.5);
            vals.Mortar = DEFAULT_BRICK_MORTAR;
        }
        Set_Type(pattern, PATTERN_BRICK);
        Set_Tiling(reader, 2, &Brick_Default_Map);
        break;
    case BUMP_MAP_TOKEN:
        if (kind != BLEND_MAP_NORMAL)
            Only_In("bump_map", "normal");
        Set_Type(pattern, PATTERN_BITMAP);
        pattern->Frequency = 0.0f;
        Parse_Bump_Map(&As_Tnormal(pattern));
        break;
    case BUMPS_TOKEN:
        Set_Type(pattern, PATTERN_BUMPS);
        break;
    case CELLS_TOKEN:
        Set_Type(pattern, PATTERN_CELLS);
        break;
    case CHECKER_TOKEN:
        Set_Type(pattern, PATTERN_CHECKER);
        Set_Tiling(reader, 2, &Check_Default_Map);
        // In a function, checker does not end the keyword part: a second pattern keyword may
        // follow and then replaces it. A record goes on to its modifiers.
        return reader.function_form ? Keyword_Result::Read_Again : Keyword_Result::Done;
    case CRACKLE_TOKEN:
        Set_Type(pattern, PATTERN_CRACKLE);
        vals.Crackle_Solid = 0;
        vals.Crackle_Form = Vector(-1.0, 1.0, 0.0);
        vals.Crackle_Metric = Vector(2.0, 2.0, 2.0);
        vals.Crackle_Offset = 0.0;
        // A record that already was crackle still holds its cache, since Set_Type released
        // nothing, so it is freed before a new one is allocated. Resetting the last cube keeps the
        // empty cache from passing for a filled one.
        Free_Counted_Array(vals.Crackle_Cache);
        vals.Crackle_Cache = New_Counted_Array<Vector>(CRACKLE_CACHE_SIZE, "crackle cache");
        vals.Crackle_Last_Cube = CRACKLE_NO_CUBE;
        break;
    case CYLINDRICAL_TOKEN:
        Set_Type(pattern, PATTERN_CYLINDRICAL);
        break;
    case SPHERICAL_TOKEN:
        Set_Type(pattern, PATTERN_SPHERICAL);
        break;
    case BOXED_TOKEN:
        Set_Type(pattern, PATTERN_BOXED);
        break;
    case PLANAR_TOKEN:
        Set_Type(pattern, PATTERN_PLANAR);
        break;
    case DENSITY_FILE_TOKEN:
        Parse_Density_File(pattern);
        break;
    case DENTS_TOKEN:
        Set_Type(pattern, PATTERN_DENTS);
        break;
    case GRANITE_TOKEN:
        Set_Type(pattern, PATTERN_GRANITE);
        break;
    case LEOPARD_TOKEN:
        Set_Type(pattern, PATTERN_LEOPARD);
        break;
    case ONION_TOKEN:
        Set_Type(pattern, PATTERN_ONION);
        break;
    case RADIAL_TOKEN:
        Set_Type(pattern, PATTERN_RADIAL);
        break;
    case RIPPLES_TOKEN:
        Set_Type(pattern, PATTERN_RIPPLES);
        break;
    case SPOTTED_TOKEN:
        Set_Type(pattern, PATTERN_SPOTTED);
        break;
    case WAVES_TOKEN:
        Set_Type(pattern, PATTERN_WAVES);
        break;
    case WRINKLES_TOKEN:
        Set_Type(pattern, PATTERN_WRINKLES);
        break;
    case FACETS_TOKEN:
        if (kind != BLEND_MAP_NORMAL)
            Only_In("facets", "normal");
        Set_Type(pattern, PATTERN_FACETS);
        vals.Facets_Size = 0.1;
        vals.Facets_Coords = 0.0;
        vals.Facets_Metric = Vector(2.0, 2.0, 2.0);
        break;
    case FUNCTION_TOKEN:
        // A copied function pattern keeps its type, so the function it held goes here.
        Set_Type(pattern, PATTERN_FUNCTION);
        Destroy_Function(vals.Function);
        // Cleared before parsing, so the record does not hold a destroyed function while
        // Parse_Function runs.
        vals.Function = nullptr;
        vals.Fn_Context = nullptr;
        vals.Function = Parse_Function();
        break;
    case GRADIENT_TOKEN: {
        Set_Type(pattern, PATTERN_GRADIENT);
        Parse_Vector(vals.Gradient);
        Normalize_Gradient(vals.Gradient);
        break;
    }
    case HEXAGON_TOKEN:
        Set_Type(pattern, PATTERN_HEXAGON);
        Set_Tiling(reader, 3, &Hex_Default_Map);
        break;
    case IMAGE_MAP_TOKEN:
        // The pigment-like test lets density through as well, so density is excluded by name.
        if (!Is_Pigment_Like(kind) || kind == BLEND_MAP_DENSITY)
            Only_In("image_map", "pigment");
        Set_Type(pattern, PATTERN_BITMAP);
        pattern->Frequency = 0.0f;
        Parse_Image_Map(&As_Pigment(pattern));
        break;
    case IMAGE_PATTERN_TOKEN:
        Set_Type(pattern, PATTERN_IMAGE_PATTERN);
        pattern->Frequency = 0.0f;
        Parse_Image_Pattern(pattern);
        break;
    case JULIA_TOKEN:
        Parse_Fractal(reader, PATTERN_JULIA);
        break;
    case MAGNET_TOKEN:
        Parse_Magnet(reader);
        break;
    case MANDEL_TOKEN:
        Parse_Fractal(reader, PATTERN_MANDEL);
        break;
    case MARBLE_TOKEN:
        Set_Type(pattern, PATTERN_MARBLE);
        // Set before the modifiers are read, so a wave form written later in the body can still
        // replace it.
        pattern->Wave_Type = WAVE_TRIANGLE;
        break;
    case WOOD_TOKEN:
        Set_Type(pattern, PATTERN_WOOD);
        pattern->Wave_Type = WAVE_TRIANGLE;
        break;
    case OBJECT_TOKEN:
        Parse_Object_Pattern(reader);
        break;
    case PIGMENT_PATTERN_TOKEN:
        Parse_Pigment_Pattern(pattern);
        return Keyword_Result::Read_Again;
    case QUILTED_TOKEN:
        Set_Type(pattern, PATTERN_QUILTED);
        vals.Control0 = 1.0f;
        vals.Control1 = 1.0f;
        pattern->Frequency = 0.0f;
        break;
    case SLOPE_TOKEN:
        Parse_Slope(pattern);
        return Keyword_Result::Read_Again;
    case SPIRAL1_TOKEN:
    case SPIRAL2_TOKEN:
        // The token is consulted before Parse_Int, which moves Token on to the arm count.
        Set_Type(pattern, Token.Token_Id == SPIRAL1_TOKEN ? PATTERN_SPIRAL1 : PATTERN_SPIRAL2);
        vals.Arms = Parse_Int();
        pattern->Wave_Type = WAVE_TRIANGLE;
        break;
    case UV_MAPPING_TOKEN:
        Set_Type(pattern, PATTERN_UV_MAPPING);
        // The rest of the body is read as the only entry of a new map: in "uv_mapping checker ..."
        // the checker belongs to the inner record, not to this one. The old map is destroyed after
        // that parse.
        Replace_Map(pattern, Parse_Item_Into_Blend_List(kind));
        return Keyword_Result::Read_Again;
    default:
        Unget_Token();
        return Keyword_Result::None;
    }
    return Keyword_Result::Done;
}

// The order is fixed: keywords, the amount of a normal, modifiers. None and Done both end the
// first loop, so a body without a pattern keyword can still carry modifiers.
void Read_Pattern(Pattern_Reader& reader)
{
    for (;;) {
        const Keyword_Result result = Parse_Pattern_Keyword(reader);
        if (result != Keyword_Result::Read_Again)
            break;
    }
    if (reader.kind == BLEND_MAP_NORMAL && !reader.function_form) {
        Tnormal_Struct& normal = As_Tnormal(reader.pattern);
        Parse_Comma();
        // The amount is optional and the current one serves as the default: "bumps 0.4" stores
        // 0.4, while plain "bumps" keeps what the record had.
        normal.Amount = static_cast<float>(Allow_Float(normal.Amount));
    }
    while (Parse_Pattern_Modifier(reader)) {
    }
}

}  // namespace

// A zero vector is left as it is, since dividing by its length would fill it with invalid numbers.
void Normalize_Gradient(Vector& gradient)
{
    const double length = Length(gradient);
    if (length != 0.0)
        gradient /= length;
}

// Returns the classic turbulence at the end of the chain, adding one if the last warp is of
// another type. Earlier turbulence is not reused: a chain of turbulence followed by another warp
// gets a second turbulence behind both.
Turb_Struct* Check_Turb(Warps_Struct** warps)
{
    Warps_Struct** link = warps;
    // Stops at the last warp, or at the caller's own null pointer when the chain is empty; the two
    // cases are told apart below when the new warp is linked.
    while (*link != nullptr && (*link)->Next_Warp != nullptr)
        link = &(*link)->Next_Warp;
    if (*link != nullptr && (*link)->Warp_Type == WARP_CLASSIC_TURB)
        return static_cast<Turb_Struct*>(*link);
    Warps_Struct* turb = Create_Warp(WARP_CLASSIC_TURB);
    if (*link == nullptr)
        *link = turb;
    else
        (*link)->Next_Warp = turb;
    return static_cast<Turb_Struct*>(turb);
}

void Parse_Pattern(Pattern_Struct* pattern, int kind)
{
    // A finished record read again (a copy of a declared object's) is post-processed again.
    pattern->Flags &= ~POST_DONE_FLAG;
    Pattern_Reader reader{pattern, kind, false};
    Read_Pattern(reader);

    if (pattern->Type == PATTERN_AVERAGE && pattern->Blend_Map == nullptr)
        Error("Average must have map.");
    // Tiling patterns pass because Set_Tiling has already given them a map, filled with defaults
    // where entries were missing.
    if (kind == BLEND_MAP_TEXTURE && pattern->Type != PATTERN_PLAIN && pattern->Blend_Map == nullptr)
        Error("Patterned texture must have texture_map.");
}

// The kind is only nominal here, because function_form keeps the shown keywords from treating the
// record as a pigment. The map checks of Parse_Pattern are left out, since a function has no maps.
void Parse_PatternFunction(Pattern_Struct* pattern)
{
    Pattern_Reader reader{pattern, BLEND_MAP_PIGMENT, true};
    Read_Pattern(reader);
}
