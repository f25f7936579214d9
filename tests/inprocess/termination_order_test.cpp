// A run-time error while both data files are open: the termination closes
// tolve.in first, then writes out what tolve.out has pending and closes it.
// The call log shows which handle each call was made on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/run_errors.h"
#include "tests/support/program_run.h"

namespace tolve::testing {
namespace {

// A call as "close 5": its kind and its handle.
std::string OnHandle(FileCall call, HostHandle handle) {
    return std::string(FileCallName(call)) + " " + std::to_string(handle);
}

// The handle the call of this kind handed out.
HostHandle HandedOut(const ScriptedFiles& files, FileCall call) {
    const std::vector<LoggedFileCall> calls = files.Calls(call);
    return calls.size() == 1 ? calls[0].handle : -1;
}

// The calls after the last read of tolve.in.
std::vector<std::string> CallsAfterTheLastRead(const ScriptedFiles& files) {
    const std::vector<LoggedFileCall>& log = files.Log();
    const auto lastRead = std::find_if(log.rbegin(), log.rend(),
                                       [](const LoggedFileCall& call) { return call.call == FileCall::Read; });
    std::vector<std::string> calls;
    for (auto call = lastRead.base(); call != log.end(); ++call) {
        calls.push_back(OnHandle(call->call, call->handle));
    }
    return calls;
}

struct FailingRun {
    const char* what;
    std::string input;
    int number;
};

TEST(TerminationOrder, ARunTimeErrorClosesTolveInBeforeTolveOut) {
    const FailingRun runs[] = {
        {"a malformed radius", "3 1 x 1", runerror::InvalidNumber},
        {"N = 101", "101" + std::string(101 * 2, ' '), runerror::RangeCheck},
        {"a zero radius beside positive ones", "3 1 1 0", runerror::InvalidOperation},
    };
    for (const FailingRun& failing : runs) {
        for (const Arithmetic arithmetic : {Arithmetic::Coprocessor, Arithmetic::Software}) {
            SCOPED_TRACE(std::string(failing.what) + ", " + ArithmeticName(arithmetic));
            const ProgramRun run = RunProgramOn(failing.input, arithmetic);
            ASSERT_EQ(run.status(), failing.number) << run.files->Describe();
            const HostHandle input = HandedOut(*run.files, FileCall::OpenForReading);
            const HostHandle output = HandedOut(*run.files, FileCall::Create);
            ASSERT_NE(input, output);
            const std::vector<std::string> expected = {
                OnHandle(FileCall::Close, input),
                OnHandle(FileCall::Write, output),
                OnHandle(FileCall::Close, output),
            };
            EXPECT_EQ(CallsAfterTheLastRead(*run.files), expected) << run.files->Describe();
        }
    }
}

}  // namespace
}  // namespace tolve::testing
