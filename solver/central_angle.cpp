#include "solver/central_angle.h"

#include "runtime/arctan.h"
#include "runtime/arithmetic.h"
#include "runtime/stack_check.h"
#include "solver/ring_constants.h"

namespace tolve {

namespace {
constexpr uint16_t ArcCosLocalSize = sizeof(Extended);
constexpr uint16_t CentralAngleLocalSize = sizeof(Extended);
}  // namespace

Extended ArcCos(Extended x) {
    const StackFrame frame(ArcCosLocalSize, sizeof x);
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

Extended CentralAngle(Extended a, Extended b, Extended c) {
    const StackFrame frame(CentralAngleLocalSize, 3 * sizeof(Extended));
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

}  // namespace tolve
