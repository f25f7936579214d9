// Exact unsigned integers of any size, and the nearest Extended to an exact
// rational, for tests that need a reference independent of any
// floating-point unit: every value is kept exactly and rounded once, to
// nearest with ties to even, by integer operations alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/extended.h"

namespace tolve::testing {

class ExactInteger {
public:
    ExactInteger() = default;
    ExactInteger(uint64_t value) {  // NOLINT: an integer is an exact integer
        while (value != 0) {
            limbs_.push_back(static_cast<uint32_t>(value));
            value >>= 32;
        }
    }

    static ExactInteger PowerOfTen(int n) {
        ExactInteger result(1);
        for (; n >= 9; n -= 9) {
            result.MultiplyBy(1000000000u);
        }
        for (; n > 0; --n) {
            result.MultiplyBy(10u);
        }
        return result;
    }

    bool IsZero() const { return limbs_.empty(); }

    int BitLength() const {
        if (limbs_.empty()) {
            return 0;
        }
        int bits = static_cast<int>(limbs_.size() - 1) * 32;
        for (uint32_t top = limbs_.back(); top != 0; top >>= 1) {
            ++bits;
        }
        return bits;
    }

    bool Bit(int index) const {
        const size_t limb = static_cast<size_t>(index / 32);
        return limb < limbs_.size() && ((limbs_[limb] >> (index % 32)) & 1u) != 0;
    }

    // The low 64 bits.
    uint64_t Low64() const {
        uint64_t value = 0;
        for (size_t i = 0; i < 2 && i < limbs_.size(); ++i) {
            value |= uint64_t{limbs_[i]} << (32 * i);
        }
        return value;
    }

    void MultiplyBy(uint32_t factor) {
        uint64_t carry = 0;
        for (uint32_t& limb : limbs_) {
            const uint64_t product = uint64_t{limb} * factor + carry;
            limb = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) {
            limbs_.push_back(static_cast<uint32_t>(carry));
        }
        Trim();
    }

    void Add(uint32_t addend) {
        uint64_t carry = addend;
        for (size_t i = 0; carry != 0; ++i) {
            if (i == limbs_.size()) {
                limbs_.push_back(0);
            }
            const uint64_t sum = uint64_t{limbs_[i]} + carry;
            limbs_[i] = static_cast<uint32_t>(sum);
            carry = sum >> 32;
        }
    }

    friend ExactInteger operator*(const ExactInteger& a, const ExactInteger& b) {
        ExactInteger product;
        if (a.IsZero() || b.IsZero()) {
            return product;
        }
        product.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
        for (size_t i = 0; i < a.limbs_.size(); ++i) {
            uint64_t carry = 0;
            for (size_t j = 0; j < b.limbs_.size(); ++j) {
                const uint64_t t = uint64_t{a.limbs_[i]} * b.limbs_[j] + product.limbs_[i + j] + carry;
                product.limbs_[i + j] = static_cast<uint32_t>(t);
                carry = t >> 32;
            }
            product.limbs_[i + b.limbs_.size()] = static_cast<uint32_t>(carry);
        }
        product.Trim();
        return product;
    }

    ExactInteger ShiftedLeft(int bits) const {
        if (IsZero() || bits == 0) {
            return *this;
        }
        ExactInteger result;
        const size_t whole = static_cast<size_t>(bits / 32);
        const int part = bits % 32;
        result.limbs_.assign(whole, 0);
        uint32_t carry = 0;
        for (uint32_t limb : limbs_) {
            result.limbs_.push_back(part == 0 ? limb : (limb << part) | carry);
            carry = part == 0 ? 0 : limb >> (32 - part);
        }
        if (carry != 0) {
            result.limbs_.push_back(carry);
        }
        return result;
    }

    friend int CompareExact(const ExactInteger& a, const ExactInteger& b) {
        if (a.limbs_.size() != b.limbs_.size()) {
            return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        }
        for (size_t i = a.limbs_.size(); i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) {
                return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
            }
        }
        return 0;
    }

    // this -= b; requires b <= this.
    void Subtract(const ExactInteger& b) {
        int64_t borrow = 0;
        for (size_t i = 0; i < limbs_.size(); ++i) {
            int64_t d = int64_t{limbs_[i]} - borrow - (i < b.limbs_.size() ? int64_t{b.limbs_[i]} : 0);
            borrow = d < 0 ? 1 : 0;
            limbs_[i] = static_cast<uint32_t>(d + (borrow << 32));
        }
        Trim();
    }

    std::string Decimal() const {
        if (IsZero()) {
            return "0";
        }
        std::vector<uint32_t> rest = limbs_;
        std::string digits;
        while (!rest.empty()) {
            uint64_t remainder = 0;
            for (size_t i = rest.size(); i-- > 0;) {
                const uint64_t t = (remainder << 32) | rest[i];
                rest[i] = static_cast<uint32_t>(t / 10);
                remainder = t % 10;
            }
            digits.insert(digits.begin(), static_cast<char>('0' + remainder));
            while (!rest.empty() && rest.back() == 0) {
                rest.pop_back();
            }
        }
        return digits;
    }

private:
    void Trim() {
        while (!limbs_.empty() && limbs_.back() == 0) {
            limbs_.pop_back();
        }
    }

    std::vector<uint32_t> limbs_;  // least significant first
};

// floor(numerator / denominator) for a quotient below 2^64, and whether a
// remainder is left: compared with half the denominator, as -1, 0 or 1, or 2
// for no remainder at all.
struct SmallQuotient {
    uint64_t quotient;
    int remainderAgainstHalf;
};

inline SmallQuotient DivideExact(ExactInteger numerator, const ExactInteger& denominator) {
    uint64_t quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const ExactInteger part = denominator.ShiftedLeft(bit);
        if (CompareExact(numerator, part) >= 0) {
            numerator.Subtract(part);
            quotient |= uint64_t{1} << bit;
        }
    }
    if (numerator.IsZero()) {
        return {quotient, 2};
    }
    return {quotient, CompareExact(numerator.ShiftedLeft(1), denominator)};
}

// The Extended nearest to numerator / denominator × 2^twoPower, ties to
// even, with gradual underflow below the normal range and infinity beyond
// it (the x87 unit's results with every exception masked).
inline Extended NearestExtended(const ExactInteger& numerator, const ExactInteger& denominator, int twoPower = 0,
                                bool negative = false) {
    const uint16_t sign = negative ? 0x8000 : 0;
    if (numerator.IsZero()) {
        return Extended::FromFields(sign, 0);
    }
    // e: the power of two of the leading bit of numerator / denominator.
    int e = numerator.BitLength() - denominator.BitLength();
    if (e >= 0 ? CompareExact(numerator, denominator.ShiftedLeft(e)) < 0
               : CompareExact(numerator.ShiftedLeft(-e), denominator) < 0) {
        --e;
    }
    constexpr int LowestUnit = 1 - ExponentBias - 63;  // the weight of a denormal's last bit
    const int leading = e + twoPower;
    const int unit = leading - 63 > LowestUnit ? leading - 63 : LowestUnit;
    // The quotient numerator / denominator × 2^(twoPower - unit), below 2^64.
    const int shift = twoPower - unit;
    const SmallQuotient q = shift >= 0 ? DivideExact(numerator.ShiftedLeft(shift), denominator)
                                       : DivideExact(numerator, denominator.ShiftedLeft(-shift));
    uint64_t significand = q.quotient;
    int weight = unit;
    const bool roundUp = q.remainderAgainstHalf == 1 || (q.remainderAgainstHalf == 0 && (significand & 1) != 0);
    if (roundUp) {
        ++significand;
        if (significand == 0) {  // carried out of 64 bits: 2^64
            significand = IntegerBit;
            ++weight;
        }
    }
    if ((significand & IntegerBit) == 0) {
        return Extended::FromFields(sign, significand);  // a denormal, or zero
    }
    const int field = weight + 63 + ExponentBias;
    if (field >= MaxExponentField) {
        return Extended::FromFields(static_cast<uint16_t>(sign | MaxExponentField), IntegerBit);
    }
    return Extended::FromFields(static_cast<uint16_t>(sign | field), significand);
}

// The exact value of a finite Extended, as significand × 2^power.
struct ExactValue {
    ExactInteger significand;
    int power;
    bool negative;
};

inline ExactValue ExactOf(Extended x) {
    const int field = x.ExponentField() == 0 ? 1 : x.ExponentField();
    return {ExactInteger(x.Significand()), field - ExponentBias - 63, x.Sign()};
}

}  // namespace tolve::testing
