// The host's x87 unit, one instruction per operation.
//
// The unit runs with the program's control word but every exception masked,
// so that the unit itself never traps; each operation hands back the status
// word's exception flags, and the floating-point environment decides from the
// program's control word which of them end the program. Nothing here lets
// the compiler do real arithmetic of its own: every value goes through the
// unit in inline assembly, so no operation is folded, moved or done in SSE.
//
// Operands are loaded and results stored by the unit itself, straight from
// and into the Extended in memory (fldt, fstpt). Copying them through a
// long double instead makes the compiler move the ten bytes in two integer
// pieces, and the unit's 80-bit load of two smaller stores, or an 8-byte
// load of the last two bytes of its 80-bit store, cannot be forwarded: it
// waits for the store to reach the cache, which costs more than the
// operation itself.
#pragma once

#if TOLVE_HAS_X87

#include <cstdint>

#include "base/fp_outcome.h"

namespace tolve::x87 {

// The state fninit leaves: every exception masked, 64-bit significand,
// rounding to nearest even.
constexpr uint16_t InitialControlWord = 0x037F;

inline uint8_t StatusFlags(uint16_t statusWord) {
    return static_cast<uint8_t>(statusWord & fpflag::All);
}

// Initializes the unit and reads its control word back, loading nothing.
inline uint16_t InitializedControlWord() {
    uint16_t cw;
    asm volatile("fninit\n\tfnstcw %0" : "=m"(cw));
    return cw;
}

// Initializes the unit (empty stack, flags clear) and loads `controlWord`.
inline void Initialize(uint16_t controlWord = InitialControlWord) {
    asm volatile("fninit\n\tfldcw %0" : : "m"(controlWord));
}

inline void LoadControlWord(uint16_t controlWord) { asm volatile("fldcw %0" : : "m"(controlWord)); }

inline void ClearFlags() { asm volatile("fnclex"); }

inline uint8_t Flags() {
    uint16_t sw;
    asm volatile("fnstsw %w0" : "=a"(sw));
    return StatusFlags(sw);
}

inline uint16_t ControlWord() {
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

inline FpOutcome Add(Extended a, Extended b) {
    FpOutcome outcome;
    uint16_t sw;
    asm volatile("fldt %2\n\tfldt %3\n\tfaddp %%st, %%st(1)\n\tfstpt %0\n\tfnstsw %w1"
                 : "=m"(outcome.value), "=a"(sw)
                 : "m"(a), "m"(b));
    outcome.flags = StatusFlags(sw);
    return outcome;
}

// In the two-operand forms st(1) holds a and st(0) holds b; the popping
// form with the reversed mnemonic leaves a - b (or a / b) on the stack.
inline FpOutcome Subtract(Extended a, Extended b) {
    FpOutcome outcome;
    uint16_t sw;
    asm volatile("fldt %2\n\tfldt %3\n\tfsubrp %%st, %%st(1)\n\tfstpt %0\n\tfnstsw %w1"
                 : "=m"(outcome.value), "=a"(sw)
                 : "m"(a), "m"(b));
    outcome.flags = StatusFlags(sw);
    return outcome;
}

inline FpOutcome Multiply(Extended a, Extended b) {
    FpOutcome outcome;
    uint16_t sw;
    asm volatile("fldt %2\n\tfldt %3\n\tfmulp %%st, %%st(1)\n\tfstpt %0\n\tfnstsw %w1"
                 : "=m"(outcome.value), "=a"(sw)
                 : "m"(a), "m"(b));
    outcome.flags = StatusFlags(sw);
    return outcome;
}

inline FpOutcome Divide(Extended a, Extended b) {
    FpOutcome outcome;
    uint16_t sw;
    asm volatile("fldt %2\n\tfldt %3\n\tfdivrp %%st, %%st(1)\n\tfstpt %0\n\tfnstsw %w1"
                 : "=m"(outcome.value), "=a"(sw)
                 : "m"(a), "m"(b));
    outcome.flags = StatusFlags(sw);
    return outcome;
}

inline FpOutcome SquareRoot(Extended x) {
    FpOutcome outcome;
    uint16_t sw;
    asm volatile("fldt %2\n\tfsqrt\n\tfstpt %0\n\tfnstsw %w1" : "=m"(outcome.value), "=a"(sw) : "m"(x));
    outcome.flags = StatusFlags(sw);
    return outcome;
}

// The partial arctangent: arctan(y / x) for the two operands on the stack.
inline FpOutcome PartialArcTan(Extended y, Extended x) {
    FpOutcome outcome;
    uint16_t sw;
    asm volatile("fldt %2\n\tfldt %3\n\tfpatan\n\tfstpt %0\n\tfnstsw %w1"
                 : "=m"(outcome.value), "=a"(sw)
                 : "m"(y), "m"(x));
    outcome.flags = StatusFlags(sw);
    return outcome;
}

inline FpOutcome RoundToInteger(Extended x) {
    FpOutcome outcome;
    uint16_t sw;
    asm volatile("fldt %2\n\tfrndint\n\tfstpt %0\n\tfnstsw %w1" : "=m"(outcome.value), "=a"(sw) : "m"(x));
    outcome.flags = StatusFlags(sw);
    return outcome;
}

inline FpInteger ToInt64(Extended x) {
    long long n;
    uint16_t sw;
    asm volatile("fldt %2\n\tfistpll %0\n\tfnstsw %w1" : "=m"(n), "=a"(sw) : "m"(x));
    return {n, StatusFlags(sw)};
}

inline Extended FromInt32(int32_t n) {
    Extended e;
    asm volatile("fildl %1\n\tfstpt %0" : "=m"(e) : "m"(n));
    return e;
}

inline FpComparison OrderFromStatus(uint16_t sw) {
    const uint16_t c0 = 0x0100, c2 = 0x0400, c3 = 0x4000;
    const uint16_t codes = sw & (c0 | c2 | c3);
    FpOrder order = FpOrder::Greater;
    if (codes == (c0 | c2 | c3)) {
        order = FpOrder::Unordered;
    } else if (codes == c3) {
        order = FpOrder::Equal;
    } else if (codes == c0) {
        order = FpOrder::Less;
    }
    return {order, StatusFlags(sw)};
}

// Compares a with b; any NaN is an invalid operation.
inline FpComparison Compare(Extended a, Extended b) {
    uint16_t sw;
    asm volatile("fldt %2\n\tfldt %1\n\tfcompp\n\tfnstsw %w0" : "=a"(sw) : "m"(a), "m"(b));
    return OrderFromStatus(sw);
}

// Compares a with b; only a signalling NaN is an invalid operation.
inline FpComparison CompareQuiet(Extended a, Extended b) {
    uint16_t sw;
    asm volatile("fldt %2\n\tfldt %1\n\tfucompp\n\tfnstsw %w0" : "=a"(sw) : "m"(a), "m"(b));
    return OrderFromStatus(sw);
}

}  // namespace tolve::x87

#endif
