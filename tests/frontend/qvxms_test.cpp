// The message system on its own: typed values, objects, lists, locking, delivery, the queue, the dump and
// the class wrappers. Nothing outside the program reaches the library directly, so it is called here.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/qvxms.h"
#include "frontend/qvxmscpp.h"

namespace {

// The state of a cell before a library call fills it: no type, no size and a null value, so it
// owns nothing. Tests start their cells from this value, which makes it harmless to abandon one
// that was not filled.
constexpr QVXMSData EMPTY = {QVXMS_TYPE_VOID, 0, nullptr};

// Gives a test an initialised library and one object of class 'Test', built before the body and
// torn down after it. The class is itself stored as an attribute, so a fresh object is not empty
// and counts have to be compared with a baseline.
class MessageSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(QVXMS_Initialize(nullptr), nullptr);
        ASSERT_EQ(QVXMSObject_New(&object, Four_CC("Test")), QVXMS_OK);
    }
    void TearDown() override
    {
        // The type code is checked because a test that stops early can leave the cell void, if the
        // object was not made, or locked. The object goes before the library does, since object
        // calls may refuse once the library is down, as QVXMSObject_New does in the lifecycle
        // test.
        if (object.Type_Code == QVXMS_TYPE_OBJECT)
            QVXMSObject_Delete(&object);
        QVXMS_Deinitialize();
    }

    int32_t Count()
    {
        // Starts at -1, which is no possible count, so a call that fails without writing its
        // output cannot pass for an object with no attributes.
        int32_t count = -1;
        EXPECT_EQ(QVXMSObject_Count(&object, &count), QVXMS_OK);
        return count;
    }

    QVXMSData object = EMPTY;
};

// Builds a string cell whose size includes the terminating NUL, so "x" gives a size of 2. The
// caller owns the cell until a set or append accepts it; where a test expects a refusal, it has to
// delete the cell itself.
QVXMSData String_Cell(const char* text)
{
    QVXMSData cell = EMPTY;
    QVXMSAttr_Set(&cell, QVXMS_TYPE_C_STRING, text, int32_t(std::strlen(text) + 1));
    return cell;
}

// Gives "?" for a cell of another type, so a wrong type shows up as a failed comparison instead of
// the value's bytes being read as text. The string is built up to the first NUL, which the stored
// size is expected to cover.
std::string Cell_String(const QVXMSData& cell)
{
    return cell.Type_Code == QVXMS_TYPE_C_STRING ? std::string(static_cast<const char*>(cell.Value_Ptr)) : "?";
}

// Captures what a dump function writes.
template <typename Dump> std::string Dump_Text(Dump dump)
{
    FILE* file = std::tmpfile();
    dump(file);
    // The same stream is written and then read, and C requires a repositioning call between the
    // two. Without it the reading would also start at the end of what was written.
    std::rewind(file);
    std::string text;
    // The character is held in an int because EOF lies outside the range of a byte; in a char, the
    // byte 0xFF could be mistaken for the end of the file.
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += char(c);
    std::fclose(file);
    return text;
}

TEST_F(MessageSystem, TypedValuesComeBackAsTheyWentIn)
{
    ASSERT_EQ(QVXMSUtil_SetString(&object, Four_CC("Name"), "scene.qvx"), QVXMS_OK);
    ASSERT_EQ(QVXMSUtil_SetInt(&object, Four_CC("Widt"), -320), QVXMS_OK);
    // Both words carry something that a narrowed value would lose: the high word is not zero, and
    // the low word has its top bit set. Checking the two words apart also shows that they are not
    // swapped.
    ASSERT_EQ(QVXMSUtil_SetLong(&object, Four_CC("Rays"), SignedInt64_Struct{7, 0x80000001u}), QVXMS_OK);
    ASSERT_EQ(QVXMSUtil_SetFloat(&object, Four_CC("Clck"), 0.25f), QVXMS_OK);
    // A non-zero argument counts as true and its own value is not kept: 5 goes in, the byte 0xFF
    // is stored, and the getter gives back 1.
    ASSERT_EQ(QVXMSUtil_SetBool(&object, Four_CC("Disp"), 5), QVXMS_OK);
    ASSERT_EQ(QVXMSUtil_SetType(&object, Four_CC("Kind"), Four_CC("ROpt")), QVXMS_OK);

    char name[16] = {};
    // The size works both ways. It goes in as the room in the buffer, 16 bytes, and comes back as
    // the bytes the string takes: nine characters of "scene.qvx" and the terminator, 10.
    int32_t size = sizeof name;
    EXPECT_EQ(QVXMSUtil_GetString(&object, Four_CC("Name"), name, &size), QVXMS_OK);
    EXPECT_STREQ(name, "scene.qvx");
    EXPECT_EQ(size, 10);  // the NUL counts
    int32_t number = 0;
    EXPECT_EQ(QVXMSUtil_GetInt(&object, Four_CC("Widt"), &number), QVXMS_OK);
    EXPECT_EQ(number, -320);
    SignedInt64_Struct wide = {0, 0};
    EXPECT_EQ(QVXMSUtil_GetLong(&object, Four_CC("Rays"), &wide), QVXMS_OK);
    EXPECT_EQ(wide.High_Word, 7);
    EXPECT_EQ(wide.Low_Word, 0x80000001u);
    float clock = 0.0f;
    EXPECT_EQ(QVXMSUtil_GetFloat(&object, Four_CC("Clck"), &clock), QVXMS_OK);
    EXPECT_EQ(clock, 0.25f);
    int flag = 0;
    EXPECT_EQ(QVXMSUtil_GetBool(&object, Four_CC("Disp"), &flag), QVXMS_OK);
    EXPECT_EQ(flag, 1);
    uint32_t kind = 0;
    EXPECT_EQ(QVXMSUtil_GetType(&object, Four_CC("Kind"), &kind), QVXMS_OK);
    EXPECT_EQ(kind, 0x524F7074u);  // 'ROpt', most significant byte first

    // A true boolean is stored as the byte 0xFF.
    QVXMSAttrNode* node = QVXMSObject_Find(&object, Four_CC("Disp"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(*static_cast<unsigned char*>(node->Value.Value_Ptr), 0xFF);
}

TEST_F(MessageSystem, SettingAKeyAgainReplacesItsValue)
{
    const int32_t before = Count();  // the class attribute
    QVXMSUtil_SetInt(&object, Four_CC("Widt"), 320);
    QVXMSUtil_SetString(&object, Four_CC("Widt"), "640");
    // Two sets under one key add a single attribute, although the second has another type. Had the
    // second been added beside the first, the count would be two above the baseline.
    EXPECT_EQ(Count(), before + 1);
    int32_t number = 0;
    // The key now holds a string, and the integer getter does not convert it, even though "640"
    // reads as a number.
    EXPECT_EQ(QVXMSUtil_GetInt(&object, Four_CC("Widt"), &number), QVXMS_ERR_TYPE);
    std::string text;
    EXPECT_EQ(QVXMSUtil_GetText(&object, Four_CC("Widt"), text), QVXMS_OK);
    EXPECT_EQ(text, "640");
}

// Pins down which failure gives which code, and what happens to the output variable in each case.
// Callers that preset a default before calling a getter depend on the second part, and the getters
// differ in it.
TEST_F(MessageSystem, GettersReportAbsentKeysWrongTypesAndShortBuffers)
{
    QVXMSUtil_SetString(&object, Four_CC("Name"), "abcd");
    QVXMSUtil_SetInt(&object, Four_CC("Sevn"), 7);

    char buffer[8];
    int32_t size = 4;  // one byte too small for "abcd" and its NUL
    // On a short buffer the size is still updated to what the string needs, four characters and
    // the NUL, so a caller can make room for 5 bytes and ask again.
    EXPECT_EQ(QVXMSUtil_GetString(&object, Four_CC("Name"), buffer, &size), QVXMS_ERR_BUFFER);
    EXPECT_EQ(size, 5);

    float value = -1.0f;
    // The float getter accepts an integer attribute and converts it, so 7 comes back as 7.0. It is
    // more lenient here than the integer and boolean getters, which refuse another type.
    EXPECT_EQ(QVXMSUtil_GetFloat(&object, Four_CC("Sevn"), &value), QVXMS_OK);
    EXPECT_EQ(value, 7.0f);
    value = -1.0f;
    // The output is set back to -1 before each call so that a written zero can be told from an
    // untouched variable. A wrong type makes the float getter write 0, while an absent key leaves
    // the -1 in place.
    EXPECT_EQ(QVXMSUtil_GetFloat(&object, Four_CC("Name"), &value), QVXMS_ERR_TYPE);
    EXPECT_EQ(value, 0.0f);
    value = -1.0f;
    EXPECT_EQ(QVXMSUtil_GetFloat(&object, Four_CC("None"), &value), QVXMS_ERR_PARAM);
    EXPECT_EQ(value, -1.0f);

    // The boolean getter always writes its output.
    int flag = 5;
    EXPECT_EQ(QVXMSUtil_GetBool(&object, Four_CC("None"), &flag), QVXMS_ERR_PARAM);
    EXPECT_EQ(flag, 0);
    flag = 5;
    EXPECT_EQ(QVXMSUtil_GetBool(&object, Four_CC("Sevn"), &flag), QVXMS_ERR_TYPE);
    EXPECT_EQ(flag, 0);

    // The other getters leave it alone.
    int32_t number = 42;
    EXPECT_EQ(QVXMSUtil_GetInt(&object, Four_CC("Name"), &number), QVXMS_ERR_TYPE);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(QVXMSUtil_GetInt(&object, Four_CC("None"), &number), QVXMS_ERR_PARAM);
    EXPECT_EQ(number, 42);

    // The result is a code and not a truth value: 0 means the key is there and 1 means it is not.
    // Used directly as a condition it would read the wrong way round.
    EXPECT_EQ(QVXMSObject_Exist(&object, Four_CC("Name")), 0);
    EXPECT_EQ(QVXMSObject_Exist(&object, Four_CC("None")), 1);
    EXPECT_EQ(QVXMSObject_Remove(&object, Four_CC("Name")), QVXMS_OK);
    EXPECT_EQ(QVXMSObject_Exist(&object, Four_CC("Name")), 1);
    EXPECT_EQ(QVXMSObject_Remove(&object, Four_CC("Name")), QVXMS_ERR_PARAM);
}

TEST_F(MessageSystem, TextOfAnyLengthIsTakenWhole)
{
    // The length is far beyond what a fixed name buffer would usually hold. The std::string getter
    // takes no size from its caller, so a cut-off text would show only in the comparison with the
    // original.
    const std::string long_name(5000, 'n');
    ASSERT_EQ(QVXMSUtil_SetString(&object, Four_CC("OFNa"), long_name.c_str()), QVXMS_OK);
    std::string text;
    EXPECT_EQ(QVXMSUtil_GetText(&object, Four_CC("OFNa"), text), QVXMS_OK);
    EXPECT_EQ(text, long_name);
}

TEST_F(MessageSystem, ALockedObjectRefusesEveryOperationAndStaysAsItWas)
{
    QVXMSUtil_SetInt(&object, Four_CC("Widt"), 320);
    // Locking is nothing more than another type code in the cell; the value pointer and the size
    // stay as they are. The test must put the object code back before it ends, or TearDown will
    // skip the delete and the attributes will leak.
    object.Type_Code = QVXMS_TYPE_LOCKED;
    const QVXMSData before = object;

    QVXMSData value = String_Cell("x");
    QVXMSData out = EMPTY;
    int32_t count = 0;
    int32_t number = 0;
    float real = 0.0f;
    int flag = 0;
    // The calls run while the table is being initialised, in the order written, because a braced
    // list is evaluated from left to right. Delete therefore comes before GetInt and the others,
    // and a Delete that ignored the lock would spoil what follows it.
    const struct
    {
        const char* what;
        int result;
    } cases[] = {
        {"Set", QVXMSObject_Set(&object, &value, Four_CC("Name"))},
        {"Get", QVXMSObject_Get(&object, &out, Four_CC("Widt"))},
        {"Remove", QVXMSObject_Remove(&object, Four_CC("Widt"))},
        {"Exist", QVXMSObject_Exist(&object, Four_CC("Widt"))},
        {"Count", QVXMSObject_Count(&object, &count)},
        {"Delete", QVXMSObject_Delete(&object)},
        {"GetInt", QVXMSUtil_GetInt(&object, Four_CC("Widt"), &number)},
        {"GetFloat", QVXMSUtil_GetFloat(&object, Four_CC("Widt"), &real)},
        {"GetBool", QVXMSUtil_GetBool(&object, Four_CC("Widt"), &flag)},
        {"SetInt", QVXMSUtil_SetInt(&object, Four_CC("Heig"), 200)},
        {"Send", QVXMS_Send(&object, nullptr, QVXMS_SEND_QUEUE)},
        {"Receive", QVXMS_Receive(&object, nullptr, QVXMS_SEND_DIRECT)},
    };
    for (const auto& [what, result] : cases)
        EXPECT_EQ(result, QVXMS_LOCKED) << what;
    // The copy taken before the calls shares the object's pointer. An equal pointer and size
    // afterwards show that neither Remove nor Delete released or reallocated the array.
    EXPECT_EQ(object.Value_Ptr, before.Value_Ptr);
    EXPECT_EQ(object.Value_Size, before.Value_Size);

    object.Type_Code = QVXMS_TYPE_OBJECT;
    // With the lock off, the contents confirm the codes: 'Name' is absent, so the refused Set
    // stored nothing, and 'Widt' still gives 320 although Remove had been called for it.
    EXPECT_EQ(QVXMSObject_Exist(&object, Four_CC("Name")), 1);
    EXPECT_EQ(QVXMSUtil_GetInt(&object, Four_CC("Widt"), &number), QVXMS_OK);
    EXPECT_EQ(number, 320);
    // The refused Set did not take the value over, so it is still the test's to release.
    QVXMSAttr_Delete(&value);
}

TEST_F(MessageSystem, ObjectOperationsOnACellThatIsNoObjectAreRefused)
{
    QVXMSData list = EMPTY;
    QVXMSAttrList_New(&list);
    QVXMSData element = String_Cell("a");
    QVXMSAttrList_Append(&list, &element);
    int32_t seven = 7;
    QVXMSData number = EMPTY;
    QVXMSAttr_Set(&number, QVXMS_TYPE_INT, &seven, 4);
    // The type code is what has to stop the object functions here. This text has enough bytes that
    // a function which ignored the type and read the value as attribute nodes would find something
    // to read instead of failing at once.
    QVXMSData text = String_Cell("a string long enough to look like nodes");

    for (QVXMSData* cell : {&list, &number, &text}) {
        const QVXMSData before = *cell;
        QVXMSData value = String_Cell("v");
        QVXMSData out = EMPTY;
        int32_t count = 0;
        int32_t got = 0;
        // The key is padded with a space because a code has exactly four characters. The key
        // exists in none of the cells, but the expected code is the one for a wrong type and not
        // the one for an absent key, so the type has to be checked first.
        EXPECT_EQ(QVXMSObject_Set(cell, &value, Four_CC("Key ")), QVXMS_ERR_TYPE);
        EXPECT_EQ(QVXMSObject_Get(cell, &out, Four_CC("Key ")), QVXMS_ERR_TYPE);
        EXPECT_EQ(QVXMSObject_Remove(cell, Four_CC("Key ")), QVXMS_ERR_TYPE);
        EXPECT_EQ(QVXMSObject_Exist(cell, Four_CC("Key ")), QVXMS_ERR_TYPE);
        EXPECT_EQ(QVXMSObject_Count(cell, &count), QVXMS_ERR_TYPE);
        EXPECT_EQ(QVXMSObject_Delete(cell), QVXMS_ERR_TYPE);
        EXPECT_EQ(QVXMSObject_Copy(cell, &out), QVXMS_ERR_TYPE);
        EXPECT_EQ(QVXMSUtil_GetInt(cell, Four_CC("Key "), &got), QVXMS_ERR_TYPE);
        EXPECT_EQ(QVXMSUtil_SetInt(cell, Four_CC("Key "), 1), QVXMS_ERR_TYPE);
        EXPECT_EQ(QVXMSObject_Find(cell, Four_CC("Key ")), nullptr);
        EXPECT_EQ(cell->Type_Code, before.Type_Code);
        EXPECT_EQ(cell->Value_Ptr, before.Value_Ptr);
        QVXMSAttr_Delete(&value);
    }
    // And list operations on an object.
    QVXMSData out = EMPTY;
    int32_t count = 0;
    EXPECT_EQ(QVXMSAttrList_Append(&object, &element), QVXMS_ERR_TYPE);
    EXPECT_EQ(QVXMSAttrList_GetNth(&object, 1, &out), QVXMS_ERR_TYPE);
    EXPECT_EQ(QVXMSAttrList_RemoveNth(&object, 1), QVXMS_ERR_TYPE);
    EXPECT_EQ(QVXMSAttrList_Clear(&object), QVXMS_ERR_TYPE);
    // Counting reports a parameter error where the other list calls above report a type error.
    // Callers that compare codes depend on this difference.
    EXPECT_EQ(QVXMSAttrList_Count(&object, &count), QVXMS_ERR_PARAM);

    // QVXMSObject_Delete refused these three cells in the loop, so they are released through the
    // attribute call, which is not tied to objects.
    QVXMSAttr_Delete(&list);
    QVXMSAttr_Delete(&number);
    QVXMSAttr_Delete(&text);
}

TEST_F(MessageSystem, ListsKeepTheirOrderThroughRemoval)
{
    QVXMSData list = EMPTY;
    ASSERT_EQ(QVXMSAttrList_New(&list), QVXMS_OK);
    for (const char* text : {"first", "second", "third"}) {
        QVXMSData cell = String_Cell(text);
        ASSERT_EQ(QVXMSAttrList_Append(&list, &cell), QVXMS_OK);
    }
    EXPECT_EQ(QVXMSAttrList_Append(&list, nullptr), QVXMS_OK);  // accepted, adds nothing

    int32_t count = 0;
    // Positions count from 1. Taking out number 2 of "first", "second", "third" moves "third" down
    // to position 2, where the next lookup finds it.
    ASSERT_EQ(QVXMSAttrList_RemoveNth(&list, 2), QVXMS_OK);
    EXPECT_EQ(QVXMSAttrList_Count(&list, &count), QVXMS_OK);
    EXPECT_EQ(count, 2);
    QVXMSData out = EMPTY;
    ASSERT_EQ(QVXMSAttrList_GetNth(&list, 2, &out), QVXMS_OK);
    EXPECT_EQ(Cell_String(out), "third");
    // A lookup hands out a copy that belongs to the caller. Element 1 shows this further down: it
    // is fetched, the copy is deleted, and a second fetch still gives "new".
    QVXMSAttr_Delete(&out);
    // Two elements are left, so 0 lies just below the valid range of 1 to 2 and 3 just above it;
    // -1 covers negative positions.
    for (int32_t n : {0, 3, -1})
        EXPECT_EQ(QVXMSAttrList_GetNth(&list, n, &out), QVXMS_ERR_PARAM) << n;

    QVXMSData replacement = String_Cell("new");
    ASSERT_EQ(QVXMSAttrList_SetNth(&list, 1, &replacement), QVXMS_OK);
    ASSERT_EQ(QVXMSAttrList_GetNth(&list, 1, &out), QVXMS_OK);
    EXPECT_EQ(Cell_String(out), "new");
    QVXMSAttr_Delete(&out);

    ASSERT_EQ(QVXMSAttrList_Remove(&list), QVXMS_OK);  // the last one
    ASSERT_EQ(QVXMSAttrList_GetNth(&list, 1, &out), QVXMS_OK);
    EXPECT_EQ(Cell_String(out), "new");
    QVXMSAttr_Delete(&out);
    ASSERT_EQ(QVXMSAttrList_Remove(&list), QVXMS_OK);
    EXPECT_EQ(list.Value_Ptr, nullptr);  // an emptied list releases its array
    EXPECT_EQ(QVXMSAttrList_Remove(&list), QVXMS_ERR_PARAM);
    EXPECT_EQ(QVXMSAttrList_Clear(&list), QVXMS_ERR_PARAM);

    QVXMSData cell = String_Cell("again");
    // Emptying a list by removals leaves the cell a list, so it can be appended to again without a
    // new QVXMSAttrList_New. Clear goes further and turns the cell void, which is why nothing has
    // to be deleted after it.
    QVXMSAttrList_Append(&list, &cell);
    EXPECT_EQ(QVXMSAttrList_Clear(&list), QVXMS_OK);
    EXPECT_EQ(list.Type_Code, QVXMS_TYPE_VOID);
}

TEST_F(MessageSystem, AnAppendThatCannotGrowTheListFailsAndChangesNothing)
{
    // A list at the largest count the cell can hold cannot take one more element.
    QVXMSData element = EMPTY;
    // The cell claims INT32_MAX elements but points at a single one on the stack. The append
    // therefore has to refuse from the count alone, since one more would overflow it, and must
    // neither walk the elements nor reallocate the array. For the same reason the cell is not
    // deleted at the end.
    QVXMSData full = {QVXMS_TYPE_LIST, INT32_MAX, &element};
    QVXMSData value = String_Cell("lost?");
    testing::internal::CaptureStderr();
    EXPECT_EQ(QVXMSAttrList_Append(&full, &value), QVXMS_ERR_MEMORY);
    EXPECT_TRUE(testing::internal::GetCapturedStderr().find("QVXMSAttrList_Append failed, out of memory") !=
                std::string::npos);
    EXPECT_EQ(full.Value_Size, INT32_MAX);
    EXPECT_EQ(full.Value_Ptr, &element);
    QVXMSAttr_Delete(&value);  // still the caller's
}

TEST_F(MessageSystem, CopiesAreDeepAndKeepTheOrder)
{
    QVXMSData inner = EMPTY;
    QVXMSObject_New(&inner, Four_CC("Comm"));
    QVXMSUtil_SetString(&inner, Four_CC("ComS"), "echo");
    QVXMSObject_Set(&object, &inner, Four_CC("PrSC"));
    QVXMSData list = EMPTY;
    QVXMSAttrList_New(&list);
    QVXMSData path = String_Cell("/lib");
    QVXMSAttrList_Append(&list, &path);
    QVXMSObject_Set(&object, &list, Four_CC("LibP"));
    QVXMSUtil_SetInt(&object, Four_CC("Widt"), 320);

    QVXMSData copy = EMPTY;
    ASSERT_EQ(QVXMSObject_Copy(&object, &copy), QVXMS_OK);
    // The dump serves as a fingerprint of the whole tree. It shows nested values and the order of
    // the attributes, so equal texts mean that the copy agrees in both.
    const std::string original_dump = Dump_Text([&](FILE* f) { QVXMSObject_Dump(f, &object); });
    EXPECT_EQ(Dump_Text([&](FILE* f) { QVXMSObject_Dump(f, &copy); }), original_dump);

    // Changing the copy's nested values leaves the original alone.
    QVXMSAttrNode* nested = QVXMSObject_Find(&copy, Four_CC("PrSC"));
    ASSERT_NE(nested, nullptr);
    // The nested object and the nested list are both changed through pointers into the copy. Had
    // the copy shared either of them with the original, the original's dump would now show "rm" or
    // an empty list.
    QVXMSUtil_SetString(&nested->Value, Four_CC("ComS"), "rm");
    QVXMSAttrNode* copied_list = QVXMSObject_Find(&copy, Four_CC("LibP"));
    ASSERT_NE(copied_list, nullptr);
    QVXMSAttrList_RemoveNth(&copied_list->Value, 1);
    EXPECT_EQ(Dump_Text([&](FILE* f) { QVXMSObject_Dump(f, &object); }), original_dump);
    QVXMSObject_Delete(&copy);

    // An object without a class cannot be copied.
    QVXMSData classless = {QVXMS_TYPE_OBJECT, 0, nullptr};
    QVXMSUtil_SetInt(&classless, Four_CC("Widt"), 1);
    EXPECT_EQ(QVXMSObject_Copy(&classless, &copy), QVXMS_ERR_COPY);
    // A list holding it cannot be copied either, and nothing of the copy remains.
    QVXMSData holder = EMPTY;
    QVXMSAttrList_New(&holder);
    QVXMSData first = String_Cell("fine");
    QVXMSAttrList_Append(&holder, &first);
    QVXMSAttrList_Append(&holder, &classless);
    // The first element can be copied and the second cannot, so the failure comes when part of the
    // new list already exists. That part has to be released on the way out.
    EXPECT_EQ(QVXMSAttrList_Copy(&holder, &copy), QVXMS_ERR_COPY);
    QVXMSAttr_Delete(&holder);
}

TEST_F(MessageSystem, DumpWritesOneLinePerAttributeNewestFirst)
{
    QVXMSUtil_SetInt(&object, Four_CC("Widt"), 320);
    QVXMSUtil_SetBool(&object, Four_CC("Disp"), 0);
    QVXMSData list = EMPTY;
    QVXMSAttrList_New(&list);
    QVXMSData path = String_Cell("lib");
    QVXMSAttrList_Append(&list, &path);
    QVXMSObject_Set(&object, &list, Four_CC("LibP"));

    // The class attribute is set when the object is made, so it is the oldest and comes last,
    // while 'LibP' was set last and comes first. A nested list indents its contents by two more
    // spaces, and its elements have no key in front of the type.
    EXPECT_EQ(Dump_Text([&](FILE* f) { QVXMSObject_Dump(f, &object); }), "Object OBJE\n"
                                                                         "{\n"
                                                                         "  LibP = (LIST) List\n"
                                                                         "  {\n"
                                                                         "    (CSTR) \"lib\"\n"
                                                                         "  }\n"
                                                                         "  Disp = (BOOL) false\n"
                                                                         "  Widt = (INT4) 320\n"
                                                                         "  OCLA = (TYPE) 'Test'\n"
                                                                         "}\n");
}

// ---- Delivery ----

int Last_Mode = 0;
// Handlers are plain function pointers and cannot carry state of their own, so they report through
// these globals.
int Handled = 0;

// The two handlers return different numbers, 7 and 9, so the result of a send tells which of them
// answered. This one also records the mode, to show that the sender's mode reaches the handler
// unchanged.
int Answer_Seven(QVXMSData* /*message*/, QVXMSData* /*reply*/, int mode)
{
    Last_Mode = mode;
    Handled++;
    return 7;
}

int Answer_Any(QVXMSData* /*message*/, QVXMSData* /*reply*/, int /*mode*/)
{
    Handled++;
    return 9;
}

class Delivery : public MessageSystem
{
protected:
    void SetUp() override
    {
        MessageSystem::SetUp();
        // The globals outlive a test, so they are cleared here; otherwise the counts would include
        // the messages of the test before.
        Handled = 0;
        Last_Mode = 0;
    }

    // The parameter types accept just literals of four characters and their NUL, so a code of the
    // wrong length does not compile. The caller owns the returned message until a queue accepts
    // it.
    QVXMSData Message(const char (&message_class)[5], const char (&identifier)[5])
    {
        QVXMSData message = EMPTY;
        QVXMSObject_New(&message, Four_CC("Msg "));
        QVXMSMsg_SetupMessage(&message, Four_CC(message_class), Four_CC(identifier));
        return message;
    }
};

TEST_F(Delivery, TheNewestMatchingHandlerAnswersAndItsResultGoesIntoTheReply)
{
    QVXMSData message = Message("Ctrl", "ROpt");
    // With no receiver installed there is no thread node at all, and the code says so. Further
    // down, a node exists but no handler matches, which gives QVXMS_ERR_NO_HANDLER instead.
    EXPECT_EQ(QVXMS_Receive(&message, nullptr, QVXMS_SEND_DIRECT), QVXMS_ERR_NO_THREAD);

    // The catch-all handler goes in first and the exact one after it, so the exact one is the
    // newer and answers 'ROpt' with 7. The order of the two calls matters to the results expected
    // below.
    ASSERT_EQ(QVXMS_InstallReceiver(Answer_Any, Four_CC("Ctrl"), QVXMS_TYPE_ANY), QVXMS_OK);
    ASSERT_EQ(QVXMS_InstallReceiver(Answer_Seven, Four_CC("Ctrl"), Four_CC("ROpt")), QVXMS_OK);
    EXPECT_EQ(QVXMS_InstallReceiver(nullptr, Four_CC("Ctrl"), Four_CC("ROpt")), QVXMS_ERR_PARAM);

    QVXMSData reply = EMPTY;
    QVXMSObject_New(&reply, Four_CC("Rply"));
    // The handler's result is returned to the sender and is also stored in the reply under
    // QVXMS_KEY_RESULT. A direct send leaves the message with its sender, so the same one is sent
    // again several times and deleted at the end.
    EXPECT_EQ(QVXMS_Send(&message, &reply, QVXMS_SEND_DIRECT_REPLY), 7);
    EXPECT_EQ(Last_Mode, QVXMS_SEND_DIRECT_REPLY);
    int32_t result = 0;
    EXPECT_EQ(QVXMSUtil_GetInt(&reply, QVXMS_KEY_RESULT, &result), QVXMS_OK);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(QVXMS_Send(&message, nullptr, QVXMS_SEND_DIRECT_REPLY), QVXMS_ERR_PARAM);  // a reply is required
    EXPECT_EQ(QVXMS_Send(&message, nullptr, 5), QVXMS_ERR_PARAM);

    // Any identifier reaches the handler installed with '****'; another class reaches none.
    QVXMSMsg_SetMessageIdentifier(&message, Four_CC("RSto"));
    EXPECT_EQ(QVXMS_Send(&message, nullptr, QVXMS_SEND_DIRECT), 9);
    QVXMSMsg_SetMessageClass(&message, Four_CC("IniO"));
    EXPECT_EQ(QVXMS_Send(&message, nullptr, QVXMS_SEND_DIRECT), QVXMS_ERR_NO_HANDLER);

    // Once the exact handler is removed, the catch-all one answers 'ROpt' too.
    EXPECT_EQ(QVXMS_RemoveReceiver(Four_CC("Ctrl"), Four_CC("ROpt")), QVXMS_OK);
    EXPECT_EQ(QVXMS_RemoveReceiver(Four_CC("Ctrl"), Four_CC("ROpt")), QVXMS_ERR_NO_HANDLER);
    QVXMSMsg_SetupMessage(&message, Four_CC("Ctrl"), Four_CC("ROpt"));
    EXPECT_EQ(QVXMS_Send(&message, nullptr, QVXMS_SEND_DIRECT), 9);
    // Removing the last handler removes the thread node as well.
    EXPECT_EQ(QVXMS_RemoveReceiver(Four_CC("Ctrl"), QVXMS_TYPE_ANY), QVXMS_OK);
    EXPECT_EQ(QVXMS_FindThreadDataNode(nullptr), nullptr);

    QVXMSObject_Delete(&message);
    QVXMSObject_Delete(&reply);
}

TEST_F(Delivery, TheQueueHoldsSixteenMessagesAndDeliversThemOldestFirst)
{
    ASSERT_EQ(QVXMS_InstallReceiver(Answer_Seven, Four_CC("Ctrl"), QVXMS_TYPE_ANY), QVXMS_OK);
    EXPECT_EQ(QVXMS_ProcessMessages(), 0);  // nothing queued

    for (int i = 0; i < QVXMS_QUEUE_SIZE; i++) {
        QVXMSData message = Message("Ctrl", "RAll");
        QVXMSUtil_SetInt(&message, Four_CC("Nmbr"), i);
        // An accepted message belongs to the queue, so the loop does not delete it. The numbers 0
        // to 15 make it possible to recognise the oldest one later.
        ASSERT_EQ(QVXMS_Send(&message, nullptr, QVXMS_SEND_QUEUE), QVXMS_OK) << i;
    }
    QVXMSData extra = Message("Ctrl", "RAll");
    EXPECT_EQ(QVXMS_Send(&extra, nullptr, QVXMS_SEND_QUEUE), QVXMS_QUEUE_FULL);
    QVXMSThreadDataNode* node = QVXMS_FindThreadDataNode(nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Queue_Count, QVXMS_QUEUE_SIZE);
    QVXMSObject_Delete(&extra);  // refused, so still ours

    int32_t oldest = -1;
    EXPECT_EQ(QVXMSUtil_GetInt(&node->Queue[node->Queue_First].Message, Four_CC("Nmbr"), &oldest), QVXMS_OK);
    EXPECT_EQ(oldest, 0);
    // One call delivers one message and tells whether more are waiting. With sixteen queued, the
    // first fifteen calls give 1, and the sixteenth delivers the last message and gives 0, the
    // same as a call on an empty queue.
    for (int i = 1; i < QVXMS_QUEUE_SIZE; i++)
        EXPECT_EQ(QVXMS_ProcessMessages(), 1) << i;
    EXPECT_EQ(QVXMS_ProcessMessages(), 0);
    EXPECT_EQ(Handled, QVXMS_QUEUE_SIZE);
    EXPECT_EQ(Last_Mode, QVXMS_SEND_QUEUE);

    // A queued message with a reply: the reply, with the result in it, is queued in its turn.
    QVXMSData message = Message("Ctrl", "RAre");
    QVXMSData reply = Message("Ctrl", "Back");
    ASSERT_EQ(QVXMS_Send(&message, &reply, QVXMS_SEND_QUEUE_REPLY), QVXMS_OK);
    // The message is delivered and its reply takes a place in the queue, so the call reports that
    // something is still waiting.
    EXPECT_EQ(QVXMS_ProcessMessages(), 1);
    ASSERT_EQ(node->Queue_Count, 1);
    int32_t result = 0;
    EXPECT_EQ(QVXMSUtil_GetInt(&node->Queue[node->Queue_First].Message, QVXMS_KEY_RESULT, &result), QVXMS_OK);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(QVXMS_ProcessMessages(), 0);
    // The reply has class 'Ctrl' as well, so the same catch-all handler receives it: sixteen
    // messages from before, then the request and its reply, make eighteen.
    EXPECT_EQ(Handled, QVXMS_QUEUE_SIZE + 2);
}

TEST(MessageSystemLifecycle, AnUninitialisedLibraryRefusesAndSaysSo)
{
    // Whatever else in this process set the library up is put aside for the test.
    const int saved_count = gQVXMSIsInitialized;
    // The state must be put back at the end whatever happens. The checks in between are EXPECTs
    // for this reason: a failed ASSERT would return early and leave the process with the library
    // switched off and its root lost.
    QVXMSThreadDataRoot* const saved_root = gQVXMSThreadDataRoot;
    gQVXMSIsInitialized = 0;
    gQVXMSThreadDataRoot = nullptr;

    QVXMSData cell = EMPTY;
    testing::internal::CaptureStderr();
    EXPECT_EQ(QVXMSObject_New(&cell, Four_CC("ROpt")), QVXMS_ERR_PARAM);
    EXPECT_EQ(QVXMS_Deinitialize(), QVXMS_ERR_PARAM);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("QVXMS_ASSERT failed in "), std::string::npos) << err;
    EXPECT_NE(err.find(": QVXMS is not initialized\n"), std::string::npos) << err;
    EXPECT_NE(err.find("QVXMS_Deinitialize called but QVXMS is not initialize\n"), std::string::npos) << err;

    // A root whose first field does not fit this library stands for one set up by another version.
    // The refusal must also leave the initialisation count at 0, or a later call would take the
    // library for ready.
    QVXMSThreadDataRoot wrong = {2, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(QVXMS_Initialize(&wrong), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("QVXMS_Initialize failed, QVXMS versions not compatible"),
              std::string::npos);
    EXPECT_EQ(gQVXMSIsInitialized, 0);

    gQVXMSIsInitialized = saved_count;
    gQVXMSThreadDataRoot = saved_root;
}

// ---- Class wrappers ----

TEST_F(MessageSystem, WrappersThrowTheResultCodeAndMoveWhatTheyHandOn)
{
    QVXMS_Object options(Four_CC("ROpt"));
    QVXMS_Attribute width;
    int32_t value = 320;
    width.Set(QVXMS_TYPE_INT, &value, 4);
    options.Set(width, Four_CC("Widt"));
    EXPECT_EQ(width.Type(), QVXMS_TYPE_VOID);  // the value now belongs to the object

    options.Exist(Four_CC("Widt"));
    try {
        options.Exist(Four_CC("Heig"));
        // Reached only when the call above did not throw, so a missing exception fails the test
        // instead of passing unnoticed. The other try blocks work the same way.
        ADD_FAILURE() << "an absent key must throw";
    } catch (int code) {
        EXPECT_EQ(code, 1);
    }
    try {
        options.Remove(Four_CC("Heig"));
        ADD_FAILURE() << "removing an absent key must throw";
    } catch (int code) {
        EXPECT_EQ(code, QVXMS_ERR_PARAM);
    }

    QVXMS_List paths;
    QVXMS_Attribute path;
    path.Set(QVXMS_TYPE_C_STRING, "lib", 4);
    paths.Append(path);
    EXPECT_EQ(path.Type(), QVXMS_TYPE_VOID);
    // The copy constructor has to duplicate the list. Removing the element from the copy leaves
    // the source at one element; a shared array would change both or be released twice.
    QVXMS_List copy(paths);
    copy.RemoveNth(1);
    EXPECT_EQ(paths.Size(), 1);
    EXPECT_EQ(copy.Size(), 0);

    QVXMS_Message message(Four_CC("Msg "), Four_CC("Ctrl"), Four_CC("ROpt"));
    EXPECT_EQ(message.GetClass(), Four_CC("Ctrl"));
    EXPECT_EQ(message.GetIdentifier(), Four_CC("ROpt"));
    try {
        QVXMS_SendMessage(message, nullptr, QVXMS_SEND_DIRECT);
        ADD_FAILURE() << "a message without a handler must throw";
    } catch (int code) {
        EXPECT_EQ(code, QVXMS_ERR_NO_THREAD);
    }
    EXPECT_EQ(message.Type(), QVXMS_TYPE_OBJECT);  // not delivered, still ours
}

}  // namespace
