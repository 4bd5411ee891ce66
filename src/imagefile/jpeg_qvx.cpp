// JPEG files through libjpeg. A libjpeg error ends the run with this system's fatal error for the file in
// hand, straight from the library's exit routine, so no library call ever returns into a broken state.
#include "imagefile/jpeg_qvx.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
#include <vector>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "imagefile/image_rows.h"
#include "texture/image.h"

namespace {

// Connects libjpeg's callbacks to the program's streams for reading and for writing, one fixed
// buffer at a time. A reader checks its source after the header, after the start and after each
// row, and turns rows into image lines only while real data lasts. A writer keeps its compressor,
// buffer and stream in one state object from opening to destruction; rows pass through libjpeg
// into that buffer, and the destructor completes and closes the file. Both directions share the
// error manager, which must be in place before a libjpeg object is created.
constexpr size_t TRANSFER_SIZE = 1024;  // bytes moved between a stream and libjpeg at a time
constexpr JOCTET END_OF_IMAGE[2] = {0xFF, JPEG_EOI};

// The two limits meet at 65536 bytes: a file up to that size gets 64 MiB, and one of 100000 bytes
// gets 102400000.
constexpr long MIN_DECODER_MEMORY = 64L << 20;  // what any file may make the decoder use
constexpr long DECODER_MEMORY_PER_BYTE = 1024;  // beyond that, this much per byte of the file

// The error manager and what its exit routine reports; the reader's data ends early when a warning says so.
struct Error_Manager
{
    // Must stay the first member: libjpeg holds a pointer to this part, and the callbacks cast it
    // back to the whole Error_Manager.
    jpeg_error_mgr standard;
    const char* fatal_text;
    bool data_ended;
};

// Warnings are shown as the library shows them; the two that say the data ran out before the image ended
// are remembered, so that no rows of filler are kept.
void my_emit_message(j_common_ptr cinfo, int level)
{
    auto* manager = reinterpret_cast<Error_Manager*>(cinfo->err);
    // Negative levels are libjpeg's warnings; the message code is stored before this callback
    // runs, so it can be tested here.
    if (level < 0 && (manager->standard.msg_code == JWRN_HIT_MARKER || manager->standard.msg_code == JWRN_JPEG_EOF))
        manager->data_ended = true;
    // The first warning is shown and later ones are only counted, so that a damaged file does not
    // flood the output. Trace messages appear up to trace_level.
    if (level < 0 && manager->standard.num_warnings++ == 0)
        (*cinfo->err->output_message)(cinfo);
    else if (level >= 0 && manager->standard.trace_level >= level)
        (*cinfo->err->output_message)(cinfo);
}

void my_output_message(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX] = "";
    (*cinfo->err->format_message)(cinfo, text);
    PossibleError("jpeglib: %s", text);
}

// libjpeg requires that this routine does not return, because its own code goes on as if the call
// had ended the work.
[[noreturn]] void my_error_exit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    Error("%s", reinterpret_cast<Error_Manager*>(cinfo->err)->fatal_text);
}

void Set_Up_Errors(Error_Manager& manager, const char* fatal_text)
{
    // Fills in the library's defaults first; the overrides below would be lost if they were set
    // before this call.
    jpeg_std_error(&manager.standard);
    manager.standard.error_exit = my_error_exit;
    manager.standard.output_message = my_output_message;
    manager.standard.emit_message = my_emit_message;
    manager.fatal_text = fatal_text;
    manager.data_ended = false;
}

// ---- Reading ----

struct Source_Manager
{
    // First member for the same reason as in Error_Manager: cinfo->src is cast back to the whole
    // structure.
    jpeg_source_mgr pub;
    qvx_istream_class* stream;
    std::array<JOCTET, TRANSFER_SIZE> buffer;
    bool premature_end;
};

void my_init_source(j_decompress_ptr cinfo)
{
    // An empty buffer makes libjpeg call my_fill_input_buffer for its very first byte.
    cinfo->src->bytes_in_buffer = 0;
}

boolean my_fill_input_buffer(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<Source_Manager*>(cinfo->src);
    size_t count = 0;
    // A short last block is handed over as it is; the end of the file is noticed on the next call,
    // when not one byte can be read.
    while (count < TRANSFER_SIZE) {
        const int byte = source->stream->Read_Byte();
        if (byte < 0)
            break;
        source->buffer[count++] = static_cast<JOCTET>(byte);
    }
    // libjpeg is never handed an empty buffer: at the end it gets an end-of-image marker.
    if (count == 0) {
        // This goes through my_emit_message and so sets data_ended as well. The flag below records
        // the same condition in the source itself.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->premature_end = true;
        source->pub.next_input_byte = END_OF_IMAGE;
        source->pub.bytes_in_buffer = sizeof END_OF_IMAGE;
        return TRUE;
    }
    source->pub.next_input_byte = source->buffer.data();
    source->pub.bytes_in_buffer = count;
    // TRUE in both cases means that the source never suspends, so the read loop can count on a row
    // from each call.
    return TRUE;
}

// Moves past data that libjpeg does not want. With 400 bytes buffered, a skip of 1500 drops those
// 400 and seeks 1100 further in the stream; the emptied buffer makes libjpeg ask for a refill from
// there.
void my_skip_input_data(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    auto* source = reinterpret_cast<Source_Manager*>(cinfo->src);
    const auto skip = static_cast<size_t>(count);
    if (skip <= source->pub.bytes_in_buffer) {
        source->pub.next_input_byte += skip;
        source->pub.bytes_in_buffer -= skip;
        return;
    }
    const long rest = static_cast<long>(skip - source->pub.bytes_in_buffer);
    source->pub.bytes_in_buffer = 0;
    source->stream->seekg(rest, SEEK_CUR);
}

// Nothing to release: Read_JPEG_Image owns both the stream and the source.
void my_term_source(j_decompress_ptr) {}

// A file that ended early got an end marker to finish on; its missing rows are no picture.
void Check_Source(const Source_Manager& source, const Error_Manager& errors)
{
    if (source.premature_end || errors.data_ended)
        Error("Cannot read JPEG image.");
}

// The bound of the decoder's memory: a small file claiming a huge progressive image, whose coefficients
// the decoder keeps whole, is refused instead of being given gigabytes.
long Decoder_Memory_Limit(qvx_istream_class& file)
{
    // Measures the file by seeking to its end, then returns to the start, so this has to run
    // before libjpeg reads anything.
    file.seekg(0, SEEK_END);
    const long size = file.tellg();
    file.seekg(0, SEEK_SET);
    // The division tests for overflow before the multiplication below; a size that is not positive
    // falls back to the minimum.
    if (size <= 0 || size > LONG_MAX / DECODER_MEMORY_PER_BYTE)
        return size <= 0 ? MIN_DECODER_MEMORY : LONG_MAX;
    return std::max(MIN_DECODER_MEMORY, size * DECODER_MEMORY_PER_BYTE);
}

// ---- Writing ----

struct Destination_Manager
{
    jpeg_destination_mgr pub;
    qvx_ostream_class* stream;
    std::array<JOCTET, TRANSFER_SIZE> buffer;
};

void Write_Bytes(Destination_Manager& destination, size_t count)
{
    if (count > 0 && !destination.stream->write(destination.buffer.data(), count))
        Error("Cannot access output image file.");
}

void my_init_dest(j_compress_ptr cinfo)
{
    auto* destination = reinterpret_cast<Destination_Manager*>(cinfo->dest);
    destination->pub.next_output_byte = destination->buffer.data();
    destination->pub.free_in_buffer = TRANSFER_SIZE;
}

boolean my_empty_output_buffer(j_compress_ptr cinfo)
{
    auto* destination = reinterpret_cast<Destination_Manager*>(cinfo->dest);
    // libjpeg calls this when the buffer is full and expects all of it to be written, whatever
    // free_in_buffer says at that moment.
    Write_Bytes(*destination, TRANSFER_SIZE);
    destination->pub.next_output_byte = destination->buffer.data();
    destination->pub.free_in_buffer = TRANSFER_SIZE;
    return TRUE;
}

void my_term_destination(j_compress_ptr cinfo)
{
    auto* destination = reinterpret_cast<Destination_Manager*>(cinfo->dest);
    // Only the used part of the last buffer goes out: with 1000 of 1024 bytes free, 24 are
    // written.
    Write_Bytes(*destination, TRANSFER_SIZE - destination->pub.free_in_buffer);
}

}  // namespace

// Lives on the heap at a fixed address, because the compressor keeps pointers to the error manager
// and destination inside it. The started flag tells the destructor whether there is an image to
// finish or only a compressor to destroy.
struct JPEG_Writer_State
{
    Error_Manager errors;
    Destination_Manager destination;
    jpeg_compress_struct compressor;
    std::unique_ptr<qvx_ostream_class> out_file;
    std::vector<JSAMPLE> line;
    bool started = false;
};

JPEG_Image::JPEG_Image(const char* name, int width, int height, int mode, int line)
    : Image_File_Class(name, width, height, mode, line)
{
    // Called here and not in the base constructor, where virtual calls would not yet reach this
    // class's overrides.
    Open_For_Mode();
}

void JPEG_Image::Open_Read()
{
    Error("Cannot do partial reading of JPEG images.");
}

void JPEG_Image::Open_Append()
{
    Error("Cannot continue from partial rendered JPEG images.");
}

void JPEG_Image::Open_Write()
{
    state = std::make_unique<JPEG_Writer_State>();
    JPEG_Writer_State& s = *state;
    Set_Up_Errors(s.errors, "Cannot access output image file.");
    s.compressor.err = &s.errors.standard;
    // Clears the structure except for its error pointer, so err is set before this call and every
    // other field after it.
    jpeg_create_compress(&s.compressor);

    s.out_file.reset(QVX_New_OStream(filename.c_str(), FILE_TYPE_JPEG, false));
    // Leaves valid unset, so that Write_Line reports the error; the destructor still destroys the
    // compressor.
    if (s.out_file == nullptr)
        return;
    s.destination.stream = s.out_file.get();
    s.destination.pub.init_destination = my_init_dest;
    s.destination.pub.empty_output_buffer = my_empty_output_buffer;
    s.destination.pub.term_destination = my_term_destination;
    s.compressor.dest = &s.destination.pub;

    s.compressor.image_width = static_cast<JDIMENSION>(width);
    s.compressor.image_height = static_cast<JDIMENSION>(height);
    s.compressor.input_components = 3;
    s.compressor.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, which therefore has to be set first, and they would
    // overwrite a quality chosen earlier.
    jpeg_set_defaults(&s.compressor);
    jpeg_set_quality(&s.compressor, opts.Output_Quality, TRUE);
    jpeg_start_compress(&s.compressor, TRUE);
    s.started = true;
    s.line.resize(3 * static_cast<size_t>(width));
    valid = true;
}

JPEG_Image::~JPEG_Image()
{
    if (state == nullptr)
        return;
    JPEG_Writer_State& s = *state;
    if (s.started) {
        // Lines the render did not reach are black, so that the file still ends as a whole picture.
        std::fill(s.line.begin(), s.line.end(), JSAMPLE{0});
        // jpeg_finish_compress treats missing rows as an error. If a render of 480 lines stops
        // after 300, this loop supplies the other 180.
        while (s.compressor.next_scanline < s.compressor.image_height) {
            JSAMPROW row = s.line.data();
            jpeg_write_scanlines(&s.compressor, &row, 1);
        }
        jpeg_finish_compress(&s.compressor);
    }
    jpeg_destroy_compress(&s.compressor);
    // Closed after jpeg_finish_compress, whose last bytes still go through the stream, and
    // explicitly, so that a failed close is reported.
    if (s.out_file != nullptr && !s.out_file->close())
        Error("Cannot access output image file.");
}

void JPEG_Image::Write_Line(Colour* row)
{
    if (!valid)
        Error("Cannot access output image file.");
    JPEG_Writer_State& s = *state;
    // Rows beyond the height given in the header are dropped.
    if (s.compressor.next_scanline >= s.compressor.image_height)
        return;
    // Samples are interleaved as red, green, blue: the blue of pixel 2 lands at index 3 * 2 + 2 =
    // 8.
    for (size_t x = 0; x < static_cast<size_t>(width); x++)
        for (int c = 0; c < 3; c++)
            s.line[3 * x + static_cast<size_t>(c)] = static_cast<JSAMPLE>(Scaled_Channel(row[x][c], 255.0) & 255);
    JSAMPROW line_row = s.line.data();
    jpeg_write_scanlines(&s.compressor, &line_row, 1);
}

int JPEG_Image::Read_Line(Colour*)
{
    if (!valid)
        Error("Cannot access output image file.");
    Error("Cannot do partial reading of JPEG images.");
}

void Read_JPEG_Image(Image_Struct* image, const char* name)
{
    std::unique_ptr<qvx_istream_class> file(Locate_File(name, FILE_TYPE_JPEG, nullptr, true));
    if (file == nullptr)
        Error("Cannot open JPEG file.");

    Error_Manager errors;
    Set_Up_Errors(errors, "Cannot read JPEG image.");
    auto source = std::make_unique<Source_Manager>();
    source->stream = file.get();
    source->premature_end = false;
    source->pub.init_source = my_init_source;
    source->pub.fill_input_buffer = my_fill_input_buffer;
    source->pub.skip_input_data = my_skip_input_data;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = my_term_source;
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;

    jpeg_decompress_struct decompressor;
    decompressor.err = &errors.standard;
    jpeg_create_decompress(&decompressor);
    // The memory manager exists only once the decompressor has been created, and the limit must be
    // set before decoding allocates anything.
    decompressor.mem->max_memory_to_use = Decoder_Memory_Limit(*file);
    decompressor.src = &source->pub;
    jpeg_read_header(&decompressor, TRUE);
    Check_Source(*source, errors);
    // jpeg_read_header proposes greyscale or RGB output for the usual files; CMYK images keep four
    // components and are refused here.
    if (decompressor.out_color_space != JCS_GRAYSCALE && decompressor.out_color_space != JCS_RGB) {
        jpeg_destroy_decompress(&decompressor);
        Error("Unsupported color format in JPEG image.");
    }
    // Output settings count only between reading the header and starting the decoder.
    decompressor.output_gamma = double{opts.Display_Gamma} * opts.Gamma_Factor;
    jpeg_start_decompress(&decompressor);
    Check_Source(*source, errors);

    // The output dimensions and component count are final only after jpeg_start_decompress.
    const auto width = static_cast<size_t>(decompressor.output_width);
    const auto height = static_cast<size_t>(decompressor.output_height);
    const auto components = static_cast<size_t>(decompressor.output_components);
    Set_Image_Size(image, static_cast<int>(width), static_cast<int>(height));
    std::vector<JSAMPLE> line(width * components);
    Line_Table<Image_Line> lines(height);
    while (decompressor.output_scanline < decompressor.output_height) {
        JSAMPROW row = line.data();
        jpeg_read_scanlines(&decompressor, &row, 1);
        // Checked before the row is stored, so that filler decoded after the end of the data never
        // reaches the image.
        Check_Source(*source, errors);
        lines.Push(New_Image_Line(width, false));
        Image_Line& out = lines.Last();
        for (size_t x = 0; x < width; x++) {
            const JSAMPLE* pixel = line.data() + x * components;
            out.Red[x] = pixel[0];
            // A greyscale file has one sample per pixel, which is repeated in all three channels.
            out.Green[x] = components == 1 ? pixel[0] : pixel[1];
            out.Blue[x] = components == 1 ? pixel[0] : pixel[2];
        }
    }
    image->Data.RGB_Lines = lines.Finish(false);
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
}
