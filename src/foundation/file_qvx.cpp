// File streams over stdio files, the two factories that ask the Unix layer first, and the search of input
// files over default extensions and library directories. Names are strings of any length throughout: a
// cut name would open another file.
#include "foundation/file_qvx.h"

#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "frontend/options.h"
#include "frontend/qvxms.h"
#include "frontend/unix.h"

// Wraps stdio files in small stream classes and finds input files by name. A search turns the
// given name into a list of candidates, tries them as they stand and then under each library
// directory, and hands the first hit to a factory, which asks the Unix layer for permission before
// it opens a stream. Fail_Flag ties the stream methods together: it is set while no file is open
// and after a failure, and reads, writes and seeks do nothing while it is set. Write_Lost
// separately remembers lost output until close() reports it. The table below is indexed by
// File_Type, so its rows must stay in the order of that enum.
const char* const gQVX_File_Extensions[FILE_TYPE_COUNT][4] = {
    {"", "", "", ""},                    // none
    {".tga", ".TGA", "", ""},            // Targa
    {".png", ".PNG", "", ""},            // PNG
    {".ppm", ".PPM", "", ""},            // PPM
    {".pgm", ".PGM", "", ""},            // PGM
    {".gif", ".GIF", "", ""},            // GIF
    {".iff", ".IFF", "", ""},            // IFF
    {".jpg", ".JPG", ".jpeg", ".JPEG"},  // JPEG
    {".tif", ".TIF", ".tiff", ".TIFF"},  // TIFF
    {"", "", "", ""},                    // unused
    {".qvx", ".QVX", "", ""},            // scene
    {".inc", ".INC", "", ""},            // include
    {".ini", ".INI", "", ""},            // INI
    {".csv", ".CSV", "", ""},            // CSV
    {".txt", ".TXT", "", ""},            // text
    {"", "", "", ""},                    // data
    {".df3", ".DF3", "", ""},            // density
    {".rca", ".RCA", "", ""},            // radiosity cache
    {".log", ".LOG", "", ""},            // log
    {".ttf", ".TTF", "", ""},            // font
};

namespace {

constexpr uint32_t ATTR_LIBRARY_PATH = Four_CC("LibP");

bool Named(const char* name, const char* standard)
{
    return strcasecmp(name, standard) == 0;
}

// Output files of the scene, INI, CSV, text, data and log types are written in text mode.
bool Text_Mode_Type(unsigned int file_type)
{
    // The range test relies on the enum values from FILE_TYPE_SCENE (10) to FILE_TYPE_DATA (15)
    // staying contiguous: density (16) falls outside it, and log (18) needs its own test.
    return (file_type >= FILE_TYPE_SCENE && file_type <= FILE_TYPE_DATA) || file_type == FILE_TYPE_LOG;
}

const char* const* Extensions_Of(unsigned int file_type)
{
    // A type beyond the table takes row 0 instead of reading past the end. The parameter is
    // unsigned, so a negative value passed in becomes a large one and lands there too.
    return gQVX_File_Extensions[file_type < FILE_TYPE_COUNT ? file_type : 0u];
}

// The names tried for a file: with each default extension when the name has none, then the name itself.
std::vector<std::string> Search_Candidates(const char* name, unsigned int file_type)
{
    std::vector<std::string> candidates;
    // For a scene file, "room" gives room.qvx, room.QVX and room, in that order, while "room.inc"
    // gives only itself. A four-letter ending does not count as an extension, so "image.jpeg" as a
    // JPEG is first tried as image.jpeg.jpg and so on.
    if (!Has_Extension(name)) {
        const char* const* extensions = Extensions_Of(file_type);
        for (int i = 0; i < 4; i++) {
            if (extensions[i][0] != '\0')
                candidates.push_back(std::string(name) + extensions[i]);
        }
    }
    // The plain name comes last, so a file with a default extension wins over one of the same name
    // without it. The list therefore has at least one entry.
    candidates.emplace_back(name);
    return candidates;
}

std::string First_Existing(const std::string& prefix, const std::vector<std::string>& candidates)
{
    // The order of the candidates is their priority, and the first that opens ends the search. An
    // empty result means none was found.
    for (const std::string& candidate : candidates) {
        std::string full = prefix + candidate;
        if (QVX_File_Exist(full.c_str()))
            return full;
    }
    return {};
}

// A library directory ending in ':' is joined to the name directly; any other gets a '/' between.
std::string Library_Prefix(const std::string& directory)
{
    if (!directory.empty() && directory.back() == ':')
        return directory;
    // "lib" becomes "lib/". A directory that already ends in '/' gets a second one, which POSIX
    // path lookup treats like a single slash.
    return directory + '/';
}

std::string Search_Libraries(const std::vector<std::string>& directories, const std::vector<std::string>& candidates)
{
    // All candidates are tried in one directory before the next directory is looked at, so an
    // earlier directory wins even when a later one holds a better-placed extension.
    for (const std::string& directory : directories) {
        std::string found = First_Existing(Library_Prefix(directory), candidates);
        if (!found.empty())
            return found;
    }
    return {};
}

void Report_Not_Found(const char* name, unsigned int file_type)
{
    // Only the first default extension is named, although the search tried the others too: a
    // missing scene "room" is reported as 'room.qvx'.
    const char* first_extension = Extensions_Of(file_type)[0];
    if (!Has_Extension(name) && first_extension[0] != '\0')
        PossibleError("Could not find file '%s%s'", name, first_extension);
    else
        PossibleError("Could not find file '%s'", name);
}

std::vector<std::string> Option_Library_Paths()
{
    std::vector<std::string> directories;
    // The count is clamped to 0..MAX_LIBRARIES so that the loop stays inside the option array.
    const int count = opts.Library_Path_Count < 0               ? 0
                      : opts.Library_Path_Count > MAX_LIBRARIES ? MAX_LIBRARIES
                                                                : opts.Library_Path_Count;
    for (int i = 0; i < count; i++)
        directories.push_back(opts.Library_Paths[i]);
    return directories;
}

// The string elements of the options object's 'LibP' list; false when the object holds no such list.
bool Object_Library_Paths(QVXMSData* object, std::vector<std::string>& directories)
{
    QVXMSData list{};
    if (object == nullptr || QVXMSObject_Get(object, &list, ATTR_LIBRARY_PATH) != QVXMS_OK)
        return false;

    int32_t count = 0;
    if (QVXMSAttrList_Count(&list, &count) == QVXMS_OK) {
        // List elements are numbered from 1, so the loop includes count itself.
        for (int32_t n = 1; n <= count; n++) {
            QVXMSData element{};
            if (QVXMSAttrList_GetNth(&list, n, &element) != QVXMS_OK)
                continue;
            // The size serves twice: it sets the length of the buffer and is passed by address to
            // QVXMSAttr_Get. Elements of another type or without a positive size are passed over.
            int32_t size = QVXMSAttr_Size(&element);
            if (QVXMSAttr_Type(&element) == QVXMS_TYPE_C_STRING && size > 0) {
                std::string text(static_cast<size_t>(size), '\0');
                if (QVXMSAttr_Get(&element, QVXMS_TYPE_C_STRING, text.data(), &size) == QVXMS_OK) {
                    // Cuts the text at its first zero byte, so that padding or a terminator
                    // counted in the size does not end up in the middle of a path built from it.
                    text.resize(std::strlen(text.c_str()));
                    directories.push_back(std::move(text));
                }
            }
            // Runs for each element that was fetched, whether or not it was a usable string; one
            // that could not be fetched is skipped above.
            QVXMSAttr_Delete(&element);
        }
    }
    QVXMSAttrList_Delete(&list);
    // True even when no usable directory came out of the list: the caller distinguishes "no list"
    // from "a list that led nowhere".
    return true;
}

}  // namespace

bool Is_Standard_Stream_Name(const char* name)
{
    return name != nullptr && (Named(name, "stdin") || Named(name, "stdout") || Named(name, "stderr"));
}

// ---- the stream base ----

qvx_io_base::qvx_io_base(unsigned long file_type, unsigned long direction)
    : IO_File_Type(file_type), IO_Direction(direction)
{
}

qvx_io_base::~qvx_io_base()
{
    // The result of close() is dropped here, so a caller that must know whether its output was
    // written has to call close() itself before deleting the stream.
    close();
}

bool qvx_io_base::Is_Standard() const
{
    return File_Handle != nullptr && (File_Handle == stdin || File_Handle == stdout || File_Handle == stderr);
}

bool qvx_io_base::open(const char* name, unsigned flags, const char* path)
{
    // Reopening first gives up the previous file and drops its result. It also leaves Fail_Flag
    // set, so each early return below leaves the stream closed and failed.
    close();
    if (name == nullptr)
        return false;

    // Appending takes precedence over the direction. "r+" keeps the existing contents and allows
    // seeking back to rewrite earlier parts, which mode "a" would not, as it forces each write to
    // the end.
    const bool append = (flags & QVX_OPEN_APPEND) != 0;
    std::string mode;
    if (append)
        mode = "r+";
    else if (IO_Direction == IO_INPUT)
        mode = "r";
    else if (IO_Direction == IO_OUTPUT)
        mode = "w";
    else if (IO_Direction == IO_INPUT_OUTPUT)
        mode = "w+";
    else
        return false;
    if ((flags & QVX_OPEN_TEXT) == 0)
        mode += 'b';

    // The mode string plays no part for standard streams, since they are already open.
    if (Is_Standard_Stream_Name(name)) {
        // Standard input only for reading, standard output and error only for writing, never appended.
        if (append)
            return false;
        if (Named(name, "stdin") && IO_Direction == IO_INPUT)
            File_Handle = stdin;
        else if (Named(name, "stdout") && IO_Direction == IO_OUTPUT)
            File_Handle = stdout;
        else if (Named(name, "stderr") && IO_Direction == IO_OUTPUT)
            File_Handle = stderr;
        else
            return false;
    } else {
        // Only the file opened depends on the path; Filename below keeps the name the caller gave.
        const char* file = path != nullptr && path[0] != '\0' ? path : name;
        File_Handle = std::fopen(file, mode.c_str());
        if (File_Handle == nullptr && append) {
            // Appending to a file that does not exist creates it.
            mode[0] = 'w';
            // Only the first letter changed, so "r+b" has become "w+b" and the text or binary
            // choice is kept.
            File_Handle = std::fopen(file, mode.c_str());
        }
        if (File_Handle == nullptr)
            return false;
    }

    Fail_Flag = false;
    Write_Lost = false;
    // "r+" starts at offset 0, so without this seek the first write would overwrite the beginning
    // of the file. If the seek fails, close() puts the stream back in its failed state.
    if (append && std::fseek(File_Handle, 0, SEEK_END) != 0) {
        close();
        return false;
    }
    Filename = name;
    return true;
}

// A standard stream is flushed and left open: a later frame may write to it again.
bool qvx_io_base::close()
{
    // Write_Lost is taken over before it is reset below, so a write that failed earlier still
    // makes the result false. A second close() finds nothing open and returns true.
    bool written = !Write_Lost;
    if (File_Handle != nullptr) {
        // Input streams are left out because C does not define fflush on a stream last used for
        // reading. Standard streams rely on this flush, as they are not closed below.
        if (IO_Direction != IO_INPUT && std::fflush(File_Handle) != 0)
            written = false;
        // The file is closed even when the flush failed, so the handle is released either way.
        // Is_Standard() looks at File_Handle, so this must come before the handle is cleared.
        if (!Is_Standard() && std::fclose(File_Handle) != 0)
            written = false;
        File_Handle = nullptr;
    }
    Filename.clear();
    // A closed stream counts as failed. Methods that test Fail_Flag first rely on this to use
    // File_Handle without a null check.
    Fail_Flag = true;
    Write_Lost = false;
    return written;
}

qvx_io_base& qvx_io_base::read(void* buffer, size_t count)
{
    if (Fail_Flag || count == 0)
        return *this;
    // Anything less than the full count is a failure, including reaching the end of the file
    // part-way; the buffer may then hold some of the bytes.
    if (std::fread(buffer, 1, count, File_Handle) != count)
        Fail_Flag = true;
    return *this;
}

qvx_io_base& qvx_io_base::write(const void* buffer, size_t count)
{
    if (Fail_Flag || count == 0)
        return *this;
    if (std::fwrite(buffer, 1, count, File_Handle) != count) {
        Fail_Flag = true;
        // Kept apart from Fail_Flag because clearstate() resets only that flag: the loss must
        // still reach the result of close().
        Write_Lost = true;
    }
    return *this;
}

qvx_io_base& qvx_io_base::seekg(long offset, int whence)
{
    // A failed stream does not move. After a read past the end, call clearstate() first and then
    // seek.
    if (Fail_Flag)
        return *this;
    if (std::fseek(File_Handle, offset, whence) != 0)
        Fail_Flag = true;
    return *this;
}

long qvx_io_base::tellg() const
{
    // Unlike the reads, this answers on a failed stream too, as long as a file is open.
    return File_Handle != nullptr ? std::ftell(File_Handle) : -1;
}

qvx_io_base& qvx_io_base::flush()
{
    if (Fail_Flag || File_Handle == nullptr)
        return *this;
    if (std::fflush(File_Handle) != 0) {
        Fail_Flag = true;
        Write_Lost = true;
    }
    return *this;
}

bool qvx_io_base::eof() const
{
    // The end mark is set only once a read has run into the end, so after reading exactly the last
    // byte this is still false. The flag is tested first because feof needs an open file.
    return Fail_Flag || std::feof(File_Handle) != 0;
}

void qvx_io_base::clearstate()
{
    // A closed stream stays failed, which keeps the rule that a clear flag implies an open file.
    // The end and error marks kept by stdio are not touched.
    if (File_Handle != nullptr)
        Fail_Flag = false;
}

// ---- input ----

int qvx_istream_class::Read_Byte()
{
    if (Fail_Flag)
        return -1;
    // The int result keeps the end apart from data: a byte 0xFF comes back as 255, the end as -1.
    const int byte = std::fgetc(File_Handle);
    if (byte == EOF && std::ferror(File_Handle) != 0)
        Fail_Flag = true;  // the end of the file alone leaves the stream usable
    return byte == EOF ? -1 : byte;
}

qvx_istream_class& qvx_istream_class::Read_Byte(char& value)
{
    const int byte = Read_Byte();
    // The end is stored as 255, which a real byte can equal too, so callers need eof() to tell
    // them apart.
    value = static_cast<char>(byte < 0 ? 255 : byte);
    return *this;
}

qvx_istream_class& qvx_istream_class::Read_Byte(unsigned char& value)
{
    const int byte = Read_Byte();
    value = static_cast<unsigned char>(byte < 0 ? 255 : byte);
    return *this;
}

namespace {

// Raw bytes in the host's order; 0 when the read fails.
template <class T>
void Read_Raw(qvx_istream_class& stream, T& value)
{
    // Reading into a separate variable keeps a partial value from getting out: with two bytes
    // left, a four-byte read yields 0 and sets the fail flag. On a little-endian host the bytes 01
    // 02 read as a 16-bit value give 513.
    T raw{};
    stream.read(&raw, sizeof raw);
    value = !stream ? T{} : raw;
}

}  // namespace

int16_t qvx_istream_class::Read_Short()
{
    int16_t value;
    Read_Raw(*this, value);
    return value;
}

int32_t qvx_istream_class::Read_Long()
{
    int32_t value;
    Read_Raw(*this, value);
    return value;
}

qvx_istream_class& qvx_istream_class::Read_Short(int16_t& value)
{
    Read_Raw(*this, value);
    return *this;
}

qvx_istream_class& qvx_istream_class::Read_Short(uint16_t& value)
{
    Read_Raw(*this, value);
    return *this;
}

qvx_istream_class& qvx_istream_class::Read_Long(int32_t& value)
{
    Read_Raw(*this, value);
    return *this;
}

qvx_istream_class& qvx_istream_class::Read_Long(uint32_t& value)
{
    Read_Raw(*this, value);
    return *this;
}

qvx_istream_class& qvx_istream_class::operator>>(int32_t& value)
{
    Read_Raw(*this, value);
    return *this;
}

qvx_istream_class& qvx_istream_class::operator>>(uint32_t& value)
{
    Read_Raw(*this, value);
    return *this;
}

qvx_istream_class& qvx_istream_class::operator>>(int16_t& value)
{
    Read_Raw(*this, value);
    return *this;
}

qvx_istream_class& qvx_istream_class::operator>>(uint16_t& value)
{
    Read_Raw(*this, value);
    return *this;
}

qvx_istream_class& qvx_istream_class::operator>>(char& value)
{
    // Differs from Read_Byte at the end of the file: here the value becomes 0 and the stream
    // fails, there it becomes 255 and the stream stays usable.
    Read_Raw(*this, value);
    return *this;
}

qvx_istream_class& qvx_istream_class::operator>>(unsigned char& value)
{
    Read_Raw(*this, value);
    return *this;
}

qvx_istream_class& qvx_istream_class::ignore(long count)
{
    // Moves by seeking, so a negative count goes back, and an input that cannot seek, such as a
    // pipe, fails. Moving past the end is not noticed until the next read.
    seekg(count, SEEK_CUR);
    return *this;
}

qvx_istream_class& qvx_istream_class::UnRead_Byte(int value)
{
    // Ignoring -1 lets a caller hand back whatever Read_Byte returned, even at the end. C
    // guarantees room for only one pushed-back byte between reads.
    if (Fail_Flag || value == -1)
        return *this;
    if (std::ungetc(value, File_Handle) == EOF)
        Fail_Flag = true;
    return *this;
}

namespace {

// Reads one line into the sink, stopping after at most limit characters. A line ends at the end of the
// file or at '\n' or '\r'; the pairs "\r\n" and "\n\r" count as one line end. False on a read error, and
// when the file ended before the line began: there is no line left then.
template <class Sink>
bool Read_Line(FILE* file, size_t limit, Sink&& store)
{
    for (size_t stored = 0; stored < limit; stored++) {
        const int c = std::fgetc(file);
        // A last line without a line end still counts: "ab" at the end of the file returns true
        // with two characters stored, and the next getline fails on the end mark.
        if (c == EOF)
            return std::ferror(file) == 0 && stored > 0;
        if (c == '\n' || c == '\r') {
            // Looks one character ahead for the other half of a pair. In "\n\n" the second is no
            // partner and is pushed back, so it ends an empty line of its own.
            const int next = std::fgetc(file);
            const int partner = c == '\n' ? '\r' : '\n';
            if (next != partner && next != EOF)
                std::ungetc(next, file);
            return std::ferror(file) == 0;
        }
        store(static_cast<char>(c));
    }
    // The limit was reached and the rest of the line stays unread. With a limit of 3, "abc\n"
    // stores "abc" and leaves the '\n', so the next call returns an empty line.
    return true;
}

}  // namespace

qvx_istream_class& qvx_istream_class::getline(char* buffer, size_t length)
{
    // The previous line may have run into the end while succeeding; the failure is raised here, on
    // the call that has no line to give.
    if (File_Handle != nullptr && std::feof(File_Handle) != 0)
        Fail_Flag = true;
    // With no room even for the terminator the buffer is left untouched. A length of 1 yields an
    // empty string and consumes nothing.
    if (length == 0)
        return *this;
    buffer[0] = '\0';
    if (Fail_Flag)
        return *this;

    size_t stored = 0;
    // One place is held back for the terminating zero, so the lambda cannot write beyond
    // buffer[length - 2].
    if (!Read_Line(File_Handle, length - 1, [&](char c) { buffer[stored++] = c; })) {
        Fail_Flag = true;
        // Characters stored before a read error are discarded, so the caller sees an empty string
        // and a failed stream, not half a line.
        stored = 0;
    }
    buffer[stored] = '\0';
    return *this;
}

qvx_istream_class& qvx_istream_class::getline(std::string& line)
{
    line.clear();
    if (File_Handle != nullptr && std::feof(File_Handle) != 0)
        Fail_Flag = true;
    if (Fail_Flag)
        return *this;

    // With npos as the limit only a line end, the end of the file or an error stops the reading,
    // so the string grows to the whole line.
    if (!Read_Line(File_Handle, std::string::npos, [&](char c) { line += c; })) {
        Fail_Flag = true;
        line.clear();
    }
    return *this;
}

// ---- output ----

qvx_ostream_class& qvx_ostream_class::Write_Byte(unsigned char value)
{
    if (Fail_Flag)
        return *this;
    if (std::fputc(value, File_Handle) == EOF) {
        // Sets the same two flags as write(), since this path goes to stdio directly.
        Fail_Flag = true;
        Write_Lost = true;
    }
    return *this;
}

qvx_ostream_class& qvx_ostream_class::Write_Short(uint16_t value)
{
    // Bytes go out in the host's order, matching what Read_Short expects on the same kind of
    // machine.
    write(&value, sizeof value);
    return *this;
}

qvx_ostream_class& qvx_ostream_class::Write_Int(uint32_t value)
{
    write(&value, sizeof value);
    return *this;
}

qvx_ostream_class& qvx_ostream_class::Write_Long(uint32_t value)
{
    // Four bytes, exactly like Write_Int, whatever the width of long on the platform.
    write(&value, sizeof value);
    return *this;
}

qvx_ostream_class& qvx_ostream_class::operator<<(char value)
{
    return Write_Byte(static_cast<unsigned char>(value));
}

qvx_ostream_class& qvx_ostream_class::operator<<(unsigned char value)
{
    return Write_Byte(value);
}

qvx_ostream_class& qvx_ostream_class::operator<<(int16_t value)
{
    // The number operators write raw bytes, not digits: 65 goes out as 41 00 in hexadecimal on a
    // little-endian host. Use printf for readable numbers.
    write(&value, sizeof value);
    return *this;
}

qvx_ostream_class& qvx_ostream_class::operator<<(uint16_t value)
{
    write(&value, sizeof value);
    return *this;
}

qvx_ostream_class& qvx_ostream_class::operator<<(int32_t value)
{
    write(&value, sizeof value);
    return *this;
}

qvx_ostream_class& qvx_ostream_class::operator<<(uint32_t value)
{
    write(&value, sizeof value);
    return *this;
}

qvx_ostream_class& qvx_ostream_class::operator<<(const char* text)
{
    if (text != nullptr)
        write(text, std::strlen(text));
    return *this;
}

qvx_ostream_class& qvx_ostream_class::operator<<(const std::string& text)
{
    // The length comes from the string itself, so zero bytes inside it are written as well.
    write(text.data(), text.size());
    return *this;
}

qvx_ostream_class& qvx_ostream_class::printf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // The whole text is built first and then written in one call, so no fixed buffer limits its
    // length.
    const std::string text = Format_Text_V(format, arguments);
    va_end(arguments);
    return *this << text;
}

// ---- factories and search ----

qvx_istream_class* QVX_New_IStream(const char* name, unsigned int file_type)
{
    if (name == nullptr)
        return nullptr;
    // The file opened is the one the check judged, so a link changed in between cannot lead elsewhere.
    std::string judged;
    if (!Is_Standard_Stream_Name(name) && !UNIX_Allow_File_Read(name, file_type, &judged))
        Error("I/O restriction prohibits read access to file '%s'.\n"
              "Refer to the platform specific documentation for details.",
              name);

    auto* stream = new qvx_istream_class(file_type);
    // For a standard stream name, judged is still empty and open() works from the name alone. No
    // text flag is passed, so input is opened in binary mode and getline deals with both kinds of
    // line end itself. The caller owns the stream returned.
    if (!stream->open(name, 0, judged.c_str())) {
        delete stream;
        return nullptr;
    }
    return stream;
}

qvx_ostream_class* QVX_New_OStream(const char* name, unsigned int file_type, bool append)
{
    if (name == nullptr)
        return nullptr;
    std::string judged;
    if (!Is_Standard_Stream_Name(name) && !UNIX_Allow_File_Write(name, file_type, &judged))
        Error("I/O restriction prohibits write access to file '%s'.\n"
              "Refer to the platform specific documentation for details.",
              name);

    unsigned flags = append ? QVX_OPEN_APPEND : 0;
    if (Text_Mode_Type(file_type))
        flags |= QVX_OPEN_TEXT;
    auto* stream = new qvx_ostream_class(file_type);
    // Null means the file could not be opened; the half-made stream is deleted here. Otherwise the
    // caller owns the stream and should close() it to learn whether all output arrived.
    if (!stream->open(name, flags, judged.c_str())) {
        delete stream;
        return nullptr;
    }
    return stream;
}

std::string Locate_Filename(const char* name, unsigned int file_type, bool report)
{
    if (name == nullptr)
        return {};
    const std::vector<std::string> candidates = Search_Candidates(name, file_type);
    // The empty prefix tries the name as given, so a relative name is looked up from the working
    // directory before any library.
    std::string found = First_Existing("", candidates);
    if (found.empty())
        found = Search_Libraries(Option_Library_Paths(), candidates);
    if (found.empty() && report)
        Report_Not_Found(name, file_type);
    return found;
}

qvx_istream_class* Locate_File(const char* name, unsigned int file_type, std::string* found_name, bool report)
{
    const std::string found = Locate_Filename(name, file_type, report);
    if (found.empty())
        return nullptr;
    // Set before the file is opened, so the name can be filled in even when the result is null. It
    // is left alone when nothing was found.
    if (found_name != nullptr)
        *found_name = found;
    return QVX_New_IStream(found.c_str(), file_type);
}

qvx_istream_class* Opts_Locate_File(const char* name, unsigned int file_type, std::string* found_name, bool report,
                                    QVXMSData* options_object)
{
    if (name == nullptr)
        return nullptr;
    const std::vector<std::string> candidates = Search_Candidates(name, file_type);
    std::string found = First_Existing("", candidates);
    if (found.empty()) {
        std::vector<std::string> directories;
        // Here the directories come from the options object, not from the global options. Without
        // a 'LibP' list the result is null and nothing is reported, even when report is true.
        if (!Object_Library_Paths(options_object, directories))
            return nullptr;
        found = Search_Libraries(directories, candidates);
    }
    if (found.empty()) {
        if (report)
            Report_Not_Found(name, file_type);
        return nullptr;
    }
    if (found_name != nullptr)
        *found_name = found;
    return QVX_New_IStream(found.c_str(), file_type);
}

// At most three characters after the last '.': "image.jpeg" has no extension, "a.b/c" has one.
bool Has_Extension(const char* name)
{
    if (name == nullptr)
        return false;
    const char* dot = std::strrchr(name, '.');
    // The length includes the dot, so 4 allows ".qvx". A name ending in a bare dot has length 1
    // and counts as having an extension, so no default is added to it.
    return dot != nullptr && std::strlen(dot) <= 4;
}

void QVX_Split_Path(const std::string& path, std::string& directory, std::string& file)
{
    size_t end = path.rfind('/');
    // A ':' separates only when there is no '/': "disk:x" splits into "disk:" and "x", but "a/b:c"
    // into "a/" and "b:c".
    if (end == std::string::npos)
        end = path.rfind(':');
    if (end == std::string::npos) {
        directory.clear();
        file = path;
        return;
    }
    // The separator stays with the directory, so directory + file gives the path again. A path
    // ending in '/' leaves the file empty.
    directory = path.substr(0, end + 1);
    file = path.substr(end + 1);
}

// A directory does not count: it would hide the real file further along the search.
bool QVX_File_Exist(const char* name)
{
    if (name == nullptr)
        return false;
    FILE* file = std::fopen(name, "r");
    if (file == nullptr)
        return false;
    struct stat status;
    // The check is needed because opening a directory for reading can succeed on Unix. It asks
    // about the open descriptor, so it describes the very file that was opened.
    const bool is_directory = fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode);
    std::fclose(file);
    return !is_directory;
}
