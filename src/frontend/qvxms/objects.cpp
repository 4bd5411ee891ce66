// Objects of the message system: linked lists of keyed attributes, with their copy and dump.
#include "frontend/qvxms/internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qvxms_detail {

bool Assert(bool condition, const char* message, Source_Place where)
{
    return QVXMS_AssertFunction(condition, message, where.file_name(), long(where.line())) != 0;
}

bool Initialized(Source_Place where)
{
    return Assert(gQVXMSIsInitialized != 0, "QVXMS is not initialized", where);
}

int Check_Object(const QVXMSData* object, Source_Place where)
{
    if (!Initialized(where) || object == nullptr)
        return QVXMS_ERR_PARAM;
    if (object->Type_Code == QVXMS_TYPE_LOCKED)
        return QVXMS_LOCKED;
    if (object->Type_Code != QVXMS_TYPE_OBJECT)
        return QVXMS_ERR_TYPE;  // a string, number or list has no attribute nodes to walk
    return QVXMS_OK;
}

int Check_List(const QVXMSData* list, Source_Place where)
{
    if (!Initialized(where) || list == nullptr)
        return QVXMS_ERR_PARAM;
    if (list->Type_Code != QVXMS_TYPE_LIST)
        return QVXMS_ERR_TYPE;
    return QVXMS_OK;
}

int Get_Fixed(QVXMSData* object, uint32_t key, uint32_t type, void* out, int32_t size)
{
    if (out == nullptr)
        return QVXMS_ERR_PARAM;
    QVXMSData copy = EMPTY_VALUE;
    int result = QVXMSObject_Get(object, &copy, key);
    if (result != QVXMS_OK)
        return result;
    if (copy.Type_Code == type && copy.Value_Size < size)
        result = QVXMS_ERR_TYPE;  // too short to fill the output
    else
        result = QVXMSAttr_Get(&copy, type, out, &size);
    QVXMSAttr_Delete(&copy);
    return result;
}

int Set_Value(QVXMSData* object, uint32_t key, uint32_t type, const void* bytes, int32_t size)
{
    QVXMSData value = EMPTY_VALUE;
    int result = QVXMSAttr_Set(&value, type, bytes, size);
    if (result != QVXMS_OK)
        return result;
    result = QVXMSObject_Set(object, &value, key);
    if (result != QVXMS_OK)
        QVXMSAttr_Delete(&value);
    return result;
}

void Put_Four_CC(FILE* file, uint32_t code)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        std::fputc(int((code >> shift) & 0xFF), file);
}

}  // namespace qvxms_detail

using namespace qvxms_detail;

// ---- Objects ----

int QVXMSObject_New(QVXMSData* object, uint32_t object_class)
{
    if (!Initialized() || object == nullptr)
        return QVXMS_ERR_PARAM;
    *object = EMPTY_OBJECT;
    return QVXMSUtil_SetType(object, QVXMS_KEY_OBJECT_CLASS, object_class);
}

int QVXMSObject_Delete(QVXMSData* object)
{
    if (int check = Check_Object(object); check != QVXMS_OK)
        return check;
    {
        Object_Lock lock(object);
        QVXMSAttrNode* node = First_Node(object);
        while (node != nullptr) {
            QVXMSAttrNode* next = node->Next;
            QVXMSAttr_Delete(&node->Value);
            std::free(node);
            node = next;
        }
    }
    *object = EMPTY_OBJECT;
    return QVXMS_OK;
}

int QVXMSObject_Copy(QVXMSData* source, QVXMSData* destination)
{
    if (int check = Check_Object(source); check != QVXMS_OK)
        return check;
    if (destination == nullptr)
        return QVXMS_ERR_PARAM;
    if (Find_Node(source, QVXMS_KEY_OBJECT_CLASS) == nullptr)
        return QVXMS_ERR_COPY;

    // The copy keeps the order of the attributes, the class among them.
    *destination = EMPTY_OBJECT;
    QVXMSAttrNode* last = nullptr;
    for (const QVXMSAttrNode* from = First_Node(source); from != nullptr; from = from->Next) {
        auto* node = static_cast<QVXMSAttrNode*>(std::malloc(sizeof(QVXMSAttrNode)));
        if (!Assert(node != nullptr, "QVXMSObject_Copy failed, out of memory")) {
            QVXMSObject_Delete(destination);
            return QVXMS_ERR_MEMORY;
        }
        *node = {last, nullptr, from->Key, EMPTY_VALUE};
        if (int result = QVXMSAttr_Copy(const_cast<QVXMSData*>(&from->Value), &node->Value); result != QVXMS_OK) {
            std::free(node);
            QVXMSObject_Delete(destination);
            return result;
        }
        if (last != nullptr)
            last->Next = node;
        else
            destination->Value_Ptr = node;
        last = node;
        destination->Value_Size++;
    }
    return QVXMS_OK;
}

int QVXMSObject_Set(QVXMSData* object, QVXMSData* value, uint32_t key)
{
    if (int check = Check_Object(object); check != QVXMS_OK)
        return check;
    if (value == nullptr || value == object)
        return QVXMS_ERR_PARAM;
    Object_Lock lock(object);
    if (QVXMSAttrNode* node = Find_Node(object, key); node != nullptr) {
        QVXMSAttr_Delete(&node->Value);
        node->Value = *value;
        return QVXMS_OK;
    }
    auto* node =
        object->Value_Size < INT32_MAX ? static_cast<QVXMSAttrNode*>(std::malloc(sizeof(QVXMSAttrNode))) : nullptr;
    if (!Assert(node != nullptr, "QVXMSObject_Set failed, out of memory"))
        return QVXMS_ERR_MEMORY;
    // The newest attribute stands first.
    *node = {nullptr, First_Node(object), key, *value};
    if (node->Next != nullptr)
        node->Next->Previous = node;
    object->Value_Ptr = node;
    object->Value_Size++;
    return QVXMS_OK;
}

int QVXMSObject_Get(QVXMSData* object, QVXMSData* value, uint32_t key)
{
    if (int check = Check_Object(object); check != QVXMS_OK)
        return check;
    if (value == nullptr)
        return QVXMS_ERR_PARAM;
    Object_Lock lock(object);
    QVXMSAttrNode* node = Find_Node(object, key);
    if (node == nullptr)
        return QVXMS_ERR_PARAM;
    return QVXMSAttr_Copy(&node->Value, value);
}

int QVXMSObject_Remove(QVXMSData* object, uint32_t key)
{
    if (int check = Check_Object(object); check != QVXMS_OK)
        return check;
    Object_Lock lock(object);
    QVXMSAttrNode* node = Find_Node(object, key);
    if (node == nullptr)
        return QVXMS_ERR_PARAM;
    Unlink_Node(object, node);
    QVXMSAttr_Delete(&node->Value);
    std::free(node);
    return QVXMS_OK;
}

int QVXMSObject_Exist(QVXMSData* object, uint32_t key)
{
    if (int check = Check_Object(object); check != QVXMS_OK)
        return check;
    Object_Lock lock(object);
    return Find_Node(object, key) != nullptr ? 0 : 1;
}

int QVXMSObject_Count(QVXMSData* object, int32_t* count)
{
    if (int check = Check_Object(object); check != QVXMS_OK)
        return check;
    if (count == nullptr)
        return QVXMS_ERR_PARAM;
    Object_Lock lock(object);
    *count = object->Value_Size;
    return QVXMS_OK;
}

QVXMSAttrNode* QVXMSObject_Find(QVXMSData* object, uint32_t key)
{
    if (Check_Object(object) != QVXMS_OK)
        return nullptr;
    return Find_Node(object, key);
}

void QVXMSObject_DumpSpace(FILE* file)
{
    for (int i = 0; i < gQVXMSDumpLevel; i++)
        std::fputs("  ", file);
}

int QVXMSObject_Dump(FILE* file, QVXMSData* object)
{
    if (!Initialized() || file == nullptr || object == nullptr)
        return QVXMS_ERR_PARAM;
    if (object->Type_Code != QVXMS_TYPE_OBJECT && object->Type_Code != QVXMS_TYPE_LOCKED)
        return QVXMS_ERR_TYPE;
    QVXMSObject_DumpSpace(file);
    std::fputs("Object ", file);
    Put_Four_CC(file, object->Type_Code);
    std::fputc('\n', file);
    QVXMSObject_DumpSpace(file);
    std::fputs("{\n", file);
    gQVXMSDumpLevel++;
    for (QVXMSAttrNode* node = First_Node(object); node != nullptr; node = node->Next) {
        if (node->Value.Type_Code == QVXMS_TYPE_OBJECT || node->Value.Type_Code == QVXMS_TYPE_LOCKED) {
            QVXMSObject_Dump(file, &node->Value);
            continue;
        }
        QVXMSObject_DumpSpace(file);
        Put_Four_CC(file, node->Key);
        std::fputs(" = ", file);
        QVXMSObject_DumpAttr(file, &node->Value);
    }
    gQVXMSDumpLevel--;
    QVXMSObject_DumpSpace(file);
    std::fputs("}\n", file);
    return QVXMS_OK;
}

int QVXMSObject_DumpAttr(FILE* file, QVXMSData* value)
{
    if (!Initialized() || file == nullptr || value == nullptr)
        return QVXMS_ERR_PARAM;
    std::fputc('(', file);
    Put_Four_CC(file, value->Type_Code);
    std::fputs(") ", file);

    const auto* bytes = static_cast<const unsigned char*>(value->Value_Ptr);
    auto has_bytes = [&](int32_t size) { return bytes != nullptr && value->Value_Size >= size; };
    switch (value->Type_Code) {
    case QVXMS_TYPE_BOOL:
        std::fputs(has_bytes(1) && bytes[0] != 0 ? "true\n" : "false\n", file);
        break;
    case QVXMS_TYPE_C_STRING: {
        const size_t length =
            has_bytes(1) ? strnlen(reinterpret_cast<const char*>(bytes), size_t(value->Value_Size)) : 0;
        std::fputc('"', file);
        std::fwrite(bytes, 1, length, file);
        std::fputs("\"\n", file);
        break;
    }
    case QVXMS_TYPE_INT: {
        int32_t number = 0;
        if (has_bytes(4))
            std::memcpy(&number, bytes, 4);
        std::fprintf(file, "%d\n", int(number));
        break;
    }
    case QVXMS_TYPE_LONG: {
        SignedInt64_Struct number = {0, 0};
        if (has_bytes(int32_t(sizeof number)))
            std::memcpy(&number, bytes, sizeof number);
        std::fprintf(file, "%.8x%.8x\n", unsigned(number.High_Word), unsigned(number.Low_Word));
        break;
    }
    case QVXMS_TYPE_FLOAT: {
        float number = 0.0f;
        if (has_bytes(4))
            std::memcpy(&number, bytes, 4);
        std::fprintf(file, "%f\n", double(number));
        break;
    }
    case QVXMS_TYPE_TYPE: {
        uint32_t code = 0;
        if (has_bytes(4))
            std::memcpy(&code, bytes, 4);
        std::fputc('\'', file);
        Put_Four_CC(file, code);
        std::fputs("'\n", file);
        break;
    }
    case QVXMS_TYPE_LIST: {
        std::fputs("List\n", file);
        QVXMSObject_DumpSpace(file);
        std::fputs("{\n", file);
        gQVXMSDumpLevel++;
        for (int32_t i = 0; value->Value_Ptr != nullptr && i < value->Value_Size; i++) {
            QVXMSData* element = &Elements(value)[i];
            if (element->Type_Code == QVXMS_TYPE_OBJECT || element->Type_Code == QVXMS_TYPE_LOCKED) {
                QVXMSObject_Dump(file, element);
            } else {
                QVXMSObject_DumpSpace(file);
                QVXMSObject_DumpAttr(file, element);
            }
        }
        gQVXMSDumpLevel--;
        QVXMSObject_DumpSpace(file);
        std::fputs("}\n", file);
        break;
    }
    default:
        break;
    }
    return QVXMS_OK;
}
