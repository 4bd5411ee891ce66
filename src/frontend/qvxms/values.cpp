// Values and lists of the message system, and the typed utilities that set and get attributes.
#include "frontend/qvxms/internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace qvxms_detail;

// ---- Values ----

int QVXMSAttr_New(QVXMSData* value)
{
    if (!Initialized() || value == nullptr)
        return QVXMS_ERR_PARAM;
    *value = EMPTY_VALUE;
    return QVXMS_OK;
}

int QVXMSAttr_Set(QVXMSData* value, uint32_t type, const void* bytes, int32_t size)
{
    if (!Initialized() || value == nullptr || bytes == nullptr || size < 0)
        return QVXMS_ERR_PARAM;
    if (value->Value_Ptr != nullptr || value->Value_Size != 0)
        return QVXMS_ERR_PARAM;  // only an empty cell takes a value
    void* block = nullptr;
    if (size > 0) {
        block = std::malloc(size_t(size));
        if (!Assert(block != nullptr, "QVXMSAttr_Set failed, out of memory"))
            return QVXMS_ERR_MEMORY;
        std::memcpy(block, bytes, size_t(size));
    }
    *value = {type, size, block};
    return QVXMS_OK;
}

int QVXMSAttr_Get(QVXMSData* value, uint32_t type, void* buffer, int32_t* size)
{
    if (!Initialized() || value == nullptr || size == nullptr || *size < 0)
        return QVXMS_ERR_PARAM;
    if (value->Type_Code != type)
        return QVXMS_ERR_TYPE;
    if (*size < value->Value_Size) {
        *size = value->Value_Size;
        return QVXMS_ERR_BUFFER;
    }
    if (value->Value_Size > 0) {
        if (buffer == nullptr || value->Value_Ptr == nullptr)
            return QVXMS_ERR_PARAM;
        std::memcpy(buffer, value->Value_Ptr, size_t(value->Value_Size));
    }
    *size = value->Value_Size;
    return QVXMS_OK;
}

int32_t QVXMSAttr_Size(QVXMSData* value)
{
    if (!Initialized() || value == nullptr)
        return QVXMS_ERR_PARAM;
    return value->Value_Size;
}

uint32_t QVXMSAttr_Type(QVXMSData* value)
{
    if (!Initialized() || value == nullptr)
        return QVXMS_TYPE_VOID;
    return value->Type_Code;
}

int QVXMSAttr_Copy(QVXMSData* source, QVXMSData* destination)
{
    if (!Initialized() || source == nullptr || destination == nullptr)
        return QVXMS_ERR_PARAM;
    if (source->Type_Code == QVXMS_TYPE_OBJECT || source->Type_Code == QVXMS_TYPE_LOCKED)
        return QVXMSObject_Copy(source, destination);
    if (source->Type_Code == QVXMS_TYPE_LIST)
        return QVXMSAttrList_Copy(source, destination);
    if (source->Value_Size < 0 || (source->Value_Size > 0 && source->Value_Ptr == nullptr))
        return QVXMS_ERR_PARAM;
    void* block = nullptr;
    if (source->Value_Size > 0) {
        block = std::malloc(size_t(source->Value_Size));
        if (!Assert(block != nullptr, "QVXMSAttr_Copy failed, out of memory"))
            return QVXMS_ERR_MEMORY;
        std::memcpy(block, source->Value_Ptr, size_t(source->Value_Size));
    }
    *destination = {source->Type_Code, source->Value_Size, block};
    return QVXMS_OK;
}

int QVXMSAttr_Delete(QVXMSData* value)
{
    if (!Initialized() || value == nullptr)
        return QVXMS_ERR_PARAM;
    switch (value->Type_Code) {
    case QVXMS_TYPE_LOCKED:
        return QVXMS_LOCKED;
    case QVXMS_TYPE_OBJECT:
        if (int result = QVXMSObject_Delete(value); result != QVXMS_OK)
            return result;
        break;
    case QVXMS_TYPE_LIST:
        if (int result = QVXMSAttrList_Delete(value); result != QVXMS_OK)
            return result;
        break;
    default:
        std::free(value->Value_Ptr);
        break;
    }
    *value = EMPTY_VALUE;
    return QVXMS_OK;
}

// ---- Lists ----

int QVXMSAttrList_New(QVXMSData* list)
{
    if (!Initialized() || list == nullptr)
        return QVXMS_ERR_PARAM;
    *list = {QVXMS_TYPE_LIST, 0, nullptr};
    return QVXMS_OK;
}

int QVXMSAttrList_Append(QVXMSData* list, QVXMSData* value)
{
    if (int check = Check_List(list); check != QVXMS_OK)
        return check;
    if (value == nullptr)
        return QVXMS_OK;
    if (list->Value_Size < 0 || (list->Value_Size > 0 && list->Value_Ptr == nullptr))
        return QVXMS_ERR_PARAM;
    const size_t bytes = list->Value_Size < INT32_MAX ? List_Bytes(size_t(list->Value_Size) + 1) : 0;
    void* grown = bytes != 0 ? std::realloc(list->Value_Ptr, bytes) : nullptr;
    if (!Assert(grown != nullptr, "QVXMSAttrList_Append failed, out of memory"))
        return QVXMS_ERR_MEMORY;  // the list is unchanged and the value stays the caller's
    list->Value_Ptr = grown;
    Elements(list)[list->Value_Size] = *value;
    list->Value_Size++;
    return QVXMS_OK;
}

int QVXMSAttrList_GetNth(QVXMSData* list, int32_t n, QVXMSData* value)
{
    if (int check = Check_List(list); check != QVXMS_OK)
        return check;
    if (value == nullptr || list->Value_Ptr == nullptr || n < 1 || n > list->Value_Size)
        return QVXMS_ERR_PARAM;
    return QVXMSAttr_Copy(&Elements(list)[n - 1], value);
}

int QVXMSAttrList_SetNth(QVXMSData* list, int32_t n, QVXMSData* value)
{
    if (int check = Check_List(list); check != QVXMS_OK)
        return check;
    if (value == nullptr || list->Value_Ptr == nullptr || n < 1 || n > list->Value_Size)
        return QVXMS_ERR_PARAM;
    QVXMSAttr_Delete(&Elements(list)[n - 1]);
    Elements(list)[n - 1] = *value;
    return QVXMS_OK;
}

int QVXMSAttrList_RemoveNth(QVXMSData* list, int32_t n)
{
    if (int check = Check_List(list); check != QVXMS_OK)
        return check;
    if (list->Value_Ptr == nullptr || n < 1 || n > list->Value_Size)
        return QVXMS_ERR_PARAM;
    QVXMSData* elements = Elements(list);
    QVXMSAttr_Delete(&elements[n - 1]);
    std::memmove(&elements[n - 1], &elements[n], size_t(list->Value_Size - n) * sizeof(QVXMSData));
    list->Value_Size--;
    if (list->Value_Size == 0) {
        std::free(list->Value_Ptr);
        list->Value_Ptr = nullptr;
        return QVXMS_OK;
    }
    void* shrunk = std::realloc(list->Value_Ptr, size_t(list->Value_Size) * sizeof(QVXMSData));
    if (!Assert(shrunk != nullptr, "QVXMSAttrList_RemoveNth failed, out of memory"))
        return QVXMS_ERR_MEMORY;  // the element is gone; the larger array stays valid
    list->Value_Ptr = shrunk;
    return QVXMS_OK;
}

int QVXMSAttrList_Remove(QVXMSData* list)
{
    if (int check = Check_List(list); check != QVXMS_OK)
        return check;
    if (list->Value_Size < 1)
        return QVXMS_ERR_PARAM;
    return QVXMSAttrList_RemoveNth(list, list->Value_Size);
}

int QVXMSAttrList_Clear(QVXMSData* list)
{
    if (int check = Check_List(list); check != QVXMS_OK)
        return check;
    if (list->Value_Ptr == nullptr || list->Value_Size <= 0)
        return QVXMS_ERR_PARAM;
    QVXMSData* elements = Elements(list);
    for (int32_t i = list->Value_Size - 1; i >= 0; i--)
        Assert(QVXMSAttr_Delete(&elements[i]) == QVXMS_OK,
               "QVXMSAttr_Delete in QVXMSAttrList_Clear failed. Possible memory leak.");
    std::free(elements);
    *list = EMPTY_VALUE;
    return QVXMS_OK;
}

int QVXMSAttrList_Delete(QVXMSData* list)
{
    if (int check = Check_List(list); check != QVXMS_OK)
        return check;
    if (list->Value_Ptr != nullptr && list->Value_Size > 0)
        QVXMSAttrList_Clear(list);
    else
        std::free(list->Value_Ptr);
    *list = EMPTY_VALUE;
    return QVXMS_OK;
}

int QVXMSAttrList_Count(QVXMSData* list, int32_t* count)
{
    if (!Initialized() || list == nullptr || count == nullptr || list->Type_Code != QVXMS_TYPE_LIST)
        return QVXMS_ERR_PARAM;
    *count = list->Value_Size;
    return QVXMS_OK;
}

int QVXMSAttrList_Copy(QVXMSData* source, QVXMSData* destination)
{
    if (int check = Check_List(source); check != QVXMS_OK)
        return check;
    if (destination == nullptr || source->Value_Size < 0 || (source->Value_Size > 0 && source->Value_Ptr == nullptr))
        return QVXMS_ERR_PARAM;
    const int32_t count = source->Value_Size;
    if (count == 0) {
        *destination = {QVXMS_TYPE_LIST, 0, nullptr};
        return QVXMS_OK;
    }
    const size_t bytes = List_Bytes(size_t(count));
    auto* copies = bytes != 0 ? static_cast<QVXMSData*>(std::malloc(bytes)) : nullptr;
    if (!Assert(copies != nullptr, "QVXMSAttrList_Copy failed, out of memory"))
        return QVXMS_ERR_PARAM;
    for (int32_t i = 0; i < count; i++) {
        copies[i] = EMPTY_VALUE;
        if (QVXMSAttr_Copy(&Elements(source)[i], &copies[i]) != QVXMS_OK) {
            for (int32_t j = i - 1; j >= 0; j--)
                QVXMSAttr_Delete(&copies[j]);
            std::free(copies);
            return QVXMS_ERR_COPY;
        }
    }
    *destination = {QVXMS_TYPE_LIST, count, copies};
    return QVXMS_OK;
}

// ---- Typed utilities ----

int QVXMSUtil_SetString(QVXMSData* object, uint32_t key, const char* text)
{
    if (text == nullptr)
        return QVXMS_ERR_PARAM;
    const size_t length = std::strlen(text);
    if (!Assert(length < size_t(INT32_MAX), "QVXMSAttr_Set failed, out of memory"))
        return QVXMS_ERR_MEMORY;
    return Set_Value(object, key, QVXMS_TYPE_C_STRING, text, int32_t(length + 1));
}

int QVXMSUtil_SetInt(QVXMSData* object, uint32_t key, int32_t value)
{
    return Set_Value(object, key, QVXMS_TYPE_INT, &value, 4);
}

int QVXMSUtil_SetLong(QVXMSData* object, uint32_t key, SignedInt64_Struct value)
{
    return Set_Value(object, key, QVXMS_TYPE_LONG, &value, int32_t(sizeof value));
}

int QVXMSUtil_SetFloat(QVXMSData* object, uint32_t key, float value)
{
    return Set_Value(object, key, QVXMS_TYPE_FLOAT, &value, 4);
}

int QVXMSUtil_SetBool(QVXMSData* object, uint32_t key, int value)
{
    const unsigned char byte = value != 0 ? 0xFF : 0;
    return Set_Value(object, key, QVXMS_TYPE_BOOL, &byte, 1);
}

int QVXMSUtil_SetType(QVXMSData* object, uint32_t key, uint32_t value)
{
    return Set_Value(object, key, QVXMS_TYPE_TYPE, &value, 4);
}

int QVXMSUtil_GetString(QVXMSData* object, uint32_t key, char* buffer, int32_t* size)
{
    if (size == nullptr)
        return QVXMS_ERR_PARAM;
    QVXMSData copy = EMPTY_VALUE;
    int result = QVXMSObject_Get(object, &copy, key);
    if (result != QVXMS_OK)
        return result;
    result = QVXMSAttr_Get(&copy, QVXMS_TYPE_C_STRING, buffer, size);
    QVXMSAttr_Delete(&copy);
    return result;
}

int QVXMSUtil_GetText(QVXMSData* object, uint32_t key, std::string& text)
{
    QVXMSData copy = EMPTY_VALUE;
    int result = QVXMSObject_Get(object, &copy, key);
    if (result != QVXMS_OK)
        return result;
    if (copy.Type_Code != QVXMS_TYPE_C_STRING) {
        result = QVXMS_ERR_TYPE;
    } else {
        const char* bytes = static_cast<const char*>(copy.Value_Ptr);
        text.assign(bytes != nullptr ? bytes : "", bytes != nullptr ? strnlen(bytes, size_t(copy.Value_Size)) : 0);
    }
    QVXMSAttr_Delete(&copy);
    return result;
}

int QVXMSUtil_GetInt(QVXMSData* object, uint32_t key, int32_t* value)
{
    return Get_Fixed(object, key, QVXMS_TYPE_INT, value, 4);
}

int QVXMSUtil_GetLong(QVXMSData* object, uint32_t key, SignedInt64_Struct* value)
{
    return Get_Fixed(object, key, QVXMS_TYPE_LONG, value, int32_t(sizeof(SignedInt64_Struct)));
}

int QVXMSUtil_GetFloat(QVXMSData* object, uint32_t key, float* value)
{
    if (value == nullptr)
        return QVXMS_ERR_PARAM;
    QVXMSData copy = EMPTY_VALUE;
    int result = QVXMSObject_Get(object, &copy, key);
    if (result != QVXMS_OK)
        return result;
    float number = 0.0f;
    if (copy.Type_Code == QVXMS_TYPE_FLOAT && copy.Value_Size == 4 && copy.Value_Ptr != nullptr) {
        std::memcpy(&number, copy.Value_Ptr, 4);
    } else if (copy.Type_Code == QVXMS_TYPE_INT && copy.Value_Size == 4 && copy.Value_Ptr != nullptr) {
        int32_t whole = 0;
        std::memcpy(&whole, copy.Value_Ptr, 4);
        number = float(whole);
    } else {
        result = QVXMS_ERR_TYPE;
    }
    QVXMSAttr_Delete(&copy);
    *value = number;
    return result;
}

int QVXMSUtil_GetBool(QVXMSData* object, uint32_t key, int* value)
{
    if (value == nullptr)
        return QVXMS_ERR_PARAM;
    unsigned char byte = 0;
    const int result = Get_Fixed(object, key, QVXMS_TYPE_BOOL, &byte, 1);
    *value = result == QVXMS_OK && byte != 0 ? 1 : 0;
    return result;
}

int QVXMSUtil_GetType(QVXMSData* object, uint32_t key, uint32_t* value)
{
    return Get_Fixed(object, key, QVXMS_TYPE_TYPE, value, 4);
}
