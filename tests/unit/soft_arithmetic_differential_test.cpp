// The software arithmetic against the host's x87 unit over random operands,
// weighted toward the edges: boundary exponents, exponents a few places
// apart, significands made of runs of ones and zeros, and the non-canonical
// encodings. Results and flags must be identical, except that the software
// never raises the denormal-operand flag, so that flag is left out.
//
// TOLVE_DIFF_COUNT sets the number of cases per operation.
#if TOLVE_HAS_X87

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "host/x87_unit.h"
#include "runtime/software/soft_arithmetic.h"
#include "runtime/software/soft_wide.h"
#include "tests/support/extended_hex.h"

namespace tolve {
namespace {

constexpr uint8_t ComparedFlags = fpflag::All & ~fpflag::Denormal;

long CaseCount() {
    const char* text = std::getenv("TOLVE_DIFF_COUNT");
    if (text != nullptr && *text != 0) {
        return std::strtol(text, nullptr, 10);
    }
    return 200000;
}

class OperandSource {
public:
    explicit OperandSource(uint64_t seed) : random_(seed) {}

    uint64_t Bits() { return random_(); }
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

    uint64_t Significand() {
        uint64_t s = 0;
        switch (Below(8)) {
            case 0:
            case 1:
                s = Bits();
                break;
            case 2: {  // one run of ones
                const uint32_t start = Below(64), length = 1 + Below(64);
                s = (~uint64_t{0} >> (64 - std::min<uint32_t>(length, 64 - start))) << start;
                break;
            }
            case 3: {  // ones with a run of zeros
                const uint32_t start = Below(64), length = 1 + Below(64);
                s = ~((~uint64_t{0} >> (64 - std::min<uint32_t>(length, 64 - start))) << start);
                break;
            }
            case 4:
                s = uint64_t{1} << Below(64);
                break;
            case 5:
                s = Below(2) ? 0 : ~uint64_t{0};
                break;
            case 6:  // few bits set
                s = Bits() & Bits() & Bits() & Bits();
                break;
            default:  // low bits only, or a small disturbance of a round value
                s = Below(2) ? (Bits() >> Below(64)) : (IntegerBit ^ (uint64_t{1} << Below(64)) ^ (Bits() & 7));
                break;
        }
        // Mostly canonical: the integer bit follows the exponent's class.
        switch (Below(10)) {
            case 0:
                return s & ~IntegerBit;
            case 1:
                return s | IntegerBit;
            default:
                return s;
        }
    }

    uint32_t Exponent() {
        switch (Below(8)) {
            case 0:
                return Below(3);  // 0, 1, 2
            case 1:
                return 0x7FFD + Below(3);  // 7FFD, 7FFE, 7FFF
            case 2:
            case 3:
                return 0x3FFF - 70 + Below(141);
            default:
                return Below(0x8000);
        }
    }

    Extended Make(uint32_t exponent, uint64_t significand) {
        // Normal exponents usually carry the integer bit, exponent 0 usually not.
        if (Below(8) != 0) {
            if (exponent == 0) {
                significand &= ~IntegerBit;
            } else {
                significand |= IntegerBit;
            }
        }
        const uint32_t sign = Below(2) ? 0x8000u : 0u;
        return Extended::FromFields(static_cast<uint16_t>(sign | (exponent & 0x7FFF)), significand);
    }

    Extended One() { return Make(Exponent(), Significand()); }

    // A pair whose exponents are related: a few places apart, or placed so
    // that a product or quotient lands near the ends of the range.
    std::pair<Extended, Extended> Pair() {
        const int32_t ea = static_cast<int32_t>(Exponent());
        const int32_t delta = static_cast<int32_t>(Below(141)) - 70;
        const int32_t target = Below(2) ? static_cast<int32_t>(Below(3)) : 0x7FFD + static_cast<int32_t>(Below(3));
        int32_t eb = 0;
        switch (Below(4)) {
            case 0:
                eb = static_cast<int32_t>(Exponent());
                break;
            case 1:
                eb = ea + delta;
                break;
            case 2:  // product near the target exponent
                eb = target + ExponentBias - ea + static_cast<int32_t>(Below(5)) - 2;
                break;
            default:  // quotient near the target exponent
                eb = ea + ExponentBias - target + static_cast<int32_t>(Below(5)) - 2;
                break;
        }
        if (eb < 0 || eb > 0x7FFF) {
            eb = static_cast<int32_t>(Exponent());
        }
        const uint64_t sa = Significand();
        uint64_t sb = Significand();
        // Significands whose product or quotient is a hair from a power of
        // two: the result's significand is a run of ones, which rounding
        // may carry into the next binade.
        const uint64_t nudge = static_cast<uint64_t>(Below(7)) - 3;
        switch (Below(4)) {
            case 0:
                if (sa & IntegerBit) {
                    // (2^127 - 1) / sa
                    using namespace soft::detail;
                    sb = QuotientAndRemainder(WideOf(IntegerBit - 1, ~uint64_t{0}), sa).quotient + nudge;
                }
                break;
            case 1:
                sb = sa + nudge;
                break;
            default:
                break;
        }
        Extended a = Make(static_cast<uint32_t>(ea), sa);
        Extended b = Make(static_cast<uint32_t>(eb), sb);
        if (Below(16) == 0) {
            b = Below(2) ? a : Negated(a);
        }
        return Below(2) ? std::pair{a, b} : std::pair{b, a};
    }

private:
    std::mt19937_64 random_;
};

using testing::Hex;

std::string Describe(FpOutcome o) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s flags %02X", Hex(o.value).c_str(), o.flags & ComparedFlags);
    return buffer;
}
std::string Describe(FpComparison c) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "order %d flags %02X", static_cast<int>(c.order), c.flags & ComparedFlags);
    return buffer;
}
std::string Describe(FpInteger n) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%016llX flags %02X", static_cast<unsigned long long>(n.value),
                  n.flags & ComparedFlags);
    return buffer;
}

bool Same(FpOutcome s, FpOutcome h) {
    return SameBits(s.value, h.value) && (s.flags & ComparedFlags) == (h.flags & ComparedFlags);
}
bool Same(FpComparison s, FpComparison h) {
    return s.order == h.order && (s.flags & ComparedFlags) == (h.flags & ComparedFlags);
}
bool Same(FpInteger s, FpInteger h) {
    return s.value == h.value && (s.flags & ComparedFlags) == (h.flags & ComparedFlags);
}

class SoftAgainstX87 : public ::testing::Test {
protected:
    void SetUp() override { x87::Initialize(); }

    // The operations by their type on values, which picks them out among
    // those of the same name on registers.
    template <typename SoftResult, typename HardResult>
    void RunBinary(uint64_t seed, SoftResult (*soft)(Extended, Extended), HardResult (*hard)(Extended, Extended)) {
        OperandSource source(seed);
        const long count = CaseCount();
        long failures = 0;
        for (long i = 0; i < count; ++i) {
            const auto [a, b] = (i & 1) ? source.Pair() : std::pair{source.One(), source.One()};
            const auto s = soft(a, b);
            x87::ClearFlags();
            const auto h = hard(a, b);
            if (!Same(s, h) && failures++ < 10) {
                ADD_FAILURE() << Hex(a) << " , " << Hex(b) << ": software " << Describe(s) << ", x87 " << Describe(h);
            }
        }
        EXPECT_EQ(failures, 0) << "of " << count << " cases";
    }

    template <typename SoftResult, typename HardResult>
    void RunUnary(uint64_t seed, SoftResult (*soft)(Extended), HardResult (*hard)(Extended)) {
        OperandSource source(seed);
        const long count = CaseCount();
        long failures = 0;
        for (long i = 0; i < count; ++i) {
            const Extended a = source.One();
            const auto s = soft(a);
            x87::ClearFlags();
            const auto h = hard(a);
            if (!Same(s, h) && failures++ < 10) {
                ADD_FAILURE() << Hex(a) << ": software " << Describe(s) << ", x87 " << Describe(h);
            }
        }
        EXPECT_EQ(failures, 0) << "of " << count << " cases";
    }
};

TEST_F(SoftAgainstX87, Add) { RunBinary(1, soft::Add, x87::Add); }
TEST_F(SoftAgainstX87, Subtract) { RunBinary(2, soft::Subtract, x87::Subtract); }
TEST_F(SoftAgainstX87, Multiply) { RunBinary(3, soft::Multiply, x87::Multiply); }
TEST_F(SoftAgainstX87, Divide) { RunBinary(4, soft::Divide, x87::Divide); }
TEST_F(SoftAgainstX87, Compare) { RunBinary(5, soft::Compare, x87::Compare); }
TEST_F(SoftAgainstX87, CompareQuiet) { RunBinary(6, soft::CompareQuiet, x87::CompareQuiet); }
TEST_F(SoftAgainstX87, SquareRoot) { RunUnary(7, soft::SquareRoot, x87::SquareRoot); }
TEST_F(SoftAgainstX87, RoundToInteger) { RunUnary(8, soft::RoundToInteger, x87::RoundToInteger); }
TEST_F(SoftAgainstX87, ToInt64) { RunUnary(9, soft::ToInt64, x87::ToInt64); }

// Every 32-bit integer near the edges of the powers of two converts exactly.
TEST_F(SoftAgainstX87, FromInt32) {
    for (int shift = 0; shift < 32; ++shift) {
        for (int32_t d = -3; d <= 3; ++d) {
            const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(1u << shift) + static_cast<uint32_t>(d));
            EXPECT_TRUE(SameBits(soft::FromInt32(n), x87::FromInt32(n))) << n;
        }
    }
}

}  // namespace
}  // namespace tolve

#endif
