// Multiplication.
#pragma once

#include <cstdint>

#include "runtime/software/soft_operand.h"
#include "runtime/software/soft_out_of_line.h"
#include "runtime/software/soft_round_pack.h"
#include "runtime/software/soft_wide.h"

namespace tolve::soft {

namespace detail {

// Both operands finite and normalized, as decoded.
[[gnu::always_inline]] inline Outcome MultiplyFinite(bool sign, int32_t expX, uint64_t sigX, int32_t expY,
                                                     uint64_t sigY) {
    // Both significands are in [2^63, 2^64), so the product is in [2^126,
    // 2^128): below 2^127 it goes one place to the left. Which of the two it
    // is depends on the operands' bits, so both are rounded, each as soon as
    // the product is there, and the product's top bit picks one.
    const Wide product = Product(sigX, sigY);
    const uint64_t high = High(product);
    const uint64_t low = Low(product);
    const uint64_t top = high >> 63;
    const uint64_t shiftedHigh = (high << 1) | (low >> 63);
    const uint64_t shiftedLow = low << 1;
    const uint64_t significand = top != 0 ? high : shiftedHigh;
    const uint64_t below = top != 0 ? low : shiftedLow;
    const int32_t exponent = expX + expY - ExponentBias + static_cast<int32_t>(top);
    if (!InRange(exponent)) [[unlikely]] {
        return RoundPack(sign, exponent, significand, below);
    }
    // The last place's bit, which the rounding's tie needs, is low's top bit
    // when the product goes one place to the left: read from low, the
    // rounding does not wait for the shifted high word.
    const uint64_t up = top != 0 ? RoundsUpOnBits(high, low) : RoundsUpOnBits(low >> 63, shiftedLow);
    return RoundInRange(sign, exponent, significand, up, below);
}

[[gnu::cold]] inline Outcome MultiplyUnusual(uint64_t sigA, uint32_t expA, bool signA, uint64_t sigB,
                                             uint32_t expB, bool signB) {
    const Register a(signA, expA, sigA);
    const Register b(signB, expB, sigB);
    const Operand x = Decode(a);
    const Operand y = Decode(b);
    const bool sign = x.sign != y.sign;
    if (x.kind == Kind::Finite && y.kind == Kind::Finite) {
        return MultiplyFinite(sign, x.exponent, x.significand, y.exponent, y.significand);
    }
    if (const auto settled = UnsupportedOrNaN(a, x, b, y)) {
        return *settled;
    }
    if (x.kind == Kind::Infinity || y.kind == Kind::Infinity) {
        if (x.kind == Kind::Zero || y.kind == Kind::Zero) {
            return InvalidOperation();
        }
        return {Pack(sign, 0x7FFF, IntegerBit), 0};
    }
    return {Pack(sign, 0, 0), 0};
}

// The one core of multiplication.
[[gnu::always_inline]] inline Outcome MultiplyCore(Register a, Register b) {
    if (IsNormal(a) && IsNormal(b)) [[likely]] {
        return MultiplyFinite(a.sign != b.sign, static_cast<int32_t>(a.exponent), a.significand,
                              static_cast<int32_t>(b.exponent), b.significand);
    }
    return OutOfLine<MultiplyUnusual>::Call(a.significand, a.exponent, a.sign, b.significand, b.exponent, b.sign);
}

}  // namespace detail

inline FpOutcome Multiply(Extended a, Extended b) { return detail::Packed(detail::MultiplyCore(a, b)); }

}  // namespace tolve::soft
