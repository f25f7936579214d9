// The arctangent's branches, their special cases and how they meet at 1,
// under both arithmetics.
#include "runtime/arctan.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/arithmetic.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/support/program_end.h"
#include "tests/unit/decimal_text.h"
#include "tests/unit/matches_digits.h"

namespace tolve {
namespace {

using testing::Arithmetic;
using testing::Decimal;
using testing::MatchesDigits;

class ArcTanTest : public ::testing::TestWithParam<Arithmetic> {
protected:
    void SetUp() override { testing::UseArithmetic(GetParam()); }
};

struct ExactArcTan {
    const char* name;
    Extended x;
    Extended expected;
};

TEST_P(ArcTanTest, SpecialCasesGiveTheirExactBits) {
    const Extended denormal = Extended::FromFields(0x0000, 0x0000000000000001ull);
    const Extended largest = Extended::FromFields(0x7FFE, ~0ull);
    const ExactArcTan cases[] = {
        {"+0", PositiveZero, PositiveZero},
        {"-0", NegativeZero, NegativeZero},
        {"smallest denormal", denormal, denormal},
        {"negative denormal", Negated(Extended::FromFields(0x0000, 0x4000000000000000ull)),
         Negated(Extended::FromFields(0x0000, 0x4000000000000000ull))},
        {"+inf", PositiveInfinity, HalfPi},
        {"-inf", NegativeInfinity, Negated(HalfPi)},
        {"1", One, QuarterPi},
        {"-1", Negated(One), Negated(QuarterPi)},
        {"1e30", Decimal("1e30"), HalfPi},
        {"-1e30", Decimal("-1e30"), Negated(HalfPi)},
        // 1/x is a denormal here.
        {"largest Extended", largest, HalfPi},
    };
    for (const ExactArcTan& c : cases) {
        const Extended result = ArcTan(c.x);
        EXPECT_TRUE(SameBits(result, c.expected))
            << c.name << ": " << std::hex << result.SignExponent() << " " << result.Significand();
    }
}

TEST_P(ArcTanTest, TheStoredConstantsHaveTheirBits) {
    EXPECT_EQ(HalfPi.SignExponent(), 0x3FFF);
    EXPECT_EQ(HalfPi.Significand(), 0xC90FDAA22168C235ull);
    EXPECT_EQ(QuarterPi.SignExponent(), 0x3FFE);
    EXPECT_EQ(QuarterPi.Significand(), 0xC90FDAA22168C235ull);
}

// Units in the last place between two values of the same binade.
int64_t UlpsApart(Extended a, Extended b) {
    EXPECT_EQ(a.SignExponent(), b.SignExponent());
    return static_cast<int64_t>(a.Significand() - b.Significand());
}

TEST_P(ArcTanTest, TheBranchesMeetAtOneWithoutAJump) {
    const Extended below = Extended::FromFields(0x3FFE, ~0ull);        // 1 - 2^-64
    const Extended above = Extended::FromFields(0x3FFF, IntegerBit | 1);  // 1 + 2^-63
    EXPECT_LE(std::abs(UlpsApart(ArcTan(below), QuarterPi)), 3);
    EXPECT_LE(std::abs(UlpsApart(ArcTan(above), QuarterPi)), 3);
    EXPECT_LE(std::abs(UlpsApart(ArcTan(Negated(below)), Negated(QuarterPi))), 3);
    EXPECT_LE(std::abs(UlpsApart(ArcTan(Negated(above)), Negated(QuarterPi))), 3);
}

TEST_P(ArcTanTest, BothBranchesApproximateTheArctangent) {
    EXPECT_TRUE(MatchesDigits(ArcTan(Decimal("0.5")), "0.463647609000806116"));
    EXPECT_TRUE(MatchesDigits(ArcTan(Decimal("2")), "1.10714871779409050"));
    EXPECT_TRUE(MatchesDigits(ArcTan(Decimal("1e-10")), "1.00000000000000000e-10"));
    EXPECT_TRUE(MatchesDigits(ArcTan(Decimal("1e10")), "1.57079632669489662"));
    // The sign is applied to the magnitude's arctangent: odd to the bit.
    for (const char* x : {"0.5", "2", "0.999", "1.001", "3e-4000", "7e300"}) {
        EXPECT_TRUE(SameBits(ArcTan(Negated(Decimal(x))), Negated(ArcTan(Decimal(x))))) << x;
    }
}

TEST_P(ArcTanTest, ANaNIsAnInvalidOperation) {
    const testing::ProgramEnd end = testing::CatchProgramEnd([] { ArcTan(DefaultNaN); });
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.exitCode, 207);
    testing::UseArithmetic(GetParam());
}

INSTANTIATE_TEST_SUITE_P(BothArithmetics, ArcTanTest,
                         ::testing::Values(Arithmetic::Coprocessor, Arithmetic::Software),
                         [](const auto& info) { return testing::ArithmeticName(info.param); });

}  // namespace
}  // namespace tolve
