// What the files of the font reader share: the record of one font and the big-endian reader over the
// font's bytes, which are read from the file once when a frame first names the font. Nothing outside
// src/shapes/truetype uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/source_place.h"
#include "shapes/truetype.h"

struct KernPairStruct
{
    uint16_t left = 0;   // glyph index
    uint16_t right = 0;  // glyph index
    int16_t value = 0;   // font units
};

struct KernTableStruct
{
    uint16_t coverage = 0;
    Counted_Vector<KernPairStruct> pairs;  // empty for another format than 0
};

struct LongHorMetric
{
    uint16_t advanceWidth = 0;
    int16_t lsb = 0;
};

struct FontFileInfoStruct
{
    std::string key;       // the name the scene gave: the key of the cache
    std::string filename;  // the file found under that name, for messages
    Counted_Vector<unsigned char> data;
    uint16_t cmap_platform[4] = {};  // the cmap subtables wanted, in order of preference
    uint16_t cmap_encoding[4] = {};
    uint32_t cmap_table_offset = 0;
    uint32_t glyf_table_offset = 0;
    uint16_t numGlyphs = 0;
    uint16_t unitsPerEm = 0;
    int16_t indexToLocFormat = 0;
    Counted_Vector<uint32_t> loca_table;  // numGlyphs + 1 offsets into glyf
    GlyphStruct* glyphs = nullptr;        // newest first
    Counted_Vector<KernTableStruct> kern_tables;
    uint16_t numberOfHMetrics = 0;
    Counted_Vector<LongHorMetric> hmtx_table;  // numGlyphs entries

    // The format-4 cmap segments, read at the first format-4 lookup.
    bool format4_read = false;
    size_t format4_range_pos = 0;  // where the idRangeOffset array starts
    Counted_Vector<uint16_t> endCount, startCount, idDelta, idRangeOffset;

    FontFileInfoStruct* next = nullptr;
};

// The fatal "Invalid TrueType font data in %s".
[[noreturn]] void Invalid_Font_Data(const FontFileInfoStruct& font);

// Reads the font's bytes from a position. Running past the end is fatal, naming the reading code's line.
class Font_Reader
{
public:
    using Where = Source_Place;

    Font_Reader(const FontFileInfoStruct& font, size_t position) : font_(font), position_(position) {}

    size_t Position() const { return position_; }
    void Seek(size_t position) { position_ = position; }
    void Skip(size_t count) { position_ = count > font_.data.size() ? font_.data.size() + 1 : position_ + count; }

    uint8_t Byte(Where where = Where::current());
    uint16_t U16(Where where = Where::current());
    int16_t S16(Where where = Where::current()) { return static_cast<int16_t>(U16(where)); }
    uint32_t U32(Where where = Where::current());
    int32_t S32(Where where = Where::current()) { return static_cast<int32_t>(U32(where)); }
    // Four bytes of a table tag; "Cannot read TrueType font file table tag" at the end.
    uint32_t Tag();

private:
    bool Has(size_t count) const { return position_ <= font_.data.size() && font_.data.size() - position_ >= count; }
    [[noreturn]] void Fail(const char* format, Where where) const;

    const FontFileInfoStruct& font_;
    size_t position_;
};

constexpr uint32_t Font_Tag(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

// The glyph index of a character code through the cmap subtable of the first preference the font has.
unsigned ProcessCharMap(FontFileInfoStruct* font, unsigned code);
// Reads the glyph's outline and makes the shared glyph of it.
GlyphStruct* ExtractGlyphInfo(FontFileInfoStruct* font, unsigned glyph_index, unsigned code);
void Destroy_Glyphs(GlyphStruct* glyph);
