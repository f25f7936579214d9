// Every real operation of the program, one rounded Extended operation each,
// done by the coprocessor or by the software arithmetic as InitFloatingPoint
// chose. An exception that the control word leaves unmasked ends the program
// with its run-time error at the operation's site.
#pragma once

#include <cstdint>

#include "base/code_site.h"
#include "runtime/floating_point.h"
#include "runtime/software/soft_arithmetic.h"

#if TOLVE_HAS_X87
#include "host/x87_unit.h"
#define TOLVE_DISPATCH(call) (UsingCoprocessor() ? x87::call : soft::call)
#else
#define TOLVE_DISPATCH(call) (soft::call)
#endif

namespace tolve {

// The exceptions that can end the program; a denormal operand never does.
constexpr uint8_t TerminatingExceptions =
    fpflag::Invalid | fpflag::ZeroDivide | fpflag::Overflow | fpflag::Underflow | fpflag::Precision;

// The exceptions among `flags` that end the program under its control word.
inline uint8_t UnmaskedExceptions(uint8_t flags) {
    return flags & TerminatingExceptions & static_cast<uint8_t>(~floatingPoint.controlWord);
}

// Runs after every operation, so it stays a handful of integer instructions
// (or, and, one branch that is never taken in a normal run); everything the
// fault needs happens out of line in FloatingPointFault. The unit's flags are
// sticky, so an exception still ends the program at the operation that
// raised it, before its result is used.
inline void RecordFlags(uint8_t flags, CodeSite site) {
    floatingPoint.flags |= flags;
    const uint8_t unmasked = UnmaskedExceptions(flags);
    if (unmasked != 0) [[unlikely]] {
        FloatingPointFault(unmasked, site);
    }
}

inline Extended Settle(FpOutcome outcome, CodeSite site) {
    RecordFlags(outcome.flags, site);
    return outcome.value;
}

inline Extended Add(Extended a, Extended b, CodeSite site = CodeSite::current()) {
    return Settle(TOLVE_DISPATCH(Add(a, b)), site);
}

inline Extended Subtract(Extended a, Extended b, CodeSite site = CodeSite::current()) {
    return Settle(TOLVE_DISPATCH(Subtract(a, b)), site);
}

inline Extended Multiply(Extended a, Extended b, CodeSite site = CodeSite::current()) {
    return Settle(TOLVE_DISPATCH(Multiply(a, b)), site);
}

inline Extended Divide(Extended a, Extended b, CodeSite site = CodeSite::current()) {
    return Settle(TOLVE_DISPATCH(Divide(a, b)), site);
}

// The IEEE square root: Sqrt(-0) is -0, a negative operand is invalid.
inline Extended Sqrt(Extended x, CodeSite site = CodeSite::current()) {
    return Settle(TOLVE_DISPATCH(SquareRoot(x)), site);
}

inline Extended RoundToInteger(Extended x, CodeSite site = CodeSite::current()) {
    return Settle(TOLVE_DISPATCH(RoundToInteger(x)), site);
}

inline int64_t ToInt64(Extended x, CodeSite site = CodeSite::current()) {
    const FpInteger outcome = TOLVE_DISPATCH(ToInt64(x));
    RecordFlags(outcome.flags, site);
    return outcome.value;
}

// Exact: every 32-bit integer is an Extended.
inline Extended FromInt32(int32_t n) { return TOLVE_DISPATCH(FromInt32(n)); }

// Compares a with b; a NaN operand is an invalid operation.
inline FpOrder Compare(Extended a, Extended b, CodeSite site = CodeSite::current()) {
    const FpComparison outcome = TOLVE_DISPATCH(Compare(a, b));
    RecordFlags(outcome.flags, site);
    return outcome.order;
}

// Compares a with b; only a signalling NaN operand is an invalid operation.
inline FpOrder CompareQuiet(Extended a, Extended b, CodeSite site = CodeSite::current()) {
    const FpComparison outcome = TOLVE_DISPATCH(CompareQuiet(a, b));
    RecordFlags(outcome.flags, site);
    return outcome.order;
}

inline bool Less(Extended a, Extended b, CodeSite site = CodeSite::current()) {
    return Compare(a, b, site) == FpOrder::Less;
}

inline bool Greater(Extended a, Extended b, CodeSite site = CodeSite::current()) {
    return Compare(a, b, site) == FpOrder::Greater;
}

inline bool GreaterOrEqual(Extended a, Extended b, CodeSite site = CodeSite::current()) {
    const FpOrder order = Compare(a, b, site);
    return order == FpOrder::Greater || order == FpOrder::Equal;
}

}  // namespace tolve

#undef TOLVE_DISPATCH
