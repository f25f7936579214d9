// FindCentralRadius on the ring of 100 unit circles: 79 iterations of 100
// central angles each. It runs on the x87 unit and on the software
// arithmetic, and beside them run the bare-x87 references of
// raw_x87_reference.h, one pair at a time and in groups of 1 to 4 pairs,
// and the floor: the search's 7,900 partial arctangents alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/extended.h"
#include "bench/raw_x87_reference.h"
#include "bench/reference_rings.h"
#if TOLVE_HAS_X87
#include "host/x87_unit.h"
#endif
#include "runtime/floating_point.h"
#include "solver/radius_bisection.h"
#include "solver/ring_data.h"
#include "tests/support/arithmetic_choice.h"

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

void FindCentralRadiusOn(benchmark::State& state, Arithmetic arithmetic) {
    if (!testing::ArithmeticAvailable(arithmetic)) {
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

using Reference = rawx87::SearchResult (*)(const long double*, int);

void LoadRing(const std::vector<long double>& radii) {
    ring = RingData{};
    ring.ringSize = static_cast<int16_t>(radii.size());
    for (size_t k = 0; k < radii.size(); ++k) {
        ring.radii[k + 1] = rawx87::ToExtended(radii[k]);
    }
    ring.radii[radii.size() + 1] = ring.radii[1];
}

const std::vector<long double>& HundredUnitCircles() {
    static const std::vector<long double> radii(RingSize, 1.0L);
    return radii;
}

// radii[1] to radii[n] and the copy of the first behind them, as the
// references take them.
struct ReferenceRadii {
    explicit ReferenceRadii(const std::vector<long double>& ring) : radii(ring.size() + 2, 0.0L) {
        for (size_t k = 0; k < ring.size(); ++k) {
            radii[k + 1] = ring[k];
        }
        radii[ring.size() + 1] = ring.empty() ? 0.0L : ring[0];
    }
    int size() const { return static_cast<int>(radii.size()) - 2; }

    std::vector<long double> radii;
};

// A reference is only a reference if it computes what the program computes,
// to the last bit: the central radius and the last iteration's angle sum.
// Empty when it does on every ring of reference_rings.h, else what differs
// on the first ring where something does.
std::string FirstDifference(Reference reference) {
    for (const bench::ReferenceRing& referenceRing : bench::ReferenceRings()) {
        UseArithmetic(Arithmetic::Coprocessor);
        LoadRing(referenceRing.radii);
        FindCentralRadius();
        const ReferenceRadii radii(referenceRing.radii);
        const rawx87::SearchResult result = reference(radii.radii.data(), radii.size());
        const char* differing = !SameBits(rawx87::ToExtended(result.centralRadius), ring.centralRadius) ? "central radius"
                                : !SameBits(rawx87::ToExtended(result.angleSum), ring.angleSum)        ? "angle sum"
                                                                                                       : nullptr;
        if (differing != nullptr) {
            return std::string("the reference does not reproduce FindCentralRadius bit for bit: the ") + differing +
                   " differs on the ring " + referenceRing.name;
        }
    }
    return {};
}

// The check runs once per reference, not on each of the runs Google
// Benchmark makes to find its number of iterations.
template <Reference reference>
const std::string& CheckedOnce() {
    static const std::string difference = FirstDifference(reference);
    return difference;
}

template <Reference reference>
void RunReference(benchmark::State& state) {
    const std::string& difference = CheckedOnce<reference>();
    if (!difference.empty()) {
        state.SkipWithError(difference.c_str());
        return;
    }
    ReferenceRadii radii(HundredUnitCircles());
    x87::Initialize();
    for (auto _ : state) {
        benchmark::DoNotOptimize(radii.radii.data());
        rawx87::SearchResult result = reference(radii.radii.data(), radii.size());
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * PairsPerSearch);
}

void RawX87Reference(benchmark::State& state) { RunReference<rawx87::FindCentralRadius<>>(state); }
BENCHMARK(RawX87Reference);

void GroupedX87Reference(benchmark::State& state) {
    switch (state.range(0)) {
    case 1:
        RunReference<rawx87::FindCentralRadiusGrouped<1>>(state);
        break;
    case 2:
        RunReference<rawx87::FindCentralRadiusGrouped<2>>(state);
        break;
    case 3:
        RunReference<rawx87::FindCentralRadiusGrouped<3>>(state);
        break;
    case 4:
        RunReference<rawx87::FindCentralRadiusGrouped<4>>(state);
        break;
    default:
        state.SkipWithError("no grouped reference of this size");
    }
}
BENCHMARK(GroupedX87Reference)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

// The floor: the partial arctangents of one search alone, on the arguments
// the search gives them, independent of one another, with nothing else in
// between but the loads of their arguments.
void PartialArcTanFloor(benchmark::State& state) {
    const ReferenceRadii radii(HundredUnitCircles());
    std::vector<long double> arguments(PairsPerSearch);
    rawx87::RecordingFpatan::arguments = arguments.data();
    rawx87::RecordingFpatan::capacity = PairsPerSearch;
    rawx87::RecordingFpatan::count = 0;
    rawx87::FindCentralRadius<rawx87::RecordingFpatan>(radii.radii.data(), radii.size());
    if (rawx87::RecordingFpatan::count != PairsPerSearch) {
        state.SkipWithError("the search did not make one partial arctangent per pair");
        return;
    }
    x87::Initialize();
    for (auto _ : state) {
        benchmark::DoNotOptimize(arguments.data());
        for (const long double y : arguments) {
            const long double angle = rawx87::PartialArcTan(y);
            asm volatile("" : : "f"(angle));
        }
    }
    state.SetItemsProcessed(state.iterations() * PairsPerSearch);
}
BENCHMARK(PartialArcTanFloor);

#endif

}  // namespace
}  // namespace tolve
