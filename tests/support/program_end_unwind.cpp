// The way back from a program end where the compiler has exceptions (POSIX
// and Windows): the exit hook throws, and the throw unwinds the program's
// frames back to the catch.
#include "tests/support/program_end.h"

namespace tolve::testing {

namespace {

struct ProgramEndedSignal {
    int status;
};

}  // namespace

void ThrowOnExit(int status) { throw ProgramEndedSignal{status}; }

bool RunUntilProgramEnd(void (*body)(void*), void* context, int* status) {
    try {
        body(context);
    } catch (const ProgramEndedSignal& signal) {
        *status = signal.status;
        return true;
    }
    return false;
}

}  // namespace tolve::testing
