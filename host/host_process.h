// The host's process services: the environment, user breaks, processor
// faults, characters to the standard output, and the process's end.
#pragma once

#include <cstdint>

namespace tolve {

// The value of the first environment entry whose name is exactly `name`,
// or null when there is none.
const char* HostEnvironmentValue(const char* name);

// What the program does when the host reports an event. Start-up hands them
// over when it installs the process handling; the host layer calls them and
// knows nothing else of the program.
struct ProcessHandlers {
    // A user break, or a request from outside to end. Ends the program and
    // does not return, unless the program is ending already: then it returns
    // and the break changes nothing.
    void (*userBreak)();
    // A processor division fault at `offset` bytes into the program's image.
    // Ends the program; never returns.
    void (*divisionFault)(uintptr_t offset);
};

// Remembers the host's handling of user breaks and processor division
// faults and installs the program's own, which call `handlers`, before it
// makes any other call. Writes to a broken pipe or beyond the file size
// limit fail from here to the end instead of killing the process. Then
// opens standard handles 0 to 4 that the process was started without on the
// null device, so that no data file is ever given one of them.
//
// On POSIX a user break is SIGINT; SIGTERM and SIGHUP (a request to end, a
// hang-up) are taken the same way. SIGQUIT keeps its default action. A
// break signal the process was started with ignored stays ignored; one it
// was started with blocked is unblocked once the handler is in place, and
// so is SIGFPE.
void HostInstallProcessHandling(const ProcessHandlers& handlers);

// From here to the process's end no user break is taken: one that arrives
// is held back, and the process ends with the status it is ending with. The
// termination sequence calls this first, so that a break can neither run
// the handler a second time nor, once the host's own handling is back, end
// the process in its place.
void HostHoldUserBreaks();

// Puts back the handling of user breaks and division faults that
// HostInstallProcessHandling found. Breaks stay held.
void HostRestoreProcessHandling();

// Writes one character to the standard output, unbuffered; failures are ignored.
void HostWriteConsoleChar(char c);

// Ends the process. A harness that runs the program in-process can take the
// end over with an exit hook, which must not return (it jumps back out);
// breaks are then no longer held.
using HostExitHook = void (*)(int status);
void HostSetExitHook(HostExitHook hook);
[[noreturn]] void HostExitProcess(int status);

}  // namespace tolve
