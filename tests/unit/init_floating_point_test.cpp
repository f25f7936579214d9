// How InitFloatingPoint chooses the arithmetic from the environment entry
// "87" and what it leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/arithmetic.h"
#include "runtime/floating_point.h"
#include "runtime/stack_check.h"
#include "solver/radius_bisection.h"
#include "solver/ring_data.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/support/extended_hex.h"
#include "tests/support/process_environment.h"

#if TOLVE_HAS_X87
#include "host/x87_unit.h"
#endif

namespace tolve {
namespace {

// Runs InitFloatingPoint with exactly `entries` as the process environment.
void InitWithEnvironment(std::vector<std::string> entries) {
    const testing::ExactEnvironment environment(std::move(entries));
    stack = StackState{StackSize, 0};
    InitFloatingPoint();
}

struct EntryCase {
    const char* name;
    std::vector<std::string> entries;
    bool coprocessor;  // on a host with an x87 unit
};

class InitFloatingPointTest : public ::testing::Test {
protected:
    void TearDown() override { testing::UseArithmetic(testing::Arithmetic::Software); }
};

TEST_F(InitFloatingPointTest, TheFirstEntryNamedExactly87Decides) {
    const EntryCase cases[] = {
        {"y", {"87=y"}, true},
        {"Y", {"87=Y"}, true},
        {"a value beginning with y", {"87=yes please"}, true},
        {"N", {"87=N"}, false},
        {"n", {"87=n"}, false},
        {"empty", {"87="}, false},
        {"a blank before the Y", {"87= Y"}, false},
        {"1", {"87=1"}, false},
        {"the first of two entries, N", {"PATH=/bin", "87=N", "87=y"}, false},
        {"the first of two entries, y", {"87=y", "87=N"}, true},
        {"longer names are other entries", {"87x=N", "X87=N", "870=N", "87", "87 =N", "87=y"}, true},
        {"no entry: the unit is probed", {"HOME=/", "87X=N"}, true},
        {"no environment at all", {}, true},
    };
    for (const EntryCase& c : cases) {
        InitWithEnvironment(c.entries);
        const bool expected = c.coprocessor && TOLVE_HAS_X87;
        EXPECT_EQ(floatingPoint.coprocessorKind,
                  expected ? CoprocessorKind::Fpu80387 : CoprocessorKind::None)
            << c.name;
        EXPECT_EQ(UsingCoprocessor(), expected) << c.name;
    }
}

TEST_F(InitFloatingPointTest, TheCoprocessorRunsUnder1332h) {
    if (!TOLVE_HAS_X87) {
        GTEST_SKIP() << "no x87 unit on this host";
    }
    InitWithEnvironment({"87=y"});
    EXPECT_EQ(floatingPoint.defaultControlWord, 0x1332);
    EXPECT_EQ(StoreControlWord(), 0x1332);
    EXPECT_EQ(ExceptionFlags(), 0);
    EXPECT_EQ(stack.limit, 0);
#if TOLVE_HAS_X87
    // The unit has the program's precision and rounding, every exception masked.
    EXPECT_EQ(x87::ControlWord() & 0x0F3F, 0x033F);
    EXPECT_EQ(x87::Flags(), 0);
#endif
}

// A host may start the program with the unit at a precision of its own:
// 64-bit Windows starts a thread at 0x027F, a 53-bit significand. The
// program's results are the 64-bit ones all the same.
TEST_F(InitFloatingPointTest, TheProgramsControlWordTakesTheUnitOffTheHostsPrecision) {
    if (!TOLVE_HAS_X87) {
        GTEST_SKIP() << "no x87 unit on this host";
    }
#if TOLVE_HAS_X87
    constexpr uint16_t DoublePrecision = 0x027F;
    const uint16_t saved = x87::ControlWord();
    const Extended three = Add(One, Add(One, One));
    x87::LoadControlWord(DoublePrecision);
    ASSERT_EQ(testing::Hex(x87::Divide(One, three).value), "3FFDAAAAAAAAAAAAA800")
        << "the unit rounds 1/3 to 53 bits";
    for (const char* entry : {"87=y", "TERM=dumb"}) {
        SCOPED_TRACE(entry);
        x87::LoadControlWord(DoublePrecision);
        InitWithEnvironment({entry});
        ASSERT_TRUE(UsingCoprocessor());
        EXPECT_EQ(x87::ControlWord() & 0x0300, 0x0300) << "a 64-bit significand";
        EXPECT_EQ(testing::Hex(Divide(One, three)), "3FFDAAAAAAAAAAAAAAAB");
        // Radii 1, 2 and 3: the bisection's result bit for bit as every
        // host with the unit gives it.
        ring = RingData{};
        ring.ringSize = 3;
        ring.radii[1] = One;
        ring.radii[2] = Add(One, One);
        ring.radii[3] = three;
        ring.radii[4] = ring.radii[1];
        FindCentralRadius();
        EXPECT_EQ(testing::Hex(ring.centralRadius), "3FFD8590B216410F7CB2");
    }
    x87::LoadControlWord(saved);
#endif
}

TEST_F(InitFloatingPointTest, TheSoftwareArithmeticRunsUnder1330hWithTheStackLimitRaised) {
    for (const char* entry : {"87=N", "87="}) {
        InitWithEnvironment({entry});
        EXPECT_EQ(floatingPoint.defaultControlWord, 0x1330) << entry;
        EXPECT_EQ(StoreControlWord(), 0x1330) << entry;
        EXPECT_EQ(ExceptionFlags(), 0) << entry;
        EXPECT_EQ(stack.limit, SoftwareStackLimit) << entry;
        EXPECT_EQ(SoftwareStackLimit, 230);
    }
}

TEST_F(InitFloatingPointTest, ANewStartForgetsTheFlagsAndWordOfBefore) {
    InitWithEnvironment({"87=N"});
    LoadControlWord(controlword::Conversion);
    Divide(One, PositiveZero);
    ASSERT_NE(ExceptionFlags(), 0);
    InitWithEnvironment({"87=y"});
    EXPECT_EQ(ExceptionFlags(), 0);
    EXPECT_EQ(StoreControlWord(), floatingPoint.defaultControlWord);
}

}  // namespace
}  // namespace tolve
