// Parsing the scene into the scene record `Frame`, and emptying it again at the end of a frame; the
// diagnostics every parser shares; the declarations, arrays and data files of the scene language.
#pragma once

#include "foundation/qvx_mem.h"  // MAError, the out-of-memory error
#include "foundation/userio.h"

struct Sym_Table_Entry;
struct Data_File_Struct;
struct Qvx_Array_Struct;
struct Object_Struct;

void Parse();
void Destroy_Frame();  // accepts an empty scene
// One object statement, or null with the token pushed back when the current token starts none.
Object_Struct* Parse_Object();

// ---- Diagnostics. Every error here is fatal and shows the scene position and the last lines read. ----

// "Expected '<text of id>', ... found instead".
[[noreturn]] void Parse_Error(int id);
[[noreturn]] void Expectation_Error(const char* what);
// "<first> '<second>', <the current token> found instead"; the stage becomes STAGE_FOUND_INSTEAD.
[[noreturn]] void Found_Instead_Error(const char* first, const char* second);

// Braces of block statements: Parse_Begin requires "{" and remembers the statement that opened it,
// Parse_End requires "}".
void Parse_Begin();
void Parse_End();
void Parse_Comma();                 // an optional ","
void Parse_Semi_Colon(bool force);  // an optional ";" (required by version 3.5 scenes with `force`)

void Warn_State(int id, int statement);  // a version 1 keyword outside its statement
void Warn_Compat(bool is_not, const char* text);
[[noreturn]] void Only_In(const char* keyword, const char* statement);
[[noreturn]] void Not_With(const char* keyword, const char* other);
void Global_Setting_Warn();
char* Get_Reserved_Words(const char* prefix);  // a new counted text ("Keyword List")

// The statement keyword before each open brace; the parse allocates and frees it.
constexpr int MAX_BRACE_NESTING = 200;
extern int* Brace_Stack;
extern int Brace_Index;
void Init_Brace_Stack();     // allocates the stack ("brace stack") with no brace open
void Destroy_Brace_Stack();  // null allowed

// The parser's one truncation of a double to int: towards zero; NaN or a value out of range gives
// -2147483648, so the caller's own range checks reject it.
int Truncate_To_Int(double value);

// ---- Declarations, arrays and data files (built by the declaration code). ----

void Parse_Declare(bool is_local, bool after_hash);
bool Parse_RValue(int previous, int* type_ptr, void** data_ptr, Sym_Table_Entry* entry, bool par_flag, bool semi_flag,
                  bool is_local, bool allow_redefine, int old_table_index);
void Test_Redefine(int previous, int* type_ptr, void* old_data, bool allow_redefine);
void* Copy_Identifier(void* data, int type);
void Destroy_Ident_Data(void* data, int type);

Qvx_Array_Struct* Parse_Array_Declare();
// The brace block of dimension `dim` of an array initialiser, whose first element has the index `offset`.
void Parse_Initalizer(int dim, size_t offset, Qvx_Array_Struct* array);

void Parse_Fopen();
void Parse_Fclose();
void Parse_Read();
void Parse_Write();
bool Parse_Read_Value(Data_File_Struct* file, int previous, int* type_ptr, void** data_ptr);
