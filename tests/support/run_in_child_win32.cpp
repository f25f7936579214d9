// The child on Windows, the way GoogleTest's death tests make theirs: the
// test executable started again (CreateProcess) with a filter on the test
// that is running, and an environment entry that tells it which call of
// RunInChild in that test to carry out and where its standard output goes:
// the write end of a pipe that the parent reads to the end. The child's
// own GoogleTest output goes to the null device: it runs the test's
// expectations up to the call it carries out, and their failures on the
// empty ChildEnd of the calls before that one are no one's concern.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/run_in_child.h"

namespace tolve::testing {

namespace {

constexpr char ChildEntry[] = "TOLVE_TEST_CHILD";
// A child that has not ended by then is ended, and the test fails.
constexpr DWORD ChildTimeLimitMs = 60000;
constexpr int BodyReturned = 99;

struct ChildRole {
    bool isChild = false;
    int call = 0;             // the call of RunInChild whose body this child runs
    HANDLE output = nullptr;  // its standard output
};

const ChildRole& Role() {
    static const ChildRole role = [] {
        ChildRole found;
        char value[64];
        const DWORD length = GetEnvironmentVariableA(ChildEntry, value, sizeof value);
        unsigned long long output = 0;
        if (length > 0 && length < sizeof value && std::sscanf(value, "%d %llu", &found.call, &output) == 2) {
            found.isChild = true;
            found.output = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(output));
            // The child's own environment is the parent's again.
            SetEnvironmentVariableA(ChildEntry, nullptr);
        }
        return found;
    }();
    return role;
}

// The number of this call of RunInChild in the test that is running, from 1.
int CallInTest() {
    static const ::testing::TestInfo* test = nullptr;
    static int calls = 0;
    const ::testing::TestInfo* current = ::testing::UnitTest::GetInstance()->current_test_info();
    if (current != test) {
        test = current;
        calls = 0;
    }
    return ++calls;
}

std::string ThisExecutable() {
    char path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length);
}

// Reads what is in the pipe now, without waiting for more.
void Drain(HANDLE pipe, std::string& text) {
    DWORD available = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char buffer[256];
        DWORD n = 0;
        if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &n, nullptr) || n == 0) {
            return;
        }
        text.append(buffer, n);
    }
}

}  // namespace

bool InChildProcess() { return Role().isChild; }

ChildEnd RunInChild(const std::function<void()>& body) {
    ChildEnd end;
    const int call = CallInTest();
    if (Role().isChild) {
        if (call == Role().call) {
            SetStdHandle(STD_OUTPUT_HANDLE, Role().output);
            body();
            ExitProcess(BodyReturned);
        }
        return end;
    }

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) {
        ADD_FAILURE() << "RunInChild outside a test";
        return end;
    }
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
        ADD_FAILURE() << "CreatePipe: Win32 error " << GetLastError();
        return end;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const HANDLE nothing = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherited, OPEN_EXISTING, 0, nullptr);

    const std::string role =
        std::to_string(call) + " " + std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(writeEnd)));
    SetEnvironmentVariableA(ChildEntry, role.c_str());
    const std::string executable = ThisExecutable();
    std::string commandLine = "\"" + executable + "\" --gtest_filter=" + test->test_suite_name() + "." + test->name();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = nothing;
    startup.hStdError = nothing;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessA(executable.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &child);
    const DWORD startError = GetLastError();
    SetEnvironmentVariableA(ChildEntry, nullptr);
    CloseHandle(writeEnd);
    CloseHandle(nothing);
    if (!started) {
        CloseHandle(readEnd);
        ADD_FAILURE() << "CreateProcess: Win32 error " << startError;
        return end;
    }
    CloseHandle(child.hThread);

    const ULONGLONG deadline = GetTickCount64() + ChildTimeLimitMs;
    for (;;) {
        Drain(readEnd, end.standardOutput);
        if (WaitForSingleObject(child.hProcess, 5) == WAIT_OBJECT_0) {
            Drain(readEnd, end.standardOutput);
            break;
        }
        if (GetTickCount64() > deadline) {
            TerminateProcess(child.hProcess, 1);
            WaitForSingleObject(child.hProcess, INFINITE);
            ADD_FAILURE() << "the child did not end within " << ChildTimeLimitMs / 1000 << " s";
            break;
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    CloseHandle(readEnd);
    // An exception that nothing handled ends a process with its code, an
    // NTSTATUS of the error class (0xC0000000 and up).
    if (code >= 0xC0000000u) {
        end.signal = static_cast<int>(code);
    } else {
        end.exitStatus = static_cast<int>(code);
    }
    return end;
}

}  // namespace tolve::testing
