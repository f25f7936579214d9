#include "textio/power_of_ten.h"

#include "runtime/arithmetic.h"

namespace tolve {

const int32_t SmallPowersOfTen[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

const Extended LargePowersOfTen[10] = {
    Extended::FromFields(0x4019, 0xBEBC200000000000ull),  // 10^8
    Extended::FromFields(0x4034, 0x8E1BC9BF04000000ull),  // 10^16
    Extended::FromFields(0x4069, 0x9DC5ADA82B70B59Eull),  // 10^32
    Extended::FromFields(0x40D3, 0xC2781F49FFCFA6D5ull),  // 10^64
    Extended::FromFields(0x41A8, 0x93BA47C980E98CE0ull),  // 10^128
    Extended::FromFields(0x4351, 0xAA7EEBFB9DF9DE8Eull),  // 10^256
    Extended::FromFields(0x46A3, 0xE319A0AEA60E91C7ull),  // 10^512
    Extended::FromFields(0x4D48, 0xC976758681750C17ull),  // 10^1024
    Extended::FromFields(0x5A92, 0x9E8B3B5DC53D5DE5ull),  // 10^2048
    Extended::FromFields(0x7525, 0xC46052028A20979Bull),  // 10^4096
};

Extended ScaleByPowerOfTen(Extended x, int16_t k) {
    constexpr int16_t LargestStep = 4096;
    const Extended& tenToThe4096 = LargePowersOfTen[9];
    if (k > LargestStep) {
        x = Multiply(x, tenToThe4096);
        k = static_cast<int16_t>(k - LargestStep);
    }
    if (k < -LargestStep) {
        x = Divide(x, tenToThe4096);
        k = static_cast<int16_t>(k + LargestStep);
    }
    if (k == 0) {
        return x;
    }
    const int32_t n = k < 0 ? -int32_t{k} : int32_t{k};
    Extended p = FromInt32(SmallPowersOfTen[n % 8]);
    int32_t m = n / 8;
    for (int i = 0; m != 0 && i < 10; ++i) {
        if (m % 2 == 1) {
            p = Multiply(p, LargePowersOfTen[i]);
        }
        m = m / 2;
    }
    if (k > 0) {
        return Multiply(x, p);
    }
    return Divide(x, p);
}

}  // namespace tolve
