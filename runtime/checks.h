// The checks that guard the program's statements. Each ends the program with
// its run-time error at the place of the check.
//
// The tests are inline, a compare and a branch where the statement is, so
// that a check costs no call; the failure is out of line.
#pragma once

#include <cstdint>

#include "base/code_site.h"
#include "base/run_errors.h"

namespace tolve {

struct RangeBounds {
    int32_t minimum;
    int32_t maximum;
};

// A pending I/O error code becomes the run-time error of that number.
void IoCheck(CodeSite site = CodeSite::current());

// Ends the program with run-time error `errorNumber` at `site`.
[[noreturn, gnu::cold]] void CheckFailed(uint16_t errorNumber, CodeSite site);

// Run-time error 201 unless minimum <= value <= maximum.
inline void RangeCheck(int32_t value, RangeBounds bounds, CodeSite site = CodeSite::current()) {
    if (value < bounds.minimum || value > bounds.maximum) [[unlikely]] {
        CheckFailed(runerror::RangeCheck, site);
    }
}

// Run-time error 215 when the 16-bit signed addition just made overflowed.
inline void OverflowCheck(bool overflowed, CodeSite site = CodeSite::current()) {
    if (overflowed) [[unlikely]] {
        CheckFailed(runerror::ArithmeticOverflow, site);
    }
}

}  // namespace tolve
