// Runs the real tolve binary in a fresh temporary directory and collects
// what it leaves behind: "tolve.out", the standard output, the exit status.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run_error_message_match.h"

namespace tolve::e2e {

using testing::IsRunErrorMessage;
using testing::LocationIn;

// The program under test, its arithmetic probe and the words before both
// are read from the environment when the tests start, so that one build of
// the tests serves every program: TOLVE_E2E_PROGRAM (by default this
// build's tolve), TOLVE_E2E_PROBE (by default the one in tests/ beside the
// program, with the program's suffix), TOLVE_E2E_RUN_PREFIX (when set, in
// place of the prefix the build was given: an emulator, Wine's loader, the
// Node runner). A first word without a slash is looked up in PATH.

// Whether the program under test is the Windows one (its name ends in
// .exe), started through Wine. Tests that need means only POSIX has (FIFOs,
// links, resource limits, the signals behind SIGTERM) leave it out there,
// each saying why.
bool TestingWindowsProgram();

// Whether the program under test is the WebAssembly one (.wasm), started
// through the Node runner, which holds it on a thread of its own and grants
// it the run's directory alone: what lies outside (devices such as
// /dev/full) it cannot reach, and its handles are the runner's.
bool TestingWasmProgram();

struct RunSetup {
    // The program started in place of tolve, through the same prefix, and
    // its arguments: the arithmetic probe (ArithmeticProbe()).
    std::string program;
    std::vector<std::string> arguments;
    // Contents of "tolve.in"; none: the file does not exist.
    std::optional<std::string> input;
    // Contents of a "tolve.out" that exists before the run.
    std::optional<std::string> existingOutput;
    // Extra environment entries, "NAME=value".
    std::vector<std::string> environment;
    // Runs in the test process with the run's directory before the start.
    std::function<void(const std::string& directory)> prepare;
    // Runs in the test process with the child's pid right after the start.
    std::function<void(int pid)> whileRunning;
    // Whether the child starts with its standard output closed.
    bool closeStandardOutput = false;
    // Runs in the test process with the run's directory after the child has
    // ended, before the directory is removed.
    std::function<void(const std::string& directory)> inspect;
    // Whether the child starts with its standard input closed (else it reads
    // the null device).
    bool closeStandardInput = false;
    // Whether the child's standard output is a file rather than a pipe; the
    // file's contents become the outcome's standardOutput.
    bool standardOutputToFile = false;
    // Whether the child's standard output is a pipe whose reading end is
    // already closed; standardOutput then stays empty.
    bool brokenStandardOutput = false;
    // Whether the child's standard output pipe is full when it starts: its
    // first write there waits until whileRunning has returned. The bytes
    // that filled it are not part of standardOutput.
    bool fullStandardOutput = false;
    // Limits the child starts with: the number of open handles
    // (RLIMIT_NOFILE) and the size of a file it writes (RLIMIT_FSIZE).
    std::optional<unsigned long> openHandleLimit;
    std::optional<unsigned long> fileSizeLimit;
    // Whether the child's standard output is a pseudo-terminal, set raw (no
    // translation of line ends); what reaches the terminal becomes the
    // outcome's standardOutput.
    bool standardOutputToTerminal = false;
    // Signals the child starts with ignored, as nohup or a shell's
    // background job starts a program; the others have their default action.
    std::vector<int> ignoredSignals;
    // Signals the child starts with blocked and pending: each is sent to the
    // child just before it becomes the program, and waits until the program
    // unblocks it.
    std::vector<int> pendingSignals;
    // Words before the program's own command (the run prefix and the
    // binary): a program that starts it, such as nohup or strace. The first
    // word is a path (ProgramOnPath finds one).
    std::vector<std::string> launcher;
};

struct RunOutcome {
    int exitStatus = -1;     // the exit status, or -1 when killed by a signal
    int terminatingSignal = 0;
    std::string standardOutput;
    std::optional<std::string> output;  // "tolve.out", if it exists afterwards
    std::string directory;              // removed again unless a test keeps it

    bool operator==(const RunOutcome& other) const {
        return exitStatus == other.exitStatus && terminatingSignal == other.terminatingSignal &&
               standardOutput == other.standardOutput && output == other.output;
    }
};

// A pseudo-terminal in raw mode (no translation of line ends): what is
// written to its terminal side comes out of the master byte for byte.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool IsOpen() const { return terminalSide_ >= 0; }
    // The terminal side's name (/dev/pts/N) and the test process's handle on it.
    const std::string& TerminalName() const { return name_; }
    int TerminalSide() const { return terminalSide_; }
    // Everything written to the terminal side, once every handle on it is
    // closed: this one goes first.
    std::string ReadToTheEnd();

private:
    int master_ = -1;
    int terminalSide_ = -1;
    std::string name_;
};

// The program under test (TOLVE_E2E_PROGRAM, or this build's), started
// through the prefix (TOLVE_E2E_RUN_PREFIX, or the build's), or
// setup.program in its place.
RunOutcome RunTolve(const RunSetup& setup);

// The prefix, and the arithmetic probe built for the same host as the
// program under test (tests/probe/arithmetic_probe.cpp).
std::string RunPrefix();
std::string ArithmeticProbe();

// Whether the program runs behind a prefix (an emulator, Wine), which a
// launcher such as strace would trace in its place.
bool RunsBehindAPrefix();

// The path of the program `name` in the directories of PATH; none when it
// is not there.
std::optional<std::string> ProgramOnPath(const std::string& name);

// Runs the setup under the coprocessor ("87=y") and under the software
// arithmetic ("87=N"), checks with gtest that both ends are the same, and
// returns the first.
RunOutcome RunUnderBothArithmetics(const RunSetup& setup);

// `token` `count` times, each followed by `after`: the radii of a data file.
std::string Repeated(const std::string& token, int count, const std::string& after = " ");

// RunUnderBothArithmetics with `input` as "tolve.in" and nothing else set up.
RunOutcome RunWithInput(const std::string& input);

// Checks with gtest that the run ended with run-time error `number`: that
// exit status, and its message as all of the standard output. `context`
// heads each failure message.
void ExpectRunError(const RunOutcome& outcome, int number, const std::string& context = "");

// Checks with gtest that the run ended normally: exit status 0, nothing on
// the standard output, and `line` as all of "tolve.out".
void ExpectResultLine(const RunOutcome& outcome, const std::string& line, const std::string& context = "");

}  // namespace tolve::e2e
