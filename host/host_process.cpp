#include "host/host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "runtime/termination.h"

extern char** environ;
extern "C" char __executable_start;

namespace tolve {

namespace {

volatile sig_atomic_t userBreakPending = 0;
HostExitHook exitHook = nullptr;

struct SavedHandling {
    bool installed;
    struct sigaction interrupt;
    struct sigaction terminate;
    struct sigaction divisionFault;
    struct sigaction brokenPipe;
    struct sigaction fileTooLarge;
};

SavedHandling saved;

void OnUserBreak(int) { userBreakPending = 1; }

// A processor division fault: run-time error 200 at the faulting instruction,
// numbered by its distance from the start of the program's image.
void OnDivisionFault(int, siginfo_t* info, void*) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(&__executable_start);
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    const uintptr_t offset = address >= start ? address - start : address;
    ErrorLocation location{static_cast<uint16_t>(offset >> 16), static_cast<uint16_t>(offset)};
    if (location.IsNone()) {
        location.offset = 1;
    }
    RunError(200, location);
}

void FillClosedStandardHandles() {
    for (int handle = 0; handle <= 4; ++handle) {
        if (fcntl(handle, F_GETFD) == -1 && errno == EBADF) {
            const int opened = open("/dev/null", handle == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != handle) {
                dup2(opened, handle);
                close(opened);
            }
        }
    }
}

}  // namespace

const char* HostEnvironmentValue(const char* name) {
    const size_t length = std::strlen(name);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
            return *entry + length + 1;
        }
    }
    return nullptr;
}

void HostInstallProcessHandling() {
    FillClosedStandardHandles();
    userBreakPending = 0;

    struct sigaction onBreak {};
    onBreak.sa_handler = OnUserBreak;
    sigemptyset(&onBreak.sa_mask);
    onBreak.sa_flags = 0;  // no restart: a blocked read returns and sees the break

    struct sigaction onFault {};
    onFault.sa_sigaction = OnDivisionFault;
    sigemptyset(&onFault.sa_mask);
    onFault.sa_flags = SA_SIGINFO | SA_NODEFER;

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);

    sigaction(SIGINT, &onBreak, &saved.interrupt);
    sigaction(SIGTERM, &onBreak, &saved.terminate);
    sigaction(SIGFPE, &onFault, &saved.divisionFault);
    sigaction(SIGPIPE, &ignore, &saved.brokenPipe);
    // A file-size limit is met like a full disk: the write stops short.
    sigaction(SIGXFSZ, &ignore, &saved.fileTooLarge);
    saved.installed = true;
}

void HostRestoreProcessHandling() {
    if (!saved.installed) {
        return;
    }
    sigaction(SIGINT, &saved.interrupt, nullptr);
    sigaction(SIGTERM, &saved.terminate, nullptr);
    sigaction(SIGFPE, &saved.divisionFault, nullptr);
    // A broken pipe and a file-size limit stay ignored: the message write
    // must not kill the process before it reaches its exit status.
    saved.installed = false;
}

bool HostTakeUserBreak() {
    if (userBreakPending == 0) {
        return false;
    }
    userBreakPending = 0;
    return true;
}

void HostWriteConsoleChar(char c) {
    while (write(STDOUT_FILENO, &c, 1) < 0 && errno == EINTR) {
    }
}

void HostSetExitHook(HostExitHook hook) { exitHook = hook; }

void HostExitProcess(int status) {
    if (exitHook != nullptr) {
        exitHook(status);
    }
    _exit(status);
}

}  // namespace tolve
