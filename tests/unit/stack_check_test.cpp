// The stack check: the routine's local storage plus the 512-byte reserve
// must fit below the current stack position and leave the limit untouched.
#include "runtime/stack_check.h"

#include <gtest/gtest.h>

#include "base/run_errors.h"
#include "runtime/floating_point.h"
#include "runtime/termination.h"
#include "tests/support/program_end.h"
#include "tests/support/program_state.h"

namespace tolve {
namespace {

struct StackCase {
    const char* name;
    uint16_t position;
    uint16_t limit;
    uint16_t localSize;
    bool fails;
};

TEST(StackCheck, FailsExactlyWhenTheStorageAndTheReserveDoNotFit) {
    const StackCase cases[] = {
        {"the program body on a fresh stack", StackSize, 0, 0, false},
        {"a small routine above the software arithmetic's storage", StackSize, SoftwareStackLimit, 100, false},
        // The sum must not wrap around 16 bits: 65535 + 512 would be 511.
        {"a sum beyond 16 bits", StackSize, 0, 65535, true},
        {"a sum of exactly 65536", 65535, 0, 65024, true},
        {"the largest sum that fits in 16 bits", 65535, 0, 65023, true},
        // The sum has to be smaller than the position.
        {"a sum equal to the position", 1000, 0, 488, true},
        {"a sum one below the position", 1000, 0, 487, false},
        {"only the reserve, equal to the position", 512, 0, 0, true},
        // What remains must not reach below the limit.
        {"exactly down to the limit", 1000, SoftwareStackLimit, 258, false},
        {"one byte below the limit", 1000, SoftwareStackLimit, 259, true},
        {"a full stack above the limit", SoftwareStackLimit + 512, SoftwareStackLimit, 0, false},
        {"a full stack one byte too low", SoftwareStackLimit + 511, SoftwareStackLimit, 0, true},
    };
    for (const StackCase& c : cases) {
        testing::ResetProgramState();
        stack = StackState{c.position, c.limit};
        int line = 0;
        const testing::ProgramEnd end = testing::CatchProgramEnd([&] {
            line = __LINE__ + 1;
            StackCheck(c.localSize);
        });
        EXPECT_EQ(end.ended, c.fails) << c.name;
        if (end.ended) {
            EXPECT_EQ(end.status, runerror::StackOverflow) << c.name;
            EXPECT_EQ(end.location.segment, SourceFileSegment(__FILE__)) << c.name;
            EXPECT_EQ(end.location.offset, line) << c.name;
            char expected[40];
            std::snprintf(expected, sizeof expected, "Runtime error 202 at %04X:%04X.\r\n", end.location.segment,
                          end.location.offset);
            EXPECT_EQ(end.standardOutput, expected) << c.name;
        }
        EXPECT_EQ(stack.position, c.position) << c.name << ": the check itself takes no stack";
    }
}

TEST(StackCheck, AFrameTakesItsStorageAndGivesItBackOnReturn) {
    testing::ResetProgramState();
    stack = StackState{StackSize, 0};
    {
        const StackFrame outer(10);
        const uint16_t inOuter = stack.position;
        EXPECT_EQ(inOuter, StackSize - 10 - FrameOverhead);
        {
            const StackFrame inner(10, 30);
            EXPECT_EQ(stack.position, inOuter - 10 - 30 - FrameOverhead);
        }
        EXPECT_EQ(stack.position, inOuter);
    }
    EXPECT_EQ(stack.position, StackSize);
}

TEST(StackCheck, AFrameThatDoesNotFitEndsTheProgramBeforeTakingAnything) {
    testing::ResetProgramState();
    stack = StackState{600, SoftwareStackLimit};
    const testing::ProgramEnd end = testing::CatchProgramEnd([] { const StackFrame frame(10); });
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.status, runerror::StackOverflow);
    EXPECT_EQ(stack.position, 600);
}

}  // namespace
}  // namespace tolve
