// Strings of the scene language, seen through #debug: literals with their escape sequences, the character
// sets, the string functions, and the messages of their mistakes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/qvx_mem.h"
#include "parser/parsestr.h"
#include "parser/scene_run.h"
#include "support/harness.h"

namespace {

using Scene_Run = scene_run::Debug_Run;

Scene_Run Run_Scene(const std::string& scene, const scene_run::Files& files = {})
{
    return scene_run::Run_With_Debug_File(scene, files);
}

// The end of the messages, where the error is.
std::string Tail(const std::string& text)
{
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

// Each string expression written by #debug between bars, one scene for the whole table.
void Expect_Strings(const std::string& header, const std::vector<std::pair<std::string, std::string>>& cases)
{
    std::string scene = header;
    std::string expected;
    for (const auto& [expression, text] : cases) {
        scene += "#debug concat(\"[\", " + expression + ", \"]\")\n";
        expected += "[" + text + "]";
    }
    const Scene_Run run = Run_Scene(scene);
    EXPECT_EQ(run.debug, expected) << Tail(run.err);
}

}  // namespace

TEST(Strings, LiteralsAndEscapes)
{
    Expect_Strings("#version 3.5;\n", {
                                          {R"("a\nb")", "a\nb"},
                                          {R"("tab\there")", "tab\there"},
                                          {R"("\\ and \'")", "\\ and '"},
                                          {R"("say \"hi\"")", "say \"hi\""},
                                          {R"("\u0041\u00e9x")", "A x"},  // 0xE9 is no ASCII: a blank in 8-bit text
                                          // The hex digits stop at the g, and all four units are used: 4, then "1".
                                          {R"(str(asc("\u004g1") * 10 + strlen("\u004g1"), 0, 0))", "42"},
                                          {R"(str(asc("\a") + asc("\b") * 100, 0, 0))", "807"},
                                          {R"(str(asc("\f") + asc("\r") * 100 + asc("\v") * 10000, 0, 0))", "111312"},
                                          {R"(str(strlen("\u0000abc"), 0, 0))", "0"},  // a zero unit ends the string
                                      });
}

TEST(Strings, PathnamesKeepBackslashes)
{
    const Scene_Run run = Run_Scene("#version 3.5;\n"
                                    "#debug str(file_exists(\"a\\n.txt\"), 0, 0)\n"
                                    "#debug str(file_exists(concat(\"a\\n.txt\")), 0, 0)\n",
                                    {{"a\\n.txt", "x"}});
    // The name is taken with its backslash; the first part of concat always translates escapes.
    EXPECT_EQ(run.debug, "10") << run.err;
}

TEST(Strings, Functions)
{
    Expect_Strings("#version 3.5;\n#declare S = \"Hello\";\n",
                   {
                       {"str(3.14159, 0, 2)", "3.14"},
                       {"str(3.14159, 6, 2)", "  3.14"},
                       {"str(3.14159, -6, 2)", "003.14"},
                       {"str(-3.14159, -7, 2)", "-003.14"},
                       {"str(3.14159, 0, -1)", "3.141590"},
                       {"vstr(3, <1,2,3>, \", \", 0, 1)", "1.0, 2.0, 3.0"},
                       {"vstr(1, <1,2,3>, \",\", 0, 0)", "1,2"},
                       {"vstr(9, 7, \",\", 0, 0)", "7,0,0,0,0"},
                       {"vstr(3, <1,2>, \"/\", 3, 0)", "  1/  2/  0"},
                       {"substr(\"hello\", 2, 3)", "ell"},
                       {"substr(\"hello\", 6, 0)", ""},
                       {"substr(S, 1, 5)", "Hello"},
                       {"chr(65)", "A"},
                       {"chr(0)", ""},
                       {"concat(\"a\" \"b\", \"c\")", "abc"},
                       {"concat(S)", "Hello"},
                       {"strupr(\"abcXYZ1!\")", "ABCXYZ1!"},
                       {"strlwr(S)", "hello"},
                       {"concat(S, \" \", str(strlen(S), 0, 0))", "Hello 5"},
                   });
}

// Text of one number is cut to 255 characters, one component of vstr to 767.
TEST(Strings, LongNumbersAreCut)
{
    Expect_Strings("#version 3.5;\n", {
                                          {"str(strlen(str(1e300, 0, 0)), 0, 0)", "255"},
                                          {"str(strlen(str(1, 1000, 0)), 0, 0)", "255"},
                                          {"str(strlen(str(1, 0, 100000)), 0, 0)", "255"},
                                          {"str(strlen(str(-1, -2147483647, 2)), 0, 0)", "255"},
                                          {"substr(str(-1, -300, 2), 1, 3)", "-00"},
                                          {"substr(str(1, 300, 0), 254, 2)", "  "},
                                          {"substr(str(1, 0, 300), 250, 6)", "000000"},
                                          // 302 digits and 500 decimals cut to 767, a comma, and "1." with 500 decimals
                                          {"str(strlen(vstr(2, <1e300, 1>, \",\", 0, 500)), 0, 0)", "1270"},
                                          {"str(strlen(vstr(2, 1, \",\", 0, 1000)), 0, 0)", "1535"},
                                      });
}

// Units above 127 become blanks in 8-bit text of a version 3.5 scene and keep their low byte before it;
// case changes touch ASCII letters only, with one warning for the others.
TEST(Strings, NonAsciiUnits)
{
    Expect_Strings("#version 3.5;\n", {
                                          {"chr(300)", " "},
                                          {"str(asc(strupr(chr(353))), 0, 0)", "353"},
                                          {"str(asc(strlwr(chr(321))), 0, 0)", "321"},  // its low byte is "A"
                                          {"str(asc(strupr(chr(233))), 0, 0)", "233"},
                                      });
    Expect_Strings("#version 3.1;\n", {{"chr(300)", ","}});

    const Scene_Run run = Run_Scene("#version 3.5;\n#debug strupr(concat(\"a\", chr(200), chr(201)))\n");
    EXPECT_TRUE(Contains(run.err, "Non-ASCII charcater in string, strupr may not work as expected.")) << run.err;
    EXPECT_EQ(run.err.find("Non-ASCII charcater"), run.err.rfind("Non-ASCII charcater"));  // once
}

TEST(Strings, CharacterSets)
{
    // ASCII: a byte of 128 or more is a blank from version 3.5 on, its own value before.
    Scene_Run run = Run_Scene("#version 3.5;\n#debug str(asc(\"\xe9\"), 0, 0)\n");
    EXPECT_EQ(run.debug, "32");
    EXPECT_TRUE(Contains(run.err, "Non-ASCII character has been replaced by space character.")) << run.err;
    run = Run_Scene("#version 3.1;\n#debug str(asc(\"\xe9\"), 0, 0)\n");
    EXPECT_EQ(run.debug, "233") << run.err;

    // A byte-order mark switches the scene to UTF-8.
    const struct
    {
        const char* literal;
        const char* units;  // asc() of each unit, each followed by a blank
    } utf8[] = {
        {"\xc3\xa9", "233 "},
        {"\xe2\x82\xac", "8364 "},
        {"\xf0\x9f\x98\x80"
         "x",
         "65533 120 "},                  // beyond 16 bits
        {"ab\xe2\x82", "97 98 65533 "},  // cut off: one replacement, then the end
        {"\xf0", "65533 "},
    };
    for (const auto& [literal, units] : utf8) {
        const std::string scene = std::string("\xef\xbb\xbf#version 3.5;\n#declare S = \"") + literal +
                                  "\";\n#declare I = 1;\n"
                                  "#while (I <= strlen(S))\n"
                                  "#debug concat(str(asc(substr(S, I, 1)), 0, 0), \" \")\n"
                                  "#declare I = I + 1;\n#end\n";
        run = Run_Scene(scene);
        EXPECT_EQ(run.debug, units) << literal << "\n" << Tail(run.err);
    }
}

TEST(Strings, MistakesStopTheParse)
{
    const std::string deep = [] {
        std::string text;
        for (int i = 0; i < 2001; i++)
            text += "strupr(";
        return text + "\"a\"" + std::string(2001, ')');
    }();
    const struct
    {
        std::string expression;
        const char* message;
    } cases[] = {
        {"12", "Expected 'string expression'"},
        {"\"\\q\"", "Illegal escape sequence in string."},
        {"\"\\u00\"", "Unexpected end of escape sequence in text string."},
        {"substr(\"hello\", 4, 3)", "Illegal parameters in substr."},
        {"substr(\"hello\", 0, 1)", "Illegal parameters in substr."},
        {"substr(\"hello\", 2, -1)", "Illegal parameters in substr."},
        // start + length - 1 would wrap in 32 bits
        {"substr(\"hello\", 2147483647, 2147483647)", "Illegal parameters in substr."},
        {"substr(\"hello\", 1/0, 1)", "Illegal parameters in substr."},
        {"chr(-1)", "Value -1 cannot be used in chr(...)."},
        {"chr(65536)", "Value 65536 cannot be used in chr(...)."},
        {"str 1", "Expected '('"},
        {"concat(\"a\" 1)", "Expected 'string expression'"},
        {deep, "Expected 'string expression'"},
    };
    for (const auto& [expression, message] : cases) {
        const Scene_Run run = Run_Scene("#version 3.5;\n#debug " + expression + "\n");
        EXPECT_EQ(run.exit_code, 1) << expression.substr(0, 80);
        EXPECT_TRUE(Contains(run.err, message)) << expression.substr(0, 80) << "\n" << Tail(run.err);
    }
}

// The decoder, called directly: the 32-bit form has no caller in the program.
TEST(Strings, DecodesUtf8Sequences)
{
    const auto decode = [](const std::string& bytes, bool wide) {
        std::vector<uint32_t> units;
        size_t count = 0;
        const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
        if (wide) {
            uint32_t* result = Convert_UTF8_To_UCS4(text, bytes.size(), &count);
            units.assign(result, result + count);
            qvx_free(result, __FILE__, __LINE__);
        } else {
            UCS2* result = Convert_UTF8_To_UCS2(text, bytes.size(), &count);
            units.assign(result, result + count);
            qvx_free(result, __FILE__, __LINE__);
        }
        return units;
    };
    const struct
    {
        std::string bytes;
        std::vector<uint32_t> narrow;
        std::vector<uint32_t> wide;
    } cases[] = {
        {"a\xc3\xa9", {97, 0xE9}, {97, 0xE9}},
        {"\xe2\x82\xac", {0x20AC}, {0x20AC}},
        {"\xf0\x9f\x98\x80", {0xFFFD}, {0x1F600}},
        {"\xf8\x88\x80\x80\x80", {0xFFFD}, {0x200000}},  // five bytes: 2 bits, 6, 6, 6, 6
        {"x\xe2\x82", {120, 0xFFFD}, {120, 0xFFFD}},     // cut off
    };
    for (const auto& [bytes, narrow, wide] : cases) {
        EXPECT_EQ(decode(bytes, false), narrow) << bytes;
        EXPECT_EQ(decode(bytes, true), wide) << bytes;
    }
    size_t count = 7;
    EXPECT_EQ(Convert_UTF8_To_UCS2(nullptr, 3, &count), nullptr);
    EXPECT_EQ(Convert_UTF8_To_UCS2(reinterpret_cast<const unsigned char*>("a"), 0, &count), nullptr);
}
