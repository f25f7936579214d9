// The square root's 128-bit core against a deliberately simple reference,
// the root found by bisection on exact squares, on the radicands where the
// estimate is closest to deciding wrongly: exact squares, their neighbours,
// the neighbours of the midpoints between two squares, the two ends of the
// range and the ends of every step of the table. Then the bound of the
// estimate, proved for every step of the table, and the exact root from a
// candidate one off either way, on roots made by construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "runtime/software/soft_sqrt.h"

namespace tolve::soft::detail {
namespace {

// floor(sqrt(n)) for n in [2^126, 2^128), by bisection.
uint64_t ReferenceRoot(Wide n) {
    uint64_t low = IntegerBit;
    uint64_t high = ~uint64_t{0};
    while (low < high) {
        const uint64_t middle = low + (high - low + 1) / 2;
        if (Less(n, Product(middle, middle))) {
            high = middle - 1;
        } else {
            low = middle;
        }
    }
    return low;
}

// Whether the core's root and lost bits round as the exact root does, and
// agree on whether it is exact.
::testing::AssertionResult RoundsAsTheExactRoot(Wide n) {
    const uint64_t root = ReferenceRoot(n);
    const Wide remainder = Difference(n, Product(root, root));
    const bool exact = remainder == WideOf(0, 0);
    // The root is never halfway: above it exactly when the remainder exceeds the root.
    const bool up = Less(WideOf(0, root), remainder);
    const RootAndBelow got = SquareRootWide(n);
    const bool gotUp = got.below > HalfUnit - (got.root & 1);
    if (got.root + gotUp == root + up && (got.below == 0) == exact) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << std::hex << "radicand " << High(n) << ":" << Low(n) << ": root "
                                         << got.root << " below " << got.below << ", exact root " << root
                                         << (exact ? " exactly" : up ? " and more than half" : " and less than half");
}

Wide Plus(Wide n, int64_t d) {
    return d >= 0 ? Sum(n, WideOf(0, static_cast<uint64_t>(d))) : Difference(n, WideOf(0, static_cast<uint64_t>(-d)));
}

TEST(SoftSquareRoot, SquaresAndMidpointsAndTheirNeighbours) {
    std::mt19937_64 random(17);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t q = random() | IntegerBit;
        const Wide square = Product(q, q);
        // q^2 + q lies just below the midpoint (q + 1/2)^2 = q^2 + q + 1/4.
        const Wide midpoint = Sum(square, WideOf(0, q));
        for (int64_t d = -2; d <= 2; ++d) {
            if (d >= 0 || q != IntegerBit) {
                ASSERT_TRUE(RoundsAsTheExactRoot(Plus(square, d)));
            }
            ASSERT_TRUE(RoundsAsTheExactRoot(Plus(midpoint, d)));
        }
    }
}

TEST(SoftSquareRoot, TheEndsOfTheRangeAndOfEveryStep) {
    const uint64_t ones = ~uint64_t{0};
    for (const Wide n : {WideOf(uint64_t{1} << 62, 0), WideOf(uint64_t{1} << 62, 1), WideOf(ones >> 1, ones),
                         WideOf(uint64_t{1} << 63, 0), WideOf(ones, 0), WideOf(ones, ones),
                         WideOf(ones, uint64_t{1} << 63)}) {
        EXPECT_TRUE(RoundsAsTheExactRoot(n));
    }
    // Both tables: radicands in [2^126, 2^127) and in [2^127, 2^128), at
    // and around each of the 512 steps, as the operation forms them from a
    // significand m (m * 2^63 and m * 2^64).
    for (uint64_t step = 0; step < 512; ++step) {
        for (int64_t d = -3; d <= 3; ++d) {
            const uint64_t m = (IntegerBit | (step << 54)) + static_cast<uint64_t>(d);
            if ((m & IntegerBit) == 0) {
                continue;
            }
            ASSERT_TRUE(RoundsAsTheExactRoot(WideOf(m >> 1, m << 63)));
            ASSERT_TRUE(RoundsAsTheExactRoot(WideOf(m, 0)));
        }
    }
}

TEST(SoftSquareRoot, RandomRadicandsOfBothParities) {
    std::mt19937_64 random(23);
    for (int i = 0; i < 100000; ++i) {
        const uint64_t m = random() | IntegerBit;
        ASSERT_TRUE(RoundsAsTheExactRoot(WideOf(m >> 1, m << 63)));
        ASSERT_TRUE(RoundsAsTheExactRoot(WideOf(m, 0)));
    }
}

// The exact root, from a candidate one below, at or one above the root, on
// radicands q^2 + k whose root q is known by construction: the remainder k
// from 0 (an exact square) to 2q (just below the next square).
TEST(SoftSquareRoot, ExactRootFromACandidateWithinAUnit) {
    const uint64_t ones = ~uint64_t{0};
    for (const uint64_t q : {IntegerBit, IntegerBit + 1, uint64_t{0xB504F333F9DE6484}, ones - 1, ones}) {
        const Wide twiceQ = ShiftLeft(WideOf(0, q), 1);
        for (const Wide k : {WideOf(0, 0), WideOf(0, 1), WideOf(0, q), Difference(twiceQ, WideOf(0, 1)), twiceQ}) {
            const Wide n = Sum(Product(q, q), k);
            SCOPED_TRACE(::testing::Message() << std::hex << "root " << q << ", remainder " << High(k) << ":" << Low(k));
            for (const int64_t off : {-1, 0, 1}) {
                if ((off < 0 && q == IntegerBit) || (off > 0 && q == ones)) {
                    continue;
                }
                const RootAndRemainder exact = ExactRoot(n, q + static_cast<uint64_t>(off));
                EXPECT_EQ(exact.root, q) << "from " << off;
                EXPECT_TRUE(exact.remainder == k) << "from " << off;
            }
        }
    }
}

// The bound of the estimate, step of the table by step.
//
// For the radicand N = T * 2^64 + L let s = sqrt(N) and s_T = sqrt(T * 2^64)
// = 2^64 sqrt(t), so s_T <= s < s_T + 1, and let eps be the interpolation's
// relative error: h0 = (1 + eps) 2^127 / s_T. Every ProductHigh rounds down,
// by less than a unit, so with 0 <= a, b, c, d < 1 and |eps| < 2^-20:
//   g0 = s_T (1 + eps) / 2 - a;
//   r = 2^64 (-eps - eps^2 / 2) + alpha + b, 0 <= alpha < 2 (1 + eps);
//   e = 2 g0 + 2 g0 r / 2^64 - c = s_T (1 - kappa) + tau,
//       kappa = 3 eps^2 / 2 + eps^3 / 2, |tau| < 3.0001;
//   h1 = h0 + h0 r / 2^64 - d = (1 + eps1) 2^127 / s_T,
//       -kappa - 2^-63 < eps1 < -kappa + 3.0001 * 2^-64.
// The remainder R = N - e^2 = (s - e)(s + e), s - e = (s - s_T) + s_T kappa
// - tau. The correction, shifted and multiplied with both products rounded
// down, makes v = root + below / 2^40 = e + R (1 + eps1) / (2 s_T) - gamma,
// 0 <= gamma < 2^-39, and since s = e + R / (s + e),
//   v - s = (s - e)(eps1 + lambda + eps1 lambda) - gamma,
//   lambda = (s + e) / (2 s_T) - 1 = ((s - s_T) + (e - s_T)) / (2 s_T).
// Over a step, s_T lies in [S0, S1) and eps in [epsLow, epsHigh]. In cell x
// of a step h0 = A - D x is fixed and eps grows with T, so it lies between
// its values at the cell's first T and at the next cell's; over the step's
// 2^32 cells, (A - D x) sqrt(T(x)) is concave in x, so the least of the
// first lies at an end of the step, and the greatest of the second at the
// zero of its derivative. What must hold:
//   2 g0 < 2^64 (the shift by one loses nothing), e < 2^64, |R| < 2^87 (the
//   shifted remainder fits 64 bits), h1 < 2^64, root < 2^64, and |v - s|
//   below the window (2^-14 units) within which the candidate's exact
//   remainder decides: outside it v and s lie on the same side of every half
//   unit and every whole one, so the 40 bits round as the root does and it
//   is not exact; inside it the candidate floor(v) is within a unit of the
//   root.
// The bounds are computed in long double, which has at least the 53 bits of
// a double on every host; the error of eps, about 2^-50, is covered by
// widening its bounds by 2^-40.
using Real = long double;

Real Power2(int k) { return std::ldexp(Real{1}, k); }

// One step of a table: T = High(N) from firstT on, through 2^32 cells of
// cellWidth values each; in cell x the interpolation is h0 = a - d x.
struct TableStep {
    bool upper;
    size_t j;
    uint64_t firstT;
    uint64_t cellWidth;
    uint64_t a;
    uint64_t d;
};

TableStep StepOf(bool upper, size_t j) {
    const auto& values = upper ? HalfReciprocalRoots.upper : HalfReciprocalRoots.lower;
    const uint64_t aligned = (512 + uint64_t{j}) << 54;
    return {upper, j, upper ? aligned : aligned >> 1, upper ? uint64_t{1} << 22 : uint64_t{1} << 21,
            uint64_t{values[j]} << 32, uint64_t{values[j]} - values[j + 1]};
}

constexpr Real LastCell = 4294967295.0L;  // 2^32 - 1

// The first T of cell x, as a real and as an integer.
Real CellStart(const TableStep& step, Real x) { return Real(step.firstT) + Real(step.cellWidth) * x; }
uint64_t CellStartT(const TableStep& step, uint64_t x) { return step.firstT + step.cellWidth * x; }

// The interpolation's relative error, eps, for h0 at T = high: h0 against
// 2^127 / s_T = 2^95 / sqrt(T).
Real InterpolationError(Real h0, Real high) { return h0 * std::sqrt(high) / Power2(95) - 1; }

Real Kappa(Real eps) { return 1.5L * eps * eps + 0.5L * eps * eps * eps; }

struct StepBounds {
    Real epsLow;
    Real epsHigh;
    uint64_t worstCell;     // where eps comes nearest its upper bound
    Real kappaLow;
    Real kappaHigh;
    Real s0;                // 2^64 sqrt(t) at the step's first T
    Real s1;                // and one past its last
    Real rootDistance;      // |s - e| below this
    Real remainderBound;    // |R| below this
    Real rootError;         // |v - s| below this
};

StepBounds BoundsOf(const TableStep& step) {
    const Real slack = Power2(-40);
    const Real a = Real(step.a);
    const Real d = Real(step.d);
    const auto h0 = [&](Real x) { return a - d * x; };
    StepBounds b{};
    b.epsLow = std::min(InterpolationError(h0(0), CellStart(step, 0)),
                        InterpolationError(h0(LastCell), CellStart(step, LastCell))) -
               slack;
    // The greatest of (a - d x) sqrt(p + q x), the top of cell x: at x = (q a - 2 d p) / (3 d q).
    const Real p = CellStart(step, 1);
    const Real q = Real(step.cellWidth);
    Real worst = LastCell;
    if (step.d != 0) {
        worst = std::clamp((q * a - 2 * d * p) / (3 * d * q), Real{0}, LastCell);
    }
    b.worstCell = static_cast<uint64_t>(worst);
    b.epsHigh = std::max({InterpolationError(h0(0), CellStart(step, 1)),
                          InterpolationError(h0(LastCell), CellStart(step, LastCell + 1)),
                          InterpolationError(h0(worst), CellStart(step, worst + 1))}) +
                slack;
    b.kappaHigh = std::max(Kappa(b.epsLow), Kappa(b.epsHigh));
    b.kappaLow = b.epsLow <= 0 && b.epsHigh >= 0 ? 0 : std::min(Kappa(b.epsLow), Kappa(b.epsHigh));
    b.s0 = Power2(32) * std::sqrt(CellStart(step, 0));
    b.s1 = Power2(32) * std::sqrt(CellStart(step, LastCell + 1));
    b.rootDistance = b.s1 * b.kappaHigh + 4.0001L;
    b.remainderBound = b.rootDistance * (2 * b.s1 + 4.0001L);
    const Real eps1 = b.kappaHigh + Power2(-62);
    const Real lambda = b.kappaHigh / 2 + 4.0001L / (2 * b.s0);
    b.rootError = b.rootDistance * (eps1 + lambda + eps1 * lambda) + Power2(-39);
    return b;
}

std::vector<TableStep> AllSteps() {
    std::vector<TableStep> steps;
    for (const bool upper : {false, true}) {
        for (size_t j = 0; j < 512; ++j) {
            steps.push_back(StepOf(upper, j));
        }
    }
    return steps;
}

TEST(SoftSquareRoot, TheEstimateIsBoundedInEveryStepOfTheTable) {
    const uint64_t lowestT = uint64_t{1} << 62;
    for (const TableStep& step : AllSteps()) {
        SCOPED_TRACE(::testing::Message() << (step.upper ? "upper" : "lower") << " table, step " << step.j);
        // The interpolation is the one the bounds are taken over: falling
        // from one end of the step to the other, linear in the cell.
        const auto& values = step.upper ? HalfReciprocalRoots.upper : HalfReciprocalRoots.lower;
        ASSERT_LE(values[step.j + 1], values[step.j]);
        const StepBounds b = BoundsOf(step);
        for (const uint64_t x : {uint64_t{0}, uint64_t{1}, b.worstCell, uint64_t{0xFFFFFFFF}}) {
            for (const uint64_t t : {CellStartT(step, x), CellStartT(step, x) + step.cellWidth - 1}) {
                ASSERT_EQ(InterpolatedHalfReciprocalRoot(t), step.a - step.d * x) << std::hex << "T " << t;
            }
        }
        // Each line below is one of the conditions above.
        EXPECT_LT(std::max(-b.epsLow, b.epsHigh), Power2(-20));
        const Real sigma1 = b.s1 / Power2(64);
        EXPECT_LT(sigma1 * (1 + b.epsHigh), 1) << "2 g0 reaches 2^64";
        EXPECT_LT(sigma1 * (1 - b.kappaLow) + 3.0001L * Power2(-64), 1) << "e reaches 2^64";
        EXPECT_LT(b.remainderBound, Power2(87)) << "the remainder does not fit 2^87";
        // Next to T = 2^62 the bound of h1 is too wide: the code itself shows
        // there that h1 stays below 2^64, where a wrap would leave less than 4.
        const bool firstStep = !step.upper && step.j == 0;
        const uint64_t provedFromT = firstStep ? lowestT + (uint64_t{1} << 20) : step.firstT;
        const Real sigma0 = std::sqrt(Real(provedFromT)) / Power2(32);
        EXPECT_LT((1 - b.kappaLow + 3.0001L * Power2(-64)) / (2 * sigma0), 1) << "h1 reaches 2^64";
        EXPECT_LT(b.rootError, Real(CandidateWindow) / Power2(40)) << "the 40 bits may round otherwise than the root";
        if (sigma1 < 1) {
            EXPECT_LT(sigma1 + b.rootError / Power2(64), 1) << "the root reaches 2^64";
        } else {
            // In the last step v stays below s: s - e > 0, and the factor of
            // (s - e) in v - s is negative.
            EXPECT_GT(b.s0 * b.kappaLow, 3.0001L);
            const Real factor = -1.5L * b.kappaLow + 3.0001L * Power2(-64) + 4.0001L / (2 * b.s0) +
                                (b.kappaHigh + Power2(-62)) * (b.kappaHigh / 2 + 4.0001L / (2 * b.s0));
            EXPECT_LT(factor, 0) << "the root may reach 2^64";
        }
    }
    for (uint64_t t = lowestT; t < lowestT + (uint64_t{1} << 20); ++t) {
        ASSERT_GE(EstimateRoot(t).halfReciprocal, IntegerBit) << std::hex << "T " << t;
    }
}

Real ToReal(Wide n) { return Real(High(n)) * Power2(64) + Real(Low(n)); }

// sqrt(n) - floor(sqrt(n)), from the remainder.
Real FractionOfRoot(Wide n, uint64_t root) {
    const Real remainder = ToReal(Difference(n, Product(root, root)));
    const Real twice = 2 * Real(root);
    const Real first = remainder / twice;
    return remainder / (twice + first);
}

// Where the bounds come nearest to being reached (the ends of each step and
// the cell of its greatest interpolation error), the code's estimate lies
// where the analysis puts it, and its root within the bound proved above.
TEST(SoftSquareRoot, TheEstimateLiesWhereItsBoundPutsIt) {
    for (const TableStep& step : AllSteps()) {
        SCOPED_TRACE(::testing::Message() << (step.upper ? "upper" : "lower") << " table, step " << step.j);
        const StepBounds b = BoundsOf(step);
        for (const uint64_t x : {uint64_t{0}, b.worstCell, uint64_t{0xFFFFFFFF}}) {
            for (const uint64_t t : {CellStartT(step, x), CellStartT(step, x) + step.cellWidth - 1}) {
                // e - s_T = -s_T kappa + tau.
                const uint64_t rootT = ReferenceRoot(WideOf(t, 0));
                const Real fractionT = FractionOfRoot(WideOf(t, 0), rootT);
                const Real eps = InterpolationError(Real(InterpolatedHalfReciprocalRoot(t)), Real(t));
                const uint64_t e = EstimateRoot(t).root;
                const Real tau = Real(static_cast<int64_t>(e - rootT)) - fractionT + Real(rootT) * Kappa(eps);
                EXPECT_LT(std::fabs(tau), 3.0001L + 0.01L) << std::hex << "T " << t;
                for (const uint64_t l : {uint64_t{0}, uint64_t{0x8000000000003039}, ~uint64_t{0}}) {
                    const Wide n = WideOf(t, l);
                    const uint64_t root = ReferenceRoot(n);
                    const Real fraction = FractionOfRoot(n, root);
                    // Near a half unit or a whole one the candidate's remainder decides.
                    const Real nearest = std::fabs(2 * fraction - std::round(2 * fraction));
                    if (nearest < Power2(-12)) {
                        continue;
                    }
                    const RootAndBelow got = SquareRootWide(n);
                    const Real error = Real(static_cast<int64_t>(got.root - root)) + Real(got.below) / Power2(64) - fraction;
                    EXPECT_LT(std::fabs(error), b.rootError + Power2(-40)) << std::hex << "N " << t << ":" << l;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tolve::soft::detail
