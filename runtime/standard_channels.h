// What start-up and the termination sequence do to the program's two
// channels, Input and Output. The channels lie above the run-time
// environment, so the program hands these to StartUp, which keeps them for
// the termination sequence.
#pragma once

namespace tolve {

struct StandardChannels {
    // Zeroes both channels: unbound, nothing pending.
    void (*clear)();
    // Binds Input and Output to the empty name and opens them on the
    // process's standard input and output.
    void (*openStandard)();
    // Closes Input, then Output, writing Output's pending bytes; what the
    // closes report is left in IoResult and read by nobody.
    void (*closeBoth)();
};

}  // namespace tolve
