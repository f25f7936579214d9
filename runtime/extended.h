// The 80-bit extended real: the one real type of the program.
#pragma once

#include <cstdint>
#include <cstring>

namespace tolve {

// Sign, 15-bit exponent biased by 16383 and a 64-bit significand with an
// explicit integer bit, stored in 10 bytes, least significant byte first.
struct __attribute__((packed)) Extended {
    uint64_t significand;
    uint16_t signExponent;

    static constexpr Extended FromFields(uint16_t signExponent, uint64_t significand) {
        return Extended{significand, signExponent};
    }

    constexpr bool Sign() const { return (signExponent & 0x8000u) != 0; }
    constexpr uint16_t ExponentField() const { return signExponent & 0x7FFFu; }

    friend constexpr bool SameBits(Extended a, Extended b) {
        return a.significand == b.significand && a.signExponent == b.signExponent;
    }
};

static_assert(sizeof(Extended) == 10, "Extended is stored in exactly 10 bytes");

constexpr uint16_t ExponentBias = 16383;
constexpr uint16_t MaxExponentField = 0x7FFF;
constexpr uint64_t IntegerBit = 0x8000000000000000ull;

constexpr Extended PositiveZero = Extended::FromFields(0x0000, 0);
constexpr Extended NegativeZero = Extended::FromFields(0x8000, 0);
constexpr Extended One = Extended::FromFields(0x3FFF, IntegerBit);
constexpr Extended Two = Extended::FromFields(0x4000, IntegerBit);
constexpr Extended Ten = Extended::FromFields(0x4002, 0xA000000000000000ull);
constexpr Extended PositiveInfinity = Extended::FromFields(0x7FFF, IntegerBit);
constexpr Extended NegativeInfinity = Extended::FromFields(0xFFFF, IntegerBit);
// The NaN the x87 unit produces for an invalid operation.
constexpr Extended DefaultNaN = Extended::FromFields(0xFFFF, 0xC000000000000000ull);

constexpr Extended Negated(Extended x) {
    return Extended::FromFields(static_cast<uint16_t>(x.signExponent ^ 0x8000u), x.significand);
}

constexpr Extended Magnitude(Extended x) {
    return Extended::FromFields(x.ExponentField(), x.significand);
}

// The tests the arctangent makes on its argument's bits.
constexpr bool IsZeroOrDenormal(Extended x) { return x.ExponentField() == 0; }
constexpr bool IsPositiveInfinity(Extended x) { return SameBits(x, PositiveInfinity); }
constexpr bool SignBit(Extended x) { return x.Sign(); }

}  // namespace tolve
