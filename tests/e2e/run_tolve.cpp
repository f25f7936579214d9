#include "tests/e2e/run_tolve.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace tolve::e2e {

namespace {

// The program under test and how it is started, read once from the
// environment (run_tolve.h), the build's own by default.
struct ProgramUnderTest {
    std::string program;
    std::string probe;
    std::vector<std::string> prefix;
};

std::optional<std::string> EnvironmentEntry(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

// The probe in tests/ beside a program, with the program's suffix (.exe).
std::string ProbeBeside(const std::string& program) {
    const std::filesystem::path path(program);
    return (path.parent_path() / "tests" / ("tolve_arithmetic_probe" + path.extension().string())).string();
}

ProgramUnderTest ReadProgramUnderTest() {
    ProgramUnderTest underTest;
    const std::optional<std::string> program = EnvironmentEntry("TOLVE_E2E_PROGRAM");
    const bool elsewhere = program && !program->empty();
    underTest.program = elsewhere ? *program : TOLVE_BINARY;
    const std::optional<std::string> probe = EnvironmentEntry("TOLVE_E2E_PROBE");
    if (probe && !probe->empty()) {
        underTest.probe = *probe;
    } else {
        underTest.probe = elsewhere ? ProbeBeside(underTest.program) : TOLVE_ARITHMETIC_PROBE;
    }
    const std::optional<std::string> prefix = EnvironmentEntry("TOLVE_E2E_RUN_PREFIX");
    std::istringstream words(prefix ? *prefix : TOLVE_RUN_PREFIX);
    for (std::string word; words >> word;) {
        underTest.prefix.push_back(word);
    }
    // The tests start the first word without a search of PATH.
    if (!underTest.prefix.empty() && underTest.prefix.front().find('/') == std::string::npos) {
        if (const std::optional<std::string> found = ProgramOnPath(underTest.prefix.front())) {
            underTest.prefix.front() = *found;
        }
    }
    return underTest;
}

const ProgramUnderTest& UnderTest() {
    static const ProgramUnderTest underTest = ReadProgramUnderTest();
    return underTest;
}

std::string MakeDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolve-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
    }
    return pattern;
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream file(path, std::ios::binary);
    file << contents;
}

std::optional<std::string> ReadFileIfPresent(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// The child starts with the signal handling a shell would give a program
// in the foreground, whatever the test process inherited, except for the
// signals the setup asks to be ignored.
void ResetSignals(const RunSetup& setup) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGFPE}) {
        signal(signalNumber, SIG_DFL);
    }
    for (int signalNumber : setup.ignoredSignals) {
        signal(signalNumber, SIG_IGN);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Blocks the setup's pending signals and sends each to the child itself; a
// signal that is blocked and pending stays so across execve.
void MakeSignalsPending(const RunSetup& setup) {
    sigset_t pending;
    sigemptyset(&pending);
    for (int signalNumber : setup.pendingSignals) {
        sigaddset(&pending, signalNumber);
    }
    sigprocmask(SIG_BLOCK, &pending, nullptr);
    for (int signalNumber : setup.pendingSignals) {
        kill(getpid(), signalNumber);
    }
}

void CloseHandlesAbove(int last) {
    struct rlimit limit {};
    rlim_t end = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 65536) {
        end = limit.rlim_cur;
    }
    for (rlim_t fd = static_cast<rlim_t>(last) + 1; fd < end; ++fd) {
        close(static_cast<int>(fd));
    }
}

void SetLimit(int resource, const std::optional<unsigned long>& limit) {
    if (limit) {
        const struct rlimit value {static_cast<rlim_t>(*limit), static_cast<rlim_t>(*limit)};
        if (setrlimit(resource, &value) != 0) {
            _exit(252);
        }
    }
}

// Writes into the pipe until it takes no more; returns how many bytes.
size_t FillPipe(int writeEnd) {
    const int flags = fcntl(writeEnd, F_GETFL);
    fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'f');
    size_t filled = 0;
    for (;;) {
        const ssize_t n = write(writeEnd, block.data(), block.size());
        if (n <= 0) {
            break;
        }
        filled += static_cast<size_t>(n);
    }
    // Single bytes until not even one fits.
    while (write(writeEnd, "f", 1) == 1) {
        ++filled;
    }
    fcntl(writeEnd, F_SETFL, flags);
    return filled;
}

// The run's directory, with the data files the setup asks for in it.
std::string PrepareDirectory(const RunSetup& setup) {
    const std::string directory = MakeDirectory();
    if (setup.input) {
        WriteFile(directory + "/tolve.in", *setup.input);
    }
    if (setup.existingOutput) {
        WriteFile(directory + "/tolve.out", *setup.existingOutput);
    }
    if (setup.prepare) {
        setup.prepare(directory);
    }
    return directory;
}

// The test process's environment without its "87" entry, then the setup's
// entries.
std::vector<std::string> ChildEnvironment(const RunSetup& setup) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "87=", 3) != 0) {
            environment.emplace_back(*entry);
        }
    }
    for (const std::string& entry : setup.environment) {
        environment.push_back(entry);
    }
    return environment;
}

// The launcher's words, then the binary, behind the emulator when the
// binary is for another processor.
std::vector<std::string> ChildCommand(const RunSetup& setup) {
    std::vector<std::string> words = setup.launcher;
    words.insert(words.end(), UnderTest().prefix.begin(), UnderTest().prefix.end());
    words.push_back(setup.program.empty() ? UnderTest().program : setup.program);
    words.insert(words.end(), setup.arguments.begin(), setup.arguments.end());
    return words;
}

// The words as the null-terminated table that execve takes; the words must
// outlive it.
std::vector<char*> ExecTable(std::vector<std::string>& words) {
    std::vector<char*> table;
    for (std::string& word : words) {
        table.push_back(word.data());
    }
    table.push_back(nullptr);
    return table;
}

// What the child's standard output may be made of, all opened before the
// fork: the pipe the test reads, a pipe without reader, a file.
struct OutputHandles {
    int pipe[2] = {-1, -1};
    // Bytes put in the pipe before the start, for fullStandardOutput.
    size_t filling = 0;
    // The writing end of a pipe whose reading end is closed.
    int broken = -1;
    // An unlinked file outside the run's directory.
    int file = -1;
    // A pseudo-terminal whose terminal side the child writes to.
    std::unique_ptr<PseudoTerminal> terminal;
};

bool OpenOutputHandles(const RunSetup& setup, OutputHandles& handles) {
    if (pipe(handles.pipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return false;
    }
    if (setup.fullStandardOutput) {
        handles.filling = FillPipe(handles.pipe[1]);
    }
    if (setup.brokenStandardOutput) {
        int brokenFds[2];
        if (pipe(brokenFds) != 0) {
            ADD_FAILURE() << "pipe failed";
            return false;
        }
        close(brokenFds[0]);
        handles.broken = brokenFds[1];
    }
    if (setup.standardOutputToFile) {
        char path[] = "/tmp/tolve-e2e-stdout-XXXXXX";
        handles.file = mkstemp(path);
        if (handles.file < 0) {
            ADD_FAILURE() << "mkstemp failed";
            return false;
        }
        unlink(path);
    }
    if (setup.standardOutputToTerminal) {
        handles.terminal = std::make_unique<PseudoTerminal>();
        if (!handles.terminal->IsOpen()) {
            ADD_FAILURE() << "no pseudo-terminal";
            return false;
        }
    }
    return true;
}

// In the child: the signal handling, directory, standard handles and limits
// the setup asks for, then the binary in place of the child. Everything it
// uses was made before the fork.
[[noreturn]] void BecomeTolve(const RunSetup& setup, const std::string& directory, const OutputHandles& handles,
                              char* const* argv, char* const* envp) {
    ResetSignals(setup);
    if (chdir(directory.c_str()) != 0) {
        _exit(250);
    }
    const int devNull = open("/dev/null", O_RDONLY);
    if (setup.closeStandardInput) {
        close(0);
    } else {
        dup2(devNull, 0);
    }
    if (setup.closeStandardOutput) {
        close(1);
    } else if (setup.brokenStandardOutput) {
        dup2(handles.broken, 1);
    } else if (setup.standardOutputToFile) {
        dup2(handles.file, 1);
    } else if (setup.standardOutputToTerminal) {
        dup2(handles.terminal->TerminalSide(), 1);
    } else {
        dup2(handles.pipe[1], 1);
    }
    // Nothing of the test process's beyond the three standard handles.
    CloseHandlesAbove(2);
    SetLimit(RLIMIT_NOFILE, setup.openHandleLimit);
    SetLimit(RLIMIT_FSIZE, setup.fileSizeLimit);
    MakeSignalsPending(setup);
    execve(argv[0], argv, envp);
    _exit(251);
}

// In the test process, from the child's start to its end: the standard
// output, the exit status, and what the child left in its directory.
void CollectOutcome(const RunSetup& setup, pid_t pid, OutputHandles& handles, RunOutcome& outcome) {
    close(handles.pipe[1]);
    if (handles.broken >= 0) {
        close(handles.broken);
    }
    if (setup.whileRunning) {
        setup.whileRunning(pid);
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(handles.pipe[0], buffer, sizeof buffer)) > 0) {
        outcome.standardOutput.append(buffer, static_cast<size_t>(n));
    }
    close(handles.pipe[0]);
    outcome.standardOutput.erase(0, handles.filling);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        outcome.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.terminatingSignal = WTERMSIG(status);
    }
    if (handles.file >= 0) {
        lseek(handles.file, 0, SEEK_SET);
        while ((n = read(handles.file, buffer, sizeof buffer)) > 0) {
            outcome.standardOutput.append(buffer, static_cast<size_t>(n));
        }
        close(handles.file);
    }
    if (handles.terminal) {
        outcome.standardOutput += handles.terminal->ReadToTheEnd();
    }
    outcome.output = ReadFileIfPresent(outcome.directory + "/tolve.out");
    if (setup.inspect) {
        setup.inspect(outcome.directory);
    }
}

// Removes the directory, also where a test took away the owner's rights.
void RemoveDirectory(const std::string& directory) {
    std::error_code ignored;
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(directory, ignored);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        return;
    }
    const char* name = ptsname(master_);
    if (name == nullptr) {
        return;
    }
    const int side = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios settings {};
    if (side < 0 || tcgetattr(side, &settings) != 0) {
        return;
    }
    cfmakeraw(&settings);
    if (tcsetattr(side, TCSANOW, &settings) != 0) {
        close(side);
        return;
    }
    terminalSide_ = side;
    name_ = name;
}

PseudoTerminal::~PseudoTerminal() {
    for (int fd : {terminalSide_, master_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// With the terminal side closed everywhere, the master gives what was
// written to it and then fails (EIO).
std::string PseudoTerminal::ReadToTheEnd() {
    if (terminalSide_ >= 0) {
        close(terminalSide_);
        terminalSide_ = -1;
    }
    std::string got;
    char buffer[4096];
    ssize_t n;
    while (master_ >= 0 && (n = read(master_, buffer, sizeof buffer)) > 0) {
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

RunOutcome RunTolve(const RunSetup& setup) {
    RunOutcome outcome;
    outcome.directory = PrepareDirectory(setup);
    std::vector<std::string> environment = ChildEnvironment(setup);
    std::vector<std::string> command = ChildCommand(setup);
    const std::vector<char*> envp = ExecTable(environment);
    const std::vector<char*> argv = ExecTable(command);
    OutputHandles handles;
    if (!OpenOutputHandles(setup, handles)) {
        return outcome;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        BecomeTolve(setup, outcome.directory, handles, argv.data(), envp.data());
    }
    CollectOutcome(setup, pid, handles, outcome);
    RemoveDirectory(outcome.directory);
    return outcome;
}

bool TestingWindowsProgram() { return UnderTest().program.ends_with(".exe"); }

bool TestingWasmProgram() { return UnderTest().program.ends_with(".wasm"); }

std::string RunPrefix() {
    std::string words;
    for (const std::string& word : UnderTest().prefix) {
        words += (words.empty() ? "" : " ") + word;
    }
    return words;
}

std::string ArithmeticProbe() { return UnderTest().probe; }

bool RunsBehindAPrefix() { return !UnderTest().prefix.empty(); }

std::optional<std::string> ProgramOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream directories(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string directory; std::getline(directories, directory, ':');) {
        const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

RunOutcome RunUnderBothArithmetics(const RunSetup& setup) {
    RunSetup coprocessor = setup;
    coprocessor.environment.push_back("87=y");
    RunSetup software = setup;
    software.environment.push_back("87=N");
    const RunOutcome hardware = RunTolve(coprocessor);
    const RunOutcome emulated = RunTolve(software);
    EXPECT_EQ(hardware.exitStatus, emulated.exitStatus) << "the two arithmetics end differently";
    EXPECT_EQ(hardware.standardOutput, emulated.standardOutput);
    EXPECT_EQ(hardware.output, emulated.output);
    return hardware;
}

std::string Repeated(const std::string& token, int count, const std::string& after) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += token + after;
    }
    return text;
}

RunOutcome RunWithInput(const std::string& input) {
    RunSetup setup;
    setup.input = input;
    return RunUnderBothArithmetics(setup);
}

void ExpectRunError(const RunOutcome& outcome, int number, const std::string& context) {
    EXPECT_EQ(outcome.exitStatus, number) << context;
    EXPECT_TRUE(IsRunErrorMessage(outcome.standardOutput, number))
        << context << (context.empty() ? "" : ": ") << outcome.standardOutput;
}

void ExpectResultLine(const RunOutcome& outcome, const std::string& line, const std::string& context) {
    EXPECT_EQ(outcome.exitStatus, 0) << context;
    EXPECT_EQ(outcome.standardOutput, "") << context;
    EXPECT_EQ(outcome.output, line) << context;
}

}  // namespace tolve::e2e
