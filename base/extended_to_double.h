// An Extended as the host's double: the nearest double, ties to even, as the
// x87 unit stores a value to a double under rounding to nearest. Not used
// by the program's arithmetic, which stays in Extended: it hands values to a
// host that reads doubles (the WebAssembly module's exports).
#pragma once

#include <bit>
#include <cstdint>

#include "base/extended.h"

namespace tolve {

namespace detail {

constexpr uint64_t DoubleSignBit = 0x8000000000000000ull;
constexpr uint64_t DoubleInfinityBits = 0x7FF0000000000000ull;
// The NaN the x87 unit stores for an invalid operand: negative, quiet.
constexpr uint64_t DoubleDefaultNaNBits = 0xFFF8000000000000ull;
constexpr uint64_t DoubleQuietBit = 0x0008000000000000ull;
constexpr uint64_t DoubleFractionMask = 0x000FFFFFFFFFFFFFull;

// The magnitude's bits, for a significand with its integer bit set and the
// value's exponent `exponent` (the value is 1.f times 2 to it). The bits of
// a double grow with its magnitude, the denormals' too, so a rounding up by
// one carries into the exponent where it must: the largest significand
// into the next power of two, the largest denormal into the smallest
// normal, the largest finite double into the infinity.
constexpr uint64_t RoundedMagnitudeBits(int32_t exponent, uint64_t significand) {
    if (exponent > 1023) {
        return DoubleInfinityBits;
    }
    // The double's last place lies `shift` bits above the significand's:
    // 11 for a normal double, more for a denormal one, whose last place is
    // 2 to the -1074.
    const int32_t shift = exponent >= -1022 ? 11 : -1011 - exponent;
    if (shift > 64) {
        return 0;  // below half the smallest denormal
    }
    const uint64_t kept = shift == 64 ? 0 : significand >> shift;
    const uint64_t below = shift == 64 ? significand : significand & ((1ull << shift) - 1);
    const uint64_t half = 1ull << (shift - 1);
    const uint64_t up = (below > half || (below == half && (kept & 1) != 0)) ? 1 : 0;
    if (shift == 11) {
        const uint64_t biased = static_cast<uint64_t>(exponent + 1023);
        return ((biased << 52) | (kept & DoubleFractionMask)) + up;
    }
    return kept + up;
}

}  // namespace detail

constexpr double ToDouble(Extended x) {
    using namespace detail;
    const uint64_t sign = x.Sign() ? DoubleSignBit : 0;
    const uint16_t field = x.ExponentField();
    const uint64_t significand = x.Significand();
    const bool integerBit = (significand & IntegerBit) != 0;
    uint64_t bits;
    if (field == MaxExponentField) {
        if (!integerBit) {
            bits = DoubleDefaultNaNBits;  // a pseudo-infinity or pseudo-NaN
        } else if (significand == IntegerBit) {
            bits = sign | DoubleInfinityBits;
        } else {
            // A NaN keeps its sign and the top of its payload, quieted.
            bits = sign | DoubleInfinityBits | DoubleQuietBit | ((significand >> 11) & DoubleFractionMask);
        }
    } else if (field == 0) {
        // Zero, or a denormal, at most 2 to the -16382: below every double.
        bits = sign;
    } else if (!integerBit) {
        bits = DoubleDefaultNaNBits;  // an unnormal, an invalid operand
    } else {
        bits = sign | RoundedMagnitudeBits(static_cast<int32_t>(field) - ExponentBias, significand);
    }
    return std::bit_cast<double>(bits);
}

}  // namespace tolve
