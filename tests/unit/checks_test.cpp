// The checks that guard the program's statements: each returns when its
// condition holds and otherwise ends the program with its number, at the
// place of its call.
#include "runtime/checks.h"

#include <gtest/gtest.h>

#include <climits>

#include "base/run_errors.h"
#include "runtime/io_result.h"
#include "runtime/termination.h"
#include "solver/ring_constants.h"
#include "tests/support/program_end.h"
#include "tests/support/program_state.h"

namespace tolve {
namespace {

struct RangeCase {
    int32_t value;
    RangeBounds bounds;
    bool inRange;
};

TEST(Checks, RangeCheckPassesTheBoundsThemselvesAndFailsOneBeyond) {
    const RangeCase cases[] = {
        {-32768, RingSizeBounds, true},  {32767, RingSizeBounds, true},    {0, RingSizeBounds, true},
        {-32769, RingSizeBounds, false}, {32768, RingSizeBounds, false},   {INT32_MIN, RingSizeBounds, false},
        {INT32_MAX, RingSizeBounds, false}, {1, RadiusIndexBounds, true},  {101, RadiusIndexBounds, true},
        {0, RadiusIndexBounds, false},   {102, RadiusIndexBounds, false},  {-1, RadiusIndexBounds, false},
        {INT32_MIN, RadiusIndexBounds, false},
    };
    for (const RangeCase& c : cases) {
        testing::ResetProgramState();
        const testing::ProgramEnd end = testing::CatchProgramEnd([&] { RangeCheck(c.value, c.bounds); });
        EXPECT_EQ(end.ended, !c.inRange) << c.value << " in " << c.bounds.minimum << ".." << c.bounds.maximum;
        if (end.ended) {
            EXPECT_EQ(end.status, runerror::RangeCheck) << c.value;
        }
    }
}

TEST(Checks, OverflowCheckFailsOnlyAfterAnOverflow) {
    testing::ResetProgramState();
    EXPECT_FALSE(testing::CatchProgramEnd([] { OverflowCheck(false); }).ended);
    const testing::ProgramEnd end = testing::CatchProgramEnd([] { OverflowCheck(true); });
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.status, runerror::ArithmeticOverflow);
}

TEST(Checks, IoCheckTurnsAPendingCodeIntoTheRunErrorOfThatNumber) {
    const uint16_t codes[] = {
        runerror::FileNotFound, runerror::PathNotFound, runerror::TooManyOpenFiles, runerror::AccessDenied,
        runerror::InvalidHandle, runerror::DiskFull, runerror::NotOpen, runerror::InvalidNumber,
        runerror::WriteProtected, runerror::GeneralFailure, runerror::LastDeviceError,
    };
    for (uint16_t code : codes) {
        testing::ResetProgramState();
        IoResult = code;
        const testing::ProgramEnd end = testing::CatchProgramEnd([] { IoCheck(); });
        EXPECT_TRUE(end.ended) << code;
        EXPECT_EQ(end.status, code);
        EXPECT_EQ(end.exitCode, code);
    }
    testing::ResetProgramState();
    IoResult = 0;
    EXPECT_FALSE(testing::CatchProgramEnd([] { IoCheck(); }).ended);
}

TEST(Checks, AFailingCheckNamesTheLineOfItsCallInItsCallersFile) {
    int lines[3] = {};
    testing::ProgramEnd ends[3];
    testing::ResetProgramState();
    IoResult = runerror::AccessDenied;
    ends[0] = testing::CatchProgramEnd([&] {
        lines[0] = __LINE__ + 1;
        IoCheck();
    });
    testing::ResetProgramState();
    ends[1] = testing::CatchProgramEnd([&] {
        lines[1] = __LINE__ + 1;
        RangeCheck(0, RadiusIndexBounds);
    });
    testing::ResetProgramState();
    ends[2] = testing::CatchProgramEnd([&] {
        lines[2] = __LINE__ + 1;
        OverflowCheck(true);
    });
    IoResult = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ends[i].location.segment, SourceFileSegment(__FILE__)) << i;
        EXPECT_EQ(ends[i].location.offset, lines[i]) << i;
    }
}

}  // namespace
}  // namespace tolve
