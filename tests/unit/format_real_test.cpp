// FormatReal: the 18-digit string of its step 5, agreement with an exact
// model of every step over all kinds of values, and the floating-point
// state it leaves. The texts of the table of values, widths and decimals
// are in tests/data/write_real_cases.txt.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "runtime/arithmetic.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/support/extended_hex.h"
#include "tests/support/program_end.h"
#include "tests/unit/exact_conversion_model.h"
#include "tests/unit/exact_integer.h"
#include "textio/real_output.h"

namespace tolve {
namespace {

using testing::Arithmetic;
using testing::ExactInteger;

class FormatRealTest : public ::testing::TestWithParam<Arithmetic> {
protected:
    void SetUp() override { testing::UseArithmetic(GetParam()); }
};

std::string Text(Extended value, int decimals) {
    const RealText text = FormatReal(value, static_cast<int16_t>(decimals));
    return std::string(text.chars, text.length);
}

using testing::Hex;

struct DigitCase {
    uint16_t signExponent;
    uint64_t significand;
    const char* digits;
    int exponent;
};

// With -18 decimals nothing is cut from the digit string, so the text shows
// the string and E exactly as step 5 leaves them.
TEST_P(FormatRealTest, StepFiveGivesTheTablesDigitStrings) {
    const DigitCase cases[] = {
        {0x3FFF, 0x8000000000000000ull, "100000000000000000", 0},     // 1
        {0x3FFC, 0x9E69D1640CC71391ull, "154700538379251530", -1},    // 0.15470053837925153
        {0x3FFC, 0x8000000000000000ull, "125000000000000000", -1},    // 0.125
        {0x3FFD, 0xC000000000000000ull, "375000000000000000", -1},    // 0.375
        {0xBFFC, 0x8000000000000000ull, "125000000000000000", -1},    // -0.125
        {0x3FF7, 0xA3D70A3D70A3D70Aull, "500000000000000000", -3},    // 0.005 and 0.0049999999999999999999
        {0x4000, 0xAB33333333333333ull, "267500000000000000", 0},     // 2.675
        {0x4000, 0xAB33333333333000ull, "267499999999999982", 0},     // 2.67499999999999982236431605997495353221893310546875
        {0x3FF7, 0xA3D70A3D70A3D6F3ull, "499999999999999999", -3},    // 0.00499999999999999999
        {0x3FF8, 0xA2339C0EBEDFA440ull, "990000000000000000", -3},    // 0.0099
        {0x3FF8, 0xF5C28F5C28F5C28Full, "150000000000000000", -2},    // 0.015
        {0x3FD7, 0x8CBCCC096F5088CCull, "100000000000000000", -12},   // 10^-12: E0 = -13, then the division
        {0x3FD8, 0x8CBCCC096F5088CCull, "200000000000000000", -12},   // 2 x 10^-12
        {0xBFD7, 0x8CBCCC096F5088CCull, "100000000000000000", -12},   // -10^-12
        {0xBFF7, 0x83126E978D4FDF3Bull, "400000000000000000", -3},    // -0.004
        {0x3FFE, 0xFEB851EB851EB852ull, "995000000000000000", -1},    // 0.995
        {0x4002, 0x9FEB851EB851EB85ull, "999500000000000000", 0},     // 9.995
        {0xC002, 0x9FEB851EB851EB85ull, "999500000000000000", 0},     // -9.995
        {0x4019, 0xEB79A2A400000000ull, "123456789125000000", 8},     // 123456789.125
        {0x4026, 0xE8D4A51000000000ull, "100000000000000000", 12},    // 10^12
        {0x4041, 0xAD78EBC5AC620000ull, "100000000000000000", 20},    // 10^20
        {0x403F, 0x8000000000000000ull, "184467440737095516", 19},    // 2^64
        {0x4076, 0xC097CE7BC90715A5ull, "999999999999999999", 35},    // 999999999999999999 x 10^18
        {0x4076, 0xC097CE7BC90715B3ull, "100000000000000000", 36},    // 10^36
        {0xC076, 0xC097CE7BC90715B3ull, "100000000000000000", 36},    // -10^36
        {0x7FFE, 0xFFFFFFFFFFFFFFFFull, "118973149535723176", 4932},  // the largest finite Extended
        {0x4002, 0xA00000000000003Aull, "100000000000000000", 1},     // 10.00000000000000005
        {0x3FFF, 0xC000000000000000ull, "150000000000000000", 0},     // 1.5
        {0xBFFF, 0xC000000000000000ull, "150000000000000000", 0},     // -1.5
        {0x4000, 0xA000000000000000ull, "250000000000000000", 0},     // 2.5
        {0x3FFD, 0xCCCCCCCCCCCCCCCDull, "400000000000000000", -1},    // 0.4
        {0xBFFD, 0xCCCCCCCCCCCCCCCDull, "400000000000000000", -1},    // -0.4
        {0x3FFD, 0xAAAAAAAAAAAAAAABull, "333333333333333333", -1},    // 1/3
        {0x4000, 0xD555555555555555ull, "333333333333333333", 0},     // 10/3
        {0x3D56, 0x8000000000000000ull, "099671949510975675", -205},  // 2^-681: E0 one too high
    };
    for (const DigitCase& c : cases) {
        const Extended value = Extended::FromFields(c.signExponent, c.significand);
        const std::string text = Text(value, -18);
        ASSERT_EQ(text.size(), 26u) << text;
        const std::string digits = text.substr(1, 1) + text.substr(3, 17);
        const int exponent = std::stoi(text.substr(22)) * (text[21] == '-' ? -1 : 1);
        EXPECT_EQ(digits, c.digits) << Hex(value);
        EXPECT_EQ(exponent, c.exponent) << Hex(value);
    }
}

// The tie of the division by 10: 10.00000000000000005 is rounded to the
// integer 1000000000000000005 first, and that divided by 10 goes to the
// even digit, where one correct rounding of the value would not.
TEST_P(FormatRealTest, TheDivisionByTenRoundsTheIntegerAgain) {
    const Extended value = Extended::FromFields(0x4002, 0xA00000000000003Aull);
    const testing::ExactValue exact = testing::ExactOf(value);
    // value * 10^17 lies above 1000000000000000005, so that one rounding to
    // 18 digits would end in 1.
    EXPECT_GT(CompareExact(exact.significand * ExactInteger::PowerOfTen(17),
                           ExactInteger(1000000000000000005ull).ShiftedLeft(-exact.power)),
              0);
    EXPECT_EQ(Text(value, -18), " 1.00000000000000000E+0001");
    EXPECT_EQ(Text(value, 16), "10.0000000000000000");
}

// Values of every kind against the exact model of the same steps.
TEST_P(FormatRealTest, MatchesTheExactModel) {
    std::mt19937_64 random(19728);
    std::uniform_int_distribution<int> anyDecimals(-20, 20);
    auto check = [&](Extended value, int decimals) {
        const std::string expected = testing::model::FormattedReal(value, decimals);
        const std::string actual = Text(value, decimals);
        ASSERT_LE(actual.size(), 56u);
        ASSERT_EQ(actual, expected) << Hex(value) << " with " << decimals << " decimals";
    };
    for (int i = 0; i < 4000; ++i) {
        // Anywhere in the normal range.
        const uint16_t sign = (random() & 1) != 0 ? 0x8000 : 0;
        const auto field = static_cast<uint16_t>(1 + random() % 32766);
        check(Extended::FromFields(static_cast<uint16_t>(sign | field), random() | IntegerBit), anyDecimals(random));
        // Where fixed notation writes digits, and the switch at E = 36.
        const auto near = static_cast<uint16_t>(ExponentBias - 70 + random() % 200);
        check(Extended::FromFields(static_cast<uint16_t>(sign | near), random() | IntegerBit),
              static_cast<int>(random() % 19));
        // Denormals, infinities and NaNs.
        check(Extended::FromFields(sign, random() >> (random() % 64)), anyDecimals(random));
        check(Extended::FromFields(static_cast<uint16_t>(sign | MaxExponentField), random() | IntegerBit),
              anyDecimals(random));
    }
    // Next to decimal ties: the Extended nearest to d.dd...d5 x 10^j, and a
    // few units in the last place either side, cut at the 5.
    for (int i = 0; i < 3000; ++i) {
        const int length = 1 + static_cast<int>(random() % 18);
        uint64_t digits = 1 + random() % 9;
        for (int j = 1; j < length; ++j) {
            digits = digits * 10 + random() % 10;
        }
        const int j = static_cast<int>(random() % 60) - 40;
        ExactInteger numerator = ExactInteger(digits * 10 + 5);
        ExactInteger denominator(1);
        if (j >= 0) {
            numerator = numerator * ExactInteger::PowerOfTen(j);
        } else {
            denominator = ExactInteger::PowerOfTen(-j);
        }
        const Extended tie = testing::NearestExtended(numerator, denominator);
        const int e = length + j;  // the power of ten of the first digit
        const int decimals = length - e - 1;
        for (int step = -2; step <= 2; ++step) {
            const Extended value = Extended::FromFields(tie.SignExponent(), tie.Significand() + static_cast<uint64_t>(step));
            if ((value.Significand() & IntegerBit) == 0) {
                continue;  // stepped out of the binade
            }
            check(value, decimals >= 0 && decimals <= 18 ? decimals : -length);
            check(value, -static_cast<int>(1 + random() % 18));
        }
    }
    // Ties of the division by 10: a 19-digit integer ending in 5 times 10^j.
    for (int i = 0; i < 3000; ++i) {
        const uint64_t nineteen = (1000000000000000000ull + random() % 8000000000000000000ull) / 10 * 10 + 5;
        const int j = static_cast<int>(random() % 80) - 40;
        const Extended value =
            j >= 0 ? testing::NearestExtended(ExactInteger(nineteen) * ExactInteger::PowerOfTen(j), ExactInteger(1))
                   : testing::NearestExtended(ExactInteger(nineteen), ExactInteger::PowerOfTen(-j));
        check(value, -18);
        check(value, anyDecimals(random));
    }
}

// Under the program's control word an invalid operation ends the program;
// the conversion runs with everything masked, so that even an encoding the
// arithmetic refuses (an unnormal) gives a text, and it leaves the caller's
// control word in place with every flag cleared, the caller's own included.
TEST_P(FormatRealTest, LeavesTheCallersSettingsAndNoFlags) {
    const Extended values[] = {
        One,
        Extended::FromFields(0x7FFE, 0xFFFFFFFFFFFFFFFFull),
        Extended::FromFields(0x0001, IntegerBit),
        Extended::FromFields(0x0000, 1),
        PositiveInfinity,
        DefaultNaN,
        Extended::FromFields(0x3FFF, 0x4000000000000000ull),  // an unnormal
        Extended::FromFields(0x7FFE, 0x0000000000000001ull),  // an unnormal
    };
    const uint16_t callers[] = {floatingPoint.defaultControlWord, controlword::Default, controlword::Conversion};
    for (const uint16_t caller : callers) {
        for (const int decimals : {2, -18, 18, 0}) {
            for (const Extended value : values) {
                LoadControlWord(caller);
                (void)Divide(One, FromInt32(3));
                RealText text{};
                const testing::ProgramEnd end =
                    testing::CatchProgramEnd([&] { text = FormatReal(value, static_cast<int16_t>(decimals)); });
                ASSERT_FALSE(end.ended) << Hex(value) << " ended the program with " << end.exitCode;
                EXPECT_EQ(StoreControlWord(), caller) << Hex(value);
                EXPECT_EQ(ExceptionFlags(), 0) << Hex(value);
                EXPECT_LE(text.length, RealTextCapacity);
            }
        }
    }
}

// A negative decimals count asks for scientific notation directly, down to
// one digit without a point; below -18 it is taken as -18.
TEST_P(FormatRealTest, NegativeDecimalsChooseTheDigits) {
    EXPECT_EQ(Text(One, -1), " 1E+0000");
    EXPECT_EQ(Text(Extended::FromFields(0x4002, 0x9FEB851EB851EB85ull), -1), " 1E+0001");  // 9.995
    EXPECT_EQ(Text(Negated(One), -2), "-1.0E+0000");
    EXPECT_EQ(Text(One, -32768), " 1.00000000000000000E+0000");
    EXPECT_EQ(Text(PositiveZero, -1), " 0E+0000");
}

INSTANTIATE_TEST_SUITE_P(BothArithmetics, FormatRealTest,
                         ::testing::Values(Arithmetic::Coprocessor, Arithmetic::Software),
                         [](const auto& info) { return testing::ArithmeticName(info.param); });

}  // namespace
}  // namespace tolve
