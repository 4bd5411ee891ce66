// GIF images: the header, the colour maps, the blocks before the first image and its LZW-coded data.
#include "imagefile/gif.h"

#include <memory>
#include <vector>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"
#include "imagefile/image_rows.h"
#include "texture/image.h"

namespace {

constexpr int MAX_CODE_BITS = 12;
constexpr int TABLE_SIZE = 1 << MAX_CODE_BITS;
constexpr int MIN_CODE_SIZE = 2;
constexpr int MAX_CODE_SIZE = 9;
constexpr int END_OF_DATA = -1;  // a sub-block of length 0 in the middle of the codes

[[noreturn]] void Read_Failed()
{
    Error("Error reading data from GIF image.");
}

// Reads one GIF file: the stream, the colour map in use and the rows filled so far.
class Gif_Reader
{
public:
    Gif_Reader(qvx_istream_class& file, Image_Struct& image) : file(file), image(image) {}

    void Read()
    {
        Read_Header();
        for (;;) {
            const int block = Byte();
            if (block == '!') {
                Byte();  // the extension's label
                Skip_Sub_Blocks();
            } else if (block == ',') {
                Read_Image();
                return;
            } else {
                // The end of the file or an unknown block before any image leaves no image to use.
                Read_Failed();
            }
        }
    }

private:
    int Byte()
    {
        const int value = file.Read_Byte();
        if (value < 0)
            Read_Failed();
        return value;
    }
    int Word()
    {
        const int low = Byte();
        return low | Byte() << 8;
    }

    void Read_Header()
    {
        int header[13];
        for (int& b : header)
            b = file.Read_Byte();
        for (const int b : header)
            if (b < 0)
                Read_Failed();
        if (header[0] != 'G' || header[1] != 'I' || header[2] != 'F')
            Error("File is not in GIF format.");
        if (header[3] != '8' || (header[4] != '7' && header[4] != '9') || header[5] < 'A' || header[5] > 'z')
            Error("Unsupported GIF version %c%c%c.", header[3], header[4], header[5]);
        const int flags = header[10];
        if ((flags & 0x80) == 0)
            Error("Error in GIF color map.");
        Read_Colour_Map(flags);
    }

    void Read_Colour_Map(int flags)
    {
        Free_Counted_Array(colour_map);
        map_size = 1 << ((flags & 7) + 1);
        colour_map = New_Counted_Array<Image_Colour>(static_cast<size_t>(map_size), "GIF color map");
        for (int i = 0; i < map_size; i++) {
            const int red = Byte();
            const int green = Byte();
            colour_map[i] = {static_cast<unsigned short>(red), static_cast<unsigned short>(green),
                             static_cast<unsigned short>(Byte()), 0, 0};
        }
    }

    void Skip_Sub_Blocks()
    {
        for (int length = Byte(); length != 0; length = Byte())
            for (int i = 0; i < length; i++)
                Byte();
    }

    void Read_Image()
    {
        Word();  // left
        Word();  // top
        const int width = Word();
        const int height = Word();
        const int flags = Byte();
        if ((flags & 0x40) != 0)
            Error("Interlacing in GIF image unsupported.");
        // A local colour map stands in for the global one.
        if ((flags & 0x80) != 0)
            Read_Colour_Map(flags);
        if (width == 0 || height == 0)
            Read_Failed();

        Set_Image_Size(&image, width, height);
        image.Colour_Map_Size = map_size;
        image.Colour_Map = colour_map;
        colour_map = nullptr;

        Line_Table<unsigned char*> lines(static_cast<size_t>(height));
        rows = &lines;
        Decode(width);
        // Rows that no code reached are missing data, not black: a small file cannot claim a huge image.
        if (lines.Size() < static_cast<size_t>(height))
            Read_Failed();
        image.Data.Map_Lines = lines.Finish(false);
    }

    // One line of indices, or the first `length` of a line at the end of the data.
    void Out_Line(const unsigned short* line, int length)
    {
        if (rows->Size() == static_cast<size_t>(image.Pixel_Height)) {
            Warning(0, "Extra data at end of GIF image.");
            return;
        }
        unsigned char* row = New_Image_Row(static_cast<size_t>(image.Pixel_Width));
        rows->Push(row);
        for (int x = 0; x < length; x++) {
            if (line[x] >= image.Colour_Map_Size)
                Error("Error - GIF image map color out of range.");
            row[x] = static_cast<unsigned char>(line[x]);
        }
    }

    // The next byte of the data: sub-blocks of up to 255 bytes; END_OF_DATA at a sub-block of length 0.
    int Data_Byte()
    {
        if (available == 0) {
            available = Byte();
            if (available == 0)
                return END_OF_DATA;
        }
        available--;
        return Byte();
    }

    // Codes of code_bits bits, least significant bit first across bytes and sub-blocks.
    int Next_Code()
    {
        while (bits_held < code_bits) {
            const int byte = Data_Byte();
            if (byte == END_OF_DATA)
                return END_OF_DATA;
            bit_buffer |= static_cast<unsigned>(byte) << bits_held;
            bits_held += 8;
        }
        const int code = static_cast<int>(bit_buffer & ((1u << code_bits) - 1));
        bit_buffer >>= code_bits;
        bits_held -= code_bits;
        return code;
    }

    void Decode(int width)
    {
        const int code_size = Byte();
        if (code_size < MIN_CODE_SIZE || code_size > MAX_CODE_SIZE)
            Read_Failed();
        const int clear_code = 1 << code_size;
        const int ending = clear_code + 1;
        const int newcodes = clear_code + 2;
        code_bits = code_size + 1;
        int slot = newcodes;
        int top_slot = 1 << code_bits;

        std::vector<unsigned char> suffix(TABLE_SIZE);
        std::vector<unsigned short> prefix(TABLE_SIZE);
        std::vector<unsigned short> stack(TABLE_SIZE + 1);
        std::vector<unsigned short> line(static_cast<size_t>(width));
        int filled = 0;
        const auto output = [&](int value) {
            line[static_cast<size_t>(filled++)] = static_cast<unsigned short>(value);
            if (filled == width) {
                Out_Line(line.data(), width);
                filled = 0;
            }
        };

        // A stream that does not begin with a clear code is decoded as if it did.
        int old_code = 0;
        int first_char = 0;
        for (;;) {
            int c = Next_Code();
            if (c == ending || c == END_OF_DATA)
                break;
            if (c == clear_code) {
                code_bits = code_size + 1;
                slot = newcodes;
                top_slot = 1 << code_bits;
                do
                    c = Next_Code();
                while (c == clear_code);
                if (c == ending || c == END_OF_DATA)
                    break;
                if (c >= slot)
                    c = 0;
                old_code = first_char = c;
                output(c);
                continue;
            }

            // An entry not yet defined would chain through stale or cyclic entries.
            int code = c;
            size_t depth = 0;
            if (code >= slot) {
                if (code > slot)
                    Read_Failed();
                code = old_code;
                stack[depth++] = static_cast<unsigned short>(first_char);
            }
            while (code >= newcodes) {
                if (depth >= stack.size())
                    Read_Failed();
                stack[depth++] = suffix[static_cast<size_t>(code)];
                code = prefix[static_cast<size_t>(code)];
            }
            stack[depth++] = static_cast<unsigned short>(code);
            if (slot < top_slot) {
                first_char = code;
                suffix[static_cast<size_t>(slot)] = static_cast<unsigned char>(code);
                prefix[static_cast<size_t>(slot)] = static_cast<unsigned short>(old_code);
                slot++;
                old_code = c;
            }
            if (slot >= top_slot && code_bits < MAX_CODE_BITS) {
                top_slot <<= 1;
                code_bits++;
            }
            while (depth > 0)
                output(stack[--depth]);
        }
        if (filled > 0)
            Out_Line(line.data(), filled);
    }

    qvx_istream_class& file;
    Image_Struct& image;
    Image_Colour* colour_map = nullptr;  // owned until the image takes it
    int map_size = 0;
    Line_Table<unsigned char*>* rows = nullptr;

    int available = 0;  // bytes left in the current sub-block
    unsigned bit_buffer = 0;
    int bits_held = 0;
    int code_bits = 0;

public:
    ~Gif_Reader() { Free_Counted_Array(colour_map); }
    Gif_Reader(const Gif_Reader&) = delete;
    Gif_Reader& operator=(const Gif_Reader&) = delete;
};

}  // namespace

void Read_Gif_Image(Image_Struct* image, const char* name)
{
    std::unique_ptr<qvx_istream_class> file(Locate_File(name, FILE_TYPE_GIF, nullptr, true));
    if (file == nullptr)
        Error("Error opening GIF image.");
    Gif_Reader(*file, *image).Read();
}
