// How much of "tolve.in" a run reads: one 128-byte read per block up to the
// end of the N-th radius and nothing behind it, however long the blanks
// before N or the tokens after the ring, and a token cut at its limit
// however long its run of bytes.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace tolve::testing
