#include "solver/radius_bisection.h"

#include "runtime/arithmetic.h"
#include "runtime/checks.h"
#include "runtime/register_path.h"
#include "solver/central_angle.h"
#include "solver/ring_constants.h"
#include "solver/ring_data.h"

namespace tolve {

namespace {

// The index of the pair's second circle, checked against 16-bit overflow.
int16_t Successor(int16_t index, CodeSite site = CodeSite::current()) {
    int16_t next;
    const bool overflowed = __builtin_add_overflow(index, int16_t{1}, &next);
    OverflowCheck(overflowed, site);
    return next;
}

// The steps of pair ring.i, written once for every kind of value. Leaves
// the pair's angle in `pairAngle` and returns the sum with it added.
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

// Pairs first to last once more, in ring order, every operation checked,
// from what the pairs before them committed.
void RedoPairs(int16_t first, int16_t last) {
    for (ring.i = first; ring.i <= last; ++ring.i) {
        ring.angleSum = Pair<Extended>::AngleSum(ring.centralRadius, ring.angleSum, ring.pairAngle);
    }
}

// Adds the angles of all pairs to ring.angleSum on `Path`, in ring order.
// The pairs go in groups of the path's size: a group is one stretch,
// checked once its last angle and the new sum are there, and committed to
// ring.pairAngle and ring.angleSum only then. Out of line, so that the steps
// on registers have a function of their own.
template <typename Path>
[[gnu::noinline]] void SumPairAngles() {
    using Real = typename Path::Real;
    const Real centralRadius = ring.centralRadius;
    Real angleSum = ring.angleSum;
    const int16_t pairs = ring.ringSize;
    ring.i = 1;
    while (ring.i <= pairs) {
        const int16_t first = ring.i;
        const int16_t last = pairs - first < Path::GroupSize ? pairs : static_cast<int16_t>(first + Path::GroupSize - 1);
        Real pairAngle;
        Real sum = angleSum;
        do {
            sum = Pair<Real>::AngleSum(centralRadius, sum, pairAngle);
            ++ring.i;
        } while (ring.i <= last);
        Path::Check([first, last] { RedoPairs(first, last); }, pairAngle, sum);
        Path::Store(pairAngle, ring.pairAngle);
        Path::Store(sum, ring.angleSum);
        angleSum = sum;
    }
}

template <typename Path>
void Search() {
    ring.centralRadius = BigValue;
    ring.step = Divide(ring.centralRadius, Two);
    while (Less(Epsilon, ring.step)) {
        ring.angleSum = PositiveZero;
        SumPairAngles<Path>();
        if (Greater(ring.angleSum, TwoPi)) {
            ring.centralRadius = Add(ring.centralRadius, ring.step);
        } else {
            ring.centralRadius = Subtract(ring.centralRadius, ring.step);
        }
        ring.step = Divide(ring.step, Two);
    }
}

}  // namespace

// The pairs leave the checked path only while every index they use passes
// its check, so that no index check can end the program while a pair's
// exceptions are still unread.
void FindCentralRadius() {
    if (ring.ringSize < RadiusIndexBounds.maximum) {
        OnFastestPath([]<typename Path>(Path) { Search<Path>(); });
    } else {
        Search<CheckedPath>();
    }
}

void FindCentralRadiusChecked() { Search<CheckedPath>(); }

}  // namespace tolve
