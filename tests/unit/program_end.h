// Runs part of the program in the test process and catches its end: the exit
// hook turns the process's end into an exception, and the run-time error
// message, which goes to the standard output, is kept aside.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/host_process.h"
#include "runtime/error_location.h"
#include "runtime/termination.h"

namespace tolve::testing {

struct ProgramEnd {
    bool ended = false;
    int status = -1;
    uint16_t exitCode = 0;
    ErrorLocation location{};
    std::string standardOutput;
};

struct ProgramEndedSignal {
    int status;
};

inline void ThrowOnExit(int status) { throw ProgramEndedSignal{status}; }

template <typename Body>
ProgramEnd CatchProgramEnd(Body&& body) {
    ProgramEnd end;
    std::fflush(stdout);
    char path[] = "/tmp/tolve-stdout-XXXXXX";
    const int capture = mkstemp(path);
    unlink(path);
    const int savedStdout = dup(1);
    dup2(capture, 1);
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
    dup2(savedStdout, 1);
    close(savedStdout);
    lseek(capture, 0, SEEK_SET);
    char buffer[256];
    ssize_t n;
    while ((n = read(capture, buffer, sizeof buffer)) > 0) {
        end.standardOutput.append(buffer, static_cast<size_t>(n));
    }
    close(capture);
    return end;
}

}  // namespace tolve::testing
