// The bits an operation loses below the last place of its result, in the one
// form the rounding step reads: nothing, less than half a unit, exactly half,
// more than half. Two of them in a row (the bits a shift drops, and what was
// already lost below those) combine into one without losing exactness.
#pragma once

#include <cstdint>

namespace tolve::soft::detail {

enum class LostFraction : uint8_t { ExactlyZero, LessThanHalf, ExactlyHalf, MoreThanHalf };

constexpr uint64_t HalfUnit = 0x8000000000000000ull;

// The 64 bits below the last place, the highest of them worth half a unit.
// The lowest bit may stand for everything further down (a sticky bit).
constexpr LostFraction LostFractionOf(uint64_t bitsBelow) {
    if (bitsBelow == 0) {
        return LostFraction::ExactlyZero;
    }
    if (bitsBelow < HalfUnit) {
        return LostFraction::LessThanHalf;
    }
    return bitsBelow == HalfUnit ? LostFraction::ExactlyHalf : LostFraction::MoreThanHalf;
}

// What a right shift of significand by shift places (at least one) drops,
// with below already lost under its last place.
constexpr LostFraction LostByShift(uint64_t significand, uint32_t shift, LostFraction below) {
    const uint64_t sticky = below != LostFraction::ExactlyZero;
    if (shift < 64) {
        return LostFractionOf((significand << (64 - shift)) | sticky);
    }
    if (shift == 64) {
        return LostFractionOf(significand | sticky);
    }
    // The half-unit bit is one of the zeros shifted in above the significand.
    return LostFractionOf(uint64_t{significand != 0} | sticky);
}

// The bits below the last place in their shortest form: the half-unit bit
// and one sticky bit under it. LostFractionOf(BitsOf(lost)) is lost.
constexpr uint64_t BitsOf(LostFraction lost) {
    const auto state = static_cast<uint64_t>(lost);
    return ((state >> 1) << 63) | (state & 1);
}

// Rounding to nearest, ties to even: whether the result whose last place
// holds last goes up by one unit.
constexpr bool RoundsUp(uint64_t last, LostFraction lost) {
    return lost == LostFraction::MoreThanHalf || (lost == LostFraction::ExactlyHalf && (last & 1) != 0);
}

}  // namespace tolve::soft::detail
