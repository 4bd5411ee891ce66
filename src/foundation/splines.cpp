// Spline insertion and evaluation. Every evaluated spline has at least one entry (the parser refuses one
// without).
#include "foundation/splines.h"

#include <cstring>

#include "foundation/qvx_mem.h"
#include "foundation/userio.h"

namespace {

// Capacity starts at this many entries and grows by the same step, so a spline from Create_Spline
// first reallocates on its 17th distinct parameter, to room for 32.
constexpr int SPLINE_GROWTH = 16;
// Fills the slots beyond Spline_Entry_Count. The search is bounded by that count and not by this
// value, so a real entry may carry the same parameter.
constexpr double UNUSED_PARAMETER = -1e6;

// 0 for t at or before the first entry, n at or after the last, else k with t(k-1) < t <= t(k).
int findt(const Spline_Struct* spline, double t)
{
    const int n = spline->Spline_Entry_Count;
    const Spline_Entry* e = spline->Spline_Entries;
    if (n == 0 || t <= e[0].Parameter)
        return 0;
    if (t >= e[n - 1].Parameter)
        return n;
    // The guards above leave e[0] < t < e[n - 1], so the answer lies in 1 ... n - 1. With
    // parameters 0, 1, 2 and t = 1.5, middle = 1 is too low, low becomes 2, and 2 is returned.
    int low = 1, high = n - 1;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (t <= e[middle].Parameter)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// Solves for the second derivatives that make neighbouring cubics meet with equal slope, one
// component at a time. The system is tridiagonal: a forward sweep fills p and q, a backward one z.
// Entries (0,0), (1,1), (2,0) give p[1] = 4, q[1] = -12 and z[1] = -3. With fewer than two entries
// nothing is computed and Coeffs_Computed stays 0.
void Precompute_Cubic_Coeffs(Spline_Struct* spline)
{
    const int n = spline->Spline_Entry_Count;
    Spline_Entry* e = spline->Spline_Entries;
    if (n < 2)
        return;
    const size_t count = static_cast<size_t>(n);
    double* h = New_Counted_Array<double>(count, "Spline coefficient storage");
    double* b = New_Counted_Array<double>(count, "Spline coefficient storage");
    double* p = New_Counted_Array<double>(count, "Spline coefficient storage");
    double* q = New_Counted_Array<double>(count, "Spline coefficient storage");
    double* z = New_Counted_Array<double>(count, "Spline coefficient storage");
    for (int c = 0; c < SPLINE_TERMS; c++) {
        for (int k = 0; k + 1 < n; k++) {
            h[k] = e[k + 1].Parameter - e[k].Parameter;
            // The division relies on strictly increasing parameters; Insert_Spline_Entry keeps
            // them so by overwriting an entry whose parameter is equal.
            b[k] = (e[k + 1].Values[c] - e[k].Values[c]) / h[k];
        }
        // The end values z[0] and z[n - 1] stay zero, which is the natural end condition; with two
        // entries the curve is thus a straight line.
        for (int k = 0; k < n; k++)
            z[k] = 0.0;
        if (n >= 3) {
            p[1] = 2.0 * (h[1] + h[0]);
            q[1] = 6.0 * (b[1] - b[0]);
            for (int k = 2; k <= n - 2; k++) {
                p[k] = 2.0 * (h[k] + h[k - 1]) - h[k - 1] * h[k - 1] / p[k - 1];
                q[k] = 6.0 * (b[k] - b[k - 1]) - h[k - 1] * q[k - 1] / p[k - 1];
            }
            // Runs downwards because each z[k] needs z[k + 1], beginning with the zero at the last
            // entry.
            for (int k = n - 2; k >= 1; k--)
                z[k] = (q[k] - h[k] * z[k + 1]) / p[k];
        }
        for (int k = 0; k < n; k++)
            e[k].Cubic_Coeffs[c] = z[k];
    }
    for (double* block : {h, b, p, q, z})
        Free_Counted_Array(block);
    spline->Coeffs_Computed = 1;
}

double linear_interpolate(const Spline_Entry* e, int k, int c, double t)
{
    const double p1 = e[k].Parameter, p2 = e[k + 1].Parameter;
    const double v1 = e[k].Values[c], v2 = e[k + 1].Values[c];
    return (t - p1) * (v2 - v1) / (p2 - p1) + v1;
}

// The parabola through entries k-1, k and k+1.
double quadratic_interpolate(const Spline_Entry* e, int k, int c, double t)
{
    const double p1 = e[k - 1].Parameter, p2 = e[k].Parameter, p3 = e[k + 1].Parameter;
    const double v1 = e[k - 1].Values[c], v2 = e[k].Values[c], v3 = e[k + 1].Values[c];
    // The second divided difference, the coefficient of t squared. Points (0,0), (1,1), (2,4) give
    // a = 4/2 - 1/1 = 1, then b = 0 and d = 0.
    const double a = (v3 - v1) / ((p3 - p1) * (p3 - p2)) - (v2 - v1) / ((p2 - p1) * (p3 - p2));
    const double b = (v2 - v1) / (p2 - p1) - a * (p2 + p1);
    const double d = v1 - a * p1 * p1 - b * p1;
    return a * t * t + b * t + d;
}

// The cubic on entries k to k + 1, nested in powers of the distance d from entry k. It needs
// current Cubic_Coeffs. For (0,0), (1,1), (2,0) at t = 0.5, zk = 0 and zk1 = -3 give 0.6875.
double natural_interpolate(const Spline_Entry* e, int k, int c, double t)
{
    const double h = e[k + 1].Parameter - e[k].Parameter;
    const double d = t - e[k].Parameter;
    const double yk = e[k].Values[c], yk1 = e[k + 1].Values[c];
    const double zk = e[k].Cubic_Coeffs[c], zk1 = e[k + 1].Cubic_Coeffs[c];
    return yk + d * ((yk1 - yk) / h - h * (zk1 + 2.0 * zk) / 6.0 + d * (zk / 2.0 + d * (zk1 - zk) / (6.0 * h)));
}

// A Hermite curve from entry k to k+1 with the tangents averaged from the neighbouring chords.
double catmull_rom_interpolate(const Spline_Entry* e, int k, int c, double t)
{
    const double tk = e[k].Parameter, tk1 = e[k + 1].Parameter;
    const double yk = e[k].Values[c], yk1 = e[k + 1].Values[c];
    const double h = tk1 - tk;
    const double u = (t - tk) / h;
    const double s = (yk1 - yk) / h;
    // Reads entries k - 1 and k + 2, so the caller must keep k between 1 and last - 2.
    const double mk = ((yk - e[k - 1].Values[c]) / (tk - e[k - 1].Parameter) + s) / 2.0;
    const double mk1 = (s + (e[k + 2].Values[c] - yk1) / (e[k + 2].Parameter - tk1)) / 2.0;
    const double u2 = u * u, u3 = u2 * u;
    // The tangents are slopes per unit of parameter, while u runs from 0 to 1, hence the factor h.
    // For (0,0), (1,1), (2,4), (3,9) at t = 1.5 the tangents are 2 and 4, and the result is 2.25.
    return (2.0 * u3 - 3.0 * u2 + 1.0) * yk + (3.0 * u2 - 2.0 * u3) * yk1 + (u3 - 2.0 * u2 + u) * h * mk +
           (u3 - u2) * h * mk1;
}

void Copy_Values(double* to, const double* from)
{
    std::memcpy(to, from, SPLINE_TERMS * sizeof(double));
}

}  // namespace

Spline_Struct* Create_Spline(int type)
{
    // The record starts zeroed, so the entry count and both validity flags need no setting here.
    auto* spline = New_Counted<Spline_Struct>("spline");
    spline->Spline_Type = type;
    spline->Spline_Capacity = SPLINE_GROWTH;
    spline->Spline_Entries = New_Counted_Array<Spline_Entry>(SPLINE_GROWTH, "spline entry");
    for (int i = 0; i < SPLINE_GROWTH; i++)
        spline->Spline_Entries[i].Parameter = UNUSED_PARAMETER;
    spline->Terms = 2;
    return spline;
}

void Insert_Spline_Entry(Spline_Struct* spline, double parameter, const double values[SPLINE_TERMS])
{
    // Any insertion, even one that only replaces values, can change the whole natural curve and
    // the cached point, so both are dropped first.
    spline->Coeffs_Computed = 0;
    spline->Cache_Valid = 0;
    const int n = spline->Spline_Entry_Count;
    if (n >= spline->Spline_Capacity) {
        const size_t capacity = static_cast<size_t>(spline->Spline_Capacity) + SPLINE_GROWTH;
        // The new capacity must fit the int field and its byte size must fit size_t; MAError does
        // not return.
        if (capacity > 0x7FFFFFFF || capacity > SIZE_MAX / sizeof(Spline_Entry))
            MAError("Temporary Spline Entries", SIZE_MAX);
        spline->Spline_Entries = static_cast<Spline_Entry*>(qvx_realloc(
            spline->Spline_Entries, capacity * sizeof(Spline_Entry), __FILE__, __LINE__, "Temporary Spline Entries"));
        // Reallocation leaves the added tail unset, unlike the zeroed array a spline starts with.
        for (size_t i = static_cast<size_t>(spline->Spline_Capacity); i < capacity; i++)
            spline->Spline_Entries[i] = Spline_Entry{UNUSED_PARAMETER, {}, {}};
        spline->Spline_Capacity = static_cast<int>(capacity);
    }
    // Taken only after the growth step, which may have moved the array.
    Spline_Entry* e = spline->Spline_Entries;
    const int k = findt(spline, parameter);
    if (k < n && e[k].Parameter == parameter) {
        Copy_Values(e[k].Values, values);
        return;
    }
    // findt returns n, not n - 1, for a parameter equal to the last entry's, so the test above
    // misses that duplicate.
    if (k == n && n > 0 && e[n - 1].Parameter == parameter) {
        Copy_Values(e[n - 1].Values, values);
        return;
    }
    // Opens a gap at k to keep the order. The new entry keeps the old Cubic_Coeffs of that slot,
    // harmless because Coeffs_Computed is already 0.
    std::memmove(e + k + 1, e + k, static_cast<size_t>(n - k) * sizeof(Spline_Entry));
    e[k].Parameter = parameter;
    Copy_Values(e[k].Values, values);
    spline->Spline_Entry_Count = n + 1;
}

double Get_Spline_Val(Spline_Struct* spline, double t, double values[SPLINE_TERMS], int* terms)
{
    *terms = spline->Terms;
    if (spline->Spline_Type == SPLINE_NATURAL && !spline->Coeffs_Computed)
        Precompute_Cubic_Coeffs(spline);
    // The type is compared as well, so changing Spline_Type does not bring back a value of the
    // former curve.
    if (spline->Cache_Valid && spline->Cache_Type == spline->Spline_Type && spline->Cache_Parameter == t) {
        Copy_Values(values, spline->Cache_Values);
        return values[0];
    }
    // Stays invalid until the new values are stored at the end.
    spline->Cache_Valid = 0;
    spline->Cache_Type = spline->Spline_Type;
    spline->Cache_Parameter = t;

    const Spline_Entry* e = spline->Spline_Entries;
    const int n = spline->Spline_Entry_Count;
    const int last = n - 1;
    // A lone entry is constant for every type; the cubic case below would read e[1].
    if (n == 1) {
        Copy_Values(values, e[0].Values);
    } else {
        const int k = findt(spline, t);
        for (int c = 0; c < SPLINE_TERMS; c++) {
            double v = 0.0;
            switch (spline->Spline_Type) {
            case SPLINE_LINEAR:
                // Outside the entries the end value is held. Inside, findt names the upper end of
                // the interval, so k - 1 is its lower end.
                v = k == 0 ? e[0].Values[c] : k > last ? e[last].Values[c] : linear_interpolate(e, k - 1, c, t);
                break;
            case SPLINE_QUADRATIC:
                // The parabola is centred on the interval's lower entry, except in the first
                // interval, which has nothing before it and shares the second one's parabola.
                if (k == 0)
                    v = e[0].Values[c];
                else if (k > last)
                    v = e[last].Values[c];
                else if (n == 2)
                    v = linear_interpolate(e, k - 1, c, t);
                else
                    v = quadratic_interpolate(e, k > 1 ? k - 1 : 1, c, t);
                break;
            case SPLINE_NATURAL:
                v = k == 0 ? e[0].Values[c] : k > last ? e[last].Values[c] : natural_interpolate(e, k - 1, c, t);
                break;
            case SPLINE_CUBIC:
                // The first and last entries only shape the tangents: the curve runs from e[1] to
                // e[last - 1] and is held constant beyond. Two entries give their mean whatever t
                // is, and three give the middle value.
                if (n == 2)
                    v = (e[0].Values[c] + e[1].Values[c]) / 2.0;
                else if (k <= 1)
                    v = e[1].Values[c];
                else if (k >= last)
                    v = e[last - 1].Values[c];
                else
                    v = catmull_rom_interpolate(e, k - 1, c, t);
                break;
            default:
                Error("Unknown spline type %d found.\n", spline->Spline_Type);
            }
            values[c] = v;
        }
    }
    Copy_Values(spline->Cache_Values, values);
    spline->Cache_Valid = 1;
    return values[0];
}

Spline_Struct* Copy_Spline(const Spline_Struct* spline)
{
    auto* copy = New_Counted<Spline_Struct>("spline");
    *copy = *spline;
    // At least one element, because the allocator treats a zero-size request as an error.
    const size_t count = static_cast<size_t>(spline->Spline_Entry_Count > 0 ? spline->Spline_Entry_Count : 1);
    copy->Spline_Entries = New_Counted_Array<Spline_Entry>(count, "spline entry");
    std::memcpy(copy->Spline_Entries, spline->Spline_Entries,
                static_cast<size_t>(spline->Spline_Entry_Count) * sizeof(Spline_Entry));
    // The copy has no spare room, so its next new parameter reallocates: 3 entries grow to a
    // capacity of 19. Coeffs_Computed stays valid, as the coefficients were copied with the
    // entries.
    copy->Spline_Capacity = static_cast<int>(count);
    copy->Cache_Valid = 0;
    return copy;
}

void Destroy_Spline(Spline_Struct* spline)
{
    if (spline == nullptr)
        return;
    // The array goes first, since its pointer lives in the record freed next.
    Free_Counted_Array(spline->Spline_Entries);
    Delete_Counted(spline);
}
