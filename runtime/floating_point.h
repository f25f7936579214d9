// The floating-point environment: which arithmetic runs, the control word
// the program sees, and the exception flags raised so far.
#pragma once

#include <cstdint>

#include "base/code_site.h"
#include "base/fp_outcome.h"

namespace tolve {

enum class CoprocessorKind : uint8_t { None, Fpu8087, Fpu80287, Fpu80387 };

namespace controlword {
// Invalid operation, zero divide and overflow unmasked; denormal operand
// unmasked too except with an 80387; 64-bit significand, nearest even,
// affine infinity.
constexpr uint16_t Default = 0x1330;
constexpr uint16_t Default80387 = 0x1332;
// The number conversions: every exception masked.
constexpr uint16_t Conversion = 0x133F;
}  // namespace controlword

// The software arithmetic keeps its working storage at the bottom of the stack.
constexpr uint16_t SoftwareStackLimit = 230;

struct FloatingPointEnvironment {
    CoprocessorKind coprocessorKind;
    uint16_t defaultControlWord;
    // The word the program has loaded; its mask bits decide which exceptions
    // end the program. The x87 unit runs with the same precision and
    // rounding but every exception masked.
    uint16_t controlWord;
    // The exception flags raised since they were last cleared.
    uint8_t flags;
};

extern FloatingPointEnvironment floatingPoint;

// Chooses the arithmetic (the environment entry "87", else a probe of the
// host), sets CoprocessorKind and DefaultControlWord, raises the stack limit
// for the software arithmetic, and initializes the arithmetic with
// DefaultControlWord loaded and every flag clear.
void InitFloatingPoint();

inline bool UsingCoprocessor() {
#if TOLVE_HAS_X87
    return floatingPoint.coprocessorKind != CoprocessorKind::None;
#else
    return false;
#endif
}

uint16_t StoreControlWord();
void LoadControlWord(uint16_t controlWord);
uint8_t ExceptionFlags();
void ClearExceptionFlags();

// Empties the arithmetic and loads DefaultControlWord again.
void ResetArithmetic();

// An operation at `site` raised the unmasked exceptions in `unmasked`: resets
// the arithmetic and ends the program with the run-time error they call for.
[[noreturn, gnu::cold]] void FloatingPointFault(uint8_t unmasked, CodeSite site);

// The run-time error number for a set of unmasked exceptions.
uint16_t FloatingPointErrorNumber(uint8_t unmasked);

}  // namespace tolve
