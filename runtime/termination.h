// The two ways the program ends: Halt for a normal end, RunError for a failure.
#pragma once

#include <csignal>
#include <cstdint>

#include "base/run_errors.h"
#include "runtime/error_location.h"
#include "runtime/standard_channels.h"

namespace tolve {

struct TerminationState {
    uint16_t exitCode;
    ErrorLocation errorLocation;
    // The program's channels, as start-up registered them; none before.
    const StandardChannels* channels;
    // Set as the first step of the termination sequence; a user break reads
    // it from its signal handler.
    volatile std::sig_atomic_t terminating;
};

extern TerminationState termination;

constexpr uint16_t UserBreakExitCode = runerror::UserBreak;

[[noreturn]] void Halt(uint16_t exitCode);
[[noreturn]] void RunError(uint16_t errorNumber, ErrorLocation location);

// Holds back user breaks, closes both channels, puts back the process
// handling that start-up replaced, prints the run-time error message when
// there is a location, and ends the process with the low 8 bits of the exit
// code.
[[noreturn]] void TerminationSequence(uint16_t exitCode, ErrorLocation location);

// Whether the termination sequence has begun.
inline bool TerminationUnderway() { return termination.terminating != 0; }

}  // namespace tolve
