// The process handling that start-up installs and the termination sequence
// puts back: user breaks, division faults, broken pipes and file size
// limits, and the standard handles a process may be started without.
#include "host/host_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "base/run_errors.h"
#include "host/host_files.h"
#include "runtime/process_events.h"
#include "runtime/termination.h"
#include "tests/support/division_fault.h"
#include "tests/support/program_state.h"
#include "tests/support/run_error_message_match.h"
#include "tests/support/run_in_child.h"
#include "textio/text_channel.h"

// The start of the program's image, which the linker marks.
extern "C" char __executable_start;

namespace tolve {
namespace {

using testing::ChildEnd;
using testing::RunInChild;

// A child's start: fresh program state and the program's own handling.
void StartChild() {
    testing::ResetProgramState();
    UseFileServices(nullptr);
    HostSetExitHook(nullptr);
    InstallProcessHandling();
}

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

class ProcessHandlingTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tolve-process-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override {
        std::remove(OutputPath().c_str());
        rmdir(directory_.c_str());
    }
    std::string OutputPath() const { return directory_ + "/tolve.out"; }

    // In the child: Output open on the data file with `pending` bytes waiting.
    void OpenOutput(const char* pending) const {
        BindName(Output, OutputPath().c_str());
        OpenForWriting(Output);
        WriteChars(Output, pending, std::char_traits<char>::length(pending));
    }

    std::string directory_;
};

TEST_F(ProcessHandlingTest, AUserBreakRunsTheWholeTerminationAndEndsWith255WithoutMessage) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        const ChildEnd end = RunInChild([&] {
            StartChild();
            OpenOutput("0.15\r\n");
            raise(signalNumber);
        });
        EXPECT_EQ(end.signal, 0) << signalNumber;
        EXPECT_EQ(end.exitStatus, runerror::UserBreak) << signalNumber;
        EXPECT_EQ(end.standardOutput, "") << signalNumber;
        EXPECT_EQ(Contents(OutputPath()), "0.15\r\n") << signalNumber;
    }
}

// The break that the scripted calls below bring, and the calls that bring it.
int breakSignal = SIGINT;

// The host's own services, except that closing a file, or writing one,
// brings a user break first.
const FileServices breakOnClose{
    HostFileServices.openForReading, HostFileServices.create, HostFileServices.read, HostFileServices.write,
    [](HostHandle handle) -> uint16_t {
        raise(breakSignal);
        return HostFileServices.close(handle);
    },
    HostFileServices.isDevice,
};
const FileServices breakOnWrite{
    HostFileServices.openForReading, HostFileServices.create, HostFileServices.read,
    [](HostHandle handle, const uint8_t* buffer, uint16_t count, uint16_t* written) -> uint16_t {
        raise(breakSignal);
        return HostFileServices.write(handle, buffer, count, written);
    },
    HostFileServices.close, HostFileServices.isDevice,
};

// Breaks while the termination closes Input, writes Output's pending bytes
// and closes Output: the end under way is neither started again nor cut
// short by the signal once the host's own handling is back.
TEST_F(ProcessHandlingTest, AUserBreakWhileTheProgramIsEndingChangesNothing) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        for (const FileServices* services : {&breakOnClose, &breakOnWrite}) {
            const char* call = services == &breakOnClose ? "close" : "write";
            const ChildEnd end = RunInChild([&] {
                StartChild();
                BindName(Input, "/dev/null");
                OpenForReading(Input);
                OpenOutput("0.15\r\n");
                breakSignal = signalNumber;
                UseFileServices(services);
                RunError(106, ErrorLocation{0x0102, 0x0304});
            });
            EXPECT_EQ(end.signal, 0) << signalNumber << " at " << call;
            EXPECT_EQ(end.exitStatus, 106) << signalNumber << " at " << call;
            EXPECT_EQ(end.standardOutput, "Runtime error 106 at 0102:0304.\r\n") << signalNumber << " at " << call;
            EXPECT_EQ(Contents(OutputPath()), "0.15\r\n") << signalNumber << " at " << call;
        }
    }
}

// A break in the one step between the end's start and the breaks held: it
// finds the end under way and returns, and the end goes on as it was.
TEST_F(ProcessHandlingTest, ABreakThatFindsTheEndUnderWayChangesNothing) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        const ChildEnd end = RunInChild([&] {
            StartChild();
            OpenOutput("0.15\r\n");
            // As the termination sequence's first step leaves it.
            termination.terminating = 1;
            raise(signalNumber);
            termination.terminating = 0;
            RunError(207, ErrorLocation{0x0102, 0x0304});
        });
        EXPECT_EQ(end.signal, 0) << signalNumber;
        EXPECT_EQ(end.exitStatus, 207) << signalNumber;
        EXPECT_EQ(end.standardOutput, "Runtime error 207 at 0102:0304.\r\n") << signalNumber;
        EXPECT_EQ(Contents(OutputPath()), "0.15\r\n") << signalNumber;
    }
}

#ifdef __linux__
// A division fault's place is its distance from the start of the program's
// image, the segment its bits above the low 16, the offset those 16; none
// at all is 0000:0001. The fault is brought with the address of the
// process's choosing (a queued signal with all its fields the sender's).
TEST_F(ProcessHandlingTest, ADivisionFaultsPlaceIsItsDistanceFromTheImagesStart) {
    const std::pair<uintptr_t, const char*> cases[] = {
        {0x34708, "Runtime error 200 at 0003:4708.\r\n"},
        {0x123456, "Runtime error 200 at 0012:3456.\r\n"},
        {0, "Runtime error 200 at 0000:0001.\r\n"},
    };
    for (const auto& [distance, message] : cases) {
        const ChildEnd end = RunInChild([distance = distance] {
            StartChild();
            siginfo_t info{};
            info.si_signo = SIGFPE;
            info.si_code = SI_QUEUE;
            info.si_addr = &__executable_start + distance;
            syscall(SYS_rt_tgsigqueueinfo, getpid(), syscall(SYS_gettid), SIGFPE, &info);
        });
        EXPECT_EQ(end.signal, 0) << distance;
        EXPECT_EQ(end.exitStatus, runerror::DivisionByZero) << distance;
        EXPECT_EQ(end.standardOutput, message) << distance;
    }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
TEST_F(ProcessHandlingTest, ADivisionFaultIsRunError200AtTheSamePlaceEveryTime) {
    ChildEnd ends[2];
    for (ChildEnd& end : ends) {
        end = RunInChild([&] {
            StartChild();
            OpenOutput("x");
            std::printf("%d", testing::Quotient(1, 0));
        });
    }
    EXPECT_EQ(ends[0].signal, 0);
    EXPECT_EQ(ends[0].exitStatus, runerror::DivisionByZero);
    EXPECT_TRUE(testing::IsRunErrorMessage(ends[0].standardOutput, runerror::DivisionByZero)) << ends[0].standardOutput;
    EXPECT_EQ(ends[0].standardOutput, ends[1].standardOutput);
    EXPECT_EQ(Contents(OutputPath()), "x");
}

// A division fault that is blocked when it happens kills the process; the
// program takes SIGFPE in hand, whatever mask it was started with.
TEST_F(ProcessHandlingTest, ADivisionFaultIsRunError200AlsoWhenTheProcessStartedWithItBlocked) {
    const ChildEnd end = RunInChild([&] {
        sigset_t faults;
        sigemptyset(&faults);
        sigaddset(&faults, SIGFPE);
        sigprocmask(SIG_BLOCK, &faults, nullptr);
        StartChild();
        std::printf("%d", testing::Quotient(1, 0));
    });
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exitStatus, runerror::DivisionByZero);
    EXPECT_TRUE(testing::IsRunErrorMessage(end.standardOutput, runerror::DivisionByZero)) << end.standardOutput;
}
#endif

// The handling of a signal, as a comparable value.
uintptr_t HandlerOf(int signalNumber) {
    struct sigaction current {};
    sigaction(signalNumber, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<uintptr_t>(current.sa_sigaction)
                                                : reinterpret_cast<uintptr_t>(current.sa_handler);
}

void Marker(int) {}

int restoreFailures = 0;

// At the process's end: user breaks and division faults are handled as they
// were before start-up; broken pipes and the file size limit stay ignored.
void CheckHandlingAtExit(int status) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGFPE}) {
        if (HandlerOf(signalNumber) != reinterpret_cast<uintptr_t>(&Marker)) {
            ++restoreFailures;
        }
    }
    for (int signalNumber : {SIGPIPE, SIGXFSZ}) {
        if (HandlerOf(signalNumber) != reinterpret_cast<uintptr_t>(SIG_IGN)) {
            ++restoreFailures;
        }
    }
    _exit(restoreFailures == 0 ? status : 90 + restoreFailures);
}

TEST_F(ProcessHandlingTest, TheTerminationPutsBackTheHandlingThatStartUpFound) {
    const ChildEnd end = RunInChild([] {
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGFPE}) {
            signal(signalNumber, Marker);
        }
        StartChild();
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGFPE}) {
            if (HandlerOf(signalNumber) == reinterpret_cast<uintptr_t>(&Marker)) {
                _exit(80 + signalNumber);
            }
        }
        HostSetExitHook(CheckHandlingAtExit);
        RunError(201, ErrorLocation{1, 1});
    });
    EXPECT_EQ(end.exitStatus, 201) << "80 + n: signal n not taken over; 90 + n: n handlers not put back";
}

TEST_F(ProcessHandlingTest, StandardHandlesMissingAtStartAreFilledBeforeAnyFileIsOpened) {
    const ChildEnd end = RunInChild([] {
        const int capture = dup(1);
        for (int handle = 0; handle <= 4; ++handle) {
            close(handle);
        }
        StartChild();
        for (int handle = 0; handle <= 4; ++handle) {
            if (fcntl(handle, F_GETFD) == -1) {
                _exit(80 + handle);
            }
        }
        // Reading from the filled standard input ends the data at once; a
        // write to the filled standard output goes nowhere.
        char byte;
        if (read(0, &byte, 1) != 0 || write(1, "x", 1) != 1) {
            _exit(86);
        }
        const int next = open("/dev/null", O_RDONLY);
        dup2(capture, 1);
        _exit(next > 4 ? 0 : 87);
    });
    EXPECT_EQ(end.exitStatus, 0) << "80 + n: handle n still closed";
}

// A break signal the process was started with ignored is left ignored;
// the others are taken over all the same.
TEST_F(ProcessHandlingTest, ABreakSignalIgnoredAtTheStartIsLeftIgnored) {
    for (int ignored : {SIGINT, SIGTERM, SIGHUP}) {
        const ChildEnd end = RunInChild([&] {
            signal(ignored, SIG_IGN);
            StartChild();
            for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
                const bool isIgnored = HandlerOf(signalNumber) == reinterpret_cast<uintptr_t>(SIG_IGN);
                if (isIgnored != (signalNumber == ignored)) {
                    _exit(80 + signalNumber);
                }
            }
            raise(ignored);
            RunError(201, ErrorLocation{1, 1});
        });
        EXPECT_EQ(end.signal, 0) << ignored;
        EXPECT_EQ(end.exitStatus, 201) << "80 + n: signal n handled otherwise than it should be; ignored: " << ignored;
    }
}

}  // namespace
}  // namespace tolve
