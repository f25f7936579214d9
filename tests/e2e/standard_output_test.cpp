// Where the run-time error message goes, and that the exit status does not
// depend on whether it got there.
#include <gtest/gtest.h>

#include <string>

#include "base/run_errors.h"
#include "tests/e2e/run_tolve.h"

namespace tolve::e2e {
namespace {

TEST(StandardOutput, TheMessageLandsInAFileThatStandardOutputIsRedirectedTo) {
    RunSetup setup;
    setup.input = "abc";
    setup.standardOutputToFile = true;
    const RunOutcome outcome = RunUnderBothArithmetics(setup);
    ExpectRunError(outcome, runerror::InvalidNumber);
    EXPECT_EQ(outcome.output, "");
}

struct StandardHandles {
    const char* name;
    bool inputClosed;
    bool outputClosed;
    bool outputBroken;
};

const StandardHandles unusualHandles[] = {
    {"standard output closed", false, true, false},
    {"standard input and output closed", true, true, false},
    {"standard input closed", true, false, false},
    {"standard output a pipe without reader", false, false, true},
};

RunSetup WithHandles(const StandardHandles& handles, const std::optional<std::string>& input) {
    RunSetup setup;
    setup.input = input;
    setup.closeStandardInput = handles.inputClosed;
    setup.closeStandardOutput = handles.outputClosed;
    setup.brokenStandardOutput = handles.outputBroken;
    return setup;
}

TEST(StandardOutput, WithStandardHandlesClosedOrBrokenTheExitStatusIsStillTheErrorNumber) {
    const std::pair<std::optional<std::string>, int> failures[] = {
        {std::nullopt, runerror::FileNotFound},
        {"abc", runerror::InvalidNumber},
        {"3 1 1", runerror::InvalidOperation},
        {"101" + Repeated(" 1", 101, ""), runerror::RangeCheck},
    };
    for (const StandardHandles& handles : unusualHandles) {
        if (TestingWindowsProgram() && handles.inputClosed && handles.outputClosed) {
            continue;  // Wine cannot start without its standard input and output
        }
        for (const auto& [input, number] : failures) {
            const RunOutcome outcome = RunUnderBothArithmetics(WithHandles(handles, input));
            EXPECT_EQ(outcome.terminatingSignal, 0) << handles.name << ", error " << number;
            EXPECT_EQ(outcome.exitStatus, number) << handles.name;
            if (handles.inputClosed && !handles.outputClosed) {
                EXPECT_TRUE(IsRunErrorMessage(outcome.standardOutput, number)) << handles.name;
            } else {
                EXPECT_EQ(outcome.standardOutput, "") << handles.name;
            }
            // The message never takes the place of the data.
            EXPECT_EQ(outcome.output, input ? std::optional<std::string>("") : std::nullopt) << handles.name;
        }
    }
}

TEST(StandardOutput, WithStandardHandlesClosedOrBrokenANormalRunWritesItsLineAndEndsWithZero) {
    for (const StandardHandles& handles : unusualHandles) {
        if (TestingWindowsProgram() && handles.inputClosed && handles.outputClosed) {
            continue;  // Wine cannot start without its standard input and output
        }
        const RunOutcome outcome = RunUnderBothArithmetics(WithHandles(handles, "3 1 1 1"));
        EXPECT_EQ(outcome.terminatingSignal, 0) << handles.name;
        ExpectResultLine(outcome, "0.15\r\n", handles.name);
    }
}

}  // namespace
}  // namespace tolve::e2e
