/*
 * Holds the stack state that the inline checks share, and their failure exit.
 */
#include "runtime/stack_check.h"

#include "base/run_errors.h"
#include "runtime/error_location.h"
#include "runtime/termination.h"

namespace tolve {

StackState stack;

void StackOverflow(CodeSite site) { RunError(runerror::StackOverflow, LocationOf(site)); }

}  // namespace tolve
