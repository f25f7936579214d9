// The host's process services: the environment, user breaks, processor
// faults, characters to the standard output, and the process's end.
#pragma once

namespace tolve {

// The value of the first environment entry whose name is exactly `name`,
// or null when there is none.
const char* HostEnvironmentValue(const char* name);

// Remembers the host's handling of user breaks (SIGINT, SIGTERM), processor
// division faults (SIGFPE), broken pipes (SIGPIPE) and file-size limits
// (SIGXFSZ) and installs the program's own. Standard handles 0 to 4 that the process was started
// without are opened on the null device, so that no data file is ever given
// one of them.
void HostInstallProcessHandling();
void HostRestoreProcessHandling();

// True once when a user break has arrived since the last call.
bool HostTakeUserBreak();

// Writes one character to the standard output, unbuffered; failures are ignored.
void HostWriteConsoleChar(char c);

// Ends the process. A harness that runs the program in-process can take the
// end over with an exit hook, which must not return (it jumps back out).
using HostExitHook = void (*)(int status);
void HostSetExitHook(HostExitHook hook);
[[noreturn]] void HostExitProcess(int status);

}  // namespace tolve
