// The termination sequence: both channels closed with Output's pending
// bytes written, the message exactly when there is a location, and the low
// 8 bits of the exit code as the exit status.
#include "runtime/termination.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/host_files.h"
#include "runtime/io_result.h"
#include "runtime/run_error_message.h"
#include "tests/support/program_end.h"
#include "tests/support/program_state.h"
#include "tests/support/temporary_directory.h"
#include "textio/text_channel.h"

namespace tolve {
namespace {

struct MessageCase {
    uint16_t exitCode;
    ErrorLocation location;
    const char* text;
};

TEST(Termination, TheMessageHasThreeDecimalDigitsAndFourUpperCaseHexDigitsEach) {
    const MessageCase cases[] = {
        {2, {0x927E, 0x001E}, "Runtime error 002 at 927E:001E.\r\n"},
        {5, {0x0001, 0x0000}, "Runtime error 005 at 0001:0000.\r\n"},
        {106, {0x0000, 0x0001}, "Runtime error 106 at 0000:0001.\r\n"},
        {207, {0xABCD, 0xEF09}, "Runtime error 207 at ABCD:EF09.\r\n"},
        {255, {0xFFFF, 0xFFFF}, "Runtime error 255 at FFFF:FFFF.\r\n"},
        {0x0107, {0x0A0B, 0x0C0D}, "Runtime error 007 at 0A0B:0C0D.\r\n"},
    };
    for (const MessageCase& c : cases) {
        char text[RunErrorMessageLength];
        FormatRunErrorMessage(c.exitCode, c.location, text);
        EXPECT_EQ(std::string(text, sizeof text), c.text);
    }
}

class TerminationTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ResetProgramState(); }

    void TearDown() override { IoResult = 0; }

    std::string InputPath() const { return directory_.Path("tolve.in"); }
    std::string OutputPath() const { return directory_.Path("tolve.out"); }

    // Input open on a data file, Output open on another with `pending`
    // bytes waiting in its buffer.
    void OpenBoth(const std::string& pending) {
        std::ofstream(InputPath()) << "3 1 1 1";
        BindName(Input, InputPath().c_str());
        OpenForReading(Input);
        BindName(Output, OutputPath().c_str());
        OpenForWriting(Output);
        WriteChars(Output, pending.data(), pending.size());
        ASSERT_EQ(IoResult, 0);
        ASSERT_EQ(Output.position, pending.size());
    }

    std::string OutputContents() const {
        std::ifstream file(OutputPath(), std::ios::binary);
        std::stringstream contents;
        contents << file.rdbuf();
        return contents.str();
    }

    testing::TemporaryDirectory directory_{"tolve-termination"};
};

TEST_F(TerminationTest, RunErrorWritesThePendingOutputClosesBothAndPrintsTheMessage) {
    OpenBoth("0.15\r\n");
    const testing::ProgramEnd end = testing::CatchProgramEnd([] { RunError(106, ErrorLocation{0x1234, 0x0056}); });
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.status, 106);
    EXPECT_EQ(termination.exitCode, 106);
    EXPECT_EQ(end.standardOutput, "Runtime error 106 at 1234:0056.\r\n");
    EXPECT_EQ(OutputContents(), "0.15\r\n");
    EXPECT_EQ(Input.mode, ChannelMode::Closed);
    EXPECT_EQ(Output.mode, ChannelMode::Closed);
}

TEST_F(TerminationTest, HaltPrintsNothingAndEndsWithTheLow8BitsOfTheCode) {
    const std::pair<uint16_t, int> codes[] = {{0, 0}, {255, 255}, {0x0102, 2}};
    for (const auto& [code, status] : codes) {
        testing::ResetProgramState();
        OpenBoth("1.00\r\n");
        const testing::ProgramEnd end = testing::CatchProgramEnd([code = code] { Halt(code); });
        EXPECT_TRUE(end.ended);
        EXPECT_EQ(end.status, status);
        EXPECT_EQ(end.standardOutput, "");
        EXPECT_TRUE(end.location.IsNone());
        EXPECT_EQ(OutputContents(), "1.00\r\n");
        EXPECT_EQ(Output.mode, ChannelMode::Closed);
    }
}

TEST_F(TerminationTest, AfterTheProgramsOwnClosesTheSequencesClosesChangeNothing) {
    OpenBoth("0.41\r\n");
    CloseChannel(Input);
    CloseChannel(Output);
    ASSERT_EQ(IoResult, 0);
    const testing::ProgramEnd end = testing::CatchProgramEnd([] { Halt(0); });
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.standardOutput, "");
    EXPECT_EQ(OutputContents(), "0.41\r\n");
}

// The host's own services, except that every write and every close fails.
const FileServices failingWritesAndCloses{
    HostFileServices.openForReading,
    HostFileServices.create,
    HostFileServices.read,
    [](HostHandle, const uint8_t*, uint16_t, uint16_t* written) -> uint16_t {
        *written = 0;
        return 160;
    },
    [](HostHandle handle) -> uint16_t {
        HostFileServices.close(handle);
        return 6;
    },
    HostFileServices.isDevice,
};

TEST_F(TerminationTest, FailingClosesChangeNeitherTheMessageNorTheStatus) {
    OpenBoth("0.26\r\n");
    UseFileServices(&failingWritesAndCloses);
    const testing::ProgramEnd breakdown = testing::CatchProgramEnd([] { RunError(207, ErrorLocation{0x2A7C, 0x0017}); });
    testing::ResetProgramState();
    OpenBoth("0.26\r\n");
    const testing::ProgramEnd normal = testing::CatchProgramEnd([] { Halt(0); });
    UseFileServices(nullptr);
    EXPECT_EQ(breakdown.status, 207);
    EXPECT_EQ(breakdown.standardOutput, "Runtime error 207 at 2A7C:0017.\r\n");
    EXPECT_EQ(normal.status, 0);
    EXPECT_EQ(normal.standardOutput, "");
    EXPECT_EQ(Input.mode, ChannelMode::Closed);
    EXPECT_EQ(Output.mode, ChannelMode::Closed);
}

}  // namespace
}  // namespace tolve
