// The 128-bit helpers of the software arithmetic. Their 32-bit-halves
// version, which hosts without a 128-bit integer type run, is checked
// against the compiler's 128-bit integers wherever these exist, so it is
// proven on every build of this host, not only where it is the one in use;
// a table of fixed cases, among them the long division's corrections, runs
// through both versions on every host.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "runtime/software/soft_wide.h"

namespace tolve::soft::detail {
namespace {

constexpr uint64_t Ones = ~uint64_t{0};

// Words weighted toward the edges of 32- and 64-bit arithmetic.
class WordSource {
public:
    explicit WordSource(uint64_t seed) : random_(seed) {}

    uint64_t Word() {
        const uint64_t r = random_();
        const uint32_t k = static_cast<uint32_t>(random_() % 64);
        switch (random_() % 10) {
            case 0:
                return r % 4;
            case 1:
                return Ones - r % 4;
            case 2:
                return uint64_t{1} << k;
            case 3:
                return Ones << k;
            case 4:
                return Ones >> k;
            case 5:  // around the 32-bit boundary
                return 0xFFFFFFFFull + r % 3 - 1 + ((r >> 8) % 2 ? 0 : 0xFFFFFFFF00000000ull);
            case 6:
                return r >> k;
            default:
                return r;
        }
    }

private:
    std::mt19937_64 random_;
};

#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 U128;
__extension__ typedef __int128 I128;

using portable::Pair;

U128 Join(Pair a) { return (static_cast<U128>(a.high) << 64) | a.low; }

::testing::AssertionResult Same(Pair got, U128 expected) {
    if (Join(got) == expected) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << std::hex << "got " << got.high << ":" << got.low << ", expected "
                                         << static_cast<uint64_t>(expected >> 64) << ":"
                                         << static_cast<uint64_t>(expected);
}

TEST(SoftWide, PairsAgreeWithTheCompilersIntegers) {
    WordSource source(7);
    for (int i = 0; i < 200000; ++i) {
        const Pair a{source.Word(), source.Word()};
        const Pair b{source.Word(), source.Word()};
        const uint32_t n = static_cast<uint32_t>(source.Word() % 128);
        const uint64_t w = source.Word();
        ASSERT_TRUE(Same(portable::Product(a.low, b.low), static_cast<U128>(a.low) * b.low));
        ASSERT_TRUE(Same(portable::ProductLow(a, w), Join(a) * w));
        ASSERT_TRUE(Same(portable::Sum(a, b), Join(a) + Join(b)));
        ASSERT_TRUE(Same(portable::Difference(a, b), Join(a) - Join(b)));
        ASSERT_EQ(portable::Less(a, b), Join(a) < Join(b));
        ASSERT_FALSE(portable::Less(a, a));
        ASSERT_TRUE(Same(portable::ShiftLeft(a, n), Join(a) << n)) << n;
        ASSERT_TRUE(Same(portable::ShiftRight(a, n), Join(a) >> n)) << n;
        ASSERT_TRUE(Same(portable::ShiftRightSigned(a, n), static_cast<U128>(static_cast<I128>(Join(a)) >> n))) << n;
        const uint64_t d = w != 0 ? w : 1;
        const Pair dividend{a.high % d, a.low};
        const QuotientRemainder q = portable::QuotientAndRemainder(dividend, d);
        ASSERT_EQ(q.quotient, static_cast<uint64_t>(Join(dividend) / d))
            << std::hex << dividend.high << ":" << dividend.low << " / " << d;
        ASSERT_EQ(q.remainder, static_cast<uint64_t>(Join(dividend) % d))
            << std::hex << dividend.high << ":" << dividend.low << " / " << d;
    }
}
#endif

// Long division whose first estimate of a quotient digit is one or two too
// large, and the boundaries of the dividend's range; the quotients and
// remainders were worked out with exact integers.
TEST(SoftWide, DivisionCases) {
    const struct {
        uint64_t high, low, d, quotient, remainder;
    } cases[] = {
        {0, 0, 1, 0, 0},
        {0, Ones, 1, Ones, 0},
        {0, Ones, Ones, 1, 0},
        {Ones - 1, Ones, Ones, Ones, Ones - 1},
        {0x7FFFFFFFFFFFFFFFull, Ones, 0x8000000000000000ull, Ones, 0x7FFFFFFFFFFFFFFFull},
        {1, 2, 5, 0x3333333333333333ull, 3},
        {2, 0, 3, 0xAAAAAAAAAAAAAAAAull, 2},
        // The first estimate of a quotient digit is two too large, for one
        // digit, the other or both; one too large for each.
        {0x099918A66EC15D39ull, 0x0C6E5973286BEF29ull, 0x80000000FFFFFFFFull, 0x1332314CB71E57D8ull,
         0x688232E7DF8A4701ull},
        {0x7BCEDFC382F2DC97ull, 0xA6D5CC3ECB49E5EAull, 0x80000000FFFFFFFFull, 0xF79DBF8516AA3A27ull,
         0x07C9519CE1F42011ull},
        {0x80000000FFFFFF6Bull, 0x72A9B8A4C0D76560ull, 0x80000000FFFFFFFFull, 0xFFFFFFFFFFFFFED8ull,
         0x72A9B9CCC0D76438ull},
        {0xC42E3D437204E4A2ull, 0x05B6E6E307D4BEDCull, 0xC42E3D437204E52Dull, 0xFFFFFFFFFFFFFF4Aull,
         0x7E9674D6174FACDAull},
        // Divisors that are shifted to a set top bit first.
        {0, 1000, 7, 142, 6},
        {0x00000000FFFFFFFFull, Ones, 0x0000000100000000ull, Ones, 0xFFFFFFFFull},
        {0x0000000123456789ull, 0xABCDEF0123456789ull, 0x000000123456789Aull, 0x1000000000A5FFF1ull, 0x7A788Full},
    };
    for (const auto& c : cases) {
        for (const QuotientRemainder q : {QuotientAndRemainder(WideOf(c.high, c.low), c.d),
                                          portable::QuotientAndRemainder(portable::WideOf(c.high, c.low), c.d)}) {
            EXPECT_EQ(q.quotient, c.quotient) << std::hex << c.high << ":" << c.low << " / " << c.d;
            EXPECT_EQ(q.remainder, c.remainder) << std::hex << c.high << ":" << c.low << " / " << c.d;
        }
    }
}

}  // namespace
}  // namespace tolve::soft::detail
