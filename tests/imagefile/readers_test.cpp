// The image readers: files of other encoders read into image records, palettes and their bounds, 16-bit
// samples for height fields, and hostile files that must end in the reader's fatal error.
#include <zlib.h>

#include "foundation/qvx_mem.h"
#include "imagefile/image_files.h"
#include "imagefile/pgm.h"
#include "imagefile/png_qvx.h"
#include "imagefile/ppm.h"
#include "imagefile/targa.h"
#include "texture/image.h"

namespace {

using Image_Readers = Image_Files;
using Reader = void (*)(Image_Struct*, const char*);

// A record as the image parser makes it, read from the file; freed with what the reader allocated.
class Read_Image
{
public:
    // The use mask goes into Image_Type before the reader runs, because the reader looks there for
    // what the image serves, such as a height field or gamma correction. A failing reader ends the
    // process, so a finished object holds a complete image.
    Read_Image(Reader reader, const char* name, int use_mask = 0)
    {
        image.Image_Type = use_mask;
        reader(&image, name);
    }
    ~Read_Image()
    {
        // A non-null Colour_Map says that Data holds Map_Lines, one index row per line; otherwise
        // it holds RGB_Lines, with separate rows per channel. Choosing the wrong one would free
        // pointers of the other layout.
        for (int y = 0; y < image.Pixel_Height; y++) {
            if (image.Colour_Map != nullptr) {
                qvx_free(image.Data.Map_Lines[y], __FILE__, __LINE__);
            } else {
                const Image_Line& line = image.Data.RGB_Lines[y];
                // Channel rows can be missing, as Transmit is for an image without transparency.
                for (unsigned char* row : {line.Red, line.Green, line.Blue, line.Transmit})
                    if (row != nullptr)
                        qvx_free(row, __FILE__, __LINE__);
            }
        }
        // The array of lines goes after the rows it points to. The cast gives both branches of the
        // conditional one common type.
        qvx_free(image.Colour_Map != nullptr ? static_cast<void*>(image.Data.Map_Lines) : image.Data.RGB_Lines,
                 __FILE__, __LINE__);
        // The palette has to be freed last, because its pointer decides above how Data is
        // released.
        if (image.Colour_Map != nullptr)
            qvx_free(image.Colour_Map, __FILE__, __LINE__);
    }
    // A copy would hold the same pointers, and both destructors would free them.
    Read_Image(const Read_Image&) = delete;
    Read_Image& operator=(const Read_Image&) = delete;

    // The colour of a pixel as red, green, blue, transmit bytes, through the palette when there is one.
    std::vector<int> Pixel(int x, int y) const
    {
        // Tests can compare the result without knowing how the reader stored the image. The caller
        // keeps x and y inside it, as nothing is checked here.
        if (image.Colour_Map != nullptr) {
            const Image_Colour& entry = image.Colour_Map[image.Data.Map_Lines[y][x]];
            return {entry.Red, entry.Green, entry.Blue, entry.Transmit};
        }
        const Image_Line& line = image.Data.RGB_Lines[y];
        // Without a transmit row the pixel counts as opaque, which is 0.
        return {line.Red[x], line.Green[x], line.Blue[x], line.Transmit != nullptr ? line.Transmit[x] : 0};
    }

    Image_Struct image;
};

// The pixels of a binary PPM as red, green, blue bytes, row by row.
std::vector<std::vector<int>> Ppm_Pixels(const std::string& file, int width, int height)
{
    const std::string bytes = Netpbm_Pixels(file);
    std::vector<std::vector<int>> pixels;
    // The fourth value is 0, since a PPM has no transparency, so that entries compare directly
    // with Read_Image::Pixel. The file must have three bytes a pixel.
    for (int i = 0; i < width * height; i++)
        pixels.push_back({static_cast<unsigned char>(bytes[3 * i]), static_cast<unsigned char>(bytes[3 * i + 1]),
                          static_cast<unsigned char>(bytes[3 * i + 2]), 0});
    return pixels;
}

std::string Png_Chunk(const std::string& type, const std::string& data)
{
    // Big-endian, as PNG wants its numbers; the masks leave one byte in each int.
    const auto be32 = [](uint32_t v) {
        return Byte_String({int(v >> 24), int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)});
    };
    // The CRC covers type and data but not the length, so those two are joined first.
    const std::string body = type + data;
    return be32(static_cast<uint32_t>(data.size())) + body +
           be32(static_cast<uint32_t>(
               crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A PNG made by hand: signature, the header, more chunks, the rows deflated, the end.
std::string Hand_Png(int width, int height, int depth, int colour, const std::string& chunks, const std::string& raw)
{
    // The size compressBound gives is enough for the worst case; compress then reports the real
    // one, to which the string is cut.
    std::string packed(compressBound(raw.size()), '\0');
    uLongf size = packed.size();
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    packed.resize(size);
    // Width and height are written in their two low bytes, enough up to 65535. The last three
    // zeros are compression, filter method and no interlace.
    const std::string ihdr =
        Byte_String({0, 0, width >> 8, width & 255, 0, 0, height >> 8, height & 255, depth, colour, 0, 0, 0});
    // Extra chunks stand before IDAT, where a palette has to be. The caller supplies a filter byte
    // for each row in raw, and may give fewer rows than the header promises to get a damaged file.
    return "\x89PNG\r\n\x1a\n" + Png_Chunk("IHDR", ihdr) + chunks + Png_Chunk("IDAT", packed) + Png_Chunk("IEND", "");
}

}  // namespace

TEST_F(Image_Readers, TargaFilesOfAnotherEncoder)
{
    const int width = 7, height = 3;
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PPM, "source.ppm", width, height, Picture(width, height)));
    // The PPM writer's output is the reference, so the Targa files and the expected pixels come
    // from the same bytes.
    const auto expected = Ppm_Pixels(Bytes("source.ppm"), width, height);
    // Colour-mapped run-length with an ID field, bottom-up; plain and run-length true colour.
    for (const char* command : {"pamtotga source.ppm", "pamtotga -rgb -norle source.ppm", "pamtotga -rgb source.ppm"}) {
        Tool(std::string(command) + " > other.tga 2>/dev/null");
        Read_Image read(Read_Targa_Image, "other.tga");
        // The sizes are asserted because Pixel would otherwise index beyond the rows.
        ASSERT_EQ(read.image.Pixel_Width, width);
        ASSERT_EQ(read.image.Pixel_Height, height);
        EXPECT_EQ(read.image.Width, float(width));
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                EXPECT_EQ(read.Pixel(x, y), expected[y * width + x]) << command << " " << x << "," << y;
    }

    // This program's own file with alpha gives a transmit row.
    opts.Options |= OUTPUT_ALPHA_FLAG;
    // The fourth value of each pixel is transmit. Its two extremes must return as given, so that
    // writer and reader agree on the sense of alpha.
    ASSERT_TRUE(Write_Image(IMAGE_FILE_TGA, "alpha.tga", 2, 1, {Byte_Row({{10, 20, 30, 0}, {40, 50, 60, 255}})}));
    Read_Image read(Read_Targa_Image, "alpha.tga");
    EXPECT_EQ(read.Pixel(0, 0), (std::vector<int>{10, 20, 30, 0}));
    EXPECT_EQ(read.Pixel(1, 0), (std::vector<int>{40, 50, 60, 255}));
}

TEST_F(Image_Readers, TargaByHand)
{
    // Builds the 18-byte header. Its 16-bit fields have the low byte first, and the first map
    // entry and the image origin are left at 0.
    const auto header = [](int id, int map_type, int type, int map_length, int entry_bits, int width, int height,
                           int bits, int descriptor) {
        return Byte_String({id, map_type, type, 0, 0, map_length & 255, map_length >> 8, entry_bits, 0, 0, 0, 0,
                            width & 255, width >> 8, height & 255, height >> 8, bits, descriptor});
    };
    // Bottom-up: the first pixels of the file are the bottom row. 16-bit pixels: 5 bits a channel and a bit
    // that clears transmit.
    box.write("up.tga", header(0, 0, 2, 0, 0, 2, 2, 24, 0) + Byte_String({1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}));
    // Descriptor 0x20 means top-down. The entries are 0x001F and 0xFFE0, low byte first, and the
    // pixels name them in reverse order, 1 then 0. A channel of 31 becomes 31 x 8 = 248.
    box.write("15.tga", header(0, 1, 1, 2, 15, 2, 1, 8, 0x20) + Byte_String({0x1F, 0x00, 0xE0, 0xFF, 1, 0}));
    {
        Read_Image up(Read_Targa_Image, "up.tga");
        EXPECT_EQ(up.Pixel(0, 1), (std::vector<int>{1, 1, 1, 0}));
        EXPECT_EQ(up.Pixel(1, 0), (std::vector<int>{4, 4, 4, 0}));
        Read_Image mapped(Read_Targa_Image, "15.tga");
        ASSERT_EQ(mapped.image.Colour_Map_Size, 2);
        EXPECT_EQ(mapped.Pixel(1, 0), (std::vector<int>{0, 0, 248, 255}));  // blue, no alpha bit
        EXPECT_EQ(mapped.Pixel(0, 0), (std::vector<int>{248, 248, 0, 0}));  // 0xFFE0: red, green, alpha bit
    }

    const std::string pixel = Byte_String({9, 9, 9});
    // In index.tga the index 2 is one past a palette of two entries. In the run-length files 0x80
    // is a run of one where two pixels are due, 0x81 a run of two whose colour is cut after one
    // byte, and 0x01 two literal pixels of which one is present. huge.tga claims 65535 x 65535
    // pixels, holds one, and must end in the read error.
    const struct
    {
        const char* name;
        std::string file;
        const char* message;
    } cases[] = {
        {"missing.tga", "", "Cannot open TGA image\\."},
        {"short.tga", header(0, 0, 2, 0, 0, 1, 1, 24, 0).substr(0, 10), "Cannot reading header of TGA image\\."},
        {"type4.tga", header(0, 0, 4, 0, 0, 1, 1, 24, 0), "Unsupported file type 4 in TGA image\\."},
        {"id.tga", header(5, 0, 2, 0, 0, 1, 1, 24, 0) + "ab", "Cannot read header from TGA image\\."},
        {"mapdepth.tga", header(0, 1, 1, 2, 24, 1, 1, 24, 0),
         "Unsupported color map bit depth \\(24 bpp\\) in TGA image\\."},
        {"entry.tga", header(0, 1, 1, 2, 40, 1, 1, 8, 0), "Bad pixelsize in TGA color\\."},
        {"map.tga", header(0, 1, 1, 2, 24, 1, 1, 8, 0) + pixel, "Cannot read color map from TGA image\\."},
        {"index.tga", header(0, 1, 1, 2, 24, 1, 1, 8, 0) + pixel + pixel + Byte_String({2}),
         "Cannot read data from TGA image\\."},
        {"bits.tga", header(0, 0, 2, 0, 0, 1, 1, 40, 0) + pixel + pixel, "Bad pixelsize in TGA color\\."},
        {"data.tga", header(0, 0, 2, 0, 0, 2, 1, 24, 0) + pixel, "Cannot read data from TGA image\\."},
        {"packet.tga", header(0, 0, 10, 0, 0, 2, 1, 24, 0) + Byte_String({0x80}) + pixel,
         "Cannot read data from TGA image\\."},
        {"run.tga", header(0, 0, 10, 0, 0, 2, 1, 24, 0) + Byte_String({0x81, 9}), "Cannot read data from TGA image\\."},
        {"literal.tga", header(0, 0, 10, 0, 0, 2, 1, 24, 0) + Byte_String({0x01}) + pixel,
         "Cannot reading data from TGA image\\."},
        {"huge.tga", header(0, 0, 2, 0, 0, 65535, 65535, 24, 0) + pixel, "Cannot read data from TGA image\\."},
        {"zero.tga", header(0, 0, 2, 0, 0, 0, 5, 24, 0), "zero size block"},
    };
    for (const auto& [name, file, message] : cases) {
        // An empty string means that the file is not created, which is the case of a file that
        // cannot be opened.
        if (!file.empty())
            box.write(name, file);
        // The reader exits inside the constructor, in the child process, so the parent is ready
        // for the next file.
        EXPECT_EXIT(Read_Image(Read_Targa_Image, name), testing::ExitedWithCode(1), message) << name;
    }
}

TEST_F(Image_Readers, PpmAndPgm)
{
    // The samples 20 and -3 lie outside the range 0 to 15 on either side.
    box.write("plain.ppm", "P3\n# comment\n2 1\n15\n15 0 7  20 -3 1\n");
    box.write("binary.ppm", "P6 1 1 255\n" + Byte_String({200, 100, 50}));
    box.write("grey.pgm", "P2\n3 1\n15\n0 15 99\n");
    box.write("deep.pgm", "P2\n2 1\n1000\n1000 500\n");
    box.write("bytes.pgm", "P5\n2 1\n255\n" + Byte_String({0, 255}));
    {
        // Samples scale by 255 / maxval; one beyond maxval is taken as maxval.
        Read_Image plain(Read_PPM_Image, "plain.ppm");
        // With a maximum of 15 a step is worth 17, so 7 becomes 119.
        EXPECT_EQ(plain.Pixel(0, 0), (std::vector<int>{255, 0, 119, 0}));
        // 20 is held at 15 and gives 255, -3 is held at 0, and 1 gives 17.
        EXPECT_EQ(plain.Pixel(1, 0), (std::vector<int>{255, 0, 17, 0}));
        EXPECT_EQ(plain.image.Data.RGB_Lines[0].Transmit, nullptr);
        Read_Image binary(Read_PPM_Image, "binary.ppm");
        EXPECT_EQ(binary.Pixel(0, 0), (std::vector<int>{200, 100, 50, 0}));

        Read_Image grey(Read_PGM_Image, "grey.pgm");
        // A grey file with a small maximum becomes a palette with one entry for each possible
        // sample, 0 to 15.
        EXPECT_EQ(grey.image.Colour_Map_Size, 16);
        EXPECT_EQ(grey.Pixel(1, 0), (std::vector<int>{255, 255, 255, 0}));
        EXPECT_EQ(grey.image.Data.Map_Lines[0][2], 15);  // kept inside the palette
        Read_Image deep(Read_PGM_Image, "deep.pgm");
        // A maximum of 1000 does not fit byte indices, so there is no palette: each sample is
        // scaled to 16 bits, with the high byte in red and the low byte in green.
        EXPECT_EQ(deep.image.Colour_Map, nullptr);
        EXPECT_EQ(deep.Pixel(0, 0), (std::vector<int>{255, 255, 0, 0}));
        EXPECT_EQ(deep.Pixel(1, 0), (std::vector<int>{127, 255, 0, 0}));  // 500 x 65535 / 1000 = 32767
        Read_Image bytes(Read_PGM_Image, "bytes.pgm");
        EXPECT_EQ(bytes.Pixel(1, 0), (std::vector<int>{255, 255, 255, 0}));
    }

    // red.ppm ends before the first sample and green.ppm after it, which gives different messages.
    // The binary grey file with 65535 is refused although the plain form takes more than 255, as
    // deep.pgm shows; the plain form stops short of 65536.
    const struct
    {
        Reader reader;
        const char* name;
        std::string file;
        const char* message;
    } cases[] = {
        {Read_PPM_Image, "none.ppm", "", "Cannot open PPM image none\\.ppm\\."},
        {Read_PPM_Image, "magic.ppm", "P5\n1 1\n255\n", "File is not in PPM format\\."},
        {Read_PPM_Image, "zero.ppm", "P6\n0 1\n255\n", "Invalid width or height read from PPM image\\."},
        {Read_PPM_Image, "minus.ppm", "P6\n-4 1\n255\n", "Invalid width or height read from PPM image\\."},
        {Read_PPM_Image, "maxval.ppm", "P6\n1 1\n256\n", "Unsupported number of colors \\(256\\) in PPM image\\."},
        {Read_PPM_Image, "red.ppm", "P6\n1 1\n255\n", "Cannot read data from PPM image\\."},
        {Read_PPM_Image, "green.ppm", "P6\n1 1\n255\nr", "Cannot reading data from PPM image\\."},
        {Read_PPM_Image, "word.ppm", "P3\n1 1\n255\n1 two 3\n", "Cannot read data from PPM image\\."},
        {Read_PPM_Image, "huge.ppm", "P6\n99999999 99999999\n255\nabc", "Cannot read data from PPM image\\."},
        {Read_PGM_Image, "none.pgm", "", "Cannot open PGM image none\\.pgm\\."},
        {Read_PGM_Image, "magic.pgm", "P6\n1 1\n255\n", "File is not in PGM format\\."},
        {Read_PGM_Image, "zero.pgm", "P5\n1 0\n255\n", "Invalid width or height read from PPM image\\."},
        {Read_PGM_Image, "eof.pgm", "P5\n1 1\n", "Premature EOF in PGM image"},
        {Read_PGM_Image, "wide.pgm", "P5\n1 1\n65535\n", "Unsupported number of colors \\(65535\\) in PGM image\\."},
        {Read_PGM_Image, "big.pgm", "P2\n1 1\n65536\n", "Unsupported number of colors \\(65536\\) in PGM image\\."},
        {Read_PGM_Image, "data.pgm", "P2\n2 1\n9\n3\n", "Cannot read data from PGM image\\."},
    };
    for (const auto& [reader, name, file, message] : cases) {
        // The cases with an empty string need the file to be absent, so nothing is written for
        // them.
        if (!file.empty())
            box.write(name, file);
        EXPECT_EXIT(Read_Image(reader, name), testing::ExitedWithCode(1), message) << name;
    }
}

TEST_F(Image_Readers, PngFilesOfAnotherEncoder)
{
    // 24 pixels are few enough colours for a palette, which the last command below relies on by
    // leaving out -force.
    const int width = 6, height = 4;
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PPM, "source.ppm", width, height, Picture(width, height)));
    const auto expected = Ppm_Pixels(Bytes("source.ppm"), width, height);
    // True colour, interlaced, 16 bits cut to 8, and a palette.
    for (const char* command : {"pnmtopng -force source.ppm", "pnmtopng -force -interlace source.ppm",
                                "pnmdepth 65535 source.ppm | pnmtopng -force", "pnmtopng source.ppm"}) {
        Tool(std::string(command) + " > other.png");
        Read_Image read(Read_Png_Image, "other.png");
        ASSERT_EQ(read.image.Pixel_Width, width);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                EXPECT_EQ(read.Pixel(x, y), expected[y * width + x]) << command << " " << x << "," << y;
    }

    // 1-bit grey gives a map of black and white; the grey that tRNS names is transparent.
    box.write("bits.pgm", "P5\n2 1\n1\n" + Byte_String({0, 1}));
    // The option -transparent=black makes the encoder write a tRNS chunk for the grey value 0.
    Tool("pnmtopng -force -transparent=black bits.pgm > bits.png");
    {
        Read_Image bits(Read_Png_Image, "bits.png");
        // Two entries are the two values one bit can have.
        ASSERT_EQ(bits.image.Colour_Map_Size, 2);
        EXPECT_EQ(bits.Pixel(0, 0), (std::vector<int>{0, 0, 0, 255}));
        EXPECT_EQ(bits.Pixel(1, 0), (std::vector<int>{255, 255, 255, 0}));
    }

    // 16-bit grey: a height field keeps the low byte, an image map the high byte only.
    box.write("deep.pgm", "P5\n1 1\n65535\n" + Byte_String({0x12, 0x34}));
    Tool("pnmtopng deep.pgm > deep.png");
    // The file is read twice with different masks. For the height field 0x1234 is split, 0x12 into
    // red and 0x34 into green, which keeps its full precision.
    Read_Image field(Read_Png_Image, "deep.png", 0x17d7);
    EXPECT_EQ(field.Pixel(0, 0), (std::vector<int>{0x12, 0x34, 0, 0}));
    // With the height field flag taken out of the mask, the same sample becomes an ordinary grey
    // of 0x12 in three channels.
    Read_Image map(Read_Png_Image, "deep.png", 0xffd & ~IMAGE_HEIGHT_FIELD_FLAG);
    EXPECT_EQ(map.Pixel(0, 0), (std::vector<int>{0x12, 0x12, 0x12, 0}));
}

TEST_F(Image_Readers, PngAlphaAndGamma)
{
    opts.Options |= OUTPUT_ALPHA_FLAG;
    ASSERT_TRUE(Write_Image(IMAGE_FILE_PNG, "alpha.png", 1, 1, {Byte_Row({{128, 64, 32, 51}})}));
    Read_Image plain(Read_Png_Image, "alpha.png");
    // Without IMAGE_DISPLAY_GAMMA_FLAG the samples come back as written, although the file carries
    // a gamma.
    EXPECT_EQ(plain.Pixel(0, 0), (std::vector<int>{128, 64, 32, 51}));

    // The file says gamma 1 / 2.2; the screen 2.2 x 2: each sample becomes (v / 255)^(1 / 2) x 255.
    opts.Gamma_Factor = 2.0f;
    Read_Image corrected(Read_Png_Image, "alpha.png", IMAGE_DISPLAY_GAMMA_FLAG);
    const std::vector<int> pixel = corrected.Pixel(0, 0);
    // 128 becomes about 181 and 32 about 90. The tolerance of 1 allows for rounding in the
    // correction.
    EXPECT_NEAR(pixel[0], 255 * std::sqrt(128 / 255.0), 1);
    EXPECT_NEAR(pixel[2], 255 * std::sqrt(32 / 255.0), 1);
    opts.Gamma_Factor = 1.0f;
}

TEST_F(Image_Readers, HostilePngFiles)
{
    // A palette of two entries whose rows name entry 3.
    const std::string palette = Png_Chunk("PLTE", Byte_String({1, 2, 3, 4, 5, 6}));
    // At 2 bits a pixel 0x30 is 00 11 00 00, the entries 0 and 3; the byte before it is the row's
    // filter.
    box.write("index.png", Hand_Png(2, 1, 2, 3, palette, Byte_String({0, 0x30})));
    // The same file with 0x10, which names the entries 0 and 1.
    box.write("fine.png", Hand_Png(2, 1, 2, 3, palette, Byte_String({0, 0x10})));
    // Two rows of two RGB pixels need 2 x 7 bytes, but the compressed data hold one row of 7.
    box.write("short.png", Hand_Png(2, 2, 8, 2, "", Byte_String({0, 1, 2, 3, 4, 5, 6})));
    box.write("garbage.png", "GIF89a and so on");
    {
        // This readable twin shows that the handmade files are well formed, so index.png is
        // refused for its index and nothing else.
        Read_Image fine(Read_Png_Image, "fine.png");
        EXPECT_EQ(fine.Pixel(1, 0), (std::vector<int>{4, 5, 6, 0}));
    }
    const struct
    {
        const char* name;
        const char* message;
    } cases[] = {
        {"missing.png", "Cannot open PNG file\\."},
        {"garbage.png", "Cannot read PNG image\\."},
        {"index.png", "Cannot read PNG image\\."},
        {"short.png", "Cannot read PNG image\\."},
    };
    for (const auto& [name, message] : cases)
        EXPECT_EXIT(Read_Image(Read_Png_Image, name), testing::ExitedWithCode(1), message) << name;
}
