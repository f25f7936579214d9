// Multiplying an Extended by a power of ten, in a fixed order of rounded
// operations shared by number input and real output.
#pragma once

#include <cstdint>

#include "base/extended.h"

namespace tolve {

// 10^0 to 10^7, exact.
extern const int32_t SmallPowersOfTen[8];
// 10^(8 * 2^i) for i = 0 to 9, each the nearest Extended.
extern const Extended LargePowersOfTen[10];

// x * 10^k, each step rounded under the control word in force.
Extended ScaleByPowerOfTen(Extended x, int16_t k);

}  // namespace tolve
