// The finish block: how a surface takes light (ambient, diffuse, highlights, reflection, iridescence).
// Three keywords of old scenes belong to the interior today; they are kept in the finish, which passes them
// on when the object is finished, and answered with a compatibility warning.
#include "foundation/userio.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "texture/texture.h"

namespace {

// Fills a Finish_Struct from the keywords between the braces of a finish block. Parse_Finish
// settles which finish to work on, then calls Parse_Finish_Keyword until a token is not one of its
// keywords; that token is pushed back and Parse_End checks that it is the closing brace. Each
// keyword writes straight into the finish, so a repeated keyword overrides the earlier one, and
// whatever is not mentioned keeps the value of the copied, existing or newly created finish. The
// Old_ fields filled here are read by Post_Process_Interior.
const char* const IOR_MOVED = "Index of refraction value should be specified in 'interior{...}' statement.";
const char* const REFRACTION_MOVED =
    "Refraction value unnecessary to turn on refraction.\nTo attenuate, the fade_power and fade_distance keywords "
    "should be specified in 'interior{...}' statement.";
const char* const CAUSTICS_MOVED = "Caustics value should be specified in 'interior{...}' statement.";

// Copies just the first three components, so any filter or transmit part of the parsed colour is
// dropped.
void Set_RGB(RGB_Colour& target, const Colour& colour)
{
    for (int i = 0; i < 3; i++)
        target[i] = colour[i];
}

// The amount is mandatory and comes first; thickness and turbulence may follow in any order. The
// first other token is pushed back for Parse_End, which expects the closing brace.
void Parse_Irid(Finish_Struct& finish)
{
    Parse_Begin();
    finish.Irid = static_cast<float>(Parse_Float());
    for (;;) {
        Get_Token();
        if (Token.Token_Id == THICKNESS_TOKEN)
            finish.Irid_Thickness = static_cast<float>(Parse_Float());
        else if (Token.Token_Id == TURBULENCE_TOKEN) {
            Vector turbulence;
            Parse_Vector(turbulence);
            // Turbulence is read as a full vector, but a single number is stored, so <0.5, 1, 2>
            // counts as 0.5.
            finish.Irid_Turbulence = static_cast<float>(turbulence.x);
        } else {
            Unget_Token();
            break;
        }
    }
    Parse_End();
}

// reflection { min [, max] falloff, exponent, fresnel, metallic }
void Parse_Reflection_Block(Finish_Struct& finish)
{
    // The opening brace was already consumed by Parse_Reflection without Parse_Begin. This
    // function therefore has to consume the closing brace itself and must not call Parse_End,
    // which would pop the entry of the enclosing finish block.
    Colour colour;
    Parse_Colour(colour);
    Set_RGB(finish.Reflection_Min, colour);
    Parse_Comma();

    Get_Token();
    // Looks one token ahead to see whether a second colour is given. The answer is kept because
    // the fresnel keyword further down depends on it. With a single colour, minimum and maximum
    // are the same.
    const bool two_colours = Token_Begins_Expression();
    Unget_Token();
    if (two_colours) {
        Parse_Colour(colour);
        Set_RGB(finish.Reflection_Max, colour);
    } else
        finish.Reflection_Max = finish.Reflection_Min;

    for (;;) {
        Get_Token();
        switch (Token.Token_Id) {
        case FALLOFF_TOKEN:
            finish.Reflection_Falloff = static_cast<float>(Parse_Float());
            break;
        case EXPONENT_TOKEN:
            // The reciprocal is stored, so an exponent of 2 in the scene becomes 0.5 here. The
            // reflection_exponent keyword below does the same.
            finish.Reflection_Exponent = static_cast<float>(1.0 / Parse_Float());
            break;
        case FRESNEL_TOKEN: {
            // The value may be left out, in which case 1.0 is used. It is truncated before the
            // test, so 1.7 passes as 1.
            const int fresnel = Truncate_To_Int(Allow_Float(1.0));
            if (fresnel != 0 && fresnel != 1)
                Error("fresnel must be true or false");
            finish.Fresnel = fresnel;
            // With one colour, that colour was copied to the maximum as well; fresnel then resets
            // the minimum to a default-constructed colour, so the reflection varies between the
            // two. An explicit pair of colours is left alone.
            if (!two_colours && fresnel == 1)
                finish.Reflection_Min = RGB_Colour();
            break;
        }
        case METALLIC_TOKEN:
            finish.Reflection_Metallic = static_cast<float>(Allow_Float(1.0));
            break;
        default:
            if (Token.Token_Id != RIGHT_CURLY_TOKEN)
                Parse_Error(RIGHT_CURLY_TOKEN);
            return;
        }
    }
}

// Handles both spellings: the block, and the plain form with a bare colour. If neither follows,
// the token is pushed back and the finish stays as it was.
void Parse_Reflection(Finish_Struct& finish)
{
    Get_Token();
    if (Token.Token_Id == LEFT_CURLY_TOKEN) {
        Parse_Reflection_Block(finish);
        return;
    }
    const bool colour_follows = Token_Begins_Expression();
    Unget_Token();
    if (!colour_follows)
        return;
    Colour colour;
    Parse_Colour(colour);
    Set_RGB(finish.Reflection_Max, colour);
    Set_RGB(finish.Reflection_Min, colour);
    // The plain form describes a constant reflection, so a falloff or fresnel setting taken over
    // from a copied finish is reset. The exponent and the metallic amount are not touched.
    finish.Reflection_Falloff = 1.0f;
    finish.Fresnel = 0;
}

// One keyword of the block; false for a token that is none (pushed back).
bool Parse_Finish_Keyword(Finish_Struct& finish)
{
    Get_Token();
    switch (Token.Token_Id) {
    case AMBIENT_TOKEN: {
        Colour colour;
        Parse_Colour(colour);
        Set_RGB(finish.Ambient, colour);
        return true;
    }
    case BRILLIANCE_TOKEN:
        finish.Brilliance = static_cast<float>(Parse_Float());
        return true;
    case CRAND_TOKEN:
        finish.Crand = static_cast<float>(Parse_Float());
        return true;
    case DIFFUSE_TOKEN:
        finish.Diffuse = static_cast<float>(Parse_Float());
        return true;
    case PHONG_TOKEN:
        finish.Phong = static_cast<float>(Parse_Float());
        return true;
    case PHONG_SIZE_TOKEN:
        finish.Phong_Size = static_cast<float>(Parse_Float());
        return true;
    case SPECULAR_TOKEN:
        finish.Specular = static_cast<float>(Parse_Float());
        return true;
    case ROUGHNESS_TOKEN: {
        const double roughness = Parse_Float();
        // Stored as a reciprocal, so 0.05 becomes 20. Zero is caught first because it has no
        // reciprocal; 0 is stored with a warning.
        if (roughness != 0.0)
            finish.Roughness = static_cast<float>(1.0 / roughness);
        else {
            finish.Roughness = 0.0f;
            Warning(0, "Zero roughness used.");
        }
        return true;
    }
    case METALLIC_TOKEN: {
        // The bare keyword means full strength. The next token is inspected and pushed back either
        // way, and a number there replaces the 1.0.
        finish.Metallic = 1.0f;
        Get_Token();
        const bool value_follows = Token_Begins_Float();
        Unget_Token();
        if (value_follows)
            finish.Metallic = static_cast<float>(Parse_Float());
        return true;
    }
    case REFLECTION_EXPONENT_TOKEN:
        finish.Reflection_Exponent = static_cast<float>(1.0 / Parse_Float());
        return true;
    case CONSERVE_ENERGY_TOKEN:
        finish.Conserve_Energy = 1;
        return true;
    case IRID_TOKEN:
        Parse_Irid(finish);
        return true;
    case IOR_TOKEN:
        finish.Old_IOR = static_cast<float>(Parse_Float());
        Warn_Compat(false, IOR_MOVED);
        return true;
    case REFRACTION_TOKEN:
        finish.Old_Refraction = static_cast<float>(Parse_Float());
        Warn_Compat(false, REFRACTION_MOVED);
        return true;
    case CAUSTICS_TOKEN:
        finish.Old_Caustics = static_cast<float>(Parse_Float());
        Warn_Compat(false, CAUSTICS_MOVED);
        return true;
    case REFLECTION_TOKEN:
        Parse_Reflection(finish);
        return true;
    default:
        Unget_Token();
        return false;
    }
}

}  // namespace

// The finish is passed by address because it may be replaced. A null pointer is allowed and gets a
// new finish at the latest before the keywords are read, so the loop can dereference it.
void Parse_Finish(Finish_Struct** finish)
{
    Parse_Begin();
    Get_Token();
    if (Token.Token_Id == FINISH_ID_TOKEN) {
        // An identifier at the start replaces the current finish with a copy of its own, so the
        // keywords that follow change this copy and not the declared finish.
        Destroy_Finish(*finish);
        *finish = Copy_Finish(static_cast<const Finish_Struct*>(Token.Data));
    } else
        Unget_Token();
    if (*finish == nullptr)
        *finish = Create_Finish();

    while (Parse_Finish_Keyword(**finish)) {
    }
    Parse_End();
}
