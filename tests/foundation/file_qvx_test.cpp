// File streams and the file search, called directly in a fresh working directory (which the default
// restrictions permit).
#include "foundation/file_qvx.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/stream_capture.h"
#include "frontend/options.h"
#include "frontend/qvxms.h"

namespace {

namespace fs = std::filesystem;

// Each test runs inside its own empty directory, so relative names are enough. The working
// directory and the library list belong to the whole process, so both are reset around every test.
class Files : public ::testing::Test
{
protected:
    void SetUp() override
    {
        old_directory = fs::current_path();
        // The process id keeps test processes running at the same time out of each other's files.
        // An id can come round again, so leftovers are removed before the directory is created.
        directory = fs::temp_directory_path() / ("quvix-files-" + std::to_string(getpid()));
        fs::remove_all(directory);
        fs::create_directories(directory);
        fs::current_path(directory);
        opts.Library_Path_Count = 0;
    }
    void TearDown() override
    {
        opts.Library_Path_Count = 0;
        // The working directory is restored first, so the process is not standing in the directory
        // being removed.
        fs::current_path(old_directory);
        fs::remove_all(directory);
    }

    static void Write(const std::string& name, const std::string& bytes)
    {
        // An ofstream does not create missing directories, so a name such as lib1/scene.qvx needs
        // its parent made first.
        if (fs::path(name).has_parent_path())
            fs::create_directories(fs::path(name).parent_path());
        // Binary mode keeps the bytes exact, line ends included. The temporary stream is closed at
        // the end of the statement, so the file is complete when Write returns.
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& name)
    {
        std::ifstream file(name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static void Set_Libraries(const std::vector<std::string>& directories)
    {
        opts.Library_Path_Count = static_cast<int>(directories.size());
        for (size_t i = 0; i < directories.size(); i++)
            opts.Library_Paths[i] = directories[i];
    }

    fs::path old_directory;
    fs::path directory;
};

// The lines getline gives for the bytes, until it fails.
std::vector<std::string> Lines(const std::string& name, size_t length)
{
    qvx_istream_class stream(FILE_TYPE_TEXT);
    EXPECT_TRUE(stream.open(name.c_str()));
    std::vector<std::string> lines;
    // The length counts the terminating zero, so 3 gives lines of at most two characters. The
    // filling of 'x' shows up in the check below if a getline that fails at once leaves the buffer
    // untouched.
    std::vector<char> buffer(length, 'x');
    while (stream.getline(buffer.data(), length))
        lines.emplace_back(buffer.data());
    EXPECT_STREQ(buffer.data(), "");  // a failed getline leaves no old line behind
    return lines;
}

}  // namespace

TEST(FileNames, ExtensionsAndSplitPaths)
{
    const struct
    {
        // The results fit a search for a dot among the last four characters. In image.jpeg the dot
        // is fifth from the end and does not count; in a.b/c it is fourth from the end and does,
        // although it belongs to the directory.
        const char* name;
        bool has_extension;
    } extension_cases[] = {
        {"scene", false}, {"scene.qvx", true}, {"image.jpeg", false}, {"a.b/c", true},
        {"x.", true},     {"", false},         {nullptr, false},
    };
    // The null name is replaced in the message, since it cannot be printed as a string.
    for (const auto& [name, has_extension] : extension_cases)
        EXPECT_EQ(Has_Extension(name), has_extension) << (name ? name : "null");

    const struct
    {
        const char* path;
        const char* directory;
        const char* file;
    } split_cases[] = {
        {"/a/b/c.qvx", "/a/b/", "c.qvx"},
        {"disk:file.inc", "disk:", "file.inc"},
        {"a:b/c", "a:b/", "c"},
        {"plain", "", "plain"},
        {"dir/", "dir/", ""},
    };
    for (const auto& c : split_cases) {
        // Both outputs start with old text, so a part that should be empty must be cleared, not
        // just left alone.
        std::string directory = "old";
        std::string file = "old";
        QVX_Split_Path(c.path, directory, file);
        EXPECT_EQ(directory, c.directory) << c.path;
        EXPECT_EQ(file, c.file) << c.path;
    }
}

TEST(FileNames, StandardStreamNamesInAnyCase)
{
    for (const char* name : {"stdin", "STDOUT", "StdErr"})
        EXPECT_TRUE(Is_Standard_Stream_Name(name)) << name;
    // The whole name has to match, so writing ./stdout is a way to name a real file called stdout.
    for (const char* name : {"stdin.txt", "std", "", "./stdout"})
        EXPECT_FALSE(Is_Standard_Stream_Name(name)) << name;
    EXPECT_FALSE(Is_Standard_Stream_Name(nullptr));
}

TEST_F(Files, SearchTriesExtensionsThenTheNameThenEachLibrary)
{
    const struct
    {
        const char* name;
        unsigned type;
        // The files that exist for the case. A name without an extension tries the lower-case one,
        // then the upper-case one, then the bare name, and all of these in one library before the
        // next. So lib1/scene.QVX wins over lib2/scene. The case with both spellings needs a file
        // system that tells them apart.
        std::vector<std::string> files;
        // Empty when nothing is found. For a.b/c the file a.b/c.qvx is passed over, because the
        // name already counts as having an extension.
        const char* found;
    } cases[] = {
        {"scene", FILE_TYPE_SCENE, {"scene", "scene.QVX"}, "scene.QVX"},
        {"scene", FILE_TYPE_SCENE, {"scene", "scene.qvx", "scene.QVX"}, "scene.qvx"},
        {"scene", FILE_TYPE_SCENE, {"scene", "lib1/scene.qvx"}, "scene"},
        {"scene", FILE_TYPE_SCENE, {"lib2/scene", "lib1/scene.QVX"}, "lib1/scene.QVX"},
        {"scene", FILE_TYPE_SCENE, {"lib2/scene.qvx"}, "lib2//scene.qvx"},  // a '/' is added after "lib2/"
        {"scene", FILE_TYPE_SCENE, {"disk:scene.qvx"}, "disk:scene.qvx"},   // but not after ':'
        {"image.jpeg", FILE_TYPE_JPEG, {"image.jpeg", "image.jpeg.JPEG"}, "image.jpeg.JPEG"},
        {"a.b/c", FILE_TYPE_SCENE, {"a.b/c.qvx", "lib1/a.b/c"}, "lib1/a.b/c"},
        {"data", FILE_TYPE_DATA, {"lib1/data"}, "lib1/data"},
        {"scene", FILE_TYPE_SCENE, {"elsewhere"}, ""},
    };
    for (const auto& c : cases) {
        // Files from the previous case would otherwise be found first and change the result.
        for (const auto& entry : fs::directory_iterator(directory))
            fs::remove_all(entry.path());
        for (const std::string& file : c.files)
            Write(file, "x");
        // The three forms test how the directory and name are joined: without a separator, ending
        // in a slash and ending in a colon.
        Set_Libraries({"lib1", "lib2/", "disk:"});
        EXPECT_EQ(Locate_Filename(c.name, c.type, false), c.found) << c.name << " among " << c.files.front();
    }
}

TEST_F(Files, ADirectoryDoesNotHideTheFile)
{
    // The directory has the very name the search tries first, so the search must pass over it and
    // go on to the library.
    fs::create_directory("scene.qvx");
    Write("lib1/scene.qvx", "x");
    Set_Libraries({"lib1"});
    EXPECT_FALSE(QVX_File_Exist("scene.qvx"));
    EXPECT_TRUE(QVX_File_Exist("lib1/scene.qvx"));
    EXPECT_EQ(Locate_Filename("scene", FILE_TYPE_SCENE, false), "lib1/scene.qvx");
}

TEST_F(Files, LongNamesAreFoundWhole)
{
    std::string path;
    // Eight parts of 61 characters give a path of 488, while each part stays short enough for
    // usual file name limits. A name cut short on the way would not be found.
    for (int i = 0; i < 8; i++)
        path += std::string(60, char('a' + i)) + "/";
    Write(path + "scene.qvx", "x");
    EXPECT_EQ(Locate_Filename((path + "scene").c_str(), FILE_TYPE_SCENE, false), path + "scene.qvx");

    // The final slash is removed because the search adds one; the result then equals the path
    // built above.
    Set_Libraries({path.substr(0, path.size() - 1)});
    std::string found;
    qvx_istream_class* stream = Locate_File("scene", FILE_TYPE_SCENE, &found, false);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(found, path + "scene.qvx");
    // Reading the byte shows that the returned stream is open on the file, not just that its name
    // was found. The caller owns the stream and deletes it.
    EXPECT_EQ(stream->Read_Byte(), 'x');
    delete stream;
}

TEST_F(Files, AMissingFileIsAPossibleErrorWhenAsked)
{
    const struct
    {
        const char* name;
        unsigned type;
        const char* shown;
    } cases[] = {
        {"scene", FILE_TYPE_SCENE, "Possible Cleanup Parse Error: Could not find file 'scene.qvx'\n\f"},
        {"image.jpeg", FILE_TYPE_JPEG, "Possible Cleanup Parse Error: Could not find file 'image.jpeg.jpg'\n\f"},
        {"colors.inc", FILE_TYPE_INCLUDE, "Possible Cleanup Parse Error: Could not find file 'colors.inc'\n\f"},
        {"values", FILE_TYPE_DATA, "Possible Cleanup Parse Error: Could not find file 'values'\n\f"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the text checked is from this name alone.
        Stream_Capture capture;
        opts.Warning_Level = 10;
        // The stage supplies the words "Cleanup Parse" in the expected message.
        Stage = STAGE_CLEANUP_PARSE;
        EXPECT_EQ(Locate_File(c.name, c.type, nullptr, false), nullptr);
        // Checked before the second call, so it shows that the first one failed without a word.
        EXPECT_EQ(Stream_Capture::Of(WARNING_STREAM), "");
        EXPECT_EQ(Locate_File(c.name, c.type, nullptr, true), nullptr);
        EXPECT_EQ(Stream_Capture::Of(WARNING_STREAM), c.shown) << c.name;
    }
}

TEST_F(Files, OptionObjectLibraries)
{
    Write("inis/render.ini", "x");
    // The object calls below need this first, and QVXMS_Deinitialize ends it once the object has
    // been deleted.
    ASSERT_NE(QVXMS_Initialize(nullptr), nullptr);
    QVXMSData object{};
    ASSERT_EQ(QVXMSObject_New(&object, Four_CC("ROpt")), 0);

    // Without a 'LibP' list only the name itself is tried, and nothing is said.
    {
        Stream_Capture capture;
        opts.Warning_Level = 10;
        // The file exists in inis, but nothing names that directory yet. The call stays silent
        // even though it asks for the error.
        EXPECT_EQ(Opts_Locate_File("render", FILE_TYPE_INI, nullptr, true, &object), nullptr);
        EXPECT_EQ(Stream_Capture::Of(WARNING_STREAM), "");
    }

    QVXMSData list{};
    ASSERT_EQ(QVXMSAttrList_New(&list), 0);
    // The first directory does not exist, so finding the file shows that the search goes on to the
    // next entry.
    for (const char* directory : {"nowhere", "inis"}) {
        QVXMSData element{};
        ASSERT_EQ(QVXMSAttr_New(&element), 0);
        // The size includes the terminating zero, hence the + 1.
        ASSERT_EQ(QVXMSAttr_Set(&element, QVXMS_TYPE_C_STRING, directory, int32_t(std::strlen(directory) + 1)), 0);
        ASSERT_EQ(QVXMSAttrList_Append(&list, &element), 0);
    }
    // The list is attached only when complete, and from here on the test deletes just the object.
    ASSERT_EQ(QVXMSObject_Set(&object, &list, Four_CC("LibP")), 0);

    std::string found;
    qvx_istream_class* stream = Opts_Locate_File("render", FILE_TYPE_INI, &found, true, &object);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(found, "inis/render.ini");
    delete stream;
    QVXMSObject_Delete(&object);
    QVXMS_Deinitialize();
}

TEST_F(Files, GetlineTakesEveryKindOfLineEnd)
{
    const struct
    {
        // A carriage return and a line feed together, in either order, end one line; the same
        // character twice ends two. So a\n\nb\r\rc has an empty line after a and another after b.
        std::string bytes;
        // With length 3, "ab" fills the buffer before its line end is read. The next call meets
        // that line end at once and returns an empty line.
        size_t length;
        std::vector<std::string> lines;
    } cases[] = {
        {"ab\r\ncd", 10, {"ab", "cd"}},
        {"ab\r\ncd", 3, {"ab", "", "cd"}},  // the line end left unread by the first call
        {"a\n\rb\n", 10, {"a", "b"}},
        {"a\n\nb\r\rc", 10, {"a", "", "b", "", "c"}},
        {"abcdef", 3, {"ab", "cd", "ef"}},  // no empty line after a line that filled the buffer at the end
        {"", 10, {}},
    };
    for (const auto& c : cases) {
        Write("lines.txt", c.bytes);
        EXPECT_EQ(Lines("lines.txt", c.length), c.lines) << c.bytes << " " << c.length;
    }

    // The string version of getline has no caller's buffer to fill, so 5000 characters must come
    // back as one line.
    Write("lines.txt", std::string(5000, 'l') + "\nend");
    qvx_istream_class stream(FILE_TYPE_TEXT);
    ASSERT_TRUE(stream.open("lines.txt"));
    std::string line = "old";
    EXPECT_TRUE(stream.getline(line));
    EXPECT_EQ(line, std::string(5000, 'l'));
    EXPECT_TRUE(stream.getline(line));
    EXPECT_EQ(line, "end");
    EXPECT_FALSE(stream.getline(line));
    EXPECT_EQ(line, "");
}

TEST_F(Files, BinaryNumbersAreLittleEndianAndZeroOnFailure)
{
    {
        qvx_ostream_class out(FILE_TYPE_DATA);
        ASSERT_TRUE(out.open("numbers.bin"));
        out.Write_Long(0x01020304u);
        out << int16_t(-2) << 'z';
        out.Write_Short(0xBEEF);
        // Strings are written without a length or a terminating zero: "text" adds four bytes and
        // the empty string adds none.
        out << int32_t(-7) << "text"
            << "";
        EXPECT_TRUE(out.close());
    }
    // The length of 17 is 4 + 2 + 1 + 2 + 4 + 4 bytes, in the order of the writes above. Negative
    // numbers appear in two's complement: -2 as fe ff.
    EXPECT_EQ(Read("numbers.bin"), std::string("\x04\x03\x02\x01\xfe\xff"
                                               "z\xef\xbe\xf9\xff\xff\xfftext",
                                               17));

    qvx_istream_class in(FILE_TYPE_DATA);
    ASSERT_TRUE(in.open("numbers.bin"));
    EXPECT_EQ(in.Read_Long(), 0x01020304);
    int16_t short_value = 0;
    in >> short_value;
    EXPECT_EQ(short_value, -2);
    EXPECT_EQ(in.Read_Byte(), 'z');
    uint16_t unsigned_short = 0;
    in.Read_Short(unsigned_short);
    EXPECT_EQ(unsigned_short, 0xBEEF);
    int32_t long_value = 0;
    in.Read_Long(long_value);
    EXPECT_EQ(long_value, -7);
    // Skips the first two letters of "text", which leaves exactly the two bytes the next read
    // needs.
    in.ignore(2);
    EXPECT_EQ(in.Read_Short(), int16_t('t' << 8 | 'x'));  // "xt", low byte first

    // Past the end: 0, and the failure sticks until cleared.
    int32_t missing = 99;
    in >> missing;
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(!in);
    EXPECT_TRUE(in.eof());
    // Seeking does not clear the failure, so the read that follows still gives -1. Only clearstate
    // and another seek bring back the first byte, 0x04.
    in.seekg(0);
    EXPECT_EQ(in.Read_Byte(), -1);
    in.clearstate();
    in.seekg(0);
    EXPECT_EQ(in.Read_Byte(), 0x04);
}

TEST_F(Files, ByteReadsAndPushBack)
{
    Write("bytes.bin", "ab");
    qvx_istream_class in(FILE_TYPE_DATA);
    ASSERT_TRUE(in.open("bytes.bin"));
    EXPECT_EQ(in.Read_Byte(), 'a');
    in.UnRead_Byte(-1);  // nothing to push back
    EXPECT_TRUE(in);
    EXPECT_EQ(in.Read_Byte(), 'b');
    // The byte pushed back need not be the one last read: 'b' was read, and 'q' comes back.
    in.UnRead_Byte('q');
    unsigned char byte = 0;
    in.Read_Byte(byte);
    EXPECT_EQ(byte, 'q');
    EXPECT_EQ(in.Read_Byte(), -1);  // the end alone is no failure
    EXPECT_TRUE(in);
    in.Read_Byte(byte);
    // At the end this overload stores -1 in an unsigned char, which gives 255. It looks the same
    // as a real byte of 255, so only the version returning an int can tell them apart.
    EXPECT_EQ(byte, 255);
}

TEST_F(Files, StandardStreamsOnlyInTheirDirection)
{
    const struct
    {
        const char* name;
        unsigned long direction;
        unsigned flags;
        FILE* handle;  // null: the open fails
    } cases[] = {
        {"stdin", IO_INPUT, 0, stdin},          {"STDIN", IO_INPUT, 0, stdin},
        {"stdout", IO_OUTPUT, 0, stdout},       {"Stderr", IO_OUTPUT, 0, stderr},
        {"stdin", IO_OUTPUT, 0, nullptr},       {"stdout", IO_INPUT, 0, nullptr},
        {"stderr", IO_INPUT, 0, nullptr},       {"stdout", IO_OUTPUT, QVX_OPEN_APPEND, nullptr},
        {"stdin", IO_INPUT_OUTPUT, 0, nullptr},
    };
    for (const auto& c : cases) {
        // The direction is fixed when the stream is constructed and the name comes with open, so
        // the open is where a mismatch is refused. Appending to stdout is refused as well.
        qvx_io_base stream(FILE_TYPE_TEXT, c.direction);
        EXPECT_EQ(stream.open(c.name, c.flags), c.handle != nullptr) << c.name << " " << c.direction;
        EXPECT_EQ(stream.Is_Standard(), c.handle != nullptr) << c.name;
        // Closing succeeds even where the open failed, as there is nothing to lose.
        EXPECT_TRUE(stream.close());
    }
    EXPECT_FALSE(fs::exists("stderr")) << "stderr names the standard error, not a file";
}

TEST_F(Files, ClosingAStandardStreamLeavesItOpen)
{
    for (const char* name : {"stdout", "stderr"}) {
        qvx_ostream_class* stream = QVX_New_OStream(name, FILE_TYPE_TEXT, false);
        ASSERT_NE(stream, nullptr) << name;
        *stream << "";
        EXPECT_TRUE(stream->close());
        delete stream;
    }
    // F_GETFD fails with -1 on a closed descriptor, so this checks the process's own streams after
    // the wrapper has been closed and deleted.
    EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
    EXPECT_NE(fcntl(STDERR_FILENO, F_GETFD), -1);
    EXPECT_NE(std::fflush(stdout), EOF);
    EXPECT_FALSE(fs::exists("stderr"));
}

TEST_F(Files, AppendingAddsAndCreates)
{
    // The first pass has to create the file and the second has to add to it; starting afresh would
    // lose "one".
    for (const char* text : {"one", "two"}) {
        qvx_ostream_class* stream = QVX_New_OStream("log.txt", FILE_TYPE_TEXT, true);
        ASSERT_NE(stream, nullptr);
        // The 2000 dashes check that long formatted text is written whole.
        stream->printf("%s %s|", text, std::string(2000, '-').c_str());
        EXPECT_TRUE(stream->close());
        delete stream;
    }
    const std::string dashes(2000, '-');
    EXPECT_EQ(Read("log.txt"), "one " + dashes + "|two " + dashes + "|");
}

TEST_F(Files, FailedWritesAndFlushesAreReported)
{
    // Every write to this device fails as if the disk were full. Not every platform has it, so the
    // test is skipped where it is absent.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    qvx_ostream_class full(FILE_TYPE_DATA);
    ASSERT_TRUE(full.open("/dev/full"));
    full << "lost";
    // The short text waits in the buffer, so the failure appears only when it is flushed. The
    // close then reports it again.
    full.flush();
    EXPECT_TRUE(!full);
    EXPECT_FALSE(full.close());

    // Opening the same object again starts clean: the earlier failure must not affect this round.
    ASSERT_TRUE(full.open("/dev/full"));
    full << "lost";  // still in the buffer: the close must report it
    EXPECT_FALSE(full.close());
    EXPECT_TRUE(full.close());  // nothing left to lose
}

// An input must be a regular file; a pipe without a writer is found out at once, not waited on.
TEST_F(Files, ReadingAnythingButARegularFileFails)
{
    fs::create_directory("folder");
    // Opening a pipe for reading normally blocks until a writer appears, so an open without a
    // check would hang the test here.
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    std::ofstream("plain") << "x";
    for (const char* name : {"folder", "pipe"}) {
        qvx_istream_class in(FILE_TYPE_DATA);
        EXPECT_FALSE(in.open(name)) << name;
        // Tells this refusal apart from other failed opens; it stays false for the plain file
        // below.
        EXPECT_TRUE(in.Not_Regular_File()) << name;
        EXPECT_TRUE(!in) << name;
    }
    qvx_istream_class in(FILE_TYPE_DATA);
    ASSERT_TRUE(in.open("plain"));
    EXPECT_FALSE(in.Not_Regular_File());
    EXPECT_EQ(in.Read_Byte(), 'x');
}

TEST_F(Files, FactoriesGiveNullForFilesThatDoNotOpen)
{
    EXPECT_EQ(QVX_New_IStream("absent.qvx", FILE_TYPE_SCENE), nullptr);
    // The name stands for the standard output, which cannot be opened for input.
    EXPECT_EQ(QVX_New_IStream("stdout", FILE_TYPE_SCENE), nullptr);
    fs::create_directory("folder");
    EXPECT_EQ(QVX_New_OStream("folder", FILE_TYPE_TEXT, false), nullptr);

    qvx_ostream_class* stream = QVX_New_OStream("out.txt", FILE_TYPE_TEXT, false);
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(stream->Name(), "out.txt");
    EXPECT_EQ(stream->gettype(), unsigned(FILE_TYPE_TEXT));
    EXPECT_EQ(stream->getdirection(), unsigned(IO_OUTPUT));
    // Deleted without a close, unlike the streams above; the factory hands ownership to the
    // caller.
    delete stream;
}
