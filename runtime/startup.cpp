#include "runtime/startup.h"

#include <cstring>

#include "base/run_errors.h"
#include "host/host_process.h"
#include "runtime/floating_point.h"
#include "runtime/io_result.h"
#include "runtime/stack_check.h"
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

void StartUp(std::span<std::byte> programData, const StandardChannels& channels) {
    std::memset(programData.data(), 0, programData.size());
    floatingPoint = FloatingPointEnvironment{};
    termination = TerminationState{};
    stack = StackState{StackSize, 0};
    IoResult = 0;
    channels.clear();
    termination.channels = &channels;

    InstallProcessHandling();

    channels.openStandard();
}

}  // namespace tolve
