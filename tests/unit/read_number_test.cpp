// ReadInteger and ReadReal over a channel: how tokens are cut from the
// bytes of a file, and what the readers leave in IoResult.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/run_errors.h"
#include "runtime/io_result.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/support/scripted_files.h"
#include "textio/number_input.h"

namespace tolve {
namespace {

using testing::Arithmetic;
// The scripted files' calls, by a name of their own: the host's are FileCall.
using ScriptedCall = testing::FileCall;
using testing::ScriptedFiles;

class ReadNumberTest : public ::testing::TestWithParam<Arithmetic> {
protected:
    void SetUp() override { testing::UseArithmetic(GetParam()); }
    void TearDown() override {
        files.reset();
        IoResult = 0;
    }

    // Fresh memory files with `bytes` as the file to read, and no failure
    // scripted yet.
    void Open(const std::string& bytes) {
        IoResult = 0;
        files.emplace();
        testing::OpenInputFile(*files, Input, bytes);
    }
    static uint8_t NextByte() { return Input.buffer[Input.position]; }

    std::optional<ScriptedFiles> files;
};

Extended Real(const char* text) { return ParseReal(text, std::char_traits<char>::length(text)).value; }

TEST_P(ReadNumberTest, EveryByteUpTo32ButCtrlZIsABlank) {
    std::string blanks;
    for (int byte = 0; byte <= 32; ++byte) {
        if (byte != CtrlZ) {
            blanks += static_cast<char>(byte);
        }
    }
    Open(blanks + "9" + blanks + "-2.5" + blanks);
    EXPECT_EQ(ReadInteger(Input), 9);
    EXPECT_EQ(NextByte(), 0) << "the blank after a token stays for the next read";
    EXPECT_TRUE(SameBits(ReadReal(Input), Real("-2.5")));
    EXPECT_EQ(ReadInteger(Input), 0);
    EXPECT_EQ(IoResult, 0);
}

TEST_P(ReadNumberTest, TheLastTokenNeedsNoLineEnd) {
    Open("12 7.5");
    EXPECT_EQ(ReadInteger(Input), 12);
    EXPECT_TRUE(SameBits(ReadReal(Input), Real("7.5")));
    EXPECT_EQ(IoResult, 0);
}

TEST_P(ReadNumberTest, EndOfDataReadsAsZeroWithoutFailure) {
    Open("");
    EXPECT_EQ(ReadInteger(Input), 0);
    EXPECT_TRUE(SameBits(ReadReal(Input), PositiveZero));
    Open(" \r\n\t ");
    EXPECT_TRUE(SameBits(ReadReal(Input), PositiveZero));
    EXPECT_EQ(ReadInteger(Input), 0);
    EXPECT_EQ(IoResult, 0);
}

TEST_P(ReadNumberTest, CtrlZEndsTheDataAndIsNeverConsumed) {
    Open("4 \x1a 5 6");
    EXPECT_EQ(ReadInteger(Input), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadInteger(Input), 0);
        EXPECT_TRUE(SameBits(ReadReal(Input), PositiveZero));
        EXPECT_EQ(NextByte(), CtrlZ);
    }
    EXPECT_EQ(IoResult, 0);

    Open("1.5\x1a" "7");
    EXPECT_TRUE(SameBits(ReadReal(Input), Real("1.5"))) << "a Ctrl-Z right behind a token ends it";
    EXPECT_EQ(ReadInteger(Input), 0);
    EXPECT_EQ(IoResult, 0);
}

TEST_P(ReadNumberTest, ThirtyThreeDigitsAreTwoIntegerTokens) {
    Open(std::string(32, '0') + "5");
    EXPECT_EQ(ReadInteger(Input), 0);
    EXPECT_EQ(NextByte(), '5') << "the 33rd byte stays unread";
    EXPECT_EQ(ReadInteger(Input), 5);
    EXPECT_EQ(IoResult, 0);

    Open(std::string(32, '1') + "7 8");
    EXPECT_EQ(ReadInteger(Input), 0);
    EXPECT_EQ(IoResult, runerror::InvalidNumber) << "32 nonzero digits overflow";
    EXPECT_EQ(NextByte(), '7');
    IoResult = 0;
    EXPECT_EQ(ReadInteger(Input), 7);
    EXPECT_EQ(ReadInteger(Input), 8);
}

TEST_P(ReadNumberTest, SixtyFiveBytesAreTwoRealTokens) {
    std::string first(64, '0');
    first[0] = '1';
    Open(first + "5");
    EXPECT_TRUE(SameBits(ReadReal(Input), Real(first.c_str())));
    EXPECT_EQ(IoResult, 0);
    EXPECT_TRUE(SameBits(ReadReal(Input), Real("5")));

    Open(std::string(64, '2') + "e5");
    EXPECT_TRUE(SameBits(ReadReal(Input), Real(std::string(64, '2').c_str())));
    EXPECT_EQ(IoResult, 0);
    EXPECT_TRUE(SameBits(ReadReal(Input), PositiveZero)) << "e5 on its own is no number";
    EXPECT_EQ(IoResult, runerror::InvalidNumber);
}

TEST_P(ReadNumberTest, ATokenAcrossTwoBlocksIsOneToken) {
    for (size_t start = 120; start < 128; ++start) {
        Open(std::string(start, ' ') + "12345678 2.675");
        EXPECT_EQ(ReadInteger(Input), 12345678) << start;
        EXPECT_EQ(files->Count(ScriptedCall::Read), 2) << start;
    }
    Open(std::string(125, '\n') + "2.675e-1 3");
    EXPECT_TRUE(SameBits(ReadReal(Input), Real("2.675e-1")));
    EXPECT_EQ(ReadInteger(Input), 3);
    EXPECT_EQ(IoResult, 0);
}

TEST_P(ReadNumberTest, AByteAbove127IsATokenByteThatMakesItInvalid) {
    const char* const inputs[] = {("\xA0" "5"), "5\xA0", "\xFF", "1.5\x80"};
    for (const char* input : inputs) {
        Open(input);
        EXPECT_EQ(ReadInteger(Input), 0);
        EXPECT_EQ(IoResult, runerror::InvalidNumber);
        IoResult = 0;
        Open(input);
        EXPECT_TRUE(SameBits(ReadReal(Input), PositiveZero));
        EXPECT_EQ(IoResult, runerror::InvalidNumber);
        EXPECT_EQ(Input.position, Input.end) << "the invalid token is consumed all the same";
        IoResult = 0;
    }
}

TEST_P(ReadNumberTest, AnInvalidTokenIsConsumedButNotTheByteAfterIt) {
    Open("12a 7");
    EXPECT_EQ(ReadInteger(Input), 0);
    EXPECT_EQ(IoResult, runerror::InvalidNumber);
    EXPECT_EQ(NextByte(), ' ');
    Open("1.19e4932\r\n");
    EXPECT_TRUE(SameBits(ReadReal(Input), PositiveZero)) << "the overflowed value is discarded";
    EXPECT_EQ(IoResult, runerror::InvalidNumber);
    EXPECT_EQ(NextByte(), '\r');
}

TEST_P(ReadNumberTest, APendingIoResultConsumesNothing) {
    Open("  5 6");
    IoResult = runerror::AccessDenied;
    EXPECT_EQ(ReadInteger(Input), 0);
    EXPECT_TRUE(SameBits(ReadReal(Input), PositiveZero));
    EXPECT_EQ(IoResult, runerror::AccessDenied);
    EXPECT_EQ(files->Count(ScriptedCall::Read), 0);
    EXPECT_EQ(Input.position, 0);
    IoResult = 0;
    EXPECT_EQ(ReadInteger(Input), 5);
}

TEST_P(ReadNumberTest, AChannelNotReadingGives104) {
    Open("5");
    CloseChannel(Input);
    EXPECT_EQ(ReadInteger(Input), 0);
    EXPECT_EQ(IoResult, runerror::NotOpenForReading);
    IoResult = 0;
    files.emplace();
    testing::OpenOutputFile(*files, Input);
    EXPECT_TRUE(SameBits(ReadReal(Input), PositiveZero));
    EXPECT_EQ(IoResult, runerror::NotOpenForReading);
}

// A read failure ends the scan; the bytes before it still make a token,
// and only an invalid one replaces the operating system's code with 106.
// Each case hands out the bytes before a given offset and then fails every
// read with 161: the first read of a block fills all 128 bytes, a later one
// is cut short at the offset.
TEST_P(ReadNumberTest, AReadFailureEndsTheScan) {
    Open(std::string(130, ' ') + "12345");
    files->Limit(ScriptedCall::Read, 2, 5);
    files->FailFrom(ScriptedCall::Read, 3, runerror::ReadFault);
    EXPECT_EQ(ReadInteger(Input), 123);
    EXPECT_EQ(IoResult, runerror::ReadFault);

    Open(std::string(130, ' ') + "1.5e3");
    files->Limit(ScriptedCall::Read, 2, 6);
    files->FailFrom(ScriptedCall::Read, 3, runerror::ReadFault);
    EXPECT_TRUE(SameBits(ReadReal(Input), PositiveZero));
    EXPECT_EQ(IoResult, runerror::InvalidNumber) << "1.5e is invalid";

    Open("   7");
    files->Limit(ScriptedCall::Read, 1, 2);
    files->FailFrom(ScriptedCall::Read, 2, runerror::ReadFault);
    EXPECT_EQ(ReadInteger(Input), 0);
    EXPECT_EQ(IoResult, runerror::ReadFault);
}

// The part of an integer token that came before the read failed is
// converted all the same, and when it is no number, 106 takes the place of
// the host's code: "12x" of "12x45".
TEST_P(ReadNumberTest, AReadFailureInsideAnInvalidIntegerTokenGives106) {
    Open(std::string(130, ' ') + "12x45 7");
    files->Limit(ScriptedCall::Read, 2, 5);
    files->FailFrom(ScriptedCall::Read, 3, runerror::ReadFault);
    EXPECT_EQ(ReadInteger(Input), 0);
    EXPECT_EQ(IoResult, runerror::InvalidNumber);
    EXPECT_EQ(Input.position, Input.end) << "the part that came is consumed";
    EXPECT_EQ(files->Count(ScriptedCall::Read), 3);
}

INSTANTIATE_TEST_SUITE_P(BothArithmetics, ReadNumberTest,
                         ::testing::Values(Arithmetic::Coprocessor, Arithmetic::Software),
                         [](const auto& info) { return testing::ArithmeticName(info.param); });

}  // namespace
}  // namespace tolve
