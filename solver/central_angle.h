// The angle that a neighbouring pair of ring circles subtends at the centre.
#pragma once

#include "runtime/extended.h"

namespace tolve {

// The inverse cosine through which the law of cosines becomes an angle:
// arctan(sqrt(1 - x*x + Epsilon) / x), HalfPi when |x| < Epsilon. For
// negative x the result lies below 0 and CentralAngle adds the missing pi.
Extended ArcCos(Extended x);

// The angle opposite c in the triangle of sides a, b, c; BigValue when the
// three lengths form no triangle.
Extended CentralAngle(Extended a, Extended b, Extended c);

}  // namespace tolve
