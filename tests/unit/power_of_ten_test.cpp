// ScaleByPowerOfTen: its tables, its factorisation of 10^k, and its
// rounded steps over the whole range its callers use.
#include "textio/power_of_ten.h"

#include <gtest/gtest.h>

#include <random>

#include "runtime/arithmetic.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/unit/exact_conversion_model.h"
#include "tests/unit/exact_integer.h"

namespace tolve {
namespace {

using testing::Arithmetic;
using testing::ExactInteger;
using testing::NearestExtended;

::testing::AssertionResult SameExtended(Extended actual, Extended expected) {
    if (SameBits(actual, expected)) {
        return ::testing::AssertionSuccess();
    }
    char text[80];
    std::snprintf(text, sizeof text, "%04X%016llX, expected %04X%016llX", actual.SignExponent(),
                  static_cast<unsigned long long>(actual.Significand()), expected.SignExponent(),
                  static_cast<unsigned long long>(expected.Significand()));
    return ::testing::AssertionFailure() << text;
}

TEST(PowersOfTen, SmallPowersAreExact) {
    int32_t power = 1;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(SmallPowersOfTen[i], power) << i;
        power *= 10;
    }
}

// Each entry, worked out from the exact integer 10^(8 * 2^i) and rounded
// once to nearest even; the first two must be exact.
TEST(PowersOfTen, LargePowersAreTheNearestExtended) {
    for (int i = 0; i < 10; ++i) {
        const ExactInteger power = ExactInteger::PowerOfTen(8 << i);
        EXPECT_TRUE(SameExtended(LargePowersOfTen[i], NearestExtended(power, ExactInteger(1)))) << "10^" << (8 << i);
    }
    for (int i = 0; i < 2; ++i) {
        const testing::ExactValue v = testing::ExactOf(LargePowersOfTen[i]);
        ASSERT_LT(v.power, 0);
        EXPECT_EQ(CompareExact(v.significand, ExactInteger::PowerOfTen(8 << i).ShiftedLeft(-v.power)), 0) << i;
    }
}

class ScaleByPowerOfTenTest : public ::testing::TestWithParam<Arithmetic> {
protected:
    void SetUp() override {
        testing::UseArithmetic(GetParam());
        LoadControlWord(controlword::Conversion);
    }
};

const Extended& L(int i) { return LargePowersOfTen[i]; }

Extended S(int i) { return FromInt32(SmallPowersOfTen[i]); }

// The factorisations worked out by hand, each step one rounded operation;
// p is also checked against its bits, derived separately with exact
// rationals.
TEST_P(ScaleByPowerOfTenTest, WorkedFactorisations) {
    const Extended xs[] = {One, Extended::FromFields(0x4000, 0xC90FDAA22168C235ull),
                           Extended::FromFields(0x3FFE, 0xFFFFFFFFFFFFFFFFull)};
    for (const Extended x : xs) {
        // k = 13: p := 10^5 * 10^8; x * p.
        Extended p = S(5);
        p = Multiply(p, L(0));
        EXPECT_TRUE(SameExtended(p, Extended::FromFields(0x402A, 0x9184E72A00000000ull)));
        EXPECT_TRUE(SameExtended(ScaleByPowerOfTen(x, 13), Multiply(x, p)));

        // k = -300: p := ((10^4 * 10^8) * 10^32) * 10^256; x / p.
        p = S(4);
        p = Multiply(p, L(0));
        p = Multiply(p, L(2));
        p = Multiply(p, L(5));
        EXPECT_TRUE(SameExtended(p, Extended::FromFields(0x43E3, 0xBF21E44003ACDD2Dull)));
        EXPECT_TRUE(SameExtended(ScaleByPowerOfTen(x, -300), Divide(x, p)));

        // k = 4932: x := x * 10^4096, k = 836; p := ((10^4 * 10^64) *
        // 10^256) * 10^512; x * p.
        const Extended prescaled = Multiply(x, L(9));
        p = S(4);
        p = Multiply(p, L(3));
        p = Multiply(p, L(5));
        p = Multiply(p, L(6));
        EXPECT_TRUE(SameExtended(p, Extended::FromFields(0x4AD8, 0x8C40C1758D15BE4Cull)));
        EXPECT_TRUE(SameExtended(ScaleByPowerOfTen(x, 4932), Multiply(prescaled, p)));
    }
    EXPECT_TRUE(SameExtended(ScaleByPowerOfTen(One, 4932), Extended::FromFields(0x7FFE, 0xD72CB2A95C7EF6CDull)));
}

// Zero exponent: the value itself, whatever its bits.
TEST_P(ScaleByPowerOfTenTest, ZeroExponentGivesTheValueUnchanged) {
    const Extended values[] = {One, NegativeZero, Extended::FromFields(0x7FFF, 0x8000000000000001ull),
                               Extended::FromFields(0x0000, 1)};
    for (const Extended x : values) {
        EXPECT_TRUE(SameExtended(ScaleByPowerOfTen(x, 0), x));
    }
}

// Random values and every exponent from -5100 to 5100 (the pre-scaling,
// overflow to infinity and results in the denormal range included),
// against the exact model of the same steps.
TEST_P(ScaleByPowerOfTenTest, MatchesTheExactStepsOverTheWholeRange) {
    std::mt19937_64 random(20261222);
    std::uniform_int_distribution<int> exponent(-200, 200);
    std::uniform_int_distribution<int> k(-5100, 5100);
    for (int i = 0; i < 6000; ++i) {
        const uint16_t sign = (random() & 1) != 0 ? 0x8000 : 0;
        const Extended x =
            Extended::FromFields(static_cast<uint16_t>(sign | (ExponentBias + exponent(random))), random() | IntegerBit);
        const int power = i < 200 ? i - 100 : (i < 400 ? 4096 + (i - 300) : k(random));
        const int16_t kk = static_cast<int16_t>(i < 400 && (i % 2) == 1 ? -power : power);
        ASSERT_TRUE(SameExtended(ScaleByPowerOfTen(x, kk), testing::model::Scaled(x, kk)))
            << "k = " << kk << ", case " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(BothArithmetics, ScaleByPowerOfTenTest,
                         ::testing::Values(Arithmetic::Coprocessor, Arithmetic::Software),
                         [](const auto& info) { return testing::ArithmeticName(info.param); });

}  // namespace
}  // namespace tolve
