// What the three parts of the message system share: the argument checks that open every operation, and
// the walk over an object's attribute nodes.
#pragma once

#include "foundation/source_place.h"
#include "frontend/qvxms.h"

#include <cstdint>
#include <cstdio>

namespace qvxms_detail {

inline constexpr QVXMSData EMPTY_OBJECT = {QVXMS_TYPE_OBJECT, 0, nullptr};
inline constexpr QVXMSData EMPTY_VALUE = {QVXMS_TYPE_VOID, 0, nullptr};

bool Assert(bool condition, const char* message, Source_Place where = Source_Place::current());
bool Initialized(Source_Place where = Source_Place::current());

// The checks that open every object operation; QVXMS_OK to go on.
int Check_Object(const QVXMSData* object, Source_Place where = Source_Place::current());
int Check_List(const QVXMSData* list, Source_Place where = Source_Place::current());

// Marks an object as being changed for as long as one operation walks its attributes.
class Object_Lock
{
public:
    explicit Object_Lock(QVXMSData* object) : object(object) { object->Type_Code = QVXMS_TYPE_LOCKED; }
    ~Object_Lock() { object->Type_Code = QVXMS_TYPE_OBJECT; }
    Object_Lock(const Object_Lock&) = delete;
    Object_Lock& operator=(const Object_Lock&) = delete;

private:
    QVXMSData* object;
};

inline QVXMSAttrNode* First_Node(const QVXMSData* object)
{
    return static_cast<QVXMSAttrNode*>(object->Value_Ptr);
}

inline QVXMSData* Elements(const QVXMSData* list)
{
    return static_cast<QVXMSData*>(list->Value_Ptr);
}

inline QVXMSAttrNode* Find_Node(const QVXMSData* object, uint32_t key)
{
    for (QVXMSAttrNode* node = First_Node(object); node != nullptr; node = node->Next)
        if (node->Key == key)
            return node;
    return nullptr;
}

inline void Unlink_Node(QVXMSData* object, QVXMSAttrNode* node)
{
    if (node->Previous != nullptr)
        node->Previous->Next = node->Next;
    else
        object->Value_Ptr = node->Next;
    if (node->Next != nullptr)
        node->Next->Previous = node->Previous;
    object->Value_Size--;
}

// The bytes of a list of `count` cells, or 0 when that does not fit a size_t.
inline size_t List_Bytes(size_t count)
{
    return count > SIZE_MAX / sizeof(QVXMSData) ? 0 : count * sizeof(QVXMSData);
}

// A fixed-size value of the given type under `key`, copied into `out` (`size` bytes).
int Get_Fixed(QVXMSData* object, uint32_t key, uint32_t type, void* out, int32_t size);
int Set_Value(QVXMSData* object, uint32_t key, uint32_t type, const void* bytes, int32_t size);
void Put_Four_CC(FILE* file, uint32_t code);

}  // namespace qvxms_detail
