// Conversion to a 64-bit integer, rounding to nearest even.
#include <limits>

#include "runtime/software/soft_arithmetic.h"

namespace tolve::soft {

FpInteger ToInt64(Extended a) {
    using namespace detail;
    constexpr FpInteger Indefinite{std::numeric_limits<int64_t>::min(), fpflag::Invalid};
    const Operand x = Decode(a);
    if (x.kind == Kind::Zero) {
        return {0, 0};
    }
    if (x.kind != Kind::Finite) {
        return Indefinite;
    }
    const int32_t e = x.exponent - ExponentBias;
    if (e > 63) {
        return Indefinite;
    }
    uint64_t magnitude = 0;
    uint8_t flags = 0;
    if (e == 63) {
        magnitude = x.significand;
    } else if (e < 0) {
        magnitude = (e == -1 && x.significand > IntegerBit) ? 1 : 0;
        flags = fpflag::Precision;
    } else {
        const uint32_t fractionBits = static_cast<uint32_t>(63 - e);
        const uint64_t unit = uint64_t{1} << fractionBits;
        const uint64_t fraction = x.significand & (unit - 1);
        const uint64_t half = unit >> 1;
        magnitude = x.significand >> fractionBits;
        if (fraction != 0) {
            flags = fpflag::Precision;
            magnitude += fraction > half || (fraction == half && (magnitude & 1));
        }
    }
    if (magnitude > (x.sign ? IntegerBit : IntegerBit - 1)) {
        return Indefinite;
    }
    return {x.sign ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude), flags};
}

}  // namespace tolve::soft
