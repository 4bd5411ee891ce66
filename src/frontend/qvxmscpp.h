// Class wrappers over the message system: each holds one value cell, frees it in its destructor, and turns
// every failing call into a thrown int, the library's result code.
#pragma once

#include "frontend/qvxms.h"

class QVXMS_Container
{
public:
    QVXMS_Container() : data{QVXMS_TYPE_VOID, 0, nullptr} {}
    virtual ~QVXMS_Container() {}
    QVXMS_Container(const QVXMS_Container&) = delete;
    QVXMS_Container& operator=(const QVXMS_Container&) = delete;

    uint32_t Type() const { return data.Type_Code; }
    int32_t Size() const { return data.Value_Size; }
    QVXMSData* Data() { return &data; }

    // Empties the cell without freeing the value, which then belongs to the caller.
    QVXMSData DetachData();

protected:
    QVXMSData data;
};

class QVXMS_Attribute : public QVXMS_Container
{
public:
    QVXMS_Attribute();
    QVXMS_Attribute(const QVXMS_Attribute& source);
    explicit QVXMS_Attribute(const QVXMSData& cell);  // takes the cell over
    ~QVXMS_Attribute() override;

    void Get(uint32_t type, void* buffer, int32_t* size);
    void Set(uint32_t type, const void* bytes, int32_t size);

    void SetString(uint32_t key, const char* text);
    void SetInt(uint32_t key, int32_t value);
    void SetLong(uint32_t key, SignedInt64_Struct value);
    void SetFloat(uint32_t key, float value);
    void SetBool(uint32_t key, bool value);
    void SetType(uint32_t key, uint32_t value);
    void GetString(uint32_t key, char* buffer, int32_t* size);
    int32_t GetInt(uint32_t key);
    SignedInt64_Struct GetLong(uint32_t key);
    float GetFloat(uint32_t key);
    bool GetBool(uint32_t key);
    uint32_t GetType(uint32_t key);
};

class QVXMS_List : public QVXMS_Container
{
public:
    QVXMS_List();
    QVXMS_List(const QVXMS_List& source);
    explicit QVXMS_List(const QVXMSData& cell);  // takes the cell over
    ~QVXMS_List() override;

    void Append(QVXMS_Container& element);  // the element's value moves into the list
    void GetNth(int32_t n, QVXMS_Container& element);
    void SetNth(int32_t n, QVXMS_Container& element);  // the element's value moves into the list
    void RemoveNth(int32_t n);
    void Clear();
};

class QVXMS_Object : public QVXMS_Container
{
public:
    explicit QVXMS_Object(uint32_t object_class);
    QVXMS_Object(const QVXMS_Object& source);
    explicit QVXMS_Object(const QVXMSData& cell);  // takes the cell over
    ~QVXMS_Object() override;

    void Get(QVXMS_Container& value, uint32_t key);
    void Set(QVXMS_Container& value, uint32_t key);  // the value moves into the object
    void Remove(uint32_t key);
    void Exist(uint32_t key);  // returns when the key is present, throws 1 when it is absent
};

class QVXMS_Message : public QVXMS_Object
{
public:
    QVXMS_Message(uint32_t object_class, uint32_t message_class, uint32_t identifier);
    QVXMS_Message(const QVXMS_Message& source);
    explicit QVXMS_Message(const QVXMSData& cell);  // takes the cell over
    ~QVXMS_Message() override;

    uint32_t GetClass();
    uint32_t GetIdentifier();
};

// Queued messages, and a queued reply, move into the queue; a message delivered at once stays the caller's.
void QVXMS_SendMessage(QVXMS_Container& message, QVXMS_Container* reply, int mode);
