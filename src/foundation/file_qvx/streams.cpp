// File streams over stdio files and the two factories that ask the Unix layer first. Names are strings of
// any length throughout: a cut name would open another file.
#include "foundation/file_qvx.h"

#include <cerrno>
#include <cstring>
#include <stdio_ext.h>
#include <strings.h>
#include <sys/stat.h>

#include "foundation/userio.h"
#include "frontend/unix.h"

namespace {

bool Named(const char* name, const char* standard)
{
    return strcasecmp(name, standard) == 0;
}

// Output files of the scene, INI, CSV, text, data and log types are written in text mode.
bool Text_Mode_Type(unsigned int file_type)
{
    return (file_type >= FILE_TYPE_SCENE && file_type <= FILE_TYPE_DATA) || file_type == FILE_TYPE_LOG;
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
    close();
}

bool qvx_io_base::Is_Standard() const
{
    return File_Handle != nullptr && (File_Handle == stdin || File_Handle == stdout || File_Handle == stderr);
}

bool qvx_io_base::open(const char* name, unsigned flags, const char* path)
{
    close();
    Not_Regular = false;
    if (name == nullptr)
        return false;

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
        // Appending ("r+") to a file that does not exist creates it.
        const char* file = path != nullptr && path[0] != '\0' ? path : name;
        File_Handle = UNIX_Fopen_Judged(file, mode.c_str(), &Not_Regular);
        if (File_Handle == nullptr)
            return false;
    }

    Fail_Flag = false;
    Write_Lost = false;
    if (append && std::fseek(File_Handle, 0, SEEK_END) != 0) {
        close();
        return false;
    }
    Filename = name;
    return true;
}

bool qvx_io_base::Identity(dev_t& device, ino_t& inode) const
{
    struct stat status;
    if (File_Handle == nullptr || fstat(fileno(File_Handle), &status) != 0)
        return false;
    device = status.st_dev;
    inode = status.st_ino;
    return true;
}

// A standard stream is flushed and left open: a later frame may write to it again. A stream given up is
// closed without a flush, which would wait on the stalled reader again; what it wrote is the partial result.
bool qvx_io_base::close()
{
    if (File_Handle != nullptr) {
        if (IO_Direction != IO_INPUT && !Given_Up && std::fflush(File_Handle) != 0)
            Write_Failed();
        if (Given_Up)
            __fpurge(File_Handle);
        if (!Is_Standard() && std::fclose(File_Handle) != 0 && !Given_Up)
            Write_Lost = true;
        File_Handle = nullptr;
    }
    const bool written = !Write_Lost;
    Filename.clear();
    Fail_Flag = true;
    Write_Lost = false;
    Given_Up = false;
    return written;
}

// Data is lost, unless a caught signal cut the write short while the run is being stopped: then the reader
// has stalled, and the output is given up (the buffer too) so that nothing waits on it again.
void qvx_io_base::Write_Failed()
{
    if (UNIX_Interrupted_By_Stop(errno)) {
        __fpurge(File_Handle);
        Given_Up = true;
        return;
    }
    Fail_Flag = true;
    Write_Lost = true;
}

qvx_io_base& qvx_io_base::read(void* buffer, size_t count)
{
    if (Fail_Flag || count == 0)
        return *this;
    if (std::fread(buffer, 1, count, File_Handle) != count)
        Fail_Flag = true;
    return *this;
}

qvx_io_base& qvx_io_base::write(const void* buffer, size_t count)
{
    if (Fail_Flag || Given_Up || count == 0)
        return *this;
    if (std::fwrite(buffer, 1, count, File_Handle) != count)
        Write_Failed();
    return *this;
}

qvx_io_base& qvx_io_base::seekg(long offset, int whence)
{
    if (Fail_Flag)
        return *this;
    if (std::fseek(File_Handle, offset, whence) != 0)
        Fail_Flag = true;
    return *this;
}

long qvx_io_base::tellg() const
{
    return File_Handle != nullptr ? std::ftell(File_Handle) : -1;
}

qvx_io_base& qvx_io_base::flush()
{
    if (Fail_Flag || Given_Up || File_Handle == nullptr)
        return *this;
    if (std::fflush(File_Handle) != 0)
        Write_Failed();
    return *this;
}

bool qvx_io_base::eof() const
{
    return Fail_Flag || std::feof(File_Handle) != 0;
}

void qvx_io_base::clearstate()
{
    if (File_Handle != nullptr)
        Fail_Flag = false;
}

// ---- input ----

int qvx_istream_class::Read_Byte()
{
    if (Fail_Flag)
        return -1;
    const int byte = std::fgetc(File_Handle);
    if (byte == EOF && std::ferror(File_Handle) != 0)
        Fail_Flag = true;  // the end of the file alone leaves the stream usable
    return byte == EOF ? -1 : byte;
}

qvx_istream_class& qvx_istream_class::Read_Byte(char& value)
{
    const int byte = Read_Byte();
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
template <class T> void Read_Raw(qvx_istream_class& stream, T& value)
{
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
    seekg(count, SEEK_CUR);
    return *this;
}

qvx_istream_class& qvx_istream_class::UnRead_Byte(int value)
{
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
template <class Sink> bool Read_Line(FILE* file, size_t limit, Sink&& store)
{
    for (size_t stored = 0; stored < limit; stored++) {
        const int c = std::fgetc(file);
        if (c == EOF)
            return std::ferror(file) == 0 && stored > 0;
        if (c == '\n' || c == '\r') {
            const int next = std::fgetc(file);
            const int partner = c == '\n' ? '\r' : '\n';
            if (next != partner && next != EOF)
                std::ungetc(next, file);
            return std::ferror(file) == 0;
        }
        store(static_cast<char>(c));
    }
    return true;
}

}  // namespace

qvx_istream_class& qvx_istream_class::getline(char* buffer, size_t length)
{
    if (File_Handle != nullptr && std::feof(File_Handle) != 0)
        Fail_Flag = true;
    if (length == 0)
        return *this;
    buffer[0] = '\0';
    if (Fail_Flag)
        return *this;

    size_t stored = 0;
    if (!Read_Line(File_Handle, length - 1, [&](char c) { buffer[stored++] = c; })) {
        Fail_Flag = true;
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

    if (!Read_Line(File_Handle, std::string::npos, [&](char c) { line += c; })) {
        Fail_Flag = true;
        line.clear();
    }
    return *this;
}

// ---- output ----

qvx_ostream_class& qvx_ostream_class::Write_Byte(unsigned char value)
{
    if (Fail_Flag || Given_Up)
        return *this;
    if (std::fputc(value, File_Handle) == EOF)
        Write_Failed();
    return *this;
}

qvx_ostream_class& qvx_ostream_class::Write_Short(uint16_t value)
{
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
    write(text.data(), text.size());
    return *this;
}

qvx_ostream_class& qvx_ostream_class::printf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = Format_Text_V(format, arguments);
    va_end(arguments);
    return *this << text;
}

// ---- factories ----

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
    if (!stream->open(name, 0, judged.c_str())) {
        const bool not_regular = stream->Not_Regular_File();
        delete stream;
        if (not_regular)
            UNIX_Not_Regular_Error(judged.empty() ? name : judged.c_str());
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
    if (!stream->open(name, flags, judged.c_str())) {
        delete stream;
        return nullptr;
    }
    return stream;
}
