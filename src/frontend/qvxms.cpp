// The message system: value cells, objects as linked lists of keyed attributes, lists as arrays of cells,
// and the delivery of messages to registered handlers, at once or through a ring of pending messages.
// The library allocates from the C library directly and never ends the program: every failure is a result.
#include "frontend/qvxms.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <source_location>

// Stores typed values in cells whose type code decides how to read them: Value_Size counts bytes
// for a plain value, attributes for an object and elements for a list, while Value_Ptr leads to
// the block, the first node or the array. Setters move a cell in by plain assignment and getters
// hand out deep copies. A message is an object that QVXMS_Send either delivers at once through
// QVXMS_Receive or parks in the ring that QVXMS_ProcessMessages empties one message per call.
// QVXMS_Initialize must come first, since operations test the count below, and installing a
// handler creates the thread node that holds the ring.
int gQVXMSIsInitialized = 0;
// Head of the chain of thread nodes. It is either allocated by QVXMS_Initialize or handed in by
// its caller, and it goes back to null when the count reaches zero.
QVXMSThreadDataRoot* gQVXMSThreadDataRoot = nullptr;
// Nesting depth of the dump functions. Every raise is paired with a lowering in the same function,
// so the indentation is back at its old depth when a dump ends.
int gQVXMSDumpLevel = 0;

namespace {

constexpr QVXMSData EMPTY_OBJECT = {QVXMS_TYPE_OBJECT, 0, nullptr};
// The state in which QVXMSAttr_Set accepts a cell: no pointer and size zero. Deleting a value
// brings its cell back to this state.
constexpr QVXMSData EMPTY_VALUE = {QVXMS_TYPE_VOID, 0, nullptr};

bool Root_Is_Ours = false;  // the root was allocated here, so deinitialising frees it

// Reports a failed condition on stderr and passes the answer on, so callers can write the check
// and the early return in one line. The default argument is evaluated at the call, so the message
// names the caller's file and line.
bool Assert(bool condition, const char* message, std::source_location where = std::source_location::current())
{
    return QVXMS_AssertFunction(condition, message, where.file_name(), long(where.line())) != 0;
}

// Handing `where` through keeps the reported position at the function that asked, not at this
// helper.
bool Initialized(std::source_location where = std::source_location::current())
{
    return Assert(gQVXMSIsInitialized != 0, "QVXMS is not initialized", where);
}

// The checks that open every object operation; QVXMS_OK to go on.
int Check_Object(const QVXMSData* object, std::source_location where = std::source_location::current())
{
    if (!Initialized(where) || object == nullptr)
        return QVXMS_ERR_PARAM;
    // A locked object gets its own result, ahead of the general type test, so a nested call on an
    // object already in use can be told from a call on the wrong kind of value.
    if (object->Type_Code == QVXMS_TYPE_LOCKED)
        return QVXMS_LOCKED;
    if (object->Type_Code != QVXMS_TYPE_OBJECT)
        return QVXMS_ERR_TYPE;  // a string, number or list has no attribute nodes to walk
    return QVXMS_OK;
}

int Check_List(const QVXMSData* list, std::source_location where = std::source_location::current())
{
    if (!Initialized(where) || list == nullptr)
        return QVXMS_ERR_PARAM;
    if (list->Type_Code != QVXMS_TYPE_LIST)
        return QVXMS_ERR_TYPE;
    return QVXMS_OK;
}

// Marks an object as being changed for as long as one operation walks its attributes.
class Object_Lock
{
public:
    // Needs an object that has just passed Check_Object: the destructor writes the object type
    // back without looking, so locking a list or a string would turn it into an object with a
    // wrong payload.
    explicit Object_Lock(QVXMSData* object) : object(object) { object->Type_Code = QVXMS_TYPE_LOCKED; }
    ~Object_Lock() { object->Type_Code = QVXMS_TYPE_OBJECT; }
    // A copied lock would unlock the object when the first of the two ends, while the other still
    // counts on it.
    Object_Lock(const Object_Lock&) = delete;
    Object_Lock& operator=(const Object_Lock&) = delete;

private:
    QVXMSData* object;
};

QVXMSAttrNode* First_Node(const QVXMSData* object)
{
    return static_cast<QVXMSAttrNode*>(object->Value_Ptr);
}

QVXMSData* Elements(const QVXMSData* list)
{
    return static_cast<QVXMSData*>(list->Value_Ptr);
}

// Makes no type check, so it also works while an Object_Lock is held. The first match is enough,
// because QVXMSObject_Set replaces the value of a key that is already there and so keeps keys
// unique.
QVXMSAttrNode* Find_Node(const QVXMSData* object, uint32_t key)
{
    for (QVXMSAttrNode* node = First_Node(object); node != nullptr; node = node->Next)
        if (node->Key == key)
            return node;
    return nullptr;
}

// Takes the node out of the chain and the count but frees nothing; the caller still has to release
// the value and the node.
void Unlink_Node(QVXMSData* object, QVXMSAttrNode* node)
{
    // A node without a predecessor is the first one, so the object's own pointer has to move on
    // instead of a neighbour's.
    if (node->Previous != nullptr)
        node->Previous->Next = node->Next;
    else
        object->Value_Ptr = node->Next;
    if (node->Next != nullptr)
        node->Next->Previous = node->Previous;
    object->Value_Size--;
}

// The bytes of a list of `count` cells, or 0 when that does not fit a size_t.
size_t List_Bytes(size_t count)
{
    // Dividing the limit instead of multiplying first keeps the test itself from wrapping around.
    return count > SIZE_MAX / sizeof(QVXMSData) ? 0 : count * sizeof(QVXMSData);
}

// A fixed-size value of the given type under `key`, copied into `out` (`size` bytes).
int Get_Fixed(QVXMSData* object, uint32_t key, uint32_t type, void* out, int32_t size)
{
    if (out == nullptr)
        return QVXMS_ERR_PARAM;
    QVXMSData copy = EMPTY_VALUE;
    // The copy is a deep one and belongs to this function, hence the delete before the result is
    // returned.
    int result = QVXMSObject_Get(object, &copy, key);
    if (result != QVXMS_OK)
        return result;
    // QVXMSAttr_Get accepts a value shorter than the buffer and would leave the rest of `out`
    // unset. With size 4, a stored value of 2 bytes is refused here, while one of 8 bytes gets
    // QVXMS_ERR_BUFFER from QVXMSAttr_Get.
    if (copy.Type_Code == type && copy.Value_Size < size)
        result = QVXMS_ERR_TYPE;  // too short to fill the output
    else
        result = QVXMSAttr_Get(&copy, type, out, &size);
    QVXMSAttr_Delete(&copy);
    return result;
}

// Builds a cell on the heap and moves it into the object. QVXMSObject_Set takes the cell over only
// when it succeeds, so after a failure the block is still owned here and has to be released.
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
    // Writes the highest byte first, so the code 0x41424344 comes out as ABCD.
    for (int shift = 24; shift >= 0; shift -= 8)
        std::fputc(int((code >> shift) & 0xFF), file);
}

// Hands a message to its handler. In mode 2 the reply then goes to the queue, which owns it from then on.
int Deliver(QVXMSData* message, QVXMSData* reply, int mode, bool& reply_queued)
{
    // Cleared before the first early return, so that on every failure the reply still counts as
    // the caller's.
    reply_queued = false;
    if (!Initialized() || message == nullptr)
        return QVXMS_ERR_PARAM;
    if (message->Type_Code == QVXMS_TYPE_LOCKED)
        return QVXMS_LOCKED;

    uint32_t message_class = 0;
    uint32_t identifier = 0;
    // Class and identifier are ordinary attributes of the message; a message that lacks one of
    // them ends here with the getter's result and reaches no handler.
    int result = QVXMSMsg_GetMessageClass(message, &message_class);
    if (result != QVXMS_OK)
        return result;
    result = QVXMSMsg_GetMessageIdentifier(message, &identifier);
    if (result != QVXMS_OK)
        return result;

    QVXMSThreadDataNode* node = QVXMS_FindThreadDataNode(nullptr);
    if (node == nullptr)
        return QVXMS_ERR_NO_THREAD;

    // The most recently installed handler comes first.
    QVXMSReceiveHandlerNode* handler = node->First_Handler;
    // The class must match exactly, while a handler installed with QVXMS_TYPE_ANY takes every
    // identifier of its class. Since the newest stands first, a later catch-all handler hides an
    // earlier one for a specific identifier.
    while (handler != nullptr &&
           !(handler->Message_Class == message_class &&
             (handler->Message_Identifier == identifier || handler->Message_Identifier == QVXMS_TYPE_ANY)))
        handler = handler->Next;
    if (handler == nullptr)
        return QVXMS_ERR_NO_HANDLER;
    if (handler->Handler == nullptr)
        return QVXMS_ERR_NO_FUNCTION;

    result = handler->Handler(message, reply, mode);
    if (reply == nullptr)
        return result;
    // The handler's own result travels inside the reply. This has to be written before the reply
    // is queued, because the queue takes over the cell as it is at that moment.
    QVXMSUtil_SetInt(reply, QVXMS_KEY_RESULT, result);
    if (mode != QVXMS_SEND_QUEUE_REPLY)
        return result;
    // The reply goes out as a message in its own right, so its later delivery depends on the class
    // and identifier it carries. In this mode the caller gets the result of the queueing, not that
    // of the handler.
    result = QVXMS_Send(reply, nullptr, QVXMS_SEND_QUEUE);
    reply_queued = result == QVXMS_OK;
    return result;
}

void Free_Slot(QVXMSQueueSlot& slot)
{
    // Overwrites the cells without releasing them, so whatever they held must have been moved out
    // before; on a new node they hold nothing yet.
    slot.Message = EMPTY_OBJECT;
    slot.Reply = EMPTY_OBJECT;
    slot.Mode = QVXMS_SEND_QUEUE;
}

}  // namespace

// ---- Library ----

QVXMSThreadDataRoot* QVXMS_Initialize(QVXMSThreadDataRoot* root)
{
    if (root != nullptr) {
        // A root passed in by the caller must have the layout version this code was built for,
        // since its nodes are used directly.
        if (!Assert(root->Root_Version == QVXMS_ROOT_VERSION, "QVXMS_Initialize failed, QVXMS versions not compatible"))
            return nullptr;
        // A passed root is adopted only by the first initialisation. Later calls leave the current
        // root in place and just raise the count, so the returned pointer may differ from the
        // argument.
        if (gQVXMSIsInitialized == 0) {
            gQVXMSThreadDataRoot = root;
            Root_Is_Ours = false;
        }
    } else if (gQVXMSIsInitialized == 0 || gQVXMSThreadDataRoot == nullptr) {
        // With no root given, one is allocated on the first call; further calls without a root
        // reuse it.
        auto* fresh = static_cast<QVXMSThreadDataRoot*>(std::malloc(sizeof(QVXMSThreadDataRoot)));
        if (!Assert(fresh != nullptr, "QVXMS_Initialize failed, out of memory"))
            return nullptr;
        *fresh = {QVXMS_ROOT_VERSION, nullptr};
        gQVXMSThreadDataRoot = fresh;
        Root_Is_Ours = true;
    }
    // Initialisations are counted: after two calls the count is 2, one QVXMS_Deinitialize brings
    // it to 1 and the root stays, and the second brings it to 0 and gives the root up.
    gQVXMSIsInitialized++;
    return gQVXMSThreadDataRoot;
}

int QVXMS_Deinitialize()
{
    if (!Assert(gQVXMSIsInitialized != 0, "QVXMS_Deinitialize called but QVXMS is not initialize"))
        return QVXMS_ERR_PARAM;
    // Runs before the count goes down, because removing nodes and deleting their queued messages
    // are operations that refuse to work once the count is zero. Each call unlinks the first node,
    // so the loop ends.
    while (gQVXMSThreadDataRoot != nullptr && gQVXMSThreadDataRoot->First_Node != nullptr)
        QVXMS_RemoveThreadDataNode(gQVXMSThreadDataRoot->First_Node);
    if (gQVXMSIsInitialized > 0)
        gQVXMSIsInitialized--;
    if (gQVXMSIsInitialized == 0) {
        // A root that was passed in stays with whoever allocated it; only the pointer to it is
        // dropped.
        if (Root_Is_Ours)
            std::free(gQVXMSThreadDataRoot);
        gQVXMSThreadDataRoot = nullptr;
        Root_Is_Ours = false;
    }
    return QVXMS_OK;
}

// Returns 1 when the condition holds and 0 after writing the message. It does not stop the
// program, so the caller has to act on the answer.
int QVXMS_AssertFunction(int condition, const char* message, const char* file, long line)
{
    if (condition)
        return 1;
    std::fprintf(stderr, "QVXMS_ASSERT failed in %s line %ld: %s\n", file, line, message);
    return 0;
}

// ---- Objects ----

int QVXMSObject_New(QVXMSData* object, uint32_t object_class)
{
    // The cell is overwritten without releasing what it held, so it must be new or already
    // deleted. The class becomes the first attribute, and QVXMSObject_Copy later insists on
    // finding it.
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
            // The successor is read before the node is freed, since the node's memory may not be
            // touched afterwards.
            QVXMSAttrNode* next = node->Next;
            QVXMSAttr_Delete(&node->Value);
            std::free(node);
            node = next;
        }
    }
    *object = EMPTY_OBJECT;
    // The cell remains a valid object without attributes or class: it takes new attributes, but
    // QVXMSObject_Copy rejects it until a class is set.
    return QVXMS_OK;
}

// Makes a deep copy, nested objects and lists included. The destination is overwritten without
// being released, and after a failure it is an empty object or untouched, so the caller has
// nothing to free.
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
        // The new node is not linked in yet, so a failed value copy takes two releases: the node
        // by itself, and the destination with the nodes linked so far. The cast only meets the
        // parameter type; the source value is read, not changed.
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
        // Raised with each linked node, so a half-built copy is a consistent object that
        // QVXMSObject_Delete can take apart.
        destination->Value_Size++;
    }
    return QVXMS_OK;
}

// On QVXMS_OK the object owns the contents of `value`, which was copied as a bare cell, so the
// caller must neither delete it nor store it a second time. On any other result it still belongs
// to the caller.
int QVXMSObject_Set(QVXMSData* object, QVXMSData* value, uint32_t key)
{
    if (int check = Check_Object(object); check != QVXMS_OK)
        return check;
    // An object stored in itself would make copying, dumping and deleting run in a circle.
    if (value == nullptr || value == object)
        return QVXMS_ERR_PARAM;
    Object_Lock lock(object);
    // A known key keeps its node and its place in the order; the old value is released before the
    // new one takes its cell.
    if (QVXMSAttrNode* node = Find_Node(object, key); node != nullptr) {
        QVXMSAttr_Delete(&node->Value);
        node->Value = *value;
        return QVXMS_OK;
    }
    // The attribute count is a signed 32-bit number, so a full object is treated like a failed
    // allocation instead of letting the count overflow.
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

// Hands out a deep copy that the caller must release with QVXMSAttr_Delete. A missing key gives
// QVXMS_ERR_PARAM, the same result as a null argument.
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
    // Unlinking comes first, because it reads the neighbours from the node that is freed two steps
    // later.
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
    // The sense is that of a result code, not of a truth value: 0 means the key is present and 1
    // means it is absent.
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

// Gives direct access to the stored node, without a copy. The pointer is good only until the
// attribute is removed or the object is deleted, and null stands for a failed check as well as for
// a missing key.
QVXMSAttrNode* QVXMSObject_Find(QVXMSData* object, uint32_t key)
{
    if (Check_Object(object) != QVXMS_OK)
        return nullptr;
    return Find_Node(object, key);
}

void QVXMSObject_DumpSpace(FILE* file)
{
    // Two blanks per level, so four at level 2.
    for (int i = 0; i < gQVXMSDumpLevel; i++)
        std::fputs("  ", file);
}

int QVXMSObject_Dump(FILE* file, QVXMSData* object)
{
    if (!Initialized() || file == nullptr || object == nullptr)
        return QVXMS_ERR_PARAM;
    // A locked object may be dumped as well, since dumping only reads; its type is then printed as
    // the locked code.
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
        // Nested objects print their own heading and braces through the recursion, so the key and
        // equals sign are left out for them.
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
    // Guards every read below: a value whose block is missing or shorter than its type needs is
    // printed as zero, false or an empty text.
    auto has_bytes = [&](int32_t size) { return bytes != nullptr && value->Value_Size >= size; };
    switch (value->Type_Code) {
    case QVXMS_TYPE_BOOL:
        std::fputs(has_bytes(1) && bytes[0] != 0 ? "true\n" : "false\n", file);
        break;
    case QVXMS_TYPE_C_STRING: {
        // The search for the terminator stops at the stored size, so a text stored without one is
        // not read past its block.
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
        // Both halves are printed with eight digits, the high one first: high 1 and low 2 give
        // 0000000100000002.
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

// ---- Values ----

int QVXMSAttr_New(QVXMSData* value)
{
    if (!Initialized() || value == nullptr)
        return QVXMS_ERR_PARAM;
    *value = EMPTY_VALUE;
    return QVXMS_OK;
}

// Copies the bytes into a block of its own, so the caller's buffer can be reused at once. Size 0
// keeps the type but allocates nothing; `bytes` must still not be null.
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

// `size` goes in as the room in the buffer and comes back as the stored size. The text "abc" takes
// 4 bytes: with room for 2 the call sets `size` to 4 and returns QVXMS_ERR_BUFFER, so the caller
// can make room and ask again.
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
        // Checked only when there is something to copy, so an empty value can be read with a null
        // buffer.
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
    // For an object or a list this is the number of attributes or elements, not a size in bytes.
    return value->Value_Size;
}

uint32_t QVXMSAttr_Type(QVXMSData* value)
{
    if (!Initialized() || value == nullptr)
        return QVXMS_TYPE_VOID;
    return value->Type_Code;
}

// Chooses the copy by type and overwrites the destination without releasing it, so a cell that
// still owns something must be deleted first.
int QVXMSAttr_Copy(QVXMSData* source, QVXMSData* destination)
{
    if (!Initialized() || source == nullptr || destination == nullptr)
        return QVXMS_ERR_PARAM;
    // A locked object takes this path too, so that QVXMSObject_Copy can answer QVXMS_LOCKED. As a
    // plain value, its attribute count would be taken for a number of bytes.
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

// Releases a cell with all that hangs below it and leaves it void, ready for QVXMSAttr_Set. A
// locked object is refused and left as it is, because some operation is still walking its nodes.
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
        // Plain values own a single block. A void or empty cell has a null pointer here, which
        // free accepts, so deleting a cell twice does no harm.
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

// Moves the cell into the list on success, so the list then owns its contents. A null value is
// accepted and changes nothing.
int QVXMSAttrList_Append(QVXMSData* list, QVXMSData* value)
{
    if (int check = Check_List(list); check != QVXMS_OK)
        return check;
    if (value == nullptr)
        return QVXMS_OK;
    if (list->Value_Size < 0 || (list->Value_Size > 0 && list->Value_Ptr == nullptr))
        return QVXMS_ERR_PARAM;
    // Room for one more cell than now: a list of 3 asks for 4 cells. A full list yields 0 bytes
    // and ends like a failed allocation.
    const size_t bytes = list->Value_Size < INT32_MAX ? List_Bytes(size_t(list->Value_Size) + 1) : 0;
    void* grown = bytes != 0 ? std::realloc(list->Value_Ptr, bytes) : nullptr;
    if (!Assert(grown != nullptr, "QVXMSAttrList_Append failed, out of memory"))
        return QVXMS_ERR_MEMORY;  // the list is unchanged and the value stays the caller's
    // The array may have moved, so element pointers taken before an append must not be used after
    // it.
    list->Value_Ptr = grown;
    Elements(list)[list->Value_Size] = *value;
    list->Value_Size++;
    return QVXMS_OK;
}

// Positions count from 1, so n = 1 reads cell 0. The caller receives a deep copy and has to delete
// it.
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
    // The old element is released before its cell is overwritten; from then on the list owns the
    // contents of `value`.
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
    // Closes the gap left by the deleted element. With 5 elements and n = 2, the 3 cells from
    // index 2 on move down to index 1. The regions overlap, which memmove allows and memcpy does
    // not.
    std::memmove(&elements[n - 1], &elements[n], size_t(list->Value_Size - n) * sizeof(QVXMSData));
    list->Value_Size--;
    // The last element is handled apart, because realloc to size zero may return null, which would
    // look like a lack of memory below.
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
    // The size is also the 1-based position of the last element, so this removes from the end.
    return QVXMSAttrList_RemoveNth(list, list->Value_Size);
}

// Releases the elements and the array and leaves the cell void, no longer a list, so
// QVXMSAttrList_New has to come before the next append. An empty list is answered with
// QVXMS_ERR_PARAM.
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
    // QVXMSAttrList_Clear refuses an empty list, so that case is settled in the other branch and
    // deleting an empty list succeeds.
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
    // An empty list needs no array, and this keeps malloc from being asked for zero bytes.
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
            // Undoes only the elements before the failed one, since a failed copy leaves nothing
            // to release in its own cell. The destination has not been written at this point.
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
    // One byte more is stored for the terminator, so the length must stay below the largest 32-bit
    // size.
    if (!Assert(length < size_t(INT32_MAX), "QVXMSAttr_Set failed, out of memory"))
        return QVXMS_ERR_MEMORY;
    // The terminator belongs to the value: "abc" is stored with size 4.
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
    // Any non-zero value is stored as the one byte 0xFF. The reader tests for non-zero, so an
    // argument of 256 is true as well and is not cut down to a zero byte.
    const unsigned char byte = value != 0 ? 0xFF : 0;
    return Set_Value(object, key, QVXMS_TYPE_BOOL, &byte, 1);
}

int QVXMSUtil_SetType(QVXMSData* object, uint32_t key, uint32_t value)
{
    return Set_Value(object, key, QVXMS_TYPE_TYPE, &value, 4);
}

// Follows the size protocol of QVXMSAttr_Get: the room must include the terminator, and after
// QVXMS_ERR_BUFFER `size` holds the bytes needed.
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

// Spares the caller the question of buffer size. `text` changes only on success, so a default
// placed in it beforehand survives a missing key or a wrong type.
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
        // Stops at the first terminator or at the stored size, whichever comes first, so the
        // terminator does not become part of the string.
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

// Also accepts an int attribute and converts it. A float holds whole numbers exactly only up to
// 16777216, so 16777217 comes back as 16777216. A missing key leaves `value` alone, while a wrong
// type sets it to 0.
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

// ---- Messages ----

int QVXMSMsg_SetupMessage(QVXMSData* message, uint32_t message_class, uint32_t identifier)
{
    // Each step runs only if the one before it succeeded. The object must already exist, since the
    // setters only add or replace attributes.
    int result = QVXMSMsg_SetMessageClass(message, message_class);
    if (result == QVXMS_OK)
        result = QVXMSMsg_SetMessageIdentifier(message, identifier);
    if (result == QVXMS_OK)
        result = QVXMSMsg_SetMessageTargetThread(message, nullptr);
    return result;
}

int QVXMSMsg_GetMessageClass(QVXMSData* message, uint32_t* message_class)
{
    return QVXMSUtil_GetType(message, QVXMS_KEY_MESSAGE_CLASS, message_class);
}

int QVXMSMsg_SetMessageClass(QVXMSData* message, uint32_t message_class)
{
    return QVXMSUtil_SetType(message, QVXMS_KEY_MESSAGE_CLASS, message_class);
}

int QVXMSMsg_GetMessageIdentifier(QVXMSData* message, uint32_t* identifier)
{
    return QVXMSUtil_GetType(message, QVXMS_KEY_MESSAGE_ID, identifier);
}

int QVXMSMsg_SetMessageIdentifier(QVXMSData* message, uint32_t identifier)
{
    return QVXMSUtil_SetType(message, QVXMS_KEY_MESSAGE_ID, identifier);
}

int QVXMSMsg_SetMessageTargetThread(QVXMSData* message, void* /*thread*/)
{
    if (!Initialized() || message == nullptr)
        return QVXMS_ERR_PARAM;
    return QVXMS_OK;  // there is one thread
}

// The thread node is created with the first handler, so before that sending gives
// QVXMS_ERR_NO_THREAD. Installing the same class and identifier again adds a second entry, and the
// newer one receives the messages.
int QVXMS_InstallReceiver(QVXMSReceiveHandler handler, uint32_t message_class, uint32_t identifier)
{
    if (!Initialized() || handler == nullptr)
        return QVXMS_ERR_PARAM;
    QVXMSThreadDataNode* node = QVXMS_FindThreadDataNode(nullptr);
    if (node == nullptr)
        node = QVXMS_AddThreadDataNode();
    if (node == nullptr)
        return QVXMS_ERR_MEMORY;
    return QVXMS_AddReceiveHandlerNode(node, handler, message_class, identifier);
}

int QVXMS_RemoveReceiver(uint32_t message_class, uint32_t identifier)
{
    if (!Initialized())
        return QVXMS_ERR_PARAM;
    QVXMSThreadDataNode* node = QVXMS_FindThreadDataNode(nullptr);
    if (node == nullptr)
        return QVXMS_ERR_NO_THREAD;
    // Looks for the exact pair, so a catch-all handler is found only when QVXMS_TYPE_ANY itself is
    // asked for. Of duplicates the newest goes, which brings the older one back into effect.
    QVXMSReceiveHandlerNode* handler = QVXMS_FindReceiveHandlerNode(node, message_class, identifier);
    if (handler == nullptr)
        return QVXMS_ERR_NO_HANDLER;
    const int result = QVXMS_RemoveReceiveHandlerNode(node, handler);
    // Without handlers the node is given up, and with it any messages still waiting in its ring.
    if (result == QVXMS_OK && node->First_Handler == nullptr)
        return QVXMS_RemoveThreadDataNode(node);
    return result;
}

// Direct modes run the handler before returning and leave the message with the caller. Queue modes
// take over the message, and the reply if there is one, but only when the result is QVXMS_OK.
int QVXMS_Send(QVXMSData* message, QVXMSData* reply, int mode)
{
    if (!Initialized() || message == nullptr)
        return QVXMS_ERR_PARAM;
    if (message->Type_Code == QVXMS_TYPE_LOCKED)
        return QVXMS_LOCKED;
    switch (mode) {
    case QVXMS_SEND_QUEUE:
    case QVXMS_SEND_DIRECT:
        // These modes carry no reply, so one passed in by mistake is ignored and remains the
        // caller's.
        reply = nullptr;
        break;
    case QVXMS_SEND_QUEUE_REPLY:
    case QVXMS_SEND_DIRECT_REPLY:
        if (reply == nullptr || reply->Type_Code != QVXMS_TYPE_OBJECT)
            return QVXMS_ERR_PARAM;
        break;
    default:
        return QVXMS_ERR_PARAM;
    }
    if (mode == QVXMS_SEND_DIRECT || mode == QVXMS_SEND_DIRECT_REPLY)
        return QVXMS_Receive(message, reply, mode);

    if (message->Type_Code != QVXMS_TYPE_OBJECT)
        return QVXMS_ERR_TYPE;
    QVXMSThreadDataNode* node = QVXMS_FindThreadDataNode(nullptr);
    if (node == nullptr)
        return QVXMS_ERR_NO_THREAD;
    if (node->Queue_Count >= QVXMS_QUEUE_SIZE)
        return QVXMS_QUEUE_FULL;
    // The next free place lies Queue_Count slots after the first, wrapping at the end of the
    // array. With a ring of 8, first 6 and count 3, that is (6 + 3) % 8 = 1.
    QVXMSQueueSlot& slot = node->Queue[(node->Queue_First + node->Queue_Count) % QVXMS_QUEUE_SIZE];
    // Only the cell is copied, so the slot and the caller's variable now point to the same
    // attributes. The caller must not delete the message after this.
    slot.Message = *message;
    slot.Reply = reply != nullptr ? *reply : EMPTY_VALUE;
    slot.Mode = mode;
    node->Queue_Count++;
    return QVXMS_OK;
}

int QVXMS_Receive(QVXMSData* message, QVXMSData* reply, int mode)
{
    // The flag can be dropped for direct sends, as the reply is queued only in the
    // queue-with-reply mode.
    bool reply_queued = false;
    return Deliver(message, reply, mode, reply_queued);
}

// Handles one message per call and returns 1 while others wait, so a caller can repeat it until it
// gets 0.
int QVXMS_ProcessMessages()
{
    if (!Initialized())
        return QVXMS_ERR_PARAM;
    QVXMSThreadDataNode* node = QVXMS_FindThreadDataNode(nullptr);
    if (node == nullptr || node->Queue_Count == 0)
        return 0;

    // The slot is emptied and the ring moved on before the handler runs. The handler may send
    // messages itself, and a reply to be queued needs a free place even if the ring was full.
    QVXMSQueueSlot taken = node->Queue[node->Queue_First];
    Free_Slot(node->Queue[node->Queue_First]);
    node->Queue_First = (node->Queue_First + 1) % QVXMS_QUEUE_SIZE;
    node->Queue_Count--;

    const bool wants_reply = taken.Mode == QVXMS_SEND_QUEUE_REPLY;
    bool reply_queued = false;
    // A message without attributes has no class to be matched by, so it is discarded without an
    // attempt at delivery.
    if (taken.Message.Type_Code == QVXMS_TYPE_OBJECT && taken.Message.Value_Size > 0)
        Deliver(&taken.Message, wants_reply ? &taken.Reply : nullptr, taken.Mode, reply_queued);
    // The queue owned the message, so it is released here whether or not a handler was found.
    QVXMSAttr_Delete(&taken.Message);
    if (!reply_queued)
        QVXMSAttr_Delete(&taken.Reply);  // a reply that did not go back into the queue has no owner left
    return node->Queue_Count > 0 ? 1 : 0;
}

// ---- Thread nodes and handler nodes ----

QVXMSThreadDataNode* QVXMS_AddThreadDataNode()
{
    if (!Initialized() || gQVXMSThreadDataRoot == nullptr)
        return nullptr;
    auto* node = static_cast<QVXMSThreadDataNode*>(std::malloc(sizeof(QVXMSThreadDataNode)));
    if (!Assert(node != nullptr, "QVXMS_AddThreadDataNode failed, out of memory"))
        return nullptr;
    // The memory comes from malloc with undefined contents, so every field and every slot has to
    // be set by hand.
    node->Previous = nullptr;
    node->Next = gQVXMSThreadDataRoot->First_Node;
    node->Queue_First = 0;
    node->Queue_Count = 0;
    for (QVXMSQueueSlot& slot : node->Queue)
        Free_Slot(slot);
    node->First_Handler = nullptr;
    if (node->Next != nullptr)
        node->Next->Previous = node;
    gQVXMSThreadDataRoot->First_Node = node;
    return node;
}

// Releases a node with its pending messages, its handlers and its place in the chain. Pointers to
// the node or its handlers are invalid afterwards.
int QVXMS_RemoveThreadDataNode(QVXMSThreadDataNode* node)
{
    if (!Initialized())
        return QVXMS_ERR_PARAM;
    if (node == nullptr)
        return QVXMS_ERR_NO_FUNCTION;
    // Walks just the occupied slots, starting at the oldest and wrapping round. A slot without a
    // reply holds a void cell, which deletes without effect.
    for (int i = 0; i < node->Queue_Count; i++) {
        QVXMSQueueSlot& slot = node->Queue[(node->Queue_First + i) % QVXMS_QUEUE_SIZE];
        QVXMSAttr_Delete(&slot.Message);
        QVXMSAttr_Delete(&slot.Reply);
    }
    while (node->First_Handler != nullptr)
        QVXMS_RemoveReceiveHandlerNode(node, node->First_Handler);
    if (node->Previous != nullptr)
        node->Previous->Next = node->Next;
    else if (gQVXMSThreadDataRoot != nullptr && gQVXMSThreadDataRoot->First_Node == node)
        gQVXMSThreadDataRoot->First_Node = node->Next;
    if (node->Next != nullptr)
        node->Next->Previous = node->Previous;
    std::free(node);
    return QVXMS_OK;
}

QVXMSThreadDataNode* QVXMS_FindThreadDataNode(void* /*thread*/)
{
    if (!Initialized() || gQVXMSThreadDataRoot == nullptr)
        return nullptr;
    // Whatever thread is named, the answer is the first node, or null as long as no handler has
    // been installed.
    return gQVXMSThreadDataRoot->First_Node;
}

int QVXMS_AddReceiveHandlerNode(QVXMSThreadDataNode* node, QVXMSReceiveHandler handler, uint32_t message_class,
                                uint32_t identifier)
{
    if (!Initialized())
        return QVXMS_ERR_PARAM;
    if (node == nullptr)
        return QVXMS_ERR_NO_FUNCTION;
    auto* entry = static_cast<QVXMSReceiveHandlerNode*>(std::malloc(sizeof(QVXMSReceiveHandlerNode)));
    if (!Assert(entry != nullptr, "QVXMS_AddReceiveHandlerNode failed, out of memory"))
        return QVXMS_ERR_MEMORY;
    *entry = {nullptr, node->First_Handler, message_class, identifier, handler};
    // The entry goes in front of the others, which gives later installations precedence in
    // Deliver.
    if (entry->Next != nullptr)
        entry->Next->Previous = entry;
    node->First_Handler = entry;
    return QVXMS_OK;
}

// The handler must belong to this node: without a predecessor it is taken for the node's first
// entry, and the list head is set to its successor.
int QVXMS_RemoveReceiveHandlerNode(QVXMSThreadDataNode* node, QVXMSReceiveHandlerNode* handler)
{
    if (!Initialized())
        return QVXMS_ERR_PARAM;
    if (node == nullptr)
        return QVXMS_ERR_NO_FUNCTION;
    if (handler == nullptr)
        return QVXMS_ERR_PARAM;
    if (handler->Previous != nullptr)
        handler->Previous->Next = handler->Next;
    else
        node->First_Handler = handler->Next;
    if (handler->Next != nullptr)
        handler->Next->Previous = handler->Previous;
    std::free(handler);
    return QVXMS_OK;
}

// Compares both codes literally and gives QVXMS_TYPE_ANY no special meaning, unlike the search in
// Deliver. This suits removal, where one particular entry is meant.
QVXMSReceiveHandlerNode* QVXMS_FindReceiveHandlerNode(QVXMSThreadDataNode* node, uint32_t message_class,
                                                      uint32_t identifier)
{
    if (!Initialized() || node == nullptr)
        return nullptr;
    for (QVXMSReceiveHandlerNode* handler = node->First_Handler; handler != nullptr; handler = handler->Next)
        if (handler->Message_Class == message_class && handler->Message_Identifier == identifier)
            return handler;
    return nullptr;
}
