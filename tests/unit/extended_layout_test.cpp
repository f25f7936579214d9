// The ten bytes of an Extended, least significant first on every host: the
// significand in bytes 0 to 7, the exponent and sign in bytes 8 and 9. Both
// arithmetics deliver their results in the same bytes.
#include "base/extended.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "runtime/arithmetic.h"
#include "tests/support/arithmetic_choice.h"

namespace tolve {
namespace {

using Bytes = std::array<uint8_t, 10>;

Bytes BytesOf(const Extended& x) {
    Bytes bytes;
    std::memcpy(bytes.data(), &x, sizeof x);
    return bytes;
}

struct Layout {
    const char* name;
    Extended value;
    Bytes bytes;
};

const Layout Layouts[] = {
    {"1", One, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
    {"-2", Negated(Two), {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
    {"smallest denormal", Extended::FromFields(0, 1), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"default NaN", DefaultNaN, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF}},
    {"pi", Extended::FromFields(0x4000, 0xC90FDAA22168C235ull),
     {0x35, 0xC2, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0xC9, 0x00, 0x40}},
};

TEST(ExtendedLayout, LeastSignificantByteFirst) {
    for (const Layout& c : Layouts) {
        EXPECT_EQ(BytesOf(c.value), c.bytes) << c.name;
    }
}

TEST(ExtendedLayout, FieldsReadBackFromTheBytes) {
    for (const Layout& c : Layouts) {
        Extended x;
        std::memcpy(&x, c.bytes.data(), sizeof x);
        EXPECT_TRUE(SameBits(x, c.value)) << c.name;
        EXPECT_EQ(x.Significand(), c.value.Significand()) << c.name;
        EXPECT_EQ(x.SignExponent(), c.value.SignExponent()) << c.name;
    }
    // The fields as the program's constants spell them, evaluated at run time.
    volatile uint16_t signExponent = 0xBFFF;
    volatile uint64_t significand = 0x8000000000000001ull;
    const Extended x = Extended::FromFields(signExponent, significand);
    EXPECT_EQ(BytesOf(x), (Bytes{1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xBF}));
    EXPECT_TRUE(x.Sign());
    EXPECT_EQ(x.ExponentField(), 0x3FFF);
}

class ExtendedLayoutOnArithmetic : public ::testing::TestWithParam<testing::Arithmetic> {
protected:
    void SetUp() override { testing::UseArithmetic(GetParam()); }
};

// Results come back in the same ten bytes from the x87 unit and from the
// software arithmetic: 1 from the integer, -2 from a subtraction, the
// smallest denormal from a division, the default NaN from 0 / 0 (under
// masked exceptions, as the number conversions run).
TEST_P(ExtendedLayoutOnArithmetic, ResultsInTheSameBytes) {
    EXPECT_EQ(BytesOf(FromInt32(1)), Layouts[0].bytes);
    EXPECT_EQ(BytesOf(Subtract(PositiveZero, Two)), Layouts[1].bytes);
    const Extended smallestNormal = Extended::FromFields(0x0001, IntegerBit);
    const Extended twoToThe63 = Extended::FromFields(0x3FFF + 63, IntegerBit);
    LoadControlWord(controlword::Conversion);
    EXPECT_EQ(BytesOf(Divide(smallestNormal, twoToThe63)), Layouts[2].bytes);
    EXPECT_EQ(BytesOf(Divide(PositiveZero, PositiveZero)), Layouts[3].bytes);
    ClearExceptionFlags();
    LoadControlWord(floatingPoint.defaultControlWord);
}

INSTANTIATE_TEST_SUITE_P(BothArithmetics, ExtendedLayoutOnArithmetic,
                         ::testing::Values(testing::Arithmetic::Coprocessor, testing::Arithmetic::Software),
                         [](const auto& info) { return testing::ArithmeticName(info.param); });

}  // namespace
}  // namespace tolve
