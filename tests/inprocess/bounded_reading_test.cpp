// How much of "tolve.in" a run reads: one 128-byte read per block up to the
// end of the N-th radius and nothing behind it, however long the blanks
// before N or the tokens after the ring, and a token cut at its limit
// however long its run of bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/run_errors.h"
#include "tests/support/program_run.h"

namespace tolve::testing {
namespace {

constexpr size_t Block = 128;
constexpr size_t EightMegabytes = size_t{8} << 20;

std::string Repeated(const std::string& text, size_t count) {
    std::string repeated;
    repeated.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i) {
        repeated += text;
    }
    return repeated;
}

// Every read asks for one block.
void ExpectWholeBlockReads(const ScriptedFiles& files) {
    for (const LoggedFileCall& call : files.Calls(FileCall::Read)) {
        ASSERT_EQ(call.requested, Block) << "read #" << call.number;
    }
}

TEST(BoundedReading, TokensAfterTheRingAreNeverRead) {
    const ProgramRun run = RunProgramOn("3 1 1 1 " + Repeated("1e5 ", 100000), Arithmetic::Coprocessor);
    EXPECT_EQ(run.status(), 0);
    EXPECT_EQ(run.output(), "0.15\r\n");
    ASSERT_EQ(run.files->Count(FileCall::Read), 1) << "the 100,000 tokens after the ring were read";
    EXPECT_EQ(run.files->Calls(FileCall::Read)[0].transferred, Block);
}

TEST(BoundedReading, BlanksBeforeNAreReadOneBlockAtATime) {
    for (const char blank : {' ', '\0', '\n'}) {
        SCOPED_TRACE("blank byte " + std::to_string(blank));
        const std::string input = std::string(EightMegabytes, blank) + "3 1 1 1";
        const ProgramRun run = RunProgramOn(input, Arithmetic::Coprocessor);
        EXPECT_EQ(run.status(), 0);
        EXPECT_EQ(run.output(), "0.15\r\n");
        // Every block once, and one read that finds the end behind the last token.
        EXPECT_EQ(run.files->Count(FileCall::Read), static_cast<int>((input.size() + Block - 1) / Block + 1));
        ExpectWholeBlockReads(*run.files);
    }
}

struct EndlessToken {
    const char* what;
    std::string input;
    int status;
    const char* line;
    int reads;
};

TEST(BoundedReading, ALongRunOfTokenBytesIsCutAtTheTokenLimit) {
    const EndlessToken cases[] = {
        {"N as a run of nonzero digits: its first 32 overflow", std::string(EightMegabytes, '1'),
         runerror::InvalidNumber, "", 1},
        {"N as a run of zeros: the first 32 are N = 0", std::string(EightMegabytes, '0'), 0, "0.00\r\n", 1},
        {"a run of letters", std::string(EightMegabytes, 'x'), runerror::InvalidNumber, "", 1},
        {"three radii cut from one run of digits", "3 " + std::string(EightMegabytes, '1'), 0,
         "2000000000000.00\r\n", 2},
    };
    for (const EndlessToken& token : cases) {
        SCOPED_TRACE(token.what);
        const ProgramRun run = RunProgramOn(token.input, Arithmetic::Coprocessor);
        EXPECT_EQ(run.status(), token.status);
        EXPECT_EQ(run.output(), token.line);
        EXPECT_EQ(run.files->Count(FileCall::Read), token.reads);
    }
}

// With N of 102 or more the 102nd read request is made, and takes its token,
// before the index check ends the run with 201. The 101 radii end in the
// second block and the 102nd token runs from there into the third, so
// reading that token is what reads the third block; nothing is read after
// it, however many tokens follow.
TEST(BoundedReading, AnOversizedRingReadsThe102ndTokenBeforeItEnds) {
    for (const char* n : {"102", "32767"}) {
        SCOPED_TRACE("N = " + std::string(n));
        std::string input = std::string(n) + " " + Repeated("1 ", 101);
        input += std::string(2 * Block - 2 - input.size(), ' ') + "1e5 " + Repeated("1 ", 300);
        ASSERT_EQ(input.substr(2 * Block - 2, 4), "1e5 ");
        const ProgramRun run = RunProgramOn(input, Arithmetic::Coprocessor);
        EXPECT_EQ(run.status(), runerror::RangeCheck);
        EXPECT_EQ(run.output(), "");
        const std::vector<LoggedFileCall> reads = run.files->Calls(FileCall::Read);
        ASSERT_EQ(reads.size(), 3u) << run.files->Describe();
        EXPECT_EQ(reads[2].transferred, Block);
        // Every read came before tolve.in was closed.
        const std::vector<LoggedFileCall>& log = run.files->Log();
        const auto close = std::find_if(log.begin(), log.end(),
                                        [](const LoggedFileCall& call) { return call.call == FileCall::Close; });
        ASSERT_NE(close, log.end());
        const auto isRead = [](const LoggedFileCall& call) { return call.call == FileCall::Read; };
        EXPECT_TRUE(std::none_of(close, log.end(), isRead)) << run.files->Describe();
    }
}

}  // namespace
}  // namespace tolve::testing
