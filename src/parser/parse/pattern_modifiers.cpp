// The modifiers of a pattern head, after its keyword: maps, turbulence and its parameters, the wave form,
// transformations, warps, the settings of bricks, fractals and noise, and the maps and record values that
// pattern functions do not take.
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

namespace pattern_reader {
namespace {

constexpr float MORTAR_ADJUSTMENT = 0.002f;  // the mortar given is stored this much thinner
constexpr int MIN_OCTAVES = 1;
constexpr int MAX_OCTAVES = 10;
constexpr int MAX_NOISE_GENERATOR = 3;
constexpr int MAX_FRACTAL_FILL_TYPE = 6;
constexpr int MAX_FRACTAL_EXPONENT = 33;

// Relies on the numeric order of the pattern constants: the fractal types must form one unbroken
// run from PATTERN_JULIA to PATTERN_MAGNET2J. A fractal type placed outside it would be refused
// `exterior` and `interior`.
bool Is_Fractal(unsigned type)
{
    return type >= PATTERN_JULIA && type <= PATTERN_MAGNET2J;
}

// Depends on the same ordering, with the Julia types side by side. Is_Mandel does likewise for its
// own run.
bool Is_Julia(unsigned type)
{
    return type >= PATTERN_JULIA && type <= PATTERN_JULIAX;
}

bool Is_Mandel(unsigned type)
{
    return type >= PATTERN_MANDEL && type <= PATTERN_MANDELX;
}

// The blend maps that follow their pattern: the block kind that takes each, the kind of its entries, and
// how a pattern that refuses it is named. A slope map is refused by average patterns too.
struct Map_Keyword
{
    int token;
    const char* name;
    // The kind of block that may hold the map is separate from the kind of its entries, because a
    // slope map stands in a normal but its entries are slopes. In the other rows the two are
    // equal.
    int block_kind;
    int entry_kind;
    const char* block;
    const char* refused_with;
    bool average_refused;
};

constexpr Map_Keyword MAP_KEYWORDS[] = {
    {PIGMENT_MAP_TOKEN, "pigment_map", BLEND_MAP_PIGMENT, BLEND_MAP_PIGMENT, "pigment", "this pigment type", false},
    {NORMAL_MAP_TOKEN, "normal_map", BLEND_MAP_NORMAL, BLEND_MAP_NORMAL, "normal", "this normal type", false},
    {SLOPE_MAP_TOKEN, "slope_map", BLEND_MAP_NORMAL, BLEND_MAP_SLOPE, "normal", "this normal type", true},
    {TEXTURE_MAP_TOKEN, "texture_map", BLEND_MAP_TEXTURE, BLEND_MAP_TEXTURE, "texture", "this pattern type", false},
    {DENSITY_MAP_TOKEN, "density_map", BLEND_MAP_DENSITY, BLEND_MAP_DENSITY, "density", "this density type", false},
};

// Reads the map of the current token when it is one of MAP_KEYWORDS, in place of any map the pattern had.
bool Parse_Following_Map(Pattern_Struct* pattern, int kind)
{
    for (const Map_Keyword& map : MAP_KEYWORDS) {
        if (Token.Token_Id != map.token)
            continue;
        if (kind != map.block_kind)
            Only_In(map.name, map.block);
        if (Has_Fixed_Entries(pattern->Type) || (map.average_refused && pattern->Type == PATTERN_AVERAGE))
            Not_With(map.name, map.refused_with);
        // The old map goes only after the checks on the block and the pattern type.
        Replace_Map(pattern, nullptr);
        pattern->Blend_Map = Parse_Blend_Map(map.entry_kind, pattern->Type);
        return true;
    }
    return false;
}

// The maps and record values that pattern functions do not take.
bool Parse_Record_Modifier(Pattern_Reader& reader)
{
    Pattern_Struct* pattern = reader.pattern;
    const int kind = reader.kind;
    // A false result has consumed nothing, so the switch below tests the same token.
    if (Parse_Following_Map(pattern, kind))
        return true;

    switch (Token.Token_Id) {
    case COLOR_MAP_TOKEN:
        if (!Is_Pigment_Like(kind))
            Only_In("color_map", "pigment");
        // Average patterns are refused here, although the table above lets them take a
        // pigment_map.
        if (Has_Fixed_Entries(pattern->Type) || pattern->Type == PATTERN_AVERAGE)
            Error("Cannot use color_map with this pattern type.");
        Replace_Map(pattern, nullptr);
        pattern->Blend_Map = Parse_Colour_Map();
        return true;
    case QUICK_COLOR_TOKEN: {
        if (kind != BLEND_MAP_PIGMENT)
            Only_In("quick_color", "pigment");
        // The colour is read even when quick colours are off, because its tokens must be consumed
        // in both cases.
        Colour colour;
        Parse_Colour(colour);
        if ((opts.Quality_Flags & QUALITY_QUICK_COLOUR_FLAG) != 0) {
            // With quick colours on, the pattern becomes a plain one of this colour. The test of
            // kind above is what allows the pattern to be treated as a pigment.
            Set_Type(pattern, PATTERN_PLAIN);
            As_Pigment(pattern).Plain_Colour = colour;
        }
        return true;
    }
    case BUMP_SIZE_TOKEN:
        // As_Tnormal may be used only on the pattern of a normal, so the kind is tested first, and
        // likewise for accuracy.
        if (kind != BLEND_MAP_NORMAL)
            Only_In("bump_size", "normal");
        As_Tnormal(pattern).Amount = static_cast<float>(Parse_Float());
        return true;
    case ACCURACY_TOKEN:
        if (kind != BLEND_MAP_NORMAL)
            Error("accuracy can only be used with normal patterns.");
        As_Tnormal(pattern).Delta = static_cast<float>(Parse_Float());
        return true;
    default:
        return false;
    }
}

// Reads a type, a comma and a factor for either side of a fractal; the flag only chooses the error
// text. The range is tested on the int, before it is narrowed to short.
void Parse_Fractal_Fill(short& type, double& factor, bool exterior)
{
    const int value = Parse_Int();
    if (value < 0 || value > MAX_FRACTAL_FILL_TYPE)
        Error(exterior ? "Invalid fractal pattern exterior type. Valid types are 0 to 6."
                       : "Invalid fractal pattern interior type. Valid types are 0 to 6.");
    type = static_cast<short>(value);
    Parse_Comma();
    factor = Parse_Float();
}

// Exponents 2, 3 and 4 have pattern types of their own, and 5 to 33 share a general one that needs
// the stored exponent. `exponent 7` on a Julia pattern gives PATTERN_JULIAX with Fractal_Exponent
// 7.
void Parse_Fractal_Exponent(Pattern_Struct* pattern)
{
    Pattern_Values& vals = pattern->Vals;
    // The family is taken before Type is rewritten, so a Julia pattern stays Julia and a
    // Mandelbrot one stays Mandelbrot.
    const bool julia = Is_Julia(pattern->Type);
    const int exponent = Parse_Int();
    vals.Fractal_Exponent = exponent;
    if (exponent == 2)
        pattern->Type = julia ? PATTERN_JULIA : PATTERN_MANDEL;
    else if (exponent == 3)
        pattern->Type = julia ? PATTERN_JULIA3 : PATTERN_MANDEL3;
    else if (exponent == 4)
        pattern->Type = julia ? PATTERN_JULIA4 : PATTERN_MANDEL4;
    else if (exponent >= 5 && exponent <= MAX_FRACTAL_EXPONENT)
        pattern->Type = julia ? PATTERN_JULIAX : PATTERN_MANDELX;
    else {
        // An exponent such as 1 or 34 is no error. Type and stored exponent are both put back to
        // 2, so that they agree.
        pattern->Type = julia ? PATTERN_JULIA : PATTERN_MANDEL;
        vals.Fractal_Exponent = 2;
        Warning(0, julia ? "Invalid julia pattern exponent found. Supported exponents are 2 to 33.\n"
                           "Using default exponent 2."
                         : "Invalid mandel pattern exponent found. Supported exponents are 2 to 33.\n"
                           "Using default exponent 2.");
    }
}

// The counterpart for patterns of Transform_By. Translate, rotate and scale need only the vector,
// and matrix and transform, which leave Value unfilled, go through the whole transform.
void Apply_Pattern_Transform(Pattern_Struct* pattern, const Parsed_Transform& transform)
{
    switch (transform.Keyword) {
    case TRANSLATE_TOKEN:
        Translate_Tpattern(pattern, transform.Value);
        break;
    case ROTATE_TOKEN:
        Rotate_Tpattern(pattern, transform.Value);
        break;
    case SCALE_TOKEN:
        Scale_Tpattern(pattern, transform.Value);
        break;
    default:
        Transform_Tpattern(pattern, &transform.Trans);
        break;
    }
}

// One modifier; false for a token that is none (pushed back).

}  // namespace

// Handles one modifier per call. The attempts run from record values through transformations to
// the switch, all on the same token. True means that the modifier and its arguments were consumed;
// false means that the token was put back, so a caller can repeat the call until then.
bool Parse_Pattern_Modifier(Pattern_Reader& reader)
{
    Pattern_Struct* pattern = reader.pattern;
    Pattern_Values& vals = pattern->Vals;

    Get_Token();
    // Must come before Parse_Record_Modifier, which would otherwise accept these keywords. In a
    // function the keyword is put back and ends the modifiers.
    if (reader.function_form && Is_Record_Only_Keyword(Token.Token_Id)) {
        Unget_Token();
        return false;
    }
    if (Parse_Record_Modifier(reader))
        return true;

    if (Parsed_Transform transform; Parse_Transform_Keyword(transform)) {
        Apply_Pattern_Transform(pattern, transform);
        return true;
    }

    switch (Token.Token_Id) {
    case TURBULENCE_TOKEN:
        // Turbulence, octaves, omega and lambda each reach their record through Check_Turb, so
        // none of them needs another to be given first.
        Parse_Vector(Check_Turb(&pattern->Warps)->Turbulence_Vector);
        return true;
    case OCTAVES_TOKEN: {
        const int octaves = Parse_Int();
        // Values out of range are brought to the nearest limit without a message: 0 becomes 1 and
        // 25 becomes 10.
        Check_Turb(&pattern->Warps)->Octaves =
            octaves < MIN_OCTAVES ? MIN_OCTAVES : (octaves > MAX_OCTAVES ? MAX_OCTAVES : octaves);
        return true;
    }
    case OMEGA_TOKEN:
        Check_Turb(&pattern->Warps)->Omega = static_cast<float>(Parse_Float());
        return true;
    case LAMBDA_TOKEN:
        Check_Turb(&pattern->Warps)->Lambda = static_cast<float>(Parse_Float());
        return true;
    case FREQUENCY_TOKEN:
        pattern->Frequency = static_cast<float>(Parse_Float());
        return true;
    case PHASE_TOKEN:
        pattern->Phase = static_cast<float>(Parse_Float());
        return true;
    case RAMP_WAVE_TOKEN:
        pattern->Wave_Type = WAVE_RAMP;
        return true;
    case SINE_WAVE_TOKEN:
        pattern->Wave_Type = WAVE_SINE;
        return true;
    case TRIANGLE_WAVE_TOKEN:
        pattern->Wave_Type = WAVE_TRIANGLE;
        return true;
    case SCALLOP_WAVE_TOKEN:
        pattern->Wave_Type = WAVE_SCALLOP;
        return true;
    case CUBIC_WAVE_TOKEN:
        pattern->Wave_Type = WAVE_CUBIC;
        return true;
    case POLY_WAVE_TOKEN:
        pattern->Wave_Type = WAVE_POLY;
        // The number is optional, and without it the exponent the pattern already has is kept.
        pattern->Exponent = static_cast<float>(Allow_Float(pattern->Exponent));
        return true;
    case WARP_TOKEN:
        Parse_Warp(&pattern->Warps);
        return true;
    case NO_BUMP_SCALE_TOKEN:
        pattern->Flags |= NO_BUMP_SCALE_FLAG;
        return true;
    case NOISE_GENERATOR_TOKEN: {
        const int generator = Parse_Int();
        // Values from 0 to 3 fit in two bits, so the range also keeps the shifted number from
        // reaching further bits of Flags.
        if (generator < 0 || generator > MAX_NOISE_GENERATOR)
            Error("Value for noise_generator must be 0, 1, 2, or 3.");
        pattern->Flags |= static_cast<unsigned short>(generator << NOISE_GENERATOR_SHIFT);
        return true;
    }
    case AGATE_TURB_TOKEN:
        // Type-specific settings are tested against the type before the value is read, so the type
        // must already be set when its modifiers are parsed.
        if (pattern->Type != PATTERN_AGATE)
            Not_With("agate_turb", "non-agate");
        vals.Agate_Turb_Scale = static_cast<float>(Parse_Float());
        // Called for its effect on the warp list alone; the agate scale is stored in the pattern's
        // own values.
        Check_Turb(&pattern->Warps);
        return true;
    case BRICK_SIZE_TOKEN:
        if (pattern->Type != PATTERN_BRICK)
            Not_With("brick_size", "non-brick");
        Parse_Vector(vals.Brick_Size);
        return true;
    case MORTAR_TOKEN:
        if (pattern->Type != PATTERN_BRICK)
            Not_With("mortar", "non-brick");
        // A mortar of 0.5 is stored as 0.498.
        vals.Mortar = static_cast<float>(Parse_Float()) - MORTAR_ADJUSTMENT;
        return true;
    case CONTROL0_TOKEN:
    case CONTROL1_TOKEN: {
        // Parse_Float moves Token on, so the choice between the two controls is kept first.
        const bool first = Token.Token_Id == CONTROL0_TOKEN;
        if (pattern->Type != PATTERN_QUILTED)
            Not_With(first ? "control0" : "control1", "this pattern");
        (first ? vals.Control0 : vals.Control1) = static_cast<float>(Parse_Float());
        return true;
    }
    case INTERPOLATE_TOKEN:
        if (pattern->Type != PATTERN_DENSITY_FILE)
            Not_With("interpolate", "non-density_file");
        // The setting is written to the record behind the pointer, so each pattern that points at
        // the same record sees it.
        vals.Density_File->Interpolation = Parse_Int();
        return true;
    case SIZE_TOKEN:
        if (pattern->Type != PATTERN_FACETS)
            Only_In("size", "facets");
        vals.Facets_Size = Parse_Float();
        return true;
    case COORDS_TOKEN:
        if (pattern->Type != PATTERN_FACETS)
            Only_In("coords", "facets");
        vals.Facets_Coords = Parse_Float();
        return true;
    case METRIC_TOKEN:
        // One keyword serves two patterns, each with its own vector.
        if (pattern->Type == PATTERN_FACETS)
            Parse_Vector(vals.Facets_Metric);
        else if (pattern->Type == PATTERN_CRACKLE)
            Parse_Vector(vals.Crackle_Metric);
        else
            Only_In("metric", "facets or crackle");
        return true;
    case FORM_TOKEN:
        if (pattern->Type != PATTERN_CRACKLE)
            Only_In("form", "crackle");
        Parse_Vector(vals.Crackle_Form);
        return true;
    case OFFSET_TOKEN:
        if (pattern->Type != PATTERN_CRACKLE)
            Only_In("offset", "crackle");
        vals.Crackle_Offset = Parse_Float();
        return true;
    case SOLID_TOKEN:
        if (pattern->Type != PATTERN_CRACKLE)
            Only_In("solid", "crackle");
        // Takes no number, so the keyword can only switch it on.
        vals.Crackle_Solid = 1;
        return true;
    case EXTERIOR_TOKEN:
        // Magnet patterns pass this test, while the one for exponent below admits only the Julia
        // and Mandelbrot types.
        if (!Is_Fractal(pattern->Type))
            Only_In("exterior", "mandel, julia or magnet");
        Parse_Fractal_Fill(vals.Exterior_Type, vals.Exterior_Factor, true);
        return true;
    case INTERIOR_TOKEN:
        if (!Is_Fractal(pattern->Type))
            Only_In("interior", "mandel, julia or magnet");
        Parse_Fractal_Fill(vals.Interior_Type, vals.Interior_Factor, false);
        return true;
    case EXPONENT_TOKEN:
        if (!Is_Julia(pattern->Type) && !Is_Mandel(pattern->Type))
            Only_In("exponent", "mandel or julia");
        Parse_Fractal_Exponent(pattern);
        return true;
    default:
        // A token that matches nothing, such as the closing brace, goes back for whoever reads
        // next.
        Unget_Token();
        return false;
    }
}

}  // namespace pattern_reader
