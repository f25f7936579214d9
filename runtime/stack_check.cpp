#include "runtime/stack_check.h"

#include "runtime/error_location.h"
#include "runtime/termination.h"

namespace tolve {

StackState stack;

void StackOverflow(CodeSite site) { RunError(202, LocationOf(site)); }

}  // namespace tolve
