// The angle that a neighbouring pair of ring circles subtends at the centre.
#pragma once

#include <cstdint>

#include "runtime/arctan.h"
#include "runtime/arithmetic.h"
#include "base/extended.h"
#include "runtime/stack_check.h"
#include "solver/ring_constants.h"

namespace tolve {

// The inverse cosine through which the law of cosines becomes an angle:
// arctan(sqrt(1 - x*x + Epsilon) / x), HalfPi when |x| < Epsilon. For
// negative x the result lies below 0 and CentralAngle adds the missing pi.
Extended ArcCos(Extended x);

// The angle opposite c in the triangle of sides a, b, c; BigValue when the
// three lengths form no triangle.
Extended CentralAngle(Extended a, Extended b, Extended c);

// Both are written once for every kind of value a register path runs on
// (runtime/register_path.h): the checked Extended (the functions above), and
// the unchecked values of a path, which give the same bits and raise the
// same exceptions, as the flags tell afterwards.
namespace centralangle {
constexpr uint16_t ArcCosLocalSize = sizeof(Extended);
constexpr uint16_t ArcCosArgumentSize = sizeof(Extended);
constexpr uint16_t CentralAngleLocalSize = sizeof(Extended);
constexpr uint16_t CentralAngleArgumentSize = 3 * sizeof(Extended);
}  // namespace centralangle

// Both functions run in two steps, up to the partial arctangent and from
// it (see ArcTanInFlight); done one right after the other, they are the
// functions as they read in full. Frame is what each does on entry: the
// stack check and the frame, or nothing where it is established (below).

template <typename Real, typename Frame = StackFrame>
[[gnu::always_inline]] inline ArcTanInFlight<Real> BeginArcCos(Real x) {
    [[maybe_unused]] const Frame frame(centralangle::ArcCosLocalSize, centralangle::ArcCosArgumentSize);
    if (Greater(Epsilon, Magnitude(x))) {
        return ArcTanDone(Real(HalfPi), CodeSite::current());
    }
    const Real t = Multiply(x, x);
    const Real u = Subtract(One, t);
    const Real v = Add(u, Epsilon);
    const Real s = Sqrt(v);
    const Real q = Divide(s, x);
    return BeginArcTan(q);
}

template <typename Real>
[[gnu::always_inline]] inline Real ArcCos(Real x) {
    return FinishArcTan(BeginArcCos(x));
}

// Inline where it is called: on registers a call would take its operands
// through memory.
template <typename Real, typename Frame = StackFrame>
[[gnu::always_inline]] inline ArcTanInFlight<Real> BeginCentralAngle(Real a, Real b, Real c) {
    [[maybe_unused]] const Frame frame(centralangle::CentralAngleLocalSize, centralangle::CentralAngleArgumentSize);
    const Real s = Add(a, b);
    if (Less(c, s)) {
        const Real p = Multiply(a, a);
        const Real q = Multiply(b, b);
        const Real n = Add(p, q);
        const Real w = Multiply(c, c);
        const Real num = Subtract(n, w);
        const Real d = Multiply(a, Two);
        const Real den = Multiply(d, b);
        const Real x = Divide(num, den);
        return BeginArcCos<Real, Frame>(x);
    }
    return ArcTanDone(Real(BigValue), CodeSite::current());
}

template <typename Real>
[[gnu::always_inline]] inline Real FinishCentralAngle(const ArcTanInFlight<Real>& inFlight) {
    Real result = FinishArcTan(inFlight);
    if (!GreaterOrEqual(result, PositiveZero)) {
        result = Add(result, Pi);
    }
    return result;
}

template <typename Real>
[[gnu::always_inline]] inline Real CentralAngle(Real a, Real b, Real c) {
    return FinishCentralAngle(BeginCentralAngle(a, b, c));
}

// Whether the stack checks on entry to CentralAngle and, within it, to
// ArcCos pass when CentralAngle is entered at the current stack position.
// Every pair of the bisection enters CentralAngle at the same position, so
// the answer for one pair is the answer for all of them: a register path
// that has it can take EstablishedFrame for both.
inline bool AngleFramesFit() {
    const uint16_t atCentralAngle = stack.position;
    const uint16_t atArcCos = static_cast<uint16_t>(
        atCentralAngle - FrameSize(centralangle::CentralAngleLocalSize, centralangle::CentralAngleArgumentSize));
    return StackFits(centralangle::CentralAngleLocalSize, atCentralAngle) &&
           StackFits(centralangle::ArcCosLocalSize, atArcCos);
}

}  // namespace tolve
