// Addition and subtraction.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

#include "runtime/software/soft_operand.h"
#include "runtime/software/soft_round_pack.h"
#include "runtime/software/soft_wide.h"

namespace tolve::soft {

namespace detail {

// The smaller significand shifted right by distance, more than 64, as a
// 128-bit fixed-point number (significand in the high word); bits shifted
// out of the low word are jammed into its lowest bit.
[[gnu::cold, gnu::noinline]] inline Wide FarAlignedSignificand(uint64_t significand, uint32_t distance) {
    if (distance < 128) {
        const Wide shifted = ShiftRight(WideOf(significand, 0), distance);
        return WideOf(High(shifted), Low(shifted) | ((significand << (128 - distance)) != 0));
    }
    return WideOf(0, 1);
}

// x + y for two finite operands whose signs, once y's is flipped for a
// subtraction, are signX and signY. The two words of the aligned smaller
// significand and of the result are kept as words: the compiler keeps
// words in registers, where it tends to put a 128-bit value in memory
// between its two uses.
[[gnu::always_inline]] inline Outcome AddFinite(bool signX, int32_t expX, uint64_t sigX, bool signY, int32_t expY, uint64_t sigY) {
    if (expX < expY || (expX == expY && sigX < sigY)) {
        std::swap(signX, signY);
        std::swap(expX, expY);
        std::swap(sigX, sigY);
    }
    const uint32_t distance = static_cast<uint32_t>(expX - expY);
    // The smaller significand shifted right by distance, in two words.
    uint64_t alignedHigh = distance < 64 ? sigY >> (distance & 63) : 0;
    uint64_t alignedLow = distance == 0 ? 0 : sigY << ((64 - distance) & 63);
    if (distance > 64) [[unlikely]] {
        const Wide far = FarAlignedSignificand(sigY, distance);
        alignedHigh = High(far);
        alignedLow = Low(far);
    }
    if (signX == signY) {
        // The larger operand's low word is zero: only the high words add.
        uint64_t high;
        const uint64_t carry = __builtin_add_overflow(sigX, alignedHigh, &high);
        // A carry out of the integer bit takes the sum one place to the
        // right. A carry needs exponents at most 63 apart, so the low word's
        // lowest bit is zero and the shift loses nothing.
        const uint64_t significand = (high >> carry) | (carry << 63);
        const uint64_t below = (alignedLow >> carry) | ((high & carry) << 63);
        return RoundPack(signX, expX + static_cast<int32_t>(carry), significand, below);
    }
    const uint64_t low = 0 - alignedLow;
    const uint64_t high = sigX - alignedHigh - (alignedLow != 0);
    if (high == 0) [[unlikely]] {
        // Exponents at most one apart cancelled the high word: what is left
        // is exact.
        if (low == 0) {
            return {PositiveZero, 0};
        }
        const int shift = std::countl_zero(low);
        return RoundPack(signX, expX - 64 - shift, low << shift, uint64_t{0});
    }
    const int shift = std::countl_zero(high);
    const uint64_t significand = (high << shift) | ((low >> 1) >> (63 - shift));
    return RoundPack(signX, expX - shift, significand, low << shift);
}

// Every operand that is not a normal number: denormals go on as finite
// numbers, zeros, infinities and NaNs are settled here.
[[gnu::cold, gnu::noinline]] inline Outcome AddUnusual(Register a, Register b, bool flipSignOfB) {
    const Operand x = Decode(a);
    const Operand y = Decode(b);
    const bool signY = y.sign != flipSignOfB;
    if (x.kind == Kind::Finite && y.kind == Kind::Finite) {
        return AddFinite(x.sign, x.exponent, x.significand, signY, y.exponent, y.significand);
    }
    if (const auto settled = UnsupportedOrNaN(a, x, b, y)) {
        return *settled;
    }
    if (x.kind == Kind::Infinity) {
        if (y.kind == Kind::Infinity && x.sign != signY) {
            return InvalidOperation();
        }
        return {Pack(x.sign, 0x7FFF, IntegerBit), 0};
    }
    if (y.kind == Kind::Infinity) {
        return {Pack(signY, 0x7FFF, IntegerBit), 0};
    }
    if (x.kind == Kind::Zero && y.kind == Kind::Zero) {
        return {Pack(x.sign && signY, 0, 0), 0};
    }
    if (y.kind == Kind::Zero) {
        return RoundPack(x.sign, x.exponent, x.significand, LostFraction::ExactlyZero);
    }
    return RoundPack(signY, y.exponent, y.significand, LostFraction::ExactlyZero);
}

// The one core of addition and subtraction.
[[gnu::always_inline]] inline Outcome AddSigned(Register a, Register b, bool flipSignOfB) {
    if (IsNormal(a) && IsNormal(b)) [[likely]] {
        return AddFinite(a.sign, static_cast<int32_t>(a.exponent), a.significand, b.sign != flipSignOfB,
                         static_cast<int32_t>(b.exponent), b.significand);
    }
    return AddUnusual(a, b, flipSignOfB);
}

}  // namespace detail

inline FpOutcome Add(Extended a, Extended b) { return detail::Packed(detail::AddSigned(a, b, false)); }

// A NaN b is delivered with its own sign, not the flipped one.
inline FpOutcome Subtract(Extended a, Extended b) { return detail::Packed(detail::AddSigned(a, b, true)); }

}  // namespace tolve::soft
