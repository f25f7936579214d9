// Square root.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/software/soft_operand.h"
#include "runtime/software/soft_out_of_line.h"
#include "runtime/software/soft_round_pack.h"
#include "runtime/software/soft_wide.h"

namespace tolve::soft {

namespace detail {

// The root is found by multiplications only, in three steps, for the 128-bit
// radicand N = T * 2^64 + L with T in [2^62, 2^64); all values are
// fixed-point fractions, t = T / 2^64 in [1/4, 1):
//  1. h0 ~ 1/(2 sqrt t) by linear interpolation in a table, 512 steps over
//     [1/4, 1/2) and 512 over [1/2, 1), good to 2^-21.4, and g0 = 2 t h0 ~
//     sqrt t;
//  2. one step of the coupled iteration r = 1/2 - g h, g += g r, h += h r,
//     after which both are good to 2^-42.2 (the error is 3/2 of the square
//     of the one before);
//  3. one Newton step on the exact remainder N - (2^64 g)^2, which gives the
//     root to within 2^-20.4 units of its last place, with 40 bits below
//     that place.
// Those 40 bits tell the rounding unless they lie within 2^-14 units of a
// rounding boundary or of an exact root: there (about one root in 4,000,
// and every exact one) the candidate's exact remainder decides. The bounds
// are proved, step of the table by step, in tests/unit/soft_sqrt_test.cpp.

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

// 1/(2 sqrt t) times 2^32, rounded down, at the 513 points of each table:
// t = (512 + j) / 2048 for a radicand in [2^126, 2^127), t = (512 + j) / 1024
// for one in [2^127, 2^128); that is floor(sqrt(2^73 / (512 + j))) and
// floor(sqrt(2^72 / (512 + j))). At t = 1/4 the value, 2^32, is held as
// 2^32 - 1; the last step of the upper table is lowered (see below).
constexpr uint32_t HalfReciprocalRoot(uint64_t numeratorExponent, uint64_t j) {
    const uint64_t denominator = 512 + j;
    const Wide numerator = WideOf(uint64_t{1} << (numeratorExponent - 64), 0);
    if (High(numerator) >= denominator) {
        return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(IntegerSquareRoot(QuotientAndRemainder(numerator, denominator).quotient));
}

struct RootTables {
    std::array<uint32_t, 513> lower;  // t in [1/4, 1/2]
    std::array<uint32_t, 513> upper;  // t in [1/2, 1]
};

constexpr RootTables HalfReciprocalRoots = [] {
    RootTables tables{};
    for (uint64_t j = 0; j <= 512; ++j) {
        tables.lower[static_cast<size_t>(j)] = HalfReciprocalRoot(73, j);
        tables.upper[static_cast<size_t>(j)] = HalfReciprocalRoot(72, j);
    }
    // The interpolation lies above the curve, by up to 2^-24.4 in the last
    // step: lowered by 2^-23 there, it keeps g0 = 2 t h0 below 2^63 as t
    // comes near 1.
    tables.upper[511] -= 256;
    tables.upper[512] -= 256;
    return tables;
}();

// The high word of u * s for a signed s. The sign of s is as good as random,
// so it takes part as a mask, not as a branch, and the mask's part is
// formed beside the multiplication, not after it.
constexpr int64_t ProductHighSigned(uint64_t u, int64_t s) {
    const uint64_t negative = static_cast<uint64_t>(s >> 63);
    return static_cast<int64_t>(ProductHigh(u, static_cast<uint64_t>(s)) - (u & negative));
}

// The interpolation of step 1: h0 ~ 2^63 / sqrt t for t = T / 2^64. The nine
// bits below the leading one choose the step, the 32 below those place t in
// it.
[[gnu::always_inline]] inline uint64_t InterpolatedHalfReciprocalRoot(uint64_t t) {
    const bool upper = (t >> 63) != 0;
    const uint64_t aligned = upper ? t : t << 1;
    const size_t j = static_cast<size_t>((aligned >> 54) - 512);
    const uint64_t fraction = (aligned >> 22) & 0xFFFFFFFFu;
    const uint32_t* const table = upper ? HalfReciprocalRoots.upper.data() : HalfReciprocalRoots.lower.data();
    return (uint64_t{table[j]} << 32) - (table[j] - table[j + 1]) * fraction;
}

// Steps 1 and 2 for t = T / 2^64: the estimate of sqrt(T * 2^64), below
// 2^64, and h1 ~ 2^63 / sqrt t, below 2^64 as well.
struct RootEstimate {
    uint64_t root;
    uint64_t halfReciprocal;
};

[[gnu::always_inline]] inline RootEstimate EstimateRoot(uint64_t t) {
    // 1. The table, and g0 = 2 t h0 (g is held at 2^63: below 2^63 in
    // every step, so that no estimate overflows).
    const uint64_t h0 = InterpolatedHalfReciprocalRoot(t);
    const uint64_t g0 = ProductHigh(t, h0);
    // 2. r = 1/2 - g0 h0, at 2^64. The step is taken on 2 g0, which is
    // below 2^64 and is the estimate of the root itself: 2 g1 = 2 g0 +
    // 2 g0 r.
    const uint64_t twiceG0 = g0 << 1;
    const auto r = static_cast<int64_t>(IntegerBit - ProductHigh(twiceG0, h0));
    const uint64_t estimate = twiceG0 + static_cast<uint64_t>(ProductHighSigned(twiceG0, r));
    const uint64_t h1 = h0 + static_cast<uint64_t>(ProductHighSigned(h0, r));
    return {estimate, h1};
}

struct RootAndRemainder {
    uint64_t root;
    Wide remainder;
};

// floor(sqrt(n)) and n minus its square, for n in [2^126, 2^128), from a
// candidate within a unit of the root, as the Newton step's always is.
[[gnu::cold, gnu::noinline]] inline RootAndRemainder ExactRoot(Wide n, uint64_t candidate) {
    uint64_t root = candidate;
    if (Less(n, Product(root, root))) {
        --root;
    }
    Wide remainder = Difference(n, Product(root, root));
    // (root + 1)^2 = root^2 + 2 root + 1.
    const Wide step = Sum(ShiftLeft(WideOf(0, root), 1), WideOf(0, 1));
    if (!Less(remainder, step)) {
        remainder = Difference(remainder, step);
        ++root;
    }
    return {root, remainder};
}

// How near the 40 bits below the root's last place (at 2^40) may come to a
// half unit or a whole one before the candidate's exact remainder decides:
// 2^-14 units, far above the Newton step's error.
constexpr uint64_t CandidateWindow = uint64_t{1} << 26;

// The root of n = T * 2^64 + L, n in [2^126, 2^128), and the 64 bits below
// its last place as RoundPack reads them.
struct RootAndBelow {
    uint64_t root;
    uint64_t below;
};

[[gnu::always_inline]] inline RootAndBelow SquareRootWide(Wide n) {
    const RootEstimate first = EstimateRoot(High(n));
    const uint64_t estimate = first.root;
    const uint64_t h1 = first.halfReciprocal;
    // 3. The exact remainder, below 2^87 in magnitude, times h1: the
    // correction to the root, with 40 bits below its last place.
    const Wide remainder = Difference(n, Product(estimate, estimate));
    const auto shifted = static_cast<int64_t>(Low(ShiftRightSigned(remainder, 24)));
    const int64_t correction = ProductHighSigned(h1, shifted);
    const uint64_t root = estimate + static_cast<uint64_t>(correction >> 40);
    const uint64_t below = static_cast<uint64_t>(correction) & ((uint64_t{1} << 40) - 1);
    // Near a boundary the estimate does not decide.
    if (((below + CandidateWindow) & ((uint64_t{1} << 39) - 1)) < 2 * CandidateWindow) [[unlikely]] {
        const RootAndRemainder exact = ExactRoot(n, root);
        // The root is never exactly halfway between two integers, so the
        // remainder tells below or above half a unit.
        if (exact.remainder == WideOf(0, 0)) {
            return {exact.root, 0};
        }
        return {exact.root, BitsOf(Less(WideOf(0, exact.root), exact.remainder) ? LostFraction::MoreThanHalf
                                                                              : LostFraction::LessThanHalf)};
    }
    // Never exact here; the lowest bit keeps it so.
    return {root, (below << 24) | 1};
}

// A positive finite operand, normalized as decoded.
[[gnu::always_inline]] inline Outcome SquareRootFinite(int32_t exponent, uint64_t significand) {
    // x = m * 2^e with m = significand / 2^63; for an odd e one factor 2 goes
    // into the radicand so that the root's exponent is e / 2 rounded down.
    const int32_t e = exponent - ExponentBias;
    const uint64_t odd = static_cast<uint64_t>(e & 1);
    const Wide radicand = WideOf(significand >> (1 - odd), odd != 0 ? 0 : significand << 63);
    const RootAndBelow root = SquareRootWide(radicand);
    // The root of a normal number is a normal number, and never halfway
    // between two of them: the half-unit bit alone tells the rounding.
    return RoundInRange(false, (e >> 1) + ExponentBias, root.root, root.below >> 63, root.below);
}

[[gnu::cold]] inline Outcome SquareRootUnusual(uint64_t significand, uint32_t exponent, bool sign) {
    const Register a(sign, exponent, significand);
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
    return OutOfLine<SquareRootUnusual>::Call(a.significand, a.exponent, a.sign);
}

}  // namespace detail

inline FpOutcome SquareRoot(Extended a) { return detail::Packed(detail::SquareRootCore(a)); }

}  // namespace tolve::soft
