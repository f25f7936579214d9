#include "runtime/startup.h"

#include <cstring>

#include "host/host_process.h"
#include "runtime/floating_point.h"
#include "runtime/stack_check.h"
#include "runtime/termination.h"
#include "textio/io_result.h"
#include "textio/text_channel.h"

namespace tolve {

void StartUp(std::span<std::byte> programData) {
    std::memset(programData.data(), 0, programData.size());
    floatingPoint = FloatingPointEnvironment{};
    termination = TerminationState{};
    stack = StackState{StackSize, 0};
    IoResult = 0;
    Input = TextChannel{};
    Output = TextChannel{};

    HostInstallProcessHandling();

    BindName(Input, "");
    OpenForReading(Input);
    BindName(Output, "");
    OpenForWriting(Output);
}

}  // namespace tolve
