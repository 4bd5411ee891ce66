// What the files of the declaration code share among themselves: the table of identifier kinds, the
// values kept alive while a declaration is under way, and the data files. Nothing outside
// src/parser/parse uses it.
#pragma once

#include <cstddef>

#include "foundation/qvx_mem.h"

struct Sym_Table_Entry;
struct Qvx_Array_Struct;
struct Data_File_Struct;
struct Bounding_Box_Struct;

// ---- Identifier kinds ----

// One row per identifier kind: how its value is copied and destroyed, and the keyword that starts a value
// of the kind on the right of a declaration. A kind whose parser arrives later adds its row here; a kind
// without a row cannot be copied or freed.
struct Identifier_Kind
{
    int Type;
    void* (*Copy)(void* data);  // null: the kind is never copied ("Cannot copy identifier")
    void (*Destroy)(void* data);
    int Keyword = 0;             // 0: no keyword starts a value of the kind
    void* (*Parse)() = nullptr;  // reads the value after its keyword (the current token)
};

const Identifier_Kind* Find_Identifier_Kind(int type);
// The kind whose values the keyword starts, or null.
const Identifier_Kind* Find_Keyword_Kind(int keyword);

// The row functions of the kinds that live in the other files.
void* Copy_Array(void* data);
void Destroy_Array(void* data);
void Destroy_Data_File(void* data);

// ---- Values held while they are not yet stored ----

// A declaration keeps its target (an entry, or an array and one of its slots) and a value it has read
// but not yet stored alive across whatever the next tokens run. The holds are registered in a list that a
// fatal error leaves in place, so that what they keep stays reachable until the process ends.
class Value_Hold
{
public:
    Value_Hold() = default;
    ~Value_Hold()
    {
        if (Registered || Entry != nullptr || Array != nullptr || Data != nullptr)
            Release();
    }
    Value_Hold(const Value_Hold&) = delete;
    Value_Hold& operator=(const Value_Hold&) = delete;

    void Hold_Entry(Sym_Table_Entry* entry);   // one more reference to the entry
    void Adopt_Entry(Sym_Table_Entry* entry);  // takes over the caller's reference
    void Hold_Array(Qvx_Array_Struct* array);  // one more reference to the array
    void Hold_Value(void* data, int type);     // takes over a value not stored anywhere
    void Hold_Number(double number);           // a float value, kept here until it needs a block
    void* Take_Value();                        // gives the value back to the caller (a float in a new block)
    void Release();

    Sym_Table_Entry* Entry = nullptr;
    Qvx_Array_Struct* Array = nullptr;
    void* Data = nullptr;
    int Type = 0;
    bool Has_Number = false;  // the value is `Number`, of type float, and Data is null
    double Number = 0.0;

private:
    void Register();
    void Unregister();
    bool Registered = false;
};

// Stores a value into a target slot: the old type is read now, the redefinition is checked (the new value
// is destroyed before the error), type and data are written together, then the old value is destroyed.
// `removed` says that the slot's entry has left its table: the new value is then only released.
void Store_Value(int* type_ptr, void** data_ptr, int new_type, void* new_data, bool allow_redefine, bool removed);

// Gives back the block of the hold list once no hold is open; the end of a parse calls it.
void Destroy_Value_Holds();

// ---- Values read (declarations, macro arguments, #read and #write) ----

template <class T> T* New_Value(const T& value, const char* what)
{
    T* record = New_Counted<T>(what);
    *record = value;
    return record;
}

// A numeric value of one to five components, held as a new record of its kind: float, uv vector,
// vector, 4-D vector or colour.
void Hold_Expression_Value(Value_Hold& out, const double* value, int count);

// The current token can start a numeric value that is no colour: a number, a float or vector keyword or
// identifier, "+", "-", "!", "<", "(", `u`, `v`, a uv or 4-D vector, function or spline identifier.
bool Token_Begins_Number();

// ---- Data files ----

// Flushes and closes the output of every open data file; a write that failed is the fatal error
// "Cannot write to file %s.". The normal end of a parse calls it while the scene position is still known.
void Close_All_Data_Files();

// ---- Scene assembly ----

struct Object_Struct;

// The value of `max_intersections` or `max_trace_level` (the current token), stored as global_settings
// stores it; the scene loop also takes both outside the block.
void Parse_Global_Setting_Value(int id);

// The `photons { ... }` block of an object or light group, braces included.
void Parse_Photon_Mods(Object_Struct* object);

// The photon settings of an object that exclude each other: pass_through with a refracting photon target.
// `flag_just_set` is the bit the scene has just set.
void CheckPassThru(Object_Struct* object, unsigned flag_just_set);

// ---- Bounding ----

// Whether a box is too large to bound anything: the search takes an object with such a box as infinite.
bool Is_Unbounded_Box(const Bounding_Box_Struct& box);
