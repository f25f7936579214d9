// WriteReal and WriteLine on a channel: the field, the two write requests,
// the line end and when a device is written out.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "base/run_errors.h"
#include "runtime/arithmetic.h"
#include "runtime/io_result.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/support/scripted_files.h"
#include "tests/unit/exact_conversion_model.h"
#include "textio/number_input.h"
#include "textio/real_output.h"

namespace tolve {
namespace {

using testing::Arithmetic;
// The scripted files' calls, by a name of their own: the host's are FileCall.
using ScriptedCall = testing::FileCall;
using testing::ScriptedFiles;
using runerror::GeneralFailure;

class WriteRealTest : public ::testing::TestWithParam<Arithmetic> {
protected:
    void SetUp() override { testing::UseArithmetic(GetParam()); }
    void TearDown() override {
        files.reset();
        IoResult = 0;
    }

    // Fresh memory files with `Output` open on an empty file, or a device.
    void Open(bool device) {
        IoResult = 0;
        files.emplace();
        testing::OpenOutputFile(*files, Output, device);
    }
    std::string Written() const { return *files->Contents("memory.out"); }
    int Writes() const { return files->Count(ScriptedCall::Write); }
    // What the file holds once the channel is closed.
    std::string Closed() {
        CloseChannel(Output);
        return Written();
    }

    std::optional<ScriptedFiles> files;
};

Extended Real(const char* text) { return ParseReal(text, std::char_traits<char>::length(text)).value; }

// Random values, widths and decimals through a channel, against the exact
// model of the text and of the field.
TEST_P(WriteRealTest, WritesTheFieldOfTheExactModel) {
    std::mt19937_64 random(1330);
    for (int i = 0; i < 2000; ++i) {
        const uint16_t sign = (random() & 1) != 0 ? 0x8000 : 0;
        const auto field = static_cast<uint16_t>(i % 2 == 0 ? 1 + random() % 32766 : ExponentBias - 70 + random() % 200);
        const Extended value = Extended::FromFields(static_cast<uint16_t>(sign | field), random() | IntegerBit);
        const int width = static_cast<int>(random() % 70) - 5;
        const int decimals = static_cast<int>(random() % 41) - 20;
        Open(false);
        WriteReal(Output, value, static_cast<int16_t>(width), static_cast<int16_t>(decimals));
        ASSERT_EQ(Closed(), testing::model::WrittenReal(value, width, decimals))
            << "width " << width << ", decimals " << decimals;
    }
}

// The blanks are one request and the text another: when a buffer write in
// the blanks' request fails, the blanks still fill the buffer but the text
// is not written at all.
TEST_P(WriteRealTest, BlanksAndTextAreTwoRequests) {
    Open(false);
    WriteChars(Output, std::string(120, 'x').data(), 120);
    files->Fail(ScriptedCall::Write, 1, GeneralFailure);
    WriteReal(Output, One, 20, 2);
    EXPECT_EQ(IoResult, GeneralFailure);
    EXPECT_EQ(Closed(), std::string(8, ' '));
}

TEST_P(WriteRealTest, ADiskFileGetsTheLineAtClose) {
    Open(false);
    WriteReal(Output, Real("1.5"), 0, 2);
    WriteLine(Output);
    EXPECT_EQ(Writes(), 0);
    EXPECT_EQ(Closed(), "1.50\r\n");
    EXPECT_EQ(IoResult, 0);
}

TEST_P(WriteRealTest, ADeviceGetsTheLineAtItsEnd) {
    Open(true);
    WriteReal(Output, Real("-1.5"), 8, 2);
    EXPECT_EQ(Writes(), 0) << "WriteReal does not flush";
    WriteLine(Output);
    EXPECT_EQ(Writes(), 1);
    EXPECT_EQ(Written(), "   -1.50\r\n");
}

// A buffer write inside WriteLine's own request fails; the device is still
// written out, so the LF that followed reaches it.
TEST_P(WriteRealTest, WriteLineFlushesADeviceAfterItsOwnFailedWrite) {
    Open(true);
    WriteChars(Output, std::string(127, 'x').data(), 127);
    files->Fail(ScriptedCall::Write, 1, GeneralFailure);
    WriteLine(Output);
    EXPECT_EQ(Writes(), 2);
    EXPECT_EQ(Written(), "\n");
    EXPECT_EQ(IoResult, GeneralFailure);
}

// With a failure pending nothing is appended and the device is not written
// out; the conversion runs all the same, and clears the flags.
TEST_P(WriteRealTest, APendingFailureAppendsNothing) {
    Open(true);
    WriteChars(Output, "ab", 2);
    IoResult = runerror::DiskFull;
    (void)Divide(One, FromInt32(3));
    WriteReal(Output, One, 10, 2);
    EXPECT_EQ(ExceptionFlags(), 0);
    WriteLine(Output);
    EXPECT_EQ(IoResult, runerror::DiskFull);
    EXPECT_EQ(Writes(), 0);
    EXPECT_EQ(Output.position, 2);
}

TEST_P(WriteRealTest, AChannelNotWritingGives105) {
    Open(true);
    CloseChannel(Output);
    const int writesAtClose = Writes();
    WriteReal(Output, One, 0, 2);
    EXPECT_EQ(IoResult, runerror::NotOpenForWriting);
    IoResult = 0;
    WriteLine(Output);
    EXPECT_EQ(IoResult, runerror::NotOpenForWriting);
    EXPECT_EQ(Writes(), writesAtClose) << "no buffer write after a refused request";
}

INSTANTIATE_TEST_SUITE_P(BothArithmetics, WriteRealTest,
                         ::testing::Values(Arithmetic::Coprocessor, Arithmetic::Software),
                         [](const auto& info) { return testing::ArithmeticName(info.param); });

}  // namespace
}  // namespace tolve
