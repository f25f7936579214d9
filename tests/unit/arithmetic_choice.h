// Puts the floating-point environment on one of the two arithmetics, for
// tests that run every case under both.
#pragma once

#include <string>

#include "runtime/arithmetic.h"
#include "runtime/floating_point.h"
#include "runtime/stack_check.h"
#include "runtime/termination.h"
#include "runtime/io_result.h"
#include "textio/number_input.h"
#include "textio/real_output.h"

namespace tolve::testing {

enum class Arithmetic { Coprocessor, Software };

inline const char* ArithmeticName(Arithmetic arithmetic) {
    return arithmetic == Arithmetic::Coprocessor ? "Coprocessor" : "Software";
}

inline bool ArithmeticAvailable(Arithmetic arithmetic) {
    return arithmetic == Arithmetic::Software || TOLVE_HAS_X87;
}

inline void UseArithmetic(Arithmetic arithmetic) {
    termination = TerminationState{};
    IoResult = 0;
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

// The Extended that the number reader makes of `text`.
inline Extended Decimal(const std::string& text) { return ParseReal(text.data(), text.size()).value; }

// The value with 18 significant digits, as " d.ddddddddddddddddE+dddd".
inline std::string EighteenDigits(Extended value) {
    const RealText text = FormatReal(value, -18);
    return std::string(text.chars, text.length);
}

}  // namespace tolve::testing
