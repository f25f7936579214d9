// The checks that guard the program's statements. Each ends the program with
// its run-time error at the place of the check.
#pragma once

#include <cstdint>

#include "runtime/code_site.h"

namespace tolve {

struct RangeBounds {
    int32_t minimum;
    int32_t maximum;
};

// A pending I/O error code becomes the run-time error of that number.
void IoCheck(CodeSite site = CodeSite::current());

// Run-time error 201 unless minimum <= value <= maximum.
void RangeCheck(int32_t value, RangeBounds bounds, CodeSite site = CodeSite::current());

// Run-time error 215 when the 16-bit signed addition just made overflowed.
void OverflowCheck(bool overflowed, CodeSite site = CodeSite::current());

}  // namespace tolve
