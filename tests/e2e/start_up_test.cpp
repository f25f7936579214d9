// Start-up cannot fail, and it takes the break signals over before it asks
// the host for anything else. Both are seen through strace: it makes one of
// start-up's own calls fail, and it shows the order of the calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/run_tolve.h"

namespace tolve::e2e {
namespace {

const std::string ExampleRing = "6 1 1 1 1 1 1";

// strace, when it is installed and may trace here; otherwise why not.
struct Tracer {
    std::string path;
    std::string whyNot;
};

Tracer FindTracer() {
    if (TestingWindowsProgram || RunsBehindAPrefix()) {
        return {"", "the program runs behind a prefix (an emulator, Wine), which strace would trace in its place"};
    }
    const std::optional<std::string> strace = ProgramOnPath("strace");
    if (!strace) {
        return {"", "strace is not installed"};
    }
    const std::string probe = *strace + " -o /dev/null true > /dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        return {"", "strace cannot trace here (ptrace refused)"};
    }
    return {*strace, ""};
}

// A file outside the run's directory for strace's trace.
class TraceFile {
public:
    TraceFile() {
        char pattern[] = "/tmp/tolve-e2e-trace-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) {
            close(fd);
            path_ = pattern;
        }
    }
    ~TraceFile() {
        if (!path_.empty()) {
            unlink(path_.c_str());
        }
    }
    const std::string& path() const { return path_; }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::ifstream file(path_);
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    std::string path_;
};

// The name of the call a trace line shows; empty for strace's own notes.
std::string CallName(const std::string& line) {
    const size_t open = line.find('(');
    if (open == std::string::npos || line.rfind("+++", 0) == 0 || line.rfind("---", 0) == 0) {
        return "";
    }
    return line.substr(0, open);
}

// The first argument of the call a trace line shows.
std::string FirstArgument(const std::string& line) {
    const size_t open = line.find('(');
    const size_t end = line.find_first_of(",)", open);
    return open == std::string::npos || end == std::string::npos ? "" : line.substr(open + 1, end - open - 1);
}

// The calls start-up makes, failing one at a time with EIO: the device
// query of the standard output (the fstat call the C library makes: fstat,
// newfstatat or statx, whichever it is) and the probe of each of handles 0
// to 4 (fcntl). Each run ends as a fault-free one does.
TEST(StartUp, AFailingCallOfStartUpLeavesNothingForTheFirstCheckToFind) {
    const Tracer tracer = FindTracer();
    if (tracer.path.empty()) {
        GTEST_SKIP() << tracer.whyNot;
    }
    struct Injected {
        const char* what;
        const char* calls;  // strace's names; "?" before a name the host may not have
        int when;           // the call's number among those calls
        const char* handle;  // the handle the failing call is made on
    };
    const Injected injections[] = {
        {"the device query of the standard output", "%fstat,?statx", 1, "1"},
        {"the probe of handle 0", "fcntl,?fcntl64", 1, "0"},
        {"the probe of handle 1", "fcntl,?fcntl64", 2, "1"},
        {"the probe of handle 2", "fcntl,?fcntl64", 3, "2"},
        {"the probe of handle 3 (closed)", "fcntl,?fcntl64", 4, "3"},
        {"the probe of handle 4 (closed)", "fcntl,?fcntl64", 5, "4"},
    };
    for (const Injected& injected : injections) {
        for (const char* arithmetic : {"87=y", "87=N"}) {
            SCOPED_TRACE(std::string(injected.what) + ", " + arithmetic);
            TraceFile trace;
            ASSERT_FALSE(trace.path().empty());
            RunSetup setup;
            setup.input = ExampleRing;
            setup.environment = {arithmetic};
            setup.launcher = {tracer.path, "-o", trace.path(), "-e",
                              std::string("inject=") + injected.calls +
                                  ":error=EIO:when=" + std::to_string(injected.when)};
            ExpectResultLine(RunTolve(setup), "1.00\r\n");

            int failed = 0;
            for (const std::string& line : trace.Lines()) {
                if (line.find("(INJECTED)") != std::string::npos) {
                    ++failed;
                    EXPECT_EQ(FirstArgument(line), injected.handle) << line;
                }
            }
            EXPECT_EQ(failed, 1) << "strace made " << failed << " calls fail";
        }
    }
}

// Until the program's handler is in place a break kills the process; only
// the C run-time's start before main is left for that. The trace shows that
// start-up takes SIGINT, SIGTERM and SIGHUP over, and ignores SIGPIPE and
// SIGXFSZ, before it makes any call on a handle or a file.
TEST(StartUp, TheBreakSignalsAreTakenOverBeforeAnyOtherCallOfStartUp) {
    const Tracer tracer = FindTracer();
    if (tracer.path.empty()) {
        GTEST_SKIP() << tracer.whyNot;
    }
    TraceFile trace;
    ASSERT_FALSE(trace.path().empty());
    RunSetup setup;
    setup.input = ExampleRing;
    setup.launcher = {tracer.path, "-o", trace.path()};
    ExpectResultLine(RunTolve(setup), "1.00\r\n");

    const std::set<std::string> fileCalls = {
        "fcntl", "fcntl64", "open", "openat", "openat2", "dup", "dup2", "dup3", "pipe", "pipe2", "fstat", "fstat64",
        "newfstatat", "statx", "read", "write", "close", "ioctl", "lseek",
    };
    const std::vector<std::string> lines = trace.Lines();
    size_t firstFileCall = lines.size();
    for (size_t i = 0; i < lines.size() && firstFileCall == lines.size(); ++i) {
        if (fileCalls.count(CallName(lines[i])) != 0) {
            firstFileCall = i;
        }
    }
    ASSERT_LT(firstFileCall, lines.size()) << "no call on a handle in the trace";
    const std::pair<const char*, const char*> takenOver[] = {
        {"SIGINT", "{sa_handler=0x"}, {"SIGTERM", "{sa_handler=0x"}, {"SIGHUP", "{sa_handler=0x"},
        {"SIGPIPE", "{sa_handler=SIG_IGN"}, {"SIGXFSZ", "{sa_handler=SIG_IGN"},
    };
    for (const auto& [signalName, handling] : takenOver) {
        const std::string installing = std::string("rt_sigaction(") + signalName + ", " + handling;
        size_t at = lines.size();
        for (size_t i = 0; i < lines.size() && at == lines.size(); ++i) {
            if (lines[i].rfind(installing, 0) == 0) {
                at = i;
            }
        }
        ASSERT_LT(at, lines.size()) << signalName << " is never taken over";
        EXPECT_LT(at, firstFileCall) << signalName << " is taken over only after " << lines[firstFileCall];
    }
}

}  // namespace
}  // namespace tolve::e2e
