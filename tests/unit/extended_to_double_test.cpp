// An Extended as the nearest double: the roundings at every boundary of the
// double's range, and a sweep against the host's own conversion wherever
// its long double holds every Extended exactly.
#include "base/extended_to_double.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>

namespace tolve {
namespace {

uint64_t BitsOf(double d) { return std::bit_cast<uint64_t>(d); }

struct Conversion {
    const char* name;
    Extended value;
    uint64_t bits;  // the double's
};

// Exponent fields of 2 to the 0, the double's largest binade (2^1023), its
// smallest normal one (2^-1022) and the binade of its smallest denormal
// (2^-1074).
constexpr uint16_t E0 = 0x3FFF;
constexpr uint16_t EMax = 0x3FFF + 1023;
constexpr uint16_t EMin = 0x3FFF - 1022;
constexpr uint16_t ETiny = 0x3FFF - 1074;

const Conversion Conversions[] = {
    {"1", One, 0x3FF0000000000000ull},
    {"-2", Negated(Two), 0xC000000000000000ull},
    {"10", Ten, 0x4024000000000000ull},
    {"+0", PositiveZero, 0},
    {"-0", NegativeZero, 0x8000000000000000ull},
    // 1 plus fractions of the double's last place (2 to the -52, 2^11 units of the Extended's).
    {"1 + 1/2 ulp - 1: down", Extended::FromFields(E0, 0x80000000000003FFull), 0x3FF0000000000000ull},
    {"1 + 1/2 ulp: tie to even, down", Extended::FromFields(E0, 0x8000000000000400ull), 0x3FF0000000000000ull},
    {"1 + 1/2 ulp + 1: up", Extended::FromFields(E0, 0x8000000000000401ull), 0x3FF0000000000001ull},
    {"1 + 3/2 ulp: tie to even, up", Extended::FromFields(E0, 0x8000000000000C00ull), 0x3FF0000000000002ull},
    {"just below 2: up into the next binade", Extended::FromFields(E0, 0xFFFFFFFFFFFFFC00ull),
     0x4000000000000000ull},
    {"just below 2, below the tie: down", Extended::FromFields(E0, 0xFFFFFFFFFFFFFBFFull),
     0x3FFFFFFFFFFFFFFFull},
    {"pi", Extended::FromFields(0x4000, 0xC90FDAA22168C235ull), 0x400921FB54442D18ull},
    // The top of the range.
    {"largest double", Extended::FromFields(EMax, 0xFFFFFFFFFFFFF800ull), 0x7FEFFFFFFFFFFFFFull},
    {"above the largest double, below the tie", Extended::FromFields(EMax, 0xFFFFFFFFFFFFFBFFull),
     0x7FEFFFFFFFFFFFFFull},
    {"the tie above the largest double: infinity", Extended::FromFields(EMax, 0xFFFFFFFFFFFFFC00ull),
     0x7FF0000000000000ull},
    {"2^1024: infinity", Extended::FromFields(EMax + 1, IntegerBit), 0x7FF0000000000000ull},
    {"-largest Extended: -infinity", Extended::FromFields(0xFFFE, ~0ull), 0xFFF0000000000000ull},
    // The bottom: denormal doubles, whose last place is 2 to the -1074.
    {"smallest normal", Extended::FromFields(EMin, IntegerBit), 0x0010000000000000ull},
    {"half the smallest normal", Extended::FromFields(EMin - 1, IntegerBit), 0x0008000000000000ull},
    {"largest denormal", Extended::FromFields(EMin - 1, 0xFFFFFFFFFFFFF000ull), 0x000FFFFFFFFFFFFFull},
    {"just below the smallest normal: up into it", Extended::FromFields(EMin - 1, 0xFFFFFFFFFFFFF800ull),
     0x0010000000000000ull},
    {"1.5 * 2^-1074: tie to even, up", Extended::FromFields(ETiny, 0xC000000000000000ull), 0x0000000000000002ull},
    {"1.25 * 2^-1074: down", Extended::FromFields(ETiny, 0xA000000000000000ull), 0x0000000000000001ull},
    {"smallest denormal", Extended::FromFields(ETiny, IntegerBit), 0x0000000000000001ull},
    {"half the smallest denormal: tie to even, zero", Extended::FromFields(ETiny - 1, IntegerBit), 0},
    {"above half the smallest denormal: it", Extended::FromFields(ETiny - 1, IntegerBit | 1), 1},
    {"-quarter the smallest denormal: -0", Extended::FromFields(0x8000 | (ETiny - 2), ~0ull),
     0x8000000000000000ull},
    {"smallest normal Extended", Extended::FromFields(1, IntegerBit), 0},
    {"Extended denormal", Extended::FromFields(0x8000, 1), 0x8000000000000000ull},
    // The special values.
    {"infinity", PositiveInfinity, 0x7FF0000000000000ull},
    {"-infinity", NegativeInfinity, 0xFFF0000000000000ull},
    {"default NaN", DefaultNaN, 0xFFF8000000000000ull},
    {"quiet NaN keeps its payload's top", Extended::FromFields(0x7FFF, 0xC123456789ABCDEFull),
     0x7FF8000000000000ull | (0x4123456789ABCDEFull >> 11)},
    {"signalling NaN, quieted", Extended::FromFields(0x7FFF, 0x8000000000000800ull), 0x7FF8000000000001ull},
    {"pseudo-infinity: invalid", Extended::FromFields(0x7FFF, 0), 0xFFF8000000000000ull},
    {"unnormal: invalid", Extended::FromFields(E0, 0x4000000000000000ull), 0xFFF8000000000000ull},
};

TEST(ExtendedToDouble, RoundsToNearestEvenAtEveryBoundary) {
    for (const Conversion& c : Conversions) {
        EXPECT_EQ(BitsOf(ToDouble(c.value)), c.bits) << c.name << std::hex << ": got 0x" << BitsOf(ToDouble(c.value));
    }
}

TEST(ExtendedToDouble, IsAConstantExpression) {
    static_assert(ToDouble(One) == 1.0);
    static_assert(ToDouble(Extended::FromFields(0x3FFE, IntegerBit)) == 0.5);
}

// Values of every exponent from below the smallest denormal double to above
// the largest, with significands that sit on, next to and between the
// roundings' ties, against the host's conversion of the same value held
// exactly in its long double (the x87 unit's Extended itself, or a wider
// format).
TEST(ExtendedToDouble, AgreesWithTheHostsConversion) {
    if constexpr (LDBL_MANT_DIG < 64 || LDBL_MIN_EXP > -16381) {
        GTEST_SKIP() << "this host's long double does not hold every Extended";
    } else {
        std::mt19937_64 random(20270104);
        int compared = 0;
        for (int32_t exponent = -1140; exponent <= 1030; ++exponent) {
            for (int k = 0; k < 24; ++k) {
                uint64_t significand = random() | IntegerBit;
                if (k % 3 == 1) {
                    // Near a tie: the bits below some last place at half, give or take one.
                    const int shift = 11 + static_cast<int>(random() % 54);
                    const uint64_t mask = shift >= 64 ? ~0ull : (1ull << shift) - 1;
                    const uint64_t half = 1ull << (shift - 1);
                    significand = ((significand & ~mask) | half) + (random() % 3) - 1;
                    significand |= IntegerBit;
                }
                const bool negative = (k & 4) != 0;
                const auto field = static_cast<uint16_t>(exponent + ExponentBias);
                const Extended x = Extended::FromFields(static_cast<uint16_t>(field | (negative ? 0x8000 : 0)),
                                                        significand);
                long double exact = std::ldexp(static_cast<long double>(significand), exponent - 63);
                if (negative) {
                    exact = -exact;
                }
                const double expected = static_cast<double>(exact);
                ASSERT_EQ(BitsOf(ToDouble(x)), BitsOf(expected))
                    << std::hex << "fields 0x" << x.SignExponent() << " 0x" << significand;
                ++compared;
            }
        }
        EXPECT_GT(compared, 50000);
    }
}

}  // namespace
}  // namespace tolve
