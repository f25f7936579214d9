// Square root.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/software/soft_operand.h"
#include "runtime/software/soft_round_pack.h"
#include "runtime/software/soft_wide.h"

namespace tolve::soft {

namespace detail {

constexpr uint64_t IntegerSquareRoot(uint64_t n) {
    uint64_t low = 0;
    uint64_t high = uint64_t{1} << 32;
    while (high - low > 1) {
        const uint64_t middle = (low + high) / 2;
        if (middle * middle <= n) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

// Square roots of the midpoints of [t, t + 1) * 2^56 for the leading byte t
// of a 64-bit number at least 2^62: about 8 correct bits, the start of the
// Newton iteration.
constexpr std::array<uint32_t, 192> RootEstimates = [] {
    std::array<uint32_t, 192> table{};
    for (uint64_t t = 64; t < 256; ++t) {
        table[static_cast<size_t>(t - 64)] = static_cast<uint32_t>(IntegerSquareRoot((2 * t + 1) << 15) << 20);
    }
    return table;
}();

struct RootAndRemainder {
    uint64_t root;
    Wide remainder;
};

// floor(sqrt(r)) and r minus its square, for r in [2^126, 2^128).
inline RootAndRemainder SquareRootWide(Wide r) {
    const uint64_t high = High(r);
    const uint64_t low = Low(r);
    // Root of the high word to 32 bits: two Newton steps from the table
    // (each doubles the correct bits and stays at or above the root), then
    // at most one step down.
    uint64_t s = RootEstimates[static_cast<size_t>((high >> 56) - 64)];
    s = (s + high / s) >> 1;
    s = (s + high / s) >> 1;
    if (s > 0xFFFFFFFFu) {
        s = 0xFFFFFFFFu;
    }
    if (s * s > high) {
        --s;
    }
    // With S = s * 2^32 and D = r - S^2, S + D / 2S is at most one unit above
    // the root and never below its integer part. D / 2S reduces to a 64-bit
    // division because high - s^2 <= 2s.
    const uint64_t numerator = ((high - s * s) << 31) | (low >> 33);
    const uint64_t step = numerator / s;
    const uint64_t base = s << 32;
    uint64_t q = base + step;
    if (q < base) {
        q = ~uint64_t{0};
    }
    Wide square = Product(q, q);
    while (Less(r, square)) {
        // (q - 1)^2 = q^2 - (2q - 1)
        square = Difference(square, Difference(ShiftLeft(WideOf(0, q), 1), WideOf(0, 1)));
        --q;
    }
    return {q, Difference(r, square)};
}

// A positive finite operand, normalized as decoded.
[[gnu::always_inline]] inline Outcome SquareRootFinite(int32_t exponent, uint64_t significand) {
    // x = m * 2^e with m = significand / 2^63; for an odd e one factor 2 goes
    // into the radicand so that the root's exponent is e / 2 rounded down.
    const int32_t e = exponent - ExponentBias;
    const int odd = e & 1;
    const Wide radicand = ShiftLeft(WideOf(0, significand), static_cast<uint32_t>(63 + odd));
    const RootAndRemainder root = SquareRootWide(radicand);
    // The root is never exactly halfway between two integers, so the
    // remainder tells below or above half a unit.
    LostFraction lost = LostFraction::ExactlyZero;
    if (root.remainder != WideOf(0, 0)) {
        lost = Less(WideOf(0, root.root), root.remainder) ? LostFraction::MoreThanHalf : LostFraction::LessThanHalf;
    }
    return RoundPack(false, (e >> 1) + ExponentBias, root.root, lost);
}

[[gnu::cold, gnu::noinline]] inline Outcome SquareRootUnusual(Register a) {
    const Operand x = Decode(a);
    if (const auto settled = UnsupportedOrNaN(a, x, a, x)) {
        return *settled;
    }
    if (x.kind == Kind::Zero) {
        return {a, 0};
    }
    if (x.sign) {
        return InvalidOperation();
    }
    if (x.kind == Kind::Finite) {
        return SquareRootFinite(x.exponent, x.significand);
    }
    return {PositiveInfinity, 0};
}

// The one core of the square root.
[[gnu::always_inline]] inline Outcome SquareRootCore(Register a) {
    if (IsNormal(a) && !a.sign) [[likely]] {
        return SquareRootFinite(static_cast<int32_t>(a.exponent), a.significand);
    }
    return SquareRootUnusual(a);
}

}  // namespace detail

inline FpOutcome SquareRoot(Extended a) { return detail::Packed(detail::SquareRootCore(a)); }

}  // namespace tolve::soft
