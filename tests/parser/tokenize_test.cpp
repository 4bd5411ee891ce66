// The scanner, called directly: which tokens a text gives, with their values, lines and texts.
#include "parser/tokenize.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "parser/symbols.h"
#include "support/harness.h"

namespace {

struct Scanned
{
    int id;
    std::string text;
    double value;
    int line;
};

std::vector<Scanned> Scan(const std::string& scene)
{
    Sandbox box;
    box.write("scan.qvx", scene);
    // Reading is permitted in the working directory.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(box.dir());
    Init_Text_Streams();
    Set_Default_Options();
    opts.Input_File_Name = "scan.qvx";
    Initialize_Tokenizer();
    Stage = STAGE_PARSE;
    std::vector<Scanned> tokens;
    for (Get_Token(); !Token.End_Of_File; Get_Token())
        tokens.push_back({Token.Token_Id, Token.Token_String, Token.Token_Float, Token.Line_Number + 1});
    Terminate_Tokenizer();
    std::filesystem::current_path(previous);
    return tokens;
}

std::vector<int> Ids(const std::vector<Scanned>& tokens)
{
    std::vector<int> ids;
    for (const Scanned& token : tokens)
        ids.push_back(token.id);
    return ids;
}

}  // namespace

TEST(Tokenizer, SplitsTextIntoTokens)
{
    const struct
    {
        const char* scene;
        std::vector<int> ids;
    } cases[] = {
        {"a.b", {IDENTIFIER_TOKEN, PERIOD_TOKEN, IDENTIFIER_TOKEN}},
        {"sphere{<1,2>}",
         {SPHERE_TOKEN, LEFT_CURLY_TOKEN, LEFT_ANGLE_TOKEN, FLOAT_CONST_TOKEN, COMMA_TOKEN, FLOAT_CONST_TOKEN,
          RIGHT_ANGLE_TOKEN, RIGHT_CURLY_TOKEN}},
        {"colour color colour_map", {COLOR_TOKEN, COLOR_TOKEN, COLOR_MAP_TOKEN}},
        {"!= ! <= < >= > / * ;",
         {REL_NE_TOKEN, EXCLAMATION_TOKEN, REL_LE_TOKEN, LEFT_ANGLE_TOKEN, REL_GE_TOKEN, RIGHT_ANGLE_TOKEN, SLASH_TOKEN,
          STAR_TOKEN, SEMI_COLON_TOKEN}},
        {"1.5.3", {FLOAT_CONST_TOKEN, FLOAT_CONST_TOKEN}},
        {"x // comment y\nz", {X_TOKEN, Z_TOKEN}},
        {"x /* a /* nested */ still */ y", {X_TOKEN, Y_TOKEN}},
        {"Sphere sphere", {IDENTIFIER_TOKEN, SPHERE_TOKEN}},  // names are case-sensitive
        {"x\x1a\ty\r\nz", {X_TOKEN, Y_TOKEN, Z_TOKEN}},
        {"\xef\xbb\xbfx", {X_TOKEN}},  // a byte-order mark is dropped
        {"end", {END_TOKEN}},          // the last token needs no line break after it
        {"& @ ` \\ | : , - $ = ^ { ( [ % + ? } ) ] ; ' ~",
         {AMPERSAND_TOKEN,  AT_TOKEN,           BACK_QUOTE_TOKEN,  BACK_SLASH_TOKEN,  BAR_TOKEN,
          COLON_TOKEN,      COMMA_TOKEN,        DASH_TOKEN,        DOLLAR_TOKEN,      EQUALS_TOKEN,
          HAT_TOKEN,        LEFT_CURLY_TOKEN,   LEFT_PAREN_TOKEN,  LEFT_SQUARE_TOKEN, PERCENT_TOKEN,
          PLUS_TOKEN,       QUESTION_TOKEN,     RIGHT_CURLY_TOKEN, RIGHT_PAREN_TOKEN, RIGHT_SQUARE_TOKEN,
          SEMI_COLON_TOKEN, SINGLE_QUOTE_TOKEN, TILDE_TOKEN}},
    };
    for (const auto& [scene, ids] : cases)
        EXPECT_EQ(Ids(Scan(scene)), ids) << scene;
}

TEST(Tokenizer, ReadsNumbersAsTheCLibraryDoes)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {".5", 0.5},
        {"5.", 5.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"2.5e2", 250.0},
        {"0.1", 0.1},
        {"1e-3", 0.001},
        {"123456789012345678901", 123456789012345678901.0},
        {"0.30000000000000004", 0.30000000000000004},
        {"3.14159", 3.14159},
        // Either side of the short exact way: 15 significant digits, 22 decimals, leading zeros not counted.
        {"000123.4500", 123.45},
        {"123456789012345", 123456789012345.0},
        {"9007199254740993", 9007199254740993.0},
        {"0.000000000000123456789012345", 0.000000000000123456789012345},
        {"1.000000000000000000000", 1.0},
        {"0.0000000000000000000001", 1e-22},
        {"0.00000000000000000000001", 1e-23},
        {"0.1e1", 1.0},
    };
    for (const auto& [text, value] : cases) {
        const auto tokens = Scan(text);
        ASSERT_EQ(tokens.size(), 1u) << text;
        EXPECT_EQ(tokens[0].id, FLOAT_CONST_TOKEN) << text;
        EXPECT_EQ(tokens[0].value, value) << text;
    }
    EXPECT_EQ(Scan(".5")[0].text, "0.5");
    // The texts of numbers that fill the copy block or pass it, and of one at the end of the file.
    EXPECT_EQ(Scan("12345678.123456,")[0].text, "12345678.123456");
    EXPECT_EQ(Scan("123456789.123456,")[0].text, "123456789.123456");
    EXPECT_EQ(Scan("1234567890.1234567,")[0].text, "1234567890.1234567");
    EXPECT_EQ(Scan("x 2.5")[1].text, "2.5");
}

TEST(Tokenizer, KeepsLinesAndStringTexts)
{
    const auto tokens = Scan("a\n/* two\nlines */ b // c\n\"q\\\"uote\\n\" \"two\nlines\" d");
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].line, 1);
    EXPECT_EQ(tokens[1].line, 3);
    EXPECT_EQ(tokens[2].id, STRING_LITERAL_TOKEN);
    EXPECT_EQ(tokens[2].text, "q\"uote\\n");  // escapes other than \" are translated later
    EXPECT_EQ(tokens[2].line, 4);
    EXPECT_EQ(tokens[3].text, "two\nlines");
    EXPECT_EQ(tokens[4].line, 4);  // a line break inside a literal is not counted
}

TEST(Tokenizer, TableTextsAndCategories)
{
    EXPECT_STREQ(Get_Token_String(COLOR_TOKEN), "color");
    EXPECT_STREQ(Get_Token_String(FADE_COLOUR_TOKEN), "fade_colour");
    EXPECT_STREQ(Get_Token_String(COMMA_TOKEN), ", ");
    EXPECT_STREQ(Get_Token_String(FLOAT_ID_TOKEN), "float identifier");
    EXPECT_STREQ(Get_Token_String(90), "");
    pre_init_tokenizer();
    EXPECT_EQ(Conversion_Util_Table[FLOAT_CONST_TOKEN], FLOAT_FUNCT_TOKEN);
    EXPECT_EQ(Conversion_Util_Table[SQR_TOKEN], FLOAT_FUNCT_TOKEN);
    EXPECT_EQ(Conversion_Util_Table[VECTOR_ID_TOKEN], VECTOR_FUNCT_TOKEN);
    EXPECT_EQ(Conversion_Util_Table[RGB_TOKEN], COLOUR_KEY_TOKEN);
    EXPECT_EQ(Conversion_Util_Table[SPHERE_TOKEN], SPHERE_TOKEN);
}

TEST(Tokenizer, ScannerFaultsAreFatal)
{
    const struct
    {
        std::string scene;
        const char* message;
    } cases[] = {
        {"x /* /* */ y", "No \\*/ closing comment found\\."},
        {"\"abc", "No end quote for string\\."},
        {"\"ab\\\ncd\"", "Unterminated string literal\\."},
        {"a $ \x01", "Illegal character in input file, value is 01\\."},
        {"\"" + std::string(256, 'a') + "\"", "String too long\\."},
        {std::string(256, 'a'), "String too long\\."},
    };
    for (const auto& [scene, message] : cases)
        EXPECT_EXIT(Scan(scene), testing::ExitedWithCode(1), message) << scene;
    EXPECT_EQ(Scan("\"" + std::string(255, 'a') + "\"")[0].text.size(), 255u);
}

// A dot on the status stream for every 1001 tokens; the first row of dots is shorter (69) than the later
// ones (79), and the end of the scene closes the row. "Parsing..." brings three dots of its own.
TEST(Tokenizer, ShowsProgressDots)
{
    // One declaration of `tokens` tokens: declare, X, =, a "-" for an even count, 0, "+0" pairs and ";".
    const auto scene_of = [](int tokens) {
        std::string scene = tokens % 2 == 0 ? "#declare X = -0" : "#declare X = 0";
        for (int i = 0; i < (tokens - 5) / 2; i++)
            scene += " +0";
        return scene + ";\n";
    };
    const auto dots = [](int count) { return std::string(static_cast<size_t>(count), '.'); };
    const struct
    {
        int tokens;
        std::string shown;
    } cases[] = {
        {1000, "Parsing...\n"},
        {1001, "Parsing....\n"},
        {69 * 1001, "Parsing..." + dots(69) + "\n\n"},  // the row ends, then the scene
        {149 * 1001, "Parsing..." + dots(69) + "\n" + dots(79) + "\n.\n"},
    };
    for (const auto& [tokens, shown] : cases) {
        Sandbox box;
        box.write("scene.qvx", scene_of(tokens));
        const Run_Result run = box.run({"+Iscene.qvx", "-D", "+W8", "+H8"});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        const size_t start = run.err.find("Parsing.");
        ASSERT_NE(start, std::string::npos) << run.err;
        const size_t end = run.err.find_first_not_of(".\n", start + 7);
        EXPECT_EQ(run.err.substr(start, end - start), shown) << tokens;
    }
}

// A fatal error shows the last five echo lines, the oldest first; a line longer than 180 characters fills
// two of them, so one line fewer of the scene is shown.
TEST(Tokenizer, ErrorShowsTheLastLinesRead)
{
    std::string scene;
    for (int i = 1; i <= 5; i++)
        scene += "#declare A" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    const std::string long_line = "#declare L = 1; //" + std::string(200 - 18, 'x');
    scene += long_line + "\n#declare T = U;\n";
    Sandbox box;
    box.write("scene.qvx", scene);
    const Run_Result run = box.run({"+Iscene.qvx", "-D", "+W8", "+H8"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(
        Contains(run.err, "File: scene.qvx  Line: 7\n#declare A4 = 4;\n#declare A5 = 5;\n" + long_line +
                              "\n#declare T = U <----ERROR\nParse Error: Cannot assign uninitialized identifier."))
        << run.err;
    EXPECT_FALSE(Contains(run.err, "#declare A3")) << run.err;
}
