// The lines of an image being read into an image record: every row is allocated when its data is read,
// so that a small file whose header announces a huge image fails at its missing data, not at a giant
// allocation, and the table of lines grows as the rows come.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>

#include "foundation/qvx_mem.h"
#include "texture/image.h"

// The lines in the order they are read; handed to the record, turned upside down for a bottom-up file.
template <class Line> class Line_Table
{
public:
    explicit Line_Table(size_t expected) : expected(expected) {}

    void Push(const Line& line)
    {
        if (count == capacity) {
            capacity = std::min(std::max<size_t>(2 * capacity, 64), std::max(expected, count + 1));
            if (capacity > std::numeric_limits<size_t>::max() / sizeof(Line))
                MAError("image lines", std::numeric_limits<size_t>::max());
            lines = static_cast<Line*>(qvx_realloc(lines, capacity * sizeof(Line), __FILE__, __LINE__, "image lines"));
        }
        lines[count++] = line;
    }
    size_t Size() const { return count; }
    Line& Last() { return lines[count - 1]; }
    Line* Finish(bool bottom_up)
    {
        if (lines == nullptr)
            lines = static_cast<Line*>(qvx_malloc(0, __FILE__, __LINE__, "image lines"));  // the zero-size error
        if (bottom_up)
            std::reverse(lines, lines + count);
        Line* result = lines;
        lines = nullptr;
        return result;
    }

private:
    Line* lines = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    size_t expected;
};

inline unsigned char* New_Image_Row(size_t width)
{
    return New_Counted_Array<unsigned char>(width, "image row");
}

inline Image_Line New_Image_Line(size_t width, bool with_transmit)
{
    Image_Line line;
    line.Red = New_Image_Row(width);
    line.Green = New_Image_Row(width);
    line.Blue = New_Image_Row(width);
    line.Transmit = with_transmit ? New_Image_Row(width) : nullptr;
    return line;
}

// Sizes and the record's fields that every reader sets alike.
inline void Set_Image_Size(Image_Struct* image, int width, int height)
{
    image->Pixel_Width = width;
    image->Pixel_Height = height;
    image->Width = static_cast<float>(width);
    image->Height = static_cast<float>(height);
    image->Colour_Map_Size = 0;
    image->Colour_Map = nullptr;
}
