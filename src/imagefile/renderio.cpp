// Choosing the output format and forming the output file name of each frame.
#include "imagefile/renderio.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"
#include "frontend/options.h"

Image_File_Class* Output_File = nullptr;
std::string Actual_Output_Name;

namespace {

struct Output_Format
{
    int code;
    const char* extension;
};

Output_Format Format_Of_Letter(char letter)
{
    switch (letter) {
    case 0:
    case 'S':
    case 's':
        return {IMAGE_FILE_SYS, ".tga"};
    case 'T':
    case 't':
    case 'C':
    case 'c':
        return {IMAGE_FILE_TGA, ".tga"};
    case 'N':
    case 'n':
        return {IMAGE_FILE_PNG, ".png"};
    case 'P':
    case 'p':
        return {IMAGE_FILE_PPM, ".ppm"};
    case 'J':
    case 'j':
        return {IMAGE_FILE_JPEG, ".jpg"};
    case 'D':
    case 'd':
        Error("Dump format no longer supported.");
    case 'R':
    case 'r':
        Error("Raw format no longer supported.");
    default:
        Error("Unrecognized output file format %c.", letter);
    }
}

// The working directory of any length; empty when it cannot be found.
std::string Working_Directory()
{
    std::vector<char> buffer(256);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr)
            return buffer.data();
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

void init_output_file_handle()
{
    opts.Output_File_Handle_Type = 0;
    const Output_Format format = Format_Of_Letter(opts.Output_File_Type);
    opts.Output_File_Handle_Type = format.code;

    std::string directory, file;
    QVX_Split_Path(opts.Output_File_Name, directory, file);
    opts.Output_Path = directory;
    opts.Output_File_Name = file;

    if (opts.Output_File_Name.empty())
        opts.Output_File_Name = opts.Scene_Name + format.extension;
    else if ((opts.Options & OUTPUT_TO_STDOUT_FLAG) == 0 && !Has_Extension(opts.Output_File_Name.c_str()))
        opts.Output_File_Name += format.extension;

    opts.Output_Numbered_Name = opts.Output_File_Name;
}

// Names of any length: a name is never cut, since a cut name would write another file.
void setup_output_file_name()
{
    const std::string& name = opts.Output_File_Name;
    if (opts.Animation_Mode != 1 || (opts.Options & OUTPUT_TO_STDOUT_FLAG) != 0) {
        opts.Output_Numbered_Name = name;
    } else {
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos)
            Error("Illegal file name %s -- no extension.", name.c_str());
        opts.Output_Numbered_Name =
            name.substr(0, dot) + Format_Text("%0*d", opts.Frame_Number_Digits, opts.Frame_Number) + name.substr(dot);
    }

    if (opts.Output_Path.empty()) {
        opts.Output_Path = Working_Directory();
        if (!opts.Output_Path.empty() && opts.Output_Path.back() != '/')
            opts.Output_Path += '/';
    }

    Actual_Output_Name = opts.Output_Path + opts.Output_Numbered_Name;
}
