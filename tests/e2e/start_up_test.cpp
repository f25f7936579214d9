// Start-up cannot fail, and it takes the break signals over before it asks
// the host for anything else. Both are seen through strace: it makes one of
// start-up's own calls fail, and it shows the order of the calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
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
    if (TestingWindowsProgram() || RunsBehindAPrefix()) {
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

bool IsFstatCall(const std::string& name) {
    return name == "fstat" || name == "fstat64" || name == "newfstatat" || name == "fstatat64" || name == "statx";
}

// The calls that start-up itself makes on the host: the probes of handles
// 0 to 4, the null device put on a closed one, and the device query of the
// standard output. (A build linked to shared libraries, or one with the
// sanitizers, makes other calls before main: those are not start-up's.)
enum class StartUpCall { None, Probe, NullDevice, DeviceQuery };

StartUpCall StartUpCallOf(const std::string& line) {
    const std::string name = CallName(line);
    const std::string first = FirstArgument(line);
    if ((name == "fcntl" || name == "fcntl64") && line.find("F_GETFD") != std::string::npos && first.size() == 1 &&
        first[0] >= '0' && first[0] <= '4') {
        return StartUpCall::Probe;
    }
    if ((name == "open" || name == "openat") && line.find("\"/dev/null\"") != std::string::npos) {
        return StartUpCall::NullDevice;
    }
    if (IsFstatCall(name) && first == "1") {
        return StartUpCall::DeviceQuery;
    }
    return StartUpCall::None;
}

// The trace of a fault-free run of the example.
std::vector<std::string> TraceOfARun(const Tracer& tracer) {
    TraceFile trace;
    RunSetup setup;
    setup.input = ExampleRing;
    setup.launcher = {tracer.path, "-o", trace.path()};
    ExpectResultLine(RunTolve(setup), "1.00\r\n", "traced");
    return trace.Lines();
}

// The calls start-up makes, failing one at a time with EIO: the device
// query of the standard output (the fstat call that the C library makes:
// fstat, newfstatat or statx, whichever it is) and the probe of each of
// handles 0 to 4 (fcntl). Each is found in the trace of a fault-free run,
// and strace makes that call of that name fail. Each run ends as a
// fault-free one does.
TEST(StartUp, AFailingCallOfStartUpLeavesNothingForTheFirstCheckToFind) {
    const Tracer tracer = FindTracer();
    if (tracer.path.empty()) {
        GTEST_SKIP() << tracer.whyNot;
    }
    const std::vector<std::string> lines = TraceOfARun(tracer);
    struct Target {
        std::string what;
        StartUpCall call;
        std::string handle;
    };
    const std::vector<Target> targets = {
        {"the device query of the standard output", StartUpCall::DeviceQuery, "1"},
        {"the probe of handle 0", StartUpCall::Probe, "0"},
        {"the probe of handle 1", StartUpCall::Probe, "1"},
        {"the probe of handle 2", StartUpCall::Probe, "2"},
        {"the probe of handle 3 (closed)", StartUpCall::Probe, "3"},
        {"the probe of handle 4 (closed)", StartUpCall::Probe, "4"},
    };
    for (const Target& target : targets) {
        // The call's name and its number among the calls of that name.
        std::string name;
        int when = 0;
        std::map<std::string, int> seen;
        for (const std::string& line : lines) {
            const int number = ++seen[CallName(line)];
            if (StartUpCallOf(line) == target.call && FirstArgument(line) == target.handle) {
                name = CallName(line);
                when = number;
                break;
            }
        }
        ASSERT_FALSE(name.empty()) << target.what << " is not in the trace";
        for (const char* arithmetic : {"87=y", "87=N"}) {
            SCOPED_TRACE(target.what + " (" + name + " number " + std::to_string(when) + "), " + arithmetic);
            TraceFile trace;
            ASSERT_FALSE(trace.path().empty());
            RunSetup setup;
            setup.input = ExampleRing;
            setup.environment = {arithmetic};
            setup.launcher = {tracer.path, "-o", trace.path(), "-e",
                              "inject=" + name + ":error=EIO:when=" + std::to_string(when)};
            ExpectResultLine(RunTolve(setup), "1.00\r\n");

            int failed = 0;
            for (const std::string& line : trace.Lines()) {
                if (line.find("(INJECTED)") != std::string::npos) {
                    ++failed;
                    EXPECT_EQ(StartUpCallOf(line), target.call) << line;
                    EXPECT_EQ(FirstArgument(line), target.handle) << line;
                }
            }
            EXPECT_EQ(failed, 1) << "strace made " << failed << " calls fail";
        }
    }
}

// Until the program's handler is in place a break kills the process; only
// the C run-time's start before main is left for that. The trace shows that
// start-up takes SIGINT, SIGTERM and SIGHUP over, and ignores SIGPIPE and
// SIGXFSZ, before it makes any other call on the host.
TEST(StartUp, TheBreakSignalsAreTakenOverBeforeAnyOtherCallOfStartUp) {
    const Tracer tracer = FindTracer();
    if (tracer.path.empty()) {
        GTEST_SKIP() << tracer.whyNot;
    }
    const std::vector<std::string> lines = TraceOfARun(tracer);
    size_t firstStartUpCall = lines.size();
    for (size_t i = 0; i < lines.size() && firstStartUpCall == lines.size(); ++i) {
        if (StartUpCallOf(lines[i]) != StartUpCall::None) {
            firstStartUpCall = i;
        }
    }
    ASSERT_LT(firstStartUpCall, lines.size()) << "none of start-up's calls in the trace";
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
        EXPECT_LT(at, firstStartUpCall) << signalName << " is taken over only after " << lines[firstStartUpCall];
    }
}

}  // namespace
}  // namespace tolve::e2e
