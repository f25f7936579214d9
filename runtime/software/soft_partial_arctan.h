// The partial arctangent in software: arctan(x) for 0 < x < 1, rounded once
// to the 64-bit significand, nearest even.
//
// Three roads, by the binary exponent e of x (x in [2^e, 2^(e+1))):
//
//   e <= -33    arctan(x) = x - x^3/3 + ..., and x^3/3 is below half a unit in
//               the last place of x (for a power of two: below half the unit of
//               the binade beneath it), so the rounded result is x itself.
//   -32..-9     x < 1/256: arctan(x) = x (1 - s V(s)) with s = x^2, evaluated
//               relative to x.
//   -8..-1      x >= 1/256: with c = i/128 the step nearest to x,
//                   arctan(x) = arctan(c) + arctan(t),  t = (x - c) / (1 + x c),
//               where |t| <= 1/256; arctan(c) comes from a table and
//               arctan(t) = t (1 - s V(s)) with s = t^2, in fixed point.
//
// The series: arctan(t) / t = 1 - s/3 + s^2/5 - s^3/7 + ... = 1 - s V(s), with
//   V(s) = 1/3 - s/5 + s^2/7 - s^3/9 + s^4/11;
// for s <= 2^-16 the first term left out, s^6/13, is below 2^-99 relative.
// V's leading 1/3 is held to 128 bits, the rest of it to 64 bits.
//
// Every value is an unsigned fixed-point integer with a stated scale; the
// sum before rounding is good to about 2^-94 relative, so the rounded result
// is within half a unit of the true arctangent plus about 2^-30 units, and
// correctly rounded except when the true value lies that close to a midpoint.
// arctan(x) of a non-zero x is never a representable number (it is
// transcendental), so every result is inexact.

#pragma once

#include <bit>
#include <cstdint>

#include "runtime/software/soft_arctan_table.h"
#include "runtime/software/soft_register.h"
#include "runtime/software/soft_round_pack.h"
#include "runtime/software/soft_wide.h"

namespace tolve::soft::detail {

// Every step below is inlined into PartialArcTanCore. Where a 128-bit value
// is a pair of words, a call would take it, and give back its Wide or
// Outcome, through memory (WebAssembly's calling convention passes every
// structure so): inlined, the steps keep their words in registers, and
// the search on 100 unit circles took 0.91 of the time there. Built with
// 128-bit integers, the compiler inlines them anyway.

// The high 128 bits of a 128 x 128 product, low-by-low part left out: at most
// 3 below the exact high half.
[[gnu::always_inline]] inline Wide MultiplyHigh(Wide a, Wide b) {
    return Sum(Sum(Product(High(a), High(b)), WideOf(0, ProductHigh(High(a), Low(b)))),
               WideOf(0, ProductHigh(Low(a), High(b))));
}

// 2^64 / k and 2^128 / 3, rounded to nearest.
constexpr uint64_t InverseOf(uint64_t k) { return QuotientAndRemainder(WideOf(1, k / 2), k).quotient; }
constexpr uint64_t OneFifth = InverseOf(5);
constexpr uint64_t OneSeventh = InverseOf(7);
constexpr uint64_t OneNinth = InverseOf(9);
constexpr uint64_t OneEleventh = InverseOf(11);
constexpr Wide OneThird = WideOf(0x5555555555555555ull, 0x5555555555555555ull);  // 2^128 / 3 = this + 1/3

constexpr int RoadBelowTable = -9;  // x < 2^-8: no table step
constexpr int RoadResultIsX = -33;  // x < 2^-32: the result is x

// s V(s), times 2^128, for s = sigma * 2^(-128 - shift) <= 2^-16 with shift
// in [0, 63]. rough is s to 64 bits (s = rough * 2^(-64 - shift)), which is
// enough for V; only the last product needs sigma. The result is at most a
// few units below the exact value.
[[gnu::always_inline]] inline Wide SeriesTail(Wide sigma, uint64_t rough, int shift) {
    // W(s) = (1/5 - s/7) + s^2 (1/9 - s/11), times 2^64.
    const uint64_t square = ProductHigh(rough, rough) >> shift;  // s^2, scaled as rough
    const uint64_t upper = OneNinth - (ProductHigh(rough, OneEleventh) >> shift);
    const uint64_t w = OneFifth - (ProductHigh(rough, OneSeventh) >> shift) +
                       (ProductHigh(square, upper) >> shift);
    // V(s) = 1/3 - s W(s), times 2^128.
    const Wide v = Difference(OneThird, ShiftRight(Product(rough, w), static_cast<uint32_t>(shift)));
    return ShiftRight(MultiplyHigh(sigma, v), static_cast<uint32_t>(shift));
}

// Every result is inexact (see above), even where the bits of the
// approximation below the last place happen to be zero.
[[gnu::always_inline]] inline Outcome Inexact(Outcome rounded) {
    rounded.lost |= 1;
    return rounded;
}

// value * 2^scale, value > 0, rounded to 64 bits nearest even. The result is
// a normal number for every use here.
[[gnu::always_inline]] inline Outcome RoundToExtended(bool negative, Wide value, int scale) {
    const int leadingZeros = LeadingZeros(value);
    value = ShiftLeft(value, static_cast<uint32_t>(leadingZeros));
    scale -= leadingZeros;
    // High(value) * 2^(scale + 64) = (High(value) / 2^63) * 2^(scale + 127)
    return Inexact(RoundPack(negative, scale + 127 + ExponentBias, High(value),
                                     Low(value)));
}

// arctan(x) for x = m * 2^(e - 63), m normalised, -32 <= e <= -9.
[[gnu::always_inline]] inline Outcome ArcTanWithoutStep(bool negative, uint64_t m, int e) {
    // s = x^2 = (m * m) * 2^(2e - 126) = sigma * 2^(-128 - shift)
    const Wide sigma = Product(m, m);
    const Wide tail = SeriesTail(sigma, High(sigma), -2 * e - 2);
    // x (1 - s V) = (m * 2^64 - m * tail / 2^64) * 2^(e - 127)
    const Wide reduced = Sum(Product(m, High(tail)), WideOf(0, ProductHigh(m, Low(tail))));
    return RoundToExtended(negative, Difference(WideOf(m, 0), reduced), e - 127);
}

// arctan(x) for x = m * 2^(e - 63), m normalised, -8 <= e <= -1.
[[gnu::always_inline]] inline Outcome ArcTanFromStep(bool negative, uint64_t m, int e) {
    // Scales: x, c and 1 + x c times 2^127, exactly; t times 2^135.
    const Wide x = ShiftLeft(WideOf(0, m), static_cast<uint32_t>(64 + e));
    const Wide half = WideOf(uint64_t{1} << 55, 0);  // 2^119
    const unsigned step = static_cast<unsigned>(Low(ShiftRight(Sum(x, half), 120)));  // 1..128
    const Wide c = ShiftLeft(WideOf(0, step), 120);
    const bool tBelowZero = Less(x, c);
    const Wide numerator = ShiftLeft(tBelowZero ? Difference(c, x) : Difference(x, c), 8);  // |x - c| <= 2^-8
    const Wide denominator = Sum(WideOf(IntegerBit, 0), ShiftLeft(Product(m, step), static_cast<uint32_t>(57 + e)));

    // t = numerator / (1 + x c): a first quotient from a 64-bit reciprocal,
    // then one correction by the remainder, which is within a few units.
    // 1 + x c >= 1 + 2^-15, so the reciprocal is below 2^64.
    const uint64_t reciprocal = QuotientAndRemainder(WideOf(IntegerBit, 0), High(denominator)).quotient;
    const Wide first = Sum(Product(High(numerator), reciprocal), WideOf(0, ProductHigh(Low(numerator), reciprocal)));
    // The remainder and the correction are two's complement numbers.
    const Wide remainder = Difference(numerator, ShiftLeft(MultiplyHigh(first, denominator), 1));
    const Wide correction =
        ShiftRightSigned(ProductLow(ShiftRightSigned(remainder, 8), reciprocal), 56);
    const Wide t = Sum(first, correction);

    // s = t^2 = (t * t / 2^128) * 2^-142; arctan(t) = t - t s V(s). V waits
    // only for the first quotient.
    const uint64_t rough = ProductHigh(High(first), High(first));
    const Wide tail = SeriesTail(MultiplyHigh(t, t), rough, 14);
    const Wide arcTanT = ShiftRight(Difference(t, MultiplyHigh(t, tail)), 7);  // times 2^128

    const auto& entry = arctan_table::ArcTanOfStep[step];
    const Wide arcTanC = WideOf(entry.high, entry.low);
    const Wide sum = tBelowZero ? Difference(arcTanC, arcTanT) : Sum(arcTanC, arcTanT);
    return RoundToExtended(negative, sum, -128);
}

// The core of PartialArcTan, on a Register; inline where the register path
// calls it, so that its operand and result stay in registers.
[[gnu::always_inline]] inline Outcome PartialArcTanCore(Register x) {
    const bool negative = x.sign;
    const uint32_t field = x.exponent;
    uint64_t m = x.significand;
    if (field == MaxExponentField) {
        return {DefaultNaN, fpflag::Invalid};
    }
    if (m == 0) {
        return {x, 0};
    }
    // x = m * 2^(e - 63), the integer bit taken as it stands, then normalised
    // (a count of leading zeros is slow on some processors, and a normal
    // number needs none).
    int e = static_cast<int>(field == 0 ? 1 : field) - ExponentBias;
    const int leadingZeros = (m & IntegerBit) != 0 ? 0 : std::countl_zero(m);
    m <<= leadingZeros;
    e -= leadingZeros;

    if (e >= 0) {
        return {DefaultNaN, fpflag::Invalid};  // |x| >= 1: not this routine's
    }
    if (e >= RoadBelowTable + 1) {
        return ArcTanFromStep(negative, m, e);
    }
    if (e >= RoadResultIsX + 1) {
        return ArcTanWithoutStep(negative, m, e);
    }
    // The result is x, in its canonical form.
    return Inexact(RoundPack(negative, e + ExponentBias, m, LostFraction::ExactlyZero));
}

}  // namespace tolve::soft::detail
