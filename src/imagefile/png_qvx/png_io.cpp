// The libpng callbacks on the system's streams, and the library calls under a recovery point.
#include "imagefile/png_qvx/png_io.h"

#include <csetjmp>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"

namespace png_qvx {

// libpng requires an error handler that does not return. The message goes out only when an error
// pointer was set, but the jump is taken either way: it lands at the setjmp last set on this png,
// whose function then returns false.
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

void png_qvx_write_data(png_structp png, png_bytep data, size_t length)
{
    // The stream is looked up through the caller's pointer at each call, so a changed pointer
    // takes effect at the next write.
    auto* stream = *static_cast<qvx_ostream_class**>(png_get_io_ptr(png));
    if (stream == nullptr || !stream->write(data, length)) {
        PossibleError("Cannot write PNG data.");
        // This ends in png_qvx_err and its jump, so libpng does not carry on after a failed write.
        png_error(png, "Write Error");
    }
}

void png_qvx_flush_data(png_structp png)
{
    auto* stream = *static_cast<qvx_ostream_class**>(png_get_io_ptr(png));
    // Without a stream there is nothing to flush and no error; only a write reports the missing
    // stream.
    if (stream != nullptr)
        stream->flush();
}

bool Write_Png_Header(png_structp png, png_infop info, const Png_Header* header)
{
    // A jump may only land in a function that is still running, so the recovery point is set anew
    // here rather than once for the whole file.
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
    // The optional chunks must be set before this call, which writes out what info holds.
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
    // sbit points into memory that libpng owns; the copy stays good after the png structure is
    // destroyed.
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
    // One call gives one finished row only when the file is not interlaced.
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
}  // namespace png_qvx
