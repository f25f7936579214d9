// Runs part of the program in a child process of the test, for what must
// not happen in the test process itself: real signals, real faults, the
// real end of a process. The child's standard output is collected.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tolve::testing {

struct ChildEnd {
    int exitStatus = -1;  // -1 when a signal ended the child
    int signal = 0;
    std::string standardOutput;
};

// A body that returns ends the child with status 99.
template <typename Body>
ChildEnd RunInChild(Body&& body) {
    ChildEnd end;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return end;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        body();
        _exit(99);
    }
    close(pipeFds[1]);
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        end.standardOutput.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        end.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

}  // namespace tolve::testing
