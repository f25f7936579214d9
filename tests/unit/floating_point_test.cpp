// The floating-point environment under both arithmetics: which exceptions
// end the program and with which error number, where, and what the
// arithmetic looks like afterwards.
#include "runtime/floating_point.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/run_errors.h"
#include "runtime/arithmetic.h"
#include "runtime/error_location.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/support/program_end.h"
#include "tests/unit/decimal_text.h"

#if TOLVE_HAS_X87
#include "host/x87_unit.h"
#endif

namespace tolve {
namespace {

using testing::Arithmetic;
using testing::Decimal;

// Each test in the fixture runs once per arithmetic. The choice is made again after the test as
// well as before it, since several tests end the program on purpose or change the control word,
// and the next test must not depend on what they left.
class FloatingPointTest : public ::testing::TestWithParam<Arithmetic> {
protected:
    void SetUp() override { testing::UseArithmetic(GetParam()); }
    void TearDown() override { testing::UseArithmetic(GetParam()); }
};

// An operation that must end the program, with the error number expected both as the status and as
// the exit code.
struct Faulting {
    const char* name;
    std::function<void()> operation;
    uint16_t error;
};

// The operations discard their results, because only the exception matters. 0 / 0 counts as
// invalid and not as a division by zero, and the signs of the dividend and of the zero make no
// difference to the number.
TEST_P(FloatingPointTest, UnmaskedExceptionsEndTheProgramWithTheirNumber) {
    using namespace runerror;
    const Faulting cases[] = {
        {"1 / 0", [] { Divide(One, PositiveZero); }, DivisionByZero},
        {"-1 / 0", [] { Divide(Negated(One), PositiveZero); }, DivisionByZero},
        {"1 / -0", [] { Divide(One, NegativeZero); }, DivisionByZero},
        {"0 / 0", [] { Divide(PositiveZero, PositiveZero); }, InvalidOperation},
        {"Sqrt(-1)", [] { Sqrt(Negated(One)); }, InvalidOperation},
        {"Sqrt(-inf)", [] { Sqrt(NegativeInfinity); }, InvalidOperation},
        {"inf - inf", [] { Subtract(PositiveInfinity, PositiveInfinity); }, InvalidOperation},
        {"0 * inf", [] { Multiply(PositiveZero, PositiveInfinity); }, InvalidOperation},
        {"inf / inf", [] { Divide(PositiveInfinity, NegativeInfinity); }, InvalidOperation},
        {"a comparison with a NaN", [] { Compare(DefaultNaN, One); }, InvalidOperation},
        {"1e4000 * 1e4000", [] { Multiply(Decimal("1e4000"), Decimal("1e4000")); }, FloatingPointOverflow},
        {"-1e4000 * 1e4000", [] { Multiply(Decimal("-1e4000"), Decimal("1e4000")); }, FloatingPointOverflow},
        {"1e4000 / 1e-4000", [] { Divide(Decimal("1e4000"), Decimal("1e-4000")); }, FloatingPointOverflow},
        {"largest + largest", [] {
             // The highest finite exponent field with every significand bit set. Doubling it would
             // need field 0x7FFF, which belongs to infinities and NaNs, so the sum overflows.
             const Extended largest = Extended::FromFields(0x7FFE, ~0ull);
             Add(largest, largest);
         }, FloatingPointOverflow},
    };
    for (const Faulting& fault : cases) {
        const testing::ProgramEnd end = testing::CatchProgramEnd(fault.operation);
        EXPECT_TRUE(end.ended) << fault.name;
        EXPECT_EQ(end.status, fault.error) << fault.name;
        EXPECT_EQ(end.exitCode, fault.error) << fault.name;
        // The caught end has disturbed the floating-point state, so the arithmetic is chosen
        // afresh before the next case.
        testing::UseArithmetic(GetParam());
    }
}

// An operation that must return normally, with the exact bits it must return.
struct Delivered {
    const char* name;
    std::function<Extended()> operation;
    Extended expected;
};

TEST_P(FloatingPointTest, MaskedAndHarmlessCasesDeliverTheirResult) {
    // Exponent fields 0 and 1 share one scale, so half of this value is field 0 with the
    // significand shifted right by one bit. That quotient is exact although it is a denormal.
    const Extended smallestNormal = Extended::FromFields(0x0001, IntegerBit);
    const Delivered cases[] = {
        {"Sqrt(-0)", [] { return Sqrt(NegativeZero); }, NegativeZero},
        {"Sqrt(+0)", [] { return Sqrt(PositiveZero); }, PositiveZero},
        {"Sqrt(4)", [] { return Sqrt(Decimal("4")); }, Two},
        {"Sqrt(+inf)", [] { return Sqrt(PositiveInfinity); }, PositiveInfinity},
        {"1e-4000 * 1e-4000", [] { return Multiply(Decimal("1e-4000"), Decimal("1e-4000")); }, PositiveZero},
        {"-1e-4000 * 1e-4000", [] { return Multiply(Decimal("-1e-4000"), Decimal("1e-4000")); }, NegativeZero},
        // Underflow to a denormal: half the smallest normal number.
        {"smallest normal / 2", [=] { return Divide(smallestNormal, Two); },
         Extended::FromFields(0x0000, IntegerBit >> 1)},
        // Inexact: 1/3 rounded to the 64-bit significand.
        {"1 / 3", [] { return Divide(One, Decimal("3")); }, Extended::FromFields(0x3FFD, 0xAAAAAAAAAAAAAAABull)},
        {"inf + 1", [] { return Add(PositiveInfinity, One); }, PositiveInfinity},
        {"1 / inf", [] { return Divide(One, PositiveInfinity); }, PositiveZero},
    };
    for (const Delivered& delivered : cases) {
        // None of the expected results is a NaN, so an operation that ends before assigning fails
        // the comparison too instead of passing on an old value.
        Extended result = DefaultNaN;
        const testing::ProgramEnd end = testing::CatchProgramEnd([&] { result = delivered.operation(); });
        EXPECT_FALSE(end.ended) << delivered.name << " ended with " << end.exitCode;
        // The comparison is by bits because a numeric one takes -0 and +0 as equal, and the cases
        // Sqrt(-0) and -1e-4000 * 1e-4000 are there for the sign of their zero.
        EXPECT_TRUE(SameBits(result, delivered.expected))
            << delivered.name << ": " << std::hex << result.SignExponent() << " " << result.Significand();
        testing::UseArithmetic(GetParam());
    }
}

// Constant operands must still be computed at run time by the arithmetic:
// a product folded by the compiler would lose its exception, one done in
// double precision would lose bits.
TEST_P(FloatingPointTest, ConstantOperandsAreComputedAtRunTime) {
    // The value is 2^12289, as 0x7000 - 0x3FFF = 12289. Its square, 2^24578, lies far beyond the
    // largest exponent, 16383. Static storage lets the lambdas below use these constants without a
    // capture.
    static constexpr Extended Huge = Extended::FromFields(0x7000, IntegerBit);
    static constexpr Extended Three = Extended::FromFields(0x4000, 0xC000000000000000ull);
    // The last place of 1 is worth 2^-63, so this is exactly half of it.
    static constexpr Extended HalfUnit = Extended::FromFields(0x3FFF - 64, IntegerBit);  // 2^-64
    const testing::ProgramEnd overflow = testing::CatchProgramEnd([] { Multiply(Huge, Huge); });
    EXPECT_EQ(overflow.exitCode, runerror::FloatingPointOverflow);
    testing::UseArithmetic(GetParam());
    const testing::ProgramEnd zeroDivide = testing::CatchProgramEnd([] { Divide(Three, PositiveZero); });
    EXPECT_EQ(zeroDivide.exitCode, runerror::DivisionByZero);
    testing::UseArithmetic(GetParam());

    EXPECT_TRUE(SameBits(Divide(One, Three), Extended::FromFields(0x3FFD, 0xAAAAAAAAAAAAAAABull)));
    // 1 + 2^-64 is a tie and goes to the even 1; 1 + 3 * 2^-65 rounds up.
    EXPECT_TRUE(SameBits(Add(One, HalfUnit), One));
    // 1.5 * 2^-64 is more than half a unit in the last place, so the sum becomes 1 + 2^-63, the
    // significand with its lowest bit set. A 53-bit significand would lose that bit and give 1.
    EXPECT_TRUE(SameBits(Add(One, Multiply(HalfUnit, Decimal("1.5"))), Extended::FromFields(0x3FFF, IntegerBit | 1)));
    // 3 * 3 = 9 = 1.125 * 2^3, hence exponent field 0x3FFF + 3 and significand 0x9000000000000000,
    // with no rounding.
    EXPECT_TRUE(SameBits(Multiply(Three, Three), Extended::FromFields(0x4002, 0x9000000000000000ull)));
}

TEST_P(FloatingPointTest, TheLocationIsTheFailingOperations) {
    CodeSite site;
    const testing::ProgramEnd end = testing::CatchProgramEnd([&] {
        const Extended ratio = Divide(One, Decimal("4"));  // succeeds
        // Keep both statements on one line: the site taken here has to yield the same location as
        // the division beside it.
        site = CodeSite::current(); Divide(ratio, PositiveZero);  // fails
    });
    // Without a program end there is no location to compare, so the test stops here.
    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.exitCode, runerror::DivisionByZero);
    const ErrorLocation expected = LocationOf(site);
    EXPECT_EQ(end.location.segment, expected.segment);
    EXPECT_EQ(end.location.offset, expected.offset);
    EXPECT_TRUE(end.standardOutput.starts_with("Runtime error 200 at ")) << end.standardOutput;
}

TEST_P(FloatingPointTest, AFaultResetsTheArithmetic) {
    // Read before the fault, so that the later checks compare against the word that was in force
    // at the start.
    const uint16_t defaultWord = floatingPoint.defaultControlWord;
    testing::CatchProgramEnd([] {
        LoadControlWord(controlword::Conversion);
        // The default word has to be back before the square root, because under the conversion
        // word the invalid operation would be masked and nothing would end.
        LoadControlWord(floatingPoint.defaultControlWord);
        Divide(One, Decimal("3"));  // leaves the precision flag
        Sqrt(Negated(Two));
    });
    EXPECT_EQ(floatingPoint.controlWord, defaultWord);
    EXPECT_EQ(ExceptionFlags(), 0);
#if TOLVE_HAS_X87
    if (GetParam() == Arithmetic::Coprocessor) {
        EXPECT_EQ(x87::Flags(), 0);
        // The mask 0x0F3F keeps the exception masks (bits 0 to 5), the precision (8 and 9) and the
        // rounding (10 and 11). The unit itself runs with every exception masked, whatever the
        // program's word says, so a default word of 0x1332 is expected there as 0x033F.
        EXPECT_EQ(x87::ControlWord() & 0x0F3F, (defaultWord | fpflag::All) & 0x0F3F);
    }
#endif
    // And the arithmetic goes on as before.
    EXPECT_TRUE(SameBits(Sqrt(Decimal("4")), Two));
}

TEST_P(FloatingPointTest, MaskedExceptionsAreOnlyRecorded) {
    ClearExceptionFlags();
    Divide(One, Decimal("3"));
    EXPECT_EQ(ExceptionFlags() & fpflag::Precision, fpflag::Precision);
    const Extended smallestNormal = Extended::FromFields(0x0001, IntegerBit);
    // Underflow is signalled when the tiny result is also inexact.
    Divide(smallestNormal, Decimal("3"));
    EXPECT_EQ(ExceptionFlags() & fpflag::Underflow, fpflag::Underflow);
    // Flags stay set until they are cleared. Without this step those of the two divisions would
    // remain, and the last check could not show that the exact sum 1 + 1 raises none.
    ClearExceptionFlags();
    EXPECT_EQ(ExceptionFlags(), 0);
    EXPECT_TRUE(SameBits(Add(One, One), Two));
    EXPECT_EQ(ExceptionFlags(), 0);
}

TEST_P(FloatingPointTest, UnderTheConversionWordNothingEndsTheProgram) {
    // Converted beforehand, so that only the three operations under test run between loading the
    // conversion word and reading the flags.
    const Extended big = Decimal("1e4000");
    Extended results[3]{};
    uint8_t flags = 0;
    const testing::ProgramEnd end = testing::CatchProgramEnd([&] {
        LoadControlWord(controlword::Conversion);
        results[0] = Divide(One, PositiveZero);
        results[1] = Divide(PositiveZero, PositiveZero);
        results[2] = Multiply(big, big);
        // The order matters: the flags are copied before they are cleared, and cleared before the
        // default word returns, so that no recorded exception is still pending under a word that
        // would end the program for it.
        flags = ExceptionFlags();
        ClearExceptionFlags();
        LoadControlWord(floatingPoint.defaultControlWord);
    });
    EXPECT_FALSE(end.ended);
    EXPECT_TRUE(SameBits(results[0], PositiveInfinity));
    EXPECT_EQ(results[1].ExponentField(), MaxExponentField);
    // With the highest exponent field, a significand of just the integer bit means infinity;
    // anything else here is a NaN. The exact NaN is left open.
    EXPECT_NE(results[1].Significand(), IntegerBit);
    EXPECT_TRUE(SameBits(results[2], PositiveInfinity));
    const uint8_t expected = fpflag::Invalid | fpflag::ZeroDivide | fpflag::Overflow;
    // Only these three flags are required. Others may be set as well, such as precision, which
    // accompanies a masked overflow.
    EXPECT_EQ(flags & expected, expected);
}

TEST_P(FloatingPointTest, ANumberConversionRestoresTheCallersWord) {
    const uint16_t defaultWord = floatingPoint.defaultControlWord;
    const testing::ProgramEnd end = testing::CatchProgramEnd([] {
        ParseReal("1e4000", 6);
        // The value is beyond the range of an Extended, yet the conversion must return without
        // ending the program. The second argument is the length of the text.
        ParseReal("1e99999", 7);
        FormatReal(Decimal("1e4000"), 2);
    });
    EXPECT_FALSE(end.ended);
    EXPECT_EQ(StoreControlWord(), defaultWord);
    EXPECT_EQ(ExceptionFlags(), 0);
#if TOLVE_HAS_X87
    if (GetParam() == Arithmetic::Coprocessor) {
        EXPECT_EQ(x87::ControlWord() & 0x0F3F, (defaultWord | fpflag::All) & 0x0F3F);
    }
#endif
    // No flag left behind by the conversions ends the next operation.
    EXPECT_TRUE(SameBits(Add(One, One), Two));
}

INSTANTIATE_TEST_SUITE_P(BothArithmetics, FloatingPointTest,
                         ::testing::Values(Arithmetic::Coprocessor, Arithmetic::Software),
                         [](const auto& info) { return testing::ArithmeticName(info.param); });

// When several exceptions are unmasked at once, one number has to be chosen: zero divide with
// overflow gives DivisionByZero, for example. Precision never displaces another exception in these
// cases, and on its own it gives InvalidOperation.
TEST(FloatingPointErrorNumber, InvalidBeforeZeroDivideBeforeOverflowBeforeUnderflow) {
    struct Case {
        uint8_t unmasked;
        uint16_t error;
    };
    using namespace runerror;
    const Case cases[] = {
        {fpflag::Invalid, InvalidOperation},
        {fpflag::ZeroDivide, DivisionByZero},
        {fpflag::Overflow, FloatingPointOverflow},
        {fpflag::Underflow, FloatingPointUnderflow},
        {fpflag::Precision, InvalidOperation},
        {fpflag::Invalid | fpflag::ZeroDivide | fpflag::Overflow, InvalidOperation},
        {fpflag::ZeroDivide | fpflag::Overflow, DivisionByZero},
        {fpflag::Overflow | fpflag::Precision, FloatingPointOverflow},
        {fpflag::Overflow | fpflag::Underflow, FloatingPointOverflow},
        {fpflag::Underflow | fpflag::Precision, FloatingPointUnderflow},
        {fpflag::Invalid | fpflag::Precision, InvalidOperation},
    };
    for (const Case& c : cases) {
        // The braces widen the byte to an int, since a uint8_t would be printed as a character.
        EXPECT_EQ(FloatingPointErrorNumber(c.unmasked), c.error) << int{c.unmasked};
    }
}

}  // namespace
}  // namespace tolve
