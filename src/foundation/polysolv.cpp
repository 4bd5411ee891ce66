// Closed forms up to the quartic, and root isolation by a Sturm sequence refined by false position (with
// the Illinois halving) and bisection.
#include "foundation/polysolv.h"

#include <algorithm>
#include <cmath>

#include "foundation/statsqvx.h"

namespace {

constexpr double SMALL_ENOUGH = 1e-10;  // a coefficient, remainder or discriminant this small is zero
constexpr double RELERROR = 1e-12;      // the relative precision a refined root stops at
constexpr int MAX_ITERATIONS = 50;      // of each refinement loop
constexpr double MAX_ROOT = 1e7;        // the Sturm path searches (0, MAX_ROOT): ray distances
constexpr double MAX_SPREAD = 1e12;     // a coefficient spread beyond this is badly scaled

constexpr double TWO_THIRDS_PI = 2.0943951023931957;
constexpr double FOUR_THIRDS_PI = 4.188790204786391;

// One change between a record and the next when the earlier value is exactly 0 or the two differ in sign.
template <class Value> int Sign_Changes(int np, Value value)
{
    int changes = 0;
    double last = value(0);
    for (int s = 1; s <= np; s++) {
        const double f = value(s);
        // The values 1, 0, -1 count as one change: nothing at the step into 0, one at the step out
        // of it.
        if (last == 0.0 || last * f < 0.0)
            changes++;
        last = f;
    }
    return changes;
}

// By Sturm's theorem, the count at a minus the count at b is the number of distinct real roots
// between a and b.
int numchanges(int np, const p* sseq, double a)
{
    return Sign_Changes(np, [&](int s) { return polyeval(a, sseq[s].ord, sseq[s].coef); });
}

// The convergence test of both refinements: relative where the value is away from 0, absolute near it.
bool Close_Enough(double width, double x)
{
    // At x = 1000 a width below 1e-9 is enough; near 0 the quotient would be useless, so the width
    // itself is compared.
    if (std::abs(x) > RELERROR)
        return std::abs(width / x) < RELERROR;
    return std::abs(width) < RELERROR;
}

}  // namespace

double polyeval(double x, int n, const double* coef)
{
    // Horner's rule with the lowest power first, so {2, -3, 1} is x^2 - 3x + 2. This is the
    // reverse of the order in which Solve_Polynomial takes its coefficients.
    double value = coef[n];
    for (int i = n - 1; i >= 0; i--)
        value = value * x + coef[i];
    return value;
}

// Long division of u by v that leaves the remainder in r. It never divides by v's leading
// coefficient, which must therefore be 1 or -1, as buildsturm arranges.
int modp(const p* u, const p* v, p* r)
{
    for (int i = 0; i <= u->ord; i++)
        r->coef[i] = u->coef[i];

    if (v->coef[v->ord] < 0.0) {
        for (int k = u->ord - v->ord - 1; k >= 0; k -= 2)
            r->coef[k] = -r->coef[k];
        for (int k = u->ord - v->ord; k >= 0; k--)
            for (int j = v->ord + k - 1; j >= k; j--)
                r->coef[j] = -r->coef[j] - r->coef[v->ord + k] * v->coef[j - k];
    } else {
        for (int k = u->ord - v->ord; k >= 0; k--)
            for (int j = v->ord + k - 1; j >= k; j--)
                r->coef[j] -= r->coef[v->ord + k] * v->coef[j - k];
    }

    // Tiny leading terms are cleared so that rounding noise does not pass for a higher order.
    // Entries of r from v->ord upwards still hold quotient terms, so only ord tells what may be
    // read.
    int k = v->ord - 1;
    while (k >= 0 && std::abs(r->coef[k]) < SMALL_ENOUGH) {
        r->coef[k] = 0.0;
        k--;
    }
    // A remainder that vanishes entirely also gets order 0, with a zero constant, and so ends the
    // sequence.
    r->ord = k < 0 ? 0 : k;
    return r->ord;
}

// Expects sseq[0].coef to be filled, lowest power first, and returns the index of the last record,
// one less than their number. For x^2 - 3x + 2 the records are that polynomial, x - 1.5 and 0.25,
// and the result is 2.
int buildsturm(int n, p* sseq)
{
    sseq[0].ord = n;
    sseq[1].ord = n - 1;
    // Dividing the derivative by a positive number keeps its signs, which the root count depends
    // on, and makes its leading coefficient 1 or -1 for modp.
    const double f = std::abs(sseq[0].coef[n] * n);
    for (int i = 1; i <= n; i++)
        sseq[1].coef[i - 1] = sseq[0].coef[i] * i / f;

    // Each remainder is negated and made monic; the sequence ends with the constant one, negated.
    p* sp = sseq + 2;
    while (modp(sp - 2, sp - 1, sp) > 0) {
        const double lead = -std::abs(sp->coef[sp->ord]);
        for (int i = sp->ord; i >= 0; i--)
            sp->coef[i] /= lead;
        sp++;
    }
    // The loop stops before it negates the final constant, so that is done here. In the example
    // the remainder -0.25 becomes 0.25.
    sp->coef[0] = -sp->coef[0];
    return static_cast<int>(sp - sseq);
}

// Needs a sign change, or a zero, between a and b. Returns 0 without writing root when there is
// none or when the iterations run out; sbisect then falls back on bisection.
int regula_falsa(int n, const double* coef, double a, double b, double* root)
{
    double fa = polyeval(a, n, coef);
    double fb = polyeval(b, n, coef);
    if (fa * fb > 0.0)
        return 0;
    if (std::abs(fa) < SMALL_ENOUGH) {
        *root = a;
        return 1;
    }
    if (std::abs(fb) < SMALL_ENOUGH) {
        *root = b;
        return 1;
    }

    // A bracket already narrower than the precision gives its middle, not an unset x.
    double x = (a + b) / 2.0;
    double lfx = fa;
    for (int its = 0; its < MAX_ITERATIONS && std::abs(b - a) >= RELERROR; its++) {
        // Where the chord through both ends crosses zero. For x^2 - 2 on [0, 2] the first x is 1,
        // with value -1.
        x = (fb * a - fa * b) / (fb - fa);
        const double fx = polyeval(x, n, coef);
        if (Close_Enough(fx, x)) {
            *root = x;
            return 1;
        }
        const bool same_side = fa < 0.0 ? fx < 0.0 : fx >= 0.0;
        if (same_side) {
            a = x;
            fa = fx;
            // Two values in a row of the same sign mean that one end is stuck, so its stored value
            // is halved to pull the next chord towards it. In the example fb drops from 2 to 1,
            // and the next x is 1.5 instead of 1.33.
            if (fx * lfx > 0.0)
                fb /= 2.0;
        } else {
            b = x;
            fb = fx;
            if (fx * lfx > 0.0)
                fa /= 2.0;
        }
        lfx = fx;
    }
    if (std::abs(b - a) < RELERROR) {
        *root = x;
        return 1;
    }
    return 0;
}

// atmin and atmax are the sign changes at min and max, and their difference is the number of roots
// sought. Roots are written in ascending order, and roots must have room for that many.
int sbisect(int np, const p* sseq, double min, double max, int atmin, int atmax, double* roots)
{
    // A single root is tried by false position first, which usually needs fewer steps than
    // halving.
    if (atmin - atmax == 1 && regula_falsa(sseq[0].ord, sseq[0].coef, min, max, roots))
        return 1;

    double mid = min;
    for (int its = 0; its < MAX_ITERATIONS; its++) {
        mid = (min + max) / 2.0;
        const int atmid = numchanges(np, sseq, mid);
        // Rounding has made the counts inconsistent: the midpoint must lie between the two ends.
        // The interval is given up without a root.
        if (atmid < atmax || atmid > atmin)
            return 0;
        // Roots closer together than the precision cannot be separated and are reported once.
        if (Close_Enough(max - min, mid)) {
            roots[0] = mid;
            return 1;
        }
        const int below = atmin - atmid;
        const int above = atmid - atmax;
        if (below != 0 && above != 0) {  // roots on both sides: split
            // The left half goes first, and the right half writes behind the k roots it found,
            // which keeps the order ascending.
            const int k = sbisect(np, sseq, min, mid, atmin, atmid, roots);
            return k + sbisect(np, sseq, mid, max, atmid, atmax, roots + k);
        }
        if (below == 0)
            min = mid;
        else
            max = mid;
    }
    // After 50 halvings without convergence the last midpoint is taken. From the full range of 1e7
    // the interval is then about 1e-8 wide.
    roots[0] = mid;
    return 1;
}

// Finds only the roots between 0 and MAX_ROOT. c runs from the highest power down, c[0] must not
// be 0, and n may not exceed MAX_POLYNOMIAL_ORDER, which sizes the sequence.
int polysolve(int n, const double* c, double* roots)
{
    p sseq[MAX_POLYNOMIAL_ORDER + 1];
    sseq[0].ord = n;
    for (int i = 0; i <= n; i++)
        sseq[0].coef[i] = c[n - i] / c[0];
    const int np = buildsturm(n, sseq);

    // The signs at 0 are the constant terms, those at infinity the leading coefficients.
    const int at_zero = Sign_Changes(np, [&](int s) { return sseq[s].coef[0]; });
    // For x^2 - 3x + 2 the constants 2, -1.5, 0.25 change sign twice and the leading coefficients
    // 1, 1, 0.25 never, so there are two positive roots. Equal counts end the search before any
    // evaluation.
    const int at_infinity = Sign_Changes(np, [&](int s) { return sseq[s].coef[sseq[s].ord]; });
    if (at_zero == at_infinity)
        return 0;

    // The second count drops roots beyond MAX_ROOT, and sbisect needs both.
    const int atmin = numchanges(np, sseq, 0.0);
    const int atmax = numchanges(np, sseq, MAX_ROOT);
    if (atmin == atmax)
        return 0;
    return sbisect(np, sseq, 0.0, MAX_ROOT, atmin, atmax, roots);
}

int difficult_coeffs(int n, const double* c)
{
    double biggest = 0.0;
    for (int i = 0; i <= n; i++)
        biggest = std::max(biggest, std::abs(c[i]));
    if (biggest == 0.0)
        return 0;
    // Zero coefficients are ignored, as they say nothing about scale. The pair 1 and 1e13 is
    // reported as difficult, 1 and 1e11 is not.
    for (int i = 0; i <= n; i++)
        if (c[i] != 0.0 && std::abs(biggest / c[i]) > MAX_SPREAD)
            return 1;
    return 0;
}

int solve_quadratic(const double* coef, double* roots)
{
    const double a = coef[0];
    // The sign is turned here, so the formulas below use b where the textbook has -b.
    const double b = -coef[1];
    const double k = coef[2];
    if (a == 0.0) {
        if (b == 0.0)
            return 0;
        roots[0] = k / b;
        return 1;
    }
    const double d = b * b - 4.0 * a * k;
    // A discriminant this close to 0 counts as a double root, given once, even when it is slightly
    // negative.
    if (d > -SMALL_ENOUGH && d < SMALL_ENOUGH) {
        roots[0] = b / (2.0 * a);
        return 1;
    }
    if (d < 0.0)
        return 0;
    const double root_d = std::sqrt(d);
    // For {1, -3, 2} b is 3 and d is 1, which gives 2 and then 1.
    roots[0] = (b + root_d) / (2.0 * a);
    roots[1] = (b - root_d) / (2.0 * a);
    return 2;
}

// The trigonometric method for three real roots, Cardano's for one.
int solve_cubic(const double* coef, double* roots)
{
    if (coef[0] == 0.0)
        return solve_quadratic(coef + 1, roots);

    double a1 = coef[1];
    double a2 = coef[2];
    double a3 = coef[3];
    if (coef[0] != 1.0) {
        a1 /= coef[0];
        a2 /= coef[0];
        a3 /= coef[0];
    }
    const double a1_squared = a1 * a1;
    const double Q = (a1_squared - 3.0 * a2) / 9.0;
    const double R = (a1 * (a1_squared - 4.5 * a2) + 13.5 * a3) / 27.0;
    const double Q3 = Q * Q * Q;
    const double R2 = R * R;
    const double s = a1 / 3.0;

    if (Q3 - R2 >= 0.0) {
        // Q^3 = 0 leaves R = 0 too: a triple root, where the angle would be 0 / 0.
        if (Q3 == 0.0) {
            roots[0] = -s;
            return 1;
        }
        const double x = R / std::sqrt(Q3);
        const double theta = std::atan2(std::sqrt(1.0 - x * x), x) / 3.0;
        const double scale = -2.0 * std::sqrt(Q);
        // The three angles lie a third of a turn apart, and the roots come out unsorted: x^3 -
        // 6x^2 + 11x - 6 gives 1, 3, 2. A double root appears twice.
        roots[0] = scale * std::cos(theta) - s;
        roots[1] = scale * std::cos(theta + TWO_THIRDS_PI) - s;
        roots[2] = scale * std::cos(theta + FOUR_THIRDS_PI) - s;
        return 3;
    }
    // R2 exceeds Q3 here, so the base is positive and S can divide. Using the size of R avoids
    // subtracting nearly equal numbers; its sign comes back in the root. For x^3 - 8, R is -4, S
    // is 2 and the root is 2.
    double S = std::pow(std::sqrt(R2 - Q3) + std::abs(R), 1.0 / 3.0);
    S += Q / S;
    roots[0] = R >= 0.0 ? -S - s : S - s;
    return 1;
}

// Ferrari's method: the depressed quartic splits into two quadratics through a root of its resolvent cubic.
int solve_quartic(const double* coef, double* roots)
{
    double b1 = coef[1];
    double b2 = coef[2];
    double b3 = coef[3];
    double b4 = coef[4];
    if (coef[0] != 1.0) {
        b1 /= coef[0];
        b2 /= coef[0];
        b3 /= coef[0];
        b4 /= coef[0];
    }
    const double b1_squared = b1 * b1;
    // p, q and r belong to y^4 + p y^2 + q y + r, reached by x = y - b1 / 4. The shift is undone
    // by s below.
    const double p = b2 - 0.375 * b1_squared;
    const double q = b3 + 0.125 * b1_squared * b1 - 0.5 * b1 * b2;
    const double r = -0.01171875 * b1_squared * b1_squared + 0.0625 * b1_squared * b2 - 0.25 * b1 * b3 + b4;

    const double resolvent[4] = {1.0, -0.5 * p, -r, 0.5 * r * p - 0.125 * q * q};
    double cubic_roots[3];
    if (solve_cubic(resolvent, cubic_roots) == 0)
        return 0;
    const double z = cubic_roots[0];

    double m = 2.0 * z - p;
    // m is the square of the real number needed for the split. A slightly negative value is taken
    // as rounding error, a larger one means that this z gives no real split.
    if (m < 0.0) {
        if (m > -SMALL_ENOUGH)
            m = 0.0;
        else
            return 0;
    }
    double o;
    // Dividing by an m near 0 would ruin o, so it is taken from z^2 - r instead. For x^4 - 5x^2 +
    // 4, z is -2.5, m is 0 and o is 1.5.
    if (m >= SMALL_ENOUGH) {
        m = std::sqrt(m);
        o = 0.5 * q / m;
    } else {
        const double o_squared = z * z - r;
        if (o_squared < 0.0)
            return 0;
        o = std::sqrt(o_squared);
    }

    const double s = -0.25 * b1;
    const double m_squared = m * m;
    int count = 0;
    // d1 belongs to y^2 + m y + z - o and d2 to y^2 - m y + z + o. In the example they are 16 and
    // 4, giving -2, 2, 1, -1: the roots are not sorted.
    const double d1 = m_squared - 4.0 * (z - o);
    if (d1 == 0.0)
        roots[count++] = s - 0.5 * m;
    else if (d1 > 0.0) {
        const double root_d = std::sqrt(d1);
        roots[count++] = s - 0.5 * (m + root_d);
        roots[count++] = s - 0.5 * (m - root_d);
    }
    const double d2 = m_squared - 4.0 * (z + o);
    if (d2 == 0.0)
        roots[count++] = s + 0.5 * m;
    else if (d2 > 0.0) {
        const double root_d = std::sqrt(d2);
        roots[count++] = s + 0.5 * (m + root_d);
        roots[count++] = s + 0.5 * (m - root_d);
    }
    return count;
}

// Returns the number of roots written, and roots needs room for n. The closed forms may also
// return negative, unsorted or repeated roots, while the Sturm path keeps to (0, MAX_ROOT), so
// callers must check the range themselves.
int Solve_Polynomial(int n, const double* c, double* roots, int sturm, double epsilon)
{
    Count(STAT_POLYNOMIALS_TESTED);

    const double* q = c;
    // Dropping negligible leading coefficients lowers the order and keeps the solvers from
    // dividing by them. q moves along the caller's array, which stays unchanged.
    while (n > 0 && std::abs(q[0]) < SMALL_ENOUGH) {
        q++;
        n--;
    }

    // With a positive epsilon a root at 0 (the ray's own start) is dropped by solving one order lower.
    const auto root_at_zero = [&](int m) {
        // Near 0 the polynomial is almost linear, so the ratio of its last two coefficients
        // estimates the size of the smallest root.
        return epsilon > 0.0 && q[m - 1] != 0.0 && std::abs(q[m] / q[m - 1]) < epsilon;
    };

    switch (n) {
    case 0:
        return 0;
    case 1:
        if (q[0] == 0.0)
            return 0;
        roots[0] = -q[1] / q[0];
        return 1;
    case 2:
        return solve_quadratic(q, roots);
    case 3:
        // Leaving off the constant term divides by x. With {1, -3, 2, 1e-9} and an epsilon of 1e-6
        // the ratio is 5e-10, so x^2 - 3x + 2 is solved and gives 2 and 1.
        if (root_at_zero(3)) {
            Count(STAT_ROOTS_ELIMINATED);
            return solve_quadratic(q, roots);
        }
        return sturm ? polysolve(3, q, roots) : solve_cubic(q, roots);
    case 4:
        if (root_at_zero(4)) {
            Count(STAT_ROOTS_ELIMINATED);
            return sturm ? polysolve(3, q, roots) : solve_cubic(q, roots);
        }
        // Badly scaled quartics take the Sturm path even when the caller did not ask for it.
        if (sturm || difficult_coeffs(4, q))
            return polysolve(4, q, roots);
        return solve_quartic(q, roots);
    default:
        // From order 5 upwards there is no closed form, so the sturm argument makes no difference.
        if (root_at_zero(n)) {
            Count(STAT_ROOTS_ELIMINATED);
            return polysolve(n - 1, q, roots);
        }
        return polysolve(n, q, roots);
    }
}
