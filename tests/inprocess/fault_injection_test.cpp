// Every host call the program makes fails in turn, with every code the host
// layer can hand back, and every write also comes back short; the whole
// program runs in-process over the scripted file services each time. Each
// run must end with the expected number and its message (or, where start-up
// meets the failure, normally), leave in "tolve.out" what the channel rules
// say and nothing else, and close every handle it was given exactly once.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/run_errors.h"
#include "tests/support/program_run.h"
#include "tests/support/run_error_message_match.h"

namespace tolve::testing {
namespace {

// Two blocks and a token that ends at the end of the data, so that the
// third read comes in the middle of the last token.
const std::string Input = std::string(200, ' ') + "3 1 1 1";
const std::string Line = "0.15\r\n";

// Every code the host layer maps a failure to (2 to 6, the device errors it
// knows) and the last device error number.
const uint16_t Codes[] = {
    runerror::FileNotFound, runerror::PathNotFound, runerror::TooManyOpenFiles, runerror::AccessDenied,
    runerror::InvalidHandle, runerror::WriteProtected, runerror::DriveNotReady, runerror::WriteFault,
    runerror::ReadFault, runerror::GeneralFailure, runerror::LastDeviceError,
};

enum class OutputAfter { Missing, Empty, Line };

std::optional<std::string> Expected(OutputAfter after) {
    switch (after) {
        case OutputAfter::Missing: return std::nullopt;
        case OutputAfter::Empty: return "";
        case OutputAfter::Line: return Line;
    }
    return std::nullopt;
}

// How a run ends when the call fails: with the call's code, or normally
// (start-up cannot fail).
enum class Ending { WithTheCode, Normally };

struct HostCall {
    const char* what;
    FileCall call;
    int number;
    Ending ending;
    OutputAfter output;  // "tolve.out" after the call failed
};

// The calls of a fault-free run, in their order.
const HostCall Calls[] = {
    {"start-up asks whether the standard output is a device", FileCall::IsDevice, 1, Ending::Normally,
     OutputAfter::Line},
    {"opening tolve.in", FileCall::OpenForReading, 1, Ending::WithTheCode, OutputAfter::Missing},
    {"creating tolve.out", FileCall::Create, 1, Ending::WithTheCode, OutputAfter::Missing},
    {"asking whether tolve.out is a device", FileCall::IsDevice, 2, Ending::WithTheCode, OutputAfter::Empty},
    {"the first read (blanks)", FileCall::Read, 1, Ending::WithTheCode, OutputAfter::Empty},
    {"the second read (the numbers)", FileCall::Read, 2, Ending::WithTheCode, OutputAfter::Empty},
    {"the read at the end of the data, inside the last token", FileCall::Read, 3, Ending::WithTheCode,
     OutputAfter::Empty},
    {"closing tolve.in", FileCall::Close, 1, Ending::WithTheCode, OutputAfter::Line},
    {"writing the line when tolve.out is closed", FileCall::Write, 1, Ending::WithTheCode, OutputAfter::Empty},
    {"closing tolve.out", FileCall::Close, 2, Ending::WithTheCode, OutputAfter::Line},
};

std::string Describe(const ProgramRun& run) {
    return "exit " + std::to_string(run.status()) + ", output \"" + run.end.standardOutput + "\", calls:\n" +
           run.files->Describe();
}

// The run's end apart from its number: the message, the handles, and no
// host call failing that the script did not make fail.
void ExpectCleanEnd(const ProgramRun& run, int number, int scriptedFailures) {
    if (number == 0) {
        EXPECT_EQ(run.end.standardOutput, "");
    } else {
        EXPECT_TRUE(IsRunErrorMessage(run.end.standardOutput, number)) << run.end.standardOutput;
    }
    EXPECT_EQ(run.files->OpenNamedHandles(), 0) << "a handle was left open";
    int failed = 0;
    for (const LoggedFileCall& call : run.files->Log()) {
        failed += call.code != 0 ? 1 : 0;
    }
    EXPECT_EQ(failed, scriptedFailures) << "a host call failed that was not made to fail (a handle used after its close?)";
}

// A run over `input` as "tolve.in", to be scripted and then started.
ProgramRun WithInput(const std::string& input) {
    ProgramRun run;
    run.files = std::make_unique<ScriptedFiles>();
    run.files->AddFile("tolve.in", input);
    return run;
}

void Start(ProgramRun& run, Arithmetic arithmetic = Arithmetic::Coprocessor) {
    run.end = RunProgramInProcess(*run.files, arithmetic);
}

TEST(FaultInjection, TheMatrixCoversEveryHostCallOfARun) {
    ProgramRun run = WithInput(Input);
    Start(run);
    ASSERT_EQ(run.status(), 0) << Describe(run);
    EXPECT_EQ(run.output(), Line);
    const std::vector<LoggedFileCall>& log = run.files->Log();
    ASSERT_EQ(log.size(), std::size(Calls)) << Describe(run);
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].call, Calls[i].call) << "call " << i + 1 << ": " << Calls[i].what;
        EXPECT_EQ(log[i].number, Calls[i].number) << "call " << i + 1 << ": " << Calls[i].what;
    }
}

TEST(FaultInjection, EveryFailingCallEndsAsTheMatrixSaysAndLeavesTheOutputTheRulesSay) {
    for (const Arithmetic arithmetic : {Arithmetic::Coprocessor, Arithmetic::Software}) {
        for (const HostCall& call : Calls) {
            for (const uint16_t code : Codes) {
                SCOPED_TRACE(std::string(call.what) + " fails with " + std::to_string(code) +
                             (arithmetic == Arithmetic::Software ? ", software arithmetic" : ""));
                ProgramRun run = WithInput(Input);
                run.files->Fail(call.call, call.number, code);
                Start(run, arithmetic);
                const int status = call.ending == Ending::Normally ? 0 : code;
                EXPECT_EQ(run.status(), status) << Describe(run);
                EXPECT_EQ(run.output(), Expected(call.output));
                ExpectCleanEnd(run, status, 1);
            }
        }
    }
}

TEST(FaultInjection, AShortWriteOfTheLineToADiskFileIs101AndKeepsWhatWasWritten) {
    for (uint16_t bytes = 0; bytes < Line.size(); ++bytes) {
        SCOPED_TRACE("the write takes " + std::to_string(bytes) + " bytes");
        ProgramRun run = WithInput(Input);
        run.files->Limit(FileCall::Write, 1, bytes);
        Start(run);
        EXPECT_EQ(run.status(), runerror::DiskFull) << Describe(run);
        EXPECT_EQ(run.output(), Line.substr(0, bytes));
        ExpectCleanEnd(run, runerror::DiskFull, 0);
    }
}

TEST(FaultInjection, ADiskThatFillsUpIs101) {
    for (size_t room = 0; room < Line.size(); ++room) {
        SCOPED_TRACE(std::to_string(room) + " bytes free");
        ProgramRun run = WithInput(Input);
        run.files->SetDiskSpace(room);
        Start(run);
        EXPECT_EQ(run.status(), runerror::DiskFull) << Describe(run);
        EXPECT_EQ(run.output(), Line.substr(0, room));
        ExpectCleanEnd(run, runerror::DiskFull, 0);
    }
}

// A device takes the line when WriteLine ends the request and an empty
// write at the close; a short count from a device is accepted.
TEST(FaultInjection, ShortWritesToAnOutputDeviceAreAccepted) {
    for (uint16_t bytes = 0; bytes <= Line.size(); ++bytes) {
        SCOPED_TRACE("the device takes " + std::to_string(bytes) + " bytes");
        ProgramRun run = WithInput(Input);
        run.files->AddDevice("tolve.out");
        run.files->Limit(FileCall::Write, 1, bytes);
        Start(run);
        EXPECT_EQ(run.status(), 0) << Describe(run);
        EXPECT_EQ(run.output(), Line.substr(0, bytes));
        EXPECT_EQ(run.files->Count(FileCall::Write), 2);
        ExpectCleanEnd(run, 0, 0);
    }
}

TEST(FaultInjection, WritesToAnOutputDeviceFailWithTheirCode) {
    for (const int number : {1, 2}) {
        for (const uint16_t code : Codes) {
            SCOPED_TRACE("device write " + std::to_string(number) + " fails with " + std::to_string(code));
            ProgramRun run = WithInput(Input);
            run.files->AddDevice("tolve.out");
            run.files->Fail(FileCall::Write, number, code);
            Start(run);
            EXPECT_EQ(run.status(), code) << Describe(run);
            EXPECT_EQ(run.output(), number == 1 ? "" : Line);
            ExpectCleanEnd(run, code, 1);
        }
    }
}

// After a run-time error the termination closes both channels and ignores
// what the closes report: the first error stands.
TEST(FaultInjection, FailingClosesAfterARunTimeErrorChangeNothing) {
    const HostCall closing[] = {
        {"closing tolve.in", FileCall::Close, 1, Ending::WithTheCode, OutputAfter::Empty},
        {"writing the empty buffer of tolve.out", FileCall::Write, 1, Ending::WithTheCode, OutputAfter::Empty},
        {"closing tolve.out", FileCall::Close, 2, Ending::WithTheCode, OutputAfter::Empty},
    };
    for (const HostCall& call : closing) {
        for (const uint16_t code : Codes) {
            SCOPED_TRACE(std::string(call.what) + " fails with " + std::to_string(code));
            ProgramRun run = WithInput("3 1 x 1");
            run.files->Fail(call.call, call.number, code);
            Start(run);
            EXPECT_EQ(run.status(), runerror::InvalidNumber) << Describe(run);
            EXPECT_EQ(run.output(), Expected(call.output));
            ExpectCleanEnd(run, runerror::InvalidNumber, 1);
        }
    }
}

// The first failing read keeps its code; later read requests do nothing.
TEST(FaultInjection, AReadThatKeepsFailingIsReportedOnce) {
    for (const uint16_t code : Codes) {
        SCOPED_TRACE("every read fails with " + std::to_string(code));
        ProgramRun run = WithInput(Input);
        run.files->FailFrom(FileCall::Read, 1, code);
        Start(run);
        EXPECT_EQ(run.status(), code) << Describe(run);
        EXPECT_EQ(run.files->Count(FileCall::Read), 1);
        EXPECT_EQ(run.output(), "");
        ExpectCleanEnd(run, code, 1);
    }
}

// A read that fails inside an invalid token: the token is converted as far
// as it came, and 106 replaces the host's code.
TEST(FaultInjection, AFailedReadInsideAnInvalidTokenGives106) {
    ProgramRun run = WithInput(std::string(124, ' ') + "3 1x" + "y 1 1");
    run.files->Fail(FileCall::Read, 2, runerror::ReadFault);
    Start(run);
    EXPECT_EQ(run.status(), runerror::InvalidNumber) << Describe(run);
    EXPECT_EQ(run.output(), "");
    ExpectCleanEnd(run, runerror::InvalidNumber, 1);
}

// The same for N: ReadInteger converts the "3x" that came before the read
// failed, and 106 replaces the host's code.
TEST(FaultInjection, AFailedReadInsideAnInvalidCountGives106) {
    ProgramRun run = WithInput(std::string(126, ' ') + "3x" + "y 1 1 1");
    run.files->Fail(FileCall::Read, 2, runerror::ReadFault);
    Start(run);
    EXPECT_EQ(run.status(), runerror::InvalidNumber) << Describe(run);
    EXPECT_EQ(run.output(), "");
    ExpectCleanEnd(run, runerror::InvalidNumber, 1);
}

}  // namespace
}  // namespace tolve::testing
