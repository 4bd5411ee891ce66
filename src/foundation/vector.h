// The small vector value types of the geometry: points, directions and normals (Vector), texture
// coordinates (UV_Vect), four-component values (Vector_4D) and the single-precision corners of bounding
// boxes (Float_Vector). Every operation is inline and keeps its floating-point order: a dot product is
// summed left to right, a vector is normalised by dividing by its length. Pictures depend on both.
#pragma once

#include <cmath>

struct Vector
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Vector() = default;
    constexpr Vector(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    // Components 0, 1, 2 are x, y, z.
    constexpr double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr Vector& operator+=(const Vector& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    constexpr Vector& operator-=(const Vector& b)
    {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    constexpr Vector& operator*=(double k)
    {
        x *= k;
        y *= k;
        z *= k;
        return *this;
    }
    // Component by component.
    constexpr Vector& operator*=(const Vector& b)
    {
        x *= b.x;
        y *= b.y;
        z *= b.z;
        return *this;
    }
    // Each component divided; not multiplied by the reciprocal.
    constexpr Vector& operator/=(double k)
    {
        x /= k;
        y /= k;
        z /= k;
        return *this;
    }

    constexpr bool operator==(const Vector&) const = default;
};

constexpr Vector operator+(Vector a, const Vector& b)
{
    return a += b;
}
constexpr Vector operator-(Vector a, const Vector& b)
{
    return a -= b;
}
constexpr Vector operator-(const Vector& a)
{
    return {-a.x, -a.y, -a.z};
}
constexpr Vector operator*(Vector a, double k)
{
    return a *= k;
}
constexpr Vector operator*(double k, Vector a)
{
    return a *= k;
}
constexpr Vector operator*(Vector a, const Vector& b)
{
    return a *= b;
}
constexpr Vector operator/(Vector a, double k)
{
    return a /= k;
}

constexpr double Dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

constexpr Vector Cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double Length(const Vector& a)
{
    return std::sqrt(Dot(a, a));
}

// std::sqrt of an x that is never below 0 (a sum of squares, a tested discriminant) by the one SSE2
// instruction, the same root without the library call that std::sqrt keeps for errno, nor the stack frame
// and tests that call brings along. Written as the instruction itself: the intrinsic would first clear the
// upper lane, which is never read.
inline double Root_Of(double x)
{
#if defined(__SSE2__)
    double root;
    asm("sqrtsd %1, %0" : "=x"(root) : "x"(x));
    return root;
#else
    return std::sqrt(x);
#endif
}

// A zero vector gives components that are not numbers; callers that may meet one test the length first.
inline Vector Normalize(const Vector& a)
{
    return a / Length(a);
}

// The same operations in the result-first form; the result may be one of the arguments.
constexpr void VDot(double& result, const Vector& a, const Vector& b)
{
    result = Dot(a, b);
}
constexpr void VCross(Vector& result, const Vector& a, const Vector& b)
{
    result = Cross(a, b);
}
inline void VLength(double& result, const Vector& a)
{
    result = Length(a);
}
inline void VNormalize(Vector& result, const Vector& a)
{
    result = Normalize(a);
}

struct UV_Vect
{
    double u = 0.0;
    double v = 0.0;

    constexpr UV_Vect() = default;
    constexpr UV_Vect(double u_, double v_) : u(u_), v(v_) {}

    constexpr double& operator[](int i) { return i == 0 ? u : v; }
    constexpr double operator[](int i) const { return i == 0 ? u : v; }

    constexpr UV_Vect& operator+=(const UV_Vect& b)
    {
        u += b.u;
        v += b.v;
        return *this;
    }
    constexpr UV_Vect& operator-=(const UV_Vect& b)
    {
        u -= b.u;
        v -= b.v;
        return *this;
    }
    constexpr UV_Vect& operator*=(double k)
    {
        u *= k;
        v *= k;
        return *this;
    }

    constexpr bool operator==(const UV_Vect&) const = default;
};

constexpr UV_Vect operator+(UV_Vect a, const UV_Vect& b)
{
    return a += b;
}
constexpr UV_Vect operator-(UV_Vect a, const UV_Vect& b)
{
    return a -= b;
}
constexpr UV_Vect operator*(UV_Vect a, double k)
{
    return a *= k;
}
constexpr UV_Vect operator*(double k, UV_Vect a)
{
    return a *= k;
}

struct Vector_4D
{
    double component[4] = {0.0, 0.0, 0.0, 0.0};

    constexpr Vector_4D() = default;
    constexpr Vector_4D(double a, double b, double c, double d) : component{a, b, c, d} {}

    constexpr double& operator[](int i) { return component[i]; }
    constexpr double operator[](int i) const { return component[i]; }

    constexpr Vector_4D& operator+=(const Vector_4D& b)
    {
        for (int i = 0; i < 4; i++)
            component[i] += b.component[i];
        return *this;
    }
    constexpr Vector_4D& operator-=(const Vector_4D& b)
    {
        for (int i = 0; i < 4; i++)
            component[i] -= b.component[i];
        return *this;
    }
    constexpr Vector_4D& operator*=(double k)
    {
        for (double& value : component)
            value *= k;
        return *this;
    }

    constexpr bool operator==(const Vector_4D&) const = default;
};

constexpr Vector_4D operator+(Vector_4D a, const Vector_4D& b)
{
    return a += b;
}
constexpr Vector_4D operator-(Vector_4D a, const Vector_4D& b)
{
    return a -= b;
}
constexpr Vector_4D operator*(Vector_4D a, double k)
{
    return a *= k;
}
constexpr Vector_4D operator*(double k, Vector_4D a)
{
    return a *= k;
}

constexpr double Dot(const Vector_4D& a, const Vector_4D& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// Single precision, as the bounding boxes keep it: a box computed in doubles is rounded once, on storing.
struct Float_Vector
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Float_Vector() = default;
    constexpr Float_Vector(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr explicit Float_Vector(const Vector& a)
        : x(static_cast<float>(a.x)), y(static_cast<float>(a.y)), z(static_cast<float>(a.z))
    {
    }

    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    // Widened exactly; no rounding.
    constexpr Vector To_Vector() const { return {x, y, z}; }

    constexpr Float_Vector& operator+=(const Float_Vector& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    constexpr Float_Vector& operator-=(const Float_Vector& b)
    {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    constexpr Float_Vector& operator*=(float k)
    {
        x *= k;
        y *= k;
        z *= k;
        return *this;
    }

    constexpr bool operator==(const Float_Vector&) const = default;
};

constexpr Float_Vector operator+(Float_Vector a, const Float_Vector& b)
{
    return a += b;
}
constexpr Float_Vector operator-(Float_Vector a, const Float_Vector& b)
{
    return a -= b;
}
constexpr Float_Vector operator*(Float_Vector a, float k)
{
    return a *= k;
}
constexpr Float_Vector operator*(float k, Float_Vector a)
{
    return a *= k;
}
