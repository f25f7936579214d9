// Puts the floating-point environment on one of the two arithmetics, for
// tests that run every case under both.
#pragma once

#include "runtime/arithmetic.h"
#include "runtime/floating_point.h"
#include "runtime/stack_check.h"
#include "tests/support/program_state.h"

namespace tolve::testing {

enum class Arithmetic { Coprocessor, Software };

inline const char* ArithmeticName(Arithmetic arithmetic) {
    return arithmetic == Arithmetic::Coprocessor ? "Coprocessor" : "Software";
}

inline bool ArithmeticAvailable(Arithmetic arithmetic) {
    return arithmetic == Arithmetic::Software || TOLVE_HAS_X87;
}

// The value of the environment entry "87" that makes a whole run of the
// program choose `arithmetic` (where there is no x87 unit, every value
// gives the software arithmetic).
inline const char* EnvironmentValue87(Arithmetic arithmetic) {
    return arithmetic == Arithmetic::Coprocessor ? "y" : "N";
}

// A fresh program state with the arithmetic chosen as InitFloatingPoint
// would choose it.
inline void UseArithmetic(Arithmetic arithmetic) {
    ResetProgramState();
    floatingPoint = FloatingPointEnvironment{};
    stack = StackState{StackSize, 0};
    if (arithmetic == Arithmetic::Coprocessor && TOLVE_HAS_X87) {
        floatingPoint.coprocessorKind = CoprocessorKind::Fpu80387;
        floatingPoint.defaultControlWord = controlword::Default80387;
    } else {
        floatingPoint.coprocessorKind = CoprocessorKind::None;
        floatingPoint.defaultControlWord = controlword::Default;
        stack.limit = SoftwareStackLimit;
    }
    ResetArithmetic();
}

}  // namespace tolve::testing
