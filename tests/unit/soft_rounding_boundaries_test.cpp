// Division, multiplication and square root where the rounding is closest to
// going the other way: exact results just below, at or just above the point
// halfway between two neighbouring Extended values, at each placing of the
// operation's significands and at the ends of the exponent range. Random
// operands come within a unit of such a point about once in 2^63 cases, so
// the cases here are built: each starts from the rounding it is to meet and
// derives its operands (each operation says how, above its tests).
//
// Every case runs through the packed operation and through the same core on
// Registers (the register path's form, with its sticky flags); both must give
// the result and the flags of an exact model made of integers of any size
// (exact_integer.h), on every host, and where the host has an x87 unit its
// instruction must give them too. The denormal-operand flag, which the
// software arithmetic never raises, is not compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "runtime/software/soft_arithmetic.h"
#include "runtime/software/soft_register_operations.h"
#include "tests/support/extended_hex.h"
#include "tests/unit/exact_integer.h"

#if TOLVE_HAS_X87
#include "host/x87_unit.h"
#endif

// A namespace of its own: its short names of flags and fields (P, U, O, X)
// are those of other files of the suite, which may be compiled with it.
namespace tolve::rounding_boundaries {
namespace {

using testing::ExactInteger;
using testing::ExactOf;
using testing::Hex;

constexpr uint8_t P = fpflag::Precision, U = fpflag::Underflow, O = fpflag::Overflow;
constexpr uint8_t ComparedFlags = fpflag::All & ~fpflag::Denormal;
constexpr uint64_t Ones = ~uint64_t{0};

constexpr Extended X(uint16_t signExponent, uint64_t significand) {
    return Extended::FromFields(signExponent, significand);
}

// 128-bit values as two 64-bit words, multiplied in 32-bit halves, so that
// the cases are built the same way on hosts without a 128-bit integer.
struct Words {
    uint64_t high;
    uint64_t low;
};

Words FullProduct(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
}

Words Plus(Words w, uint64_t addend) {
    const uint64_t low = w.low + addend;
    return {w.high + (low < w.low), low};
}

Words Minus(Words w, uint64_t subtrahend) {
    const uint64_t low = w.low - subtrahend;
    return {w.high - (low > w.low), low};
}

// The inverse of an odd number modulo 2^64: an odd number is its own inverse
// modulo 8, and each of Newton's steps doubles the bits that are right.
constexpr uint64_t InverseOf(uint64_t odd) {
    uint64_t inverse = odd;
    for (int step = 0; step < 5; ++step) {
        inverse *= 2 - odd * inverse;
    }
    return inverse;
}

constexpr uint64_t LowBitsMask(int bits) { return bits >= 64 ? Ones : (uint64_t{1} << bits) - 1; }

// The candidates c = base + j * 2^bits in [2^63, 2^64), base < 2^bits: the
// smallest, or the largest; nothing when there is none.
std::optional<uint64_t> EndCandidate(uint64_t base, int bits, bool largest) {
    if (bits >= 64) {
        return base >= IntegerBit ? std::optional<uint64_t>(base) : std::nullopt;
    }
    const uint64_t step = uint64_t{1} << bits;
    if (largest) {
        return base + (Ones - base) / step * step;
    }
    return base >= IntegerBit ? base : base + (IntegerBit - base + step - 1) / step * step;
}

struct Result {
    Extended value;
    uint8_t flags;
};

std::string Describe(const Result& r) {
    char flags[8];
    std::snprintf(flags, sizeof flags, "%02X", r.flags);
    return Hex(r.value) + " flags " + flags;
}

// The result the x87 unit gives, every exception masked, for the exact value
// numerator / denominator * 2^twoPower: the nearest Extended; the precision
// flag when that is not the exact value, and underflow with it when the
// value is also tiny after rounding (rounded to 64 bits with an unbounded
// exponent, still below the smallest normal); overflow with the infinity.
Result ExactResult(const ExactInteger& numerator, const ExactInteger& denominator, int twoPower, bool negative) {
    const Extended value = testing::NearestExtended(numerator, denominator, twoPower, negative);
    if (value.ExponentField() == MaxExponentField) {
        return {value, static_cast<uint8_t>(O | P)};
    }
    const testing::ExactValue rounded = ExactOf(value);
    const int common = std::min(rounded.power, twoPower);
    if (CompareExact((rounded.significand * denominator).ShiftedLeft(rounded.power - common),
                     numerator.ShiftedLeft(twoPower - common)) == 0) {
        return {value, 0};
    }
    // Lifted far into the normal range, the value rounds as with an unbounded exponent.
    constexpr int Lift = 1 << 14;
    const bool tiny = value.ExponentField() <= 1 &&
                      testing::NearestExtended(numerator, denominator, twoPower + Lift).ExponentField() < 1 + Lift;
    return {value, static_cast<uint8_t>(P | (tiny ? U : 0))};
}

enum class Operation { Divide, Multiply, SquareRoot };

Result Packed(Operation op, Extended a, Extended b) {
    const FpOutcome o = op == Operation::Divide     ? soft::Divide(a, b)
                        : op == Operation::Multiply ? soft::Multiply(a, b)
                                                    : soft::SquareRoot(a);
    return {o.value, static_cast<uint8_t>(o.flags & ComparedFlags)};
}

Result OnRegisters(Operation op, Extended a, Extended b) {
    soft::ClearStickyFlags();
    const soft::Register x(a), y(b);
    const soft::Register r = op == Operation::Divide     ? soft::Divide(x, y)
                             : op == Operation::Multiply ? soft::Multiply(x, y)
                                                         : soft::Sqrt(x);
    return {soft::Packed(r), static_cast<uint8_t>(soft::TakeStickyFlags() & ComparedFlags)};
}

#if TOLVE_HAS_X87
Result OnUnit(Operation op, Extended a, Extended b) {
    x87::Initialize();
    const FpOutcome o = op == Operation::Divide     ? x87::Divide(a, b)
                        : op == Operation::Multiply ? x87::Multiply(a, b)
                                                    : x87::SquareRoot(a);
    return {o.value, static_cast<uint8_t>(o.flags & ComparedFlags)};
}
#endif

const struct Form {
    const char* name;
    Result (*run)(Operation, Extended, Extended);
} Forms[] = {
    {"packed", Packed},
    {"on registers", OnRegisters},
#if TOLVE_HAS_X87
    {"x87 unit", OnUnit},
#endif
};

::testing::AssertionResult GivesInEveryForm(Operation op, Extended a, Extended b, const Result& expected) {
    std::string wrong;
    for (const Form& form : Forms) {
        const Result got = form.run(op, a, b);
        if (!SameBits(got.value, expected.value) || got.flags != expected.flags) {
            wrong += std::string(" ") + form.name + " gives " + Describe(got) + ";";
        }
    }
    if (wrong.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << Hex(a) << (op == Operation::SquareRoot ? "" : " , " + Hex(b))
                                         << ": exact " << Describe(expected) << ";" << wrong;
}

// Two exponent fields in the normal range whose difference is `difference`.
std::pair<uint16_t, uint16_t> FieldsApart(int difference) {
    const int first = ExponentBias + difference / 2;
    const int second = first - difference;
    EXPECT_TRUE(first >= 1 && first <= 0x7FFE && second >= 1 && second <= 0x7FFE) << difference;
    return {static_cast<uint16_t>(first), static_cast<uint16_t>(second)};
}

// The biased exponents the results are placed at (as the operation forms
// them, before rounding): the middle of the range, the smallest and the
// largest normal exponent, and below the range, where the rounding makes a
// denormal.
constexpr int ResultExponents[] = {0x3FFF, 1, 0x7FFE, 0, -1, -62};

// ---------------------------------------------------------------------------
// Division.
//
// The quotient significand q of x / y lies in [2^63, 2^64): the dividend is
// x * 2^64 when x < y and x * 2^63 otherwise, x * 2^k = q * y + r, and q
// rounds up exactly when 2r > y. It never ties: 2r = y would make the
// dividend an odd multiple of y / 2, whose factors 2 are fewer than 63.
//
// A case is built from the divisor y and the remainder r. The dividend's k
// zero bits force the quotient's low bits: for y = 2^v * m, m odd, r is a
// multiple of 2^v and q = -(r / 2^v) / m modulo 2^(k - v). The largest such q
// below 2^64 (for x < y) or the smallest at or above 2^63 (for x >= y) is
// taken, and x = (q * y + r) / 2^k must come out within its range; where it
// does not, y moves on by 2^(v + 1), which keeps its factors 2, and is tried
// again. The remainders are the two nearest half the divisor on each side:
// for an odd divisor 2h + 1 they are h - 1 and h (below half), h + 1 and h + 2
// (above); an even divisor's remainders are multiples of 2^v, so for y = 2h
// they are h - 3 * 2^(v-1), h - 2^(v-1), h + 2^(v-1) and h + 3 * 2^(v-1):
// h - 3, h - 1, h + 1 and h + 3 when h is odd.
//
// No quotient rounds up to the next power of two: q = 2^64 - 1 with a
// remainder needs x > y - 1 when x < y, which no x meets, and x >= 2y - 1
// otherwise, which only x = 2^64 - 1 and y = 2^63 meet, with no remainder.
// So no division overflows by
// rounding up, and below the normal range the rounding of a denormal asks
// only whether a remainder is left, not how it lies against half the
// divisor. The largest quotient that does round up is among the cases:
// 2^64 - 2 with remainder h + 1, which rounds to the largest significand
// (x = y - 1, y = (2^65 + 1) / 3 = AAAAAAAAAAAAAAAB).

struct Quotient {
    uint64_t dividend;
    uint64_t divisor;
    uint64_t quotient;
};

// The remainder of the given side of half the divisor: -2, -1 below, 1, 2 above.
uint64_t RemainderBeside(uint64_t divisor, int side) {
    const int v = std::countr_zero(divisor);
    const uint64_t grid = uint64_t{1} << v;
    const uint64_t half = divisor >> 1;
    const uint64_t below = half - (grid >> 1);
    const uint64_t above = v == 0 ? half + 1 : half + (grid >> 1);
    switch (side) {
        case -2:
            return below - grid;
        case -1:
            return below;
        case 1:
            return above;
        default:
            return above + grid;
    }
}

std::optional<Quotient> QuotientWithRemainder(uint64_t divisor, uint64_t remainder, bool smallerDividend) {
    const int k = smallerDividend ? 64 : 63;
    const int v = std::countr_zero(divisor);
    const int bits = k - v;
    const uint64_t forced = (0 - (remainder >> v) * InverseOf(divisor >> v)) & LowBitsMask(bits);
    const std::optional<uint64_t> quotient = EndCandidate(forced, bits, smallerDividend);
    if (!quotient) {
        return std::nullopt;
    }
    const Words dividend = Plus(FullProduct(*quotient, divisor), remainder);
    uint64_t x = 0;
    if (smallerDividend) {
        x = dividend.high;
    } else {
        if ((dividend.high >> 63) != 0) {
            return std::nullopt;
        }
        x = (dividend.high << 1) | (dividend.low >> 63);
    }
    if ((x & IntegerBit) == 0 || (x < divisor) != smallerDividend) {
        return std::nullopt;
    }
    return Quotient{x, divisor, *quotient};
}

TEST(SoftRoundingBoundaries, QuotientsWithRemaindersBesideHalfTheDivisor) {
    // A divisor near 2^63 leaves no room for a smaller dividend, one near
    // 2^64 none for a larger one.
    enum class Placings { Both, SmallerDividend, LargerDividend };
    const struct {
        uint64_t divisor;
        Placings placings;
    } divisors[] = {
        // odd
        {0x8000000000000001ull, Placings::LargerDividend},
        {0x8000000000000003ull, Placings::LargerDividend},
        {0xAAAAAAAAAAAAAAABull, Placings::Both},
        {0xC90FDAA22168C235ull, Placings::Both},
        {0xFFFFFFFFFFFFFFFDull, Placings::SmallerDividend},
        {0xFFFFFFFFFFFFFFFFull, Placings::SmallerDividend},
        // twice an odd number
        {0x8000000000000002ull, Placings::LargerDividend},
        {0xB504F333F9DE6486ull, Placings::Both},
        {0xFFFFFFFFFFFFFFFEull, Placings::SmallerDividend},
        // 2^2, 2^9, 2^32 and 2^61 times an odd number
        {0x8000000000000004ull, Placings::LargerDividend},
        {0xC90FDAA22168C200ull, Placings::Both},
        {0x8000000100000000ull, Placings::LargerDividend},
        {0xE000000000000000ull, Placings::Both},
    };
    int sign = 0;
    for (const auto& row : divisors) {
        const uint64_t seed = row.divisor;
        const int v = std::countr_zero(seed);
        const uint64_t move = uint64_t{2} << v;
        for (const bool smallerDividend : {true, false}) {
            if (row.placings != Placings::Both &&
                (row.placings == Placings::SmallerDividend) != smallerDividend) {
                continue;
            }
            for (const int side : {-2, -1, 1, 2}) {
                std::optional<Quotient> built;
                uint64_t divisor = seed;
                for (int attempt = 0; attempt < 64 && !built && (divisor & IntegerBit) != 0; ++attempt) {
                    built = QuotientWithRemainder(divisor, RemainderBeside(divisor, side), smallerDividend);
                    divisor = seed >= 0xC000000000000000ull ? divisor - move : divisor + move;
                }
                ASSERT_TRUE(built) << std::hex << "divisor " << seed << " side " << side << " x < y "
                                   << smallerDividend;
                const Quotient& c = *built;
                const std::string name = Hex(X(0x3FFF, c.dividend)) + " / " + Hex(X(0x3FFF, c.divisor));
                // The construction against exact arithmetic: the quotient, and the side of half.
                const testing::SmallQuotient exact =
                    testing::DivideExact(ExactInteger(c.dividend).ShiftedLeft(smallerDividend ? 64 : 63),
                                         ExactInteger(c.divisor));
                ASSERT_EQ(exact.quotient, c.quotient) << name;
                ASSERT_EQ(exact.remainderAgainstHalf, side > 0 ? 1 : -1) << name;
                for (const int exponent : ResultExponents) {
                    const auto [ea, eb] = FieldsApart(exponent - ExponentBias + (smallerDividend ? 1 : 0));
                    const bool negative = (++sign & 1) != 0;
                    const Extended a = X(static_cast<uint16_t>(ea | (negative ? 0x8000 : 0)), c.dividend);
                    const Extended b = X(eb, c.divisor);
                    const testing::ExactValue va = ExactOf(a), vb = ExactOf(b);
                    const Result expected = ExactResult(va.significand, vb.significand, va.power - vb.power, negative);
                    if (exponent >= 1) {
                        ASSERT_EQ(expected.value.Significand(), c.quotient + (side > 0)) << name;
                    }
                    EXPECT_TRUE(GivesInEveryForm(Operation::Divide, a, b, expected)) << "result exponent " << exponent;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Multiplication.
//
// The product p = x * y of two significands lies in [2^126, 2^128). At or
// above 2^127 the result's significand is p's high word and the bits below
// its last place are p's low word; below 2^127 the product goes one place to
// the left, the significand is p's bits from 63 up and the bits below are
// its low 63 bits. A case is built from one factor x and those bits below,
// t = 2^63 + d (at or above 2^127) or 2^62 + d (below it), for d = -1, 0, 1:
// one unit of the product less than half, exactly half, one unit more. For
// x = 2^a * x' and t = 2^s * t' (x', t' odd) the other factor is
// y = 2^(s - a) * y' with y' = t' / x' modulo 2 to the number of t's bits
// above its factors 2, so s >= a: an odd t needs an odd x. Of those y in
// [2^63, 2^64), taken from the large end for a product at or above 2^127 and
// from the small end below it, the first that gives the wanted placing and
// the wanted last place, even or odd (which decides a tie), makes the case;
// where none does, x moves on by 2^(a + 1), which keeps its factors 2.

struct Product {
    uint64_t x;
    uint64_t y;
    uint64_t truncated;  // the significand before rounding
};

std::optional<Product> ProductWithBitsBelow(uint64_t x, bool atOrAbove127, int d, bool oddLastPlace) {
    const int m = atOrAbove127 ? 64 : 63;
    const uint64_t t = (uint64_t{1} << (m - 1)) + static_cast<uint64_t>(static_cast<int64_t>(d));
    const int a = std::countr_zero(x);
    const int s = std::countr_zero(t);
    if (s < a) {
        return std::nullopt;
    }
    const int forcedBits = m - s;
    const uint64_t oddPart = ((t >> s) * InverseOf(x >> a)) & LowBitsMask(forcedBits);
    // y = 2^(s - a) * y' is fixed modulo 2^(m - a).
    const int yBits = m - a;
    std::optional<uint64_t> y = EndCandidate(oddPart << (s - a), yBits, atOrAbove127);
    for (int tries = 0; y && tries < 16; ++tries) {
        const Words p = FullProduct(x, *y);
        const bool top = (p.high >> 63) != 0;
        const uint64_t truncated = top ? p.high : (p.high << 1) | (p.low >> 63);
        if (top == atOrAbove127 && ((truncated & 1) != 0) == oddLastPlace) {
            return Product{x, *y, truncated};
        }
        if (yBits >= 64) {
            break;
        }
        const uint64_t step = uint64_t{1} << yBits;
        if (atOrAbove127 ? *y - step < IntegerBit || *y < step : *y + step < *y) {
            break;
        }
        *y = atOrAbove127 ? *y - step : *y + step;
    }
    return std::nullopt;
}

// Whether some y gives x * y the bits t below its last place: an odd t needs
// an odd x, and an exact half with an odd x needs y = 2^63 at or above 2^127,
// where the product lies below 2^127 after all, or y = 3 * 2^62 below it,
// where the product stays below 2^127 only for x < 2^65 / 3.
bool CanHaveBitsBelow(uint64_t x, bool atOrAbove127, int d) {
    const int a = std::countr_zero(x);
    if (d != 0) {
        return a == 0;
    }
    return a != 0 || (!atOrAbove127 && x < 0xAAAAAAAAAAAAAAABull);
}

// Two exponent fields in the normal range whose sum is `sum`.
std::pair<uint16_t, uint16_t> FieldsSumming(int sum) {
    const int first = sum / 2;
    const int second = sum - first;
    EXPECT_TRUE(first >= 1 && first <= 0x7FFE && second >= 1 && second <= 0x7FFE) << sum;
    return {static_cast<uint16_t>(first), static_cast<uint16_t>(second)};
}

// The product of a and b against the exact model, with the significand the
// model rounds to when it is in the normal range.
Result ExactProduct(Extended a, Extended b) {
    const testing::ExactValue va = ExactOf(a), vb = ExactOf(b);
    return ExactResult(va.significand * vb.significand, ExactInteger(1), va.power + vb.power, va.negative != vb.negative);
}

TEST(SoftRoundingBoundaries, ProductsWithBitsBesideHalfBelowTheLastPlace) {
    const uint64_t factors[] = {
        0xA000000000000001ull, 0xAAAAAAAAAAAAAAABull, 0xB504F333F9DE6485ull, 0xC90FDAA22168C235ull,  // odd
        0xB504F333F9DE6486ull, 0xC90FDAA22168C238ull, 0xD555555500000000ull, 0xC000000000000000ull,  // 2^1, 2^3, 2^32, 2^62
    };
    int sign = 0;
    for (const uint64_t seed : factors) {
        const int a = std::countr_zero(seed);
        for (const bool atOrAbove127 : {true, false}) {
            for (const int d : {-1, 0, 1}) {
                if (!CanHaveBitsBelow(seed, atOrAbove127, d)) {
                    continue;
                }
                for (const bool oddLastPlace : {false, true}) {
                    std::optional<Product> built;
                    uint64_t x = seed;
                    for (int attempt = 0; attempt < 64 && !built && (x & IntegerBit) != 0; ++attempt) {
                        built = ProductWithBitsBelow(x, atOrAbove127, d, oddLastPlace);
                        x = x - (uint64_t{2} << a);
                    }
                    ASSERT_TRUE(built) << std::hex << "factor " << seed << " d " << d << " at or above 2^127 "
                                       << atOrAbove127 << " odd " << oddLastPlace;
                    const Product& c = *built;
                    const bool roundsUp = d > 0 || (d == 0 && oddLastPlace);
                    const std::string name = Hex(X(0x3FFF, c.x)) + " * " + Hex(X(0x3FFF, c.y));
                    for (const int exponent : ResultExponents) {
                        const auto [ea, eb] = FieldsSumming(exponent + ExponentBias - (atOrAbove127 ? 1 : 0));
                        const bool negative = (++sign & 1) != 0;
                        const Extended xa = X(static_cast<uint16_t>(ea | (negative ? 0x8000 : 0)), c.x);
                        const Extended xb = X(eb, c.y);
                        const Result expected = ExactProduct(xa, xb);
                        // The construction against the exact model: the direction of the rounding.
                        if (exponent >= 1) {
                            ASSERT_EQ(expected.value.Significand(), c.truncated + roundsUp) << name;
                        }
                        EXPECT_TRUE(GivesInEveryForm(Operation::Multiply, xa, xb, expected))
                            << "result exponent " << exponent;
                    }
                }
            }
        }
    }
}

// The significand of all ones, below 2^127, with half a unit below it and
// one unit of the product less and more: the product 2^127 - 2^62 + d. Its
// factor pairs within [2^63, 2^64) were found by factoring that number. All
// ones is odd, so the tie rounds up, as more than half does, into the next
// power of two: at the top of the range that overflows, and at the bottom
// the value is then not tiny after rounding, so no underflow is flagged.
// One unit less than half keeps all ones, which is tiny, and only the
// denormal's own rounding carries it to the smallest normal: that is
// flagged.
TEST(SoftRoundingBoundaries, ProductsOfAllOnesBesideHalfAtTheEndsOfTheRange) {
    const struct {
        int d;
        uint64_t x, y;
        Result atTheTop, atTheBottom;  // exponent 7FFE and 0 before rounding
    } rows[] = {
        {-1, 0xAFBF3A1175268113ull, 0xBA732A1B77F28EE5ull, {X(0x7FFE, Ones), P}, {X(0x0001, IntegerBit), U | P}},
        {0, 0x8004002001000800ull, 0xFFF8000000000000ull, {PositiveInfinity, O | P}, {X(0x0001, IntegerBit), P}},
        {1, 0x8834B3A6FA63EA13ull, 0xF093B6E6DC7A701Bull, {PositiveInfinity, O | P}, {X(0x0001, IntegerBit), P}},
    };
    for (const auto& row : rows) {
        ExactInteger wanted = ExactInteger(1).ShiftedLeft(127);
        wanted.Subtract(ExactInteger(1).ShiftedLeft(62));
        if (row.d < 0) {
            wanted.Subtract(ExactInteger(1));
        } else {
            wanted.Add(static_cast<uint32_t>(row.d));
        }
        ASSERT_EQ(CompareExact(ExactInteger(row.x) * ExactInteger(row.y), wanted), 0) << row.d;
        for (const int exponent : {0x7FFE, 0, 0x3FFF, 1, -1}) {
            const auto [ea, eb] = FieldsSumming(exponent + ExponentBias);
            const Extended a = X(ea, row.x), b = X(eb, row.y);
            const Result expected = ExactProduct(a, b);
            if (exponent == 0x7FFE || exponent == 0) {
                const Result& listed = exponent == 0 ? row.atTheBottom : row.atTheTop;
                ASSERT_TRUE(SameBits(expected.value, listed.value) && expected.flags == listed.flags)
                    << row.d << ": exact " << Describe(expected) << ", listed " << Describe(listed);
            }
            EXPECT_TRUE(GivesInEveryForm(Operation::Multiply, a, b, expected)) << "result exponent " << exponent;
        }
    }
}

// ---------------------------------------------------------------------------
// Square root.
//
// For the unbiased exponent e and the significand s the radicand is
// N = s * 2^63 when e is even and s * 2^64 when it is odd, in [2^126, 2^128),
// and the root's significand is sqrt(N) rounded. With q = floor(sqrt(N)) and
// N = q^2 + q + c (so -q <= c <= q), sqrt(N) lies above the midpoint q + 1/2
// exactly when N > q^2 + q + 1/4, that is when c >= 1, by about
// (c - 1/4) / (2q + 1). It is never exactly there: that needs
// 4N = (2q + 1)^2, an even number equal to an odd one. Nor is c ever odd, N
// and q^2 + q being even; so the radicands nearest the midpoint are c = 0
// (just below it) and c = 2 (just above), then c = -2 and c = 4.
//
// A case is built from c: the radicand's 63 or 64 zero bits make
// q^2 + q + c = 0 modulo 2^k, and as the derivative 2q + 1 is odd, each
// solution modulo 2 (q = 0 and q = 1) lifts to exactly one modulo 2^k, one
// bit at a time. Of the roots in [2^63, 2^64) they give, those whose radicand
// lies within its placing are the cases (for some c only one placing has
// one). Besides the nearest c, c = 2^50 to 2^52 puts the root 2^-15 to 2^-12
// units from the midpoint, on both sides of where the software's rounding
// passes from the exact remainder's decision to its estimate's.

// The solution modulo 2^k of q^2 + q + c = 0 (c even) that is `start` modulo 2.
uint64_t LiftedRoot(int64_t c, uint64_t start, int k) {
    uint64_t q = start;
    for (int bit = 1; bit < k; ++bit) {
        const uint64_t f = q * q + q + static_cast<uint64_t>(c);  // zero below `bit`
        if (((f >> bit) & 1) != 0) {
            q += uint64_t{1} << bit;
        }
    }
    return q;
}

TEST(SoftRoundingBoundaries, SquareRootsBesideTheMidpoint) {
    constexpr int64_t Far = int64_t{1} << 50;
    for (const int64_t c : {-4 * Far, -2 * Far, -Far, int64_t{-8}, int64_t{-6}, int64_t{-4}, int64_t{-2}, int64_t{0},
                            int64_t{2}, int64_t{4}, int64_t{6}, int64_t{8}, Far, 2 * Far, 4 * Far}) {
        bool any = false;
        for (const int k : {63, 64}) {
            for (const uint64_t start : {uint64_t{0}, uint64_t{1}}) {
                const uint64_t q = LiftedRoot(c, start, k) | (k == 63 ? IntegerBit : 0);
                if ((q & IntegerBit) == 0) {
                    continue;
                }
                const Words squarePlusRoot = Plus(FullProduct(q, q), q);
                const Words n = c >= 0 ? Plus(squarePlusRoot, static_cast<uint64_t>(c))
                                       : Minus(squarePlusRoot, static_cast<uint64_t>(-c));
                const bool inPlacing = k == 64 ? (n.high >> 63) != 0 : (n.high >> 62) == 1;
                if (!inPlacing) {
                    continue;
                }
                any = true;
                ASSERT_EQ(k == 64 ? n.low : n.low << 1, 0u) << "c " << c;
                const uint64_t s = k == 64 ? n.high : (n.high << 1) | (n.low >> 63);
                // The construction against exact arithmetic: q is the root,
                // and sqrt(N) lies above q + 1/2 exactly when c > 0.
                const ExactInteger radicand = ExactInteger(s).ShiftedLeft(k);
                ExactInteger next(q);
                next.Add(1);
                ExactInteger twiceNext = ExactInteger(q).ShiftedLeft(1);
                twiceNext.Add(1);
                const std::string name = "c " + std::to_string(c) + ", " + Hex(X(0x3FFF, s));
                ASSERT_LT(CompareExact(ExactInteger(q) * ExactInteger(q), radicand), 0) << name;
                ASSERT_LT(CompareExact(radicand, next * next), 0) << name;
                const int side = CompareExact(radicand.ShiftedLeft(2), twiceNext * twiceNext);
                ASSERT_NE(side, 0) << name;
                ASSERT_EQ(side > 0, c > 0) << name;
                const uint64_t root = q + (side > 0 ? 1 : 0);
                // Even exponents in the middle and at both ends of the range, or odd ones.
                const uint16_t fields[2][3] = {{0x3FFF, 0x0001, 0x7FFD}, {0x4000, 0x0002, 0x7FFE}};
                for (const uint16_t field : fields[k - 63]) {
                    // sqrt(s * 2^(e - 63)) = sqrt(N) * 2^((e - 63 - k) / 2).
                    const int e = field - ExponentBias;
                    const int rootField = (e - 63 - k) / 2 + 63 + ExponentBias;
                    const Result expected{X(static_cast<uint16_t>(rootField), root), P};
                    EXPECT_TRUE(GivesInEveryForm(Operation::SquareRoot, X(field, s), X(field, s), expected)) << name;
                }
            }
        }
        EXPECT_TRUE(any) << "no radicand for c " << c;
    }
}

}  // namespace
}  // namespace tolve::rounding_boundaries
