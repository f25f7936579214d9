// The ring solver's constants.
#pragma once

#include "runtime/arctan.h"
#include "runtime/checks.h"
#include "base/extended.h"

namespace tolve {

// One unit in the last place above the Extended nearest to 10^-12.
constexpr Extended Epsilon = Extended::FromFields(0x3FD7, 0x8CBCCC096F5088CDull);
// The Extended nearest to pi, and twice it (exactly 4 * HalfPi).
constexpr Extended Pi = Extended::FromFields(0x4000, 0xC90FDAA22168C235ull);
constexpr Extended TwoPi = Extended::FromFields(0x4001, 0xC90FDAA22168C235ull);
// 10^12: the angle of an impossible triangle and the first estimate.
constexpr Extended BigValue = Extended::FromFields(0x4026, 0xE8D4A51000000000ull);

constexpr int16_t MaxRingSize = 100;
constexpr RangeBounds RingSizeBounds{-32768, 32767};
constexpr RangeBounds RadiusIndexBounds{1, 101};

}  // namespace tolve
