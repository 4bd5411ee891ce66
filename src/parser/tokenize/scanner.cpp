// Get_Token and its scanners: white space, comments, numbers, names and string literals, read straight
// from the bytes of the current file. Names are looked up as they are read, so identifiers arrive typed.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/file_qvx.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "parser/express.h"
#include "parser/parse.h"
#include "parser/tokenize/internal.h"
#include "render/render.h"

Token_Struct Token;
Data_File_Struct Include_Files[MAX_INCLUDE_FILES];
int Include_File_Index = 0;
Data_File_Struct* Data_File = &Include_Files[0];
short Ok_To_Declare = 1;
short LValue_Ok = 0;
int Skipping = 0;
int Inside_Ifdef = 0;
int Inside_MacroDef = 0;

namespace {

constexpr size_t MAX_STRING_INDEX = 255;  // characters of one name, number or literal
constexpr size_t NUMBER_BLOCK = 16;       // most numbers are shorter: their text is copied as one block
constexpr int TOKENS_PER_DOT = 1000;
constexpr int DOTS_PER_LINE = 78;
constexpr double MIN_SUBSCRIPT = -1e-8;  // subscripts get 1e-8 before truncation; below this is negative

char String_Fast_Buffer[MAX_STRING_INDEX + 1];
int token_count = 0;
int line_count = 10;
uint64_t Total_Tokens = 0;

// The reading place: a cursor into the current file's bytes, stored back into Data_File before anything
// that may look at the file (a directive, an error, another token reader).
// Whatever changes Data_File or its text opens a new cursor afterwards.
struct Cursor
{
    const char* p;
    const char* end;
    const char* bytes;  // the start of the text; null when the file has no input
};

[[gnu::always_inline]] inline void Put_Token(int id);

Cursor Open_Cursor()
{
    Source_Text* text = Data_File->In_File;
    if (text == nullptr)
        return Cursor{"", "", nullptr};
    return Cursor{text->Bytes + Data_File->Position, text->Bytes + text->Size, text->Bytes};
}

void Store_Cursor(const Cursor& c)
{
    if (c.bytes != nullptr)
        Data_File->Position = static_cast<size_t>(c.p - c.bytes);
}

[[noreturn]] void Scan_Error(const Cursor& c, const char* message)
{
    Store_Cursor(c);
    Error("%s", message);
}

// Character classes by table: the scanners test every byte of a scene.
enum : unsigned char
{
    CLASS_SPACE = 1,  // blank, tab, line feed, vertical tab, form feed, carriage return
    CLASS_NAME = 2,   // letters, digits and "_"
};

constexpr struct Char_Classes
{
    unsigned char Of[256] = {};
    constexpr Char_Classes()
    {
        for (int ch = '\t'; ch <= '\r'; ch++)
            Of[ch] = CLASS_SPACE;
        Of[static_cast<int>(' ')] = CLASS_SPACE;
        for (int ch = 'a'; ch <= 'z'; ch++)
            Of[ch] = CLASS_NAME;
        for (int ch = 'A'; ch <= 'Z'; ch++)
            Of[ch] = CLASS_NAME;
        for (int ch = '0'; ch <= '9'; ch++)
            Of[ch] = CLASS_NAME;
        Of[static_cast<int>('_')] = CLASS_NAME;
    }
} Classes;

inline bool Is_Space(unsigned char ch)
{
    return Classes.Of[ch] == CLASS_SPACE;
}

inline bool Is_Name_Char(unsigned char ch)
{
    return Classes.Of[ch] == CLASS_NAME;
}

inline bool Is_Digit(unsigned char ch)
{
    return ch >= '0' && ch <= '9';
}

// The NUL after every text is no space, so the loop ends there at the latest.
void Skip_Spaces(Cursor& c)
{
    while (Is_Space(static_cast<unsigned char>(*c.p))) {
        if (*c.p == '\n')
            Data_File->Line_Number++;
        c.p++;
    }
}

// Block comments nest; the depth is only a count, so any depth reads without recursion.
void Parse_C_Comments(Cursor& c)
{
    size_t depth = 1;
    while (depth > 0) {
        if (c.p >= c.end)
            Scan_Error(c, "No */ closing comment found.");
        const char ch = *c.p++;
        if (ch == '\n') {
            Data_File->Line_Number++;
        } else if (ch == '*' && c.p < c.end && *c.p == '/') {
            c.p++;
            depth--;
        } else if (ch == '/' && c.p < c.end && *c.p == '*') {
            c.p++;
            depth++;
        }
    }
}

void Begin_Token_Text(const char* text, size_t length)
{
    std::memcpy(String_Fast_Buffer, text, length);
    String_Fast_Buffer[length] = '\0';
    Token.Token_String = String_Fast_Buffer;
    Token.Token_String_Length = length;
}

// The powers of ten that are exact doubles.
constexpr double POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Decimal text to double, worked out while the digits are scanned. Short texts take the exact way (an
// integer mantissa below 2^53 and a power of ten that is itself exact give a correctly rounded quotient or
// product, as strtod would); the rest (more than 15 significant digits, more than 22 decimals, an
// exponent) go to strtod.
struct Decimal_Scan
{
    uint64_t mantissa = 0;
    size_t digits = 0;  // significant digits: leading zeros are not counted
    size_t scale = 0;   // digits after the point
    bool exact = true;  // cleared by an exponent

    // The text is followed by a NUL (every text is), which ends the digit loops. Past 15 digits the
    // mantissa is not used, so its wrapping does no harm.
    const char* Digits(const char* p, bool after_point)
    {
        const char* start = p;
        if (mantissa == 0)
            while (*p == '0')
                p++;
        const char* significant = p;
        for (; Is_Digit(static_cast<unsigned char>(*p)); p++)
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        digits += static_cast<size_t>(p - significant);
        if (after_point)
            scale += static_cast<size_t>(p - start);
        return p;
    }

    // The whole number from its first character (a digit, or a point before one): digits, point, digits
    // and an exponent, as the token takes them. Returns the end.
    const char* Scan(const char* p)
    {
        p = Digits(p, false);
        if (*p == '.')
            p = Digits(p + 1, true);
        if (*p == 'e' || *p == 'E') {
            exact = false;
            p++;
            if (Is_Digit(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-') {
                p++;
                while (Is_Digit(static_cast<unsigned char>(*p)))
                    p++;
            }
        }
        return p;
    }

    double Value(const char* text) const
    {
        if (!exact || digits > 15 || scale > 22)
            return std::strtod(text, nullptr);
        const double value = static_cast<double>(mantissa);
        return scale == 0 ? value : value / POWERS_OF_TEN[scale];
    }
};

void Read_Float(Cursor& c)
{
    const char* start = c.p;
    if (*c.p == '.') {
        if (c.p + 1 >= c.end || !Is_Digit(static_cast<unsigned char>(c.p[1]))) {
            c.p++;
            Begin_Token_Text(".", 1);
            Put_Token(PERIOD_TOKEN);
            return;
        }
    }
    Decimal_Scan number;
    c.p = number.Scan(c.p);
    if (c.p >= c.end)
        Scan_Error(c, "Unexpected end of file.");
    size_t length = static_cast<size_t>(c.p - start);
    // ".5" is kept as "0.5", as the number reads.
    const bool leading_point = *start == '.';
    if (length + (leading_point ? 1 : 0) > MAX_STRING_INDEX)
        Scan_Error(c, "String too long.");
    if (leading_point) {
        String_Fast_Buffer[0] = '0';
        std::memcpy(String_Fast_Buffer + 1, start, length);
        length++;
        String_Fast_Buffer[length] = '\0';
        Token.Token_String = String_Fast_Buffer;
        Token.Token_String_Length = length;
    } else if (length < NUMBER_BLOCK && c.end - start >= static_cast<ptrdiff_t>(NUMBER_BLOCK)) {
        // One block of fixed size, which the file holds from the number on; the NUL ends the text.
        std::memcpy(String_Fast_Buffer, start, NUMBER_BLOCK);
        String_Fast_Buffer[length] = '\0';
        Token.Token_String = String_Fast_Buffer;
        Token.Token_String_Length = length;
    } else {
        Begin_Token_Text(start, length);
    }
    Token.Token_Float = number.Value(String_Fast_Buffer);
    Put_Token(FLOAT_CONST_TOKEN);
}

void Parse_String_Literal(Cursor& c)
{
    size_t length = 0;
    for (;;) {
        if (c.p >= c.end)
            Scan_Error(c, "No end quote for string.");
        char ch = *c.p++;
        if (ch == '"')
            break;
        if (ch == '\\') {
            if (c.p >= c.end)
                Scan_Error(c, "No end quote for string.");
            const char next = *c.p;
            if (next == '\n' || next == '\r')
                Scan_Error(c, "Unterminated string literal.");
            c.p++;
            if (next != '"') {
                if (length >= MAX_STRING_INDEX)
                    Scan_Error(c, "String too long.");
                String_Fast_Buffer[length++] = '\\';
            }
            ch = next;
        }
        if (length >= MAX_STRING_INDEX)
            Scan_Error(c, "String too long.");
        String_Fast_Buffer[length++] = ch;
    }
    String_Fast_Buffer[length] = '\0';
    Token.Token_String = String_Fast_Buffer;
    Token.Token_String_Length = length;
    Put_Token(STRING_LITERAL_TOKEN);
}

void Drop_Token_References()
{
    Sym_Table_Entry* entry = Token.Entry;
    Qvx_Array_Struct* array = Token.Array;
    Token.Entry = nullptr;
    Token.Array = nullptr;
    Token.Type_Ptr = nullptr;
    Token.Data_Ptr = nullptr;
    Token.Data = nullptr;
    if (array != nullptr)
        Destroy_Ident_Data(array, TOKEN_ARRAY_IDENTIFIER);
    Release_Entry(entry);
}

// A written token is no identifier: what a directive's last identifier left in Token is dropped, so a
// later push-back cannot turn this token into that identifier. Inline: every token passes here.
[[gnu::always_inline]] inline void Put_Token(int id)
{
    if (Token.Entry != nullptr || Token.Array != nullptr) [[unlikely]]
        Drop_Token_References();
    Token.Type_Ptr = nullptr;
    Token.Data_Ptr = nullptr;
    Token.Is_Array_Element = 0;
    Token.Line_Number = Data_File->Line_Number;
    Token.File_Name = Data_File->File_Name;
    Token.Token_Category = Conversion_Util_Table[id];
    Token.Data = nullptr;
    Token.Token_Id = id;
}

// A pushed-back identifier is read again through its slot: a value stored in between is the one seen.
void Refresh_Identifier()
{
    if (Token.Type_Ptr == nullptr || Token.Data_Ptr == nullptr)
        return;
    Token.Token_Id = *Token.Type_Ptr;
    Token.Token_Category = Conversion_Util_Table[Token.Token_Id];
    Token.Data = *Token.Data_Ptr;
}

// One group of subscripts after an array name. The subscript values are read as plain expressions: an
// empty element inside them is an error, so LValue_Ok is off while they are read.
size_t Read_Subscripts(const Qvx_Array_Struct& array, bool for_ifdef)
{
    const short lvalue = LValue_Ok;
    LValue_Ok = 0;
    size_t index = 0;
    for (int dim = 0; dim <= array.Dimensions; dim++) {
        Get_Token();
        if (Token.Token_Id != LEFT_SQUARE_TOKEN)
            Parse_Error(LEFT_SQUARE_TOKEN);
        const double value = Parse_Float();
        Get_Token();
        if (Token.Token_Id != RIGHT_SQUARE_TOKEN)
            Parse_Error(RIGHT_SQUARE_TOKEN);
        const double shifted = value + 1e-8;
        // Tested as a double, so NaN or a huge value never truncates into range.
        if (for_ifdef ? shifted <= -1.0 : value < MIN_SUBSCRIPT)
            Error("Negative subscript");
        if (!(shifted < static_cast<double>(array.Sizes[dim])))
            Error("Array subscript out of range");
        const double whole = std::trunc(shifted);
        index += static_cast<size_t>(whole < 0 ? 0 : whole) * static_cast<size_t>(array.Strides[dim]);
    }
    LValue_Ok = lvalue;
    return index;
}

// Reads "[" value "]" groups for which no array exists (the inner levels below an empty element).
void Skip_Subscripts()
{
    const short lvalue = LValue_Ok;
    LValue_Ok = 0;
    while (Next_Char_Is('[')) {
        Get_Token();
        Parse_Float();
        Get_Token();
        if (Token.Token_Id != RIGHT_SQUARE_TOKEN)
            Parse_Error(RIGHT_SQUARE_TOKEN);
    }
    LValue_Ok = lvalue;
}

// The tokens of one character alone, by table; -1 for every other character.
constexpr struct Single_Chars
{
    int Id[256] = {};
    constexpr Single_Chars()
    {
        for (int& id : Id)
            id = -1;
        const struct
        {
            char ch;
            int id;
        } pairs[] = {{'&', AMPERSAND_TOKEN},     {'@', AT_TOKEN},           {'`', BACK_QUOTE_TOKEN},
                     {'\\', BACK_SLASH_TOKEN},   {'|', BAR_TOKEN},          {':', COLON_TOKEN},
                     {',', COMMA_TOKEN},         {'-', DASH_TOKEN},         {'$', DOLLAR_TOKEN},
                     {'=', EQUALS_TOKEN},        {'^', HAT_TOKEN},          {'{', LEFT_CURLY_TOKEN},
                     {'(', LEFT_PAREN_TOKEN},    {'[', LEFT_SQUARE_TOKEN},  {'%', PERCENT_TOKEN},
                     {'+', PLUS_TOKEN},          {'?', QUESTION_TOKEN},     {'}', RIGHT_CURLY_TOKEN},
                     {')', RIGHT_PAREN_TOKEN},   {']', RIGHT_SQUARE_TOKEN}, {';', SEMI_COLON_TOKEN},
                     {'\'', SINGLE_QUOTE_TOKEN}, {'*', STAR_TOKEN},         {'~', TILDE_TOKEN}};
        for (const auto& [ch, id] : pairs)
            Id[static_cast<unsigned char>(ch)] = id;
    }
} Single_Char;

}  // namespace

uint64_t Tokens_Read()
{
    return Total_Tokens;
}

bool Next_Char_Is(char ch)
{
    Cursor c = Open_Cursor();
    Skip_Spaces(c);
    Store_Cursor(c);
    return c.p < c.end && *c.p == ch;
}

void Write_Token(int id)
{
    Put_Token(id);
}

void Unget_Token()
{
    Token.Pushed_Back = 1;
}

// The identifier found in the tables becomes the token: a parameter passed by reference stands for the
// caller's identifier, and an array name followed by "[" for one element, as often as the result is again
// a parameter or an array.
void Resolve_Identifier(Sym_Table_Entry* entry, int table_index)
{
    const char* name_text = entry->Name;  // interned: outlives the entry
    const size_t name_length = entry->Name_Info->Length;
    Acquire_Entry(entry);
    Sym_Table_Entry* holder = entry;
    Qvx_Array_Struct* array = nullptr;
    size_t element = 0;
    int* type_ptr = &entry->Type;
    void** data_ptr = &entry->Data;
    bool is_element = false;
    const int line = Data_File->Line_Number;
    const char* file = Data_File->File_Name;

    for (;;) {
        if (*type_ptr == TOKEN_PARAMETER_IDENTIFIER && *data_ptr != nullptr) {
            const auto* ref = static_cast<Macro_Parameter_Ref_Struct*>(*data_ptr);
            Acquire_Entry(ref->Entry);
            if (ref->Array != nullptr)
                ref->Array->References++;
            if (array != nullptr)
                Destroy_Ident_Data(array, TOKEN_ARRAY_IDENTIFIER);
            Release_Entry(holder);
            holder = ref->Entry;
            array = ref->Array;
            element = array != nullptr ? static_cast<size_t>(ref->Data_Ptr - array->Elements) : 0;
            is_element = array != nullptr;
            type_ptr = ref->Type_Ptr;
            data_ptr = ref->Data_Ptr;
            table_index = ref->Symbol_Table_Index;
            continue;
        }
        if (*type_ptr == TOKEN_ARRAY_IDENTIFIER && *data_ptr != nullptr && Next_Char_Is('[')) {
            auto* inner = static_cast<Qvx_Array_Struct*>(*data_ptr);
            inner->References++;
            // The subscripts' own tokens pass through Token; this identifier is kept aside meanwhile.
            Drop_Token_References();
            const size_t index = Read_Subscripts(*inner, false);
            if (array != nullptr)
                Destroy_Ident_Data(array, TOKEN_ARRAY_IDENTIFIER);
            array = inner;
            element = index;
            is_element = true;
            type_ptr = &array->Element_Type;
            data_ptr = &array->Elements[index];
            if (*data_ptr == nullptr && (!LValue_Ok || Next_Char_Is('[')))
                Error("Attempt to access uninitialized array element.");
            continue;
        }
        break;
    }
    // A parameter standing for an element that the body has emptied since (#undef A[i]).
    if (is_element && *data_ptr == nullptr && !LValue_Ok) {
        if (array != nullptr)
            Destroy_Ident_Data(array, TOKEN_ARRAY_IDENTIFIER);
        Release_Entry(holder);
        Error("Attempt to access uninitialized array element.");
    }

    if (Token.Entry != nullptr || Token.Array != nullptr)
        Drop_Token_References();
    Token.Entry = holder;
    Token.Array = array;
    Token.Element_Index = element;
    Token.Is_Array_Element = is_element ? 1 : 0;
    Token.Type_Ptr = type_ptr;
    Token.Data_Ptr = data_ptr;
    Token.Symbol_Table_Index = table_index;
    Token.Token_Id = *type_ptr;
    Token.Token_Category = Conversion_Util_Table[Token.Token_Id];
    Token.Data = *data_ptr;
    Token.Line_Number = line;
    Token.File_Name = file;
    Token.Token_String = name_text;
    Token.Token_String_Length = name_length;
}

// An #ifdef with subscripts: whether that element has a value. Out-of-range subscripts are still errors.
bool Ifdef_Element_Defined(Qvx_Array_Struct* array)
{
    array->References++;
    bool defined = true;
    for (;;) {
        const size_t index = Read_Subscripts(*array, true);
        void* data = array->Elements[index];
        const int type = array->Element_Type;
        if (data == nullptr) {
            // The subscripts of the missing inner levels are still read, so the ")" follows.
            defined = false;
            Skip_Subscripts();
            break;
        }
        if (type != TOKEN_ARRAY_IDENTIFIER || !Next_Char_Is('['))
            break;
        auto* inner = static_cast<Qvx_Array_Struct*>(data);
        inner->References++;
        Destroy_Ident_Data(array, TOKEN_ARRAY_IDENTIFIER);
        array = inner;
    }
    Destroy_Ident_Data(array, TOKEN_ARRAY_IDENTIFIER);
    return defined;
}

namespace {

void Read_Symbol(Cursor& c)
{
    const char* start = c.p;
    uint32_t hash = 2166136261u;  // Hash_Name, computed on the way
    while (Is_Name_Char(static_cast<unsigned char>(*c.p))) {
        hash = (hash ^ static_cast<unsigned char>(*c.p)) * 16777619u;
        c.p++;
    }
    if (c.p >= c.end)
        Scan_Error(c, "Unexpected end of file.");
    const size_t length = static_cast<size_t>(c.p - start);
    if (length > MAX_STRING_INDEX)
        Scan_Error(c, "String too long.");
    Store_Cursor(c);

    const Name_Struct* name = Inside_Ifdef ? nullptr : Find_Name(start, length, hash);
    if (name != nullptr) {
        Token.Token_String = name->Text;  // interned: no copy
        Token.Token_String_Length = length;
    } else {
        Begin_Token_Text(start, length);
    }
    if (name != nullptr && name->Keyword >= 0) {
        Put_Token(name->Keyword);
        return;
    }
    // Nothing of a data file is looked up or called: its names are plain words.
    if (name == nullptr || name->Bindings == nullptr || Skipping || Data_File->Read_Mode) {
        Put_Token(IDENTIFIER_TOKEN);
        return;
    }
    Sym_Table_Entry* entry = name->Bindings;
    Resolve_Identifier(entry, entry->Table_Index);
    if (Token.Token_Id == TOKEN_MACRO_IDENTIFIER && Ok_To_Declare)
        Invoke_Macro();
    c = Open_Cursor();
}

[[gnu::noinline]] void Show_Progress_Dot()
{
    token_count = 0;
    Do_Cooperate(0);
    Check_User_Abort(0);  // a key or a closed preview window stops a long parse too
    stream_write(STATUS_STREAM, ".");
    if (++line_count > DOTS_PER_LINE) {
        line_count = 0;
        stream_write(STATUS_STREAM, "\n");
    }
}

inline void Print_Progress()
{
    if (++token_count > TOKENS_PER_DOT) [[unlikely]]
        Show_Progress_Dot();
}

// The progress of `tokens` tokens read at once.
void Count_Progress(int tokens)
{
    if (token_count + tokens <= TOKENS_PER_DOT) {
        token_count += tokens;
        return;
    }
    for (int i = 0; i < tokens; i++)
        Print_Progress();
}

// The end of the current file. Returns false when the token is End of File for the caller.
bool End_Of_Current_File()
{
    if (Data_File->Read_Mode) {
        Put_Token(END_OF_FILE_TOKEN);
        Token.End_Of_File = 1;
        return false;
    }
    if (Include_File_Index == 0) {
        if (CS_Index != 0)
            Error("End of file reached but #end expected.");
        Put_Token(END_OF_FILE_TOKEN);
        Token.End_Of_File = 1;
        stream_write(STATUS_STREAM, "\n");
        return false;
    }
    // A macro body or definition must end in the file where it began.
    const Cond_Stack_Entry_Struct& top = Cond_Stack[CS_Index];
    if ((top.Cond_Type == COND_INVOKING_MACRO || top.Cond_Type == COND_DECLARING_MACRO) &&
        top.Include_Level == Include_File_Index)
        Error("End of file reached but #end expected.");

    Echo_Catch_Up();
    Close_Source_File(Include_Files[Include_File_Index]);
    Destroy_Table(Table_Index);
    Table_Index--;
    Include_Files[Include_File_Index] = Data_File_Struct{};
    Include_File_Index--;
    Data_File = &Include_Files[Include_File_Index];
    Echo_Catch_Up();
    return true;
}

}  // namespace

void Get_Token()
{
    if (Token.Pushed_Back) {
        Token.Pushed_Back = 0;
        Refresh_Identifier();
        return;
    }
    if (Token.End_Of_File)
        return;
    // The last token's references go when the next token is written (Put_Token, Resolve_Identifier).
    Token.Token_Category = END_OF_FILE_TOKEN;
    if (Data_File->In_File != Echo_Text)
        Echo_Catch_Up();

    Cursor c = Open_Cursor();
    while (Token.Token_Category == END_OF_FILE_TOKEN) {
        Skip_Spaces(c);
        if (c.p >= c.end) {
            Store_Cursor(c);
            if (!End_Of_Current_File())
                return;
            c = Open_Cursor();
            continue;
        }
        const char ch = *c.p;
        switch (ch) {
        case '\0':
        case 26:  // control-Z
            c.p++;
            continue;
        case '&':
        case '@':
        case '`':
        case '\\':
        case '|':
        case ':':
        case ',':
        case '-':
        case '$':
        case '=':
        case '^':
        case '{':
        case '(':
        case '[':
        case '%':
        case '+':
        case '?':
        case '}':
        case ')':
        case ']':
        case ';':
        case '\'':
        case '*':
        case '~': {
            Begin_Token_Text(c.p, 1);
            c.p++;
            Put_Token(Single_Char.Id[static_cast<unsigned char>(ch)]);
            break;
        }
        case '!':
        case '<':
        case '>': {
            const bool equals = c.p + 1 < c.end && c.p[1] == '=';
            Begin_Token_Text(c.p, equals ? 2 : 1);
            c.p += equals ? 2 : 1;
            if (ch == '!')
                Put_Token(equals ? REL_NE_TOKEN : EXCLAMATION_TOKEN);
            else if (ch == '<')
                Put_Token(equals ? REL_LE_TOKEN : LEFT_ANGLE_TOKEN);
            else
                Put_Token(equals ? REL_GE_TOKEN : RIGHT_ANGLE_TOKEN);
            break;
        }
        case '/':
            if (c.p + 1 < c.end && c.p[1] == '/') {
                c.p += 2;
                while (c.p < c.end && *c.p != '\n' && *c.p != '\r')
                    c.p++;
                if (c.p < c.end) {
                    if (*c.p == '\n')
                        Data_File->Line_Number++;
                    c.p++;
                }
            } else if (c.p + 1 < c.end && c.p[1] == '*') {
                c.p += 2;
                Parse_C_Comments(c);
            } else {
                Begin_Token_Text(c.p, 1);
                c.p++;
                Put_Token(SLASH_TOKEN);
            }
            break;
        case '"':
            c.p++;
            Parse_String_Literal(c);
            break;
        case '#':
            Begin_Token_Text(c.p, 1);
            c.p++;
            Store_Cursor(c);
            if (Data_File->Read_Mode) {  // a data file carries out no directive
                Put_Token(HASH_TOKEN);
                break;
            }
            Put_Token(END_OF_FILE_TOKEN);
            Parse_Directive(1);
            if (Token.End_Of_File)
                return;
            c = Open_Cursor();
            break;
        default:
            if (Is_Digit(static_cast<unsigned char>(ch)) || ch == '.') {
                Read_Float(c);
            } else if (Is_Name_Char(static_cast<unsigned char>(ch))) {
                Read_Symbol(c);
                if (Token.End_Of_File)
                    return;
            } else {
                Store_Cursor(c);
                Error("Illegal character in input file, value is %02x.", static_cast<unsigned char>(ch));
            }
            break;
        }
    }
    Store_Cursor(c);
    Total_Tokens++;
    Print_Progress();
}

namespace {

// Blanks and line breaks only: anything else that the scanner would pass over (a comment, a NUL,
// control-Z) ends the plain text.
const char* Skip_Plain_Spaces(const char* p, int& lines)
{
    while (Is_Space(static_cast<unsigned char>(*p))) {
        if (*p == '\n')
            lines++;
        p++;
    }
    return p;
}

// Digits eight bytes at a time while eight bytes are left before `end`: each byte is tested for a digit
// and the run up to the first other byte is worked into the mantissa. Returns the end of the digits
// read; the last few are left to the caller.
const char* Eight_Digits_At_Once(const char* p, const char* end, uint64_t& mantissa)
{
    static constexpr uint64_t POWERS[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    while (end - p >= 8) {
        uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        // A byte is a digit when its high half is 3 and stays 3 with 6 added. A carry out of a byte at
        // 0xfa or above only reaches bytes after it, past the first one that is no digit.
        const uint64_t other = ((chunk & 0xf0f0f0f0f0f0f0f0u) | (((chunk + 0x0606060606060606u) & 0xf0f0f0f0f0f0f0f0u) >> 4)) ^
                               0x3333333333333333u;
        const int run = other == 0 ? 8 : std::countr_zero(other) / 8;
        if (run == 0)
            break;
        // The run's digits as an eight-digit number with leading zeros, the first character highest.
        uint64_t digits = (chunk & 0x0f0f0f0f0f0f0f0fu) << (8 * (8 - run));
        digits = (digits * 2561) >> 8;
        digits = ((digits & 0x00ff00ff00ff00ffu) * 6553601) >> 16;
        digits = ((digits & 0x0000ffff0000ffffu) * 42949672960001u) >> 32;
        mantissa = mantissa * POWERS[run] + digits;
        p += run;
        if (run < 8)
            break;
    }
    return p;
}

// The components after "<" up to the ">", whose tokens are counted on from `tokens`. Nothing is stored
// unless the whole literal is plain.
bool Read_Plain_Components(const Source_Text& text, const char* p, int lines, int tokens, double* values,
                           int* count, bool* next_read)
{
    int components = 0;
    for (;;) {
        p = Skip_Plain_Spaces(p, lines);
        bool negative = false;
        if (*p == '-' || *p == '+') {
            negative = *p == '-';
            p = Skip_Plain_Spaces(p + 1, lines);
            tokens++;
        }
        const char* start = p;
        if (!(Is_Digit(static_cast<unsigned char>(*p)) || (*p == '.' && Is_Digit(static_cast<unsigned char>(p[1])))))
            return false;
        // Most numbers have at most 15 digits and no exponent: then all digits are significant enough for
        // the exact way, whatever their leading zeros. The rest are scanned again in full.
        uint64_t mantissa = 0;
        for (; Is_Digit(static_cast<unsigned char>(*p)); p++)
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        size_t scale = 0;
        size_t point = 0;
        if (*p == '.') {
            const char* fraction = ++p;
            p = Eight_Digits_At_Once(p, text.Bytes + text.Size + 1, mantissa);
            for (; Is_Digit(static_cast<unsigned char>(*p)); p++)
                mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
            scale = static_cast<size_t>(p - fraction);
            point = 1;
        }
        double value;
        if (*p != 'e' && *p != 'E' && static_cast<size_t>(p - start) - point <= 15) {
            value = static_cast<double>(mantissa);
            if (scale > 0)
                value /= POWERS_OF_TEN[scale];
        } else {
            Decimal_Scan number;
            p = number.Scan(start);
            const size_t length = static_cast<size_t>(p - start);
            if (length + (*start == '.' ? 1 : 0) > MAX_STRING_INDEX)
                return false;
            char digits[MAX_STRING_INDEX + 1];
            std::memcpy(digits, start, length);
            digits[length] = '\0';
            value = number.Value(digits);
        }
        values[components++] = negative ? -value : value;
        tokens++;
        p = Skip_Plain_Spaces(p, lines);
        if (*p == '>' && components >= 2 && p[1] != '=')
            break;
        if (*p != ',' || components == EXPRESS_SIZE)
            return false;
        p++;
        tokens++;
    }
    p++;
    tokens++;
    *count = components;
    // The token after the ">" when it is one character of the table: it replaces the ">" in Token.
    if (next_read != nullptr) {
        int next_lines = 0;
        const char* next = Skip_Plain_Spaces(p, next_lines);
        const int id = Single_Char.Id[static_cast<unsigned char>(*next)];
        *next_read = id >= 0;
        if (id >= 0) {
            Data_File->Position = static_cast<size_t>(next + 1 - text.Bytes);
            Data_File->Line_Number += lines + next_lines;
            Begin_Token_Text(next, 1);
            Put_Token(id);
            Total_Tokens += static_cast<uint64_t>(tokens + 1);
            Count_Progress(tokens + 1);
            return true;
        }
    }
    Data_File->Position = static_cast<size_t>(p - text.Bytes);
    Data_File->Line_Number += lines;
    Begin_Token_Text(">", 1);
    Put_Token(RIGHT_ANGLE_TOKEN);
    Total_Tokens += static_cast<uint64_t>(tokens);
    Count_Progress(tokens);
    return true;
}

}  // namespace

bool Read_Plain_Vector_Literal(double* values, int* count)
{
    const Source_Text* text = Data_File->In_File;
    if (text == nullptr || Token.Pushed_Back || Token.Token_Id != LEFT_ANGLE_TOKEN)
        return false;
    return Read_Plain_Components(*text, text->Bytes + Data_File->Position, 0, 0, values, count, nullptr);
}

bool Read_Plain_Vector(double* values, int* count, bool& next_read)
{
    // What Get_Token would first do for the "<": nothing here but reading on in the same text.
    const Source_Text* text = Data_File->In_File;
    if (text == nullptr || Token.Pushed_Back || Token.End_Of_File || text != Echo_Text)
        return false;
    int lines = 0;
    const char* p = Skip_Plain_Spaces(text->Bytes + Data_File->Position, lines);
    if (*p != '<' || p[1] == '=')
        return false;
    return Read_Plain_Components(*text, p + 1, lines, 1, values, count, &next_read);
}

// ---- Start and end ----

void pre_init_tokenizer()
{
    Drop_Token_References();
    Token = Token_Struct{};
    Token.Token_String = String_Fast_Buffer;
    String_Fast_Buffer[0] = '\0';
    line_count = 10;
    token_count = 0;
    Total_Tokens = 0;
    Include_File_Index = 0;
    CS_Index = 0;
    Skipping = 0;
    Inside_Ifdef = 0;
    Inside_MacroDef = 0;
    Ok_To_Declare = 1;
    LValue_Ok = 0;
    Data_File = &Include_Files[0];
    Include_Files[0] = Data_File_Struct{};
    Table_Index = -1;
    Build_Conversion_Util_Table();
}

void Initialize_Tokenizer()
{
    Terminate_Tokenizer();
    Stage = STAGE_PARSER_INIT;
    pre_init_tokenizer();

    Data_File_Struct& scene = Include_Files[0];
    const bool from_stdin = (opts.Options & INPUT_FROM_STDIN_FLAG) != 0;
    if (!Open_Source_File(scene, from_stdin ? "stdin" : opts.Input_File_Name.c_str(), FILE_TYPE_SCENE))
        Error("Cannot open input file.");
    if (!from_stdin)
        opts.Input_File_Name = scene.File_Name;
    scene.Out_File = nullptr;
    scene.Read_Mode = 0;

    Init_Echo();
    Init_Cond_Stack();
    init_sym_tables();
    Max_Trace_Level = 5;
    Had_Max_Trace_Level = 0;

    // Leading bytes above 127 (a byte-order mark) are dropped and mark the scene as UTF-8.
    const Source_Text& text = *scene.In_File;
    size_t skipped = 0;
    while (skipped + 1 < text.Size && static_cast<unsigned char>(text.Bytes[skipped]) > 127)
        skipped++;
    if (skipped > 0) {
        opts.String_Encoding = 1;
        scene.Position = skipped;
    }
    Echo_Skip_To_Here();
}

void Terminate_Tokenizer()
{
    // A fatal error may come while a data file is read: go back to the include level first, so that every
    // file is closed once.
    Data_File = &Include_Files[Include_File_Index];
    Drop_Token_References();
    Token.Pushed_Back = 0;
    Token.File_Name = nullptr;
    Release_Pending_Parameters();
    Destroy_Cond_Stack();
    Destroy_All_Tables();
    for (int level = Include_File_Index; level >= 0; level--) {
        Close_Source_File(Include_Files[level]);
        Include_Files[level] = Data_File_Struct{};
    }
    Include_File_Index = 0;
    Data_File = &Include_Files[0];
    Destroy_Echo();
    Destroy_Names();
}

int Get_Include_File_Depth()
{
    return Include_File_Index;
}

Data_File_Struct* Get_Include_File_Array()
{
    return Include_Files;
}
