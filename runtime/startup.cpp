#include "runtime/startup.h"

#include <cstring>

#include "runtime/floating_point.h"
#include "runtime/io_result.h"
#include "runtime/process_events.h"
#include "runtime/stack_check.h"
#include "runtime/termination.h"

namespace tolve {

// The globals are zeroed before any host call, so that a user break that
// comes once the handling is in place finds a sound state to end from; the
// handling comes before everything else start-up asks of the host.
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
