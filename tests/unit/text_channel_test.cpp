// The text channel's states, its buffering and the codes it leaves in
// IoResult, over scripted file services.
#include "textio/text_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/run_errors.h"
#include "runtime/io_result.h"
#include "tests/support/scripted_files.h"
#include "textio/number_input.h"

namespace tolve {
namespace {

// The scripted files' calls, by a name of their own: the host's are FileCall.
using ScriptedCall = testing::FileCall;
using testing::ScriptedFiles;

void Write(TextChannel& channel, const std::string& text) { WriteChars(channel, text.data(), text.size()); }

// One read request: the next token, or "" when the data have ended.
std::string Token(TextChannel& channel) {
    char token[64];
    const size_t length = ScanToken(channel, token, sizeof token);
    return std::string(token, length);
}

std::vector<int> WriteSizes(const ScriptedFiles& files) {
    std::vector<int> sizes;
    for (const auto& call : files.Calls(ScriptedCall::Write)) {
        sizes.push_back(call.requested);
    }
    return sizes;
}

// Bytes 0, 1, 2, ... as letters, so that every position is recognisable.
std::string Pattern(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += static_cast<char>('A' + i % 26);
    }
    return text;
}

class TextChannelTest : public ::testing::Test {
protected:
    void SetUp() override { IoResult = 0; }
    void TearDown() override { IoResult = 0; }

    TextChannel channel{};
};

// --- the state table ---

TEST_F(TextChannelTest, BindNameLeavesEveryModeClosedAndTouchesNothingElse) {
    struct Start {
        const char* name;
        std::function<void(ScriptedFiles&, TextChannel&)> reach;
    };
    const Start starts[] = {
        {"Unbound", [](ScriptedFiles&, TextChannel&) {}},
        {"Closed", [](ScriptedFiles&, TextChannel& c) { BindName(c, "in"); }},
        {"Reading",
         [](ScriptedFiles&, TextChannel& c) {
             BindName(c, "in");
             OpenForReading(c);
             Token(c);
         }},
        {"Writing with bytes pending",
         [](ScriptedFiles&, TextChannel& c) {
             BindName(c, "out");
             OpenForWriting(c);
             Write(c, "pending");
         }},
        {"Writing on a device",
         [](ScriptedFiles& f, TextChannel& c) {
             f.AddDevice("con");
             BindName(c, "con");
             OpenForWriting(c);
         }},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        ScriptedFiles files;
        files.AddFile("in", "12 34");
        TextChannel c{};
        start.reach(files, c);
        const HostHandle handle = c.handle;
        const bool wasOpen = c.mode == ChannelMode::Reading || c.mode == ChannelMode::Writing;
        const int callsBefore = files.TotalCalls();
        IoResult = 7;

        BindName(c, "other");

        EXPECT_EQ(c.mode, ChannelMode::Closed);
        EXPECT_EQ(c.position, 0);
        EXPECT_EQ(c.end, 0);
        EXPECT_FALSE(c.isDevice);
        EXPECT_STREQ(c.name, "other");
        EXPECT_EQ(IoResult, 7);
        EXPECT_EQ(files.TotalCalls(), callsBefore) << files.Describe();
        if (wasOpen) {
            EXPECT_TRUE(files.IsOpen(handle)) << "an abandoned file is not closed";
        }
        EXPECT_EQ(files.Contents("out").value_or(""), "") << "pending output is dropped";
    }
}

TEST_F(TextChannelTest, OpeningAnUnboundChannelLeaves102AndCallsNoHost) {
    for (const auto open : {OpenForReading, OpenForWriting}) {
        ScriptedFiles files;
        TextChannel unbound{};
        IoResult = 106;
        open(unbound);
        EXPECT_EQ(IoResult, runerror::NotBound);
        EXPECT_EQ(unbound.mode, ChannelMode::Unbound);
        EXPECT_EQ(files.TotalCalls(), 0);
    }
}

TEST_F(TextChannelTest, OpenForReadingStartsAtTheFirstBlockWithoutAskingForADevice) {
    ScriptedFiles files;
    files.AddFile("tolve.in", "3 1 1 1");
    BindName(channel, "tolve.in");
    OpenForReading(channel);

    EXPECT_EQ(IoResult, 0);
    EXPECT_EQ(channel.mode, ChannelMode::Reading);
    EXPECT_EQ(channel.position, 0);
    EXPECT_EQ(channel.end, 0);
    ASSERT_EQ(files.Count(ScriptedCall::OpenForReading), 1);
    EXPECT_EQ(files.Log()[0].name, "tolve.in");
    EXPECT_EQ(channel.handle, files.Log()[0].handle);
    EXPECT_EQ(files.Count(ScriptedCall::IsDevice), 0);
    EXPECT_EQ(files.Count(ScriptedCall::Read), 0) << "opening reads nothing";
    EXPECT_EQ(Token(channel), "3");
}

TEST_F(TextChannelTest, OpenForWritingEmptiesAnExistingFileAtOnceAndAsksForADevice) {
    ScriptedFiles files;
    files.AddFile("tolve.out", "old contents");
    files.AddDevice("con");

    BindName(channel, "tolve.out");
    OpenForWriting(channel);
    EXPECT_EQ(IoResult, 0);
    EXPECT_EQ(channel.mode, ChannelMode::Writing);
    EXPECT_EQ(files.Contents("tolve.out"), "");
    EXPECT_FALSE(channel.isDevice);
    ASSERT_EQ(files.Calls(ScriptedCall::IsDevice).size(), 1u);
    EXPECT_EQ(files.Calls(ScriptedCall::IsDevice)[0].handle, channel.handle);

    TextChannel device{};
    BindName(device, "con");
    OpenForWriting(device);
    EXPECT_TRUE(device.isDevice);
}

TEST_F(TextChannelTest, AFailedOpenLeavesTheChannelClosedWithItsNameAndTheHostsCode) {
    struct Failure {
        const char* what;
        const char* name;
        bool writing;
        std::function<void(ScriptedFiles&)> arrange;
        uint16_t code;
    };
    using namespace runerror;
    const Failure failures[] = {
        {"missing file", "data", false, [](ScriptedFiles&) {}, FileNotFound},
        {"missing directory, reading", "gone/data", false, [](ScriptedFiles&) {}, PathNotFound},
        {"missing directory, creating", "gone/data", true, [](ScriptedFiles&) {}, PathNotFound},
        {"directory read as a file", "data", false, [](ScriptedFiles& f) { f.AddDirectory("data"); }, AccessDenied},
        {"directory created as a file", "data", true, [](ScriptedFiles& f) { f.AddDirectory("data"); }, AccessDenied},
        {"read-only file created", "data", true, [](ScriptedFiles& f) { f.AddFile("data", "keep", true); },
         AccessDenied},
        {"out of handles, reading", "data", false,
         [](ScriptedFiles& f) {
             f.AddFile("data", "keep");
             f.SetHandleLimit(0);
         },
         TooManyOpenFiles},
        {"out of handles, creating", "data", true, [](ScriptedFiles& f) { f.SetHandleLimit(0); }, TooManyOpenFiles},
        {"device query fails", "data", true,
         [](ScriptedFiles& f) { f.FailNext(ScriptedCall::IsDevice, InvalidHandle); }, InvalidHandle},
        {"device error", "data", true, [](ScriptedFiles& f) { f.FailNext(ScriptedCall::Create, DriveNotReady); },
         DriveNotReady},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.what);
        ScriptedFiles files;
        failure.arrange(files);
        TextChannel c{};
        BindName(c, failure.name);
        IoResult = 106;
        (failure.writing ? OpenForWriting : OpenForReading)(c);
        EXPECT_EQ(IoResult, failure.code) << files.Describe();
        EXPECT_EQ(c.mode, ChannelMode::Closed);
        EXPECT_STREQ(c.name, failure.name);
        EXPECT_EQ(files.OpenNamedHandles(), 0) << "a failed open keeps no handle";
        if (files.Contents("data") && std::string(failure.what) != "device query fails") {
            EXPECT_EQ(files.Contents("data"), "keep");
        }
    }
}

TEST_F(TextChannelTest, TheNameStaysBoundAfterAFailedOpen) {
    ScriptedFiles files;
    BindName(channel, "tolve.in");
    OpenForReading(channel);
    ASSERT_EQ(IoResult, runerror::FileNotFound);
    files.AddFile("tolve.in", "42");
    OpenForReading(channel);
    EXPECT_EQ(channel.mode, ChannelMode::Reading);
    EXPECT_EQ(Token(channel), "");  // the earlier failure is still pending
    IoResult = 0;
    EXPECT_EQ(Token(channel), "42");
}

TEST_F(TextChannelTest, TheEmptyNameSelectsTheStandardHandlesWithoutOpeningAnything) {
    ScriptedFiles files;
    files.SetStandardInput(" 17 ");
    TextChannel in{};
    BindName(in, "");
    OpenForReading(in);
    EXPECT_EQ(in.mode, ChannelMode::Reading);
    EXPECT_EQ(in.handle, 0);
    EXPECT_EQ(Token(in), "17");

    TextChannel out{};
    BindName(out, "");
    OpenForWriting(out);
    EXPECT_EQ(out.mode, ChannelMode::Writing);
    EXPECT_EQ(out.handle, 1);
    EXPECT_TRUE(out.isDevice);
    EXPECT_EQ(files.Count(ScriptedCall::OpenForReading) + files.Count(ScriptedCall::Create), 0);
    ASSERT_EQ(files.Calls(ScriptedCall::IsDevice).size(), 1u);
    EXPECT_EQ(files.Calls(ScriptedCall::IsDevice)[0].handle, 1);

    files.SetStandardIsDevice(1, false);
    OpenForWriting(out);
    EXPECT_FALSE(out.isDevice) << "standard output redirected to a disk file";

    CloseChannel(in);
    CloseChannel(out);
    EXPECT_EQ(files.Count(ScriptedCall::Close), 0);
    EXPECT_TRUE(files.IsOpen(0));
    EXPECT_TRUE(files.IsOpen(1));
}

// Opening the standard output cannot fail: when the host cannot tell
// whether it is a device, it is taken as a disk file. Its output then waits
// for the close, a short count is 101, and a code pending before the open
// stays as it was.
TEST_F(TextChannelTest, TheStandardOutputOpensAsADiskFileWhenItsKindCannotBeTold) {
    for (const uint16_t code : {runerror::InvalidHandle, runerror::AccessDenied, runerror::GeneralFailure}) {
        for (const uint16_t pending : {uint16_t{0}, runerror::InvalidNumber}) {
            SCOPED_TRACE("the query fails with " + std::to_string(code) + ", " + std::to_string(pending) +
                         " pending before the open");
            ScriptedFiles files;
            files.FailNext(ScriptedCall::IsDevice, code);
            TextChannel out{};
            BindName(out, "");
            IoResult = pending;
            OpenForWriting(out);
            EXPECT_EQ(IoResult, pending);
            EXPECT_EQ(out.mode, ChannelMode::Writing);
            EXPECT_EQ(out.handle, 1);
            EXPECT_FALSE(out.isDevice);
            if (pending != 0) {
                continue;
            }

            Write(out, "0.15\r\n");
            FinishTransfer(out);
            EXPECT_EQ(files.StandardOutput(), "") << "a disk file takes its output at the close";
            files.ShortWriteNext(4);
            CloseChannel(out);
            EXPECT_EQ(files.StandardOutput(), "0.15");
            EXPECT_EQ(IoResult, runerror::DiskFull);
        }
    }
}

TEST_F(TextChannelTest, OpeningAnOpenChannelClosesItFirst) {
    ScriptedFiles files;
    BindName(channel, "data");
    OpenForWriting(channel);
    const HostHandle first = channel.handle;
    Write(channel, "12 34");

    OpenForReading(channel);  // writes the pending bytes and closes before opening

    EXPECT_EQ(IoResult, 0);
    const auto& log = files.Log();
    ASSERT_EQ(log.size(), 5u) << files.Describe();
    EXPECT_EQ(log[2].call, ScriptedCall::Write);
    EXPECT_EQ(log[2].bytes, "12 34");
    EXPECT_EQ(log[3].call, ScriptedCall::Close);
    EXPECT_EQ(log[3].handle, first);
    EXPECT_EQ(log[4].call, ScriptedCall::OpenForReading);
    EXPECT_EQ(Token(channel), "12");

    OpenForReading(channel);  // a reading channel starts again from the first block
    EXPECT_EQ(channel.position, 0);
    EXPECT_EQ(channel.end, 0);
    EXPECT_EQ(Token(channel), "12");
    EXPECT_EQ(files.OpenNamedHandles(), 1);
}

TEST_F(TextChannelTest, ReopeningLeavesTheCodesOfBothSteps) {
    {
        SCOPED_TRACE("the close fails, the open succeeds");
        ScriptedFiles files;
        files.AddFile("data", "5");
        BindName(channel, "data");
        OpenForReading(channel);
        files.FailNext(ScriptedCall::Close, 6);
        OpenForReading(channel);
        EXPECT_EQ(IoResult, 6);
        EXPECT_EQ(channel.mode, ChannelMode::Reading);
    }
    IoResult = 0;
    {
        SCOPED_TRACE("the write fails, then the create fails");
        ScriptedFiles files;
        BindName(channel, "data");
        OpenForWriting(channel);
        Write(channel, "x");
        files.FailNext(ScriptedCall::Write, 160);
        files.FailNext(ScriptedCall::Create, 5);
        OpenForWriting(channel);
        EXPECT_EQ(IoResult, 5);
        EXPECT_EQ(channel.mode, ChannelMode::Closed);
        EXPECT_EQ(files.OpenNamedHandles(), 0);
    }
}

TEST_F(TextChannelTest, ClosingAChannelThatIsNotOpenLeaves103AndChangesNothing) {
    ScriptedFiles files;
    TextChannel unbound{};
    IoResult = 2;
    CloseChannel(unbound);
    EXPECT_EQ(IoResult, runerror::NotOpen);
    EXPECT_EQ(unbound.mode, ChannelMode::Unbound);

    BindName(channel, "tolve.in");
    OpenForReading(channel);  // fails: no such file
    ASSERT_EQ(channel.mode, ChannelMode::Closed);
    CloseChannel(channel);
    EXPECT_EQ(IoResult, runerror::NotOpen);
    EXPECT_EQ(channel.mode, ChannelMode::Closed);
    EXPECT_STREQ(channel.name, "tolve.in");
    EXPECT_EQ(files.TotalCalls(), 1) << files.Describe();
}

TEST_F(TextChannelTest, CloseActsWithAFailurePendingAndNeverClearsIt) {
    ScriptedFiles files;
    BindName(channel, "tolve.out");
    OpenForWriting(channel);
    Write(channel, "0.15\r\n");
    IoResult = 106;  // as if a read had failed meanwhile

    CloseChannel(channel);

    EXPECT_EQ(files.Contents("tolve.out"), "0.15\r\n");
    EXPECT_EQ(IoResult, 106);
    EXPECT_EQ(channel.mode, ChannelMode::Closed);
    EXPECT_EQ(files.OpenNamedHandles(), 0);

    OpenForReading(channel);  // opening neither looks at nor clears the code
    EXPECT_EQ(channel.mode, ChannelMode::Reading);
    EXPECT_EQ(IoResult, 106);
}

TEST_F(TextChannelTest, CloseKeepsTheCodeOfTheLastFailingStepAndAlwaysEndsClosed) {
    struct Case {
        uint16_t writeCode;
        uint16_t closeCode;
        uint16_t left;
    };
    const Case cases[] = {{0, 0, 0}, {160, 0, 160}, {0, 6, 6}, {160, 6, 6}, {150, 162, 162}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "write " << c.writeCode << ", close " << c.closeCode);
        ScriptedFiles files;
        IoResult = 0;
        TextChannel out{};
        BindName(out, "tolve.out");
        OpenForWriting(out);
        Write(out, "1.00\r\n");
        if (c.writeCode != 0) {
            files.FailNext(ScriptedCall::Write, c.writeCode);
        }
        if (c.closeCode != 0) {
            files.FailNext(ScriptedCall::Close, c.closeCode);
        }
        CloseChannel(out);
        EXPECT_EQ(IoResult, c.left);
        EXPECT_EQ(out.mode, ChannelMode::Closed);
        EXPECT_EQ(files.Count(ScriptedCall::Close), 1) << "the handle is released even after a failed write";
        EXPECT_EQ(files.Contents("tolve.out"), c.writeCode == 0 ? "1.00\r\n" : "");
    }
}

TEST_F(TextChannelTest, HandlesZeroToFourAreNeverClosed) {
    for (HostHandle handle = 0; handle <= 5; ++handle) {
        SCOPED_TRACE(handle);
        ScriptedFiles files;
        files.HandOutNext(handle);
        TextChannel out{};
        BindName(out, "tolve.out");
        OpenForWriting(out);
        ASSERT_EQ(out.handle, handle);
        Write(out, "ab");
        CloseChannel(out);
        EXPECT_EQ(files.Contents("tolve.out"), "ab") << "pending output is written all the same";
        EXPECT_EQ(out.mode, ChannelMode::Closed);
        EXPECT_EQ(files.Count(ScriptedCall::Close), handle <= 4 ? 0 : 1);
        EXPECT_EQ(files.IsOpen(handle), handle <= 4);
    }
}

// --- reading ---

TEST_F(TextChannelTest, ReadingTakesOneHostReadPer128BytesAndJoinsTokensAcrossBlocks) {
    ScriptedFiles files;
    const std::string data = std::string(125, ' ') + "123456" + std::string(169, '\n');  // 300 bytes
    files.AddFile("tolve.in", data);
    BindName(channel, "tolve.in");
    OpenForReading(channel);

    EXPECT_EQ(Token(channel), "123456");
    EXPECT_EQ(files.Count(ScriptedCall::Read), 2);
    EXPECT_EQ(Token(channel), "");
    EXPECT_EQ(Token(channel), "");
    EXPECT_EQ(IoResult, 0);

    std::vector<int> got;
    for (const auto& call : files.Calls(ScriptedCall::Read)) {
        EXPECT_EQ(call.requested, 128);
        got.push_back(call.transferred);
    }
    // The end of the file is found by a read of 0 bytes, once per request
    // that looks past it.
    EXPECT_EQ(got, (std::vector<int>{128, 128, 44, 0, 0}));
}

TEST_F(TextChannelTest, AnEmptyOrReadOnlyFileReadsNormally) {
    {
        ScriptedFiles files;
        files.AddFile("tolve.in", "");
        BindName(channel, "tolve.in");
        OpenForReading(channel);
        EXPECT_EQ(IoResult, 0);
        EXPECT_EQ(ReadInteger(channel), 0);
        EXPECT_EQ(IoResult, 0);
        EXPECT_EQ(channel.mode, ChannelMode::Reading);
    }
    {
        ScriptedFiles files;
        files.AddFile("tolve.in", "3 1 1 1", true);
        BindName(channel, "tolve.in");
        OpenForReading(channel);
        EXPECT_EQ(IoResult, 0);
        EXPECT_EQ(ReadInteger(channel), 3);
        EXPECT_EQ(IoResult, 0);
    }
}

TEST_F(TextChannelTest, AReadFailureLeavesTheChannelReadingWithAnEmptyBuffer) {
    ScriptedFiles files;
    files.AddFile("tolve.in", std::string(128, ' ') + "7 8");
    BindName(channel, "tolve.in");
    OpenForReading(channel);
    files.Fail(ScriptedCall::Read, 2, 161);

    EXPECT_EQ(Token(channel), "");
    EXPECT_EQ(IoResult, 161);
    EXPECT_EQ(channel.mode, ChannelMode::Reading);
    EXPECT_EQ(channel.position, 0);
    EXPECT_EQ(channel.end, 0);

    EXPECT_EQ(Token(channel), "");
    EXPECT_EQ(files.Count(ScriptedCall::Read), 2) << "no read while the failure is pending";
}

TEST_F(TextChannelTest, WhileAFailureIsPendingRequestsConsumeAndWriteNothing) {
    ScriptedFiles files;
    files.AddFile("tolve.in", "1 2 3");
    TextChannel in{};
    BindName(in, "tolve.in");
    OpenForReading(in);
    ASSERT_EQ(Token(in), "1");
    BindName(channel, "tolve.out");
    OpenForWriting(channel);
    Write(channel, "ab");
    const int calls = files.TotalCalls();
    const uint16_t position = in.position;

    IoResult = 106;
    EXPECT_EQ(Token(in), "");
    Write(channel, std::string(200, 'x'));
    WriteBlanks(channel, 200);
    TextChannel closed{};
    BindName(closed, "x");
    Token(closed);
    Write(closed, "x");

    EXPECT_EQ(IoResult, 106) << "the first failure keeps its code";
    EXPECT_EQ(in.position, position);
    EXPECT_EQ(channel.position, 2);
    EXPECT_EQ(files.TotalCalls(), calls);
}

TEST_F(TextChannelTest, RequestsOnAChannelInTheWrongModeLeave104And105) {
    ScriptedFiles files;
    files.AddFile("tolve.in", "1");
    TextChannel unbound{};
    TextChannel closed{};
    BindName(closed, "tolve.in");
    TextChannel reading{};
    BindName(reading, "tolve.in");
    OpenForReading(reading);
    TextChannel writing{};
    BindName(writing, "tolve.out");
    OpenForWriting(writing);
    const int calls = files.TotalCalls();

    for (TextChannel* c : {&unbound, &closed, &writing}) {
        IoResult = 0;
        EXPECT_EQ(Token(*c), "");
        EXPECT_EQ(IoResult, runerror::NotOpenForReading);
    }
    for (TextChannel* c : {&unbound, &closed, &reading}) {
        IoResult = 0;
        Write(*c, "x");
        EXPECT_EQ(IoResult, runerror::NotOpenForWriting);
        IoResult = 0;
        WriteBlanks(*c, 3);
        EXPECT_EQ(IoResult, runerror::NotOpenForWriting);
        EXPECT_EQ(c->position, 0);
    }
    EXPECT_EQ(files.TotalCalls(), calls);
    EXPECT_EQ(writing.position, 0);
}

// --- writing ---

TEST_F(TextChannelTest, DiskOutputReachesTheFileOnlyWhenTheBufferFillsAndAtClose) {
    struct Case {
        const char* what;
        std::vector<int> requests;  // lengths; negative: that many blanks
        std::vector<int> whileWriting;
        int atClose;
    };
    const Case cases[] = {
        {"the result line", {6}, {}, 6},
        {"nothing", {}, {}, 0},
        {"an empty request", {0}, {}, 0},
        {"exactly 128 bytes", {128}, {128}, 0},
        {"127 and 1", {127, 1}, {128}, 0},
        {"129 bytes", {129}, {128}, 1},
        {"300 bytes at once", {300}, {128, 128}, 44},
        {"three requests of 100", {100, 100, 100}, {128, 128}, 44},
        {"130 blanks", {-130}, {128}, 2},
        {"blanks, then text", {-120, 10}, {128}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedFiles files;
        files.AddFile("tolve.out", "old");
        TextChannel out{};
        BindName(out, "tolve.out");
        OpenForWriting(out);
        std::string expected;
        for (const int request : c.requests) {
            if (request >= 0) {
                const std::string text = Pattern(static_cast<size_t>(request));
                Write(out, text);
                expected += text;
            } else {
                WriteBlanks(out, static_cast<size_t>(-request));
                expected += std::string(static_cast<size_t>(-request), ' ');
            }
            FinishTransfer(out);  // nothing for a disk file
        }
        EXPECT_EQ(WriteSizes(files), c.whileWriting);
        size_t reached = 0;
        for (const int size : c.whileWriting) {
            reached += static_cast<size_t>(size);
        }
        EXPECT_EQ(files.Contents("tolve.out"), expected.substr(0, reached));
        EXPECT_LT(out.position, ChannelBufferSize);

        CloseChannel(out);
        std::vector<int> all = c.whileWriting;
        all.push_back(c.atClose);
        EXPECT_EQ(WriteSizes(files), all) << "one write at close, even of 0 bytes";
        EXPECT_EQ(files.Contents("tolve.out"), expected);
        EXPECT_EQ(IoResult, 0);
    }
}

TEST_F(TextChannelTest, DeviceOutputIsWrittenAtTheEndOfEveryRequest) {
    ScriptedFiles files;
    files.AddDevice("con");
    BindName(channel, "con");
    OpenForWriting(channel);
    ASSERT_TRUE(channel.isDevice);

    Write(channel, "ab");
    EXPECT_EQ(files.Contents("con"), "") << "the request itself only fills the buffer";
    FinishTransfer(channel);
    EXPECT_EQ(files.Contents("con"), "ab");
    Write(channel, "cde");
    FinishTransfer(channel);
    EXPECT_EQ(WriteSizes(files), (std::vector<int>{2, 3}));

    Write(channel, "f");
    IoResult = 106;
    FinishTransfer(channel);
    EXPECT_EQ(files.Contents("con"), "abcde") << "no flush while a failure is pending";
    CloseChannel(channel);
    EXPECT_EQ(files.Contents("con"), "abcdef");

    TextChannel in{};
    files.AddFile("in", "1");
    BindName(in, "in");
    OpenForReading(in);
    const int calls = files.TotalCalls();
    IoResult = 0;
    FinishTransfer(in);
    EXPECT_EQ(files.TotalCalls(), calls);
}

TEST_F(TextChannelTest, AShortCountOnADiskGives101AndTheBytesAreGone) {
    ScriptedFiles files;
    BindName(channel, "tolve.out");
    OpenForWriting(channel);
    files.ShortWriteNext(100);

    Write(channel, Pattern(128));

    EXPECT_EQ(IoResult, runerror::DiskFull);
    EXPECT_EQ(channel.position, 0);
    EXPECT_EQ(channel.mode, ChannelMode::Writing);
    CloseChannel(channel);
    EXPECT_EQ(WriteSizes(files), (std::vector<int>{128, 0})) << "the lost bytes are not written again";
    EXPECT_EQ(files.Contents("tolve.out"), Pattern(100));
    EXPECT_EQ(IoResult, runerror::DiskFull);
}

TEST_F(TextChannelTest, AFullDiskStopsEveryWriteShort) {
    ScriptedFiles files;
    files.SetDiskSpace(5);
    BindName(channel, "tolve.out");
    OpenForWriting(channel);
    Write(channel, "0.15\r\n");
    CloseChannel(channel);
    EXPECT_EQ(IoResult, runerror::DiskFull);
    EXPECT_EQ(files.Contents("tolve.out"), "0.15\r");
    EXPECT_EQ(channel.mode, ChannelMode::Closed);
}

TEST_F(TextChannelTest, AShortCountOnADeviceIsAccepted) {
    ScriptedFiles files;
    BindName(channel, "");
    OpenForWriting(channel);
    ASSERT_TRUE(channel.isDevice);
    files.ShortWriteNext(1);
    Write(channel, "abc");
    FinishTransfer(channel);
    EXPECT_EQ(IoResult, 0);
    EXPECT_EQ(files.StandardOutput(), "a");
}

TEST_F(TextChannelTest, AFailedBufferWriteDoesNotStopTheRestOfTheRequest) {
    ScriptedFiles files;
    BindName(channel, "tolve.out");
    OpenForWriting(channel);
    files.FailNext(ScriptedCall::Write, 160);
    const std::string text = Pattern(300);

    Write(channel, text);

    EXPECT_EQ(IoResult, 160);
    EXPECT_EQ(WriteSizes(files), (std::vector<int>{128, 128}));
    EXPECT_EQ(channel.position, 44);
    EXPECT_EQ(files.Contents("tolve.out"), text.substr(128, 128));
    CloseChannel(channel);
    EXPECT_EQ(files.Contents("tolve.out"), text.substr(128));
    EXPECT_EQ(IoResult, 160);
}

TEST_F(TextChannelTest, ALaterFailureReplacesTheCode) {
    ScriptedFiles files;
    BindName(channel, "tolve.out");
    OpenForWriting(channel);
    Write(channel, "x");
    IoResult = 106;
    files.FailNext(ScriptedCall::Write, 150);
    CloseChannel(channel);
    EXPECT_EQ(IoResult, 150);
    BindName(channel, "tolve.in");
    OpenForReading(channel);
    EXPECT_EQ(IoResult, 2);
}

// --- names ---

TEST_F(TextChannelTest, NamesAreCutAtTheirFirstNulAndAt79BytesAndOtherwiseKept) {
    struct Case {
        const char* what;
        std::string given;
        std::string kept;
    };
    const std::string long100(100, 'n');
    const Case cases[] = {
        {"100 bytes", long100, long100.substr(0, 79)},
        {"exactly 79 bytes", long100.substr(0, 79), long100.substr(0, 79)},
        {"80 bytes", long100.substr(0, 80), long100.substr(0, 79)},
        {"a NUL inside", std::string("tolve.out\0junk", 14), "tolve.out"},
        {"blanks and case", " Tolve.OUT ", " Tolve.OUT "},
        {"a path", "sub/dir/tolve.out", "sub/dir/tolve.out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedFiles files;
        files.AddDirectory("sub");
        files.AddDirectory("sub/dir");
        const std::string given = c.given + '\0';
        TextChannel out{};
        BindName(out, given.c_str());
        EXPECT_EQ(std::string(out.name, out.nameLength), c.kept);
        OpenForWriting(out);
        ASSERT_EQ(files.Count(ScriptedCall::Create), 1);
        EXPECT_EQ(files.Calls(ScriptedCall::Create)[0].name, c.kept);
        EXPECT_TRUE(files.Exists(c.kept));
    }
}

}  // namespace
}  // namespace tolve
