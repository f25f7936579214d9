// Nanoseconds per operation of the software arithmetic, the x87 unit, MPFR
// at 64-bit precision and __float128: as a dependency chain (each result is
// the next operand: latency) and as independent operations (throughput).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>

#include "runtime/software/soft_arithmetic.h"
#if TOLVE_HAS_X87
#include "host/x87_unit.h"
#endif
#if TOLVE_BENCH_MPFR
#include <mpfr.h>
#endif
#if TOLVE_BENCH_FLOAT128
#include <quadmath.h>
#endif

namespace {

using namespace tolve;

// Operands near one, so that a chain neither overflows nor underflows.
constexpr Extended ChainOperand = Extended::FromFields(0x3FFF, 0x8000000000F00D01ull);
constexpr Extended SmallOperand = Extended::FromFields(0x3FD7, 0xC90FDAA22168C235ull);
constexpr size_t PoolSize = 1024;

struct Pool {
    std::array<Extended, PoolSize> a;
    std::array<Extended, PoolSize> b;
};

const Pool& Operands() {
    static const Pool pool = [] {
        Pool p{};
        std::mt19937_64 random(42);
        for (size_t i = 0; i < PoolSize; ++i) {
            p.a[i] = Extended::FromFields(static_cast<uint16_t>(0x3FF0 + random() % 32), random() | IntegerBit);
            p.b[i] = Extended::FromFields(static_cast<uint16_t>(0x3FF0 + random() % 32), random() | IntegerBit);
        }
        return p;
    }();
    return pool;
}

enum class Op { Add, Multiply, Divide, SquareRoot };

template <typename Arith, Op op>
void Chain(benchmark::State& state) {
    Arith::Start();
    Extended x = One;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            if constexpr (op == Op::Add) x = Arith::Add(x, SmallOperand);
            if constexpr (op == Op::Multiply) x = Arith::Multiply(x, ChainOperand);
            if constexpr (op == Op::Divide) x = Arith::Divide(x, ChainOperand);
            if constexpr (op == Op::SquareRoot) {
                x = Arith::SquareRoot(x);
                x = Extended::FromFields(x.SignExponent(), x.Significand() ^ 0x5A5A5A5Aull);
            }
        }
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}

template <typename Arith, Op op>
void Independent(benchmark::State& state) {
    Arith::Start();
    const Pool& p = Operands();
    for (auto _ : state) {
        uint64_t sink = 0;
        for (size_t i = 0; i < PoolSize; ++i) {
            Extended r{};
            if constexpr (op == Op::Add) r = Arith::Add(p.a[i], p.b[i]);
            if constexpr (op == Op::Multiply) r = Arith::Multiply(p.a[i], p.b[i]);
            if constexpr (op == Op::Divide) r = Arith::Divide(p.a[i], p.b[i]);
            if constexpr (op == Op::SquareRoot) r = Arith::SquareRoot(p.a[i]);
            sink += r.Significand();
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * PoolSize);
}

struct Software {
    static void Start() {}
    static Extended Add(Extended a, Extended b) { return soft::Add(a, b).value; }
    static Extended Multiply(Extended a, Extended b) { return soft::Multiply(a, b).value; }
    static Extended Divide(Extended a, Extended b) { return soft::Divide(a, b).value; }
    static Extended SquareRoot(Extended a) { return soft::SquareRoot(a).value; }
};

#if TOLVE_HAS_X87
struct Hardware {
    static void Start() { x87::Initialize(); }
    static Extended Add(Extended a, Extended b) { return x87::Add(a, b).value; }
    static Extended Multiply(Extended a, Extended b) { return x87::Multiply(a, b).value; }
    static Extended Divide(Extended a, Extended b) { return x87::Divide(a, b).value; }
    static Extended SquareRoot(Extended a) { return x87::SquareRoot(a).value; }
};
#endif

#define TOLVE_BENCH_ALL(Arith)                          \
    BENCHMARK(Chain<Arith, Op::Add>);                   \
    BENCHMARK(Chain<Arith, Op::Multiply>);              \
    BENCHMARK(Chain<Arith, Op::Divide>);                \
    BENCHMARK(Chain<Arith, Op::SquareRoot>);            \
    BENCHMARK(Independent<Arith, Op::Add>);             \
    BENCHMARK(Independent<Arith, Op::Multiply>);        \
    BENCHMARK(Independent<Arith, Op::Divide>);          \
    BENCHMARK(Independent<Arith, Op::SquareRoot>)

TOLVE_BENCH_ALL(Software);
#if TOLVE_HAS_X87
TOLVE_BENCH_ALL(Hardware);
#endif

#if TOLVE_BENCH_MPFR
// MPFR with a 64-bit significand, operating in place.
template <Op op>
void MpfrChain(benchmark::State& state) {
    mpfr_t x, c;
    mpfr_inits2(64, x, c, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_ui(x, 1, MPFR_RNDN);
    mpfr_set_d(c, op == Op::Add ? 1.0e-12 : 1.0000001, MPFR_RNDN);
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            if constexpr (op == Op::Add) mpfr_add(x, x, c, MPFR_RNDN);
            if constexpr (op == Op::Multiply) mpfr_mul(x, x, c, MPFR_RNDN);
            if constexpr (op == Op::Divide) mpfr_div(x, x, c, MPFR_RNDN);
            if constexpr (op == Op::SquareRoot) {
                mpfr_sqrt(x, x, MPFR_RNDN);
                mpfr_add(x, x, c, MPFR_RNDN);
            }
        }
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * 64);
    mpfr_clears(x, c, static_cast<mpfr_ptr>(nullptr));
}

template <Op op>
void MpfrIndependent(benchmark::State& state) {
    std::mt19937_64 random(42);
    std::array<mpfr_t, 64> a, b;
    mpfr_t r;
    mpfr_init2(r, 64);
    for (size_t i = 0; i < a.size(); ++i) {
        mpfr_inits2(64, a[i], b[i], static_cast<mpfr_ptr>(nullptr));
        mpfr_set_d(a[i], 1.0 + static_cast<double>(random() % 1000000) / 7.0, MPFR_RNDN);
        mpfr_set_d(b[i], 1.0 + static_cast<double>(random() % 1000000) / 3.0, MPFR_RNDN);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < a.size(); ++i) {
            if constexpr (op == Op::Add) mpfr_add(r, a[i], b[i], MPFR_RNDN);
            if constexpr (op == Op::Multiply) mpfr_mul(r, a[i], b[i], MPFR_RNDN);
            if constexpr (op == Op::Divide) mpfr_div(r, a[i], b[i], MPFR_RNDN);
            if constexpr (op == Op::SquareRoot) mpfr_sqrt(r, a[i], MPFR_RNDN);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(a.size()));
    for (size_t i = 0; i < a.size(); ++i) mpfr_clears(a[i], b[i], static_cast<mpfr_ptr>(nullptr));
    mpfr_clear(r);
}

BENCHMARK(MpfrChain<Op::Add>);
BENCHMARK(MpfrChain<Op::Multiply>);
BENCHMARK(MpfrChain<Op::Divide>);
BENCHMARK(MpfrChain<Op::SquareRoot>);
BENCHMARK(MpfrIndependent<Op::Add>);
BENCHMARK(MpfrIndependent<Op::Multiply>);
BENCHMARK(MpfrIndependent<Op::Divide>);
BENCHMARK(MpfrIndependent<Op::SquareRoot>);
#endif

#if TOLVE_BENCH_FLOAT128
template <Op op>
void Float128Chain(benchmark::State& state) {
    __float128 x = 1;
    const __float128 c = static_cast<__float128>(op == Op::Add ? 1.0e-12 : 1.0000001);
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            if constexpr (op == Op::Add) x = x + c;
            if constexpr (op == Op::Multiply) x = x * c;
            if constexpr (op == Op::Divide) x = x / c;
            if constexpr (op == Op::SquareRoot) x = sqrtq(x) + c;
        }
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}

template <Op op>
void Float128Independent(benchmark::State& state) {
    std::mt19937_64 random(42);
    std::array<__float128, PoolSize> a, b;
    for (size_t i = 0; i < PoolSize; ++i) {
        a[i] = 1 + static_cast<__float128>(random() % 1000000) / 7;
        b[i] = 1 + static_cast<__float128>(random() % 1000000) / 3;
    }
    for (auto _ : state) {
        __float128 sink = 0;
        for (size_t i = 0; i < PoolSize; ++i) {
            __float128 r = 0;
            if constexpr (op == Op::Add) r = a[i] + b[i];
            if constexpr (op == Op::Multiply) r = a[i] * b[i];
            if constexpr (op == Op::Divide) r = a[i] / b[i];
            if constexpr (op == Op::SquareRoot) r = sqrtq(a[i]);
            benchmark::DoNotOptimize(r);
            sink = r;
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetItemsProcessed(state.iterations() * PoolSize);
}

BENCHMARK(Float128Chain<Op::Add>);
BENCHMARK(Float128Chain<Op::Multiply>);
BENCHMARK(Float128Chain<Op::Divide>);
BENCHMARK(Float128Chain<Op::SquareRoot>);
BENCHMARK(Float128Independent<Op::Add>);
BENCHMARK(Float128Independent<Op::Multiply>);
BENCHMARK(Float128Independent<Op::Divide>);
BENCHMARK(Float128Independent<Op::SquareRoot>);
#endif

}  // namespace

BENCHMARK_MAIN();
