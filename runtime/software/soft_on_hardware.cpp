// Until the software arithmetic is in place, its operations run on the x87
// unit, so that the choice of arithmetic already has its seam.
#include "host/x87_unit.h"
#include "runtime/software/soft_arithmetic.h"

namespace tolve::soft {

namespace {
// Each operation reports only its own flags.
void Fresh() { x87::ClearFlags(); }
}  // namespace

FpOutcome Add(Extended a, Extended b) { return Fresh(), x87::Add(a, b); }
FpOutcome Subtract(Extended a, Extended b) { return Fresh(), x87::Subtract(a, b); }
FpOutcome Multiply(Extended a, Extended b) { return Fresh(), x87::Multiply(a, b); }
FpOutcome Divide(Extended a, Extended b) { return Fresh(), x87::Divide(a, b); }
FpOutcome SquareRoot(Extended x) { return Fresh(), x87::SquareRoot(x); }
FpComparison Compare(Extended a, Extended b) { return Fresh(), x87::Compare(a, b); }
FpComparison CompareQuiet(Extended a, Extended b) { return Fresh(), x87::CompareQuiet(a, b); }
FpOutcome RoundToInteger(Extended x) { return Fresh(), x87::RoundToInteger(x); }
FpInteger ToInt64(Extended x) { return Fresh(), x87::ToInt64(x); }
Extended FromInt32(int32_t n) { return x87::FromInt32(n); }
FpOutcome PartialArcTan(Extended x) { return Fresh(), x87::PartialArcTan(x, One); }

}  // namespace tolve::soft
