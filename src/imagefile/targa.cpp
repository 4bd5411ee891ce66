// Targa output and its continue-trace read-back. All multi-byte header fields are little-endian; pixels
// are stored blue, green, red (and alpha), the top row first.
#include "imagefile/targa.h"

#include <algorithm>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/optout.h"
#include "imagefile/image_rows.h"
#include "texture/image.h"

namespace {

// Fixed length of the header, which is written and read as a single block in front of the pixels.
constexpr size_t HEADER_SIZE = 18;
constexpr int TYPE_TRUE_COLOUR = 2;
constexpr int TYPE_RUN_LENGTH = 10;
constexpr int LARGEST_SIZE = 65535;  // the header's 16-bit fields
constexpr int PACKET_PIXELS = 128;   // a packet holds 1 to 128 pixels
constexpr unsigned char RUN_BIT = 0x80;

// Stores the low byte first, so 640 (0x280) becomes 0x80, 0x02. A value outside the 16-bit range
// is held at its end: -5 is stored as 0 and 70000 as 65535.
void Put_Short(unsigned char* bytes, int value)
{
    const int field = std::clamp(value, 0, LARGEST_SIZE);
    bytes[0] = static_cast<unsigned char>(field & 0xFF);
    bytes[1] = static_cast<unsigned char>(field >> 8);
}

int Get_Short(const unsigned char* bytes)
{
    return bytes[0] | (bytes[1] << 8);
}

bool Compressed_Letter(char letter)
{
    return letter == 'c' || letter == 'C';
}

// Run-length packets compare the colours, not their bytes: red, green, blue and transmit exactly equal.
bool Same_Pixel(const Colour& a, const Colour& b)
{
    // Two colours that differ slightly yet truncate to the same bytes count as different here,
    // which costs a longer packet but changes no pixel. A channel that is not a number equals
    // nothing, so such a pixel never joins a run.
    return a[pRED] == b[pRED] && a[pGREEN] == b[pGREEN] && a[pBLUE] == b[pBLUE] && a[pTRANSM] == b[pTRANSM];
}

}  // namespace

// When the opener returns early, valid stays false, and Open_Image and open_output_file look at
// that before they use the object.
Targa_Image::Targa_Image(const char* name, int width, int height, int mode, int line)
    : Image_File_Class(name, width, height, mode, line)
{
    Open_For_Mode();
}

// An object that only read has no out_file, and Write_Failed has already let its stream go;
// Close_Image_Output returns true for both, so an error is raised here only when the last flush or
// close fails.
Targa_Image::~Targa_Image()
{
    in_file.reset();
    if (!Close_Image_Output(out_file, this))
        Error("Cannot write TGA output data to %s.", filename.c_str());
}

void Targa_Image::Open_Write()
{
    // A larger image would not fit the header's fields, and a cut size would make another picture.
    if (width < 1 || width > LARGEST_SIZE || height < 1 || height > LARGEST_SIZE)
        return;
    // Compression is chosen by the format letter alone. 'C' and 'T' share one format code, so the
    // code cannot tell them apart.
    compressed = Compressed_Letter(opts.Output_File_Type);
    alpha = (opts.Options & OUTPUT_ALPHA_FLAG) != 0;
    grey = (opts.Options & HF_GRAY_16_FLAG) != 0;

    const bool to_stdout = (opts.Options & OUTPUT_TO_STDOUT_FLAG) != 0;
    out_file.reset(QVX_New_OStream(to_stdout ? "stdout" : filename.c_str(), FILE_TYPE_TARGA, false));
    if (out_file == nullptr)
        return;

    // Fields left at zero say that the file has no id text and no colour map.
    unsigned char header[HEADER_SIZE] = {};
    header[2] = compressed ? TYPE_RUN_LENGTH : TYPE_TRUE_COLOUR;
    // The window's origin goes into the header so that Open_Read can restore it. The first stored
    // line is row Start_Row of the picture, not necessarily row 0.
    Put_Short(header + 8, opts.Start_Column);
    Put_Short(header + 10, opts.Start_Row);
    Put_Short(header + 12, width);
    Put_Short(header + 14, height);
    header[16] = alpha ? 32 : 24;
    header[17] = alpha ? 0x28 : 0x20;  // top-left origin, with 8 alpha bits
    out_file->write(header, HEADER_SIZE);
    if (!*out_file)
        Write_Failed();

    buffer_size = opts.Buffer_Size;
    // Set last, after the header has gone out; Write_Line refuses to work without it.
    valid = true;
}

// Every plain return leaves both valid and renders_anew false. open_output_file then starts a new
// file if none exists under this name, but stops the run if one does, so a file of another kind is
// not written over.
void Targa_Image::Open_Read()
{
    if ((opts.Options & OUTPUT_TO_STDOUT_FLAG) != 0) {
        Status_Info("\n");
        return;
    }
    in_file.reset(QVX_New_IStream(filename.c_str(), FILE_TYPE_TARGA));
    if (in_file == nullptr) {
        Status_Info("\n");
        return;
    }

    unsigned char header[HEADER_SIZE];
    in_file->read(header, HEADER_SIZE);
    if (!*in_file)
        return;
    const int type = header[2];
    const int depth = header[16];
    if ((type != TYPE_TRUE_COLOUR && type != TYPE_RUN_LENGTH) || (depth != 24 && depth != 32))
        return;
    const int x_origin = Get_Short(header + 8);
    const int y_origin = Get_Short(header + 10);
    // The line buffers and the packet checks rely on the file's width being the render's width, so
    // a different size ends the run instead of being adapted.
    if (Get_Short(header + 12) != width || Get_Short(header + 14) != height)
        Error("Targa file dimensions do not match render resolution.");
    // The origin becomes the render window's first column and row, which index the line buffers.
    if (x_origin >= width || y_origin >= height)
        Error("Error reading aborted data file.");

    // The settings are taken over only now that the whole header is accepted: a refused file must not
    // change the new file that replaces it.
    compressed = type == TYPE_RUN_LENGTH;
    alpha = depth == 32;
    // The header does not record grey output, so this setting comes from the options again.
    grey = (opts.Options & HF_GRAY_16_FLAG) != 0;
    // This object is destroyed before the file is reopened for appending. The options carry the
    // file's compression and alpha over to Open_Append, which derives its own fields from them;
    // otherwise the appended lines could be encoded differently from those already in the file.
    opts.Output_File_Type = compressed ? 'C' : 'T';
    if (alpha)
        opts.Options |= OUTPUT_ALPHA_FLAG;
    else
        opts.Options &= ~OUTPUT_ALPHA_FLAG;
    opts.Start_Column = x_origin;
    opts.Start_Row = y_origin;
    // Read_Line counts on from here, and Read_Rendered_Part resumes at the resulting row: an
    // origin of 100 with 40 lines read back gives row 140.
    line = y_origin;

    buffer_size = opts.Buffer_Size;
    Status_Info("\nResuming interrupted trace from %s", filename.c_str());
    valid = true;
}

// Writes no header, since the file already has one. It relies on Open_Read having set the options
// from that header, and on the read-back having ended cleanly between two lines.
void Targa_Image::Open_Append()
{
    compressed = Compressed_Letter(opts.Output_File_Type);
    alpha = (opts.Options & OUTPUT_ALPHA_FLAG) != 0;
    grey = (opts.Options & HF_GRAY_16_FLAG) != 0;
    const bool to_stdout = (opts.Options & OUTPUT_TO_STDOUT_FLAG) != 0;
    out_file.reset(to_stdout ? QVX_New_OStream("stdout", FILE_TYPE_TARGA, false)
                             : QVX_New_OStream(filename.c_str(), FILE_TYPE_TARGA, true));
    if (out_file == nullptr)
        return;
    buffer_size = opts.Buffer_Size;
    valid = true;
}

// The stream is let go first, so that the release after the error does not report it again.
void Targa_Image::Write_Failed()
{
    out_file.reset();
    Error("Cannot write TGA output data to %s.", filename.c_str());
}

void Targa_Image::Put_Pixel(const Colour& colour)
{
    if (grey) {
        // The 16-bit grey is split over two channels: high byte in red, low byte in green, blue
        // zero. A grey of 0.5 gives 32767 (0x7FFF), stored as 0x00, 0xFF, 0x7F.
        const long value = Grey_16(colour);
        pending.push_back(0);
        pending.push_back(static_cast<unsigned char>(value & 0xFF));
        pending.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
    } else {
        // Channels wrap and are not clamped: 1.0 gives 255, while 1.5 gives 382, stored as 126.
        pending.push_back(static_cast<unsigned char>(Scaled_Channel(colour[pBLUE], 255.0) & 0xFF));
        pending.push_back(static_cast<unsigned char>(Scaled_Channel(colour[pGREEN], 255.0) & 0xFF));
        pending.push_back(static_cast<unsigned char>(Scaled_Channel(colour[pRED], 255.0) & 0xFF));
    }
    // The file holds opacity, the complement of transmit: a transmit of 0.25 is stored as 191.
    // Store_Pixel turns it back.
    if (alpha)
        pending.push_back(static_cast<unsigned char>(Scaled_Channel(1.0 - colour[pTRANSM], 255.0) & 0xFF));
}

void Targa_Image::Write_Line(Colour* row)
{
    if (!valid || out_file == nullptr)
        Error("Cannot access output image file.");

    // The whole line is encoded in memory and written in one call. Packets therefore end with the
    // line, which Read_Compressed_Line demands.
    pending.clear();
    if (!compressed) {
        for (int x = 0; x < width; x++)
            Put_Pixel(row[x]);
    } else {
        for (int x = 0; x < width;) {
            // A packet starts as a run of one pixel. The first differing neighbour makes it a raw
            // packet, and from then on reference follows the latest pixel to spot a new repeat.
            int n = 1;
            bool run = true;
            int reference = x;
            while (x + n < width && n < PACKET_PIXELS) {
                const int next = x + n;
                if (Same_Pixel(row[next], row[reference])) {
                    if (!run) {
                        // For A B B the packet has grown to the raw pixels A B when the second B
                        // appears. Dropping one leaves A alone as byte 0x00, and the next packet
                        // is the run B B, byte 0x81. A raw packet holds at least two pixels here,
                        // so n never falls to zero.
                        n--;  // the repeated pixel starts the next packet, as a run
                        break;
                    }
                    n++;
                } else if (run && n > 1) {
                    // A run of two or more ends at the first different pixel, which opens the next
                    // packet: A A B closes with n = 2.
                    break;
                } else {
                    run = false;
                    reference = next;
                    n++;
                }
            }
            // The low seven bits hold the count less one, so the longest run of 128 pixels becomes
            // 0xFF. A run stores its pixel once, a raw packet stores all n.
            pending.push_back(static_cast<unsigned char>((n - 1) | (run ? RUN_BIT : 0)));
            for (int i = 0; i < (run ? 1 : n); i++)
                Put_Pixel(row[x + i]);
            x += n;
        }
    }

    out_file->write(pending.data(), pending.size());
    if (buffer_size == 0)
        out_file->flush();
    // Tested after the optional flush, so that an error surfacing there is noticed at this line.
    if (!*out_file)
        Write_Failed();
    line++;
}

void Targa_Image::Store_Pixel(const unsigned char* bytes, Colour& colour) const
{
    colour[pBLUE] = Byte_Channel(bytes[0]);
    colour[pGREEN] = Byte_Channel(bytes[1]);
    colour[pRED] = Byte_Channel(bytes[2]);
    // Without alpha a pixel has only three bytes, so the fourth must not be touched.
    colour[pTRANSM] = alpha ? 1.0f - Byte_Channel(bytes[3]) : 0.0f;
}

int Targa_Image::Read_Plain_Line(Colour* row)
{
    const size_t pixel_size = alpha ? 4 : 3;
    // The first byte is read alone to tell a clean end between lines (0) from a line cut short
    // (-1). Storing it at index 0 needs a width of at least 1, which Open_Read ensures by refusing
    // an origin not below the width.
    const int first = in_file->Read_Byte();
    if (first < 0)
        return 0;
    pending.assign(static_cast<size_t>(width) * pixel_size, 0);
    pending[0] = static_cast<unsigned char>(first);
    in_file->read(pending.data() + 1, pending.size() - 1);
    if (!*in_file)
        return -1;
    for (int x = 0; x < width; x++)
        Store_Pixel(pending.data() + static_cast<size_t>(x) * pixel_size, row[x]);
    return 1;
}

int Targa_Image::Read_Compressed_Line(Colour* row)
{
    const size_t pixel_size = alpha ? 4 : 3;
    unsigned char pixel[4] = {};
    for (int filled = 0; filled < width;) {
        const int packet = in_file->Read_Byte();
        // The end of the file is clean only before the line's first packet; after that the line is
        // incomplete.
        if (packet < 0)
            return filled == 0 ? 0 : -1;
        // 0x83 means four copies of one pixel, 0x03 four pixels stored one by one.
        const int count = (packet & 0x7F) + 1;
        if (count > width - filled)
            return -1;  // packets never cross the end of a line
        for (int i = 0; i < count; i++) {
            // A run reads its pixel on the first pass only; later passes reuse the bytes still in
            // the buffer.
            if (i == 0 || (packet & RUN_BIT) == 0) {
                in_file->read(pixel, pixel_size);
                if (!*in_file)
                    return -1;
            }
            Store_Pixel(pixel, row[filled + i]);
        }
        filled += count;
    }
    return 1;
}

int Targa_Image::Read_Line(Colour* row)
{
    if (!valid || in_file == nullptr)
        Error("Cannot access output image file.");
    const int result = compressed ? Read_Compressed_Line(row) : Read_Plain_Line(row);
    // Only a whole line moves the count, so Line() stays at the first row still missing.
    if (result == 1)
        line++;
    return result;
}

// ---- the image reader ----

namespace {

constexpr int TYPE_MAPPED = 1;
constexpr int TYPE_GREY = 3;
constexpr int TYPE_RUN_LENGTH_FIRST = 9;
constexpr int TYPE_RUN_LENGTH_LAST = 11;

struct Targa_Colour
{
    int red = 0, green = 0, blue = 0, transmit = 0;
};

// The colour rule of every entry and pixel size, in the file's byte order.
Targa_Colour Convert_Targa_Colour(const unsigned char* bytes, size_t size)
{
    // Callers let through sizes 1 to 4 only, so the default case is four bytes. All results lie
    // within 0 to 255 and fit a byte.
    switch (size) {
    case 1:
        return {bytes[0], bytes[0], bytes[0], 0};
    case 2: {
        const int lo = bytes[0], hi = bytes[1];
        // Five bits per channel, scaled by 8, so the largest value is 248. Green straddles the
        // bytes: two high bits from hi, three low bits from lo. Bytes 0x1F, 0xFC give red 248,
        // green 0, blue 248 and, with the top bit set, transmit 0.
        return {(hi & 0x7C) * 2, ((hi & 3) * 8 + lo / 32) * 8, (lo & 0x1F) * 8, (hi & 0x80) != 0 ? 0 : 255};
    }
    case 3:
        return {bytes[2], bytes[1], bytes[0], 0};
    default:
        return {bytes[2], bytes[1], bytes[0], 255 - bytes[3]};
    }
}

// Sizes in bits become whole bytes: 15 bits are two.
size_t Bytes_Of_Bits(int bits)
{
    return static_cast<size_t>(bits + 7) / 8;
}

// Collects the pixel rows of one image. The image's size must be set before construction, because
// width is taken from it. One of the two Read methods runs, then Finish hands the lines to the
// image. The image and the file are borrowed, not owned.
class Targa_Reader
{
public:
    Targa_Reader(Image_Struct* image, qvx_istream_class* file, size_t pixel_size, bool mapped)
        : image(image), file(file), pixel_size(pixel_size), mapped(mapped),
          width(static_cast<size_t>(image->Pixel_Width)), map_lines(static_cast<size_t>(image->Pixel_Height)),
          colour_lines(static_cast<size_t>(image->Pixel_Height))
    {
    }

    void Read_Plain()
    {
        std::vector<unsigned char> bytes(width * pixel_size);
        for (int y = 0; y < image->Pixel_Height; y++) {
            file->read(bytes.data(), bytes.size());
            if (!*file)
                Error("Cannot read data from TGA image.");
            Start_Line();
            for (size_t x = 0; x < width; x++)
                Store(bytes.data() + x * pixel_size, x);
        }
    }

    // Packets run on across the end of a row; pixels beyond the image are read and dropped.
    void Read_Run_Length()
    {
        // An image without pixels gives a total of 0, so the loop never runs and the modulo by
        // width below never divides by zero.
        const size_t total = width * static_cast<size_t>(image->Pixel_Height);
        unsigned char pixel[4] = {};
        for (size_t done = 0; done < total;) {
            const int packet = file->Read_Byte();
            if (packet < 0)
                Error("Cannot read data from TGA image.");
            const size_t count = static_cast<size_t>(packet & 0x7F) + 1;
            for (size_t i = 0; i < count; i++) {
                if ((packet & RUN_BIT) == 0 || i == 0) {
                    file->read(pixel, pixel_size);
                    if (!*file)
                        Error((packet & RUN_BIT) != 0 ? "Cannot read data from TGA image."
                                                      : "Cannot reading data from TGA image.");
                }
                if (done < total) {
                    // A packet may carry on into the next row: with a width of 100, pixel 100
                    // opens the second line and lands at x = 0.
                    if (done % width == 0)
                        Start_Line();
                    Store(pixel, done % width);
                    done++;
                }
            }
        }
    }

    // Lines were collected in file order; bottom_up tells the table that the file's first line is
    // the picture's lowest.
    void Finish(bool bottom_up)
    {
        if (mapped)
            image->Data.Map_Lines = map_lines.Finish(bottom_up);
        else
            image->Data.RGB_Lines = colour_lines.Finish(bottom_up);
    }

private:
    // Must come before the row's first Store, which writes into the last line pushed. Transmit is
    // requested for four-byte pixels only.
    void Start_Line()
    {
        if (mapped)
            map_lines.Push(New_Image_Row(width));
        else
            colour_lines.Push(New_Image_Line(width, pixel_size == 4));
    }

    void Store(const unsigned char* bytes, size_t x)
    {
        if (mapped) {
            // Lookups index the palette without a check.
            if (bytes[0] >= image->Colour_Map_Size)
                Error("Cannot read data from TGA image.");
            map_lines.Last()[x] = bytes[0];
            return;
        }
        const Targa_Colour colour = Convert_Targa_Colour(bytes, pixel_size);
        Image_Line& line = colour_lines.Last();
        line.Red[x] = static_cast<unsigned char>(colour.red);
        line.Green[x] = static_cast<unsigned char>(colour.green);
        line.Blue[x] = static_cast<unsigned char>(colour.blue);
        if (line.Transmit != nullptr)
            line.Transmit[x] = static_cast<unsigned char>(colour.transmit);
    }

    Image_Struct* image;
    qvx_istream_class* file;
    size_t pixel_size;
    bool mapped;
    size_t width;
    Line_Table<unsigned char*> map_lines;
    Line_Table<Image_Line> colour_lines;
};

}  // namespace

void Read_Targa_Image(Image_Struct* image, const char* name)
{
    std::unique_ptr<qvx_istream_class> file(Locate_File(name, FILE_TYPE_TARGA, nullptr, true));
    if (file == nullptr)
        Error("Cannot open TGA image.");

    unsigned char header[HEADER_SIZE];
    file->read(header, HEADER_SIZE);
    if (!*file)
        Error("Cannot reading header of TGA image.");
    const int id_length = header[0];
    const int type = header[2];
    const int map_length = Get_Short(header + 5);
    const size_t entry_size = Bytes_Of_Bits(header[7]);
    const size_t pixel_size = Bytes_Of_Bits(header[16]);
    const bool top_down = (header[17] & 0x20) != 0;

    // Comes before the reader is built, as the reader takes its dimensions from the image.
    Set_Image_Size(image, Get_Short(header + 12), Get_Short(header + 14));
    image->Colour_Map_Size = map_length;

    const bool run_length = type >= TYPE_RUN_LENGTH_FIRST && type <= TYPE_RUN_LENGTH_LAST;
    if (!run_length && (type < TYPE_MAPPED || type > TYPE_GREY))
        Error("Unsupported file type %d in TGA image.", type);

    // The length comes from one byte, at most 255, so the field always fits.
    unsigned char id_field[256];  // read, not skipped: a seek past the end would not fail
    file->read(id_field, static_cast<size_t>(id_length));
    if (!*file)
        Error("Cannot read header from TGA image.");

    // Sizes are checked before anything is read with them.
    if (map_length != 0) {
        // With a map each pixel is a one-byte index, the only byte that Store looks at.
        if (pixel_size != 1)
            Error("Unsupported color map bit depth (%d bpp) in TGA image.", header[16]);
        if (entry_size < 1 || entry_size > 4)
            Error("Bad pixelsize in TGA color.");
        image->Colour_Map = New_Counted_Array<Image_Colour>(static_cast<size_t>(map_length), "TGA color map");
        unsigned char entry[4] = {};
        for (int i = 0; i < map_length; i++) {
            file->read(entry, entry_size);
            if (!*file)
                Error("Cannot read color map from TGA image.");
            const Targa_Colour colour = Convert_Targa_Colour(entry, entry_size);
            image->Colour_Map[i] = {static_cast<unsigned short>(colour.red), static_cast<unsigned short>(colour.green),
                                    static_cast<unsigned short>(colour.blue), 0,
                                    static_cast<unsigned short>(colour.transmit)};
        }
    }
    // The run-length reader's pixel buffer holds four bytes, so a depth of 33 bits, which rounds
    // up to five, must be stopped here.
    if (pixel_size < 1 || pixel_size > 4)
        Error("Bad pixelsize in TGA color.");

    // The presence of a colour map, not the type number, decides whether pixels are kept as
    // indices or as colours.
    Targa_Reader reader(image, file.get(), pixel_size, map_length != 0);
    if (run_length)
        reader.Read_Run_Length();
    else
        reader.Read_Plain();
    reader.Finish(!top_down);
}
