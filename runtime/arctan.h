// The arctangent of the floating-point environment.
#pragma once

#include <cstdint>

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

// The magnitude with the sign asked for.
template <typename Real>
Real WithSign(bool negative, Real magnitude) {
    return negative ? Negated(magnitude) : magnitude;
}

// The arctangent between its two steps: the tests on the argument and its
// reduction, then the partial arctangent and what follows it. A register
// path places the first steps of the next pairs between the two, so that
// they overlap the partial arctangent; done one right after the other, the
// two steps are the arctangent as it reads in full. `value` is the result
// when no partial arctangent is needed, else the partial arctangent's
// argument; every operation of both steps reports at `site`.
template <typename Real>
struct ArcTanInFlight {
    enum class Road : uint8_t { Done, Partial, Complement };
    Road road;
    bool negative;
    Real value;
    CodeSite site;
};

template <typename Real>
ArcTanInFlight<Real> ArcTanDone(Real value, CodeSite site) {
    return {ArcTanInFlight<Real>::Road::Done, false, value, site};
}

// The arctangent in radians, from -pi/2 to pi/2, written once for every
// kind of value a register path runs on (runtime/register_path.h).
template <typename Real>
ArcTanInFlight<Real> BeginArcTan(Real x, CodeSite site = CodeSite::current()) {
    using Road = typename ArcTanInFlight<Real>::Road;
    const Extended bits = BitsOf(x);
    if (IsZeroOrDenormal(bits)) {
        return ArcTanDone(x, site);
    }
    const bool negative = SignBit(bits);
    const Real magnitude = Magnitude(x);
    if (IsInfinity(bits)) {
        return ArcTanDone(WithSign(negative, Real(HalfPi)), site);
    }
    const FpOrder order = Compare(magnitude, One, site);
    if (order == FpOrder::Equal) {
        return ArcTanDone(WithSign(negative, Real(QuarterPi)), site);
    }
    if (order == FpOrder::Less) {
        return {Road::Partial, negative, magnitude, site};
    }
    const Real reciprocal = Divide(One, magnitude, site);
    return {Road::Complement, negative, reciprocal, site};
}

template <typename Real>
Real FinishArcTan(const ArcTanInFlight<Real>& inFlight) {
    using Road = typename ArcTanInFlight<Real>::Road;
    if (inFlight.road == Road::Done) {
        return inFlight.value;
    }
    const Real angle = PartialArcTan(inFlight.value, inFlight.site);
    if (inFlight.road == Road::Partial) {
        return WithSign(inFlight.negative, angle);
    }
    const Real complement = Subtract(HalfPi, angle, inFlight.site);
    return WithSign(inFlight.negative, complement);
}

template <typename Real>
Real ArcTan(Real x, CodeSite site = CodeSite::current()) {
    return FinishArcTan(BeginArcTan(x, site));
}

// The arctangent of an Extended, every operation checked.
Extended ArcTan(Extended x, CodeSite site = CodeSite::current());

}  // namespace tolve
