// Data files of the scene: #fopen, #fclose, #read and #write. A file opened for reading is read by the
// scene tokenizer, one value at a time, with every directive and macro call left undone: a data file holds
// values only. Written text is flushed at once, so a failed write is reported where it happens.
#include <cstring>
#include <string>
#include <vector>

#include "foundation/file_qvx.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/quvix.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/parse/internal.h"
#include "parser/parsestr.h"
#include "parser/symbols.h"
#include "parser/tokenize.h"

namespace {

constexpr int MAX_VECTOR_DATA = 5;

// Every open data file, so that the end of the parse can close them while errors still show a position.
std::vector<Data_File_Struct*, Counting_Allocator<Data_File_Struct*>> Open_Data_Files;

void Forget_Data_File(Data_File_Struct* file)
{
    for (auto it = Open_Data_Files.begin(); it != Open_Data_Files.end(); ++it) {
        if (*it == file) {
            Open_Data_Files.erase(it);
            return;
        }
    }
}

// Closes both streams once. A lost write is the fatal error "Cannot write to file %s." unless `report`
// is clear (the run is already ending with an error).
void Close_Data_File_Streams(Data_File_Struct* file, bool report)
{
    Close_Source_File(*file);
    qvx_ostream_class* out = file->Out_File;
    file->Out_File = nullptr;
    if (out == nullptr)
        return;
    const bool written = out->close();
    delete out;
    if (!written && report)
        Error("Cannot write to file %s.", file->File_Name != nullptr ? file->File_Name : "");
}

void Write_Data_Text(Data_File_Struct* file, const char* text, size_t length)
{
    qvx_ostream_class* out = file->Out_File;
    out->write(text, length);
    out->flush();
    if (!*out)
        Error("Cannot write to file %s.", file->File_Name);
}

[[noreturn]] void Not_For_Reading(const Data_File_Struct* file)
{
    Error("Cannot read from file %s because the file is open for writing only.", file->File_Name);
}

[[noreturn]] void Not_For_Writing(const Data_File_Struct* file)
{
    Error("Cannot write to file %s because the file is open for reading only.", file->File_Name);
}

bool Begins_Signed_Float(int id)
{
    return id == FLOAT_CONST_TOKEN || id == DASH_TOKEN || id == PLUS_TOKEN;
}

// One value from the data file as a new record; type 0 when the file ended first.
void Read_Data_Value(Value_Hold& out)
{
    Get_Token();
    const int id = Token.Token_Id;
    if (Token.Token_Category == FLOAT_FUNCT_TOKEN || id == DASH_TOKEN || id == PLUS_TOKEN) {
        Unget_Token();
        out.Hold_Number(Parse_Signed_Float());
    } else if (id == LEFT_ANGLE_TOKEN) {
        double values[MAX_VECTOR_DATA] = {};
        int count = 0;
        values[count++] = Parse_Signed_Float();
        Parse_Comma();
        values[count++] = Parse_Signed_Float();
        Parse_Comma();
        for (;;) {
            Get_Token();
            if (!Begins_Signed_Float(Token.Token_Id))
                break;
            Unget_Token();
            if (count == MAX_VECTOR_DATA)
                Error("Vector data too long");
            values[count++] = Parse_Signed_Float();
            Parse_Comma();
        }
        if (Token.Token_Id != RIGHT_ANGLE_TOKEN)
            Expectation_Error("vector");
        Hold_Expression_Value(out, values, count);
    } else if (id == STRING_LITERAL_TOKEN) {
        out.Hold_Value(String_To_UCS2(Token.Token_String, false), TOKEN_STRING_IDENTIFIER);
    } else if (id != END_OF_FILE_TOKEN) {
        Expectation_Error("float, vector, or string literal");
    }
}

// Reads one value from `file` into a target; true when the file has ended. An element's type is its
// array's and never changes once set.
bool Read_Value_Into(Data_File_Struct* file, int* type_ptr, void** data_ptr, bool element)
{
    if (file->In_File == nullptr)
        Not_For_Reading(file);

    Data_File_Struct* const scene_file = Data_File;
    const short saved_ok = Ok_To_Declare;
    const short saved_lvalue = LValue_Ok;
    // With Ok_To_Declare clear a "#" arrives as a token and a macro name as an identifier: neither runs.
    Ok_To_Declare = 0;
    LValue_Ok = 0;
    Data_File = file;

    Value_Hold value;
    Read_Data_Value(value);
    if (value.Type != 0) {
        const int type = value.Type;
        Store_Value(type_ptr, data_ptr, type, value.Take_Value(), !element, false);
        Get_Token();  // the separating comma; any other token after a value is lost
    }
    const bool ended = Token.Token_Id == END_OF_FILE_TOKEN;

    Data_File = scene_file;
    Token.Pushed_Back = 0;
    Token.End_Of_File = 0;
    Ok_To_Declare = saved_ok;
    LValue_Ok = saved_lvalue;
    return ended;
}

// The file identifier after "(" of #read and #write, held until the directive ends.
Data_File_Struct* Parse_File_Identifier(Value_Hold& hold)
{
    Get_Token();
    if (Token.Token_Id != LEFT_PAREN_TOKEN)
        Parse_Error(LEFT_PAREN_TOKEN);
    Get_Token();
    if (Token.Token_Id != FILE_ID_TOKEN)
        Parse_Error(FILE_ID_TOKEN);
    hold.Hold_Entry(Token.Entry);
    return static_cast<Data_File_Struct*>(Token.Data);
}

std::string Format_Expression(const EXPRESS value, int count)
{
    switch (count) {
    case 1:
        return Format_Text("%g", value[0]);
    case 2:
        return Format_Text("<%g,%g> ", value[0], value[1]);
    case 3:
        return Format_Text("<%g,%g,%g> ", value[0], value[1], value[2]);
    case 4:
        return Format_Text("<%g,%g,%g,%g> ", value[0], value[1], value[2], value[3]);
    case 5:
        return Format_Text("<%g,%g,%g,%g,%g> ", value[0], value[1], value[2], value[3], value[4]);
    default:
        Expectation_Error("expression");
    }
}

}  // namespace

void Parse_Fopen()
{
    auto* file = New_Counted<Data_File_Struct>("user file");
    file->References = 1;  // the identifier's

    Get_Token();
    if (Token.Token_Id != IDENTIFIER_TOKEN) {
        Delete_Counted(file);
        Parse_Error(IDENTIFIER_TOKEN);
    }
    Sym_Table_Entry* entry = Create_Entry(1, Token.Token_String, TOKEN_FILE_IDENTIFIER);
    entry->Data = file;
    Open_Data_Files.push_back(file);
    Link_Entry(1, entry);
    // A directive met while the name and mode are read (`#fclose H`, say) may release the identifier and
    // its reference; this one keeps the record alive until the statement is done.
    file->References++;

    char* text = Parse_C_String(true);
    const std::string path = text;
    qvx_free(text, __FILE__, __LINE__);
    file->File_Name = Intern_File_Name(path.c_str());

    Get_Token();
    const char* mode = nullptr;
    bool opened = false;
    switch (Token.Token_Id) {
    case WRITE_TOKEN:
        mode = "write";
        file->Out_File = QVX_New_OStream(path.c_str(), FILE_TYPE_DATA, false);
        opened = file->Out_File != nullptr;
        break;
    case APPEND_TOKEN:
        mode = "append";
        file->Out_File = QVX_New_OStream(path.c_str(), FILE_TYPE_DATA, true);
        opened = file->Out_File != nullptr;
        break;
    case READ_TOKEN:
        mode = "read";
        file->Read_Mode = 1;
        opened = Open_Source_File(*file, path.c_str(), FILE_TYPE_DATA);
        break;
    default:
        Expectation_Error("read or write");
    }
    if (!opened) {
        file->File_Name = nullptr;
        Error("Cannot open user file %s (%s).", path.c_str(), mode);
    }
    file->Line_Number = 0;
    Destroy_Data_File(file);
}

void Parse_Fclose()
{
    Get_Token();
    if (Token.Token_Id != FILE_ID_TOKEN)
        return;
    auto* file = static_cast<Data_File_Struct*>(Token.Data);
    Sym_Table_Entry* entry = Token.Entry;
    Close_Data_File_Streams(file, true);
    if (entry != nullptr && entry->Table_Index >= 0)
        Unlink_Entry(entry);
}

void Parse_Read()
{
    Value_Hold file_hold;
    Data_File_Struct* file = Parse_File_Identifier(file_hold);
    if (file->In_File == nullptr)
        Not_For_Reading(file);
    Parse_Comma();
    LValue_Ok = 1;

    bool ended = false;
    for (;;) {
        Get_Token();
        const int id = Token.Token_Id;
        if (id == RIGHT_PAREN_TOKEN)
            break;
        if (id == COMMA_TOKEN) {
            if (!ended)
                Parse_Error(IDENTIFIER_TOKEN);
            continue;
        }
        const bool element = Token.Is_Array_Element != 0;
        if (id == TOKEN_FLOAT_IDENTIFIER || id == TOKEN_VECTOR_IDENTIFIER || id == TOKEN_STRING_IDENTIFIER ||
            (element && id == TOKEN_EMPTY_ARRAY)) {
            if (!ended) {
                Value_Hold target;
                target.Hold_Entry(Token.Entry);
                target.Hold_Array(Token.Array);
                ended = Read_Value_Into(file, Token.Type_Ptr, Token.Data_Ptr, element);
            }
        } else if (id == IDENTIFIER_TOKEN) {
            if (!ended) {
                // The new global is linked only once it has a value: a file that ends first declares nothing.
                Value_Hold target;
                Sym_Table_Entry* entry = Create_Entry(1, Token.Token_String, TOKEN_UNDECLARED_IDENTIFIER);
                target.Adopt_Entry(entry);
                ended = Read_Value_Into(file, &entry->Type, &entry->Data, false);
                if (entry->Type != TOKEN_UNDECLARED_IDENTIFIER) {
                    Acquire_Entry(entry);
                    Link_Entry(1, entry);
                }
            }
        } else {
            Parse_Error(IDENTIFIER_TOKEN);
        }
        Parse_Comma();
        // A macro run by the targets may have closed the file.
        if (!ended && file->In_File == nullptr)
            Not_For_Reading(file);
    }
    LValue_Ok = 0;

    if (ended) {
        Close_Source_File(*file);
        Sym_Table_Entry* entry = file_hold.Entry;
        if (entry != nullptr && entry->Table_Index >= 0)
            Unlink_Entry(entry);
    }
}

bool Parse_Read_Value(Data_File_Struct* file, int /*previous: read again at the store*/, int* type_ptr, void** data_ptr)
{
    return Read_Value_Into(file, type_ptr, data_ptr, false);
}

void Parse_Write()
{
    Value_Hold file_hold;
    Data_File_Struct* file = Parse_File_Identifier(file_hold);
    if (file->Out_File == nullptr)
        Not_For_Writing(file);
    Parse_Comma();

    for (;;) {
        Get_Token();
        if (Token.Token_Id == RIGHT_PAREN_TOKEN)
            break;
        if (Token.Token_Id == COMMA_TOKEN)
            continue;
        // A macro run by the previous item, or by reading this one, may have closed the file.
        if (file->Out_File == nullptr)
            Not_For_Writing(file);
        std::string text;
        if (Token_Begins_Number()) {
            Unget_Token();
            EXPRESS value;
            const int count = Parse_Unknown_Vector(value, false, nullptr);
            text = Format_Expression(value, count);
        } else if (Is_String_Start(Token.Token_Id) || Token.Token_Id == STRING_ID_TOKEN) {
            Unget_Token();
            char* string = Parse_C_String(false);
            text = string;
            qvx_free(string, __FILE__, __LINE__);
        } else {
            Expectation_Error("string");
        }
        if (file->Out_File == nullptr)
            Not_For_Writing(file);
        Write_Data_Text(file, text.data(), text.size());
    }
}

void Destroy_Data_File(void* data)
{
    auto* file = static_cast<Data_File_Struct*>(data);
    if (--file->References > 0)
        return;
    Forget_Data_File(file);
    // While the run ends after a fatal error, a lost write is not a second error: the exit code is 1 anyway.
    Close_Data_File_Streams(file, closed_flag == 0);
    Delete_Counted(file);
}

void Close_All_Data_Files()
{
    for (size_t i = 0; i < Open_Data_Files.size(); i++)
        Close_Data_File_Streams(Open_Data_Files[i], true);
}
