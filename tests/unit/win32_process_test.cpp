// The process handling that start-up installs on Windows and the
// termination sequence puts back: console control events (Ctrl-C,
// Ctrl-Break, close, logoff, shutdown), division faults, the error mode,
// and the standard handles a process may be started without. Everything
// that ends a process happens in a child: the test executable started
// again on the same test (RunInChild), which works in its parent's folder.
#include "host/host_process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "base/run_errors.h"
#include "host/host_files.h"
#include "runtime/process_events.h"
#include "runtime/startup.h"
#include "runtime/termination.h"
#include "solver/radius_bisection.h"
#include "solver/ring_data.h"
#include "tests/support/arithmetic_choice.h"
#include "tests/support/division_fault.h"
#include "tests/support/program_state.h"
#include "tests/support/run_error_message_match.h"
#include "tests/support/run_in_child.h"
#include "tests/support/temporary_directory.h"
#include "textio/number_input.h"
#include "textio/program_channels.h"
#include "textio/text_channel.h"

namespace tolve {
namespace {

using testing::ChildEnd;
using testing::RunInChild;

// --- console control events ---

struct ConsoleEvent {
    DWORD number;
    const char* name;
};

constexpr ConsoleEvent ConsoleEvents[] = {
    {CTRL_C_EVENT, "Ctrl-C"},       {CTRL_BREAK_EVENT, "Ctrl-Break"},       {CTRL_CLOSE_EVENT, "close"},
    {CTRL_LOGOFF_EVENT, "logoff"}, {CTRL_SHUTDOWN_EVENT, "shutdown"},
};

// Raises a console control event the way the console does: the system
// starts kernelbase's CtrlRoutine on a new thread of the process, with the
// event's number as its parameter, and CtrlRoutine calls the handlers the
// process installed, newest first. Wine delivers no console event to a
// process that, like these, has no console (GenerateConsoleCtrlEvent fails
// there), but it has the same CtrlRoutine, so the test starts it itself.
// Returns the thread, which ends when the handler has returned.
HANDLE RaiseConsoleEvent(DWORD event) {
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernelbase.dll"), "CtrlRoutine")));
    if (routine == nullptr) {
        ExitProcess(70);
    }
    return CreateThread(nullptr, 0, routine, reinterpret_cast<void*>(static_cast<uintptr_t>(event)), 0, nullptr);
}

// Set by the child's main thread when it goes into what the event is to
// interrupt: its read, or its computation.
HANDLE underWay = nullptr;

// A thread of the child that raises `event` once the main thread is under
// way. The pause lets the main thread get from the signal into the wait of
// its read; were the event to come a moment earlier, the program would end
// all the same, before the read.
void RaiseOnceUnderWay(DWORD event) {
    underWay = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const HANDLE raiser = CreateThread(
        nullptr, 0,
        [](void* parameter) -> DWORD {
            WaitForSingleObject(underWay, INFINITE);
            Sleep(100);
            RaiseConsoleEvent(static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter)));
            return 0;
        },
        reinterpret_cast<void*>(static_cast<uintptr_t>(event)), 0, nullptr);
    if (raiser == nullptr) {
        ExitProcess(71);
    }
}

// --- the child's files ---

// The folder of the test, the same in the parent and in its children.
constexpr char FolderEntry[] = "TOLVE_TEST_FOLDER";
std::string folder;

std::string PathOf(const std::string& name) { return folder + "\\" + name; }

// Appends a line to the record of the channels' closes, which outlives the
// child.
void RecordClose(HostHandle handle) {
    const char* const which = handle == Input.handle ? "Input\n" : handle == Output.handle ? "Output\n" : "other\n";
    const HANDLE record = CreateFileA(PathOf("closes").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                      OPEN_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(record, which, static_cast<DWORD>(std::char_traits<char>::length(which)), &written, nullptr);
    CloseHandle(record);
}

// The host's own file services, watched: a read tells that the read is
// under way, and every close is recorded.
const FileServices watched{
    HostFileServices.openForReading,
    HostFileServices.create,
    [](HostHandle handle, uint8_t* buffer, uint16_t count, uint16_t* got) -> uint16_t {
        if (underWay != nullptr) {
            SetEvent(underWay);
        }
        return HostFileServices.read(handle, buffer, count, got);
    },
    HostFileServices.write,
    [](HostHandle handle) -> uint16_t {
        RecordClose(handle);
        return HostFileServices.close(handle);
    },
    HostFileServices.isDevice,
};

// A child's start: fresh program state, the watched file services and the
// program's own handling.
void StartChild() {
    testing::ResetProgramState();
    UseFileServices(&watched);
    HostSetExitHook(nullptr);
    InstallProcessHandling();
}

// Output open on the folder's "tolve.out" with `pending` bytes waiting.
void OpenOutput(const char* pending) {
    BindName(Output, PathOf("tolve.out").c_str());
    OpenForWriting(Output);
    WriteChars(Output, pending, std::char_traits<char>::length(pending));
}

void OpenInput(const std::string& path) {
    BindName(Input, path.c_str());
    OpenForReading(Input);
}

class Win32ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::InChildProcess()) {
            char value[MAX_PATH + 1];
            const DWORD length = GetEnvironmentVariableA(FolderEntry, value, sizeof value);
            folder.assign(value, length < sizeof value ? length : 0);
            return;
        }
        directory_.emplace("tolve-proc");
        folder = directory_->Path();
        SetEnvironmentVariableA(FolderEntry, folder.c_str());
        ASSERT_LE(PathOf("tolve.out").size(), MaxChannelNameLength) << "a channel takes no longer name";
    }
    void TearDown() override {
        if (!testing::InChildProcess()) {
            SetEnvironmentVariableA(FolderEntry, nullptr);
        }
    }

    // A fresh start for the next child: no "tolve.out", no record of closes.
    static void ForgetFiles() {
        DeleteFileA(PathOf("tolve.out").c_str());
        DeleteFileA(PathOf("closes").c_str());
    }
    static std::string Contents(const std::string& name) {
        std::ifstream file(PathOf(name), std::ios::binary);
        std::stringstream contents;
        contents << file.rdbuf();
        return contents.str();
    }
    static std::string PipeName() { return "\\\\.\\pipe\\" + std::filesystem::path(folder).filename().string(); }

    std::optional<testing::TemporaryDirectory> directory_;
};

// The server end of a named pipe, held open by the parent without a byte
// written: a read of the client end waits as long as the server is there.
class SilentPipe {
public:
    explicit SilentPipe(const std::string& name) {
        if (!testing::InChildProcess()) {
            server_ = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0,
                                       nullptr);
        }
    }
    ~SilentPipe() {
        if (server_ != INVALID_HANDLE_VALUE) {
            CloseHandle(server_);
        }
    }
    SilentPipe(const SilentPipe&) = delete;
    SilentPipe& operator=(const SilentPipe&) = delete;
    bool Ready() const { return testing::InChildProcess() || server_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE server_ = INVALID_HANDLE_VALUE;
};

TEST_F(Win32ProcessTest, AConsoleEventDuringASlowReadEndsWith255WithoutMessageAndClosesBothFiles) {
    for (const ConsoleEvent& event : ConsoleEvents) {
        SCOPED_TRACE(event.name);
        ForgetFiles();
        const SilentPipe pipe(PipeName());
        ASSERT_TRUE(pipe.Ready()) << GetLastError();
        const ChildEnd end = RunInChild([&] {
            StartChild();
            OpenInput(PipeName());
            OpenOutput("0.15\r\n");
            if (IoResult != 0) {
                ExitProcess(80);
            }
            RaiseOnceUnderWay(event.number);
            ReadInteger(Input);
            ExitProcess(81);
        });
        EXPECT_EQ(end.signal, 0) << std::hex << end.signal;
        EXPECT_EQ(end.exitStatus, runerror::UserBreak) << "80: the files did not open; 81: the read came back";
        EXPECT_EQ(end.standardOutput, "");
        EXPECT_EQ(Contents("tolve.out"), "0.15\r\n") << "Output's pending bytes";
        EXPECT_EQ(Contents("closes"), "Input\nOutput\n");
    }
}

TEST_F(Win32ProcessTest, AConsoleEventDuringTheBisectionEndsWith255WithoutMessageAndClosesBothFiles) {
    std::ofstream(PathOf("tolve.in"), std::ios::binary) << "100";
    for (const testing::Arithmetic arithmetic : {testing::Arithmetic::Coprocessor, testing::Arithmetic::Software}) {
        for (const ConsoleEvent& event : ConsoleEvents) {
            SCOPED_TRACE(std::string(event.name) + ", " + testing::ArithmeticName(arithmetic));
            ForgetFiles();
            const ChildEnd end = RunInChild([&] {
                testing::UseArithmetic(arithmetic);
                StartChild();
                OpenInput(PathOf("tolve.in"));
                OpenOutput("0.15\r\n");
                if (IoResult != 0) {
                    ExitProcess(80);
                }
                ring = RingData{};
                ring.ringSize = 100;
                for (int i = 1; i <= 101; ++i) {
                    ring.radii[i] = One;
                }
                RaiseOnceUnderWay(event.number);
                SetEvent(underWay);
                for (;;) {
                    FindCentralRadius();
                }
            });
            EXPECT_EQ(end.signal, 0) << std::hex << end.signal;
            EXPECT_EQ(end.exitStatus, runerror::UserBreak) << "80: the files did not open";
            EXPECT_EQ(end.standardOutput, "");
            EXPECT_EQ(Contents("tolve.out"), "0.15\r\n") << "Output's pending bytes";
            EXPECT_EQ(Contents("closes"), "Input\nOutput\n");
        }
    }
}

// A process started with Ctrl-C ignored (its parent's setting, or a new
// process group) inherits that setting, which SetConsoleCtrlHandler(NULL,
// TRUE) makes here; the program leaves it so, and a Ctrl-C changes nothing.
TEST_F(Win32ProcessTest, ACtrlCIgnoredFromTheStartStaysIgnored) {
    ForgetFiles();
    const ChildEnd end = RunInChild([&] {
        SetConsoleCtrlHandler(nullptr, TRUE);
        StartChild();
        OpenOutput("0.15\r\n");
        WaitForSingleObject(RaiseConsoleEvent(CTRL_C_EVENT), 1000);
        RunError(201, ErrorLocation{0x0102, 0x0304});
    });
    EXPECT_EQ(end.signal, 0) << std::hex << end.signal;
    EXPECT_EQ(end.exitStatus, 201) << "255: the Ctrl-C ended the program";
    EXPECT_EQ(end.standardOutput, "Runtime error 201 at 0102:0304.\r\n");
    EXPECT_EQ(Contents("tolve.out"), "0.15\r\n");
}

// The event that the scripted calls below raise, once.
DWORD breakEvent = CTRL_C_EVENT;
bool breakRaised = false;

// Raises the event and lets its handler run: the thread of a Ctrl-C or a
// Ctrl-Break ends when the handler returns; the handler of a close, logoff
// or shutdown never returns while the end is under way, so that thread is
// given a moment.
void RaiseOnceAndLetTheHandlerRun() {
    if (!breakRaised) {
        breakRaised = true;
        WaitForSingleObject(RaiseConsoleEvent(breakEvent), 300);
    }
}

// The watched services, except that the first close, or the first write,
// brings a console event.
const FileServices breakOnClose{
    watched.openForReading, watched.create, watched.read, watched.write,
    [](HostHandle handle) -> uint16_t {
        RaiseOnceAndLetTheHandlerRun();
        return watched.close(handle);
    },
    watched.isDevice,
};
const FileServices breakOnWrite{
    watched.openForReading, watched.create, watched.read,
    [](HostHandle handle, const uint8_t* buffer, uint16_t count, uint16_t* written) -> uint16_t {
        RaiseOnceAndLetTheHandlerRun();
        return watched.write(handle, buffer, count, written);
    },
    watched.close, watched.isDevice,
};

// Events while the termination closes Input, writes Output's pending bytes
// and closes Output: the end under way is neither started again nor cut
// short.
TEST_F(Win32ProcessTest, AConsoleEventWhileTheProgramIsEndingChangesNothing) {
    std::ofstream(PathOf("tolve.in"), std::ios::binary) << "3 1 1 1";
    for (const ConsoleEvent& event : ConsoleEvents) {
        for (const FileServices* services : {&breakOnClose, &breakOnWrite}) {
            const char* call = services == &breakOnClose ? "close" : "write";
            SCOPED_TRACE(std::string(event.name) + " at the first " + call);
            ForgetFiles();
            const ChildEnd end = RunInChild([&] {
                StartChild();
                OpenInput(PathOf("tolve.in"));
                OpenOutput("0.15\r\n");
                breakEvent = event.number;
                UseFileServices(services);
                RunError(106, ErrorLocation{0x0102, 0x0304});
            });
            EXPECT_EQ(end.signal, 0) << std::hex << end.signal;
            EXPECT_EQ(end.exitStatus, 106);
            EXPECT_EQ(end.standardOutput, "Runtime error 106 at 0102:0304.\r\n");
            EXPECT_EQ(Contents("tolve.out"), "0.15\r\n");
            EXPECT_EQ(Contents("closes"), "Input\nOutput\n");
        }
    }
}

// No window asks about the fault: the process ends with 200 and its
// message, not with the exception.
TEST_F(Win32ProcessTest, ADivisionFaultIsRunError200AtTheSamePlaceEveryTime) {
    ChildEnd ends[2];
    for (ChildEnd& end : ends) {
        ForgetFiles();
        end = RunInChild([&] {
            StartChild();
            OpenOutput("x");
            std::printf("%d", testing::Quotient(1, 0));
        });
    }
    EXPECT_EQ(ends[0].signal, 0) << std::hex << ends[0].signal;
    EXPECT_EQ(ends[0].exitStatus, runerror::DivisionByZero);
    EXPECT_TRUE(testing::IsRunErrorMessage(ends[0].standardOutput, runerror::DivisionByZero)) << ends[0].standardOutput;
    EXPECT_EQ(ends[0].standardOutput, ends[1].standardOutput);
    EXPECT_EQ(Contents("tolve.out"), "x");
    EXPECT_EQ(Contents("closes"), "Output\n");
}

// The status the program was ending with, kept by the exit hook below.
int endingStatus = 0;

// The division fault handler that was there before start-up: it ends the
// process with the status the program was ending with.
LONG WINAPI EndWithTheEndingStatus(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_INT_DIVIDE_BY_ZERO) {
        ExitProcess(static_cast<UINT>(endingStatus));
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// At the process's end the error mode is as start-up found it, and a
// division fault reaches the handler that was there before.
void CheckHandlingAtExit(int status) {
    static bool entered = false;
    if (entered) {
        ExitProcess(93);
    }
    entered = true;
    endingStatus = status;
    if (GetErrorMode() != SEM_NOALIGNMENTFAULTEXCEPT) {
        ExitProcess(91);
    }
    std::printf("%d", testing::Quotient(1, 0));
    ExitProcess(92);
}

TEST_F(Win32ProcessTest, WhileTheProgramRunsNoFailureIsPutToTheUserAndTheEndPutsBackTheHandlingItFound) {
    const ChildEnd end = RunInChild([] {
        SetErrorMode(SEM_NOALIGNMENTFAULTEXCEPT);
        AddVectoredExceptionHandler(1, EndWithTheEndingStatus);
        StartChild();
        // A device error fails the call at once, and neither a fault nor a
        // file that cannot be opened brings up a window.
        const UINT during = GetErrorMode();
        const UINT flags[] = {SEM_FAILCRITICALERRORS, SEM_NOGPFAULTERRORBOX, SEM_NOOPENFILEERRORBOX};
        for (UINT i = 0; i < 3; ++i) {
            if ((during & flags[i]) == 0) {
                ExitProcess(80 + i);
            }
        }
        HostSetExitHook(CheckHandlingAtExit);
        RunError(201, ErrorLocation{1, 1});
    });
    EXPECT_EQ(end.signal, 0) << std::hex << end.signal;
    EXPECT_EQ(end.exitStatus, 201) << "80 to 82: SEM_FAILCRITICALERRORS, SEM_NOGPFAULTERRORBOX or "
                                      "SEM_NOOPENFILEERRORBOX missing while the program runs; 91: the error mode "
                                      "not put back; 92: the fault came back; 93: the program's own fault handler "
                                      "still there";
}

// A process started without standard handles finds them null (or invalid).
// Start-up puts the null device in their place before it opens Input and
// Output on them: reading ends the data at once, writing goes nowhere, and
// nothing fails.
TEST_F(Win32ProcessTest, StandardHandlesMissingAtStartAreFilledBeforeAnyFileIsOpened) {
    const ChildEnd end = RunInChild([] {
        const HANDLE collected = GetStdHandle(STD_OUTPUT_HANDLE);
        SetStdHandle(STD_INPUT_HANDLE, nullptr);
        SetStdHandle(STD_OUTPUT_HANDLE, INVALID_HANDLE_VALUE);
        SetStdHandle(STD_ERROR_HANDLE, nullptr);
        testing::ResetProgramState();
        UseFileServices(&watched);
        HostSetExitHook(nullptr);
        std::byte noProgramData[1];
        StartUp(noProgramData, ProgramChannels);
        const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int i = 0; i < 3; ++i) {
            const HANDLE handle = GetStdHandle(standard[i]);
            if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
                ExitProcess(80 + i);
            }
            if (GetFileType(handle) != FILE_TYPE_CHAR) {
                ExitProcess(83 + i);
            }
        }
        if (ReadInteger(Input) != 0 || IoResult != 0) {
            ExitProcess(86);
        }
        WriteChars(Output, "0.15\r\n", 6);
        FinishTransfer(Output);
        if (IoResult != 0 || !Output.isDevice) {
            ExitProcess(87);
        }
        SetStdHandle(STD_OUTPUT_HANDLE, collected);
        ExitProcess(0);
    });
    EXPECT_EQ(end.exitStatus, 0) << "80 + n: handle n still missing; 83 + n: not the null device; "
                                    "86: Input failed; 87: Output failed";
    EXPECT_EQ(end.standardOutput, "");
}

}  // namespace
}  // namespace tolve
