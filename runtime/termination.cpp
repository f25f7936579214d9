#include "runtime/termination.h"

#include "host/host_process.h"
#include "runtime/run_error_message.h"

namespace tolve {

TerminationState termination;

// A user break that arrives from here on finds the end under way and
// changes nothing: the handler sees the flag until the breaks are held, and
// a break held back is dropped with the process.
void TerminationSequence(uint16_t exitCode, ErrorLocation location) {
    termination.terminating = 1;
    HostHoldUserBreaks();
    termination.exitCode = exitCode;
    termination.errorLocation = location;
    if (termination.channels != nullptr) {
        termination.channels->closeBoth();
    }
    HostRestoreProcessHandling();
    if (!termination.errorLocation.IsNone()) {
        WriteRunErrorMessage(termination.exitCode, termination.errorLocation);
    }
    HostExitProcess(termination.exitCode & 0xFFu);
}

void Halt(uint16_t exitCode) { TerminationSequence(exitCode, NoLocation); }

void RunError(uint16_t errorNumber, ErrorLocation location) { TerminationSequence(errorNumber, location); }

}  // namespace tolve
