// Comparisons.
#pragma once

#include <cstdint>

#include "runtime/software/soft_operand.h"
#include "runtime/software/soft_out_of_line.h"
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

// The order of two operands that are each a normal number or a zero: the
// fields order them as they stand.
[[gnu::always_inline]] inline FpOrder OrderOfFields(Register a, Register b) {
    if ((a.significand | b.significand) == 0) {
        return FpOrder::Equal;  // two zeros
    }
    if (a.sign != b.sign) {
        return a.sign ? FpOrder::Less : FpOrder::Greater;
    }
    if (a.exponent == b.exponent && a.significand == b.significand) {
        return FpOrder::Equal;
    }
    const bool smaller = a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand);
    return smaller != a.sign ? FpOrder::Less : FpOrder::Greater;
}

[[gnu::cold]] inline FpComparison CompareUnusual(uint64_t sigA, uint32_t expA, bool signA, uint64_t sigB,
                                                 uint32_t expB, bool signB, bool quiet) {
    const Register a(signA, expA, sigA);
    const Register b(signB, expB, sigB);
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

constexpr bool IsNormalOrZero(Register x) { return IsNormal(x) || (x.exponent == 0 && x.significand == 0); }

// The one core of both comparisons.
[[gnu::always_inline]] inline FpComparison CompareWith(Register a, Register b, bool quiet) {
    if (IsNormalOrZero(a) && IsNormalOrZero(b)) [[likely]] {
        return {OrderOfFields(a, b), 0};
    }
    return OutOfLine<CompareUnusual>::Call(a.significand, a.exponent, a.sign, b.significand, b.exponent, b.sign, quiet);
}

}  // namespace detail

inline FpComparison Compare(Extended a, Extended b) { return detail::CompareWith(a, b, false); }

inline FpComparison CompareQuiet(Extended a, Extended b) { return detail::CompareWith(a, b, true); }

}  // namespace tolve::soft
