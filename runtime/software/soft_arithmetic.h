// Extended arithmetic in software: integer operations only, rounding to
// nearest with ties to even on the full 64-bit significand, the way the x87
// unit does it under the program's control words. Every operation is a pure
// function of its operands; the flags come back with the result.
#pragma once

#include <cstdint>

#include "base/fp_outcome.h"

// The hot operations are defined inline, one header each:
//   FpOutcome Add(Extended a, Extended b);
//   FpOutcome Subtract(Extended a, Extended b);
//   FpOutcome Multiply(Extended a, Extended b);
//   FpOutcome Divide(Extended a, Extended b);
//   FpOutcome SquareRoot(Extended x);
//   // Signalling comparison: invalid operation on any NaN operand.
//   FpComparison Compare(Extended a, Extended b);
//   // Quiet comparison: invalid operation only on a signalling NaN.
//   FpComparison CompareQuiet(Extended a, Extended b);
// The denormal-operand flag is never raised by the software arithmetic.
#include "runtime/software/soft_add.h"
#include "runtime/software/soft_compare.h"
#include "runtime/software/soft_divide.h"
#include "runtime/software/soft_multiply.h"
#include "runtime/software/soft_sqrt.h"

namespace tolve::soft {

// Rounds to an integer, ties to even.
FpOutcome RoundToInteger(Extended x);
// Rounds to nearest even and converts; out of range or NaN gives
// INT64_MIN with the invalid flag.
FpInteger ToInt64(Extended x);
Extended FromInt32(int32_t n);
// Arctangent of 0 < x < 1 (the partial arctangent the ArcTan routine is built on).
FpOutcome PartialArcTan(Extended x);

}  // namespace tolve::soft
