// Runs part of the program in the test process and catches its end: the exit
// hook turns the process's end into a way back out of the program's frames,
// and the run-time error message, which goes to the standard output, is
// kept aside.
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

// The exit hook that CatchProgramEnd installs: the program's end goes back
// to the CatchProgramEnd under way. A hook of a test's own that does
// something first ends by calling it.
[[noreturn]] void ThrowOnExit(int status);

// Runs body(context). Returns true, with the status in `status`, when a
// program end inside it came back; false when the body returned. Each host
// has its way back past the program's frames: an exception where the
// compiler has them, the WASI runner's own unwinding on WASI, which has none
// (program_end_<host>.cpp).
bool RunUntilProgramEnd(void (*body)(void*), void* context, int* status);

// Runs `body`; a program end inside it returns here with its status.
template <typename Body>
ProgramEnd CatchProgramEnd(Body&& body) {
    ProgramEnd end;
    StandardOutputCapture capture;
    capture.Begin();
    HostSetExitHook(ThrowOnExit);
    int status = -1;
    auto call = [&body] { body(); };
    if (RunUntilProgramEnd([](void* context) { (*static_cast<decltype(call)*>(context))(); }, &call, &status)) {
        end.ended = true;
        end.status = status;
        end.exitCode = termination.exitCode;
        end.location = termination.errorLocation;
    }
    HostSetExitHook(nullptr);
    end.standardOutput = capture.End();
    return end;
}

}  // namespace tolve::testing
