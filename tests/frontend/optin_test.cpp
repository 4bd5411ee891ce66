// Reading options: switches, keyword settings and INI files reaching the options object, and the
// messages for what is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "frontend/optin.h"
#include "frontend/qvxms.h"
#include "support/harness.h"

namespace {

// Packs the characters of a code into one number, the first in the highest byte: "ROpt" becomes
// 0x524F7074. Codes must have exactly four characters, because earlier ones are shifted out of a
// longer code. The cast to an unsigned byte keeps characters from 128 on from spreading their sign
// over the other bytes.
uint32_t Key(const std::string& code)
{
    uint32_t key = 0;
    for (char c : code)
        key = (key << 8) | uint8_t(c);
    return key;
}

// The reverse of Key, from the highest byte down, for readable keys in the expected texts.
std::string Key_Text(uint32_t key)
{
    return {char(key >> 24), char(key >> 16), char(key >> 8), char(key)};
}

// Declared ahead because the two functions call each other: an object holds values, and a value
// can be an object or a list of objects.
std::string Value_Text(QVXMSData& value);

// An object as its attributes sorted by key, without its class.
std::string Object_Text(QVXMSData& object)
{
    // The attributes hang in a linked list whose order depends on how they were set. Sorting the
    // finished parts makes the text the same for any order, so the tests can compare whole
    // objects.
    std::vector<std::string> parts;
    for (auto* node = static_cast<QVXMSAttrNode*>(object.Value_Ptr); node != nullptr; node = node->Next)
        if (node->Key != QVXMS_KEY_OBJECT_CLASS)
            parts.push_back(Key_Text(node->Key) + "=" + Value_Text(node->Value));
    std::sort(parts.begin(), parts.end());
    std::string text = "{";
    // The text already holds the opening brace, so a size above 1 means that a part came before
    // and a comma is due.
    for (const auto& part : parts)
        text += (text.size() > 1 ? "," : "") + part;
    return text + "}";
}

// A value as its type and contents, such as "INT4 320" or "LIST[CSTR a]".
std::string Value_Text(QVXMSData& value)
{
    switch (value.Type_Code) {
    case QVXMS_TYPE_INT:
        return "INT4 " + std::to_string(*static_cast<int32_t*>(value.Value_Ptr));
    case QVXMS_TYPE_FLOAT: {
        char text[64];
        // %g prints six significant digits, which hides the rounding of a float: 0.3 shows as 0.3
        // and FLT_MAX as 3.40282e+38.
        snprintf(text, sizeof text, "SING %g", double(*static_cast<float*>(value.Value_Ptr)));
        return text;
    }
    case QVXMS_TYPE_BOOL:
        return *static_cast<uint8_t*>(value.Value_Ptr) != 0 ? "BOOL on" : "BOOL off";
    case QVXMS_TYPE_C_STRING:
        return "CSTR " + std::string(static_cast<char*>(value.Value_Ptr));
    case QVXMS_TYPE_LIST: {
        std::string text = "LIST[";
        // For a list, Value_Size counts the cells of the array, not its bytes, so it bounds the
        // loop directly.
        auto* cells = static_cast<QVXMSData*>(value.Value_Ptr);
        for (int32_t i = 0; i < value.Value_Size; ++i)
            text += (i > 0 ? "," : "") + Value_Text(cells[i]);
        return text + "]";
    }
    case QVXMS_TYPE_OBJECT:
        return Object_Text(value);
    default:
        // An unexpected type gives its code as text, so a failed comparison shows what was found.
        return "type " + Key_Text(value.Type_Code);
    }
}

// Options that take a letter store its character code as an integer, so Code('n') is "INT4 110".
// Upper and lower case are different values here.
std::string Code(char c)
{
    return "INT4 " + std::to_string(int(uint8_t(c)));
}

// An options object filled from the given arguments, as the command line fills it.
class Options
{
public:
    Options()
    {
        // The static variable runs the initialisation once for the whole test process, however
        // many Options are created. It must come before the first object is made.
        static bool initialised = QVXMS_Initialize(nullptr) != nullptr;
        EXPECT_TRUE(initialised);
        QVXMSObject_New(&object, Key("ROpt"));
    }
    ~Options() { QVXMSObject_Delete(&object); }

    // The argument is taken by value because the parser wants a writable buffer; the caller's text
    // stays as it was, and the tables of cases can hold constants.
    int Add(std::string argument) { return quvix_addoptionline2object(argument.data(), &object); }

    // Looks an attribute up by its four-character code and returns it in the form of Value_Text,
    // or "absent" if it was not set. The text must be built before QVXMSAttr_Delete releases the
    // value it is read from.
    std::string operator[](const std::string& key)
    {
        QVXMSData value = {QVXMS_TYPE_VOID, 0, nullptr};
        if (QVXMSObject_Get(&object, &value, Key(key)) != QVXMS_OK)
            return "absent";
        std::string text = Value_Text(value);
        QVXMSAttr_Delete(&value);
        return text;
    }

    int Count()
    {
        int32_t count = 0;
        QVXMSObject_Count(&object, &count);
        // A new object already carries its class as an attribute, so one is taken off and an
        // object without options counts 0.
        return count - 1;  // without the class
    }

    // This initialiser gives the object a defined empty state before the constructor body fills it
    // with QVXMSObject_New; the destructor releases it.
    QVXMSData object = {QVXMS_TYPE_VOID, 0, nullptr};
};

TEST(OptionTables, HaveTheirRowsInTheirOrder)
{
    // Both tables end with a row whose name is null, and the loops count up to it. Adding or
    // removing a row changes the counts below, and a row put in early also shifts the two fixed
    // positions.
    int keywords = 0;
    while (Option_Variable[keywords].Keyword != nullptr)
        ++keywords;
    int switches = 0;
    while (Command_Option[switches].Switch_Letters != nullptr)
        ++switches;
    EXPECT_EQ(keywords, 89);
    EXPECT_EQ(switches, 69);
    EXPECT_STREQ(Option_Variable[59].Keyword, "Pre_Scene_command");
    EXPECT_STREQ(Command_Option[38].Switch_Letters, "KFF");
    // Neither j nor J may be among the output types, which is why +FJ and +Fj are refused in
    // WrongFileTypeLettersAreFatal.
    EXPECT_EQ(std::string(Output_File_Types).find_first_of("jJ"), std::string::npos);
}

TEST(Switches, SetTheirAttributes)
{
    // An argument that sets several attributes has a row for each, and "absent" shows that one was
    // left alone. The sign and the value act separately: -MB50 turns bounding off and still stores
    // 50. A subset value below 1 is kept as a float, 3 as an integer. Numbers beyond the type are
    // held at its limits, so 99999999999 becomes INT_MAX and 1e300 the largest float.
    const struct
    {
        const char* argument;
        const char* key;
        std::string expected;
    } cases[] = {
        {"+W320", "Widt", "INT4 320"},
        {"-D", "Disp", "BOOL off"},
        {"+D3", "Disp", "BOOL on"},
        {"+D3", "VMod", Code('3')},
        {"+D3", "Palt", "absent"},
        {"+Dgc", "VMod", Code('G')},
        {"+Dgc", "Palt", Code('C')},
        {"+FN8", "OToF", "BOOL on"},
        {"+FN8", "OFTy", Code('n')},
        {"+FN8", "BPCo", "INT4 8"},
        {"+FT", "OFTy", Code('t')},
        {"+FT", "BPCo", "absent"},
        {"-F", "OToF", "BOOL off"},
        {"+MB", "Boun", "BOOL on"},
        {"-MB50", "BdTh", "INT4 50"},
        {"-MB50", "Boun", "BOOL off"},
        {"+KF5", "FClk", "SING 5"},
        {"+KFF10", "FFrm", "INT4 10"},
        {"+KFI0", "IFrm", "INT4 0"},
        {"+K0.5", "Clck", "SING 0.5"},
        {"+SF0.5", "SStF", "SING 0.5"},
        {"+SF3", "SStF", "INT4 3"},
        {"+EF00.25", "SEnF", "SING 0.25"},
        {"+A0.3", "AATh", "SING 0.3"},
        {"+A0.3", "Anti", "BOOL on"},
        {"-A", "Anti", "BOOL off"},
        {"+AM2", "AASM", "INT4 2"},
        {"+HS8.6", "HGSX", "INT4 8"},
        {"+HS8.6", "HGSY", "INT4 6"},
        {"+HTc", "HFTy", Code('c')},
        {"+HTc", "CHis", "BOOL on"},
        {"+X50", "TsAC", "INT4 50"},
        {"+X50", "TstA", "BOOL on"},
        {"+Lincs", "LibP", "LIST[CSTR incs]"},
        {"+GIout.ini", "CIni", "CSTR out.ini"},
        {"-GD", "DCon", "BOOL off"},
        {"+GDdbg.txt", "DFNa", "CSTR dbg.txt"},
        {"+Oout.png", "OFNa", "CSTR out.png"},
        {"+I\"quoted.qvx\"", "IFNa", "CSTR quoted.qvx"},
        {"+mv3.1", "Vers", "SING 3.1"},
        {"+ua", "OAlp", "BOOL on"},
        {"+QR", "Radi", "BOOL on"},
        {"+Q5", "Qual", "INT4 5"},
        {"+W99999999999", "Widt", "INT4 " + std::to_string(INT_MAX)},
        {"+H-99999999999", "Heig", "INT4 " + std::to_string(INT_MIN)},
        {"+K1e300", "Clck", "SING 3.40282e+38"},
        {"+K-1e300", "Clck", "SING -3.40282e+38"},
    };
    for (const auto& [argument, key, expected] : cases) {
        // Options add up in one object, so a new one for each row keeps earlier rows from
        // supplying the expected value.
        Options options;
        EXPECT_EQ(options.Add(argument), 0) << argument;
        EXPECT_EQ(options[key], expected) << argument << " " << key;
    }
}

TEST(Switches, SeveralStandInOneLine)
{
    Options options;
    // Blanks and tabs separate switches, and the semicolon starts a comment. If +W1 behind it were
    // read, it would replace the width of 320.
    EXPECT_EQ(options.Add("  +W320\t+H200 -V ; +W1"), 0);
    EXPECT_EQ(options["Widt"], "INT4 320");
    EXPECT_EQ(options["Heig"], "INT4 200");
    EXPECT_EQ(options["Verb"], "BOOL off");
    EXPECT_EQ(options.Count(), 3);
}

TEST(Switches, RefusedOnesReturnMinusSeven)
{
    // A refused switch normally leaves no trace. The exceptions are switches that set a boolean
    // and also take an optional number: +Xabc has already turned its boolean on when "abc" is
    // refused, so that attribute stays.
    const struct
    {
        const char* argument;
        const char* already_set;  // a boolean set before the value was refused
    } cases[] = {
        {"+K", nullptr},     // the clock needs a value
        {"+A1.0", nullptr},  // A takes none, and A0 does not match
        {"+Z", nullptr},    {"+Wabc", nullptr},        {"+W\xff", nullptr},    {"+Knan", nullptr},  // not a number
        {"+KINF", nullptr}, {"+SC-infinity", nullptr}, {"+I\"never", nullptr},  // a quote that is never closed
        {"+HS8", nullptr},  {"+HSx.6", nullptr},       {"+Xabc", "TstA"},      {"+Jx", "AAJi"},
    };
    for (const auto& [argument, already_set] : cases) {
        Options options;
        EXPECT_EQ(options.Add(argument), -7) << argument;
        if (already_set != nullptr) {
            EXPECT_EQ(options[already_set], "BOOL on") << argument;
        } else {
            EXPECT_EQ(options.Count(), 0) << argument;
        }
    }
}

TEST(Keywords, SetTheirAttributes)
{
    // Without quotes a name ends at the semicolon but keeps the blank before it, hence "out.tga ".
    // "o" fits both on and off and counts as on, and an unknown word counts as off. A declared
    // value is text when it has a quote, with anything before the quote dropped, and otherwise a
    // number, where "abc" gives 0. Commands keep the whole rest of the line, quotes and semicolon
    // included.
    const struct
    {
        const char* line;
        const char* key;
        std::string expected;
    } cases[] = {
        {"Width=640 ; old value", "Widt", "INT4 640"},
        {"width = 640", "Widt", "INT4 640"},
        {"Output_File_Name=out.tga ; final", "OFNa", "CSTR out.tga "},
        {"Output_File_Name=\"my out.tga\"  ", "OFNa", "CSTR my out.tga"},
        {"Display=o", "Disp", "BOOL on"},
        {"Display=On", "Disp", "BOOL on"},
        {"Display=10", "Disp", "BOOL on"},
        {"Display=of", "Disp", "BOOL off"},
        {"Display=maybe", "Disp", "BOOL off"},
        {"Bits_Per_Colour=12", "BPCo", "INT4 12"},
        {"Clock=2.5", "Clck", "SING 2.5"},
        {"Clock=1e39", "Clck", "SING 3.40282e+38"},
        {"Width=99999999999", "Widt", "INT4 " + std::to_string(INT_MAX)},
        {"Output_File_Type=  N", "OFTy", Code('n')},
        {"Histogram_Type=p", "HFTy", Code('p')},
        {"Histogram_Grid_Size=8.6", "HGSY", "INT4 6"},
        {"Video_Mode=G", "VMod", Code('g')},
        {"Palette= C", "Palt", Code('c')},
        {"Library_Path=\"/a b\"", "LibP", "LIST[CSTR /a b]"},
        {"Declare=Size=2.5", "Decl", "LIST[{Iden=CSTR Size,Valu=SING 2.5}]"},
        {"Declare==Size=abc", "Decl", "LIST[{Iden=CSTR Size,Valu=SING 0}]"},
        {"Declare=Name=\"abc\"", "Decl", "LIST[{Iden=CSTR Name,Valu=CSTR abc}]"},
        {"Declare=Name=x\"abc", "Decl", "LIST[{Iden=CSTR Name,Valu=CSTR abc}]"},
        {"Declare=Size", "Decl", "absent"},
        {"Pre_Scene_command=echo \"a b\" ; c", "PrSC", "{ComS=CSTR echo \"a b\" ; c}"},
        {"Fatal_Error_Return=Quit", "FErC", "{RAct=" + Code('q') + "}"},
        {"Width=", "Widt", "absent"},  // an empty value is not even looked up
        {"Nonsense=  ", "Widt", "absent"},
    };
    for (const auto& [line, key, expected] : cases) {
        Options options;
        EXPECT_EQ(options.Add(line), 0) << line;
        EXPECT_EQ(options[key], expected) << line;
    }
}

TEST(Keywords, CommandAndReturnShareOneSubObject)
{
    // The command and its return action live in one sub-object under "PrSC", so the second setting
    // must add to it and not replace it, whichever comes first. ComS stands before RAct only
    // because Object_Text sorts. Each Declare appends a new entry to its list.
    Options options;
    EXPECT_EQ(options.Add("Pre_Scene_Return=q"), 0);
    EXPECT_EQ(options.Add("Pre_Scene_command=echo"), 0);
    EXPECT_EQ(options["PrSC"], "{ComS=CSTR echo,RAct=" + Code('q') + "}");
    EXPECT_EQ(options.Add("Declare=A=1"), 0);
    EXPECT_EQ(options.Add("Declare=B=\"two\""), 0);
    EXPECT_EQ(options["Decl"], "LIST[{Iden=CSTR A,Valu=SING 1},{Iden=CSTR B,Valu=CSTR two}]");
}

TEST(Keywords, RefusedOnesReturnTheirCodes)
{
    // An open quote gives -4 for the options that are handled as lists or files to include, and -7
    // for a plain file name. Whatever the code, the object must stay empty.
    const struct
    {
        const char* line;
        int result;
    } cases[] = {
        {"=5", -7},
        {"#5", -7},
        {"Nope=1", -7},
        {"Width=x", -7},
        {"Clock=nan", -7},
        {"Clock=inf", -7},
        {"Declare=Size=inf", -7},
        {"Input_File_Name=\"open", -7},
        {"Histogram_Grid_Size=8", -7},
        {"Library_Path=\"open", -4},
        {"Include_Ini='open", -4},
    };
    for (const auto& [line, result] : cases) {
        Options options;
        EXPECT_EQ(options.Add(line), result) << line;
        EXPECT_EQ(options.Count(), 0) << line;
    }
}

TEST(Scan, BareNamesAndUnusualBytes)
{
    // 700 characters make sure that a long name reaches the object whole, both as a switch value
    // and as a keyword value.
    const std::string long_name(700, 'n');
    // A bare name with a scene extension becomes the input file and ends the reading of its line,
    // so the +W10 behind it has no effect. An unclosed name is passed over instead, and the +W5
    // after it does count.
    const struct
    {
        std::string argument;
        const char* key;
        std::string expected;
    } cases[] = {
        {"scene.QVX +W10", "IFNa", "CSTR scene.QVX"},
        {"scene.QVX +W10", "Widt", "absent"},  // nothing after the scene name is read
        {"\"scene.qvx\"", "IFNa", "CSTR scene.qvx"},
        {"+I\xC3\xA9t\xC3\xA9.qvx", "IFNa", "CSTR \xC3\xA9t\xC3\xA9.qvx"},  // bytes from 128 belong to names
        {"\xC3\xA9t\xC3\xA9.qvx", "IFNa", "CSTR \xC3\xA9t\xC3\xA9.qvx"},
        {"\x7f+W5\x7f+H7", "Widt", "INT4 5"},  // DEL is skipped
        {"\x7f+W5\x7f+H7", "Heig", "INT4 7"},
        {"+I" + long_name + ".qvx", "IFNa", "CSTR " + long_name + ".qvx"},
        {"Include_Header=" + long_name, "IncH", "CSTR " + long_name},
        {"\"unclosed.ini +W5", "Widt", "INT4 5"},  // passed over without a message
    };
    for (const auto& [argument, key, expected] : cases) {
        Options options;
        EXPECT_EQ(options.Add(argument), 0) << argument;
        EXPECT_EQ(options[key], expected) << argument;
    }
}

TEST(TrueAndFalseWords, MatchOverTheShorterText)
{
    // istrue and isfalse compare only as many characters as the shorter text has, so "one.ini"
    // matches "on", "10" matches "1", and an empty text matches both ways. The word versions also
    // demand that the text is no longer than the word and not empty: "o" still fits both, while
    // "one.ini" and "truest" fit neither. Create_Ini relies on this difference to tell words from
    // file names.
    const struct
    {
        const char* text;
        bool is_true, is_false, true_word, false_word;
    } cases[] = {
        {"on", true, false, true, false},
        {"On", true, false, true, false},
        {"o", true, true, true, true},
        {"t", true, false, true, false},
        {"Y", true, false, true, false},
        {"10", true, false, false, false},
        {"1.ini", true, false, false, false},
        {"one.ini", true, false, false, false},
        {"off", false, true, false, true},
        {"no", false, true, false, true},
        {"0", false, true, false, true},
        {"notes.ini", false, true, false, false},
        {"office.ini", false, true, false, false},
        {"maybe", false, false, false, false},
        {"", true, true, false, false},
        {"TRUE", true, false, true, false},
        {"truest", true, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(istrue(c.text), c.is_true) << c.text;
        EXPECT_EQ(isfalse(c.text), c.is_false) << c.text;
        EXPECT_EQ(Is_True_Word(c.text), c.true_word) << c.text;
        EXPECT_EQ(Is_False_Word(c.text), c.false_word) << c.text;
    }
}

TEST(FileNames, AreIsolatedInPlace)
{
    // Without quotes a semicolon or a tab ends the name, while a blank belongs to it. Inside
    // quotes a semicolon and the other kind of quote are kept, but a tab is refused, as is a quote
    // that is not closed.
    const struct
    {
        const char* text;
        int result;
        const char* name;
    } cases[] = {
        {"plain.ini", 0, "plain.ini"},
        {"name;rest", 0, "name"},
        {"a b\tc", 0, "a b"},
        {"\"a b\";x", 0, "a b"},
        {"'it;s' more", 0, "it;s"},
        {"\"it's\"", 0, "it's"},
        {"\"open", -7, nullptr},
        {"'a\tb'", -7, nullptr},
        {"", 0, ""},
        {"\xC3\xA9.ini", 0, "\xC3\xA9.ini"},
    };
    for (const auto& [text, result, name] : cases) {
        // The function works on the buffer itself: it ends the name there and moves the pointer
        // past an opening quote. It therefore needs a writable copy, and a separate pointer that
        // it can change.
        std::string buffer = text;
        char* start = buffer.data();
        EXPECT_EQ(extract_filename(&start), result) << text;
        // After a refusal the pointer is not looked at, since there is no name to expect.
        if (name != nullptr) {
            EXPECT_STREQ(start, name) << text;
        }
    }
}

TEST(OlderKeywordEntry, NeedsAnEqualsSign)
{
    Options options;
    std::string good = "Width = 64";
    std::string unknown = "Nothing=1";
    std::string missing = "Width 64";
    // Blanks around "=" are accepted. An unknown keyword gives -3 here, where
    // quvix_addoptionline2object returns -7 for the same mistake; a line without "=" gives -7.
    EXPECT_EQ(parse_ini_option_line(good.data(), &options.object), 0);
    EXPECT_EQ(options["Widt"], "INT4 64");
    EXPECT_EQ(parse_ini_option_line(unknown.data(), &options.object), -3);
    EXPECT_EQ(parse_ini_option_line(missing.data(), &options.object), -7);
}

// Through the program: what the scan reports, and INI files read where they stand.

std::string Ini_Line(const std::string& ini, const std::string& keyword)
{
    const std::string start = keyword + "=";
    // The line end in front of the keyword keeps a longer keyword with the same ending from
    // matching. Searching from the back finds the last such line. The first line of the file has
    // no line end before it, so it is tested separately and counts only if no later line matched.
    size_t at = ini.rfind("\n" + start);
    if (ini.compare(0, start.size(), start) == 0 && at == std::string::npos)
        at = 0;
    else if (at == std::string::npos)
        return "absent";
    else
        ++at;
    // at now stands on the first character of the keyword, so the result is the whole line without
    // its end; if no end follows, the rest of the text is taken.
    return ini.substr(at, ini.find('\n', at) - at);
}

TEST(ProgramOptions, BadOptionsGetTheSystemsMessage)
{
    // The same wrong value is reported as a switch or as an option, depending on how it was given.
    // An INI file that cannot be opened ends the run when Include_Ini names it, unlike the bare
    // name in MissingIniOnTheCommandLineIsSkipped.
    const struct
    {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"+K"}, "Unknown switch 'K'."},
        {{"+A1.0"}, "Unknown switch 'A1.0'."},
        {{"+Wabc"}, "Integer parameter expected for switch 'W', found 'abc'."},
        {{"+Knan"}, "Floating-point parameter expected for switch 'K', found 'nan'."},
        {{"Clock=inf"}, "Floating-point parameter expected for option 'Clock', found 'inf'."},
        {{"Width=x"}, "Integer parameter expected for option 'Width', found 'x'."},
        {{"+I\"never"}, "File name or path parameter expected for switch 'I', found '\"never'."},
        {{"Include_Ini=\"never"}, "File name or path parameter expected for option 'Include_Ini', found '\"never'."},
        {{"=5"}, "'=' or '#' must be preceded by a keyword."},
        {{"Nope=1"}, "Unknown option 'Nope' in INI file."},
        {{"+HS8"}, "Invalid histogram grid size '8'."},
        {{"+Xabc"}, "No or integer parameter expected for switch 'X', found 'abc'."},
        {{"Include_Ini=missing.ini"}, "Could not open INI file 'missing.ini'."},
    };
    for (const auto& [arguments, message] : cases) {
        Sandbox box;
        const Run_Result run = box.run(arguments);
        EXPECT_EQ(run.exit_code, 1) << message;
        EXPECT_TRUE(Contains(run.err, message)) << run.err;
        // The closing message follows the specific one and shows that the whole command line was
        // given up.
        EXPECT_TRUE(Contains(run.err, "Problem with command line or INI file.")) << run.err;
    }
}

TEST(ProgramOptions, WrongFileTypeLettersAreFatal)
{
    // The message repeats the letter in the case in which it was typed. After +FN a number of bits
    // may follow, so the x is reported as a wrong number and not as a wrong type.
    const struct
    {
        const char* argument;
        const char* message;
    } cases[] = {
        {"+FJ", "Unrecognized output file format J."},
        {"+Fj", "Unrecognized output file format j."},  // JPEG output is not offered
        {"+FNx", "Missing bits per color, 'x' found instead."},
        {"Output_File_Type=q", "Unrecognized output file format q."},
        {"+HTz", "Unrecognized output file format z."},
    };
    for (const auto& [argument, message] : cases) {
        Sandbox box;
        const Run_Result run = box.run({argument});
        EXPECT_EQ(run.exit_code, 1) << argument;
        EXPECT_TRUE(Contains(run.err, message)) << run.err;
    }
}

TEST(ProgramOptions, IniFilesApplyWhereTheyStand)
{
    Sandbox box;
    box.write("wide.ini", "Width=640\nHeight=480\n");
    // The bare word "wide" finds wide.ini, so the extension may be left out. Options take effect
    // from left to right, and the later setting wins.
    box.run({"+W10", "wide", "+H20", "+GIout.ini"});
    const std::string ini = box.read("out.ini");
    EXPECT_EQ(Ini_Line(ini, "Width"), "Width=640");   // the file came after +W10
    EXPECT_EQ(Ini_Line(ini, "Height"), "Height=20");  // and before +H20
}

TEST(ProgramOptions, SectionsChooseTheLines)
{
    const std::string file = "Width=11\n"
                             "[Low] ; comment\n"
                             "Width=22\n"
                             "[high]\n"
                             "Width=33\n";
    // Lines above the first header apply only when no section is asked for: file.ini gives 11, and
    // the unknown section leaves the default of 100 instead of 11. Section names are matched
    // without regard to case, and a comment may follow a header.
    const struct
    {
        const char* argument;
        const char* width;
    } cases[] = {
        {"file.ini", "Width=11"},   {"file.ini[low]", "Width=22"},   {"file.ini[HIGH]", "Width=33"},
        {"file[High]", "Width=33"}, {"file.ini[Nope]", "Width=100"},
    };
    for (const auto& [argument, width] : cases) {
        Sandbox box;
        box.write("file.ini", file);
        const Run_Result run = box.run({argument, "+GIout.ini"});
        EXPECT_EQ(Ini_Line(box.read("out.ini"), "Width"), width) << argument;
        // Checks both directions: the warning must appear for the unknown section and must be
        // absent in the other rows.
        EXPECT_EQ(Contains(run.err, "Never found section '[Nope]' in file 'file.ini'."),
                  std::string(argument) == "file.ini[Nope]")
            << run.err;
    }
}

TEST(ProgramOptions, EmptyIniFileWarns)
{
    Sandbox box;
    box.write("empty.ini", "");
    // An empty file offers no line for the unnamed section, so the message shows an empty section
    // name. Include_Ini passes the failure on, which stops the command line.
    const Run_Result run = box.run({"Include_Ini=empty.ini"});
    EXPECT_TRUE(Contains(run.err, "Never found section '' in file 'empty.ini'.")) << run.err;
    EXPECT_TRUE(Contains(run.err, "Problem with command line or INI file.")) << run.err;
}

TEST(ProgramOptions, LineEndsAndTheLastLine)
{
    Sandbox box;
    // CR, CR LF and LF CR each end one line; the last line has no line end at all.
    box.write("ends.ini", "Width=21\rHeight=22\r\nAntialias_Depth=4\n\rQuality=5");
    // The four values all differ from their defaults (100, 100, 3 and 9), so a line that is lost
    // or joined to its neighbour shows up below.
    box.run({"ends.ini", "+GIout.ini"});
    const std::string ini = box.read("out.ini");
    EXPECT_EQ(Ini_Line(ini, "Width"), "Width=21");
    EXPECT_EQ(Ini_Line(ini, "Height"), "Height=22");
    EXPECT_EQ(Ini_Line(ini, "Antialias_Depth"), "Antialias_Depth=4");
    EXPECT_EQ(Ini_Line(ini, "Quality"), "Quality=5");
}

TEST(ProgramOptions, LongLinesAreTakenWhole)
{
    Sandbox box;
    // 900 characters check that reading a line from a file, storing the name and writing it out
    // again do not cut it at some fixed length.
    const std::string name(900, 'o');
    box.write("long.ini", "Output_File_Name=" + name + ".png\n");
    box.run({"long.ini", "+GIout.ini"});
    EXPECT_EQ(Ini_Line(box.read("out.ini"), "Output_File_Name"), "Output_File_Name=\"" + name + ".png\"");
}

TEST(ProgramOptions, AnIniFileThatNamesItselfIsRefused)
{
    {
        // Through a bare name: the inner read is refused, and the rest of both files still applies.
        Sandbox box;
        box.write("a.ini", "b.ini\nWidth=20\n");
        box.write("b.ini", "a.ini\nHeight=30\n");
        // The last argument limits the run, so files that include each other without end would
        // fail the timed_out check instead of hanging the test. Reading goes from a.ini to b.ini,
        // where the second a.ini is refused; b.ini then goes on to Height=30, and a.ini to
        // Width=20.
        const Run_Result run = box.run({"a.ini", "+GIout.ini"}, "", 20);
        EXPECT_FALSE(run.timed_out);
        EXPECT_TRUE(Contains(run.err, "Could not read INI file 'a.ini'.")) << run.err;
        const std::string ini = box.read("out.ini");
        EXPECT_EQ(Ini_Line(ini, "Width"), "Width=20");
        EXPECT_EQ(Ini_Line(ini, "Height"), "Height=30");
    }
    {
        // Through Include_Ini the refusal ends the command line.
        Sandbox box;
        box.write("self.ini", "Include_Ini=self.ini\n");
        // Include_Ini treats the refused inner read as an error of its own line, so the failure
        // travels outwards and the run ends with 1.
        const Run_Result run = box.run({"Include_Ini=self.ini"}, "", 20);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_TRUE(Contains(run.err, "Could not read INI file 'self.ini'.")) << run.err;
        EXPECT_TRUE(Contains(run.err, "Problem with command line or INI file.")) << run.err;
    }
    {
        // Another section of the same file is a different part of it.
        Sandbox box;
        box.write("two.ini", "Width=20\ntwo.ini[more]\n[more]\nHeight=30\n");
        // The guard goes by the file together with its section, so two.ini may ask for its own
        // [more] part. The header also ends the unnamed part, which is why Height=30 can come only
        // from the second read.
        const Run_Result run = box.run({"two.ini", "+GIout.ini"}, "", 20);
        EXPECT_FALSE(Contains(run.err, "Could not read INI file")) << run.err;
        const std::string ini = box.read("out.ini");
        EXPECT_EQ(Ini_Line(ini, "Width"), "Width=20");
        EXPECT_EQ(Ini_Line(ini, "Height"), "Height=30");
    }
}

TEST(ProgramOptions, MissingIniOnTheCommandLineIsSkipped)
{
    Sandbox box;
    // A bare INI name that cannot be opened is reported and passed over, so the +W30 after it
    // still applies and the final problem message stays away.
    const Run_Result run = box.run({"extra.ini", "+W30", "+GIout.ini"});
    EXPECT_TRUE(Contains(run.err, "Could not open INI file 'extra.ini'.")) << run.err;
    EXPECT_FALSE(Contains(run.err, "Problem with command line or INI file.")) << run.err;
    EXPECT_EQ(Ini_Line(box.read("out.ini"), "Width"), "Width=30");
}

// A bad line ends its own INI file, not the command line: the lines above it and the arguments after the
// file still apply, and the scene renders.
TEST(ProgramOptions, ABadLineInANamedIniFileEndsThatFileOnly)
{
    Sandbox box;
    box.write("s.qvx", "sphere { 5*z, 1 pigment { rgb 1 } }\n");
    box.write("bad.ini", "Width=20\nNope=1\nHeight=30\n");
    // -D and -F leave out the preview and the picture file, so the run needs only the scene. +KFF7
    // stands after the bad file to show that the command line is read on.
    const Run_Result run = box.run({"+Is.qvx", "-D", "-F", "bad.ini", "+KFF7", "+GIout.ini"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "Unknown option 'Nope' in INI file.")) << run.err;
    EXPECT_TRUE(Contains(run.err, "Could not read INI file 'bad.ini'.")) << run.err;
    EXPECT_FALSE(Contains(run.err, "Problem with command line or INI file.")) << run.err;
    const std::string ini = box.read("out.ini");
    EXPECT_EQ(Ini_Line(ini, "Width"), "Width=20");
    // Height=30 stands below the bad line and is not read, so the default of 100 remains, while
    // Width=20 above it was already applied.
    EXPECT_EQ(Ini_Line(ini, "Height"), "Height=100");
    EXPECT_EQ(Ini_Line(ini, "Final_Frame"), "Final_Frame=7");
}

}  // namespace
