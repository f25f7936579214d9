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

// What an operation on Registers delivers: the result and the flags raised.
struct Outcome {
    Register value;
    uint8_t flags;
};

constexpr FpOutcome Packed(Outcome o) { return {soft::Packed(o.value), o.flags}; }

}  // namespace detail

}  // namespace tolve::soft
