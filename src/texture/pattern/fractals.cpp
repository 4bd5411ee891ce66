// The julia, mandel and magnet patterns: the orbit of a point of the x-y plane under an iterated complex
// map, coloured by how fast it escapes or, when it stays bounded, by its last value or closest approach.
#include <algorithm>
#include <cmath>

#include "texture/pattern.h"

namespace {

constexpr double ESCAPE = 4.0;             // julia and mandel: |z|^2 beyond this escapes
constexpr double MAGNET_ESCAPE = 10000.0;  // magnet: |z|^2 beyond this escapes ...
constexpr double MAGNET_FIXED = 0.0001;    // ... and so does an orbit this close to the fixed point 1
// C(33, 16) = 1166803110 still fits a 32-bit int while C(34, 17) = 2333606220 does not, so the
// table cannot take another row without a wider type.
constexpr int MAX_EXPONENT = 33;

struct Complex
{
    double re, im;
};

constexpr Complex operator+(Complex a, Complex b)
{
    return {a.re + b.re, a.im + b.im};
}
constexpr Complex operator-(Complex a, Complex b)
{
    return {a.re - b.re, a.im - b.im};
}
constexpr Complex operator*(Complex a, Complex b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
constexpr Complex operator*(double k, Complex a)
{
    return {k * a.re, k * a.im};
}
// Multiplies p by the conjugate of q and divides by |q|^2. When q is zero, finite operands give 0
// / 0 and both parts become not-a-number.
constexpr Complex operator/(Complex p, Complex q)
{
    const double d = q.re * q.re + q.im * q.im;
    return {(p.re * q.re + p.im * q.im) / d, (p.im * q.re - p.re * q.im) / d};
}
// The squared distance from the origin, which spares a square root per step. The limits above are
// squared to match: 4 stands for radius 2, 10000 for radius 100 and 0.0001 for a distance of 0.01.
constexpr double Norm(Complex z)
{
    return z.re * z.re + z.im * z.im;
}

// Rows 0..33 of Pascal's triangle, entry m negated when m mod 4 is 2 or 3 (the sign of i^m).
int BinomialCoefficients[(MAX_EXPONENT + 1) * (MAX_EXPONENT + 2) / 2];
bool BinomialCoefficientsInited = false;

// Row k has k + 1 entries and starts at index k (k + 1) / 2. The signs go on in a second pass,
// because each row is summed from the plain entries of the one before. Row 4 ends up as 1, 4, -6,
// -4, 1.
void InitializeBinomialCoefficients()
{
    int* row = BinomialCoefficients;
    row[0] = 1;
    for (int k = 1; k <= MAX_EXPONENT; k++) {
        int* previous = row;
        row += k;
        row[0] = 1;
        for (int m = 1; m < k; m++)
            row[m] = previous[m - 1] + previous[m];
        row[k] = 1;
    }
    row = BinomialCoefficients;
    for (int k = 0; k <= MAX_EXPONENT; k++) {
        for (int m = 0; m <= k; m++)
            if (m % 4 == 2 || m % 4 == 3)
                row[m] = -row[m];
        row += k + 1;
    }
    BinomialCoefficientsInited = true;
}

// Orbit calls this from inside its loop, so Max_Iteration is at least 1 in the division. The
// iteration counts from 0: an escape on the third step of 20 gives 2 / 20 = 0.1.
double Exterior_Colour(const Pattern_Struct& pattern, int iteration, Complex z)
{
    const Pattern_Values& v = pattern.Vals;
    const double f = v.Exterior_Factor;
    switch (v.Exterior_Type) {
    case 0:
        return f;
    case 1:
        return static_cast<double>(iteration) / v.Max_Iteration;
    case 2:
        return z.re * f;
    case 3:
        return z.im * f;
    case 4:
        return z.re * z.re * f;
    case 5:
        return z.im * z.im * f;
    case 6:
        return std::sqrt(z.re * z.re + z.im * z.im) * f;
    default:
        return 0.0;
    }
}

// Receives the orbit's last value and its smallest squared distance from the origin; the root is
// taken here, for type 1 alone.
double Interior_Colour(const Pattern_Struct& pattern, Complex z, double min_dist2)
{
    const Pattern_Values& v = pattern.Vals;
    const double f = v.Interior_Factor;
    switch (v.Interior_Type) {
    case 0:
        return f;
    case 1:
        return std::sqrt(min_dist2) * f;
    case 2:
        return z.re * f;
    case 3:
        return z.im * f;
    case 4:
        return z.re * z.re * f;
    case 5:
        return z.im * z.im * f;
    case 6:
        return z.re * z.re + f * z.im * z.im;  // as given for this type
    default:
        return 0.0;
    }
}

// The map is applied before the test, so the start value itself is not tested, and an escape on
// the first step reports iteration 0. The running minimum covers min_start and the mapped values.
// With Max_Iteration at 0 the interior colour comes straight from the start value.
template <class Map, class Escapes>
double Orbit(const Pattern_Struct& pattern, Complex z, double min_start, Map map, Escapes escapes)
{
    double min = min_start;
    int i = 0;
    for (; i < pattern.Vals.Max_Iteration; i++) {
        z = map(z);
        min = std::min(min, Norm(z));
        if (escapes(z))
            return Exterior_Colour(pattern, i, z);
    }
    return Interior_Colour(pattern, z, min);
}

Complex Square(Complex z)
{
    return {z.re * z.re - z.im * z.im, 2.0 * z.re * z.im};
}

Complex Cube(Complex z)
{
    const double a = z.re, b = z.im;
    return {a * a * a - 3.0 * a * b * b, 3.0 * a * a * b - b * b * b};
}

Complex Fourth(Complex z)
{
    const double a = z.re, b = z.im;
    const double a2 = a * a, b2 = b * b;
    return {a2 * a2 - 6.0 * a2 * b2 + b2 * b2, 4.0 * a * b * (a2 - b2)};
}

// Expands (a + bi)^n by the binomial theorem: even m give the real part, odd m the imaginary part,
// and the signs are already in the table. For n = 3 the row 1, 3, -3, -1 gives a^3 - 3ab^2 and
// 3a^2 b - b^3, as in Cube. The table must be filled and n must lie in 0..33.
Complex Power(Complex z, int n)
{
    const int* row = BinomialCoefficients + n * (n + 1) / 2;
    double re = 0.0, im = 0.0;
    for (int m = 0; m <= n; m += 2)
        re += row[m] * std::pow(z.re, n - m) * std::pow(z.im, m);
    for (int m = 1; m <= n; m += 2)
        im += row[m] * std::pow(z.re, n - m) * std::pow(z.im, m);
    return {re, im};
}

// At z = 1 the top and bottom both equal c, so for a nonzero c the map returns 1 again: this is
// the fixed point that Magnet_Escapes tests for.
Complex Magnet1(Complex z, Complex c)
{
    const Complex one{1.0, 0.0}, two{2.0, 0.0};
    const Complex q = (Square(z) + c - one) / (2.0 * z + c - two);
    return Square(q);
}

// z = 1 is a fixed point here as well: top and bottom both come to 3c - 2 + c12.
Complex Magnet2(Complex z, Complex c)
{
    const Complex one{1.0, 0.0}, two{2.0, 0.0};
    const Complex c1 = c - one, c2 = c - two, c12 = c1 * c2;
    const Complex top = Cube(z) + 3.0 * c1 * z + c12;
    const Complex bottom = 3.0 * Square(z) + 3.0 * c2 * z + c12 + one;
    return Square(top / bottom);
}

bool Escapes(Complex z)
{
    return Norm(z) > ESCAPE;
}

bool Magnet_Escapes(Complex z)
{
    return Norm(z) > MAGNET_ESCAPE || Norm(z - Complex{1.0, 0.0}) < MAGNET_FIXED;
}

// Clamps to 2..33 so that Power stays inside its table: 1 becomes 2, and 40 becomes 33.
int Exponent_Of(const Pattern_Struct& pattern)
{
    const int n = pattern.Vals.Fractal_Exponent;
    return n < 2 ? 2 : (n > MAX_EXPONENT ? MAX_EXPONENT : n);
}

}  // namespace

double Fractal_Pattern(const Vector& p, const Pattern_Struct* pattern)
{
    const Pattern_Struct& pat = *pattern;
    const Complex point{p.x, p.y};
    const Complex c = {pat.Vals.Fractal_Coord.u, pat.Vals.Fractal_Coord.v};
    // Orbit takes only mapped values into its minimum, so the distance of the start point has to
    // be handed in.
    const double start = Norm(point);
    const Complex zero{0.0, 0.0};

    switch (pat.Type) {
    case PATTERN_JULIA:
        return Orbit(
            pat, point, start, [c](Complex z) { return Square(z) + c; }, Escapes);
    case PATTERN_JULIA3:
        return Orbit(
            pat, point, start, [c](Complex z) { return Cube(z) + c; }, Escapes);
    case PATTERN_JULIA4:
        return Orbit(
            pat, point, start, [c](Complex z) { return Fourth(z) + c; }, Escapes);
    // The mandel orbits start at the point, not at 0: the first step from 0 would only yield the
    // point itself.
    case PATTERN_MANDEL:
        return Orbit(
            pat, point, start, [point](Complex z) { return Square(z) + point; }, Escapes);
    case PATTERN_MANDEL3:
        return Orbit(
            pat, point, start, [point](Complex z) { return Cube(z) + point; }, Escapes);
    case PATTERN_MANDEL4:
        return Orbit(
            pat, point, start, [point](Complex z) { return Fourth(z) + point; }, Escapes);
    case PATTERN_JULIAX:
    case PATTERN_MANDELX: {
        if (!BinomialCoefficientsInited)
            InitializeBinomialCoefficients();
        const int n = Exponent_Of(pat);
        // The one difference between the two: julia adds the pattern's constant, mandel the point.
        const Complex add = pat.Type == PATTERN_JULIAX ? c : point;
        return Orbit(
            pat, point, start, [n, add](Complex z) { return Power(z, n) + add; }, Escapes);
    }
    // The orbit starts at 0, whose own distance would pin the minimum to 0 for every point. The
    // minimum therefore starts at the escape limit.
    case PATTERN_MAGNET1M:
        return Orbit(
            pat, zero, MAGNET_ESCAPE, [point](Complex z) { return Magnet1(z, point); }, Magnet_Escapes);
    case PATTERN_MAGNET1J:
        return Orbit(
            pat, point, start, [c](Complex z) { return Magnet1(z, c); }, Magnet_Escapes);
    case PATTERN_MAGNET2M:
        return Orbit(
            pat, zero, MAGNET_ESCAPE, [point](Complex z) { return Magnet2(z, point); }, Magnet_Escapes);
    case PATTERN_MAGNET2J:
        return Orbit(
            pat, point, start, [c](Complex z) { return Magnet2(z, c); }, Magnet_Escapes);
    default:
        return 0.0;
    }
}
