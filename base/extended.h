// The 80-bit extended real: the one real type of the program.
#pragma once

#include <bit>
#include <cstdint>

namespace tolve {

// Sign, 15-bit exponent biased by 16383 and a 64-bit significand with an
// explicit integer bit, stored in 10 bytes, least significant byte first:
// bytes 0 to 7 the significand, bytes 8 and 9 the exponent with the sign in
// the top bit. The bytes are the same on every host, whatever its own byte
// order: each field holds its value's bytes least significant first, which
// is the value itself on a little-endian host and the value byte-swapped on
// a big-endian one. The fields are read and written only through the
// functions below.
struct __attribute__((packed)) Extended {
    static constexpr Extended FromFields(uint16_t signExponent, uint64_t significand) {
        Extended e{};
        e.significand_ = LittleEndian(significand);
        e.signExponent_ = LittleEndian(signExponent);
        return e;
    }

    constexpr uint64_t Significand() const { return LittleEndian(significand_); }
    constexpr uint16_t SignExponent() const { return LittleEndian(signExponent_); }

    constexpr bool Sign() const { return (SignExponent() & 0x8000u) != 0; }
    constexpr uint16_t ExponentField() const { return SignExponent() & 0x7FFFu; }

    friend constexpr bool SameBits(Extended a, Extended b) {
        return a.significand_ == b.significand_ && a.signExponent_ == b.signExponent_;
    }

private:
    // The same word least significant byte first, or back: nothing on a
    // little-endian host, a byte swap on a big-endian one.
    static constexpr uint64_t LittleEndian(uint64_t word) {
        return std::endian::native == std::endian::big ? __builtin_bswap64(word) : word;
    }
    static constexpr uint16_t LittleEndian(uint16_t word) {
        return std::endian::native == std::endian::big ? __builtin_bswap16(word) : word;
    }

    uint64_t significand_;
    uint16_t signExponent_;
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
    return Extended::FromFields(static_cast<uint16_t>(x.SignExponent() ^ 0x8000u), x.Significand());
}

constexpr Extended Magnitude(Extended x) { return Extended::FromFields(x.ExponentField(), x.Significand()); }

// The tests the arctangent makes on its argument's bits.
constexpr bool IsZeroOrDenormal(Extended x) { return x.ExponentField() == 0; }
constexpr bool IsInfinity(Extended x) { return x.ExponentField() == MaxExponentField && x.Significand() == IntegerBit; }
constexpr bool SignBit(Extended x) { return x.Sign(); }

// The bits of a value: an Extended is its own.
constexpr Extended BitsOf(Extended x) { return x; }

}  // namespace tolve
