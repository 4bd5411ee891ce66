// The symbol tables of the scene language: a stack of scopes (reserved words, global identifiers, one for
// each include file and each running macro call), searched from the innermost outwards. Names are interned
// once; each name keeps its own chain of entries, the innermost scope first, so a lookup is one hash probe
// and pushing a scope clears nothing.
#pragma once

#include <cstddef>

#include "parser/tokenize.h"

// Identifier type codes: the token id of each identifier kind, stored as an entry's Type.
constexpr int TOKEN_FLOAT_IDENTIFIER = FLOAT_ID_TOKEN;
constexpr int TOKEN_VECTOR_IDENTIFIER = VECTOR_ID_TOKEN;
constexpr int TOKEN_COLOUR_IDENTIFIER = COLOUR_ID_TOKEN;
constexpr int TOKEN_CAMERA_IDENTIFIER = CAMERA_ID_TOKEN;
constexpr int TOKEN_COLOUR_MAP_IDENTIFIER = COLOUR_MAP_ID_TOKEN;
constexpr int TOKEN_FINISH_IDENTIFIER = FINISH_ID_TOKEN;
constexpr int TOKEN_UNDECLARED_IDENTIFIER = IDENTIFIER_TOKEN;
constexpr int TOKEN_OBJECT_IDENTIFIER = OBJECT_ID_TOKEN;
constexpr int TOKEN_PIGMENT_IDENTIFIER = PIGMENT_ID_TOKEN;
constexpr int TOKEN_TEXTURE_IDENTIFIER = TEXTURE_ID_TOKEN;
constexpr int TOKEN_NORMAL_IDENTIFIER = TNORMAL_ID_TOKEN;
constexpr int TOKEN_TRANSFORM_IDENTIFIER = TRANSFORM_ID_TOKEN;
constexpr int TOKEN_PIGMENT_MAP_IDENTIFIER = PIGMENT_MAP_ID_TOKEN;
constexpr int TOKEN_NORMAL_MAP_IDENTIFIER = NORMAL_MAP_ID_TOKEN;
constexpr int TOKEN_SLOPE_MAP_IDENTIFIER = SLOPE_MAP_ID_TOKEN;
constexpr int TOKEN_TEXTURE_MAP_IDENTIFIER = TEXTURE_MAP_ID_TOKEN;
constexpr int TOKEN_RAINBOW_IDENTIFIER = RAINBOW_ID_TOKEN;
constexpr int TOKEN_FOG_IDENTIFIER = FOG_ID_TOKEN;
constexpr int TOKEN_SKY_SPHERE_IDENTIFIER = SKYSPHERE_ID_TOKEN;
constexpr int TOKEN_STRING_IDENTIFIER = STRING_ID_TOKEN;
constexpr int TOKEN_MEDIA_IDENTIFIER = MEDIA_ID_TOKEN;
constexpr int TOKEN_DENSITY_IDENTIFIER = DENSITY_ID_TOKEN;
constexpr int TOKEN_INTERIOR_IDENTIFIER = INTERIOR_ID_TOKEN;
constexpr int TOKEN_MACRO_IDENTIFIER = MACRO_ID_TOKEN;
constexpr int TOKEN_UNFINISHED_MACRO = UNFINISHED_MACRO_TOKEN;
constexpr int TOKEN_PARAMETER_IDENTIFIER = PARAMETER_ID_TOKEN;
constexpr int TOKEN_ARRAY_IDENTIFIER = ARRAY_ID_TOKEN;
constexpr int TOKEN_EMPTY_ARRAY = EMPTY_ARRAY_TOKEN;
constexpr int TOKEN_FILE_IDENTIFIER = FILE_ID_TOKEN;
constexpr int TOKEN_DENSITY_MAP_IDENTIFIER = DENSITY_MAP_ID_TOKEN;
constexpr int TOKEN_MATERIAL_IDENTIFIER = MATERIAL_ID_TOKEN;
constexpr int TOKEN_UV_VECTOR_IDENTIFIER = UV_ID_TOKEN;
constexpr int TOKEN_4D_VECTOR_IDENTIFIER = VECTOR_4D_ID_TOKEN;
constexpr int TOKEN_FUNCTION_IDENTIFIER = FUNCT_ID_TOKEN;
constexpr int TOKEN_VECTOR_FUNCTION_IDENTIFIER = VECTFUNCT_ID_TOKEN;
constexpr int TOKEN_SPLINE_IDENTIFIER = SPLINE_ID_TOKEN;

// True for every type code of the identifier table (an identifier of any kind, not a keyword).
bool Is_Identifier_Type(int type);

// The type code a token's category stands for: float functions to float identifier, vector functions to
// vector identifier, colour keywords to colour identifier; anything else unchanged.
int Category_To_Type(int category);

struct Name_Struct;

// One declared name in one scope. Its table holds one reference; so do a token that names it, a
// declaration that is storing into it, a macro parameter that refers to it. An entry removed from its
// table (#undef, the end of its scope) keeps its last value until its last reference goes; a value stored
// into a removed entry is simply released by the caller (test `Table_Index < 0`).
struct Sym_Table_Entry
{
    Sym_Table_Entry* Next;  // the same name in this or an outer scope, the innermost first
    const char* Name;       // interned: lives until the parse ends
    void* Data;             // the value, of the kind Type says; null while being declared
    int Type;               // an identifier type code
    int Table_Index;        // the scope that holds it; -1 once removed
    int References;
    Name_Struct* Name_Info;
    Sym_Table_Entry* Table_Prev;  // the scope's list of its entries
    Sym_Table_Entry* Table_Next;
};

constexpr int MAX_NUMBER_OF_TABLES = 100;
extern int Table_Index;  // the innermost scope; -1 while there is none. 0 holds the reserved words, 1 the globals

void init_sym_tables();
void Add_Sym_Table(const char* name);  // "Too many nested symbol tables" beyond 100
void Destroy_Table(int index);         // the caller lowers Table_Index
const char* Sym_Table_Name(int index);

// A new entry, not yet in any scope, with one reference (its creator's). Link it with Link_Entry, or drop it
// with Release_Entry.
Sym_Table_Entry* Create_Entry(int index, const char* name, int type);
void Link_Entry(int index, Sym_Table_Entry* entry);                  // the creator's reference becomes the table's
Sym_Table_Entry* Add_Symbol(int index, const char* name, int type);  // Create_Entry + Link_Entry
Sym_Table_Entry* Find_Symbol(int index, const char* name);
// The entry that a lookup from the innermost scope finds, or null; `index_out` gets its scope.
Sym_Table_Entry* Lookup_Symbol(const char* name, size_t length, int* index_out);

// #undef, #fclose, the end of a #read file, a redefined macro. For an element, its value is destroyed and
// the slot emptied ("Invalid array element!" without a slot); otherwise the entry of that name leaves
// table `index` ("Tried to free undefined symbol" when it is not there).
void Remove_Symbol(int index, const char* name, bool element, void** data_ptr, int type);
// Unlinks one entry from its scope and drops the scope's reference.
void Unlink_Entry(Sym_Table_Entry* entry);

inline void Acquire_Entry(Sym_Table_Entry* entry)
{
    if (entry != nullptr)
        entry->References++;
}
// Drops one reference; the last one destroys the value by its type (Destroy_Ident_Data) and frees it.
void Destroy_Released_Entry(Sym_Table_Entry* entry);
inline void Release_Entry(Sym_Table_Entry* entry)
{
    if (entry != nullptr && --entry->References == 0)
        Destroy_Released_Entry(entry);
}

// An array (type TOKEN_ARRAY_IDENTIFIER): held by its entry or by the element slot of an outer array,
// each holder one reference; a token naming an element, or a target being declared, holds more.
// Destroy_Ident_Data drops one reference and frees the array with the last.
constexpr int MAX_ARRAY_DIMENSIONS = 5;
struct Qvx_Array_Struct
{
    int Dimensions;    // the number of dimensions minus one
    int Element_Type;  // TOKEN_EMPTY_ARRAY until the first element is stored
    int Element_Count;
    int Sizes[MAX_ARRAY_DIMENSIONS];
    int Strides[MAX_ARRAY_DIMENSIONS];
    void** Elements;
    int References;
};

// A macro: the entry of its name in table 1 holds one reference, each running call another, so a macro
// redefined or undefined while it runs still reaches its own #end.
constexpr int MAX_PARAMETER_LIST = 56;
struct Qvx_Macro_Struct
{
    const char* Name;         // interned
    const char* Source_File;  // interned: the file that defines it
    Source_Text* Source;      // that file's text, as it was when the macro was defined
    long Body_Position;
    int Body_Line;
    long End_Position;
    int Parameter_Count;
    const char* Parameter_Names[MAX_PARAMETER_LIST];  // interned
    int References;
};

void Destroy_Macro(Qvx_Macro_Struct* macro);  // drops one reference; null allowed

// An argument passed by reference: the caller's identifier, or one element of the caller's array. It holds
// a reference to that entry or array, so the slot outlives an #undef or a redeclaration in the body.
struct Macro_Parameter_Ref_Struct
{
    int* Type_Ptr;
    void** Data_Ptr;
    int Symbol_Table_Index;
    Sym_Table_Entry* Entry;   // the caller's identifier (also for an element: the entry it was found in)
    Qvx_Array_Struct* Array;  // for an element, the array holding it; null otherwise
};

// Makes a reference from the current token (an identifier, possibly an element); label "parameter".
Macro_Parameter_Ref_Struct* Make_Parameter_Ref();
void Destroy_Parameter_Ref(Macro_Parameter_Ref_Struct* ref);  // drops its references; null allowed
