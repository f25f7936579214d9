// ParseReal: correct rounding where the steps are exact but for the last,
// the bytes it takes, and the floating-point state it leaves. The readers'
// view of whole tokens is in tests/data/read_real_cases.txt.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "runtime/arithmetic.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/support/extended_hex.h"
#include "tests/support/program_end.h"
#include "tests/unit/exact_integer.h"
#include "textio/number_input.h"

namespace tolve {
namespace {

using testing::Arithmetic;
using testing::ExactInteger;

class ParseRealTest : public ::testing::TestWithParam<Arithmetic> {
protected:
    void SetUp() override { testing::UseArithmetic(GetParam()); }
};

using testing::Hex;

// A token for the integer `digits` (below 2^64) times 10^k, written with a
// random sign, leading zeros, point position and exponent.
std::string TokenFor(uint64_t digits, int k, std::mt19937_64& random, bool& negative) {
    std::string mantissa = std::to_string(digits);
    mantissa.insert(0, random() % 4 == 0 ? random() % 4 : 0, '0');
    const size_t fraction = random() % (mantissa.size() + 1);
    std::string token;
    const uint64_t sign = random() % 3;
    negative = sign == 2;
    token += sign == 0 ? "" : sign == 1 ? "+" : "-";
    token += mantissa.substr(0, mantissa.size() - fraction);
    if (fraction > 0 || random() % 2 == 0) {
        token += '.';
    }
    token += mantissa.substr(mantissa.size() - fraction);
    const int e = k + static_cast<int>(fraction);
    if (e != 0 || random() % 2 == 0) {
        token += random() % 2 == 0 ? 'e' : 'E';
        if (e >= 0 && random() % 2 == 0) {
            token += '+';
        }
        token += std::to_string(e);
    }
    return token;
}

// Digits below 2^64 as one integer and k within -27..27: every step but the
// last is exact, so the result is the Extended nearest to the exact value.
TEST_P(ParseRealTest, CorrectlyRoundedWhereTheStepsAreExact) {
    std::mt19937_64 random(4932);
    for (int i = 0; i < 4000; ++i) {
        const int length = 1 + static_cast<int>(random() % 20);
        uint64_t digits = random();
        if (length < 20) {
            uint64_t limit = 1;
            for (int j = 0; j < length; ++j) {
                limit *= 10;
            }
            digits %= limit;
        }
        const int k = static_cast<int>(random() % 55) - 27;
        bool negative = false;
        const std::string token = TokenFor(digits, k, random, negative);
        const Extended expected =
            k >= 0 ? testing::NearestExtended(ExactInteger(digits) * ExactInteger::PowerOfTen(k), ExactInteger(1), 0,
                                              negative)
                   : testing::NearestExtended(ExactInteger(digits), ExactInteger::PowerOfTen(-k), 0, negative);
        const ParsedReal parsed = ParseReal(token.data(), token.size());
        ASSERT_TRUE(parsed.valid) << token;
        ASSERT_EQ(parsed.taken, token.size()) << token;
        ASSERT_EQ(Hex(parsed.value), Hex(expected)) << token;
    }
}

struct TakenCase {
    std::string text;
    bool valid;
    size_t taken;
};

TEST_P(ParseRealTest, TakesMantissaAndExponentOnly) {
    const TakenCase cases[] = {
        {"1.2.3", true, 3}, {"1e5x", true, 3},  {"5.", true, 2},    {".", true, 1},    {".e5", true, 3},
        {"1,5", true, 1},   {"2.5 x", true, 3}, {"1e+$10", true, 6}, {"1e", false, 0}, {"1e+", false, 0},
        {"e5", false, 0},   {"", false, 0},     {"-", false, 0},     {"1e4999", false, 0},
    };
    for (const TakenCase& c : cases) {
        const ParsedReal parsed = ParseReal(c.text.data(), c.text.size());
        EXPECT_EQ(parsed.valid, c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(parsed.taken, c.taken) << c.text;
        }
    }
}

// Under the program's own control word an overflow would end the program
// with 205; the conversion masks everything, reports overflow as invalid
// text, and on every way out clears the flags and puts the caller's control
// word back.
TEST_P(ParseRealTest, LeavesNoTraceInTheFloatingPointState) {
    const char* const texts[] = {"1e4998", "1.19e4932", "1e-4950", "1e-4998", "2.5", "-0", "1e", "1e4999", "", "x"};
    const uint16_t callers[] = {floatingPoint.defaultControlWord, controlword::Default, controlword::Conversion};
    for (const uint16_t caller : callers) {
        for (const char* text : texts) {
            LoadControlWord(caller);
            (void)Divide(One, FromInt32(3));  // a precision flag left by the caller
            ASSERT_NE(ExceptionFlags(), 0);
            ParsedReal parsed{};
            const testing::ProgramEnd end = testing::CatchProgramEnd(
                [&] { parsed = ParseReal(text, std::char_traits<char>::length(text)); });
            ASSERT_FALSE(end.ended) << text << " ended the program with " << end.exitCode;
            EXPECT_EQ(StoreControlWord(), caller) << text;
            EXPECT_EQ(ExceptionFlags(), 0) << text;
        }
    }
}

TEST_P(ParseRealTest, OverflowIsInvalidUnderflowIsNot) {
    EXPECT_FALSE(ParseReal("1e4998", 6).valid);
    EXPECT_FALSE(ParseReal("-1.19e4932", 10).valid);
    const ParsedReal tiny = ParseReal("-1e-4950", 8);
    EXPECT_TRUE(tiny.valid);
    EXPECT_EQ(Hex(tiny.value), "80000000000000000003");
    const ParsedReal gone = ParseReal("1e-4998", 7);
    EXPECT_TRUE(gone.valid);
    EXPECT_EQ(Hex(gone.value), "00000000000000000000");
}

INSTANTIATE_TEST_SUITE_P(BothArithmetics, ParseRealTest,
                         ::testing::Values(Arithmetic::Coprocessor, Arithmetic::Software),
                         [](const auto& info) { return testing::ArithmeticName(info.param); });

}  // namespace
}  // namespace tolve
