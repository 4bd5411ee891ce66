// The image of an image map, bump map, image pattern, material map or height field: the file-type keyword
// and the file name, read by the reader of its format, then the options of how the image is mapped.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "function/function.h"
#include "imagefile/gif.h"
#include "imagefile/iff.h"
#include "imagefile/jpeg_qvx.h"
#include "imagefile/pgm.h"
#include "imagefile/png_qvx.h"
#include "imagefile/ppm.h"
#include "imagefile/targa.h"
#include "imagefile/tiff_qvx.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/parsestr.h"
#include "parser/tokenize.h"
#include "texture/image_maps.h"
#include "texture/pigment.h"
#include "texture/texture.h"

namespace {

constexpr int OLD_ORIENTATION_FLAG = 0x20;  // use mask: the old orientation vector may precede the type
constexpr double INDEX_ROUNDING = 0.01;     // a register index written as 2.995 means 3

using Image_Reader = void (*)(Image_Struct*, const char*);

struct Format
{
    int token;
    int file_type;
    Image_Reader reader;
};

constexpr Format FORMATS[] = {
    {GIF_TOKEN, IMAGE_FILE_GIF, Read_Gif_Image},    {POT_TOKEN, IMAGE_FILE_POT, Read_Gif_Image},
    {IFF_TOKEN, IMAGE_FILE_IFF, Read_Iff_Image},    {TGA_TOKEN, IMAGE_FILE_TGA, Read_Targa_Image},
    {SYS_TOKEN, IMAGE_FILE_SYS, Read_Targa_Image},  {PPM_TOKEN, IMAGE_FILE_PPM, Read_PPM_Image},
    {PGM_TOKEN, IMAGE_FILE_PGM, Read_PGM_Image},    {PNG_TOKEN, IMAGE_FILE_PNG, Read_Png_Image},
    {JPEG_TOKEN, IMAGE_FILE_JPEG, Read_JPEG_Image}, {TIFF_TOKEN, IMAGE_FILE_TIFF, Read_Tiff_Image},
};

// A bare file name is read in the output's format.
constexpr Format OUTPUT_FORMATS[] = {
    {0, IMAGE_FILE_TGA, Read_Targa_Image}, {0, IMAGE_FILE_SYS, Read_Targa_Image}, {0, IMAGE_FILE_GIF, Read_Gif_Image},
    {0, IMAGE_FILE_IFF, Read_Iff_Image},   {0, IMAGE_FILE_PNG, Read_Png_Image},   {0, IMAGE_FILE_PPM, Read_PPM_Image},
    {0, IMAGE_FILE_JPEG, Read_JPEG_Image},
};

const Format& Output_Format()
{
    const int type = opts.Output_File_Handle_Type & IMAGE_FILE_MASK;
    for (const Format& format : OUTPUT_FORMATS) {
        if (format.file_type == type)
            return format;
    }
    Error("Default image type not supported for current output type");
}

void Read_Image_File(Image_Struct* image, const Format& format)
{
    char* name = Parse_C_String(true);
    image->File_Type = format.file_type;
    format.reader(image, name);
    Pack_Image(image);
    qvx_free(name, __FILE__, __LINE__);
}

// A 16-bit sample of a function value: times 65535, truncated, its low 16 bits. Values far out of range
// and not-a-number give 0.
unsigned short Function_Sample(double value)
{
    const double scaled = std::trunc(value * 65535.0);
    if (!(std::abs(scaled) < 9.0e18))
        return 0;
    return static_cast<unsigned short>(static_cast<int64_t>(scaled) & 0xffff);
}

unsigned short* New_Sample_Row(size_t width, const char* what)
{
    return New_Counted_Array<unsigned short>(width, what);
}

// Fills the image from the function at x = column / (w - 2), y = row / (h - 2) for a requested size w by h,
// then releases the function. A float function gives a 16-bit grey image, a pigment function 16-bit colour.
void Make_Pattern_Image(Image_Struct* image, Function_ID* function, int kind)
{
    image->Pixel_Width = Truncate_To_Int(image->Width);
    image->Pixel_Height = Truncate_To_Int(image->Height);
    if (image->Pixel_Width < 1 || image->Pixel_Height < 1)
        Error("Illegal function image size.");
    image->Image_Type |= IMAGE_16BIT_FLAG;
    // Sizes of 3 and more keep their step of 1 / (size - 2); smaller ones are kept from dividing by zero.
    image->Width = std::max(image->Width - 1.0f, 1.0f);
    image->Height = std::max(image->Height - 1.0f, 1.0f);
    const double x_step = std::max(image->Width - 1.0, 1.0);
    const double y_step = std::max(image->Height - 1.0, 1.0);
    image->Colour_Map_Size = 0;
    image->Colour_Map = nullptr;

    const auto width = static_cast<size_t>(image->Pixel_Width);
    const auto height = static_cast<size_t>(image->Pixel_Height);
    const FunctionCode& code = QVXFPU_GetFunction(*function)->Code;
    // Rows are taken as they are filled: a size that cannot be had is refused before the first.
    const size_t channels = kind == FUNCT_ID_TOKEN ? 1 : 4;
    size_t bytes = 0;
    if (__builtin_mul_overflow(height * width, channels * sizeof(unsigned short), &bytes))
        bytes = std::numeric_limits<size_t>::max();
    Check_Memory_Request(bytes, "function image");
    if (kind == FUNCT_ID_TOKEN) {
        image->Image_Type |= IMAGE_GREY_FLAG;
        image->Data.Grey16_Lines = New_Counted_Array<unsigned short*>(height, "function image");
        for (size_t j = 0; j < height; j++) {
            unsigned short* row = image->Data.Grey16_Lines[j] = New_Sample_Row(width, "function image line");
            for (size_t i = 0; i < width; i++)
                row[i] = Function_Sample(Evaluate_Function_XYZ(*function, double(i) / x_step, double(j) / y_step, 0.0));
        }
    } else if (kind == VECTFUNCT_ID_TOKEN && code.Return_Size == 5) {
        image->Data.RGB16_Lines = New_Counted_Array<Image16_Line>(height, "function image");
        for (size_t j = 0; j < height; j++) {
            Image16_Line& line = image->Data.RGB16_Lines[j];
            line.Red = New_Sample_Row(width, "function image line");
            line.Green = New_Sample_Row(width, "function image line");
            line.Blue = New_Sample_Row(width, "function image line");
            line.Transmit = New_Sample_Row(width, "function image line");
            for (size_t i = 0; i < width; i++) {
                QVXFPU_SetLocal(5, double(i) / x_step);
                QVXFPU_SetLocal(6, double(j) / y_step);
                QVXFPU_SetLocal(7, 0.0);
                QVXFPU_RunDefault(*function);
                line.Red[i] = Function_Sample(QVXFPU_GetLocal(0));
                line.Green[i] = Function_Sample(QVXFPU_GetLocal(1));
                line.Blue[i] = Function_Sample(QVXFPU_GetLocal(2));
                line.Transmit[i] = Function_Sample(QVXFPU_GetLocal(4));
            }
        }
    } else {
        Error("Unsupported function type in function image.");
    }
    Destroy_Function(function);
}

// `function` width, height and the function in braces.
void Parse_Function_Image(Image_Struct* image)
{
    image->Width = static_cast<float>(Parse_Float());
    Parse_Comma();
    image->Height = static_cast<float>(Parse_Float());
    Get_Token();
    if (Token.Token_Id != LEFT_CURLY_TOKEN)
        Found_Instead_Error("Missing { after", "expression");
    Unget_Token();
    int kind = 0;
    Function_ID* function = Parse_DeclareFunction(&kind, nullptr, false);
    image->File_Type = IMAGE_FILE_TGA;
    Make_Pattern_Image(image, function, kind);
}

// A pot file holds the high bytes of its heights in the left half and the low bytes in the right half.
void Halve_Pot_Width(Image_Struct* image)
{
    if (image->File_Type != IMAGE_FILE_POT)
        return;
    if (image->Pixel_Width < 2)
        Error("Error reading data from GIF image.");
    image->Pixel_Width /= 2;
}

// `filter` or `transmit`, its keyword current: all entries and the true-colour pixels, or one entry.
void Parse_Filter_Or_Transmit(Image_Struct* image, bool filter)
{
    const char* keyword = filter ? "filter" : "transmit";
    Get_Token();
    if (Token.Token_Id == ALL_TOKEN) {
        const double value = Parse_Float();
        (filter ? image->All_Filter : image->All_Transmit) = value;
        for (int i = 0; i < image->Colour_Map_Size; i++) {
            Image_Colour& entry = image->Colour_Map[i];
            (filter ? entry.Filter : entry.Transmit) = static_cast<unsigned short>(Truncate_To_Int(value * 255.0));
        }
        return;
    }
    Unget_Token();
    const int index = Truncate_To_Int(Parse_Float() + INDEX_ROUNDING);
    if (image->Colour_Map == nullptr)
        Not_With(keyword, "non color-mapped image");
    if (index < 0 || index >= image->Colour_Map_Size)
        Error(filter ? "FILTER color register value out of range." : "TRANSMIT color register value out of range.");
    Parse_Comma();
    Image_Colour& entry = image->Colour_Map[index];
    (filter ? entry.Filter : entry.Transmit) = static_cast<unsigned short>(Truncate_To_Int(Parse_Float() * 255.0));
}

enum class Options_Of
{
    Image_Map,
    Bump_Map,
    Image_Pattern,
};

// The options up to the closing brace; the bump amount and the filter flag go to the record.
void Parse_Map_Options(Image_Struct* image, Options_Of kind, Pattern_Struct* pattern)
{
    for (;;) {
        Get_Token();
        if (Parse_Image_Mapping_Option(image))
            continue;
        switch (Token.Token_Id) {
        case USE_COLOR_TOKEN:
            image->Use_Colour = 1;
            continue;
        case USE_INDEX_TOKEN:
            image->Use_Colour = 0;
            continue;
        case USE_ALPHA_TOKEN:
            if (kind != Options_Of::Image_Pattern)
                break;
            image->Use_Colour = 2;
            continue;
        case BUMP_SIZE_TOKEN:
            if (kind != Options_Of::Bump_Map)
                break;
            static_cast<Tnormal_Struct*>(pattern)->Amount = static_cast<float>(Parse_Float());
            continue;
        case FILTER_TOKEN:
        case TRANSMIT_TOKEN:
            if (kind != Options_Of::Image_Map)
                break;
            Parse_Filter_Or_Transmit(image, Token.Token_Id == FILTER_TOKEN);
            pattern->Flags |= HAS_FILTER_FLAG;
            continue;
        default:
            if (kind == Options_Of::Image_Map && Token.Token_Category == COLOUR_KEY_TOKEN)
                Expectation_Error("filter or transmit");
            break;
        }
        Unget_Token();
        return;
    }
}

// "{" image options "}" into the pattern's image, which replaces the image it held.
void Parse_Image_Block(Pattern_Struct* pattern, Options_Of kind)
{
    Parse_Begin();
    Image_Struct* image = Parse_Image(IMAGE_MAP_USE_MASK);
    image->Use_Colour = 1;
    Parse_Map_Options(image, kind, pattern);
    Parse_End();
    Destroy_Image(pattern->Vals.Image);
    pattern->Vals.Image = image;
}

}  // namespace

Image_Struct* Parse_Image(int use_mask)
{
    Image_Struct* image = Create_Image();
    image->Image_Type = use_mask;

    if ((use_mask & OLD_ORIENTATION_FLAG) != 0) {
        for (;;) {
            Get_Token();
            const bool vector = Token_Begins_Expression();
            Unget_Token();
            if (!vector)
                break;
            Warning(150, "Old style orientation vector or map type not supported. Ignoring value.");
            Vector ignored;
            Parse_Vector(ignored);
        }
    }

    Get_Token();
    const Format* format = nullptr;
    for (const Format& candidate : FORMATS) {
        if (candidate.token == Token.Token_Id)
            format = &candidate;
    }
    if (format == nullptr && Is_String_Start(Token.Token_Id)) {
        Unget_Token();
        format = &Output_Format();
    } else if (format == nullptr && Token.Token_Id == FUNCTION_TOKEN) {
        Parse_Function_Image(image);
    } else if (format == nullptr) {
        Expectation_Error("map file spec");
    }

    if (format != nullptr) {
        Read_Image_File(image, *format);
        if (format->file_type == IMAGE_FILE_TIFF)
            Experimental_Flag |= EXPERIMENTAL_TIFF_FLAG;
        Halve_Pot_Width(image);
    }

    if ((image->File_Type & use_mask) == 0)
        Error("File type not supported here.");
    return image;
}

bool Parse_Image_Mapping_Option(Image_Struct* image)
{
    switch (Token.Token_Id) {
    case ONCE_TOKEN:
        image->Once = 1;
        return true;
    case MAP_TYPE_TOKEN:
        image->Map_Type = Truncate_To_Int(Parse_Float());
        return true;
    case INTERPOLATE_TOKEN:
        image->Interpolation_Type = Truncate_To_Int(Parse_Float());
        return true;
    case OFFSET_TOKEN: {
        UV_Vect offset;
        Parse_UV_Vect(offset);
        image->Image_Offset = UV_Vect(offset.u * -image->Pixel_Width, offset.v * -image->Pixel_Height);
        return true;
    }
    case REPEAT_TOKEN: {
        UV_Vect repeat;
        Parse_UV_Vect(repeat);
        if (repeat.u <= 0.0 || repeat.v <= 0.0)
            Error("Zero or Negative Image Repeat Vector.");
        image->Width = static_cast<float>(repeat.u * image->Pixel_Width);
        image->Height = static_cast<float>(repeat.v * image->Pixel_Height);
        return true;
    }
    default:
        return false;
    }
}

void Parse_Image_Map(Pigment_Struct* pigment)
{
    Parse_Image_Block(pigment, Options_Of::Image_Map);
}

void Parse_Bump_Map(Tnormal_Struct* tnormal)
{
    Parse_Image_Block(tnormal, Options_Of::Bump_Map);
}

void Parse_Image_Pattern(Pattern_Struct* pattern)
{
    Parse_Image_Block(pattern, Options_Of::Image_Pattern);
}
