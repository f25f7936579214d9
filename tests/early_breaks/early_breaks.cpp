// Sends a signal to the real program right after it has started and counts
// how each run ended: 255 (the break was taken), 0 (it came while the
// program was ending, or the signal is one it ignores), killed by the
// signal, or otherwise. Not a test: a signal that comes before the program's
// handler is in place (in the kernel's exec and the C run-time's start
// before main) kills it, and with delays how often that happens depends on
// the machine's timing.
//
//   tolve_early_breaks [runs per signal] [limit in microseconds] [program...]
//   tolve_early_breaks --after-each-call [program...]
//
// The programs are this build's tolve unless named. The first form sends
// the signal at delays spread evenly from 0 to the limit after posix_spawn
// has returned (the child has begun its exec), the programs one after the
// other at each delay. The second stops the program under ptrace at the
// entry of its k-th system call, for every k of a run, sends the signal
// there and lets it go: the signal arrives right after that call, the same
// way every time. Both run SIGINT, SIGTERM, SIGHUP and SIGPIPE in turn, on
// the six unit circles, in a fresh directory, with the standard output on
// the null device.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

enum class Ending { BreakStatus, Normal, Killed, Other };

const char* EndingName(Ending ending) {
    switch (ending) {
        case Ending::BreakStatus: return "255";
        case Ending::Normal: return "0";
        case Ending::Killed: return "killed";
        case Ending::Other: return "other";
    }
    return "?";
}

Ending EndingOf(int status, int signalNumber) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 255) {
        return Ending::BreakStatus;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return Ending::Normal;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) {
        return Ending::Killed;
    }
    return Ending::Other;
}

struct Signal {
    const char* name;
    int number;
};

const Signal Signals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGPIPE", SIGPIPE}};

void WaitFor(std::chrono::steady_clock::time_point until) {
    while (std::chrono::steady_clock::now() < until) {
    }
}

// Each program in turn at each delay, so that a change in the machine's
// load falls on all of them alike.
void AtSpreadDelays(const std::vector<std::string>& programs, int runs, double limitMicroseconds) {
    std::printf("%d runs per signal and program, delays 0 to %.0f us after the start, the programs in turn\n", runs,
                limitMicroseconds);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::vector<std::array<int, 4>>> counts(programs.size(), std::vector<std::array<int, 4>>(4));
    for (size_t s = 0; s < std::size(Signals); ++s) {
        for (int run = 0; run < runs; ++run) {
            const auto delay = std::chrono::duration<double, std::micro>(limitMicroseconds * run / runs);
            for (size_t p = 0; p < programs.size(); ++p) {
                char* argv[] = {const_cast<char*>(programs[p].c_str()), nullptr};
                pid_t pid = 0;
                if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) {
                    std::perror("posix_spawn");
                    std::exit(2);
                }
                WaitFor(std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::nanoseconds>(delay));
                kill(pid, Signals[s].number);
                int status = 0;
                waitpid(pid, &status, 0);
                ++counts[p][s][static_cast<size_t>(EndingOf(status, Signals[s].number))];
            }
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    for (size_t p = 0; p < programs.size(); ++p) {
        std::printf("%s\n%-8s %6s %6s %6s %6s\n", programs[p].c_str(), "signal", "255", "0", "killed", "other");
        for (size_t s = 0; s < std::size(Signals); ++s) {
            const std::array<int, 4>& c = counts[p][s];
            std::printf("%-8s %6d %6d %6d %6d\n", Signals[s].name, c[0], c[1], c[2], c[3]);
        }
    }
}

// One run under ptrace, the signal sent at the entry of system call
// `call` (from 1); 0: none sent. Returns how the run ended and, through
// `calls`, how many system calls it made before it ended or got the signal;
// `number` is the k-th call's number on this host.
Ending RunWithSignalAtCall(const char* program, int signalNumber, int call, int& calls, long& number) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        char* argv[] = {const_cast<char*>(program), nullptr};
        execve(program, argv, environ);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);  // stopped at the exec
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    calls = 0;
    int pass = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass)));
        pass = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            return EndingOf(status, signalNumber);
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status);
            continue;
        }
        struct __ptrace_syscall_info info {};
        ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info);
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY) {
            continue;
        }
        ++calls;
        number = static_cast<long>(info.entry.nr);
        if (calls == call) {
            kill(pid, signalNumber);
            ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
            waitpid(pid, &status, 0);
            return EndingOf(status, signalNumber);
        }
    }
}

void AfterEachCall(const char* program) {
    int total = 0;
    long number = 0;
    if (RunWithSignalAtCall(program, SIGINT, 0, total, number) != Ending::Normal) {
        std::fprintf(stderr, "a run under ptrace without a signal did not end normally\n");
        std::exit(2);
    }
    std::printf("%s: %d system calls in a run; the signal sent at the entry of call k, for every k\n", program,
                total);
    for (const Signal& signal : Signals) {
        std::printf("%s:", signal.name);
        Ending previous = Ending::Other;
        int from = 0;
        std::string calls;
        for (int call = 1; call <= total + 1; ++call) {
            int made = 0;
            const Ending ending = call <= total ? RunWithSignalAtCall(program, signal.number, call, made, number)
                                                : Ending::Other;
            if (call > 1 && (ending != previous || call > total)) {
                std::printf(" calls %d-%d %s;", from, call - 1, EndingName(previous));
            }
            if (call == 1 || ending != previous) {
                from = call;
            }
            if (call <= total) {
                calls.append(call > 1 ? " " : "");
                calls.append(std::to_string(number));
            }
            previous = ending;
        }
        std::printf("\n");
        if (&signal == &Signals[0]) {
            std::printf("  the calls' numbers: %s\n", calls.c_str());
        }
    }
}

// A program named relative to the directory the tool was started in.
std::string Absolute(const std::string& program) {
    if (program.front() == '/') {
        return program;
    }
    char here[4096];
    return std::string(getcwd(here, sizeof here) != nullptr ? here : ".") + "/" + program;
}

}  // namespace

int main(int argc, char** argv) {
    const bool afterEachCall = argc > 1 && std::strcmp(argv[1], "--after-each-call") == 0;
    const int runs = !afterEachCall && argc > 1 ? std::atoi(argv[1]) : 500;
    const double limit = !afterEachCall && argc > 2 ? std::atof(argv[2]) : 1000.0;
    std::vector<std::string> programs;
    for (int i = afterEachCall ? 2 : 3; i < argc; ++i) {
        programs.push_back(Absolute(argv[i]));
    }
    if (programs.empty()) {
        programs.push_back(TOLVE_BINARY);
    }
    char directory[] = "/tmp/tolve-early-breaks-XXXXXX";
    if (mkdtemp(directory) == nullptr || chdir(directory) != 0) {
        std::perror("directory");
        return 2;
    }
    const int input = open("tolve.in", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || write(input, "6 1 1 1 1 1 1", 13) != 13) {
        std::perror("tolve.in");
        return 2;
    }
    close(input);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGFPE}) {
        signal(signalNumber, SIG_DFL);
    }
    if (afterEachCall) {
        for (const std::string& program : programs) {
            AfterEachCall(program.c_str());
        }
    } else {
        AtSpreadDelays(programs, runs, limit);
    }
    unlink("tolve.in");
    unlink("tolve.out");
    rmdir(directory);
    return 0;
}
