// The arctangent of the floating-point environment.
#pragma once

#include <type_traits>

#include "runtime/arithmetic.h"
#include "base/code_site.h"
#include "base/extended.h"

namespace tolve {

// The Extended nearest to pi/2 and to pi/4.
constexpr Extended HalfPi = Extended::FromFields(0x3FFF, 0xC90FDAA22168C235ull);
constexpr Extended QuarterPi = Extended::FromFields(0x3FFE, 0xC90FDAA22168C235ull);

// The arctangent of 0 < x < 1: the coprocessor's partial arctangent of x / 1,
// or the software arithmetic's own, checked like every operation.
Extended PartialArcTan(Extended x, CodeSite site);

template <typename Real>
Real WithSignOf(Real x, std::type_identity_t<Real> magnitude) {
    return SignBit(x) ? Negated(magnitude) : magnitude;
}

// The arctangent in radians, from -pi/2 to pi/2, written once for every
// kind of value a register path runs on (runtime/register_path.h). Every
// operation reports at `site`.
template <typename Real>
Real ArcTan(Real x, CodeSite site = CodeSite::current()) {
    if (IsZeroOrDenormal(x)) {
        return x;
    }
    const Real magnitude = Magnitude(x);
    if (IsPositiveInfinity(magnitude)) {
        return WithSignOf(x, HalfPi);
    }
    const FpOrder order = Compare(magnitude, One, site);
    if (order == FpOrder::Equal) {
        return WithSignOf(x, QuarterPi);
    }
    if (order == FpOrder::Less) {
        return WithSignOf(x, PartialArcTan(magnitude, site));
    }
    const Real reciprocal = Divide(One, magnitude, site);
    const Real angle = PartialArcTan(reciprocal, site);
    const Real complement = Subtract(HalfPi, angle, site);
    return WithSignOf(x, complement);
}

// The arctangent of an Extended, every operation checked.
Extended ArcTan(Extended x, CodeSite site = CodeSite::current());

}  // namespace tolve
