// Decoding of an Extended operand for the software arithmetic, and the rules
// by which NaN operands become the result.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

#include "base/fp_outcome.h"
#include "runtime/software/soft_register.h"

namespace tolve::soft::detail {

constexpr uint64_t QuietBit = 0x4000000000000000ull;
constexpr int32_t MaxFiniteExponent = 0x7FFE;

enum class Kind : uint8_t { Finite, Zero, Infinity, QuietNaN, SignallingNaN, Unsupported };

// A decoded operand. For Finite the significand is normalized (integer bit
// set) and the exponent is biased but unbounded below: a denormal comes out
// with an exponent below 1.
struct Operand {
    Kind kind;
    bool sign;
    int32_t exponent;
    uint64_t significand;
};

// How the encodings are read, as the x87 unit of the machine reads them:
//  - exponent 1..7FFE with the integer bit set: a normal number;
//  - exponent 0, significand 0: a zero of either sign;
//  - exponent 0, integer bit clear (denormal) or set (pseudo-denormal): the
//    significand times 2^(1 - 16383 - 63); a pseudo-denormal is therefore
//    the same value as the number with exponent 1 and that significand;
//  - exponent 7FFF, significand 8000000000000000: an infinity;
//  - exponent 7FFF, integer bit set, other fraction: a NaN, quiet when bit 62
//    is set, signalling otherwise;
//  - exponent 1..7FFF with the integer bit clear (unnormals, pseudo-infinities,
//    pseudo-NaNs): unsupported. Every operation, the comparisons and the
//    conversion to an integer included, treats an unsupported operand as an
//    invalid operation, ahead of any NaN operand: the result is the default
//    NaN (or unordered, or the integer indefinite) with the invalid flag.
//
// Every operation first asks whether its operands are normal numbers, which
// takes no decoding: the fields are the normalized operand. Only the other
// encodings go through Decode, out of the way of the common case.
constexpr bool IsNormal(Register x) {
    return x.exponent - 1 < static_cast<uint32_t>(MaxFiniteExponent) && (x.significand & IntegerBit) != 0;
}

inline Operand Decode(Register x) {
    const bool sign = x.sign;
    const int32_t exponent = static_cast<int32_t>(x.exponent);
    const uint64_t significand = x.significand;
    if (static_cast<uint32_t>(exponent - 1) < static_cast<uint32_t>(MaxFiniteExponent)) [[likely]] {
        if (significand & IntegerBit) [[likely]] {
            return {Kind::Finite, sign, exponent, significand};
        }
        return {Kind::Unsupported, sign, exponent, significand};
    }
    if (exponent == 0) {
        if (significand == 0) {
            return {Kind::Zero, sign, 0, 0};
        }
        const int shift = std::countl_zero(significand);
        return {Kind::Finite, sign, 1 - shift, significand << shift};
    }
    if (!(significand & IntegerBit)) {
        return {Kind::Unsupported, sign, exponent, significand};
    }
    if ((significand << 1) == 0) {
        return {Kind::Infinity, sign, exponent, significand};
    }
    return {(significand & QuietBit) ? Kind::QuietNaN : Kind::SignallingNaN, sign, exponent, significand};
}

constexpr bool IsNaN(Kind k) { return k == Kind::QuietNaN || k == Kind::SignallingNaN; }

constexpr Register Quieted(Register x) { return {x.sign, x.exponent, x.significand | QuietBit}; }

constexpr Outcome InvalidOperation() { return {DefaultNaN, fpflag::Invalid}; }

// Two operands of which at least one is a NaN (neither unsupported). A quiet
// NaN wins over a signalling one; between two of the same kind the larger
// significand wins, and with equal significands the positive one. One NaN
// given as both operands comes back quiet, with its own sign.
constexpr Outcome PropagateNaN(Register a, Kind ka, Register b, Kind kb) {
    const uint8_t flags = (ka == Kind::SignallingNaN || kb == Kind::SignallingNaN) ? fpflag::Invalid : 0;
    Register winner = a;
    if (!IsNaN(ka)) {
        winner = b;
    } else if (IsNaN(kb)) {
        if (ka != kb) {
            winner = ka == Kind::QuietNaN ? a : b;
        } else if (a.significand != b.significand) {
            winner = a.significand > b.significand ? a : b;
        } else {
            winner = a.sign ? b : a;
        }
    }
    return {Quieted(winner), flags};
}

// The opening of every operation that delivers an Extended: an unsupported
// operand makes it an invalid operation, ahead of any NaN; otherwise a NaN
// operand becomes the result. Nothing when both operands are numbers. A
// unary operation passes its operand as both.
constexpr std::optional<Outcome> UnsupportedOrNaN(Register a, const Operand& x, Register b, const Operand& y) {
    if (x.kind == Kind::Unsupported || y.kind == Kind::Unsupported) {
        return InvalidOperation();
    }
    if (IsNaN(x.kind) || IsNaN(y.kind)) {
        return PropagateNaN(a, x.kind, b, y.kind);
    }
    return std::nullopt;
}

}  // namespace tolve::soft::detail
