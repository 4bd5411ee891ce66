// Reading options: every command-line argument and every INI line goes through one scan, so switches,
// keyword settings, the scene file and further INI files may stand in either place. The scan only fills
// the options object and checks the form of each value; the receiver copies the object into `opts`.
#include "frontend/optin.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"

namespace {

// Turns option text into attributes of an options object. quvix_addoptionline2object cuts the text
// into tokens: one that begins with a sign goes to parse_switch, one followed by '=' goes with the
// rest of the line to process_ini_option, and a bare name is the scene or an INI file. The INI
// reader calls back into the same scan for its lines, so the two recurse. Both table-driven paths
// store plain values by the row's value type and leave special rows to the helpers here. File
// names are cut out in place, so the text handed in must be writable; a nonzero result from a
// switch or keyword setting ends the scan.
constexpr int OPTION_MALFORMED = -7;
constexpr int BAD_PATH = -4;
// Returned without a message, and only by parse_ini_option_line; the main scan reports an unknown
// keyword itself and returns OPTION_MALFORMED.
constexpr int UNKNOWN_KEYWORD = -3;

constexpr uint32_t KEY_INPUT_FILE = Four_CC("IFNa");
constexpr uint32_t KEY_INCLUDE_INI = Four_CC("IncI");
constexpr uint32_t KEY_LIBRARY_PATH = Four_CC("LibP");
constexpr uint32_t KEY_DECLARE = Four_CC("Decl");
constexpr uint32_t KEY_HISTOGRAM_GRID_X = Four_CC("HGSX");
constexpr uint32_t KEY_HISTOGRAM_GRID_Y = Four_CC("HGSY");
constexpr uint32_t KEY_HISTOGRAM_TYPE = Four_CC("HFTy");
constexpr uint32_t KEY_OUTPUT_TYPE = Four_CC("OFTy");
constexpr uint32_t KEY_BITS_PER_COLOUR = Four_CC("BPCo");
constexpr uint32_t KEY_DISPLAY = Four_CC("Disp");
constexpr uint32_t KEY_VIDEO_MODE = Four_CC("VMod");
constexpr uint32_t KEY_PALETTE = Four_CC("Palt");
constexpr uint32_t KEY_TEST_ABORT_COUNT = Four_CC("TsAC");
constexpr uint32_t KEY_COMMAND_TEXT = Four_CC("ComS");
constexpr uint32_t KEY_RETURN_ACTION = Four_CC("RAct");
constexpr uint32_t KEY_IDENTIFIER = Four_CC("Iden");
constexpr uint32_t KEY_VALUE = Four_CC("Valu");

// Keys whose value is a sub-object holding a command text and a return action. The INI writer has
// its own copy of this list, and the two must agree for a setting read here to be written back.
constexpr uint32_t COMMAND_KEYS[] = {Four_CC("PrSC"), Four_CC("PrFC"), Four_CC("PoFC"),
                                     Four_CC("PoSc"), Four_CC("UAbC"), Four_CC("FErC")};

// The character functions of <cctype> are undefined for negative values other than EOF, and plain
// char may be signed, so every classification and comparison by code goes through this.
unsigned char Byte(char c)
{
    return static_cast<unsigned char>(c);
}

// Between tokens: blanks and control characters, and DEL. Bytes from 128 up belong to tokens and names.
bool Is_Separator(char c)
{
    // Zero is left out on purpose: the skipping loops rely on it to stop at the end of the text.
    return (Byte(c) >= 1 && Byte(c) <= 32) || Byte(c) == 127;
}

bool Is_Token_Character(char c)
{
    // '=' ends a token so that a keyword is split from its value even without blanks, and ';' ends
    // it so that a comment may follow directly.
    return Byte(c) > 32 && Byte(c) != 127 && c != '=' && c != '#' && c != ';';
}

// Unlike Is_Separator, DEL does not count here, so it stays part of a value.
bool Is_Blank(char c)
{
    return Byte(c) >= 1 && Byte(c) <= 32;
}

char* Skip_Separators(char* text)
{
    while (Is_Separator(*text))
        ++text;
    return text;
}

char* Skip_Blanks(char* text)
{
    while (Is_Blank(*text))
        ++text;
    return text;
}

char Lower(char c)
{
    return static_cast<char>(std::tolower(Byte(c)));
}

char Upper(char c)
{
    return static_cast<char>(std::toupper(Byte(c)));
}

// "%d" with the conversion saturating at the ends of the 32-bit range.
bool Read_Integer(const char* text, int32_t& value, const char** end_out = nullptr)
{
    char* end = nullptr;
    errno = 0;
    // Leading white space is skipped and anything after the digits is left alone, so "12abc" gives
    // 12. "3000000000" fits the wide type and is then cut to 2147483647; digits too many even for
    // that type come back as its limit and are cut the same way.
    const long long number = std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    if (number > INT32_MAX)
        value = INT32_MAX;
    else if (number < INT32_MIN)
        value = INT32_MIN;
    else
        value = static_cast<int32_t>(number);
    // Set only on success; Read_Grid_Size uses it to look for the '.' behind the first number.
    if (end_out != nullptr)
        *end_out = end;
    return true;
}

// "%lf" stored in single precision: a number out of range saturates, while the words nan and inf are refused.
bool Read_Float(const char* text, float& value)
{
    char* end = nullptr;
    errno = 0;
    double number = std::strtod(text, &end);
    if (end == text || std::isnan(number))
        return false;
    // An infinity with ERANGE came from a number too large for a double, such as "1e999", and goes
    // on to be cut to FLT_MAX. The word "inf" leaves errno at the 0 set above and is refused,
    // which is why errno must be cleared before the call.
    if (std::isinf(number) && errno != ERANGE)
        return false;
    // A number such as 1e39 is finite as a double but beyond single precision; without this step
    // the conversion below would be undefined or give an infinity.
    if (number > FLT_MAX)
        number = FLT_MAX;
    else if (number < -FLT_MAX)
        number = -FLT_MAX;
    value = static_cast<float>(number);
    return true;
}

// "%d.%d", as in 8.6.
bool Read_Grid_Size(const char* text, int32_t& x, int32_t& y)
{
    const char* end = nullptr;
    // Two integers, not one decimal number: "8.6" gives 8 and 6, and "8.10" gives 8 and 10. x may
    // already be changed when the second half fails, so a caller must not use it after a false
    // result.
    if (!Read_Integer(text, x, &end) || *end != '.')
        return false;
    return Read_Integer(end + 1, y);
}

bool Is_Output_File_Type(char c)
{
    // strchr also finds the terminator of the string it searches, so without the first test a
    // missing letter would pass as a valid type.
    return c != '\0' && std::strchr(Output_File_Types, c) != nullptr;
}

bool Is_Command_Key(uint32_t key)
{
    for (uint32_t command_key : COMMAND_KEYS)
        if (key == command_key)
            return true;
    return false;
}

// Appends a value to the list under the key, creating the list when absent; the value passes to the list.
int Append_To_List(QVXMSData* object, uint32_t key, QVXMSData* value)
{
    QVXMSData list = {QVXMS_TYPE_VOID, 0, nullptr};
    // QVXMSObject_Exist answers 0 when the key is present. The list is fetched, extended and then
    // set again under its key, so earlier entries are kept and the new one comes last.
    int result = QVXMSObject_Exist(object, key) == 0 ? QVXMSObject_Get(object, &list, key) : QVXMSAttrList_New(&list);
    if (result == QVXMS_OK)
        result = QVXMSAttrList_Append(&list, value);
    if (result == QVXMS_OK)
        return QVXMSObject_Set(object, &list, key);
    // When the list could not be fetched, made or extended, the value is deleted here, so a caller
    // must not delete it again after a failure.
    QVXMSAttr_Delete(value);
    QVXMSAttr_Delete(&list);
    return result;
}

int Append_String(QVXMSData* object, uint32_t key, const char* text)
{
    // The stored size counts the terminator, so an empty text has size 1. Attribute sizes are
    // 32-bit signed, hence the limit before the cast.
    const size_t size = std::strlen(text) + 1;
    if (size > size_t(INT32_MAX))
        return QVXMS_ERR_MEMORY;
    QVXMSData value;
    QVXMSAttr_New(&value);
    if (int result = QVXMSAttr_Set(&value, QVXMS_TYPE_C_STRING, text, int32_t(size)); result != QVXMS_OK)
        return result;
    return Append_To_List(object, key, &value);
}

int Set_Character(QVXMSData* object, uint32_t key, char c)
{
    // Stored as an integer from 0 to 255, never negative, which fits the range the INI writer
    // accepts for a letter.
    return QVXMSUtil_SetInt(object, key, Byte(c));
}

// The type letter of an output or histogram file; a wrong letter ends the run.
int Set_File_Type(QVXMSData* object, uint32_t key, char c)
{
    if (!Is_Output_File_Type(c))
        Error("Unrecognized output file format %c.", c);
    // The check above sees the letter as it was given; the stored one is lower case.
    return Set_Character(object, key, Lower(c));
}

// The value is a type letter with an optional number directly behind it: the letter alone sets
// only the type, while the letter followed by 16 also sets the bits per colour to 16.
int Set_Output_Type_Switch(QVXMSData* object, const char* value)
{
    if (int result = Set_File_Type(object, KEY_OUTPUT_TYPE, value[0]); result != QVXMS_OK)
        return result;
    const char* bits = value + 1;
    // The end of the text, a blank or a control character means that no number was given, and the
    // attribute for the bits is left as it was.
    if (Byte(*bits) <= 32)
        return 0;
    int32_t number = 0;
    // The digit test comes first because Read_Integer alone would also accept a sign, as in "+8"
    // or "-8".
    if (!std::isdigit(Byte(*bits)) || !Read_Integer(bits, number))
        Error("Missing bits per color, '%s' found instead.", bits);
    return QVXMSUtil_SetInt(object, KEY_BITS_PER_COLOUR, number);
}

int Set_Grid_Size(QVXMSData* object, const char* value)
{
    int32_t x = 0;
    int32_t y = 0;
    // Both numbers are read before either is stored, so a malformed size leaves the object as it
    // was.
    if (!Read_Grid_Size(value, x, y)) {
        PossibleError("Invalid histogram grid size '%s'.", value);
        return OPTION_MALFORMED;
    }
    if (int result = QVXMSUtil_SetInt(object, KEY_HISTOGRAM_GRID_X, x); result != QVXMS_OK)
        return result;
    return QVXMSUtil_SetInt(object, KEY_HISTOGRAM_GRID_Y, y);
}

// Serves the rows of type OPTION_TYPE_SPECIAL, whose values need more than one plain conversion.
// The row's key selects the treatment, and the attributes that are set may have other keys than
// the row.
int Process_Special_Switch(const Cmd_Parser_Table* row, char* value, QVXMSData* object)
{
    switch (row->Switch_Key) {
    case KEY_DISPLAY: {
        // One value carries two settings: its first character is the video mode and its second, if
        // there is one, the palette. With a single character the palette attribute is not touched.
        if (int result = Set_Character(object, KEY_VIDEO_MODE, Upper(value[0])); result != QVXMS_OK)
            return result;
        return value[1] != '\0' ? Set_Character(object, KEY_PALETTE, Upper(value[1])) : 0;
    }
    case KEY_HISTOGRAM_TYPE:
        return Set_File_Type(object, KEY_HISTOGRAM_TYPE, value[0]);
    case KEY_OUTPUT_TYPE:
        return Set_Output_Type_Switch(object, value);
    case KEY_HISTOGRAM_GRID_X:
        return Set_Grid_Size(object, value);
    case KEY_LIBRARY_PATH: {
        const std::string given(value);
        char* path = value;
        if (extract_filename(&path) != 0) {
            PossibleError("File name or path parameter expected for switch '%s', found '%s'.", row->Switch_Letters,
                          given.c_str());
            return OPTION_MALFORMED;
        }
        // Library paths gather in a list, so repeating the switch adds a path instead of replacing
        // the one before.
        return Append_String(object, KEY_LIBRARY_PATH, path);
    }
    case KEY_TEST_ABORT_COUNT: {
        int32_t number = 0;
        if (!Read_Integer(value, number)) {
            PossibleError("No or integer parameter expected for switch '%s', found '%s'.", row->Switch_Letters, value);
            return OPTION_MALFORMED;
        }
        return QVXMSUtil_SetInt(object, KEY_TEST_ABORT_COUNT, number);
    }
    // A special row needs a case of its own above; one added to the table without it ends here,
    // with no message.
    default:
        return OPTION_MALFORMED;
    }
}

// Declare=name=value: a quoted value is a string, anything else the number at its start (0 when none).
int Process_Declare(const Ini_Parser_Table* row, char* value, QVXMSData* object)
{
    // For Declare=width=2.5 the value that arrives is "width=2.5". It is split at its first inner
    // '=' into the name "width" and the text "2.5", and these become the two attributes of one new
    // object in the list of declarations.
    char* name = value;
    while (*name == '=')
        ++name;
    char* equals = std::strchr(name, '=');
    // A name without a second '=' declares nothing and still counts as success.
    if (equals == nullptr)
        return 0;
    *equals = '\0';
    char* text = equals + 1;

    QVXMSData constant;
    int result = QVXMSObject_New(&constant, QVXMS_TYPE_ANY);
    if (result != QVXMS_OK)
        return result;
    result = QVXMSUtil_SetString(&constant, KEY_IDENTIFIER, name);
    if (result == QVXMS_OK) {
        // The quote may stand anywhere in the text. The string runs to the next double quote, or
        // to the end of the text when there is none.
        if (char* quote = std::strchr(text, '"'); quote != nullptr) {
            char* close = std::strchr(quote + 1, '"');
            const std::string string(quote + 1, close != nullptr ? close : quote + 1 + std::strlen(quote + 1));
            result = QVXMSUtil_SetString(&constant, KEY_VALUE, string.c_str());
        } else {
            float number = 0.0f;
            char* end = nullptr;
            // This first conversion only tells whether a number is there at all. If none is, the
            // value stays 0; if one is there but Read_Float refuses it, as with nan, that is an
            // error.
            std::strtod(text, &end);
            if (end != text && !Read_Float(text, number)) {
                PossibleError("Floating-point parameter expected for option '%s', found '%s'.", row->Keyword, text);
                result = OPTION_MALFORMED;
            } else {
                result = QVXMSUtil_SetFloat(&constant, KEY_VALUE, number);
            }
        }
    }
    if (result != QVXMS_OK) {
        // Until it is handed to Append_To_List the object belongs to this function, so a failure
        // on the way has to delete it here.
        QVXMSObject_Delete(&constant);
        return result;
    }
    return Append_To_List(object, KEY_DECLARE, &constant);
}

// A _Command keyword sets the command text and a _Return keyword the return action of one sub-object, so
// the two may come in either order.
int Process_Command(const Ini_Parser_Table* row, const char* value, QVXMSData* object)
{
    QVXMSData command = {QVXMS_TYPE_VOID, 0, nullptr};
    // An object already stored under the key is taken up again, so that the text set by one
    // keyword survives when the other keyword adds the action. Only when there is none, or the
    // attribute is of another type, is a new one made.
    int result = QVXMSObject_Exist(object, row->Key) == 0 ? QVXMSObject_Get(object, &command, row->Key) : -1;
    if (result != QVXMS_OK || command.Type_Code != QVXMS_TYPE_OBJECT) {
        QVXMSAttr_Delete(&command);
        result = QVXMSObject_New(&command, QVXMS_TYPE_ANY);
        if (result != QVXMS_OK)
            return result;
    }
    // Both keywords of a pair share one key, so the keyword's last letter tells them apart: 'd'
    // ends _Command and 'n' ends _Return.
    const char last = Lower(row->Keyword[std::strlen(row->Keyword) - 1]);
    if (last == 'd')
        result = QVXMSUtil_SetString(&command, KEY_COMMAND_TEXT, value);
    else
        result = Set_Character(&command, KEY_RETURN_ACTION, Lower(value[0]));
    if (result != QVXMS_OK) {
        QVXMSObject_Delete(&command);
        return result;
    }
    return QVXMSObject_Set(object, &command, row->Key);
}

int Process_Include_Or_Path(const Ini_Parser_Table* row, char* value, QVXMSData* object)
{
    const std::string given(value);
    char* name = value;
    if (extract_filename(&name) != 0) {
        PossibleError("File name or path parameter expected for option '%s', found '%s'.", row->Keyword, given.c_str());
        return BAD_PATH;
    }
    // The file is read before its name is recorded, so the list holds only files that were
    // applied. Any nonzero result, including the 1 for a file of which no line was applied, is
    // passed on and stops the calling scan, unlike the failure of a bare INI name.
    if (row->Key == KEY_INCLUDE_INI) {
        if (int result = quvix_inifile2object(name, object); result != 0)
            return result;
    }
    return Append_String(object, row->Key, name);
}

int Process_Special_Option(const Ini_Parser_Table* row, char* value, QVXMSData* object)
{
    // Tested ahead of the switch because these keys form a list that all take the same path.
    if (Is_Command_Key(row->Key))
        return Process_Command(row, value, object);
    switch (row->Key) {
    case KEY_DECLARE:
        return Process_Declare(row, value, object);
    case KEY_HISTOGRAM_TYPE:
    case KEY_OUTPUT_TYPE:
        return Set_File_Type(object, row->Key, *Skip_Blanks(value));
    case KEY_HISTOGRAM_GRID_X:
        return Set_Grid_Size(object, value);
    case KEY_INCLUDE_INI:
    case KEY_LIBRARY_PATH:
        return Process_Include_Or_Path(row, value, object);
    case KEY_PALETTE:
    case KEY_VIDEO_MODE:
        return Set_Character(object, row->Key, Lower(*Skip_Blanks(value)));
    default:
        return OPTION_MALFORMED;
    }
}

const Ini_Parser_Table* Find_Keyword(std::string_view keyword)
{
    // The whole keyword must match, not just a beginning of it, and the first matching row wins.
    // The table ends at the row with a null keyword.
    for (const Ini_Parser_Table* row = Option_Variable; row->Keyword != nullptr; ++row)
        if (Same_Ignoring_Case(row->Keyword, keyword))
            return row;
    return nullptr;
}

bool Is_Scene_File_Name(const char* name)
{
    // Only the last dot counts: "a.old.qvx" is a scene and "a.qvx.ini" is not. Letter case does
    // not matter.
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr && Same_Ignoring_Case(dot, ".qvx");
}

// A keyword setting takes the rest of the text as its value, cut of trailing blanks.
int Apply_Keyword_Setting(const std::string& keyword, char* value, QVXMSData* object)
{
    value = Skip_Blanks(value);
    size_t length = std::strlen(value);
    // Blanks are cut by writing terminators into the caller's text. A ';' is not cut here: what it
    // means is left to the reader of the value, and extract_filename ends an unquoted name at it.
    while (length > 0 && Is_Blank(value[length - 1]))
        value[--length] = '\0';
    // An empty value changes nothing and is a success, even for a keyword that is not in the
    // table, because the lookup comes later.
    if (length == 0)
        return 0;
    const Ini_Parser_Table* row = Find_Keyword(keyword);
    if (row == nullptr) {
        PossibleError("Unknown option '%s' in INI file.", keyword.c_str());
        return OPTION_MALFORMED;
    }
    return process_ini_option(row, value, object);
}

// A bare name: the scene file, or an INI file read at once at this place. A failure here was reported by
// the INI reader (or is a quoted name without its end) and does not stop the scan.
int Apply_File_Name(std::string& token, QVXMSData* object, bool& scene_found)
{
    char* name = token.data();
    if (extract_filename(&name) != 0)
        return 0;
    if (Is_Scene_File_Name(name)) {
        // Set even when storing the name succeeds, since the caller has to end its scan at the
        // scene name and a result of 0 alone would let it go on.
        scene_found = true;
        return QVXMSUtil_SetString(object, KEY_INPUT_FILE, name);
    }
    // The file's lines are applied before this call returns, so whatever stands behind the name on
    // the same line is applied after them.
    if (quvix_inifile2object(name, object) != 0)
        return 0;
    return Append_String(object, KEY_INCLUDE_INI, name);
}

// The text and the word agree over the length of the shorter of the two.
bool Agrees_With_Word(const char* text, size_t length, const char* word)
{
    // A text of length 0 compares nothing and therefore agrees with every word, which is what
    // makes istrue and isfalse accept "".
    const size_t compared = std::min(length, std::strlen(word));
    for (size_t i = 0; i < compared; ++i)
        if (Lower(text[i]) != word[i])
            return false;
    return true;
}

// These must stay in lower case, because only the text is converted before the comparison.
constexpr const char* TRUE_WORDS[] = {"on", "true", "yes", "1"};
constexpr const char* FALSE_WORDS[] = {"off", "false", "no", "0"};

bool Agrees_With_Any(const char* text, std::span<const char* const> words)
{
    const size_t length = std::strlen(text);
    for (const char* word : words)
        if (Agrees_With_Word(text, length, word))
            return true;
    return false;
}

// The whole text is one of the words or a beginning of it: "1.ini" and "notes.ini" are names, not words.
bool Is_Beginning_Of_Any(const char* text, std::span<const char* const> words)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length == 0)
        return false;
    // The length test is what sets this apart from Agrees_With_Any: "1.ini" agrees with "1" over
    // one character but is longer than the word, so it is refused here.
    for (const char* word : words)
        if (length <= std::strlen(word) && Agrees_With_Word(text, length, word))
            return true;
    return false;
}

}  // namespace

bool Same_Ignoring_Case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Takes tokens from left to right until the text ends, a ';' starts a comment, a setting or the
// scene name takes over, or a switch fails. In "a.ini key=5 6" the file is read first, and then
// the key receives the whole rest, "5 6".
int quvix_addoptionline2object(char* text, QVXMSData* object)
{
    if (text == nullptr)
        return 0;
    char* scan = text;
    for (;;) {
        scan = Skip_Separators(scan);
        if (*scan == '\0' || *scan == ';')
            return 0;
        // Refusing these two here also keeps the loop moving: whatever gets past this test is a
        // token character, so each round consumes at least one.
        if (*scan == '=' || *scan == '#') {
            PossibleError("'=' or '#' must be preceded by a keyword.");
            return OPTION_MALFORMED;
        }
        char* start = scan;
        while (Is_Token_Character(*scan))
            ++scan;
        // The token is a copy, so the terminators that extract_filename writes fall into the copy
        // and do not cut off the rest of the line for the next round.
        std::string token(start, scan);

        if (token[0] == '+' || token[0] == '-') {
            if (int result = parse_switch(token.data(), object); result != 0)
                return result;
            continue;
        }
        // Blanks are allowed between a keyword and its '=', so the scan looks past them before it
        // decides that the token is a name.
        char* after = Skip_Separators(scan);
        if (*after == '=')
            return Apply_Keyword_Setting(token, after + 1, object);

        bool scene_found = false;
        const int result = Apply_File_Name(token, object, scene_found);
        if (scene_found || result != 0)
            return result;
    }
}

int parse_switch(char* text, QVXMSData* object)
{
    const bool sign = text[0] == '+';
    char* letters = text[0] != '\0' ? text + 1 : text;
    // A row fits when its letters begin the token and the presence of further text agrees with
    // whether the row takes a value. Two rows may thus share their letters: "-X5" passes over an X
    // row without a value and stops at one that takes a value. Where several rows fit, the earlier
    // one wins, so the order of the table matters.
    for (const Cmd_Parser_Table* row = Command_Option; row->Switch_Letters != nullptr; ++row) {
        const size_t length = std::strlen(row->Switch_Letters);
        size_t matched = 0;
        // Only the token is raised to upper case, so the table's letters must be upper case. The
        // comparison cannot run past the end of a short token, because its terminator differs from
        // every letter of the row.
        while (matched < length && Upper(letters[matched]) == row->Switch_Letters[matched])
            ++matched;
        if (matched < length)
            continue;
        char* value = letters + length;
        const bool has_value = Byte(*value) > 32;
        const bool takes_value = row->Switch_Value_Type != QVXMS_TYPE_VOID;
        if (has_value == takes_value)
            return process_switch(row, value, object, sign);
    }
    PossibleError("Unknown switch '%s'.", letters);
    return OPTION_MALFORMED;
}

int process_switch(const Cmd_Parser_Table* row, char* value, QVXMSData* object, bool sign)
{
    // An array and not a literal, since extract_filename writes a terminator into the value it is
    // given.
    static char empty[] = "";
    if (value == nullptr)
        value = empty;
    // A row can have both a flag and a value: "+X5" turns the flag on and "-X5" turns it off, and
    // both go on to store the 5.
    if (row->Switch_Bool_Key != QVXMS_TYPE_VOID) {
        if (int result = QVXMSUtil_SetBool(object, row->Switch_Bool_Key, sign); result != QVXMS_OK)
            return result;
    }
    switch (row->Switch_Value_Type) {
    case QVXMS_TYPE_VOID:
        return 0;
    case QVXMS_TYPE_INT: {
        int32_t number = 0;
        if (!Read_Integer(value, number)) {
            PossibleError("Integer parameter expected for switch '%s', found '%s'.", row->Switch_Letters, value);
            return OPTION_MALFORMED;
        }
        return QVXMSUtil_SetInt(object, row->Switch_Key, number);
    }
    case QVXMS_TYPE_FLOAT: {
        float number = 0.0f;
        if (!Read_Float(value, number)) {
            PossibleError("Floating-point parameter expected for switch '%s', found '%s'.", row->Switch_Letters, value);
            return OPTION_MALFORMED;
        }
        return QVXMSUtil_SetFloat(object, row->Switch_Key, number);
    }
    case OPTION_TYPE_FILE: {
        const std::string given(value);
        char* name = value;
        if (extract_filename(&name) != 0) {
            PossibleError("File name or path parameter expected for switch '%s', found '%s'.", row->Switch_Letters,
                          given.c_str());
            return OPTION_MALFORMED;
        }
        return QVXMSUtil_SetString(object, row->Switch_Key, name);
    }
    case OPTION_TYPE_SPECIAL:
        return Process_Special_Switch(row, value, object);
    default:
        return OPTION_MALFORMED;
    }
}

// Called with a writable value by Apply_Keyword_Setting and parse_ini_option_line. Numbers may
// have trailing text, so "640 ; note" gives 640.
int process_ini_option(const Ini_Parser_Table* row, char* value, QVXMSData* object)
{
    switch (row->Value_Type) {
    case QVXMS_TYPE_BOOL:
        // No text is an error for a yes-or-no option: whatever does not agree with a true word,
        // such as "maybe", sets false.
        return QVXMSUtil_SetBool(object, row->Key, istrue(value));
    case QVXMS_TYPE_INT: {
        int32_t number = 0;
        if (!Read_Integer(value, number)) {
            PossibleError("Integer parameter expected for option '%s', found '%s'.", row->Keyword, value);
            return OPTION_MALFORMED;
        }
        return QVXMSUtil_SetInt(object, row->Key, number);
    }
    case QVXMS_TYPE_FLOAT: {
        float number = 0.0f;
        if (!Read_Float(value, number)) {
            PossibleError("Floating-point parameter expected for option '%s', found '%s'.", row->Keyword, value);
            return OPTION_MALFORMED;
        }
        return QVXMSUtil_SetFloat(object, row->Key, number);
    }
    case OPTION_TYPE_FILE: {
        const std::string given(value);
        char* name = value;
        if (extract_filename(&name) != 0) {
            PossibleError("File name or path parameter expected for option '%s', found '%s'.", row->Keyword,
                          given.c_str());
            return OPTION_MALFORMED;
        }
        return QVXMSUtil_SetString(object, row->Key, name);
    }
    case OPTION_TYPE_SPECIAL:
        return Process_Special_Option(row, value, object);
    default:
        return OPTION_MALFORMED;
    }
}

// Works in place: on success *text points to the name, which is ended by a terminator written into
// the buffer. The quoted form `"a;b.inc" rest` yields a;b.inc and drops what follows, while the
// unquoted a;b.inc yields only a.
int extract_filename(char** text)
{
    if (text == nullptr || *text == nullptr)
        return OPTION_MALFORMED;
    char* start = *text;
    if (*start == '"' || *start == '\'') {
        const char quote = *start;
        char* end = start + 1;
        // Within quotes a ';' and the other kind of quote are ordinary characters; only the same
        // quote, a control character or the end of the text stops the search.
        while (*end != '\0' && *end != quote && Byte(*end) >= 32)
            ++end;
        // Returns before anything is changed, so the text and the pointer are still as given when
        // the closing quote is missing.
        if (*end != quote)
            return OPTION_MALFORMED;
        *end = '\0';
        *text = start + 1;
        return 0;
    }
    char* end = start;
    // Blanks have code 32 and stay in the name, so an unquoted path may contain them.
    while (*end != '\0' && *end != ';' && Byte(*end) >= 32)
        ++end;
    *end = '\0';
    return 0;
}

bool istrue(const char* text)
{
    // A null text counts as true here and as false in isfalse, so both answer yes to it, as they
    // do to "" and "o".
    return text == nullptr || Agrees_With_Any(text, TRUE_WORDS);
}

bool isfalse(const char* text)
{
    return text == nullptr || Agrees_With_Any(text, FALSE_WORDS);
}

bool Is_True_Word(const char* text)
{
    return Is_Beginning_Of_Any(text, TRUE_WORDS);
}

bool Is_False_Word(const char* text)
{
    return Is_Beginning_Of_Any(text, FALSE_WORDS);
}

int parse_ini_option_line(char* line, QVXMSData* object)
{
    char* end = line;
    while (std::isalnum(Byte(*end)))
        ++end;
    const std::string keyword(line, end);
    char* rest = Skip_Blanks(end);
    if (*rest != '=') {
        PossibleError("'=' expected, '%s' found instead.", rest);
        return OPTION_MALFORMED;
    }
    char* value = Skip_Blanks(rest + 1);
    const Ini_Parser_Table* row = Find_Keyword(keyword);
    // No message is given here, unlike in Apply_Keyword_Setting; the caller learns of it only from
    // the result.
    if (row == nullptr)
        return UNKNOWN_KEYWORD;
    return process_ini_option(row, value, object);
}
