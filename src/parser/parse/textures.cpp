// Texture blocks: a plain texture (pigment, normal, finish), a patterned texture with a texture map, the
// two texture lists of `tiles`, and the older syntax of scenes before version 3.0, in which pigment,
// normal and finish items stand loose in the texture.
#include "foundation/colutils.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "texture/image.h"
#include "texture/pigment.h"
#include "texture/texture.h"
#include "texture/warps.h"

namespace {

constexpr int OLD_TEXTURE_SYNTAX_BELOW = 300;  // language versions before 3.0
constexpr int MIN_OCTAVES = 1;
constexpr int MAX_OCTAVES = 10;

// The gate for loose items: only a plain texture has a pigment, normal and finish of its own to
// change. It takes a reference, so the caller must already hold a texture.
bool Is_Plain(const Texture_Struct& texture)
{
    return texture.Type == PATTERN_PLAIN;
}

// Gives the caller a texture of its own, which it may change or destroy without touching the
// shared default. When the copy comes out null, a newly created texture takes its place.
Texture_Struct* Default_Texture_Copy()
{
    Texture_Struct* texture = Copy_Textures(Default_Texture);
    return texture != nullptr ? texture : Create_Texture();
}

// Tests the current token rather than reading one, so on false the caller can go on and try that
// same token as something else.
bool Apply_Texture_Transform(Texture_Struct* texture)
{
    Parsed_Transform transform;
    if (!Parse_Transform_Keyword(transform))
        return false;
    // The transform is applied as soon as it is read, so its place among the items counts: it acts
    // on the texture as built so far.
    Transform_Textures(texture, &transform.Trans);
    return true;
}

// Used where the parts are no longer open to change: takes transforms and no_bump_scale in any
// order and number, and pushes back the first token that is neither.
void Parse_Texture_Transform(Texture_Struct* texture)
{
    for (;;) {
        Get_Token();
        if (Apply_Texture_Transform(texture))
            continue;
        if (Token.Token_Id == NO_BUMP_SCALE_TOKEN) {
            texture->Flags |= NO_BUMP_SCALE_FLAG;
            continue;
        }
        Unget_Token();
        return;
    }
}

// "texture { body }" with the keyword current.
Texture_Struct* Parse_Texture_Block()
{
    Parse_Begin();
    // Parse_Texture reads only the body, so the braces are matched here. It can come back to this
    // function through tiles or a material map, which lets texture blocks nest.
    Texture_Struct* texture = Parse_Texture();
    Parse_End();
    return texture;
}

// Builds a checker texture whose map has two entries, each holding a list of linked textures. The
// keyword tile2 parts the lists and must be present, even when a list is empty.
Texture_Struct* Parse_Tiles()
{
    Parse_Begin();
    Texture_Struct* tiles = Create_Texture();
    tiles->Type = PATTERN_CHECKER;
    Blend_Map_Struct* map = Create_Blend_Map();
    map->Blend_Map_Type = BLEND_MAP_TEXTURE;
    map->Parsed_Flag = 1;
    map->Number_Of_Entries = 2;
    map->Map_Entries = Create_BMap_Entries(2);
    map->Map_Entries[0].Value = 0.0f;
    // Null marks a tile that has no texture yet; the loop after the lists tests for it to fill in
    // the default.
    map->Map_Entries[0].Entry_Data.Texture = nullptr;
    map->Map_Entries[1].Value = 1.0f;
    map->Map_Entries[1].Entry_Data.Texture = nullptr;
    tiles->Blend_Map = map;

    // The first list goes to entry 1 and the one after tile2 to entry 0. In `tiles { texture {A}
    // tile2 texture {B} }`, A lands at value 1 and B at value 0.
    for (int entry = 1; entry >= 0; entry--) {
        for (;;) {
            Get_Token();
            if (Token.Token_Id != TEXTURE_TOKEN)
                break;
            Link_Textures(&map->Map_Entries[entry].Entry_Data.Texture, Parse_Texture_Block());
        }
        // The tile2 token is used up here, so the next pass starts with the token after it.
        if (entry == 1 && Token.Token_Id != TILE2_TOKEN)
            Parse_Error(TILE2_TOKEN);
        // The token that ends the second list belongs to the caller of this loop: Parse_End must
        // still find the closing brace.
        if (entry == 0)
            Unget_Token();
    }
    // A tile written without textures shows the default texture.
    for (int entry = 0; entry < 2; entry++) {
        // A reference to the map's own pointer, so that the assignment fills the entry and not a
        // local copy.
        Texture_Struct*& texture = map->Map_Entries[entry].Entry_Data.Texture;
        if (texture == nullptr)
            texture = Default_Texture_Copy();
    }
    Parse_End();
    return tiles;
}

// "{" image, mapping options, one or more textures "}".
Texture_Struct* Parse_Material_Map()
{
    Parse_Begin();
    Texture_Struct* texture = Create_Texture();
    texture->Type = PATTERN_BITMAP;
    Image_Struct* image = Parse_Image(MATERIAL_MAP_USE_MASK);
    image->Use_Colour = 0;
    // The texture and the local pointer share one image record, so the mapping options read below
    // also reach the texture.
    texture->Vals.Image = image;
    for (;;) {
        Get_Token();
        if (!Parse_Image_Mapping_Option(image))
            break;
    }
    // The option loop stops with its unmatched token still current, so it is tested without
    // another read. At least one texture must follow the options.
    if (Token.Token_Id != TEXTURE_TOKEN)
        Parse_Error(TEXTURE_TOKEN);
    // Holds the address of the pointer to fill next, which keeps the textures in written order
    // without a special case for the first. With two blocks, the first goes into Materials, the
    // second into the first one's Next_Material, and the count ends at 2.
    Texture_Struct** link = &texture->Materials;
    while (Token.Token_Id == TEXTURE_TOKEN) {
        *link = Parse_Texture_Block();
        link = &(*link)->Next_Material;
        texture->Materials_Count++;
        Get_Token();
    }
    Unget_Token();
    Parse_End();
    return texture;
}

// Pigment, finish and normal identifiers standing for the texture's parts; true when one was read.
bool Parse_Part_Identifier(Texture_Struct& texture, bool warn)
{
    // Reads its own token and pushes it back when it is no part identifier, unlike
    // Parse_Part_Block, which tests the current one. The older syntax passes false for warn, since
    // bare identifiers are normal there.
    Get_Token();
    switch (Token.Token_Id) {
    case PIGMENT_ID_TOKEN:
        if (warn)
            Warn_State(Token.Token_Id, PIGMENT_TOKEN);
        // The texture owns its part, so the old one is destroyed before the pointer is
        // overwritten. The declared part is copied because later statements may name it again.
        Destroy_Pigment(texture.Pigment);
        texture.Pigment = Copy_Pigment(static_cast<const Pigment_Struct*>(Token.Data));
        return true;
    case FINISH_ID_TOKEN:
        if (warn)
            Warn_State(Token.Token_Id, FINISH_TOKEN);
        Destroy_Finish(texture.Finish);
        texture.Finish = Copy_Finish(static_cast<const Finish_Struct*>(Token.Data));
        return true;
    case TNORMAL_ID_TOKEN:
        if (warn)
            Warn_State(Token.Token_Id, NORMAL_TOKEN);
        Destroy_Tnormal(texture.Tnormal);
        texture.Tnormal = Copy_Tnormal(static_cast<const Tnormal_Struct*>(Token.Data));
        return true;
    default:
        Unget_Token();
        return false;
    }
}

// pigment { }, normal { } and finish { } of a plain texture; the current token is the keyword.
bool Parse_Part_Block(Texture_Struct& texture)
{
    switch (Token.Token_Id) {
    case PIGMENT_TOKEN:
        Parse_Begin();
        Parse_Pigment(&texture.Pigment);
        Parse_End();
        return true;
    case NORMAL_TOKEN:
        Parse_Begin();
        Parse_Tnormal(&texture.Tnormal);
        Parse_End();
        return true;
    case FINISH_TOKEN:
        // No brace is read here, unlike for pigment and normal: Parse_Finish is left to handle
        // them itself.
        Parse_Finish(&texture.Finish);
        return true;
    default:
        return false;
    }
}

// The items of a plain texture; true when any was read.
bool Parse_Plain_Items(Texture_Struct* texture)
{
    // Set by a part block or a transform. Parse_Texture uses the result to tell a finished plain
    // texture from one that may still turn out to be tiles, a material map or a pattern.
    bool touched = false;
    for (;;) {
        Get_Token();
        if (Parse_Part_Block(*texture) || Apply_Texture_Transform(texture)) {
            touched = true;
            continue;
        }
        if (Token.Token_Id == NO_BUMP_SCALE_TOKEN) {
            texture->Flags |= NO_BUMP_SCALE_FLAG;
            continue;
        }
        Unget_Token();
        return touched;
    }
}

// ---- The older syntax ----

const char* const IOR_MOVED = "Index of refraction value should be specified in 'interior{...}' statement.";
const char* const REFRACTION_MOVED =
    "Refraction value unnecessary to turn on refraction.\nTo attenuate, the fade_power and fade_distance keywords "
    "should be specified in 'interior{...}' statement.";

// The record an item changes is post-processed again, even when it came from a finished copy.
struct Old_Texture
{
    // Not owned. Parse_Old_Items makes a new wrapper for each token, because a texture identifier
    // can replace the texture in between.
    Texture_Struct* texture;

    // Creates a missing pigment, so it may be called only once the token is known to be a pigment
    // item; otherwise a mere test would leave an unwanted pigment behind.
    Pigment_Struct& Pigment()
    {
        texture->Flags &= ~POST_DONE_FLAG;
        if (texture->Pigment == nullptr)
            texture->Pigment = Create_Pigment();
        texture->Pigment->Flags &= ~POST_DONE_FLAG;
        return *texture->Pigment;
    }
    Finish_Struct& Finish()
    {
        if (texture->Finish == nullptr)
            texture->Finish = Create_Finish();
        return *texture->Finish;
    }
    Tnormal_Struct& Tnormal()
    {
        texture->Flags &= ~POST_DONE_FLAG;
        if (texture->Tnormal == nullptr) {
            // A missing normal starts from the default texture's one, so that an item such as
            // frequency adjusts the default. An empty normal is created only when there is no
            // default to copy.
            texture->Tnormal = Default_Texture != nullptr ? Copy_Tnormal(Default_Texture->Tnormal) : nullptr;
            if (texture->Tnormal == nullptr)
                texture->Tnormal = Create_Tnormal();
        }
        texture->Tnormal->Flags &= ~POST_DONE_FLAG;
        return *texture->Tnormal;
    }
};

// What a copied pigment or normal owned for its old type goes with that type.
void Give_Type(Pattern_Struct& pattern, unsigned short type)
{
    // The release must run while Type still names the old kind. Going from marble to bozo
    // releases; marble to marble keeps the values as they are.
    if (pattern.Type != type)
        Release_TPat_Values(&pattern);
    pattern.Type = type;
}

// A pigment item of the older syntax; false when the token is none.
bool Parse_Old_Pigment_Item(Old_Texture& old)
{
    // Kept in a local because the parse calls below read further tokens and overwrite Token.
    const int id = Token.Token_Id;
    if (Token.Token_Category == COLOUR_KEY_TOKEN || id == COLOR_TOKEN || id == COLOUR_ID_TOKEN) {
        Warn_State(id, PIGMENT_TOKEN);
        // The colour keyword or identifier is itself part of the colour expression, so
        // Parse_Colour has to see it again.
        Unget_Token();
        Pigment_Struct& pigment = old.Pigment();
        Give_Type(pigment, PATTERN_PLAIN);
        Parse_Colour(pigment.Plain_Colour);
        return true;
    }
    // This first switch only decides whether the token is a pigment item, before the pigment is
    // created or marked as changed. The second switch does the work, so a new keyword has to be
    // added to both.
    switch (id) {
    case AGATE_TOKEN:
    case BOZO_TOKEN:
    case GRANITE_TOKEN:
    case LEOPARD_TOKEN:
    case MARBLE_TOKEN:
    case ONION_TOKEN:
    case SPOTTED_TOKEN:
    case WOOD_TOKEN:
    case GRADIENT_TOKEN:
    case MANDEL_TOKEN:
    case CHECKER_TOKEN:
    case HEXAGON_TOKEN:
    case IMAGE_MAP_TOKEN:
    case COLOR_MAP_TOKEN:
    case QUICK_COLOR_TOKEN:
        Warn_State(id, PIGMENT_TOKEN);
        break;
    case TURBULENCE_TOKEN:
    case OCTAVES_TOKEN:
    case OMEGA_TOKEN:
    case LAMBDA_TOKEN:
        break;
    default:
        return false;
    }

    Pigment_Struct& pigment = old.Pigment();
    Pattern_Values& vals = pigment.Vals;
    switch (id) {
    case AGATE_TOKEN:
        Give_Type(pigment, PATTERN_AGATE);
        vals.Agate_Turb_Scale = 1.0f;
        // Called for its effect on the warps alone; the turbulence record it returns is not needed
        // here.
        Check_Turb(&pigment.Warps);
        break;
    case BOZO_TOKEN:
        Give_Type(pigment, PATTERN_BOZO);
        break;
    case GRANITE_TOKEN:
        Give_Type(pigment, PATTERN_GRANITE);
        break;
    case LEOPARD_TOKEN:
        Give_Type(pigment, PATTERN_LEOPARD);
        break;
    case MARBLE_TOKEN:
        Give_Type(pigment, PATTERN_MARBLE);
        break;
    case ONION_TOKEN:
        Give_Type(pigment, PATTERN_ONION);
        break;
    case SPOTTED_TOKEN:
        Give_Type(pigment, PATTERN_SPOTTED);
        break;
    case WOOD_TOKEN:
        Give_Type(pigment, PATTERN_WOOD);
        break;
    case GRADIENT_TOKEN: {
        Give_Type(pigment, PATTERN_GRADIENT);
        Parse_Vector(vals.Gradient);
        Normalize_Gradient(vals.Gradient);
        break;
    }
    case MANDEL_TOKEN:
        Give_Type(pigment, PATTERN_MANDEL);
        // The older syntax gives only the iteration count, so the remaining fractal values are set
        // to fixed ones, with an exponent of 2.
        vals.Max_Iteration = Truncate_To_Int(Parse_Float());
        vals.Interior_Type = 0;
        vals.Exterior_Type = 1;
        vals.Exterior_Factor = 1.0;
        vals.Interior_Factor = 1.0;
        vals.Fractal_Exponent = 2;
        break;
    case CHECKER_TOKEN:
    case HEXAGON_TOKEN: {
        const bool checker = id == CHECKER_TOKEN;
        Give_Type(pigment, checker ? PATTERN_CHECKER : PATTERN_HEXAGON);
        pigment.Frequency = 0.0f;
        Destroy_Blend_Map(pigment.Blend_Map);
        // Cleared before the list is parsed, so the pigment does not hold a pointer to a destroyed
        // map in the meantime.
        pigment.Blend_Map = nullptr;
        pigment.Blend_Map = checker ? Parse_Blend_List(2, &Check_Default_Map, BLEND_MAP_PIGMENT)
                                    : Parse_Blend_List(3, &Hex_Default_Map, BLEND_MAP_PIGMENT);
        break;
    }
    case IMAGE_MAP_TOKEN:
        Give_Type(pigment, PATTERN_BITMAP);
        pigment.Frequency = 0.0f;
        Parse_Image_Map(&pigment);
        break;
    case COLOR_MAP_TOKEN:
        // Only a warning: the map is still read and stored, which also keeps the parser in step
        // with the text.
        if (pigment.Type == PATTERN_CHECKER || pigment.Type == PATTERN_HEXAGON || pigment.Type == PATTERN_PLAIN ||
            pigment.Type == PATTERN_BITMAP)
            Warning(150, "Cannot use color map with this pigment type.");
        Destroy_Blend_Map(pigment.Blend_Map);
        pigment.Blend_Map = nullptr;
        pigment.Blend_Map = Parse_Colour_Map();
        break;
    case QUICK_COLOR_TOKEN: {
        Colour colour;
        Parse_Colour(colour);
        // The colour is read in either case, to use up its tokens, but takes effect only when the
        // quality settings ask for quick colours.
        if ((opts.Quality_Flags & QUALITY_QUICK_COLOUR_FLAG) != 0)
            pigment.Plain_Colour = colour;
        break;
    }
    case TURBULENCE_TOKEN:
        Parse_Vector(Check_Turb(&pigment.Warps)->Turbulence_Vector);
        break;
    case OCTAVES_TOKEN: {
        const int octaves = Truncate_To_Int(Parse_Float());
        // Out-of-range counts are clamped silently: 0 becomes 1, 6 stays 6 and 25 becomes 10.
        Check_Turb(&pigment.Warps)->Octaves =
            octaves < MIN_OCTAVES ? MIN_OCTAVES : (octaves > MAX_OCTAVES ? MAX_OCTAVES : octaves);
        break;
    }
    case OMEGA_TOKEN:
        Check_Turb(&pigment.Warps)->Omega = static_cast<float>(Parse_Float());
        break;
    // Stands for lambda, the one keyword left of those the first switch lets through. A keyword
    // added only there would end up here and be read as a lambda value.
    default:
        Check_Turb(&pigment.Warps)->Lambda = static_cast<float>(Parse_Float());
        break;
    }
    return true;
}

// Handles three forms: a pattern keyword followed by its amount, as in `bumps 0.4`; a bump map,
// which has its own parser; and frequency or phase, which adjust the normal already there.
bool Parse_Old_Normal_Item(Old_Texture& old)
{
    const int id = Token.Token_Id;
    unsigned short type = PATTERN_NONE;
    switch (id) {
    case BUMPS_TOKEN:
        type = PATTERN_BUMPS;
        break;
    case DENTS_TOKEN:
        type = PATTERN_DENTS;
        break;
    case RIPPLES_TOKEN:
        type = PATTERN_RIPPLES;
        break;
    case WAVES_TOKEN:
        type = PATTERN_WAVES;
        break;
    case WRINKLES_TOKEN:
        type = PATTERN_WRINKLES;
        break;
    case BUMP_MAP_TOKEN: {
        Warn_State(id, NORMAL_TOKEN);
        Tnormal_Struct& normal = old.Tnormal();
        Give_Type(normal, PATTERN_BITMAP);
        normal.Frequency = 0.0f;
        Parse_Bump_Map(&normal);
        return true;
    }
    case FREQUENCY_TOKEN:
    case PHASE_TOKEN:
        break;
    default:
        return false;
    }
    Warn_State(id, NORMAL_TOKEN);
    Tnormal_Struct& normal = old.Tnormal();
    // PATTERN_NONE here means that the token was frequency or phase, as each pattern keyword has
    // set a type.
    if (type != PATTERN_NONE) {
        Give_Type(normal, type);
        normal.Amount = static_cast<float>(Parse_Float());
        return true;
    }
    const bool frequency = id == FREQUENCY_TOKEN;
    // Language versions up to 149 get no warning. The value is read and stored whatever the
    // normal's type.
    if (normal.Type != PATTERN_WAVES && normal.Type != PATTERN_RIPPLES && opts.Language_Version > 149)
        Warning(150, frequency ? "Cannot use frequency with this normal." : "Cannot use phase with this normal.");
    (frequency ? normal.Frequency : normal.Phase) = static_cast<float>(Parse_Float());
    return true;
}

bool Parse_Old_Finish_Item(Old_Texture& old)
{
    const int id = Token.Token_Id;
    switch (id) {
    case AMBIENT_TOKEN:
    case BRILLIANCE_TOKEN:
    case DIFFUSE_TOKEN:
    case PHONG_TOKEN:
    case PHONG_SIZE_TOKEN:
    case SPECULAR_TOKEN:
    case CRAND_TOKEN:
    case REFLECTION_TOKEN:
    case ROUGHNESS_TOKEN:
    case METALLIC_TOKEN:
        Warn_State(id, FINISH_TOKEN);
        break;
    case IOR_TOKEN:
    case REFRACTION_TOKEN:
        Warn_State(id, INTERIOR_TOKEN);
        break;
    default:
        // A bare number standing loose in the texture is taken as crand. It is pushed back first,
        // because Parse_Float must start at the number's first token. Numbers that follow a
        // keyword never get here, since that keyword's item has read them.
        if (!Token_Begins_Float())
            return false;
        Unget_Token();
        old.Finish().Crand = static_cast<float>(Parse_Float());
        Warning(150, "Should use crand keyword in finish statement.");
        return true;
    }

    Finish_Struct& finish = old.Finish();
    // Metallic takes no value in this syntax, so it returns before the Parse_Float below could
    // swallow the next item.
    if (id == METALLIC_TOKEN) {
        finish.Metallic = 1.0f;
        return true;
    }
    const float value = static_cast<float>(Parse_Float());
    switch (id) {
    case AMBIENT_TOKEN:
        for (int i = 0; i < 3; i++)
            finish.Ambient[i] = value;
        break;
    case BRILLIANCE_TOKEN:
        finish.Brilliance = value;
        break;
    case DIFFUSE_TOKEN:
        finish.Diffuse = value;
        break;
    case PHONG_TOKEN:
        finish.Phong = value;
        break;
    case PHONG_SIZE_TOKEN:
        finish.Phong_Size = value;
        break;
    case SPECULAR_TOKEN:
        finish.Specular = value;
        break;
    case CRAND_TOKEN:
        finish.Crand = value;
        break;
    case REFLECTION_TOKEN:
        // One number sets all three channels and both ends of the range, so minimum and maximum
        // reflection are equal.
        for (int i = 0; i < 3; i++)
            finish.Reflection_Max[i] = finish.Reflection_Min[i] = value;
        finish.Reflection_Falloff = 1.0f;
        break;
    case ROUGHNESS_TOKEN:
        // The finish stores the reciprocal: a written 0.05 becomes 20. Zero would divide by zero,
        // so it is stored as 0 with a warning.
        if (value != 0.0f)
            finish.Roughness = 1.0f / value;
        else {
            finish.Roughness = 0.0f;
            Warning(0, "Zero roughness used.");
        }
        break;
    case IOR_TOKEN:
        finish.Old_IOR = value;
        Warn_Compat(false, IOR_MOVED);
        break;
    default:
        finish.Old_Refraction = value;
        Warn_Compat(false, REFRACTION_MOVED);
        break;
    }
    return true;
}

// Takes the pointer by reference because a texture identifier among the items destroys the texture
// and puts another in its place.
void Parse_Old_Items(Texture_Struct*& texture)
{
    for (;;) {
        Get_Token();
        Old_Texture old{texture};
        // Each test leaves an unmatched token current for the next one, and the chain stops at the
        // first match. Loose keywords are tried before the braced blocks and transforms.
        if (Parse_Old_Pigment_Item(old) || Parse_Old_Normal_Item(old) || Parse_Old_Finish_Item(old) ||
            Parse_Part_Block(*texture) || Apply_Texture_Transform(texture))
            continue;
        if (Token.Token_Id == TEXTURE_ID_TOKEN) {
            Warning(0, "Texture identifier overwriting previous values.");
            Destroy_Textures(texture);
            texture = Copy_Textures(static_cast<const Texture_Struct*>(Token.Data));
            // A texture of another type has no loose parts to change, so the items end here; the
            // caller still reads any transforms that follow.
            if (!Is_Plain(*texture))
                return;
            continue;
        }
        Unget_Token();
        return;
    }
}

// Chooses the starting texture from the first token, then lets loose items change it if it is
// plain. Transforms are accepted after every kind.
Texture_Struct* Parse_Vers1_Texture()
{
    Texture_Struct* texture = nullptr;
    Get_Token();
    switch (Token.Token_Id) {
    case TEXTURE_ID_TOKEN:
        texture = Copy_Textures(static_cast<const Texture_Struct*>(Token.Data));
        break;
    case MATERIAL_MAP_TOKEN:
        texture = Parse_Material_Map();
        break;
    case TILES_TOKEN:
        texture = Parse_Tiles();
        break;
    default:
        Unget_Token();
        texture = Default_Texture_Copy();
        break;
    }

    if (Is_Plain(*texture)) {
        // Part identifiers are taken only here, ahead of the loose items; Parse_Old_Items does not
        // know them and stops at one.
        while (Parse_Part_Identifier(*texture, false)) {
        }
        Parse_Old_Items(texture);
        // Is_Plain is asked again because an identifier may have replaced the texture. Outside the
        // default texture, a pigment still without a type is an error from language version 150
        // on.
        if (Is_Plain(*texture) && Not_In_Default && opts.Language_Version > 149 && texture->Pigment != nullptr &&
            texture->Pigment->Type == PATTERN_NONE)
            Parse_Error(PIGMENT_ID_TOKEN);
    }
    Parse_Texture_Transform(texture);
    return texture;
}

}  // namespace

// Reads the body of a texture, with the braces left to the caller, and returns a texture the
// caller owns. It starts from a declared texture or a copy of the default and applies plain items;
// only if nothing was touched does it look for a material map, tiles or a pattern.
Texture_Struct* Parse_Texture()
{
    if (opts.Language_Version < OLD_TEXTURE_SYNTAX_BELOW)
        return Parse_Vers1_Texture();

    Texture_Struct* texture = nullptr;
    bool touched = false;
    Get_Token();
    if (Token.Token_Id == TEXTURE_ID_TOKEN) {
        texture = Copy_Textures(static_cast<const Texture_Struct*>(Token.Data));
        // An identifier alone already makes a complete texture, so it rules out the material map,
        // tiles and pattern forms below.
        touched = true;
    } else {
        Unget_Token();
        texture = Default_Texture_Copy();
    }

    if (Is_Plain(*texture)) {
        while (Parse_Part_Identifier(*texture, true))
            touched = true;
        if (Parse_Plain_Items(texture))
            touched = true;
    } else
        Parse_Texture_Transform(texture);

    if (touched)
        return texture;

    Get_Token();
    switch (Token.Token_Id) {
    case MATERIAL_MAP_TOKEN:
        // The default copy was only a starting guess; the material map builds a texture of its
        // own, so the copy is destroyed first.
        Destroy_Textures(texture);
        texture = Parse_Material_Map();
        Parse_Texture_Transform(texture);
        return texture;
    case TILES_TOKEN:
        Destroy_Textures(texture);
        texture = Parse_Tiles();
        Parse_Texture_Transform(texture);
        return texture;
    default:
        break;
    }

    // A patterned texture: the copy's own parts give way to the texture map.
    Unget_Token();
    Destroy_Pigment(texture->Pigment);
    Destroy_Tnormal(texture->Tnormal);
    Destroy_Finish(texture->Finish);
    // The pointers are cleared because Parse_Pattern works on this texture next and
    // Destroy_Textures may follow; neither may meet a destroyed part.
    texture->Pigment = nullptr;
    texture->Tnormal = nullptr;
    texture->Finish = nullptr;
    Parse_Pattern(texture, BLEND_MAP_TEXTURE);
    // No pattern was written, as in an empty `texture { }`. The parts are already gone by now, so
    // the texture is dropped and a new copy of the default is returned.
    if (texture->Type == PATTERN_NONE || texture->Type == PATTERN_PLAIN) {
        Destroy_Textures(texture);
        texture = Default_Texture_Copy();
    }
    return texture;
}
