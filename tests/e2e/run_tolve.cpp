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
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(outcome.directory.c_str()) != 0) {
            _exit(250);
        }
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        if (setup.closeStandardOutput) {
            close(1);
        } else {
            dup2(pipeFds[1], 1);
        }
        close(pipeFds[0]);
        close(pipeFds[1]);
        close(devNull);
        if (setup.fileSizeLimit >= 0) {
            signal(SIGXFSZ, SIG_DFL);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(setup.fileSizeLimit);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(252);
            }
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(251);
    }
    close(pipeFds[1]);
    if (setup.whileRunning) {
        setup.whileRunning(pid);
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        outcome.standardOutput.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    outcome.maxResidentKilobytes = usage.ru_maxrss;
    if (WIFEXITED(status)) {
        outcome.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.terminatingSignal = WTERMSIG(status);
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

bool IsRunErrorMessage(const std::string& text, int number) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "%03d", number);
    if (text.size() != 33 || text.compare(0, 14, "Runtime error ") != 0 || text.compare(14, 3, expected) != 0 ||
        text.compare(17, 4, " at ") != 0 || text[25] != ':' || text.compare(30, 3, ".\r\n") != 0) {
        return false;
    }
    for (size_t i : {21, 22, 23, 24, 26, 27, 28, 29}) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return text.compare(21, 9, "0000:0000") != 0;
}

}  // namespace tolve::e2e
