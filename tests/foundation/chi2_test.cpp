// The inverse chi-square distribution against values worked out from the gamma function.
#include "foundation/chi2.h"

#include <cmath>
#include <gtest/gtest.h>

// The second argument is an upper-tail probability: chdtri(df, y) returns the x beyond which a
// share y of the distribution lies. For df 2 and y 0.5 the tail exp(-x / 2) is 0.5 at x = 2 ln 2.
TEST(ChiSquare, InverseGivesTheKnownQuantiles)
{
    const struct
    {
        double df;
        double y;
        double expected;
        // Absolute, not relative; the rows with 0.0 demand an exact result.
        double tolerance;
    } cases[] = {
        {2, 0.5, 2 * std::log(2.0), 1e-14},  // two degrees of freedom: the tail is exp(-x / 2)
        {2, 0.1, 2 * std::log(10.0), 1e-12},
        {4, 0.25, 5.3852690577793349, 1e-10},  // (1 + x/2) exp(-x/2) = 0.25
        {1, 0.1, 2.7055434540954, 1e-11},
        {1, 0.9, 0.0157907740934, 1e-11},
        {2, 1.0, 0.0, 0.0},  // the start falls below 0
        {7, 1.0, 0.0, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(chdtri(c.df, c.y), c.expected, c.tolerance) << c.df << " " << c.y;

    // Fixed confidence: the threshold grows with the degrees of freedom.
    double previous = 0.0;
    for (double df = 1; df <= 60; df++) {
        const double x = chdtri(df, 0.1);
        EXPECT_GT(x, previous) << df;
        // Feeds x back through the forward function: half of df and half of x must return the tail
        // of 0.1 that x was computed from.
        EXPECT_NEAR(igamc(df / 2, x / 2), 0.1, 1e-12) << df;
        previous = x;
    }
}

TEST(ChiSquare, GammaFunctionsAndNormalQuantile)
{
    const double omega = 1.7014118346046923e38;
    const struct
    {
        double x;
        double expected;
        int sign;
    } lgam_cases[] = {
        {2, 0.0, 1},
        {3, std::log(2.0), 1},
        {2.5, 0.2846828704729192, 1},
        {0, omega, 1},
        {-3, omega, 1},
        {-0.5, std::log(2 * std::sqrt(M_PI)), -1},     // Gamma(-1/2) = -2 sqrt(pi)
        {-1.5, std::log(4 * std::sqrt(M_PI) / 3), 1},  // Gamma(-3/2) = 4 sqrt(pi) / 3
    };
    for (const auto& c : lgam_cases) {
        // Relative for expected values above 1, which the omega rows need, and absolute below, so
        // an expected 0 still has some slack.
        EXPECT_NEAR(lgam(c.x), c.expected, 1e-14 * std::max(1.0, c.expected)) << c.x;
        // lgam leaves the sign of Gamma in the global sgngam, so it has to be read before the next
        // lgam call.
        EXPECT_EQ(sgngam, c.sign) << c.x;
    }

    EXPECT_NEAR(igam(1, 2), 1 - std::exp(-2.0), 1e-15);
    EXPECT_NEAR(igamc(1, 2), std::exp(-2.0), 1e-15);
    EXPECT_NEAR(igam(3, 0.5) + igamc(3, 0.5), 1.0, 1e-15);
    EXPECT_EQ(igam(1, 0), 0.0);
    EXPECT_EQ(igamc(1, -1), 1.0);

    for (const double y : {1e-300, 1e-10, 0.01, 0.1353, 0.3, 0.5, 0.7, 0.8647, 0.999, 1 - 1e-12}) {
        const double x = ndtri(y);
        // The normal distribution function written with erfc, which stays accurate in the far
        // lower tail, where 1 + erf would cancel to 0.
        const double back = 0.5 * std::erfc(-x / std::sqrt(2.0));
        // A ratio, because at y = 1e-300 an absolute difference would accept almost any x.
        EXPECT_NEAR(back / y, 1.0, 1e-13) << y;
    }
    EXPECT_NEAR(ndtri(0.5), 0.0, 1e-15);
    EXPECT_EQ(ndtri(0), -omega);
    EXPECT_EQ(ndtri(1), omega);
}

TEST(ChiSquareDeathTest, RefusesValuesOutsideItsDomain)
{
    // The statement runs in a child process that must exit with code 1; the pattern is matched
    // against its stderr, so dots and parentheses are escaped.
    EXPECT_EXIT(chdtri(0.5, 0.5), ::testing::ExitedWithCode(1),
                "Illegal values fd=0\\.500000 and y=0\\.500000 in chdtri\\(\\)\\.");
    EXPECT_EXIT(chdtri(1, 1.5), ::testing::ExitedWithCode(1),
                "Illegal values fd=1\\.000000 and y=1\\.500000 in chdtri\\(\\)\\.");
    EXPECT_EXIT(chdtri(3, -0.1), ::testing::ExitedWithCode(1), "Illegal values");
}
