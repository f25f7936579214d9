// The 80-bit extended real: the one real type of the program.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tolve {

// Sign, 15-bit exponent biased by 16383 and a 64-bit significand with an
// explicit integer bit, stored in 10 bytes, least significant byte first:
// bytes 0 to 7 the significand, bytes 8 and 9 the exponent with the sign in
// the top bit. The bytes are the same on every host, whatever its own byte
// order; the fields are read and written only through the functions below,
// which compile to plain loads and stores on a little-endian host.
struct Extended {
    uint8_t bytes[10];

    static constexpr Extended FromFields(uint16_t signExponent, uint64_t significand) {
        Extended e{};
        if (std::is_constant_evaluated()) {
            for (int i = 0; i < 8; ++i) {
                e.bytes[i] = static_cast<uint8_t>(significand >> (8 * i));
            }
            e.bytes[8] = static_cast<uint8_t>(signExponent);
            e.bytes[9] = static_cast<uint8_t>(signExponent >> 8);
            return e;
        }
        const uint64_t low = LittleEndian(significand);
        const uint16_t high = LittleEndian(signExponent);
        std::memcpy(e.bytes, &low, 8);
        std::memcpy(e.bytes + 8, &high, 2);
        return e;
    }

    constexpr uint64_t Significand() const {
        if (std::is_constant_evaluated()) {
            uint64_t significand = 0;
            for (int i = 0; i < 8; ++i) {
                significand |= uint64_t{bytes[i]} << (8 * i);
            }
            return significand;
        }
        uint64_t low;
        std::memcpy(&low, bytes, 8);
        return LittleEndian(low);
    }

    constexpr uint16_t SignExponent() const {
        if (std::is_constant_evaluated()) {
            return static_cast<uint16_t>(bytes[8] | (bytes[9] << 8));
        }
        uint16_t high;
        std::memcpy(&high, bytes + 8, 2);
        return LittleEndian(high);
    }

    constexpr bool Sign() const { return (bytes[9] & 0x80u) != 0; }
    constexpr uint16_t ExponentField() const { return SignExponent() & 0x7FFFu; }

    friend constexpr bool SameBits(Extended a, Extended b) {
        return a.Significand() == b.Significand() && a.SignExponent() == b.SignExponent();
    }

private:
    // A word in the host's order from or to the same word least significant
    // byte first: nothing on a little-endian host, a byte swap on a
    // big-endian one.
    template <typename Word>
    static constexpr Word LittleEndian(Word word) {
        if constexpr (std::endian::native == std::endian::big) {
            if constexpr (sizeof(Word) == 8) {
                return __builtin_bswap64(word);
            } else {
                return __builtin_bswap16(word);
            }
        }
        return word;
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
    return Extended::FromFields(static_cast<uint16_t>(x.SignExponent() ^ 0x8000u), x.Significand());
}

constexpr Extended Magnitude(Extended x) { return Extended::FromFields(x.ExponentField(), x.Significand()); }

// The tests the arctangent makes on its argument's bits.
constexpr bool IsZeroOrDenormal(Extended x) { return x.ExponentField() == 0; }
constexpr bool IsPositiveInfinity(Extended x) { return SameBits(x, PositiveInfinity); }
constexpr bool SignBit(Extended x) { return x.Sign(); }

}  // namespace tolve
