// From character codes to glyph indices: the cmap subtable of the first (platform, encoding) preference the
// font has, in format 0 (bytes), 4 (segments) or 6 (a trimmed array). The format-4 segments are read once
// per font; only the glyph-index array is read at each lookup.
#include "shapes/truetype/internal.h"

namespace {

// Format 0 holds one byte for each code, so a code from 256 up has no entry and shows no glyph.
constexpr unsigned FORMAT0_CODES = 256;
constexpr unsigned SYMBOL_RANGE = 0xF000;  // symbol fonts map the codes below 256 from here on
constexpr unsigned LAST_SYMBOL_CODE = 255;

unsigned ProcessFormat0Glyph(const FontFileInfoStruct&, Font_Reader& in, unsigned code)
{
    if (code >= FORMAT0_CODES)
        return 0;
    in.Skip(code);
    return in.Byte();
}

// The reader stands just after the version field. With firstCode 32 and entryCount 95 the array
// covers codes 32 to 126; code 65 skips 66 bytes and reads entry 33.
unsigned ProcessFormat6Glyph(const FontFileInfoStruct&, Font_Reader& in, unsigned code)
{
    const uint16_t firstCode = in.U16();
    const uint16_t entryCount = in.U16();
    if (code < firstCode || code >= unsigned{firstCode} + entryCount)
        return 0;
    in.Skip(2 * size_t{code - firstCode});
    return in.U16();
}

void Read_Format4_Segments(FontFileInfoStruct& font, Font_Reader& in)
{
    const uint16_t segCount = in.U16() / 2;
    in.Skip(6);  // searchRange, entrySelector, rangeShift
    auto read_array = [&](Counted_Vector<uint16_t>& array) {
        array.resize(segCount);
        for (uint16_t& value : array)
            value = in.U16();
    };
    read_array(font.endCount);
    in.U16();  // reservedPad
    read_array(font.startCount);
    read_array(font.idDelta);
    // Each idRangeOffset entry counts bytes from its own place in the file, so the position of
    // entry 0 must be taken before the array is read. Format4_Lookup builds its seek on it.
    font.format4_range_pos = in.Position();
    read_array(font.idRangeOffset);
    font.format4_read = true;
}

unsigned Format4_Lookup(const FontFileInfoStruct& font, Font_Reader& in, unsigned code)
{
    // The search relies on segments sorted by ascending endCount: the first one that ends at or
    // after the code is the one that can hold it, and a code below its startCount lies in a gap.
    for (size_t i = 0; i < font.endCount.size(); i++) {
        if (font.endCount[i] < code)
            continue;
        if (code < font.startCount[i])
            return 0;
        // The delta is added modulo 65536, which lets it act as a negative step: code 65 with
        // idDelta 65507 gives 65572 & 0xFFFF = 36.
        if (font.idRangeOffset[i] == 0)
            return (code + font.idDelta[i]) & 0xFFFF;
        in.Seek(font.format4_range_pos + 2 * i + font.idRangeOffset[i] + 2 * size_t{code - font.startCount[i]});
        const uint16_t value = in.U16();
        // A 0 in the array means no glyph and must stay 0, so the delta is added to other values
        // only.
        return value == 0 ? 0 : (value + font.idDelta[i]) & 0xFFFF;
    }
    return 0;
}

unsigned ProcessFormat4Glyph(FontFileInfoStruct& font, Font_Reader& in, unsigned code)
{
    if (!font.format4_read)
        Read_Format4_Segments(font, in);
    const unsigned glyph = Format4_Lookup(font, in, code);
    // Code 65, for example, is tried again as 0xF041.
    if (glyph == 0 && code <= LAST_SYMBOL_CODE)
        return Format4_Lookup(font, in, code + SYMBOL_RANGE);
    return glyph;
}

}  // namespace

unsigned ProcessCharMap(FontFileInfoStruct* font, unsigned code)
{
    Font_Reader in(*font, size_t{font->cmap_table_offset} + 2);
    const uint16_t numTables = in.U16();
    const size_t records = in.Position();
    // Preferences form the outer loop, so an earlier one wins whatever the order of the records. A
    // matching record in another format is passed over and the search goes on with the record
    // after it.
    for (int p = 0; p < 4; p++) {
        in.Seek(records);
        for (unsigned record = 0; record < numTables; record++) {
            const uint16_t platform = in.U16();
            const uint16_t encoding = in.U16();
            const uint32_t offset = in.U32();
            if (platform != font->cmap_platform[p] || encoding != font->cmap_encoding[p])
                continue;
            const size_t after_record = in.Position();
            in.Seek(size_t{font->cmap_table_offset} + offset);
            const uint16_t format = in.U16();
            in.U16();  // length
            in.U16();  // version
            switch (format) {
            case 0:
                return ProcessFormat0Glyph(*font, in, code);
            case 4:
                return ProcessFormat4Glyph(*font, in, code);
            case 6:
                return ProcessFormat6Glyph(*font, in, code);
            default:
                in.Seek(after_record);
                break;
            }
        }
    }
    return 0;
}
