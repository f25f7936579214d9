// What the software division stands on: the processor's 128-by-64 division
// (the one instruction the software division makes, through
// QuotientAndRemainder) in a chain where each quotient is the next dividend,
// beside the x87 unit's whole fdiv in a chain of its own.
//
// A step of the processor's chain places the dividend as the software
// division does for a quotient of 64 bits (the dividend's significand one
// place down, across the two words), divides, and sets the quotient's
// integer bit again: one shift, the division and an OR. The chain with a
// quotient of 32 bits places the dividend 32 places further down and puts
// the quotient back up, one shift more; it shows that the instruction's
// time grows with the quotient's length, which in the software division is
// always the full 64 bits.
//
// Both chains run on from batch to batch, as the operations table's do: the
// processor's division takes less time on the patterned quotients of the
// first steps from a round start (1.5 divided by a number just above one
// has long runs of ones) than on the varied ones a chain soon reaches, and
// the software division meets varied ones. The divisor is so close to one
// that no chain runs long enough to leave its binade; the OR keeps the
// chain normalized all the same, and stands for the step the software
// division's rounding takes there.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "base/extended.h"
#include "runtime/software/soft_wide.h"
#if TOLVE_HAS_X87
#include "host/x87_unit.h"
#endif

namespace tolve {
namespace {

constexpr int ChainLength = 64;
constexpr uint64_t ChainStartSignificand = 0xC000000000000000ull;
// The operations table's chain divisor, about 1 + 1.7 * 10^-12, for both.
constexpr uint64_t DivisorSignificand = 0x8000000000F00D01ull;

// QuotientBits: 64, or fewer, the dividend then placed 64 - QuotientBits
// places further down and the quotient put back up.
template <int QuotientBits>
void ProcessorDivide(benchmark::State& state) {
    constexpr int down = 64 - QuotientBits;
    uint64_t x = ChainStartSignificand;
    for (auto _ : state) {
        for (int i = 0; i < ChainLength; ++i) {
            const soft::detail::Wide dividend = soft::detail::WideOf(x >> (1 + down), x << (63 - down));
            const uint64_t quotient = soft::detail::QuotientAndRemainder(dividend, DivisorSignificand).quotient;
            x = (quotient << down) | IntegerBit;
        }
        asm volatile("" : "+r"(x));
    }
    state.SetItemsProcessed(state.iterations() * ChainLength);
}
BENCHMARK(ProcessorDivide<64>)->Name("DivideFloor/processor_divide/quotient_bits:64");
BENCHMARK(ProcessorDivide<32>)->Name("DivideFloor/processor_divide/quotient_bits:32");

#if TOLVE_HAS_X87
void X87Divide(benchmark::State& state) {
    x87::Initialize();
    const Extended divisorBits = Extended::FromFields(0x3FFF, DivisorSignificand);
    const Extended startBits = Extended::FromFields(0x3FFF, ChainStartSignificand);
    long double divisor;
    long double start;
    std::memcpy(&divisor, &divisorBits, sizeof divisorBits);
    std::memcpy(&start, &startBits, sizeof startBits);
    long double x = start;
    for (auto _ : state) {
        for (int i = 0; i < ChainLength; ++i) {
            x = x / divisor;
        }
        // Kept in the unit's top register between the batches.
        asm volatile("" : "+t"(x));
    }
    state.SetItemsProcessed(state.iterations() * ChainLength);
}
BENCHMARK(X87Divide)->Name("DivideFloor/x87_fdiv");
#endif

}  // namespace
}  // namespace tolve
