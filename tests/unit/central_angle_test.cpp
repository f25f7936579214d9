// The central angle and the inverse cosine it is built on, under both arithmetics.
#include "solver/central_angle.h"

#include <gtest/gtest.h>

#include <random>

#include "runtime/arithmetic.h"
#include "solver/ring_constants.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/support/extended_hex.h"
#include "tests/support/program_end.h"
#include "tests/unit/decimal_text.h"
#include "tests/unit/exact_integer.h"
#include "tests/unit/matches_digits.h"

namespace tolve {
namespace {

using testing::Arithmetic;
using testing::Decimal;
using testing::EighteenDigits;

class CentralAngleTest : public ::testing::TestWithParam<Arithmetic> {
protected:
    void SetUp() override { testing::UseArithmetic(GetParam()); }
};

using testing::MatchesDigits;

TEST_P(CentralAngleTest, ArcCosCarriesTheEpsilonUnderTheRoot) {
    EXPECT_TRUE(MatchesDigits(ArcCos(Decimal("0.5")), "1.0471975511968864"));
    EXPECT_TRUE(MatchesDigits(ArcCos(Decimal("-0.5")), "-1.0471975511968864"));
    EXPECT_TRUE(MatchesDigits(ArcCos(One), "9.99999999999667e-7"));
    EXPECT_TRUE(MatchesDigits(ArcCos(Negated(One)), "-9.99999999999667e-7"));
}

TEST_P(CentralAngleTest, ArcCosBelowEpsilonIsHalfPi) {
    EXPECT_TRUE(SameBits(ArcCos(PositiveZero), HalfPi));
    EXPECT_TRUE(SameBits(ArcCos(Decimal("1e-13")), HalfPi));
    EXPECT_TRUE(SameBits(ArcCos(Decimal("-1e-13")), HalfPi));
    // Epsilon itself is not below Epsilon: it takes the formula.
    EXPECT_FALSE(SameBits(ArcCos(Epsilon), HalfPi));
    EXPECT_TRUE(Less(ArcCos(Epsilon), HalfPi));
}

// The Extended nearest to 10^-12, from exact integers alone.
Extended NearestToTenToTheMinus12() {
    return testing::NearestExtended(testing::ExactInteger(1), testing::ExactInteger::PowerOfTen(12));
}

// One unit in the last place above a positive normal x.
Extended NextAbove(Extended x) {
    const uint64_t significand = x.Significand() + 1;
    return significand == 0 ? Extended::FromFields(static_cast<uint16_t>(x.SignExponent() + 1), IntegerBit)
                            : Extended::FromFields(x.SignExponent(), significand);
}

TEST(RingConstants, EpsilonIsOneUnitAboveTheExtendedNearestToTenToTheMinus12) {
    EXPECT_EQ(testing::Hex(NextAbove(NearestToTenToTheMinus12())), testing::Hex(Epsilon));
}

TEST_P(CentralAngleTest, ArcCosTakesTheFormulaFromEpsilonOnAndHalfPiJustBelow) {
    const Extended justBelow = NearestToTenToTheMinus12();
    EXPECT_EQ(testing::Hex(ArcCos(justBelow)), testing::Hex(HalfPi));
    EXPECT_EQ(testing::Hex(ArcCos(Negated(justBelow))), testing::Hex(HalfPi));
    const Extended atEpsilon = ArcCos(Epsilon);
    EXPECT_NE(testing::Hex(atEpsilon), testing::Hex(HalfPi));
    EXPECT_EQ(testing::Hex(ArcCos(Negated(Epsilon))), testing::Hex(Negated(atEpsilon)));
}

TEST_P(CentralAngleTest, PairOfUnitCirclesAroundUnitCircle) {
    EXPECT_TRUE(MatchesDigits(CentralAngle(Two, Two, Two), "1.0471975511968864"));
}

TEST_P(CentralAngleTest, ImpossibleTrianglesGiveBigValue) {
    EXPECT_TRUE(SameBits(CentralAngle(One, One, Two), BigValue));
    EXPECT_TRUE(SameBits(CentralAngle(One, One, Decimal("3")), BigValue));
}

TEST_P(CentralAngleTest, ObtuseAngleGetsPiAdded) {
    // cos = (1 + 1 - 3.61) / 2 = -0.805; arccos(-0.805) = 2.506471795006...
    const Extended angle = CentralAngle(One, One, Decimal("1.9"));
    EXPECT_TRUE(MatchesDigits(angle, "2.506471795006"));
    EXPECT_TRUE(Less(angle, Pi));
}

TEST_P(CentralAngleTest, SymmetricInItsFirstTwoArgumentsToTheBit) {
    std::mt19937_64 random(12345);
    std::uniform_int_distribution<int> digits(1, 999999);
    for (int trial = 0; trial < 2000; ++trial) {
        const Extended r1 = Decimal(std::to_string(digits(random)) + "e-3");
        const Extended r2 = Decimal(std::to_string(digits(random)) + "e-3");
        const Extended big = Decimal(std::to_string(digits(random)) + "e-4");
        const Extended a = Add(r1, big);
        const Extended b = Add(r2, big);
        const Extended c = Add(r1, r2);
        EXPECT_TRUE(SameBits(CentralAngle(a, b, c), CentralAngle(b, a, c))) << trial;
    }
}

struct FailingTriangle {
    const char* name;
    const char* a;
    const char* b;
    const char* c;
    uint16_t error;
};

TEST_P(CentralAngleTest, FaultsEndTheProgramWithTheirErrorNumber) {
    // 1e12 * 2^-67: the estimate at which a ring radius 0 next to 1 fails.
    const Extended smallEstimate = Divide(BigValue, Decimal("147573952589676412928"));
    const FailingTriangle cases[] = {
        {"cosine above 1 + the root's margin", nullptr, nullptr, "1", 207},
        {"zero side, non-zero numerator", "0", "0", "-1", 200},
        {"zero side, zero numerator", "0", "1", "-1", 207},
        {"square beyond the range", "1e4932", "1e4932", "1", 205},
    };
    for (const FailingTriangle& triangle : cases) {
        const Extended a = triangle.a ? Decimal(triangle.a) : Add(One, smallEstimate);
        const Extended b = triangle.b ? Decimal(triangle.b) : smallEstimate;
        const Extended c = Decimal(triangle.c);
        const testing::ProgramEnd end = testing::CatchProgramEnd([&] { CentralAngle(a, b, c); });
        EXPECT_TRUE(end.ended) << triangle.name;
        EXPECT_EQ(end.exitCode, triangle.error) << triangle.name;
        testing::UseArithmetic(GetParam());
    }
}

INSTANTIATE_TEST_SUITE_P(BothArithmetics, CentralAngleTest,
                         ::testing::Values(Arithmetic::Coprocessor, Arithmetic::Software),
                         [](const auto& info) { return testing::ArithmeticName(info.param); });

}  // namespace
}  // namespace tolve
