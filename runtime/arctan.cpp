#include "runtime/arctan.h"

#include "runtime/arithmetic.h"

namespace tolve {

namespace {

// The arctangent of 0 < x < 1: the coprocessor's partial arctangent of x / 1,
// or the software arithmetic's own.
Extended PartialArcTan(Extended x, CodeSite site) {
#if TOLVE_HAS_X87
    if (UsingCoprocessor()) {
        return Settle(x87::PartialArcTan(x, One), site);
    }
#endif
    return Settle(soft::PartialArcTan(x), site);
}

Extended WithSignOf(Extended x, Extended magnitude) { return x.Sign() ? Negated(magnitude) : magnitude; }

}  // namespace

Extended ArcTan(Extended x, CodeSite site) {
    if (x.ExponentField() == 0) {
        return x;
    }
    const Extended magnitude = Magnitude(x);
    if (SameBits(magnitude, PositiveInfinity)) {
        return WithSignOf(x, HalfPi);
    }
    const FpOrder order = Compare(magnitude, One, site);
    if (order == FpOrder::Equal) {
        return WithSignOf(x, QuarterPi);
    }
    if (order == FpOrder::Less) {
        return WithSignOf(x, PartialArcTan(magnitude, site));
    }
    const Extended reciprocal = Divide(One, magnitude, site);
    const Extended angle = PartialArcTan(reciprocal, site);
    const Extended complement = Subtract(HalfPi, angle, site);
    return WithSignOf(x, complement);
}

}  // namespace tolve
