// Portable pixmap output and its continue-trace read-back, and the header reader that the read-back
// shares with the image readers.
#include "imagefile/ppm.h"

#include <algorithm>
#include <cctype>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/optout.h"
#include "imagefile/image_rows.h"
#include "texture/image.h"

namespace {

// The count includes a minus sign, and it keeps a value within 99999999, which fits a 32-bit long.
constexpr size_t FIELD_DIGITS = 8;  // a header number has at most this many characters
constexpr int MAX_SAMPLE_BITS = 16;

bool Is_Space(int byte)
{
    // The negative values that stand for the end of the file or for no byte are not space, so the
    // loops in Read_Field end on them.
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f';
}

// One decimal field: whitespace and comment lines before it, at most eight characters of it.
bool Read_Field(qvx_istream_class& file, long& value)
{
    int byte = file.Read_Byte();
    // Loops because a comment may be followed by more space or another comment. The newline that
    // ends a comment is itself skipped as space on the next round.
    for (;;) {
        while (Is_Space(byte))
            byte = file.Read_Byte();
        if (byte != '#')
            break;
        while (byte >= 0 && byte != '\n')
            byte = file.Read_Byte();
    }

    bool negative = false;
    size_t length = 0;
    if (byte == '-') {
        negative = true;
        length++;
        byte = file.Read_Byte();
    }
    size_t digits = 0;
    value = 0;
    // A longer number is split, not refused: "123456789" gives 12345678 and leaves the 9 for the
    // next field.
    while (length < FIELD_DIGITS && byte >= '0' && byte <= '9') {
        value = value * 10 + (byte - '0');
        digits++;
        length++;
        // After the eighth character no further byte is read, and -2 marks that there is none to
        // put back.
        byte = length < FIELD_DIGITS ? file.Read_Byte() : -2;
    }
    // The byte that ended the number goes back, so the newline after maxval is still there for
    // Skip_Netpbm_Line.
    if (byte >= 0)
        file.UnRead_Byte(byte);
    if (negative)
        value = -value;
    // A lone minus sign or a byte that is not a digit fails, with value left at 0.
    return digits > 0;
}

}  // namespace

int Read_Netpbm_Magic(qvx_istream_class& file)
{
    // Two bytes are consumed for "P6", giving 6; -1 stands for anything but P and a digit.
    if (file.Read_Byte() != 'P')
        return -1;
    const int digit = file.Read_Byte();
    return digit >= '0' && digit <= '9' ? digit - '0' : -1;
}

bool Read_Netpbm_Number(qvx_istream_class& file, long& value)
{
    return Read_Field(file, value);
}

bool Skip_Netpbm_Line(qvx_istream_class& file)
{
    // Takes the newline too, so that the next byte read is the first of the pixel data. The end of
    // the file before a newline is a failure.
    for (int byte = file.Read_Byte(); byte != '\n'; byte = file.Read_Byte()) {
        if (byte < 0)
            return false;
    }
    return true;
}

bool Read_Netpbm_Header(qvx_istream_class& file, Netpbm_Header& header)
{
    header.magic = Read_Netpbm_Magic(file);
    // The chain reads the fields in file order and stops at the first failure. Ranges are not
    // checked here: zero or negative numbers pass, and the caller has to test them.
    return header.magic >= 0 && Read_Field(file, header.width) && Read_Field(file, header.height) &&
           Read_Field(file, header.maxval) && Skip_Netpbm_Line(file);
}

PPM_Image::PPM_Image(const char* name, int width, int height, int mode, int line)
    : Image_File_Class(name, width, height, mode, line)
{
    Open_For_Mode();
}

PPM_Image::~PPM_Image()
{
    in_file.reset();
    if (!Close_Image_Output(out_file, this))
        Error("Error writing PPM output data to %s.", filename.c_str());
}

unsigned PPM_Image::File_Type() const
{
    // The writing, reading and appending opens share this choice, so they agree on the type for a
    // given grey option.
    return (opts.Options & HF_GRAY_16_FLAG) != 0 ? FILE_TYPE_PGM : FILE_TYPE_PPM;
}

void PPM_Image::Open_Write()
{
    const bool to_stdout = (opts.Options & OUTPUT_TO_STDOUT_FLAG) != 0;
    out_file.reset(QVX_New_OStream(to_stdout ? "stdout" : filename.c_str(), File_Type(), false));
    // valid is not set on this path, and Write_Line refuses to work without it.
    if (out_file == nullptr)
        return;

    if ((opts.Options & HF_GRAY_16_FLAG) != 0) {
        out_file->printf("P5\n%d %d\n65535\n", width, height);
    } else {
        const int bits = std::clamp(opts.Output_Quality, 1, MAX_SAMPLE_BITS);
        // The largest sample follows from the bits: 5 bits give 31, 8 give 255, 16 give 65535.
        // Write_Line clamps the quality in the same way, so its sample size matches this header.
        out_file->printf("P6\n%d %d\n%d\n", width, height, (1 << bits) - 1);
    }
    // A header that could not be written stops the output before any line is rendered into it.
    if (!*out_file)
        Write_Failed();
    buffer_size = opts.Buffer_Size;
    valid = true;
}

void PPM_Image::Open_Read()
{
    if ((opts.Options & OUTPUT_TO_STDOUT_FLAG) != 0) {
        Status_Info("\n");
        return;
    }
    in_file.reset(QVX_New_IStream(filename.c_str(), File_Type()));
    if (in_file == nullptr) {
        Status_Info("\n");
        return;
    }

    // Only 8-bit colour files are continued, and only as 8-bit colour: grey output would corrupt them.
    // The deeper colour and the grey files this program writes cannot be read back; they are rendered anew.
    Netpbm_Header header;
    // A damaged header sets neither valid nor renders_anew, unlike the readable but unsuitable
    // files below.
    if (!Read_Netpbm_Header(*in_file, header))
        return;
    const bool samples_written = header.maxval >= 1 && header.maxval <= 65535;
    // Examples are a P6 file with maxval 31 or 65535, and a P5 file of any valid depth.
    if (samples_written && ((header.magic == 6 && header.maxval != 255) || header.magic == 5)) {
        renders_anew = true;
        return;
    }
    if (header.magic != 6)
        return;
    // The file is 8-bit colour by now, but grey lines of two bytes a pixel could not follow its
    // three-byte pixels.
    if ((opts.Options & HF_GRAY_16_FLAG) != 0)
        return;
    if (header.width != width || header.height != height)
        Error("PPM file dimensions do not match render resolution.");

    // Lines appended later must match the 255 in the file's header; a quality of 16 would make
    // Write_Line put out two bytes a sample.
    opts.Output_Quality = 8;
    buffer_size = opts.Buffer_Size;
    Status_Info("\nResuming interrupted trace from %s", filename.c_str());
    valid = true;
}

void PPM_Image::Open_Append()
{
    const bool to_stdout = (opts.Options & OUTPUT_TO_STDOUT_FLAG) != 0;
    // No header is written here: the file being continued already begins with one, and new lines
    // go after its last.
    out_file.reset(to_stdout ? QVX_New_OStream("stdout", File_Type(), false)
                             : QVX_New_OStream(filename.c_str(), File_Type(), true));
    if (out_file == nullptr)
        return;
    buffer_size = opts.Buffer_Size;
    valid = true;
}

// The stream is let go first, so that the release after the error does not report it again.
void PPM_Image::Write_Failed()
{
    out_file.reset();
    Error("Error writing PPM output data to %s.", filename.c_str());
}

void PPM_Image::Write_Line(Colour* row)
{
    if (!valid || out_file == nullptr)
        Error("Cannot access output image file.");

    // The line's bytes are set in place: two a sample above 8 bits, one at most.
    const bool grey = (opts.Options & HF_GRAY_16_FLAG) != 0;
    const int bits = std::clamp(opts.Output_Quality, 1, MAX_SAMPLE_BITS);
    const size_t samples = grey ? 1 : 3;
    const size_t sample_bytes = grey || bits > 8 ? 2 : 1;
    // A width of 640 takes 1920 bytes in 8-bit colour, 3840 in deeper colour and 1280 in grey.
    pending.resize(static_cast<size_t>(width) * samples * sample_bytes);
    unsigned char* out = pending.data();
    if (grey) {
        for (int x = 0; x < width; x++) {
            // Netpbm puts the high byte of a two-byte sample first, here and in the deep colour
            // branch.
            const long value = Grey_16(row[x]);
            *out++ = static_cast<unsigned char>(value >> 8);
            *out++ = static_cast<unsigned char>(value & 0xFF);
        }
    } else {
        const long maxval = (1L << bits) - 1;
        const double scale = static_cast<double>(maxval);
        for (int x = 0; x < width; x++) {
            for (const int channel : {pRED, pGREEN, pBLUE}) {
                // maxval is a run of one bits, so the mask keeps the sample within the depth that
                // the header states.
                const long sample = Scaled_Channel(row[x][channel], scale) & maxval;
                if (sample_bytes == 2)
                    *out++ = static_cast<unsigned char>(sample >> 8);
                *out++ = static_cast<unsigned char>(sample & 0xFF);
            }
        }
    }

    out_file->write(pending.data(), pending.size());
    // With no buffering asked for, a finished line is pushed out at once, so that an interrupted
    // trace keeps it. The test below then covers the write and the flush together.
    if (buffer_size == 0)
        out_file->flush();
    if (!*out_file)
        Write_Failed();
    line++;
}

// Returns 1 for a full line, 0 when the file ends between lines and -1 when it ends inside one. On
// 0 and -1 neither row nor line is changed.
int PPM_Image::Read_Line(Colour* row)
{
    if (!valid || in_file == nullptr)
        Error("Cannot access output image file.");

    // The first byte is read alone, because only this tells a clean end from a line that was cut
    // short.
    const int first = in_file->Read_Byte();
    if (first < 0)
        return 0;
    pending.assign(static_cast<size_t>(width) * 3, 0);
    pending[0] = static_cast<unsigned char>(first);
    in_file->read(pending.data() + 1, pending.size() - 1);
    if (!*in_file)
        return -1;
    for (int x = 0; x < width; x++) {
        // Three bytes a pixel hold because Open_Read sets valid only for colour files with maxval
        // 255.
        row[x][pRED] = Byte_Channel(pending[3 * static_cast<size_t>(x)]);
        row[x][pGREEN] = Byte_Channel(pending[3 * static_cast<size_t>(x) + 1]);
        row[x][pBLUE] = Byte_Channel(pending[3 * static_cast<size_t>(x) + 2]);
    }
    line++;
    return 1;
}

// ---- the image reader ----

namespace {

constexpr long LARGEST_SIZE = 99999999;  // eight digits

// A sample beyond maxval is taken as maxval, so that the scaled byte stays a byte.
int Scaled_Sample(long sample, long maxval)
{
    // With maxval 31, sample 31 gives 255 and 15 gives 123; a negative number in a text file gives
    // 0. maxval must be at least 1, which Read_PPM_Image has checked.
    return static_cast<int>(std::clamp(sample, 0L, maxval) * 255 / maxval);
}

}  // namespace

void Read_PPM_Image(Image_Struct* image, const char* name)
{
    std::unique_ptr<qvx_istream_class> file(Locate_File(name, FILE_TYPE_PPM, nullptr, true));
    if (file == nullptr)
        Error("Cannot open PPM image %s.", name);

    // 3 has its samples as decimal text, 6 as raw bytes.
    const int magic = Read_Netpbm_Magic(*file);
    if (magic != 3 && magic != 6)
        Error("File is not in PPM format.");
    long width = 0, height = 0, maxval = 0;
    if (!Read_Netpbm_Number(*file, width) || !Read_Netpbm_Number(*file, height) || width <= 0 || height <= 0 ||
        width > LARGEST_SIZE || height > LARGEST_SIZE)
        Error("Invalid width or height read from PPM image.");
    // The limit of 255 lets the binary branch below read a single byte a sample. The clamp keeps
    // the reported number within an int.
    if (!Read_Netpbm_Number(*file, maxval) || maxval < 1 || maxval > 255)
        Error("Unsupported number of colors (%d) in PPM image.", static_cast<int>(std::clamp(maxval, -1L, 99999999L)));
    // Drops the rest of the maxval line; in a binary file, the newline left there would otherwise
    // be taken as the first sample.
    if (!Skip_Netpbm_Line(*file))
        Error("Cannot read data from PPM image.");

    Set_Image_Size(image, static_cast<int>(width), static_cast<int>(height));
    const auto columns = static_cast<size_t>(width);
    Line_Table<Image_Line> lines(static_cast<size_t>(height));
    for (long y = 0; y < height; y++) {
        // The line goes into the table first and is then filled in place through Last.
        lines.Push(New_Image_Line(columns, false));
        Image_Line& line = lines.Last();
        for (size_t x = 0; x < columns; x++) {
            unsigned char* channels[3] = {line.Red, line.Green, line.Blue};
            for (int c = 0; c < 3; c++) {
                long sample = 0;
                if (magic == 3) {
                    // Text samples pass through the header's field reader, so comments and line
                    // breaks may stand between them.
                    if (!Read_Netpbm_Number(*file, sample))
                        Error("Cannot read data from PPM image.");
                } else {
                    sample = file->Read_Byte();
                    if (sample < 0)
                        Error(c == 0 ? "Cannot read data from PPM image." : "Cannot reading data from PPM image.");
                }
                channels[c][x] = static_cast<unsigned char>(Scaled_Sample(sample, maxval));
            }
        }
    }
    // The image receives its lines only when the last row is complete; a short file has ended in
    // Error before this.
    image->Data.RGB_Lines = lines.Finish(false);
}
