// The one rounding step of the software arithmetic: an exact result given as
// sign, biased exponent (unbounded), a 64-bit significand and the 64 bits
// below it is rounded to nearest with ties to even and packed, and the
// precision, underflow and overflow flags are found.
#pragma once

#include <cstdint>

#include "base/fp_outcome.h"

namespace tolve::soft::detail {

constexpr uint64_t HalfUnit = 0x8000000000000000ull;

constexpr Extended Pack(bool sign, uint32_t exponentField, uint64_t significand) {
    return Extended::FromFields(static_cast<uint16_t>((sign ? 0x8000u : 0u) | exponentField), significand);
}

constexpr bool RoundsUp(uint64_t significand, uint64_t extra) {
    return extra > HalfUnit || (extra == HalfUnit && (significand & 1));
}

// Results outside the normal range. Overflow delivers the infinity. Below the
// range the significand is shifted into a denormal (which may round up to the
// smallest normal). Underflow is flagged as the x87 unit does with the
// exception masked: only when the result is inexact and also tiny after
// rounding, that is, when rounding to 64 bits with an unbounded exponent would
// still leave it below the smallest normal.
[[gnu::cold, gnu::noinline]] inline FpOutcome RoundPackOutOfRange(bool sign, int32_t exponent, uint64_t significand,
                                                                  uint64_t extra) {
    if (exponent > 0) {
        return {Pack(sign, 0x7FFF, IntegerBit), fpflag::Overflow | fpflag::Precision};
    }
    const bool tinyAfterRounding = !(exponent == 0 && significand == ~0ull && extra >= HalfUnit);
    const uint32_t shift = static_cast<uint32_t>(1 - exponent);
    uint64_t sig = 0;
    uint64_t rest = 0;
    if (shift < 64) {
        sig = significand >> shift;
        rest = (significand << (64 - shift)) | (extra >> shift) | ((extra << (64 - shift)) != 0);
    } else if (shift == 64) {
        rest = significand | (extra != 0);
    } else if (shift < 128) {
        rest = (significand >> (shift - 64)) | ((significand << (128 - shift)) != 0) | (extra != 0);
    } else {
        rest = (significand | extra) != 0;
    }
    if (rest == 0) {
        return {Pack(sign, 0, sig), 0};
    }
    sig += RoundsUp(sig, rest);
    const uint8_t flags = fpflag::Precision | (tinyAfterRounding ? fpflag::Underflow : 0);
    return {Pack(sign, (sig & IntegerBit) ? 1u : 0u, sig), flags};
}

// significand must have its integer bit set.
inline FpOutcome RoundPack(bool sign, int32_t exponent, uint64_t significand, uint64_t extra) {
    if (static_cast<uint32_t>(exponent - 1) >= static_cast<uint32_t>(0x7FFE)) [[unlikely]] {
        return RoundPackOutOfRange(sign, exponent, significand, extra);
    }
    if (extra == 0) {
        return {Pack(sign, static_cast<uint32_t>(exponent), significand), 0};
    }
    if (RoundsUp(significand, extra)) {
        ++significand;
        if (significand == 0) {
            significand = IntegerBit;
            ++exponent;
            if (exponent == 0x7FFF) {
                return {Pack(sign, 0x7FFF, IntegerBit), fpflag::Overflow | fpflag::Precision};
            }
        }
    }
    return {Pack(sign, static_cast<uint32_t>(exponent), significand), fpflag::Precision};
}

}  // namespace tolve::soft::detail
