// The SSE2 forms of the shapes' arithmetic give the bits of the plain forms, whatever the values: the ray in
// a shape's frame, and the square root of what is not below 0.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "shapes/shape_common.h"

namespace {

// A not-a-number stands for all of them: which operand's payload a sum or product of two keeps depends on
// the operand order the compiler picks, in the plain form too, and no test of a depth lets one through.
uint64_t Bits(double value)
{
    return std::isnan(value) ? 0x7ff8000000000000u : std::bit_cast<uint64_t>(value);
}

void Expect_Same_Bits(const Vector& a, const Vector& b, const char* what, int index)
{
    EXPECT_EQ(Bits(a.x), Bits(b.x)) << what << ".x, case " << index;
    EXPECT_EQ(Bits(a.y), Bits(b.y)) << what << ".y, case " << index;
    EXPECT_EQ(Bits(a.z), Bits(b.z)) << what << ".z, case " << index;
}

TEST(LocalRay, PairedFormGivesThePlainFormsBits)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values whose products and sums round, cancel, vanish or overflow, and signed zeros.
    const std::vector<double> special = {0.0, -0.0, 1.0, -1.0, 1e-300, -3e-310, 1e300, -7e307, 0.1, 1.0 / 3.0,
                                         inf, -inf, nan};
    std::mt19937_64 random(20261229);
    std::uniform_real_distribution<double> any(-10.0, 10.0);
    std::uniform_int_distribution<size_t> pick(0, special.size() - 1);
    std::bernoulli_distribution rare(0.1);
    auto value = [&] { return rare(random) ? special[pick(random)] : any(random); };

    for (int i = 0; i < 4000; i++) {
        Transform_Struct trans;
        for (int row = 0; row < 4; row++)
            for (int column = 0; column < 4; column++)
                trans.Inverse_Matrix[row][column] = value();
        Ray_Struct ray;
        ray.Origin = {value(), value(), value()};
        ray.Direction = {value(), value(), value()};
        if (i % 7 == 0)
            ray.Direction = {0.0, -0.0, 0.0};  // no length: components 0/0

        const Local_Ray plain = To_Local_Normalized(ray, trans);
        const Local_Ray paired = To_Local_Normalized_Paired(ray, trans);
        Expect_Same_Bits(paired.origin, plain.origin, "origin", i);
        Expect_Same_Bits(paired.direction, plain.direction, "direction", i);
        EXPECT_EQ(Bits(paired.length), Bits(plain.length)) << "length, case " << i;
        if (HasFailure())
            return;
    }
}

TEST(Root, GivesTheBitsOfTheLibraryRoot)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> values = {0.0,     -0.0,   4.9e-324, 2.2e-308, 1e-10, 0.25, 2.0, 3.0, 1e300,
                                        1.7e308, std::numeric_limits<double>::infinity(), nan};
    for (const double x : values)
        EXPECT_EQ(Bits(Root_Of(x)), Bits(std::sqrt(x))) << x;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> any(0.0, 1e6);
    for (int i = 0; i < 1000; i++) {
        const double x = any(random);
        ASSERT_EQ(Bits(Root_Of(x)), Bits(std::sqrt(x))) << x;
    }
}

}  // namespace
