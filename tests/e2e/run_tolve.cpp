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

}  // namespace

RunOutcome RunTolve(const RunSetup& setup) {
    RunOutcome outcome;
    outcome.directory = MakeDirectory();
    if (setup.input) {
        WriteFile(outcome.directory + "/tolve.in", *setup.input);
    }
    if (setup.existingOutput) {
        WriteFile(outcome.directory + "/tolve.out", *setup.existingOutput);
    }
    if (setup.prepare) {
        setup.prepare(outcome.directory);
    }

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "87=", 3) != 0) {
            environment.emplace_back(*entry);
        }
    }
    for (const std::string& entry : setup.environment) {
        environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    // An emulator, when the binary is for another processor, goes first.
    // Everything the child needs is made before the fork.
    std::vector<std::string> words;
    std::istringstream prefix(TOLVE_RUN_PREFIX);
    for (std::string word; prefix >> word;) {
        words.push_back(word);
    }
    words.emplace_back(TOLVE_BINARY);
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return outcome;
    }
    size_t filling = 0;
    if (setup.fullStandardOutput) {
        filling = FillPipe(pipeFds[1]);
    }
    // A pipe with nobody left to read it, for brokenStandardOutput.
    int brokenFds[2] = {-1, -1};
    if (setup.brokenStandardOutput) {
        if (pipe(brokenFds) != 0) {
            ADD_FAILURE() << "pipe failed";
            return outcome;
        }
        close(brokenFds[0]);
    }
    // A file outside the run's directory, for standardOutputToFile.
    int outputFile = -1;
    if (setup.standardOutputToFile) {
        char path[] = "/tmp/tolve-e2e-stdout-XXXXXX";
        outputFile = mkstemp(path);
        if (outputFile < 0) {
            ADD_FAILURE() << "mkstemp failed";
            return outcome;
        }
        unlink(path);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        ResetSignals();
        if (chdir(outcome.directory.c_str()) != 0) {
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
            dup2(brokenFds[1], 1);
        } else if (setup.standardOutputToFile) {
            dup2(outputFile, 1);
        } else {
            dup2(pipeFds[1], 1);
        }
        // Nothing of the test process's beyond the three standard handles.
        CloseHandlesAbove(2);
        SetLimit(RLIMIT_NOFILE, setup.openHandleLimit);
        SetLimit(RLIMIT_FSIZE, setup.fileSizeLimit);
        execve(argv[0], argv.data(), envp.data());
        _exit(251);
    }
    close(pipeFds[1]);
    if (brokenFds[1] >= 0) {
        close(brokenFds[1]);
    }
    if (setup.whileRunning) {
        setup.whileRunning(pid);
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        outcome.standardOutput.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    outcome.standardOutput.erase(0, filling);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        outcome.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.terminatingSignal = WTERMSIG(status);
    }
    if (outputFile >= 0) {
        lseek(outputFile, 0, SEEK_SET);
        while ((n = read(outputFile, buffer, sizeof buffer)) > 0) {
            outcome.standardOutput.append(buffer, static_cast<size_t>(n));
        }
        close(outputFile);
    }
    outcome.output = ReadFileIfPresent(outcome.directory + "/tolve.out");
    if (setup.inspect) {
        setup.inspect(outcome.directory);
    }
    std::error_code ignored;
    std::filesystem::permissions(outcome.directory, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(outcome.directory, ignored);
    return outcome;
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
