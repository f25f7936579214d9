// Multiplication.
#pragma once

#include <cstdint>

#include "runtime/software/soft_operand.h"
#include "runtime/software/soft_round_pack.h"
#include "runtime/software/soft_wide.h"

namespace tolve::soft {

namespace detail {

[[gnu::cold, gnu::noinline]] inline FpOutcome MultiplySpecial(Extended a, const Operand& x, Extended b,
                                                             const Operand& y) {
    if (const auto settled = UnsupportedOrNaN(a, x, b, y)) {
        return *settled;
    }
    const bool sign = x.sign != y.sign;
    if (x.kind == Kind::Infinity || y.kind == Kind::Infinity) {
        if (x.kind == Kind::Zero || y.kind == Kind::Zero) {
            return InvalidOperation();
        }
        return {Pack(sign, 0x7FFF, IntegerBit), 0};
    }
    return {Pack(sign, 0, 0), 0};
}

}  // namespace detail

inline FpOutcome Multiply(Extended a, Extended b) {
    using namespace detail;
    const Operand x = Decode(a);
    const Operand y = Decode(b);
    if (x.kind != Kind::Finite || y.kind != Kind::Finite) [[unlikely]] {
        return MultiplySpecial(a, x, b, y);
    }
    const bool sign = x.sign != y.sign;
    // Both significands are in [2^63, 2^64), so the product is in [2^126, 2^128).
    Wide product = Product(x.significand, y.significand);
    int32_t exponent = x.exponent + y.exponent - ExponentBias + 1;
    if (Less(product, WideOf(IntegerBit, 0))) {
        product = ShiftLeft(product, 1);
        --exponent;
    }
    return RoundPack(sign, exponent, High(product), LostFractionOf(Low(product)));
}

}  // namespace tolve::soft
