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

// In both templates `Extended` names the kind of value the steps work on:
// tolve::Extended, every operation checked, or x87::Register.

// Inline in CentralAngle: on registers a call would take its operand
// through memory.
template <typename Extended>
[[gnu::always_inline]] inline Extended ArcCos(Extended x) {
    const StackFrame frame(ArcCosLocalSize, ArcCosArgumentSize);
    if (Greater(Epsilon, Magnitude(x))) {
        return HalfPi;
    }
    const Extended t = Multiply(x, x);
    const Extended u = Subtract(One, t);
    const Extended v = Add(u, Epsilon);
    const Extended s = Sqrt(v);
    const Extended q = Divide(s, x);
    return ArcTan(q);
}

template <typename Extended>
Extended CentralAngle(Extended a, Extended b, Extended c) {
    const StackFrame frame(CentralAngleLocalSize, CentralAngleArgumentSize);
    Extended result;
    const Extended s = Add(a, b);
    if (Less(c, s)) {
        const Extended p = Multiply(a, a);
        const Extended q = Multiply(b, b);
        const Extended n = Add(p, q);
        const Extended w = Multiply(c, c);
        const Extended num = Subtract(n, w);
        const Extended d = Multiply(a, Two);
        const Extended den = Multiply(d, b);
        const Extended x = Divide(num, den);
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
