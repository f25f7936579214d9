// The angle that a neighbouring pair of ring circles subtends at the centre.
#pragma once

#include "runtime/extended.h"

#if TOLVE_HAS_X87
#include "host/x87_registers.h"
#endif

namespace tolve {

// The inverse cosine through which the law of cosines becomes an angle:
// arctan(sqrt(1 - x*x + Epsilon) / x), HalfPi when |x| < Epsilon. For
// negative x the result lies below 0 and CentralAngle adds the missing pi.
Extended ArcCos(Extended x);

// The angle opposite c in the triangle of sides a, b, c; BigValue when the
// three lengths form no triangle.
Extended CentralAngle(Extended a, Extended b, Extended c);

// Both are written once for both kinds of value: the checked Extended (the
// functions above), and, with the x87 unit, x87::Register, on which nothing
// is checked; the two give the same bits and, as the unit's flags tell
// afterwards, raise the same exceptions.
template <typename Value>
Value CentralAngle(Value a, Value b, Value c);

#if TOLVE_HAS_X87
extern template x87::Register CentralAngle(x87::Register a, x87::Register b, x87::Register c);
#endif

}  // namespace tolve
