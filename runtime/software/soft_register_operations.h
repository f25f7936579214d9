// The software arithmetic on Registers, for the register path
// (runtime/register_path.h): each operation is the core of the packed
// operation of the same name, on operands that stay unpacked, and none of
// them checks what it raised.
//
// The x87 unit keeps its exception flags in its status word, sticky in the
// hardware; the software arithmetic keeps them here, sticky by this rule:
// every operation ORs the flags it raised into stickyFlags (the precision
// flag as the bits its rounding lost), and only TakeStickyFlags and
// ClearStickyFlags clear them. After a stretch they hold
// the union of what each operation would have reported one by one, which
// the path reads once. The cores themselves stay pure functions that return
// their flags; only this layer keeps them.
#pragma once

#include <cstdint>

#include "base/code_site.h"
#include "base/fp_outcome.h"
#include "runtime/software/soft_arithmetic.h"
#include "runtime/software/soft_partial_arctan.h"
#include "runtime/software/soft_register.h"

namespace tolve::soft {

// The flags, and the union of the bits the roundings lost, which stands for
// the precision flag (see detail::Outcome). Words wider than a byte: a store
// through any byte pointer could alias a byte, and the compiler would have
// to reload them after it.
struct StickyFlags {
    uint32_t flags;
    uint64_t lost;
};

inline StickyFlags stickyFlags{};

// The flags raised since the last take or clear; clears them.
inline uint8_t TakeStickyFlags() {
    const auto flags = static_cast<uint8_t>(stickyFlags.flags | (stickyFlags.lost != 0 ? fpflag::Precision : 0));
    stickyFlags = {};
    return flags;
}

inline void ClearStickyFlags() { stickyFlags = {}; }

// Only a rare road raises a flag other than the precision flag, and the
// common road's flags are the constant 0: tested, the flags' word is read
// and written only after a rare road, where an unconditional OR would read
// and write it in every operation, each waiting for the one before it.
[[gnu::always_inline]] inline void RaiseFlags(uint8_t flags) {
    if (flags != 0) [[unlikely]] {
        stickyFlags.flags |= flags;
    }
}

[[gnu::always_inline]] inline Register Raised(detail::Outcome outcome) {
    RaiseFlags(outcome.flags);
    stickyFlags.lost |= outcome.lost;
    return outcome.value;
}

// The operations take, and ignore, the site the checked operations take, so
// that one statement serves both.

[[gnu::always_inline]] inline Register Add(Register a, Register b, CodeSite = CodeSite::current()) {
    return Raised(detail::AddSigned(a, b, false));
}

[[gnu::always_inline]] inline Register Subtract(Register a, Register b, CodeSite = CodeSite::current()) {
    return Raised(detail::AddSigned(a, b, true));
}

[[gnu::always_inline]] inline Register Multiply(Register a, Register b, CodeSite = CodeSite::current()) {
    return Raised(detail::MultiplyCore(a, b));
}

[[gnu::always_inline]] inline Register Divide(Register a, Register b, CodeSite = CodeSite::current()) {
    return Raised(detail::DivideCore(a, b));
}

[[gnu::always_inline]] inline Register Sqrt(Register x, CodeSite = CodeSite::current()) { return Raised(detail::SquareRootCore(x)); }

// The arctangent of 0 < x < 1, as the checked PartialArcTan takes it.
inline Register PartialArcTan(Register x, CodeSite) { return Raised(detail::PartialArcTanCore(x)); }

// Sign changes: exact, and no exception, not even on a NaN.
constexpr Register Magnitude(Register x) { return {false, x.exponent, x.significand}; }

constexpr Register Negated(Register x) { return {!x.sign, x.exponent, x.significand}; }

// Compares a with b; a NaN operand is an invalid operation.
[[gnu::always_inline]] inline FpOrder Compare(Register a, Register b, CodeSite = CodeSite::current()) {
    const FpComparison outcome = detail::CompareWith(a, b, false);
    RaiseFlags(outcome.flags);
    return outcome.order;
}

[[gnu::always_inline]] inline bool Less(Register a, Register b, CodeSite site = CodeSite::current()) {
    return Compare(a, b, site) == FpOrder::Less;
}

[[gnu::always_inline]] inline bool Greater(Register a, Register b, CodeSite site = CodeSite::current()) {
    return Compare(a, b, site) == FpOrder::Greater;
}

[[gnu::always_inline]] inline bool GreaterOrEqual(Register a, Register b, CodeSite site = CodeSite::current()) {
    const FpOrder order = Compare(a, b, site);
    return order == FpOrder::Greater || order == FpOrder::Equal;
}

// The value's bits, for the tests on its class and sign: packing raises
// nothing.
constexpr Extended BitsOf(Register x) { return Packed(x); }

}  // namespace tolve::soft
