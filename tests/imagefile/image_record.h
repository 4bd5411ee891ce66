// An image record read by a reader under test, released through Destroy_Image so that every row the
// reader allocated is freed; and the colour of a pixel through the palette when there is one.
#pragma once

#include <vector>

#include "texture/image.h"
#include "texture/image_maps.h"

class Image_Record
{
public:
    template <class Reader> Image_Record(Reader reader, const char* name) : image(Create_Image())
    {
        reader(image, name);
    }
    ~Image_Record() { Destroy_Image(image); }
    Image_Record(const Image_Record&) = delete;
    Image_Record& operator=(const Image_Record&) = delete;

    // Red, green, blue and transmit bytes.
    std::vector<int> Pixel(int x, int y) const
    {
        if (image->Colour_Map != nullptr) {
            const Image_Colour& entry = image->Colour_Map[image->Data.Map_Lines[y][x]];
            return {entry.Red, entry.Green, entry.Blue, entry.Transmit};
        }
        const Image_Line& line = image->Data.RGB_Lines[y];
        return {line.Red[x], line.Green[x], line.Blue[x], line.Transmit != nullptr ? line.Transmit[x] : 0};
    }
    // Every pixel, row by row.
    std::vector<std::vector<int>> Pixels() const
    {
        std::vector<std::vector<int>> pixels;
        for (int y = 0; y < image->Pixel_Height; y++)
            for (int x = 0; x < image->Pixel_Width; x++)
                pixels.push_back(Pixel(x, y));
        return pixels;
    }

    Image_Struct* image;
};
