// Division.
#pragma once

#include <cstdint>

#include "runtime/software/soft_operand.h"
#include "runtime/software/soft_round_pack.h"
#include "runtime/software/soft_wide.h"

namespace tolve::soft {

namespace detail {

[[gnu::cold, gnu::noinline]] inline FpOutcome DivideSpecial(Extended a, const Operand& x, Extended b,
                                                           const Operand& y) {
    if (const auto settled = UnsupportedOrNaN(a, x, b, y)) {
        return *settled;
    }
    const bool sign = x.sign != y.sign;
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

}  // namespace detail

inline FpOutcome Divide(Extended a, Extended b) {
    using namespace detail;
    const Operand x = Decode(a);
    const Operand y = Decode(b);
    if (x.kind != Kind::Finite || y.kind != Kind::Finite) [[unlikely]] {
        return DivideSpecial(a, x, b, y);
    }
    const bool sign = x.sign != y.sign;
    // The dividend is placed so that the quotient lies in [2^63, 2^64).
    int32_t exponent = x.exponent - y.exponent + ExponentBias;
    Wide dividend = WideOf(x.significand >> 1, x.significand << 63);
    if (x.significand < y.significand) {
        dividend = WideOf(x.significand, 0);
        --exponent;
    }
    const auto [quotient, remainder] = QuotientAndRemainder(dividend, y.significand);
    // The remainder against half the divisor tells below, at or above half a unit.
    LostFraction lost = LostFraction::ExactlyZero;
    if (remainder != 0) {
        const uint64_t complement = y.significand - remainder;
        lost = remainder < complement    ? LostFraction::LessThanHalf
               : remainder == complement ? LostFraction::ExactlyHalf
                                         : LostFraction::MoreThanHalf;
    }
    return RoundPack(sign, exponent, quotient, lost);
}

}  // namespace tolve::soft
