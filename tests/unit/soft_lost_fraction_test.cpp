// The four states of what an operation loses below its last place: how they
// are read from the bits, how a further right shift combines with them, and
// which of them round up under ties to even.
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/software/soft_lost_fraction.h"

namespace tolve::soft::detail {
namespace {

constexpr LostFraction Zero = LostFraction::ExactlyZero, Below = LostFraction::LessThanHalf,
                       Half = LostFraction::ExactlyHalf, Above = LostFraction::MoreThanHalf;

TEST(SoftLostFraction, ReadFromTheBitsBelowTheLastPlace) {
    const struct {
        uint64_t bits;
        LostFraction lost;
    } cases[] = {
        {0, Zero},
        {1, Below},
        {HalfUnit - 1, Below},
        {HalfUnit, Half},
        {HalfUnit + 1, Above},
        {~uint64_t{0}, Above},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LostFractionOf(c.bits), c.lost) << std::hex << c.bits;
    }
}

// The bits a shift drops lie above what was lost before: that only decides
// between exactly zero and below half, and between exactly half and above.
TEST(SoftLostFraction, ShiftDropsBitsAboveWhatWasLostBefore) {
    const struct {
        uint64_t significand;
        uint32_t shift;
        LostFraction below, lost;
    } cases[] = {
        {0x1, 1, Zero, Half},
        {0x1, 1, Below, Above},
        {0x1, 1, Above, Above},
        {0x2, 1, Zero, Zero},
        {0x2, 1, Half, Below},
        {0x1, 2, Zero, Below},
        {0x3, 2, Zero, Above},
        {0x2, 2, Zero, Half},
        {0x2, 2, Below, Above},
        {0x8000000000000000ull, 63, Zero, Zero},
        {0x8000000000000000ull, 63, Above, Below},
        // The whole significand is dropped.
        {0x8000000000000000ull, 64, Zero, Half},
        {0x8000000000000000ull, 64, Below, Above},
        {0x8000000000000001ull, 64, Zero, Above},
        {0x7FFFFFFFFFFFFFFFull, 64, Above, Below},
        // Beyond: the half-unit bit is a zero shifted in.
        {0x8000000000000000ull, 65, Zero, Below},
        {0xFFFFFFFFFFFFFFFFull, 128, Above, Below},
        {0x8000000000000000ull, 16500, Zero, Below},
        {0, 70, Zero, Zero},
        {0, 70, Half, Below},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LostByShift(c.significand, c.shift, c.below), c.lost)
            << std::hex << c.significand << std::dec << " >> " << c.shift << " over " << static_cast<int>(c.below);
    }
}

// The shortest bits of each state read back as that state.
TEST(SoftLostFraction, EachStateHasBitsThatReadBackAsIt) {
    for (const LostFraction lost : {Zero, Below, Half, Above}) {
        EXPECT_EQ(LostFractionOf(BitsOf(lost)), lost) << static_cast<int>(lost);
    }
}

TEST(SoftLostFraction, TiesGoToTheEvenNeighbour) {
    const struct {
        uint64_t last;
        LostFraction lost;
        bool up;
    } cases[] = {
        {2, Zero, false}, {3, Zero, false}, {2, Below, false}, {3, Below, false},
        {2, Half, false}, {3, Half, true},  {2, Above, true},  {3, Above, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundsUp(c.last, c.lost), c.up) << c.last << " " << static_cast<int>(c.lost);
    }
}

}  // namespace
}  // namespace tolve::soft::detail
