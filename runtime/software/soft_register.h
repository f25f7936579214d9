// An Extended taken apart into its three fields, the form every software
// operation works on. On the register path the fields stay in the
// processor's registers from one operation to the next, and only a commit
// puts them together into the ten bytes of an Extended.
#pragma once

#include <cstdint>

#include "base/fp_outcome.h"

namespace tolve::soft {

// The fields as they are encoded, only apart: exponent is the biased
// exponent field (0 to 7FFF) and significand holds the explicit integer bit
// as stored. Nothing is normalized on the way in, so every Extended (a NaN
// with its payload, a denormal, a pseudo-denormal, an unsupported encoding)
// comes back out bit for bit.
struct Register {
    Register() = default;
    // Implicit, so that the Extended constants take part in the operations;
    // the compiler makes a constant's fields without any load.
    constexpr Register(const Extended& e)  // NOLINT: implicit on purpose
        : significand(e.Significand()), exponent(e.ExponentField()), sign(e.Sign()) {}
    constexpr Register(bool signBit, uint32_t exponentField, uint64_t significandBits)
        : significand(significandBits), exponent(exponentField), sign(signBit) {}

    uint64_t significand;
    uint32_t exponent;
    bool sign;
};

constexpr Extended Packed(Register r) {
    return Extended::FromFields(static_cast<uint16_t>((r.sign ? 0x8000u : 0u) | r.exponent), r.significand);
}

namespace detail {

// What an operation on Registers delivers: the result, the flags it raised,
// and the bits its rounding lost. Lost bits that are not all zero raise the
// precision flag too: nearly every operation raises it, and a word ORed into
// a word is the cheapest way for the register path to collect it.
struct Outcome {
    Register value;
    uint8_t flags;
    uint64_t lost = 0;
};

constexpr uint8_t FlagsOf(const Outcome& o) {
    return static_cast<uint8_t>(o.flags | (o.lost != 0 ? fpflag::Precision : 0));
}

constexpr FpOutcome Packed(Outcome o) { return {soft::Packed(o.value), FlagsOf(o)}; }

}  // namespace detail

}  // namespace tolve::soft
