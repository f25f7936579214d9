// The program's state as start-up leaves it before it opens the standard
// channels, for tests that run parts of the program one after another in
// the same process: no end under way, the two channels unbound and
// registered for the termination sequence, no I/O error pending.
#pragma once

#include "runtime/io_result.h"
#include "runtime/termination.h"
#include "textio/program_channels.h"
#include "textio/text_channel.h"

namespace tolve::testing {

inline void ResetProgramState() {
    termination = TerminationState{};
    termination.channels = &ProgramChannels;
    IoResult = 0;
    Input = TextChannel{};
    Output = TextChannel{};
}

}  // namespace tolve::testing
