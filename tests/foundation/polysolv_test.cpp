// The polynomial solvers on polynomials with known roots: the closed forms, the Sturm path, the dropping
// of negligible leading coefficients and of a root at 0, and the degenerate cases.
#include "foundation/polysolv.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/statsqvx.h"

namespace {

constexpr double ROOT_TOLERANCE = 1e-9;  // relative: trigonometric forms and bisection round a little
// Where false position gives up, 50 halvings of (0, 1e7) leave a bracket this wide.
constexpr double BISECTION_WIDTH = 1e7 / 1125899906842624.0;  // 2^50

// The coefficients, highest power first, of the product of (x - root) for the roots, times lead.
std::vector<double> From_Roots(const std::vector<double>& roots, double lead = 1.0)
{
    std::vector<double> c{lead};
    for (const double root : roots) {
        c.push_back(0.0);
        for (size_t i = c.size() - 1; i > 0; i--)
            c[i] -= root * c[i - 1];
    }
    return c;
}

std::vector<double> Solve(const std::vector<double>& c, int sturm, double epsilon)
{
    double roots[MAX_POLYNOMIAL_ORDER];
    const int n = static_cast<int>(c.size()) - 1;
    const int count = Solve_Polynomial(n, c.data(), roots, sturm, epsilon);
    return {roots, roots + count};
}

void Expect_Roots(const std::vector<double>& got, const std::vector<double>& expected, double tolerance,
                  const std::string& what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_NEAR(got[i], expected[i], tolerance * (1.0 + std::abs(expected[i]))) << what << ", root " << i;
}

TEST(Polysolv, FindsTheKnownRootsInTheirOrder)
{
    const struct
    {
        const char* what;
        std::vector<double> c;
        int sturm;
        double epsilon;
        std::vector<double> roots;
        uint64_t eliminated;
        double tolerance = ROOT_TOLERANCE;
    } cases[] = {
        {"linear", {2, -4}, 0, 0, {2}, 0},
        {"negligible lead dropped", {1e-12, 1, -3, 2}, 0, 0, {2, 1}, 0},
        {"only a constant is left", {1e-11, 1e-12, 5}, 0, 0, {}, 0},
        {"quadratic, two roots", {1, -3, 2}, 0, 0, {2, 1}, 0},
        {"double root", {1, -2, 1}, 0, 0, {1}, 0},
        {"no real root", {1, 0, 1}, 0, 0, {}, 0},
        {"cubic, three roots", {1, -6, 11, -6}, 0, 0, {1, 3, 2}, 0},
        {"cubic, one root", {1, 0, 0, -8}, 0, 0, {2}, 0},
        {"cubic, not monic", {2, -12, 22, -12}, 0, 0, {1, 3, 2}, 0},
        {"cubic, triple root", {1, -3, 3, -1}, 0, 0, {1}, 0},
        {"cubic, root at 0 dropped", {1, -3, 2, 1e-12}, 1, 1e-6, {2, 1}, 1},
        {"cubic by Sturm", {1, -6, 11, -6}, 1, 0, {1, 2, 3}, 0},
        {"cubic by Sturm, root beyond 1e7", From_Roots({2, 2e7, -1}), 1, 0, {2}, 0},
        {"quartic, four roots", {1, -10, 35, -50, 24}, 0, 0, {1, 4, 3, 2}, 0},
        {"quartic, symmetric", {1, 0, -5, 0, 4}, 0, 0, {-2, 2, 1, -1}, 0},
        {"quartic by Sturm: positive roots only", {1, 0, -5, 0, 4}, 1, 0, {1, 2}, 0},
        {"quartic, badly scaled: Sturm", {1, 1e-13, -5, 0, 4}, 0, 0, {1, 2}, 0},
        {"quartic, quadruple root", {1, -4, 6, -4, 1}, 0, 0, {1, 1}, 0},
        {"quartic, no real root", {1, 0, 2, 0, 1}, 0, 0, {}, 0},
        {"quartic, root at 0 dropped", {1, -6, 11, -6, 1e-9}, 0, 1e-3, {1, 3, 2}, 1},
        {"quartic, root at 0 kept without epsilon", {1, -6, 11, -6, 0}, 0, 0, {0, 3, 2, 1}, 0},
        {"quintic", From_Roots({1, 2, 3, 4, 5}), 0, 0, {1, 2, 3, 4, 5}, 0},
        {"quintic, negative roots unsearched", From_Roots({-1, 2, -3, 4, 0.5}), 0, 0, {0.5, 2, 4}, 0},
        {"sextic, root at 0 dropped", From_Roots({1, 2, 3, 4, 5, 1e-13}), 0, 1e-6, {1, 2, 3, 4, 5}, 1},
        {"order 7", From_Roots({1, 2, 3, 4, 5, 6, 7}), 0, 0, {1, 2, 3, 4, 5, 6, 7}, 0},
        {"order 15", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -32768}, 0, 0, {2}, 0, BISECTION_WIDTH},
    };
    for (const auto& c : cases) {
        init_statistics(stats);
        Expect_Roots(Solve(c.c, c.sturm, c.epsilon), c.roots, c.tolerance, c.what);
        EXPECT_EQ(stats[STAT_POLYNOMIALS_TESTED], 1u) << c.what;
        EXPECT_EQ(stats[STAT_ROOTS_ELIMINATED], c.eliminated) << c.what;
    }
}

// Pinned exactly where the formulas give exact values: no NaN at a triple root, in the cubic or in the
// quartic's resolvent.
TEST(Polysolv, MultipleRootsAreExact)
{
    double roots[4];
    const double triple[] = {1, -3, 3, -1};
    ASSERT_EQ(solve_cubic(triple, roots), 1);
    EXPECT_EQ(roots[0], 1.0);

    const double cube[] = {1, 0, 0, 0};
    ASSERT_EQ(solve_cubic(cube, roots), 1);
    EXPECT_EQ(roots[0], 0.0);

    const double quadruple[] = {1, -4, 6, -4, 1};
    ASSERT_EQ(solve_quartic(quadruple, roots), 2);
    EXPECT_EQ(roots[0], 1.0);
    EXPECT_EQ(roots[1], 1.0);
}

TEST(Polysolv, FalsePosition)
{
    // 1e12 x - 5e11, lowest power first.
    const double steep[] = {-5e11, 1e12};
    double root = -1;
    // A bracket narrower than the precision gives its middle.
    const double a = 0.5 - 4e-13;
    const double b = 0.5 + 4e-13;
    ASSERT_EQ(regula_falsa(1, steep, a, b, &root), 1);
    EXPECT_EQ(root, (a + b) / 2);

    // An end where the value is negligible is the root; a bracket without a sign change has none.
    const double line[] = {-1, 2};
    ASSERT_EQ(regula_falsa(1, line, 0.5, 3, &root), 1);
    EXPECT_EQ(root, 0.5);
    EXPECT_EQ(regula_falsa(1, line, 1, 3, &root), 0);

    const double cubic[] = {-6, 11, -6, 1};  // roots 1, 2, 3
    ASSERT_EQ(regula_falsa(3, cubic, 1.5, 2.7, &root), 1);
    EXPECT_NEAR(root, 2, 1e-11);
}

TEST(Polysolv, DifficultCoefficients)
{
    const struct
    {
        std::vector<double> c;
        int difficult;
    } cases[] = {
        {{1, 2, 3}, 0}, {{0, 0, 0}, 0}, {{1, 0, 1}, 0}, {{1e13, 1}, 1}, {{-1, 0, 1e-13}, 1}, {{1e12, 1}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(difficult_coeffs(static_cast<int>(c.c.size()) - 1, c.c.data()), c.difficult) << c.c[0];
}

}  // namespace
