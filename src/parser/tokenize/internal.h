// What the files of the tokenizer share among themselves: the interned names, the conditional stack, the
// echo ring and the scanner's hooks for directives and macros. Nothing outside src/parser/tokenize uses it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parser/symbols.h"
#include "parser/tokenize.h"

// ---- Interned names ----

// A name seen by the scene: its text once, its keyword id, and the chain of its declared entries.
struct Name_Struct
{
    const char* Text;
    size_t Length;
    uint32_t Hash;
    int Keyword;                // the token id of a reserved word, or -1
    Sym_Table_Entry* Bindings;  // its entries, the innermost scope first
};

uint32_t Hash_Name(const char* text, size_t length);

// The interned names: open addressing over a power-of-two table of pointers.
extern Name_Struct** Name_Slots;
extern size_t Name_Capacity;

// Every name token asks this, so it is inline and compares short names without a call.
inline Name_Struct* Find_Name(const char* text, size_t length, uint32_t hash)
{
    if (Name_Capacity == 0)
        return nullptr;
    for (size_t slot = hash & (Name_Capacity - 1);; slot = (slot + 1) & (Name_Capacity - 1)) {
        Name_Struct* name = Name_Slots[slot];
        if (name == nullptr)
            return nullptr;
        if (name->Hash != hash || name->Length != length)
            continue;
        size_t i = 0;
        while (i < length && name->Text[i] == text[i])
            i++;
        if (i == length)
            return name;
    }
}
Name_Struct* Intern_Name(const char* text, size_t length, uint32_t hash);
void Destroy_Names();

void Destroy_All_Tables();

// ---- The conditional stack ----

enum cond_type : int
{
    COND_ROOT = 0,
    COND_WHILE = 1,
    COND_IF_TRUE = 2,
    COND_IF_FALSE = 3,
    COND_ELSE = 4,
    COND_SWITCH = 5,
    COND_CASE_TRUE = 6,
    COND_CASE_FALSE = 7,
    COND_SKIP_TO_END = 8,
    COND_INVOKING_MACRO = 9,
    COND_DECLARING_MACRO = 10,
};

struct Cond_Stack_Entry_Struct
{
    cond_type Cond_Type;
    double Switch_Value;
    Source_Text* Loop_File;  // the text a #while started in (not a reference: the loop's level holds it)
    Source_Text* Prev_File;  // a macro call: the caller's text (one reference)
    const char* Prev_Filename;
    Qvx_Macro_Struct* Macro;  // the macro called (one reference) or being defined
    size_t Position;
    int Line_Number;
    int Include_Level;  // the include level the entry was opened on
};

constexpr int COND_STACK_SIZE = 200;
extern Cond_Stack_Entry_Struct* Cond_Stack;
extern int CS_Index;

void Inc_CS_Index();
void Pop_Cond_Entry();  // drops what the top entry holds

// ---- Reading ----

// The echo ring: the last lines read, shown with a fatal error.
void Init_Echo();
void Destroy_Echo();
extern Source_Text* Echo_Text;  // the text the ring follows
void Echo_Catch_Up();           // echo everything read so far, then follow Data_File
void Echo_End_Line();           // a new file starts a new echo line
void Echo_Skip_To_Here();       // what was read so far is not echoed (dropped leading bytes)

// Sets the current read position of Data_File (after a seek the echo first catches up).
// Moves the reading of the current level to a position of its text; one beyond the text is the fatal
// error `failure`.
void Seek_Data_File(size_t position, int line, const char* failure);

// ---- Directives and macros ----

void Skip_Tokens(cond_type kind);
double Parse_Cond_Param();
void Parse_Cond_Param2(double* lo, double* hi);
void Open_Include();

Qvx_Macro_Struct* Parse_Macro();
void Return_From_Macro();

// Resolves an identifier found in the tables into the current token (parameters, subscripts).
void Resolve_Identifier(Sym_Table_Entry* entry, int table_index);

// Skips white space in Data_File and tells whether the next character is `ch` (for "[" after an array).
bool Next_Char_Is(char ch);
void Build_Conversion_Util_Table();

void Init_Cond_Stack();
void Destroy_Cond_Stack();  // drops what every entry holds; null allowed
bool Ifdef_Element_Defined(Qvx_Array_Struct* array);
void Check_Macros_Allowed();  // the language version allows macros
void Release_Pending_Parameters();
