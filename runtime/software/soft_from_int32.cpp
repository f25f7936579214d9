// Conversion from a 32-bit integer; always exact.
#include <bit>

#include "runtime/software/soft_arithmetic.h"

namespace tolve::soft {

Extended FromInt32(int32_t n) {
    if (n == 0) {
        // Zero has no leading one to normalize; the shift below would be 64, which is undefined.
        return PositiveZero;
    }
    const bool sign = n < 0;
    // Widening before negating lets INT32_MIN yield 2^31 without overflow.
    const uint64_t magnitude = sign ? 0 - static_cast<uint64_t>(static_cast<int64_t>(n)) : static_cast<uint64_t>(n);
    const int shift = std::countl_zero(magnitude);
    // For n = -5 the shift is 61, so the exponent is ExponentBias + 2.
    return Packed(detail::Pack(sign, static_cast<uint32_t>(ExponentBias + 63 - shift), magnitude << shift));
}

}  // namespace tolve::soft
