// Runs part of the program in a child process of the test, for what must
// not happen in the test process itself: real signals, real faults, the
// real end of a process. The child's standard output is collected.
//
// On a POSIX host the child is a fork of the test process and goes on from
// the call. Windows has no fork: the child is the test executable started
// again on the one test that is running, which runs from its start (its
// fixture's SetUp included) up to the same call of RunInChild, and there
// runs the body; the calls before it return an empty ChildEnd at once.
// Whatever the body needs from the parent it must find again by the same
// steps, or in the environment, which the child inherits.
#pragma once

#include <functional>
#include <string>

namespace tolve::testing {

struct ChildEnd {
    int exitStatus = -1;  // -1 when a signal or an exception ended the child
    // POSIX: the signal that ended the child. Windows: the code of the
    // exception that ended it, which nothing handled.
    int signal = 0;
    std::string standardOutput;
};

// A body that returns ends the child with status 99.
ChildEnd RunInChild(const std::function<void()>& body);

// Whether this process is a child that RunInChild started, on a host where
// a child runs the test again from its start; always false on POSIX.
bool InChildProcess();

}  // namespace tolve::testing
