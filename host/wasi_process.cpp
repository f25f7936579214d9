// The process services on a WASI host.
//
// WASI has no signals. A user break belongs to the host that runs the
// module: the runner (node/tolve.js) takes SIGINT, SIGTERM and SIGHUP
// itself and, at the module's next call into the host, calls the module's
// export `tolve_user_break` from inside that call, the way a signal handler
// runs inside an interrupted call on POSIX. The termination sequence runs
// from there and the interrupted call never returns. The program calls the
// host at least once every few milliseconds (a read for every 128 bytes of
// input; the longest bisection takes a few milliseconds), so a break is
// taken almost at once; a runner that finds the module blocked in a call,
// or that does not know the export, stops the module instead, and the files
// stay as the module left them.
//
// There is no division fault to take: the program divides no integers, and
// the software arithmetic, the only one here, raises nothing. A trap ends
// the module in the host, which reports it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/host_process.h"

namespace tolve {

namespace {

ProcessHandlers handlers;
HostExitHook exitHook = nullptr;
bool installed = false;
bool breaksHeld = false;

// Handles 0 to 4 are the process's own: a channel never closes them. WASI
// gives the module its standard handles 0 to 2 and the granted directory
// on 3, so the first file opened would get 4 (and a missing standard handle
// would go to a data file). Another handle on the granted directory fills
// each gap, lowest number first, as the host gives out the lowest free
// number; one that lands above 4 is given back, and then no gap is left.
// A handle is asked for its status, which reaches the host: wasi-libc
// answers a query of the descriptor flags itself, for any number.
void FillClosedStandardHandles() {
    for (int handle = 0; handle <= 4; ++handle) {
        struct stat status;
        if (fstat(handle, &status) == 0 || errno != EBADF) {
            continue;
        }
        const int opened = open(".", O_RDONLY | O_DIRECTORY);
        if (opened > 4) {
            close(opened);
            return;
        }
        if (opened < 0) {
            return;
        }
    }
}

}  // namespace

void HostInstallProcessHandling(const ProcessHandlers& programHandlers) {
    FillClosedStandardHandles();
    handlers = programHandlers;
    breaksHeld = false;
    installed = true;
}

void HostHoldUserBreaks() { breaksHeld = true; }

void HostRestoreProcessHandling() { installed = false; }

void HostSetExitHook(HostExitHook hook) { exitHook = hook; }

void HostExitProcess(int status) {
    if (exitHook != nullptr) {
        breaksHeld = false;
        exitHook(status);
    }
    _exit(status);
}

}  // namespace tolve

// The host's user break. Ends the program with 255 and no message, and
// does not return. Returns 1 when the program is ending already: the break
// changes nothing, and the host's call goes on. Returns 0 when the program
// has not installed its handling yet: the host ends the module itself, as a
// break does before start-up on the other hosts.
extern "C" __attribute__((export_name("tolve_user_break"))) int TolveUserBreak() {
    if (tolve::breaksHeld) {
        return 1;
    }
    if (!tolve::installed) {
        return 0;
    }
    tolve::handlers.userBreak();
    return 1;
}
