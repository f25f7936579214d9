#include "runtime/process_events.h"

#include <cstdint>

#include "base/run_errors.h"
#include "host/host_process.h"
#include "runtime/error_location.h"
#include "runtime/termination.h"

namespace tolve {

namespace {

// A user break ends the program with 255 and no message, unless it is
// ending already.
void OnUserBreak() {
    if (TerminationUnderway()) {
        return;
    }
    Halt(runerror::UserBreak);
}

// A processor division fault is run-time error 200 at the faulting
// instruction, numbered by its distance from the start of the program.
void OnDivisionFault(uintptr_t offset) {
    ErrorLocation location{static_cast<uint16_t>(offset >> 16), static_cast<uint16_t>(offset)};
    if (location.IsNone()) {
        location.offset = 1;
    }
    RunError(runerror::DivisionByZero, location);
}

constexpr ProcessHandlers ProgramHandlers{OnUserBreak, OnDivisionFault};

}  // namespace

void InstallProcessHandling() { HostInstallProcessHandling(ProgramHandlers); }

}  // namespace tolve
