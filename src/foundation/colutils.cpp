// Colour records, blend maps, the output conversion of finished pixels and the photon colour packing.
#include "foundation/colutils.h"

#include <algorithm>
#include <cmath>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"
#include "frontend/options.h"
#include "texture/pigment.h"
#include "texture/texture.h"

// Creates and shares colour records and blend maps, turns finished pixel colours into output
// bytes, and packs photon colours into four bytes and back. Maps are shared by count: copying a
// map raises References, and the last release destroys the entries' records, then the entry array,
// then the map. Copying entries instead makes a separate array whose owned records are copied too.
// The output conversion reads the global maxclr and the gamma and palette settings in opts, so
// those must be set before pixels are converted.
double maxclr = 255.0;

namespace {

constexpr float PHOTON_BLACK_LIMIT = 1e-32f;  // smaller colours pack as black
// 31.875 is 255/256 times 2^5, so frexp gives the exponent 5 and the byte becomes 5 + 250 = 255.
constexpr float PHOTON_LARGEST = 31.875f;     // mantissa 255 with the top exponent byte 255
constexpr float PHOTON_TOO_LARGE = 32.0f;     // from here the exponent would not fit its byte
constexpr int PHOTON_EXPONENT_BIAS = 250;     // exponent byte = frexp exponent + bias
constexpr int PHOTON_UNPACK_BIAS = 258;       // the bias plus the 8 bits of a mantissa

// Entries of these maps own a pigment, normal or texture.
void Destroy_Entry_Records(Blend_Map_Entry* entries, size_t count, int map_type)
{
    if (entries == nullptr)
        return;
    for (size_t i = 0; i < count; i++) {
        Blend_Map_Data& data = entries[i].Entry_Data;
        switch (map_type) {
        case BLEND_MAP_PIGMENT:
        case BLEND_MAP_DENSITY:
            Destroy_Pigment(data.Pigment);
            break;
        case BLEND_MAP_NORMAL:
            Destroy_Tnormal(data.Tnormal);
            break;
        case BLEND_MAP_TEXTURE:
            Destroy_Textures(data.Texture);
            break;
        // Colour and slope values lie in the entry itself and own nothing; the type holds for the
        // whole map, so the first entry settles it.
        default:
            return;
        }
    }
}

// Expects entries already copied bit for bit: until this has run, both arrays point at the same
// records, and destroying both would release them twice.
void Copy_Entry_Records(Blend_Map_Entry* entries, size_t count, int map_type)
{
    for (size_t i = 0; i < count; i++) {
        Blend_Map_Data& data = entries[i].Entry_Data;
        switch (map_type) {
        case BLEND_MAP_PIGMENT:
        case BLEND_MAP_DENSITY:
            data.Pigment = Copy_Pigment(data.Pigment);
            break;
        case BLEND_MAP_NORMAL:
            data.Tnormal = Copy_Tnormal(data.Tnormal);
            break;
        case BLEND_MAP_TEXTURE:
            data.Texture = Copy_Textures(data.Texture);
            break;
        default:
            return;
        }
    }
}

// Truncated toward zero, not rounded: stored images depend on it. Values outside a byte saturate.
unsigned char Channel_Byte(double value)
{
    // Written as a negated test so that a NaN also gives 0; the cast below is undefined for values
    // a byte cannot hold.
    if (!(value > 0.0))
        return 0;
    if (value >= 255.0)
        return 255;
    return static_cast<unsigned char>(value);
}

// Negative and not-a-number channels carry no photon energy.
float Photon_Channel(float value)
{
    return value > 0.0f ? value : 0.0f;
}

}  // namespace

Colour* Create_Colour()
{
    return New_Counted<Colour>("color");
}

Colour* Copy_Colour(const Colour* colour)
{
    if (colour == nullptr)
        return nullptr;
    Colour* copy = Create_Colour();
    *copy = *colour;
    return copy;
}

Blend_Map_Struct* Create_Blend_Map()
{
    auto* map = New_Counted<Blend_Map_Struct>("blend map");
    map->Number_Of_Entries = 0;
    map->Parsed_Flag = 0;
    map->Blend_Map_Type = BLEND_MAP_COLOUR;
    map->References = 1;
    map->Map_Entries = nullptr;
    return map;
}

// Returns the same map, so a change made through one holder is seen by the others.
Blend_Map_Struct* Copy_Blend_Map(Blend_Map_Struct* map)
{
    if (map != nullptr && map->References >= 0)
        map->References++;
    return map;
}

void Destroy_Blend_Map(Blend_Map_Struct* map)
{
    if (map == nullptr || map->References < 0)
        return;
    if (--map->References != 0)
        return;

    // The records go first, because their pointers are stored in the array released next.
    Destroy_Entry_Records(map->Map_Entries, map->Number_Of_Entries, map->Blend_Map_Type);
    Free_Counted_Array(map->Map_Entries);
    Delete_Counted(map);
}

Blend_Map_Entry* Create_BMap_Entries(size_t count)
{
    return New_Counted_Array<Blend_Map_Entry>(count, "blend map entry");
}

Blend_Map_Entry* Copy_BMap_Entries(const Blend_Map_Entry* entries, size_t count, int map_type)
{
    if (entries == nullptr || count == 0)
        return nullptr;
    Blend_Map_Entry* copy = Create_BMap_Entries(count);
    std::copy(entries, entries + count, copy);
    Copy_Entry_Records(copy, count, map_type);
    return copy;
}

void gamma_correct(Colour& colour)
{
    if ((opts.Options & GAMMA_CORRECT_FLAG) == 0)
        return;
    const double factor = opts.Gamma_Factor;
    for (int i : {pRED, pGREEN, pBLUE})
        colour[i] = static_cast<float>(std::pow(static_cast<double>(colour[i]), factor));
    // Transmit is corrected through its complement, the opacity: with factor 0.5, a transmit of
    // 0.75 becomes 1 - sqrt(0.25) = 0.5. Filter is left alone.
    colour[pTRANSM] = static_cast<float>(1.0 - std::pow(1.0 - static_cast<double>(colour[pTRANSM]), factor));
}

// Both alpha and grey are always written, whatever the palette.
void extract_colors(const Colour& colour, unsigned char& red, unsigned char& green, unsigned char& blue,
                    unsigned char& alpha, double& grey)
{
    // The weights add up to 1, and grey is returned before scaling by maxclr, unlike the byte
    // channels.
    grey = 0.297 * colour[pRED] + 0.589 * colour[pGREEN] + 0.114 * colour[pBLUE];
    alpha = Channel_Byte(colour[pTRANSM] * maxclr);
    if (opts.Palette == 'G') {
        red = green = blue = Channel_Byte(grey * maxclr);
        return;
    }
    red = Channel_Byte(colour[pRED] * maxclr);
    green = Channel_Byte(colour[pGREEN] * maxclr);
    blue = Channel_Byte(colour[pBLUE] * maxclr);
}

// The largest channel picks a sector centred on 0 (red), 2 (green) or 4 (blue), in units of 60
// degrees, and the circle is then turned by 60. Pure red gives 60/360 = 1/6, grey (180 + 60)/360 =
// 2/3. Magenta goes from -60 to 300 to 360, which the strict test below keeps, so 1 is a possible
// result.
double RGBtoHue(const Colour& colour)
{
    const double r = colour[pRED];
    const double g = colour[pGREEN];
    const double b = colour[pBLUE];
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double d = max - min;

    double h = 3.0;  // grey
    if (d > 0.0 && max > 0.0) {
        if (r == max)
            h = (g - b) / d;
        else if (g == max)
            h = (b - r) / d + 2.0;
        else
            h = (r - g) / d + 4.0;
    }
    double angle = h * 60.0;
    if (angle < 0.0)
        angle += 360.0;
    angle += 60.0;
    if (angle > 360.0)
        angle -= 360.0;
    return angle / 360.0;
}

// The largest of red, green and blue sets the shared exponent. A colour too bright for the exponent byte
// is scaled down to the brightest packable one, keeping its hue.
void colour2photonRgbe(Photon_Rgbe& packed, const Colour& colour)
{
    float channel[3] = {Photon_Channel(colour[pRED]), Photon_Channel(colour[pGREEN]), Photon_Channel(colour[pBLUE])};
    float m = std::max({channel[0], channel[1], channel[2]});
    if (m < PHOTON_BLACK_LIMIT) {
        packed = Photon_Rgbe{};
        return;
    }
    if (m >= PHOTON_TOO_LARGE) {
        for (float& c : channel) {
            // The largest channel is set directly, which also avoids infinity divided by infinity
            // when it is infinite.
            const double scaled = c == m ? PHOTON_LARGEST : static_cast<double>(c) / m * PHOTON_LARGEST;
            c = static_cast<float>(scaled);
        }
        m = PHOTON_LARGEST;
    }

    int exponent = 0;
    // v is 2^(8 - exponent), which brings the largest channel into [128, 256). For m = 1, frexp
    // gives 0.5 and exponent 1, so v = 128, the mantissa byte is 128 and the exponent byte 251.
    const float v = static_cast<float>(std::frexp(static_cast<double>(m), &exponent) * 256.0 / m);
    for (int i = 0; i < 3; i++)
        packed[i] = static_cast<unsigned char>(std::min(channel[i] * v, 255.0f));
    packed[3] = static_cast<unsigned char>(exponent + PHOTON_EXPONENT_BIAS);
}

void photonRgbe2colour(Colour& colour, const Photon_Rgbe& packed)
{
    // Exponent byte 0 marks black; the smallest colour packed otherwise, near 1e-32, has exponent
    // -106 and byte 144.
    if (packed[3] == 0) {
        colour[pRED] = colour[pGREEN] = colour[pBLUE] = 0.0f;
        return;
    }
    // Undoes the packing: byte 251 gives 2^-7, and 128 times that is 1 again. Filter and transmit
    // of the target are not touched.
    const float f = std::ldexp(1.0f, packed[3] - PHOTON_UNPACK_BIAS);
    colour[pRED] = packed[0] * f;
    colour[pGREEN] = packed[1] * f;
    colour[pBLUE] = packed[2] * f;
}
