// Runs part of the program in the test process and catches its end: the exit
// hook turns the process's end into an exception, and the run-time error
// message, which goes to the standard output, is kept aside.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_process.h"
#include "runtime/error_location.h"
#include "runtime/termination.h"
#include "tests/support/standard_output_capture.h"

namespace tolve::testing {

struct ProgramEnd {
    bool ended = false;
    int status = -1;  // the exit status the program ended with
    uint16_t exitCode = 0;
    ErrorLocation location{};
    std::string standardOutput;
};

struct ProgramEndedSignal {
    int status;
};

// The exit hook that CatchProgramEnd installs. A hook of a test's own that
// does something first ends by calling it.
inline void ThrowOnExit(int status) { throw ProgramEndedSignal{status}; }

// Runs `body`; a program end inside it returns here with its status.
template <typename Body>
ProgramEnd CatchProgramEnd(Body&& body) {
    ProgramEnd end;
    StandardOutputCapture capture;
    capture.Begin();
    HostSetExitHook(ThrowOnExit);
    try {
        body();
    } catch (const ProgramEndedSignal& signal) {
        end.ended = true;
        end.status = signal.status;
        end.exitCode = termination.exitCode;
        end.location = termination.errorLocation;
    }
    HostSetExitHook(nullptr);
    end.standardOutput = capture.End();
    return end;
}

}  // namespace tolve::testing
