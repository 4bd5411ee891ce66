// Class wrappers over the message system; every method forwards to the library with its own cell.
#include "frontend/qvxmscpp.h"

namespace {

// A cell in this state owns nothing: Free_Cell makes no library call for it. Assigning it is
// therefore how a wrapper gives up a value that now has another owner.
constexpr QVXMSData EMPTY_VALUE = {QVXMS_TYPE_VOID, 0, nullptr};

void Check(int result)
{
    if (result != QVXMS_OK)
        throw result;
}

// The library's empty object, for a cell that could not be made into a copy or a new object: the
// destructors then free nothing.
void Empty_Object(QVXMSData& cell)
{
    cell = {QVXMS_TYPE_OBJECT, 0, nullptr};
}

// Frees whatever value the cell holds; an emptied cell needs nothing. Get and GetNth may have put any
// kind of value into any container.
void Free_Cell(QVXMSData& cell)
{
    // Both fields must be empty for the call to be skipped; a void type code with a non-null
    // pointer still goes to the delete call.
    if (cell.Type_Code != QVXMS_TYPE_VOID || cell.Value_Ptr != nullptr)
        QVXMSAttr_Delete(&cell);
}

}  // namespace

QVXMSData QVXMS_Container::DetachData()
{
    // The copy is taken before the reset because it then holds the only pointer to the value. A
    // caller that ignores the result, as Append does, must already have handed the value to
    // another owner.
    const QVXMSData cell = data;
    data = EMPTY_VALUE;
    return cell;
}

// ---- QVXMS_Attribute ----

QVXMS_Attribute::QVXMS_Attribute()
{
    Check(QVXMSAttr_New(&data));
}

// The base is default-constructed because its copy constructor is deleted; the cell starts out
// void and the library call fills it.
QVXMS_Attribute::QVXMS_Attribute(const QVXMS_Attribute& source) : QVXMS_Container()
{
    // A local cell that still points at the source's value, so that a write to the cell itself
    // cannot reach the const source.
    QVXMSData from = source.data;
    if (int result = QVXMSAttr_Copy(&from, &data); result != QVXMS_OK) {
        data = EMPTY_VALUE;
        throw result;
    }
}

QVXMS_Attribute::QVXMS_Attribute(const QVXMSData& cell)
{
    // Takes the pointer without duplicating the value. The caller must not free the cell or wrap
    // it a second time, since both destructors would then delete the same value.
    data = cell;
}

QVXMS_Attribute::~QVXMS_Attribute()
{
    Free_Cell(data);
}

void QVXMS_Attribute::Get(uint32_t type, void* buffer, int32_t* size)
{
    Check(QVXMSAttr_Get(&data, type, buffer, size));
}

void QVXMS_Attribute::Set(uint32_t type, const void* bytes, int32_t size)
{
    Check(QVXMSAttr_Set(&data, type, bytes, size));
}

void QVXMS_Attribute::SetString(uint32_t key, const char* text)
{
    Check(QVXMSUtil_SetString(&data, key, text));
}

void QVXMS_Attribute::SetInt(uint32_t key, int32_t value)
{
    Check(QVXMSUtil_SetInt(&data, key, value));
}

void QVXMS_Attribute::SetLong(uint32_t key, SignedInt64_Struct value)
{
    Check(QVXMSUtil_SetLong(&data, key, value));
}

void QVXMS_Attribute::SetFloat(uint32_t key, float value)
{
    Check(QVXMSUtil_SetFloat(&data, key, value));
}

void QVXMS_Attribute::SetBool(uint32_t key, bool value)
{
    Check(QVXMSUtil_SetBool(&data, key, value ? 1 : 0));
}

void QVXMS_Attribute::SetType(uint32_t key, uint32_t value)
{
    Check(QVXMSUtil_SetType(&data, key, value));
}

void QVXMS_Attribute::GetString(uint32_t key, char* buffer, int32_t* size)
{
    Check(QVXMSUtil_GetString(&data, key, buffer, size));
}

int32_t QVXMS_Attribute::GetInt(uint32_t key)
{
    // The 0 is only a start value: when the call fails, Check throws, so a caller never receives
    // it in place of a result. The other typed getters work the same way.
    int32_t value = 0;
    Check(QVXMSUtil_GetInt(&data, key, &value));
    return value;
}

SignedInt64_Struct QVXMS_Attribute::GetLong(uint32_t key)
{
    SignedInt64_Struct value = {0, 0};
    Check(QVXMSUtil_GetLong(&data, key, &value));
    return value;
}

float QVXMS_Attribute::GetFloat(uint32_t key)
{
    float value = 0.0f;
    Check(QVXMSUtil_GetFloat(&data, key, &value));
    return value;
}

bool QVXMS_Attribute::GetBool(uint32_t key)
{
    // The library writes an int, which a bool could not receive through its address. Any nonzero
    // number counts as true, so 2 gives true as well as 1.
    int value = 0;
    Check(QVXMSUtil_GetBool(&data, key, &value));
    return value != 0;
}

uint32_t QVXMS_Attribute::GetType(uint32_t key)
{
    uint32_t value = 0;
    Check(QVXMSUtil_GetType(&data, key, &value));
    return value;
}

// ---- QVXMS_List ----

QVXMS_List::QVXMS_List()
{
    Check(QVXMSAttrList_New(&data));
}

QVXMS_List::QVXMS_List(const QVXMS_List& source) : QVXMS_Container()
{
    QVXMSData from = source.data;
    if (int result = QVXMSAttrList_Copy(&from, &data); result != QVXMS_OK) {
        data = EMPTY_VALUE;
        throw result;
    }
}

QVXMS_List::QVXMS_List(const QVXMSData& cell)
{
    data = cell;
}

QVXMS_List::~QVXMS_List()
{
    // The type is read from the cell, not assumed from the class. After DetachData the cell is
    // void and takes the second branch, where Free_Cell does nothing.
    if (data.Type_Code == QVXMS_TYPE_LIST)
        QVXMSAttrList_Delete(&data);
    else
        Free_Cell(data);
}

void QVXMS_List::Append(QVXMS_Container& element)
{
    // The order matters: a failing append throws before the detach, so the element keeps its value
    // and still frees it. After a success the list holds the value, and an element that kept it
    // too would free it a second time.
    Check(QVXMSAttrList_Append(&data, element.Data()));
    element.DetachData();
}

void QVXMS_List::GetNth(int32_t n, QVXMS_Container& element)
{
    // The new value is fetched into a local cell, so a failing call leaves the element's old value
    // untouched. Only after a success is the old value deleted and the cell overwritten.
    QVXMSData copy = EMPTY_VALUE;
    Check(QVXMSAttrList_GetNth(&data, n, &copy));
    QVXMSAttr_Delete(element.Data());
    *element.Data() = copy;
}

void QVXMS_List::SetNth(int32_t n, QVXMS_Container& element)
{
    Check(QVXMSAttrList_SetNth(&data, n, element.Data()));
    element.DetachData();
}

void QVXMS_List::RemoveNth(int32_t n)
{
    Check(QVXMSAttrList_RemoveNth(&data, n));
}

void QVXMS_List::Clear()
{
    Check(QVXMSAttrList_Clear(&data));
}

// ---- QVXMS_Object ----

QVXMS_Object::QVXMS_Object(uint32_t object_class)
{
    if (int result = QVXMSObject_New(&data, object_class); result != QVXMS_OK) {
        QVXMSObject_Delete(&data);
        Empty_Object(data);
        throw result;
    }
}

QVXMS_Object::QVXMS_Object(const QVXMS_Object& source) : QVXMS_Container()
{
    QVXMSData from = source.data;
    if (int result = QVXMSObject_Copy(&from, &data); result != QVXMS_OK) {
        Empty_Object(data);
        throw result;
    }
}

QVXMS_Object::QVXMS_Object(const QVXMSData& cell)
{
    data = cell;
}

QVXMS_Object::~QVXMS_Object()
{
    if (data.Type_Code == QVXMS_TYPE_OBJECT)
        QVXMSObject_Delete(&data);
    else
        Free_Cell(data);
}

void QVXMS_Object::Get(QVXMS_Container& value, uint32_t key)
{
    QVXMSData copy = EMPTY_VALUE;
    // A failure throws here, before `value` has been changed.
    Check(QVXMSObject_Get(&data, &copy, key));
    QVXMSAttr_Delete(value.Data());
    *value.Data() = copy;
}

void QVXMS_Object::Set(QVXMS_Container& value, uint32_t key)
{
    // As in the list, the value is detached only once the object has accepted it.
    Check(QVXMSObject_Set(&data, value.Data(), key));
    value.DetachData();
}

void QVXMS_Object::Remove(uint32_t key)
{
    Check(QVXMSObject_Remove(&data, key));
}

void QVXMS_Object::Exist(uint32_t key)
{
    Check(QVXMSObject_Exist(&data, key));
}

// ---- QVXMS_Message ----

QVXMS_Message::QVXMS_Message(uint32_t object_class, uint32_t message_class, uint32_t identifier)
    : QVXMS_Object(object_class)
{
    // The base part is complete by now, so a throw from here runs the destructor of QVXMS_Object,
    // which deletes the new object.
    Check(QVXMSMsg_SetupMessage(&data, message_class, identifier));
}

QVXMS_Message::QVXMS_Message(const QVXMS_Message& source) : QVXMS_Object(source) {}

QVXMS_Message::QVXMS_Message(const QVXMSData& cell) : QVXMS_Object(cell) {}

QVXMS_Message::~QVXMS_Message()
{
    if (data.Type_Code == QVXMS_TYPE_OBJECT)
        QVXMSObject_Delete(&data);
}

uint32_t QVXMS_Message::GetClass()
{
    uint32_t value = 0;
    Check(QVXMSMsg_GetMessageClass(&data, &value));
    return value;
}

uint32_t QVXMS_Message::GetIdentifier()
{
    uint32_t value = 0;
    Check(QVXMSMsg_GetMessageIdentifier(&data, &value));
    return value;
}

void QVXMS_SendMessage(QVXMS_Container& message, QVXMS_Container* reply, int mode)
{
    Check(QVXMS_Send(message.Data(), reply != nullptr ? reply->Data() : nullptr, mode));
    // Without the detach, the caller's wrapper would free a value that the queue still holds. A
    // failed send has already thrown above, so the message then stays with the caller.
    if (mode == QVXMS_SEND_QUEUE || mode == QVXMS_SEND_QUEUE_REPLY)
        message.DetachData();
    if (mode == QVXMS_SEND_QUEUE_REPLY && reply != nullptr)
        reply->DetachData();
}
