// Rounding to an integer value, ties to even.
#include <bit>

#include "runtime/software/soft_arithmetic.h"
#include "runtime/software/soft_integer_part.h"

namespace tolve::soft {

// Settles NaNs, zeros, infinities and large values early, rounds the rest through
// RoundedIntegerPart, then normalizes the integer again.
FpOutcome RoundToInteger(Extended a) {
    using namespace detail;
    const Operand x = Decode(a);
    if (const auto settled = UnsupportedOrNaN(a, x, a, x)) {
        return Packed(*settled);
    }
    // From 2^63 up the significand's last place is worth at least 1, so there is no fraction to
    // round.
    if (x.kind != Kind::Finite || x.exponent - ExponentBias >= 63) {
        return {a, 0};
    }
    const IntegerPart integer = RoundedIntegerPart(x);
    if (integer.lost == LostFraction::ExactlyZero) {
        return {soft::Packed(Pack(x.sign, static_cast<uint32_t>(x.exponent), x.significand)), 0};
    }
    // -0.3 becomes -0: the sign survives.
    if (integer.magnitude == 0) {
        return {soft::Packed(Pack(x.sign, 0, 0)), fpflag::Precision};
    }
    // 2.5 rounds to 2: shift is 62, which gives exponent ExponentBias + 1.
    const int shift = std::countl_zero(integer.magnitude);
    return {soft::Packed(Pack(x.sign, static_cast<uint32_t>(ExponentBias + 63 - shift), integer.magnitude << shift)),
            fpflag::Precision};
}

}  // namespace tolve::soft
