// Runs part of the program in a child process of the test, for what must
// not happen in the test process itself: real signals, real faults, the
// real end of a process. The child's standard output is collected.
#pragma once

#include <functional>
#include <string>

namespace tolve::testing {

struct ChildEnd {
    int exitStatus = -1;  // -1 when a signal ended the child
    int signal = 0;
    std::string standardOutput;
};

// A body that returns ends the child with status 99.
ChildEnd RunInChild(const std::function<void()>& body);

}  // namespace tolve::testing
