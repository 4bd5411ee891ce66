// File streams over stdio files. Every file other than the terminal is opened through the two factories,
// which first ask the Unix layer whether the access is permitted; input files named by the user are found
// by a search over the default extensions of their type and the library directories.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>

#include "foundation/userio.h"

struct QVXMSData;

enum File_Type : int
{
    FILE_TYPE_NONE = 0,
    FILE_TYPE_TARGA = 1,
    FILE_TYPE_PNG = 2,
    FILE_TYPE_PPM = 3,
    FILE_TYPE_PGM = 4,
    FILE_TYPE_GIF = 5,
    FILE_TYPE_IFF = 6,
    FILE_TYPE_JPEG = 7,
    FILE_TYPE_TIFF = 8,
    FILE_TYPE_UNUSED = 9,
    FILE_TYPE_SCENE = 10,
    FILE_TYPE_INCLUDE = 11,
    FILE_TYPE_INI = 12,
    FILE_TYPE_CSV = 13,
    FILE_TYPE_TEXT = 14,
    FILE_TYPE_DATA = 15,
    FILE_TYPE_DENSITY = 16,
    FILE_TYPE_RADIOSITY = 17,
    FILE_TYPE_LOG = 18,
    FILE_TYPE_FONT = 19,
    FILE_TYPE_COUNT = 20,
};

// Default extensions of each type; an empty string means none.
extern const char* const gQVX_File_Extensions[FILE_TYPE_COUNT][4];

// Open flags.
constexpr unsigned QVX_OPEN_APPEND = 1;
constexpr unsigned QVX_OPEN_TEXT = 2;

enum IO_Direction_Code : unsigned long
{
    IO_INPUT = 0,
    IO_OUTPUT = 1,
    IO_INPUT_OUTPUT = 2,
};

// The names "stdin", "stdout" and "stderr", in any letter case, stand for the process's standard streams.
// This one test decides both that a name skips the permission check and that it is a standard stream.
bool Is_Standard_Stream_Name(const char* name);

class qvx_io_base
{
public:
    qvx_io_base(unsigned long file_type, unsigned long direction);
    virtual ~qvx_io_base();
    qvx_io_base(const qvx_io_base&) = delete;
    qvx_io_base& operator=(const qvx_io_base&) = delete;

    // The stream keeps the name; the file opened is `path` when one is given (the path the permission
    // check judged, walked without following a link), else the name. An input must be a regular file.
    bool open(const char* name, unsigned flags = 0, const char* path = nullptr);
    bool close();  // false when written data was lost: a failed write, flush or close
    qvx_io_base& read(void* buffer, size_t count);
    qvx_io_base& write(const void* buffer, size_t count);
    qvx_io_base& seekg(long offset, int whence = SEEK_SET);
    long tellg() const;
    qvx_io_base& flush();
    bool eof() const;
    void clearstate();
    bool operator!() const { return Fail_Flag; }
    explicit operator bool() const { return !Fail_Flag; }
    const char* Name() const { return Filename.c_str(); }
    unsigned long gettype() const { return IO_File_Type; }
    unsigned long getdirection() const { return IO_Direction; }
    bool Is_Standard() const;  // the process's standard input, output or error
    bool Identity(dev_t& device, ino_t& inode) const;  // of the file opened; false when none is open
    bool Not_Regular_File() const { return Not_Regular; }  // the last open failed on a pipe, a device, a folder

protected:
    bool Fail_Flag = true;
    FILE* File_Handle = nullptr;
    unsigned long IO_File_Type;
    unsigned long IO_Direction;
    std::string Filename;
    bool Write_Lost = false;  // a write or flush failed since the last open
    bool Not_Regular = false;
    bool Given_Up = false;    // a stop cut a write short: the rest of the output is dropped

    void Write_Failed();
};

class qvx_istream_class : public qvx_io_base
{
public:
    explicit qvx_istream_class(unsigned long file_type) : qvx_io_base(file_type, IO_INPUT) {}

    int Read_Byte();  // -1 at the end or after a failure
    qvx_istream_class& Read_Byte(char& value);
    qvx_istream_class& Read_Byte(unsigned char& value);
    int16_t Read_Short();  // 0 on failure
    int32_t Read_Long();   // 0 on failure
    qvx_istream_class& Read_Short(int16_t& value);
    qvx_istream_class& Read_Short(uint16_t& value);
    qvx_istream_class& Read_Long(int32_t& value);
    qvx_istream_class& Read_Long(uint32_t& value);
    qvx_istream_class& operator>>(int32_t& value);
    qvx_istream_class& operator>>(uint32_t& value);
    qvx_istream_class& operator>>(int16_t& value);
    qvx_istream_class& operator>>(uint16_t& value);
    qvx_istream_class& operator>>(char& value);
    qvx_istream_class& operator>>(unsigned char& value);
    qvx_istream_class& ignore(long count);
    qvx_istream_class& UnRead_Byte(int value);
    qvx_istream_class& getline(char* buffer, size_t length);
    qvx_istream_class& getline(std::string& line);  // a whole line of any length
};

class qvx_ostream_class : public qvx_io_base
{
public:
    explicit qvx_ostream_class(unsigned long file_type) : qvx_io_base(file_type, IO_OUTPUT) {}

    qvx_ostream_class& Write_Byte(unsigned char value);
    qvx_ostream_class& Write_Short(uint16_t value);
    qvx_ostream_class& Write_Int(uint32_t value);
    qvx_ostream_class& Write_Long(uint32_t value);
    qvx_ostream_class& operator<<(char value);
    qvx_ostream_class& operator<<(unsigned char value);
    qvx_ostream_class& operator<<(int16_t value);
    qvx_ostream_class& operator<<(uint16_t value);
    qvx_ostream_class& operator<<(int32_t value);
    qvx_ostream_class& operator<<(uint32_t value);
    qvx_ostream_class& operator<<(const char* text);
    qvx_ostream_class& operator<<(const std::string& text);
    qvx_ostream_class& printf(const char* format, ...) QVX_PRINTF(2, 3);
};

qvx_istream_class* QVX_New_IStream(const char* name, unsigned int file_type);
qvx_ostream_class* QVX_New_OStream(const char* name, unsigned int file_type, bool append);

// The full name of the file found, or an empty string.
std::string Locate_Filename(const char* name, unsigned int file_type, bool report);
qvx_istream_class* Locate_File(const char* name, unsigned int file_type, std::string* found_name, bool report);
qvx_istream_class* Opts_Locate_File(const char* name, unsigned int file_type, std::string* found_name, bool report,
                                    QVXMSData* options_object);

bool Has_Extension(const char* name);
void QVX_Split_Path(const std::string& path, std::string& directory, std::string& file);
bool QVX_File_Exist(const char* name);       // a regular file that may be read and opens
bool QVX_Is_Special_File(const char* name);  // may be read and is there, but is no regular file
