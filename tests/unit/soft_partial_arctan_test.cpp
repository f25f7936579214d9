// The software partial arctangent at the edges of its roads: the arguments
// where it hands back x itself, the switch to the series at 2^-32, the switch
// to the table at 1/256, table steps and the midpoints between them, and the
// end of its domain. Expected values are the correctly rounded arctangents
// (computed with MPFR at 200 bits).

#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/software/soft_arithmetic.h"

namespace tolve {
namespace {

struct ArcTanCase {
    const char* name;
    Extended x;
    Extended expected;
    uint8_t flags;
};

constexpr Extended E(uint16_t signExponent, uint64_t significand) {
    return Extended::FromFields(signExponent, significand);
}

class SoftPartialArcTanCases : public ::testing::TestWithParam<ArcTanCase> {};

TEST_P(SoftPartialArcTanCases, GivesExpectedBitsAndFlags) {
    const ArcTanCase& c = GetParam();
    const FpOutcome result = soft::PartialArcTan(c.x);
    EXPECT_EQ(result.value.SignExponent(), c.expected.SignExponent());
    EXPECT_EQ(result.value.Significand(), c.expected.Significand());
    EXPECT_EQ(result.flags, c.flags);
}

// Below 2^-32 the arctangent rounds to x; denormals stay as they are and
// never raise the denormal flag.
INSTANTIATE_TEST_SUITE_P(
    ResultIsX, SoftPartialArcTanCases,
    ::testing::Values(
        ArcTanCase{"SmallestDenormal", E(0x0000, 1), E(0x0000, 1), fpflag::Precision},
        ArcTanCase{"LargestDenormal", E(0x0000, 0x7FFFFFFFFFFFFFFFull), E(0x0000, 0x7FFFFFFFFFFFFFFFull),
                   fpflag::Precision},
        ArcTanCase{"PseudoDenormalComesBackNormal", E(0x0000, 0x8000000000000000ull),
                   E(0x0001, 0x8000000000000000ull), fpflag::Precision},
        ArcTanCase{"SmallestNormal", E(0x0001, 0x8000000000000000ull), E(0x0001, 0x8000000000000000ull),
                   fpflag::Precision},
        ArcTanCase{"TwoToMinus33", E(0x3FDE, 0x8000000000000000ull), E(0x3FDE, 0x8000000000000000ull),
                   fpflag::Precision},
        ArcTanCase{"JustBelowTwoToMinus32", E(0x3FDE, 0xFFFFFFFFFFFFFFFFull),
                   E(0x3FDE, 0xFFFFFFFFFFFFFFFFull), fpflag::Precision},
        ArcTanCase{"NegativeDenormal", E(0x8000, 0x123456789ull), E(0x8000, 0x123456789ull),
                   fpflag::Precision}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Series, SoftPartialArcTanCases,
    ::testing::Values(
        // x^3/3 is a third of the unit below 2^-32: still x.
        ArcTanCase{"TwoToMinus32", E(0x3FDF, 0x8000000000000000ull), E(0x3FDF, 0x8000000000000000ull),
                   fpflag::Precision},
        // Here it is four thirds of the unit: one below x.
        ArcTanCase{"JustBelowTwoToMinus31", E(0x3FDF, 0xFFFFFFFFFFFFFFFFull),
                   E(0x3FDF, 0xFFFFFFFFFFFFFFFEull), fpflag::Precision},
        ArcTanCase{"JustBelowOneIn256", E(0x3FF6, 0xFFFFFFFFFFFFFFFFull), E(0x3FF6, 0xFFFFAAAADDDDB94Bull),
                   fpflag::Precision}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    TableSteps, SoftPartialArcTanCases,
    ::testing::Values(
        // 1/256 lies halfway between the steps 0 and 1/128, at the farthest
        // reach of the first one.
        ArcTanCase{"OneIn256", E(0x3FF7, 0x8000000000000000ull), E(0x3FF6, 0xFFFFAAAADDDDB94Cull),
                   fpflag::Precision},
        ArcTanCase{"MidwayBetweenSteps1And2", E(0x3FF8, 0xC000000000000000ull),
                   E(0x3FF8, 0xBFFDC00C26184D1Bull), fpflag::Precision},
        ArcTanCase{"OnStep20", E(0x3FFC, 0xA000000000000000ull), E(0x3FFC, 0x9EB77746331362C3ull),
                   fpflag::Precision},
        ArcTanCase{"OneHalf", E(0x3FFE, 0x8000000000000000ull), E(0x3FFD, 0xED63382B0DDA7B45ull),
                   fpflag::Precision},
        ArcTanCase{"NegativeOneHalf", E(0xBFFE, 0x8000000000000000ull), E(0xBFFD, 0xED63382B0DDA7B45ull),
                   fpflag::Precision},
        // One below the stored pi/4 (which is rounded up).
        ArcTanCase{"JustBelowOne", E(0x3FFE, 0xFFFFFFFFFFFFFFFFull), E(0x3FFE, 0xC90FDAA22168C234ull),
                   fpflag::Precision}),
    [](const auto& info) { return info.param.name; });

// Zeros are exact; what lies outside the domain is an invalid operation.
INSTANTIATE_TEST_SUITE_P(
    DomainEdges, SoftPartialArcTanCases,
    ::testing::Values(ArcTanCase{"PositiveZero", PositiveZero, PositiveZero, 0},
                    ArcTanCase{"NegativeZero", NegativeZero, NegativeZero, 0},
                    ArcTanCase{"One", One, DefaultNaN, fpflag::Invalid},
                    ArcTanCase{"Two", Two, DefaultNaN, fpflag::Invalid},
                    ArcTanCase{"Infinity", PositiveInfinity, DefaultNaN, fpflag::Invalid},
                    ArcTanCase{"QuietNaN", E(0x7FFF, 0xC000000000000001ull), DefaultNaN, fpflag::Invalid}),
    [](const auto& info) { return info.param.name; });

// Neighbours of a positive normal number.
Extended NextUp(Extended x) {
    return x.Significand() == ~uint64_t{0} ? E(static_cast<uint16_t>(x.SignExponent() + 1), IntegerBit)
                                         : E(x.SignExponent(), x.Significand() + 1);
}

Extended NextDown(Extended x) {
    return x.Significand() == IntegerBit ? E(static_cast<uint16_t>(x.SignExponent() - 1), ~uint64_t{0})
                                       : E(x.SignExponent(), x.Significand() - 1);
}

bool NotBelow(Extended a, Extended b) {
    return a.SignExponent() > b.SignExponent() ||
           (a.SignExponent() == b.SignExponent() && a.Significand() >= b.Significand());
}

// The arctangent rises with x, also where the roads and the table steps
// change hands.
TEST(SoftPartialArcTan, RisesAcrossRoadAndStepBoundaries) {
    const Extended boundaries[] = {
        E(0x3FDF, 0x8000000000000000ull),  // 2^-32
        E(0x3FF7, 0x8000000000000000ull),  // 1/256
        E(0x3FF8, 0xC000000000000000ull),  // 3/256
        E(0x3FFC, 0xA000000000000000ull),  // 20/128
        E(0x3FFE, 0xFF00000000000000ull),  // 255/256
    };
    for (const Extended boundary : boundaries) {
        Extended x = boundary;
        for (int k = 0; k < 64; ++k) {
            x = NextDown(x);
        }
        Extended previous = soft::PartialArcTan(x).value;
        for (int k = 0; k < 128; ++k) {
            x = NextUp(x);
            const Extended current = soft::PartialArcTan(x).value;
            EXPECT_TRUE(NotBelow(current, previous))
                << std::hex << x.SignExponent() << " " << x.Significand();
            previous = current;
        }
    }
}

}  // namespace
}  // namespace tolve
