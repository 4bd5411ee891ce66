// What is inside an object: `interior` blocks (refraction, dispersion, caustics, fading, media), `material`
// blocks that give a texture, an interior texture and an interior together, and `media` blocks.
#include "texture/interior.h"
#include "foundation/userio.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "texture/texture.h"

namespace {

constexpr double CAUSTICS_SCALE = 45.0;  // the caustics value is stored scaled
constexpr int MIN_DISPERSION_SAMPLES = 2;

// "texture { body }" or "interior_texture { body }" with the keyword current.
Texture_Struct* Parse_Texture_Block()
{
    Parse_Begin();
    Texture_Struct* texture = Parse_Texture();
    Parse_End();
    return texture;
}

// Handles one item of the block. Any token it doesn't know goes back to the tokenizer and ends the
// loop in Parse_Interior, so the closing brace is left for Parse_End there.
bool Parse_Interior_Keyword(Interior_Struct& interior)
{
    Get_Token();
    switch (Token.Token_Id) {
    case IOR_TOKEN:
        interior.IOR = static_cast<float>(Parse_Float());
        return true;
    case DISPERSION_TOKEN:
        interior.Dispersion = static_cast<float>(Parse_Float());
        return true;
    case DISPERSION_SAMPLES_TOKEN:
        interior.Dispersion_Samples = Truncate_To_Int(Parse_Float());
        // The check sees the converted integer: a value of 2 passes, while 1 or a negative count
        // is fatal.
        if (interior.Dispersion_Samples < MIN_DISPERSION_SAMPLES)
            Error("Dispersion samples minimum is 2.");
        return true;
    case CAUSTICS_TOKEN:
        // A scene value of 0.5 is stored as 22.5, so code that reads Caustics back must expect the
        // scaled number.
        interior.Caustics = static_cast<float>(Parse_Float() * CAUSTICS_SCALE);
        return true;
    case FADE_DISTANCE_TOKEN:
        interior.Fade_Distance = static_cast<float>(Parse_Float());
        return true;
    case FADE_POWER_TOKEN:
        interior.Fade_Power = static_cast<float>(Parse_Float());
        return true;
    case FADE_COLOUR_TOKEN:
        Parse_Colour(interior.Fade_Colour);
        return true;
    case MEDIA_TOKEN:
        // Parse_Media puts the new medium at the head of the list, so of two media blocks the
        // later one comes first.
        Parse_Media(&interior.Media);
        return true;
    case REFRACTION_TOKEN:
        interior.Old_Refraction = static_cast<float>(Parse_Float());
        Warn_Compat(false, "Refraction value unnecessary to turn on refraction.\nTo attenuate, the fade_power and "
                           "fade_distance keywords should be specified in 'interior{...}' statement.");
        return true;
    default:
        Unget_Token();
        return false;
    }
}

}  // namespace

// Works on whatever the caller's pointer holds: a null pointer gets a new interior, and an
// existing one is extended by the keywords rather than started afresh.
void Parse_Interior(Interior_Struct** interior)
{
    Parse_Begin();
    Get_Token();
    // An identifier counts only as the first token of the block. It replaces the interior held so
    // far, and the keywords after it then change the copy.
    if (Token.Token_Id == INTERIOR_ID_TOKEN) {
        Destroy_Interior(*interior);
        *interior = Copy_Interior(static_cast<const Interior_Struct*>(Token.Data));
    } else
        Unget_Token();
    if (*interior == nullptr)
        *interior = Create_Interior();

    while (Parse_Interior_Keyword(**interior)) {
    }
    Parse_End();
    // Runs after the last keyword, so that it sees the final values of the block.
    Init_Interior(*interior);
}

void Parse_Material(Material_Struct* material)
{
    Parse_Begin();
    Get_Token();
    if (Token.Token_Id == MATERIAL_ID_TOKEN) {
        const auto* declared = static_cast<const Material_Struct*>(Token.Data);
        // The textures of a declared material are linked in, whereas its interior takes the place
        // of the one the caller had.
        Link_Textures(&material->Texture, Copy_Textures(declared->Texture));
        Link_Textures(&material->Interior_Texture, Copy_Textures(declared->Interior_Texture));
        Destroy_Interior(material->Interior);
        material->Interior = Copy_Interior(declared->Interior);
    } else
        Unget_Token();

    for (;;) {
        Get_Token();
        // A transformation acts on what has been read up to this point. With a texture, a
        // translate and then a second texture, only the first texture is moved.
        if (Parsed_Transform transform; Parse_Transform_Keyword(transform)) {
            // The interior texture stays where it is.
            Transform_Textures(material->Texture, &transform.Trans);
            Transform_Interior(material->Interior, &transform.Trans);
            continue;
        }
        if (Token.Token_Id == TEXTURE_TOKEN)
            Link_Textures(&material->Texture, Parse_Texture_Block());
        else if (Token.Token_Id == INTERIOR_TEXTURE_TOKEN)
            Link_Textures(&material->Interior_Texture, Parse_Texture_Block());
        else if (Token.Token_Id == INTERIOR_TOKEN)
            Parse_Interior(&material->Interior);
        else {
            Unget_Token();
            break;
        }
    }
    Parse_End();
}
