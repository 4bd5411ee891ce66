// Reading options: command-line arguments and INI-file lines become attributes of one options object.
// The keyword and switch tables here are also read by the option echo and the INI writer.
#pragma once

#include <cstdint>
#include <string_view>

#include "frontend/qvxms.h"

// Value types of the tables besides the message system's own.
constexpr uint32_t OPTION_TYPE_FILE = Four_CC("File");
constexpr uint32_t OPTION_TYPE_SPECIAL = Four_CC("****");

struct Ini_Parser_Table
{
    const char* Keyword;  // matched without regard to letter case; null ends the table
    uint32_t Key;
    uint32_t Value_Type;
};

struct Cmd_Parser_Table
{
    const char* Switch_Letters;  // null ends the table
    uint32_t Switch_Key;         // QVXMS_TYPE_VOID: none
    uint32_t Switch_Value_Type;  // QVXMS_TYPE_VOID: the switch takes no value
    uint32_t Switch_Bool_Key;    // QVXMS_TYPE_VOID: none
};

extern const Ini_Parser_Table Option_Variable[];  // 89 rows
extern const Cmd_Parser_Table Command_Option[];   // 69 rows
extern const char Output_File_Types[];            // the letters of an output or histogram file type

// Results: 0 success; -7 a malformed option (reported); -8 an INI file that cannot be opened or read;
// -4 a bad Include_Ini or Library_Path name; 1 an INI file of which no line was applied; other codes
// come from the message system.
int quvix_addoptionline2object(char* text, QVXMSData* object);
int quvix_inifile2object(const char* file_and_section, QVXMSData* object);
int parse_switch(char* text, QVXMSData* object);
int process_switch(const Cmd_Parser_Table* row, char* value, QVXMSData* object, bool sign);
int process_ini_option(const Ini_Parser_Table* row, char* value, QVXMSData* object);
int extract_filename(char** text);
// The true and false words, matched over the length of the shorter text: "o", "10" and "" are true.
bool istrue(const char* text);
bool isfalse(const char* text);
// Whether a value that may also be a file name is a word: only when the whole non-empty text is one of
// the words or a beginning of it, so "on" and "y" are words and "one.ini" and "1.txt" are names.
bool Is_True_Word(const char* text);
bool Is_False_Word(const char* text);
int parse_ini_option_line(char* line, QVXMSData* object);
// Keywords, section headers and the scene extension are compared without regard to letter case.
bool Same_Ignoring_Case(std::string_view a, std::string_view b);
