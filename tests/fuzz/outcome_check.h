// What a run of the whole program may end with, and nothing else: exit 0
// with one result line in "tolve.out", or a run-time error number from the
// table with its message as the only output.
#pragma once

#include <cstdint>
#include <string>

#include "base/run_errors.h"
#include "tests/support/program_run.h"

namespace tolve::fuzz {

using testing::ProgramRun;

// The numbers a run can end with, with the message: those of the table of
// run-time errors that a run can meet, apart from the user break, which
// ends it without one.
bool IsRunErrorNumber(int number);

// Without a failing host call only the number text, the ring checks and the
// arithmetic can end a run.
constexpr uint16_t FaultFreeRunErrors[] = {runerror::InvalidNumber, runerror::DivisionByZero, runerror::RangeCheck,
                                           runerror::FloatingPointOverflow, runerror::InvalidOperation};
bool IsFaultFreeRunError(int number);

// Whether `text` is one result line: digits, point, two digits (or the
// scientific form of a huge value), CR LF.
bool IsResultLine(const std::string& text);

// Empty when a run over a present "tolve.in" of `inputSize` bytes, without
// any failing host call, ended as the program may end; otherwise what went
// wrong.
std::string JudgeFaultFreeRun(const ProgramRun& run, size_t inputSize);

// A short name for the way the run ended, for counting distinct outcomes:
// the exit status with the error location, or the result line.
std::string OutcomeKey(const ProgramRun& run);

}  // namespace tolve::fuzz
