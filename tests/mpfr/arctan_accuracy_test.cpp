// Arctangent accuracy against MPFR, for the software partial arctangent and
// for the x87 unit's fpatan, over random and consecutive arguments.
//
// Every result is compared with the arctangent of its argument to 200 bits
// (the error, in units of the last place of the exact value's binade) and
// with MPFR's correctly rounded 64-bit arctangent, denormals included. The
// arguments above 1 go the way the ArcTan routine takes them:
// HalfPi - PartialArcTan(1 / x), division and subtraction rounded Extended
// operations (the x87 unit's here; the software ones give the same bits).
//
// TOLVE_ATAN_COUNT sets the number of arguments per region.

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "host/x87_unit.h"
#include "runtime/software/soft_arithmetic.h"

namespace tolve {
namespace {

constexpr Extended HalfPi = Extended::FromFields(0x3FFF, 0xC90FDAA22168C235ull);
constexpr Extended QuarterPi = Extended::FromFields(0x3FFE, 0xC90FDAA22168C235ull);

constexpr int SmallestDenormalExponent = 1 - ExponentBias - 63;  // 2^-16445

uint64_t SampleCount() {
    const char* text = std::getenv("TOLVE_ATAN_COUNT");
    if (text != nullptr && *text != '\0') {
        const unsigned long long n = std::strtoull(text, nullptr, 10);
        if (n > 0) {
            return n;
        }
    }
    return 1000000;
}

class MpfrNumber {
public:
    explicit MpfrNumber(mpfr_prec_t precision) { mpfr_init2(value_, precision); }
    ~MpfrNumber() { mpfr_clear(value_); }
    MpfrNumber(const MpfrNumber&) = delete;
    MpfrNumber& operator=(const MpfrNumber&) = delete;
    mpfr_ptr get() { return value_; }

private:
    mpfr_t value_;
};

void SetExactly(mpfr_ptr target, Extended x) {
    const int field = x.ExponentField() == 0 ? 1 : x.ExponentField();
    mpfr_set_ui_2exp(target, x.Significand(), field - ExponentBias - 63, MPFR_RNDN);
    if (x.Sign()) {
        mpfr_neg(target, target, MPFR_RNDN);
    }
}

// The arctangent of one argument, exact to 200 bits and correctly rounded to
// the Extended format.
class ArcTanReference {
public:
    ArcTanReference() {
        // Extended's exponent range, so that MPFR rounds denormals as it does.
        mpfr_set_emin(SmallestDenormalExponent + 1);
        mpfr_set_emax(ExponentBias + 1);
    }

    void Set(Extended x) {
        SetExactly(argument_.get(), x);
        mpfr_atan(exact_.get(), argument_.get(), MPFR_RNDN);
        const int ternary = mpfr_atan(rounded_.get(), argument_.get(), MPFR_RNDN);
        mpfr_subnormalize(rounded_.get(), ternary, MPFR_RNDN);
        // The exact value lies in [2^(k-1), 2^k) with k its MPFR exponent.
        unitExponent_ = mpfr_get_exp(exact_.get()) - 1 - 63;
        if (unitExponent_ < SmallestDenormalExponent) {
            unitExponent_ = SmallestDenormalExponent;
        }
    }

    double UlpError(Extended y) {
        SetExactly(result_.get(), y);
        mpfr_sub(difference_.get(), result_.get(), exact_.get(), MPFR_RNDN);
        mpfr_abs(difference_.get(), difference_.get(), MPFR_RNDN);
        mpfr_mul_2si(difference_.get(), difference_.get(), -unitExponent_, MPFR_RNDN);
        return mpfr_get_d(difference_.get(), MPFR_RNDN);
    }

    bool CorrectlyRounded(Extended y) {
        SetExactly(result_.get(), y);
        return mpfr_equal_p(result_.get(), rounded_.get()) != 0;
    }

private:
    MpfrNumber argument_{64};
    MpfrNumber exact_{200};
    MpfrNumber rounded_{64};
    MpfrNumber result_{64};
    MpfrNumber difference_{200};
    mpfr_exp_t unitExponent_ = 0;
};

struct Tally {
    uint64_t count = 0;
    uint64_t correctlyRounded = 0;
    double maxUlp = 0;
    Extended worstArgument{};

    double CorrectShare() const { return count == 0 ? 0 : double(correctlyRounded) / count; }
};

// The arctangent the way ArcTan computes it for a positive x, with one
// arithmetic's partial arctangent.
using PartialArcTanRoute = std::function<Extended(Extended)>;

Extended SoftPartial(Extended x) { return soft::PartialArcTan(x).value; }
Extended X87Partial(Extended x) { return x87::PartialArcTan(x, One).value; }

Extended ThroughReciprocal(const PartialArcTanRoute& partial, Extended x) {
    const Extended reciprocal = x87::Divide(One, x).value;
    const Extended arcTanReciprocal = partial(reciprocal);
    return x87::Subtract(HalfPi, arcTanReciprocal).value;
}

Extended ArcTanOf(const PartialArcTanRoute& partial, Extended x) {
    if (x.ExponentField() < 0x3FFF) {
        return partial(x);
    }
    return ThroughReciprocal(partial, x);
}

struct RegionResult {
    Tally soft;
    Tally x87;
};

// The k-th argument of a region, k = 1..count.
using Sampler = std::function<Extended(std::mt19937_64&, uint64_t)>;

void Record(Tally& tally, ArcTanReference& reference, Extended x, Extended y) {
    ++tally.count;
    if (reference.CorrectlyRounded(y)) {
        ++tally.correctlyRounded;
    }
    const double error = reference.UlpError(y);
    if (error > tally.maxUlp) {
        tally.maxUlp = error;
        tally.worstArgument = x;
    }
}

void PrintTally(const char* arithmetic, const Tally& tally) {
    std::printf("    %-4s max %.4f ulp  %9.5f %% correctly rounded  (%llu of %llu; worst at %04X %016llX)\n",
                arithmetic, tally.maxUlp, 100.0 * tally.CorrectShare(),
                static_cast<unsigned long long>(tally.correctlyRounded),
                static_cast<unsigned long long>(tally.count), tally.worstArgument.SignExponent(),
                static_cast<unsigned long long>(tally.worstArgument.Significand()));
}

RegionResult MeasureRegion(const std::string& name, const Sampler& sample) {
    x87::Initialize();
    std::mt19937_64 random(0x7A11u + name.size());
    ArcTanReference reference;
    RegionResult result;
    const uint64_t count = SampleCount();
    for (uint64_t k = 1; k <= count; ++k) {
        const Extended x = sample(random, k);
        reference.Set(x);
        Record(result.soft, reference, x, ArcTanOf(SoftPartial, x));
        Record(result.x87, reference, x, ArcTanOf(X87Partial, x));
    }
    std::printf("  %s\n", name.c_str());
    PrintTally("soft", result.soft);
    PrintTally("x87", result.x87);
    std::fflush(stdout);
    return result;
}

Extended RandomWithExponentIn(std::mt19937_64& random, uint16_t lowest, uint16_t highest) {
    for (;;) {
        const uint16_t field = static_cast<uint16_t>(
            lowest + std::uniform_int_distribution<unsigned>(0, highest - lowest)(random));
        const uint64_t significand = field == 0 ? random() >> 1 : random() | IntegerBit;
        const Extended x = Extended::FromFields(field, significand);
        if (significand != 0 && !SameBits(x, One)) {
            return x;
        }
    }
}

// Below 1 the ArcTan routine is the partial arctangent itself: its error and
// rounding are the routine's own. Where the software result is correctly
// rounded no other result is closer, so its largest error cannot exceed the
// x87 unit's.
void ExpectDirectBranchAccuracy(const RegionResult& r) {
    EXPECT_LT(r.soft.maxUlp, 1.0);
    EXPECT_GE(r.soft.CorrectShare(), 0.999);
    EXPECT_LE(r.soft.maxUlp, r.x87.maxUlp);
    EXPECT_LE(r.x87.maxUlp, 2.0) << "the x87 unit's fpatan is off";
}

TEST(ArcTanAccuracy, BelowOneOverAllExponents) {
    const RegionResult r = MeasureRegion("x below 1, uniform in exponent 0000..3FFE",
                                         [](std::mt19937_64& random, uint64_t) {
                                             return RandomWithExponentIn(random, 0x0000, 0x3FFE);
                                         });
    ExpectDirectBranchAccuracy(r);
}

// Exponents where the result is not x itself: 2^-40 <= x < 1.
TEST(ArcTanAccuracy, BelowOneOverWorkingExponents) {
    const RegionResult r = MeasureRegion("x below 1, uniform in exponent 3FD6..3FFE",
                                         [](std::mt19937_64& random, uint64_t) {
                                             return RandomWithExponentIn(random, 0x3FD6, 0x3FFE);
                                         });
    ExpectDirectBranchAccuracy(r);
}

TEST(ArcTanAccuracy, BelowOneFromOneHalf) {
    const RegionResult r = MeasureRegion("x uniform in [0.5, 1)",
                                         [](std::mt19937_64& random, uint64_t) {
                                             return RandomWithExponentIn(random, 0x3FFE, 0x3FFE);
                                         });
    ExpectDirectBranchAccuracy(r);
}

// Consecutive arguments below the branch point: 1 - k 2^-64.
TEST(ArcTanAccuracy, BelowOneNextToIt) {
    const RegionResult r = MeasureRegion("x = 1 - k 2^-64, k = 1, 2, ...",
                                         [](std::mt19937_64&, uint64_t k) {
                                             return Extended::FromFields(0x3FFE, ~uint64_t{0} - (k - 1));
                                         });
    ExpectDirectBranchAccuracy(r);
}

// Above 1 the rounded division and subtraction add errors of their own, the
// same for both arithmetics: the quotient's half unit (up to 0.35 unit of the
// result), HalfPi's 0.23 unit of its own binade (up to 0.46 of the result's)
// and the difference's half unit; with the partial arctangent's half unit the
// bound is 1.81 units. Below 1 a correctly rounded partial arctangent is never
// further off than the x87 unit's; here a different partial result can round
// either way in the subtraction, hence the small margin.
void ExpectReciprocalBranchAccuracy(const RegionResult& r) {
    EXPECT_LE(r.soft.maxUlp, 1.81);
    EXPECT_LE(r.soft.maxUlp, r.x87.maxUlp + 0.05);
    EXPECT_LE(r.x87.maxUlp, 3.0) << "the x87 unit's fpatan is off";
}

TEST(ArcTanAccuracy, AboveOneOverAllExponents) {
    const RegionResult r = MeasureRegion("x above 1, uniform in exponent 3FFF..7FFE",
                                         [](std::mt19937_64& random, uint64_t) {
                                             return RandomWithExponentIn(random, 0x3FFF, 0x7FFE);
                                         });
    ExpectReciprocalBranchAccuracy(r);
}

// Exponents where the result is not HalfPi itself: 1 < x < 2^65.
TEST(ArcTanAccuracy, AboveOneOverWorkingExponents) {
    const RegionResult r = MeasureRegion("x above 1, uniform in exponent 3FFF..4040",
                                         [](std::mt19937_64& random, uint64_t) {
                                             return RandomWithExponentIn(random, 0x3FFF, 0x4040);
                                         });
    ExpectReciprocalBranchAccuracy(r);
}

TEST(ArcTanAccuracy, AboveOneToTwo) {
    const RegionResult r = MeasureRegion("x uniform in (1, 2)",
                                         [](std::mt19937_64& random, uint64_t) {
                                             return RandomWithExponentIn(random, 0x3FFF, 0x3FFF);
                                         });
    ExpectReciprocalBranchAccuracy(r);
}

// Consecutive arguments above the branch point: 1 + k 2^-63.
TEST(ArcTanAccuracy, AboveOneNextToIt) {
    const RegionResult r = MeasureRegion("x = 1 + k 2^-63, k = 1, 2, ...",
                                         [](std::mt19937_64&, uint64_t k) {
                                             return Extended::FromFields(0x3FFF, IntegerBit + k);
                                         });
    ExpectReciprocalBranchAccuracy(r);
}

// Signed distance in units of the last place between two positive values of
// one binade.
int64_t UnitsApart(Extended a, Extended b) {
    EXPECT_EQ(a.SignExponent(), b.SignExponent());
    return static_cast<int64_t>(a.Significand() - b.Significand());
}

// The two branches meet at 1 without a jump: the arctangents of the
// neighbours of 1 lie next to the stored pi/4 on either side.
TEST(ArcTanBranchPoint, NeighboursOfOneMeetStoredQuarterPi) {
    x87::Initialize();
    const Extended below = Extended::FromFields(0x3FFE, ~uint64_t{0});   // 1 - 2^-64
    const Extended above = Extended::FromFields(0x3FFF, IntegerBit + 1);  // 1 + 2^-63
    for (const auto& [name, partial] : {std::pair<const char*, PartialArcTanRoute>{"soft", SoftPartial},
                                        std::pair<const char*, PartialArcTanRoute>{"x87", X87Partial}}) {
        SCOPED_TRACE(name);
        const int64_t belowApart = UnitsApart(ArcTanOf(partial, below), QuarterPi);
        const int64_t aboveApart = UnitsApart(ArcTanOf(partial, above), QuarterPi);
        std::printf("  %-4s arctan(1 - 2^-64) is pi/4 %+lld ulp, arctan(1 + 2^-63) is pi/4 %+lld ulp\n",
                    name, static_cast<long long>(belowApart), static_cast<long long>(aboveApart));
        EXPECT_LE(belowApart, 0);
        EXPECT_GE(belowApart, -2);
        EXPECT_GE(aboveApart, 0);
        EXPECT_LE(aboveApart, 2);
    }
}

}  // namespace
}  // namespace tolve
