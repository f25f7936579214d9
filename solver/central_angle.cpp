#include "solver/central_angle.h"

#include "runtime/arctan.h"
#include "runtime/arithmetic.h"
#include "runtime/stack_check.h"
#include "solver/ring_constants.h"

namespace tolve {

namespace {
constexpr uint16_t ArcCosLocalSize = sizeof(Extended);
constexpr uint16_t ArcCosArgumentSize = sizeof(Extended);
constexpr uint16_t CentralAngleLocalSize = sizeof(Extended);
constexpr uint16_t CentralAngleArgumentSize = 3 * sizeof(Extended);
}  // namespace

// Both templates take the kind of value the steps work on: Extended, every
// operation checked, or x87::Register.

// Inline in CentralAngle: on registers a call would take its operand
// through memory.
template <typename Real>
[[gnu::always_inline]] inline Real ArcCos(Real x) {
    const StackFrame frame(ArcCosLocalSize, ArcCosArgumentSize);
    if (Greater(Epsilon, Magnitude(x))) {
        return HalfPi;
    }
    const Real t = Multiply(x, x);
    const Real u = Subtract(One, t);
    const Real v = Add(u, Epsilon);
    const Real s = Sqrt(v);
    const Real q = Divide(s, x);
    return ArcTan(q);
}

template <typename Real>
Real CentralAngle(Real a, Real b, Real c) {
    const StackFrame frame(CentralAngleLocalSize, CentralAngleArgumentSize);
    Real result;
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
        result = ArcCos(x);
    } else {
        result = BigValue;
    }
    if (!GreaterOrEqual(result, PositiveZero)) {
        result = Add(result, Pi);
    }
    return result;
}

Extended ArcCos(Extended x) { return ArcCos<Extended>(x); }

Extended CentralAngle(Extended a, Extended b, Extended c) { return CentralAngle<Extended>(a, b, c); }

#if TOLVE_HAS_X87
template x87::Register CentralAngle(x87::Register a, x87::Register b, x87::Register c);
#endif

}  // namespace tolve
