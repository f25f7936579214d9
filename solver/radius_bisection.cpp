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

// One pair's angle and the sum with it added.
template <typename Value>
struct PairResult {
    Value pairAngle;
    Value angleSum;
};

// The steps of pair ring.i, written once for both kinds of value, which
// `Extended` names here: tolve::Extended, every operation checked, or
// x87::Register, nothing checked.
template <typename Extended>
class Pair {
public:
    static PairResult<Extended> Angle(Extended centralRadius, Extended angleSum) {
        const Extended a = Add(Radius(ring.i), centralRadius);
        const Extended b = Add(Radius(Successor(ring.i)), centralRadius);
        const Extended c = Add(Radius(ring.i), Radius(Successor(ring.i)));
        const Extended pairAngle = CentralAngle(a, b, c);
        const Extended sum = Add(angleSum, pairAngle);
        return {pairAngle, sum};
    }

private:
    // radii[index], the index checked against the bounds of the array.
    static Extended Radius(int16_t index, CodeSite site = CodeSite::current()) {
        RangeCheck(index, RadiusIndexBounds, site);
        return ring.radii[index];
    }
};

// Every operation of a pair on Extended values was checked as it was made.
void CheckPair(const PairResult<Extended>&) {}

void Store(Extended value, Extended& destination) { destination = value; }

#if TOLVE_HAS_X87

// A pair on the unit's registers raised `unmasked`: its operations run
// again from the same operands, checked, and end the program at the first
// that faults, with the error and the location a checked run reports.
[[noreturn, gnu::cold, gnu::noinline]] void RedoPairChecked(uint8_t unmasked, CodeSite site = CodeSite::current()) {
    x87::ClearFlags();
    Pair<Extended>::Angle(ring.centralRadius, ring.angleSum);
    // Not reached: the checked steps raise what the unchecked ones raised.
    FloatingPointFault(unmasked, site);
}

// A pair on the unit's registers ran unchecked: one read of the unit's
// sticky flags, made once its results are there, tells whether any of its
// operations raised an exception that ends the program.
void CheckPair(const PairResult<x87::Register>& pair) {
    const uint8_t flags = x87::FlagsAfter(pair.pairAngle, pair.angleSum);
    floatingPoint.flags |= flags;
    const uint8_t unmasked = UnmaskedExceptions(flags);
    if (unmasked != 0) [[unlikely]] {
        RedoPairChecked(unmasked);
    }
}

#endif

// Adds the angles of all pairs to ring.angleSum; a pair is committed to
// ring.pairAngle and ring.angleSum once it has passed its check. Out of
// line, so that the steps on registers have a function of their own.
template <typename Extended>
[[gnu::noinline]] void SumPairAngles() {
    const Extended centralRadius = ring.centralRadius;
    Extended angleSum = ring.angleSum;
    const int16_t pairs = ring.ringSize;
    for (ring.i = 1; ring.i <= pairs; ++ring.i) {
        const PairResult<Extended> pair = Pair<Extended>::Angle(centralRadius, angleSum);
        CheckPair(pair);
        Store(pair.pairAngle, ring.pairAngle);
        Store(pair.angleSum, ring.angleSum);
        angleSum = pair.angleSum;
    }
}

#if TOLVE_HAS_X87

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
            SumPairAngles<x87::Register>();
        } else {
            SumPairAngles<Extended>();
        }
#else
        static_cast<void>(pairsOnUnit);
        SumPairAngles<Extended>();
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
