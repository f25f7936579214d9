// What one floating-point operation delivers: its rounded result and the
// exception flags it raised, in the bit order of the x87 status word.
#pragma once

#include <cstdint>

#include "base/extended.h"

namespace tolve {

namespace fpflag {
constexpr uint8_t Invalid = 0x01;
constexpr uint8_t Denormal = 0x02;
constexpr uint8_t ZeroDivide = 0x04;
constexpr uint8_t Overflow = 0x08;
constexpr uint8_t Underflow = 0x10;
constexpr uint8_t Precision = 0x20;
constexpr uint8_t All = 0x3F;
}  // namespace fpflag

struct FpOutcome {
    Extended value;
    uint8_t flags;
};

enum class FpOrder : uint8_t { Less, Equal, Greater, Unordered };

struct FpComparison {
    FpOrder order;
    uint8_t flags;
};

struct FpInteger {
    int64_t value;
    uint8_t flags;
};

}  // namespace tolve
