// Runs that end normally although what they write to is a device: the
// null device, a FIFO and a terminal take every byte they are given, and an
// empty write at the close is no sign of a full device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "base/run_errors.h"
#include "tests/e2e/run_tolve.h"

namespace tolve::e2e {
namespace {

const std::string ExampleRing = "6 1 1 1 1 1 1";

TEST(OutputDevices, ALinkToTheNullDeviceAsTolveOutTakesTheLine) {
    if (TestingWindowsProgram()) {
        GTEST_SKIP() << "a symbolic link to /dev/null is POSIX's; the Windows program's devices are tested in its unit tests";
    }
    RunSetup setup;
    setup.input = ExampleRing;
    setup.prepare = [](const std::string& dir) { ASSERT_EQ(symlink("/dev/null", (dir + "/tolve.out").c_str()), 0); };
    std::string target;
    setup.inspect = [&target](const std::string& dir) {
        char buffer[64] = {};
        if (readlink((dir + "/tolve.out").c_str(), buffer, sizeof buffer - 1) > 0) {
            target = buffer;
        }
    };
    const RunOutcome outcome = RunUnderBothArithmetics(setup);
    EXPECT_EQ(outcome.terminatingSignal, 0);
    EXPECT_EQ(target, "/dev/null") << "the link is still there, pointing where it pointed";
    if (TestingWasmProgram()) {
        // The module reaches nothing outside its directory: a link that
        // leads out is refused, as access denied.
        ExpectRunError(outcome, runerror::AccessDenied, "tolve.out a link out of the directory");
        return;
    }
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.standardOutput, "");
}

// What a reader of the FIFO at `path` gets until the last writer has
// closed it. The reader is open before the program starts, so that the
// program's open does not wait; it is opened without waiting, and a FIFO
// reports its hang-up only after a writer has come, so a program that
// never opens it leaves the reader at the deadline, not forever.
class FifoReader {
public:
    void Open(const std::string& path) { fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
    bool IsOpen() const { return fd_ >= 0; }
    std::string ReadToTheEnd() {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            struct pollfd wanted {fd_, POLLIN, 0};
            if (poll(&wanted, 1, 100) <= 0) {
                continue;
            }
            char buffer[256];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, static_cast<size_t>(n));
            } else if (n == 0 && (wanted.revents & POLLHUP) != 0) {
                break;
            }
        }
        return got;
    }
    ~FifoReader() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

private:
    int fd_ = -1;
};

TEST(OutputDevices, AFifoAsTolveOutGivesItsReaderTheLine) {
    if (TestingWindowsProgram()) {
        GTEST_SKIP() << "a FIFO is POSIX's; the Windows program's devices are tested in its unit tests";
    }
    for (const char* arithmetic : {"87=y", "87=N"}) {
        SCOPED_TRACE(arithmetic);
        FifoReader reader;
        std::string got;
        RunSetup setup;
        setup.input = ExampleRing;
        setup.environment = {arithmetic};
        setup.prepare = [&reader](const std::string& dir) {
            const std::string path = dir + "/tolve.out";
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
            reader.Open(path);
            ASSERT_TRUE(reader.IsOpen());
        };
        setup.whileRunning = [&reader, &got](int) { got = reader.ReadToTheEnd(); };
        const RunOutcome outcome = RunTolve(setup);
        EXPECT_EQ(outcome.terminatingSignal, 0);
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.standardOutput, "");
        EXPECT_EQ(got, "1.00\r\n");
    }
}

// The standard output a terminal, which the program's own standard output
// channel finds to be a device at start-up; the message reaches it whole.
TEST(OutputDevices, AMessageReachesAStandardOutputThatIsATerminal) {
    if (TestingWindowsProgram()) {
        GTEST_SKIP() << "a pseudo-terminal is POSIX's; Wine puts a console of its own in between";
    }
    if (access("/dev/ptmx", R_OK | W_OK) != 0) {
        GTEST_SKIP() << "no pseudo-terminals here";
    }
    RunSetup setup;
    setup.input = "3 1 1";
    setup.standardOutputToTerminal = true;
    const RunOutcome outcome = RunUnderBothArithmetics(setup);
    EXPECT_EQ(outcome.terminatingSignal, 0);
    ExpectRunError(outcome, runerror::InvalidOperation);
    EXPECT_EQ(outcome.output, "");

    setup.input = ExampleRing;
    ExpectResultLine(RunUnderBothArithmetics(setup), "1.00\r\n", "a normal run with a terminal");
}

TEST(OutputDevices, ALinkToATerminalAsTolveOutShowsTheLine) {
    if (TestingWindowsProgram()) {
        GTEST_SKIP() << "a pseudo-terminal is POSIX's; Wine puts a console of its own in between";
    }
    if (access("/dev/ptmx", R_OK | W_OK) != 0) {
        GTEST_SKIP() << "no pseudo-terminals here";
    }
    for (const char* arithmetic : {"87=y", "87=N"}) {
        SCOPED_TRACE(arithmetic);
        PseudoTerminal terminal;
        ASSERT_TRUE(terminal.IsOpen());
        RunSetup setup;
        setup.input = ExampleRing;
        setup.environment = {arithmetic};
        setup.prepare = [&terminal](const std::string& dir) {
            ASSERT_EQ(symlink(terminal.TerminalName().c_str(), (dir + "/tolve.out").c_str()), 0);
        };
        const RunOutcome outcome = RunTolve(setup);
        EXPECT_EQ(outcome.terminatingSignal, 0);
        if (TestingWasmProgram()) {
            ExpectRunError(outcome, runerror::AccessDenied, "tolve.out a link out of the directory");
            EXPECT_EQ(terminal.ReadToTheEnd(), "");
            continue;
        }
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.standardOutput, "");
        EXPECT_EQ(terminal.ReadToTheEnd(), "1.00\r\n");
    }
}

}  // namespace
}  // namespace tolve::e2e
