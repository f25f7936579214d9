// The host's x87 unit with the values kept in its registers: each operation
// is one instruction on register operands, with no load, no store and no
// read of the exception flags of its own.
//
// These operations check nothing. The unit's exception flags are sticky, so
// a caller runs a stretch of them and then reads the flags once
// (FlagsAfter): what the stretch raised is the union of what each operation
// would have reported one by one through x87_unit.h. The arithmetic
// instructions are the ones x87_unit.h uses, under the same control word,
// so each result has the same bits; the compares are fcomi in place of
// fcompp, which signal the same exceptions and leave the outcome in the
// processor's flags instead of the status word.
//
// As in x87_unit.h the compiler does no real arithmetic of its own: every
// operation is inline assembly, so nothing is folded, moved or done in SSE.
// The compiler only moves the values between the unit's registers, and into
// memory when it runs out of them.
#pragma once

#if TOLVE_HAS_X87

#include <cstdint>

#include "host/x87_unit.h"
#include "base/code_site.h"
#include "base/extended.h"
#include "base/fp_outcome.h"

namespace tolve::x87 {


// Whether `e` is known, when the program is compiled, to be `constant`.
[[gnu::always_inline]] inline bool IsConstant(const Extended& e, Extended constant) {
    // The fields are taken into variables first: a call inside
    // __builtin_constant_p would count as unknown before it is inlined.
    const uint16_t signExponent = e.SignExponent();
    const uint64_t significand = e.Significand();
    return __builtin_constant_p(signExponent) && __builtin_constant_p(significand) &&
           signExponent == constant.SignExponent() && significand == constant.Significand();
}

// The ten bytes of an Extended as two asm operands, its first eight and its
// last two. The load reads exactly them, and the compiler can tell two
// loads of the same Extended for one (an operand of the ten bytes as one
// block it cannot), so that a value used twice is loaded once. An Extended
// may lie at any address (the radii are ten bytes apart), so the two parts
// are read as unaligned.
using Bytes8 [[gnu::may_alias, gnu::aligned(1)]] = uint64_t;
using Bytes2 [[gnu::may_alias, gnu::aligned(1)]] = uint16_t;
[[gnu::always_inline]] inline const Bytes8& Low(const Extended& e) {
    return *reinterpret_cast<const Bytes8*>(&e);
}
[[gnu::always_inline]] inline const Bytes2& High(const Extended& e) {
    return *reinterpret_cast<const Bytes2*>(reinterpret_cast<const unsigned char*>(&e) + 8);
}

// 2 in the single format, for the unit's four-byte load.
inline constexpr float SingleTwo = 2.0f;

// An Extended in one of the unit's registers. A long double is the unit's
// own 80-bit format; it is never operated on except by the asm below.
struct Register {
    Register() = default;
    // The unit loads the Extended straight from memory (fldt). The two
    // constants it holds itself, 1 and +0, it makes without a load, and 2
    // it loads from the four bytes of its single format, which convert to
    // it exactly and raise nothing: each where it is used (volatile), since
    // a constant the compiler made once ahead of a loop would be kept in
    // memory and loaded from there with the slower 80-bit load.
    [[gnu::always_inline]] Register(const Extended& e) {  // NOLINT: implicit on purpose
        if (IsConstant(e, One)) {
            asm volatile("fld1" : "=t"(value));
        } else if (IsConstant(e, PositiveZero)) {
            asm volatile("fldz" : "=t"(value));
        } else if (IsConstant(e, Two)) {
            asm volatile("flds %1" : "=t"(value) : "m"(SingleTwo));
        } else {
            asm("fldt %1" : "=t"(value) : "m"(Low(e)), "m"(High(e)));
        }
    }

    long double value;
};

// The unit stores the register straight into memory (fstpt).
inline void Store(Register r, Extended& destination) {
    asm volatile("fstpt %0" : "=m"(destination) : "t"(r.value) : "st");
}

// The operations take, and ignore, the site the checked operations take, so
// that one statement serves both.

inline Register Add(Register a, Register b, CodeSite = CodeSite::current()) {
    Register r;
    asm volatile("fadd %2, %0" : "=t"(r.value) : "0"(a.value), "f"(b.value));
    return r;
}

// st(0) holds a: st(0) - st(i) is a - b, st(0) / st(i) is a / b.
inline Register Subtract(Register a, Register b, CodeSite = CodeSite::current()) {
    Register r;
    asm volatile("fsub %2, %0" : "=t"(r.value) : "0"(a.value), "f"(b.value));
    return r;
}

inline Register Multiply(Register a, Register b, CodeSite = CodeSite::current()) {
    Register r;
    asm volatile("fmul %2, %0" : "=t"(r.value) : "0"(a.value), "f"(b.value));
    return r;
}

inline Register Divide(Register a, Register b, CodeSite = CodeSite::current()) {
    Register r;
    asm volatile("fdiv %2, %0" : "=t"(r.value) : "0"(a.value), "f"(b.value));
    return r;
}

inline Register Sqrt(Register x, CodeSite = CodeSite::current()) {
    Register r;
    asm volatile("fsqrt" : "=t"(r.value) : "0"(x.value));
    return r;
}

// arctan(y / x): fpatan of st(1) = y over st(0) = x.
inline Register PartialArcTan(Register y, Register x) {
    Register r;
    asm volatile("fpatan" : "=t"(r.value) : "0"(x.value), "u"(y.value) : "st(1)");
    return r;
}

// The arctangent of 0 < x < 1, as the checked PartialArcTan takes it.
inline Register PartialArcTan(Register x, CodeSite) { return PartialArcTan(x, Register(One)); }

// Sign changes: exact, and no exception, not even on a NaN.
inline Register Magnitude(Register x) {
    Register r;
    asm("fabs" : "=t"(r.value) : "0"(x.value));
    return r;
}

inline Register Negated(Register x) {
    Register r;
    asm("fchs" : "=t"(r.value) : "0"(x.value));
    return r;
}

// The compares are fcomi of st(0) with st(i): a NaN operand is an invalid
// operation, as in the checked Compare, and the unordered outcome sets the
// carry, zero and parity flags together, so that only "above" (carry and
// zero clear) and "above or equal" (carry clear) are false for it.

// a > b.
inline bool Greater(Register a, Register b, CodeSite = CodeSite::current()) {
    bool above;
    asm volatile("fcomi %2, %1" : "=@cca"(above) : "t"(a.value), "f"(b.value));
    return above;
}

// a < b, asked as b > a.
inline bool Less(Register a, Register b, CodeSite = CodeSite::current()) {
    bool above;
    asm volatile("fcomi %2, %1" : "=@cca"(above) : "t"(b.value), "f"(a.value));
    return above;
}

// a >= b.
inline bool GreaterOrEqual(Register a, Register b, CodeSite = CodeSite::current()) {
    bool aboveOrEqual;
    asm volatile("fcomi %2, %1" : "=@ccae"(aboveOrEqual) : "t"(a.value), "f"(b.value));
    return aboveOrEqual;
}

inline FpOrder Compare(Register a, Register b, CodeSite = CodeSite::current()) {
    bool below;
    bool equal;
    bool unordered;
    asm volatile("fcomi %4, %3" : "=@ccb"(below), "=@cce"(equal), "=@ccp"(unordered) : "t"(a.value), "f"(b.value));
    if (unordered) {
        return FpOrder::Unordered;
    }
    if (equal) {
        return FpOrder::Equal;
    }
    return below ? FpOrder::Less : FpOrder::Greater;
}

// The register's bits, for the tests the arctangent makes on its argument:
// the register is stored to memory, which raises nothing. (A test of the
// unit's own, fxam, gives its answer in the status word, whose read waits
// for every operation before it and so keeps the pairs of a group from
// overlapping.) Not volatile: two reads of one value are one store.
inline Extended BitsOf(Register x) {
    Extended bits;
    asm("fstpt %0" : "=m"(bits) : "t"(x.value) : "st");
    return bits;
}

// The unit's exception flags, read when `results` have been computed: each
// result is an operand of an asm statement before the read, and volatile
// asm statements keep their order, so the read cannot be made before the
// operations that lead to them.
inline void Computed(const Register& result) { asm volatile("" : : "f"(result.value)); }

template <typename... Results>
inline uint8_t FlagsAfter(const Results&... results) {
    (Computed(results), ...);
    uint16_t sw;
    asm volatile("fnstsw %w0" : "=a"(sw));
    return StatusFlags(sw);
}

}  // namespace tolve::x87

#endif
