// IFF interleaved bitmaps: the chunks up to BODY, then per line one row of each bit plane, plain or
// byte-run coded, composed into palette indices, hold-and-modify colours or 24-bit colours.
#include "imagefile/iff.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"
#include "imagefile/image_rows.h"
#include "texture/image.h"

namespace {

constexpr uint32_t HAM_VIEW_MODE = 0x800;
// Two bits choose the action and four carry the value, as Store splits them.
constexpr int HAM_PLANES = 6;
constexpr int TRUE_COLOUR_PLANES = 24;
// Eight planes give indices up to 255, the most that a byte of a mapped row can hold.
constexpr int MAX_MAPPED_PLANES = 8;
constexpr uint32_t CHUNK_SIZE_LIMIT = 0x80000000u;  // a size with the top bit set is no chunk of a real file
constexpr int BMHD_SIZE = 20;

// Being noreturn, it lets callers go on after a failed check without an else branch.
[[noreturn]] void Read_Failed()
{
    Error("Cannot read IFF image.");
}

// Packs four letters with the first in the top byte, the order in which Long() reads them, so
// "FORM" becomes 0x464F524D. The casts to uint8_t keep a negative char from spreading its sign
// bits.
uint32_t Id(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint8_t(text[3]);
}

// Good for one Read call. Read_Chunks gathers the settings and leaves the stream at the first byte
// of the picture data, from which Read_Body continues.
class Iff_Reader
{
public:
    Iff_Reader(qvx_istream_class& file, Image_Struct& image) : file(file), image(image) {}
    ~Iff_Reader() { Free_Counted_Array(colour_map); }
    Iff_Reader(const Iff_Reader&) = delete;
    Iff_Reader& operator=(const Iff_Reader&) = delete;

    void Read()
    {
        Read_Chunks();
        // Tested only after all chunks up to BODY, since the view mode and the header come in
        // separate chunks and may arrive in either order.
        if (!have_header || planes < 1 || (planes > MAX_MAPPED_PLANES && planes != TRUE_COLOUR_PLANES) ||
            (Ham() && planes > HAM_PLANES) || width == 0 || height == 0)
            Read_Failed();
        Set_Image_Size(&image, width, height);
        // 24 planes are colour even beside a colour map.
        if (colour_map != nullptr && !Ham() && planes != TRUE_COLOUR_PLANES) {
            // The map moves to the image before the body is read, because the mapped Store checks
            // against image.Colour_Map_Size. Clearing the pointer keeps the destructor from
            // freeing it. In hold-and-modify mode the reader keeps the map and frees it.
            image.Colour_Map_Size = map_size;
            image.Colour_Map = colour_map;
            colour_map = nullptr;
            Read_Body<unsigned char*>();
        } else {
            Read_Body<Image_Line>();
        }
    }

private:
    bool Ham() const { return (view_mode & HAM_VIEW_MODE) != 0; }

    int Byte()
    {
        const int value = file.Read_Byte();
        if (value < 0)
            Read_Failed();
        return value;
    }
    uint32_t Word()
    {
        // The high byte is read in a statement of its own because the operands of | have no fixed
        // order of evaluation. Bytes 0x01 and 0x40 give 320.
        const uint32_t high = static_cast<uint32_t>(Byte());
        return high << 8 | static_cast<uint32_t>(Byte());
    }
    uint32_t Long()
    {
        const uint32_t high = Word();
        return high << 16 | Word();
    }
    // Goes through Byte(), so a chunk that claims more than the file holds ends in Read_Failed.
    void Skip(uint64_t count)
    {
        for (uint64_t i = 0; i < count; i++)
            Byte();
    }

    void Read_Chunks()
    {
        // Left only at BODY or by a failure: a file that ends earlier fails in Byte().
        for (;;) {
            const uint32_t id = Long();
            const uint32_t size = Long();
            if (size >= CHUNK_SIZE_LIMIT)
                Read_Failed();
            // Chunks fill an even number of bytes, so a size of 5 takes 6 in the file. Without the
            // pad byte the next id would be read one byte off.
            const uint64_t padded = uint64_t{size} + (size & 1);
            if (id == Id("FORM")) {
                // Only the form type is consumed, not the FORM's whole size, so the chunks nested
                // in it are handled by this same loop.
                if (Long() != Id("ILBM"))
                    Read_Failed();
            } else if (id == Id("BMHD")) {
                if (size < BMHD_SIZE)
                    Read_Failed();
                width = static_cast<int>(Word());
                height = static_cast<int>(Word());
                Skip(4);  // origin
                planes = Byte();
                masking = Byte();
                compression = Byte();
                // Seven bytes of fields and four of origin are already read. The BMHD_SIZE test
                // above keeps this unsigned subtraction from wrapping.
                Skip(padded - 7 - 4);
                have_header = true;
            } else if (id == Id("CMAP")) {
                // A later CMAP replaces an earlier one, which would otherwise leak.
                Free_Counted_Array(colour_map);
                // Three bytes make an entry. A size of 10 gives 3 entries and leaves 1 byte to
                // skip; a size of 770 is capped at 256 entries and leaves 2. At least one entry is
                // allocated, so that element 0 exists below.
                map_size = static_cast<int>(std::min<uint32_t>(size / 3, 1u << MAX_MAPPED_PLANES));
                colour_map =
                    New_Counted_Array<Image_Colour>(static_cast<size_t>(map_size > 0 ? map_size : 1), "IFF color map");
                for (int i = 0; i < map_size; i++) {
                    const int red = Byte();
                    const int green = Byte();
                    colour_map[i] = {static_cast<unsigned short>(red), static_cast<unsigned short>(green),
                                     static_cast<unsigned short>(Byte()), 0, 0};
                }
                Skip(padded - 3 * static_cast<uint64_t>(map_size));
                previous = colour_map[0];
            } else if (id == Id("CAMG")) {
                if (size < 4)
                    Read_Failed();
                view_mode = Long();
                Skip(padded - 4);
            } else if (id == Id("BODY")) {
                // The chunk's size is not used: the header's dimensions decide how much is read,
                // and whatever follows the picture is ignored.
                return;
            } else {
                Skip(padded);
            }
        }
    }

    // One plane row, whole 16-bit words; a byte run may not run past it.
    void Read_Plane_Row(std::vector<unsigned char>& row)
    {
        const size_t length = row.size();
        if (compression == 0) {
            for (unsigned char& b : row)
                b = static_cast<unsigned char>(Byte());
            return;
        }
        size_t filled = 0;
        // Each control byte starts a literal or a repeated run; 128 writes nothing and the loop
        // takes the next one. Runs must end exactly at the row's end, as nothing is carried to the
        // next row.
        while (filled < length) {
            const int control = Byte();
            if (control < 128) {
                // A control of 2 means that 3 literal bytes follow.
                const auto count = static_cast<size_t>(control) + 1;
                if (filled + count > length)
                    Read_Failed();
                for (size_t i = 0; i < count; i++)
                    row[filled++] = static_cast<unsigned char>(Byte());
            } else if (control > 128) {
                // A control of 254 repeats the next byte 257 - 254 = 3 times.
                const auto count = static_cast<size_t>(257 - control);
                if (filled + count > length)
                    Read_Failed();
                const auto value = static_cast<unsigned char>(Byte());
                for (size_t i = 0; i < count; i++)
                    row[filled++] = value;
            }
        }
    }

    // Colour_Map_Size is at most 256, so a value that passes the test fits the byte. With 8
    // colours, index 9 is fatal.
    void Store(unsigned char* row, size_t x, uint32_t value)
    {
        if (value >= static_cast<uint32_t>(image.Colour_Map_Size))
            Error("IFF color out of range in image.");
        row[x] = static_cast<unsigned char>(value);
    }

    void Store(Image_Line& line, size_t x, uint32_t value)
    {
        if (planes == TRUE_COLOUR_PLANES) {
            line.Red[x] = static_cast<unsigned char>(value >> 16 & 255);
            line.Green[x] = static_cast<unsigned char>(value >> 8 & 255);
            line.Blue[x] = static_cast<unsigned char>(value & 255);
            return;
        }
        // Pictures of up to 8 planes without a colour map also arrive here and fail on their first
        // pixel.
        if (!Ham())
            Error("IFF color out of range in image.");  // no colour map to index
        const auto low = static_cast<unsigned short>(value & 15);
        // Bits 4 and 5 choose between a palette entry and changing one component of the previous
        // colour. Value 0x2A has mode 2 and low 10, so red becomes 10 * 17 = 170 while green and
        // blue stay. The factor 17 stretches 0..15 to 0..255.
        switch (value >> 4 & 3) {
        case 0:
            if (colour_map == nullptr || low >= map_size)
                Error("IFF color out of range in image.");
            previous = colour_map[low];
            break;
        case 1:
            previous.Blue = static_cast<unsigned short>(low * 17);
            break;
        case 2:
            previous.Red = static_cast<unsigned short>(low * 17);
            break;
        default:
            previous.Green = static_cast<unsigned short>(low * 17);
            break;
        }
        line.Red[x] = static_cast<unsigned char>(previous.Red);
        line.Green[x] = static_cast<unsigned char>(previous.Green);
        line.Blue[x] = static_cast<unsigned char>(previous.Blue);
    }

    // The unnamed last parameter only selects the overload, letting Read_Body create either kind
    // of line from its template type.
    static unsigned char* New_Line(size_t columns, unsigned char*) { return New_Image_Row(columns); }
    static Image_Line New_Line(size_t columns, Image_Line) { return New_Image_Line(columns, false); }

    template <class Line> void Read_Body()
    {
        const auto columns = static_cast<size_t>(width);
        // Rows are padded to whole 16-bit words: 17 columns take 4 bytes, 320 take 40.
        const size_t row_bytes = (columns + 15) / 16 * 2;
        // A mask plane follows the picture's planes on every line; it is read and dropped.
        std::vector<std::vector<unsigned char>> plane_rows(static_cast<size_t>(planes + (masking == 1 ? 1 : 0)),
                                                           std::vector<unsigned char>(row_bytes));
        Line_Table<Line> lines(static_cast<size_t>(height));
        for (int y = 0; y < height; y++) {
            // The bits of one pixel are spread over all planes, so every row of the line has to be
            // read before any pixel is composed.
            for (auto& row : plane_rows)
                Read_Plane_Row(row);
            lines.Push(New_Line(columns, Line{}));
            Line& line = lines.Last();
            for (size_t x = 0; x < columns; x++) {
                uint32_t value = 0;
                // The leftmost pixel is in the top bit: x = 10 is bit 5 of byte 1.
                const unsigned bit = 7 - static_cast<unsigned>(x & 7);
                // Plane p supplies bit p, so a pixel set in planes 0 and 2 only has value 5.
                // Stopping at `planes` leaves out the mask row.
                for (int p = 0; p < planes; p++)
                    value |= static_cast<uint32_t>(plane_rows[static_cast<size_t>(p)][x >> 3] >> bit & 1) << p;
                Store(line, x, value);
            }
        }
        // Has to be resolved at compile time, since each instantiation's table fits only one of
        // the two members.
        if constexpr (std::is_same_v<Line, Image_Line>)
            image.Data.RGB_Lines = lines.Finish(false);
        else
            image.Data.Map_Lines = lines.Finish(false);
    }

    qvx_istream_class& file;
    Image_Struct& image;
    Image_Colour* colour_map = nullptr;  // owned until the image takes it
    int map_size = 0;                    // the entries read
    Image_Colour previous;               // hold-and-modify carries the last colour on, across lines too
    uint32_t view_mode = 0;
    // Lets Read refuse a BODY that no BMHD preceded.
    bool have_header = false;
    int width = 0, height = 0, planes = 0, masking = 0, compression = 0;
};

}  // namespace

void Read_Iff_Image(Image_Struct* image, const char* name)
{
    std::unique_ptr<qvx_istream_class> file(Locate_File(name, FILE_TYPE_IFF, nullptr, true));
    if (file == nullptr)
        Error("Cannot open IFF image.");
    // The temporary reader is destroyed at the end of this statement, before `file`, and frees a
    // colour map that the image did not take.
    Iff_Reader(*file, *image).Read();
}
