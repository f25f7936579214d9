// The child on a POSIX host: a fork of the test process, its standard
// output a pipe that the test reads to the end.
#include "tests/support/run_in_child.h"

#include <sys/wait.h>
#include <unistd.h>

namespace tolve::testing {

ChildEnd RunInChild(const std::function<void()>& body) {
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

bool InChildProcess() { return false; }

}  // namespace tolve::testing
