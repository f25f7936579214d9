// arctan(i/128) for i = 0..128 to 128 bits, rounded to nearest, from integer
// arithmetic alone, and the text of runtime/software/soft_arctan_table.h made
// of it. Nothing here uses floating point, a wider-than-64-bit integer type or
// any other part of the program, so the derivation is the same on every host.
//
// Euler's series,
//   arctan x = a_0 + a_1 + a_2 + ...,
//   a_0 = x / (1 + x^2),   a_n = a_(n-1) * 2n / (2n + 1) * x^2 / (1 + x^2),
// becomes for x = i/128
//   a_0 = 128 i / (16384 + i^2),   a_n = a_(n-1) * 2n i^2 / ((2n + 1)(16384 + i^2)).
// Each term is held as an integer count of units of 2^-256 and computed as
// floor(a_(n-1) * 2n i^2 / ((2n + 1)(16384 + i^2))) from the previous computed
// term: never above its true value. The ratio of two terms is below
// x^2 / (1 + x^2) <= 1/2, so a term falls short of its true value by less than
// half the previous term's shortfall plus one unit, that is by less than
// 2 units. The sum stops at the first term that comes out 0; the true terms
// from there on are below 2, 1, 1/2, ... units, below 4 units together. With
// N terms summed, the true value lies in [sum, sum + 2N + 4) units.
//
// Rounding to 128 bits drops 128 guard bits. Unless a rounding boundary lies
// in that interval, every value in it rounds the same way and the entry is
// exact; if one does, the entry is refused. (arctan of a non-zero rational is
// transcendental, so it is never a boundary itself: more guard bits would
// always decide it.)
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace tolve::table_gen {

constexpr int Steps = 128;
constexpr int FractionBits = 256;  // of every term and of the sum
constexpr int TableBits = 128;
constexpr int GuardBits = FractionBits - TableBits;

// An unsigned integer of 320 bits in 32-bit limbs, least significant first:
// a fraction of 256 bits times a factor below 2^64 fits.
class WideUnsigned {
public:
    static constexpr int Limbs = 10;

    // value * 2^shift; value * 2^shift must lie below 2^320.
    static WideUnsigned Shifted(uint32_t value, int shift) {
        WideUnsigned result;
        const int limb = shift / 32;
        const int part = shift % 32;
        result.limbs_[limb] = value << part;
        if (part != 0 && limb + 1 < Limbs) {
            result.limbs_[limb + 1] = value >> (32 - part);
        }
        return result;
    }

    bool IsZero() const {
        for (uint32_t limb : limbs_) {
            if (limb != 0) {
                return false;
            }
        }
        return true;
    }

    void MultiplyBy(uint32_t factor) {
        uint64_t carry = 0;
        for (uint32_t& limb : limbs_) {
            const uint64_t product = uint64_t{limb} * factor + carry;
            limb = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) {
            Fail("a product ran out of the 320 bits");
        }
    }

    // this = floor(this / divisor).
    void DivideBy(uint32_t divisor) {
        uint64_t remainder = 0;
        for (int i = Limbs; i-- > 0;) {
            const uint64_t part = (remainder << 32) | limbs_[i];
            limbs_[i] = static_cast<uint32_t>(part / divisor);
            remainder = part % divisor;
        }
    }

    void Add(const WideUnsigned& b) {
        uint64_t carry = 0;
        for (int i = 0; i < Limbs; ++i) {
            const uint64_t sum = uint64_t{limbs_[i]} + b.limbs_[i] + carry;
            limbs_[i] = static_cast<uint32_t>(sum);
            carry = sum >> 32;
        }
        if (carry != 0) {
            Fail("a sum ran out of the 320 bits");
        }
    }

    // this -= b, for b <= this.
    void Subtract(const WideUnsigned& b) {
        uint64_t borrow = 0;
        for (int i = 0; i < Limbs; ++i) {
            const uint64_t difference = uint64_t{limbs_[i]} - b.limbs_[i] - borrow;
            limbs_[i] = static_cast<uint32_t>(difference);
            borrow = (difference >> 32) != 0 ? 1 : 0;
        }
    }

    friend int Compare(const WideUnsigned& a, const WideUnsigned& b) {
        for (int i = Limbs; i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) {
                return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
            }
        }
        return 0;
    }

    // The bits below 2^bits, for bits a multiple of 32.
    WideUnsigned LowBits(int bits) const {
        WideUnsigned result;
        for (int i = 0; i < bits / 32; ++i) {
            result.limbs_[i] = limbs_[i];
        }
        return result;
    }

    // The 64 bits from bit 'from' up, for 'from' a multiple of 32.
    uint64_t Bits64(int from) const {
        const int i = from / 32;
        return (uint64_t{limbs_[i + 1]} << 32) | limbs_[i];
    }

private:
    [[noreturn]] static void Fail(const char* why) {
        std::fprintf(stderr, "arctan table: %s\n", why);
        std::abort();
    }

    std::array<uint32_t, Limbs> limbs_{};
};

// A value known only to lie in [sum, sum + errorBound) units of 2^-FractionBits.
struct Enclosure {
    WideUnsigned sum;
    uint32_t errorBound;
};

struct Fraction128 {
    uint64_t high;
    uint64_t low;
};

inline Enclosure ArcTanOfStepSeries(int i) {
    const uint32_t square = static_cast<uint32_t>(i * i);
    const uint32_t onePlusSquare = 16384 + square;  // (1 + x^2) * 16384
    WideUnsigned term = WideUnsigned::Shifted(static_cast<uint32_t>(128 * i), FractionBits);
    term.DivideBy(onePlusSquare);
    WideUnsigned sum;
    uint32_t terms = 0;
    for (uint32_t n = 1; !term.IsZero(); ++n) {
        sum.Add(term);
        ++terms;
        term.MultiplyBy(2 * n * square);
        term.DivideBy((2 * n + 1) * onePlusSquare);
    }
    return {sum, 2 * terms + 4};
}

// The value times 2^TableBits rounded to nearest, or nothing when a rounding
// boundary lies within the enclosure, so that its values round both ways.
inline std::optional<Fraction128> RoundToTableBits(const Enclosure& value) {
    const WideUnsigned guard = value.sum.LowBits(GuardBits);
    const WideUnsigned half = WideUnsigned::Shifted(1, GuardBits - 1);
    WideUnsigned rounded = value.sum;
    if (Compare(guard, half) <= 0) {
        WideUnsigned belowHalf = half;
        belowHalf.Subtract(guard);
        if (Compare(belowHalf, WideUnsigned::Shifted(value.errorBound, 0)) < 0) {
            return std::nullopt;
        }
    } else {
        rounded.Add(WideUnsigned::Shifted(1, GuardBits));
    }
    return Fraction128{rounded.Bits64(GuardBits + 64), rounded.Bits64(GuardBits)};
}

// arctan(i/128) times 2^128, rounded to nearest; nothing when the series'
// error bound leaves the rounding undecided.
inline std::optional<Fraction128> DeriveArcTanOfStep(int i) { return RoundToTableBits(ArcTanOfStepSeries(i)); }

using Table = std::array<Fraction128, Steps + 1>;

// The table, or the first step whose entry is undecided.
struct Derivation {
    Table entries;
    int undecidedStep;  // -1 when every entry is decided
};

inline Derivation DeriveTable() {
    Derivation derivation{};
    derivation.undecidedStep = -1;
    for (int i = 0; i <= Steps; ++i) {
        const std::optional<Fraction128> entry = DeriveArcTanOfStep(i);
        if (!entry) {
            derivation.undecidedStep = i;
            return derivation;
        }
        derivation.entries[static_cast<size_t>(i)] = *entry;
    }
    return derivation;
}

inline std::string HeaderText(const Table& entries) {
    char line[96];
    std::snprintf(line, sizeof line, "constexpr int Steps = %d;\n\n", Steps);
    std::string text =
        "// Generated by tools/arctan_table_gen.cpp: do not edit.\n"
        "// arctan(i/128) for i = 1..128 (row 0 is arctan 0), each as its value\n"
        "// times 2^128 rounded to nearest: {high 64 bits, low 64 bits}.\n"
        "#pragma once\n\n"
        "#include <cstdint>\n\n"
        "namespace tolve::soft::arctan_table {\n\n";
    text += line;
    text +=
        "struct Fraction128 {\n"
        "    uint64_t high;\n"
        "    uint64_t low;\n"
        "};\n\n"
        "constexpr Fraction128 ArcTanOfStep[Steps + 1] = {\n";
    for (int i = 0; i <= Steps; ++i) {
        const Fraction128& entry = entries[static_cast<size_t>(i)];
        std::snprintf(line, sizeof line, "    {0x%016llXull, 0x%016llXull},  // %d\n",
                      static_cast<unsigned long long>(entry.high), static_cast<unsigned long long>(entry.low), i);
        text += line;
    }
    text += "};\n\n}  // namespace tolve::soft::arctan_table\n";
    return text;
}

}  // namespace tolve::table_gen
