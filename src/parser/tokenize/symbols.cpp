// Interned names and the stack of scopes. Each name keeps the chain of its entries, the innermost scope
// first; each scope keeps the list of its own entries, so that it can be emptied when it ends.
#include <cstring>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "parser/parse.h"
#include "parser/tokenize/internal.h"

// Index of the innermost open scope, -1 while none is open. Add_Sym_Table raises it and
// Destroy_All_Tables lowers it; Destroy_Table leaves it alone, even when it empties the innermost
// scope.
int Table_Index = -1;
// Hash table with open addressing and linear probing. Name_Capacity is zero or a power of two, so
// that hash & (capacity - 1) can replace a modulo.
Name_Struct** Name_Slots = nullptr;
size_t Name_Capacity = 0;

namespace {

struct Sym_Table_Struct
{
    const char* Name;  // interned
    // Head of a doubly linked list through Table_Next and Table_Prev, newest entry first.
    Sym_Table_Entry* First;
};

Sym_Table_Struct Tables[MAX_NUMBER_OF_TABLES];

size_t Name_Count = 0;

// Rehashes from the stored Hash and moves just the pointers, so Name_Struct addresses and their
// texts stay valid for entries that hold them.
void Grow_Names()
{
    const size_t capacity = Name_Capacity == 0 ? 1024 : Name_Capacity * 2;
    auto** slots = New_Counted_Array<Name_Struct*>(capacity, "name table");
    for (size_t i = 0; i < Name_Capacity; i++) {
        Name_Struct* name = Name_Slots[i];
        if (name == nullptr)
            continue;
        // The home slot depends on the capacity: hash 1500 sits at 476 (1500 & 1023) in 1024 slots
        // and at 1500 (1500 & 2047) after doubling. Copying the old slot numbers would therefore
        // lose names.
        size_t slot = name->Hash & (capacity - 1);
        while (slots[slot] != nullptr)
            slot = (slot + 1) & (capacity - 1);
        slots[slot] = name;
    }
    Free_Counted_Array(Name_Slots);
    Name_Slots = slots;
    Name_Capacity = capacity;
}

void Unlink_From_Name(Sym_Table_Entry* entry)
{
    // Walking the links instead of the entries lets the head of the chain be replaced like an
    // inner one. An entry that is not in the chain leaves it unchanged.
    Sym_Table_Entry** link = &entry->Name_Info->Bindings;
    while (*link != nullptr && *link != entry)
        link = &(*link)->Next;
    if (*link == entry)
        *link = entry->Next;
    entry->Next = nullptr;
}

void Unlink_From_Table(Sym_Table_Entry* entry)
{
    // Reads Table_Index to find the list head, so the caller may reset that field only afterwards.
    Sym_Table_Struct& table = Tables[entry->Table_Index];
    if (entry->Table_Prev != nullptr)
        entry->Table_Prev->Table_Next = entry->Table_Next;
    else
        table.First = entry->Table_Next;
    if (entry->Table_Next != nullptr)
        entry->Table_Next->Table_Prev = entry->Table_Prev;
    entry->Table_Prev = entry->Table_Next = nullptr;
}

}  // namespace

// FNV-1a: the names of generated scenes (A1, A2 ...) differ in their last bytes.
uint32_t Hash_Name(const char* text, size_t length)
{
    uint32_t hash = 2166136261u;
    // The cast keeps bytes above 127 from being sign-extended into the upper bits; the unsigned
    // product wraps modulo 2^32 by design of the hash.
    for (size_t i = 0; i < length; i++)
        hash = (hash ^ static_cast<unsigned char>(text[i])) * 16777619u;
    return hash;
}

// Equal texts yield the same Name_Struct. The hash must be Hash_Name of the same bytes, as it
// selects the slot. The text needs no terminator, because the length is given and the copy gets
// its own.
Name_Struct* Intern_Name(const char* text, size_t length, uint32_t hash)
{
    if (Name_Struct* found = Find_Name(text, length, hash))
        return found;
    // Keeps the table at most half full, so a probe always meets a null slot and ends. With 1024
    // slots the 513th name triggers growth: 513 * 2 = 1026. This has to come before the slot is
    // computed, since growth changes the mask.
    if ((Name_Count + 1) * 2 > Name_Capacity)
        Grow_Names();
    if (length > SIZE_MAX - sizeof(Name_Struct) - 1)
        MAError("name", SIZE_MAX);
    // Header and text share one block, the text directly behind the header, so a single free
    // releases both.
    auto* block = static_cast<char*>(qvx_malloc(sizeof(Name_Struct) + length + 1, __FILE__, __LINE__, "name"));
    auto* name = reinterpret_cast<Name_Struct*>(block);
    char* copy = block + sizeof(Name_Struct);
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    *name = Name_Struct{copy, length, hash, -1, nullptr};
    size_t slot = hash & (Name_Capacity - 1);
    while (Name_Slots[slot] != nullptr)
        slot = (slot + 1) & (Name_Capacity - 1);
    Name_Slots[slot] = name;
    Name_Count++;
    return name;
}

// Entries point into these blocks through Name_Info and Name, and unlinking an entry follows
// Name_Info, so the scopes must be emptied first. The zeroed capacity makes the next Intern_Name
// allocate a new table.
void Destroy_Names()
{
    for (size_t i = 0; i < Name_Capacity; i++)
        if (Name_Slots[i] != nullptr)
            qvx_free(Name_Slots[i], __FILE__, __LINE__);
    Free_Counted_Array(Name_Slots);
    Name_Slots = nullptr;
    Name_Capacity = 0;
    Name_Count = 0;
}

// The result lives until Destroy_Names, independent of the caller's buffer; null stays null.
const char* Intern_File_Name(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const size_t length = std::strlen(name);
    return Intern_Name(name, length, Hash_Name(name, length))->Text;
}

// An identifier type missing from this list is answered with false, so a new one has to be added
// here.
bool Is_Identifier_Type(int type)
{
    switch (type) {
    case TOKEN_FLOAT_IDENTIFIER:
    case TOKEN_VECTOR_IDENTIFIER:
    case TOKEN_COLOUR_IDENTIFIER:
    case TOKEN_CAMERA_IDENTIFIER:
    case TOKEN_COLOUR_MAP_IDENTIFIER:
    case TOKEN_FINISH_IDENTIFIER:
    case TOKEN_OBJECT_IDENTIFIER:
    case TOKEN_PIGMENT_IDENTIFIER:
    case TOKEN_TEXTURE_IDENTIFIER:
    case TOKEN_NORMAL_IDENTIFIER:
    case TOKEN_TRANSFORM_IDENTIFIER:
    case TOKEN_PIGMENT_MAP_IDENTIFIER:
    case TOKEN_NORMAL_MAP_IDENTIFIER:
    case TOKEN_SLOPE_MAP_IDENTIFIER:
    case TOKEN_TEXTURE_MAP_IDENTIFIER:
    case TOKEN_RAINBOW_IDENTIFIER:
    case TOKEN_FOG_IDENTIFIER:
    case TOKEN_SKY_SPHERE_IDENTIFIER:
    case TOKEN_STRING_IDENTIFIER:
    case TOKEN_MEDIA_IDENTIFIER:
    case TOKEN_DENSITY_IDENTIFIER:
    case TOKEN_INTERIOR_IDENTIFIER:
    case TOKEN_MACRO_IDENTIFIER:
    case TOKEN_UNFINISHED_MACRO:
    case TOKEN_PARAMETER_IDENTIFIER:
    case TOKEN_ARRAY_IDENTIFIER:
    case TOKEN_FILE_IDENTIFIER:
    case TOKEN_DENSITY_MAP_IDENTIFIER:
    case TOKEN_MATERIAL_IDENTIFIER:
    case TOKEN_UV_VECTOR_IDENTIFIER:
    case TOKEN_4D_VECTOR_IDENTIFIER:
    case TOKEN_FUNCTION_IDENTIFIER:
    case TOKEN_VECTOR_FUNCTION_IDENTIFIER:
    case TOKEN_SPLINE_IDENTIFIER:
        return true;
    default:
        return false;
    }
}

// Translates three expression categories to the type of the stored value. Other numbers pass
// through unchanged, so a value that already is an identifier type can be given as well.
int Category_To_Type(int category)
{
    switch (category) {
    case FLOAT_FUNCT_TOKEN:
        return TOKEN_FLOAT_IDENTIFIER;
    case VECTOR_FUNCT_TOKEN:
        return TOKEN_VECTOR_IDENTIFIER;
    case COLOUR_KEY_TOKEN:
        return TOKEN_COLOUR_IDENTIFIER;
    default:
        return category;
    }
}

// Restarts at scope 0 without releasing anything, so scopes from an earlier run must have been
// destroyed before. Reserved words become marks on their names, not entries in scope 0; globals go
// to scope 1.
void init_sym_tables()
{
    Table_Index = -1;
    Add_Sym_Table("reserved words");
    for (const Reserved_Word_Struct& row : Reserved_Words) {
        const size_t length = std::strlen(row.Token_Name);
        Name_Struct* name = Intern_Name(row.Token_Name, length, Hash_Name(row.Token_Name, length));
        // Keyword starts at -1, so the first row with a given spelling wins and later duplicates
        // are ignored.
        if (name->Keyword < 0)
            name->Keyword = row.Token_Number;
    }
    Add_Sym_Table("global identifiers");
}

void Add_Sym_Table(const char* name)
{
    if (Table_Index + 1 >= MAX_NUMBER_OF_TABLES)
        Error("Too many nested symbol tables");
    Table_Index++;
    Tables[Table_Index] = Sym_Table_Struct{Intern_File_Name(name), nullptr};
}

const char* Sym_Table_Name(int index)
{
    return index >= 0 && index <= Table_Index ? Tables[index].Name : "";
}

// Empties the scope and clears its name. The loop ends because Unlink_Entry takes the entry out of
// the list before it releases it.
void Destroy_Table(int index)
{
    if (index < 0 || index >= MAX_NUMBER_OF_TABLES)
        return;
    // Releasing a value may run code that removes further entries of this scope, so take one at a time.
    while (Sym_Table_Entry* entry = Tables[index].First)
        Unlink_Entry(entry);
    Tables[index] = Sym_Table_Struct{};
}

void Destroy_All_Tables()
{
    // Inner scopes go first, and the index drops only after the scope is empty, so code run by a
    // release still finds that scope open.
    while (Table_Index >= 0) {
        Destroy_Table(Table_Index);
        Table_Index--;
    }
}

// The scope number is ignored: the entry starts unlinked, marked by Table_Index -1, with one
// reference owned by the caller.
Sym_Table_Entry* Create_Entry(int, const char* name, int type)
{
    const size_t length = std::strlen(name);
    auto* entry = New_Counted<Sym_Table_Entry>("symbol table entry");
    entry->Name_Info = Intern_Name(name, length, Hash_Name(name, length));
    entry->Name = entry->Name_Info->Text;
    entry->Type = type;
    entry->Table_Index = -1;
    entry->References = 1;
    return entry;
}

// Takes over the caller's reference without raising the count; Unlink_Entry gives it back. The
// entry must not be linked already, and the index must lie within Tables.
void Link_Entry(int index, Sym_Table_Entry* entry)
{
    entry->Table_Index = index;
    // The chain stays ordered by scope, the innermost first; in one scope the newest comes first.
    Sym_Table_Entry** link = &entry->Name_Info->Bindings;
    // For a chain of scopes 5, 2 and a new entry in scope 3, the walk passes 5 and stops at 2,
    // giving 5, 3, 2. Lookup_Symbol depends on this order.
    while (*link != nullptr && (*link)->Table_Index > index)
        link = &(*link)->Next;
    entry->Next = *link;
    *link = entry;

    Sym_Table_Struct& table = Tables[index];
    entry->Table_Prev = nullptr;
    entry->Table_Next = table.First;
    if (table.First != nullptr)
        table.First->Table_Prev = entry;
    table.First = entry;
}

// The returned pointer is borrowed, as the scope holds the reference. A duplicate name is accepted
// and hides the older entry of the same scope.
Sym_Table_Entry* Add_Symbol(int index, const char* name, int type)
{
    Sym_Table_Entry* entry = Create_Entry(index, name, type);
    Link_Entry(index, entry);
    return entry;
}

// Looks in one scope only, by walking the entries of the name instead of those of the scope. An
// unknown name is not interned by the search.
Sym_Table_Entry* Find_Symbol(int index, const char* name)
{
    const size_t length = std::strlen(name);
    const Name_Struct* info = Find_Name(name, length, Hash_Name(name, length));
    if (info == nullptr)
        return nullptr;
    for (Sym_Table_Entry* entry = info->Bindings; entry != nullptr; entry = entry->Next)
        if (entry->Table_Index == index)
            return entry;
    return nullptr;
}

// The head of the chain belongs to the innermost scope that has the name, so no search through the
// scopes is needed. Without an entry the reported index is -1.
Sym_Table_Entry* Lookup_Symbol(const char* name, size_t length, int* index_out)
{
    const Name_Struct* info = Find_Name(name, length, Hash_Name(name, length));
    Sym_Table_Entry* entry = info != nullptr ? info->Bindings : nullptr;
    if (index_out != nullptr)
        *index_out = entry != nullptr ? entry->Table_Index : -1;
    return entry;
}

// Null or an unlinked entry is ignored. Only the scope's reference is dropped, so an entry also
// held by a parameter reference outlives its scope.
void Unlink_Entry(Sym_Table_Entry* entry)
{
    if (entry == nullptr || entry->Table_Index < 0)
        return;
    Unlink_From_Name(entry);
    Unlink_From_Table(entry);
    // Set before the release, which may free the entry.
    entry->Table_Index = -1;
    Release_Entry(entry);
}

// The entry must be out of its chain and list already, since nothing is unlinked here. Value and
// type are saved first because the entry is freed before its value is destroyed.
void Destroy_Released_Entry(Sym_Table_Entry* entry)
{
    void* data = entry->Data;
    const int type = entry->Type;
    entry->Data = nullptr;
    Delete_Counted(entry);
    if (data != nullptr)
        Destroy_Ident_Data(data, type);
}

// For an array element only data_ptr and type count, and the element's slot is emptied; otherwise
// index and name select the entry, whose own type governs the destruction.
void Remove_Symbol(int index, const char* name, bool element, void** data_ptr, int type)
{
    if (element) {
        if (data_ptr == nullptr)
            Error("Invalid array element!");
        // The slot is cleared before the value is destroyed, so code run meanwhile finds it empty
        // instead of pointing at a dying value.
        void* data = *data_ptr;
        *data_ptr = nullptr;
        if (data != nullptr)
            Destroy_Ident_Data(data, Category_To_Type(type));
        return;
    }
    Sym_Table_Entry* entry = Find_Symbol(index, name);
    if (entry == nullptr)
        Error("Tried to free undefined symbol");
    Unlink_Entry(entry);
}

// Captures where the current token's value is stored, not the value itself. The references taken
// on the entry and, for an array element, on the array keep them alive as long as the record.
Macro_Parameter_Ref_Struct* Make_Parameter_Ref()
{
    auto* ref = New_Counted<Macro_Parameter_Ref_Struct>("parameter");
    ref->Type_Ptr = Token.Type_Ptr;
    ref->Data_Ptr = Token.Data_Ptr;
    ref->Symbol_Table_Index = Token.Symbol_Table_Index;
    ref->Entry = Token.Entry;
    Acquire_Entry(ref->Entry);
    if (Token.Is_Array_Element && Token.Array != nullptr) {
        ref->Array = Token.Array;
        ref->Array->References++;
    }
    return ref;
}

// Balances the references taken by Make_Parameter_Ref. Both pointers are saved first, since the
// record that holds them is freed before they are released.
void Destroy_Parameter_Ref(Macro_Parameter_Ref_Struct* ref)
{
    if (ref == nullptr)
        return;
    Sym_Table_Entry* entry = ref->Entry;
    Qvx_Array_Struct* array = ref->Array;
    Delete_Counted(ref);
    if (array != nullptr)
        Destroy_Ident_Data(array, TOKEN_ARRAY_IDENTIFIER);
    Release_Entry(entry);
}
