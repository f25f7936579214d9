// Each register path against the checked path of its own arithmetic: the
// software arithmetic's registers against the checked software operations
// (on every host), the x87 unit's registers against the checked unit. The
// same bits, the same exceptions, the same end state and, for a ring that
// faults, the same end of the program.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/run_errors.h"
#include "runtime/arithmetic.h"
#include "runtime/floating_point.h"
#include "runtime/register_path.h"
#include "runtime/software/soft_register_operations.h"
#include "runtime/stack_check.h"
#include "solver/central_angle.h"
#include "solver/radius_bisection.h"
#include "solver/ring_constants.h"
#include "solver/ring_data.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/support/extended_hex.h"
#include "tests/support/program_end.h"
#include "tests/unit/decimal_text.h"

#if TOLVE_HAS_X87
#include "host/x87_registers.h"
#endif

namespace tolve {
namespace {

using testing::Arithmetic;
using testing::Decimal;
using testing::Hex;

// What a test needs of a register path beyond the path itself: its
// arithmetic, and the flags and bits of a value on its registers, read
// without the path's check.
struct SoftSide {
    using Real = soft::Register;
    using Path = SoftPath;
    static constexpr Arithmetic arithmetic = Arithmetic::Software;
    static uint8_t FlagsAfter(const Real&) { return soft::TakeStickyFlags(); }
    static Extended Bits(const Real& value) { return soft::Packed(value); }
};

#if TOLVE_HAS_X87
struct UnitSide {
    using Real = x87::Register;
    using Path = UnitPath;
    static constexpr Arithmetic arithmetic = Arithmetic::Coprocessor;
    static uint8_t FlagsAfter(const Real& value) { return x87::FlagsAfter(value, value); }
    static Extended Bits(const Real& value) {
        Extended bits;
        x87::Store(value, bits);
        return bits;
    }
};
using Sides = ::testing::Types<SoftSide, UnitSide>;
#else
using Sides = ::testing::Types<SoftSide>;
#endif

class SideNames {
public:
    template <typename Side>
    static std::string GetName(int) {
        return Side::arithmetic == Arithmetic::Software ? "Software" : "Unit";
    }
};

template <typename Side>
class RegisterPathTest : public ::testing::Test {
protected:
    void SetUp() override { testing::UseArithmetic(Side::arithmetic); }
    void TearDown() override {
        stack.position = StackSize;
        testing::UseArithmetic(Side::arithmetic);
    }

    struct Outcome {
        Extended angle;
        uint8_t flags;
    };

    // Every exception masked, so that neither path ends the program and both
    // report everything they raised.
    static void MaskEverything() {
        testing::UseArithmetic(Side::arithmetic);
        LoadControlWord(controlword::Conversion);
        ClearExceptionFlags();
    }

    static Outcome Checked(Extended a, Extended b, Extended c) {
        MaskEverything();
        const Extended angle = CentralAngle(a, b, c);
        return {angle, ExceptionFlags()};
    }

    static Outcome OnRegisters(Extended a, Extended b, Extended c) {
        using Real = typename Side::Real;
        MaskEverything();
        const Real angle = CentralAngle(Real(a), Real(b), Real(c));
        const uint8_t flags = Side::FlagsAfter(angle);
        return {Side::Bits(angle), flags};
    }

    static void ExpectSameOutcome(Extended a, Extended b, Extended c, const std::string& name) {
        const Outcome checked = Checked(a, b, c);
        const Outcome registers = OnRegisters(a, b, c);
        EXPECT_TRUE(SameBits(checked.angle, registers.angle))
            << name << ": " << Hex(checked.angle) << " checked, " << Hex(registers.angle) << " on registers";
        EXPECT_EQ(checked.flags, registers.flags) << name;
    }

    struct SearchState {
        Extended centralRadius;
        Extended step;
        Extended angleSum;
        Extended pairAngle;
        int16_t i;
        uint8_t flags;
    };

    static SearchState StateAfter(const std::vector<std::string>& radii, void (*search)(), testing::ProgramEnd& end,
                                  uint16_t stackPosition = StackSize) {
        testing::UseArithmetic(Side::arithmetic);
        stack.position = stackPosition;
        ring = RingData{};
        ring.ringSize = static_cast<int16_t>(radii.size());
        for (size_t i = 0; i < radii.size(); ++i) {
            ring.radii[i + 1] = Decimal(radii[i]);
        }
        ring.radii[radii.size() + 1] = ring.radii[1];
        end = testing::CatchProgramEnd(search);
        return {ring.centralRadius, ring.step, ring.angleSum, ring.pairAngle, ring.i, ExceptionFlags()};
    }

    static void ExpectSameSearch(const std::vector<std::string>& radii, const std::string& name,
                                 uint16_t stackPosition = StackSize) {
        testing::ProgramEnd checkedEnd;
        testing::ProgramEnd fastEnd;
        const SearchState checked = StateAfter(radii, FindCentralRadiusChecked, checkedEnd, stackPosition);
        const SearchState fast = StateAfter(radii, FindCentralRadius, fastEnd, stackPosition);
        EXPECT_TRUE(SameBits(checked.centralRadius, fast.centralRadius)) << name;
        EXPECT_TRUE(SameBits(checked.step, fast.step)) << name;
        EXPECT_TRUE(SameBits(checked.angleSum, fast.angleSum))
            << name << ": " << Hex(checked.angleSum) << " checked, " << Hex(fast.angleSum) << " on registers";
        EXPECT_TRUE(SameBits(checked.pairAngle, fast.pairAngle)) << name;
        EXPECT_EQ(checked.i, fast.i) << name;
        EXPECT_EQ(checked.flags, fast.flags) << name;
        EXPECT_EQ(checkedEnd.ended, fastEnd.ended) << name;
        EXPECT_EQ(checkedEnd.exitCode, fastEnd.exitCode) << name;
        EXPECT_EQ(checkedEnd.location.segment, fastEnd.location.segment) << name;
        EXPECT_EQ(checkedEnd.location.offset, fastEnd.location.offset) << name;
        EXPECT_EQ(checkedEnd.standardOutput, fastEnd.standardOutput) << name;
    }
};

TYPED_TEST_SUITE(RegisterPathTest, Sides, SideNames);

TYPED_TEST(RegisterPathTest, CentralAngleGivesTheCheckedBitsAndFlagsForEdgeTriangles) {
    struct Triangle {
        const char* name;
        const char* a;
        const char* b;
        const char* c;
    };
    const Triangle triangles[] = {
        {"equilateral", "2", "2", "2"},
        {"unit circles around a unit circle", "2", "2", "2"},
        {"obtuse", "1", "1", "1.9"},
        {"degenerate: c = a + b", "1", "1", "2"},
        {"impossible", "1", "1", "3"},
        // The sum that decides is inexact and then left unused.
        {"impossible, inexact sum", "1", "1e-30", "5"},
        {"just possible", "1", "1", "1.9999999999999999999"},
        {"just possible, large", "1e12", "1e12", "1.9999999999999999999e12"},
        {"cosine just above 1", "1.000000000001", "0.000000000001", "1"},
        {"cosine below epsilon", "1", "1", "1.4142135623730950488"},
        {"tiny sides", "1e-4000", "1e-4000", "1e-4000"},
        {"denormal sides", "1e-4940", "1e-4940", "1e-4940"},
        {"zero sides", "0", "0", "0"},
        {"zero side, non-zero numerator", "0", "0", "-1"},
        {"zero side, zero numerator", "0", "1", "-1"},
        {"huge sides", "1e2000", "1e2000", "1e2000"},
        {"squares beyond the range", "1e4932", "1e4932", "1"},
        {"sum beyond the range", "1.1e4932", "1.1e4932", "1"},
        {"negative sides", "-1", "-1", "-1"},
        {"very unequal", "1e12", "1", "1e12"},
        {"equal to the estimate", "1e12", "1e12", "2"},
    };
    for (const Triangle& t : triangles) {
        this->ExpectSameOutcome(Decimal(t.a), Decimal(t.b), Decimal(t.c), t.name);
    }
    this->ExpectSameOutcome(PositiveInfinity, One, One, "infinite side");
    this->ExpectSameOutcome(One, One, PositiveInfinity, "infinite third side");
    this->ExpectSameOutcome(DefaultNaN, One, One, "NaN side");
    this->ExpectSameOutcome(One, One, DefaultNaN, "NaN third side");
    this->ExpectSameOutcome(Extended::FromFields(0x0000, 0x8000000000000001ull), One, One, "pseudo-denormal side");
}

TYPED_TEST(RegisterPathTest, ComparesGiveTheCheckedOrderAndFlags) {
    // Every ordering of a and b, the signed zeros, a denormal, the
    // infinities and a NaN, which is unordered with everything and an
    // invalid operation: the outcome of each compare and the exceptions it
    // raises are those of the checked compare of the same operands.
    using Real = typename TypeParam::Real;
    const Extended values[] = {NegativeInfinity, Decimal("-2"), Decimal("-1"), NegativeZero, PositiveZero,
                               Decimal("1e-4940"), Decimal("1"), Decimal("2"), PositiveInfinity, DefaultNaN};
    for (const Extended& a : values) {
        for (const Extended& b : values) {
            const std::string name = Hex(a) + " against " + Hex(b);
            struct Answers {
                bool less;
                bool greater;
                bool greaterOrEqual;
                FpOrder order;
                uint8_t flags;
            };
            this->MaskEverything();
            Answers checked{Less(a, b), Greater(a, b), GreaterOrEqual(a, b), Compare(a, b), 0};
            checked.flags = ExceptionFlags();
            this->MaskEverything();
            const Real ra(a);
            const Real rb(b);
            Answers registers{Less(ra, rb), Greater(ra, rb), GreaterOrEqual(ra, rb), Compare(ra, rb), 0};
            registers.flags = TypeParam::FlagsAfter(ra);
            EXPECT_EQ(checked.less, registers.less) << "Less, " << name;
            EXPECT_EQ(checked.greater, registers.greater) << "Greater, " << name;
            EXPECT_EQ(checked.greaterOrEqual, registers.greaterOrEqual) << "GreaterOrEqual, " << name;
            EXPECT_EQ(checked.order, registers.order) << "Compare, " << name;
            EXPECT_EQ(checked.flags, registers.flags) << name;
        }
    }
}

TYPED_TEST(RegisterPathTest, CentralAngleGivesTheCheckedBitsAndFlagsForRandomRings) {
    // Sides as the bisection forms them: two radii and an estimate, over
    // many magnitudes.
    std::mt19937_64 random(2024);
    std::uniform_int_distribution<int> digits(1, 999999);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int trial = 0; trial < 3000; ++trial) {
        this->MaskEverything();
        const auto number = [&] {
            return Decimal(std::to_string(digits(random)) + "e" + std::to_string(exponent(random)));
        };
        const Extended r1 = number();
        const Extended r2 = number();
        const Extended estimate = number();
        const Extended a = Add(r1, estimate);
        const Extended b = Add(r2, estimate);
        const Extended c = Add(r1, r2);
        this->ExpectSameOutcome(a, b, c, "trial " + std::to_string(trial));
    }
}

TYPED_TEST(RegisterPathTest, FindCentralRadiusEndsInTheCheckedState) {
    struct Ring {
        const char* name;
        std::vector<std::string> radii;
    };
    const Ring rings[] = {
        {"three unit circles", std::vector<std::string>(3, "1")},
        {"six unit circles", std::vector<std::string>(6, "1")},
        {"hundred unit circles", std::vector<std::string>(100, "1")},
        {"radii 1 2 3", {"1", "2", "3"}},
        {"no circles", {}},
        {"two circles", {"1", "3"}},
        {"mixed magnitudes", {"1e-6", "1", "1e6", "3", "0.5"}},
        {"zero radii", {"0", "0", "0"}},
        {"tiny radii", {"1e-4940", "1e-4940", "1e-4940"}},
        {"hundred circles of 1e11", std::vector<std::string>(100, "1e11")},
    };
    for (const Ring& r : rings) {
        this->ExpectSameSearch(r.radii, r.name);
    }
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> size(3, 100);
    std::uniform_int_distribution<int> digits(1, 99999);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<std::string> radii(static_cast<size_t>(size(random)));
        for (std::string& radius : radii) {
            radius = std::to_string(digits(random)) + "e-2";
        }
        this->ExpectSameSearch(radii, "random ring " + std::to_string(trial));
    }
}

TYPED_TEST(RegisterPathTest, AFaultFoundAfterThePairEndsTheProgramWhereTheCheckedPathDoes) {
    // The pairs go in stretches: a fault in the first, a middle or the last
    // pair of a stretch, in the first stretch or a later one, and in the
    // last stretch when it is not full. Zero radii with a single 1 keep the
    // angle sum below 2 pi, and the first pair that holds the 1 faults once
    // the estimate is small.
    const auto oneAt = [](size_t at) {
        std::vector<std::string> radii;
        for (size_t i = 0; i < 11; ++i) {
            radii.emplace_back(i == at ? "1" : "0");
        }
        return radii;
    };
    const std::vector<std::string> faulting[] = {
        {"1", "1", "0"},        {"2", "0", "2", "2"}, {"-1e12", "5", "5"},
        {"-1e12", "0", "5"},    {"-1e12"},           {"1e4932", "1e4932", "1"},
        {"1", "1e4932", "1e4932"}, oneAt(4), oneAt(6), oneAt(8), oneAt(10),
    };
    for (const std::vector<std::string>& radii : faulting) {
        std::string name;
        for (const std::string& radius : radii) {
            name += radius + " ";
        }
        testing::ProgramEnd end;
        this->StateAfter(radii, FindCentralRadius, end);
        EXPECT_TRUE(end.ended) << name;
        this->ExpectSameSearch(radii, name);
    }
}

// A ring of `size` radii of 1 in which pair `pair` (1 to size; pair size
// is the closing one) is the first to fault: its two radii are so large
// that their sum overflows (205) in the first iteration, where the pairs
// before it form no triangle and raise nothing.
std::vector<std::string> OverflowAt(size_t pair, size_t size) {
    std::vector<std::string> radii(size, "1");
    radii[pair - 1] = "1e4932";
    radii[pair % size] = "1e4932";
    return radii;
}

TYPED_TEST(RegisterPathTest, AFaultInAnyPairOfAStretchEndsTheProgramWhereTheCheckedPathDoes) {
    // A stretch is GroupSize pairs and the first steps of the pair after
    // it, all covered by one read of the flags. The first pair of the
    // ring, the last pair of a stretch, the first pair of the next one
    // (begun in the stretch before), a later one, and the closing pair of
    // rings that no stretch size divides; each on its own, and with a
    // second fault, of another number, after it in ring order, in the same
    // stretch or just beyond it.
    constexpr size_t S = TypeParam::Path::GroupSize;
    struct Case {
        std::string name;
        std::vector<std::string> radii;
    };
    std::vector<Case> cases = {
        {"the first pair", OverflowAt(1, 2 * S + 1)},
        {"the last pair of the first stretch", OverflowAt(S, 2 * S + 1)},
        {"the pair after the first stretch", OverflowAt(S + 1, 2 * S + 1)},
        {"the pair after the second stretch", OverflowAt(2 * S + 1, 3 * S + 2)},
        {"the closing pair, alone in its stretch", OverflowAt(S + 1, S + 1)},
        {"the closing pair, last of a short stretch", OverflowAt(S + 3, S + 3)},
        {"the only pair", OverflowAt(1, 1)},
        {"the closing pair of three", OverflowAt(3, 3)},
    };
    // A radius of -1e12 behind pair `pair` makes that pair's b zero at the
    // first estimate: a division by zero (200) there.
    const auto withZeroDivisorAt = [](std::vector<std::string> radii, size_t pair) {
        radii[pair % radii.size()] = "-1e12";
        return radii;
    };
    const size_t beforeLast = S > 1 ? S - 1 : 1;
    cases.push_back({"an overflow in a stretch before a division by zero in the pair after it",
                     withZeroDivisorAt(OverflowAt(beforeLast, 3 * S + 1), S + 1)});
    cases.push_back({"a division by zero in a stretch before an overflow in the pair after it",
                     withZeroDivisorAt(OverflowAt(S + 1, 3 * S + 1), beforeLast)});
    cases.push_back({"a division by zero before an overflow in the same stretch",
                     withZeroDivisorAt(OverflowAt(S, 3 * S + 1), 1)});
    for (const Case& c : cases) {
        testing::ProgramEnd end;
        this->StateAfter(c.radii, FindCentralRadiusChecked, end);
        EXPECT_TRUE(end.ended) << c.name;
        this->ExpectSameSearch(c.radii, c.name);
    }
}

TYPED_TEST(RegisterPathTest, PairsWhoseStackChecksFailEndTheProgramWhereTheCheckedPathDoes) {
    // A routine entered at a position fits when its 10 bytes and the 512
    // reserved lie below that position and above the arithmetic's stack
    // limit: from 523 up on the unit (limit 0), from 752 up on the
    // software arithmetic (limit 230). ArcCos is entered below
    // CentralAngle's frame of 46 bytes, so the pair's checks pass from 46
    // above that; below it the first pair ends the program in ArcCos, and
    // below the first fitting position in CentralAngle, after its sums.
    testing::UseArithmetic(TypeParam::arithmetic);
    const int fits = 522 + (stack.limit > 0 ? stack.limit : 1);
    struct Case {
        int position;
        bool ends;
    };
    const Case cases[] = {{StackSize, false}, {fits + 77, false}, {fits + 46, false},
                          {fits + 45, true},  {fits, true},       {fits - 1, true}};
    const std::vector<std::string> radii(6, "1");
    for (const Case& c : cases) {
        const uint16_t position = static_cast<uint16_t>(c.position);
        const bool ends = c.ends;
        const std::string name = "stack position " + std::to_string(position);
        testing::ProgramEnd end;
        this->StateAfter(radii, FindCentralRadiusChecked, end, position);
        EXPECT_EQ(end.ended, ends) << name;
        if (ends) {
            EXPECT_EQ(end.exitCode, runerror::StackOverflow) << name;
        }
        this->ExpectSameSearch(radii, name, position);
    }
}

// The software arithmetic's flags are sticky only by convention: what a
// stretch on registers leaves behind must not reach the next stretch's
// check once the environment has been reset, or the first group of the
// next search would be redone as if it had faulted.
TEST(SoftPathFlags, AStretchLeftUncheckedLeavesNothingAfterAReset) {
    testing::UseArithmetic(Arithmetic::Software);
    const soft::Register unordered = soft::Register(DefaultNaN);
    EXPECT_FALSE(Less(unordered, soft::Register(One)));
    testing::UseArithmetic(Arithmetic::Software);
    ring = RingData{};
    ring.ringSize = 3;
    for (int i = 1; i <= 4; ++i) {
        ring.radii[i] = One;
    }
    const testing::ProgramEnd end = testing::CatchProgramEnd(FindCentralRadius);
    EXPECT_FALSE(end.ended) << end.standardOutput;
}

}  // namespace
}  // namespace tolve
