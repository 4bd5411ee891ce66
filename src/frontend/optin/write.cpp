// Writing options: an options object printed as keyword lines in the order of the keyword table, so that
// the file can be given back to the program.
#include <cstring>
#include <span>
#include <string>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"
#include "frontend/optin.h"
#include "frontend/qvxmsend.h"

namespace {

// Prints an options object as an INI file. quvix_object2inifile walks the keyword table and hands
// each row to output_ini_option, which writes nothing for an absent attribute and otherwise picks
// the format by the row's value type. Lists, sub-objects, letters and the grid size go through
// Write_Special. The text has to suit the parsers in scan.cpp, so a change of format here needs a
// matching one there. Write errors are not checked line by line but once, when the stream is
// closed.
constexpr int INI_NOT_CREATED = -8;
constexpr int INI_NOT_WRITTEN = -1;

constexpr uint32_t KEY_DECLARE = Four_CC("Decl");
constexpr uint32_t KEY_LIBRARY_PATH = Four_CC("LibP");
constexpr uint32_t KEY_HISTOGRAM_GRID_X = Four_CC("HGSX");
constexpr uint32_t KEY_HISTOGRAM_GRID_Y = Four_CC("HGSY");
constexpr uint32_t KEY_COMMAND_TEXT = Four_CC("ComS");
constexpr uint32_t KEY_RETURN_ACTION = Four_CC("RAct");
constexpr uint32_t KEY_IDENTIFIER = Four_CC("Iden");
constexpr uint32_t KEY_VALUE = Four_CC("Valu");

// Attributes stored as the code of a single character; they are written as that character and not
// as a number.
constexpr uint32_t LETTER_KEYS[] = {Four_CC("HFTy"), Four_CC("OFTy"), Four_CC("Palt"), Four_CC("VMod")};
constexpr uint32_t COMMAND_KEYS[] = {Four_CC("PrSC"), Four_CC("PrFC"), Four_CC("PoFC"),
                                     Four_CC("PoSc"), Four_CC("UAbC"), Four_CC("FErC")};

bool Is_One_Of(uint32_t key, std::span<const uint32_t> keys)
{
    for (uint32_t candidate : keys)
        if (key == candidate)
            return true;
    return false;
}

void Write_Line(qvx_ostream_class& stream, const std::string& line)
{
    stream << line;
}

// A name is written in double quotes; one that holds a double quote itself goes in single quotes, which
// the reader accepts as well.
std::string Quoted(const std::string& name)
{
    // For a"b.inc the result is 'a"b.inc', which reads back whole because extract_filename ends a
    // quoted name only at the kind of quote that opened it.
    const char quote = name.find('"') != std::string::npos && name.find('\'') == std::string::npos ? '\'' : '"';
    return quote + name + quote;
}

void Write_Letter(qvx_ostream_class& stream, const char* keyword, int32_t letter)
{
    // Blanks, control characters and codes that do not fit a byte produce no line; a zero in
    // particular would put a terminator into the text.
    if (letter > 32 && letter < 256)
        Write_Line(stream, Format_Text("%s=%c\n", keyword, letter));
}

void Write_Declared_Constants(const Ini_Parser_Table* row, QVXMSData* list, qvx_ostream_class& stream)
{
    int32_t count = 0;
    if (QVXMSAttrList_Count(list, &count) != QVXMS_OK)
        return;
    // List entries are numbered from 1, so the last one is count itself. An entry that cannot be
    // fetched is skipped and the rest are still written.
    for (int32_t n = 1; n <= count; ++n) {
        QVXMSData constant = {QVXMS_TYPE_VOID, 0, nullptr};
        if (QVXMSAttrList_GetNth(list, n, &constant) != QVXMS_OK)
            continue;
        std::string name;
        float value = 0.0f;
        // A line needs both parts. The name width with the value 2.5 gives Declare=width=2.5,
        // which Process_Declare splits again at the second '='.
        if (QVXMSUtil_GetText(&constant, KEY_IDENTIFIER, name) == QVXMS_OK &&
            QVXMSUtil_GetFloat(&constant, KEY_VALUE, &value) == QVXMS_OK)
            Write_Line(stream, Format_Text("%s=%s=%g\n", row->Keyword, name.c_str(), double(value)));
        // Each fetched entry is deleted before the next round, whether or not a line was written
        // for it.
        QVXMSAttr_Delete(&constant);
    }
}

void Write_Library_Paths(const Ini_Parser_Table* row, QVXMSData* list, qvx_ostream_class& stream)
{
    int32_t count = 0;
    if (QVXMSAttrList_Count(list, &count) != QVXMS_OK)
        return;
    for (int32_t n = 1; n <= count; ++n) {
        QVXMSData path = {QVXMS_TYPE_VOID, 0, nullptr};
        if (QVXMSAttrList_GetNth(list, n, &path) != QVXMS_OK)
            continue;
        if (path.Type_Code == QVXMS_TYPE_C_STRING && path.Value_Ptr != nullptr) {
            const char* bytes = static_cast<const char*>(path.Value_Ptr);
            // The length is bounded by the attribute's size, so the read stays inside the value
            // even without a terminator. Append_String stores "a/inc" with size 6, and strnlen
            // stops at 5.
            const std::string text(bytes, strnlen(bytes, size_t(path.Value_Size)));
            // One line per path, since the reader appends a single path for each Library_Path
            // line; the order of the list is kept.
            Write_Line(stream, Format_Text("%s=%s\n", row->Keyword, Quoted(text).c_str()));
        }
        QVXMSAttr_Delete(&path);
    }
}

// The pair of lines of one shell command: the _Command keyword writes the text, the _Return keyword the
// letter of the return action; neither is written without a command text.
void Write_Command(const Ini_Parser_Table* row, QVXMSData* command, qvx_ostream_class& stream)
{
    std::string text;
    if (QVXMSUtil_GetText(command, KEY_COMMAND_TEXT, text) != QVXMS_OK)
        return;
    // The two rows of a pair have the same key, so this runs once for each with the same
    // sub-object, and the keyword's last letter decides which half is written.
    const char last = row->Keyword[std::strlen(row->Keyword) - 1];
    if (last == 'd' || last == 'D') {
        // The text goes out without quotes because Process_Command takes the value as it stands
        // and would keep them as part of the command.
        Write_Line(stream, Format_Text("%s=%s\n", row->Keyword, text.c_str()));
        return;
    }
    int32_t action = 0;
    if (QVXMSUtil_GetInt(command, KEY_RETURN_ACTION, &action) == QVXMS_OK)
        Write_Letter(stream, row->Keyword, action);
}

// Lists and sub-objects are taken from the value already fetched, while letters and the grid size
// are read from the object by key.
void Write_Special(const Ini_Parser_Table* row, QVXMSData* object, QVXMSData* value, qvx_ostream_class& stream)
{
    if (Is_One_Of(row->Key, COMMAND_KEYS)) {
        Write_Command(row, value, stream);
    } else if (Is_One_Of(row->Key, LETTER_KEYS)) {
        int32_t letter = 0;
        if (QVXMSUtil_GetInt(object, row->Key, &letter) == QVXMS_OK)
            Write_Letter(stream, row->Keyword, letter);
    } else if (row->Key == KEY_DECLARE) {
        Write_Declared_Constants(row, value, stream);
    } else if (row->Key == KEY_LIBRARY_PATH) {
        Write_Library_Paths(row, value, stream);
    } else if (row->Key == KEY_HISTOGRAM_GRID_X) {
        int32_t x = 0;
        int32_t y = 0;
        // Two attributes make one line: 8 and 6 are written as 8.6, the form Read_Grid_Size
        // splits. If either is absent there is no line.
        if (QVXMSUtil_GetInt(object, KEY_HISTOGRAM_GRID_X, &x) == QVXMS_OK &&
            QVXMSUtil_GetInt(object, KEY_HISTOGRAM_GRID_Y, &y) == QVXMS_OK)
            Write_Line(stream, Format_Text("%s=%d.%d\n", row->Keyword, x, y));
    }
    // Include_Ini writes nothing: the files it named were read into the options already.
}

}  // namespace

int output_ini_option(const Ini_Parser_Table* row, QVXMSData* object, qvx_ostream_class* stream)
{
    QVXMSData value = {QVXMS_TYPE_VOID, 0, nullptr};
    // An absent attribute is not an error, so the file holds only options that were set.
    if (QVXMSObject_Get(object, &value, row->Key) != QVXMS_OK)
        return 0;
    // The typed cases read the attribute again by key and check that it converts; the value
    // fetched above serves the special rows and must be deleted on the way out.
    switch (row->Value_Type) {
    case QVXMS_TYPE_BOOL: {
        int flag = 0;
        // Both words are understood by istrue when the file is read back: "On" agrees with a true
        // word and "Off" with none.
        if (QVXMSUtil_GetBool(object, row->Key, &flag) == QVXMS_OK)
            Write_Line(*stream, Format_Text("%s=%s\n", row->Keyword, flag ? "On" : "Off"));
        break;
    }
    case QVXMS_TYPE_INT: {
        int32_t number = 0;
        if (QVXMSUtil_GetInt(object, row->Key, &number) == QVXMS_OK)
            Write_Line(*stream, Format_Text("%s=%d\n", row->Keyword, number));
        break;
    }
    case QVXMS_TYPE_FLOAT: {
        float number = 0.0f;
        if (QVXMSUtil_GetFloat(object, row->Key, &number) == QVXMS_OK)
            Write_Line(*stream, Format_Text("%s=%g\n", row->Keyword, double(number)));
        break;
    }
    case OPTION_TYPE_FILE: {
        std::string name;
        if (QVXMSUtil_GetText(object, row->Key, name) == QVXMS_OK)
            Write_Line(*stream, Format_Text("%s=%s\n", row->Keyword, Quoted(name).c_str()));
        break;
    }
    case OPTION_TYPE_SPECIAL:
        Write_Special(row, object, &value, *stream);
        break;
    default:
        QVXMSAttr_Delete(&value);
        Error("Ignoring unknown INI option in Write_INI.");
    }
    QVXMSAttr_Delete(&value);
    return 0;
}

int quvix_object2inifile(const char* name, QVXMSData* object)
{
    qvx_ostream_class* stream = QVX_New_OStream(name, FILE_TYPE_INI, false);
    if (stream == nullptr)
        return INI_NOT_CREATED;
    for (const Ini_Parser_Table* row = Option_Variable; row->Keyword != nullptr; ++row) {
        // An alias of Bits_Per_Color, which carries the same value.
        if (std::strcmp(row->Keyword, "Bits_Per_Colour") == 0)
            continue;
        output_ini_option(row, object, stream);
    }
    bool written = static_cast<bool>(*stream);
    // close stands first so that it is called even after a failed write. Success needs both, since
    // buffered text may reach the file, and fail to, only on closing.
    written = stream->close() && written;
    delete stream;
    return written ? 0 : INI_NOT_WRITTEN;
}
