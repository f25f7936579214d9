#include "tests/e2e/run_tolve.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
// in the foreground, whatever the test process inherited.
void ResetSignals() {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGFPE}) {
        signal(signalNumber, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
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

// The binary, behind the emulator when the binary is for another processor.
std::vector<std::string> ChildCommand(const RunSetup& setup) {
    std::vector<std::string> words;
    std::istringstream prefix(TOLVE_RUN_PREFIX);
    for (std::string word; prefix >> word;) {
        words.push_back(word);
    }
    if (!setup.program.empty()) {
        words.push_back(setup.program);
    } else {
        const char* elsewhere = std::getenv("TOLVE_E2E_BINARY");
        words.emplace_back(elsewhere != nullptr && *elsewhere != '\0' ? elsewhere : TOLVE_BINARY);
    }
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
    return true;
}

// In the child: the signal handling, directory, standard handles and limits
// the setup asks for, then the binary in place of the child. Everything it
// uses was made before the fork.
[[noreturn]] void BecomeTolve(const RunSetup& setup, const std::string& directory, const OutputHandles& handles,
                              char* const* argv, char* const* envp) {
    ResetSignals();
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
    } else {
        dup2(handles.pipe[1], 1);
    }
    // Nothing of the test process's beyond the three standard handles.
    CloseHandlesAbove(2);
    SetLimit(RLIMIT_NOFILE, setup.openHandleLimit);
    SetLimit(RLIMIT_FSIZE, setup.fileSizeLimit);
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

std::string RunPrefix() { return TOLVE_RUN_PREFIX; }

std::string ArithmeticProbe() { return TOLVE_ARITHMETIC_PROBE; }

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
