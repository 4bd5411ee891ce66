// Reading options: command-line arguments and INI-file lines become attributes of one options object.
// The keyword and switch tables here are also read by the option echo and the INI writer.
#pragma once

#include <cstdint>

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

extern const Ini_Parser_Table Option_Variable[];
extern const Cmd_Parser_Table Command_Option[];

int quvix_addoptionline2object(char* text, QVXMSData* object);
int quvix_inifile2object(const char* spec, QVXMSData* object);
int parse_switch(char* text, QVXMSData* object);
int process_switch(const Cmd_Parser_Table* row, char* value, QVXMSData* object, bool sign);
int process_ini_option(const Ini_Parser_Table* row, char* value, QVXMSData* object);
int extract_filename(char** text);
bool istrue(const char* text);
bool isfalse(const char* text);
int parse_ini_option_line(char* line, QVXMSData* object);
