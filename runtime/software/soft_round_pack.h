// The one rounding step of the software arithmetic: an exact result given as
// sign, biased exponent (unbounded), a 64-bit significand and the fraction
// lost below it is rounded to nearest with ties to even and packed, and the
// precision, underflow and overflow flags are found.
#pragma once

#include <cstdint>

#include "runtime/software/soft_lost_fraction.h"
#include "runtime/software/soft_out_of_line.h"
#include "runtime/software/soft_register.h"

namespace tolve::soft::detail {

constexpr Register Pack(bool sign, uint32_t exponentField, uint64_t significand) {
    return {sign, exponentField, significand};
}

// Results outside the normal range. Overflow delivers the infinity. Below the
// range the significand is shifted into a denormal (which may round up to the
// smallest normal). Underflow is flagged as the x87 unit does with the
// exception masked: only when the result is inexact and also tiny after
// rounding, that is, when rounding to 64 bits with an unbounded exponent would
// still leave it below the smallest normal.
[[gnu::cold]] inline Outcome RoundPackOutOfRange(bool sign, int32_t exponent, uint64_t significand,
                                                 LostFraction lost) {
    if (exponent > 0) {
        return {Pack(sign, 0x7FFF, IntegerBit), fpflag::Overflow | fpflag::Precision};
    }
    const bool tinyAfterRounding = !(exponent == 0 && significand == ~0ull && RoundsUp(significand, lost));
    const uint32_t shift = static_cast<uint32_t>(1 - exponent);
    uint64_t denormal = shift < 64 ? significand >> shift : 0;
    const LostFraction denormalLost = LostByShift(significand, shift, lost);
    if (denormalLost == LostFraction::ExactlyZero) {
        return {Pack(sign, 0, denormal), 0};
    }
    denormal += RoundsUp(denormal, denormalLost);
    const uint8_t flags = fpflag::Precision | (tinyAfterRounding ? fpflag::Underflow : 0);
    return {Pack(sign, (denormal & IntegerBit) ? 1u : 0u, denormal), flags};
}

constexpr bool InRange(int32_t exponent) {
    return static_cast<uint32_t>(exponent - 1) < static_cast<uint32_t>(0x7FFE);
}

// Rounding to nearest, ties to even, on the bits lost below the last place:
// up when more than half a unit was lost, or exactly half and the last place
// is odd. Made on the bits, without a branch: the direction of a rounding is
// as good as random, and a branch on it would be mispredicted half the time.
constexpr uint64_t RoundsUpOnBits(uint64_t significand, uint64_t bitsBelow) {
    return bitsBelow > HalfUnit - (significand & 1);
}

// The second half of the rounding, for an exponent within the normal range:
// the significand (integer bit set) goes up by `up`, 0 or 1, and `lost`,
// not zero when anything was lost, raises the precision flag. An operation
// that knows the direction sooner than the bits below (the division, from
// its remainder) enters here.
[[gnu::always_inline]] inline Outcome RoundInRange(bool sign, int32_t exponent, uint64_t significand, uint64_t up,
                                                   uint64_t lost) {
    // With the integer bit set and `up` at most 1, the sum wraps only from
    // all ones, to zero: testing for zero lets the addition take the
    // comparison's carry as it is, one step where a carry out of it would
    // have to be turned into a number first.
    uint64_t rounded = significand + up;
    if (rounded == 0) [[unlikely]] {
        // All ones rounded up: the next power of two.
        ++exponent;
        if (exponent == 0x7FFF) {
            return {Pack(sign, 0x7FFF, IntegerBit), fpflag::Overflow | fpflag::Precision};
        }
        rounded = IntegerBit;
    }
    return {Pack(sign, static_cast<uint32_t>(exponent), rounded), 0, lost};
}

// significand must have its integer bit set; bitsBelow are the 64 bits lost
// under its last place as LostFractionOf reads them.
[[gnu::always_inline]] inline Outcome RoundPack(bool sign, int32_t exponent, uint64_t significand, uint64_t bitsBelow) {
    if (!InRange(exponent)) [[unlikely]] {
        return OutOfLine<RoundPackOutOfRange>::Call(sign, exponent, significand, LostFractionOf(bitsBelow));
    }
    return RoundInRange(sign, exponent, significand, RoundsUpOnBits(significand, bitsBelow), bitsBelow);
}

[[gnu::always_inline]] inline Outcome RoundPack(bool sign, int32_t exponent, uint64_t significand, LostFraction lost) {
    return RoundPack(sign, exponent, significand, BitsOf(lost));
}

}  // namespace tolve::soft::detail
