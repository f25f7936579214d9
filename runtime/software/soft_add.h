// Addition and subtraction.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

#include "runtime/software/soft_operand.h"
#include "runtime/software/soft_out_of_line.h"
#include "runtime/software/soft_round_pack.h"
#include "runtime/software/soft_wide.h"

namespace tolve::soft {

namespace detail {

// x + y for two finite operands, exponents at least 64 apart, whose signs,
// once y's is flipped for a subtraction, are signX and signY: the smaller
// significand lies wholly below the larger one's last place.
[[gnu::cold]] inline Outcome AddFar(bool signX, int32_t expX, uint64_t sigX, bool signY,
                                    uint32_t distance, uint64_t sigY) {
    // The smaller significand as the 64 bits below the larger one's last
    // place, everything shifted out of them jammed into the lowest bit.
    const uint64_t below = distance == 64 ? sigY
                           : distance < 128 ? (sigY >> (distance - 64)) | ((sigY << (128 - distance)) != 0)
                                            : 1;
    if (signX == signY) {
        return RoundPack(signX, expX, sigX, below);
    }
    // sigX * 2^64 - below: one below sigX, with the complement below,
    // and when that loses the integer bit, one place to the left.
    const uint64_t high = sigX - 1;
    const uint64_t low = 0 - below;
    if ((high & IntegerBit) == 0) {
        return RoundPack(signX, expX - 1, (high << 1) | (low >> 63), low << 1);
    }
    return RoundPack(signX, expX, high, low);
}

// The difference of two finite operands at most one place apart, where it
// may cancel any number of leading bits: the high and low words of the
// larger significand minus the aligned smaller one, for a distance of one.
[[gnu::always_inline]] inline Outcome SubtractNear(bool signX, int32_t expX, uint64_t sigX, bool signY, uint64_t sigY,
                                                   uint32_t distance, uint64_t highDifference,
                                                   uint64_t lowDifference) {
    if (distance == 0) {
        // Exact: the same exponent, and the larger significand decides the sign.
        if (sigX == sigY) {
            return {PositiveZero, 0};
        }
        const bool smaller = sigX < sigY;
        const uint64_t difference = smaller ? sigY - sigX : sigX - sigY;
        const int shift = std::countl_zero(difference);
        return RoundPack(smaller ? signY : signX, expX - shift, difference << shift, uint64_t{0});
    }
    if (highDifference == 0) [[unlikely]] {
        // The high word cancelled: what is left is exact.
        return RoundPack(signX, expX - 64, lowDifference, uint64_t{0});
    }
    const int shift = std::countl_zero(highDifference);
    const uint64_t significand = (highDifference << shift) | ((lowDifference >> 1) >> (63 - shift));
    return RoundPack(signX, expX - shift, significand, lowDifference << shift);
}

// x + y for two finite operands (normalized, exponents unbounded below)
// whose signs, once y's is flipped for a subtraction, are signX and signY.
[[gnu::always_inline]] inline Outcome AddFinite(bool signX, int32_t expX, uint64_t sigX, bool signY, int32_t expY,
                                                uint64_t sigY) {
    if (expX < expY) {
        std::swap(signX, signY);
        std::swap(expX, expY);
        std::swap(sigX, sigY);
    }
    const auto distance = static_cast<uint32_t>(expX - expY);
    if (distance >= 64) [[unlikely]] {
        return OutOfLine<AddFar>::Call(signX, expX, sigX, signY, distance, sigY);
    }
    // The smaller significand shifted right by distance, in two words: the
    // compiler keeps words in registers, where it tends to put a 128-bit
    // value in memory between its uses. (sigY << 1) << (63 - distance) is
    // sigY << (64 - distance), and 0 for a distance of 0.
    const uint64_t high = sigY >> distance;
    const uint64_t low = (sigY << 1) << (63 - distance);
    if (signX == signY) {
        uint64_t sum;
        if (__builtin_add_overflow(sigX, high, &sum)) [[unlikely]] {
            // A carry out of the integer bit takes the sum one place to the
            // right; the low word's lowest bit is zero, so nothing is lost.
            return RoundPack(signX, expX + 1, (sum >> 1) | IntegerBit, (low >> 1) | (sum << 63));
        }
        return RoundPack(signX, expX, sum, low);
    }
    const uint64_t lowDifference = 0 - low;
    const uint64_t highDifference = sigX - high - (low != 0);
    if (distance >= 2) [[likely]] {
        // The difference is at least 2^62: one place to the left at most,
        // which is found without counting the leading zeros (on x86-64 the
        // count is bsr unless the processor is known to have lzcnt, and
        // bsr is slow and depends on its destination). Both results are
        // made and the integer bit picks one: a shift by a computed count
        // would come after the subtraction, a pick costs one step.
        const bool normal = (highDifference & IntegerBit) != 0;
        const uint64_t significand = normal ? highDifference : (highDifference << 1) | (lowDifference >> 63);
        const uint64_t bitsBelow = normal ? lowDifference : lowDifference << 1;
        return RoundPack(signX, normal ? expX : expX - 1, significand, bitsBelow);
    }
    return SubtractNear(signX, expX, sigX, signY, sigY, distance, highDifference, lowDifference);
}

// Every operand that is not a normal number: denormals go on as finite
// numbers, zeros, infinities and NaNs are settled here. The fields come one
// by one, so that the common case does not build the Registers for the call.
[[gnu::cold]] inline Outcome AddUnusual(uint64_t sigA, uint32_t expA, bool signA, uint64_t sigB,
                                        uint32_t expB, bool signB, bool flipSignOfB) {
    const Register a(signA, expA, sigA);
    const Register b(signB, expB, sigB);
    const Operand x = Decode(a);
    const Operand y = Decode(b);
    const bool signY = y.sign != flipSignOfB;
    if (x.kind == Kind::Finite && y.kind == Kind::Finite) {
        return AddFinite(x.sign, x.exponent, x.significand, signY, y.exponent, y.significand);
    }
    if (const auto settled = UnsupportedOrNaN(a, x, b, y)) {
        return *settled;
    }
    if (x.kind == Kind::Infinity) {
        if (y.kind == Kind::Infinity && x.sign != signY) {
            return InvalidOperation();
        }
        return {Pack(x.sign, 0x7FFF, IntegerBit), 0};
    }
    if (y.kind == Kind::Infinity) {
        return {Pack(signY, 0x7FFF, IntegerBit), 0};
    }
    if (x.kind == Kind::Zero && y.kind == Kind::Zero) {
        return {Pack(x.sign && signY, 0, 0), 0};
    }
    if (y.kind == Kind::Zero) {
        return RoundPack(x.sign, x.exponent, x.significand, LostFraction::ExactlyZero);
    }
    return RoundPack(signY, y.exponent, y.significand, LostFraction::ExactlyZero);
}

// The one core of addition and subtraction.
[[gnu::always_inline]] inline Outcome AddSigned(Register a, Register b, bool flipSignOfB) {
    if (IsNormal(a) && IsNormal(b)) [[likely]] {
        return AddFinite(a.sign, static_cast<int32_t>(a.exponent), a.significand, b.sign != flipSignOfB,
                         static_cast<int32_t>(b.exponent), b.significand);
    }
    return OutOfLine<AddUnusual>::Call(a.significand, a.exponent, a.sign, b.significand, b.exponent, b.sign,
                                       flipSignOfB);
}

}  // namespace detail

inline FpOutcome Add(Extended a, Extended b) { return detail::Packed(detail::AddSigned(a, b, false)); }

// A NaN b is delivered with its own sign, not the flipped one.
inline FpOutcome Subtract(Extended a, Extended b) { return detail::Packed(detail::AddSigned(a, b, true)); }

}  // namespace tolve::soft
