// Text in a real font (DejaVu Sans, kept beside the example scenes, copied into the sandbox): where the
// glyphs stand, kerning, composite glyphs, UTF-8, empty glyphs, and damaged copies of the font, which must
// give the font's error and exit code 1, never a crash or a hang; and the small fonts of the fuzzing seeds.
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

const std::string FONT_PATH = std::string(QVX_SOURCE_DIR) + "/scenes/DejaVuSans.ttf";

// Values of DejaVu Sans 2.37 (2048 units per em): glyph indices, boxes, advances and the kerning pairs
// used below.
constexpr double EM = 2048;
constexpr int GLYPH_A = 36;         // box x 16..1384, y 0..1493; advance 1401, lsb 16
constexpr int GLYPH_E_ACUTE = 171;  // composite of e (72) and the acute (118), box y up to 1638
// Kerning: A then V -131, T then o -348. T: box x -6..1257, advance 1251, lsb -6. o: x 113..1141, y -29.

std::string Font_Bytes()
{
    std::ifstream in(FONT_PATH, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Font_Run
{
    Run_Result run;
    std::string debug;
};

Font_Run Run_With_Font(const std::string& scene, const std::string& font, const std::vector<std::string>& extra = {})
{
    Sandbox box;
    box.write("f.ttf", font);
    box.write("scene.qvx", scene);
    std::vector<std::string> arguments = {"+Iscene.qvx", "-D", "+W8", "+H8", "-F"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Font_Run result{box.run(arguments, "", 30), ""};
    const size_t first = result.run.err.find("<<");
    const size_t last = result.run.err.rfind(">>");
    if (first != std::string::npos && last != std::string::npos && last > first)
        result.debug = result.run.err.substr(first + 2, last - first - 2);
    return result;
}

std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> numbers;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t used = 0;
        try {
            numbers.push_back(std::stod(text.substr(pos), &used));
            pos += used;
        } catch (...) {
            pos++;
        }
        while (pos < text.size() && (text[pos] == ',' || text[pos] == ' ' || text[pos] == '|'))
            pos++;
    }
    return numbers;
}

// The box of the text as min_extent and max_extent give it: six numbers.
std::string Extent_Scene(const std::string& text_statement, bool utf8)
{
    return std::string(utf8 ? "global_settings { charset utf8 }\n" : "") + "#declare T = " + text_statement +
           "\n#declare Lo = min_extent(T);\n#declare Hi = max_extent(T);\n"
           "#debug concat(\"<<\", vstr(3, Lo, \",\", 0, 6), \"|\", vstr(3, Hi, \",\", 0, 6), \">>\")\n";
}

TEST(Text, GlyphsStandByAdvanceAndKerning)
{
    const struct
    {
        const char* what;
        std::string statement;
        bool utf8;
        std::vector<double> box;  // lower x y z, upper x y z
    } cases[] = {
        {"one glyph starts at 0", "text { ttf \"f.ttf\", \"A\", 1, 0 }", false, {0, 0, 0, 1368 / EM, 1493 / EM, 1}},
        // V follows at the advance of A less its lsb, plus V's lsb and the pair's -131.
        {"A V kerned",
         "text { ttf \"f.ttf\", \"AV\", 0.5, 0 }",
         false,
         {0, 0, 0, (1401 - 16 + 16 - 131 + 1368) / EM, 1493 / EM, 0.5}},
        {"T o kerned",
         "text { ttf \"f.ttf\", \"To\", 1, 0 }",
         false,
         {0, -29 / EM, 0, (1251 + 6 + 113 - 348 + 1141 - 113) / EM, 1493 / EM, 1}},
        {"the offset follows every character",
         "text { ttf \"f.ttf\", \"AV\", 1, <0.5, 0.25, 3> }",
         false,
         {0, 0, 0, (1401 - 16 + 16 - 131 + 1368) / EM + 0.5, 1493 / EM + 0.25, 1}},
        {"a space advances by its width",
         "text { ttf \"f.ttf\", \"A A\", 1, 0 }",
         false,
         {0, 0, 0, (1401 - 16 + 651 + 1384) / EM, 1493 / EM, 1}},
        {"UTF-8 e acute is one composite glyph",
         "text { ttf \"f.ttf\", \"\xC3\xA9\", 1, 0 }",
         true,
         {0, -29 / EM, 0, (1151 - 113) / EM, 1638 / EM, 1}},
        {"a declared text copies",
         "text { ttf \"f.ttf\", \"AV\", 1, 0 }\n#declare T = text { ttf T scale 2 }",
         false,
         {0, 0, 0, 2 * (1401 - 16 + 16 - 131 + 1368) / EM, 2 * 1493 / EM, 2}},
    };
    for (const auto& c : cases) {
        const Font_Run run = Run_With_Font(Extent_Scene(c.statement, c.utf8), Font_Bytes());
        ASSERT_EQ(run.run.exit_code, 0) << c.what << "\n" << run.run.err;
        const std::vector<double> box = Numbers(run.debug);
        ASSERT_EQ(box.size(), 6u) << c.what << ": " << run.debug;
        for (size_t i = 0; i < 6; i++)  // the turn by 0.001 degrees and single-precision boxes
            EXPECT_NEAR(box[i], c.box[i], 2e-4) << c.what << ", value " << i;
        EXPECT_FALSE(Contains(run.run.err, "not found")) << c.what;
    }
}

// A 20 x 20 orthographic picture of the unit square x, y in [0, 1] at z = 0: how many pixels of each row,
// from the top, show the text.
std::vector<int> Text_Rows(const std::string& text, bool utf8)
{
    const std::string scene = std::string(utf8 ? "global_settings { charset utf8 }\n" : "") +
                              "camera { orthographic location <0.5, 0.5, -5> look_at <0.5, 0.5, 0> right x up y }\n"
                              "text { ttf \"f.ttf\", \"" +
                              text + "\", 1, 0 pigment { rgb <1, 0, 0> } finish { ambient 1 diffuse 0 } }\n";
    Sandbox box;
    box.write("f.ttf", Font_Bytes());
    box.write("scene.qvx", scene);
    const Run_Result run = box.run({"+Iscene.qvx", "-D", "+W20", "+H20", "+FP", "+Oout.ppm", "-A"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string data = box.read("out.ppm");
    const std::string header = "P6\n20 20\n255\n";
    std::vector<int> rows(20, 0);
    if (data.size() != header.size() + 20 * 20 * 3)
        return rows;
    for (int r = 0; r < 20; r++)
        for (int c = 0; c < 20; c++)
            if (static_cast<unsigned char>(data[header.size() + static_cast<size_t>(r * 20 + c) * 3]) > 128)
                rows[static_cast<size_t>(r)]++;
    return rows;
}

TEST(Text, CompositeAndEmptyGlyphsShowTheirOutlines)
{
    // Row r shows y = 1 - (r + 0.5) / 20: rows 4 to 6 lie above the e (top 1147/2048 = 0.56) and within
    // the acute (1262/2048 = 0.62 to 0.80).
    const std::vector<int> e = Text_Rows("e", false);
    const std::vector<int> e_acute = Text_Rows("\xC3\xA9", true);
    for (int r = 4; r <= 6; r++) {
        EXPECT_EQ(e[static_cast<size_t>(r)], 0) << "row " << r;
        EXPECT_GT(e_acute[static_cast<size_t>(r)], 0) << "row " << r;
    }
    // The body of the e shows in both, with the hole of its eye.
    for (int r = 12; r <= 16; r++) {
        EXPECT_GT(e[static_cast<size_t>(r)], 0) << "row " << r;
        EXPECT_EQ(e[static_cast<size_t>(r)], e_acute[static_cast<size_t>(r)]) << "row " << r;
    }

    // The no-break space has an empty glyph: nothing shows, not the glyph stored after it.
    for (const int count : Text_Rows("\xC2\xA0", true))
        EXPECT_EQ(count, 0);
}

// ---- Damaged fonts ----

uint32_t Get32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; i++)
        v = v << 8 | static_cast<unsigned char>(b.at(at + i));
    return v;
}

uint16_t Get16(const std::string& b, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(b.at(at)) << 8 | static_cast<unsigned char>(b.at(at + 1)));
}

void Put16(std::string& b, size_t at, unsigned v)
{
    b.at(at) = static_cast<char>(v >> 8 & 0xFF);
    b.at(at + 1) = static_cast<char>(v & 0xFF);
}

void Put32(std::string& b, size_t at, uint32_t v)
{
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v & 0xFFFF);
}

// The directory entry of a table.
size_t Entry_Of(const std::string& b, const char* tag)
{
    const size_t count = Get16(b, 4);
    for (size_t i = 0; i < count; i++)
        if (b.compare(12 + 16 * i, 4, tag) == 0)
            return 12 + 16 * i;
    ADD_FAILURE() << "no table " << tag;
    return 0;
}

size_t Table(const std::string& b, const char* tag)
{
    return Get32(b, Entry_Of(b, tag) + 8);
}

// The font uses long loca offsets.
size_t Glyph(const std::string& b, int index)
{
    return Table(b, "glyf") + Get32(b, Table(b, "loca") + 4 * static_cast<size_t>(index));
}

size_t Format4_Subtable(const std::string& b)
{
    const size_t cmap = Table(b, "cmap");
    for (size_t i = 0; i < Get16(b, cmap + 2); i++) {
        const size_t record = cmap + 4 + 8 * i;
        if (Get16(b, record) == 3 && Get16(b, record + 2) == 1)
            return cmap + Get32(b, record + 4);
    }
    ADD_FAILURE() << "no (3, 1) subtable";
    return 0;
}

const std::string TEXT_SCENE = "global_settings { charset utf8 }\n"
                               "text { ttf \"f.ttf\", \"AV\xC3\xA9 To\", 1, 0 translate z*3 }\n";

TEST(Text, DamagedFontsAreReportedNotTrusted)
{
    const std::string invalid = "Invalid TrueType font data in ";
    const struct
    {
        const char* what;
        std::function<void(std::string&)> damage;
        int exit_code;
        std::string message;
    } cases[] = {
        {"empty file", [](std::string& b) { b.clear(); }, 1, "Cannot read TrueType font file table tag"},
        {"cut in the first tag", [](std::string& b) { b.resize(3); }, 1, "Cannot read TrueType font file table tag"},
        {"cut in the directory", [](std::string& b) { b.resize(100); }, 1, "Error reading TrueType font file at line"},
        {"bad magic number", [](std::string& b) { Put32(b, Table(b, "head") + 12, 0x12345678); }, 1,
         "Bad magic number (0x12345678)"},
        {"no glyf table", [](std::string& b) { b.replace(Entry_Of(b, "glyf"), 4, "xxxx"); }, 1,
         "Invalid TrueType font headers in "},
        {"units per em 0", [](std::string& b) { Put16(b, Table(b, "head") + 18, 0); }, 1, invalid},
        {"units per em 16385", [](std::string& b) { Put16(b, Table(b, "head") + 18, 16385); }, 1, invalid},
        {"loca format 2", [](std::string& b) { Put16(b, Table(b, "head") + 50, 2); }, 1, invalid},
        {"no glyphs", [](std::string& b) { Put16(b, Table(b, "maxp") + 4, 0); }, 1, invalid},
        {"no horizontal metrics", [](std::string& b) { Put16(b, Table(b, "hhea") + 34, 0); }, 1, invalid},
        {"more than 40 tables", [](std::string& b) { Put16(b, 4, 41); }, -1, "More than 40 (41) TTF Tables in "},
        {"contour end points that go down", [](std::string& b) { Put16(b, Glyph(b, GLYPH_A) + 12, 1); }, 1, invalid},
        {"a last end point of 65535", [](std::string& b) { Put16(b, Glyph(b, GLYPH_A) + 12, 65535); }, 1, invalid},
        {"a glyph past the end of the file",
         [](std::string& b) { Put32(b, Table(b, "loca") + 4 * GLYPH_A, static_cast<uint32_t>(b.size())); }, 1,
         "Error reading TrueType font file at line"},
        {"a composite that contains itself",
         [](std::string& b) { Put16(b, Glyph(b, GLYPH_E_ACUTE) + 12, GLYPH_E_ACUTE); }, 1, invalid},
        {"a component beyond the glyphs", [](std::string& b) { Put16(b, Glyph(b, GLYPH_E_ACUTE) + 12, 60000); }, 1,
         invalid},
        {"a component placed by point numbers",
         [](std::string& b) {
             const size_t flags = Glyph(b, GLYPH_E_ACUTE) + 10;
             Put16(b, flags, Get16(b, flags) & ~0x0002u);
         },
         0, "Cannot handle part of glyph 233 (0xE9)."},
        // Glyph indices at or above the glyph count are glyph 0, with the usual warning.
        {"characters beyond the glyph count", [](std::string& b) { Put16(b, Table(b, "maxp") + 4, 40); }, 0,
         "Character 86 (0x56) not found in "},
        {"a cmap without segments", [](std::string& b) { Put16(b, Format4_Subtable(b) + 6, 0); }, 0,
         "Character 65 (0x41) not found in "},
        // A repeat count that runs past the last point of A: the flags stop there, the points are garbage.
        {"a flag repeat past the last point",
         [](std::string& b) {
             const size_t glyph = Glyph(b, GLYPH_A);
             const size_t flags = glyph + 16 + Get16(b, glyph + 14);
             b.at(flags) = 0x09;
             b.at(flags + 1) = static_cast<char>(255);
         },
         -1, ""},
        {"a kern table without pairs", [](std::string& b) { Put16(b, Table(b, "kern") + 10, 0); }, 0, ""},
        {"a kern table of 65535 pairs", [](std::string& b) { Put16(b, Table(b, "kern") + 10, 65535); }, -1, ""},
    };
    const std::string font = Font_Bytes();
    ASSERT_GT(font.size(), 100000u) << FONT_PATH;
    for (const auto& c : cases) {
        std::string damaged = font;
        c.damage(damaged);
        const Font_Run run = Run_With_Font(TEXT_SCENE, damaged);
        EXPECT_FALSE(run.run.timed_out) << c.what;
        if (c.exit_code >= 0)
            EXPECT_EQ(run.run.exit_code, c.exit_code) << c.what << "\n" << run.run.err;
        else
            EXPECT_TRUE(run.run.exit_code == 0 || run.run.exit_code == 1) << c.what << "\n" << run.run.err;
        EXPECT_TRUE(Contains(run.run.err, c.message)) << c.what << "\n" << run.run.err;
    }
}

// A font cut anywhere gives its reading error, or shows what it still holds.
TEST(Text, FontsCutAnywhereEndCleanly)
{
    const std::string font = Font_Bytes();
    ASSERT_GT(font.size(), 100000u) << FONT_PATH;
    for (size_t k = 1; k < 24; k++) {
        const size_t length = font.size() * k / 24;
        const Font_Run run = Run_With_Font(TEXT_SCENE, font.substr(0, length));
        EXPECT_FALSE(run.run.timed_out) << length;
        if (run.run.exit_code != 0) {
            EXPECT_EQ(run.run.exit_code, 1) << length << "\n" << run.run.err;
            EXPECT_TRUE(Contains(run.run.err, "TrueType font")) << length << "\n" << run.run.err;
        }
    }
}

// The coverage bits of the font's one kern subtable and the value of its A V pair, changed; and a font
// whose Macintosh subtable (used for the default character set) maps neither the space nor B, which then
// show glyph 0 (box x 102..1126, y -362..1444, advance 1229, lsb 102), the space always empty.
TEST(Text, KerningCoverageAndMissingCharacters)
{
    auto coverage = [](unsigned bits) { return [bits](std::string& b) { Put16(b, Table(b, "kern") + 8, bits); }; };
    auto av_value = [](unsigned bits, unsigned value) {
        return [bits, value](std::string& b) {
            const size_t kern = Table(b, "kern");
            Put16(b, kern + 8, bits);
            for (size_t pair = kern + 18; pair < kern + 18 + 6 * size_t{Get16(b, kern + 10)}; pair += 6)
                if (Get16(b, pair) == GLYPH_A && Get16(b, pair + 2) == 57)
                    Put16(b, pair + 4, value);
        };
    };
    auto unmap_space_and_b = [](std::string& b) {
        const size_t cmap = Table(b, "cmap");
        for (size_t i = 0; i < Get16(b, cmap + 2); i++) {
            const size_t record = cmap + 4 + 8 * i;
            if (Get16(b, record) == 1 && Get16(b, record + 2) == 0) {
                const size_t entries = cmap + Get32(b, record + 4) + 10;  // firstCode 0
                Put16(b, entries + 2 * 32, 0);
                Put16(b, entries + 2 * 66, 0);
            }
        }
    };
    // The font as the only font of a collection: a 16-byte header before it, every table 16 bytes later.
    auto as_collection = [](std::string& b) {
        for (size_t i = 0; i < Get16(b, 4); i++)
            Put32(b, 12 + 16 * i + 8, Get32(b, 12 + 16 * i + 8) + 16);
        std::string header = "ttcf";
        header += std::string("\x00\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00\x10", 12);
        b = header + b;
    };
    const double plain = (1401 - 16 + 16 + 1368) / EM;  // A V without kerning
    const double kerned = plain - 131 / EM;
    const double top = 1493 / EM;
    const struct
    {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* text;
        std::vector<double> box;  // lower x y, upper x y
    } cases[] = {
        {"horizontal", coverage(0x0001), "AV", {0, 0, kerned, top}},
        {"not horizontal: no kerning", coverage(0x0000), "AV", {0, 0, plain, top}},
        {"override", coverage(0x0009), "AV", {0, 0, kerned, top}},
        {"cross-stream moves V down", coverage(0x0005), "AV", {0, -131 / EM, plain, top}},
        {"a minimum value limits, not moves", coverage(0x0003), "AV", {0, 0, plain, top}},
        {"0x8000 resets the cross-stream kerning", av_value(0x0005, 0x8000), "AV", {0, 0, plain, top}},
        {"kerning stops at one em",
         av_value(0x0001, static_cast<uint16_t>(-3000)),
         "AV",
         {(1385 - 2048 + 16) / EM, 0, 1368 / EM, top}},  // V now starts left of A and ends inside it
        {"a space first, then a missing character",
         unmap_space_and_b,
         " B",
         {0, -362 / EM, (1229 + 1126 - 102) / EM, 1444 / EM}},
        {"a missing character, then a space", unmap_space_and_b, "B ", {0, -362 / EM, 1229 / EM, 1444 / EM}},
        {"a collection uses its first font", as_collection, "AV", {0, 0, kerned, top}},
    };
    const std::string font = Font_Bytes();
    for (const auto& c : cases) {
        std::string damaged = font;
        c.damage(damaged);
        const std::string statement = std::string("text { ttf \"f.ttf\", \"") + c.text + "\", 1, 0 }";
        const Font_Run run = Run_With_Font(Extent_Scene(statement, false), damaged);
        ASSERT_EQ(run.run.exit_code, 0) << c.what << "\n" << run.run.err;
        const std::vector<double> box = Numbers(run.debug);
        ASSERT_EQ(box.size(), 6u) << c.what << ": " << run.debug;
        const double got[4] = {box[0], box[1], box[3], box[4]};
        for (size_t i = 0; i < 4; i++)
            EXPECT_NEAR(got[i], c.box[i], 2e-4) << c.what << ", value " << i;
    }
}

// The small fonts of fuzz/make_font_seeds.py (1024 units per em): the same glyphs through a format-4 cmap
// with long loca offsets, a format-6 cmap with short ones and only six long metrics, and a format-0
// Macintosh cmap in a collection. "AVé To" stands alike in each: A (x 0..700, advance 700), V kerned by -80,
// é (the e, lsb 60, advance 600, and the accent at 0.875 up to y 692) at 1320, the space (advance 300),
// T (0..700) at 2220 and o (lsb 60, x up to 540, y from -20) kerned by -120, so it ends at 2800 + 540.
TEST(Text, SeedFontsOfEveryCmapFormatSetTheSameText)
{
    constexpr double UNITS = 1024;
    const std::vector<double> expected = {0, -20 / UNITS, 0, 3340 / UNITS, 750 / UNITS, 1};
    for (const char* name : {"format4.ttf", "format6.ttf", "format0.ttf"}) {
        std::ifstream in(std::string(QVX_SOURCE_DIR) + "/fuzz/seeds/font/" + name, std::ios::binary);
        const std::string font{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(font.empty()) << name;
        const Font_Run run = Run_With_Font(Extent_Scene("text { ttf \"f.ttf\", \"AV\xC3\xA9 To\", 1, 0 }", true), font);
        ASSERT_EQ(run.run.exit_code, 0) << name << "\n" << run.run.err;
        EXPECT_FALSE(Contains(run.run.err, "not found")) << name << "\n" << run.run.err;
        const std::vector<double> box = Numbers(run.debug);
        ASSERT_EQ(box.size(), 6u) << name << ": " << run.debug;
        for (size_t i = 0; i < 6; i++)
            EXPECT_NEAR(box[i], expected[i], 2e-4) << name << ", value " << i;
    }
}

TEST(Text, StatementErrors)
{
    const struct
    {
        std::string scene;
        std::string message;
    } cases[] = {
        {"text { \"f.ttf\", \"A\", 1, 0 }", "Expected 'ttf'"},
        {"text { ttf \"missing.ttf\", \"A\", 1, 0 }", "Can't open font file."},
        {"#version 3.1;\ntext { ttf \"f.ttf\", \"A\", 1, 0 }", "Text may not be displayed as expected."},
    };
    for (const auto& c : cases) {
        const Font_Run run = Run_With_Font(c.scene, Font_Bytes());
        EXPECT_TRUE(Contains(run.run.err, c.message)) << c.scene << "\n" << run.run.err;
    }
}

}  // namespace
