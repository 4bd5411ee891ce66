// Renders a tiny unlit scene through the real program for the shape tests: a SIZE x SIZE picture from the
// default camera, which looks along +z from the origin, with every surface showing its pigment. The centre
// of pixel (column c, row r) lies along ((c + 0.5) / 9 - 0.5) * 1.33 right and 0.5 - (r + 0.5) / 9 up per
// unit of z.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace shape_render {

struct Pixel
{
    int r, g, b;
    bool operator==(const Pixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

constexpr int SIZE = 9;
constexpr Pixel RED{255, 0, 0};
constexpr Pixel BLACK{0, 0, 0};

// No lights, full ambient, no diffuse; P is a red pigment.
inline const std::string FLAT = "default { finish { ambient 1 diffuse 0 } }\n#declare P = pigment { rgb <1, 0, 0> };\n";

struct Render
{
    Run_Result run;
    std::vector<Pixel> pixels;  // empty when no picture was written

    Pixel at(int column, int row) const { return pixels.at(static_cast<size_t>(row * SIZE + column)); }
    Pixel centre() const { return at(SIZE / 2, SIZE / 2); }
};

inline std::vector<Pixel> Read_PPM(const std::string& data)
{
    const std::string header = "P6\n" + std::to_string(SIZE) + " " + std::to_string(SIZE) + "\n255\n";
    if (data.compare(0, header.size(), header) != 0 || data.size() != header.size() + SIZE * SIZE * 3)
        return {};
    std::vector<Pixel> pixels;
    for (size_t i = header.size(); i + 2 < data.size(); i += 3)
        pixels.push_back({static_cast<unsigned char>(data[i]), static_cast<unsigned char>(data[i + 1]),
                          static_cast<unsigned char>(data[i + 2])});
    return pixels;
}

// The scene after FLAT; further switches (such as +MB1) may be added.
inline Render Render_Scene(const std::string& scene, const std::vector<std::string>& extra = {})
{
    Sandbox box;
    box.write("scene.qvx", FLAT + scene + "\n");
    std::vector<std::string> arguments = {"+Iscene.qvx", "-D", "+W9", "+H9", "+FP", "+Oout.ppm", "-A"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Render result{box.run(arguments), {}};
    if (box.exists("out.ppm"))
        result.pixels = Read_PPM(box.read("out.ppm"));
    return result;
}

}  // namespace shape_render
