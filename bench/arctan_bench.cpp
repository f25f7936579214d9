// The partial arctangent: software against the x87 unit's fpatan (and MPFR's
// arctangent at 64 bits as a yardstick), as a chain where each result is the
// next argument and as independent operations over a table of arguments.
//
// In a chain the result is put back into (0, 1) by giving it a new exponent
// taken from its own low significand bits, so the chain stays on the
// arguments asked for and every step waits for the one before.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "runtime/software/soft_arithmetic.h"
#if TOLVE_HAS_X87
#include "host/x87_unit.h"
#endif

#if TOLVE_BENCH_MPFR
#include <mpfr.h>
#endif

namespace tolve {
namespace {

constexpr Extended HalfPi = Extended::FromFields(0x3FFF, 0xC90FDAA22168C235ull);

// The exponents an argument may take: [0.5, 1) only, or 2^-32 up to 1, which
// runs through both the series and the table roads of the software routine.
struct ExponentSpan {
    uint16_t highest;
    uint16_t spread;  // a power of two
};
constexpr ExponentSpan UpperBinade{0x3FFE, 1};
constexpr ExponentSpan Working{0x3FFE, 32};

inline Extended NextArgument(Extended result, ExponentSpan span) {
    const uint16_t field = static_cast<uint16_t>(span.highest - (result.Significand() & (span.spread - 1)));
    return Extended::FromFields(field, result.Significand() | IntegerBit);
}

std::vector<Extended> Arguments(ExponentSpan span) {
    std::mt19937_64 random(0xA7A7);
    std::vector<Extended> arguments(1024);
    for (Extended& x : arguments) {
        const uint64_t bits = random();
        x = NextArgument(Extended::FromFields(0x3FFE, bits), span);
    }
    return arguments;
}

// The x87 unit in its initial state, where there is one.
inline void StartUnit() {
#if TOLVE_HAS_X87
    x87::Initialize();
#endif
}

inline FpOutcome SoftPartial(Extended x) { return soft::PartialArcTan(x); }

template <FpOutcome (*Partial)(Extended)>
void Chain(benchmark::State& state, ExponentSpan span) {
    StartUnit();
    Extended x = Arguments(span)[0];
    for (auto _ : state) {
        x = NextArgument(Partial(x).value, span);
    }
    benchmark::DoNotOptimize(x);
}

template <FpOutcome (*Partial)(Extended)>
void Independent(benchmark::State& state, ExponentSpan span) {
    StartUnit();
    const std::vector<Extended> arguments = Arguments(span);
    size_t i = 0;
    for (auto _ : state) {
        FpOutcome r = Partial(arguments[i]);
        benchmark::DoNotOptimize(r);
        i = (i + 1) & (arguments.size() - 1);
    }
}

#if TOLVE_HAS_X87
inline FpOutcome X87Partial(Extended x) { return x87::PartialArcTan(x, One); }

// arctan(x) for x > 1 the way ArcTan takes it: HalfPi - partial(1 / x). The
// division and subtraction are the x87 unit's here.
template <FpOutcome (*Partial)(Extended)>
void ChainAboveOne(benchmark::State& state) {
    x87::Initialize();
    Extended x = Extended::FromFields(0x3FFF, 0xC000000000000000ull);
    for (auto _ : state) {
        const Extended reciprocal = x87::Divide(One, x).value;
        const Extended partial = Partial(reciprocal).value;
        const Extended result = x87::Subtract(HalfPi, partial).value;
        x = Extended::FromFields(0x3FFF, result.Significand() | IntegerBit);  // in [1, 2)
    }
    benchmark::DoNotOptimize(x);
}

void X87Chain(benchmark::State& state, ExponentSpan span) { Chain<X87Partial>(state, span); }
void X87Independent(benchmark::State& state, ExponentSpan span) { Independent<X87Partial>(state, span); }
#endif

void SoftChain(benchmark::State& state, ExponentSpan span) { Chain<SoftPartial>(state, span); }
void SoftIndependent(benchmark::State& state, ExponentSpan span) { Independent<SoftPartial>(state, span); }

BENCHMARK_CAPTURE(SoftChain, upper_binade, UpperBinade);
#if TOLVE_HAS_X87
BENCHMARK_CAPTURE(X87Chain, upper_binade, UpperBinade);
#endif
BENCHMARK_CAPTURE(SoftChain, working_exponents, Working);
#if TOLVE_HAS_X87
BENCHMARK_CAPTURE(X87Chain, working_exponents, Working);
#endif
BENCHMARK_CAPTURE(SoftIndependent, upper_binade, UpperBinade);
#if TOLVE_HAS_X87
BENCHMARK_CAPTURE(X87Independent, upper_binade, UpperBinade);
#endif
BENCHMARK_CAPTURE(SoftIndependent, working_exponents, Working);
#if TOLVE_HAS_X87
BENCHMARK_CAPTURE(X87Independent, working_exponents, Working);
BENCHMARK(ChainAboveOne<SoftPartial>)->Name("SoftChainAboveOne/x87_divide_subtract");
BENCHMARK(ChainAboveOne<X87Partial>)->Name("X87ChainAboveOne");
#endif

#if TOLVE_BENCH_MPFR
void MpfrIndependent(benchmark::State& state, ExponentSpan span) {
    const std::vector<Extended> arguments = Arguments(span);
    std::vector<mpfr_t> values(arguments.size());
    for (size_t k = 0; k < arguments.size(); ++k) {
        mpfr_init2(values[k], 64);
        mpfr_set_ui_2exp(values[k], arguments[k].Significand(),
                         arguments[k].ExponentField() - ExponentBias - 63, MPFR_RNDN);
    }
    mpfr_t result;
    mpfr_init2(result, 64);
    size_t i = 0;
    for (auto _ : state) {
        mpfr_atan(result, values[i], MPFR_RNDN);
        benchmark::ClobberMemory();
        i = (i + 1) & (arguments.size() - 1);
    }
    mpfr_clear(result);
    for (mpfr_t& v : values) {
        mpfr_clear(v);
    }
}
BENCHMARK_CAPTURE(MpfrIndependent, upper_binade, UpperBinade);
BENCHMARK_CAPTURE(MpfrIndependent, working_exponents, Working);
#endif

}  // namespace
}  // namespace tolve
