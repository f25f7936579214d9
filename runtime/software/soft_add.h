// Addition and subtraction.
#pragma once

#include <cstdint>
#include <utility>

#include "runtime/software/soft_operand.h"
#include "runtime/software/soft_round_pack.h"
#include "runtime/software/soft_wide.h"

namespace tolve::soft {

namespace detail {

// The smaller significand shifted right by distance as a 128-bit fixed-point
// number (significand in the high word); bits shifted out of the low word
// are jammed into its lowest bit.
inline Wide AlignedSignificand(uint64_t significand, uint32_t distance) {
    const Wide full = WideOf(significand, 0);
    if (distance <= 64) [[likely]] {
        return ShiftRight(full, distance);
    }
    if (distance < 128) {
        const Wide shifted = ShiftRight(full, distance);
        return WideOf(High(shifted), Low(shifted) | ((significand << (128 - distance)) != 0));
    }
    return WideOf(0, 1);
}

// x + y for two finite operands whose signs, once y's is flipped for a
// subtraction, are signX and signY.
inline Outcome AddFinite(bool signX, int32_t expX, uint64_t sigX, bool signY, int32_t expY, uint64_t sigY) {
    if (expX < expY || (expX == expY && sigX < sigY)) {
        std::swap(signX, signY);
        std::swap(expX, expY);
        std::swap(sigX, sigY);
    }
    const uint32_t distance = static_cast<uint32_t>(expX - expY);
    const Wide smaller = AlignedSignificand(sigY, distance);
    if (signX == signY) {
        // The larger operand's low word is zero: only the high words add.
        uint64_t high;
        const uint64_t carry = __builtin_add_overflow(sigX, High(smaller), &high);
        // A carry out of the integer bit takes the sum one place to the
        // right. A carry needs exponents at most 63 apart, so the low word's
        // lowest bit is zero and the shift loses nothing.
        const uint64_t significand = (high >> carry) | (carry << 63);
        const uint64_t below = (Low(smaller) >> carry) | ((high & carry) << 63);
        return RoundPack(signX, expX + static_cast<int32_t>(carry), significand, below);
    }
    const Wide difference = Difference(WideOf(sigX, 0), smaller);
    if (difference == WideOf(0, 0)) {
        return {PositiveZero, 0};
    }
    const int shift = LeadingZeros(difference);
    const Wide normalized = ShiftLeft(difference, static_cast<uint32_t>(shift));
    return RoundPack(signX, expX - shift, High(normalized), Low(normalized));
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
