// The process services over POSIX signals and calls.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "host/host_process.h"

extern "C" char __executable_start;

namespace tolve {

namespace {

// A user break, and the requests from outside to end that are taken like one.
constexpr int BreakSignals[] = {SIGINT, SIGTERM, SIGHUP};

ProcessHandlers handlers;
HostExitHook exitHook = nullptr;
// The signal mask before the breaks were held, for a harness that takes
// over the process's end and goes on.
bool breaksHeld = false;
sigset_t maskBeforeHold;

struct SavedHandling {
    bool installed;
    // What each break signal was at the start, whether the program took it
    // over or found it ignored and left it so.
    struct sigaction onBreak[sizeof BreakSignals / sizeof BreakSignals[0]];
    struct sigaction divisionFault;
};

SavedHandling saved;

sigset_t BreakSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : BreakSignals) {
        sigaddset(&set, signalNumber);
    }
    return set;
}

// A user break ends the program where it stands, the way a fault does: the
// termination sequence runs from the handler and the interrupted statement
// never resumes. Everything that sequence does (closing handles, writing a
// buffer, putting back the handlers, ending the process) is safe to do from
// a signal handler. While the handler runs, the other break signals wait.
void OnUserBreak(int) { handlers.userBreak(); }

// A processor division fault, numbered by its distance from the start of the
// program's image.
void OnDivisionFault(int, siginfo_t* info, void*) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(&__executable_start);
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    handlers.divisionFault(address >= start ? address - start : address);
}

// Puts a harmless handle on `handle`: the null device, or, where there is
// none, one end of a pipe whose other end is gone (reads see the end of the
// data, writes fail).
void FillHandle(int handle) {
    int opened = open("/dev/null", handle == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) {
        int ends[2];
        if (pipe(ends) != 0) {
            return;
        }
        const int kept = handle == 0 ? ends[0] : ends[1];
        const int dropped = handle == 0 ? ends[1] : ends[0];
        if (dropped != handle) {
            close(dropped);
        }
        opened = kept;
    }
    if (opened != handle) {
        dup2(opened, handle);
        close(opened);
    }
}

// Handles 0 to 4 are the process's own: a channel never closes them, and
// the run-time error message goes to handle 1. When the process was started
// without one of them, the next file opened would get its number, and a data
// file on handle 1 would receive the message. Filling the gaps first, lowest
// number first, keeps every data file above 4. A probe that fails for
// another reason than a closed handle leaves the handle as it is: the null
// device put in its place could throw away a standard output that is there.
void FillClosedStandardHandles() {
    for (int handle = 0; handle <= 4; ++handle) {
        if (fcntl(handle, F_GETFD) == -1 && errno == EBADF) {
            FillHandle(handle);
        }
    }
}

void Ignore(int signalNumber) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(signalNumber, &ignore, nullptr);
}

bool IsIgnored(const struct sigaction& handling) {
    return (handling.sa_flags & SA_SIGINFO) == 0 && handling.sa_handler == SIG_IGN;
}

// The break signals go to OnUserBreak, except one that the process was
// started with ignored: whoever started it (nohup, a shell's background
// job) asked for that, and it stays so. Each is looked at before it is
// taken over, so that an ignored one is never caught, not even for a
// moment. Returns the signals taken over, and SIGFPE.
sigset_t TakeOverSignals() {
    struct sigaction onBreak {};
    onBreak.sa_handler = OnUserBreak;
    onBreak.sa_mask = BreakSignalSet();
    onBreak.sa_flags = 0;

    sigset_t taken;
    sigemptyset(&taken);
    for (size_t i = 0; i < sizeof BreakSignals / sizeof BreakSignals[0]; ++i) {
        sigaction(BreakSignals[i], nullptr, &saved.onBreak[i]);
        if (!IsIgnored(saved.onBreak[i])) {
            sigaction(BreakSignals[i], &onBreak, nullptr);
            sigaddset(&taken, BreakSignals[i]);
        }
    }

    struct sigaction onFault {};
    onFault.sa_sigaction = OnDivisionFault;
    sigemptyset(&onFault.sa_mask);
    onFault.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGFPE, &onFault, &saved.divisionFault);
    sigaddset(&taken, SIGFPE);
    return taken;
}

}  // namespace

// The signals come first, before any other call: until the handler is in
// place a break kills the process, and that stretch is only the C
// run-time's own start before main and start-up's zeroing of the globals.
void HostInstallProcessHandling(const ProcessHandlers& programHandlers) {
    handlers = programHandlers;
    const sigset_t taken = TakeOverSignals();
    saved.installed = true;

    // A write to a pipe whose reader is gone, and a write beyond the file
    // size limit, fail like any other write (the channel reports the code,
    // the message is lost) instead of killing the process before it reaches
    // its exit status. Both stay ignored to the end, past the message.
    Ignore(SIGPIPE);
    Ignore(SIGXFSZ);

    // A signal the program has taken over is the program's to take, even
    // if the process was started with it blocked: a break held back from
    // the start could never end the program, and a division fault that is
    // blocked kills the process instead of reaching its handler. A break
    // that came before this point and was held back ends the program here.
    sigprocmask(SIG_UNBLOCK, &taken, nullptr);

    FillClosedStandardHandles();
}

void HostHoldUserBreaks() {
    const sigset_t breaks = BreakSignalSet();
    sigprocmask(SIG_BLOCK, &breaks, &maskBeforeHold);
    breaksHeld = true;
}

void HostRestoreProcessHandling() {
    if (!saved.installed) {
        return;
    }
    saved.installed = false;
    for (size_t i = 0; i < sizeof BreakSignals / sizeof BreakSignals[0]; ++i) {
        sigaction(BreakSignals[i], &saved.onBreak[i], nullptr);
    }
    sigaction(SIGFPE, &saved.divisionFault, nullptr);
}

void HostSetExitHook(HostExitHook hook) { exitHook = hook; }

// A break held back since the end began is still pending here; _exit
// discards it with the process.
void HostExitProcess(int status) {
    if (exitHook != nullptr) {
        if (breaksHeld) {
            breaksHeld = false;
            sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
        }
        exitHook(status);
    }
    _exit(status);
}

}  // namespace tolve
