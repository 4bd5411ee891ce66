// Pigments, patterns, maps, textures, finishes and interiors as the scene gives them: a wall that fills the
// view, lit by its ambient term only, so a pixel shows the colour the texture parsed to; and the messages
// of what the parsers refuse, with the scene position.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "parser/scene_run.h"
#include "support/harness.h"

namespace {

using scene_run::Pixel;
using Render_Result = scene_run::Pixel_Run;

// Returns the run, with its exit code and error text, together with the centre pixel, so a single
// call serves checks of messages and of colour.
Render_Result Render(const std::string& scene, const std::string& option = "-D")
{
    return scene_run::Render_One_Pixel(scene, option);
}

// Output bytes are truncated, not rounded.
int Byte(double channel)
{
    // The cast cuts toward zero, so 0.5 gives 127 (127.5 cut), 0.25 gives 63 and 0.75 gives 191.
    // Nothing is clamped: callers pass channels from 0 to 1.
    return static_cast<int>(channel * 255.0);
}

Pixel Rgb(double r, double g, double b)
{
    return {Byte(r), Byte(g), Byte(b)};
}

// The text lands inside the plane's braces, so it may be a whole texture, several layered ones, or
// loose pigment, finish, normal and interior items. The plane through the origin faces the camera
// at z = -5, and no light source is declared, so the expected colours need only the pigment and
// the ambient term.
std::string Wall(const std::string& texture)
{
    return "#version 3.5;\ncamera { location <0,0,-5> look_at 0 }\nplane { -z, 0 " + texture + " }\n";
}

// Ambient 1 passes the pigment colour through unscaled and diffuse 0 drops the light-dependent
// part. The leading space lets it follow a closing brace directly, both after a pigment inside a
// texture block and at the plane's own level.
const std::string LIT = " finish { ambient 1 diffuse 0 }";

TEST(TextureParse, PlainColoursAndLayers)
{
    // Expected colours are pigment times ambient, channel by channel: <0.5,0.5,1> with ambient 0.5
    // gives 0.25, 0.25, 0.5, or bytes 63, 63, 127. In the average with weights 1 and 3, red gets
    // 1/4 and blue 3/4. In the layered case green and blue can come only from the white layer
    // below, at half strength.
    const struct
    {
        std::string texture;
        Pixel expected;
    } cases[] = {
        {"pigment { rgb <1,0,0> } finish { ambient 1 diffuse 0 }", Rgb(1, 0, 0)},
        {"pigment { color red 0.5 green 0.25 } finish { ambient 1 diffuse 0 }", Rgb(0.5, 0.25, 0)},
        {"texture { pigment { rgb <0.5,0.5,1> } finish { ambient 0.5 diffuse 0 } }", Rgb(0.25, 0.25, 0.5)},
        {"texture { pigment { rgb 1 } finish { ambient <0.5,0.25,0> diffuse 0 } }", Rgb(0.5, 0.25, 0)},
        // A later finish block changes the same finish: the diffuse of the first one stays 0.
        {"texture { pigment { rgb 1 } finish { diffuse 0 } finish { ambient 0.75 } }", Rgb(0.75, 0.75, 0.75)},
        // The top layer lets half of the layer below through.
        {"texture { pigment { rgb 1 }" + LIT + " } texture { pigment { rgbt <1,0,0,0.5> }" + LIT + " }",
         Rgb(1, 0.5, 0.5)},
        // Weighted averages: weights 1 and 3.
        {"pigment { average pigment_map { [1 rgb <1,0,0>] [3 rgb <0,0,1>] } }" + LIT, Rgb(0.25, 0, 0.75)},
        {"texture { average texture_map { [1 pigment { rgb <1,0,0> }" + LIT + "] [1 pigment { rgb <0,1,0> }" + LIT +
             "] } }",
         Rgb(0.5, 0.5, 0)},
        // A map that gives the same colour everywhere, in both entry forms.
        {"pigment { bozo color_map { [0 rgb <0,0,1>] [1 rgb <0,0,1>] } }" + LIT, Rgb(0, 0, 1)},
        {"pigment { bozo color_map { [0, 1 color rgb <0,1,0> color rgb <0,1,0>] } }" + LIT, Rgb(0, 1, 0)},
        {"pigment { bozo pigment_map { [0 rgb <0,0,1>] [1 rgb <0,0,1>] } }" + LIT, Rgb(0, 0, 1)},
    };
    for (const auto& [texture, expected] : cases) {
        const Render_Result result = Render(Wall(texture));
        EXPECT_EQ(result.run.exit_code, 0) << texture << "\n" << result.run.err;
        EXPECT_EQ(result.centre, expected) << texture;
    }
}

// The scene is spelled out here because Wall fixes version 3.5, while this test is about version
// 1.0.
TEST(TextureParse, OlderSyntaxFillsOnePlainTexture)
{
    // Loose items of a version 1 texture go to its pigment and finish, each with a warning.
    const Render_Result result = Render("#version 1.0\ncamera { location <0,0,-5> look_at <0,0,0> }\n"
                                        "plane { <0,0,-1>, 0 texture { color red 1 ambient 0.5 diffuse 0 } }\n");
    EXPECT_EQ(result.run.exit_code, 0) << result.run.err;
    // Red 1 times ambient 0.5 gives byte 127, so both loose items took effect besides drawing
    // their warnings.
    EXPECT_EQ(result.centre, Rgb(0.5, 0, 0));
    EXPECT_TRUE(Contains(result.run.err, "Found 'color' that should be in 'pigment' statement.")) << result.run.err;
    EXPECT_TRUE(Contains(result.run.err, "Found 'ambient' that should be in 'finish' statement."));
}

// A fatal error names its line; the message is the parser's own.
TEST(TextureParse, RefusalsNameThePosition)
{
    const struct
    {
        const char* item;
        const char* message;
    } cases[] = {
        {"pigment { checker color_map { [0 rgb 1] } }", "Cannot use color_map with this pattern type."},
        {"pigment { average }", "Average must have map."},
        {"texture { granite }", "Patterned texture must have texture_map."},
        {"texture { tiles { texture { } } }", "Expected 'tile2'"},
        {"pigment { bozo accuracy 0.1 }", "accuracy can only be used with normal patterns."},
        {"pigment { bozo noise_generator 4 }", "Value for noise_generator must be 0, 1, 2, or 3."},
        {"pigment { bozo noise_generator -1 }", "Value for noise_generator must be 0, 1, 2, or 3."},
        {"pigment { facets }", "Keyword 'facets' can only be used in a normal statement."},
        {"pigment { bozo mortar 0.5 }", "Keyword 'mortar' cannot be used with non-brick."},
        {"pigment { checker pigment_map { [0 rgb 1] } }",
         "Keyword 'pigment_map' cannot be used with this pigment type."},
        {"normal { bumps color_map { [0 rgb 1] } }", "Keyword 'color_map' can only be used in a pigment statement."},
        {"normal { average slope_map { [0 <0, 1>] } }", "Keyword 'slope_map' cannot be used with this normal type."},
        {"normal { hexagon normal_map { [0 bumps] } }", "Keyword 'normal_map' cannot be used with this normal type."},
        {"pigment { bozo texture_map { [0 pigment { rgb 1 }] } }",
         "Keyword 'texture_map' can only be used in a texture statement."},
        {"pigment { bozo slope_map { [0 <0, 1>] } }", "Keyword 'slope_map' can only be used in a normal statement."},
        {"pigment { magnet 3 mandel 10 }", "Invalid magnet-mandel pattern type found. Valid types are 1 and 2."},
        {"pigment { magnet 1 bozo }", "Invalid magnet pattern found. Valid types are 'mandel' and 'julia'."},
        {"pigment { mandel 10 exterior 7, 1 }", "Invalid fractal pattern exterior type. Valid types are 0 to 6."},
        {"pigment { bozo exterior 1, 1 }",
         "Keyword 'exterior' can only be used in a mandel, julia or magnet statement."},
        {"pigment { slope <0,0,0> }", "Zero length for both slope and gradient."},
        {"pigment { bozo color_map { } }", "Must have at least one color in color map."},
        {"pigment { bozo pigment_map { } }", "Must have at least one entry in map."},
        {"pigment { bozo color_map { [0 <1,0,0>] } }", "Expected 'color'"},
        {"pigment { bozo color_map { [0 0.5, 0.5] } }", "Expected 'color'"},
        {"finish { reflection { 1 fresnel 2 } }", "fresnel must be true or false"},
        {"interior { dispersion_samples 1 }", "Dispersion samples minimum is 2."},
        {"finish { phong 1 rgb 1 }", "No matching } in 'finish', color keyword 'rgb' found instead"},
    };
    for (const auto& [item, message] : cases) {
        const Render_Result result = Render("#version 3.5;\n\nplane { -z, 0\n " + std::string(item) + "\n}\n");
        EXPECT_EQ(result.run.exit_code, 1) << item;
        EXPECT_TRUE(Contains(result.run.err, message)) << item << "\n" << result.run.err;
        // Only the prefix is matched, not the number after it. The file name is the one the runner
        // gives the scene, so renaming it there breaks this check.
        EXPECT_TRUE(Contains(result.run.err, "File: s.qvx  Line:")) << item << "\n" << result.run.err;
    }
}

// Each limit is probed from both sides: a color_map takes 255 entries and refuses 256, a
// pigment_map takes 256 and refuses 257. The messages differ as well, so the two kinds cannot
// share one bound or one expected text.
TEST(TextureParse, MapSizeLimits)
{
    // Entry i gets position i / 1000, so 255 entries rise strictly from 0 to 0.254 and stay
    // distinct in the six decimals that std::to_string prints. Each entry is the same blue, so the
    // pixel is blue wherever the pattern's value falls.
    const auto colour_map = [](int entries) {
        std::string map = "pigment { bozo color_map {";
        for (int i = 0; i < entries; i++)
            map += " [" + std::to_string(i / 1000.0) + " rgb <0,0,1>]";
        return map + " } }";
    };
    const auto pigment_map = [](int entries) {
        std::string map = "pigment { bozo pigment_map {";
        for (int i = 0; i < entries; i++)
            map += " [" + std::to_string(i / 1000.0) + " rgb <0,0,1>]";
        return map + " } }";
    };
    EXPECT_EQ(Render(Wall(colour_map(255) + LIT)).centre, Rgb(0, 0, 1));
    EXPECT_TRUE(Contains(Render(Wall(colour_map(256) + LIT)).run.err, "Blend_Map too long."));
    EXPECT_EQ(Render(Wall(pigment_map(256) + LIT)).centre, Rgb(0, 0, 1));
    EXPECT_TRUE(Contains(Render(Wall(pigment_map(257) + LIT)).run.err,
                         "Too many entries in map. The maximum is 256 entries per map."));
}

TEST(TextureParse, WarningsLetTheParseGoOn)
{
    const struct
    {
        const char* item;
        const char* warning;
    } cases[] = {
        {"finish { roughness 0 }", "Zero roughness used."},
        {"finish { ior 1.5 }", "Index of refraction value should be specified in 'interior{...}' statement."},
        {"finish { caustics 1 }", "Caustics value should be specified in 'interior{...}' statement."},
        {"interior { refraction 1 }", "Refraction value unnecessary to turn on refraction."},
        {"pigment { }", "Pigment type unspecified or not 1st item."},
    };
    for (const auto& [item, warning] : cases) {
        // Wall supplies a camera because these runs must get past the parser and finish with exit
        // code 0; the pixel's colour is not checked.
        const Render_Result result = Render(Wall(std::string(item)));
        EXPECT_EQ(result.run.exit_code, 0) << item << "\n" << result.run.err;
        EXPECT_TRUE(Contains(result.run.err, warning)) << item << "\n" << result.run.err;
    }
    // A slope range of zero width and an unsupported fractal exponent are warned about while parsing.
    EXPECT_TRUE(
        Contains(Render(Wall("normal { slope { <0,1,0>, 0.5, 0.5 } }")).run.err, "Zero slope range, ignoring."));
    // Equal bounds draw the warning at 0.5, 0.5 but not at 0, 0. The search text is cut short, so
    // the warning would be caught with another ending too.
    EXPECT_FALSE(Contains(Render(Wall("normal { slope { <0,1,0>, 0, 0 } }")).run.err, "Zero slope range"));
    EXPECT_TRUE(Contains(Render(Wall("pigment { julia <0,0>, 10 exponent 40 }")).run.err,
                         "Invalid julia pattern exponent found. Supported exponents are 2 to 33."));
}

}  // namespace
