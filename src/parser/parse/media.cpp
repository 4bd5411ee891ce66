// `media { ... }` blocks: sampling, the absorbing, emitting and scattering colours and the density
// patterns of one medium, put at the head of a media list.
#include "texture/media.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize.h"
#include "texture/pigment.h"

namespace {

int Parse_Int()
{
    return Truncate_To_Int(Parse_Float());
}

// `scattering { type, colour [eccentricity f] [extinction f] }`, the keyword current.
void Parse_Scattering(Media_Struct& media)
{
    Parse_Begin();
    media.Type = Parse_Int();
    // An unknown type is only warned about and stays stored. An eccentricity after it is still
    // fatal, since that needs exactly the Henyey-Greenstein type.
    if (media.Type < SCATTERING_ISOTROPIC || media.Type > SCATTERING_HENYEY_GREENSTEIN)
        Warning(0, "Unknown atmospheric scattering type.");
    Parse_Comma();
    Parse_Colour(media.Scattering);
    for (;;) {
        // Eccentricity and extinction can come in either order or be repeated, and the last value
        // counts.
        Get_Token();
        if (Token.Token_Id == ECCENTRICITY_TOKEN) {
            if (media.Type != SCATTERING_HENYEY_GREENSTEIN)
                Error("Eccentricity cannot be used with this scattering type.");
            media.Eccentricity = Parse_Float();
        } else if (Token.Token_Id == EXTINCTION_TOKEN) {
            media.Scattering_Extinction = Parse_Float();
        } else {
            Unget_Token();
            break;
        }
    }
    Parse_End();
}

// Reads one item of the block and applies it to a single medium. A token that is none goes back to
// the tokenizer and ends the loop in Parse_Media.
bool Parse_Media_Keyword(Media_Struct& media)
{
    Get_Token();
    if (Parsed_Transform transform; Parse_Transform_Keyword(transform)) {
        // Densities read later are not moved.
        Transform_Density(media.Density, &transform.Trans);
        return true;
    }
    switch (Token.Token_Id) {
    case INTERVALS_TOKEN:
        media.Intervals = Parse_Int();
        if (media.Intervals < 1)
            Error("At least one interval is needed in media.");
        return true;
    case SAMPLES_TOKEN:
        media.Min_Samples = Parse_Int();
        Parse_Comma();
        // The minimum serves as the default, so `samples 5` means 5 to 5. The two checks wait
        // until both numbers are known: `samples 5, 3` fails the second one.
        media.Max_Samples = Truncate_To_Int(Allow_Float(media.Min_Samples));
        if (media.Min_Samples < 1)
            Error("At least one sample per interval is needed in media.");
        if (media.Max_Samples < media.Min_Samples)
            Error("Maximum number of samples per interval smaller than minimum number.");
        return true;
    case METHOD_TOKEN:
        media.Sample_Method = Parse_Int();
        if (media.Sample_Method < MEDIA_METHOD_RANDOM || media.Sample_Method > MEDIA_METHOD_ADAPTIVE)
            Error("Sample method choices are 1, 2, or 3.");
        return true;
    case JITTER_TOKEN:
        media.Jitter = Parse_Float();
        return true;
    case AA_THRESHOLD_TOKEN:
        media.AA_Threshold = Parse_Float();
        // Written as a negated comparison so that NaN, which compares false with everything, is
        // refused too.
        if (!(media.AA_Threshold > 0.0))
            Error("aa_threshold in media must be greater than zero.");
        return true;
    case AA_LEVEL_TOKEN:
        media.AA_Level = Parse_Int();
        if (media.AA_Level < 1)
            Error("aa_level in media must be at least one.");
        return true;
    case CONFIDENCE_TOKEN:
        media.Confidence = Parse_Float();
        // Both ends are excluded: 0 and 1 are errors, 0.95 is accepted. NaN fails as well.
        if (!(media.Confidence > 0.0 && media.Confidence < 1.0))
            Error("Illegal confidence value in media.");
        return true;
    case VARIANCE_TOKEN:
        media.Variance = Parse_Float();
        return true;
    case RATIO_TOKEN:
        media.Ratio = Parse_Float();
        return true;
    case COLLECT_TOKEN:
        // The field has the opposite sense of the keyword. A bare `collect` reads as 1 and stores
        // 0, while `collect 0` stores 1.
        media.No_Collect = Allow_Float(1.0) <= 0.0 ? 1 : 0;
        return true;
    case ABSORPTION_TOKEN:
        Parse_Colour(media.Absorption);
        return true;
    case EMISSION_TOKEN:
        Parse_Colour(media.Emission);
        return true;
    case SCATTERING_TOKEN:
        Parse_Scattering(media);
        return true;
    case DENSITY_TOKEN:
        Parse_Begin();
        Parse_Media_Density_Pattern(&media.Density);
        Parse_End();
        return true;
    default:
        Unget_Token();
        return false;
    }
}

}  // namespace

// Adds to the caller's list without touching the media already in it. The old head is kept in
// `next` until the new medium is linked in front of it.
void Parse_Media(Media_Struct** media_list)
{
    Media_Struct* next = *media_list;
    Parse_Begin();
    Get_Token();
    Media_Struct* media;
    if (Token.Token_Id == MEDIA_ID_TOKEN) {
        // A declared medium can bring a whole chain with it, which is why the tail is looked up
        // below.
        media = Copy_Media(static_cast<const Media_Struct*>(Token.Data));
    } else {
        Unget_Token();
        media = Create_Media();
        // These defaults apply only to a medium made here under a language version above 349.
        // Otherwise the values from Create_Media stand, and a copied medium keeps its own.
        if (opts.Language_Version > 349) {
            media->Intervals = 1;
            media->Min_Samples = 10;
            media->Max_Samples = 10;
            media->Sample_Method = MEDIA_METHOD_ADAPTIVE;
        }
    }
    // Linked at once, so that an error in the block leaves nothing unowned.
    Media_Struct* tail = media;
    // With a copied chain A, B and an old list C, the result is A, B, C. For a single new medium
    // the loop doesn't run.
    while (tail->Next != nullptr)
        tail = tail->Next;
    tail->Next = next;
    *media_list = media;

    // The keywords change only the first medium of a copied chain; those behind it stay as
    // declared.
    while (Parse_Media_Keyword(*media)) {
    }
    Parse_End();
}
