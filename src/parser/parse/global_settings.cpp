// `global_settings { ... }`: the values that belong to the whole frame rather than to one object. They go
// to the render options, the scene record, the photon settings and the tracer's limits; later values
// replace earlier ones. Radiosity and photons only take their settings here; the frame decides whether
// to use them from the output quality.
#include <cmath>
#include <string>

#include "foundation/objects.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "imagefile/renderio.h"
#include "parser/express.h"
#include "parser/frame.h"
#include "parser/parse.h"
#include "parser/parse/internal.h"
#include "parser/parsestr.h"
#include "parser/tokenize.h"
#include "render/photons.h"
#include "render/render.h"
#include "texture/noise.h"

namespace {

constexpr int MAX_TRACE_LEVEL_LIMIT = 256;
// This limit and the recursion limit below are also written out as digits in their error messages,
// which must be changed with them.
constexpr int RADIOSITY_MAX_COUNT = 1600;
// A long because the error message prints it with %ld.
constexpr long RADIOSITY_MAX_NEAREST_COUNT = 20;
constexpr int RADIOSITY_MAX_RECURSION = 20;
constexpr double HF_GRAY_16_THRESHOLD = 1e-10;  // hf_gray_16 takes any value above this as on
constexpr double GAMMA_TOLERANCE = 0.1;         // an assumed gamma this close to the display's corrects nothing
constexpr int PHOTONS_MIN_QUALITY = 9;
constexpr int RADIOSITY_MIN_QUALITY = 9;

// Whole-number settings are read as a general float expression and then converted, so a scene may
// compute them.
int Parse_Int()
{
    return Truncate_To_Int(Parse_Float());
}

// A file name with the pathname rules of string literals.
std::string Parse_File_Name()
{
    // The returned buffer belongs to this function: it is copied into the string first and then
    // released with qvx_free, the counterpart of the allocator used for it.
    char* text = Parse_C_String(true);
    std::string name = text;
    qvx_free(text, __FILE__, __LINE__);
    return name;
}

// Stores the encoding as a number: 0 for ascii, 1 for utf8 and 2 for sys. Another word after
// `charset` is an error.
void Parse_Charset()
{
    Get_Token();
    switch (Token.Token_Id) {
    case ASCII_TOKEN:
        opts.String_Encoding = 0;
        break;
    case UTF8_TOKEN:
        opts.String_Encoding = 1;
        break;
    case SYS_TOKEN:
        opts.String_Encoding = 2;
        break;
    default:
        Expectation_Error("charset type");
    }
}

// The factor is the assumed gamma divided by the display's. With a display gamma of 2.2, an
// assumed 1.0 gives about 0.45 and turns correction on; 2.15 differs by 0.05, within the
// tolerance, and turns it off.
void Parse_Assumed_Gamma()
{
    const double gamma = Parse_Float();
    if (std::abs(gamma - opts.Display_Gamma) >= GAMMA_TOLERANCE) {
        opts.Gamma_Factor = static_cast<float>(gamma / opts.Display_Gamma);
        opts.Options |= GAMMA_CORRECT_FLAG;
    } else {
        // Both the factor and the flag are reset, so a later `assumed_gamma` can undo the
        // correction set by an earlier one.
        opts.Gamma_Factor = 1.0f;
        opts.Options &= ~GAMMA_CORRECT_FLAG;
    }
}

// A value stored first, then checked: the parse ends at the error.
void Check(bool valid, const char* message)
{
    // The message is passed as an argument to "%s", so a percent sign in it would be printed, not
    // taken as a format.
    if (!valid)
        Error("%s", message);
}

// Handles the current token as one radiosity setting. On an unknown token it returns false without
// reading further, so that Parse_Radiosity can push that token back.
bool Parse_Radiosity_Setting()
{
    switch (Token.Token_Id) {
    case BRIGHTNESS_TOKEN:
        opts.Radiosity_Brightness = Parse_Float();
        // Written as the condition that must hold, so NaN fails it as well: comparisons with NaN
        // are false.
        Check(opts.Radiosity_Brightness > 0.0, "Radiosity brightness must be a positive number.");
        return true;
    case COUNT_TOKEN:
        opts.Radiosity_Count = Parse_Int();
        // Together with the next check this accepts 1 to 1600, both ends included.
        Check(opts.Radiosity_Count >= 1, "Radiosity count must be a positive number.");
        Check(opts.Radiosity_Count <= RADIOSITY_MAX_COUNT, "Radiosity count can not be more than 1600.");
        return true;
    case DISTANCE_MAXIMUM_TOKEN:
        opts.Radiosity_Distance_Maximum = Parse_Float();
        Check(opts.Radiosity_Distance_Maximum >= 0.0, "Radiosity distance maximum must be a positive number.");
        return true;
    case ERROR_BOUND_TOKEN:
        opts.Radiosity_Error_Bound = Parse_Float();
        Check(opts.Radiosity_Error_Bound > 0.0, "Radiosity error bound must be a positive number.");
        return true;
    case GRAY_THRESHOLD_TOKEN:
        opts.Radiosity_Gray_Threshold = Parse_Float();
        Check(opts.Radiosity_Gray_Threshold >= 0.0 && opts.Radiosity_Gray_Threshold <= 1.0,
              "Radiosity gray threshold must be from 0.0 to 1.0.");
        return true;
    case LOW_ERROR_FACTOR_TOKEN:
        opts.Radiosity_Low_Error_Factor = Parse_Float();
        Check(opts.Radiosity_Low_Error_Factor > 0.0, "Radiosity low error factor must be a positive number.");
        return true;
    case MINIMUM_REUSE_TOKEN:
        opts.Radiosity_Minimum_Reuse = Parse_Float();
        Check(opts.Radiosity_Minimum_Reuse >= 0.0, "Radiosity min reuse can not be a negative number.");
        return true;
    case NEAREST_COUNT_TOKEN:
        opts.Radiosity_Nearest_Count = Parse_Int();
        // Calls Error directly because Check takes a finished message, and this one has the limit
        // formatted into it.
        if (opts.Radiosity_Nearest_Count < 1 || opts.Radiosity_Nearest_Count > RADIOSITY_MAX_NEAREST_COUNT)
            Error("Radiosity nearest count must be a value from 1 to %ld.", RADIOSITY_MAX_NEAREST_COUNT);
        return true;
    case RECURSION_LIMIT_TOKEN:
        opts.Radiosity_Recursion_Limit = Parse_Int();
        Check(opts.Radiosity_Recursion_Limit >= 1 && opts.Radiosity_Recursion_Limit <= RADIOSITY_MAX_RECURSION,
              "Radiosity recursion limit must be in the range 1 to 20.");
        return true;
    case ADC_BAILOUT_TOKEN:
        opts.Radiosity_ADC_Bailout = Parse_Float();
        Check(opts.Radiosity_ADC_Bailout > 0.0, "ADC Bailout must be a positive number.");
        return true;
    case NORMAL_TOKEN:
        opts.Radiosity_Use_Normal = Parse_Int();
        return true;
    case MEDIA_TOKEN:
        opts.Radiosity_Use_Media = Parse_Int();
        return true;
    case ALWAYS_SAMPLE_TOKEN:
        opts.Radiosity_Always_Sample = Parse_Int();
        return true;
    case PRETRACE_START_TOKEN:
        opts.Radiosity_Pretrace_Start = Parse_Float();
        return true;
    case PRETRACE_END_TOKEN:
        opts.Radiosity_Pretrace_End = Parse_Float();
        return true;
    case MAX_SAMPLE_TOKEN:
        opts.Radiosity_Max_Sample = Parse_Float();
        return true;
    case LOAD_FILE_TOKEN:
    case SAVE_FILE_TOKEN: {
        // The target string is chosen before the file name is read, because reading it moves Token
        // on. The reference then lets load and save share the same code.
        std::string& name = Token.Token_Id == LOAD_FILE_TOKEN ? opts.Radiosity_Load_File : opts.Radiosity_Save_File;
        if (!name.empty()) {
            Warning(100, "Filename already given, using new name");
            name.clear();
        }
        name = Parse_File_Name();
        return true;
    }
    default:
        return false;
    }
}

// Whether radiosity runs is decided from the output quality before the block is read. The settings
// are still parsed, checked and stored when it stays off, so an invalid value is an error at low
// quality too.
void Parse_Radiosity()
{
    Experimental_Flag |= EXPERIMENTAL_RADIOSITY_FLAG;
    opts.Radiosity_Enabled = opts.Quality >= RADIOSITY_MIN_QUALITY ? 1 : 0;
    // The notice appears in two cases: the quality is below 9, or the language version is below
    // 350. At quality 9 with version 350 nothing is printed.
    if (opts.Radiosity_Enabled == 0 || opts.Language_Version < 350)
        Warning(0, "In Quvix 3.5 and later a radiosity{}-block will automatically\nturn on radiosity if the output "
                   "quality is set to 9 or higher.\nRead the documentation to find out more about radiosity "
                   "changes!");
    Parse_Begin();
    for (;;) {
        Get_Token();
        if (!Parse_Radiosity_Setting())
            break;
    }
    // The token that ended the loop is normally the closing brace; pushed back, it is there for
    // Parse_End to check.
    Unget_Token();
    Parse_End();
}

// Loading and saving share one file name, and Load_File tells which is meant, so the last of the
// two keywords decides both.
void Parse_Photon_File(bool load)
{
    Photon_Options_Struct& photons = photonOptions;
    if (!photons.File_Name.empty()) {
        // Compares the earlier mode with the new one. After a `save_file`, Load_File is 0; a
        // following `load_file` therefore gets the message about switching to load mode, and two
        // of the same kind get the plain one.
        if (photons.Load_File == (load ? 1 : 0))
            Warning(100, "Filename already given, using new name");
        else
            Warning(100, load ? "Cannot both load and save photon map. Now switching to load mode."
                              : "Cannot both load and save photon map. Now switching to save mode.");
        photons.File_Name.clear();
    }
    photons.File_Name = Parse_File_Name();
    // Must stay after the comparison above: set earlier, it would make a change of mode look like
    // a repeated name.
    photons.Load_File = load ? 1 : 0;
}

bool Parse_Photon_Setting()
{
    Photon_Options_Struct& photons = photonOptions;
    switch (Token.Token_Id) {
    case SPACING_TOKEN:
        photons.Surface_Separation = Parse_Float();
        return true;
    case COUNT_TOKEN:
        photons.Surface_Count = Parse_Int();
        return true;
    case GATHER_TOKEN:
        // Stored unchecked here; Parse_Photons compares the two counts once the whole block has
        // been read.
        photons.Min_Gather_Count = Parse_Int();
        Parse_Comma();
        photons.Max_Gather_Count = Parse_Int();
        return true;
    case MEDIA_TOKEN:
        photons.Max_Media_Steps = Parse_Int();
        Parse_Comma();
        // The spacing factor may be left out, in which case it is 1. Both values are read before
        // either is checked.
        photons.Media_Spacing_Factor = Allow_Float(1.0);
        if (photons.Max_Media_Steps < 0)
            Error("max media steps must be non-negative.");
        if (!(photons.Media_Spacing_Factor > 0.0))
            Error("media spacing factor must be greater than zero.");
        return true;
    case JITTER_TOKEN:
        photons.Jitter = Parse_Float();
        return true;
    case MAX_TRACE_LEVEL_TOKEN:
        photons.Photon_Max_Trace_Level = Parse_Int();
        return true;
    case ADC_BAILOUT_TOKEN:
        photons.Photon_ADC_Bailout = Parse_Float();
        return true;
    case AUTOSTOP_TOKEN:
        photons.Autostop_Percent = Parse_Float();
        return true;
    case EXPAND_THRESHOLDS_TOKEN:
        photons.Expand_Tolerance = Parse_Float();
        Parse_Comma();
        photons.Minimum_Expand_Count = Parse_Int();
        // Bad thresholds are corrected to 0 with a warning instead of ending the parse. The
        // negated test covers NaN too.
        if (!(photons.Expand_Tolerance >= 0.0)) {
            Warning(100, "The first parameter of expand_thresholds must be greater than or equal to 0.\nSetting it "
                         "to 0 now.");
            photons.Expand_Tolerance = 0.0;
        }
        if (photons.Minimum_Expand_Count < 0) {
            Warning(100, "The second parameter of expand_thresholds must be greater than or equal to 0.\nSetting "
                         "it to 0 now.");
            photons.Minimum_Expand_Count = 0;
        }
        return true;
    case RADIUS_TOKEN:
        // Up to four numbers follow: radius and multiplier for the surface map, then the same pair
        // for the media map. A radius left out is stored as -1 and a multiplier left out as 1.
        photons.Surface_Map.Gather_Radius = Allow_Float(-1.0);
        Parse_Comma();
        photons.Surface_Map.Gather_Radius_Multiplier = Allow_Float(1.0);
        Parse_Comma();
        photons.Media_Map.Gather_Radius = Allow_Float(-1.0);
        Parse_Comma();
        photons.Media_Map.Gather_Radius_Multiplier = Allow_Float(1.0);
        return true;
    case LOAD_FILE_TOKEN:
        Parse_Photon_File(true);
        return true;
    case SAVE_FILE_TOKEN:
        Parse_Photon_File(false);
        return true;
    default:
        return false;
    }
}

// Reads the settings first and then decides whether photons are on, unlike Parse_Radiosity, which
// decides before reading.
void Parse_Photons()
{
    Photon_Options_Struct& photons = photonOptions;
    Parse_Begin();
    for (;;) {
        Get_Token();
        if (!Parse_Photon_Setting())
            break;
    }
    Unget_Token();

    // A maximum gather count of 0 or less turns photons off. If the block has no `gather`, the
    // count already held in the photon options decides.
    photons.Photons_On = photons.Max_Gather_Count > 0 ? 1 : 0;
    if (photons.Photons_On != 0) {
        if (photons.Min_Gather_Count < 0)
            Error("min_gather_count cannot be negative.");
        // Equal counts pass: `gather 20, 20` is accepted, while `gather 30, 20` is an error.
        if (photons.Max_Gather_Count < photons.Min_Gather_Count)
            Error("min_gather_count must be less than max_gather_count.");
    }
    Parse_End();
    // Comes after the count checks, so wrong gather counts are reported even when the quality
    // would have switched photons off.
    if (photons.Photons_On != 0 && opts.Quality < PHOTONS_MIN_QUALITY) {
        photons.Photons_On = 0;
        Warning(0, "A photons{}-block has been found but photons remain disabled because\nthe output quality is set "
                   "to 8 or less.");
    }
}

// One setting as the current token; false when it is none.
bool Parse_Global_Setting()
{
    switch (Token.Token_Id) {
    case CHARSET_TOKEN:
        Parse_Charset();
        return true;
    case MAX_INTERSECTIONS_TOKEN:
    case MAX_TRACE_LEVEL_TOKEN:
        // The id is passed by value because reading the number changes Token. The called function
        // needs the id afterwards to tell the two settings apart.
        Parse_Global_Setting_Value(Token.Token_Id);
        return true;
    case IRID_WAVELENGTH_TOKEN:
        Parse_Colour(Frame.Irid_Wavelengths);
        return true;
    case ADC_BAILOUT_TOKEN:
        ADC_Bailout = Parse_Float();
        return true;
    case NUMBER_OF_WAVES_TOKEN: {
        int count = Parse_Int();
        // A negative count would size the wave tables from it: it is treated like 0.
        if (count <= 0) {
            Warning(0, "Illegal Value: Number_Of_Waves = 0. Changed to 1.");
            count = 1;
        }
        // By now the count is at least 1.
        Set_Number_Of_Waves(count);
        return true;
    }
    case AMBIENT_LIGHT_TOKEN:
        Parse_Colour(Frame.Ambient_Light);
        return true;
    case HF_GRAY_16_TOKEN:
        // The number is optional, so the bare keyword counts as 1 and switches the mode on. The
        // option flag, the palette letter and the output type bit are set together.
        if (Allow_Float(1.0) > HF_GRAY_16_THRESHOLD) {
            opts.Options |= HF_GRAY_16_FLAG;
            opts.Palette = 'G';
            opts.Output_File_Handle_Type |= GRAY16_OUTPUT_TYPE_FLAG;
        }
        return true;
    case ASSUMED_GAMMA_TOKEN:
        Parse_Assumed_Gamma();
        return true;
    case NOISE_GENERATOR_TOKEN:
        opts.Noise_Generator = Parse_Int();
        if (opts.Noise_Generator < 1 || opts.Noise_Generator > 3)
            Error("Value for noise_generator in global_settings must be 1, 2, or 3.");
        return true;
    case RADIOSITY_TOKEN:
        Parse_Radiosity();
        return true;
    case PHOTONS_TOKEN:
        Parse_Photons();
        return true;
    default:
        return false;
    }
}

}  // namespace

// Reads the number itself, so on entry the setting's keyword must already be consumed. An id other
// than `max_intersections` is treated as `max_trace_level`.
void Parse_Global_Setting_Value(int id)
{
    const int value = Parse_Int();
    if (id == MAX_INTERSECTIONS_TOKEN) {
        // Below 3 (a negative count too) a stack would have no room for a hit.
        Max_Intersections = value < 3 ? 2 : value;
        return;
    }
    // Records that the scene gave a trace level, even if the value is adjusted below.
    Had_Max_Trace_Level = 1;
    // The result lies between 1 and 256: 0 or a negative level silently becomes 1, 5 stays 5, and
    // 300 becomes 256 with a warning.
    if (value < 2) {
        Max_Trace_Level = 1;
    } else if (value > MAX_TRACE_LEVEL_LIMIT) {
        Warning(0, "Maximum max_trace_level is %d but %d was specified.\nGoing to use max_trace_level %d.",
                MAX_TRACE_LEVEL_LIMIT, value, MAX_TRACE_LEVEL_LIMIT);
        Max_Trace_Level = MAX_TRACE_LEVEL_LIMIT;
    } else {
        Max_Trace_Level = value;
    }
}

// The nested radiosity and photons blocks consume their own braces, so the token that stops this
// loop belongs to the outer block. It is pushed back for Parse_End, which expects the closing
// brace there.
void Parse_Global_Settings()
{
    Parse_Begin();
    for (;;) {
        Get_Token();
        if (!Parse_Global_Setting())
            break;
    }
    Unget_Token();
    Parse_End();
}
