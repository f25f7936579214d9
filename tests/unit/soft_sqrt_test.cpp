// The square root's 128-bit core against a deliberately simple reference,
// the root found by bisection on exact squares, on the radicands where the
// estimate is closest to deciding wrongly: exact squares, their neighbours,
// the neighbours of the midpoints between two squares, the two ends of the
// range and the ends of every step of the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "runtime/software/soft_sqrt.h"

namespace tolve::soft::detail {
namespace {

// floor(sqrt(n)) for n in [2^126, 2^128), by bisection.
uint64_t ReferenceRoot(Wide n) {
    uint64_t low = IntegerBit;
    uint64_t high = ~uint64_t{0};
    while (low < high) {
        const uint64_t middle = low + (high - low + 1) / 2;
        if (Less(n, Product(middle, middle))) {
            high = middle - 1;
        } else {
            low = middle;
        }
    }
    return low;
}

// Whether the core's root and lost bits round as the exact root does, and
// agree on whether it is exact.
::testing::AssertionResult RoundsAsTheExactRoot(Wide n) {
    const uint64_t root = ReferenceRoot(n);
    const Wide remainder = Difference(n, Product(root, root));
    const bool exact = remainder == WideOf(0, 0);
    // The root is never halfway: above it exactly when the remainder exceeds the root.
    const bool up = Less(WideOf(0, root), remainder);
    const RootAndBelow got = SquareRootWide(n);
    const bool gotUp = got.below > HalfUnit - (got.root & 1);
    if (got.root + gotUp == root + up && (got.below == 0) == exact) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << std::hex << "radicand " << High(n) << ":" << Low(n) << ": root "
                                         << got.root << " below " << got.below << ", exact root " << root
                                         << (exact ? " exactly" : up ? " and more than half" : " and less than half");
}

Wide Plus(Wide n, int64_t d) {
    return d >= 0 ? Sum(n, WideOf(0, static_cast<uint64_t>(d))) : Difference(n, WideOf(0, static_cast<uint64_t>(-d)));
}

TEST(SoftSquareRoot, SquaresAndMidpointsAndTheirNeighbours) {
    std::mt19937_64 random(17);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t q = random() | IntegerBit;
        const Wide square = Product(q, q);
        // q^2 + q lies just below the midpoint (q + 1/2)^2 = q^2 + q + 1/4.
        const Wide midpoint = Sum(square, WideOf(0, q));
        for (int64_t d = -2; d <= 2; ++d) {
            if (d >= 0 || q != IntegerBit) {
                ASSERT_TRUE(RoundsAsTheExactRoot(Plus(square, d)));
            }
            ASSERT_TRUE(RoundsAsTheExactRoot(Plus(midpoint, d)));
        }
    }
}

TEST(SoftSquareRoot, TheEndsOfTheRangeAndOfEveryStep) {
    const uint64_t ones = ~uint64_t{0};
    for (const Wide n : {WideOf(uint64_t{1} << 62, 0), WideOf(uint64_t{1} << 62, 1), WideOf(ones >> 1, ones),
                         WideOf(uint64_t{1} << 63, 0), WideOf(ones, 0), WideOf(ones, ones),
                         WideOf(ones, uint64_t{1} << 63)}) {
        EXPECT_TRUE(RoundsAsTheExactRoot(n));
    }
    // Both tables: radicands in [2^126, 2^127) and in [2^127, 2^128), at
    // and around each of the 512 steps, as the operation forms them from a
    // significand m (m * 2^63 and m * 2^64).
    for (uint64_t step = 0; step < 512; ++step) {
        for (int64_t d = -3; d <= 3; ++d) {
            const uint64_t m = (IntegerBit | (step << 54)) + static_cast<uint64_t>(d);
            if ((m & IntegerBit) == 0) {
                continue;
            }
            ASSERT_TRUE(RoundsAsTheExactRoot(WideOf(m >> 1, m << 63)));
            ASSERT_TRUE(RoundsAsTheExactRoot(WideOf(m, 0)));
        }
    }
}

TEST(SoftSquareRoot, RandomRadicandsOfBothParities) {
    std::mt19937_64 random(23);
    for (int i = 0; i < 100000; ++i) {
        const uint64_t m = random() | IntegerBit;
        ASSERT_TRUE(RoundsAsTheExactRoot(WideOf(m >> 1, m << 63)));
        ASSERT_TRUE(RoundsAsTheExactRoot(WideOf(m, 0)));
    }
}

}  // namespace
}  // namespace tolve::soft::detail
