// The software arithmetic on the cases where the x87 unit's choices are not
// those of plain IEEE arithmetic: non-canonical encodings, which NaN wins,
// and when underflow is flagged. Expected values were taken from the x87
// unit of the build machine; these tests also run where there is none.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "runtime/software/soft_arithmetic.h"

namespace tolve {
namespace {

constexpr Extended X(uint16_t signExponent, uint64_t significand) {
    return Extended::FromFields(signExponent, significand);
}

constexpr Extended Unnormal = X(0x3FFF, 0x4000000000000000ull);
constexpr Extended PseudoInfinity = X(0x7FFF, 0);
constexpr Extended PseudoNaN = X(0x7FFF, 0x4000000000000001ull);
constexpr Extended PseudoDenormal = X(0x0000, 0x8000000000000001ull);
constexpr Extended QuietNaN1 = X(0x7FFF, 0xC000000000000001ull);
constexpr Extended QuietNaN5 = X(0x7FFF, 0xC000000000000005ull);
constexpr Extended SignallingNaN1 = X(0x7FFF, 0x8000000000000001ull);
constexpr Extended SignallingNaN9 = X(0x7FFF, 0x8000000000000009ull);
constexpr Extended Half = X(0x3FFE, IntegerBit);
constexpr Extended MinNormal = X(0x0001, IntegerBit);
constexpr Extended MinDenormal = X(0x0000, 1);

enum class Binary { Add, Subtract, Multiply, Divide };

struct BinaryCase {
    const char* name;
    Binary op;
    Extended a, b, result;
    uint8_t flags;
};

FpOutcome Apply(Binary op, Extended a, Extended b) {
    switch (op) {
        case Binary::Add:
            return soft::Add(a, b);
        case Binary::Subtract:
            return soft::Subtract(a, b);
        case Binary::Multiply:
            return soft::Multiply(a, b);
        case Binary::Divide:
            return soft::Divide(a, b);
    }
    return {};
}

constexpr uint8_t I = fpflag::Invalid, Z = fpflag::ZeroDivide, O = fpflag::Overflow, U = fpflag::Underflow,
                  P = fpflag::Precision;

const BinaryCase BinaryCases[] = {
    // Unsupported encodings are invalid, even beside a NaN.
    {"unnormal + 1", Binary::Add, Unnormal, One, DefaultNaN, I},
    {"1 * unnormal", Binary::Multiply, One, Unnormal, DefaultNaN, I},
    {"pseudo-infinity + 1", Binary::Add, PseudoInfinity, One, DefaultNaN, I},
    {"pseudo-NaN / quiet NaN", Binary::Divide, PseudoNaN, QuietNaN5, DefaultNaN, I},
    {"signalling NaN - unnormal", Binary::Subtract, SignallingNaN1, Unnormal, DefaultNaN, I},
    // A pseudo-denormal is the number with exponent 1.
    {"pseudo-denormal + 0", Binary::Add, PseudoDenormal, PositiveZero, X(0x0001, 0x8000000000000001ull), 0},
    {"pseudo-denormal + itself", Binary::Add, PseudoDenormal, PseudoDenormal, X(0x0002, 0x8000000000000001ull), 0},
    {"pseudo-denormal - itself", Binary::Subtract, PseudoDenormal, PseudoDenormal, PositiveZero, 0},
    {"pseudo-denormal / itself", Binary::Divide, PseudoDenormal, PseudoDenormal, One, 0},
    {"pseudo-denormal / 0", Binary::Divide, PseudoDenormal, PositiveZero, PositiveInfinity, Z},
    // NaN against NaN: quiet beats signalling, then the larger significand,
    // then the positive sign.
    {"quiet NaNs, larger wins", Binary::Add, QuietNaN1, Negated(QuietNaN5), Negated(QuietNaN5), 0},
    {"quiet NaNs, equal, positive wins", Binary::Multiply, Negated(QuietNaN5), QuietNaN5, QuietNaN5, 0},
    {"signalling loses to quiet", Binary::Add, SignallingNaN9, QuietNaN1, QuietNaN1, I},
    {"signalling NaNs, larger wins", Binary::Divide, SignallingNaN1, SignallingNaN9, X(0x7FFF, 0xC000000000000009ull), I},
    {"signalling NaNs, equal, positive wins", Binary::Add, Negated(SignallingNaN1), SignallingNaN1, QuietNaN1, I},
    {"subtract keeps the NaN's sign", Binary::Subtract, One, QuietNaN5, QuietNaN5, 0},
    {"signalling NaN times infinity", Binary::Multiply, Negated(SignallingNaN1), PositiveInfinity, Negated(QuietNaN1), I},
    // Invalid operations and division by zero.
    {"inf - inf", Binary::Subtract, PositiveInfinity, PositiveInfinity, DefaultNaN, I},
    {"0 * -inf", Binary::Multiply, PositiveZero, NegativeInfinity, DefaultNaN, I},
    {"0 / -0", Binary::Divide, PositiveZero, NegativeZero, DefaultNaN, I},
    {"-1 / 0", Binary::Divide, Negated(One), PositiveZero, NegativeInfinity, Z},
    {"-1 / -0", Binary::Divide, Negated(One), NegativeZero, PositiveInfinity, Z},
    // Signed zeros.
    {"-0 + -0", Binary::Add, NegativeZero, NegativeZero, NegativeZero, 0},
    {"-0 - -0", Binary::Subtract, NegativeZero, NegativeZero, PositiveZero, 0},
    {"1 - 1", Binary::Subtract, One, One, PositiveZero, 0},
    // Underflow is flagged only for an inexact result that is tiny after rounding.
    {"tiny and exact", Binary::Multiply, MinNormal, Half, X(0x0000, 0x4000000000000000ull), 0},
    {"tiny and inexact", Binary::Multiply, X(0x0001, 0x8000000000000001ull), Half, X(0x0000, 0x4000000000000000ull), U | P},
    {"tiny before rounding only", Binary::Multiply, X(0x0001, 0xFFFFFFFFFFFFFFFEull), X(0x3FFE, 0x8000000000000001ull),
     MinNormal, P},
    {"rounds up to the smallest normal", Binary::Multiply, X(0x0001, 0xFFFFFFFFFFFFFFFFull), Half, MinNormal, U | P},
    {"half the smallest denormal, ties to zero", Binary::Divide, MinDenormal, Two, PositiveZero, U | P},
    // The bit shifted out into the denormal is exactly half a unit; what lies
    // below it makes the result round up, away from the even neighbour.
    {"denormal shift over lost bits", Binary::Multiply, X(0x0001, 0x8000000000000001ull),
     X(0x3FFE, 0x8000000000000004ull), X(0x0000, 0x4000000000000003ull), U | P},
    // The same where a carry out of the sum shifts it one place to the right.
    {"carry shift over lost bits", Binary::Add, X(0x3FFF, 0xC000000000000001ull), X(0x3FFE, 0x8000000000000001ull),
     X(0x4000, 0x8000000000000001ull), P},
    // The roads of addition and subtraction: an operand wholly below the
    // other's last place, the difference of operands one place apart or
    // less, which may cancel any number of bits, and two places apart,
    // which loses one place at most.
    {"64 places apart: all below the last place", Binary::Add, X(0x3FFF, 0x8000000000000001ull),
     X(0x3FBF, 0xFFFFFFFFFFFFFFFFull), X(0x3FFF, 0x8000000000000002ull), P},
    {"65 places apart, a quarter and a bit", Binary::Add, X(0x3FFF, 0x8000000000000000ull),
     X(0x3FBE, 0x8000000000000001ull), X(0x3FFF, 0x8000000000000000ull), P},
    {"65 places apart, a quarter", Binary::Add, X(0x3FFF, 0x8000000000000001ull), X(0x3FBE, 0x8000000000000000ull),
     X(0x3FFF, 0x8000000000000001ull), P},
    {"far below, one place lost", Binary::Subtract, X(0x3FFF, 0x8000000000000000ull), X(0x3FBE, 0x8000000000000001ull),
     X(0x3FFE, 0xFFFFFFFFFFFFFFFFull), P},
    {"far below, beyond 128 places", Binary::Subtract, X(0x3FFF, 0x8000000000000000ull),
     X(0x3F00, 0xC000000000000000ull), X(0x3FFF, 0x8000000000000000ull), P},
    {"one place apart, the high word cancels", Binary::Subtract, X(0x3FFF, 0x8000000000000000ull),
     X(0x3FFE, 0xFFFFFFFFFFFFFFFFull), X(0x3FBF, 0x8000000000000000ull), 0},
    {"same exponent, the smaller first", Binary::Subtract, X(0x3FFF, 0x8000000000000001ull),
     X(0x3FFF, 0x8000000000000003ull), X(0xBFC1, 0x8000000000000000ull), 0},
    {"one place apart, eight bits cancel", Binary::Subtract, X(0x3FFF, 0x8000000000000000ull),
     X(0x3FFE, 0xFF00000000000001ull), X(0x3FF6, 0xFFFFFFFFFFFFFF00ull), 0},
    {"two places apart, one place lost", Binary::Subtract, X(0x3FFF, 0x8000000000000000ull),
     X(0x3FFD, 0xFFFFFFFFFFFFFFFFull), X(0x3FFE, 0x8000000000000000ull), P},
    {"two places apart, no place lost", Binary::Subtract, X(0x3FFF, 0xC000000000000000ull),
     X(0x3FFD, 0xFFFFFFFFFFFFFFFFull), X(0x3FFF, 0x8000000000000000ull), P},
    // Products exactly halfway, at or above 2^127 and below it (one place
    // to the left), with an even and with an odd last place.
    {"product at 2^127 or above, tie to even", Binary::Multiply, X(0x3FFF, 0xFFFFFFFF80000000ull),
     X(0x3FFF, 0xFFFFFFFF00000000ull), X(0x4000, 0xFFFFFFFE80000000ull), P},
    {"product at 2^127 or above, tie to even, odd", Binary::Multiply, X(0x3FFF, 0xFFFFFFFE80000000ull),
     X(0x3FFF, 0xFFFFFFFF00000000ull), X(0x4000, 0xFFFFFFFD80000002ull), P},
    {"product below 2^127, tie to even", Binary::Multiply, X(0x3FFF, 0x8000000080000000ull),
     X(0x3FFF, 0x8000000080000000ull), X(0x3FFF, 0x8000000100000000ull), P},
    {"product below 2^127, tie to even, odd", Binary::Multiply, X(0x3FFF, 0x8000000080000000ull),
     X(0x3FFF, 0x8000000180000000ull), X(0x3FFF, 0x8000000200000002ull), P},
    // Below 2^127 the low word's top bit is the last place, not the
    // rounding bit: here it is set and nothing lies below it.
    {"product below 2^127, exact, the last place in the low word", Binary::Multiply,
     X(0x3FFF, 0x8000000000000001ull), X(0x3FFF, IntegerBit), X(0x3FFF, 0x8000000000000001ull), 0},
    {"product below 2^127, a little below the last place", Binary::Multiply, X(0x3FFF, 0x8000000000000001ull),
     X(0x3FFF, 0x8000000000000002ull), X(0x3FFF, 0x8000000000000003ull), P},
    // Overflow delivers infinity.
    {"overflow by product", Binary::Multiply, X(0x7FFE, 0xFFFFFFFFFFFFFFFFull), X(0x3FFF, 0xC000000000000000ull),
     PositiveInfinity, O | P},
    {"overflow by rounding", Binary::Add, X(0x7FFE, 0xFFFFFFFFFFFFFFFFull), X(0x7FBE, IntegerBit), PositiveInfinity,
     O | P},
    {"just below overflow", Binary::Add, X(0x7FFE, 0xFFFFFFFFFFFFFFFFull), X(0x7FBD, 0xFFFFFFFFFFFFFFFFull),
     X(0x7FFE, 0xFFFFFFFFFFFFFFFFull), P},
};

TEST(SoftArithmetic, BinaryEdgeCases) {
    for (const BinaryCase& c : BinaryCases) {
        const FpOutcome r = Apply(c.op, c.a, c.b);
        EXPECT_TRUE(SameBits(r.value, c.result)) << c.name << ": " << std::hex << r.value.SignExponent() << ":"
                                                 << r.value.Significand();
        EXPECT_EQ(r.flags, c.flags) << c.name;
    }
}

struct UnaryCase {
    const char* name;
    FpOutcome (*op)(Extended);
    Extended a, result;
    uint8_t flags;
};

const UnaryCase UnaryCases[] = {
    {"sqrt unnormal", soft::SquareRoot, Unnormal, DefaultNaN, I},
    {"sqrt -0", soft::SquareRoot, NegativeZero, NegativeZero, 0},
    {"sqrt -denormal", soft::SquareRoot, X(0x8000, 1), DefaultNaN, I},
    {"sqrt -quiet NaN", soft::SquareRoot, Negated(QuietNaN1), Negated(QuietNaN1), 0},
    {"sqrt signalling NaN", soft::SquareRoot, SignallingNaN9, X(0x7FFF, 0xC000000000000009ull), I},
    {"sqrt pseudo-denormal", soft::SquareRoot, PseudoDenormal, X(0x2000, IntegerBit), P},
    {"sqrt smallest denormal", soft::SquareRoot, MinDenormal, X(0x1FE0, 0xB504F333F9DE6484ull), P},
    {"sqrt 4", soft::SquareRoot, X(0x4001, IntegerBit), Two, 0},
    {"round pseudo-NaN", soft::RoundToInteger, PseudoNaN, DefaultNaN, I},
    {"round pseudo-denormal", soft::RoundToInteger, PseudoDenormal, PositiveZero, P},
    {"round -denormal", soft::RoundToInteger, X(0x8000, 1), NegativeZero, P},
    {"round -0.5", soft::RoundToInteger, Negated(Half), NegativeZero, P},
    {"round -0.5 and a bit", soft::RoundToInteger, X(0xBFFE, 0x8000000000000001ull), Negated(One), P},
    {"round 2.5", soft::RoundToInteger, X(0x4000, 0xA000000000000000ull), Two, P},
    {"round 2^63 - 0.5", soft::RoundToInteger, X(0x403D, 0xFFFFFFFFFFFFFFFFull), X(0x403E, IntegerBit), P},
    {"round -inf", soft::RoundToInteger, NegativeInfinity, NegativeInfinity, 0},
};

TEST(SoftArithmetic, UnaryEdgeCases) {
    for (const UnaryCase& c : UnaryCases) {
        const FpOutcome r = c.op(c.a);
        EXPECT_TRUE(SameBits(r.value, c.result)) << c.name << ": " << std::hex << r.value.SignExponent() << ":"
                                                 << r.value.Significand();
        EXPECT_EQ(r.flags, c.flags) << c.name;
    }
}

TEST(SoftArithmetic, ComparisonEdgeCases) {
    const struct {
        const char* name;
        Extended a, b;
        FpOrder order;
        uint8_t signallingFlags, quietFlags;
    } cases[] = {
        {"quiet NaN", QuietNaN1, One, FpOrder::Unordered, I, 0},
        {"signalling NaN", One, SignallingNaN1, FpOrder::Unordered, I, I},
        {"unnormal", Unnormal, One, FpOrder::Unordered, I, I},
        {"pseudo-NaN beside quiet NaN", PseudoNaN, QuietNaN1, FpOrder::Unordered, I, I},
        {"zeros", PositiveZero, NegativeZero, FpOrder::Equal, 0, 0},
        {"pseudo-denormal equals its normal", X(0x0000, IntegerBit), MinNormal, FpOrder::Equal, 0, 0},
        {"negative pseudo-denormal", X(0x8000, IntegerBit), X(0x8001, 0x8000000000000001ull), FpOrder::Greater, 0, 0},
        {"denormal above zero", MinDenormal, PositiveZero, FpOrder::Greater, 0, 0},
        {"-inf below inf", NegativeInfinity, PositiveInfinity, FpOrder::Less, 0, 0},
        {"-1 above -2", Negated(One), Negated(Two), FpOrder::Greater, 0, 0},
    };
    for (const auto& c : cases) {
        const FpComparison s = soft::Compare(c.a, c.b);
        const FpComparison q = soft::CompareQuiet(c.a, c.b);
        EXPECT_EQ(s.order, c.order) << c.name;
        EXPECT_EQ(q.order, c.order) << c.name;
        EXPECT_EQ(s.flags, c.signallingFlags) << c.name;
        EXPECT_EQ(q.flags, c.quietFlags) << c.name;
    }
}

TEST(SoftArithmetic, ToInt64EdgeCases) {
    constexpr int64_t Indefinite = std::numeric_limits<int64_t>::min();
    const struct {
        const char* name;
        Extended a;
        int64_t value;
        uint8_t flags;
    } cases[] = {
        {"-2^63", X(0xC03E, IntegerBit), Indefinite, 0},
        {"2^63", X(0x403E, IntegerBit), Indefinite, I},
        {"-2^63 - 1", X(0xC03E, 0x8000000000000001ull), Indefinite, I},
        {"2^63 - 0.5 rounds out of range", X(0x403D, 0xFFFFFFFFFFFFFFFFull), Indefinite, I},
        {"-1.5", X(0xBFFF, 0xC000000000000000ull), -2, P},
        {"-0.5", Negated(Half), 0, P},
        {"pseudo-denormal", PseudoDenormal, 0, P},
        {"unnormal", Unnormal, Indefinite, I},
        {"infinity", PositiveInfinity, Indefinite, I},
        {"quiet NaN", QuietNaN1, Indefinite, I},
    };
    for (const auto& c : cases) {
        const FpInteger r = soft::ToInt64(c.a);
        EXPECT_EQ(r.value, c.value) << c.name;
        EXPECT_EQ(r.flags, c.flags) << c.name;
    }
}

}  // namespace
}  // namespace tolve
