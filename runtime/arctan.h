// The arctangent of the floating-point environment.
#pragma once

#include "runtime/code_site.h"
#include "runtime/extended.h"

namespace tolve {

// The Extended nearest to pi/2 and to pi/4.
constexpr Extended HalfPi = Extended::FromFields(0x3FFF, 0xC90FDAA22168C235ull);
constexpr Extended QuarterPi = Extended::FromFields(0x3FFE, 0xC90FDAA22168C235ull);

// The arctangent in radians, from -pi/2 to pi/2.
Extended ArcTan(Extended x, CodeSite site = CodeSite::current());

}  // namespace tolve
