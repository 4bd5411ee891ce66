// Delivery of the message system: initialisation, the registered handlers of each thread node, and
// sending messages at once or through the ring of pending messages.
#include "frontend/qvxms/internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace qvxms_detail;

// Keeps one process-wide root whose first thread node holds both the handler list and a ring of
// waiting messages. Installing a handler creates that node on demand, and sending either calls the
// matching handler at once or parks the message in the ring until QVXMS_ProcessMessages takes it
// out. Both paths meet in Deliver, which picks the handler and records its result in the reply.
// QVXMS_Initialize must come first, and a handler must be installed before a message can be sent.
// Data in the ring belongs to the ring.
int gQVXMSIsInitialized = 0;
QVXMSThreadDataRoot* gQVXMSThreadDataRoot = nullptr;
int gQVXMSDumpLevel = 0;

namespace {

bool Root_Is_Ours = false;  // the root was allocated here, so deinitialising frees it

// Hands a message to its handler. In mode 2 the reply then goes to the queue, which owns it from then on.
int Deliver(QVXMSData* message, QVXMSData* reply, int mode, bool& reply_queued)
{
    // Cleared before the first early return, so that on every failure the caller still sees itself
    // as owner of the reply.
    reply_queued = false;
    if (!Initialized() || message == nullptr)
        return QVXMS_ERR_PARAM;
    if (message->Type_Code == QVXMS_TYPE_LOCKED)
        return QVXMS_LOCKED;

    uint32_t message_class = 0;
    uint32_t identifier = 0;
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
    // The first match wins, even over a closer one further down. With a handler for class A and
    // identifier X installed first and one for A and QVXMS_TYPE_ANY second, a message A/X goes to
    // the second.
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
    // The handler's own result travels inside the reply. In mode 2 this is the only place it
    // survives, because the return value is then replaced by that of queueing the reply.
    QVXMSUtil_SetInt(reply, QVXMS_KEY_RESULT, result);
    if (mode != QVXMS_SEND_QUEUE_REPLY)
        return result;
    result = QVXMS_Send(reply, nullptr, QVXMS_SEND_QUEUE);
    reply_queued = result == QVXMS_OK;
    return result;
}

// Overwrites the cells without releasing what they point to, so the contents must already have
// been copied out, or the slot must be new.
void Free_Slot(QVXMSQueueSlot& slot)
{
    slot.Message = EMPTY_OBJECT;
    slot.Reply = EMPTY_OBJECT;
    slot.Mode = QVXMS_SEND_QUEUE;
}

}  // namespace

// ---- Library ----

QVXMSThreadDataRoot* QVXMS_Initialize(QVXMSThreadDataRoot* root)
{
    if (root != nullptr) {
        if (!Assert(root->Root_Version == QVXMS_ROOT_VERSION, "QVXMS_Initialize failed, QVXMS versions not compatible"))
            return nullptr;
        // A root passed in is adopted only by the first initialisation. Later calls still check
        // its version, but they just raise the count and return the root already in use.
        if (gQVXMSIsInitialized == 0) {
            gQVXMSThreadDataRoot = root;
            Root_Is_Ours = false;
        }
    } else if (gQVXMSIsInitialized == 0 || gQVXMSThreadDataRoot == nullptr) {
        auto* fresh = static_cast<QVXMSThreadDataRoot*>(std::malloc(sizeof(QVXMSThreadDataRoot)));
        if (!Assert(fresh != nullptr, "QVXMS_Initialize failed, out of memory"))
            return nullptr;
        *fresh = {QVXMS_ROOT_VERSION, nullptr};
        gQVXMSThreadDataRoot = fresh;
        Root_Is_Ours = true;
    }
    gQVXMSIsInitialized++;
    return gQVXMSThreadDataRoot;
}

int QVXMS_Deinitialize()
{
    if (!Assert(gQVXMSIsInitialized != 0, "QVXMS_Deinitialize called but QVXMS is not initialize"))
        return QVXMS_ERR_PARAM;
    // Each removal moves First_Node on, which is what ends the loop. It has to run while
    // Initialized() still holds, since a refused removal unlinks nothing and the loop would not
    // end.
    while (gQVXMSThreadDataRoot != nullptr && gQVXMSThreadDataRoot->First_Node != nullptr)
        QVXMS_RemoveThreadDataNode(gQVXMSThreadDataRoot->First_Node);
    if (gQVXMSIsInitialized > 0)
        gQVXMSIsInitialized--;
    if (gQVXMSIsInitialized == 0) {
        // A root supplied by the caller is only forgotten here; its memory stays with the caller.
        if (Root_Is_Ours)
            std::free(gQVXMSThreadDataRoot);
        gQVXMSThreadDataRoot = nullptr;
        Root_Is_Ours = false;
    }
    return QVXMS_OK;
}

// Reports a failed condition and returns 0 without stopping the program, so the calling code has
// to test the result and leave by itself.
int QVXMS_AssertFunction(int condition, const char* message, const char* file, long line)
{
    if (condition)
        return 1;
    std::fprintf(stderr, "QVXMS_ASSERT failed in %s line %ld: %s\n", file, line, message);
    return 0;
}

// ---- Messages ----

int QVXMSMsg_SetupMessage(QVXMSData* message, uint32_t message_class, uint32_t identifier)
{
    // Stops at the first failure, so a message may be left with its class set but no identifier.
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

int QVXMS_InstallReceiver(QVXMSReceiveHandler handler, uint32_t message_class, uint32_t identifier)
{
    if (!Initialized() || handler == nullptr)
        return QVXMS_ERR_PARAM;
    // The node comes into being with the first handler. Until then QVXMS_Send finds no node and
    // returns QVXMS_ERR_NO_THREAD.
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
    QVXMSReceiveHandlerNode* handler = QVXMS_FindReceiveHandlerNode(node, message_class, identifier);
    if (handler == nullptr)
        return QVXMS_ERR_NO_HANDLER;
    const int result = QVXMS_RemoveReceiveHandlerNode(node, handler);
    // Taking away the last handler also removes the node, and messages still waiting in its ring
    // are deleted with it.
    if (result == QVXMS_OK && node->First_Handler == nullptr)
        return QVXMS_RemoveThreadDataNode(node);
    return result;
}

// In the two queue modes QVXMS_OK means the ring has taken over the data of message and reply, and
// the caller must not delete them. Any other result, including the positive QVXMS_LOCKED and
// QVXMS_QUEUE_FULL, leaves them with the caller. In the direct modes both stay with the caller
// throughout.
int QVXMS_Send(QVXMSData* message, QVXMSData* reply, int mode)
{
    if (!Initialized() || message == nullptr)
        return QVXMS_ERR_PARAM;
    if (message->Type_Code == QVXMS_TYPE_LOCKED)
        return QVXMS_LOCKED;
    switch (mode) {
    case QVXMS_SEND_QUEUE:
    case QVXMS_SEND_DIRECT:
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
    // Direct messages run inside this call and so overtake those waiting in the ring.
    if (mode == QVXMS_SEND_DIRECT || mode == QVXMS_SEND_DIRECT_REPLY)
        return QVXMS_Receive(message, reply, mode);

    if (message->Type_Code != QVXMS_TYPE_OBJECT)
        return QVXMS_ERR_TYPE;
    QVXMSThreadDataNode* node = QVXMS_FindThreadDataNode(nullptr);
    if (node == nullptr)
        return QVXMS_ERR_NO_THREAD;
    if (node->Queue_Count >= QVXMS_QUEUE_SIZE)
        return QVXMS_QUEUE_FULL;
    // The next free slot lies Queue_Count places after the oldest, wrapping at the end: with
    // Queue_First 14 and Queue_Count 3, (14 + 3) % 16 gives slot 1.
    QVXMSQueueSlot& slot = node->Queue[(node->Queue_First + node->Queue_Count) % QVXMS_QUEUE_SIZE];
    // Copies only the cell, not the attributes behind Value_Ptr, so the slot and the caller's
    // variable now point to the same data.
    slot.Message = *message;
    slot.Reply = reply != nullptr ? *reply : EMPTY_VALUE;
    slot.Mode = mode;
    node->Queue_Count++;
    return QVXMS_OK;
}

int QVXMS_Receive(QVXMSData* message, QVXMSData* reply, int mode)
{
    bool reply_queued = false;
    // The flag is dropped because QVXMS_Send comes here only in the direct modes, where no reply
    // is queued.
    return Deliver(message, reply, mode, reply_queued);
}

// Handles at most one message per call. Returns 1 while more are waiting and 0 when none are, so a
// caller can repeat it to drain the ring.
int QVXMS_ProcessMessages()
{
    if (!Initialized())
        return QVXMS_ERR_PARAM;
    QVXMSThreadDataNode* node = QVXMS_FindThreadDataNode(nullptr);
    if (node == nullptr || node->Queue_Count == 0)
        return 0;

    // The slot is released before delivery because the handler may send messages itself and the
    // reply may need a place. With all 16 slots taken, this leaves 15 and room for one reply.
    QVXMSQueueSlot taken = node->Queue[node->Queue_First];
    Free_Slot(node->Queue[node->Queue_First]);
    node->Queue_First = (node->Queue_First + 1) % QVXMS_QUEUE_SIZE;
    node->Queue_Count--;

    const bool wants_reply = taken.Mode == QVXMS_SEND_QUEUE_REPLY;
    bool reply_queued = false;
    // An object without attributes carries no class to match, so it is discarded undelivered.
    // Deliver's result is not looked at: a message that finds no handler is deleted like any
    // other.
    if (taken.Message.Type_Code == QVXMS_TYPE_OBJECT && taken.Message.Value_Size > 0)
        Deliver(&taken.Message, wants_reply ? &taken.Reply : nullptr, taken.Mode, reply_queued);
    // The message's data ends here, so a handler must copy whatever it wants to keep.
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
    node->Previous = nullptr;
    node->Next = gQVXMSThreadDataRoot->First_Node;
    node->Queue_First = 0;
    node->Queue_Count = 0;
    // malloc leaves the slots uninitialised, so each one is given its free state by hand.
    for (QVXMSQueueSlot& slot : node->Queue)
        Free_Slot(slot);
    node->First_Handler = nullptr;
    if (node->Next != nullptr)
        node->Next->Previous = node;
    gQVXMSThreadDataRoot->First_Node = node;
    return node;
}

int QVXMS_RemoveThreadDataNode(QVXMSThreadDataNode* node)
{
    if (!Initialized())
        return QVXMS_ERR_PARAM;
    if (node == nullptr)
        return QVXMS_ERR_NO_FUNCTION;
    // Visits just the occupied slots, oldest first and across the wrap: from 14 with three
    // messages, slots 14, 15 and 0.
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
    if (entry->Next != nullptr)
        entry->Next->Previous = entry;
    // Adding at the front gives the newest handler precedence in Deliver. Duplicates are not
    // refused; a second one hides the first until it is removed.
    node->First_Handler = entry;
    return QVXMS_OK;
}

int QVXMS_RemoveReceiveHandlerNode(QVXMSThreadDataNode* node, QVXMSReceiveHandlerNode* handler)
{
    if (!Initialized())
        return QVXMS_ERR_PARAM;
    if (node == nullptr)
        return QVXMS_ERR_NO_FUNCTION;
    if (handler == nullptr)
        return QVXMS_ERR_PARAM;
    // No Previous is taken to mean the head of this node's list, so the handler must belong to the
    // node passed in, or the node's own list would be lost.
    if (handler->Previous != nullptr)
        handler->Previous->Next = handler->Next;
    else
        node->First_Handler = handler->Next;
    if (handler->Next != nullptr)
        handler->Next->Previous = handler->Previous;
    std::free(handler);
    return QVXMS_OK;
}

// Compares identifiers exactly, unlike Deliver: QVXMS_TYPE_ANY finds only a handler installed with
// that value. Among duplicates it returns the newest, so QVXMS_RemoveReceiver undoes the latest
// installation first.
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
