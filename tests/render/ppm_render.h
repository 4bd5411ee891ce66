// Tiny scenes rendered through the real program and read back as the pixels of a PPM file. A sample v
// is written as floor(v x 255).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/harness.h"

namespace ppm_render {

struct Pixel
{
    int r, g, b;
    bool operator==(const Pixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// The samples of a P6 file with maxval 255, row after row; empty when the header is not one.
inline std::vector<Pixel> Read_PPM(const std::string& data, int width, int height)
{
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    if (data.compare(0, header.size(), header) != 0)
        return {};
    std::vector<Pixel> pixels;
    for (size_t i = header.size(); i + 2 < data.size(); i += 3)
        pixels.push_back({static_cast<unsigned char>(data[i]), static_cast<unsigned char>(data[i + 1]),
                          static_cast<unsigned char>(data[i + 2])});
    return pixels;
}

struct Render
{
    Run_Result run;
    std::vector<Pixel> pixels;  // the rows the file holds
};

inline Render Render_Scene(const std::string& scene, int width, int height, std::vector<std::string> extra = {},
                           const std::string& output = "out.ppm")
{
    Sandbox box;
    box.write("scene.qvx", "#version 3.5;\n" + scene);
    std::vector<std::string> arguments = {
        "+Iscene.qvx", "-D", "+W" + std::to_string(width), "+H" + std::to_string(height), "+FP", "+O" + output};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Render result{box.run(arguments), {}};
    if (box.exists("out.ppm"))
        result.pixels = Read_PPM(box.read("out.ppm"), width, height);
    return result;
}

inline Pixel Grey(int v)
{
    return {v, v, v};
}

}  // namespace ppm_render
