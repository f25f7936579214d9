// FindCentralRadius on the ring of 100 unit circles on the software
// arithmetic, as a WebAssembly module that a script calls instead of
// starting it as a program: bench/compare-wasm-modules loads several such
// modules (of different sources, or built differently) into one Node
// process and calls each in turn, a few milliseconds at a time, so that a
// change in the machine's load falls on all of them alike. Compiled and
// linked with the program's sources as tolve.wasm is.
//
// Exports: bench_setup() puts the ring in place; bench_searches(n) runs n
// searches and returns the result's significand; bench_result_exponent()
// the result's sign and exponent field.
#include <cstdint>

#include "base/extended.h"
#include "solver/radius_bisection.h"
#include "solver/ring_data.h"
#include "tests/support/arithmetic_choice.h"

namespace {

constexpr int16_t RingSize = 100;

}  // namespace

extern "C" {

[[clang::export_name("bench_setup")]] void BenchSetup() {
    using namespace tolve;
    testing::UseArithmetic(testing::Arithmetic::Software);
    ring = RingData{};
    ring.ringSize = RingSize;
    for (int i = 1; i <= RingSize + 1; ++i) {
        ring.radii[i] = One;
    }
}

[[clang::export_name("bench_searches")]] uint64_t BenchSearches(int32_t searches) {
    for (int32_t k = 0; k < searches; ++k) {
        tolve::FindCentralRadius();
    }
    return tolve::ring.centralRadius.Significand();
}

[[clang::export_name("bench_result_exponent")]] uint32_t BenchResultExponent() {
    return tolve::ring.centralRadius.SignExponent();
}

}  // extern "C"
