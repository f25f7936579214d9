// Comparisons.
#pragma once

#include <cstdint>

#include "runtime/software/soft_operand.h"
#include "runtime/software/soft_wide.h"

namespace tolve::soft {

namespace detail {

// The order of two operands that are neither NaN nor unsupported.
inline FpOrder OrderOfNumbers(const Operand& x, const Operand& y) {
    if (x.kind == Kind::Zero && y.kind == Kind::Zero) {
        return FpOrder::Equal;
    }
    if (x.sign != y.sign) {
        return x.sign ? FpOrder::Less : FpOrder::Greater;
    }
    // Same sign: order the magnitudes (zero below every number, infinity
    // above), then turn round for negatives.
    auto rank = [](const Operand& o) -> Wide {
        if (o.kind == Kind::Zero) {
            return WideOf(0, 0);
        }
        if (o.kind == Kind::Infinity) {
            return WideOf(~uint64_t{0}, ~uint64_t{0});
        }
        // Denormals decode with exponents down to about -62; the offset keeps
        // the rank positive.
        return WideOf(static_cast<uint32_t>(o.exponent + 0x100), o.significand);
    };
    const Wide rx = rank(x);
    const Wide ry = rank(y);
    if (rx == ry) {
        return FpOrder::Equal;
    }
    return Less(rx, ry) != x.sign ? FpOrder::Less : FpOrder::Greater;
}

inline FpComparison CompareWith(Extended a, Extended b, bool quiet) {
    const Operand x = Decode(a);
    const Operand y = Decode(b);
    if (x.kind == Kind::Unsupported || y.kind == Kind::Unsupported) [[unlikely]] {
        return {FpOrder::Unordered, fpflag::Invalid};
    }
    if (IsNaN(x.kind) || IsNaN(y.kind)) [[unlikely]] {
        const bool signalling = x.kind == Kind::SignallingNaN || y.kind == Kind::SignallingNaN;
        return {FpOrder::Unordered, (signalling || !quiet) ? fpflag::Invalid : uint8_t{0}};
    }
    return {OrderOfNumbers(x, y), 0};
}

}  // namespace detail

inline FpComparison Compare(Extended a, Extended b) { return detail::CompareWith(a, b, false); }

inline FpComparison CompareQuiet(Extended a, Extended b) { return detail::CompareWith(a, b, true); }

}  // namespace tolve::soft
