// Rings that end the bisection with a floating-point run-time error: which
// error, in which iteration and pair, and at which operation.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/run_errors.h"
#include "runtime/arithmetic.h"
#include "solver/radius_bisection.h"
#include "solver/ring_constants.h"
#include "solver/ring_data.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/support/program_end.h"
#include "tests/unit/decimal_text.h"

namespace tolve {
namespace {

using testing::Arithmetic;
using testing::Decimal;

// The line of `statement` in the program's source file `path`, 0 when it
// is not there exactly once.
uint16_t LineOf(const std::string& path, const std::string& statement) {
    const std::string self = __FILE__;
    const std::string root = self.substr(0, self.rfind("tests/unit/"));
    std::ifstream source(root + path);
    std::string line;
    uint16_t number = 0;
    uint16_t found = 0;
    int matches = 0;
    while (std::getline(source, line)) {
        ++number;
        if (line.find(statement) != std::string::npos) {
            found = number;
            ++matches;
        }
    }
    return matches == 1 ? found : 0;
}

// 2^-k as an Extended.
Extended PowerOfHalf(int k) { return Extended::FromFields(static_cast<uint16_t>(ExponentBias - k), IntegerBit); }

class RingFaultsTest : public ::testing::TestWithParam<Arithmetic> {
protected:
    void SetUp() override { testing::UseArithmetic(GetParam()); }
    void TearDown() override { testing::UseArithmetic(GetParam()); }

    static testing::ProgramEnd Solve(const std::vector<std::string>& radii) {
        ring = RingData{};
        ring.ringSize = static_cast<int16_t>(radii.size());
        for (size_t i = 0; i < radii.size(); ++i) {
            ring.radii[i + 1] = Decimal(radii[i]);
        }
        ring.radii[radii.size() + 1] = ring.radii[1];
        return testing::CatchProgramEnd([] { FindCentralRadius(); });
    }
};

TEST_P(RingFaultsTest, AZeroRadiusNextToAPositiveOneFailsInTheSixtyEighthIteration) {
    const testing::ProgramEnd end = Solve({"1", "1", "0"});
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.exitCode, runerror::InvalidOperation);
    // Every iteration has moved down: after 67 of them the estimate is
    // 10^12 * 2^-67 and the step 5 * 10^11 * 2^-67, both exact.
    EXPECT_TRUE(SameBits(ring.centralRadius, Multiply(BigValue, PowerOfHalf(67))));
    EXPECT_TRUE(SameBits(ring.step, Multiply(Divide(BigValue, Two), PowerOfHalf(67))));
    // The pair (1, 0), under the root of ArcCos.
    EXPECT_EQ(ring.i, 2);
    EXPECT_EQ(end.location.offset, LineOf("solver/central_angle.h", "const Real s = Sqrt(v);"));
}

TEST_P(RingFaultsTest, ARadiusOfMinusTheEstimateDividesByZero) {
    // In the first iteration the estimate is 10^12, so a = 0 in pair (1, 2).
    struct Case {
        const char* name;
        std::vector<std::string> radii;
        uint16_t error;
    };
    const Case cases[] = {
        {"non-zero numerator", {"-1e12", "5", "5"}, runerror::DivisionByZero},
        {"zero numerator too", {"-1e12", "0", "5"}, runerror::InvalidOperation},
        {"a single circle", {"-1e12"}, runerror::DivisionByZero},
    };
    for (const Case& c : cases) {
        const testing::ProgramEnd end = Solve(c.radii);
        ASSERT_TRUE(end.ended) << c.name;
        EXPECT_EQ(end.exitCode, c.error) << c.name;
        EXPECT_TRUE(SameBits(ring.centralRadius, BigValue)) << c.name;
        EXPECT_EQ(ring.i, 1) << c.name;
        EXPECT_EQ(end.location.offset, LineOf("solver/central_angle.h", "const Real x = Divide(num, den);"))
            << c.name;
        testing::UseArithmetic(GetParam());
    }
}

TEST_P(RingFaultsTest, NeighboursBeyondTheRangeOverflowWhereTheirSumIsFormed) {
    const testing::ProgramEnd end = Solve({"1e4932", "1e4932", "1"});
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.exitCode, runerror::FloatingPointOverflow);
    EXPECT_EQ(ring.i, 1);
    EXPECT_EQ(end.location.offset,
              LineOf("solver/radius_bisection.cpp", "const Real c = Add(Radius(index), Radius(Successor(index)));"));
}

INSTANTIATE_TEST_SUITE_P(BothArithmetics, RingFaultsTest,
                         ::testing::Values(Arithmetic::Coprocessor, Arithmetic::Software),
                         [](const auto& info) { return testing::ArithmeticName(info.param); });

}  // namespace
}  // namespace tolve
