// Choosing the output format, forming the output file name of each frame, and opening the frame's output
// image.
#include "imagefile/renderio.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unistd.h>
#include <vector>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/quvix.h"
#include "frontend/unix.h"
#include "imagefile/jpeg_qvx.h"
#include "imagefile/png_qvx.h"
#include "imagefile/ppm.h"
#include "imagefile/targa.h"
#include "parser/frame.h"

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

// The frame number stands before the extension of an animation's names. The path and the full name have
// any length; only a numbered name longer than its field is cut, before the number, so that the frames
// still get names of their own.
void setup_output_file_name()
{
    const std::string& name = opts.Output_File_Name;
    if (opts.Animation_Mode != 1 || (opts.Options & OUTPUT_TO_STDOUT_FLAG) != 0) {
        opts.Output_Numbered_Name = name;
    } else {
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos)
            Error("Illegal file name %s -- no extension.", name.c_str());
        std::string kept = name.substr(0, dot);
        const std::string number = Format_Text("%0*d", opts.Frame_Number_Digits, opts.Frame_Number);
        const std::string extension = name.substr(dot);
        const size_t room = OUTPUT_NAME_FIELD_SIZE - 1;
        const size_t total = kept.size() + number.size() + extension.size();
        if (total > room) {
            const size_t cut = std::min(kept.size(), total - room);
            kept.resize(kept.size() - cut);
            if (opts.Frame_Number == opts.Initial_Frame)
                Warning(0, "Need to cut the output filename by %d characters.", static_cast<int>(cut));
        }
        opts.Output_Numbered_Name = kept + number + extension;
    }

    if (opts.Output_Path.empty()) {
        opts.Output_Path = Working_Directory();
        if (!opts.Output_Path.empty() && opts.Output_Path.back() != '/')
            opts.Output_Path += '/';
    }

    Actual_Output_Name = opts.Output_Path + opts.Output_Numbered_Name;
}

namespace {

// The object of the format, valid or not.
std::unique_ptr<Image_File_Class> Create_Image(int type, const char* name, int width, int height, int mode, int line)
{
    if ((type & IMAGE_FILE_PPM) != 0)
        return std::make_unique<PPM_Image>(name, width, height, mode, line);
    if ((type & IMAGE_FILE_TGA) != 0)
        return std::make_unique<Targa_Image>(name, width, height, mode, line);
    if ((type & IMAGE_FILE_PNG) != 0)
        return std::make_unique<PNG_Image>(name, width, height, mode, line);
    if ((type & IMAGE_FILE_JPEG) != 0)
        return std::make_unique<JPEG_Image>(name, width, height, mode, line);
    if ((type & IMAGE_FILE_SYS) != 0)
        return std::make_unique<Targa_Image>(name, width, height, mode, line);
    return nullptr;
}

}  // namespace

Image_File_Class* Open_Image(int type, const char* name, int width, int height, int mode, int line)
{
    std::unique_ptr<Image_File_Class> image = Create_Image(type, name, width, height, mode, line);
    return image != nullptr && image->Valid() ? image.release() : nullptr;
}

void open_output_file()
{
    if ((opts.Options & OUTPUT_TO_FILE_FLAG) == 0)
        return;
    Stage = STAGE_FILE_INIT;

    const char* name = Actual_Output_Name.c_str();
    if ((opts.Options & CONTINUE_TRACE_FLAG) != 0) {
        Stage = STAGE_CONTINUE_TRACE;
        // From here on an interruption ends the run as one of the trace does, and the read-back leaves
        // the partial file to continue from.
        UNIX_Abort_Start();
        // A partial file's lines follow on from the window's first row. Targa and PNG files keep that row
        // in their header and read it back; a PPM file keeps none, so its lines are counted from this one.
        // An output that is a pipe or a device holds nothing to read back.
        std::unique_ptr<Image_File_Class> partial;
        if (Is_Standard_Stream_Name(name) || !QVX_Is_Special_File(name))
            partial = Create_Image(opts.Output_File_Handle_Type, name, Frame.Output_Width, Frame.Image_Height,
                                   IMAGE_MODE_READ, opts.Start_Row);
        if (partial != nullptr && partial->Valid()) {
            Output_File = partial.release();
            return;
        }
        const bool renders_anew = partial != nullptr && partial->Renders_Anew();
        partial.reset();
        // A partial file that exists but cannot be continued is the user's work: it is kept, and the run
        // stops, rather than a new render writing over it; one this program wrote but cannot read back
        // is rendered anew.
        if (!renders_anew && !Is_Standard_Stream_Name(name) && QVX_File_Exist(name))
            Error("Error reading aborted data file.");
        Warning(0, "Cannot open continue trace output file. Opening new output file %s.", name);
        opts.Options &= ~CONTINUE_TRACE_FLAG;
    }

    Output_File =
        Open_Image(opts.Output_File_Handle_Type, name, Frame.Output_Width, Frame.Image_Height, IMAGE_MODE_WRITE, 0);
    if (Output_File == nullptr)
        Error("Cannot open output file.");
}

void destroy_output_file_handle()
{
    // Cleared first: a destructor that reports a lost write must not be reached a second time.
    Image_File_Class* image = Output_File;
    Output_File = nullptr;
    delete image;
}

bool Close_Image_Output(std::unique_ptr<qvx_ostream_class>& out, const Image_File_Class* image)
{
    if (out == nullptr)
        return true;
    out->flush();
    const bool written = out->close();
    out.reset();
    if (!written && Output_File == image)
        Output_File = nullptr;
    return written;
}

void Compensate_For_Alpha_AA(Colour& dst, const Colour& src)
{
    dst = src;
    if ((opts.Options & OUTPUT_ALPHA_FLAG) == 0)
        return;

    float alpha = std::clamp(1.0f - src[pTRANSM], 0.0f, 1.0f);
    const float largest = std::max({src[pRED], src[pGREEN], src[pBLUE]});
    if (largest > alpha) {
        alpha = largest;
        dst[pTRANSM] = 1.0f - largest;
    }
    if (alpha != 0.0f) {
        dst[pRED] /= alpha;
        dst[pGREEN] /= alpha;
        dst[pBLUE] /= alpha;
    }
}
