// A processor division fault on demand, for the tests of the program's
// handling of one.
#pragma once

namespace tolve::testing {

// An integer division that the compiler cannot see through, and that the
// undefined-behaviour sanitizer leaves to the processor. On x86 a divisor
// of 0 faults.
[[gnu::noinline]] __attribute__((no_sanitize("integer-divide-by-zero"))) inline int Quotient(int dividend,
                                                                                              int divisor) {
    asm volatile("" : "+r"(dividend), "+r"(divisor));
    return dividend / divisor;
}

}  // namespace tolve::testing
