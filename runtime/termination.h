// The two ways the program ends: Halt for a normal end, RunError for a failure.
#pragma once

#include <cstdint>

#include "runtime/error_location.h"

namespace tolve {

struct TerminationState {
    uint16_t exitCode;
    ErrorLocation errorLocation;
    bool terminating;
};

extern TerminationState termination;

constexpr uint16_t UserBreakExitCode = 255;

[[noreturn]] void Halt(uint16_t exitCode);
[[noreturn]] void RunError(uint16_t errorNumber, ErrorLocation location);

// Closes both channels, puts back the process handling that start-up
// replaced, prints the run-time error message when there is a location, and
// ends the process with the low 8 bits of the exit code.
[[noreturn]] void TerminationSequence(uint16_t exitCode, ErrorLocation location);

}  // namespace tolve

namespace tolve {

// A user break that has arrived ends the program with Halt(255).
void PollUserBreak();

}  // namespace tolve
