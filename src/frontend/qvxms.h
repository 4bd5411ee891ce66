// The message system: a small library of typed values. Objects are sets of attributes keyed by
// four-character codes; objects also serve as messages delivered to registered handlers. The render
// options travel through it from the command line and INI files into `opts`, and back out to INI files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// A four-character code as the 32-bit number whose bytes, most significant first, are the characters.
constexpr uint32_t Four_CC(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
           uint32_t(uint8_t(code[3]));
}

// The value cell: every object, attribute value and list is one.
struct QVXMSData
{
    uint32_t Type_Code;
    int32_t Value_Size;  // bytes; attributes of an object; elements of a list
    void* Value_Ptr;     // data block; first attribute node; array of element cells
};

struct SignedInt64_Struct
{
    int32_t High_Word;
    uint32_t Low_Word;
};

constexpr uint32_t QVXMS_TYPE_OBJECT = Four_CC("OBJE");
constexpr uint32_t QVXMS_TYPE_LIST = Four_CC("LIST");
constexpr uint32_t QVXMS_TYPE_C_STRING = Four_CC("CSTR");
constexpr uint32_t QVXMS_TYPE_INT = Four_CC("INT4");
constexpr uint32_t QVXMS_TYPE_LONG = Four_CC("INT8");
constexpr uint32_t QVXMS_TYPE_FLOAT = Four_CC("SING");
constexpr uint32_t QVXMS_TYPE_BOOL = Four_CC("BOOL");
constexpr uint32_t QVXMS_TYPE_TYPE = Four_CC("TYPE");
constexpr uint32_t QVXMS_TYPE_VOID = Four_CC("NULL");
constexpr uint32_t QVXMS_TYPE_ADDRESS = Four_CC("ADDR");
constexpr uint32_t QVXMS_TYPE_LOCKED = Four_CC("LOCK");
constexpr uint32_t QVXMS_TYPE_ANY = Four_CC("****");  // raw bytes; also "any identifier" of a handler

constexpr uint32_t QVXMS_KEY_OBJECT_CLASS = Four_CC("OCLA");
constexpr uint32_t QVXMS_KEY_MESSAGE_CLASS = Four_CC("MCLA");
constexpr uint32_t QVXMS_KEY_MESSAGE_ID = Four_CC("MIDE");
constexpr uint32_t QVXMS_KEY_RESULT = Four_CC("MERR");

// Result codes.
constexpr int QVXMS_OK = 0;
constexpr int QVXMS_ERR_PARAM = -1;
constexpr int QVXMS_ERR_MEMORY = -2;
constexpr int QVXMS_ERR_BUFFER = -3;
constexpr int QVXMS_ERR_NO_HANDLER = -4;
constexpr int QVXMS_ERR_NO_FUNCTION = -5;
constexpr int QVXMS_ERR_NO_THREAD = -10;
constexpr int QVXMS_ERR_COPY = -15;
constexpr int QVXMS_ERR_TYPE = -19;
constexpr int QVXMS_LOCKED = 2;
constexpr int QVXMS_QUEUE_FULL = 3;

// Send modes.
constexpr int QVXMS_SEND_QUEUE = 1;
constexpr int QVXMS_SEND_QUEUE_REPLY = 2;
constexpr int QVXMS_SEND_DIRECT_REPLY = 3;
constexpr int QVXMS_SEND_DIRECT = 4;

using QVXMSReceiveHandler = int (*)(QVXMSData* message, QVXMSData* reply, int mode);

constexpr int QVXMS_ROOT_VERSION = 1;
constexpr int QVXMS_QUEUE_SIZE = 16;

struct QVXMSReceiveHandlerNode
{
    QVXMSReceiveHandlerNode* Previous;
    QVXMSReceiveHandlerNode* Next;
    uint32_t Message_Class;
    uint32_t Message_Identifier;  // QVXMS_TYPE_ANY matches every identifier
    QVXMSReceiveHandler Handler;
};

// A pending message; a free slot holds two empty objects and the mode QVXMS_SEND_QUEUE.
struct QVXMSQueueSlot
{
    QVXMSData Message;
    QVXMSData Reply;
    int Mode;
};

// The per-thread state; the program has one thread, so one node.
struct QVXMSThreadDataNode
{
    QVXMSThreadDataNode* Previous;
    QVXMSThreadDataNode* Next;
    int Queue_First;  // the oldest queued message
    int Queue_Count;
    QVXMSQueueSlot Queue[QVXMS_QUEUE_SIZE];
    QVXMSReceiveHandlerNode* First_Handler;
};

struct QVXMSThreadDataRoot
{
    int Root_Version;
    QVXMSThreadDataNode* First_Node;
};

extern int gQVXMSIsInitialized;  // initialisations not yet undone
extern QVXMSThreadDataRoot* gQVXMSThreadDataRoot;
extern int gQVXMSDumpLevel;  // indentation of the dump functions

struct QVXMSAttrNode
{
    QVXMSAttrNode* Previous;
    QVXMSAttrNode* Next;
    uint32_t Key;
    QVXMSData Value;
};

// Library.
QVXMSThreadDataRoot* QVXMS_Initialize(QVXMSThreadDataRoot* root);
int QVXMS_Deinitialize();
int QVXMS_AssertFunction(int condition, const char* message, const char* file, long line);

// Objects.
int QVXMSObject_New(QVXMSData* object, uint32_t object_class);
int QVXMSObject_Delete(QVXMSData* object);
int QVXMSObject_Copy(QVXMSData* source, QVXMSData* destination);
int QVXMSObject_Set(QVXMSData* object, QVXMSData* value, uint32_t key);
int QVXMSObject_Get(QVXMSData* object, QVXMSData* value, uint32_t key);
int QVXMSObject_Remove(QVXMSData* object, uint32_t key);
int QVXMSObject_Exist(QVXMSData* object, uint32_t key);
int QVXMSObject_Count(QVXMSData* object, int32_t* count);
QVXMSAttrNode* QVXMSObject_Find(QVXMSData* object, uint32_t key);
int QVXMSObject_Dump(FILE* file, QVXMSData* object);
int QVXMSObject_DumpAttr(FILE* file, QVXMSData* value);
void QVXMSObject_DumpSpace(FILE* file);

// Values.
int QVXMSAttr_New(QVXMSData* value);
int QVXMSAttr_Set(QVXMSData* value, uint32_t type, const void* bytes, int32_t size);
int QVXMSAttr_Get(QVXMSData* value, uint32_t type, void* buffer, int32_t* size);
int32_t QVXMSAttr_Size(QVXMSData* value);
uint32_t QVXMSAttr_Type(QVXMSData* value);
int QVXMSAttr_Copy(QVXMSData* source, QVXMSData* destination);
int QVXMSAttr_Delete(QVXMSData* value);

// Lists; elements are numbered from 1.
int QVXMSAttrList_New(QVXMSData* list);
int QVXMSAttrList_Append(QVXMSData* list, QVXMSData* value);
int QVXMSAttrList_GetNth(QVXMSData* list, int32_t n, QVXMSData* value);
int QVXMSAttrList_SetNth(QVXMSData* list, int32_t n, QVXMSData* value);
int QVXMSAttrList_RemoveNth(QVXMSData* list, int32_t n);
int QVXMSAttrList_Remove(QVXMSData* list);
int QVXMSAttrList_Clear(QVXMSData* list);
int QVXMSAttrList_Delete(QVXMSData* list);
int QVXMSAttrList_Count(QVXMSData* list, int32_t* count);
int QVXMSAttrList_Copy(QVXMSData* source, QVXMSData* destination);

// Typed utilities on objects.
int QVXMSUtil_SetString(QVXMSData* object, uint32_t key, const char* text);
int QVXMSUtil_SetInt(QVXMSData* object, uint32_t key, int32_t value);
int QVXMSUtil_SetLong(QVXMSData* object, uint32_t key, SignedInt64_Struct value);
int QVXMSUtil_SetFloat(QVXMSData* object, uint32_t key, float value);
int QVXMSUtil_SetBool(QVXMSData* object, uint32_t key, int value);
int QVXMSUtil_SetType(QVXMSData* object, uint32_t key, uint32_t value);
int QVXMSUtil_GetString(QVXMSData* object, uint32_t key, char* buffer, int32_t* size);
int QVXMSUtil_GetInt(QVXMSData* object, uint32_t key, int32_t* value);
int QVXMSUtil_GetLong(QVXMSData* object, uint32_t key, SignedInt64_Struct* value);
int QVXMSUtil_GetFloat(QVXMSData* object, uint32_t key, float* value);
int QVXMSUtil_GetBool(QVXMSData* object, uint32_t key, int* value);
int QVXMSUtil_GetType(QVXMSData* object, uint32_t key, uint32_t* value);
// A string attribute of any length.
int QVXMSUtil_GetText(QVXMSData* object, uint32_t key, std::string& text);

// Messages.
int QVXMSMsg_SetupMessage(QVXMSData* message, uint32_t message_class, uint32_t identifier);
int QVXMSMsg_GetMessageClass(QVXMSData* message, uint32_t* message_class);
int QVXMSMsg_SetMessageClass(QVXMSData* message, uint32_t message_class);
int QVXMSMsg_GetMessageIdentifier(QVXMSData* message, uint32_t* identifier);
int QVXMSMsg_SetMessageIdentifier(QVXMSData* message, uint32_t identifier);
int QVXMSMsg_SetMessageTargetThread(QVXMSData* message, void* thread);
int QVXMS_InstallReceiver(QVXMSReceiveHandler handler, uint32_t message_class, uint32_t identifier);
int QVXMS_RemoveReceiver(uint32_t message_class, uint32_t identifier);
int QVXMS_Send(QVXMSData* message, QVXMSData* reply, int mode);
int QVXMS_Receive(QVXMSData* message, QVXMSData* reply, int mode);
int QVXMS_ProcessMessages();

// Internal: the thread nodes and their handler lists.
QVXMSThreadDataNode* QVXMS_AddThreadDataNode();
int QVXMS_RemoveThreadDataNode(QVXMSThreadDataNode* node);
QVXMSThreadDataNode* QVXMS_FindThreadDataNode(void* thread);
int QVXMS_AddReceiveHandlerNode(QVXMSThreadDataNode* node, QVXMSReceiveHandler handler, uint32_t message_class,
                                uint32_t identifier);
int QVXMS_RemoveReceiveHandlerNode(QVXMSThreadDataNode* node, QVXMSReceiveHandlerNode* handler);
QVXMSReceiveHandlerNode* QVXMS_FindReceiveHandlerNode(QVXMSThreadDataNode* node, uint32_t message_class,
                                                      uint32_t identifier);
