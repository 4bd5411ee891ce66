// The inverse chi-square distribution through the inverse of the complemented incomplete gamma integral.
#include "foundation/chi2.h"

#include <cmath>

#include "foundation/userio.h"

int sgngam = 1;

namespace {

constexpr double MACHEP = 1.3877787807814457e-17;  // 2^-56, the precision the iterations stop at
constexpr double MAXLOG = 88.02969193111305;       // ln 2^127: smaller exponents underflow
constexpr double MAXNUM = 1.7014118346046923e38;   // 2^127, the overflow value
constexpr double BIG = 1.4411518807585587e17;      // 2^57: the continued fraction is rescaled beyond it
constexpr double BIGINV = 6.938893903907228e-18;   // 2^-57
constexpr double LGAM_LIMIT = 2.556348e305;        // beyond it ln Gamma overflows
constexpr double S2PI = 2.5066282746310007;        // sqrt(2 pi)
constexpr int IGAMI_STEPS = 10;
constexpr int IGAMI_FIRST_TEST = 3;  // the step from which convergence is tested, counted from 0
constexpr int NDTRI_REFINEMENTS = 4;

// ax = a ln x - x - ln Gamma(a), the log of the common factor of both integrals.
double Gamma_Factor_Log(double a, double x)
{
    return a * std::log(x) - x - lgam(a);
}

// Where the standard normal distribution function is p, by a rough rational start and Halley steps on erfc.
// p lies in (0, 0.5]; the result is not positive.
double Lower_Normal_Quantile(double p)
{
    const double t = std::sqrt(-2.0 * std::log(p));
    double x =
        -(t - (2.515517 + t * (0.802853 + t * 0.010328)) / (1.0 + t * (1.432788 + t * (0.189269 + t * 0.001308))));
    for (int step = 0; step < NDTRI_REFINEMENTS; step++) {
        const double error = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
        const double u = error * S2PI * std::exp(x * x / 2.0);
        const double next = x - u / (1.0 + x * u / 2.0);
        if (next == x)
            break;
        x = next;
    }
    return x;
}

}  // namespace

double chdtri(double df, double y)
{
    if (y < 0.0 || y > 1.0 || df < 1.0)
        Error("Illegal values fd=%f and y=%f in chdtri().", df, y);
    return 2.0 * igami(df / 2.0, y);
}

double igami(double a, double y0)
{
    double d = 1.0 / (9.0 * a);
    const double t = 1.0 - d - ndtri(y0) * std::sqrt(d);
    double x = a * t * t * t;
    const double lgm = lgam(a);

    for (int step = 0; step < IGAMI_STEPS; step++) {
        if (x <= 0.0)
            return 0.0;
        const double yc = igamc(a, x);
        double e = (a - 1.0) * std::log(x) - x - lgm;
        if (e < -MAXLOG)
            return x;
        e = -std::exp(e);
        if (e == 0.0)
            return x;
        d = (yc - y0) / e;
        x -= d;
        if (step >= IGAMI_FIRST_TEST && std::fabs(d / x) < 2.0 * MACHEP)
            return x;
    }
    return x;
}

double igamc(double a, double x)
{
    if (x <= 0.0 || a <= 0.0)
        return 1.0;
    if (x < 1.0 || x < a)
        return 1.0 - igam(a, x);

    const double ax = Gamma_Factor_Log(a, x);
    if (ax < -MAXLOG)
        return 0.0;

    double y = 1.0 - a;
    double z = x + y + 1.0;
    double k = 0.0;
    double pkm2 = 1.0;
    double qkm2 = x;
    double pkm1 = x + 1.0;
    double qkm1 = z * x;
    double ans = pkm1 / qkm1;
    double t;
    do {
        k += 1.0;
        y += 1.0;
        z += 2.0;
        const double yk = y * k;
        const double pk = pkm1 * z - pkm2 * yk;
        const double qk = qkm1 * z - qkm2 * yk;
        if (qk != 0.0) {
            const double r = pk / qk;
            t = std::fabs((ans - r) / r);
            ans = r;
        } else
            t = 1.0;
        pkm2 = pkm1;
        pkm1 = pk;
        qkm2 = qkm1;
        qkm1 = qk;
        if (std::fabs(pk) > BIG) {
            pkm2 *= BIGINV;
            pkm1 *= BIGINV;
            qkm2 *= BIGINV;
            qkm1 *= BIGINV;
        }
    } while (t > MACHEP);
    return ans * std::exp(ax);
}

double igam(double a, double x)
{
    if (x <= 0.0 || a <= 0.0)
        return 0.0;
    if (x > 1.0 && x > a)
        return 1.0 - igamc(a, x);

    const double ax = Gamma_Factor_Log(a, x);
    if (ax < -MAXLOG)
        return 0.0;

    double r = a;
    double term = 1.0;
    double ans = 1.0;
    do {
        r += 1.0;
        term *= x / r;
        ans += term;
    } while (term / ans > MACHEP);
    return ans * std::exp(ax) / a;
}

double lgam(double x)
{
    sgngam = 1;
    if (x <= 0.0 && x == std::floor(x))
        return MAXNUM;  // a pole of Gamma
    if (x > LGAM_LIMIT)
        return MAXNUM;
    // Gamma is negative on (-1, 0), (-3, -2), ...
    if (x < 0.0 && static_cast<long long>(std::floor(x)) % 2 != 0)
        sgngam = -1;
    return std::lgamma(x);
}

double ndtri(double y)
{
    if (y <= 0.0)
        return -MAXNUM;
    if (y >= 1.0)
        return MAXNUM;
    if (y > 0.5)
        return -Lower_Normal_Quantile(1.0 - y);
    return Lower_Normal_Quantile(y);
}
