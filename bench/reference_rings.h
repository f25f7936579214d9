// Rings on which a bare-x87 reference must give FindCentralRadius's result
// bit for bit before it is timed: between them they take every road of
// CentralAngle, ArcCos and ArcTan, in groups whose pairs take the same road
// and in groups whose pairs do not, and ring sizes that no group size
// divides. Only rings on which the search ends normally: every radius
// positive, or all of them zero.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tolve::bench {

struct ReferenceRing {
    std::string name;
    std::vector<long double> radii;  // in ring order, without the copy of the first
};

inline ReferenceRing EqualRing(int size, long double radius, std::string name) {
    return {std::move(name), std::vector<long double>(static_cast<size_t>(size), radius)};
}

// Radii from 2^-10 to about 2^11, each exactly a long double.
inline ReferenceRing ScatteredRing(int size, uint64_t seed) {
    std::mt19937_64 random(seed);
    ReferenceRing ring{"scattered " + std::to_string(size) + " (seed " + std::to_string(seed) + ")", {}};
    for (int k = 0; k < size; ++k) {
        const uint64_t bits = random();
        const long double fraction = static_cast<long double>(bits & 0xFFFFF) / 1048576.0L;
        ring.radii.push_back(std::ldexp(1.0L + fraction, static_cast<int>((bits >> 20) % 22) - 10));
    }
    return ring;
}

inline std::vector<ReferenceRing> ReferenceRings() {
    std::vector<ReferenceRing> rings = {
        EqualRing(100, 1.0L, "100 unit circles"),
        EqualRing(6, 1.0L, "6 unit circles"),
        EqualRing(5, 1.0L, "5 unit circles"),
        // Every cosine below Epsilon in the last iteration: angles of HalfPi.
        EqualRing(4, 1.0L, "4 unit circles"),
        EqualRing(3, 1.0L, "3 unit circles"),
        EqualRing(3, 10.0L, "3 circles of 10"),
        // Radius plus estimate rounds back to the radius: no triangle.
        EqualRing(100, 1.0e11L, "100 circles of 1e11"),
        // With fewer than three circles the estimate falls to where the
        // radius plus the estimate rounds back to the radius.
        {"1e9", {1.0e9L}},
        {"1e9 1e9", {1.0e9L, 1.0e9L}},
        // Radii so far apart that, near the result, a pair inside a group of
        // three or four has c equal to a + b: no triangle.
        {"2^56 2^10 7*2^-38 3*2^8", {0x1p56L, 0x1p10L, 0x7p-38L, 0x3p8L}},
        {"2^-29 5*2^-5 3*2^49 7*2^7", {0x1p-29L, 0x5p-5L, 0x3p49L, 0x7p7L}},
        EqualRing(3, 0.0L, "3 circles of 0"),
        {"no circle", {}},
        {"1", {1.0L}},
        {"1 3", {1.0L, 3.0L}},
        // Obtuse angles (negative cosines) and arctangents above 1.
        {"1 2 3", {1.0L, 2.0L, 3.0L}},
        {"1 1000 1 1000 1 1000 1", {1.0L, 1000.0L, 1.0L, 1000.0L, 1.0L, 1000.0L, 1.0L}},
        {"0.01 5 7 0.5 100 1 2 3 4 0.25 9", {0.01L, 5.0L, 7.0L, 0.5L, 100.0L, 1.0L, 2.0L, 3.0L, 4.0L, 0.25L, 9.0L}},
    };
    for (const int size : {7, 13, 50, 99, 100}) {
        rings.push_back(ScatteredRing(size, 1000 + static_cast<uint64_t>(size)));
    }
    return rings;
}

}  // namespace tolve::bench
