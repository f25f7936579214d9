// What a run of the whole program may end with, and nothing else: exit 0
// with one result line in "tolve.out", or a run-time error number from the
// table with its message as the only output.
#pragma once

#include <string>

#include "tests/support/program_run.h"

namespace tolve::fuzz {

using testing::ProgramRun;

// The numbers a run-time error can carry: the operating system's codes 2 to
// 6, the channel and number codes 101 to 106, device errors 150 to 181, and
// 200, 201, 202, 205, 207, 215.
bool IsRunErrorNumber(int number);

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
