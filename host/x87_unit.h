// The host's x87 unit, one instruction per operation.
//
// The unit runs with the program's control word but every exception masked,
// so that the unit itself never traps; each operation hands back the status
// word's exception flags, and the floating-point environment decides from the
// program's control word which of them end the program. Nothing here lets
// the compiler do real arithmetic of its own: every value goes through the
// unit in inline assembly, so no operation is folded, moved or done in SSE.
#pragma once

#if TOLVE_HAS_X87

#include <cstdint>

#include "runtime/fp_outcome.h"

namespace tolve::x87 {

// The state fninit leaves: every exception masked, 64-bit significand,
// rounding to nearest even.
constexpr uint16_t InitialControlWord = 0x037F;

inline long double Load(Extended e) {
    long double v;
    __builtin_memcpy(&v, &e, sizeof e);
    return v;
}

inline Extended Store(long double v) {
    Extended e;
    __builtin_memcpy(&e, &v, sizeof e);
    return e;
}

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
    long double r;
    uint16_t sw;
    asm volatile("faddp %%st, %%st(1)\n\tfnstsw %w1"
                 : "=t"(r), "=a"(sw)
                 : "0"(Load(b)), "u"(Load(a))
                 : "st(1)");
    return {Store(r), StatusFlags(sw)};
}

// In the two-operand forms below st(1) holds a and st(0) holds b; the popping
// form with the reversed mnemonic leaves a - b (or a / b) on the stack.
inline FpOutcome Subtract(Extended a, Extended b) {
    long double r;
    uint16_t sw;
    asm volatile("fsubrp %%st, %%st(1)\n\tfnstsw %w1"
                 : "=t"(r), "=a"(sw)
                 : "0"(Load(b)), "u"(Load(a))
                 : "st(1)");
    return {Store(r), StatusFlags(sw)};
}

inline FpOutcome Multiply(Extended a, Extended b) {
    long double r;
    uint16_t sw;
    asm volatile("fmulp %%st, %%st(1)\n\tfnstsw %w1"
                 : "=t"(r), "=a"(sw)
                 : "0"(Load(b)), "u"(Load(a))
                 : "st(1)");
    return {Store(r), StatusFlags(sw)};
}

inline FpOutcome Divide(Extended a, Extended b) {
    long double r;
    uint16_t sw;
    asm volatile("fdivrp %%st, %%st(1)\n\tfnstsw %w1"
                 : "=t"(r), "=a"(sw)
                 : "0"(Load(b)), "u"(Load(a))
                 : "st(1)");
    return {Store(r), StatusFlags(sw)};
}

inline FpOutcome SquareRoot(Extended x) {
    long double r;
    uint16_t sw;
    asm volatile("fsqrt\n\tfnstsw %w1" : "=t"(r), "=a"(sw) : "0"(Load(x)));
    return {Store(r), StatusFlags(sw)};
}

// The partial arctangent: arctan(y / x) for the two operands on the stack.
inline FpOutcome PartialArcTan(Extended y, Extended x) {
    long double r;
    uint16_t sw;
    asm volatile("fpatan\n\tfnstsw %w1"
                 : "=t"(r), "=a"(sw)
                 : "0"(Load(x)), "u"(Load(y))
                 : "st(1)");
    return {Store(r), StatusFlags(sw)};
}

inline FpOutcome RoundToInteger(Extended x) {
    long double r;
    uint16_t sw;
    asm volatile("frndint\n\tfnstsw %w1" : "=t"(r), "=a"(sw) : "0"(Load(x)));
    return {Store(r), StatusFlags(sw)};
}

inline FpInteger ToInt64(Extended x) {
    long long n;
    uint16_t sw;
    asm volatile("fistpll %0\n\tfnstsw %w1" : "=m"(n), "=a"(sw) : "t"(Load(x)) : "st");
    return {n, StatusFlags(sw)};
}

inline Extended FromInt32(int32_t n) {
    long double r;
    asm volatile("fildl %1" : "=t"(r) : "m"(n));
    return Store(r);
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
    asm volatile("fcompp\n\tfnstsw %w0" : "=a"(sw) : "t"(Load(a)), "u"(Load(b)) : "st", "st(1)");
    return OrderFromStatus(sw);
}

// Compares a with b; only a signalling NaN is an invalid operation.
inline FpComparison CompareQuiet(Extended a, Extended b) {
    uint16_t sw;
    asm volatile("fucompp\n\tfnstsw %w0" : "=a"(sw) : "t"(Load(a)), "u"(Load(b)) : "st", "st(1)");
    return OrderFromStatus(sw);
}

}  // namespace tolve::x87

#endif
