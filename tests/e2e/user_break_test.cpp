// A user break (SIGINT, and SIGTERM and SIGHUP likewise) ends the program
// with status 255 and no message, after the termination sequence has closed
// the files, wherever the program stands when it arrives; once the program
// is ending, a break changes nothing.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "base/run_errors.h"
#include "tests/e2e/run_tolve.h"

namespace tolve::e2e {
namespace {

std::string ProcFile(int pid, const std::string& name) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Whether the process has a handler of its own for the signal (the
// program's handling is in place).
bool CatchesSignal(int pid, int signalNumber) {
    const std::string status = ProcFile(pid, "status");
    const size_t at = status.find("SigCgt:");
    if (at == std::string::npos) {
        return false;
    }
    const unsigned long long caught = std::stoull(status.substr(at + 7), nullptr, 16);
    return (caught >> (signalNumber - 1)) & 1u;
}

// Whether the program's handling of `signalNumber` is in place. The Node
// runner catches SIGINT and SIGTERM from its own start, before its script
// runs, and SIGHUP only once the script has put its handling of all three
// in place: for the WebAssembly program, SIGHUP tells.
bool TakesBreak(int pid, int signalNumber) {
    return CatchesSignal(pid, signalNumber) && (!TestingWasmProgram() || CatchesSignal(pid, SIGHUP));
}

// The scheduler state: 'R' running, 'S' sleeping in a call that waits.
char ProcessState(int pid) {
    const std::string stat = ProcFile(pid, "stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// How far the process has read in the file at `path`; -1 when it has no
// handle on it. Every handle is looked at: a runner (Node's) has many of
// its own before the program's.
long long ReadPosition(int pid, const std::string& path) {
    const std::string handles = "/proc/" + std::to_string(pid) + "/fd";
    DIR* directory = opendir(handles.c_str());
    if (directory == nullptr) {
        return -1;
    }
    long long position = -1;
    while (const dirent* entry = readdir(directory)) {
        char target[4096];
        const ssize_t length = readlink((handles + "/" + entry->d_name).c_str(), target, sizeof target);
        if (entry->d_name[0] != '.' && length > 0 && std::string(target, static_cast<size_t>(length)) == path) {
            const std::string info = ProcFile(pid, std::string("fdinfo/") + entry->d_name);
            const size_t at = info.find("pos:");
            position = at == std::string::npos ? -1 : std::stoll(info.substr(at + 4));
        }
    }
    closedir(directory);
    return position;
}

// Polls `condition` for up to ten seconds.
bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool ProcAvailable() { return access("/proc/self/status", R_OK) == 0; }

// A break ends the program with exit status 255, not by the signal, with
// nothing on the standard output and `output` left in "tolve.out".
void ExpectEndedByBreak(const RunOutcome& outcome, const std::optional<std::string>& output,
                        const std::string& context = "") {
    EXPECT_EQ(outcome.terminatingSignal, 0) << context;
    EXPECT_EQ(outcome.exitStatus, runerror::UserBreak) << context;
    EXPECT_EQ(outcome.standardOutput, "") << context;
    EXPECT_EQ(outcome.output, output) << context;
}

struct Break {
    const char* name;
    int signalNumber;
};

const Break breaks[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

// The breaks the program under test takes: on Windows, Wine turns SIGINT
// into the console's Ctrl-C and ends the process itself on SIGTERM and
// SIGHUP (Ctrl-Break and closing the console are tested in the Windows
// unit tests).
std::span<const Break> BreaksTaken() {
    return TestingWindowsProgram() ? std::span<const Break>(breaks, 1) : std::span<const Break>(breaks);
}

TEST(UserBreak, WhileBlockedReadingAnInputThatHasNotEnded) {
    if (!ProcAvailable()) {
        GTEST_SKIP() << "no /proc to see the program wait";
    }
    for (const Break& userBreak : BreaksTaken()) {
        // "tolve.in" is a FIFO whose writer has sent "3 1 1" and stays open:
        // the program reads all of it and waits for the third radius.
        int writer = -1;
        RunSetup setup;
        setup.prepare = [&writer](const std::string& dir) {
            const std::string path = dir + "/tolve.in";
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
            writer = open(path.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(write(writer, "3 1 1", 5), 5);
        };
        setup.whileRunning = [&writer, &userBreak](int pid) {
            const bool waiting = WaitUntil([&] {
                int unread = -1;
                return TakesBreak(pid, userBreak.signalNumber) && ioctl(writer, FIONREAD, &unread) == 0 &&
                       unread == 0 && ProcessState(pid) == 'S';
            });
            EXPECT_TRUE(waiting) << "the program never waited for more input";
            kill(pid, userBreak.signalNumber);
        };
        const RunOutcome outcome = RunTolve(setup);
        close(writer);
        ExpectEndedByBreak(outcome, "", userBreak.name);
    }
}

// Whether a thread of the process waits in a write to a pipe: the kernel
// function it sleeps in, as /proc/<pid>/task/<tid>/wchan names it where the
// kernel tells; else the system call it is in, .../syscall, whose first
// words are the call's number (1, write, on x86-64) and its first argument,
// the handle, which /proc/<pid>/fd names. (Under Wine the standard output
// is not handle 1; an i386 process numbers its calls otherwise; the Node
// runner writes from a thread of its own.)
bool ThreadWritingToAPipe(int pid, const std::string& task) {
    if (ProcFile(pid, task + "wchan").find("pipe_write") != std::string::npos) {
        return true;
    }
    std::istringstream call(ProcFile(pid, task + "syscall"));
    std::string number;
    std::string handle;
    call >> number >> handle;
    if (number != "1" || handle.rfind("0x", 0) != 0) {
        return false;
    }
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(std::stoul(handle, nullptr, 16));
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    return length > 0 && std::string(target, static_cast<size_t>(length)).rfind("pipe:", 0) == 0;
}

bool WritingToAPipe(int pid) {
    DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (tasks == nullptr) {
        return ThreadWritingToAPipe(pid, "");
    }
    bool writing = false;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.' && ThreadWritingToAPipe(pid, std::string("task/") + entry->d_name + "/")) {
            writing = true;
        }
    }
    closedir(tasks);
    return writing;
}

// Whether the signal is waiting to be delivered to the process.
bool Pending(int pid, int signalNumber) {
    const std::string status = ProcFile(pid, "status");
    for (const char* field : {"SigPnd:", "ShdPnd:"}) {
        const size_t at = status.find(field);
        if (at != std::string::npos && ((std::stoull(status.substr(at + 7), nullptr, 16) >> (signalNumber - 1)) & 1u)) {
            return true;
        }
    }
    return false;
}

// The end has begun: both files are closed and the host's own handling of
// the signals is back, and the program is writing its message into a full
// pipe. Breaks that arrive now are held back, and the program still ends
// with its error number.
TEST(UserBreak, BreaksDuringTheEndChangeNothing) {
    if (!ProcAvailable() || access("/proc/self/syscall", R_OK) != 0) {
        GTEST_SKIP() << "no /proc to see the program write";
    }
    RunSetup setup;
    setup.input = "3 1 1";  // 207 in the 68th iteration
    setup.fullStandardOutput = true;
    setup.whileRunning = [](int pid) {
        ASSERT_TRUE(WaitUntil([&] { return WritingToAPipe(pid) && ProcessState(pid) == 'S'; }))
            << "the program never waited to write its message";
        for (const Break& userBreak : BreaksTaken()) {
            kill(pid, userBreak.signalNumber);
        }
        if (!TestingWindowsProgram() && !TestingWasmProgram()) {
            EXPECT_TRUE(WaitUntil([&] { return Pending(pid, SIGINT) && Pending(pid, SIGTERM) && Pending(pid, SIGHUP); }))
                << "the breaks did not arrive while the program was writing";
        } else {
            // Wine hands the break to the program's console handler on a
            // thread of its own, the Node runner to the module at its next
            // call; give them the time to try.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    };
    const RunOutcome outcome = RunTolve(setup);
    EXPECT_EQ(outcome.terminatingSignal, 0);
    ExpectRunError(outcome, runerror::InvalidOperation);
    EXPECT_EQ(outcome.output, "");
}

// A break as early as one can come: sent to the child before it becomes
// the program, and held back (blocked) until the program has its handler in
// place and takes the signal in hand. It ends the program in start-up, with
// 255 and before "tolve.out" is created; SIGPIPE, ignored from the start,
// changes nothing.
TEST(UserBreak, ABreakPendingAtTheStartEndsTheProgramInStartUpWith255) {
    if (TestingWindowsProgram()) {
        GTEST_SKIP() << "Wine takes a signal held back from the start itself; the program never sees it";
    }
    if (TestingWasmProgram()) {
        GTEST_SKIP() << "Node starts before the runner and takes a break held back from the start in its own "
                        "start, before the runner can catch it";
    }
    for (const Break& userBreak : BreaksTaken()) {
        RunSetup setup;
        setup.input = "6 1 1 1 1 1 1";
        setup.pendingSignals = {userBreak.signalNumber};
        ExpectEndedByBreak(RunUnderBothArithmetics(setup), std::nullopt, userBreak.name);
    }
    RunSetup setup;
    setup.input = "6 1 1 1 1 1 1";
    setup.pendingSignals = {SIGPIPE};
    const RunOutcome outcome = RunUnderBothArithmetics(setup);
    EXPECT_EQ(outcome.terminatingSignal, 0);
    ExpectResultLine(outcome, "1.00\r\n", "SIGPIPE pending at the start");
}

// "tolve.in" a FIFO whose writer has sent `first` and stays open; once the
// program waits for more, `whileWaiting` runs, then `rest` is sent and the
// writer closes.
RunSetup WaitingForTheRestOfTheInput(const std::string& first, const std::string& rest, int& writer,
                                     std::function<void(int pid)> whileWaiting) {
    RunSetup setup;
    setup.prepare = [&writer, first](const std::string& dir) {
        const std::string path = dir + "/tolve.in";
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        writer = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    };
    setup.whileRunning = [&writer, rest, whileWaiting](int pid) {
        const bool waiting = WaitUntil([&] {
            int unread = -1;
            return (CatchesSignal(pid, SIGINT) || CatchesSignal(pid, SIGTERM)) &&
                   ioctl(writer, FIONREAD, &unread) == 0 && unread == 0 && ProcessState(pid) == 'S';
        });
        EXPECT_TRUE(waiting) << "the program never waited for more input";
        whileWaiting(pid);
        EXPECT_EQ(write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        close(writer);
        writer = -1;
    };
    return setup;
}

// A break signal that the program was started with ignored stays ignored
// (as whoever started it asked): one that comes while the program waits
// for its input changes nothing, and the run ends normally.
TEST(UserBreak, ABreakSignalIgnoredFromTheStartStaysIgnored) {
    if (TestingWindowsProgram()) {
        GTEST_SKIP() << "Wine catches these signals itself, whatever the process inherited (the Windows "
                        "program keeps an inherited Ctrl-C ignore: Win32ProcessTest)";
    }
    if (TestingWasmProgram()) {
        GTEST_SKIP() << "Node sets every signal's handling anew at its start, before the runner, so what the "
                        "process inherited is gone (the README says so)";
    }
    if (!ProcAvailable()) {
        GTEST_SKIP() << "no /proc to see the program wait";
    }
    for (const Break& userBreak : BreaksTaken()) {
        int writer = -1;
        RunSetup setup = WaitingForTheRestOfTheInput("3 1 1", " 1", writer,
                                                     [&userBreak](int pid) { kill(pid, userBreak.signalNumber); });
        setup.ignoredSignals = {userBreak.signalNumber};
        const RunOutcome outcome = RunTolve(setup);
        if (writer >= 0) {
            close(writer);
        }
        EXPECT_EQ(outcome.terminatingSignal, 0) << userBreak.name;
        ExpectResultLine(outcome, "0.15\r\n", userBreak.name);
    }
}

// The same as nohup starts a program: a hang-up while it waits changes
// nothing.
TEST(UserBreak, UnderNohupAHangUpChangesNothing) {
    if (TestingWindowsProgram()) {
        GTEST_SKIP() << "Wine takes SIGHUP itself, whatever the process inherited";
    }
    if (TestingWasmProgram()) {
        GTEST_SKIP() << "Node sets every signal's handling anew at its start, before the runner, so the "
                        "ignored hang-up is gone (the README says so)";
    }
    if (!ProcAvailable()) {
        GTEST_SKIP() << "no /proc to see the program wait";
    }
    const std::optional<std::string> nohup = ProgramOnPath("nohup");
    if (!nohup) {
        GTEST_SKIP() << "no nohup here";
    }
    int writer = -1;
    RunSetup setup = WaitingForTheRestOfTheInput("3 1 1", " 1", writer, [](int pid) { kill(pid, SIGHUP); });
    setup.launcher = {*nohup};
    const RunOutcome outcome = RunTolve(setup);
    if (writer >= 0) {
        close(writer);
    }
    EXPECT_EQ(outcome.terminatingSignal, 0);
    ExpectResultLine(outcome, "0.15\r\n", "under nohup");
}

TEST(UserBreak, WhileWaitingForAWriterToOpenTheInput) {
    if (TestingWindowsProgram()) {
        GTEST_SKIP() << "Wine opens a FIFO without waiting for its writer";
    }
    if (!ProcAvailable()) {
        GTEST_SKIP() << "no /proc to see the program wait";
    }
    RunSetup setup;
    setup.existingOutput = "an older result\r\n";
    setup.prepare = [](const std::string& dir) { ASSERT_EQ(mkfifo((dir + "/tolve.in").c_str(), 0644), 0); };
    setup.whileRunning = [](int pid) {
        EXPECT_TRUE(WaitUntil([&] { return TakesBreak(pid, SIGINT) && ProcessState(pid) == 'S'; }));
        kill(pid, SIGINT);
    };
    ExpectEndedByBreak(RunTolve(setup), "an older result\r\n");
}

TEST(UserBreak, WhileReadingALongDiskFileWithoutWaiting) {
    if (!ProcAvailable()) {
        GTEST_SKIP() << "no /proc to see the program read";
    }
    // A gigabyte of NUL bytes (blanks to the number reader, and no disk
    // space in a sparse file), then N = 0. Reading a disk file never waits,
    // so the break has to end the program between reads; a break that was
    // only noted would let the run end normally many seconds later.
    std::string input;
    RunSetup setup;
    setup.prepare = [&input](const std::string& dir) {
        input = dir + "/tolve.in";
        const int fd = open(input.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const off_t blanks = off_t{1} << 30;
        ASSERT_EQ(pwrite(fd, " 0", 2, blanks), 2);
        close(fd);
    };
    setup.whileRunning = [&input](int pid) {
        EXPECT_TRUE(WaitUntil([&] { return TakesBreak(pid, SIGINT) && ReadPosition(pid, input) > 0; }));
        kill(pid, SIGINT);
    };
    ExpectEndedByBreak(RunTolve(setup), "");
}

}  // namespace
}  // namespace tolve::e2e
