// The magnitude of a finite operand rounded to an integer, for the rounding
// to an integer value and the conversion to a 64-bit integer: the same
// ties-to-even step that rounds every other result, taken at the units'
// place instead of the significand's last bit.
#pragma once

#include <cstdint>

#include "runtime/software/soft_lost_fraction.h"
#include "runtime/software/soft_operand.h"

namespace tolve::soft::detail {

struct IntegerPart {
    uint64_t magnitude;  // |x| rounded
    LostFraction lost;   // the fraction rounded away
};

// x finite (normalized, as decoded), |x| < 2^64.
constexpr IntegerPart RoundedIntegerPart(const Operand& x) {
    const int32_t e = x.exponent - ExponentBias;
    if (e >= 63) {
        return {x.significand, LostFraction::ExactlyZero};
    }
    const uint32_t fractionBits = static_cast<uint32_t>(63 - e);
    const uint64_t truncated = fractionBits < 64 ? x.significand >> fractionBits : 0;
    const LostFraction lost = LostByShift(x.significand, fractionBits, LostFraction::ExactlyZero);
    return {truncated + RoundsUp(truncated, lost), lost};
}

}  // namespace tolve::soft::detail
