#include "solver/radius_bisection.h"

#include "runtime/arithmetic.h"
#include "runtime/checks.h"
#include "solver/central_angle.h"
#include "solver/ring_constants.h"
#include "solver/ring_data.h"

namespace tolve {

namespace {

// radii[index], the index checked against the bounds of the array.
Extended Radius(int16_t index) {
    RangeCheck(index, RadiusIndexBounds);
    return ring.radii[index];
}

// The index of the pair's second circle, checked against 16-bit overflow.
int16_t Successor(int16_t index) {
    int16_t next;
    const bool overflowed = __builtin_add_overflow(index, int16_t{1}, &next);
    OverflowCheck(overflowed);
    return next;
}

}  // namespace

void FindCentralRadius() {
    ring.centralRadius = BigValue;
    ring.step = Divide(ring.centralRadius, Two);
    while (Less(Epsilon, ring.step)) {
        ring.angleSum = PositiveZero;
        const int16_t pairs = ring.ringSize;
        for (ring.i = 1; ring.i <= pairs; ++ring.i) {
            const Extended a = Add(Radius(ring.i), ring.centralRadius);
            const Extended b = Add(Radius(Successor(ring.i)), ring.centralRadius);
            const Extended c = Add(Radius(ring.i), Radius(Successor(ring.i)));
            ring.pairAngle = CentralAngle(a, b, c);
            ring.angleSum = Add(ring.angleSum, ring.pairAngle);
        }
        if (Greater(ring.angleSum, TwoPi)) {
            ring.centralRadius = Add(ring.centralRadius, ring.step);
        } else {
            ring.centralRadius = Subtract(ring.centralRadius, ring.step);
        }
        ring.step = Divide(ring.step, Two);
    }
}

}  // namespace tolve
