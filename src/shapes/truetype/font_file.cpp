// The font cache and the tables read once per font and frame: the file's bytes, the table directory,
// head, maxp, loca, hhea, hmtx and kern. A character's glyph is found through the cache first.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/file_qvx.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "shapes/truetype/internal.h"

namespace {

constexpr uint32_t HEAD_MAGIC = 0x5F0F3CF5;
constexpr int MAX_TABLES = 40;
constexpr uint16_t LOWEST_UNITS_PER_EM = 16;
constexpr uint16_t HIGHEST_UNITS_PER_EM = 16384;
constexpr unsigned SPACE = 32;

// Head of the cache, newest font first. Each font heads its own list of glyphs, and both lists
// live until FreeFontInfo.
FontFileInfoStruct* TTFonts = nullptr;

// Offsets count from the start of the file. Presence is kept apart from the offset, so a table
// listed at offset 0 is not mistaken for an absent one.
struct Table_Offsets
{
    uint32_t cmap = 0, glyf = 0, head = 0, loca = 0, maxp = 0, kern = 0, hhea = 0, hmtx = 0;
    bool has_cmap = false, has_glyf = false, has_head = false, has_loca = false, has_maxp = false, has_kern = false,
         has_hhea = false, has_hmtx = false;
};

const char* Base_Name(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// The whole file, read once; a file that cannot be read gives the error of its first read.
void Read_Font_Bytes(FontFileInfoStruct& font, qvx_istream_class& file)
{
    // A failed seek leaves -1 and an empty file gives 0; both fall through to the same error as a
    // failed read. Only a complete read returns.
    long size = -1;
    if (file.seekg(0, SEEK_END))
        size = file.tellg();
    if (size > 0 && file.seekg(0, SEEK_SET)) {
        font.data.resize(static_cast<size_t>(size));
        if (file.read(font.data.data(), font.data.size()))
            return;
    }
    Error("Cannot read TrueType font file table tag");
}

// The order in which ProcessCharMap tries (platform, encoding) pairs. It is fixed when the font is
// opened, so a later change of String_Encoding does not reach a font already in the cache.
void Set_Preferences(FontFileInfoStruct& font)
{
    static constexpr uint16_t ascii[4][2] = {{1, 0}, {3, 1}, {3, 0}, {0, 0}};
    static constexpr uint16_t unicode[4][2] = {{3, 1}, {1, 0}, {3, 0}, {0, 0}};
    static constexpr uint16_t none[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    const auto& pairs = opts.String_Encoding == 0                                ? ascii
                        : opts.String_Encoding == 1 || opts.String_Encoding == 2 ? unicode
                                                                                 : none;
    for (int i = 0; i < 4; i++) {
        font.cmap_platform[i] = pairs[i][0];
        font.cmap_encoding[i] = pairs[i][1];
    }
}

FontFileInfoStruct* OpenFontFile(const char* name)
{
    // The key is the name as the caller gave it, not the path found, so two spellings of one file
    // make two cache entries.
    for (FontFileInfoStruct* font = TTFonts; font != nullptr; font = font->next)
        if (font->key == name)
            return font;

    std::string found;
    std::unique_ptr<qvx_istream_class> file(Locate_File(name, FILE_TYPE_FONT, &found, true));
    if (file == nullptr)
        Error("Can't open font file.");
    auto* font = New_Counted<FontFileInfoStruct>("FontFileInfo");
    font->key = name;
    font->filename = found;
    font->next = TTFonts;
    // The font joins the list before its bytes are read, so FreeFontInfo can still release it when
    // reading fails.
    TTFonts = font;
    Read_Font_Bytes(*font, *file);
    Set_Preferences(*font);
    return font;
}

void Store_Table(Table_Offsets& tables, uint32_t tag, uint32_t offset)
{
    struct Row
    {
        uint32_t tag;
        uint32_t Table_Offsets::*offset;
        bool Table_Offsets::*present;
    };
    static constexpr Row rows[] = {
        {Font_Tag("cmap"), &Table_Offsets::cmap, &Table_Offsets::has_cmap},
        {Font_Tag("glyf"), &Table_Offsets::glyf, &Table_Offsets::has_glyf},
        {Font_Tag("head"), &Table_Offsets::head, &Table_Offsets::has_head},
        {Font_Tag("loca"), &Table_Offsets::loca, &Table_Offsets::has_loca},
        {Font_Tag("maxp"), &Table_Offsets::maxp, &Table_Offsets::has_maxp},
        {Font_Tag("kern"), &Table_Offsets::kern, &Table_Offsets::has_kern},
        {Font_Tag("hhea"), &Table_Offsets::hhea, &Table_Offsets::has_hhea},
        {Font_Tag("hmtx"), &Table_Offsets::hmtx, &Table_Offsets::has_hmtx},
    };
    // Tags without a row are ignored. If the directory lists a tag twice, the later entry replaces
    // the earlier one.
    for (const Row& row : rows)
        if (row.tag == tag) {
            tables.*row.offset = offset;
            tables.*row.present = true;
        }
}

// A collection uses its first font only.
Table_Offsets Read_Table_Directory(FontFileInfoStruct& font)
{
    Font_Reader in(font, 0);
    size_t font_offset = 0;
    // A collection starts with a list of font offsets, of which the first is taken. The table
    // offsets in that font's directory still count from the start of the file, so font_offset is
    // not added to them.
    if (in.Tag() == Font_Tag("ttcf")) {
        in.S32();
        in.U32();
        font_offset = in.U32();
    }
    in.Seek(font_offset);
    in.S32();
    const uint16_t numTables = in.U16();
    in.Skip(6);
    int count = numTables;
    if (numTables > MAX_TABLES) {
        Warning(0, "More than 40 (%d) TTF Tables in %s - some info may be lost!", numTables, font.filename.c_str());
        // Entries after the fortieth are not read. If a required table is among them, the check
        // after the loop ends in the header error; a lost kern table only costs the kerning.
        count = MAX_TABLES;
    }
    Table_Offsets tables;
    for (int i = 0; i < count; i++) {
        const uint32_t tag = in.Tag();
        in.U32();
        const uint32_t offset = in.U32();
        in.U32();
        Store_Table(tables, tag, offset);
    }
    if (!(tables.has_cmap && tables.has_glyf && tables.has_head && tables.has_loca && tables.has_hhea &&
          tables.has_hmtx && tables.has_maxp))
        Error("Invalid TrueType font headers in %s", font.filename.c_str());
    return tables;
}

void ProcessHeadTable(FontFileInfoStruct& font, uint32_t offset)
{
    Font_Reader in(font, offset);
    in.S32();  // version
    in.S32();  // fontRevision
    in.U32();  // checkSumAdjustment
    const uint32_t magic = in.U32();
    in.U16();  // flags
    font.unitsPerEm = in.U16();
    for (int i = 0; i < 4; i++)
        in.U32();  // created, modified
    for (int i = 0; i < 4; i++)
        in.S16();  // the box
    in.U16();      // macStyle
    in.U16();      // lowestRecPPEM
    in.S16();      // fontDirectionHint
    font.indexToLocFormat = in.S16();
    in.S16();  // glyphDataFormat
    if (magic != HEAD_MAGIC)
        Error("Error reading TrueType font %s.  Bad magic number (0x%8X)", font.filename.c_str(), magic);
    // The cast turns a negative format into a large number, so one comparison refuses everything
    // but 0 and 1. The lower limit on unitsPerEm also keeps the divisions that convert outlines to
    // em units away from zero.
    if (static_cast<uint16_t>(font.indexToLocFormat) > 1 || font.unitsPerEm < LOWEST_UNITS_PER_EM ||
        font.unitsPerEm > HIGHEST_UNITS_PER_EM)
        Invalid_Font_Data(font);
}

void ProcessMaxpTable(FontFileInfoStruct& font, uint32_t offset)
{
    Font_Reader in(font, size_t{offset} + 4);
    font.numGlyphs = in.U16();
    // Glyph 0 stands in for every character the font lacks, so at least one glyph must exist.
    if (font.numGlyphs == 0)
        Invalid_Font_Data(font);
}

// Every offset up to the end of the last glyph, so that an empty glyph shows as two equal neighbours.
void ProcessLocaTable(FontFileInfoStruct& font, uint32_t offset)
{
    Font_Reader in(font, offset);
    // Needs numGlyphs and indexToLocFormat, so maxp and head come first. The short format stores
    // half the offset: a stored 300 means byte 600.
    font.loca_table.resize(size_t{font.numGlyphs} + 1);
    for (uint32_t& entry : font.loca_table)
        entry = font.indexToLocFormat == 0 ? uint32_t{in.U16()} * 2 : in.U32();
}

void ProcessHheaTable(FontFileInfoStruct& font, uint32_t offset)
{
    Font_Reader in(font, size_t{offset} + 34);
    font.numberOfHMetrics = in.U16();
    // ProcessHmtxTable repeats the last advance width read, so there must be at least one.
    if (font.numberOfHMetrics == 0)
        Invalid_Font_Data(font);
}

void ProcessHmtxTable(FontFileInfoStruct& font, uint32_t offset)
{
    Font_Reader in(font, offset);
    font.hmtx_table.resize(font.numGlyphs);
    const size_t pairs = std::min<size_t>(font.numberOfHMetrics, font.numGlyphs);
    for (size_t i = 0; i < pairs; i++) {
        font.hmtx_table[i].advanceWidth = in.U16();
        font.hmtx_table[i].lsb = in.S16();
    }
    // Glyphs past the last full pair store only a side bearing and share the last advance. With 5
    // glyphs and 3 metrics, glyphs 3 and 4 take the advance of glyph 2.
    for (size_t i = pairs; i < font.numGlyphs; i++) {
        font.hmtx_table[i].advanceWidth = font.hmtx_table[pairs - 1].advanceWidth;
        font.hmtx_table[i].lsb = in.S16();
    }
}

void ProcessKernTable(FontFileInfoStruct& font, uint32_t offset)
{
    Font_Reader in(font, offset);
    in.U16();  // version
    const uint16_t nTables = in.U16();
    font.kern_tables.resize(nTables);
    for (KernTableStruct& table : font.kern_tables) {
        const size_t start = in.Position();
        in.U16();  // version
        const uint16_t length = in.U16();
        table.coverage = in.U16();
        // The high byte of coverage is the subtable's format, and only format 0, a plain list of
        // pairs, is read. Another format keeps its entry in kern_tables with no pairs, and its
        // length leads to the next subtable.
        if ((table.coverage >> 8) != 0) {
            in.Seek(start + length);
            continue;
        }
        const uint16_t nPairs = in.U16();
        in.Skip(6);
        table.pairs.resize(nPairs);
        for (KernPairStruct& pair : table.pairs) {
            pair.left = in.U16();
            pair.right = in.U16();
            pair.value = in.S16();
        }
    }
}

void Free_Font(FontFileInfoStruct* font)
{
    // The glyphs hang on a raw pointer, so they must go while the font can still be read.
    Destroy_Glyphs(font->glyphs);
    Delete_Counted(font);
}

}  // namespace

// Callers go on as if their check had passed, so they depend on Error not returning.
void Invalid_Font_Data(const FontFileInfoStruct& font)
{
    Error("Invalid TrueType font data in %s", font.filename.c_str());
}

uint8_t Font_Reader::Byte(Where where)
{
    if (!Has(1))
        Fail("Cannot read TrueType font file at line %d, %s", where);
    return font_.data[position_++];
}

// Font files are big-endian: the bytes 0x01 0x02 give 258. The length is checked before either
// byte is touched, and the position moves only after a successful read.
uint16_t Font_Reader::U16(Where where)
{
    if (!Has(2))
        Fail("Error reading TrueType font file at line %d, %s", where);
    const uint16_t value = static_cast<uint16_t>(font_.data[position_] << 8 | font_.data[position_ + 1]);
    position_ += 2;
    return value;
}

uint32_t Font_Reader::U32(Where where)
{
    if (!Has(4))
        Fail("Error reading TrueType font file at line %d, %s", where);
    uint32_t value = 0;
    for (int i = 0; i < 4; i++)
        value = value << 8 | font_.data[position_ + static_cast<size_t>(i)];
    position_ += 4;
    return value;
}

// The check comes first only to give a truncated directory its own message; the one inside U32
// then cannot fail.
uint32_t Font_Reader::Tag()
{
    if (!Has(4))
        Error("Cannot read TrueType font file table tag");
    return U32();
}

// The line and file name reported come from where, a place in the source code, not a position in
// the font.
void Font_Reader::Fail(const char* format, Where where) const
{
    Error(format, static_cast<int>(where.line()), Base_Name(where.file_name()));
}

FontFileInfoStruct* ProcessFontFile(const char* name)
{
    FontFileInfoStruct* font = OpenFontFile(name);
    // A nonzero cmap offset marks a font whose tables are all read.
    if (font->cmap_table_offset != 0)
        return font;

    const Table_Offsets tables = Read_Table_Directory(*font);
    // The order matters: loca needs the format from head and the glyph count from maxp, and hmtx
    // needs the counts from maxp and hhea.
    ProcessHeadTable(*font, tables.head);
    ProcessMaxpTable(*font, tables.maxp);
    ProcessLocaTable(*font, tables.loca);
    ProcessHheaTable(*font, tables.hhea);
    ProcessHmtxTable(*font, tables.hmtx);
    if (tables.has_kern)
        ProcessKernTable(*font, tables.kern);
    font->glyf_table_offset = tables.glyf;
    // A table at offset 0 would leave the font unread; no valid font puts one there.
    if (tables.cmap == 0)
        Invalid_Font_Data(*font);
    // Set last, so a font whose reading stopped halfway is not taken for a finished one.
    font->cmap_table_offset = tables.cmap;
    return font;
}

GlyphStruct* ProcessCharacter(FontFileInfoStruct* font, unsigned code, unsigned* glyph_index)
{
    // This finds only the code a glyph was first read for. Another code that shares the glyph goes
    // through the cmap again each time, and repeats the warning if it has no glyph of its own.
    for (GlyphStruct* glyph = font->glyphs; glyph != nullptr; glyph = glyph->next)
        if (glyph->c == code) {
            *glyph_index = glyph->glyph_index;
            return glyph;
        }

    unsigned index = ProcessCharMap(font, code) & 0xFFFF;
    // The cmap may name a glyph the font does not have; using it would index past loca_table and
    // hmtx_table.
    if (index >= font->numGlyphs)
        index = 0;
    if (index == 0)
        Warning(0, "Character %d (0x%X) not found in %s", code, code, font->filename.c_str());
    *glyph_index = index;

    // The space is emptied whatever the font holds for it, so it shares its glyph with no other code.
    if (code != SPACE)
        for (GlyphStruct* glyph = font->glyphs; glyph != nullptr; glyph = glyph->next)
            if (glyph->glyph_index == index && glyph->c != SPACE)
                return glyph;

    GlyphStruct* glyph = ExtractGlyphInfo(font, index, code);
    glyph->next = font->glyphs;
    font->glyphs = glyph;
    return glyph;
}

// Every GlyphStruct pointer held by a text object dangles after this call, so none may be used
// again. The list ends empty, and the next ProcessFontFile reads its font anew.
void FreeFontInfo()
{
    while (TTFonts != nullptr) {
        FontFileInfoStruct* next = TTFonts->next;
        Free_Font(TTFonts);
        TTFonts = next;
    }
}
