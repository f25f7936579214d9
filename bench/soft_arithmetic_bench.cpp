// Nanoseconds per operation: add, subtract, multiply, divide, square root and
// the partial arctangent on [0.5, 1), each as one dependency chain (each
// result is the next operand: latency) and as six independent chains side
// by side (throughput), for every arithmetic at hand:
//   ours      the software arithmetic, through the functions it offers on
//             Extended values
//   unpacked  the software arithmetic on unpacked values, as the register
//             path runs it: its flags collect in the sticky word
//   raw_x87   bare x87 instructions on long double in the unit's registers
//   x87_unit  the program's x87 operations: Extended in memory, flags read
//   mpfr64    MPFR at 64-bit precision
//   float128  __float128
// Each arithmetic is one small adapter: its kind of value, how an Extended
// becomes one, and the six operations in place. The measurements are
// written once for all.
//
// Benchmarks are named <kind>/<operation>/<arithmetic>, kind being latency
// or throughput.
//
// A square root chain starts each time from the same large value, which
// 64 roots bring down towards 1 without reaching it. A partial arctangent
// chain would leave [0.5, 1) at once, so each of its steps is the
// arctangent followed by a subtraction from 1.4, which keeps the arguments
// in [0.6, 0.94]; <kind>/renewal/<arithmetic> is that subtraction alone, to
// be taken off.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/software/soft_arithmetic.h"
#include "runtime/software/soft_register_operations.h"
#if TOLVE_HAS_X87
#include "host/x87_unit.h"
#endif
#if TOLVE_BENCH_MPFR
#include <mpfr.h>
#endif
#if TOLVE_BENCH_FLOAT128
#include <quadmath.h>
#endif

namespace tolve {
namespace {

// Renewal: the subtraction from 1.4 that follows each partial arctangent
// of a chain, alone.
enum class Op { Add, Subtract, Multiply, Divide, SquareRoot, PartialArcTan, Renewal };

constexpr int ChainLength = 64;

// Chain operands: near one, so that a chain neither overflows nor
// underflows however long it runs.
constexpr Extended ChainStart = One;
constexpr Extended SmallOperand = Extended::FromFields(0x3FD7, 0xC90FDAA22168C235ull);
constexpr Extended ChainFactor = Extended::FromFields(0x3FFF, 0x8000000000F00D01ull);
// About 1.7 * 2^16000.
constexpr Extended RootChainStart = Extended::FromFields(0x7E7F, 0xD9B4E3F1C2A58769ull);
// 1.4 and 0.75: the partial arctangent chain's renewal and first argument
// (the renewal alone starts there too: 0.75, 0.65, 0.75, ...).
constexpr Extended RenewalOperand = Extended::FromFields(0x3FFF, 0xB333333333333333ull);
constexpr Extended ArcTanChainStart = Extended::FromFields(0x3FFE, 0xC000000000000000ull);

// The adapters.

// An Extended with the union of the exception flags raised on the way to
// it, as the checked arithmetics return them beside each result: kept, so
// that no part of an operation's work is left out.
struct Flagged {
    Extended value;
    uint8_t flags;
};

inline void Keep(Flagged& r, const Flagged& a, FpOutcome outcome) {
    r.flags = static_cast<uint8_t>(a.flags | outcome.flags);
    r.value = outcome.value;
}

inline void Keep(Flagged& r, const Flagged& a, const Flagged& b, FpOutcome outcome) {
    r.flags = static_cast<uint8_t>(a.flags | b.flags | outcome.flags);
    r.value = outcome.value;
}

struct Ours {
    using Value = Flagged;
    static constexpr const char* name = "ours";
    static void Start() {}
    static void Set(Value& v, Extended e) { v = {e, 0}; }
    static void Add(Value& r, const Value& a, const Value& b) { Keep(r, a, b, soft::Add(a.value, b.value)); }
    static void Subtract(Value& r, const Value& a, const Value& b) { Keep(r, a, b, soft::Subtract(a.value, b.value)); }
    static void Multiply(Value& r, const Value& a, const Value& b) { Keep(r, a, b, soft::Multiply(a.value, b.value)); }
    static void Divide(Value& r, const Value& a, const Value& b) { Keep(r, a, b, soft::Divide(a.value, b.value)); }
    static void SquareRoot(Value& r, const Value& a) { Keep(r, a, soft::SquareRoot(a.value)); }
    static void PartialArcTan(Value& r, const Value& a) { Keep(r, a, soft::PartialArcTan(a.value)); }
};

struct Unpacked {
    using Value = soft::Register;
    static constexpr const char* name = "unpacked";
    static void Start() {}
    static void Set(Value& v, Extended e) { v = e; }
    static void Add(Value& r, Value a, Value b) { r = soft::Add(a, b); }
    static void Subtract(Value& r, Value a, Value b) { r = soft::Subtract(a, b); }
    static void Multiply(Value& r, Value a, Value b) { r = soft::Multiply(a, b); }
    static void Divide(Value& r, Value a, Value b) { r = soft::Divide(a, b); }
    static void SquareRoot(Value& r, Value a) { r = soft::Sqrt(a); }
    static void PartialArcTan(Value& r, Value a) { r = soft::PartialArcTan(a, CodeSite::current()); }
};

#if TOLVE_HAS_X87
struct RawX87 {
    using Value = long double;
    static constexpr const char* name = "raw_x87";
    static void Start() { x87::Initialize(); }
    static void Set(Value& v, Extended e) { std::memcpy(&v, &e, sizeof e); }
    static void Add(Value& r, Value a, Value b) { r = a + b; }
    static void Subtract(Value& r, Value a, Value b) { r = a - b; }
    static void Multiply(Value& r, Value a, Value b) { r = a * b; }
    static void Divide(Value& r, Value a, Value b) { r = a / b; }
    static void SquareRoot(Value& r, Value a) { asm("fsqrt" : "=t"(r) : "0"(a)); }
    static void PartialArcTan(Value& r, Value a) { asm("fpatan" : "=t"(r) : "0"(1.0L), "u"(a) : "st(1)"); }
};

struct X87Unit {
    using Value = Flagged;
    static constexpr const char* name = "x87_unit";
    static void Start() { x87::Initialize(); }
    static void Set(Value& v, Extended e) { v = {e, 0}; }
    static void Add(Value& r, const Value& a, const Value& b) { Keep(r, a, b, x87::Add(a.value, b.value)); }
    static void Subtract(Value& r, const Value& a, const Value& b) { Keep(r, a, b, x87::Subtract(a.value, b.value)); }
    static void Multiply(Value& r, const Value& a, const Value& b) { Keep(r, a, b, x87::Multiply(a.value, b.value)); }
    static void Divide(Value& r, const Value& a, const Value& b) { Keep(r, a, b, x87::Divide(a.value, b.value)); }
    static void SquareRoot(Value& r, const Value& a) { Keep(r, a, x87::SquareRoot(a.value)); }
    static void PartialArcTan(Value& r, const Value& a) { Keep(r, a, x87::PartialArcTan(a.value, One)); }
};
#endif

#if TOLVE_BENCH_MPFR
// An MPFR number of 64 bits, operated on in place.
struct MpfrNumber {
    MpfrNumber() { mpfr_init2(v, 64); }
    ~MpfrNumber() { mpfr_clear(v); }
    MpfrNumber(const MpfrNumber&) = delete;
    MpfrNumber& operator=(const MpfrNumber&) = delete;
    mpfr_t v;
};

struct Mpfr {
    using Value = MpfrNumber;
    static constexpr const char* name = "mpfr64";
    static void Start() {}
    static void Set(Value& r, Extended e) {
        mpfr_set_ui_2exp(r.v, e.Significand(), static_cast<int>(e.ExponentField()) - ExponentBias - 63, MPFR_RNDN);
        if (e.Sign()) {
            mpfr_neg(r.v, r.v, MPFR_RNDN);
        }
    }
    static void Add(Value& r, const Value& a, const Value& b) { mpfr_add(r.v, a.v, b.v, MPFR_RNDN); }
    static void Subtract(Value& r, const Value& a, const Value& b) { mpfr_sub(r.v, a.v, b.v, MPFR_RNDN); }
    static void Multiply(Value& r, const Value& a, const Value& b) { mpfr_mul(r.v, a.v, b.v, MPFR_RNDN); }
    static void Divide(Value& r, const Value& a, const Value& b) { mpfr_div(r.v, a.v, b.v, MPFR_RNDN); }
    static void SquareRoot(Value& r, const Value& a) { mpfr_sqrt(r.v, a.v, MPFR_RNDN); }
    static void PartialArcTan(Value& r, const Value& a) { mpfr_atan(r.v, a.v, MPFR_RNDN); }
};
#endif

#if TOLVE_BENCH_FLOAT128
struct Float128 {
    using Value = __float128;
    static constexpr const char* name = "float128";
    static void Start() {}
    static void Set(Value& r, Extended e) {
        const __float128 magnitude =
            ldexpq(static_cast<__float128>(e.Significand()), static_cast<int>(e.ExponentField()) - ExponentBias - 63);
        r = e.Sign() ? -magnitude : magnitude;
    }
    static void Add(Value& r, Value a, Value b) { r = a + b; }
    static void Subtract(Value& r, Value a, Value b) { r = a - b; }
    static void Multiply(Value& r, Value a, Value b) { r = a * b; }
    static void Divide(Value& r, Value a, Value b) { r = a / b; }
    static void SquareRoot(Value& r, Value a) { r = sqrtq(a); }
    static void PartialArcTan(Value& r, Value a) { r = atanq(a); }
};
#endif

// The measurements: `Chains` independent chains of ChainLength steps,
// interleaved, the chains starting from neighbouring values (so that no
// two chains are the same computation).

// The first value of chain k.
inline Extended ChainStartFor(Op op, int k) {
    const Extended start = op == Op::SquareRoot                           ? RootChainStart
                           : op == Op::PartialArcTan || op == Op::Renewal ? ArcTanChainStart
                                                                          : ChainStart;
    return Extended::FromFields(start.SignExponent(), start.Significand() + static_cast<uint64_t>(k));
}

// Each value on a 16-byte boundary, so that none of them straddles two
// cache lines, wherever the stack starts.
template <typename Value>
struct alignas(16) Slot {
    Value v;
};

template <typename A, Op op, int Chains>
void Measure(benchmark::State& state) {
    A::Start();
    Slot<typename A::Value> x[Chains], operand, renewal;
    for (int k = 0; k < Chains; ++k) {
        A::Set(x[k].v, ChainStartFor(op, k));
    }
    A::Set(operand.v, op == Op::Add || op == Op::Subtract ? SmallOperand : ChainFactor);
    A::Set(renewal.v, RenewalOperand);
    for (auto _ : state) {
        if constexpr (op == Op::SquareRoot) {
            for (int k = 0; k < Chains; ++k) {
                A::Set(x[k].v, ChainStartFor(op, k));
                benchmark::DoNotOptimize(x[k].v);
            }
        }
        for (int i = 0; i < ChainLength; ++i) {
            for (int k = 0; k < Chains; ++k) {
                auto& value = x[k].v;
                if constexpr (op == Op::Add) A::Add(value, value, operand.v);
                if constexpr (op == Op::Subtract) A::Subtract(value, value, operand.v);
                if constexpr (op == Op::Multiply) A::Multiply(value, value, operand.v);
                if constexpr (op == Op::Divide) A::Divide(value, value, operand.v);
                if constexpr (op == Op::SquareRoot) A::SquareRoot(value, value);
                if constexpr (op == Op::PartialArcTan) {
                    A::PartialArcTan(value, value);
                    A::Subtract(value, renewal.v, value);
                }
                if constexpr (op == Op::Renewal) A::Subtract(value, renewal.v, value);
            }
        }
        for (int k = 0; k < Chains; ++k) {
            benchmark::DoNotOptimize(x[k].v);
        }
    }
    state.SetItemsProcessed(state.iterations() * ChainLength * Chains);
}

// One chain gives the latency; six interleaved chains, as many as the x87
// unit's eight registers hold beside the operands, the throughput.
constexpr int ThroughputChains = 6;

struct OpName {
    Op op;
    const char* name;
};

template <typename A, int Chains>
auto MeasureFor(Op op) -> void (*)(benchmark::State&) {
    switch (op) {
    case Op::Add: return Measure<A, Op::Add, Chains>;
    case Op::Subtract: return Measure<A, Op::Subtract, Chains>;
    case Op::Multiply: return Measure<A, Op::Multiply, Chains>;
    case Op::Divide: return Measure<A, Op::Divide, Chains>;
    case Op::SquareRoot: return Measure<A, Op::SquareRoot, Chains>;
    case Op::PartialArcTan: return Measure<A, Op::PartialArcTan, Chains>;
    case Op::Renewal: return Measure<A, Op::Renewal, Chains>;
    }
    return nullptr;
}

template <typename A>
void RegisterArithmeticOp(const std::string& kind, const char* operation, void (*measure)(benchmark::State&)) {
    benchmark::RegisterBenchmark((kind + "/" + operation + "/" + A::name).c_str(), measure);
}

// Both kinds for all arithmetics, operation by operation, so that the
// arithmetics of one operation run one right after the other.
template <typename... Arithmetics>
bool RegisterAll() {
    constexpr OpName ops[] = {
        {Op::Add, "add"},           {Op::Subtract, "subtract"},         {Op::Multiply, "multiply"},
        {Op::Divide, "divide"},     {Op::SquareRoot, "square_root"},    {Op::PartialArcTan, "partial_arctan"},
        {Op::Renewal, "renewal"},
    };
    for (const OpName& op : ops) {
        (RegisterArithmeticOp<Arithmetics>("latency", op.name, MeasureFor<Arithmetics, 1>(op.op)), ...);
    }
    for (const OpName& op : ops) {
        (RegisterArithmeticOp<Arithmetics>("throughput", op.name, MeasureFor<Arithmetics, ThroughputChains>(op.op)),
         ...);
    }
    return true;
}

const bool registered = RegisterAll<Ours, Unpacked
#if TOLVE_HAS_X87
                                    ,
                                    RawX87, X87Unit
#endif
#if TOLVE_BENCH_MPFR
                                    ,
                                    Mpfr
#endif
#if TOLVE_BENCH_FLOAT128
                                    ,
                                    Float128
#endif
                                    >();

}  // namespace
}  // namespace tolve
