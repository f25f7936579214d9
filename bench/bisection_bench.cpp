// FindCentralRadius on the ring of 100 unit circles: 79 iterations of 100
// central angles each. It runs on the x87 unit and on the software
// arithmetic, and beside them runs a reference that does the same sequence of
// operations as bare x87 instructions, with no check, no flag, no dispatch
// and no stack model: what the hardware needs for the search.
#include <benchmark/benchmark.h>

#include <cstring>

#include "base/extended.h"
#include "runtime/floating_point.h"
#include "runtime/stack_check.h"
#include "runtime/termination.h"
#include "solver/radius_bisection.h"
#include "solver/ring_constants.h"
#include "solver/ring_data.h"
#include "tests/support/arithmetic_choice.h"
#include "runtime/io_result.h"

namespace tolve {
namespace {

constexpr int16_t RingSize = 100;
constexpr int64_t PairsPerSearch = 79 * RingSize;

using testing::Arithmetic;
using testing::UseArithmetic;

void LoadHundredUnitCircles() {
    ring = RingData{};
    ring.ringSize = RingSize;
    for (int i = 1; i <= RingSize + 1; ++i) {
        ring.radii[i] = One;
    }
}

Extended RunFindCentralRadius(Arithmetic arithmetic) {
    UseArithmetic(arithmetic);
    LoadHundredUnitCircles();
    FindCentralRadius();
    return ring.centralRadius;
}

void FindCentralRadiusOn(benchmark::State& state, Arithmetic arithmetic) {
    if (arithmetic == Arithmetic::Coprocessor && !TOLVE_HAS_X87) {
        state.SkipWithError("this host has no x87 unit");
        return;
    }
    UseArithmetic(arithmetic);
    LoadHundredUnitCircles();
    for (auto _ : state) {
        FindCentralRadius();
        benchmark::DoNotOptimize(ring.centralRadius);
    }
    state.SetItemsProcessed(state.iterations() * PairsPerSearch);
}

BENCHMARK_CAPTURE(FindCentralRadiusOn, x87, Arithmetic::Coprocessor);
BENCHMARK_CAPTURE(FindCentralRadiusOn, software, Arithmetic::Software);

#if TOLVE_HAS_X87

// The reference: the operations of FindCentralRadius, CentralAngle, ArcCos
// and ArcTan in the same order, on long double, which on this host is the
// x87 unit's own 80-bit format at 64-bit precision. Only the square root and
// the partial arctangent need an instruction spelled out.
namespace raw {

long double FromExtended(Extended e) {
    long double v = 0;
    std::memcpy(&v, &e, sizeof e);
    return v;
}

const long double epsilon = FromExtended(Epsilon);
const long double halfPi = FromExtended(HalfPi);
const long double quarterPi = FromExtended(QuarterPi);
const long double pi = FromExtended(Pi);
const long double twoPi = FromExtended(TwoPi);
const long double bigValue = FromExtended(BigValue);

inline long double Sqrt(long double x) {
    asm("fsqrt" : "+t"(x));
    return x;
}

// arctan(y / x), one fpatan.
inline long double PartialArcTan(long double y, long double x) {
    long double r;
    asm("fpatan" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
    return r;
}

inline long double ArcTan(long double x) {
    const long double magnitude = __builtin_fabsl(x);
    long double angle;
    if (magnitude == 0.0L) {
        return x;
    } else if (magnitude == 1.0L) {
        angle = quarterPi;
    } else if (magnitude < 1.0L) {
        angle = PartialArcTan(magnitude, 1.0L);
    } else {
        const long double reciprocal = 1.0L / magnitude;
        angle = halfPi - PartialArcTan(reciprocal, 1.0L);
    }
    return x < 0 ? -angle : angle;
}

inline long double ArcCos(long double x) {
    if (epsilon > __builtin_fabsl(x)) {
        return halfPi;
    }
    const long double t = x * x;
    const long double u = 1.0L - t;
    const long double v = u + epsilon;
    const long double s = Sqrt(v);
    const long double q = s / x;
    return ArcTan(q);
}

inline long double CentralAngle(long double a, long double b, long double c) {
    long double result;
    const long double s = a + b;
    if (c < s) {
        const long double p = a * a;
        const long double q = b * b;
        const long double n = p + q;
        const long double w = c * c;
        const long double num = n - w;
        const long double d = a * 2.0L;
        const long double den = d * b;
        const long double x = num / den;
        result = ArcCos(x);
    } else {
        result = bigValue;
    }
    if (!(result >= 0.0L)) {
        result = result + pi;
    }
    return result;
}

long double FindCentralRadius(const long double* radii, int ringSize) {
    long double centralRadius = bigValue;
    long double step = centralRadius / 2.0L;
    while (epsilon < step) {
        long double angleSum = 0.0L;
        for (int i = 1; i <= ringSize; ++i) {
            const long double a = radii[i] + centralRadius;
            const long double b = radii[i + 1] + centralRadius;
            const long double c = radii[i] + radii[i + 1];
            angleSum = angleSum + CentralAngle(a, b, c);
        }
        if (angleSum > twoPi) {
            centralRadius = centralRadius + step;
        } else {
            centralRadius = centralRadius - step;
        }
        step = step / 2.0L;
    }
    return centralRadius;
}

}  // namespace raw

void RawX87Reference(benchmark::State& state) {
    long double radii[RingSize + 2] = {};
    for (int i = 1; i <= RingSize + 1; ++i) {
        radii[i] = 1.0L;
    }
    // The reference is only a reference if it computes what the program
    // computes, to the last bit.
    const long double result = raw::FindCentralRadius(radii, RingSize);
    const Extended program = RunFindCentralRadius(Arithmetic::Coprocessor);
    Extended reference;
    std::memcpy(&reference, &result, sizeof reference);
    if (!SameBits(reference, program)) {
        state.SkipWithError("the reference does not reproduce FindCentralRadius bit for bit");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(radii);
        long double radius = raw::FindCentralRadius(radii, RingSize);
        benchmark::DoNotOptimize(radius);
    }
    state.SetItemsProcessed(state.iterations() * PairsPerSearch);
}

BENCHMARK(RawX87Reference);

#endif

}  // namespace
}  // namespace tolve
