// A second, deliberately plain account of the number conversions: the same
// sequence of rounded Extended steps as ScaleByPowerOfTen and FormatReal,
// but each step done exactly on integers and rounded once (ExactInteger),
// with its own table of powers of ten and its own digit handling. Tests run
// the program's conversions against it, so that a wrong rounding step, a
// wrong table entry or a slip in the digit rules shows as a difference.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tests/unit/exact_integer.h"

namespace tolve::testing::model {

inline Extended Product(Extended a, Extended b) {
    const ExactValue x = ExactOf(a);
    const ExactValue y = ExactOf(b);
    return NearestExtended(x.significand * y.significand, ExactInteger(1), x.power + y.power,
                           x.negative != y.negative);
}

inline Extended Quotient(Extended a, Extended b) {
    const ExactValue x = ExactOf(a);
    const ExactValue y = ExactOf(b);
    return NearestExtended(x.significand, y.significand, x.power - y.power, x.negative != y.negative);
}

inline Extended Exact(uint64_t n) { return NearestExtended(ExactInteger(n), ExactInteger(1)); }

// 10^(8 * 2^i), each the nearest Extended.
inline const std::array<Extended, 10>& LargePowers() {
    static const std::array<Extended, 10> powers = [] {
        std::array<Extended, 10> table{};
        for (int i = 0; i < 10; ++i) {
            table[static_cast<size_t>(i)] = NearestExtended(ExactInteger::PowerOfTen(8 << i), ExactInteger(1));
        }
        return table;
    }();
    return powers;
}

inline Extended Scaled(Extended x, int k) {
    const Extended& top = LargePowers()[9];
    if (k > 4096) {
        x = Product(x, top);
        k -= 4096;
    }
    if (k < -4096) {
        x = Quotient(x, top);
        k += 4096;
    }
    if (k == 0) {
        return x;
    }
    const int n = k < 0 ? -k : k;
    static const uint64_t small[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    Extended p = Exact(small[n % 8]);
    for (int m = n / 8, i = 0; m != 0; m /= 2, ++i) {
        if (m % 2 == 1) {
            p = Product(p, LargePowers()[static_cast<size_t>(i)]);
        }
    }
    return k > 0 ? Product(x, p) : Quotient(x, p);
}

// A non-negative finite value rounded to an integer, ties to even, as an
// exact integer.
inline uint64_t NearestInteger(Extended x) {
    const ExactValue v = ExactOf(x);
    if (v.power >= 0) {
        return v.significand.ShiftedLeft(v.power).Low64();  // callers keep it below 2^64
    }
    const SmallQuotient q = DivideExact(v.significand, ExactInteger(1).ShiftedLeft(-v.power));
    const bool up = q.remainderAgainstHalf == 1 || (q.remainderAgainstHalf == 0 && (q.quotient & 1) != 0);
    return q.quotient + (up ? 1 : 0);
}

struct Digits {
    std::string digits;  // most significant first; a digit past the end reads as '0'
    int exponent;        // the power of ten of the first digit

    char At(size_t i) const { return i < digits.size() ? digits[i] : '0'; }
};

// Steps 4 and 5: the 18-digit string of a positive normal magnitude.
inline Digits DigitStringOf(Extended magnitude) {
    const int e = int{magnitude.ExponentField()} - ExponentBias;
    // floor(e * 19728 / 65536), rounded toward minus infinity.
    const int product = e * 19728;
    const int e0 = product >= 0 ? product / 65536 : -((-product + 65535) / 65536);
    const Extended y = Scaled(magnitude, 17 - e0);
    uint64_t n = NearestInteger(y);
    int exponent = e0;
    if (n >= 1000000000000000000ull) {
        // y / 10 as one rounded Extended division of the integer y.
        n = NearestInteger(Quotient(Exact(n), Exact(10)));
        exponent = e0 + 1;
    }
    std::string digits = std::to_string(n);
    digits.insert(0, 18 - digits.size(), '0');
    return {digits, exponent};
}

// Step 6.4: keep `n` digits, half up on the next one.
inline void KeepDigits(Digits& d, int n) {
    if (n < 0) {
        d.digits.clear();
        return;
    }
    if (n >= 18) {
        return;
    }
    const bool up = d.At(static_cast<size_t>(n)) >= '5';
    d.digits.resize(static_cast<size_t>(n) < d.digits.size() ? static_cast<size_t>(n) : d.digits.size());
    if (!up) {
        return;
    }
    while (!d.digits.empty() && d.digits.back() == '9') {
        d.digits.pop_back();
    }
    if (d.digits.empty()) {
        d.digits = "1";
        ++d.exponent;
    } else {
        ++d.digits.back();
    }
}

inline std::string FormattedReal(Extended value, int decimals) {
    decimals = decimals > 18 ? 18 : decimals < -18 ? -18 : decimals;
    const bool negative = value.Sign();
    const int field = value.ExponentField();
    if (field == MaxExponentField) {
        if (value.Significand() == IntegerBit) {
            return negative ? "-INF" : "INF";
        }
        return "NAN";
    }
    Digits d{"", 0};
    if (field != 0) {
        d = DigitStringOf(Magnitude(value));
        if (decimals >= 0 && d.exponent >= 36) {
            decimals = -18;
        }
        KeepDigits(d, decimals >= 0 ? decimals + d.exponent + 1 : -decimals);
    }
    std::string text;
    if (decimals >= 0) {
        if (negative) {
            text += '-';
        }
        size_t next = 0;
        if (d.exponent < 0) {
            text += '0';
        } else {
            for (; next < static_cast<size_t>(d.exponent) + 1; ++next) {
                text += d.At(next);
            }
        }
        if (decimals > 0) {
            text += '.';
            int zeros = d.exponent < 0 ? -d.exponent - 1 : 0;
            if (zeros > decimals) {
                zeros = decimals;
            }
            text.append(static_cast<size_t>(zeros), '0');
            for (int i = zeros; i < decimals; ++i) {
                text += d.At(next++);
            }
        }
        return text;
    }
    const int significant = -decimals;
    text += negative ? '-' : ' ';
    text += d.At(0);
    if (significant > 1) {
        text += '.';
        for (int i = 1; i < significant; ++i) {
            text += d.At(static_cast<size_t>(i));
        }
    }
    const int magnitude = d.exponent < 0 ? -d.exponent : d.exponent;
    std::string exponent = std::to_string(magnitude);
    exponent.insert(0, 4 - exponent.size(), '0');
    text += 'E';
    text += d.exponent >= 0 ? '+' : '-';
    text += exponent;
    return text;
}

// What WriteReal appends: the decimals chosen for scientific notation from
// the width, then the blanks that fill the field and the text.
inline std::string WrittenReal(Extended value, int width, int decimals) {
    if (decimals < 0) {
        decimals = 8 - width > -2 ? -2 : 8 - width;
    }
    const std::string text = FormattedReal(value, decimals);
    const int blanks = width - static_cast<int>(text.size());
    return std::string(blanks > 0 ? static_cast<size_t>(blanks) : 0, ' ') + text;
}

}  // namespace tolve::testing::model
