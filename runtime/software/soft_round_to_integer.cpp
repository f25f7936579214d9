// Rounding to an integer value, ties to even.
#include "runtime/software/soft_arithmetic.h"

namespace tolve::soft {

FpOutcome RoundToInteger(Extended a) {
    using namespace detail;
    const Operand x = Decode(a);
    if (const auto settled = UnsupportedOrNaN(a, x, a, x)) {
        return *settled;
    }
    if (x.kind != Kind::Finite) {
        return {a, 0};
    }
    const int32_t e = x.exponent - ExponentBias;
    if (e >= 63) {
        return {a, 0};
    }
    if (e < 0) {
        // Below one: zero, or one when above one half.
        const bool aboveHalf = e == -1 && x.significand > IntegerBit;
        return {Pack(x.sign, aboveHalf ? ExponentBias : 0, aboveHalf ? IntegerBit : 0), fpflag::Precision};
    }
    const uint32_t fractionBits = static_cast<uint32_t>(63 - e);
    const uint64_t unit = uint64_t{1} << fractionBits;
    const uint64_t fraction = x.significand & (unit - 1);
    if (fraction == 0) {
        return {Pack(x.sign, static_cast<uint32_t>(x.exponent), x.significand), 0};
    }
    const uint64_t half = unit >> 1;
    uint64_t integer = x.significand - fraction;
    uint32_t exponent = static_cast<uint32_t>(x.exponent);
    if (fraction > half || (fraction == half && (integer & unit))) {
        integer += unit;
        if (integer == 0) {
            integer = IntegerBit;
            ++exponent;
        }
    }
    return {Pack(x.sign, exponent, integer), fpflag::Precision};
}

}  // namespace tolve::soft
