// The bisection's results for the rings whose results are known, to every
// digit the table of known results gives, under both arithmetics.
#include "solver/radius_bisection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/arithmetic.h"
#include "solver/ring_constants.h"
#include "solver/ring_data.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/unit/decimal_text.h"
#include "tests/unit/matches_digits.h"

namespace tolve {
namespace {

using testing::Arithmetic;
using testing::Decimal;
using testing::EighteenDigits;

struct KnownRing {
    const char* name;
    std::vector<std::string> radii;
    const char* resultDigits;  // the result to as many digits as are known
    const char* line;          // what the program writes
};

std::vector<std::string> Repeated(const char* radius, int count) { return std::vector<std::string>(count, radius); }

class RadiusBisectionTest : public ::testing::TestWithParam<Arithmetic> {
protected:
    void SetUp() override { testing::UseArithmetic(GetParam()); }

    static Extended Solve(const std::vector<std::string>& radii) {
        ring = RingData{};
        ring.ringSize = static_cast<int16_t>(radii.size());
        for (size_t i = 0; i < radii.size(); ++i) {
            ring.radii[i + 1] = Decimal(radii[i]);
        }
        ring.radii[radii.size() + 1] = ring.radii[1];
        FindCentralRadius();
        return ring.centralRadius;
    }
};

TEST_P(RadiusBisectionTest, KnownRings) {
    const KnownRing rings[] = {
        {"six unit circles", Repeated("1", 6), "0.999999999999480", "1.00"},
        {"three unit circles", Repeated("1", 3), "0.154700538378457", "0.15"},
        {"four unit circles", Repeated("1", 4), "0.414213562371946", "0.41"},
        {"five unit circles", Repeated("1", 5), "0.701301616703216", "0.70"},
        {"radii 1 2 3", {"1", "2", "3"}, "0.260869565216608", "0.26"},
        {"three circles of 10", Repeated("10", 3), "1.54700538379284", "1.55"},
        {"hundred unit circles", Repeated("1", 100), "30.8362252131246", "30.84"},
        {"hundred circles of 1e11", Repeated("1e11", 100), "2000000000000", "2000000000000.00"},
        {"no circles", {}, "1.6543612251060553e-12", "0.00"},
        {"one circle", {"1"}, "1.6543612251060553e-12", "0.00"},
        {"two circles", {"1", "3"}, "1.6543612251060553e-12", "0.00"},
    };
    for (const KnownRing& known : rings) {
        const Extended result = Solve(known.radii);
        EXPECT_TRUE(testing::MatchesDigits(result, known.resultDigits)) << known.name;
        const RealText line = FormatReal(result, 2);
        EXPECT_EQ(std::string(line.chars, line.length), known.line) << known.name;
    }
}

TEST_P(RadiusBisectionTest, SmallestResultIsExactlyTheLowestReachableEstimate) {
    // 10^12 * 2^-79, reached when every iteration moves down.
    const Extended lowest = Extended::FromFields(0x4026 - 79, BigValue.Significand());
    EXPECT_TRUE(SameBits(Solve({}), lowest));
    EXPECT_TRUE(SameBits(Solve({"1", "3"}), lowest));
}

TEST_P(RadiusBisectionTest, SixUnitCirclesEndJustBelowOne) {
    const Extended below = Subtract(One, Solve(Repeated("1", 6)));
    EXPECT_TRUE(testing::MatchesDigits(below, "5.2e-13"));
}

TEST_P(RadiusBisectionTest, FourUnitCirclesEndBelowTheRootThroughTheExactTwoPiSum) {
    const Extended result = Solve(Repeated("1", 4));
    // sqrt(2) - 1 to 19 digits.
    const Extended gap = Subtract(Decimal("0.4142135623730950488"), result);
    EXPECT_TRUE(testing::MatchesDigits(gap, "1.15e-12"));
}

TEST_P(RadiusBisectionTest, MakesSeventyNineIterations) {
    Solve(Repeated("1", 3));
    // The last step halved is 5e11 * 2^-79.
    const Extended lastStep = Extended::FromFields(0x4025 - 79, BigValue.Significand());
    EXPECT_TRUE(SameBits(ring.step, lastStep)) << EighteenDigits(ring.step);
}

INSTANTIATE_TEST_SUITE_P(BothArithmetics, RadiusBisectionTest,
                         ::testing::Values(Arithmetic::Coprocessor, Arithmetic::Software),
                         [](const auto& info) { return testing::ArithmeticName(info.param); });

}  // namespace
}  // namespace tolve
