#include "solver/radius_bisection.h"

#include <type_traits>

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

// The steps of pair `index`, written once for every kind of value: its
// steps up to its partial arctangent, and from there to its angle, which is
// added to the sum. Both are checked against the bounds of the array and
// against 16-bit overflow, as the pair's statements are.
template <typename Real>
class Pair {
public:
    static ArcTanInFlight<Real> Begin(int16_t index, Real centralRadius) {
        const Real a = Add(Radius(index), centralRadius);
        const Real b = Add(Radius(Successor(index)), centralRadius);
        const Real c = Add(Radius(index), Radius(Successor(index)));
        return BeginCentralAngle(a, b, c);
    }

    // Leaves the pair's angle in `pairAngle` and returns the sum with it added.
    static Real Finish(const ArcTanInFlight<Real>& inFlight, Real angleSum, Real& pairAngle) {
        pairAngle = FinishCentralAngle(inFlight);
        return Add(angleSum, pairAngle);
    }

private:
    // radii[index], the index checked against the bounds of the array.
    static Real Radius(int16_t index, CodeSite site = CodeSite::current()) {
        RangeCheck(index, RadiusIndexBounds, site);
        return ring.radii[index];
    }
};

// Pairs first to last in ring order, every operation checked as it is made,
// from what the pairs before them committed to ring.angleSum.
void SumPairAnglesChecked(int16_t first, int16_t last) {
    for (ring.i = first; ring.i <= last; ++ring.i) {
        const ArcTanInFlight<Extended> inFlight = Pair<Extended>::Begin(ring.i, ring.centralRadius);
        ring.angleSum = Pair<Extended>::Finish(inFlight, ring.angleSum, ring.pairAngle);
    }
}

// The pairs of one group, between their two steps.
template <typename Path>
struct Group {
    using Real = typename Path::Real;

    int16_t first;
    int16_t count;
    ArcTanInFlight<Real> pairs[Path::GroupSize];

    // The group of at most GroupSize pairs from `from` on, up to their
    // partial arctangents.
    static Group Begin(int16_t from, int16_t lastPair, Real centralRadius) {
        Group group;
        group.first = from;
        group.count = lastPair - from < Path::GroupSize ? static_cast<int16_t>(lastPair - from + 1)
                                                        : static_cast<int16_t>(Path::GroupSize);
        for (int16_t k = 0; k < group.count; ++k) {
            group.pairs[k] = Pair<Real>::Begin(static_cast<int16_t>(from + k), centralRadius);
        }
        return group;
    }
    int16_t End() const { return static_cast<int16_t>(first + count); }
};

// Adds the angles of all pairs to ring.angleSum on `Path`, in ring order.
// On a path that checks after a stretch, the pairs go in groups of the
// path's size, scheduled so that the partial arctangents overlap other
// work: the first steps of the next group come before the partial
// arctangents of the current one, whose angles then go into the sum in
// ring order. One read of the flags after each group covers its own steps
// and the next group's first ones; when it finds an exception the control
// word leaves unmasked, the pairs of both groups run again, checked, from
// what was committed, and the program ends at the first operation that
// faults, in ring order. Only a group that passes is committed to
// ring.pairAngle and ring.angleSum. Out of line, so that the steps on
// registers have a function of their own.
template <typename Path>
[[gnu::noinline]] void SumPairAngles() {
    using Real = typename Path::Real;
    const int16_t pairs = ring.ringSize;
    if constexpr (std::is_same_v<Path, CheckedPath>) {
        SumPairAnglesChecked(1, pairs);
    } else {
        const Real centralRadius = ring.centralRadius;
        Real angleSum = ring.angleSum;
        Group<Path> current = Group<Path>::Begin(1, pairs, centralRadius);
        while (current.count > 0) {
            const Group<Path> next = Group<Path>::Begin(current.End(), pairs, centralRadius);
            Real pairAngle = angleSum;
            Real sum = angleSum;
            for (int16_t k = 0; k < current.count; ++k) {
                sum = Pair<Real>::Finish(current.pairs[k], sum, pairAngle);
            }
            const int16_t first = current.first;
            const int16_t last = static_cast<int16_t>(next.End() - 1);
            Path::Check([first, last] { SumPairAnglesChecked(first, last); }, pairAngle, sum);
            Path::Store(pairAngle, ring.pairAngle);
            Path::Store(sum, ring.angleSum);
            angleSum = sum;
            current = next;
        }
        ring.i = static_cast<int16_t>(pairs < 1 ? 1 : pairs + 1);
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
