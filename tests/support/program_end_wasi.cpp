// The way back from a program end on WASI, which has no exceptions: the
// runner (node/support/test_unwinding.js) calls the body from outside the
// module and, when the exit hook asks it to, throws past the module's
// frames back to that call, then puts the module's stack pointer back where
// it stood. The frames in between are dropped without their destructors,
// as the program's own end drops them: the program's frames hold nothing to
// release. These two imports exist only in the test executables, which only
// the project's runner runs.
#include "tests/support/program_end.h"

extern "C" {
__attribute__((import_module("tolve_test"), import_name("run_until_end"))) int TolveTestRunUntilEnd(
    void (*body)(void*), void* context, int* status);
[[noreturn]] __attribute__((import_module("tolve_test"), import_name("end_run"))) void TolveTestEndRun(int status);
}

namespace tolve::testing {

void ThrowOnExit(int status) { TolveTestEndRun(status); }

bool RunUntilProgramEnd(void (*body)(void*), void* context, int* status) {
    return TolveTestRunUntilEnd(body, context, status) != 0;
}

}  // namespace tolve::testing
