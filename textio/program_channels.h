// The program's two channels, Input and Output, as start-up and the
// termination sequence handle them: the table the program hands to StartUp.
#pragma once

#include "runtime/standard_channels.h"

namespace tolve {

extern const StandardChannels ProgramChannels;

}  // namespace tolve
