// 128-bit unsigned integers, made of a high and a low 64-bit word: the
// products, quotients and aligned sums of the software arithmetic. The
// operations reach them only through the functions below (and ==). Where the
// compiler has a 128-bit integer type, Wide is that type; otherwise (32-bit
// hosts), or with TOLVE_PORTABLE_WIDE set, it is a pair of words worked on in
// 32-bit halves, which gives the same results. The pair version is always
// compiled, so that it can be checked against the compiler's integers on a
// host that has both.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#ifndef TOLVE_PORTABLE_WIDE
#define TOLVE_PORTABLE_WIDE 0
#endif
#if defined(__SIZEOF_INT128__) && !TOLVE_PORTABLE_WIDE
#define TOLVE_WIDE_NATIVE 1
#else
#define TOLVE_WIDE_NATIVE 0
#endif

namespace tolve::soft::detail {

struct QuotientRemainder {
    uint64_t quotient;
    uint64_t remainder;
};

namespace portable {

struct Pair {
    uint64_t high;
    uint64_t low;

    friend constexpr bool operator==(Pair, Pair) = default;
};

constexpr Pair WideOf(uint64_t high, uint64_t low) { return {high, low}; }
constexpr uint64_t High(Pair a) { return a.high; }
constexpr uint64_t Low(Pair a) { return a.low; }

constexpr uint64_t LowHalf(uint64_t w) { return w & 0xFFFFFFFFu; }

constexpr Pair Product(uint64_t a, uint64_t b) {
    const uint64_t a0 = LowHalf(a), a1 = a >> 32, b0 = LowHalf(b), b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // The middle digits in two steps, each below 2^64 (at most (2^32 - 1)^2
    // + 2^32 - 1): each carry out of the second digit waits for one
    // addition fewer than when the three are summed first.
    const uint64_t t = p10 + (p00 >> 32);
    const uint64_t w = LowHalf(t) + p01;
    return {p11 + (t >> 32) + (w >> 32), (w << 32) | LowHalf(p00)};
}

// a * b modulo 2^128.
constexpr Pair ProductLow(Pair a, uint64_t b) {
    const Pair low = Product(a.low, b);
    return {low.high + a.high * b, low.low};
}

constexpr Pair Sum(Pair a, Pair b) {
    const uint64_t low = a.low + b.low;
    return {a.high + b.high + (low < a.low), low};
}

constexpr Pair Difference(Pair a, Pair b) { return {a.high - b.high - (a.low < b.low), a.low - b.low}; }

constexpr bool Less(Pair a, Pair b) { return a.high < b.high || (a.high == b.high && a.low < b.low); }

constexpr Pair ShiftLeft(Pair a, uint32_t n) {
    if (n == 0) {
        return a;
    }
    if (n < 64) {
        return {(a.high << n) | (a.low >> (64 - n)), a.low << n};
    }
    return {a.low << (n - 64), 0};
}

constexpr Pair ShiftRight(Pair a, uint32_t n) {
    if (n == 0) {
        return a;
    }
    if (n < 64) {
        return {a.high >> n, (a.low >> n) | (a.high << (64 - n))};
    }
    return {0, a.high >> (n - 64)};
}

constexpr Pair ShiftRightSigned(Pair a, uint32_t n) {
    const uint64_t fill = (a.high >> 63) != 0 ? ~uint64_t{0} : 0;
    if (n == 0) {
        return a;
    }
    if (n < 64) {
        return {(a.high >> n) | (fill << (64 - n)), (a.low >> n) | (a.high << (64 - n))};
    }
    return {fill, n == 64 ? a.high : (a.high >> (n - 64)) | (fill << (128 - n))};
}

// Long division of the divisor's two 32-bit digits into the dividend's four,
// the divisor's top bit set, high < d: each quotient digit is estimated
// from the top digits and corrected at most twice.
constexpr QuotientRemainder NormalizedQuotientAndRemainder(uint64_t high, uint64_t low, uint64_t d) {
    const uint64_t d1 = d >> 32, d0 = LowHalf(d);

    // The 32-bit quotient digit of (upper * 2^32 + next) / d, upper < d,
    // and the remainder.
    auto digit = [d, d1, d0](uint64_t upper, uint64_t next) {
        uint64_t q = upper / d1;
        uint64_t r = upper - q * d1;
        while (q > 0xFFFFFFFFu || q * d0 > ((r << 32) | next)) {
            --q;
            r += d1;
            if (r > 0xFFFFFFFFu) {
                break;
            }
        }
        // The remainder is below d, so the 64-bit wrap-around is exact.
        return QuotientRemainder{q, ((upper << 32) | next) - q * d};
    };
    const QuotientRemainder first = digit(high, low >> 32);
    const QuotientRemainder second = digit(first.remainder, LowHalf(low));
    return {(first.quotient << 32) | second.quotient, second.remainder};
}

// Every division of the operations has a divisor with its top bit set (a
// significand, or a word of one); any other is shifted there first, and
// the remainder back.
constexpr QuotientRemainder QuotientAndRemainder(Pair n, uint64_t d) {
    if ((d >> 63) != 0) [[likely]] {
        return NormalizedQuotientAndRemainder(n.high, n.low, d);
    }
    const int s = std::countl_zero(d);
    const QuotientRemainder shifted =
        NormalizedQuotientAndRemainder((n.high << s) | (n.low >> (64 - s)), n.low << s, d << s);
    return {shifted.quotient, shifted.remainder >> s};
}

}  // namespace portable

#if TOLVE_WIDE_NATIVE

__extension__ typedef unsigned __int128 Wide;

constexpr Wide WideOf(uint64_t high, uint64_t low) { return (static_cast<Wide>(high) << 64) | low; }
constexpr uint64_t High(Wide a) { return static_cast<uint64_t>(a >> 64); }
constexpr uint64_t Low(Wide a) { return static_cast<uint64_t>(a); }
constexpr Wide Product(uint64_t a, uint64_t b) { return static_cast<Wide>(a) * b; }
constexpr Wide ProductLow(Wide a, uint64_t b) { return a * b; }
constexpr Wide Sum(Wide a, Wide b) { return a + b; }
constexpr Wide Difference(Wide a, Wide b) { return a - b; }
constexpr bool Less(Wide a, Wide b) { return a < b; }
constexpr Wide ShiftLeft(Wide a, uint32_t n) { return a << n; }
constexpr Wide ShiftRight(Wide a, uint32_t n) { return a >> n; }
constexpr Wide ShiftRightSigned(Wide a, uint32_t n) {
    __extension__ typedef __int128 Signed;
    return static_cast<Wide>(static_cast<Signed>(a) >> n);
}
constexpr QuotientRemainder QuotientAndRemainder(Wide n, uint64_t d) {
#if defined(__x86_64__)
    // The processor divides 128 by 64 bits in one instruction, where the
    // compiler would call its library for a division of 128-bit integers.
    // High(n) < d keeps the quotient within a word, so it cannot fault.
    if (!std::is_constant_evaluated()) {
        uint64_t quotient;
        uint64_t remainder;
        asm("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(Low(n)), "d"(High(n)), "rm"(d) : "cc");
        return {quotient, remainder};
    }
#endif
    return {static_cast<uint64_t>(n / d), static_cast<uint64_t>(n % d)};
}

#else

using Wide = portable::Pair;
using portable::Difference;
using portable::High;
using portable::Less;
using portable::Low;
using portable::Product;
using portable::ProductLow;
using portable::QuotientAndRemainder;
using portable::ShiftLeft;
using portable::ShiftRight;
using portable::ShiftRightSigned;
using portable::Sum;
using portable::WideOf;

#endif

// What the two versions have in common:
//   WideOf(high, low), High(a), Low(a)
//   Product(a, b)               the full product of two words
//   ProductLow(a, b)            a * b modulo 2^128, b a word
//   Sum(a, b), Difference(a, b) modulo 2^128
//   Less(a, b)
//   ShiftLeft(a, n), ShiftRight(a, n), ShiftRightSigned(a, n)
//                               0 <= n < 128; the signed shift reads a as a
//                               two's complement number
//   QuotientAndRemainder(n, d)  High(n) < d, so that the quotient is a word

constexpr uint64_t ProductHigh(uint64_t a, uint64_t b) { return High(Product(a, b)); }

// Of a non-zero value.
constexpr int LeadingZeros(Wide a) {
    return High(a) != 0 ? std::countl_zero(High(a)) : 64 + std::countl_zero(Low(a));
}

}  // namespace tolve::soft::detail
