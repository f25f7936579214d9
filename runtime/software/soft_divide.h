// Division.
#pragma once

#include <cstdint>

#include "runtime/software/soft_operand.h"
#include "runtime/software/soft_out_of_line.h"
#include "runtime/software/soft_round_pack.h"
#include "runtime/software/soft_wide.h"

namespace tolve::soft {

namespace detail {

// Both operands finite and normalized, as decoded.
[[gnu::always_inline]] inline Outcome DivideFinite(bool sign, int32_t expX, uint64_t sigX, int32_t expY,
                                                   uint64_t sigY) {
    // The dividend is placed so that the quotient lies in [2^63, 2^64).
    // Both placings are made at once and the comparison picks one, so that
    // the division waits for no shift by a counted amount.
    const bool placed = sigX < sigY;
    const Wide dividend = placed ? WideOf(sigX, 0) : WideOf(sigX >> 1, sigX << 63);
    const int32_t exponent = expX - expY + ExponentBias - static_cast<int32_t>(placed);
    // One division of the processor gives quotient and remainder. Through
    // the divisor's reciprocal it would be a division as well and two
    // multiplications after it, which pay only where the divisor is known
    // long before the dividend; in the central angle they are not.
    const auto [quotient, remainder] = QuotientAndRemainder(dividend, sigY);
    // The remainder against half the divisor tells the rounding: up when it
    // is more than half (2 * remainder > divisor, that is, remainder > the
    // divisor halved and rounded down). It is never exactly half, so the
    // quotient's evenness never decides: the dividend would be an odd
    // multiple of half the divisor, which is below 2^63 and so holds at most
    // 2^62 among its factors, while the dividend, sigX * 2^64 or 2^63, is a
    // multiple of 2^63. Halving the divisor does not wait for the division.
    const uint64_t halfDivisor = sigY >> 1;
    if (InRange(exponent)) [[likely]] {
        return RoundInRange(sign, exponent, quotient, remainder > halfDivisor, remainder);
    }
    // Outside the normal range the rounding needs the bits below the last
    // place: the half-unit bit, and whether anything lies beside it, which
    // is so whenever the remainder is not zero, since it is never half.
    const uint64_t below = (static_cast<uint64_t>(remainder > halfDivisor) << 63) | (remainder != 0);
    return RoundPack(sign, exponent, quotient, below);
}

[[gnu::cold]] inline Outcome DivideUnusual(uint64_t sigA, uint32_t expA, bool signA, uint64_t sigB,
                                           uint32_t expB, bool signB) {
    const Register a(signA, expA, sigA);
    const Register b(signB, expB, sigB);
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
    return OutOfLine<DivideUnusual>::Call(a.significand, a.exponent, a.sign, b.significand, b.exponent, b.sign);
}

}  // namespace detail

inline FpOutcome Divide(Extended a, Extended b) { return detail::Packed(detail::DivideCore(a, b)); }

}  // namespace tolve::soft
