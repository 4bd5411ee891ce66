// Colours as small value types: five single-precision channels (red, green, blue, filter, transmit), and
// three for RGB. Single precision stays single: pictures depend on it.
#pragma once

#include <cmath>

enum Colour_Channel : int
{
    pRED = 0,
    pGREEN = 1,
    pBLUE = 2,
    pFILTER = 3,
    pTRANSM = 4,
};

struct RGB_Colour
{
    float channel[3] = {0.0f, 0.0f, 0.0f};

    constexpr float& operator[](int i) { return channel[i]; }
    constexpr float operator[](int i) const { return channel[i]; }
};

struct Colour
{
    float channel[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

    constexpr Colour() = default;
    constexpr Colour(float red, float green, float blue, float filter = 0.0f, float transmit = 0.0f)
        : channel{red, green, blue, filter, transmit}
    {
    }

    constexpr float& operator[](int i) { return channel[i]; }
    constexpr float operator[](int i) const { return channel[i]; }

    constexpr float Red() const { return channel[pRED]; }
    constexpr float Green() const { return channel[pGREEN]; }
    constexpr float Blue() const { return channel[pBLUE]; }
    constexpr float Filter() const { return channel[pFILTER]; }
    constexpr float Transmit() const { return channel[pTRANSM]; }

    constexpr Colour& operator+=(const Colour& other)
    {
        for (int i = 0; i < 5; i++)
            channel[i] += other.channel[i];
        return *this;
    }
    constexpr Colour& operator-=(const Colour& other)
    {
        for (int i = 0; i < 5; i++)
            channel[i] -= other.channel[i];
        return *this;
    }
    constexpr Colour& operator*=(float factor)
    {
        for (float& value : channel)
            value *= factor;
        return *this;
    }
    // Channel by channel.
    constexpr Colour& operator*=(const Colour& other)
    {
        for (int i = 0; i < 5; i++)
            channel[i] *= other.channel[i];
        return *this;
    }

    constexpr bool operator==(const Colour&) const = default;
};

constexpr Colour operator+(Colour a, const Colour& b)
{
    return a += b;
}
constexpr Colour operator-(Colour a, const Colour& b)
{
    return a -= b;
}
constexpr Colour operator*(Colour a, float factor)
{
    return a *= factor;
}
constexpr Colour operator*(float factor, Colour a)
{
    return a *= factor;
}
constexpr Colour operator*(Colour a, const Colour& b)
{
    return a *= b;
}

// |red| + |green| + |blue| of the difference; with transmit for the anti-aliasing thresholds.
inline float Colour_Distance(const Colour& a, const Colour& b)
{
    return std::fabs(a[pRED] - b[pRED]) + std::fabs(a[pGREEN] - b[pGREEN]) + std::fabs(a[pBLUE] - b[pBLUE]);
}

inline float Colour_Distance_RGBT(const Colour& a, const Colour& b)
{
    return Colour_Distance(a, b) + std::fabs(a[pTRANSM] - b[pTRANSM]);
}

inline void Add_Colour(Colour& result, const Colour& a, const Colour& b)
{
    result = a + b;
}

inline void Scale_Colour(Colour& result, const Colour& a, float factor)
{
    result = a * factor;
}

// Every channel clamped to [0, 1]; a channel that is not a number becomes 0.
inline void Clip_Colour(Colour& result, const Colour& a)
{
    for (int i = 0; i < 5; i++) {
        const float value = a[i];
        result[i] = !(value > 0.0f) ? 0.0f : (value > 1.0f ? 1.0f : value);
    }
}

// A photon's colour in four bytes: red, green and blue mantissas and a shared exponent; all 0 for black.
struct Photon_Rgbe
{
    unsigned char channel[4] = {0, 0, 0, 0};

    constexpr unsigned char& operator[](int i) { return channel[i]; }
    constexpr unsigned char operator[](int i) const { return channel[i]; }
    constexpr bool operator==(const Photon_Rgbe&) const = default;
};
