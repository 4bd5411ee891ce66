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
#include <limits>
#include <png.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "frontend/optout.h"
#include "frontend/unix.h"
#include "imagefile/image_rows.h"
#include "texture/image.h"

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

// ---- libpng callbacks ----

void png_qvx_err(png_structp png, png_const_charp message)
{
    if (png_get_error_ptr(png) != nullptr)
        PossibleError("libpng: %s", message);
    png_longjmp(png, 1);
}

void png_qvx_warn(png_structp png, png_const_charp message)
{
    if (png_get_error_ptr(png) != nullptr)
        Warning(0, "libpng: %s", message);
}

void png_qvx_read_data(png_structp png, png_bytep buffer, size_t length)
{
    auto* stream = static_cast<qvx_istream_class*>(png_get_io_ptr(png));
    if (stream == nullptr || !stream->read(buffer, length)) {
        PossibleError("Cannot read PNG data.");
        png_error(png, "Read Error");  // the buffer is not filled: libpng must not go on
    }
}

// The io pointer is the address of the output stream pointer, so that the output can be redirected.
void png_qvx_write_data(png_structp png, png_bytep data, size_t length)
{
    auto* stream = *static_cast<qvx_ostream_class**>(png_get_io_ptr(png));
    if (stream == nullptr || !stream->write(data, length)) {
        PossibleError("Cannot write PNG data.");
        png_error(png, "Write Error");
    }
}

void png_qvx_flush_data(png_structp png)
{
    auto* stream = *static_cast<qvx_ostream_class**>(png_get_io_ptr(png));
    if (stream != nullptr)
        stream->flush();
}

// ---- calls under a recovery point ----

struct Png_Header
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 8;
    int colour_type = PNG_COLOR_TYPE_RGB;
    int interlace = PNG_INTERLACE_NONE;
    bool has_sbit = false;
    png_color_8 sbit{};
    bool has_gamma = false;
    png_fixed_point gamma = PNG_FP_1;
    bool has_offsets = false;
    png_int_32 x_offset = 0;
    png_int_32 y_offset = 0;
    int offset_unit = PNG_OFFSET_PIXEL;
};

bool Write_Png_Header(png_structp png, png_infop info, const Png_Header* header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, header->width, header->height, header->bit_depth, header->colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (header->has_sbit)
        png_set_sBIT(png, info, &header->sbit);
    if (header->has_gamma)
        png_set_gAMA_fixed(png, info, header->gamma);
    if (header->has_offsets)
        png_set_oFFs(png, info, header->x_offset, header->y_offset, header->offset_unit);
    png_write_info(png, info);
    return true;
}

bool Read_Png_Header(png_structp png, png_infop info, Png_Header* header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_get_IHDR(png, info, &header->width, &header->height, &header->bit_depth, &header->colour_type,
                 &header->interlace, nullptr, nullptr);
    png_color_8p sbit = nullptr;
    header->has_sbit = png_get_sBIT(png, info, &sbit) != 0 && sbit != nullptr;
    if (header->has_sbit)
        header->sbit = *sbit;
    header->has_gamma = png_get_gAMA_fixed(png, info, &header->gamma) != 0;
    header->has_offsets = png_get_oFFs(png, info, &header->x_offset, &header->y_offset, &header->offset_unit) != 0;
    return true;
}

bool Read_Png_Row(png_structp png, unsigned char* row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_row(png, row, nullptr);
    return true;
}

bool Write_Png_Chunk(png_structp png, const char* chunk, const unsigned char* data, size_t length)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_write_chunk(png, reinterpret_cast<png_const_bytep>(chunk), data, length);
    return true;
}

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
    return std::rename(judged_from.c_str(), judged_to.c_str()) == 0;
}

bool Checked_Unlink(const std::string& name)
{
    std::string judged;
    UNIX_Allow_File_Write(name.c_str(), FILE_TYPE_PNG, &judged);
    return std::remove(judged.c_str()) == 0;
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

// ---- the image reader ----

namespace {

// What the reader holds under libpng's recovery points: plain pointers only.
struct Png_Reading
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    qvx_istream_class* file = nullptr;
};

bool Read_Image_Info(Png_Reading* reading, Png_Header* header)
{
    return Read_Png_Header(reading->png, reading->info, header);
}

// The transformations: bytes for small samples, 8 bits for colour, the display gamma when asked for.
bool Start_Image_Rows(Png_Reading* reading, const Png_Header* header, double screen_gamma, int* passes,
                      size_t* row_bytes)
{
    png_structp png = reading->png;
    png_infop info = reading->info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    if (header->bit_depth < 8)
        png_set_packing(png);
    if ((header->colour_type & PNG_COLOR_MASK_COLOR) != 0 && header->bit_depth == 16)
        png_set_strip_16(png);
    double file_gamma = 0.0;
    if (screen_gamma > 0.0 && png_get_gAMA(png, info, &file_gamma) != 0)
        png_set_gamma(png, screen_gamma, file_gamma);
    *passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *row_bytes = png_get_rowbytes(png, info);
    return true;
}

bool Read_Whole_Image(Png_Reading* reading, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(reading->png)))
        return false;
    png_read_image(reading->png, rows);
    return true;
}

bool End_Image(Png_Reading* reading)
{
    if (setjmp(png_jmpbuf(reading->png)))
        return false;
    png_read_end(reading->png, nullptr);
    return true;
}

[[noreturn]] void Image_Failed(Png_Reading& reading)
{
    png_destroy_read_struct(&reading.png, &reading.info, nullptr);
    delete reading.file;
    reading.file = nullptr;
    Error("Cannot read PNG image.");
}

// One row of the file's layout into the record's kind of line.
class Png_Lines
{
public:
    Png_Lines(Image_Struct* image, const Png_Header& header, png_structp png, png_infop info)
        : image(image), colour_type(header.colour_type), bit_depth(header.bit_depth),
          width(static_cast<size_t>(image->Pixel_Width)), map_lines(static_cast<size_t>(image->Pixel_Height)),
          colour_lines(static_cast<size_t>(image->Pixel_Height))
    {
        height_field = (image->Image_Type & IMAGE_HEIGHT_FIELD_FLAG) != 0;
        if (colour_type == PNG_COLOR_TYPE_PALETTE)
            Set_Palette(png, info);
        else if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth <= 8)
            Set_Grey_Map(png, info);
    }

    bool Mapped() const { return image->Colour_Map != nullptr; }

    // False when a palette index lies outside the palette.
    bool Add(const unsigned char* row)
    {
        if (Mapped()) {
            for (size_t x = 0; x < width; x++) {
                if (row[x] >= image->Colour_Map_Size)
                    return false;
            }
            unsigned char* line = New_Image_Row(width);
            std::copy(row, row + width, line);
            map_lines.Push(line);
            return true;
        }

        const bool alpha = (colour_type & PNG_COLOR_MASK_ALPHA) != 0;
        Image_Line line = New_Image_Line(width, alpha);
        if ((colour_type & PNG_COLOR_MASK_COLOR) != 0) {
            const size_t step = alpha ? 4 : 3;  // 16-bit colour has been cut to 8 bits
            for (size_t x = 0; x < width; x++) {
                const unsigned char* p = row + step * x;
                line.Red[x] = p[0];
                line.Green[x] = p[1];
                line.Blue[x] = p[2];
                if (alpha)
                    line.Transmit[x] = static_cast<unsigned char>(255 - p[3]);
            }
        } else {
            const size_t sample = bit_depth == 16 ? 2 : 1;
            const size_t step = sample * (alpha ? 2 : 1);
            for (size_t x = 0; x < width; x++) {
                const unsigned char* p = row + step * x;
                if (sample == 2 && height_field) {
                    line.Red[x] = p[0];
                    line.Green[x] = p[1];
                    line.Blue[x] = 0;
                } else {
                    line.Red[x] = line.Green[x] = line.Blue[x] = p[0];
                }
                if (alpha)
                    line.Transmit[x] = static_cast<unsigned char>(255 - p[sample]);
            }
        }
        colour_lines.Push(line);
        return true;
    }

    void Finish()
    {
        if (Mapped())
            image->Data.Map_Lines = map_lines.Finish(false);
        else
            image->Data.RGB_Lines = colour_lines.Finish(false);
    }

private:
    void Set_Palette(png_structp png, png_infop info)
    {
        png_colorp palette = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &palette, &count);
        Allocate_Map(std::max(count, 1));
        image->Colour_Map_Size = count;
        for (int i = 0; i < count; i++)
            image->Colour_Map[i] = {palette[i].red, palette[i].green, palette[i].blue, 0, 0};
        png_bytep alphas = nullptr;
        int alpha_count = 0;
        if (png_get_tRNS(png, info, &alphas, &alpha_count, nullptr) != 0 && alphas != nullptr) {
            for (int j = 0; j < alpha_count && j < count; j++)
                image->Colour_Map[j].Transmit = static_cast<unsigned short>(255 - alphas[j]);
        }
    }

    // The grey value that tRNS names is the one fully transparent level.
    void Set_Grey_Map(png_structp png, png_infop info)
    {
        const int count = 1 << bit_depth;
        Allocate_Map(count);
        image->Colour_Map_Size = count;
        for (int i = 0; i < count; i++) {
            const auto level = static_cast<unsigned short>(i * 255 / (count - 1));
            image->Colour_Map[i] = {level, level, level, 0, 0};
        }
        png_color_16p transparent = nullptr;
        if (png_get_tRNS(png, info, nullptr, nullptr, &transparent) != 0 && transparent != nullptr &&
            transparent->gray < count)
            image->Colour_Map[transparent->gray].Transmit = 255;
    }

    void Allocate_Map(int count)
    {
        image->Colour_Map = New_Counted_Array<Image_Colour>(static_cast<size_t>(count), "PNG color map");
    }

    Image_Struct* image;
    int colour_type;
    int bit_depth;
    size_t width;
    bool height_field = false;
    Line_Table<unsigned char*> map_lines;
    Line_Table<Image_Line> colour_lines;
};

}  // namespace

void Read_Png_Image(Image_Struct* image, const char* name)
{
    Png_Reading reading;
    reading.file = Locate_File(name, FILE_TYPE_PNG, nullptr, true);
    if (reading.file == nullptr)
        Error("Cannot open PNG file.");
    // The error pointer is set, so that libpng's messages are shown.
    reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reading.file, png_qvx_err, png_qvx_warn);
    reading.info = reading.png != nullptr ? png_create_info_struct(reading.png) : nullptr;
    if (reading.info == nullptr)
        Error("Cannot allocate PNG data structures");
    png_set_read_fn(reading.png, reading.file, png_qvx_read_data);

    Png_Header header;
    if (!Read_Image_Info(&reading, &header))
        Image_Failed(reading);
    Set_Image_Size(image, static_cast<int>(header.width), static_cast<int>(header.height));

    const int colour = header.colour_type;
    if (colour != PNG_COLOR_TYPE_PALETTE && colour != PNG_COLOR_TYPE_GRAY && colour != PNG_COLOR_TYPE_GRAY_ALPHA &&
        colour != PNG_COLOR_TYPE_RGB && colour != PNG_COLOR_TYPE_RGB_ALPHA) {
        png_destroy_read_struct(&reading.png, &reading.info, nullptr);
        delete reading.file;
        Error("Unsupported color type %d in PNG image.", colour);
    }
    if ((colour & PNG_COLOR_MASK_COLOR) != 0 && colour != PNG_COLOR_TYPE_PALETTE && header.bit_depth == 16 &&
        (opts.Options & VERBOSE_FLAG) != 0)
        Warning(0, "Converting PNG image map to 8 bits/sample from higher bit depth.");

    const double screen_gamma =
        (image->Image_Type & IMAGE_DISPLAY_GAMMA_FLAG) != 0 ? double(opts.Display_Gamma) * opts.Gamma_Factor : 0.0;
    int passes = 1;
    size_t row_bytes = 0;
    if (!Start_Image_Rows(&reading, &header, screen_gamma, &passes, &row_bytes))
        Image_Failed(reading);

    Png_Lines lines(image, header, reading.png, reading.info);
    std::vector<unsigned char> row(std::max<size_t>(row_bytes, 1));
    if (passes == 1) {
        for (png_uint_32 y = 0; y < header.height; y++) {
            if (!Read_Png_Row(reading.png, row.data()) || !lines.Add(row.data()))
                Image_Failed(reading);
        }
    } else {
        // An interlaced file needs the whole image before its first row is complete.
        if (row_bytes != 0 && header.height > std::numeric_limits<size_t>::max() / row_bytes)
            MAError("PNG image", std::numeric_limits<size_t>::max());
        std::vector<unsigned char> pixels(row_bytes * header.height);
        std::vector<png_bytep> rows(header.height);
        for (png_uint_32 y = 0; y < header.height; y++)
            rows[y] = pixels.data() + static_cast<size_t>(y) * row_bytes;
        if (!Read_Whole_Image(&reading, rows.data()))
            Image_Failed(reading);
        for (png_uint_32 y = 0; y < header.height; y++) {
            if (!lines.Add(rows[y]))
                Image_Failed(reading);
        }
    }
    if (!End_Image(&reading))
        Image_Failed(reading);
    lines.Finish();
    png_destroy_read_struct(&reading.png, &reading.info, nullptr);
    delete reading.file;
}
