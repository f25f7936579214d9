#include "runtime/stack_check.h"

#include "runtime/error_location.h"
#include "runtime/termination.h"

namespace tolve {

StackState stack;

void StackCheck(uint16_t localSize, CodeSite site) {
    // The sum is formed in 32 bits: a sum that no longer fits in 16 bits
    // fails like one that reaches the top of the stack.
    const uint32_t needed = uint32_t{localSize} + StackReserve;
    const uint16_t position = stack.position;
    if (needed > 0xFFFFu || needed >= position || position - needed < stack.limit) {
        RunError(202, LocationOf(site));
    }
}

StackFrame::StackFrame(uint16_t localSize, uint16_t argumentSize, CodeSite site)
    : size_(static_cast<uint16_t>(localSize + argumentSize + FrameOverhead)) {
    StackCheck(localSize, site);
    stack.position = static_cast<uint16_t>(stack.position - size_);
}

StackFrame::~StackFrame() { stack.position = static_cast<uint16_t>(stack.position + size_); }

}  // namespace tolve
