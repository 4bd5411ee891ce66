// Shared by the image file tests: a fresh working directory holding the options of a plain render, rows
// of known colours, the images written from them, and the bytes and decodings of the files left.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "foundation/colour.h"
#include "frontend/options.h"
#include "frontend/unix.h"
#include "imagefile/renderio.h"
#include "parser/frame.h"
#include "support/harness.h"

using Image_Rows = std::vector<std::vector<Colour>>;

class Image_Files : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = opts_fields();
        saved_directory = std::filesystem::current_path();
        saved_io_all = io_all_allowed;
        std::filesystem::current_path(box.dir());
        opts.Options = OUTPUT_TO_FILE_FLAG;
        opts.Output_File_Type = 't';
        opts.Output_Quality = 8;
        opts.Buffer_Size = 0;
        opts.Start_Column = opts.Start_Row = 0;
        opts.End_Column = opts.End_Row = -1;
        opts.Palette = '3';
        opts.Output_Path = box.dir().string() + "/";
        opts.Scene_Name = "scene";
        opts.Display_Gamma = 2.2f;
        opts.Create_Histogram = 0;
    }
    void TearDown() override
    {
        delete Output_File;
        Output_File = nullptr;
        std::filesystem::current_path(saved_directory);
        io_all_allowed = saved_io_all;
        restore(saved);
    }

    // A row of colours from bytes, each channel as a partial file's byte reads back; transmit included.
    static std::vector<Colour> Byte_Row(const std::vector<std::vector<int>>& pixels)
    {
        std::vector<Colour> row;
        for (const auto& p : pixels)
            row.emplace_back(Byte_Channel(p[0]), Byte_Channel(p[1]), Byte_Channel(p[2]), 0.0f,
                             p.size() > 3 ? Byte_Channel(p[3]) : 0.0f);
        row.emplace_back();  // the row loops' buffers hold one entry more
        return row;
    }

    // A picture in which every pixel differs from its neighbours, with runs of equal pixels in the
    // middle of each row so that run-length packets of both kinds occur.
    static Image_Rows Picture(int width, int height)
    {
        Image_Rows rows;
        for (int y = 0; y < height; y++) {
            std::vector<std::vector<int>> pixels;
            for (int x = 0; x < width; x++) {
                const bool run = x > width / 3 && x < 2 * width / 3;
                const int k = run ? y : x + 7 * y;
                pixels.push_back({(k * 37) % 256, (k * 11 + 3) % 256, 255 - k % 256, (k * 5) % 256});
            }
            rows.push_back(Byte_Row(pixels));
        }
        return rows;
    }

    // Writes rows first to last into a new object of the type; false when it could not be opened.
    static bool Write_Image(int type, const std::string& name, int width, int height, const Image_Rows& rows,
                            size_t first = 0, size_t last = SIZE_MAX, int mode = IMAGE_MODE_WRITE, int line = 0)
    {
        Image_File_Class* image = Open_Image(type, name.c_str(), width, height, mode, line);
        if (image == nullptr)
            return false;
        for (size_t y = first; y < rows.size() && y < last; y++)
            image->Write_Line(const_cast<Colour*>(rows[y].data()));
        delete image;
        return true;
    }

    std::string Bytes(const std::string& name) const { return box.read(name); }
    bool Exists(const std::string& name) const { return box.exists(name); }
    // Standard output of a command run in the working directory.
    std::string Tool(const std::string& command) const
    {
        const Run_Result result = box.shell(command);
        EXPECT_EQ(result.exit_code, 0) << command << "\n" << result.err;
        return result.out;
    }

    Sandbox box;

private:
    struct Saved
    {
        uint32_t options;
        char type, palette;
        int quality, buffer, start_column, start_row, end_column, end_row, handle;
        std::string path, scene;
        float gamma;
        unsigned char histogram;
    };
    static Saved opts_fields()
    {
        return {opts.Options,       opts.Output_File_Type,
                opts.Palette,       opts.Output_Quality,
                opts.Buffer_Size,   opts.Start_Column,
                opts.Start_Row,     opts.End_Column,
                opts.End_Row,       opts.Output_File_Handle_Type,
                opts.Output_Path,   opts.Scene_Name,
                opts.Display_Gamma, opts.Create_Histogram};
    }
    static void restore(const Saved& s)
    {
        opts.Options = s.options;
        opts.Output_File_Type = s.type;
        opts.Palette = s.palette;
        opts.Output_Quality = s.quality;
        opts.Buffer_Size = s.buffer;
        opts.Start_Column = s.start_column;
        opts.Start_Row = s.start_row;
        opts.End_Column = s.end_column;
        opts.End_Row = s.end_row;
        opts.Output_File_Handle_Type = s.handle;
        opts.Output_Path = s.path;
        opts.Scene_Name = s.scene;
        opts.Display_Gamma = s.gamma;
        opts.Create_Histogram = s.histogram;
    }

    Saved saved;
    std::filesystem::path saved_directory;
    char saved_io_all = 0;
};

// The pixel bytes of a binary PPM or PGM as another program decoded it: the header is skipped.
inline std::string Netpbm_Pixels(const std::string& file, std::string* header_out = nullptr)
{
    size_t position = 2;
    for (int field = 0; field < 3; field++) {
        while (position < file.size() && std::isspace(static_cast<unsigned char>(file[position])))
            position++;
        while (position < file.size() && std::isdigit(static_cast<unsigned char>(file[position])))
            position++;
    }
    position++;  // the single whitespace after maxval
    if (header_out != nullptr)
        *header_out = file.substr(0, std::min(position, file.size()));
    return position <= file.size() ? file.substr(position) : std::string();
}

// The bytes as a string, for comparing file contents.
inline std::string Byte_String(std::initializer_list<int> bytes)
{
    std::string text;
    for (const int b : bytes)
        text += static_cast<char>(b);
    return text;
}
