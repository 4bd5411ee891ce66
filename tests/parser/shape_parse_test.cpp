// The cone, cylinder and disc statements through the real program: their values in order, `open`, the
// optional hole, and the faults, seen in the pixels of a tiny unlit render and in the messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace {

constexpr int SIZE = 9;  // the default camera at the origin looks along +z

// Every surface shows its pigment unlit.
const std::string FLAT = "default { finish { ambient 1 diffuse 0 } }\n#declare P = pigment { rgb <1, 0, 0> };\n";

struct Render
{
    Run_Result run;
    std::string pixels;  // the samples of the PPM, three bytes a pixel; empty when none was written

    bool red_at(int x, int y) const
    {
        const size_t i = static_cast<size_t>(y * SIZE + x) * 3;
        return pixels.size() == SIZE * SIZE * 3 && pixels.compare(i, 3, std::string("\xff\0\0", 3)) == 0;
    }
    bool black_at(int x, int y) const
    {
        const size_t i = static_cast<size_t>(y * SIZE + x) * 3;
        return pixels.size() == SIZE * SIZE * 3 && pixels.compare(i, 3, std::string("\0\0\0", 3)) == 0;
    }
};

Render Render_Scene(const std::string& scene)
{
    Sandbox box;
    box.write("scene.qvx", FLAT + scene + "\n");
    Render result{box.run({"+Iscene.qvx", "-D", "+W9", "+H9", "+FP", "+Oout.ppm", "-A"}), {}};
    const std::string header = "P6\n9 9\n255\n";
    if (box.exists("out.ppm")) {
        const std::string data = box.read("out.ppm");
        if (data.compare(0, header.size(), header) == 0)
            result.pixels = data.substr(header.size());
    }
    return result;
}

TEST(ShapeParse, ConesCylindersAndDiscsTakeTheirValues)
{
    const struct
    {
        const char* scene;
        bool centre_red;  // else black
        bool corner_red;
    } cases[] = {
        {"cone { <0,0,3>, 1, <0,0,5>, 0 pigment { P } }", true, false},
        {"cone { <0,0,5> 0 <0,0,3> 1 pigment { P } }", true, false},  // commas optional, ends exchanged
        {"cone { <0,0,-3>, 1, <0,0,-5>, 0 pigment { P } }", false, false},
        {"cylinder { <0,-1,3>, <0,1,3>, 0.5 pigment { P } }", true, false},
        // Looking down a tube: closed, the near cap; open, the ray leaves through the far end.
        {"cylinder { <0,0,3>, <0,0,5>, 0.5 pigment { P } }", true, false},
        {"cylinder { <0,0,3>, <0,0,5>, 0.5 open pigment { P } }", false, false},
        {"cone { <0,0,3>, 0.5, <0,0,5>, 0.4 open pigment { P } }", false, false},
        {"cylinder { <0,0,3>, <0,0,5>, 0.5 pigment { P } scale <1,1,2> }", true, false},
        {"disc { <0,0,3>, z, 1 pigment { P } }", true, false},
        {"disc { <0,0,3>, <0,0,-2>, 1 pigment { P } }", true, false},
        {"disc { <0,0,3>, z, 1, 0.5 pigment { P } }", false, false},  // the hole
        {"disc { <0,0,3>, z, 1 0.5 pigment { P } }", false, false},
        {"disc { <0,0,3>, z, 20, (0.5) pigment { P } }", false, true},
        {"disc { <0,0,3>, z, 20, -0.5 pigment { P } }", false, true},  // a hole radius is squared
        {"disc { <0,0,3>, y, 1 pigment { P } }", false, false},        // seen edge on
        {"#declare D = disc { <0,0,3>, z, 1 pigment { P } }\nobject { D translate x*0.1 }", true, false},
        // A zero radius or normal is accepted, and nothing is seen.
        {"cylinder { <0,0,3>, <0,0,5>, 0 pigment { P } }", false, false},
        {"cone { <0,0,3>, 0, <0,0,5>, 0 pigment { P } }", false, false},
        {"disc { <0,0,3>, 0, 1 pigment { P } }", false, false},
        {"difference { sphere { <0,0,3>, 1 } cylinder { <0,0,0>, <0,0,9>, 0 } pigment { P } }", true, false},
    };
    for (const auto& c : cases) {
        const Render render = Render_Scene(c.scene);
        ASSERT_EQ(render.run.exit_code, 0) << c.scene << "\n" << render.run.err;
        EXPECT_TRUE(c.centre_red ? render.red_at(4, 4) : render.black_at(4, 4)) << c.scene;
        EXPECT_TRUE(c.corner_red ? render.red_at(0, 0) : render.black_at(0, 0)) << c.scene;
    }
}

TEST(ShapeParse, Faults)
{
    const struct
    {
        const char* scene;
        const char* message;
    } cases[] = {
        {"cone { <0,0,3>, 1, <0,0,3>, 0 }", "Degenerate cone/cylinder."},
        {"cone { <0,0,3>, 1, <0,0,3>, 1 }", "Degenerate cylinder, base point = apex point."},
        {"cylinder { <0,0,3>, <0,0,3>, 1 }", "Degenerate cylinder, base point = apex point."},
        {"cylinder { <0,0,0>, <0,1,0>, 1 translate x open }", "open"},  // not a modifier
    };
    for (const auto& c : cases) {
        const Render render = Render_Scene(c.scene);
        EXPECT_NE(render.run.exit_code, 0) << c.scene;
        EXPECT_TRUE(Contains(render.run.err, c.message)) << c.scene << "\n" << render.run.err;
    }
}

}  // namespace
