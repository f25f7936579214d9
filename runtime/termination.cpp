#include "runtime/termination.h"

#include "host/host_process.h"
#include "runtime/run_error_message.h"
#include "textio/text_channel.h"

namespace tolve {

TerminationState termination;

void TerminationSequence(uint16_t exitCode, ErrorLocation location) {
    termination.terminating = 1;
    termination.exitCode = exitCode;
    termination.errorLocation = location;
    // Closing writes Output's pending bytes; what the closes report is of
    // no interest any more.
    CloseChannel(Input);
    CloseChannel(Output);
    HostRestoreProcessHandling();
    if (!termination.errorLocation.IsNone()) {
        WriteRunErrorMessage(termination.exitCode, termination.errorLocation);
    }
    HostExitProcess(termination.exitCode & 0xFFu);
}

void Halt(uint16_t exitCode) { TerminationSequence(exitCode, NoLocation); }

void RunError(uint16_t errorNumber, ErrorLocation location) { TerminationSequence(errorNumber, location); }

void PollUserBreak() {
    if (!TerminationUnderway() && HostTakeUserBreak()) {
        Halt(UserBreakExitCode);
    }
}

}  // namespace tolve
