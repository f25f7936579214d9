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

#include <bit>
#include <cstdint>

#include "runtime/software/soft_arctan_table.h"
#include "runtime/software/soft_arithmetic.h"
#include "runtime/software/soft_round_pack.h"

namespace tolve::soft {

namespace {

__extension__ typedef unsigned __int128 U128;
__extension__ typedef __int128 I128;

constexpr uint64_t High(U128 v) { return static_cast<uint64_t>(v >> 64); }
constexpr uint64_t Low(U128 v) { return static_cast<uint64_t>(v); }
constexpr U128 Wide(uint64_t v) { return v; }

// The high 128 bits of a 128 x 128 product, low-by-low part left out: at most
// 3 below the exact high half.
inline U128 MultiplyHigh(U128 a, U128 b) {
    return Wide(High(a)) * High(b) + ((Wide(High(a)) * Low(b)) >> 64) +
           ((Wide(Low(a)) * High(b)) >> 64);
}

inline uint64_t MultiplyHigh(uint64_t a, uint64_t b) { return High(Wide(a) * b); }

// 2^64 / k and 2^128 / 3, rounded to nearest.
constexpr uint64_t InverseOf(uint64_t k) {
    const U128 scaled = U128{1} << 64;
    return static_cast<uint64_t>((scaled + k / 2) / k);
}
constexpr uint64_t OneFifth = InverseOf(5);
constexpr uint64_t OneSeventh = InverseOf(7);
constexpr uint64_t OneNinth = InverseOf(9);
constexpr uint64_t OneEleventh = InverseOf(11);
constexpr U128 OneThird = ~U128{0} / 3;  // 2^128 / 3 = this + 1/3

constexpr int RoadBelowTable = -9;  // x < 2^-8: no table step
constexpr int RoadResultIsX = -33;  // x < 2^-32: the result is x

// s V(s), times 2^128, for s = sigma * 2^(-128 - shift) <= 2^-16 with shift
// in [0, 63]. rough is s to 64 bits (s = rough * 2^(-64 - shift)), which is
// enough for V; only the last product needs sigma. The result is at most a
// few units below the exact value.
U128 SeriesTail(U128 sigma, uint64_t rough, int shift) {
    // W(s) = (1/5 - s/7) + s^2 (1/9 - s/11), times 2^64.
    const uint64_t square = MultiplyHigh(rough, rough) >> shift;  // s^2, scaled as rough
    const uint64_t upper = OneNinth - (MultiplyHigh(rough, OneEleventh) >> shift);
    const uint64_t w = OneFifth - (MultiplyHigh(rough, OneSeventh) >> shift) +
                       (MultiplyHigh(square, upper) >> shift);
    // V(s) = 1/3 - s W(s), times 2^128.
    const U128 v = OneThird - ((Wide(rough) * w) >> shift);
    return MultiplyHigh(sigma, v) >> shift;
}

// Every result is inexact (see above), even where the bits of the
// approximation below the last place happen to be zero.
FpOutcome Inexact(FpOutcome rounded) {
    rounded.flags |= fpflag::Precision;
    return rounded;
}

// value * 2^scale, value > 0, rounded to 64 bits nearest even. The result is
// a normal number for every use here.
FpOutcome RoundToExtended(bool negative, U128 value, int scale) {
    const int leadingZeros = High(value) != 0 ? std::countl_zero(High(value))
                                              : 64 + std::countl_zero(Low(value));
    value <<= leadingZeros;
    scale -= leadingZeros;
    // High(value) * 2^(scale + 64) = (High(value) / 2^63) * 2^(scale + 127)
    return Inexact(detail::RoundPack(negative, scale + 127 + ExponentBias, High(value),
                                     detail::LostFractionOf(Low(value))));
}

// arctan(x) for x = m * 2^(e - 63), m normalised, -32 <= e <= -9.
FpOutcome ArcTanWithoutStep(bool negative, uint64_t m, int e) {
    // s = x^2 = (m * m) * 2^(2e - 126) = sigma * 2^(-128 - shift)
    const U128 sigma = Wide(m) * m;
    const U128 tail = SeriesTail(sigma, High(sigma), -2 * e - 2);
    // x (1 - s V) = (m * 2^64 - m * tail / 2^64) * 2^(e - 127)
    const U128 reduced = Wide(m) * High(tail) + (Wide(m) * Low(tail) >> 64);
    return RoundToExtended(negative, (Wide(m) << 64) - reduced, e - 127);
}

// arctan(x) for x = m * 2^(e - 63), m normalised, -8 <= e <= -1.
FpOutcome ArcTanFromStep(bool negative, uint64_t m, int e) {
    // Scales: x, c and 1 + x c times 2^127, exactly; t times 2^135.
    const U128 x = Wide(m) << (64 + e);
    const unsigned step = static_cast<unsigned>((x + (U128{1} << 119)) >> 120);  // 1..128
    const U128 c = U128{step} << 120;
    const bool tBelowZero = x < c;
    const U128 numerator = (tBelowZero ? c - x : x - c) << 8;  // |x - c| <= 2^-8
    const U128 denominator = (U128{1} << 127) + ((Wide(m) * step) << (57 + e));

    // t = numerator / (1 + x c): a first quotient from a 64-bit reciprocal,
    // then one correction by the remainder, which is within a few units.
    // 1 + x c >= 1 + 2^-15, so the reciprocal is below 2^64.
    const uint64_t reciprocal = static_cast<uint64_t>((U128{1} << 127) / High(denominator));
    const U128 first = Wide(High(numerator)) * reciprocal +
                       (Wide(Low(numerator)) * reciprocal >> 64);
    const I128 remainder =
        static_cast<I128>(numerator - (MultiplyHigh(first, denominator) << 1));
    const I128 correction = ((remainder >> 8) * static_cast<I128>(reciprocal)) >> 56;
    const U128 t = first + static_cast<U128>(correction);

    // s = t^2 = (t * t / 2^128) * 2^-142; arctan(t) = t - t s V(s). V waits
    // only for the first quotient.
    const uint64_t rough = MultiplyHigh(High(first), High(first));
    const U128 tail = SeriesTail(MultiplyHigh(t, t), rough, 14);
    const U128 arcTanT = (t - MultiplyHigh(t, tail)) >> 7;  // times 2^128

    const auto& entry = arctan_table::ArcTanOfStep[step];
    const U128 arcTanC = (Wide(entry.high) << 64) | entry.low;
    const U128 sum = tBelowZero ? arcTanC - arcTanT : arcTanC + arcTanT;
    return RoundToExtended(negative, sum, -128);
}

}  // namespace

FpOutcome PartialArcTan(Extended x) {
    const bool negative = x.Sign();
    const uint16_t field = x.ExponentField();
    uint64_t m = x.Significand();
    if (field == MaxExponentField) {
        return {DefaultNaN, fpflag::Invalid};
    }
    if (m == 0) {
        return {x, 0};
    }
    // x = m * 2^(e - 63), the integer bit taken as it stands, then normalised.
    int e = (field == 0 ? 1 : field) - ExponentBias;
    const int leadingZeros = std::countl_zero(m);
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
    return Inexact(detail::RoundPack(negative, e + ExponentBias, m, detail::LostFraction::ExactlyZero));
}

}  // namespace tolve::soft
