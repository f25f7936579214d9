#include "solver/radius_bisection.h"

#include <type_traits>

#include "runtime/arithmetic.h"
#include "runtime/register_path.h"
#include "solver/central_angle.h"
#include "solver/pair_checks.h"
#include "solver/ring_constants.h"
#include "solver/ring_data.h"

namespace tolve {

namespace {

// The steps of pair `index`, written once for every kind of value: its
// steps up to its partial arctangent, and from there to its angle, which is
// added to the sum. The estimate is read from the ring where a statement
// uses it, as the radii are: on the unit's registers, a value kept for all
// the pairs would leave one register fewer for the steps of each.
//
// Checks is what the pair does for the checks of its statements besides
// its real operations: it makes them where the statements make them (the
// checked path), or nothing, where a register path has established before
// its stretch that each of them passes (see SumPairAnglesOnRegisters). The
// sites are the statements' own either way, so that pairs run again
// checked end the program where a checked run does.
template <typename Real, typename Checks = StatementChecks>
class Pair {
public:
    [[gnu::always_inline]] static ArcTanInFlight<Real> Begin(int16_t index, const Extended& centralRadius) {
        const Real a = Add(Radius(index), Real(centralRadius));
        const Real b = Add(Radius(Successor(index)), Real(centralRadius));
        const Real c = Add(Radius(index), Radius(Successor(index)));
        return BeginCentralAngle<Real, typename Checks::Frame>(a, b, c);
    }

    // Leaves the pair's angle in `pairAngle` and returns the sum with it added.
    [[gnu::always_inline]] static Real Finish(const ArcTanInFlight<Real>& inFlight, Real angleSum,
                                              Real& pairAngle) {
        pairAngle = FinishCentralAngle(inFlight);
        return Add(angleSum, pairAngle);
    }

    // Begins pair `next`, then finishes the pair in flight, and leaves `next`
    // in flight: the first steps of the next pair come before the partial
    // arctangent of this one, so that they overlap it on the unit.
    [[gnu::always_inline]] static Real FinishAhead(ArcTanInFlight<Real>& inFlight, int16_t next, Real angleSum,
                                                   Real& pairAngle) {
        ArcTanInFlight<Real> following = Begin(next, ring.centralRadius);
        const Real sum = Finish(inFlight, angleSum, pairAngle);
        inFlight = following;
        return sum;
    }

private:
    // radii[index], the index checked against the bounds of the array.
    [[gnu::always_inline]] static Real Radius(int16_t index, CodeSite site = CodeSite::current()) {
        Checks::Index(index, site);
        return ring.radii[index];
    }
    // The index of the pair's second circle, checked against 16-bit overflow.
    [[gnu::always_inline]] static int16_t Successor(int16_t index, CodeSite site = CodeSite::current()) {
        return Checks::Successor(index, site);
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

// Adds the angles of all pairs to ring.angleSum on a path that checks
// after a stretch. The unit overlaps a partial arctangent with the steps
// that come before it, not with those after it, so the pairs go one pair
// ahead: each pair's first steps come before the partial arctangent of the
// pair before it, whose angle then goes into the sum. One pair in flight
// leaves the unit's registers to the steps of the next; with more, values
// would go to memory and back.
//
// A stretch is GroupSize pairs and the first steps of the pair after them;
// one read of the flags after it tells whether any of its operations
// raised an exception the control word leaves unmasked. If one did, those
// pairs run again, checked, from what was committed, and the program ends
// at the first operation that faults, in ring order; otherwise the stretch
// is committed to ring.pairAngle and ring.angleSum.
//
// A stretch may end the program at nothing but its real operations (the
// path's precondition), so the pair's other checks are made once, here and
// in FindCentralRadius, instead of in every pair: every index lies in 1 to
// ring.ringSize + 1 and FindCentralRadius comes here only with ring.ringSize
// below the highest index, so no index check and no overflow check of
// i + 1 can fail; every pair enters CentralAngle at the same stack
// position, so the stack checks on entry to CentralAngle and ArcCos pass
// for all pairs when they pass for one (AngleFramesFit).
template <typename Path>
[[gnu::always_inline]] inline void SumPairAnglesOnRegisters() {
    using Real = typename Path::Real;
    using RegisterPair = Pair<Real, EstablishedChecks>;
    constexpr int16_t Stretch = Path::GroupSize;
    const int16_t pairs = ring.ringSize;
    if (pairs >= 1) {
        Real angleSum = ring.angleSum;
        ArcTanInFlight<Real> inFlight = RegisterPair::Begin(1, ring.centralRadius);
        for (int16_t first = 1; first <= pairs; first = static_cast<int16_t>(first + Stretch)) {
            const int16_t last = pairs - first < Stretch ? pairs : static_cast<int16_t>(first + Stretch - 1);
            // Each pair's angle is what Finish leaves, whatever it starts as.
            for (int16_t i = first; i < last; ++i) {
                Real pairAngle = angleSum;
                angleSum = RegisterPair::FinishAhead(inFlight, static_cast<int16_t>(i + 1), angleSum, pairAngle);
            }
            // The stretch's last pair, and the first steps of the pair after it.
            Real pairAngle = angleSum;
            int16_t redoLast = last;
            if (last < pairs) {
                redoLast = static_cast<int16_t>(last + 1);
                angleSum = RegisterPair::FinishAhead(inFlight, redoLast, angleSum, pairAngle);
            } else {
                angleSum = RegisterPair::Finish(inFlight, angleSum, pairAngle);
            }
            Path::Check([first, redoLast] { SumPairAnglesChecked(first, redoLast); }, pairAngle, angleSum);
            Path::Store(pairAngle, ring.pairAngle);
            Path::Store(angleSum, ring.angleSum);
        }
    }
    ring.i = static_cast<int16_t>(pairs < 1 ? 1 : pairs + 1);
}

// Adds the angles of all pairs to ring.angleSum on `Path`, in ring order.
// Where the stack checks of the pairs would fail, every pair is checked as
// it is made, so that the program ends where a checked run ends. Out of
// line, so that the steps on registers have a function of their own.
template <typename Path>
[[gnu::noinline]] void SumPairAngles() {
    if constexpr (std::is_same_v<Path, CheckedPath>) {
        SumPairAnglesChecked(1, ring.ringSize);
    } else if (!AngleFramesFit()) {
        SumPairAnglesChecked(1, ring.ringSize);
    } else {
        SumPairAnglesOnRegisters<Path>();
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
