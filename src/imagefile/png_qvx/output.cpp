// PNG output and its continuation. libpng writes the signature and the header chunks; the rows are
// deflated here and go out as IDAT chunks, so that the image data can be flushed at any row and ended
// after fewer rows than the header announces (an interrupted or windowed render). A continued render
// renames the partial file to a temporary copy, copies its rows into a new file of the old name, and the
// append object goes on writing that file; the copy is deleted once the copied rows are on disk.
//
// libpng reports errors by a long jump: every function that sets a recovery point holds no object with a
// destructor, and does nothing but the library calls.
#include "imagefile/png_qvx.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>
#include <zlib.h>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/optout.h"
#include "frontend/unix.h"
#include "imagefile/png_qvx/png_io.h"

using namespace png_qvx;

namespace {

constexpr size_t IDAT_SIZE = 8192;  // compressed bytes gathered before a chunk goes out
constexpr int MIN_QUALITY = 5;
constexpr int MAX_QUALITY = 16;

// The one PNG output of the program, shared by the read-back object and the append object after it.
struct Png_Output
{
    std::string name;      // the output file
    std::string tmp_name;  // the temporary copy of a partial file
    qvx_ostream_class* out_file = nullptr;
    qvx_istream_class* tmp_fp = nullptr;
    bool to_stdout = false;
    int buffer_size = 0;

    png_structp png_ptr = nullptr;  // writes the header and the chunks
    png_infop info_ptr = nullptr;
    png_structp o_png_ptr = nullptr;  // reads the partial file
    png_infop o_info_ptr = nullptr;

    z_stream deflater{};
    bool deflating = false;
    std::vector<unsigned char> compressed;  // IDAT_SIZE bytes, `used` of them filled
    size_t used = 0;

    std::vector<unsigned char> row_ptr;  // a filter byte, then one row in file layout
    size_t png_stride = 0;               // bytes per pixel
    int bit_depth = 8;
    int quality = 8;  // significant bits per sample
    bool grey = false;
    bool alpha = false;
    long flush_rows = 10;  // rows between two flushes of the compressed data
    long rows_since_flush = 0;

    int line_number = 0;
    int y_offset = 0;  // the partial file's first row
    int rows_copied = 0;
};

Png_Output png_output;

// ---- the image data ----

bool Emit_Compressed()
{
    Png_Output& out = png_output;
    if (out.used == 0)
        return true;
    const bool written = Write_Png_Chunk(out.png_ptr, "IDAT", out.compressed.data(), out.used);
    out.used = 0;
    return written;
}

// Deflates the bytes; a flush or the finish puts out everything compressed so far.
bool Deflate(const unsigned char* data, size_t size, int flush)
{
    Png_Output& out = png_output;
    out.deflater.next_in = const_cast<Bytef*>(data);
    out.deflater.avail_in = static_cast<uInt>(size);
    for (;;) {
        out.deflater.next_out = out.compressed.data() + out.used;
        out.deflater.avail_out = static_cast<uInt>(out.compressed.size() - out.used);
        const int result = deflate(&out.deflater, flush);
        if (result == Z_STREAM_ERROR)
            return false;
        out.used = out.compressed.size() - out.deflater.avail_out;
        if (out.used == out.compressed.size()) {
            if (!Emit_Compressed())
                return false;
            continue;
        }
        if (flush == Z_FINISH && result != Z_STREAM_END)
            continue;
        break;
    }
    return flush == Z_NO_FLUSH || Emit_Compressed();
}

bool Start_Deflater()
{
    Png_Output& out = png_output;
    out.deflater = z_stream{};
    if (deflateInit(&out.deflater, Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    out.deflating = true;
    out.compressed.assign(IDAT_SIZE, 0);
    out.used = 0;
    out.rows_since_flush = 0;
    return true;
}

// The row in row_ptr (its filter byte 0: no filter) into the image data, with the periodic flush.
bool Put_Row()
{
    Png_Output& out = png_output;
    if (!Deflate(out.row_ptr.data(), out.row_ptr.size(), Z_NO_FLUSH))
        return false;
    if (++out.rows_since_flush >= out.flush_rows) {
        out.rows_since_flush = 0;
        if (!Deflate(nullptr, 0, Z_SYNC_FLUSH))
            return false;
        out.out_file->flush();
    }
    return static_cast<bool>(*out.out_file);
}

// libpng flushes every n rows: as many rows as the output buffer holds, else about 6400 pixels' worth.
void Set_Flush_Interval(int width)
{
    Png_Output& out = png_output;
    const long row_bytes = static_cast<long>(out.png_stride) * width;
    if ((opts.Options & BUFFER_OUTPUT_FLAG) != 0 && out.buffer_size > 5 * row_bytes)
        out.flush_rows = out.buffer_size / row_bytes;
    else
        out.flush_rows = width <= 639 ? 6400 / width : 10;
    out.flush_rows = std::max(out.flush_rows, 1L);
}

void Set_Layout(int width)
{
    Png_Output& out = png_output;
    const size_t channels = (out.grey ? 1 : 3) + (out.alpha ? 1 : 0);
    out.png_stride = channels * static_cast<size_t>(out.bit_depth / 8);
    out.row_ptr.assign(1 + out.png_stride * static_cast<size_t>(width), 0);
}

// ---- releasing ----

void Destroy_Writer()
{
    Png_Output& out = png_output;
    if (out.deflating)
        deflateEnd(&out.deflater);
    out.deflating = false;
    if (out.png_ptr != nullptr)
        png_destroy_write_struct(&out.png_ptr, &out.info_ptr);
    out.png_ptr = nullptr;
    out.info_ptr = nullptr;
    delete out.out_file;
    out.out_file = nullptr;
    out.row_ptr.clear();
    out.compressed.clear();
    out.used = 0;
}

void Destroy_Reader()
{
    Png_Output& out = png_output;
    if (out.o_png_ptr != nullptr)
        png_destroy_read_struct(&out.o_png_ptr, &out.o_info_ptr, nullptr);
    out.o_png_ptr = nullptr;
    out.o_info_ptr = nullptr;
}

// Each name passes the write check first, and the judged paths are the ones acted on.
bool Checked_Rename(const std::string& from, const std::string& to)
{
    std::string judged_from, judged_to;
    UNIX_Allow_File_Write(from.c_str(), FILE_TYPE_PNG, &judged_from);
    UNIX_Allow_File_Write(to.c_str(), FILE_TYPE_PNG, &judged_to);
    return UNIX_Rename_Judged(judged_from, judged_to);
}

bool Checked_Unlink(const std::string& name)
{
    std::string judged;
    UNIX_Allow_File_Write(name.c_str(), FILE_TYPE_PNG, &judged);
    return UNIX_Remove_Judged(judged);
}

// A continuation that cannot go on puts the partial file back under its name, as it was.
void Restore_Partial_File()
{
    Png_Output& out = png_output;
    Destroy_Reader();
    const bool new_file_open = out.out_file != nullptr;
    Destroy_Writer();
    delete out.tmp_fp;
    out.tmp_fp = nullptr;
    if (new_file_open)
        Checked_Unlink(out.name);
    Checked_Rename(out.tmp_name, out.name);
}

png_structp Create_Write_Struct()
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_qvx_err, png_qvx_warn);
    if (png == nullptr)
        return nullptr;
    png_set_write_fn(png, &png_output.out_file, png_qvx_write_data, png_qvx_flush_data);
    return png;
}

// A sample of the file's depth with `quality` significant bits: its top bits repeat in the unused low
// bits (at 16 bits only the low byte takes them).
unsigned long Repeat_Bits(unsigned long value, const Png_Output& out)
{
    if (out.bit_depth == 8) {
        if (out.quality >= 8)
            return value;
        return (value & ~((1UL << (8 - out.quality)) - 1)) | (value >> out.quality);
    }
    if (out.quality >= 16)
        return value;
    const unsigned long low = ((value & 0xFF) & ~((1UL << (16 - out.quality)) - 1)) | (value >> out.quality);
    return (value & 0xFF00) | (low & 0xFF);
}

unsigned char* Put_Sample(unsigned char* p, double v, const Png_Output& out)
{
    const long full = out.bit_depth == 8 ? 0xFF : 0xFFFF;
    const unsigned long value = Repeat_Bits(static_cast<unsigned long>(Scaled_Channel(v, double(full)) & full), out);
    if (out.bit_depth == 16)
        *p++ = static_cast<unsigned char>(value >> 8);
    *p++ = static_cast<unsigned char>(value & 0xFF);
    return p;
}

// The alpha sample is the full value minus the scaled transmit, with the same bit repetition.
unsigned char* Put_Alpha(unsigned char* p, double transmit, const Png_Output& out)
{
    const long full = out.bit_depth == 8 ? 0xFF : 0xFFFF;
    const unsigned long value =
        Repeat_Bits(static_cast<unsigned long>(full - (Scaled_Channel(transmit, double(full)) & full)), out);
    if (out.bit_depth == 16)
        *p++ = static_cast<unsigned char>(value >> 8);
    *p++ = static_cast<unsigned char>(value & 0xFF);
    return p;
}

}  // namespace

PNG_Image::PNG_Image(const char* name, int width, int height, int mode, int line)
    : Image_File_Class(name, width, height, mode, line)
{
    png_output.line_number = line;
    Open_For_Mode();
}

int PNG_Image::Line()
{
    return png_output.line_number;
}

void PNG_Image::Open_Write()
{
    Png_Output& out = png_output;
    if (out.tmp_fp != nullptr)
        Restore_Partial_File();  // a continuation that never got its append object
    Destroy_Reader();
    Destroy_Writer();

    out.name = filename;
    out.to_stdout = (opts.Options & OUTPUT_TO_STDOUT_FLAG) != 0;
    out.out_file = QVX_New_OStream(out.to_stdout ? "stdout" : filename.c_str(), FILE_TYPE_PNG, false);
    if (out.out_file == nullptr)
        return;
    out.buffer_size = opts.Buffer_Size;

    out.png_ptr = Create_Write_Struct();
    out.info_ptr = out.png_ptr != nullptr ? png_create_info_struct(out.png_ptr) : nullptr;
    if (out.info_ptr == nullptr)
        Error("Cannot allocate PNG data structures");

    out.grey = (opts.Options & HF_GRAY_16_FLAG) != 0;
    out.alpha = (opts.Options & OUTPUT_ALPHA_FLAG) != 0;
    out.quality = std::clamp(opts.Output_Quality, MIN_QUALITY, MAX_QUALITY);
    if (out.grey) {
        out.quality = MAX_QUALITY;
        opts.Output_Quality = MAX_QUALITY;
    }
    out.bit_depth = (out.quality + 7) / 8 * 8;

    Png_Header header;
    header.width = static_cast<png_uint_32>(width);
    header.height = static_cast<png_uint_32>(height);
    header.bit_depth = out.bit_depth;
    header.colour_type = (out.grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB) | (out.alpha ? PNG_COLOR_MASK_ALPHA : 0);
    header.has_sbit = true;
    const auto bits = static_cast<png_byte>(out.quality);
    header.sbit.red = header.sbit.green = header.sbit.blue = header.sbit.gray = bits;
    header.sbit.alpha = out.alpha ? bits : 0;
    header.has_gamma = true;
    header.gamma = png_fixed_point(opts.Create_Histogram ? PNG_FP_1 : PNG_FP_1 / opts.Display_Gamma + 0.5);
    header.has_offsets = opts.Start_Column != 0 || opts.Start_Row != 0;
    header.x_offset = opts.Start_Column;
    header.y_offset = opts.Start_Row;

    if (width < 1 || height < 1 || !Write_Png_Header(out.png_ptr, out.info_ptr, &header)) {
        Destroy_Writer();
        return;
    }
    if (!Start_Deflater())
        Error("Cannot allocate PNG data structures");
    Set_Layout(width);
    Set_Flush_Interval(width);
    owns_writer = true;
    valid = true;
}

void PNG_Image::Open_Read()
{
    Png_Output& out = png_output;
    if ((opts.Options & OUTPUT_TO_STDOUT_FLAG) != 0) {
        Status_Info("\n");
        return;
    }
    if (out.tmp_fp != nullptr)
        Restore_Partial_File();
    Destroy_Reader();
    Destroy_Writer();

    out.name = filename;
    out.to_stdout = false;
    out.tmp_name = opts.Output_Path + opts.Scene_Name + ".tpn";
    if (QVX_File_Exist(out.tmp_name.c_str())) {
        // An earlier continuation was interrupted after the rename: the copy is the partial file.
        if (QVX_File_Exist(filename.c_str()))
            Error("Both original and temporary PNG files exist after an interrupted trace.\n"
                  "Please delete either %s or %s (preferrably the smaller).",
                  filename.c_str(), out.tmp_name.c_str());
    } else {
        qvx_istream_class* probe = QVX_New_IStream(filename.c_str(), FILE_TYPE_PNG);
        if (probe == nullptr) {
            Status_Info("\n");
            return;
        }
        delete probe;
        if (!Checked_Rename(filename, out.tmp_name))
            Error("Cannot make temporary PNG file for continuing trace.");
    }
    out.tmp_fp = QVX_New_IStream(out.tmp_name.c_str(), FILE_TYPE_PNG);
    if (out.tmp_fp == nullptr) {
        Checked_Rename(out.tmp_name, filename);
        Error("Cannot open temporary PNG file for continuing trace.");
    }

    out.out_file = QVX_New_OStream(filename.c_str(), FILE_TYPE_PNG, false);
    if (out.out_file == nullptr) {
        Status_Info("\n");
        delete out.tmp_fp;
        out.tmp_fp = nullptr;
        Checked_Rename(out.tmp_name, filename);
        return;
    }
    out.buffer_size = opts.Buffer_Size;

    out.o_png_ptr = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_qvx_err, png_qvx_warn);
    out.o_info_ptr = out.o_png_ptr != nullptr ? png_create_info_struct(out.o_png_ptr) : nullptr;
    if (out.o_info_ptr == nullptr) {
        Restore_Partial_File();
        Error("Cannot allocate PNG data structures");
    }
    png_set_read_fn(out.o_png_ptr, out.tmp_fp, png_qvx_read_data);

    Png_Header header;
    if (!Read_Png_Header(out.o_png_ptr, out.o_info_ptr, &header)) {
        Status_Info("\n");
        Restore_Partial_File();
        return;
    }
    if (header.width != static_cast<png_uint_32>(width) || header.height != static_cast<png_uint_32>(height)) {
        Restore_Partial_File();
        Error("PNG file dimensions do not match render resolution.");
    }
    // Only what this program writes is continued: whole rows of 8- or 16-bit samples in file order.
    const int colour = header.colour_type;
    if ((colour != PNG_COLOR_TYPE_GRAY && colour != PNG_COLOR_TYPE_RGB && colour != PNG_COLOR_TYPE_GRAY_ALPHA &&
         colour != PNG_COLOR_TYPE_RGB_ALPHA) ||
        header.interlace != PNG_INTERLACE_NONE || (header.bit_depth != 8 && header.bit_depth != 16)) {
        Restore_Partial_File();
        return;
    }
    const int x_origin = header.has_offsets ? header.x_offset : 0;
    const int y_origin = header.has_offsets ? header.y_offset : 0;
    if (x_origin < 0 || x_origin >= width || y_origin < 0 || y_origin >= height) {
        Restore_Partial_File();
        Error("Error reading aborted data file.");
    }

    Status_Info("\nResuming interrupted trace from %s", filename.c_str());

    out.png_ptr = Create_Write_Struct();
    out.info_ptr = out.png_ptr != nullptr ? png_create_info_struct(out.png_ptr) : nullptr;
    if (out.info_ptr == nullptr) {
        Restore_Partial_File();
        Error("Cannot allocate PNG data structures");
    }
    if (!Write_Png_Header(out.png_ptr, out.info_ptr, &header) || !Start_Deflater()) {
        Status_Info("\n");
        Restore_Partial_File();
        return;
    }

    // The partial file's settings hold for the rest of the render.
    out.grey = (colour & PNG_COLOR_MASK_COLOR) == 0;
    out.alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0;
    out.bit_depth = header.bit_depth;
    const int significant = !header.has_sbit ? 0 : out.grey ? header.sbit.gray : header.sbit.red;
    const bool fits = out.bit_depth == 8 ? significant >= 5 && significant <= 8 : significant >= 9 && significant <= 16;
    out.quality = fits ? significant : out.bit_depth;
    if (out.alpha)
        opts.Options |= OUTPUT_ALPHA_FLAG;
    else
        opts.Options &= ~OUTPUT_ALPHA_FLAG;
    if (out.grey) {
        opts.Options |= HF_GRAY_16_FLAG;
        opts.Palette = 'G';
    } else {
        opts.Options &= ~HF_GRAY_16_FLAG;
    }
    opts.Output_Quality = out.quality;
    opts.Start_Column = x_origin;
    opts.Start_Row = y_origin;

    Set_Layout(width);
    Set_Flush_Interval(width);
    out.y_offset = y_origin;
    out.rows_copied = 0;
    out.line_number = y_origin;
    owns_reader = true;
    valid = true;
}

// The copy made so far is dropped and the partial file put back under its name.
void PNG_Image::Abandon_Read_Back()
{
    if (!owns_reader || png_output.tmp_fp == nullptr)
        return;
    Restore_Partial_File();
    owns_reader = false;
    valid = false;
}

void PNG_Image::Open_Append()
{
    Png_Output& out = png_output;
    if (out.png_ptr == nullptr || out.out_file == nullptr || out.tmp_fp == nullptr)
        return;  // no read-back object left a writer

    // The copied rows go to disk before the copy is deleted; until then the copy is the partial file.
    bool ready = Deflate(nullptr, 0, Z_SYNC_FLUSH);
    out.rows_since_flush = 0;
    out.out_file->flush();
    ready = ready && static_cast<bool>(*out.out_file);
    if (ready) {
        ready = out.out_file->close();
        delete out.out_file;
        out.out_file = QVX_New_OStream(filename.c_str(), FILE_TYPE_PNG, true);
        ready = ready && out.out_file != nullptr;
    }
    if (!ready) {
        Restore_Partial_File();
        return;
    }

    delete out.tmp_fp;
    out.tmp_fp = nullptr;
    if (!Checked_Unlink(out.tmp_name))
        Warning(0, "Cannot delete temporary PNG file %s.\nPlease delete it.", out.tmp_name.c_str());
    Set_Flush_Interval(width);
    owns_writer = true;
    valid = true;
}

PNG_Image::~PNG_Image()
{
    Png_Output& out = png_output;
    if (owns_reader)
        Destroy_Reader();  // the writer and the copy stay for the append object
    if (!owns_writer || out.png_ptr == nullptr)
        return;

    // The file is always ended, also after fewer rows than the header announces, or none.
    bool written = Deflate(nullptr, 0, Z_FINISH) && Write_Png_Chunk(out.png_ptr, "IEND", nullptr, 0);
    if (out.out_file != nullptr) {
        out.out_file->flush();
        written = out.out_file->close() && written;
    }
    Destroy_Writer();
    if (!written) {
        if (Output_File == this)
            Output_File = nullptr;
        Error("Cannot write PNG file.");
    }
}

// Everything is let go first, so that the release after the error finds nothing to do.
void PNG_Image::Write_Failed()
{
    Destroy_Writer();
    owns_writer = false;
    if (Output_File == this)
        Output_File = nullptr;
    Error("Cannot write PNG output data to %s.", filename.c_str());
}

void PNG_Image::Write_Line(Colour* row)
{
    Png_Output& out = png_output;
    if (!valid || !owns_writer || out.png_ptr == nullptr)
        Error("Cannot access output image file.");

    unsigned char* p = out.row_ptr.data();
    *p++ = 0;  // no filter
    for (int x = 0; x < width; x++) {
        const Colour& colour = row[x];
        if (out.grey) {
            p = Put_Sample(p, Grey_Value(colour), out);
        } else {
            for (const int channel : {pRED, pGREEN, pBLUE})
                p = Put_Sample(p, colour[channel], out);
        }
        if (out.alpha)
            p = Put_Alpha(p, colour[pTRANSM], out);
    }

    if (!Put_Row())
        Write_Failed();
    out.line_number++;
    if (out.buffer_size == 0 && !out.to_stdout) {
        out.out_file->flush();
        if (!*out.out_file)
            Write_Failed();
    }
}

int PNG_Image::Read_Line(Colour* row)
{
    Png_Output& out = png_output;
    if (!valid || !owns_reader || out.o_png_ptr == nullptr)
        Error("Cannot access output image file.");

    if (!Read_Png_Row(out.o_png_ptr, out.row_ptr.data() + 1)) {
        Status_Info("\n");  // the partial file's rows have run out
        return 0;
    }
    if (!Put_Row()) {
        Status_Info("\n");
        Restore_Partial_File();
        valid = false;
        return -1;
    }
    if (out.line_number % 32 == 31)
        Status_Info(".");

    // The high byte of each sample.
    const size_t step = static_cast<size_t>(out.bit_depth / 8);
    const unsigned char* p = out.row_ptr.data() + 1;
    for (int x = 0; x < width; x++) {
        if (out.grey) {
            row[x][pRED] = row[x][pGREEN] = row[x][pBLUE] = Byte_Channel(p[0]);
            p += step;
        } else {
            row[x][pRED] = Byte_Channel(p[0]);
            row[x][pGREEN] = Byte_Channel(p[step]);
            row[x][pBLUE] = Byte_Channel(p[2 * step]);
            p += 3 * step;
        }
        if (out.alpha) {
            row[x][pTRANSM] = Byte_Channel(255 - p[0]);
            p += step;
        }
    }
    out.rows_copied++;
    out.line_number = out.y_offset + out.rows_copied;
    return 1;
}
