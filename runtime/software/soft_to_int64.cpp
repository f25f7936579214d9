// Conversion to a 64-bit integer, rounding to nearest even.
#include <limits>

#include "runtime/software/soft_arithmetic.h"
#include "runtime/software/soft_integer_part.h"

namespace tolve::soft {

// Rounds the magnitude first and checks its range afterwards, since rounding may carry it past the
// limit; NaNs, infinities and values that do not fit give Indefinite.
FpInteger ToInt64(Extended a) {
    using namespace detail;
    constexpr FpInteger Indefinite{std::numeric_limits<int64_t>::min(), fpflag::Invalid};
    const Operand x = Decode(a);
    if (x.kind == Kind::Zero) {
        return {0, 0};
    }
    if (x.kind != Kind::Finite || x.exponent - ExponentBias > 63) {
        return Indefinite;
    }
    const IntegerPart integer = RoundedIntegerPart(x);
    // The negative side reaches one further: -2^63 fits, +2^63 does not.
    if (integer.magnitude > (x.sign ? IntegerBit : IntegerBit - 1)) {
        return Indefinite;
    }
    const uint64_t magnitude = integer.magnitude;
    const uint8_t flags = integer.lost == LostFraction::ExactlyZero ? 0 : fpflag::Precision;
    // Negated as unsigned, because 2^63 has no positive int64_t.
    return {x.sign ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude), flags};
}

}  // namespace tolve::soft
