// Scene files in memory, and the echo ring of the last lines read. Each file is read whole when it is
// opened; the scanners then walk its bytes. The echo ring is filled lazily: the bytes read since the last
// catch-up are copied in when the reader leaves a text, jumps in it, or an error shows the ring.
#include <cstring>
#include <memory>
#include <string>

#include "foundation/file_qvx.h"
#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "parser/tokenize/internal.h"

namespace {

constexpr char ERROR_MARKER[] = " <----ERROR\n";

// The ring's shape, fixed when it is made: later changes of the two globals wait for the next parse.
int Ring_Lines = 0;
int Ring_Length = 0;
size_t Ring_Line_Size = 0;

char* Echo_Buff = nullptr;  // Ring_Lines lines of Ring_Line_Size bytes
int Echo_Line = 0;
int Echo_Indx = 0;

char* Echo_Line_At(int line)
{
    return Echo_Buff + static_cast<size_t>(line) * Ring_Line_Size;
}

size_t Echo_Mark = 0;  // the part of Echo_Text not yet in the ring starts here

void Next_Echo_Line()
{
    Echo_Line_At(Echo_Line)[Echo_Indx] = '\0';
    Echo_Line = (Echo_Line + 1) % Ring_Lines;
    Echo_Indx = 0;
    Echo_Line_At(Echo_Line)[0] = '\0';
}

void Echo_Char(char ch)
{
    Echo_Line_At(Echo_Line)[Echo_Indx++] = ch;
    if (ch == '\n' || Echo_Indx > Ring_Length)
        Next_Echo_Line();
}

void Echo_Bytes(const char* bytes, size_t count)
{
    // Only the last lines survive in the ring: for a long stretch start after its last Ring_Lines-th line
    // feed, where a fresh line starts; the result is the same as echoing everything.
    size_t i = 0;
    if (count / Ring_Line_Size > static_cast<size_t>(Ring_Lines)) {
        int line_feeds = 0;
        for (size_t end = count; end > 0;) {
            const void* found = memrchr(bytes, '\n', end);
            if (found == nullptr)
                break;
            end = static_cast<size_t>(static_cast<const char*>(found) - bytes);
            if (++line_feeds == Ring_Lines) {
                i = end + 1;
                for (int line = 0; line < Ring_Lines; line++)
                    Echo_Line_At(line)[0] = '\0';
                Echo_Indx = 0;
                break;
            }
        }
    }
    // A line ends after its line feed, or after Ring_Length + 1 characters.
    while (i < count) {
        const size_t room = static_cast<size_t>(Ring_Length + 1 - Echo_Indx);
        const size_t span = room < count - i ? room : count - i;
        const void* line_feed = std::memchr(bytes + i, '\n', span);
        const size_t taken =
            line_feed != nullptr ? static_cast<size_t>(static_cast<const char*>(line_feed) - (bytes + i)) + 1 : span;
        std::memcpy(Echo_Line_At(Echo_Line) + Echo_Indx, bytes + i, taken);
        Echo_Indx += static_cast<int>(taken);
        i += taken;
        if (line_feed != nullptr || Echo_Indx > Ring_Length)
            Next_Echo_Line();
    }
}

// How far `text` has been read: by the current file, or by the include level while a data file is read.
size_t Current_Position_Of(const Source_Text* text)
{
    if (Data_File != nullptr && Data_File->In_File == text)
        return Data_File->Position;
    const Data_File_Struct& level = Include_Files[Include_File_Index];
    if (level.In_File == text && level.Position > Echo_Mark)
        return level.Position;
    return Echo_Mark;
}

// The current reading place changed text: echo the rest of the old one and follow the new one.
void Follow_Data_File()
{
    Source_Text* current = Data_File != nullptr ? Data_File->In_File : nullptr;
    if (current == Echo_Text)
        return;
    Acquire_Source_Text(current);
    Release_Source_Text(Echo_Text);
    Echo_Text = current;
    Echo_Mark = current != nullptr ? Data_File->Position : 0;
}

}  // namespace

int Num_Echo_Lines = 5;
int Echo_Line_Length = 180;
Source_Text* Echo_Text = nullptr;

// ---- Texts ----

Source_Text* Read_Source_Text(qvx_istream_class* stream, const char* name)
{
    // A file is read whole into a buffer that is not cleared first: a scene may be many megabytes.
    std::unique_ptr<char[]> file_bytes;
    size_t file_size = 0;
    bool whole = false;
    if (!stream->Is_Standard()) {
        stream->seekg(0, SEEK_END);
        const long size = stream->tellg();
        stream->seekg(0, SEEK_SET);
        if (*stream && size >= 0) {
            file_size = static_cast<size_t>(size);
            file_bytes = std::make_unique_for_overwrite<char[]>(file_size);
            stream->read(file_bytes.get(), file_size);
            whole = static_cast<bool>(*stream);
        }
        if (!whole) {
            stream->clearstate();
            stream->seekg(0, SEEK_SET);
            file_bytes.reset();
        }
    }
    std::string bytes;
    if (!whole) {
        // Standard input or a pipe: byte by byte to its end.
        char chunk[4096];
        size_t used = 0;
        for (int byte; (byte = stream->Read_Byte()) >= 0;) {
            chunk[used++] = static_cast<char>(byte);
            if (used == sizeof(chunk)) {
                bytes.append(chunk, used);
                used = 0;
            }
        }
        bytes.append(chunk, used);
        if (!*stream)
            return nullptr;
    }

    auto* text = New_Counted<Source_Text>("file text");
    text->Name = Intern_File_Name(name);
    const char* data = whole ? file_bytes.get() : bytes.data();
    const size_t size = whole ? file_size : bytes.size();
    text->Size = size + 1;
    text->Bytes = New_Counted_Array<char>(text->Size + 1, "file text");
    std::memcpy(text->Bytes, data, size);
    text->Bytes[size] = '\n';  // every file ends with a line break
    text->Bytes[text->Size] = '\0';
    text->References = 1;
    return text;
}

void Acquire_Source_Text(Source_Text* text)
{
    if (text != nullptr)
        text->References++;
}

void Release_Source_Text(Source_Text* text)
{
    if (text == nullptr || --text->References > 0)
        return;
    Free_Counted_Array(text->Bytes);
    Delete_Counted(text);
}

bool Open_Source_File(Data_File_Struct& file, const char* name, unsigned int file_type)
{
    std::string found;
    qvx_istream_class* stream = nullptr;
    if (Is_Standard_Stream_Name(name)) {
        stream = QVX_New_IStream(name, file_type);
        found = name;
    } else {
        stream = Locate_File(name, file_type, &found, true);
    }
    if (stream == nullptr)
        return false;
    Source_Text* text = Read_Source_Text(stream, found.c_str());
    stream->close();
    delete stream;
    if (text == nullptr)
        return false;
    file.In_File = text;
    file.File_Name = text->Name;
    file.Position = 0;
    file.Line_Number = 0;
    file.Stereo_Version = 0;
    return true;
}

void Close_Source_File(Data_File_Struct& file)
{
    if (file.In_File == nullptr)
        return;
    if (file.In_File == Echo_Text && &file == Data_File)
        Echo_Catch_Up();
    Source_Text* text = file.In_File;
    file.In_File = nullptr;
    Release_Source_Text(text);
}

void Seek_Data_File(size_t position, int line, const char* failure)
{
    if (Data_File->In_File == nullptr || position > Data_File->In_File->Size)
        Error("%s", failure);
    Echo_Catch_Up();
    Data_File->Position = position;
    Data_File->Line_Number = line;
    Echo_Mark = position;
}

// ---- The echo ring ----

void Init_Echo()
{
    Destroy_Echo();
    Ring_Lines = Num_Echo_Lines > 0 ? Num_Echo_Lines : 1;
    Ring_Length = Echo_Line_Length > 0 ? Echo_Line_Length : 1;
    // A full line, its line feed or the marker, and the terminator.
    Ring_Line_Size = static_cast<size_t>(Ring_Length) + 2 + sizeof(ERROR_MARKER);
    Echo_Buff = static_cast<char*>(
        qvx_calloc(static_cast<size_t>(Ring_Lines), Ring_Line_Size, __FILE__, __LINE__, "echo buffer"));
    Echo_Line = 0;
    Echo_Indx = 0;
}

void Destroy_Echo()
{
    if (Echo_Buff != nullptr)
        qvx_free(Echo_Buff, __FILE__, __LINE__);
    Echo_Buff = nullptr;
    Release_Source_Text(Echo_Text);
    Echo_Text = nullptr;
    Echo_Mark = 0;
    Echo_Line = 0;
    Echo_Indx = 0;
}

void Echo_Catch_Up()
{
    if (Echo_Buff == nullptr)
        return;
    if (Echo_Text != nullptr) {
        size_t end = Current_Position_Of(Echo_Text);
        if (end > Echo_Text->Size)
            end = Echo_Text->Size;
        if (end > Echo_Mark)
            Echo_Bytes(Echo_Text->Bytes + Echo_Mark, end - Echo_Mark);
        Echo_Mark = end;
    }
    Follow_Data_File();
}

void Echo_End_Line()
{
    Echo_Catch_Up();
    if (Echo_Buff == nullptr)
        return;
    Echo_Char('\n');
}

void Echo_Skip_To_Here()
{
    Follow_Data_File();
    if (Echo_Text != nullptr)
        Echo_Mark = Current_Position_Of(Echo_Text);
}

// ---- Position reports ----

void Where_Error(const char*)
{
    if (Token.File_Name != nullptr)
        stream_write(FATAL_STREAM, Format_Text("File: %s  Line: %d\n", Token.File_Name, Token.Line_Number + 1));
    if (Echo_Buff == nullptr)
        return;
    Echo_Catch_Up();
    std::memcpy(Echo_Line_At(Echo_Line) + Echo_Indx, ERROR_MARKER, sizeof(ERROR_MARKER));
    for (int i = 1; i <= Ring_Lines; i++)
        stream_write(FATAL_STREAM, Echo_Line_At((Echo_Line + i) % Ring_Lines));
}

void Where_Warning(const char*)
{
    if (Token.File_Name != nullptr)
        stream_write(WARNING_STREAM, Format_Text("File: %s  Line: %d\n", Token.File_Name, Token.Line_Number + 1));
}
