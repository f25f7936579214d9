// Division.
#pragma once

#include <cstdint>

#include "runtime/software/soft_operand.h"
#include "runtime/software/soft_round_pack.h"
#include "runtime/software/soft_wide.h"

namespace tolve::soft {

namespace detail {

// Both operands finite and normalized, as decoded.
[[gnu::always_inline]] inline Outcome DivideFinite(bool sign, int32_t expX, uint64_t sigX, int32_t expY,
                                                   uint64_t sigY) {
    // The dividend is placed so that the quotient lies in [2^63, 2^64).
    int32_t exponent = expX - expY + ExponentBias;
    Wide dividend = WideOf(sigX >> 1, sigX << 63);
    if (sigX < sigY) {
        dividend = WideOf(sigX, 0);
        --exponent;
    }
    const auto [quotient, remainder] = QuotientAndRemainder(dividend, sigY);
    // The remainder against half the divisor tells below, at or above half a unit.
    LostFraction lost = LostFraction::ExactlyZero;
    if (remainder != 0) {
        const uint64_t complement = sigY - remainder;
        lost = remainder < complement    ? LostFraction::LessThanHalf
               : remainder == complement ? LostFraction::ExactlyHalf
                                         : LostFraction::MoreThanHalf;
    }
    return RoundPack(sign, exponent, quotient, lost);
}

[[gnu::cold, gnu::noinline]] inline Outcome DivideUnusual(Register a, Register b) {
    const Operand x = Decode(a);
    const Operand y = Decode(b);
    const bool sign = x.sign != y.sign;
    if (x.kind == Kind::Finite && y.kind == Kind::Finite) {
        return DivideFinite(sign, x.exponent, x.significand, y.exponent, y.significand);
    }
    if (const auto settled = UnsupportedOrNaN(a, x, b, y)) {
        return *settled;
    }
    if (x.kind == Kind::Infinity) {
        if (y.kind == Kind::Infinity) {
            return InvalidOperation();
        }
        return {Pack(sign, 0x7FFF, IntegerBit), 0};
    }
    if (y.kind == Kind::Infinity) {
        return {Pack(sign, 0, 0), 0};
    }
    if (y.kind == Kind::Zero) {
        if (x.kind == Kind::Zero) {
            return InvalidOperation();
        }
        return {Pack(sign, 0x7FFF, IntegerBit), fpflag::ZeroDivide};
    }
    return {Pack(sign, 0, 0), 0};
}

// The one core of division.
[[gnu::always_inline]] inline Outcome DivideCore(Register a, Register b) {
    if (IsNormal(a) && IsNormal(b)) [[likely]] {
        return DivideFinite(a.sign != b.sign, static_cast<int32_t>(a.exponent), a.significand,
                            static_cast<int32_t>(b.exponent), b.significand);
    }
    return DivideUnusual(a, b);
}

}  // namespace detail

inline FpOutcome Divide(Extended a, Extended b) { return detail::Packed(detail::DivideCore(a, b)); }

}  // namespace tolve::soft
