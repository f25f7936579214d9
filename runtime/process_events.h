// How the program ends at the events the host reports while it runs: a
// user break (on POSIX also SIGTERM and SIGHUP) ends it with exit status
// 255 and no message, a processor division fault with run-time error 200
// at the faulting instruction. Start-up hands both to the host layer.
#pragma once

namespace tolve {

// Installs the program's handling of user breaks and division faults (the
// first thing StartUp does after zeroing the globals; tests call it alone).
void InstallProcessHandling();

}  // namespace tolve
