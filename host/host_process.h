// The host's process services: the environment, user breaks, processor
// faults, characters to the standard output, and the process's end.
#pragma once

namespace tolve {

// The value of the first environment entry whose name is exactly `name`,
// or null when there is none.
const char* HostEnvironmentValue(const char* name);

// Opens standard handles 0 to 4 that the process was started without on the
// null device, so that no data file is ever given one of them. Remembers the
// host's handling of user breaks (SIGINT, SIGTERM) and processor division
// faults (SIGFPE) and installs the program's own: a user break runs
// Halt(255) at once, wherever the program stands; a division fault is
// run-time error 200. Broken pipes (SIGPIPE) and the file size limit
// (SIGXFSZ) are ignored from here to the end, so that such a write fails
// instead of killing the process.
void HostInstallProcessHandling();

// Puts back the handling of user breaks and division faults that
// HostInstallProcessHandling found.
void HostRestoreProcessHandling();

// True once when a user break has arrived while the program was already
// ending, since the last call.
bool HostTakeUserBreak();

// Writes one character to the standard output, unbuffered; failures are ignored.
void HostWriteConsoleChar(char c);

// Ends the process. A harness that runs the program in-process can take the
// end over with an exit hook, which must not return (it jumps back out).
using HostExitHook = void (*)(int status);
void HostSetExitHook(HostExitHook hook);
[[noreturn]] void HostExitProcess(int status);

}  // namespace tolve
