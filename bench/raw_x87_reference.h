// The search for the central radius as bare x87 instructions: the
// operations of FindCentralRadius, CentralAngle, ArcCos and ArcTan with the
// same operands and the same roads, on long double, which on this host is
// the x87 unit's own 80-bit format at 64-bit precision. No check, no flag,
// no dispatch, no stack model: what the hardware needs for the search. Only
// the square root and the partial arctangent are spelled out as
// instructions; the compiler keeps every other operation as written, since
// nothing here lets it reassociate, contract or narrow.
//
// Two schedules of the same operations:
//  - one pair at a time, as the program's statements read;
//  - pairs in groups of G, the steps of neighbouring pairs side by side
//    (below). Every pair's angle depends only on its own operands, so the
//    schedule changes no bit; the angles still go into the sum one by one
//    in ring order, the only chain of the search.
#pragma once

#if TOLVE_HAS_X87

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "base/extended.h"
#include "runtime/arctan.h"
#include "solver/ring_constants.h"

namespace tolve::rawx87 {

inline long double FromExtended(Extended e) {
    long double v = 0;
    std::memcpy(&v, &e, sizeof e);
    return v;
}

inline Extended ToExtended(long double v) {
    uint64_t significand;
    uint16_t signExponent;
    std::memcpy(&significand, &v, sizeof significand);
    std::memcpy(&signExponent, reinterpret_cast<const unsigned char*>(&v) + sizeof significand, sizeof signExponent);
    return Extended::FromFields(signExponent, significand);
}

inline const long double epsilon = FromExtended(Epsilon);
inline const long double halfPi = FromExtended(HalfPi);
inline const long double quarterPi = FromExtended(QuarterPi);
inline const long double pi = FromExtended(Pi);
inline const long double twoPi = FromExtended(TwoPi);
inline const long double bigValue = FromExtended(BigValue);

[[gnu::always_inline]] inline long double Sqrt(long double x) {
    asm("fsqrt" : "+t"(x));
    return x;
}

// arctan(y / 1), one fpatan.
[[gnu::always_inline]] inline long double PartialArcTan(long double y) {
    long double r;
    asm("fpatan" : "=t"(r) : "0"(1.0L), "u"(y) : "st(1)");
    return r;
}

// What the partial arctangents are made by: the instruction itself, or the
// instruction with each argument written down (for a loop of the partial
// arctangents alone on the arguments one search gives them).
struct Fpatan {
    [[gnu::always_inline]] static long double PartialArcTan(long double y) { return rawx87::PartialArcTan(y); }
};

struct RecordingFpatan {
    static inline long double* arguments = nullptr;
    static inline int64_t count = 0;
    static inline int64_t capacity = 0;

    static long double PartialArcTan(long double y) {
        if (count < capacity) {
            arguments[count] = y;
        }
        ++count;
        return rawx87::PartialArcTan(y);
    }
};

// One pair at a time, as the program's statements read.

template <typename Unit>
[[gnu::always_inline]] inline long double ArcTan(long double x) {
    const long double magnitude = __builtin_fabsl(x);
    if (magnitude < LDBL_MIN) {
        return x;  // zero or denormal
    }
    long double angle;
    if (magnitude == __builtin_infl()) {
        angle = halfPi;
    } else if (magnitude == 1.0L) {
        angle = quarterPi;
    } else if (magnitude < 1.0L) {
        angle = Unit::PartialArcTan(magnitude);
    } else {
        const long double reciprocal = 1.0L / magnitude;
        const long double partial = Unit::PartialArcTan(reciprocal);
        angle = halfPi - partial;
    }
    return x < 0.0L ? -angle : angle;
}

template <typename Unit>
[[gnu::always_inline]] inline long double ArcCos(long double x) {
    if (epsilon > __builtin_fabsl(x)) {
        return halfPi;
    }
    const long double t = x * x;
    const long double u = 1.0L - t;
    const long double v = u + epsilon;
    const long double s = Sqrt(v);
    const long double q = s / x;
    return ArcTan<Unit>(q);
}

// CentralAngle's last step.
[[gnu::always_inline]] inline long double Settled(long double result) {
    if (!(result >= 0.0L)) {
        result = result + pi;
    }
    return result;
}

template <typename Unit>
[[gnu::always_inline]] inline long double CentralAngle(long double a, long double b, long double c) {
    long double result;
    const long double s = a + b;
    if (c < s) {
        const long double p = a * a;
        const long double q = b * b;
        const long double n = p + q;
        const long double w = c * c;
        const long double num = n - w;
        const long double d = a * 2.0L;
        const long double den = d * b;
        const long double x = num / den;
        result = ArcCos<Unit>(x);
    } else {
        result = bigValue;
    }
    return Settled(result);
}

// The angle of pair i (radii[i] and radii[i + 1]) at central radius r.
template <typename Unit>
[[gnu::always_inline]] inline long double PairAngle(const long double* radii, int i, long double r) {
    const long double a = radii[i] + r;
    const long double b = radii[i + 1] + r;
    const long double c = radii[i] + radii[i + 1];
    return CentralAngle<Unit>(a, b, c);
}

// What a search leaves: the central radius, and the angle sum of its last
// iteration, which depends on every bit of the angles and on the order in
// which they were added.
struct SearchResult {
    long double centralRadius;
    long double angleSum;
};

// The search around the angle sum of one iteration. radii[1] to
// radii[ringSize + 1] hold the ring and the copy of its first radius.
template <typename AngleSum>
[[gnu::always_inline]] inline SearchResult Search(const long double* radii, int ringSize, AngleSum angleSum) {
    long double centralRadius = bigValue;
    long double step = centralRadius / 2.0L;
    long double sum = 0.0L;
    while (epsilon < step) {
        sum = angleSum(radii, ringSize, centralRadius);
        if (sum > twoPi) {
            centralRadius = centralRadius + step;
        } else {
            centralRadius = centralRadius - step;
        }
        step = step / 2.0L;
    }
    return {centralRadius, sum};
}

template <typename Unit = Fpatan>
SearchResult FindCentralRadius(const long double* radii, int ringSize) {
    return Search(radii, ringSize, [](const long double* r, int n, long double centralRadius) {
        long double angleSum = 0.0L;
        for (int i = 1; i <= n; ++i) {
            angleSum = angleSum + PairAngle<Unit>(r, i, centralRadius);
        }
        return angleSum;
    });
}

// Pairs in groups of G, each pair in two stages: its steps up to its
// partial arctangent, and the partial arctangent with what follows it. The
// first stages of the next group are placed before the second stages of
// the current one: fpatan is microcode that does not overlap with another
// fpatan, but does with the other steps, and the next group's first stages
// are the only steps that do not wait for it. Each pair takes its own
// roads, with the tests of the functions above, split where the partial
// arctangent falls.

enum class Road : uint8_t { Finished, BelowOne, AboveOne };

// A pair between its two stages: the argument of its partial arctangent
// (the magnitude of ArcTan's argument, below 1 or its reciprocal above 1)
// with the argument's sign, or the angle itself when no partial arctangent
// is needed.
struct PairInFlight {
    Road road;
    bool negative;
    long double value;
};

[[gnu::always_inline]] inline PairInFlight PairUpToArcTan(const long double* radii, int i, long double r) {
    const long double a = radii[i] + r;
    const long double b = radii[i + 1] + r;
    const long double c = radii[i] + radii[i + 1];
    // CentralAngle
    const long double aPlusB = a + b;
    if (!(c < aPlusB)) {
        return {Road::Finished, false, bigValue};
    }
    const long double p = a * a;
    const long double q = b * b;
    const long double n = p + q;
    const long double w = c * c;
    const long double num = n - w;
    const long double d = a * 2.0L;
    const long double den = d * b;
    const long double x = num / den;
    // ArcCos
    if (epsilon > __builtin_fabsl(x)) {
        return {Road::Finished, false, halfPi};
    }
    const long double t = x * x;
    const long double u = 1.0L - t;
    const long double v = u + epsilon;
    const long double s = Sqrt(v);
    const long double tangent = s / x;
    // ArcTan, its tests in the order that takes the common road first; only
    // one of them can hold.
    const long double magnitude = __builtin_fabsl(tangent);
    if (magnitude < LDBL_MIN) {
        return {Road::Finished, false, tangent};
    }
    const bool negative = tangent < 0.0L;
    if (magnitude < 1.0L) {
        return {Road::BelowOne, negative, magnitude};
    }
    if (magnitude == 1.0L) {
        return {Road::Finished, false, negative ? -quarterPi : quarterPi};
    }
    if (magnitude == __builtin_infl()) {
        return {Road::Finished, false, negative ? -halfPi : halfPi};
    }
    const long double reciprocal = 1.0L / magnitude;
    return {Road::AboveOne, negative, reciprocal};
}

// The pair's angle once its partial arctangent is there.
[[gnu::always_inline]] inline long double PairAngleFrom(const PairInFlight& pair, long double partial) {
    if (pair.road == Road::Finished) {
        return Settled(pair.value);
    }
    const long double angle = pair.road == Road::AboveOne ? halfPi - partial : partial;
    return Settled(pair.negative ? -angle : angle);
}

template <int G>
[[gnu::always_inline]] inline void GroupUpToArcTan(const long double* radii, int i, long double r,
                                                   PairInFlight (&group)[G]) {
    for (int g = 0; g < G; ++g) {
        group[g] = PairUpToArcTan(radii, i + g, r);
    }
}

// The second stages of a group, its angles added to angleSum in ring order.
template <int G>
[[gnu::always_inline]] inline long double AddGroupAngles(const PairInFlight (&group)[G], long double angleSum) {
    long double partial[G];
    for (int g = 0; g < G; ++g) {
        partial[g] = group[g].road == Road::Finished ? group[g].value : PartialArcTan(group[g].value);
    }
    for (int g = 0; g < G; ++g) {
        angleSum = angleSum + PairAngleFrom(group[g], partial[g]);
    }
    return angleSum;
}

// The pairs in groups of G; a ring whose size G does not divide ends with
// single pairs.
template <int G>
SearchResult FindCentralRadiusGrouped(const long double* radii, int ringSize) {
    return Search(radii, ringSize, [](const long double* r, int n, long double centralRadius) {
        long double angleSum = 0.0L;
        const int groups = n / G;
        if (groups > 0) {
            PairInFlight current[G];
            GroupUpToArcTan<G>(r, 1, centralRadius, current);
            for (int k = 1; k < groups; ++k) {
                PairInFlight next[G];
                GroupUpToArcTan<G>(r, 1 + k * G, centralRadius, next);
                angleSum = AddGroupAngles<G>(current, angleSum);
                for (int g = 0; g < G; ++g) {
                    current[g] = next[g];
                }
            }
            angleSum = AddGroupAngles<G>(current, angleSum);
        }
        for (int i = groups * G + 1; i <= n; ++i) {
            angleSum = angleSum + PairAngle<Fpatan>(r, i, centralRadius);
        }
        return angleSum;
    });
}

}  // namespace tolve::rawx87

#endif
