#include "solver/radius_bisection.h"

#include "runtime/arithmetic.h"
#include "runtime/checks.h"
#include "solver/central_angle.h"
#include "solver/ring_constants.h"
#include "solver/ring_data.h"

#if TOLVE_HAS_X87
#include "host/x87_registers.h"
#endif

namespace tolve {

namespace {

// The index of the pair's second circle, checked against 16-bit overflow.
int16_t Successor(int16_t index, CodeSite site = CodeSite::current()) {
    int16_t next;
    const bool overflowed = __builtin_add_overflow(index, int16_t{1}, &next);
    OverflowCheck(overflowed, site);
    return next;
}

// The steps of pair ring.i, written once for both kinds of value: Extended,
// every operation checked, or x87::Register, nothing checked. Leaves the pair's angle in `pairAngle`
// and returns the sum with it added.
template <typename Real>
class Pair {
public:
    static Real AngleSum(Real centralRadius, Real angleSum, Real& pairAngle) {
        const Real a = Add(Radius(ring.i), centralRadius);
        const Real b = Add(Radius(Successor(ring.i)), centralRadius);
        const Real c = Add(Radius(ring.i), Radius(Successor(ring.i)));
        pairAngle = CentralAngle(a, b, c);
        return Add(angleSum, pairAngle);
    }

private:
    // radii[index], the index checked against the bounds of the array.
    static Real Radius(int16_t index, CodeSite site = CodeSite::current()) {
        RangeCheck(index, RadiusIndexBounds, site);
        return ring.radii[index];
    }
};

// Adds the angles of all pairs to ring.angleSum, every operation checked.
void SumPairAnglesChecked() {
    const int16_t pairs = ring.ringSize;
    for (ring.i = 1; ring.i <= pairs; ++ring.i) {
        ring.angleSum = Pair<Extended>::AngleSum(ring.centralRadius, ring.angleSum, ring.pairAngle);
    }
}

#if TOLVE_HAS_X87

// A pair on the unit's registers raised `unmasked`: its operations run
// again from the same operands, checked, and end the program at the first
// that faults, with the error and the location a checked run reports.
[[noreturn, gnu::cold, gnu::noinline]] void RedoPairChecked(uint8_t unmasked, CodeSite site = CodeSite::current()) {
    x87::ClearFlags();
    ring.angleSum = Pair<Extended>::AngleSum(ring.centralRadius, ring.angleSum, ring.pairAngle);
    // Not reached: the checked steps raise what the unchecked ones raised.
    FloatingPointFault(unmasked, site);
}

// The same sum on the unit's registers. Each pair runs unchecked; then one
// read of the unit's sticky flags, made once the pair's results are there,
// tells whether any of its operations raised an exception that ends the
// program. Only a pair that passes is committed to ring.pairAngle and
// ring.angleSum. Out of line, so that the steps on registers have a
// function of their own.
[[gnu::noinline]] void SumPairAnglesOnUnit() {
    const x87::Register centralRadius = ring.centralRadius;
    x87::Register angleSum = ring.angleSum;
    const int16_t pairs = ring.ringSize;
    for (ring.i = 1; ring.i <= pairs; ++ring.i) {
        x87::Register pairAngle;
        const x87::Register sum = Pair<x87::Register>::AngleSum(centralRadius, angleSum, pairAngle);
        const uint8_t flags = x87::FlagsAfter(pairAngle, sum);
        floatingPoint.flags |= flags;
        const uint8_t unmasked = UnmaskedExceptions(flags);
        if (unmasked != 0) [[unlikely]] {
            RedoPairChecked(unmasked);
        }
        x87::Store(pairAngle, ring.pairAngle);
        x87::Store(sum, ring.angleSum);
        angleSum = sum;
    }
}

// Whether the pairs run on the unit's registers: with the coprocessor, and
// only while every index the pairs use passes its check, so that no index
// check can end the program while a pair's exceptions are still unread.
bool PairsOnUnit() { return UsingCoprocessor() && ring.ringSize < RadiusIndexBounds.maximum; }

#endif

void Search(bool pairsOnUnit) {
    ring.centralRadius = BigValue;
    ring.step = Divide(ring.centralRadius, Two);
    while (Less(Epsilon, ring.step)) {
        ring.angleSum = PositiveZero;
#if TOLVE_HAS_X87
        if (pairsOnUnit) {
            SumPairAnglesOnUnit();
        } else {
            SumPairAnglesChecked();
        }
#else
        static_cast<void>(pairsOnUnit);
        SumPairAnglesChecked();
#endif
        if (Greater(ring.angleSum, TwoPi)) {
            ring.centralRadius = Add(ring.centralRadius, ring.step);
        } else {
            ring.centralRadius = Subtract(ring.centralRadius, ring.step);
        }
        ring.step = Divide(ring.step, Two);
    }
}

}  // namespace

void FindCentralRadius() {
#if TOLVE_HAS_X87
    Search(PairsOnUnit());
#else
    Search(false);
#endif
}

void FindCentralRadiusChecked() { Search(false); }

}  // namespace tolve
